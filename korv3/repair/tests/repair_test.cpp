// The repair of a mech from a test store: armour paid in half tons, the
// three endings of the log line, ammunition as far as the store has it, a
// lost arm, the HUD only for the player, the part change mask.

#include "korv3/repair/repair.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/repair/tests/repair_fixture.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"
#include "korv3/weapon/weapon_keys.h"

namespace {

using korv3::testing::Mech;
using korv3::testing::TestStore;

// Runs one repair and returns its log line. fmemopen is told of one byte less than the zeroed
// buffer holds, so the text stays null-terminated however long it gets. fclose has to come before
// the return because it flushes the stream into the buffer.
std::string repair(korv3::VehicleRecord* v, TestStore& hooks) {
    char buffer[256] = {};
    std::FILE* out = fmemopen(buffer, sizeof buffer - 1, "w");
    EXPECT_TRUE(korv3::repair_mech(v, 1.0f / 30.0f, out, &hooks));
    std::fclose(out);
    return buffer;
}

struct ArmourCase {
    const char* what;
    bool ferro;
    std::int32_t tech;
    // Applied through set_all_armour before the head's own fraction replaces the head's value, so
    // a case can leave one small zone damaged.
    float carried;  // fraction of every zone
    float head;     // the head's fraction
    std::int32_t stored;
    std::int64_t left;  // -1: taken out of the store
};

TEST(RepairArmour, HalfTonsPaidFromTheStore) {
    const std::vector<ArmourCase> cases = {
        {"100 of 160: 8 half tons, the 5 units gone", false, 2, 0.625f, 0.625f, 5, -1},
        {"157 of 160: nothing paid", false, 2, 1.0f, 0.75f, 5, 5},
        {"ferro, side 1: 192 full, 3 half tons", true, 1, 1.0f, 1.0f, 10, 7},
        {"ferro, side 2: 179 full, 2 half tons", true, 2, 1.0f, 1.0f, 10, 8},
    };
    for (const ArmourCase& c : cases) {
        Mech m;
        m.config.ferro = c.ferro ? 1 : 0;
        m.config.armor_tech = c.tech;
        m.set_all_armour(c.carried);
        m.v.head->armour_value = c.head;
        korv3::Store store;
        ASSERT_NE(store.add_equipment(c.ferro ? 2 : 1, c.tech, c.stored), nullptr);
        TestStore hooks;
        hooks.s = &store;
        const std::string line = repair(&m.v, hooks);
        EXPECT_EQ(line, std::string("kv3: repair: a mech's armour (") +
                            (c.ferro ? "ferro-fibrous" : "standard") + ", tech " + std::to_string(c.tech) +
                            "): restored from the store\n")
            << c.what;
        // The first case needs 8 half tons and finds 5. The item is used up and leaves the store,
        // yet the armour still comes back whole.
        if (c.left < 0) {
            EXPECT_EQ(store.count(), 0) << c.what;
        } else {
            ASSERT_EQ(store.count(), 1) << c.what;
            EXPECT_EQ(store.items[0]->count, c.left) << c.what;
        }
        EXPECT_EQ(m.v.head->armour_value, 1.0f) << c.what;
        EXPECT_EQ(m.v.torso->faces[4], 1.0f) << c.what;
        EXPECT_EQ(m.v.legs[0]->structure_value, 1.0f) << c.what;
        EXPECT_EQ(m.v.torso->side_structure[1], 1.0f) << c.what;
        EXPECT_EQ(m.v.part_change_mask, 510u);
        EXPECT_TRUE(hooks.hud.empty()) << "not the player's: no HUD touched";
    }
}

// The same damaged mech meets first no store and then a store that holds only the other kind of
// armour. The HUD list is compared before the second repair, because that repair would append two
// more entries.
TEST(RepairArmour, TheLogLinesOtherEndingsLeaveTheArmour) {
    Mech m;
    m.set_all_armour(0.5f);
    TestStore hooks;
    hooks.player = &m.v;
    EXPECT_EQ(repair(&m.v, hooks),
              "kv3: repair: the player's armour (standard, tech 2): no store (not a campaign): "
              "not restored\n");
    EXPECT_EQ(m.v.head->armour_value, 0.5f);
    EXPECT_EQ(m.v.head->structure_value, 1.0f) << "structure needs no store";
    const std::vector<std::string> hud = {"weapons", "damage"};
    EXPECT_EQ(hooks.hud, hud);
    korv3::Store store;
    store.add_equipment(2, 2, 4);  // ferro-fibrous: not this mech's kind
    hooks.s = &store;
    EXPECT_EQ(repair(&m.v, hooks),
              "kv3: repair: the player's armour (standard, tech 2): none of that kind in the store: not "
              "restored\n");
    EXPECT_EQ(m.v.head->armour_value, 0.5f);
    EXPECT_EQ(store.items[0]->count, 4);
}

// The destroyed arm keeps zero structure and zero armour, but its 10 points still enter the
// missing sum, so the store pays for them.
TEST(RepairArmour, ALostArmStaysLostButItsArmourCountsAsMissing) {
    Mech m;
    m.v.arms[0]->destroyed = true;
    m.v.arms[0]->structure_value = 0.0f;
    m.v.arms[0]->armour_value = 0.0f;
    korv3::Store store;
    store.add_equipment(1, 2, 5);
    TestStore hooks;
    hooks.s = &store;
    repair(&m.v, hooks);
    EXPECT_EQ(m.v.arms[0]->structure_value, 0.0f);
    EXPECT_EQ(m.v.arms[0]->armour_value, 0.0f);
    // 150 of 160: 2 x 10 / 16 + 0.5 = 1.75, one half ton.
    EXPECT_EQ(store.items[0]->count, 4);
}

// No store is set, so these refills do not depend on one. The first repair sets jump fuel to 0
// instead of leaving 0.3, since equipment count 11 is 0; once that count is 1, the second repair
// fills it to 1.0.
TEST(RepairRest, CoolantJumpFuelAntiMissileAndTheLegBlend) {
    Mech m;
    m.v.coolant = 0.2f;
    m.v.jump_fuel = 0.3f;
    m.v.equipment_counts[0] = 2;
    korv3::AntiMissile anti;
    m.v.anti_missile = &anti;
    m.v.leg_blend_state = 1;
    TestStore hooks;
    repair(&m.v, hooks);
    EXPECT_EQ(m.v.coolant, 1.0f);
    EXPECT_EQ(m.v.jump_fuel, 0.0f) << "no jump jets";
    EXPECT_EQ(anti.ammunition, 200);
    EXPECT_EQ(m.v.leg_blend_state, 1) << "no blend: nothing to clear";
    m.v.equipment_counts[11] = 1;
    repair(&m.v, hooks);
    EXPECT_EQ(m.v.jump_fuel, 1.0f);
    // anti was declared after m and is destroyed before it, so the pointer is cleared before the
    // mech's destructor runs.
    m.v.anti_missile = nullptr;
}

TEST(RepairAmmunition, AsFarAsTheStoreHasIt) {
    // Takes the first index that weapon_uses_ammo accepts, so the test does not rely on one
    // weapon's place in the tables.
    std::int32_t index = -1;
    for (std::int32_t i = 0; i < 64 && index < 0; ++i)
        if (korv3::weapon_uses_ammo(i)) index = i;
    ASSERT_GE(index, 0);
    struct Case {
        std::int32_t rounds, capacity, stored;
        bool unlimited_record, unlimited_item;
        std::int32_t rounds_after, stored_after;
    };
    const std::vector<Case> cases = {
        {0, 30, 12, false, false, 12, 0},    // missing 30, 12 stored: 12, item stays at 0
        {10, 30, 50, false, false, 30, 30},  // missing 20
        {5, 30, 50, true, false, 5, 50},     // unlimited record takes nothing
        {0, 30, 3, false, true, 30, 3},      // unlimited item: all, store unchanged
    };
    for (const Case& c : cases) {
        Mech m;
        korv3::WeaponDefinition def;
        def.keys = std::make_unique<korv3::WeaponKeys>(nullptr, &def);
        def.keys->stock_index = index;
        auto* groups = new korv3::WeaponGroups(&m.v);
        m.v.weapon_groups = groups;
        auto* w = new korv3::Weapon(&def, nullptr, groups, true);
        w->weapon_index = index;
        korv3::Ammunition ammo;
        ammo.rounds = c.rounds;
        ammo.capacity = c.capacity;
        ammo.unlimited = c.unlimited_record ? 1 : 0;
        w->ammo = &ammo;
        groups->weapons.push_back(w);
        korv3::Store store;
        korv3::ConfigItem* item = store.add_ammo(index, c.stored);
        item->unlimited = c.unlimited_item;
        TestStore hooks;
        hooks.s = &store;
        repair(&m.v, hooks);
        EXPECT_EQ(ammo.rounds, c.rounds_after);
        ASSERT_EQ(store.count(), 1) << "an item at 0 stays";
        EXPECT_EQ(store.items[0]->count, c.stored_after);
        // ammo lives on the stack, so the weapon lets go of it before the groups are deleted. The
        // vehicle's pointer is cleared as well, so that the mech's destructor does not meet
        // deleted groups.
        w->ammo = nullptr;
        m.v.weapon_groups = nullptr;
        delete groups;
    }
}

}  // namespace
