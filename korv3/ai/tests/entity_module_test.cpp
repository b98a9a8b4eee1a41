// The entity module: wired and unwired with the engine, the program's sensor
// hooks over entity records behind the engine's typed handles, the entity
// facts, the animation-owner hooks' valve lookup, and the test drivers'
// entity list and player placement.

#include "korv3/ai/entity_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qtwod/host.h"
#include "korv3/ai/aiv_file.h"
#include "korv3/ai/anim_owner_hooks.h"
#include "korv3/ai/anim_owner_links.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/entity_facts.h"
#include "korv3/ai/sensor_hooks.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/targets.h"
#include "korv3/ai/valve.h"
#include "korv3/ai/valve_hooks.h"
#include "korv3/ai_records/entity_record.h"
#include "korv3/calls/call_tables.h"
#include "korv3/cheat/cheat.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/old_globals.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entity_entries/vehicle_tables.h"
#include "korv3/mission/mission.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_keys.h"

namespace {

using korv3::EntityRecord;
using korv3::EntityType;
using namespace korv3::ai;

// The engine's reports as lines, label then the first argument.
class RecordingEngine : public korv3::GameEngine {
public:
    RecordingEngine() : korv3::GameEngine(korv3::Platform{}, "kv3") {}
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        std::string line = name;
        if (!args.empty()) line += " " + std::to_string(args[0].value);
        reports.push_back(line);
        return 0;
    }
    std::vector<std::string> reports;
};

struct Record : EntityRecord {
    explicit Record(EntityType t) : EntityRecord(t) {}
    void place(const float* point, float angle) override {
        placed = true;
        at[0] = point[0];
        at[1] = point[1];
        at[2] = point[2];
        heading = angle;
    }
    void contacts_cleared() override { ++cleared; }
    bool placed = false;
    float at[3] = {0, 0, 0};
    float heading = 0;
    int cleared = 0;
};

struct Defaults {
    SensorHooks* sensors;
    AnimOwnerHooks* anim;
    korv3::EntityFacts* facts;
};

Defaults defaults() {
    set_sensor_hooks(nullptr);
    set_anim_owner_hooks(nullptr);
    korv3::set_entity_facts(nullptr);
    return {sensor_hooks(), anim_owner_hooks(), korv3::entity_facts()};
}

class EntityModule : public ::testing::Test {
protected:
    void SetUp() override {
        base = defaults();
        korv3::set_entity_module_wiring(&korv3::wire_entity_module);
        engine = std::make_unique<RecordingEngine>();
    }
    void TearDown() override {
        for (auto& r : records) forget_contact(korv3::entity_handle(r.get()), korv3::entity_handle(r.get()));
        sensor_entities().clear();
        korv3::target_list().clear();
        engine.reset();
        korv3::set_entity_module_wiring(nullptr);
        qcls::scene_reset();
    }
    Record& make(EntityType t, float x = 0.0f, float z = 0.0f, std::uint8_t class_byte = 0) {
        records.push_back(std::make_unique<Record>(t));
        Record& r = *records.back();
        r.class_byte = class_byte;
        for (int i = 0; i < 2; ++i) {
            qcls::Node* n = qcls::object3d_create();
            qcls::object3d_set_translate(n, x, 0.0f, z);
            r.nodes[i] = engine->handle_for(n);
        }
        return r;
    }
    std::uint32_t handle(Record& r) { return engine->handle_for(static_cast<EntityRecord*>(&r)); }
    void make_player(std::uint32_t h) {
        engine->old_write32(korv3::kOldMissionStartWord, 0x5000);
        engine->old_write32(0x5014, h);
    }

    Defaults base{};
    std::unique_ptr<RecordingEngine> engine;
    std::vector<std::unique_ptr<Record>> records;
};

// Brain hooks with one target record and a fixed answer for contacts.
class MenuBrainHooks : public BrainHooks {
public:
    AiTarget* target_of(EntityHandle h) override { return h == 0x42 ? &record : nullptr; }
    EntityHandle valid_target_handle(const Contact* reference) override {
        return reference != nullptr ? reference->key + 1 : 0;
    }
    AiTarget record;
};

TEST_F(EntityModule, SquadMenuTeamMaskAndTargetReferenceComeFromTheBrainHooksWhileWired) {
    MenuBrainHooks hooks;
    hooks.record.side = 0x14;
    set_brain_hooks(&hooks);
    auto& order = korv3::pocket_order_callbacks();
    auto& frame = korv3::frame_calls();
    ASSERT_NE(order.own_team_mask, nullptr);
    ASSERT_NE(frame.target_reference_handle, nullptr);
    EXPECT_EQ(order.own_team_mask(0x42), 0x14U);
    EXPECT_EQ(order.own_team_mask(0x43), 0U);  // no target record
    EXPECT_EQ(order.own_team_mask(0), 0U);
    Contact contact;
    contact.key = 0x700;
    EXPECT_EQ(frame.target_reference_handle(&contact), 0x701U);
    EXPECT_EQ(frame.target_reference_handle(nullptr), 0U);
    engine.reset();
    EXPECT_EQ(order.own_team_mask, nullptr);
    EXPECT_EQ(frame.target_reference_handle, nullptr);
    set_brain_hooks(nullptr);
}

// The engine's target pick and team questions find a mission target record's flag word and own
// team mask by its handle while wired; nothing once unwired.
TEST_F(EntityModule, TargetFactsByHandleWhileWired) {
    DamagePart part;
    part.flags = kZoomSelect;
    Target target(0x100077, 0, part, nullptr, 0);
    target.side = 0x8;
    const korv3::TargetFactsLookup lookup = korv3::target_facts_lookup();
    ASSERT_NE(lookup, nullptr);
    std::uint32_t flags = 0;
    std::uint32_t own = 0;
    ASSERT_TRUE(lookup(0x100077, &flags, &own));
    EXPECT_EQ(flags, kZoomSelect);
    EXPECT_EQ(own, 0x8U);
    flags = own = 5;
    EXPECT_FALSE(lookup(0x100078, &flags, &own));
    EXPECT_EQ(flags, 5U);
    korv3::ai::target_list().clear();
    engine.reset();
    EXPECT_EQ(korv3::target_facts_lookup(), nullptr);
}

// The engine's slot 435 sets the brains' flag while the module is wired;
// unwired it does nothing.
TEST_F(EntityModule, TheEngineSetsTheBrainsFlagThroughTheWiring) {
    std::uint8_t& flag = korv3::ai::brain_flag();
    flag = 0;
    engine->slot_435();
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(engine->reports.empty());
    korv3::GameEngine& wired = *engine;
    flag = 0;
    korv3::sensor_calls() = korv3::SensorCalls{};
    wired.slot_435();
    EXPECT_EQ(flag, 0);
}

TEST_F(EntityModule, WiringInstallsTheProgramHooksAndUnwiringPutsTheDefaultsBack) {
    EXPECT_NE(sensor_hooks(), base.sensors);
    EXPECT_NE(anim_owner_hooks(), base.anim);
    EXPECT_NE(korv3::entity_facts(), base.facts);
    EXPECT_NE(korv3::sensor_calls().update, nullptr);
    EXPECT_NE(korv3::sensor_calls().order, nullptr);
    EXPECT_EQ(korv3::command_target_env().sensor_entities, &korv3::ai::sensor_entities());
    engine.reset();
    EXPECT_EQ(korv3::command_target_env().sensor_entities, nullptr);
    EXPECT_EQ(sensor_hooks(), base.sensors);
    EXPECT_EQ(anim_owner_hooks(), base.anim);
    EXPECT_EQ(korv3::entity_facts(), base.facts);
    EXPECT_EQ(korv3::sensor_calls().update, nullptr);
    EXPECT_EQ(korv3::sensor_calls().order, nullptr);
    EXPECT_EQ(korv3::sensor_calls().event_flag, nullptr);
    EXPECT_EQ(korv3::sensor_calls().set_brain_flag, nullptr);
    // Slot by slot the defaults answer again, silently where the default is silent.
    EXPECT_EQ(sensor_hooks()->player_vehicle(), 0u);
    EXPECT_EQ(sensor_hooks()->ai_target(0x100001), nullptr);
    EXPECT_EQ(anim_owner_hooks()->player_vehicle_handle(), 0u);
    EXPECT_EQ(anim_owner_hooks()->valve_handle(0x100001), 0u);
    EXPECT_EQ(korv3::entity_facts()->kind(0x100001), 0);
    EXPECT_EQ(korv3::entity_record(0x100001), nullptr);
}

