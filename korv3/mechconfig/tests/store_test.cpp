// The item store: counts, sameness, removal, filling, and copying a
// configuration against a store.

#include "korv3/mechconfig/store.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "draxel/switches/switches.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"

namespace {

// Every test runs against the invented tables, so the type numbers and totals below hold for those
// tables only. The tables, the mod rows and the switches are shared by the whole process, which is
// why TearDown clears what a test may have added.
class Stores : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::set_stock_tables(&kv3test::invented_stock_tables());
        // TearDown does not put this switch back. Setting it before each test is what keeps a test
        // that flips it, such as FillAll, from changing the next one.
        korv3::switches().small_fixes = 1;
    }
    void TearDown() override {
        korv3::clear_mod_mechs();
        korv3::clear_mod_weapons();
        korv3::set_stock_tables(nullptr);
    }
};

TEST_F(Stores, AddAndRemoveCounts) {
    korv3::Store s;
    korv3::ConfigItem* ammo = s.add_ammo(4, 3);
    korv3::AmmoItem probe;
    probe.set_type(4);
    // Adding -5 to the 3 held would give -2. The count stops at 0 and the entry stays in the list,
    // so count(), which counts entries and not units, is still 1.
    EXPECT_EQ(s.add_copy(&probe, -5), ammo);
    EXPECT_EQ(ammo->count, 0);
    EXPECT_EQ(s.count(), 1);

    struct Case {
        int have, remove;
        bool answer;
        int left;  // -1: taken out
    };
    // The answer is true only when the entry leaves the store, not whenever something was taken: 3
    // less 2 leaves 1 and answers false. Removing 5 of 3 takes the entry out, and 0 or -1 changes
    // nothing.
    const Case cases[] = {
        {3, 3, true, -1}, {3, 2, false, 1}, {3, 5, true, -1}, {3, 0, false, 3}, {3, -1, false, 3}};
    for (const Case& c : cases) {
        korv3::Store t;
        t.add_weapon(6, 2);
        korv3::ConfigItem* w = t.items[0].get();
        w->count = c.have;
        korv3::WeaponItem same;
        same.set_type(6);
        same.variant = 2;
        EXPECT_EQ(t.remove_count(&same, c.remove), c.answer) << c.have << " " << c.remove;
        if (c.left < 0) {
            EXPECT_EQ(t.count(), 0);
        } else {
            EXPECT_EQ(t.items[0]->count, c.left);
        }
        // Same type but the other side, so it is not the same item. The rows that leave the entry
        // in place prove this; in the others the store is already empty.
        same.variant = 1;
        EXPECT_FALSE(t.remove_count(&same, 1));
    }
    EXPECT_FALSE(s.remove_count(nullptr, 1));
}

TEST_F(Stores, AddOneKindsAndTheirLocations) {
    korv3::Store s;
    // 19 is a gap in the mech numbers and -1 lies below them. Both give null and leave no entry
    // behind.
    EXPECT_EQ(s.add_base(19), nullptr);
    EXPECT_EQ(s.add_base(-1), nullptr);
    EXPECT_EQ(s.count(), 0);
    korv3::ConfigItem* base = s.add_base(3);
    EXPECT_EQ(s.add_base(3), base);
    EXPECT_EQ(base->count, 2);
    EXPECT_EQ(s.find_base(3), base);
    korv3::ConfigItem* weapon = s.add_weapon(5, 1);
    // A stale location is planted so that the next add shows what merging does to it: add_weapon
    // resets it to -1, while add_copy further down sets it to 0.
    weapon->location_index = 4;
    s.add_weapon(5, 1);
    EXPECT_EQ(weapon->count, 2);
    EXPECT_EQ(weapon->location_index, -1);
    EXPECT_NE(s.add_weapon(5, 2), weapon);
    weapon->location_index = 4;
    // The sample passed in is the store's own entry, so add_copy has to cope with its argument
    // being the very item it changes.
    EXPECT_EQ(s.add_copy(weapon, 1), weapon);
    EXPECT_EQ(weapon->location_index, 0);
    korv3::ConfigItem* engine = s.add_engine(40, 1);
    EXPECT_EQ(s.add_engine(40, 1), engine);
    EXPECT_EQ(engine->count, 2);
    // Equipment 1 is kept with variant 3 whichever side is asked for. Adding it for side 2 and
    // then for side 1 therefore meets in one entry, 4 + 2 = 6.
    korv3::ConfigItem* armour = s.add_equipment(1, 2, 4);
    EXPECT_EQ(armour->variant, 3);
    EXPECT_EQ(s.add_equipment(1, 1, 2), armour);
    EXPECT_EQ(armour->count, 6);
    // The base was added twice, so the first removal leaves a count of 1 and only the second takes
    // the entry out.
    s.remove_base(3);
    s.remove_base(3);
    EXPECT_EQ(s.find_base(3), nullptr);
}

