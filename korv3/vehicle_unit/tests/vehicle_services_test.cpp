// The vehicle services' speed, throttle, controls, engine sound and icon
// rows (null, without controls, unregistered); loading, dynamics, the hit
// callback, entity fields, positions, the bearing test, the stealth drive and
// overlay switch, brain aim, readiness and lost contacts; and the vehicle
// editor's mech half: the editable list, team masks, the player's masks, the
// application call, brains and moves.

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qgame/app.h"
#include "draxel/qreader/entry_edits.h"
#include "draxel/qreader/node.h"
#include "korv3/ai/ai_params.h"
#include "korv3/ai/ai_vehicle_controls.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/sensor_hooks.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/waynet.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/stealth/stealth.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/vehicle_unit/vehicle_services.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_groups.h"

namespace {

using korv3::BasicVehicle;
using korv3::VehicleControls;

// The engine link: handles 0x100001 and up name the objects in order.
std::vector<void*> g_objects;

korv3::EngineLink object_link() {
    korv3::EngineLink link;
    link.handle_for = [](qgame::Unported*, void* object) {
        for (std::size_t i = 0; i < g_objects.size(); ++i) {
            if (g_objects[i] == object) return static_cast<std::uint32_t>(0x100001u + i);
        }
        g_objects.push_back(object);
        return static_cast<std::uint32_t>(0x100000u + g_objects.size());
    };
    link.object_for_handle = [](qgame::Unported*, std::uint32_t handle) -> void* {
        const std::size_t i = handle - 0x100001u;
        return i < g_objects.size() ? g_objects[i] : nullptr;
    };
    return link;
}

// The vehicle hooks' engine sound, brain and icon operations recorded.
class SoundHooks : public korv3::VehBasicHooks {
public:
    void* play_at(void* sound, const float* position, float volume, const float*) override {
        calls.push_back("play " + std::to_string(static_cast<int>(position[0])) + " " +
                        std::to_string(static_cast<int>(volume * 10)));
        return sound;
    }
    bool start_source(void*) override { return true; }
    bool clear_request(void*) override { return true; }
    std::int32_t update_source(void*, const float* position, const float*, std::int32_t flag) override {
        calls.push_back("move " + std::to_string(static_cast<int>(position[0])) + " " + std::to_string(flag));
        return 0;
    }
    void brain_detached(BasicVehicle*, std::int32_t value) override {
        calls.push_back("slot51 " + std::to_string(value));
    }
    std::uint32_t load_icon(const char* name) override {
        return static_cast<std::uint32_t>(std::string(name).size());
    }
    std::vector<std::string> calls;
};

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_objects.clear();
        korv3::ai::sensor_entities().clear();
        korv3::reset_vehicles();
        korv3::mech_set_clear();
        korv3::clear_named_entities();
        korv3::mech_player_refs().vehicle = nullptr;
    }
    void TearDown() override {
        korv3::set_veh_basic_hooks(nullptr);
        (void)korv3::install_vehicle_hooks(nullptr);
        korv3::vehicle_callbacks() = korv3::VehicleCallbacks{};
        korv3::ai::edit_net_hooks() = korv3::ai::EditNetHooks{};
        korv3::vehicle_entity_release() = korv3::VehicleEntityRelease{};
        korv3::reset_vehicles();
        korv3::ai::sensor_entities().clear();
        korv3::mech_set_clear();
        korv3::clear_named_entities();
        korv3::mech_player_refs().vehicle = nullptr;
        g_objects.clear();
    }
};

// Controls with scale (top speed) 20, top (speed damping) 10, throttle 0.5,
// health 30 of 120.
struct SpeedVehicle {
    SpeedVehicle() {
        controls.rates[1] = 20.0f;
        controls.rate_damping[1] = 10.0f;
        controls.throttle_input = 0.5f;
        controls.health = 30.0f;
        controls.health_start = 120.0f;
        vehicle.controls = &controls;
    }
    ~SpeedVehicle() { vehicle.controls = nullptr; }
    VehicleControls controls;
    BasicVehicle vehicle;
};

TEST_F(ServicesTest, SpeedRowsWithControlsWithoutAndNull) {
    SpeedVehicle s;
    BasicVehicle bare;
    struct Row {
        const char* what;
        const BasicVehicle* vehicle;
        float (*service)(const BasicVehicle*, float);
        float speed;
        float want;
    };
    const auto scaled = [](const BasicVehicle* v, float x) { return korv3::vehicle_scaled_speed(v, x); };
    const auto fraction = [](const BasicVehicle* v, float x) { return korv3::vehicle_speed_fraction(v, x); };
    const auto current = [](const BasicVehicle* v, float) { return korv3::vehicle_speed(v); };
    const auto health = [](const BasicVehicle* v, float) { return korv3::vehicle_health_ratio(v); };
    const Row rows[] = {
        {"scaled", &s.vehicle, scaled, 2.0f, 40.0f},    {"scaled bare", &bare, scaled, 2.0f, 0.0f},
        {"scaled null", nullptr, scaled, 2.0f, 0.0f},   {"fraction", &s.vehicle, fraction, 5.0f, 0.5f},
        {"fraction bare", &bare, fraction, 5.0f, 0.0f}, {"fraction null", nullptr, fraction, 5.0f, 0.0f},
        {"speed", &s.vehicle, current, 0.0f, 10.0f},    {"speed bare", &bare, current, 0.0f, 0.0f},
        {"speed null", nullptr, current, 0.0f, 0.0f},   {"health", &s.vehicle, health, 0.0f, 0.25f},
        {"health bare", &bare, health, 0.0f, 0.0f},     {"health null", nullptr, health, 0.0f, 0.0f},
    };
    for (const Row& r : rows) EXPECT_EQ(r.service(r.vehicle, r.speed), r.want) << r.what;

    // A top speed or a top health of 0 gives 0 rather than a division by 0.
    s.controls.rate_damping[1] = 0.0f;
    s.controls.health_start = 0.0f;
    EXPECT_EQ(korv3::vehicle_speed_fraction(&s.vehicle, 5.0f), 0.0f);
    EXPECT_EQ(korv3::vehicle_health_ratio(&s.vehicle), 0.0f);
}