// The death of the player's vehicle reaches the valve hooks' mission abort through the mech
// part table while the module is wired; the entry goes with the engine.
TEST_F(EntityModule, TheMechPartMissionAbortReachesTheValveHooksWhileWired) {
    struct AbortHooks : ValveHooks {
        void mission_abort() override { ++aborts; }
        int aborts = 0;
    } hooks;
    set_valve_hooks(&hooks);
    auto& abort = korv3::mech_part_callbacks().mission_abort;
    ASSERT_NE(abort, nullptr);
    abort();
    EXPECT_EQ(hooks.aborts, 1);
    engine.reset();
    EXPECT_EQ(abort, nullptr);
    set_valve_hooks(nullptr);
}

TEST_F(EntityModule, KindsByRecordAndClass) {
    struct Row {
        EntityType type;
        std::uint8_t class_byte;
        std::uint8_t kind;
    };
    const Row rows[] = {
        {EntityType::mech, 0, 1},     {EntityType::vehicle, 0, 3},   {EntityType::vehicle, 1, 4},
        {EntityType::vehicle, 7, 10}, {EntityType::vehicle, 255, 2}, {EntityType::turret, 0, 5},
        {EntityType::target, 0, 6},   {EntityType::target, 1, 7},    {EntityType::player_target, 0, 8},
    };
    for (const Row& r : rows) {
        Record& rec = make(r.type, 0, 0, r.class_byte);
        EXPECT_EQ(korv3::entity_facts()->kind(handle(rec)), r.kind) << int(r.class_byte);
    }
    EXPECT_EQ(korv3::entity_facts()->kind(0), 0);
    // A handle of another object is no entity.
    int other = 0;
    EXPECT_EQ(korv3::entity_facts()->kind(engine->handle_for(&other)), 0);
}

// The AI's entity lookup knows every kind of entity record and the squad
// menu's current command marker, through the engine's typed handles: not 0,
// another object, a marker the menu has replaced, nor anything once unwired.
// The wiring hands the lookup to the mission's unload of the sensed entities.
TEST_F(EntityModule, TheEntityLookupKnowsTheRecordsAndTheCurrentMarker) {
    std::vector<std::uint32_t> known;
    for (EntityType t : {EntityType::mech, EntityType::vehicle, EntityType::turret, EntityType::target,
                         EntityType::player_target}) {
        known.push_back(handle(make(t)));
    }
    for (const std::uint32_t h : known) EXPECT_TRUE(korv3::ai::entity_known(h)) << h;
    const std::uint32_t first_marker = korv3::make_marker();
    ASSERT_NE(first_marker, 0u);
    EXPECT_TRUE(korv3::ai::entity_known(first_marker));
    const std::uint32_t second_marker = korv3::make_marker();
    EXPECT_TRUE(korv3::ai::entity_known(second_marker));
    EXPECT_FALSE(korv3::ai::entity_known(first_marker)) << "a replaced marker's handle names nothing";
    int other = 0;
    EXPECT_FALSE(korv3::ai::entity_known(engine->handle_for(&other)));
    EXPECT_FALSE(korv3::ai::entity_known(0));
    EXPECT_EQ(korv3::mission_entity_calls().entity_known, &korv3::ai::entity_known);

    engine.reset();
    EXPECT_EQ(korv3::mission_entity_calls().entity_known, nullptr);
    for (const std::uint32_t h : known) EXPECT_FALSE(korv3::ai::entity_known(h)) << h;
}

TEST_F(EntityModule, VehicleQuestionsByOffsetAndKind) {
    Record& mech = make(EntityType::mech);
    mech.shut_down = true;
    mech.controls = 0x300001;
    Record& vehicle = make(EntityType::vehicle);
    vehicle.controls = 0x300002;
    Record& turret = make(EntityType::turret);
    turret.mode = 1;
    Record& target = make(EntityType::target);
    target.flags = 0x00;
    Record& ptarget = make(EntityType::player_target);
    const std::uint32_t m = handle(mech), v = handle(vehicle), t = handle(turret), g = handle(target),
                        p = handle(ptarget);
    constexpr std::uint32_t R = 0xFFFFFFFF;  // reported, answer 0
    struct Row {
        std::uint32_t offset;
        std::uint32_t mech, vehicle, turret, target, ptarget;
    };
    const Row rows[] = {
        {0x24, m, v, t, g, p}, {0x28, m, v, t, g, p}, {0x2c, m, v, t, g, p},
        {0x40, m, v, 0, 0, 0}, {0x50, m, 0, 0, 0, 0}, {0x54, R, R, 0, 0, R},
        {0xa0, 1, 0, 1, 0, 0}, {0xb4, 0, 0, 0, 1, 0}, {0xcc, 1, 1, 0, 1, 1},
        {0xd0, 1, 1, 0, 1, 1}, {0xec, 0, v, 0, 0, R}, {0x140, 0x300001, 0x300002, 0, 0, R},
        {0x20, R, R, t, 0, R}, {0x2e, R, R, 0, 0, R}, {0x144, R, R, 0, 0, R},
    };
    SensorHooks* h = sensor_hooks();
    for (const Row& row : rows) {
        const std::uint32_t handles[] = {m, v, t, g, p};
        const std::uint32_t expected[] = {row.mech, row.vehicle, row.turret, row.target, row.ptarget};
        for (int k = 0; k < 5; ++k) {
            engine->reports.clear();
            const std::uint32_t answer = h->vehicle_query(handles[k], row.offset, QueryArgs{});
            if (expected[k] == R) {
                EXPECT_EQ(answer, 0u);
                ASSERT_EQ(engine->reports.size(), 1u) << std::hex << row.offset << " kind " << k;
                EXPECT_EQ(engine->reports[0],
                          std::string(vehicle_query_name(row.offset)) + " " + std::to_string(handles[k]));
            } else {
                EXPECT_EQ(answer, expected[k]) << std::hex << row.offset << " kind " << k;
                EXPECT_TRUE(engine->reports.empty()) << std::hex << row.offset << " kind " << k;
            }
        }
    }
    // An odd offset reports "vt+?" on a mech; a handle of no entity reports too.
    engine->reports.clear();
    EXPECT_EQ(h->vehicle_query(m, 0x2d, QueryArgs{}), 0u);
    EXPECT_EQ(h->vehicle_query(0x7000001, 0x2c, QueryArgs{}), 0u);
    EXPECT_EQ(engine->reports,
              (std::vector<std::string>{"vt+? " + std::to_string(m), "veh.vt+0x2c 117440513"}));
    // The command marker and the entity at the old reserved slot have no
    // record: they name themselves at 0x24, 0x28 and 0x2c and answer 0
    // elsewhere, silently; once the slot holds another value, the old
    // reserved entity is no entity again.
    const std::uint32_t marker = korv3::make_marker();
    ASSERT_NE(marker, 0u);
    const std::uint32_t reserved = 0x7000005;
    engine->old_write32(0x00609A2C, reserved);
    struct Recordless {
        std::uint32_t offset;
        bool self;
    };
    const Recordless recordless[] = {{0x24, true},  {0x28, true},  {0x2c, true},  {0x1c, false},
                                     {0x40, false}, {0xcc, false}, {0xd0, false}, {0x140, false},
                                     {0x2e, false}, {0x144, false}};
    for (const std::uint32_t who : {marker, reserved}) {
        for (const Recordless& row : recordless) {
            engine->reports.clear();
            EXPECT_EQ(h->vehicle_query(who, row.offset, QueryArgs{}), row.self ? who : 0u)
                << std::hex << row.offset << " of " << who;
            EXPECT_TRUE(engine->reports.empty()) << std::hex << row.offset << " of " << who;
        }
    }
    engine->old_write32(0x00609A2C, 0);
    engine->reports.clear();
    EXPECT_EQ(h->vehicle_query(reserved, 0x2c, QueryArgs{}), 0u);
    EXPECT_EQ(engine->reports, (std::vector<std::string>{"veh.vt+0x2c " + std::to_string(reserved)}));
    // The contacts-cleared notice reaches the record.
    (void)h->vehicle_query(v, kQueryContactsCleared, QueryArgs{});
    EXPECT_EQ(vehicle.cleared, 1);
    // Without an AiTarget no side: nobody's friend or hostile.
    EXPECT_EQ(h->side_of(p), 0u);
    EXPECT_EQ(h->side_of(m), 1u);
}

