// The brain hooks' fire-plan slots on a real mech record: its weapon set and
// weapon by handle (only while a sensed entity holds them), the firing, the
// readiness and reload of a weapon, and the torso-less aim answers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/vehicle_unit/tests/object_handles.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"
#include "korv3/weapon/weapon_keys.h"

namespace {

class WiredBrainFire : public ::testing::Test {
protected:
    void SetUp() override {
        g_objects.clear();
        g_reports.clear();
        definition.key = "gun";
        definition.fire_period = 0.5f;
        definition.velocity = 220.0f;
        definition.flags = korv3::kWeaponBounces;
        definition.keys = std::make_unique<korv3::WeaponKeys>(nullptr, &definition);
        definition.keys->fire_time = 2.0f;
        set = new korv3::WeaponGroups(&mech);
        set->vehicle = &mech;
        weapon = new korv3::Weapon(&definition, nullptr, set);
        set->weapons.push_back(weapon);
        // The test's own rounds stand in for the ones the weapon made.
        delete weapon->ammo;
        ammo.rounds = 20;
        ammo.capacity = 20;
        ammo.set = set;
        weapon->ammo = &ammo;
        korv3::WeaponGroup& g = set->groups[0];
        g.set = set;
        g.count = 1;
        g.weapons[0] = weapon;
        g.current = weapon;
        g.current_index = 0;
        set->selected = 0;
        mech.weapon_groups = set;
        mech.transform = transform;
        korv3::mech_set_add(&mech);
        link = link_of_objects();
        (void)korv3::install_vehicle_hooks(&link);
        korv3::install_vehicle_unit_calls(&link);
        brain = korv3::ai::brain_hooks();
        mech_handle = handle_of(&mech);
        korv3::ai::sensor_entities().push_back(mech_handle);
        korv3::weapon_player_refs().weapons_clock = 10.0f;
    }
    void TearDown() override {
        korv3::ai::sensor_entities().clear();
        korv3::install_vehicle_unit_calls(nullptr);
        (void)korv3::install_vehicle_hooks(nullptr);
        korv3::reset_vehicles();
        korv3::mech_set_remove(&mech);
        mech.weapon_groups = nullptr;
        mech.transform = nullptr;
        weapon->ammo = nullptr;
        delete set;  // owns the weapon
        korv3::weapon_player_refs().weapons_clock = 0.0f;
        g_objects.clear();
    }