// speed x top / scale, never outside 0..1; 0 without a scale or controls.
TEST_F(ServicesTest, ThrottleForStaysWithinZeroAndOne) {
    SpeedVehicle s;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float speed;
        float want;
    };
    for (const Row& r : {Row{1.0f, 0.5f}, Row{0.5f, 0.25f}, Row{0.0f, 0.0f}, Row{2.0f, 1.0f}, Row{3.0f, 1.0f},
                         Row{-1.0f, 0.0f}, Row{inf, 1.0f}, Row{-inf, 0.0f}, Row{nan, 0.0f}}) {
        EXPECT_EQ(korv3::vehicle_throttle_for(&s.vehicle, r.speed), r.want) << r.speed;
    }
    BasicVehicle bare;
    EXPECT_EQ(korv3::vehicle_throttle_for(&bare, 1.0f), 0.0f);
    EXPECT_EQ(korv3::vehicle_throttle_for(nullptr, 1.0f), 0.0f);
    s.controls.rates[1] = 0.0f;
    EXPECT_EQ(korv3::vehicle_throttle_for(&s.vehicle, 1.0f), 0.0f);
    s.controls.rates[1] = 20.0f;
    s.controls.rate_damping[1] = inf;
    EXPECT_EQ(korv3::vehicle_throttle_for(&s.vehicle, 0.0f), 0.0f);  // 0 x inf
    EXPECT_EQ(korv3::vehicle_throttle_for(&s.vehicle, 1.0f), 1.0f);
}

// The controls' slot 4 and slot 5 and the turret limits; the empty values
// without controls and for null.
TEST_F(ServicesTest, ControlsCallsAndTurretLimits) {
    class Cone : public VehicleControls {
    public:
        bool in_turret_cone(const float* v, float cosine) override { return v[1] > cosine; }
        void to_world(float* out, const float* v) override {
            for (int i = 0; i < 3; ++i) out[i] = v[i] * 2.0f;
        }
    };
    Cone cone;
    BasicVehicle v, bare;
    v.controls = &cone;
    const float up[3] = {0, 1, 0};
    EXPECT_EQ(korv3::vehicle_controls_call4(&v, up, 0.5f), 1);
    EXPECT_EQ(korv3::vehicle_controls_call4(&v, up, 1.5f), 0);
    EXPECT_EQ(korv3::vehicle_controls_call4(&bare, up, 0.5f), 0);
    EXPECT_EQ(korv3::vehicle_controls_call4(nullptr, up, 0.5f), 0);
    float out[3] = {9, 9, 9};
    korv3::vehicle_controls_call5(&v, out, up);
    EXPECT_EQ(out[1], 2.0f);
    out[1] = 9;
    korv3::vehicle_controls_call5(&bare, out, up);
    korv3::vehicle_controls_call5(nullptr, out, up);
    EXPECT_EQ(out[1], 9.0f);

    // Within the limits the point comes back as it is; above them it is held.
    EXPECT_EQ(korv3::vehicle_turret_limits(&v, up, out), 1);
    EXPECT_EQ(out[1], 1.0f);
    cone.limits.sin_max = 0.5f;
    cone.limits.cos_max = 0.8660254f;
    EXPECT_EQ(korv3::vehicle_turret_limits(&v, up, out), 0);
    EXPECT_LT(out[1], 1.0f);
    EXPECT_EQ(korv3::vehicle_turret_limits(&bare, up, out), 0);
    EXPECT_EQ(korv3::vehicle_turret_limits(nullptr, up, out), 0);
    v.controls = nullptr;
}

// The engine sound starts at the position with volume 1.0, then moves; off
// replays it at the empty position; a vehicle without a sound and null do
// nothing.
TEST_F(ServicesTest, EngineSoundOnMoveOff) {
    SoundHooks hooks;
    korv3::set_veh_basic_hooks(&hooks);
    int sample = 0;
    korv3::EngineSound sound{nullptr, &sample, nullptr};
    BasicVehicle v, silent;
    v.engine_sound = &sound;
    const float here[3] = {5, 0, 0}, there[3] = {7, 0, 0};
    EXPECT_EQ(korv3::vehicle_engine_at(&v, here), -1);
    EXPECT_EQ(korv3::vehicle_engine_at(&v, there), 0);
    korv3::vehicle_engine_off(&v);
    korv3::vehicle_engine_off(&v);  // already off: nothing
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"play 5 10", "move 7 0", "move 0 0"}));
    EXPECT_EQ(korv3::vehicle_engine_at(&silent, here), -1);
    EXPECT_EQ(korv3::vehicle_engine_at(nullptr, here), -1);
    korv3::vehicle_engine_off(&silent);
    korv3::vehicle_engine_off(nullptr);
    EXPECT_EQ(hooks.calls.size(), 3u);
}