TEST_F(EntityModule, PlayerAndViewFromTheOldGlobals) {
    SensorHooks* h = sensor_hooks();
    EXPECT_EQ(h->player_vehicle(), 0u);
    Record& mech = make(EntityType::mech);
    make_player(handle(mech));
    EXPECT_EQ(h->player_vehicle(), handle(mech));
    EXPECT_EQ(korv3::entity_facts()->player_vehicle(), handle(mech));
    engine->old_write32(0x005F4C8C, 0x6000);
    engine->old_write32(0x6064, 0x123);
    EXPECT_EQ(h->view_vehicle(), 0x123u);
    engine->old_write32(0x00609A2C, 0x456);
    EXPECT_EQ(h->reserved_entity(), 0x456u);
    EXPECT_TRUE(engine->reports.empty());
}

TEST_F(EntityModule, TheEngineSlotRunsTheUpdateAndTheOrderRaisesTheFlag) {
    Record& a = make(EntityType::mech, 0.0f);
    Record& b = make(EntityType::mech, 10.0f);
    make_player(handle(a));
    sensor_entities() = {handle(b), handle(a)};
    EXPECT_EQ(engine->sensors_sort(), 0.0f);
    EXPECT_EQ(sensor_entities(), (std::vector<std::uint32_t>{handle(a), handle(b)}));
    EXPECT_EQ(engine->old_read8(korv3::kOldSensorEventFlag), 1u);
    korv3::sensor_flag_clear();
    EXPECT_EQ(engine->old_read8(korv3::kOldSensorEventFlag), 0u);
    engine->sensors_step();
    ASSERT_EQ(a.block.contacts.size(), 1u);
    EXPECT_EQ(a.block.contacts[0]->entity, handle(b));
    EXPECT_EQ(a.block.contacts[0]->dist_sq, 100.0f);
    EXPECT_EQ(b.active, 1);
    EXPECT_EQ(a.active, 0);
}

// The multiplayer table's sensor entries: a forgotten entity leaves the contacts
// of every sensor; a range set again is capped as every range is.
TEST_F(EntityModule, NetEntriesForgetAnEntityAndSetARangeAgainWhileWired) {
    korv3::NetCallbacks& net = korv3::net_callbacks();
    ASSERT_NE(net.sensor_forget, nullptr);
    ASSERT_NE(net.reset_range, nullptr);
    // The mech animations' entry is the same forgetting.
    EXPECT_EQ(korv3::mech_anim_callbacks().sensor_forget, net.sensor_forget);
    EXPECT_EQ(net.aiv_start, &korv3::ai::aiv_start);
    Record& a = make(EntityType::mech, 0.0f);
    Record& b = make(EntityType::mech, 10.0f);
    Record& c = make(EntityType::mech, -20.0f);
    make_player(handle(a));
    sensor_entities() = {handle(a), handle(b), handle(c)};
    engine->sensors_sort();
    engine->sensors_step();
    ASSERT_EQ(a.block.contacts.size(), 2u);
    EXPECT_EQ(net.sensor_forget(&b, 0, 0, 0), 0);
    EXPECT_EQ(net.sensor_forget(nullptr, 0, 0, 0), 0);
    ASSERT_EQ(a.block.contacts.size(), 1u);
    EXPECT_EQ(a.block.contacts[0]->entity, handle(c));
    for (const auto& contact : c.block.contacts) EXPECT_NE(contact->entity, handle(b));

    struct Case {
        float range;
        float want;
    } cases[] = {{3000.0f, 1000.0f}, {700.0f, 700.0f}, {1000.0f, 1000.0f}};
    for (const Case& k : cases) {
        b.block.range = k.range;
        b.block.range_sq = 1.0f;
        net.reset_range(&b, 0, 0, 0);
        EXPECT_EQ(b.block.range_wanted, k.range);
        EXPECT_EQ(b.block.range, k.want) << k.range;
        EXPECT_EQ(b.block.range_sq, k.want * k.want) << k.range;
    }
    net.reset_range(nullptr, 0, 0, 0);

    // The contacts go while the program's sensor hooks still find their records.
    for (Record* r : {&a, &c}) forget_contact(handle(*r), handle(*r));
    engine.reset();
    EXPECT_EQ(net.sensor_forget, nullptr);
    EXPECT_EQ(korv3::mech_anim_callbacks().sensor_forget, nullptr);
    EXPECT_EQ(net.reset_range, nullptr);
    EXPECT_EQ(net.aiv_start, nullptr);
}

class IconHost : public qtwod::Host {
public:
    qimg::Image* load_image(const char* name) override {
        loaded.push_back(name);
        images.push_back(std::make_unique<qimg::Image>());
        return images.back().get();
    }
    std::vector<std::string> loaded;
    std::vector<std::unique_ptr<qimg::Image>> images;
};

TEST_F(EntityModule, FactsOfRecordsAndThePilot) {
    Record& target = make(EntityType::target);
    target.flags = 0x05;
    target.name = "Radar dish";
    target.block.height = 22.5f;
    target.block.side = 0x10;
    Record& ptarget = make(EntityType::player_target);
    korv3::EntityFacts* f = korv3::entity_facts();
    EXPECT_EQ(f->target_flags(handle(target)), 0x05);
    EXPECT_STREQ(f->target_name(handle(target)), "Radar dish");
    EXPECT_EQ(f->height(handle(target)), 22.5f);
    EXPECT_EQ(f->side_bits(handle(target)), 0x10u);
    // The player's target record has no AiTarget of its own.
    EXPECT_EQ(f->height(handle(ptarget)), 0.0f);
    EXPECT_EQ(f->side_bits(handle(ptarget)), 0u);
    EXPECT_EQ(f->target_name(handle(ptarget)), nullptr);
    float at[3] = {1, 1, 1};
    f->sensor_position(handle(ptarget), at);
    EXPECT_EQ(at[0] + at[1] + at[2], 0.0f);
    EXPECT_EQ(f->player_name(), nullptr);
    korv3::PilotFile pilot("Vasquez");
    korv3::current_pilot() = &pilot;
    EXPECT_STREQ(f->player_name(), "Vasquez");
    korv3::current_pilot() = nullptr;
}

TEST_F(EntityModule, MissionHelpersAskTheFactsByKind) {
    Record& player = make(EntityType::mech, 1.0f);
    Record& target = make(EntityType::target, 5.0f);
    Record& shown = make(EntityType::target, 6.0f, 0.0f, 1);
    Record& mech = make(EntityType::mech, 7.0f);
    target.name = "Radar dish";
    shown.flags = 0x01;
    // Each record's second node stands 100 further along z.
    for (Record* r : {&player, &target, &shown, &mech}) {
        qcls::Node* second = engine->object_for_handle<qcls::Node>(r->nodes[1]);
        float x = 0, y = 0, z = 0;
        qcls::object3d_get_translate(second, &x, &y, &z);
        qcls::object3d_set_translate(second, x, y, z + 100.0f);
    }
    make_player(handle(player));
    korv3::PilotFile pilot("Vasquez");
    korv3::current_pilot() = &pilot;
    EXPECT_STREQ(korv3::entity_name(handle(player)), "Vasquez");
    EXPECT_STREQ(korv3::entity_name(handle(target)), "Radar dish");
    EXPECT_EQ(korv3::entity_name(handle(mech)), nullptr);  // no brain, no pilot
    EXPECT_EQ(korv3::entity_name(0), nullptr);
    korv3::current_pilot() = nullptr;
    EXPECT_TRUE(korv3::target_undisplayed(handle(target)));
    EXPECT_FALSE(korv3::target_undisplayed(handle(shown)));
    EXPECT_FALSE(korv3::target_undisplayed(handle(mech)));
    float at[3];
    korv3::entity_position_by_kind(handle(target), at);
    EXPECT_EQ(at[2], 100.0f);
    korv3::entity_position_by_kind(handle(mech), at);
    EXPECT_EQ(at[2], 0.0f);
    EXPECT_EQ(at[0], 7.0f);
    // Target icons come from the target code, not here yet.
    EXPECT_EQ(korv3::entity_icon_of(handle(target), 0), 0u);
}