TEST_F(Stores, CountsWrapAtTheTopAndSumInSixtyFourBits) {
    korv3::Store s;
    // One more than INT_MAX does not fit in the 32-bit count. The result expected is 0, never a
    // negative count, and the entry is still returned.
    s.add_base(2)->count = INT_MAX;
    EXPECT_EQ(s.add_base(2)->count, 0);
    s.add_weapon(1, 2)->count = INT_MAX;
    EXPECT_EQ(s.add_weapon(1, 2)->count, 0);
    s.add_ammo(1, INT_MAX);
    EXPECT_EQ(s.add_ammo(1, 1)->count, 0);
    korv3::BaseItem base;
    base.set_type(2);
    // The base stands at 0 after the overflow above, so INT_MAX fits exactly here. Adding it again
    // overflows and gives 0 once more.
    EXPECT_EQ(s.add_copy(&base, INT_MAX)->count, INT_MAX);
    EXPECT_EQ(s.add_copy(&base, INT_MAX)->count, 0);

    korv3::Store t;
    // The two sides of equipment 4 stay separate entries. A probe with variant 3 has the bits of
    // both 1 and 2, so count_of adds them up: 4294967294, too much for 32 bits, hence the 2LL in
    // the expected value.
    t.add_equipment(4, 1, INT_MAX);
    t.add_equipment(4, 2, INT_MAX);
    EXPECT_EQ(t.count(), 2);
    korv3::EquipmentItem either;
    either.set_type(4);
    either.variant = 3;
    EXPECT_EQ(t.count_of(&either), 2LL * INT_MAX);
    EXPECT_EQ(t.count_of(nullptr), 0);
}

TEST_F(Stores, UnlimitedItemsAreNeverUsedUp) {
    korv3::Store s;
    s.fill_all();
    korv3::BaseItem base;
    base.set_type(3);
    // Nothing leaves an unlimited store, so the answer is false, as for any removal that does not
    // take the entry out, and the count stays 1.
    EXPECT_FALSE(s.remove_count(&base, 1));
    EXPECT_EQ(s.find_base(3)->count, 1);
    korv3::Store& salvage = korv3::salvage_store();
    EXPECT_TRUE(salvage.unlimited);
    EXPECT_EQ(&salvage, &korv3::salvage_store());
}