// Slot 51 only for a registered vehicle; the icons by kind; the AI flag.
TEST_F(ServicesTest, Slot51IconsAndAiFlag) {
    const korv3::EngineLink link = object_link();
    (void)korv3::install_vehicle_hooks(&link);
    BasicVehicle known, stranger;
    korv3::veh_basic_hooks()->register_vehicle(&known);
    SoundHooks hooks;
    korv3::set_veh_basic_hooks(&hooks);
    korv3::vehicle_slot51(&stranger, 1);
    korv3::vehicle_slot51(nullptr, 2);
    korv3::vehicle_slot51(&known, 3);
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"slot51 3"}));

    korv3::load_veh_hud_icons();
    EXPECT_EQ(korv3::vehicle_icon(0), std::string("hud_veh_ally_sm").size());
    EXPECT_EQ(korv3::vehicle_icon(1), std::string("hud_veh_enemy_sm").size());
    EXPECT_EQ(korv3::vehicle_icon(2), std::string("hud_veh_other_sm").size());
    EXPECT_EQ(korv3::vehicle_icon(3), 0u);
    EXPECT_EQ(korv3::vehicle_icon(-1), 0u);
    korv3::free_veh_hud_icons();

    EXPECT_FALSE(korv3::vehicle_ai(&known));
    korv3::vehicle_set_ai(&known, true);
    EXPECT_TRUE(korv3::vehicle_ai(&known));
    korv3::vehicle_set_ai(nullptr, true);
    EXPECT_FALSE(korv3::vehicle_ai(nullptr));
    EXPECT_TRUE(korv3::vehicle_alive(&known));
    known.alive = 0;
    EXPECT_FALSE(korv3::vehicle_alive(&known));
    EXPECT_FALSE(korv3::vehicle_alive(nullptr));
    korv3::set_veh_basic_hooks(nullptr);
    korv3::veh_basic_hooks()->unregister_vehicle(&known);
}

// The frame step runs only with the AI flag: plain controls report death on
// their first drive, so the vehicle goes down only once the flag is set. The
// hit halves or doubles the amount by the game intensity.
TEST_F(ServicesTest, FrameOnlyWithTheAiFlagAndHitByIntensity) {
    class Intensity : public korv3::VehBasicHooks {
    public:
        std::int32_t game_intensity() override { return level; }
        std::int32_t take_hit(BasicVehicle*, korv3::WeaponDefinition*, std::int32_t zone,
                              float damage) override {
            taken.push_back(static_cast<float>(zone) * 1000.0f + damage);
            return 0;
        }
        std::int32_t level = 1;
        std::vector<float> taken;
    };
    Intensity hooks;
    korv3::set_veh_basic_hooks(&hooks);
    VehicleControls controls;
    BasicVehicle v;
    v.controls = &controls;
    korv3::vehicle_frame(&v, 0.1f);
    EXPECT_EQ(v.alive, 1);
    korv3::vehicle_set_ai(&v, true);
    korv3::vehicle_frame(&v, 0.1f);
    EXPECT_EQ(v.alive, 0);
    korv3::vehicle_frame(nullptr, 0.1f);

    for (const std::int32_t level : {0, 1, 2}) {
        hooks.level = level;
        korv3::vehicle_hit(&v, nullptr, 2, 10.0f);
    }
    korv3::vehicle_hit(nullptr, nullptr, 2, 10.0f);
    EXPECT_EQ(hooks.taken, (std::vector<float>{2020.0f, 2010.0f, 2005.0f}));
    v.controls = nullptr;
}

// A mech that records where it was put.
struct PlacedMech : korv3::VehicleRecord {
    void place(const float* point, float heading) override {
        placed_at[0] = point[0];
        placed_heading = heading;
        ++placements;
    }
    float placed_at[3] = {0, 0, 0};
    float placed_heading = 0;
    int placements = 0;
};

class AiDriven : public VehicleControls {
public:
    bool is_ai_driven() override { return true; }
};

