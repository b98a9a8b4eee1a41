// The brain hooks' answers about mechs and contacts on real records behind a
// small handle table: a mech's airborne state, jump fuel and unsteadiness,
// its target's lead, the sensed and valid handle of a contact for each kind,
// the detection range, the world's first parameter and a placed mech.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qmodel/environment.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/targets.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/vehicles/mech_part_entries.h"
#include "korv3/hud/hud_hooks.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/vehicle_unit/tests/object_handles.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "korv3/weapon/weapon_groups.h"

namespace {

std::uint32_t g_mission_entity = 0;

class WiredBrainMech : public ::testing::Test {
protected:
    void SetUp() override {
        g_objects.clear();
        g_reports.clear();
        korv3::mech_set_add(&mech);
        (void)korv3::install_vehicle_hooks(&link);
        korv3::install_vehicle_unit_calls(&link);
        brain = korv3::ai::brain_hooks();
        mech_handle = handle_of(&mech);
        vehicle_handle = handle_of(&vehicle);
        korv3::vehicle_registry().live_entities.insert(&vehicle);
        kept_mission_calls = korv3::turret_entity_calls();
    }
    void TearDown() override {
        korv3::turret_entity_calls() = kept_mission_calls;
        korv3::ai::sensor_entities().clear();
        korv3::ai::target_list().clear();
        korv3::vehicle_registry().live_entities.erase(&vehicle);
        korv3::install_vehicle_unit_calls(nullptr);
        (void)korv3::install_vehicle_hooks(nullptr);
        korv3::reset_vehicles();
        korv3::mech_set_remove(&mech);
        mech.block.target = nullptr;
        g_objects.clear();
    }