TEST_F(EntityModule, MechIconsAreMadeOnce) {
    IconHost host;
    qtwod::set_current_host(&host);
    korv3::EntityFacts* f = korv3::entity_facts();
    const std::uint32_t first[] = {f->icon(1, 0), f->icon(1, 1), f->icon(1, 2)};
    EXPECT_EQ(f->icon(1, 3), 0u);
    EXPECT_EQ(f->icon(9, 0), 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(first[i], 0u);
        EXPECT_EQ(f->icon(1, i), first[i]);
    }
    EXPECT_EQ(host.loaded,
              (std::vector<std::string>{"hud_mech_ally_sm", "hud_mech_enemy_sm", "hud_mech_other_sm"}));
    // A mech's icon by kind is the same class 1 image.
    Record& mech = make(EntityType::mech);
    EXPECT_EQ(korv3::entity_icon_of(handle(mech), 1), first[1]);
    EXPECT_EQ(host.loaded.size(), 3u);
    engine.reset();
    qtwod::set_current_host(nullptr);
}

TEST_F(EntityModule, ValveOnlyByAText) {
    static char name[] = "door_valve";
    const std::size_t before = valves().size();
    Record& mech = make(EntityType::mech);
    AnimOwnerHooks* h = anim_owner_hooks();
    // Differs from the old game: the object of another kind of handle is no name.
    EXPECT_EQ(h->valve_handle(handle(mech)), 0u);
    EXPECT_EQ(h->valve_handle(0), 0u);
    EXPECT_EQ(valves().size(), before);
    const std::uint32_t valve = h->valve_handle(engine->handle_for(name));
    ASSERT_NE(valve, 0u);
    EXPECT_EQ(valves().size(), before + 1);
    Valve* made = engine->object_for_handle<Valve>(valve);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name(), "door_valve");
    h->set_valve(valve, 7);
    EXPECT_EQ(made->value(), 7);
}

TEST_F(EntityModule, EntityListNeedsAPlayerAndTakesLiveHostiles) {
    Record& player = make(EntityType::mech);
    Record& hostile = make(EntityType::mech, 10.0f);
    Record& dead = make(EntityType::mech, 20.0f);
    Record& ally = make(EntityType::vehicle, 30.0f);
    Record& target = make(EntityType::target, 40.0f);
    player.block.side = 2;
    player.block.friends = 4;
    hostile.block.side = 8;
    dead.block.side = 8;
    dead.state = 10;
    ally.block.side = 4;
    target.block.side = 1;
    target.nodes[0] = 0;  // no first node: named "?"
    qcls::node_set_name(engine->object_for_handle<qcls::Node>(hostile.nodes[0]), "hostile_1");
    sensor_entities() = {handle(player), handle(hostile), handle(dead), handle(ally), handle(hostile)};
    korv3::target_list() = {&target};
    EXPECT_TRUE(korv3::list_entities().empty());
    make_player(handle(player));
    const std::vector<korv3::ListedEntity> list = korv3::list_entities();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].handle, handle(hostile));
    EXPECT_STREQ(list[0].kind, "mech");
    EXPECT_EQ(list[0].name, "hostile_1");
    EXPECT_EQ(list[1].handle, handle(target));
    EXPECT_STREQ(list[1].kind, "target");
    EXPECT_EQ(list[1].name, "?");
}

// A ground vehicle of the vehicle unit: a header of its own, not an entity
// record; the module reaches it only through the unit's calls.
struct UnitVehicle : korv3::EntityHeader {
    qcls::Node* node = nullptr;
    std::uint8_t alive = 1;
};
std::map<std::uint32_t, UnitVehicle*> g_unit_vehicles;

UnitVehicle* unit_vehicle(std::uint32_t handle) {
    const auto it = g_unit_vehicles.find(handle);
    return it != g_unit_vehicles.end() ? it->second : nullptr;
}

void fill_unit_calls() {
    korv3::VehicleEntityCalls& calls = korv3::vehicle_entity_calls();
    calls.header = [](std::uint32_t h) -> korv3::EntityHeader* { return unit_vehicle(h); };
    calls.alive = [](std::uint32_t h) {
        const UnitVehicle* v = unit_vehicle(h);
        return v != nullptr && v->alive != 0;
    };
    calls.scene_node = [](std::uint32_t h, int which) -> qcls::Node* {
        const UnitVehicle* v = unit_vehicle(h);
        return v != nullptr && which == 0 ? v->node : nullptr;
    };
}

// The vehicle unit's vehicles and field bases are listed as "vehicle" and found
// by name through its calls, under the same side and life rules as the
// module's own records; without the calls they are not seen at all.
TEST_F(EntityModule, TheVehicleUnitsVehiclesAreListedAndFoundByName) {
    Record& player = make(EntityType::mech);
    player.block.side = 2;
    player.block.friends = 4;
    make_player(handle(player));
    struct Row {
        const char* name;
        std::uint32_t side;
        std::uint8_t alive;
        bool listed;
    };
    const Row rows[] = {{"tank_1", 8, 1, true},
                        {"mobilehq_01", 16, 1, true},
                        {"wreck_2", 8, 0, false},
                        {"ally_3", 4, 1, false},
                        {"neutral_4", 1, 1, false}};
    std::vector<std::unique_ptr<UnitVehicle>> vehicles;
    std::vector<std::uint32_t> handles;
    sensor_entities() = {handle(player)};
    for (const Row& r : rows) {
        vehicles.push_back(std::make_unique<UnitVehicle>());
        UnitVehicle& v = *vehicles.back();
        v.side = r.side;
        v.alive = r.alive;
        v.node = qcls::object3d_create();
        qcls::object3d_set_translate(v.node, 7.0f * static_cast<float>(handles.size() + 1), 0.0f, 3.0f);
        qcls::node_set_name(v.node, r.name);
        handles.push_back(engine->handle_for(static_cast<korv3::EntityHeader*>(&v)));
        g_unit_vehicles[handles.back()] = &v;
        sensor_entities().push_back(handles.back());
    }
    EXPECT_TRUE(korv3::list_entities().empty());
    float at[3] = {9, 9, 9};
    EXPECT_FALSE(korv3::entity_position_by_name("mobilehq_01", at));

    fill_unit_calls();
    const std::vector<korv3::ListedEntity> list = korv3::list_entities();
    std::vector<std::string> names;
    for (const korv3::ListedEntity& e : list) {
        EXPECT_STREQ(e.kind, "vehicle") << e.name;
        names.push_back(e.name);
    }
    std::vector<std::string> expected;
    for (const Row& r : rows)
        if (r.listed) expected.push_back(r.name);
    EXPECT_EQ(names, expected);
    ASSERT_TRUE(korv3::entity_position_by_name("mobilehq_01", at));
    EXPECT_FLOAT_EQ(at[0], 14.0f);
    EXPECT_FLOAT_EQ(at[2], 3.0f);
    EXPECT_TRUE(korv3::entity_alive(handles[0]));
    EXPECT_FALSE(korv3::entity_alive(handles[2]));
    EXPECT_EQ(korv3::entity_scene_node(handles[0], 0), vehicles[0]->node);
    EXPECT_EQ(korv3::entity_scene_node(handles[0], 1), nullptr);

    korv3::vehicle_entity_calls() = korv3::VehicleEntityCalls{};
    g_unit_vehicles.clear();
}