// The editable list: the player's mech is "player" though a registration
// names it; other mechs by their first named registration; a mech without a
// name and a vehicle without AI controls are left out; AI vehicles by their
// node's name, all in the sensors' order.
TEST_F(ServicesTest, EditableListNamesMechsAndVehicles) {
    const korv3::EngineLink link = object_link();
    (void)korv3::install_vehicle_hooks(&link);
    PlacedMech player, bravo, nameless;
    korv3::mech_player_refs().vehicle = &player;
    qcls::Node truck_node{}, jeep_node{};
    std::strcpy(truck_node.name, "truck");
    std::strcpy(jeep_node.name, "jeep");
    AiDriven ai;
    VehicleControls plain;
    BasicVehicle truck, jeep;
    truck.node = &truck_node;
    truck.controls = &ai;
    jeep.node = &jeep_node;
    jeep.controls = &plain;
    for (PlacedMech* m : {&player, &bravo, &nameless}) {
        korv3::mech_set_add(m);
        korv3::ai::sensor_entities().push_back(link.handle_for(nullptr, m));
    }
    korv3::veh_basic_hooks()->register_vehicle(&jeep);
    korv3::veh_basic_hooks()->register_vehicle(&truck);
    korv3::register_entity(&player, nullptr, "alpha");
    korv3::register_entity(&bravo, nullptr, "");
    korv3::register_entity(&bravo, nullptr, "bravo");
    korv3::register_entity(&bravo, nullptr, "second");
    korv3::register_entity(&nameless, nullptr, "");
    korv3::ai::sensor_entities().push_back(0x1FFFFF);  // names no object

    const auto list = korv3::vehicle_editor_hooks()->editable_entities();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_STREQ(list[0].name, "player");
    EXPECT_EQ(list[0].entity, &player);
    EXPECT_STREQ(list[1].name, "bravo");
    EXPECT_EQ(list[1].entity, &bravo);
    EXPECT_STREQ(list[2].name, "truck");
    EXPECT_EQ(list[2].entity, &truck);
    truck.controls = nullptr;
    jeep.controls = nullptr;
}

// Masks: a mech's entity words, a registered vehicle's own; anything else is
// left alone. The player's masks, 0 and false without a player.
TEST_F(ServicesTest, TeamMasksAndThePlayersMasks) {
    const korv3::EngineLink link = object_link();
    (void)korv3::install_vehicle_hooks(&link);
    korv3::VehicleEditorHooks* h = korv3::vehicle_editor_hooks();
    EXPECT_EQ(h->player_friends(), 0u);
    EXPECT_EQ(h->player_foes(), 0u);
    EXPECT_FALSE(h->has_player());

    PlacedMech mech;
    korv3::mech_set_add(&mech);
    BasicVehicle known, stranger;
    korv3::veh_basic_hooks()->register_vehicle(&known);
    h->set_teams(&mech, 2, 6, 8);
    h->set_teams(&known, 4, 5, 16);
    h->set_teams(&stranger, 32, 32, 32);
    h->set_teams(nullptr, 32, 32, 32);
    EXPECT_EQ(mech.block.side, 2u);
    EXPECT_EQ(mech.block.friends, 6u);
    EXPECT_EQ(mech.block.hostiles, 8u);
    EXPECT_EQ(known.side, 4u);
    EXPECT_EQ(known.hostiles, 16u);
    EXPECT_EQ(stranger.side, 1u);
    EXPECT_EQ(stranger.hostiles, 0xFFFFFFFEu);

    korv3::mech_player_refs().vehicle = &mech;
    EXPECT_EQ(h->player_friends(), 6u);
    EXPECT_EQ(h->player_foes(), 8u);
    EXPECT_TRUE(h->has_player());
    // A player without friends or foes is still a player.
    mech.block.friends = 0;
    mech.block.hostiles = 0;
    EXPECT_TRUE(h->has_player());
    EXPECT_EQ(h->loadout_list(&known), nullptr);
    EXPECT_EQ(h->loadout_list(&mech), nullptr);  // a mech without its chassis data
    korv3::veh_basic_hooks()->unregister_vehicle(&known);
}

// Slot 7: index 0 activates the application, 1 deactivates it, each giving
// the previous flag; other indices and no application give null.
TEST_F(ServicesTest, ApplicationCall) {
    korv3::VehicleEditorHooks* wired = nullptr;
    const korv3::EngineLink link = object_link();
    (void)korv3::install_vehicle_hooks(&link);
    wired = korv3::vehicle_editor_hooks();
    EXPECT_EQ(wired->app_call(0, 0), nullptr);  // no application
    qgame::App app;
    qgame::App* saved = qgame::App::instance();
    qgame::App::set_instance(&app);
    EXPECT_EQ(wired->app_call(0, 7), nullptr);  // was inactive
    EXPECT_EQ(app.active(), 1);
    EXPECT_EQ(wired->app_call(0x100, 7), reinterpret_cast<void*>(1));  // the index as a byte
    EXPECT_EQ(wired->app_call(1, 7), reinterpret_cast<void*>(1));
    EXPECT_EQ(app.active(), 0);
    EXPECT_EQ(wired->app_call(2, 7), nullptr);
    EXPECT_EQ(wired->app_call(-1, 7), nullptr);
    EXPECT_EQ(app.active(), 0);
    qgame::App::set_instance(saved);
}

