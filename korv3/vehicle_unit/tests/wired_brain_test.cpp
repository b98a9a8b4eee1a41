// The brain hooks' handle resolution over a fake facade (a handle table and a
// store of old globals behind the engine link): the kinds in their order,
// handle 0, the marker's and a target record's answers, the old-global slots
// with and without the old game record, the stale handle of a reused address,
// the later of two registered names, and the one slot that still reports.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qmodel/environment.h"
#include "draxel/switches/switches.h"
#include "korv3/ai/ai_nets.h"
#include "korv3/ai/ai_vehicle_controls.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/sensor_hooks.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/targets.h"
#include "korv3/ai/waynet.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/old_globals.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/hud/message_panel.h"
#include "korv3/hud/tests/hud_test_hosts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "korv3/vehicle_unit/wired_unit.h"

namespace {

// What the engine facade keeps for the link: handles from 0x100001 up, never
// reused, and the store of old globals.
struct FakeFacade {
    std::vector<void*> objects;
    std::map<std::uint32_t, std::uint32_t> words;
    std::vector<std::string> reports;

    std::uint32_t handle_for(void* object) {
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (objects[i] == object) return static_cast<std::uint32_t>(0x100001u + i);
        objects.push_back(object);
        return static_cast<std::uint32_t>(0x100000u + objects.size());
    }
    void* object_of(std::uint32_t handle) const {
        if (handle <= 0x100000u || handle - 0x100001u >= objects.size()) return nullptr;
        return objects[handle - 0x100001u];
    }
    void drop(const void* object) {
        for (void*& o : objects)
            if (o == object) o = nullptr;
    }
};
FakeFacade* g_facade = nullptr;

korv3::EngineLink fake_link() {
    korv3::EngineLink l;
    l.unported = [](qgame::Unported*, const char* name, qgame::UnportedArgs) -> std::int64_t {
        g_facade->reports.emplace_back(name);
        return 0;
    };
    l.old_read = [](qgame::Unported*, std::uint32_t a) { return g_facade->words[a]; };
    l.old_write = [](qgame::Unported*, std::uint32_t a, std::uint32_t v) { g_facade->words[a] = v; };
    l.object_for_handle = [](qgame::Unported*, std::uint32_t h) { return g_facade->object_of(h); };
    l.handle_for = [](qgame::Unported*, void* o) { return g_facade->handle_for(o); };
    l.drop_handle = [](qgame::Unported*, void* o) { g_facade->drop(o); };
    return l;
}

std::uint32_t g_order_target = 0;

class WiredBrainTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_facade = &facade_;
        g_order_target = 0;
        korv3::install_vehicle_unit_calls(&link_);
        (void)korv3::install_vehicle_hooks(&link_);
        korv3::install_command_target(&link_);
        korv3::command_target_env().order_target = [] { return g_order_target; };
        brain_ = korv3::ai::brain_hooks();
        ASSERT_NE(dynamic_cast<korv3::WiredBrainHooks*>(brain_), nullptr);
    }
    void TearDown() override {
        korv3::ai::target_list().clear();
        korv3::clear_named_entities();
        korv3::command_target_env().order_target = nullptr;
        korv3::install_command_target(nullptr);
        (void)korv3::install_vehicle_hooks(nullptr);
        korv3::install_vehicle_unit_calls(nullptr);
        korv3::reset_vehicles();
        qmod::world_env().world = nullptr;
        g_facade = nullptr;
    }
    // A target record named by its own handle, its scene node at (x, y, z).
    korv3::ai::Target* add_target(float health, float max_health, qcls::Node* node) {
        auto* t = new korv3::ai::Target(0, 0, korv3::ai::DamagePart{}, nullptr, 0);
        owned_.emplace_back(t);
        t->handle = facade_.handle_for(t);
        t->entity = node != nullptr ? facade_.handle_for(node) : 0;
        t->health = health;
        t->max_health = max_health;
        korv3::ai::target_list().push_back(t);
        return t;
    }
    qcls::Node* node_at(float x, float y, float z) {
        qcls::Node* node = qcls::object3d_create();
        qcls::object3d_set_translate(node, x, y, z);
        return node;
    }

    FakeFacade facade_;
    korv3::EngineLink link_ = fake_link();
    korv3::ai::BrainHooks* brain_ = nullptr;
    std::vector<std::unique_ptr<korv3::ai::Target>> owned_;
};

// Slot 20: a brain's message goes to the HUD's message panel, shown for 4 s;
// nothing without the panel.
TEST_F(WiredBrainTest, ABrainsMessageIsShownOnTheMessagePanel) {
    brain_->show_message("Hold the ridge");
    hud_test::Host host;
    korv3::message_panel_create();
    ASSERT_NE(korv3::message_text_box(), nullptr);
    EXPECT_TRUE(hud_test::panel_texts().empty());
    brain_->show_message("Hold the ridge");
    EXPECT_EQ(hud_test::panel_texts(), std::vector<std::string>{"Hold the ridge"});
    EXPECT_FLOAT_EQ(korv3::message_text_box()->show_time_left, 4.0f);
    korv3::message_panel_destroy();
}

