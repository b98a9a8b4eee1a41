// Three fake bases called to a named point run the whole dock sequence and
// their twelve-second repair restores a mech's armour and rounds from a test
// store.

#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "korv3/fieldbase/tests/dock_fixture.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/repair/repair.h"
#include "korv3/repair/tests/repair_fixture.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3::testing {
namespace {

// The mech the repair hook passes the repair on to (the fake mech is the
// entity that stands in the circle).
VehicleRecord* g_mech = nullptr;
TestStore* g_store = nullptr;

TEST_F(DockRun, TheRepairRestoresArmourAndRoundsFromTheStore) {
    Mech m;
    m.set_all_armour(0.625f);
    std::int32_t index = -1;
    for (std::int32_t i = 0; i < 64 && index < 0; ++i)
        if (weapon_uses_ammo(i)) index = i;
    ASSERT_GE(index, 0);
    WeaponDefinition def;
    def.keys = std::make_unique<WeaponKeys>(nullptr, &def);
    def.keys->stock_index = index;
    auto* groups = new WeaponGroups(&m.v);
    m.v.weapon_groups = groups;
    auto* w = new Weapon(&def, nullptr, groups, true);
    w->weapon_index = index;
    Ammunition ammo;
    ammo.capacity = 30;
    w->ammo = &ammo;
    groups->weapons.push_back(w);
    Store store;
    store.add_equipment(1, 2, 20);
    store.add_ammo(index, 12);
    TestStore repair_hooks;
    repair_hooks.s = &store;
    g_mech = &m.v;
    g_store = &repair_hooks;
    hooks.on_repair = [](void*) {
        std::FILE* out = std::fopen("/dev/null", "w");
        repair_mech(g_mech, 1.0f / 30.0f, out, g_store);
        std::fclose(out);
    };

    run_until("Idle");
    field_bases_call(&mech);
    arrive_all();
    run_until("Contact");
    mech.shut_down = true;
    run_until("Repair");
    for (int i = 0; i < 30 * 11; ++i) step();
    EXPECT_EQ(m.v.head->armour_value, 0.625f) << "nothing before the twelve seconds";
    run_until("Idle");
    const std::vector<std::string> want = {"Idle",   "Places", "Contact", "Deploy",
                                           "Repair", "Close",  "Reset",   "Idle"};
    EXPECT_EQ(states, want);
    EXPECT_EQ(m.v.head->armour_value, 1.0f);
    EXPECT_EQ(m.v.torso->faces[3], 1.0f);
    EXPECT_EQ(store.items[0]->count, 12) << "100 of 160 points: 8 half tons";
    EXPECT_EQ(ammo.rounds, 12);
    EXPECT_EQ(store.items[1]->count, 0);
    EXPECT_EQ(m.v.part_change_mask, kRepairPartMask);

    w->ammo = nullptr;
    m.v.weapon_groups = nullptr;
    delete groups;
    g_mech = nullptr;
    g_store = nullptr;
}

}  // namespace
}  // namespace korv3::testing