// Slot 9: a mech is placed through its own placing, a vehicle through the
// vehicle placing; an entity without a brain is placed all the same; a
// vehicle's brain leaves the net and runs on it again. Slot 2 gives the
// brain's parameters.
TEST_F(ServicesTest, MoveWithAndWithoutABrain) {
    const korv3::EngineLink link = object_link();
    (void)korv3::install_vehicle_hooks(&link);
    korv3::VehicleEditorHooks* h = korv3::vehicle_editor_hooks();
    const float to[3] = {40, 0, -12};

    PlacedMech mech;
    korv3::mech_set_add(&mech);
    h->move_entity(&mech, nullptr, to, 1.5f);
    EXPECT_EQ(mech.placements, 1);
    EXPECT_EQ(mech.placed_at[0], 40.0f);
    EXPECT_EQ(mech.placed_heading, 1.5f);
    EXPECT_EQ(h->brain_member(&mech), nullptr);

    BasicVehicle plain;
    VehicleControls plain_controls;
    plain.controls = &plain_controls;
    korv3::veh_basic_hooks()->register_vehicle(&plain);
    h->move_entity(&plain, nullptr, to, 0.5f);
    EXPECT_EQ(plain.position[0], 40.0f);
    EXPECT_EQ(plain_controls.angles[1], 0.5f);
    EXPECT_EQ(h->brain_member(&plain), nullptr);

    int item = 0;
    korv3::ai::AiParams params;
    korv3::ai::AiVehicleControls ai(&item, nullptr, params);
    ASSERT_NE(ai.brain, nullptr);
    BasicVehicle driven;
    driven.controls = &ai;
    korv3::veh_basic_hooks()->register_vehicle(&driven);
    EXPECT_EQ(korv3::brain_of_entity(&driven), ai.brain.get());
    EXPECT_EQ(korv3::brain_of_controls(&ai), ai.brain.get());
    EXPECT_EQ(korv3::brain_of_controls(&plain_controls), nullptr);
    EXPECT_EQ(korv3::brain_of_controls(nullptr), nullptr);
    EXPECT_EQ(h->brain_member(&driven), &ai.brain->params);
    korv3::Waynet net(10001, "net");
    ASSERT_TRUE(ai.brain->start_net(&net));
    h->move_entity(&driven, static_cast<qnet::Object*>(&net), to, 0.0f);
    EXPECT_EQ(driven.position[0], 40.0f);
    EXPECT_TRUE(ai.brain->leave_net(&net));  // running on the net again

    // An entity that is neither a mech nor registered is not moved.
    BasicVehicle stranger;
    h->move_entity(&stranger, nullptr, to, 0.0f);
    EXPECT_EQ(stranger.position[0], 0.0f);
    EXPECT_EQ(korv3::brain_of_entity(&stranger), nullptr);
    EXPECT_EQ(korv3::brain_of_entity(nullptr), nullptr);

    driven.controls = nullptr;
    plain.controls = nullptr;
    korv3::veh_basic_hooks()->unregister_vehicle(&driven);
    korv3::veh_basic_hooks()->unregister_vehicle(&plain);
}

// ---- Loading, dynamics, hit callback, entity fields, positions, stealth,
// brains and lost contacts.

// Each service with null, a vehicle without controls or node, and a vehicle
// that is not registered: empty answers and nothing touched.
TEST_F(ServicesTest, NullWithoutControlsAndUnregisteredRows) {
    const korv3::EngineLink link = object_link();
    (void)korv3::install_vehicle_hooks(&link);
    BasicVehicle bare;  // no controls, no node, not registered
    const qrdr::Node reader{};
    float out[3] = {7, 8, 9};
    const float ahead[3] = {0, 0, -1};
    struct Row {
        const char* what;
        bool holds;
    };
    const Row rows[] = {
        {"field base null without a model",
         korv3::field_base_create_for(nullptr, nullptr, "b", "c") == nullptr},
        {"dynamics setup null", korv3::vehicle_dynamics_setup(nullptr, &reader, "a", "b") == nullptr},
        {"dynamics setup bare", korv3::vehicle_dynamics_setup(&bare, &reader, "a", "b") == &reader},
        {"hit callback null", korv3::vehicle_hit_callback(nullptr) == 0},
        {"hit callback without a node", korv3::vehicle_hit_callback(&bare) == 0},
        {"controls null", korv3::entity_controls(nullptr) == nullptr},
        {"node null", korv3::entity_node(nullptr) == nullptr},
        {"node2 null", korv3::entity_node2(nullptr) == nullptr},
        {"node3 null", korv3::entity_node3(nullptr) == nullptr},
        {"node2 bare", korv3::entity_node2(&bare) == nullptr},
        {"node3 bare", korv3::entity_node3(&bare) == nullptr},
        {"bearing null", korv3::vehicle_bearing_test(nullptr, ahead) == 0},
        {"bearing bare", korv3::vehicle_bearing_test(&bare, ahead) == 0},
        {"overlay without stealth", korv3::stealth_overlay_call(&bare, 0, 0) == nullptr},
        {"ready null", !korv3::vehicle_ready(nullptr)},
        {"ready bare", korv3::vehicle_ready(&bare)},
        {"brain check null", !korv3::vehicle_brain_check(nullptr, 1)},
        {"brain check bare", korv3::vehicle_brain_check(&bare, 1)},
    };
    for (const Row& r : rows) EXPECT_TRUE(r.holds) << r.what;

    // The void rows do nothing.
    korv3::vehicle_load(nullptr, &reader, "s", 0);
    korv3::vehicle_dynamics_reset(nullptr, 1.0f, 2.0f);
    korv3::vehicle_aim_brain(nullptr, &bare);
    korv3::vehicle_aim_brain(&bare, &bare);
    korv3::stealth_drive(1.0f, 2.0f, nullptr);
    korv3::sensor_contact_lost(nullptr, 1, 2);
    korv3::object_position(nullptr, out);
    korv3::object_position(&bare, out);  // neither a mech nor registered
    korv3::object_position(&bare, nullptr);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out[2], 9.0f);
    bare.alive = 0;
    EXPECT_FALSE(korv3::vehicle_ready(&bare));
}