    korv3::EngineLink link = link_of_objects();
    korv3::VehicleRecord mech;
    korv3::BasicVehicle vehicle;
    korv3::ai::BrainHooks* brain = nullptr;
    std::uint32_t mech_handle = 0;
    std::uint32_t vehicle_handle = 0;
    korv3::TurretEntityCalls kept_mission_calls;
};

// What a brain's jumps and aim error read: a mech off the ground, its jump
// fuel, and whether a hit's shake or a fall leaves it unsteady; a registered
// vehicle, handle 0 and an unknown handle answer nothing, and nothing reports.
TEST_F(WiredBrainMech, AMechsAirborneStateFuelAndSteadiness) {
    struct Case {
        const char* name;
        bool use_mech;
        std::uint32_t other;  // the handle asked when not the mech's
        std::uint8_t airborne;
        float fuel;
        float shake;
        float down;
        bool state;
        float value;
        bool unsteady;
    };
    const Case cases[] = {
        {"a mech standing, full tanks", true, 0, 0, 1.0f, 0.0f, 0.0f, false, 1.0f, false},
        {"a mech in the air, tanks low", true, 0, 1, 0.05f, 0.0f, 0.0f, true, 0.05f, false},
        {"a mech shaken by a hit", true, 0, 0, 0.7f, 2.5f, 0.0f, false, 0.7f, true},
        {"a fallen mech", true, 0, 0, 1.0f, 0.0f, 1.5f, false, 1.0f, true},
        {"handle 0", false, 0, 1, 1.0f, 2.5f, 1.5f, false, 0.0f, false},
        {"an unknown handle", false, 0x1000ff, 1, 1.0f, 2.5f, 1.5f, false, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mech.airborne = c.airborne;
        mech.jump_fuel = c.fuel;
        mech.shake = c.shake;
        mech.down_timer = c.down;
        const std::uint32_t h = c.use_mech ? mech_handle : c.other;
        EXPECT_EQ(brain->motion_state(h), c.state);
        EXPECT_FLOAT_EQ(brain->motion_value(h), c.value);
        EXPECT_EQ(brain->has_damage_marks(h), c.unsteady);
    }
    EXPECT_FALSE(brain->motion_state(vehicle_handle));
    EXPECT_EQ(brain->motion_value(vehicle_handle), 0.0f);
    EXPECT_FALSE(brain->has_damage_marks(vehicle_handle));
    EXPECT_TRUE(g_reports.empty()) << g_reports.front();
}

// The HUD's view of the mech's weapons and target for the lead point: one
// group with one instant weapon, the target standing at a fixed point.
struct LeadHud : korv3::HudHooks {
    korv3::WeaponGroups* weapon_groups(korv3::VehicleRecord* v) override { return v->weapon_groups; }
    std::int32_t selected_group(korv3::WeaponGroups*) override { return 0; }
    korv3::WeaponGroup* group_at(korv3::WeaponGroups* groups, std::int32_t i) override {
        return &groups->groups[static_cast<std::size_t>(i)];
    }
    korv3::Weapon* group_first_weapon(korv3::WeaponGroup* g) override { return g->weapons[0]; }
    korv3::TargetHolder* target_holder(korv3::VehicleRecord* v) override { return &v->block.target; }
    bool holds_target(korv3::TargetHolder* holder) override { return *holder != nullptr; }
    korv3::ai::Contact* held_entity(korv3::TargetHolder* holder) override { return *holder; }
    korv3::VehicleRecord* vehicle_record_of(korv3::ai::Contact*) override { return nullptr; }
    bool targeted_part_point(korv3::VehicleRecord*, float* out) override {
        out[0] = 40.0f;
        out[1] = 3.0f;
        out[2] = -60.0f;
        return true;
    }
    std::int32_t weapon_flags(korv3::Weapon*) override { return 0x802; }
    float projectile_speed(korv3::Weapon*) override { return 0.0f; }
};

// A mech predicts where its own current target will be (the HUD's lead
// point); another handle than its target's, a mech without a target, a
// registered vehicle and handle 0 predict nothing and leave the point zero.
TEST_F(WiredBrainMech, AMechPredictsOnlyItsOwnTargetsPlace) {
    LeadHud hud;
    korv3::HudHooks& kept = korv3::hud_hooks();
    korv3::set_hud_hooks(&hud);
    korv3::WeaponGroups groups(&mech);
    int weapon_stand_in = 0;
    groups.groups[0].weapons[0] = reinterpret_cast<korv3::Weapon*>(&weapon_stand_in);
    mech.weapon_groups = &groups;
    korv3::VehicleRecord foe;
    const std::uint32_t foe_handle = handle_of(&foe);
    korv3::ai::Contact contact;
    contact.entity = foe_handle;
    contact.key = foe_handle;
    struct Case {
        const char* name;
        std::uint32_t asker;
        std::uint32_t target;
        bool targeted;
        bool predicted;
    };
    const Case cases[] = {
        {"its own target", mech_handle, foe_handle, true, true},
        {"another handle", mech_handle, vehicle_handle, true, false},
        {"no target held", mech_handle, foe_handle, false, false},
        {"a registered vehicle", vehicle_handle, foe_handle, true, false},
        {"handle 0", 0, foe_handle, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mech.block.target = c.targeted ? &contact : nullptr;
        float point[3] = {9.0f, 9.0f, 9.0f};
        EXPECT_EQ(brain->predict_position(c.asker, c.target, point), c.predicted);
        const std::vector<float> expected =
            c.predicted ? std::vector<float>{40.0f, 3.0f, -60.0f} : std::vector<float>{0.0f, 0.0f, 0.0f};
        EXPECT_EQ(std::vector<float>(point, point + 3), expected);
    }
    groups.groups[0].weapons[0] = nullptr;
    mech.weapon_groups = nullptr;
    korv3::set_hud_hooks(&kept);
}

// A contact's sensed handle is a mech's or a registered vehicle's in the
// sensors' list; its valid target handle takes a target record and a mission
// entity as they are, and everything else as the sensed handle.
TEST_F(WiredBrainMech, TheSensedAndValidHandleOfAContactByKind) {
    korv3::ai::Target target(0, 0, korv3::ai::DamagePart{}, nullptr, 0);
    target.handle = handle_of(&target);
    korv3::ai::target_list().push_back(&target);
    int turret = 0;
    const std::uint32_t turret_handle = handle_of(&turret);
    g_mission_entity = turret_handle;
    korv3::turret_entity_calls().mission_entity = [](std::uint32_t h, korv3::MissionEntity*) {
        return h == g_mission_entity;
    };
    int other = 0;
    const std::uint32_t other_handle = handle_of(&other);
    korv3::VehicleRecord unsensed;
    korv3::mech_set_add(&unsensed);
    const std::uint32_t unsensed_handle = handle_of(&unsensed);
    korv3::ai::sensor_entities() = {mech_handle, vehicle_handle, other_handle};
    struct Case {
        const char* name;
        std::uint32_t key;
        std::uint32_t sensed;
        std::uint32_t valid;
    };
    const Case cases[] = {
        {"a sensed mech", mech_handle, mech_handle, mech_handle},
        {"a sensed registered vehicle", vehicle_handle, vehicle_handle, vehicle_handle},
        {"a sensed object of no kind", other_handle, 0, 0},
        {"a mech the sensors do not list", unsensed_handle, 0, 0},
        {"a target record", target.handle, 0, target.handle},
        {"a mission entity", turret_handle, 0, turret_handle},
        {"handle 0", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korv3::ai::Contact contact;
        contact.key = c.key;
        EXPECT_EQ(brain->sensed_handle(&contact), c.sensed);
        EXPECT_EQ(brain->valid_target_handle(&contact), c.valid);
    }
    EXPECT_EQ(brain->sensed_handle(nullptr), 0u);
    EXPECT_EQ(brain->valid_target_handle(nullptr), 0u);
    korv3::ai::sensor_entities().clear();
    korv3::ai::Contact sensed;
    sensed.key = mech_handle;
    EXPECT_EQ(brain->sensed_handle(&sensed), 0u) << "an empty sensor list senses nothing";
    korv3::mech_set_remove(&unsensed);
    EXPECT_TRUE(g_reports.empty()) << g_reports.front();
}

// The range a brain detects at is its sensing record's; nothing without one.
// The owner object is the object itself, and the world's first parameter is
// its ambient temperature.
TEST_F(WiredBrainMech, RangeOwnerAndTheWorldsFirstParameter) {
    mech.block.range_sq = 250000.0f;
    EXPECT_EQ(brain->range_squared(mech_handle), 250000.0f);
    EXPECT_EQ(brain->range_squared(0), 0.0f);
    EXPECT_EQ(brain->range_squared(0x1000ff), 0.0f);
    int object = 0;
    EXPECT_EQ(brain->owner_object(&object), &object);
    EXPECT_EQ(brain->owner_object(nullptr), nullptr);
    const qmod::WorldParams kept = qmod::world_params();
    qmod::world_params().ambient_temperature = 31.5f;
    EXPECT_EQ(brain->world_value(), 31.5f);
    qmod::world_params() = kept;
    brain->play_sound_at(nullptr, nullptr, 1.0f);
    brain->brain_detached(&object);
    brain->brain_detached(&vehicle);
    brain->place(0, nullptr, 0.0f);
    EXPECT_TRUE(g_reports.empty()) << g_reports.front();
}

}  // namespace
