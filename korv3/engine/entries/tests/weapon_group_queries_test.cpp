// The weapon group questions: names, rounds, charge, selection and the first
// loaded group, with the neutral answers for a vehicle without groups and for
// group numbers outside 0 to 4.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "korv3/engine/entries/weapon_group_queries.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"

namespace {

// Gives each test one vehicle with five empty weapon groups, which the test fills through add. The
// questions read the groups through the vehicle's pointer, so a VehicleRecord without that pointer
// serves as the case without groups.
class GroupQueries : public ::testing::Test {
protected:
    void SetUp() override {
        laser.key = "LASER";
        // The charge is measured against this period: with 0.5 still to run out of 2.0 it is 1 -
        // 0.25 = 0.75.
        laser.fire_period = 2.0F;
        missile.key = "LRM";
        vehicle.weapon_groups = &groups;
    }
    // The groups are destroyed before the vehicle, so its pointer to them is taken away first.
    void TearDown() override { vehicle.weapon_groups = nullptr; }

    // A weapon in group g with the rounds and the recharge still to run.
    korv3::Weapon* add(korv3::WeaponDefinition* def, std::int32_t g, std::int32_t rounds,
                       float recharge = 0) {
        auto* w = new korv3::Weapon(def, nullptr, &groups, true);
        // A weapon with 0 rounds still gets an ammunition record, so empty and missing ammunition
        // are not the same case here.
        w->ammo = new korv3::Ammunition{1, rounds, rounds};
        w->recharge = recharge;
        w->group_index = g;
        groups.weapons.push_back(w);
        // The group number is used as an index without a check, so it must be 0 to 4.
        korv3::WeaponGroup& group = groups.groups[static_cast<std::size_t>(g)];
        // The count is the next free place and goes up after the store. The weapon thus stands in
        // its group in the order added, which decides the order of names and which weapon is
        // first.
        group.weapons[static_cast<std::size_t>(group.count++)] = w;
        return w;
    }

    korv3::WeaponDefinition laser;
    korv3::WeaponDefinition missile;
    korv3::VehicleRecord vehicle;
    korv3::WeaponGroups groups{nullptr};
};

TEST_F(GroupQueries, NamesRoundsAndChargeOfAGroup) {
    add(&laser, 1, 0, 0.5F);
    add(nullptr, 1, 3);
    add(&missile, 1, 12);
    add(&missile, 2, 7);
    // A weapon without a definition keeps its place in the text as a question mark.
    EXPECT_EQ(korv3::group_weapon_names(&vehicle, 1), "LASER ? LRM");
    EXPECT_EQ(korv3::group_weapon_names(&vehicle, 2), "LRM");
    EXPECT_EQ(korv3::group_weapon_names(&vehicle, 0), "");
    // The rounds are summed over the group, 0 + 3 + 12 = 15, the weapon without a definition
    // included.
    EXPECT_EQ(korv3::group_ammo_total(&vehicle, 1), 15);
    EXPECT_EQ(korv3::group_ammo_total(&vehicle, 2), 7);
    // The laser is a quarter short of its two-second period.
    EXPECT_FLOAT_EQ(korv3::group_min_charge(&vehicle, 1), 0.75F);
    EXPECT_FLOAT_EQ(korv3::group_min_charge(&vehicle, 2), 1.0F);
}

TEST_F(GroupQueries, NeutralAnswersOutsideTheGroups) {
    add(&missile, 0, 4);
    vehicle.root = qcls::object3d_create();
    EXPECT_EQ(korv3::vehicle_node(&vehicle), vehicle.root);
    // -1 and 5 lie just outside the valid range on either side.
    for (std::int32_t group : {-1, 5, 9}) {
        EXPECT_EQ(korv3::group_weapon_names(&vehicle, group), "") << group;
        EXPECT_EQ(korv3::group_ammo_total(&vehicle, group), 0) << group;
        EXPECT_EQ(korv3::group_min_charge(&vehicle, group), 1.0F) << group;
        EXPECT_FALSE(korv3::group_select(&vehicle, group)) << group;
    }
    korv3::VehicleRecord bare;
    EXPECT_EQ(korv3::vehicle_node(nullptr), nullptr);
    EXPECT_EQ(korv3::group_weapon_names(&bare, 0), "");
    EXPECT_EQ(korv3::group_ammo_total(nullptr, 0), 0);
    // Without groups the charge counts as full, not as 0.
    EXPECT_EQ(korv3::group_min_charge(&bare, 0), 1.0F);
    EXPECT_FALSE(korv3::group_select(&bare, 0));
    EXPECT_EQ(korv3::group_current(&bare), -1);
    EXPECT_EQ(korv3::group_current(nullptr), -1);
    EXPECT_EQ(korv3::group_first_loaded(&bare), -1);
    EXPECT_EQ(korv3::group_first_loaded(nullptr), -1);
    qcls::scene_reset();
}

TEST_F(GroupQueries, FirstLoadedSkipsEmptyGroupsAndSelectsTheGroup) {
    // The search passes group 0, whose laser has no rounds, and groups 1 and 2, which have no
    // weapons, and stops at 3 although 4 is loaded too.
    add(&laser, 0, 0);
    add(&missile, 3, 5);
    add(&missile, 4, 2);
    EXPECT_EQ(korv3::group_first_loaded(&vehicle), 3);
    // Asking for the first loaded group has also selected it.
    EXPECT_EQ(korv3::group_current(&vehicle), 3);
    EXPECT_TRUE(korv3::group_select(&vehicle, 4));
    EXPECT_EQ(korv3::group_current(&vehicle), 4);
    // An empty group cannot be selected; the selection stays.
    EXPECT_FALSE(korv3::group_select(&vehicle, 1));
    EXPECT_EQ(korv3::group_current(&vehicle), 4);
}

TEST_F(GroupQueries, NoGroupWithRoundsAnswersMinusOne) {
    add(&laser, 0, 0);
    add(&missile, 2, 0);
    // A search that finds nothing must leave the selection alone, so the value from before is
    // compared, whatever it is.
    const std::int32_t before = korv3::group_current(&vehicle);
    EXPECT_EQ(korv3::group_first_loaded(&vehicle), -1);
    EXPECT_EQ(korv3::group_current(&vehicle), before);
}

}  // namespace