// The entity fields: controls, node, and the controls' body and turret as the
// second and third body nodes.
TEST_F(ServicesTest, EntityFields) {
    qcls::Node node{}, body{}, turret{};
    VehicleControls controls;
    controls.body = &body;
    controls.turret = &turret;
    BasicVehicle v;
    v.node = &node;
    v.controls = &controls;
    EXPECT_EQ(korv3::entity_controls(&v), &controls);
    EXPECT_EQ(korv3::entity_node(&v), &node);
    EXPECT_EQ(korv3::entity_node2(&v), &body);
    EXPECT_EQ(korv3::entity_node3(&v), &turret);
    v.controls = nullptr;
    EXPECT_EQ(korv3::entity_controls(&v), nullptr);
    EXPECT_EQ(korv3::entity_node(&v), &node);
}

// A registered vehicle standing on a node in a tree reports that node's world
// place; once unregistered it reports nothing.
TEST_F(ServicesTest, ObjectPositionOfARegisteredVehicle) {
    const korv3::EngineLink link = object_link();
    (void)korv3::install_vehicle_hooks(&link);
    qcls::Node* node = qcls::object3d_create();
    node->flags |= qcls::kTreeValid;
    qcls::object3d_set_translate(node, 4.0f, -5.0f, 6.0f);
    qcls::object3d_data(node)->flags |= qcls::kObjCacheStale;
    BasicVehicle v;
    v.node = node;
    korv3::veh_basic_hooks()->register_vehicle(&v);
    float out[3] = {0, 0, 0};
    korv3::object_position(&v, out);
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(out[1], -5.0f);
    EXPECT_EQ(out[2], 6.0f);
    korv3::veh_basic_hooks()->unregister_vehicle(&v);
    float after[3] = {1, 1, 1};
    korv3::object_position(&v, after);
    EXPECT_EQ(after[0], 1.0f);
    v.node = nullptr;
    (void)qcls::node_delete_tree(node);
}

// The vehicle hooks' reading of a plain vehicle's settings recorded.
class LoadHooks : public korv3::VehBasicHooks {
public:
    void controls_start(VehicleControls* controls, const qrdr::Node* block) override {
        started = controls;
        block_seen = block;
    }
    VehicleControls* started = nullptr;
    const qrdr::Node* block_seen = nullptr;
};

// The field bases' set-up recorded: the definition, the node and the bays and
// covers looked for.
class BaseLoadHooks : public korv3::FieldBaseHooks {
public:
    void vehicle_setup(BasicVehicle*, const qrdr::Node* definition, qcls::Node* node,
                       std::int32_t arg) override {
        setup_definition = definition;
        setup_node = node;
        setup_arg = arg;
    }
    qcls::Node* find_node(qcls::Node*, const char* name) override {
        looked_for.emplace_back(name);
        return nullptr;
    }
    void animations_folder(const char*, bool) override {}
    korv3::MobileHqScript* mobilehq_new() override { return nullptr; }
    const qrdr::Node* setup_definition = nullptr;
    qcls::Node* setup_node = nullptr;
    std::int32_t setup_arg = -1;
    std::vector<std::string> looked_for;
};

// A plain vehicle reads its settings and starts its controls from the node; a
// field base sets itself up through the field base hooks and looks for its
// bays and covers.
TEST_F(ServicesTest, LoadPlainVehicleAndFieldBase) {
    LoadHooks vehicle_hooks;
    korv3::set_veh_basic_hooks(&vehicle_hooks);
    BaseLoadHooks base_hooks;
    korv3::set_field_base_hooks(&base_hooks);
    const qrdr::Node reader{};

    VehicleControls controls;
    BasicVehicle plain;
    plain.controls = &controls;
    korv3::vehicle_load(&plain, &reader, "tank", 0);
    EXPECT_EQ(vehicle_hooks.started, &controls);
    EXPECT_EQ(vehicle_hooks.block_seen, &reader);
    EXPECT_EQ(base_hooks.setup_definition, nullptr);

    qcls::Node base_node{};
    korv3::FieldBaseVehicle base;
    base.kind = 1;
    base.node = &base_node;
    vehicle_hooks.started = nullptr;
    korv3::vehicle_load(&base, &reader, "mobilehq", 3);
    EXPECT_EQ(vehicle_hooks.started, nullptr);
    EXPECT_EQ(base_hooks.setup_definition, &reader);
    EXPECT_EQ(base_hooks.setup_node, &base_node);
    EXPECT_EQ(base_hooks.setup_arg, 3);
    EXPECT_EQ(base_hooks.looked_for, (std::vector<std::string>{"arm01", "arm02", "arm03", "arm04",
                                                               "cover_left", "cover_right", "cover_middle"}));
    EXPECT_EQ(base.update_flag, 1);
    korv3::set_field_base_hooks(nullptr);
    plain.controls = nullptr;
}