// The vehicle unit's vehicles answer the sensors' questions through its calls:
// themselves as contact, side, mobile, vehicle and engine-sound owner; life
// and wakefulness by their brain (1 without one); their controls' handle; the
// contacts-cleared notice and the engine sound reach the vehicle. The pose
// refresh has no call and stays reported, as does every question once the
// calls are gone.
TEST_F(EntityModule, TheVehicleUnitsVehiclesAnswerTheSensorsThroughItsCalls) {
    struct Seen {
        std::uint32_t cleared = 0;
        std::uint32_t sounded = 0;
        float at = 0;
    };
    static Seen seen;
    seen = Seen{};
    static korv3::ai::Brain* g_brain = nullptr;
    UnitVehicle plain, inert, dead;
    dead.alive = 0;
    const std::uint32_t p = engine->handle_for(static_cast<korv3::EntityHeader*>(&plain));
    const std::uint32_t i = engine->handle_for(static_cast<korv3::EntityHeader*>(&inert));
    const std::uint32_t d = engine->handle_for(static_cast<korv3::EntityHeader*>(&dead));
    g_unit_vehicles = {{p, &plain}, {i, &inert}, {d, &dead}};
    korv3::ai::AiParams params;
    params.inert = 1;
    korv3::ai::Brain brain(nullptr, params);
    g_brain = &brain;
    static std::uint32_t g_inert = 0;
    g_inert = i;
    fill_unit_calls();
    korv3::VehicleEntityCalls& calls = korv3::vehicle_entity_calls();
    calls.brain = [](std::uint32_t h) { return h == g_inert ? g_brain : nullptr; };
    calls.controls = [](std::uint32_t h) { return h == g_inert ? 0x300009u : 0u; };
    calls.contacts_cleared = [](std::uint32_t h) { seen.cleared = h; };
    calls.engine_sound = [](std::uint32_t h, const float* point) {
        seen.sounded = h;
        seen.at = point[1];
    };
    constexpr std::uint32_t R = 0xFFFFFFFF;  // reported, answer 0
    struct Row {
        std::uint32_t offset;
        std::uint32_t plain, inert, dead;
    };
    const Row rows[] = {
        {0x24, p, i, d},         {0x28, p, i, d}, {0x2c, p, i, d}, {0x40, p, i, d}, {0xec, p, i, d},
        {0x50, 0, 0, 0},         {0xa0, 0, 0, 0}, {0xb4, 0, 0, 0}, {0xcc, 1, 0, 0}, {0xd0, 1, 0, 1},
        {0x140, 0, 0x300009, 0}, {0xc8, 0, 0, 0}, {0x1c, R, R, R}, {0x2e, R, R, R},
    };
    SensorHooks* h = sensor_hooks();
    for (const Row& row : rows) {
        const std::uint32_t handles[] = {p, i, d};
        const std::uint32_t expected[] = {row.plain, row.inert, row.dead};
        for (int k = 0; k < 3; ++k) {
            // The inert brain's wakefulness is its own question, not this table's.
            if (row.offset == 0xd0 && k == 1) continue;
            engine->reports.clear();
            const std::uint32_t answer = h->vehicle_query(handles[k], row.offset, QueryArgs{});
            if (expected[k] == R) {
                EXPECT_EQ(answer, 0u);
                ASSERT_EQ(engine->reports.size(), 1u) << std::hex << row.offset << " vehicle " << k;
            } else {
                EXPECT_EQ(answer, expected[k]) << std::hex << row.offset << " vehicle " << k;
                EXPECT_TRUE(engine->reports.empty()) << std::hex << row.offset << " vehicle " << k;
            }
        }
    }
    EXPECT_EQ(seen.cleared, d);
    const float point[3] = {1.0f, 2.5f, 3.0f};
    h->play_engine_sound(i, point);
    EXPECT_EQ(seen.sounded, i);
    EXPECT_FLOAT_EQ(seen.at, 2.5f);

    korv3::vehicle_entity_calls() = korv3::VehicleEntityCalls{};
    engine->reports.clear();
    EXPECT_EQ(h->vehicle_query(p, 0x2c, QueryArgs{}), 0u);
    EXPECT_EQ(engine->reports, (std::vector<std::string>{"veh.vt+0x2c " + std::to_string(p)}));
    g_unit_vehicles.clear();
    g_brain = nullptr;
}

// A turret of the turret module and a vehicle of the vehicle unit keep no
// entity record: each is sensed through its module's calls in its own header
// (they once shared one spare block, so the contacts of one were the
// other's), a turret answering as itself for its contact, side and vehicle,
// alive and awake by its module, 0 for the rest, and listed as "turret" by
// its node's name. Without the calls a turret is not known at all.
TEST_F(EntityModule, TheTurretModulesTurretsAreSensedInTheirOwnHeaders) {
    struct UnitTurret : korv3::EntityHeader {
        qcls::Node* node = nullptr;
        bool alive = true;
        bool awake = false;
    };
    static std::map<std::uint32_t, UnitTurret*> s_turrets;
    UnitTurret live, asleep, dead;
    asleep.awake = false;
    live.awake = true;
    dead.alive = false;
    for (UnitTurret* t : {&live, &asleep, &dead}) {
        t->node = qcls::object3d_create();
        t->side = 8;
    }
    qcls::node_set_name(live.node, "turret_post_1");
    qcls::object3d_set_translate(live.node, 4.0f, 1.0f, 2.0f);
    const std::uint32_t l = engine->handle_for(static_cast<korv3::EntityHeader*>(&live));
    const std::uint32_t a = engine->handle_for(static_cast<korv3::EntityHeader*>(&asleep));
    const std::uint32_t d = engine->handle_for(static_cast<korv3::EntityHeader*>(&dead));
    UnitVehicle tank;
    tank.node = qcls::object3d_create();
    const std::uint32_t v = engine->handle_for(static_cast<korv3::EntityHeader*>(&tank));
    g_unit_vehicles = {{v, &tank}};
    SensorHooks* h = sensor_hooks();
    engine->reports.clear();
    EXPECT_EQ(h->vehicle_query(l, 0x2c, QueryArgs{}), 0u) << "unknown without the calls";
    EXPECT_EQ(engine->reports.size(), 1u);

    s_turrets = {{l, &live}, {a, &asleep}, {d, &dead}};
    const auto find = [](std::uint32_t handle) -> UnitTurret* {
        const auto it = s_turrets.find(handle);
        return it != s_turrets.end() ? it->second : nullptr;
    };
    static decltype(find) s_find = find;
    korv3::TurretEntityCalls& calls = korv3::turret_entity_calls();
    calls.header = [](std::uint32_t handle) -> korv3::EntityHeader* { return s_find(handle); };
    calls.alive = [](std::uint32_t handle) { return s_find(handle) != nullptr && s_find(handle)->alive; };
    calls.awake = [](std::uint32_t handle) { return s_find(handle) != nullptr && s_find(handle)->awake; };
    calls.scene_node = [](std::uint32_t handle, int) -> qcls::Node* {
        return s_find(handle) != nullptr ? s_find(handle)->node : nullptr;
    };
    fill_unit_calls();
    EXPECT_EQ(h->ai_target(l), static_cast<korv3::EntityHeader*>(&live));
    EXPECT_EQ(h->ai_target(v), static_cast<korv3::EntityHeader*>(&tank)) << "the vehicle's own header";
    EXPECT_EQ(h->ai_target(0), nullptr);
    struct Row {
        std::uint32_t offset;
        std::uint32_t live, asleep, dead;  // 1 for the handle itself
    };
    const Row rows[] = {{0x24, 1, 1, 1}, {0x28, 1, 1, 1}, {0x2c, 1, 1, 1}, {0x20, 1, 1, 1}, {0xcc, 1, 1, 0},
                        {0xd0, 1, 0, 0}, {0x50, 0, 0, 0}, {0xa0, 0, 0, 0}, {0x140, 0, 0, 0}};
    for (const Row& row : rows) {
        const std::uint32_t handles[] = {l, a, d};
        const std::uint32_t want[] = {row.live, row.asleep, row.dead};
        for (int k = 0; k < 3; ++k) {
            engine->reports.clear();
            const std::uint32_t expected =
                want[k] == 1 && row.offset != 0xcc && row.offset != 0xd0 ? handles[k] : want[k];
            EXPECT_EQ(h->vehicle_query(handles[k], row.offset, QueryArgs{}), expected)
                << std::hex << row.offset << " turret " << k;
            EXPECT_TRUE(engine->reports.empty()) << std::hex << row.offset;
        }
    }
    float at[3] = {0, 0, 0};
    h->sensor_position(l, at);
    EXPECT_FLOAT_EQ(at[0], 4.0f);
    EXPECT_FLOAT_EQ(at[2], 2.0f);
    EXPECT_TRUE(korv3::entity_alive(l));
    EXPECT_FALSE(korv3::entity_alive(d));

    Record& player = make(EntityType::mech);
    player.block.side = 2;
    make_player(handle(player));
    sensor_entities() = {handle(player), l, d};
    const std::vector<korv3::ListedEntity> list = korv3::list_entities();
    ASSERT_EQ(list.size(), 1u) << "the dead turret is not listed";
    EXPECT_STREQ(list[0].kind, "turret");
    EXPECT_EQ(list[0].name, "turret_post_1");

    korv3::turret_entity_calls() = korv3::TurretEntityCalls{};
    korv3::vehicle_entity_calls() = korv3::VehicleEntityCalls{};
    g_unit_vehicles.clear();
    s_turrets.clear();
}