TEST_F(Stores, FillAll) {
    korv3::ModMechRow mech;
    std::string error;
    ASSERT_TRUE(korv3::mech_row_parse("modmech tech=any mass=20 class=light", mech, error));
    ASSERT_TRUE(korv3::add_mod_mech(mech, error));
    // Both settings of the switch are tried because it decides whether one more weapon is filled
    // in. The mod mech added above takes number 20, after the gap at 19.
    for (bool fixes : {false, true}) {
        korv3::switches().small_fixes = fixes ? 1 : 0;
        korv3::Store s;
        // Base 7 is put in by hand and must be gone afterwards: fill_all starts from an empty list
        // and does not offer base 7 itself.
        s.add_base(7);
        s.fill_all();
        EXPECT_TRUE(s.unlimited);
        int bases = 0, weapons = 0, ammo = 0, armour = 0, equipment = 0;
        for (const auto& it : s.items) {
            EXPECT_EQ(it->count, 1);
            EXPECT_TRUE(it->unlimited);
            switch (it->kind()) {
                case 0:
                    EXPECT_NE(it->type(), 7);
                    EXPECT_NE(it->type(), 19);
                    ++bases;
                    break;
                case 1:
                    ++weapons;
                    break;
                case 2:
                    ++ammo;
                    break;
                case 3:
                    ++equipment;
                    if (it->type() == 1) {
                        ++armour;
                        EXPECT_EQ(it->variant, 3);
                    }
                    break;
                default:
                    ADD_FAILURE();
            }
        }
        EXPECT_EQ(bases, 19);  // 0-18 without 7, and 20
        EXPECT_EQ(armour, 1);
        // Weapons by side: masks 2, 1, 3 count 1, 1 and 2 items; 32 has none.
        EXPECT_EQ(weapons, fixes ? 56 : 55);
        EXPECT_EQ(ammo, 25);
        // Equipment: index 1 once, 4, 6 and 7 sphere only, the other 11 both sides.
        EXPECT_EQ(equipment, 1 + 3 + 22);
        // The sphere variant comes before the clan one.
        for (std::size_t i = 0; i + 1 < s.items.size(); ++i) {
            // Neighbours of one type are the two sides of the same weapon. The loop bound is
            // written i + 1 < size because size() - 1 would wrap round on an empty list.
            if (s.items[i]->kind() == 1 && s.items[i + 1]->kind() == 1 &&
                s.items[i]->type() == s.items[i + 1]->type()) {
                EXPECT_EQ(s.items[i]->variant, 2);
                EXPECT_EQ(s.items[i + 1]->variant, 1);
            }
        }
    }
}

TEST_F(Stores, HasItems) {
    korv3::Store s;
    s.add_base(3);
    s.add_ammo(2, 3);
    // The second argument of has_items is added to what the store holds, the third is what must be
    // covered. The store's 3 alone fall short of 5, but 3 + 2 lent are just enough.
    korv3::ItemList need, lent;
    need.push_back(korv3::make_item(2));
    need[0]->set_type(2);
    need[0]->count = 5;
    lent.push_back(korv3::make_item(2));
    lent[0]->set_type(2);
    lent[0]->count = 2;
    EXPECT_TRUE(s.has_items(3, nullptr, nullptr));
    EXPECT_TRUE(s.has_items(3, &need, &need));
    EXPECT_FALSE(s.has_items(3, nullptr, &need));
    EXPECT_TRUE(s.has_items(3, &lent, &need));
    // The ammunition would do, but no base 4 is held. A chassis of -1, as in the next call, asks
    // for no base at all.
    EXPECT_FALSE(s.has_items(4, &lent, &need));
    EXPECT_TRUE(s.has_items(-1, &lent, &need));
    korv3::Store all;
    all.fill_all();
    // fill_all leaves base 7 out and gives each entry a count of 1, yet the answer is true: an
    // unlimited store is not held to its entries.
    EXPECT_TRUE(all.has_items(7, nullptr, &need));
}

TEST_F(Stores, AddAllAndReplace) {
    korv3::Store a, b;
    a.add_ammo(2, 3);
    b.add_ammo(2, 4);
    b.add_base(5);
    a.add_all(b);
    EXPECT_EQ(a.count(), 2);
    EXPECT_EQ(a.items[0]->count, 7);
    a.replace_with(b);
    EXPECT_EQ(a.items[0]->count, 4);
    // Replacing a store with itself must not clear the list before copying from it.
    a.replace_with(a);
    EXPECT_EQ(a.count(), 2);
    // Here the list is read and added to at once. Each entry merges into itself, 4 + 4 = 8, and no
    // new entries appear.
    a.add_all(a);
    EXPECT_EQ(a.items[0]->count, 8);
    a.clear();
    EXPECT_EQ(a.count(), 0);
}