// With controls the dynamics come from the reader node (here the mass); the
// reset stops the drive with the controls' own gravity.
TEST_F(ServicesTest, DynamicsSetupAndReset) {
    const std::vector<qrdr::Node> mass{qrdr::make_float_node(4.0f)};
    const std::vector<qrdr::Node> items{qrdr::make_text_node("mass"), qrdr::make_list_node(mass)};
    qrdr::Node block = qrdr::make_list_node(items);
    VehicleControls controls;
    BasicVehicle v;
    v.controls = &controls;
    (void)korv3::vehicle_dynamics_setup(&v, &block, "hull", "other");
    EXPECT_FLOAT_EQ(controls.inverse_mass, 0.25f);
    qrdr::free_children(&block);

    controls.speed = 3.0f;
    controls.airborne = 1;
    controls.gravity = 2.5f;
    korv3::vehicle_dynamics_reset(&v, 9.0f, 9.0f);
    EXPECT_EQ(controls.speed, 0.0f);
    EXPECT_EQ(controls.airborne, 0);
    EXPECT_EQ(controls.gravity, 2.5f);
    v.controls = nullptr;
}

// The hit callback goes on the vehicle's node with the vehicle as its owner,
// the projectile callbacks are told, and a hit through it is halved or
// doubled by the game intensity before the vehicle hooks' damage.
TEST_F(ServicesTest, HitCallbackOnTheNode) {
    static std::vector<std::pair<void*, korv3::BlockWord>> blocks;
    static std::vector<void*> near;
    blocks.clear();
    near.clear();
    korv3::ProjectileCallbacks& p = korv3::projectile_callbacks();
    const korv3::ProjectileCallbacks saved = p;
    p.hit_block = [](void* node) {
        for (const auto& [n, b] : blocks) {
            if (n == node) return b;
        }
        return korv3::BlockWord{};
    };
    p.set_hit_block = [](void* node, korv3::BlockWord b) { blocks.emplace_back(node, b); };
    p.set_proximity = [](void* node, std::int32_t) { near.push_back(node); };

    class Damage : public korv3::VehBasicHooks {
    public:
        std::int32_t game_intensity() override { return 2; }
        std::int32_t take_hit(BasicVehicle* v, korv3::WeaponDefinition*, std::int32_t,
                              float damage) override {
            hit = v;
            amount = damage;
            return 0;
        }
        BasicVehicle* hit = nullptr;
        float amount = 0;
    };
    Damage hooks;
    korv3::set_veh_basic_hooks(&hooks);
    qcls::Node node{};
    BasicVehicle v;
    v.node = &node;
    EXPECT_EQ(korv3::vehicle_hit_callback(&v), 1);
    EXPECT_EQ(near, (std::vector<void*>{&node}));
    korv3::WeaponsHitCallback callback = nullptr;
    ASSERT_EQ(korv3::hit_block_owner(&node, &callback), &v);
    ASSERT_NE(callback, nullptr);
    (void)callback(&v, nullptr, nullptr, 10.0f);
    EXPECT_EQ(hooks.hit, &v);
    EXPECT_EQ(hooks.amount, 5.0f);
    // A second attachment on the same block is refused.
    EXPECT_EQ(korv3::vehicle_hit_callback(&v), 0);
    EXPECT_EQ(korv3::clear_hit_callbacks(&node), 1);
    p = saved;
}