TEST_F(EntityModule, PlayerMovesNearANodeOnlyWhenFartherThanOneAndAHalfDistances) {
    qcls::Node* node = qcls::object3d_create();
    qcls::object3d_set_translate(node, 0.0f, 5.0f, 0.0f);
    EXPECT_FALSE(korv3::move_player_near(node, 10.0f, true));
    struct Row {
        float x;
        bool moves;
    };
    for (const Row r : {Row{14.9f, false}, Row{15.0f, false}, Row{15.1f, true}, Row{100.0f, true}}) {
        Record& player = make(EntityType::mech, r.x, 0.0f);
        make_player(handle(player));
        EXPECT_TRUE(korv3::move_player_near(node, 10.0f, true));
        EXPECT_EQ(player.placed, r.moves) << r.x;
        if (r.moves) {
            EXPECT_FLOAT_EQ(player.at[0], 10.0f);
            EXPECT_FLOAT_EQ(player.at[1], 5.0f);  // empty ground: the node's height
            EXPECT_FLOAT_EQ(player.at[2], 0.0f);
            EXPECT_FLOAT_EQ(player.heading, std::atan2(1.0f, 0.0f));
        }
    }
    EXPECT_EQ(korv3::ground_height(1.0f, 2.0f, 3.0f, 4.0f), 3.0f);
}

