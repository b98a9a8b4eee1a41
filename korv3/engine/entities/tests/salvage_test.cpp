// Salvage rules: what a wreck leaves in the item store, by rule and chance.

#include "korv3/engine/entities/salvage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"

namespace {

using korv3::SalvageCalls;
using korv3::SalvageMech;
using korv3::Store;

// A chance of -1 stands for no setting: the parity of the roll then decides, so in the rows below
// 3 wins and 4 loses.
constexpr std::int32_t kNoSetting = -1;

// The stubs give the same roll and chance on every call, so a test's outcome doesn't depend on how
// often the rule draws. Both values are captured by copy and outlive this function. The other
// callbacks stay unset unless a test assigns them.
SalvageCalls calls_with(std::int32_t roll, std::int32_t chance) {
    SalvageCalls c;
    c.roll = [roll] { return roll; };
    c.chance = [chance] { return chance; };
    return c;
}

// "kind:type:count" of each store item, in order.
std::vector<std::string> items_of(const Store& store) {
    std::vector<std::string> out;
    for (const auto& item : store.items) {
        out.push_back(std::to_string(item->kind()) + ":" + std::to_string(item->type()) + ":" +
                      std::to_string(item->count));
    }
    return out;
}

// Torso and head keep their defaults, so a test that wants the chassis ruled out or made certain
// must change the states itself.
SalvageMech damaged_mech(std::int32_t chassis) {
    SalvageMech m;
    m.is_mech = 1;
    m.chassis_index = chassis;
    m.tech = 1;
    m.leg_state_4 = 1;  // a leg hit: the chassis goes by chance
    return m;
}

// The low 15 bits of the roll are scaled to a percentage that must lie below the chance. At chance
// 1, 327 * 100 / 32768 is about 0.998 and wins, while 328 gives about 1.001 and loses. 32768 masks
// to 0, so it wins.
TEST(SalvageRoll, ChanceBoundsAndShareOfTheRoll) {
    struct Case {
        std::int32_t roll, chance;
        bool won;
    } cases[] = {
        {0, 0, false},      {32767, 0, false},  {0, -5, false},       {32767, 100, true},
        {32767, 150, true}, {0, 1, true},       {328, 1, false},      {327, 1, true},
        {16383, 50, true},  {16384, 50, false}, {32768 + 0, 1, true},  // only the low 15 bits count
    };
    for (const Case& c : cases) {
        EXPECT_EQ(korv3::salvage_roll(c.roll, c.chance), c.won) << c.roll << " " << c.chance;
    }
}

TEST(SalvageMechInto, ChassisByChanceOrParityWhenLegsWereHit) {
    struct Case {
        const char* what;
        std::int32_t roll, chance;
        bool chassis;
    } cases[] = {
        {"chance 0 never", 1, 0, false},
        {"chance 100 always", 32766, 100, true},
        {"no setting, odd roll", 3, kNoSetting, true},
        {"no setting, even roll", 4, kNoSetting, false},
    };
    for (const Case& c : cases) {
        // A fresh store per row, or a chassis won in an earlier row would satisfy find_base here.
        Store store;
        SalvageMech m = damaged_mech(5);
        // The result is 1 even in the rows that yield no chassis: it doesn't tell whether anything
        // was gained.
        EXPECT_EQ(korv3::salvage_mech_into(store, m, calls_with(c.roll, c.chance)), 1) << c.what;
        EXPECT_EQ(store.find_base(5) != nullptr, c.chassis) << c.what;
    }
}

// Each pass has one reason to refuse: first a mech with chassis 7, then chassis 5 with is_mech 0.
// Whole legs, a weapon, 14 heat sinks and a chance of 100 ensure there would otherwise be
// something to take.
TEST(SalvageMechInto, NothingForChassisSevenOrAVehicle) {
    for (const std::uint8_t is_mech : {std::uint8_t{1}, std::uint8_t{0}}) {
        Store store;
        SalvageMech m = damaged_mech(is_mech == 1 ? 7 : 5);
        m.is_mech = is_mech;
        m.leg_state_4 = 0;
        m.has_weapons = 1;
        m.weapons.push_back({1, 4, 0, 0, 1, -1});
        m.heat_sinks = 14;
        EXPECT_EQ(korv3::salvage_mech_into(store, m, calls_with(1, 100)), 0);
        EXPECT_TRUE(store.items.empty());
    }
}

TEST(SalvageMechInto, WholeLegsGiveTheChassisButADeadPilotDoesNot) {
    Store store;
    SalvageMech m = damaged_mech(2);
    m.leg_state_4 = 0;
    // Chance 0 and an even roll would both lose, so the chassis here comes from the whole legs
    // without a draw.
    EXPECT_EQ(korv3::salvage_mech_into(store, m, calls_with(2, 0)), 1);
    EXPECT_NE(store.find_base(2), nullptr);

    Store second;
    // The legs are still whole and the chance is now 100, which leaves the torso state as the one
    // thing that can withhold the chassis.
    m.torso_state = 1;  // torso gone with the head whole: no chassis
    m.head_state = 0;
    korv3::salvage_mech_into(second, m, calls_with(1, 100));
    EXPECT_EQ(second.find_base(2), nullptr);
}

TEST(SalvageWeapons, IndexThirtyTwoAndAbsentWeaponsAreNeverSalvaged) {
    Store store;
    SalvageMech m;
    m.has_weapons = 1;
    m.weapons = {
        {1, 32, 0, 0, 1, -1},  // never
        {1, -1, 0, 0, 1, -1},  // no weapon
        {0, 6, 0, 0, 1, -1},   // not present
        {1, 6, 1, 2, 1, -1},   // its own variant
    };
    // The weapon is taken at chance 0: this function applies no chance itself, unlike
    // salvage_weapons_by_chance.
    EXPECT_EQ(korv3::salvage_weapons(store, m, 1, calls_with(0, 0)), 1);
    EXPECT_EQ(items_of(store), (std::vector<std::string>{"1:6:1"}));
    EXPECT_EQ(store.items[0]->variant, 2);
}

TEST(SalvageWeapons, AmmunitionIsTakenOnceAndGivenBack) {
    Store store;
    SalvageMech m;
    m.has_weapons = 1;
    // The last value is an index into ammo, with -1 for no bin. Bin 1 holds 20 rounds, which
    // become item 2:3:20: the type is the weapon's 3, not the bin number.
    m.weapons = {{1, 3, 0, 0, 0, 1}};
    m.ammo = {0, 20};
    std::vector<std::int32_t> given_back;
    SalvageCalls c = calls_with(0, 0);
    c.give_back = [&](SalvageMech&, std::int32_t bin) { given_back.push_back(bin); };
    korv3::salvage_weapons(store, m, 1, c);
    EXPECT_EQ(items_of(store), (std::vector<std::string>{"1:3:1", "2:3:20"}));
    // The bin must read 0 once its rounds are in the store, otherwise the same 20 could be found
    // again.
    EXPECT_EQ(m.ammo[1], 0);
    EXPECT_EQ(given_back, (std::vector<std::int32_t>{1}));
}

// One variant is allowed per row. The weapon is stored as 2 or 1, whichever passes; when neither
// does, it is left out. A want_variant of -1 marks that empty result.
TEST(SalvageWeapons, AVariantTheWeaponRefusesFallsBackOrSkips) {
    struct Case {
        std::int32_t allowed;  // 0: none, else the one variant allowed
        std::int32_t want_variant;
    } cases[] = {{2, 2}, {1, 1}, {0, -1}};
    for (const Case& c : cases) {
        Store store;
        SalvageMech m;
        m.has_weapons = 1;
        m.weapons = {{1, 9, 0, 0, 1, -1}};
        SalvageCalls calls = calls_with(0, 0);
        calls.allows_variant = [&](std::int32_t, std::int32_t v) { return v == c.allowed; };
        korv3::salvage_weapons(store, m, 1, calls);
        if (c.want_variant < 0) {
            EXPECT_TRUE(store.items.empty());
        } else {
            // ASSERT leaves the test at once, so items[0] is not read from an empty store.
            ASSERT_EQ(store.items.size(), 1U);
            EXPECT_EQ(store.items[0]->variant, c.want_variant);
        }
    }
}

TEST(SalvageWeapons, WithoutAWeaponListItsFlagIsTheAnswer) {
    Store store;
    SalvageMech m;
    m.has_weapons = 0;
    EXPECT_EQ(korv3::salvage_weapons(store, m, 1, calls_with(0, 0)), 0);
}

// The weapons stand or fall together: the expected counts are 0 or 2, with the unset chance
// decided by parity as for the chassis.
TEST(SalvageWeaponsByChance, OneRollForAllWeapons) {
    struct Case {
        std::int32_t roll, chance;
        std::size_t items;
    } cases[] = {{1, 0, 0}, {1, 100, 2}, {3, kNoSetting, 2}, {4, kNoSetting, 0}};
    for (const Case& c : cases) {
        Store store;
        SalvageMech m;
        m.has_weapons = 1;
        m.weapons = {{1, 1, 0, 0, 1, -1}, {1, 2, 0, 0, 1, -1}};
        korv3::salvage_weapons_by_chance(store, m, calls_with(c.roll, c.chance));
        EXPECT_EQ(store.items.size(), c.items) << c.roll << " " << c.chance;
    }
}

TEST(SalvageMechInto, AddOnsByPartSlotAndHeatSinksAboveTen) {
    korv3::MechConfig config(1, "lance");
    struct AddOn {
        // Type 20 is lost with destroyed part 3, while 21 survives in part 4, which is in state 1.
        // Slots 16 and -1 name no destroyed part and are kept. Types 9 and 10 are skipped although
        // part 4 would allow them.
        std::int32_t type, slot;
    } add_ons[] = {{20, 3}, {21, 4}, {22, 16}, {23, -1}, {9, 4}, {10, 4}};
    for (const AddOn& a : add_ons) {
        auto item = korv3::make_item(3);
        item->set_type(a.type);
        item->location_index = a.slot;
        item->count = 1;
        config.items.push_back(std::move(item));
    }
    Store store;
    SalvageMech m = damaged_mech(1);
    m.torso_state = 1;
    m.head_state = 0;  // no chassis: the list holds only add-ons and heat sinks
    // The mech holds a plain pointer to config, which must stay alive through the salvage call.
    m.config = &config;
    m.part_states[3] = 2;  // destroyed
    m.part_states[4] = 1;
    m.heat_sinks = 12;
    m.heat_sink_kind = 1;
    m.heat_sink_tech = 2;
    korv3::salvage_mech_into(store, m, calls_with(0, 0));
    // 12 heat sinks less 10 leave 2, stored last as 3:10:2. The add-on of type 10 adds nothing to
    // that count.
    EXPECT_EQ(items_of(store), (std::vector<std::string>{"3:21:1", "3:22:1", "3:23:1", "3:10:2"}));
}

TEST(SalvageList, WholeSplitsBySideAndOtherwiseOnlyTheOtherSideGoes) {
    auto entry = [](std::uint8_t present, std::uint8_t other, std::uint32_t mask, std::int32_t chassis) {
        korv3::SalvageEntry e;
        e.present = present;
        e.other_side = other;
        e.side_mask = mask;
        e.mech.is_mech = 1;
        e.mech.chassis_index = chassis;
        return e;
    };
    for (const bool whole : {true, false}) {
        // The side argument 2 is matched as a bit of side_mask, not as a bit number: mask 2
        // matches, while mask 4 does not. The first entry goes to the other store despite its mask
        // of 0, and the last is not present, so it yields nothing.
        std::vector<korv3::SalvageEntry> list = {entry(1, 1, 0, 1), entry(1, 0, 2, 2), entry(1, 0, 4, 3),
                                                 entry(0, 1, 2, 4)};
        Store own, other;
        korv3::salvage_list(own, other, list, 2, whole, calls_with(0, 0));
        EXPECT_NE(other.find_base(1), nullptr);
        // The side's own wreck is kept only when whole is set; the other side's share is the same
        // in both passes.
        EXPECT_EQ(own.find_base(2) != nullptr, whole);
        EXPECT_EQ(own.find_base(3), nullptr);
        EXPECT_EQ(other.find_base(4), nullptr);
    }
}

TEST(SalvageKillCredit, AVehicleGivesOnlyItsWeaponsAndAMechTheFullRule) {
    // The describers are shared state reached by reference, so they are saved here and put back at
    // the end. An ASSERT in between could return early and leave the stubs in place for later
    // tests.
    const korv3::SalvageDescribers saved = korv3::salvage_describers();
    korv3::salvage_describers().describe_weapons = [](void*, SalvageMech& m) {
        // The vehicle path fills in is_mech 0 and tech 3 before it asks for the weapons.
        EXPECT_EQ(m.is_mech, 0);
        EXPECT_EQ(m.tech, 3);
        m.has_weapons = 1;
        m.weapons = {{1, 5, 0, 0, 1, -1}};
        return true;
    };
    korv3::salvage_describers().describe_mech = [](void*, SalvageMech& m) {
        m.is_mech = 1;
        m.chassis_index = 4;
        return true;
    };
    // Only the address matters: it gives a non-null pointer, and the stubs ignore what it points
    // to.
    int vehicle = 0;
    Store from_vehicle;
    korv3::salvage_vehicle_to(from_vehicle, &vehicle, calls_with(1, 100));
    EXPECT_EQ(items_of(from_vehicle), (std::vector<std::string>{"1:5:1"}));
    Store from_mech;
    korv3::salvage_mech_to(from_mech, &vehicle, calls_with(1, 100));
    EXPECT_NE(from_mech.find_base(4), nullptr);
    // One store serves two cases that must add nothing: a null mech while the describers are set,
    // then a valid pointer after they are cleared.
    Store none;
    korv3::salvage_mech_to(none, nullptr, calls_with(1, 100));
    korv3::salvage_describers() = korv3::SalvageDescribers{};
    korv3::salvage_vehicle_to(none, &vehicle, calls_with(1, 100));
    EXPECT_TRUE(none.items.empty());
    korv3::salvage_describers() = saved;
}

}  // namespace