    korv3::WeaponDefinition definition;
    korv3::VehicleRecord mech;
    korv3::WeaponGroups* set = nullptr;
    korv3::Weapon* weapon = nullptr;
    korv3::Ammunition ammo;
    float transform[12] = {0, 0, 1, 0, 1, 0, -1, 0, 0, 5, 6, 7};
    korv3::EngineLink link;
    korv3::ai::BrainHooks* brain = nullptr;
    std::uint32_t mech_handle = 0;
};

TEST_F(WiredBrainFire, TheWeaponSetAndItsWeaponAnswerOnlyWhileASensedMechHoldsThem) {
    const std::uint32_t set_handle = brain->weapon_set_handle(mech_handle);
    ASSERT_NE(set_handle, 0u);
    const std::uint32_t weapon_handle = brain->selected_weapon_handle(set_handle);
    ASSERT_NE(weapon_handle, 0u);
    EXPECT_EQ(g_objects[set_handle - 0x100001u], set);
    EXPECT_EQ(g_objects[weapon_handle - 0x100001u], weapon);

    struct Case {
        const char* what;
        std::uint32_t handle;
    };
    // Handle 0, an unknown handle, the mech itself passed as a set, and the
    // weapon passed as a set: none is a held weapon set.
    for (const Case c : {Case{"zero", 0u}, Case{"unknown", 0x1000ffu}, Case{"the mech", mech_handle},
                         Case{"the weapon", weapon_handle}}) {
        EXPECT_EQ(brain->selected_weapon_handle(c.handle), 0u) << c.what;
        EXPECT_FALSE(brain->weapon_ready(c.handle == weapon_handle ? set_handle : c.handle)) << c.what;
    }
    EXPECT_EQ(brain->weapon_set_handle(0), 0u);
    EXPECT_EQ(brain->weapon_set_handle(0x1000ffu), 0u);

    // Once the mech leaves the sensors' list its set and weapon name nothing.
    korv3::ai::sensor_entities().clear();
    EXPECT_EQ(brain->selected_weapon_handle(set_handle), 0u);
    EXPECT_FALSE(brain->weapon_ready(weapon_handle));
    EXPECT_EQ(brain->weapon_value(weapon_handle), 0.0f);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(WiredBrainFire, AWeaponIsReadyUntilItsReloadAndAgainOnceTheReloadHasRun) {
    const std::uint32_t set_handle = brain->weapon_set_handle(mech_handle);
    const std::uint32_t w = brain->selected_weapon_handle(set_handle);
    EXPECT_TRUE(brain->weapon_ready(w));
    EXPECT_EQ(brain->weapon_call5(w, 0, 0), 20);
    // Its value is the recharge it has left, not its definition's fire
    // period (a beam's counts its charge's units a second).
    EXPECT_FLOAT_EQ(brain->weapon_value(w), 0.0f);
    weapon->recharge = 0.3f;
    EXPECT_FLOAT_EQ(brain->weapon_value(w), 0.3f);
    weapon->recharge = 0.0f;
    EXPECT_FLOAT_EQ(brain->definition_float(w), 220.0f);
    EXPECT_EQ(brain->definition_word(w), static_cast<std::int32_t>(korv3::kWeaponBounces));

    brain->weapon_reload(w);
    EXPECT_FLOAT_EQ(definition.keys->ready_time, 12.0f);
    EXPECT_FALSE(brain->weapon_ready(w));
    korv3::weapon_player_refs().weapons_clock = 12.0f;
    EXPECT_TRUE(brain->weapon_ready(w));
    // A weapon still recharging is not ready whatever its timer says.
    weapon->recharge = 0.1f;
    EXPECT_FALSE(brain->weapon_ready(w));
    // Nor is one out of rounds.
    weapon->recharge = 0.0f;
    ammo.rounds = 0;
    EXPECT_FALSE(brain->weapon_ready(w));
}

// The mount element of a held weapon is the weapon its group holds as
// current: its group index (0 to 4) picks the entry of its set's table. A
// weapon in no group, a group without a current weapon, the set's handle and
// handle 0 answer 0; none of it reports.
TEST_F(WiredBrainFire, AWeaponsMountElementIsItsGroupsCurrentWeapon) {
    const std::uint32_t set_handle = brain->weapon_set_handle(mech_handle);
    const std::uint32_t w = brain->selected_weapon_handle(set_handle);
    ASSERT_NE(w, 0u);
    struct Case {
        const char* what;
        std::int32_t group_index;
        int current_in;  // the group whose current weapon is the weapon (-1: none)
        bool found;
    };
    for (const Case c : {Case{"group 1", 0, 0, true}, Case{"group 2", 1, 1, true},
                         Case{"its group has no current weapon", 0, -1, false},
                         Case{"another group holds it as current", 0, 1, false},
                         Case{"in no group", -1, 0, false}, Case{"past the fifth group", 5, 0, false}}) {
        for (korv3::WeaponGroup& g : set->groups) g.current = nullptr;
        if (c.current_in >= 0) set->groups[static_cast<std::size_t>(c.current_in)].current = weapon;
        weapon->group_index = c.group_index;
        EXPECT_EQ(brain->mount_element_handle(w), c.found ? w : 0u) << c.what;
    }
    weapon->group_index = 0;
    set->groups[0].current = weapon;
    EXPECT_EQ(brain->mount_element_handle(set_handle), 0u);
    EXPECT_EQ(brain->mount_element_handle(0), 0u);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(WiredBrainFire, FireForStartsTheSetAndTheAimPointIsSetAndCleared) {
    const std::uint32_t set_handle = brain->weapon_set_handle(mech_handle);
    brain->fire_for(set_handle, 0.2f);
    EXPECT_EQ(set->trigger_state, 1);
    EXPECT_FLOAT_EQ(set->fire_all_end, 10.2f);

    const float point[3] = {1.0f, 2.0f, 3.0f};
    brain->set_aim_point(set_handle, point);
    EXPECT_EQ(set->aim.valid, 1);
    EXPECT_FLOAT_EQ(set->aim.position[2], 3.0f);
    brain->clear_aim_point(set_handle);
    EXPECT_EQ(set->aim.valid, 0);
    // Slots given no set change nothing and report nothing.
    brain->fire_for(0, 1.0f);
    brain->set_aim_point(mech_handle, point);
    EXPECT_EQ(set->aim.valid, 0);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(WiredBrainFire, AMechWithoutATorsoCopiesItsAimAndIsNeverAimed) {
    const float d[3] = {0.6f, 0.0f, -0.8f};
    float out[3] = {9, 9, 9};
    EXPECT_TRUE(brain->clamp_aim(mech_handle, d, out));
    EXPECT_FLOAT_EQ(out[0], 0.6f);
    EXPECT_FLOAT_EQ(out[2], -0.8f);
    EXPECT_FALSE(brain->aimed_within(mech_handle, -2.0f));
    EXPECT_FALSE(brain->can_aim_at(mech_handle, d));
    brain->center_torso(mech_handle);  // nothing to centre

    // The orientation is the mech's rotation; handle 0 the identity.
    float m[9];
    brain->orientation(mech_handle, m);
    EXPECT_FLOAT_EQ(m[2], 1.0f);
    EXPECT_FLOAT_EQ(m[6], -1.0f);
    brain->orientation(0, m);
    EXPECT_FLOAT_EQ(m[0], 1.0f);
    EXPECT_FLOAT_EQ(m[2], 0.0f);
    EXPECT_FLOAT_EQ(m[8], 1.0f);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(WiredBrainFire, TheFireSolutionChoosesTheGroupWithDamageWithinRange) {
    definition.keys->effective_range = 400.0f;
    const std::uint32_t set_handle = brain->weapon_set_handle(mech_handle);
    korv3::ai::Contact near;
    near.dist_sq = 100.0f * 100.0f;
    korv3::ai::Contact far;
    far.dist_sq = 500.0f * 500.0f;
    // A contact within the gun's range gives it a value: a group or the one
    // weapon is chosen; beyond its range nothing is.
    EXPECT_GT(brain->fire_solution(set_handle, &near), 0);
    EXPECT_EQ(brain->fire_solution(set_handle, &far), 0);
    EXPECT_EQ(brain->fire_solution(0, &near), 0);
}

}  // namespace