// A weapon on several mounts is several entries of the configuration: the
// store must hold their sum, and a copy taken against it never holds more
// than the store gave. Before, each entry was held against the whole store
// alone, so that entries of 1 and 3 passed a store of 3 and the copy kept 4.
TEST_F(Stores, ACopysEntriesAlikeShareWhatTheStoreHolds) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> entries;  // the configuration's entries of one weapon
        std::int32_t held;                  // the store's count of it
        std::vector<std::int32_t> kept;     // the copy's entries after the cut
    };
    const Case cases[] = {
        {"enough for all", {1, 3}, 4, {1, 3}},
        {"one short: the last entry is cut", {1, 3}, 3, {1, 2}},
        {"the first entry takes it all", {3, 1}, 3, {3}},
        {"none held", {2, 2}, 0, {}},
        {"three of one each against two", {1, 1, 1}, 2, {1, 1}},
    };
    // Entries are served in order, each from what the earlier ones left. With entries 1 and 3
    // against 3 held, the first takes 1 and the second is cut to the remaining 2. An entry that
    // finds nothing left is dropped, not kept with a count of 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        korv3::MechConfig config(3, "stock");
        korv3::WeaponItem w;
        w.set_type(21);
        w.variant = 2;
        std::int32_t mount = 0;
        // Each entry gets its own mount and stays separate in the configuration, where a store
        // would merge 1 and 3 into 4.
        for (const std::int32_t n : c.entries) config.add_copy(&w, n)->location_index = ++mount;
        korv3::Store s;
        // With nothing held the store gets no entry at all, rather than one with a count of 0.
        if (c.held > 0) s.add_copy(&w, c.held);
        auto copy = korv3::config_copy_store("mine", config, &s, true);
        ASSERT_NE(copy, nullptr);
        std::vector<std::int32_t> kept;
        std::int32_t total = 0;
        for (const auto& it : copy->items) {
            kept.push_back(it->count);
            total += it->count;
        }
        EXPECT_EQ(kept, c.kept);
        // What the copy holds came out of the store, no more.
        EXPECT_EQ(s.count_of(&w), c.held - total);
    }
}

TEST_F(Stores, CopyingAConfigurationAgainstAStore) {
    korv3::MechConfig c(3, "stock");
    korv3::WeaponItem w;
    w.set_type(4);
    w.variant = 1;
    c.add_copy(&w, 1)->location_index = 2;
    c.add_copy(&w, 1)->location_index = 3;
    c.add_ammo(2, 2)->location_index = 1;
    c.add_equipment(9, 1, 2);
    c.add_equipment(12, 2, 1);
    c.heat_sink_tech = 2;

    korv3::Store s;
    s.add_weapon(4, 1);
    s.add_ammo(2, 1);
    s.add_equipment(9, 1, 5);
    auto copy = korv3::config_copy_store("mine", c, &s, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "mine");
    // The copy is marked changed because it lost something against the original; the copy from the
    // unlimited store below is not.
    EXPECT_TRUE(copy->changed);
    // The two weapon items share the store's one: the first keeps it, the
    // second goes (before, each found the one, and the copy had two of what
    // the store gave one); the ammunition is cut to 1, the sprint booster
    // (none in store) goes.
    int weapons = 0, sinks = 0;
    for (const auto& it : copy->items) {
        if (it->kind() == 1) ++weapons;
        if (it->kind() == 2) {
            EXPECT_EQ(it->count, 1);
        }
        if (it->kind() == 3) {
            EXPECT_EQ(it->type(), 9);
            // This counts entries, not units: the two of equipment 9 are expected as two entries
            // in the copy.
            ++sinks;
        }
    }
    EXPECT_EQ(weapons, 1);
    EXPECT_EQ(sinks, 2);
    EXPECT_EQ(copy->heat_sinks, 12);
    EXPECT_EQ(copy->heat_sink_tech, 2);
    // Taken: the weapon, the ammunition and two heat sinks.
    EXPECT_EQ(s.count(), 1);
    // The weapon and the ammunition were used up and their entries left the store, so equipment 9
    // has moved to the front with 5 - 2 = 3.
    EXPECT_EQ(s.items[0]->type(), 9);
    EXPECT_EQ(s.items[0]->count, 3);

    korv3::Store all;
    all.fill_all();
    auto whole = korv3::config_copy_store("whole", c, &all, true);
    EXPECT_EQ(whole->items.size(), c.items.size());
    EXPECT_FALSE(whole->changed);
    // A null store means no limit: every entry is copied.
    auto none = korv3::config_copy_store("none", c, nullptr, true);
    EXPECT_EQ(none->items.size(), c.items.size());
}

}  // namespace