TEST_F(GroupQueries, StatusOfTheGroupsFirstWeapon) {
    // Added first, so the status describes this laser. The missile after it has a full charge, yet
    // the status reports 0.75.
    korv3::Weapon* first = add(&laser, 3, 0, 0.5F);
    add(&missile, 3, 9);
    first->weapon_index = 12;
    const float lock_point[3] = {4.0F, 5.0F, 6.0F};
    // Only the address matters: any target that is not null makes has_target 1.
    int target = 0;
    first->lock.target = &target;
    first->lock.point = lock_point;
    groups.trigger_pressed = 1;
    groups.trigger_held = 0;
    groups.fire_mode = korv3::kFireGroup;
    const float aim[3] = {7.0F, 8.0F, 9.0F};
    korv3::AimPoint::set(&groups, aim);

    korv3::GroupStatus s;
    ASSERT_TRUE(korv3::group_status(&vehicle, 3, &s));
    EXPECT_EQ(s.kind, 12);
    EXPECT_EQ(s.has_target, 1);
    EXPECT_EQ(s.trigger_pressed, 1);
    EXPECT_EQ(s.trigger_held, 0);
    EXPECT_EQ(s.fire_mode, korv3::kFireGroup);
    EXPECT_FLOAT_EQ(s.charge, 0.75F);
    EXPECT_EQ(s.target_point[2], 6.0F);
    EXPECT_EQ(s.aim_point[0], 7.0F);

    // Without a lock target or a valid aim those parts stay zero.
    first->lock = {};
    korv3::AimPoint::set(&groups, nullptr);
    ASSERT_TRUE(korv3::group_status(&vehicle, 3, &s));
    EXPECT_EQ(s.has_target, 0);
    EXPECT_EQ(s.target_point[2], 0.0F);
    EXPECT_EQ(s.aim_point[0], 0.0F);
}

TEST_F(GroupQueries, StatusRefusesAndLeavesTheRecord) {
    // Each refusal has its own group: 0 has no weapon, 1 a disabled one, 2 one without a
    // definition.
    korv3::Weapon* off = add(&laser, 1, 0);
    off->enabled = 0;
    add(nullptr, 2, 3);
    korv3::GroupStatus s;
    // A mark that must survive every refused call, since a refusal may not write to the record.
    s.kind = 99;
    korv3::VehicleRecord bare;
    const struct {
        const korv3::VehicleRecord* vehicle;
        std::int32_t group;
    } cases[] = {{&vehicle, 0},  {&vehicle, 1}, {&vehicle, 2}, {&vehicle, 5},
                 {&vehicle, -1}, {&bare, 0},    {nullptr, 0}};
    for (const auto& c : cases) {
        EXPECT_FALSE(korv3::group_status(c.vehicle, c.group, &s)) << c.group;
        EXPECT_EQ(s.kind, 99) << c.group;
    }
    EXPECT_FALSE(korv3::group_status(&vehicle, 1, nullptr));
}