// Within 0.001 of the node there is no direction to keep: the player is put on
// it heading along the unit x axis, not along the rounding noise.
TEST_F(EntityModule, PlayerOnTheNodeItselfTakesTheUnitXAxis) {
    qcls::Node* node = qcls::object3d_create();
    qcls::object3d_set_translate(node, 0.0f, 0.0f, 0.0f);
    Record& player = make(EntityType::mech, 0.0003f, 0.0004f);
    make_player(handle(player));
    ASSERT_TRUE(korv3::move_player_near(node, 0.0f, false));
    ASSERT_TRUE(player.placed);
    EXPECT_FLOAT_EQ(player.heading, std::atan2(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(player.at[0], 0.0f);
    EXPECT_FLOAT_EQ(player.at[2], 0.0f);
}

TEST_F(EntityModule, PlayerPlacedTurnedAndMovedByName) {
    const float point[3] = {4.0f, 2.0f, 6.0f};
    EXPECT_FALSE(korv3::put_player_at(point));
    EXPECT_FALSE(korv3::turn_player_toward(point));
    Record& player = make(EntityType::mech, 1.0f, 2.0f);
    Record& other = make(EntityType::vehicle, 50.0f, 0.0f);
    qcls::node_set_name(engine->object_for_handle<qcls::Node>(other.nodes[0]), "tank_7");
    sensor_entities() = {handle(player), handle(other)};
    make_player(handle(player));

    ASSERT_TRUE(korv3::put_player_at(point));
    EXPECT_EQ(player.at[0], 4.0f);
    EXPECT_EQ(player.at[1], 2.0f);
    EXPECT_EQ(player.at[2], 6.0f);
    EXPECT_EQ(player.heading, 0.0f);

    // The record's node still stands at (1, 0, 2): it turns to face away from the point.
    ASSERT_TRUE(korv3::turn_player_toward(point));
    EXPECT_FLOAT_EQ(player.heading, std::atan2(1.0f - 4.0f, 2.0f - 6.0f));
    const float on_it[3] = {1.0f, 9.0f, 2.0005f};
    EXPECT_FALSE(korv3::turn_player_toward(on_it));

    float at[3] = {9, 9, 9};
    EXPECT_FALSE(korv3::entity_position_by_name("nobody", at));
    ASSERT_TRUE(korv3::entity_position_by_name("tank_7", at));
    EXPECT_EQ(at[0], 50.0f);
    EXPECT_FALSE(korv3::move_player_near_named("nobody", 5.0f));
    player.placed = false;
    ASSERT_TRUE(korv3::move_player_near_named("tank_7", 5.0f));
    EXPECT_TRUE(player.placed);
    EXPECT_NEAR(std::hypot(player.at[0] - 50.0f, player.at[2]), 5.0f, 1e-4f);
}

// The strike weapon: the first definition, in load order, that is no beam,
// gives no impact values, has its keys (not a marker's), no impact filter of
// its own and more than 1.0 damage. Each row but the last fails one test.
TEST_F(EntityModule, TheUsableWeaponIsTheFirstKeyedUnfilteredOneAboveOneDamage) {
    std::vector<korv3::WeaponDefinition>& definitions = korv3::weapons_state().definitions;
    definitions.clear();
    EXPECT_EQ(korv3::first_usable_weapon(), nullptr);
    struct Row {
        bool keyed;
        bool filtered;
        float damage;
        std::uint32_t flags = 0;
        bool marker = false;
    };
    const Row rows[] = {{false, false, 5.0f},
                        {true, true, 5.0f},
                        {true, false, 1.0f},
                        {true, false, 5.0f, korv3::kWeaponBeam},
                        {true, false, 5.0f, korv3::kWeaponImpactValues},
                        {true, false, 5.0f, 0, true},
                        {true, false, 1.5f, korv3::kWeaponCrater},
                        {true, false, 9.0f}};
    definitions.reserve(std::size(rows));
    for (const Row& r : rows) {
        korv3::WeaponDefinition& d = definitions.emplace_back();
        if (r.keyed) d.keys = std::make_unique<korv3::WeaponKeys>(nullptr, &d);
        if (r.filtered) d.impact_filter = [](korv3::WeaponDefinition*, korv3::ShotHit*, korv3::Shot*) { return 0u; };
        if (r.marker) d.keys->is_narc = 1;
        d.damage = r.damage;
        d.flags = r.flags;
    }
    EXPECT_EQ(korv3::first_usable_weapon(), &definitions[6]);
    definitions.clear();
}

// The other live vehicles a vehicle could look at: the sensed mechs and
// vehicles, alive, not itself and not one it has a contact for.
TEST_F(EntityModule, OtherLiveVehiclesLeaveOutTheDeadTheSelfAndTheSensed) {
    Record& self = make(EntityType::mech);
    Record& mech = make(EntityType::mech, 10.0f);
    Record& vehicle = make(EntityType::vehicle, 20.0f);
    Record& dead_mech = make(EntityType::mech, 30.0f);
    Record& destroyed = make(EntityType::mech, 35.0f);
    Record& dead_vehicle = make(EntityType::vehicle, 40.0f);
    Record& turret = make(EntityType::turret, 50.0f);
    Record& target = make(EntityType::target, 60.0f);
    Record& sensed = make(EntityType::vehicle, 70.0f);
    for (Record* r :
         {&self, &mech, &vehicle, &dead_mech, &destroyed, &dead_vehicle, &turret, &target, &sensed})
        r->alive = 1;
    dead_mech.alive = 0;
    destroyed.state = 10;
    dead_vehicle.alive = 0;
    sensor_entities() = {
        handle(self),         handle(mech),   handle(vehicle), handle(dead_mech), handle(destroyed),
        handle(dead_vehicle), handle(turret), handle(target),  handle(sensed),    0x7777};
    Contact contact;
    contact.key = handle(sensed);
    self.block.contacts.push_back(&contact);
    struct Case {
        const EntityRecord* vehicle;
        std::vector<const EntityRecord*> others;
    };
    const Case cases[] = {
        {&self, {&mech, &vehicle}},
        {&mech, {&self, &vehicle, &sensed}},
        {nullptr, {&self, &mech, &vehicle, &sensed}},
    };
    for (const Case& c : cases) {
        const std::vector<EntityRecord*> got = korv3::other_live_vehicles(c.vehicle);
        EXPECT_EQ(std::vector<const EntityRecord*>(got.begin(), got.end()), c.others);
    }
    self.block.contacts.clear();
}

// A hit through the weapons' damage path: on the first node of the subtree
// that takes hits, from 30 units toward the player at that node's height;
// entity_seen_destroyed tells whether the entity is down after it.
struct Struck {
    void* owner = nullptr;
    qcls::Node* node = nullptr;
    float damage = 0;
    float point[3] = {};
    int calls = 0;
    korv3::EntityRecord* kill = nullptr;
} g_struck;

TEST_F(EntityModule, AShotStrikesTheFirstNodeThatTakesHitsAndTellsAKill) {
    korv3::ProjectileCallbacks& p = korv3::projectile_callbacks();
    korv3::ShotCallbacks& sc = korv3::shot_callbacks();
    const korv3::ProjectileCallbacks kept_p = p;
    const korv3::ShotCallbacks kept_sc = sc;
    static korv3::HitBlock block;
    static qcls::Node* blocked = nullptr;
    const auto block_of = [](void* node) {
        return node != nullptr && node == blocked ? korv3::BlockWord::of(&block) : korv3::BlockWord{};
    };
    p.hit_block = block_of;
    sc.hit_block = block_of;
    sc.has_weapons_callback = [](korv3::HitBlock* b) { return b == &block; };
    sc.call_weapons_callback = [](korv3::HitBlock*, korv3::WeaponDefinition* d, korv3::HitRecord* hit,
                                  float damage) -> std::int32_t {
        g_struck.node = hit->node;
        g_struck.damage = damage;
        std::copy(hit->point, hit->point + 3, g_struck.point);
        g_struck.owner = korv3::projectile_state().last_damage_source;
        ++g_struck.calls;
        if (g_struck.kill != nullptr) g_struck.kill->alive = 0;
        (void)d;
        return 0;
    };
    g_struck = Struck{};
    korv3::WeaponDefinition weapon;
    weapon.damage = 7.0f;

    Record& enemy = make(EntityType::mech, 0.0f, 100.0f);
    qcls::Node* body = engine->object_for_handle<qcls::Node>(enemy.nodes[0]);
    qcls::Node* arm = qcls::object3d_create();
    qcls::Node* hand = qcls::object3d_create();
    qcls::object3d_set_translate(hand, 0.0f, 3.0f, 0.0f);
    ASSERT_EQ(qcls::node_add_child(body, arm), 0);
    ASSERT_EQ(qcls::node_add_child(arm, hand), 0);
    blocked = hand;
    EXPECT_FALSE(korv3::test_shot_at(body, &weapon)) << "no player";
    Record& player = make(EntityType::mech, 0.0f, 0.0f);
    make_player(handle(player));
    EXPECT_FALSE(korv3::test_shot_at(body, nullptr)) << "no weapon";
    EXPECT_FALSE(korv3::test_shot_at(nullptr, &weapon)) << "no node";
    EXPECT_EQ(g_struck.calls, 0);

    korv3::projectile_state().record = 1;
    ASSERT_TRUE(korv3::test_shot_at(body, &weapon));
    korv3::projectile_state().record = 0;
    const float* from = korv3::projectile_state().from_point;
    EXPECT_FLOAT_EQ(from[0], 0.0f);
    EXPECT_FLOAT_EQ(from[1], 3.0f) << "level with the struck node";
    EXPECT_FLOAT_EQ(from[2], 70.0f) << "30 units toward the player";
    EXPECT_EQ(g_struck.calls, 1);
    EXPECT_EQ(g_struck.node, hand);
    EXPECT_FLOAT_EQ(g_struck.damage, 7.0f);
    EXPECT_FLOAT_EQ(g_struck.point[1], 3.0f);
    EXPECT_FLOAT_EQ(g_struck.point[2], 100.0f);
    EXPECT_EQ(g_struck.owner, engine->object_for_handle<qcls::Node>(player.nodes[0])) << "the player's shot";

    // The mech survives a hit, then falls to the next.
    enemy.block.side = 2;
    EXPECT_FALSE(korv3::entity_seen_destroyed(handle(enemy), &weapon));
    g_struck.kill = &enemy;
    EXPECT_TRUE(korv3::entity_seen_destroyed(handle(enemy), &weapon));
    EXPECT_EQ(g_struck.calls, 3);
    // A player standing over the struck node: the shot comes along +x.
    Record& above = make(EntityType::mech, 0.0f, 100.0f);
    make_player(handle(above));
    korv3::projectile_state().record = 1;
    ASSERT_TRUE(korv3::test_shot_at(body, &weapon));
    korv3::projectile_state().record = 0;
    EXPECT_FLOAT_EQ(from[0], 30.0f);
    EXPECT_FLOAT_EQ(from[1], 3.0f);
    EXPECT_FLOAT_EQ(from[2], 100.0f);
    EXPECT_EQ(g_struck.calls, 4);
    blocked = nullptr;
    EXPECT_FALSE(korv3::test_shot_at(body, &weapon)) << "nothing in the subtree takes hits";
    EXPECT_EQ(g_struck.calls, 4);
    korv3::projectile_state().last_damage_source = nullptr;
    p = kept_p;
    sc = kept_sc;
}

}  // namespace

namespace {

void other_callback(qeff::AnimEntry*, void*, std::int32_t) {}

}  // namespace

// The program's animation-owner hooks keep the links' callback on an effect animation: a target
// record linked as an animation's owner is marked done by the animation's event 56 and undone by
// event 0; an animation with another module's callback is not linked. The mission hooks reach
// the scan and the links' reset and unload while the module is wired.
TEST_F(EntityModule, AnimationsLinkedToATargetMarkItDone) {
    Record& target = make(EntityType::target);
    target.alive = 1;
    qeff::AnimEntry anim;
    qeff::AnimEntry foreign;
    foreign.owner_callback = &other_callback;
    const std::uint32_t a = engine->handle_for(&anim);
    const std::uint32_t f = engine->handle_for(&foreign);
    AnimOwnerHooks* hooks = anim_owner_hooks();
    EXPECT_EQ(hooks->callback_kind(a), 0);
    EXPECT_EQ(hooks->callback_kind(f), 2);
    EXPECT_FALSE(korv3::anim_owner_link(handle(target), f));
    EXPECT_EQ(foreign.owner_callback, &other_callback);

    ASSERT_TRUE(korv3::anim_owner_link(handle(target), a));
    EXPECT_EQ(hooks->callback_kind(a), 1);
    EXPECT_EQ(hooks->callback_data(a), &korv3::anim_owner_links().back());
    ASSERT_NE(anim.owner_callback, nullptr);
    anim.owner_callback(&anim, anim.owner_data, 56);
    EXPECT_TRUE(target.done);
    EXPECT_EQ(target.alive, 0);
    anim.owner_callback(&anim, anim.owner_data, 0);
    EXPECT_FALSE(target.done);

    // The target going (the sensors forget it) takes it off the animation as owner.
    korv3::ai::forget_entity(handle(target));
    EXPECT_EQ(korv3::anim_owner_links().back().owner, 0);
    anim.owner_callback(&anim, anim.owner_data, 56);
    EXPECT_FALSE(target.done);
    ASSERT_TRUE(korv3::anim_owner_link(handle(target), a));

    const korv3::MissionEntityCalls& calls = korv3::mission_entity_calls();
    EXPECT_EQ(calls.scan_entities, &korv3::anim_owner_scan);
    calls.clear_owner_links();
    EXPECT_EQ(korv3::anim_owner_links().back().owner, 0);
    calls.free_owner_links();
    EXPECT_TRUE(korv3::anim_owner_links().empty());
    engine.reset();
    EXPECT_EQ(korv3::mission_entity_calls().scan_entities, nullptr);
    EXPECT_EQ(korv3::mission_entity_calls().free_owner_links, nullptr);
}

// The fall nodes: of each standing building (a target with damage stages
// whose fall has not played), the named nodes its fall wants in a state they
// are not in yet, each once, in target order.
TEST_F(EntityModule, FallNodesAreWhatTheStandingBuildingsFallsStillWaitFor) {
    const auto node = [](const char* name, bool active) {
        qcls::Node* n = qcls::object3d_create();
        qcls::node_set_name(n, name);
        if (active) {
            n->flags |= qcls::kActive;
        } else {
            n->flags &= ~static_cast<std::uint32_t>(qcls::kActive);
        }
        return n;
    };
    qcls::Node* pillar = node("pillar_a", true);
    qcls::Node* beam = node("beam_b", false);
    qcls::Node* door = node("door_c", false);
    qcls::Node* unnamed = node("", true);
    qcls::Node* gate = node("gate_d", true);
    const auto wants = [](qcls::Node* n, bool active, std::uint8_t kind = qeff::kPrereqObject) {
        qeff::AnimPrereq q;
        q.kind = kind;
        q.active = active ? 1 : 0;
        q.found_node = n;
        return q;
    };
    struct Fall {
        std::uint8_t state;
        std::vector<qeff::AnimPrereq> prereqs;
        bool stages;
    };
    const Fall falls[] = {
        // Two of its five wait: the pillar still up, the door still shut.
        {qeff::kStateReady,
         {wants(pillar, false), wants(beam, false), wants(unnamed, false), wants(gate, false, qeff::kPrereqParent),
          wants(door, true)},
         true},
        {qeff::kStateRunning, {wants(gate, false)}, true},       // falling already
        {qeff::kStateEnded, {wants(gate, false)}, true},         // fallen
        {qeff::kStateReady, {wants(gate, false)}, false},        // no damage stages: no building
        {qeff::kStateNotReset, {wants(pillar, false), wants(gate, false)}, true},  // the pillar again
    };
    std::vector<std::unique_ptr<qeff::AnimEntry>> entries;
    std::vector<std::unique_ptr<Target>> targets;
    for (const Fall& f : falls) {
        entries.push_back(std::make_unique<qeff::AnimEntry>());
        entries.back()->state = f.state;
        entries.back()->prereqs = f.prereqs;
        DamagePart part;
        part.animation = engine->handle_for(entries.back().get());
        if (f.stages) part.stages.push_back({nullptr, 1, 50.0f});
        targets.push_back(std::make_unique<Target>(0x100100 + static_cast<std::uint32_t>(targets.size()), 0,
                                                   std::move(part), nullptr, 0));
    }
    // A target whose animation the engine does not know.
    DamagePart lost;
    lost.animation = 0x7777;
    lost.stages.push_back({nullptr, 1, 50.0f});
    targets.push_back(std::make_unique<Target>(0x100200, 0, std::move(lost), nullptr, 0));

    EXPECT_EQ(korv3::building_fall_nodes(), (std::vector<qcls::Node*>{pillar, door, gate}));
    // The pillar falls, the door opens: only the last building's gate is left.
    pillar->flags &= ~static_cast<std::uint32_t>(qcls::kActive);
    door->flags |= qcls::kActive;
    EXPECT_EQ(korv3::building_fall_nodes(), (std::vector<qcls::Node*>{gate}));
    korv3::ai::target_list().clear();
}

namespace {

// The strikes each struck node's owner took; a record dies at the strike count it is given.
std::map<void*, int> g_strikes;
std::map<void*, int> g_dies_at;
float g_damage = 0.0f;
void* g_source = nullptr;

std::int32_t strike(void* owner, korv3::WeaponDefinition* weapon, korv3::HitRecord*, float damage) {
    g_damage = damage;
    g_source = korv3::projectile_state().last_damage_source;
    auto* r = static_cast<Record*>(owner);
    if (++g_strikes[owner] == g_dies_at[owner]) r->alive = 0;
    EXPECT_NE(weapon, nullptr);
    return 0;
}

}  // namespace

// The cheat console's destruction: each live hostile mech and vehicle of the player is struck by
// the player's vehicle with the first weapon kind dealing more than 1 until it dies, at most 200
// times; friends, the dead and targets are left; then the mission is won with intact salvage off.
TEST_F(EntityModule, TheDestructionCheatStrikesEveryHostileDownAndWins) {
    Record& player = make(EntityType::mech);
    Record& hostile = make(EntityType::mech, 10.0f);
    Record& tough = make(EntityType::vehicle, 20.0f);
    Record& ally = make(EntityType::vehicle, 30.0f);
    Record& target = make(EntityType::target, 40.0f);
    player.block.side = 2;
    player.block.friends = 4;
    for (Record* r : {&hostile, &tough, &target}) r->block.side = 8;
    ally.block.side = 4;
    for (Record* r : {&player, &hostile, &tough, &ally, &target}) {
        r->alive = 1;
        korv3::set_hit_callback(r, engine->object_for_handle<qcls::Node>(r->nodes[0]), &strike);
    }
    sensor_entities() = {handle(player), handle(hostile), handle(tough), handle(ally)};
    korv3::target_list() = {&target};
    make_player(handle(player));
    g_strikes.clear();
    g_dies_at = {{&hostile, 3}, {&tough, 1000}};

    korv3::WeaponsState& weapons = korv3::weapons_state();
    weapons.definitions.resize(3);
    weapons.definitions[0].damage = 50.0f;  // no keys: no weapon kind of the game's
    weapons.definitions[1].keys = std::make_unique<korv3::WeaponKeys>(nullptr, &weapons.definitions[1]);
    weapons.definitions[1].damage = 1.0f;
    weapons.definitions[2].keys = std::make_unique<korv3::WeaponKeys>(nullptr, &weapons.definitions[2]);
    weapons.definitions[2].damage = 7.5f;
    korv3::mission_state().ended = 0;

    ASSERT_NE(korv3::cheat_callbacks().destroy_enemy, nullptr);
    korv3::cheat_toggles_clear();
    EXPECT_TRUE(korv3::cheat_apply(&player, "stone at my elk river"));
    EXPECT_EQ(g_strikes, (std::map<void*, int>{{&hostile, 3}, {&tough, 200}}));
    EXPECT_EQ(g_damage, 7.5f);
    EXPECT_EQ(g_source, &player);
    EXPECT_EQ(korv3::projectile_state().last_damage_source, nullptr);
    EXPECT_EQ(korv3::cheat_toggles().full_salvage, 1);
    EXPECT_EQ(korv3::cheat_toggles().intact_salvage, 0);
    EXPECT_EQ(korv3::mission_state().ended, 1);
    EXPECT_EQ(korv3::mission_state().failed, 0);

    for (Record* r : {&player, &hostile, &tough, &ally, &target})
        korv3::clear_hit_callbacks(engine->object_for_handle<qcls::Node>(r->nodes[0]));
    weapons.definitions.clear();
    korv3::cheat_toggles_clear();
    korv3::mission_state().ended = 0;
}