TEST_F(WiredBrainTest, HandleZeroAndAnUnknownHandleNameNothing) {
    for (const std::uint32_t handle : {0u, 0x1000ffu, 0x200000u}) {
        float point[3] = {7.0f, 8.0f, 9.0f};
        EXPECT_EQ(brain_->health(handle), 0.0f) << handle;
        brain_->position(handle, point);
        EXPECT_EQ(point[0], 0.0f);
        EXPECT_EQ(point[1], 0.0f);
        EXPECT_EQ(point[2], 0.0f);
        korv3::ai::EntityDescription d;
        d.name = "kept";
        d.count = 5;
        brain_->describe(handle, &d);
        EXPECT_STREQ(d.name, "kept");
        EXPECT_EQ(d.position, nullptr);
    }
    EXPECT_TRUE(facade_.reports.empty());
}

struct HealthCase {
    const char* what;
    float health, max_health;
    float expected;
};

class TargetHealth : public WiredBrainTest, public ::testing::WithParamInterface<HealthCase> {};

TEST_P(TargetHealth, IsHealthOverFullHealth) {
    const HealthCase& c = GetParam();
    korv3::ai::Target* t = add_target(c.health, c.max_health, nullptr);
    EXPECT_FLOAT_EQ(brain_->health(t->handle), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Brain, TargetHealth,
                         ::testing::Values(HealthCase{"a quarter", 10.0f, 40.0f, 0.25f},
                                           HealthCase{"whole", 40.0f, 40.0f, 1.0f},
                                           HealthCase{"no full health", 10.0f, 0.0f, 0.0f}));

TEST_F(WiredBrainTest, ATargetRecordsPositionIsItsNodes) {
    korv3::ai::Target* t = add_target(1.0f, 1.0f, node_at(3.0f, 4.0f, 5.0f));
    float point[3] = {};
    brain_->position(t->handle, point);
    EXPECT_EQ(point[0], 3.0f);
    EXPECT_EQ(point[1], 4.0f);
    EXPECT_EQ(point[2], 5.0f);
}

// The marker comes first: while it is the menu's order target it answers
// 100.0 and its node's point, even for a handle a target record also holds;
// once the menu orders something else the target record answers.
TEST_F(WiredBrainTest, TheOrderedMarkerComesBeforeATargetRecord) {
    const std::uint32_t marker = korv3::make_marker();
    ASSERT_NE(marker, 0u);
    qcls::object3d_set_translate(korv3::current_marker()->node, 1.0f, 2.0f, 6.0f);
    korv3::ai::Target* t = add_target(10.0f, 40.0f, nullptr);
    t->handle = marker;

    g_order_target = marker;
    EXPECT_EQ(brain_->health(marker), 100.0f);
    float point[3] = {};
    brain_->position(marker, point);
    EXPECT_EQ(point[2], 6.0f);

    g_order_target = 0;
    EXPECT_FLOAT_EQ(brain_->health(marker), 0.25f);
}

struct OldRecordCase {
    const char* what;
    std::uint32_t record;    // the word at kOldMissionStartWord
    std::uint32_t player;    // the record's word at +0x14
    std::int32_t game_mode;  // slot 31: the engine's mode, 0 while none is wired
    std::uint32_t handle;    // slot 33
    bool friend_mask;        // slot 99
};

class OldRecord : public WiredBrainTest, public ::testing::WithParamInterface<OldRecordCase> {};

TEST_P(OldRecord, SlotsReadTheOldGameRecord) {
    const OldRecordCase& c = GetParam();
    facade_.words[korv3::kOldMissionStartWord] = c.record;
    if (c.record != 0) facade_.words[c.record + 0x14u] = c.player;
    EXPECT_EQ(brain_->game_mode(), c.game_mode) << c.what;
    EXPECT_EQ(brain_->player_vehicle_handle(), c.handle) << c.what;
    std::uint32_t mask = 0xabcdu;
    EXPECT_EQ(brain_->player_friend_mask(&mask), c.friend_mask) << c.what;
    // The player's handle names nothing here: its mask is 0.
    EXPECT_EQ(mask, c.friend_mask ? 0u : 0xabcdu) << c.what;
    EXPECT_TRUE(facade_.reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Brain, OldRecord,
                         ::testing::Values(OldRecordCase{"no record", 0, 0, -1, 0, false},
                                           OldRecordCase{"a record, no player", 0x01000000u, 0, 0, 0, false},
                                           OldRecordCase{"a record with a player", 0x01000000u, 0x100009u, 0,
                                                         0x100009u, true}));

TEST_F(WiredBrainTest, ThePlayersFriendMaskIsItsVehicles) {
    korv3::VehicleRecord mech;
    korv3::mech_set_add(&mech);
    mech.block.friends = 0x16u;
    facade_.words[korv3::kOldMissionStartWord] = 0x01000000u;
    facade_.words[0x01000014u] = facade_.handle_for(&mech);
    std::uint32_t mask = 0;
    EXPECT_TRUE(brain_->player_friend_mask(&mask));
    EXPECT_EQ(mask, 0x16u);
    korv3::mech_set_remove(&mech);
}

TEST_F(WiredBrainTest, CountOldEventTwiceAddsTwo) {
    facade_.words[0x006099C0u] = 40;
    brain_->count_old_event();
    brain_->count_old_event();
    EXPECT_EQ(facade_.words[0x006099C0u], 42u);
    EXPECT_TRUE(facade_.reports.empty());
}

TEST_F(WiredBrainTest, LineOfSightWithoutAWorldIsClear) {
    qmod::world_env().world = nullptr;
    const float from[3] = {0, 0, 0}, to[3] = {0, 0, 10};
    std::uint8_t flag = 9;
    EXPECT_EQ(brain_->line_of_sight(from, to, 3, &flag), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(facade_.reports.empty());
}

// The AI announces an object made at the address of a freed one: the old
// handle names nothing from then on, and the new object gets a new handle.
TEST_F(WiredBrainTest, ObjectCreatedDropsAStaleHandle) {
    int place = 0;
    const std::uint32_t old = brain_->handle_for(&place);
    ASSERT_NE(old, 0u);
    brain_->object_created(32, &place);
    EXPECT_EQ(facade_.object_of(old), nullptr);
    const std::uint32_t fresh = brain_->handle_for(&place);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(facade_.object_of(fresh), &place);
}

// A vehicle net that goes with its record is announced as freed: the handle
// the player's hooks gave it names nothing from then on.
TEST_F(WiredBrainTest, AFreedVehicleNetLeavesNoHandle) {
    korv3::ai::AiTarget record;
    korv3::ai::VehicleNet* net = korv3::ai::vehicle_net(&record, 7, brain_);
    ASSERT_NE(net, nullptr);
    const std::uint32_t handle = brain_->handle_for(net);
    ASSERT_NE(handle, 0u);
    record.vehicle_net.reset();
    EXPECT_EQ(facade_.object_of(handle), nullptr);
}

TEST_F(WiredBrainTest, DescribeTakesTheLaterOfTwoNames) {
    korv3::VehicleRecord mech;
    korv3::register_entity(&mech, nullptr, "first");
    korv3::register_entity(&mech, nullptr, "second");
    korv3::ai::EntityDescription d;
    d.count = 7;
    brain_->describe(facade_.handle_for(&mech), &d);
    ASSERT_NE(d.name, nullptr);
    EXPECT_STREQ(d.name, "second");
    EXPECT_EQ(d.count, 0);
}

TEST_F(WiredBrainTest, MissionTimeIsTheMissionsClock) {
    korv3::MissionState& m = korv3::mission_state();
    const float saved = m.clock;
    m.clock = 12.5f;
    EXPECT_EQ(brain_->mission_time(), 12.5f);
    m.clock = saved;
}

// Known gap: the controls query of the old engine is not carried out; it is
// reported on every call and answers false.
TEST_F(WiredBrainTest, TheControlsQueryStillReports) {
    int object = 0;
    const std::uint32_t h = facade_.handle_for(&object);
    EXPECT_FALSE(brain_->entity_controls_query(h));
    EXPECT_FALSE(brain_->entity_controls_query(h));
    EXPECT_EQ(facade_.reports, (std::vector<std::string>{"entity.vt+0x40.vt+0x140.ictl.vt+0x70",
                                                         "entity.vt+0x40.vt+0x140.ictl.vt+0x70"}));
}

}  // namespace

namespace {

// The queries of a handle that names nothing answer their empty value and
// report nothing; the mech query reports, as the old code did, for what is
// neither a vehicle nor a mech.
TEST_F(WiredBrainTest, QueriesOfNothingAnswerEmpty) {
    for (const std::uint32_t handle : {0u, 0x1000ffu}) {
        EXPECT_EQ(brain_->node_handle(handle), 0u);
        EXPECT_EQ(brain_->target_node_handle(handle), 0u);
        EXPECT_FALSE(brain_->is_shut_down(handle));
        EXPECT_EQ(brain_->heat(handle), 0.0f);
        EXPECT_FALSE(brain_->node_intersects(handle));
        brain_->set_node_intersects(handle, 1);
        brain_->set_shut_down(handle, 1);
        EXPECT_FALSE(brain_->is_field_base(handle));
    }
    EXPECT_TRUE(facade_.reports.empty());
    EXPECT_EQ(brain_->mech_handle(0x1000ffu), 0u);
    EXPECT_EQ(facade_.reports, std::vector<std::string>{"vehicle.vt+0x50"});
}

// A position by handle over a small world, each answer worked out from the
// nodes' translations: a mech carried by a parent node in a valid tree (its
// node-to-world matrix kept once built) follows its parent when the parent
// moves, a loose mech reads its own node, the ordered marker its node, and a
// handle whose object was dropped, a record outside the set of mechs and an
// unknown handle answer the zero point.
TEST_F(WiredBrainTest, PositionsFollowTheNodesAndNameNothingForStaleHandles) {
    qcls::Node* carrier = node_at(10.0f, 0.0f, 0.0f);
    korv3::VehicleRecord carried;
    carried.root = node_at(1.0f, 2.0f, 3.0f);
    ASSERT_EQ(qcls::node_add_child(carrier, carried.root), 0);
    ASSERT_EQ(qcls::node_set_tree_valid(carrier, 1), 0);
    korv3::VehicleRecord loose;
    loose.root = node_at(-4.0f, 0.5f, 8.0f);
    korv3::VehicleRecord gone;
    gone.root = node_at(5.0f, 5.0f, 5.0f);
    korv3::VehicleRecord unlisted;  // never added to the set of mechs
    unlisted.root = node_at(6.0f, 6.0f, 6.0f);
    for (korv3::VehicleRecord* m : {&carried, &loose, &gone}) korv3::mech_set_add(m);
    const std::uint32_t carried_h = facade_.handle_for(&carried);
    const std::uint32_t loose_h = facade_.handle_for(&loose);
    const std::uint32_t gone_h = facade_.handle_for(&gone);
    const std::uint32_t unlisted_h = facade_.handle_for(&unlisted);
    facade_.drop(&gone);
    const std::uint32_t marker = korv3::make_marker();
    ASSERT_NE(marker, 0u);
    qcls::object3d_set_translate(korv3::current_marker()->node, 7.0f, 0.0f, -7.0f);
    g_order_target = marker;

    struct Case {
        const char* what;
        std::uint32_t handle;
        float expected[3];
    };
    const auto check = [&](const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            float point[3] = {9.0f, 9.0f, 9.0f};
            brain_->position(c.handle, point);
            EXPECT_EQ(point[0], c.expected[0]) << c.what;
            EXPECT_EQ(point[1], c.expected[1]) << c.what;
            EXPECT_EQ(point[2], c.expected[2]) << c.what;
        }
    };
    const std::vector<Case> first = {
        {"carried mech", carried_h, {11.0f, 2.0f, 3.0f}}, {"loose mech", loose_h, {-4.0f, 0.5f, 8.0f}},
        {"ordered marker", marker, {7.0f, 0.0f, -7.0f}},  {"dropped handle", gone_h, {0.0f, 0.0f, 0.0f}},
        {"no mech", unlisted_h, {0.0f, 0.0f, 0.0f}},      {"unknown handle", 0x1000ffu, {0.0f, 0.0f, 0.0f}},
    };
    check(first);
    check(first);  // asked again, once the carried mech's matrix is kept
    ASSERT_TRUE(qcls::object3d_cache_current(carried.root));

    qcls::object3d_set_translate(carrier, 20.0f, 1.0f, 0.0f);
    qcls::object3d_set_translate(loose.root, -3.0f, 0.5f, 8.0f);
    check({
        {"carried mech after its carrier moved", carried_h, {21.0f, 3.0f, 3.0f}},
        {"loose mech after it moved", loose_h, {-3.0f, 0.5f, 8.0f}},
    });

    g_order_target = 0;
    for (korv3::VehicleRecord* m : {&carried, &loose, &gone}) korv3::mech_set_remove(m);
    check({{"a mech no longer in the set", loose_h, {0.0f, 0.0f, 0.0f}},
           {"the marker outside the order", marker, {0.0f, 0.0f, 0.0f}}});
}

TEST_F(WiredBrainTest, AMechAnswersForItselfAndItsNodes) {
    korv3::VehicleRecord mech;
    korv3::mech_set_add(&mech);
    mech.root = node_at(1.0f, 2.0f, 3.0f);
    mech.target_node = node_at(1.0f, 5.0f, 3.0f);
    mech.heat = 0.75f;
    const std::uint32_t h = facade_.handle_for(&mech);
    EXPECT_EQ(brain_->mech_handle(h), h);
    EXPECT_EQ(facade_.object_of(brain_->node_handle(h)), mech.root);
    EXPECT_EQ(facade_.object_of(brain_->target_node_handle(h)), mech.target_node);
    EXPECT_EQ(brain_->heat(h), 0.75f);
    float point[3] = {};
    brain_->position(h, point);
    EXPECT_EQ(point[1], 2.0f);
    EXPECT_FALSE(brain_->is_shut_down(h));
    mech.shut_down = true;
    EXPECT_TRUE(brain_->is_shut_down(h));
    korv3::ai::EntityDescription d;
    brain_->describe(h, &d);
    ASSERT_NE(d.position, nullptr);
    EXPECT_EQ(d.position[1], 2.0f);
    EXPECT_TRUE(facade_.reports.empty());
    korv3::mech_set_remove(&mech);
}

TEST_F(WiredBrainTest, ATargetRecordsTargetNodeFallsBackOnItsNode) {
    qcls::Node* node = node_at(0.0f, 0.0f, 0.0f);
    korv3::ai::Target* t = add_target(1.0f, 1.0f, node);
    EXPECT_EQ(brain_->node_handle(t->handle), t->entity);
    EXPECT_EQ(brain_->target_node_handle(t->handle), t->entity);
    t->target_node = 0x100077u;
    EXPECT_EQ(brain_->target_node_handle(t->handle), 0x100077u);
}

TEST_F(WiredBrainTest, TheIntersectFlagOfANodeByHandle) {
    qcls::Node* node = node_at(0.0f, 0.0f, 0.0f);
    const std::uint32_t h = facade_.handle_for(node);
    brain_->set_node_intersects(h, 1);
    EXPECT_TRUE(brain_->node_intersects(h));
    brain_->set_node_intersects(h, 0);
    EXPECT_FALSE(brain_->node_intersects(h));
}

}  // namespace

namespace {

// The player's record stops counting the top team bit among its foes when
// the squad turns on it, and nothing is reported.
TEST_F(WiredBrainTest, TheSquadTurnsOnThePlayer) {
    struct Sensors : korv3::ai::SensorHooks {
        korv3::ai::AiTarget player;
        std::uint32_t player_vehicle() override { return 0x100123u; }
        korv3::ai::AiTarget* ai_target(std::uint32_t handle) override {
            return handle == 0x100123u ? &player : nullptr;
        }
    } sensors;
    sensors.player.hostiles = 0xFFFFFFFEu;
    korv3::ai::set_sensor_hooks(&sensors);
    brain_->player_turns_hostile(1, 2, 3);
    korv3::ai::set_sensor_hooks(nullptr);
    EXPECT_EQ(sensors.player.hostiles, 0x7FFFFFFEu);
    EXPECT_TRUE(facade_.reports.empty());
}

}  // namespace

namespace {

struct SpeedCase {
    const char* what;
    float top_rate;  // the controls' top speed rate
    float speed;
    float expected;
};

class SpeedFraction : public WiredBrainTest, public ::testing::WithParamInterface<SpeedCase> {};

// A registered vehicle's throttle for a speed stays within 0..1.
TEST_P(SpeedFraction, AVehiclesThrottleForASpeedIsClamped) {
    const SpeedCase& c = GetParam();
    korv3::VehicleControls controls;
    controls.rates[1] = c.top_rate;
    controls.rate_damping[1] = 1.0f;
    korv3::BasicVehicle vehicle;
    vehicle.controls = &controls;
    korv3::vehicle_registry().live_entities.insert(&vehicle);
    EXPECT_FLOAT_EQ(brain_->speed_fraction(facade_.handle_for(&vehicle), c.speed), c.expected) << c.what;
    EXPECT_TRUE(facade_.reports.empty());
    vehicle.controls = nullptr;
    korv3::vehicle_registry().live_entities.erase(&vehicle);
}

INSTANTIATE_TEST_SUITE_P(Brain, SpeedFraction,
                         ::testing::Values(SpeedCase{"half", 20.0f, 10.0f, 0.5f},
                                           SpeedCase{"above the top speed", 20.0f, 50.0f, 1.0f},
                                           SpeedCase{"negative", 20.0f, -5.0f, 0.0f},
                                           SpeedCase{"no top rate", 0.0f, 10.0f, 0.0f}));

}  // namespace

namespace {

// What an AI brain steers a mech by: its top speed and gait factor give the
// lane's speed and stop distance, its heading comes from its root's matrix
// (level and of unit length); without controls it has no speed.
TEST_F(WiredBrainTest, AMechsSpeedsAndHeadingAreWhatItsBrainSteersBy) {
    korv3::VehicleRecord mech;
    korv3::mech_set_add(&mech);
    mech.max_speed = 20.0f;
    mech.mech_motion.speed_factor = 0.5f;
    // Rotated a quarter turn about y, tipped a little: its -z row is (-0.8, 0.6, 0) before levelling.
    float matrix[12] = {0, 0, 1, 0, 1, 0, 0.8f, -0.6f, 0, 0, 0, 0};
    mech.transform = matrix;
    const std::uint32_t h = facade_.handle_for(&mech);
    EXPECT_FLOAT_EQ(brain_->speed_for_throttle(h, 0.5f), 10.0f);
    EXPECT_DOUBLE_EQ(brain_->throttle_for_speed(h, 10.0f), 20.0);
    struct Case {
        float speed, fraction;
    };
    for (const Case c : {Case{20.0f, 0.5f}, Case{80.0f, 1.0f}, Case{-4.0f, 0.0f}})
        EXPECT_FLOAT_EQ(brain_->speed_fraction(h, c.speed), c.fraction) << c.speed;
    float x = 5.0f, z = 5.0f;
    brain_->ground_position(h, &x, &z);
    EXPECT_FLOAT_EQ(x, -1.0f);
    EXPECT_FLOAT_EQ(z, 0.0f);
    EXPECT_FLOAT_EQ(brain_->current_speed(h), 0.0f) << "no controls";
    // A gait that does not move gives no stop distance, not a division by zero.
    mech.mech_motion.speed_factor = 0.0f;
    EXPECT_DOUBLE_EQ(brain_->throttle_for_speed(h, 10.0f), 0.0);
    EXPECT_TRUE(facade_.reports.empty());
    mech.transform = nullptr;
    korv3::mech_set_remove(&mech);
    // Nothing by the handle: zeros, and still no report.
    x = z = 5.0f;
    brain_->ground_position(0x1000ffu, &x, &z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(z, 0.0f);
    EXPECT_EQ(brain_->speed_for_throttle(0x1000ffu, 1.0f), 0.0f);
    EXPECT_TRUE(facade_.reports.empty());
}

// A registered vehicle's brain steers it by the ground part of its facing, as
// a mech's does: headings a quarter turn apart each give their own direction.
// (With zeros an AI vehicle never saw itself face its lane and never drove.)
TEST_F(WiredBrainTest, AVehiclesHeadingIsItsFacingOnTheGround) {
    korv3::BasicVehicle vehicle;
    korv3::vehicle_registry().live_entities.insert(&vehicle);
    const std::uint32_t h = facade_.handle_for(&vehicle);
    const struct { float heading_dir[2]; } cases[] = {{{0.0f, -1.0f}}, {{-1.0f, 0.0f}}, {{0.6f, 0.8f}}};
    for (const auto& c : cases) {
        vehicle.heading_dir[0] = c.heading_dir[0];
        vehicle.heading_dir[1] = c.heading_dir[1];
        float x = 5.0f, z = 5.0f;
        brain_->ground_position(h, &x, &z);
        EXPECT_FLOAT_EQ(x, c.heading_dir[0]);
        EXPECT_FLOAT_EQ(z, c.heading_dir[1]);
    }
    brain_->ground_position(h, nullptr, nullptr);  // no outputs: nothing written, no fault
    korv3::vehicle_registry().live_entities.erase(&vehicle);
    EXPECT_TRUE(facade_.reports.empty());
}

}  // namespace

namespace {

// The sensing record the brain reads its contacts from: a target record's
// own, a mech's leading block, a registered vehicle itself; nothing for 0, for
// a handle that names nothing and for an object that is none of them.
TEST_F(WiredBrainTest, TheSensingRecordOfEachKind) {
    korv3::ai::Target* t = add_target(1.0f, 1.0f, nullptr);
    EXPECT_EQ(brain_->target_of(t->handle), t);
    korv3::VehicleRecord mech;
    korv3::mech_set_add(&mech);
    EXPECT_EQ(brain_->target_of(facade_.handle_for(&mech)), &mech.block);
    korv3::mech_set_remove(&mech);
    korv3::BasicVehicle vehicle;
    korv3::vehicle_registry().live_entities.insert(&vehicle);
    EXPECT_EQ(brain_->target_of(facade_.handle_for(&vehicle)), &vehicle);
    korv3::vehicle_registry().live_entities.erase(&vehicle);
    int other = 0;
    for (const std::uint32_t h : {0u, 0x1000ffu, facade_.handle_for(&other)})
        EXPECT_EQ(brain_->target_of(h), nullptr) << h;
    EXPECT_TRUE(facade_.reports.empty());
}

// A mech and a registered vehicle are alive by their records' flags (a brain
// attacks only what lives); an object the entity module does not know and
// the null handle are not alive, and nothing is reported.
TEST_F(WiredBrainTest, AMechIsAliveByItsFlag) {
    korv3::VehicleRecord mech;
    korv3::mech_set_add(&mech);
    korv3::BasicVehicle vehicle;
    korv3::vehicle_registry().live_entities.insert(&vehicle);
    int other = 0;
    const std::uint32_t m = facade_.handle_for(&mech), v = facade_.handle_for(&vehicle);
    const struct {
        const char* what;
        std::uint32_t handle;
        std::uint8_t* flag;  // set to `alive` before the question
        std::uint8_t alive;
        bool answer;
    } cases[] = {
        {"living mech", m, &mech.alive, 1, true},
        {"dead mech", m, &mech.alive, 0, false},
        {"living vehicle", v, &vehicle.alive, 1, true},
        {"dead vehicle", v, &vehicle.alive, 0, false},
        {"unknown object", facade_.handle_for(&other), nullptr, 0, false},
        {"no handle", 0, nullptr, 0, false},
        {"stale handle", 0x1000ffu, nullptr, 0, false},
    };
    for (const auto& c : cases) {
        if (c.flag != nullptr) *c.flag = c.alive;
        EXPECT_EQ(brain_->is_alive(c.handle), c.answer) << c.what;
    }
    korv3::vehicle_registry().live_entities.erase(&vehicle);
    korv3::mech_set_remove(&mech);
    EXPECT_TRUE(facade_.reports.empty());
}

// The squad menu's marker lives while it is shown, but only while the menu
// orders it (else its handle names an object of no kind the entity module
// knows); a target record lives by its own alive flag.
TEST_F(WiredBrainTest, TheMarkerAndATargetRecordAreAliveByTheirFlags) {
    const std::uint32_t marker = korv3::make_marker();
    ASSERT_NE(marker, 0u);
    korv3::ai::Target* t = add_target(10.0f, 40.0f, nullptr);
    const struct {
        const char* what;
        std::uint32_t handle;
        std::uint32_t ordered;  // the squad menu's order target
        std::int32_t shown;     // the marker's visible flag
        std::uint8_t target_alive;
        bool answer;
    } cases[] = {
        {"ordered marker shown", marker, marker, 1, 1, true},
        {"ordered marker hidden", marker, marker, 0, 1, false},
        {"marker the menu does not order", marker, 0, 1, 1, false},
        {"living target record", t->handle, 0, 0, 1, true},
        {"dead target record", t->handle, 0, 0, 0, false},
        {"null handle", 0, marker, 1, 1, false},
    };
    for (const auto& c : cases) {
        g_order_target = c.ordered;
        korv3::current_marker()->active = c.shown;
        t->alive[0] = c.target_alive;
        EXPECT_EQ(brain_->is_alive(c.handle), c.answer) << c.what;
    }
    EXPECT_TRUE(facade_.reports.empty());
}

// Slot 23 passes the object of the handle to the field bases' refusal: the
// null handle stands for no mech, a handle for its object, in the refusal's
// order of checks.
TEST_F(WiredBrainTest, TheFieldBaseRefusalIsAskedForTheObjectOfTheHandle) {
    korv3::VehicleRecord mech;
    const std::uint32_t m = facade_.handle_for(&mech);
    alignas(korv3::McbWaynet) static unsigned char waynet_bytes[sizeof(korv3::McbWaynet)];
    korv3::FieldBaseVehicle base;
    base.alive = 1;
    const struct {
        const char* what;
        bool waynet, base_up, busy, called;
        std::uint32_t handle;
        const char* refusal;
    } cases[] = {
        {"no waynet", false, true, false, true, m, "no field bases in this mission"},
        {"no base up", true, false, false, true, m, "no field base is up"},
        {"no mech", true, true, false, true, 0, "no mech"},
        {"stale handle: no mech", true, true, false, true, 0x1000ffu, "no mech"},
        {"busy", true, true, true, true, m, "the field bases are busy"},
        {"not called", true, true, false, false, m, "the field bases are not called (M)"},
        {"served", true, true, false, true, m, nullptr},
    };
    for (const auto& c : cases) {
        korv3::waynet_module().field_base_waynet =
            c.waynet ? reinterpret_cast<korv3::McbWaynet*>(waynet_bytes) : nullptr;
        korv3::field_bases().count = c.base_up ? 1 : 0;
        korv3::field_bases().bases[0] = c.base_up ? &base : nullptr;
        korv3::field_bases().busy = c.busy;
        korv3::field_bases_called() = c.called;
        const char* refusal = brain_->field_base_refusal(c.handle);
        if (c.refusal == nullptr)
            EXPECT_EQ(refusal, nullptr) << c.what;
        else
            EXPECT_STREQ(refusal, c.refusal) << c.what;
    }
    korv3::waynet_module().field_base_waynet = nullptr;
    korv3::field_bases().count = 0;
    korv3::field_bases().bases[0] = nullptr;
    korv3::field_bases().busy = false;
    korv3::field_bases_called() = false;
}

// What stands on a field base's point: the sensed entity nearest to the
// point on the ground (height left out), never the waiting vehicle itself;
// nothing without a point or another entity.
TEST_F(WiredBrainTest, TheFieldBasePointsBlockerIsTheNearestOtherSensedEntity) {
    korv3::ai::Target* self = add_target(1, 1, node_at(0, 0, 0));
    korv3::ai::Target* near = add_target(1, 1, node_at(10, 500, 0));  // high above, near on the ground
    korv3::ai::Target* far = add_target(1, 1, node_at(0, 0, 30));
    const float point[3] = {2, 0, 0};
    const struct {
        const char* what;
        std::vector<std::uint32_t> sensed;
        const float* position;
        std::uint32_t blocker;
    } cases[] = {
        {"nearest on the ground", {self->handle, far->handle, near->handle}, point, near->handle},
        {"the vehicle itself is passed over", {self->handle, far->handle}, point, far->handle},
        {"a null handle is passed over", {0u, far->handle}, point, far->handle},
        {"only the vehicle", {self->handle}, point, 0},
        {"nobody sensed", {}, point, 0},
        {"no point", {self->handle, near->handle}, nullptr, 0},
    };
    std::vector<korv3::ai::EntityHandle>& sensed = korv3::ai::sensor_entities();
    const std::vector<korv3::ai::EntityHandle> kept = sensed;
    for (const auto& c : cases) {
        sensed.assign(c.sensed.begin(), c.sensed.end());
        EXPECT_EQ(brain_->field_base_blocker(self->handle, "alpha", c.position), c.blocker) << c.what;
    }
    sensed = kept;
}

}  // namespace

namespace {

// What the fire plan asks of a registered vehicle with AI controls and a
// turret: its life by its flag, its axes by its matrix, its velocity; the
// aim held to its gun's pitch limits and handed, in the world, to its
// controls, whose turret's cone then says whether it is aimed; its one body
// node stands for its second. A vehicle's motion script and prediction
// queries answer false and nothing; none of this reports.
TEST_F(WiredBrainTest, ARegisteredVehicleAimsItsTurretWithinItsGunsLimits) {
    korv3::ai::AiParams params;
    auto* controls = new korv3::ai::AiVehicleControls(nullptr, nullptr, params);
    korv3::BasicVehicle vehicle;
    vehicle.controls = controls;
    static_cast<korv3::VehicleControls*>(controls)->vehicle = &vehicle;
    controls->limits.sin_min = -0.5f;
    controls->limits.cos_min = 0.8660254f;
    controls->limits.sin_max = 0.5f;
    controls->limits.cos_max = 0.8660254f;
    // Turned a quarter round: its forward (-z) is the world's -x.
    const float m[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 100, 0, 200};
    std::memcpy(vehicle.matrix, m, sizeof m);
    vehicle.velocity[0] = 3.0f;
    vehicle.node = node_at(100, 0, 200);
    qcls::Node* turret = qcls::object3d_create();
    qcls::node_add_child(vehicle.node, turret);
    controls->turret_node = turret;
    controls->vehicle_item = &vehicle;
    korv3::vehicle_registry().live_entities.insert(&vehicle);
    const korv3::Switches saved = korv3::switches();
    korv3::switches().small_fixes = 1;
    const std::uint32_t h = facade_.handle_for(&vehicle);

    EXPECT_TRUE(brain_->is_alive(h));
    float o[9];
    brain_->orientation(h, o);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(o[i], m[i]) << i;
    float v[3];
    brain_->velocity(h, v);
    EXPECT_FLOAT_EQ(v[0], 3.0f);
    EXPECT_EQ(brain_->target_node_handle(h), facade_.handle_for(vehicle.node));
    // Ahead and level is within the limits; steeply up is not.
    const float ahead_world[3] = {-1, 0, 0}, up_world[3] = {0, 0.9f, -0.4358899f};
    EXPECT_TRUE(brain_->can_aim_at(h, ahead_world));
    EXPECT_FALSE(brain_->can_aim_at(h, up_world));
    // A steep aim in its own frame is clamped to the highest pitch and set.
    const float steep[3] = {0, 0.9f, -0.4358899f};
    float out[3];
    EXPECT_FALSE(brain_->clamp_aim(h, steep, out));
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    ASSERT_EQ(controls->aim_valid, 1);
    // In the world: the vehicle's forward, pitched up.
    EXPECT_NEAR(controls->aim[0], -0.8660254f, 1e-5f);
    EXPECT_NEAR(controls->aim[1], 0.5f, 1e-5f);
    EXPECT_NEAR(controls->aim[2], 0.0f, 1e-5f);
    // Aimed is the turret's cone about that aim: with the turret facing -z
    // in the world (its node, under no world, keeps no world matrix of its
    // own, so it faces as the world does) an aim along -x is outside any
    // cone; without a turret part any aim is aimed; without an aim none is.
    EXPECT_FALSE(brain_->aimed_within(h, 0.5f));
    controls->turret_node = nullptr;
    EXPECT_TRUE(brain_->aimed_within(h, 0.99f));
    controls->aim_valid = 0;
    EXPECT_FALSE(brain_->aimed_within(h, 0.0f));
    EXPECT_FALSE(brain_->motion_state(h));
    EXPECT_FLOAT_EQ(brain_->motion_value(h), 0.0f);
    float predicted[3] = {9, 9, 9};
    EXPECT_FALSE(brain_->predict_position(h, 0, predicted));
    EXPECT_FLOAT_EQ(predicted[0], 0.0f);
    vehicle.alive = 0;
    EXPECT_FALSE(brain_->is_alive(h));
    EXPECT_TRUE(facade_.reports.empty()) << facade_.reports.front();
    korv3::vehicle_registry().live_entities.erase(&vehicle);
    korv3::switches() = saved;
    controls->vehicle_item = nullptr;
    vehicle.controls = nullptr;
    delete controls;
}

}  // namespace

namespace {

// A mission entity as the turret module keeps it: its header, its facts.
struct FakeTurret {
    korv3::EntityHeader header;
    korv3::MissionEntity facts;
};
FakeTurret* g_turret = nullptr;
std::uint32_t g_turret_handle = 0;

struct MissionCase {
    const char* what;
    bool alive, asleep;
    bool centroid, target_node;  // whether it has each of them
    float health;                // slot 26
};

class MissionEntityKind : public WiredBrainTest, public ::testing::WithParamInterface<MissionCase> {
protected:
    void SetUp() override {
        WiredBrainTest::SetUp();
        g_turret = &turret_;
        g_turret_handle = facade_.handle_for(&turret_);
        korv3::TurretEntityCalls& calls = korv3::turret_entity_calls();
        calls.header = [](std::uint32_t h) { return h == g_turret_handle ? &g_turret->header : nullptr; };
        calls.mission_entity = [](std::uint32_t h, korv3::MissionEntity* out) {
            if (h != g_turret_handle) return false;
            *out = g_turret->facts;
            return true;
        };
    }
    void TearDown() override {
        korv3::turret_entity_calls() = korv3::TurretEntityCalls{};
        g_turret = nullptr;
        g_turret_handle = 0;
        WiredBrainTest::TearDown();
    }
    FakeTurret turret_;
};

// A live turret answers as the mission entity it is, before a target record
// of the same handle: its life and health by its alive flag, its shut-down
// by its sleep, its node, centroid node and target node (each falling back
// on its node), no motion, no weapon set of a mech's, and its own header as
// its sensing record; none of this reports.
TEST_P(MissionEntityKind, ATurretAnswersByItsOwnRecord) {
    const MissionCase& c = GetParam();
    qcls::Node* node = node_at(1.0f, 2.0f, 3.0f);
    qcls::Node* centroid = node_at(1.0f, 4.0f, 3.0f);
    qcls::Node* aim = node_at(1.0f, 6.0f, 3.0f);
    turret_.facts.node = facade_.handle_for(node);
    turret_.facts.centroid_node = c.centroid ? facade_.handle_for(centroid) : 0u;
    turret_.facts.target_node = c.target_node ? facade_.handle_for(aim) : 0u;
    turret_.facts.alive = c.alive;
    turret_.facts.shut_down = c.asleep;
    const std::uint32_t h = g_turret_handle;
    // A target record that claims the same handle comes after it.
    korv3::ai::Target* t = add_target(10.0f, 40.0f, nullptr);
    t->handle = h;

    EXPECT_EQ(brain_->is_alive(h), c.alive) << c.what;
    EXPECT_EQ(brain_->health(h), c.health) << c.what;
    EXPECT_EQ(brain_->is_shut_down(h), c.asleep) << c.what;
    EXPECT_EQ(brain_->target_of(h), &turret_.header) << c.what;
    EXPECT_EQ(brain_->node_handle(h), turret_.facts.node) << c.what;
    EXPECT_EQ(brain_->target_node_handle(h), c.target_node ? turret_.facts.target_node : turret_.facts.node)
        << c.what;
    float point[3] = {9.0f, 9.0f, 9.0f};
    brain_->position(h, point);
    EXPECT_EQ(point[1], 2.0f) << c.what;
    brain_->centroid_position(h, point);
    EXPECT_EQ(point[1], c.centroid ? 4.0f : 2.0f) << c.what;
    brain_->velocity(h, point);
    EXPECT_EQ(point[0] * point[0] + point[1] * point[1] + point[2] * point[2], 0.0f) << c.what;
    float m[9] = {};
    brain_->orientation(h, m);
    EXPECT_EQ(m[0] + m[4] + m[8], 3.0f) << c.what;
    EXPECT_EQ(m[1] + m[2] + m[3] + m[5] + m[6] + m[7], 0.0f) << c.what;
    EXPECT_EQ(brain_->weapon_set_handle(h), 0u) << c.what;
    korv3::ai::Contact reference;
    reference.key = h;
    EXPECT_EQ(brain_->valid_target_handle(&reference), h) << c.what;
    EXPECT_EQ(brain_->sensed_handle(&reference), 0u) << c.what;
    EXPECT_TRUE(facade_.reports.empty()) << c.what;

    // Once the turret module lets it go, the target record of that handle answers.
    g_turret_handle = 0;
    EXPECT_FLOAT_EQ(brain_->health(h), 0.25f) << c.what;
    EXPECT_EQ(brain_->target_of(h), t) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Brain, MissionEntityKind,
                         ::testing::Values(MissionCase{"awake, all nodes", true, false, true, true, 1.0f},
                                           MissionCase{"asleep, its node only", true, true, false, false,
                                                       1.0f},
                                           MissionCase{"destroyed", false, false, true, false, 0.0f}));

}  // namespace