// The bearing test turns the direction by the vehicle's matrix and asks the
// gun's pitch limits.
TEST_F(ServicesTest, BearingTestByTheMatrix) {
    VehicleControls controls;
    controls.limits.sin_max = 0.5f;
    controls.limits.cos_max = 0.8660254f;
    controls.limits.sin_min = -0.5f;
    controls.limits.cos_min = 0.8660254f;
    BasicVehicle v;
    v.controls = &controls;
    const float level[3] = {0, 0, -1};
    const float steep[3] = {0, 1, 0};
    EXPECT_EQ(korv3::vehicle_bearing_test(&v, level), 1);
    EXPECT_EQ(korv3::vehicle_bearing_test(&v, steep), 0);
    // Rolled onto its side, the world's up lies level for the gun.
    const float side[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    std::memcpy(v.matrix, side, sizeof side);
    EXPECT_EQ(korv3::vehicle_bearing_test(&v, steep), 1);
    EXPECT_EQ(korv3::vehicle_bearing_test(&v, nullptr), 0);
    v.controls = nullptr;
}

// The overlay switch only for the stealth vehicle with an overlay; the
// answer is the stealth vehicle. The drive step reads the stealth controls'
// input and places the reticle.
TEST_F(ServicesTest, StealthOverlayCallAndDrive) {
    BasicVehicle stealth, other;
    auto* controls = new korv3::StealthControls;
    stealth.controls = controls;
    auto* overlay = new korv3::StealthLayer(&stealth);
    stealth.layer = overlay;
    korv3::current_stealth_vehicle() = &stealth;
    ASSERT_EQ(overlay->active, 1);

    EXPECT_EQ(korv3::stealth_overlay_call(&other, 0, 0), &stealth);
    EXPECT_EQ(overlay->active, 1);
    EXPECT_EQ(korv3::stealth_overlay_call(nullptr, 0, 0), &stealth);
    EXPECT_EQ(overlay->active, 1);
    EXPECT_EQ(korv3::stealth_overlay_call(&stealth, 0, 5), &stealth);
    EXPECT_EQ(overlay->active, 0);

    overlay->reticle.move_to(-1, -1);
    korv3::stealth_drive(0.0f, 0.0f, nullptr);
    EXPECT_EQ(overlay->reticle.x(), 320);
    EXPECT_EQ(overlay->reticle.y(), 240);

    stealth.layer = nullptr;
    EXPECT_EQ(korv3::stealth_overlay_call(&stealth, 1, 0), &stealth);  // no overlay: nothing to switch
    delete overlay;
    delete controls;
    stealth.controls = nullptr;
    korv3::current_stealth_vehicle() = nullptr;
}

// AI vehicle controls with a brain: the aim records the target's handle in
// the fire plan and starts it over; readiness follows the brain's inert
// switch; the wake check its always-active switch.
TEST_F(ServicesTest, BrainAimReadinessAndWake) {
    class Handles : public korv3::ai::BrainHooks {
    public:
        korv3::ai::EntityHandle handle_for(void* object) override {
            return object != nullptr ? 0x100123u : 0u;
        }
    };
    Handles brain_hooks;
    korv3::ai::set_brain_hooks(&brain_hooks);
    int item = 0;
    korv3::ai::AiParams params;
    korv3::ai::AiVehicleControls ai(&item, nullptr, params);
    ASSERT_NE(ai.brain, nullptr);
    BasicVehicle v, target, plain;
    v.controls = &ai;
    VehicleControls plain_controls;
    plain.controls = &plain_controls;

    ai.brain->fire_plan.state = korv3::ai::FireControl::kFire;
    korv3::vehicle_aim_brain(&v, &target);
    EXPECT_EQ(ai.brain->fire_plan.friend_hit_handle, 0x100123u);
    EXPECT_EQ(ai.brain->fire_plan.state, korv3::ai::FireControl::kWait);
    korv3::vehicle_aim_brain(&plain, &target);  // no brain: nothing

    EXPECT_TRUE(korv3::vehicle_ready(&v));
    ai.brain->params.inert = 1;
    EXPECT_FALSE(korv3::vehicle_ready(&v));
    ai.brain->params.inert = 0;
    v.alive = 0;
    EXPECT_FALSE(korv3::vehicle_ready(&v));
    EXPECT_TRUE(korv3::vehicle_ready(&plain));

    ai.brain->params.always_active = 1;
    EXPECT_TRUE(korv3::vehicle_brain_check(&v, 5));
    ai.brain->params.always_active = 0;
    EXPECT_FALSE(korv3::vehicle_brain_check(&v, 5));  // no contact to wake it
    EXPECT_TRUE(korv3::vehicle_brain_check(&plain, 5));

    korv3::ai::set_brain_hooks(nullptr);
    v.controls = nullptr;
    plain.controls = nullptr;
}

// A registered vehicle's weapons drop their locks on the lost entity (others
// keep theirs), then the observer's sensor record forgets it; an unregistered
// vehicle is left alone.
TEST_F(ServicesTest, SensorContactLost) {
    const korv3::EngineLink link = object_link();
    (void)korv3::install_vehicle_hooks(&link);
    BasicVehicle v, stranger;
    int lost = 0, kept = 0;
    const std::uint32_t lost_handle = link.handle_for(nullptr, &lost);
    class Records : public korv3::ai::SensorHooks {
    public:
        korv3::ai::AiTarget* ai_target(std::uint32_t handle) override {
            return handle == 77 ? block : nullptr;
        }
        korv3::ai::AiTarget* block = nullptr;
    };
    Records sensors;
    sensors.block = &v;
    korv3::ai::set_sensor_hooks(&sensors);
    korv3::ai::Contact near_one;
    v.near_contact = &near_one;

    korv3::WeaponGroups set;
    auto* on_lost = new korv3::Weapon(nullptr, nullptr, &set, true);
    auto* on_kept = new korv3::Weapon(nullptr, nullptr, &set, true);
    set.weapons = {on_lost, on_kept};
    on_lost->lock_count = on_kept->lock_count = 1;
    on_lost->lock.target = &lost;
    on_kept->lock.target = &kept;
    v.weapons = &set;
    stranger.weapons = &set;

    korv3::sensor_contact_lost(&stranger, lost_handle, 77);
    EXPECT_EQ(on_lost->lock_count, 1);
    EXPECT_EQ(v.near_contact, &near_one);

    korv3::veh_basic_hooks()->register_vehicle(&v);
    korv3::sensor_contact_lost(&v, lost_handle, 77);
    EXPECT_EQ(on_lost->lock_count, 0);
    EXPECT_EQ(on_lost->lock.target, nullptr);
    EXPECT_EQ(on_kept->lock_count, 1);
    EXPECT_EQ(v.near_contact, nullptr);

    korv3::veh_basic_hooks()->unregister_vehicle(&v);
    korv3::ai::set_sensor_hooks(nullptr);
    v.weapons = stranger.weapons = nullptr;
}

}  // namespace
