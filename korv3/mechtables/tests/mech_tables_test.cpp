// The index spaces, the stock and mod rows, the row parsers' sentences and the
// lab's structure and armour numbers, over an invented stock table.

#include "korv3/mechtables/mech_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draxel/qreader/key_observer.h"
#include "draxel/switches/switches.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "testing/testing.h"

namespace {

// Stock tables, mod rows and the switches are process-wide state, so the fixture gives each test
// the same start: invented stock table installed, no mod rows, small_fixes at 1. A row left by an
// earlier test would shift the indices the next one expects.
class MechTables : public ::testing::Test {
protected:
    // The tables are handed over by pointer. The invented one is a function-local static, so it
    // stays alive for all the tests.
    void SetUp() override {
        korv3::set_stock_tables(&kv3test::invented_stock_tables());
        korv3::clear_mod_mechs();
        korv3::clear_mod_weapons();
        korv3::switches().small_fixes = 1;
    }
    // Puts small_fixes back to 1 because a test may end with it at 0, and leaves no stock table
    // installed for tests outside this fixture.
    void TearDown() override {
        korv3::clear_mod_mechs();
        korv3::clear_mod_weapons();
        korv3::set_stock_tables(nullptr);
        korv3::switches().small_fixes = 1;
    }

    // Parses the row text and registers the result. The index follows from call order: after a
    // clear, the first mech gets 20 and the second 21. A failed ASSERT here returns from this
    // helper only, so the calling test carries on.
    static void add_mech(const char* value) {
        korv3::ModMechRow row;
        std::string error;
        ASSERT_TRUE(korv3::mech_row_parse(value, row, error)) << error;
        ASSERT_TRUE(korv3::add_mod_mech(row, error)) << error;
    }
    // Same two steps for weapons, where the first registered row gets index 38.
    static void add_weapon(const char* value) {
        korv3::ModWeaponRow row;
        std::string error;
        ASSERT_TRUE(korv3::weapon_row_parse(value, row, error)) << error;
        ASSERT_TRUE(korv3::add_mod_weapon(row, error)) << error;
    }
};

TEST_F(MechTables, IndexSpacesWithoutMods) {
    // Without mods the count covers just the stock mechs 0 to 18. Index 19 is the reserved
    // "notmech" slot and is not counted.
    EXPECT_EQ(korv3::mech_count(), 19);
    EXPECT_STREQ(korv3::mech_key(0), "anvil");
    EXPECT_STREQ(korv3::mech_key(18), "saber");
    EXPECT_STREQ(korv3::mech_key(19), "notmech");
    EXPECT_STREQ(korv3::mech_key(-1), "notmech");
    // An invalid index gets harmless fallbacks instead of an error: text id -1, tech 3, class 0
    // and 10 tons.
    EXPECT_EQ(korv3::mech_text_id(19), -1);
    EXPECT_EQ(korv3::mech_text_id(5), 3463);
    EXPECT_EQ(korv3::mech_tech(19), 3);
    EXPECT_EQ(korv3::mech_class(19), 0);
    EXPECT_FLOAT_EQ(korv3::mech_mass(19), 10.0f);
    // The invented table sets mass to 20 + 5 * index, so mech 11 weighs 20 + 55 = 75 tons.
    EXPECT_FLOAT_EQ(korv3::mech_mass(11), 75.0f);
    // Key lookup ignores case. The placeholder key does not map back to 19, so a key read from an
    // invalid index can't be looked up again.
    EXPECT_EQ(korv3::mech_index("GARNET"), 6);
    EXPECT_EQ(korv3::mech_index("notmech"), -1);

    // With the switch off, slot 37 is closed: the count falls to 37, its key reads "noweapon" and
    // lookup misses it, although the table still holds "pcannon" there.
    korv3::switches().small_fixes = 0;
    EXPECT_EQ(korv3::weapon_count(), 37);
    EXPECT_STREQ(korv3::weapon_key(37), "noweapon");
    EXPECT_EQ(korv3::weapon_index("pcannon"), -1);
    EXPECT_FALSE(korv3::weapon_uses_ammo(37));
    EXPECT_EQ(korv3::weapon_text_id(37), -1);
    // Unlike weapon_index, this check recognises the key even while the slot is closed.
    EXPECT_TRUE(korv3::is_weapon_key("PCANNON"));
    korv3::switches().small_fixes = 1;
    EXPECT_EQ(korv3::weapon_count(), 38);
    EXPECT_STREQ(korv3::weapon_key(37), "pcannon");
    EXPECT_EQ(korv3::weapon_index("PCannon"), 37);
    EXPECT_EQ(korv3::weapon_text_id(37), 765);
    EXPECT_EQ(korv3::weapon_index("noweapon"), -1);
    EXPECT_EQ(korv3::weapon_index(""), -1);
}

// The invented table gives weapons nothing but a key, so the ammo, sound, text and tech answers
// checked here depend on the index alone.
TEST_F(MechTables, StockWeaponValues) {
    struct Case {
        int index;
        bool ammo;
        int sound;
        int text;
        bool clan;
        bool sphere;
    };
    // In these rows the text id is index + 727 up to 22 (22 gives 749) and index + 728 from 23 on
    // (23 gives 751). Index 15 breaks the run with 230.
    const Case cases[] = {
        {0, true, 1, 727, false, true},     {4, false, 2, 731, true, false},
        {9, true, 4, 736, true, true},      {15, true, 0, 230, true, true},
        {22, true, 9, 749, true, true},     {23, false, 11, 751, true, true},
        {32, false, 14, 760, false, false}, {36, true, 1, 764, true, false},
        {37, false, 10, 765, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(korv3::weapon_uses_ammo(c.index), c.ammo);
        EXPECT_EQ(korv3::weapon_sound_class(c.index), c.sound);
        EXPECT_EQ(korv3::weapon_text_id(c.index), c.text);
        // The second argument is a tech mask: 1 is clan, 2 is sphere, and 3 is both.
        EXPECT_EQ(korv3::weapon_for_tech(c.index, 1), c.clan);
        EXPECT_EQ(korv3::weapon_for_tech(c.index, 2), c.sphere);
    }
    // The total guards the indices the table above doesn't list. The loop reaches 37, which is
    // open because SetUp turned the switch on.
    int with_ammo = 0;
    for (int i = 0; i < 38; ++i) with_ammo += korv3::weapon_uses_ammo(i) ? 1 : 0;
    EXPECT_EQ(with_ammo, 25);
}

TEST_F(MechTables, DoneWhenRowsRegisterBehindTheStockRanges) {
    add_mech("Stalker tech=clan mass=60 class=heavy");
    // The title comes last because it takes the rest of the line, spaces included.
    add_mech("walker tech=sphere mass=35 class=light model=anvil title=Long Walker");
    add_weapon("laserx ammo=no tech=any");
    add_weapon("railx ammo=yes tech=clan title=Rail gun");
    add_weapon("dart ammo=yes tech=none");
    // 19 stock mechs, the reserved slot 19 and two mods make 22. Once a mod exists the count
    // includes the invalid slot, so a loop up to mech_count() needs mech_valid().
    EXPECT_EQ(korv3::mech_count(), 22);
    EXPECT_EQ(korv3::mech_index("stalker"), 20);
    EXPECT_EQ(korv3::mech_index("WALKER"), 21);
    EXPECT_STREQ(korv3::mech_key(20), "Stalker");
    // A row without model= or title= uses its key for both, in the spelling it was written with.
    EXPECT_STREQ(korv3::mech_model_key(20), "Stalker");
    EXPECT_STREQ(korv3::mech_model_key(21), "anvil");
    EXPECT_STREQ(korv3::mod_mech_title(21), "Long Walker");
    EXPECT_STREQ(korv3::mod_mech_title(20), "Stalker");
    // Stock mechs have no mod title, so the answer is null and a caller must check before using
    // it.
    EXPECT_EQ(korv3::mod_mech_title(3), nullptr);
    EXPECT_STREQ(korv3::mech_key(19), "notmech");
    EXPECT_FALSE(korv3::mech_valid(19));
    EXPECT_FLOAT_EQ(korv3::mech_mass(21), 35.0f);
    EXPECT_EQ(korv3::mech_class(20), 2);
    EXPECT_EQ(korv3::mech_tech(21), 2);
    EXPECT_EQ(korv3::mech_text_id(20), -1);

    // 38 stock slots plus three mods. Weapons have no reserved slot between the ranges, so mods
    // start at 38.
    EXPECT_EQ(korv3::weapon_count(), 41);
    EXPECT_EQ(korv3::weapon_index("laserx"), 38);
    EXPECT_EQ(korv3::weapon_index("RAILX"), 39);
    EXPECT_EQ(korv3::weapon_index("dart"), 40);
    EXPECT_STREQ(korv3::mod_weapon_title(39), "Rail gun");
    EXPECT_TRUE(korv3::weapon_uses_ammo(39));
    // tech=none matches no mask, not even 3.
    EXPECT_FALSE(korv3::weapon_for_tech(40, 3));
    EXPECT_TRUE(korv3::weapon_for_tech(39, 1));
    EXPECT_EQ(korv3::weapon_sound_class(38), 0);
    EXPECT_EQ(korv3::weapon_text_id(38), -1);

    // With mods the particle cannon's slot exists but opens only with the switch.
    korv3::switches().small_fixes = 0;
    // The count stays at 41 with the switch off, because the mod weapons behind slot 37 must keep
    // their indices: railx is still 39.
    EXPECT_EQ(korv3::weapon_count(), 41);
    EXPECT_STREQ(korv3::weapon_key(37), "noweapon");
    EXPECT_EQ(korv3::weapon_index("railx"), 39);
}

// Parsing looks at one row alone and accepts these. The clash with stock or mod keys is found at
// registration, ignoring case.
TEST_F(MechTables, RegistrationRefusesKeysAlreadyPresent) {
    add_mech("stalker tech=clan mass=60 class=heavy");
    struct Case {
        bool mech;
        const char* value;
        const char* error;
    };
    // The sentence repeats the key as the refused row spells it, not as the existing entry does:
    // "Cobra", though the stock key is "cobra".
    const Case cases[] = {
        {true, "STALKER tech=clan mass=60 class=heavy", "there is a mech STALKER already"},
        {true, "Cobra tech=clan mass=60 class=heavy", "there is a mech Cobra already"},
        {false, "Gun3 ammo=no tech=any", "there is a weapon Gun3 already"},
        {false, "pcannon ammo=no tech=any", "there is a weapon pcannon already"},
    };
    // Both switch states matter for pcannon. Were it accepted while slot 37 is closed, opening the
    // slot would leave two weapons with one key.
    for (bool fixes : {true, false}) {
        korv3::switches().small_fixes = fixes ? 1 : 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.value);
            std::string error;
            if (c.mech) {
                korv3::ModMechRow row;
                ASSERT_TRUE(korv3::mech_row_parse(c.value, row, error));
                EXPECT_FALSE(korv3::add_mod_mech(row, error));
            } else {
                korv3::ModWeaponRow row;
                ASSERT_TRUE(korv3::weapon_row_parse(c.value, row, error));
                EXPECT_FALSE(korv3::add_mod_weapon(row, error));
            }
            EXPECT_EQ(error, c.error);
        }
    }
    // No mod weapon was added, so the count of 38 below needs slot 37 open.
    korv3::switches().small_fixes = 1;
    // 19 stock, the reserved slot and stalker make 21, so the refused rows left nothing behind.
    EXPECT_EQ(korv3::mech_count(), 21);
    EXPECT_EQ(korv3::weapon_count(), 38);
}

TEST_F(MechTables, MechRowSentences) {
    // The two lengths sit on either side of the limit: 40 characters pass, 41 fail.
    const std::string k40(40, 'k'), k41(41, 'k');
    struct Case {
        std::string value;
        const char* error;  // null: valid
    };
    // Unknown words are reported while reading, before missing values: "m heavy" complains of
    // heavy, not of tech=. Keys and values are case-sensitive, and a missing value gets the same
    // sentence as a bad one. Mass 72 is in range but no multiple of 5, while 50t passes because
    // the number is read up to the t.
    const std::vector<Case> cases = {
        {"m tech=clan mass=50 class=light", nullptr},
        {"MyMech_2-b tech=any mass=100 class=assault", nullptr},
        {k40 + " tech=clan mass=10 class=light", nullptr},
        {k41 + " tech=clan mass=10 class=light", "the name is longer than 40"},
        {"", "no name"},
        {"a=b tech=clan mass=50 class=light", "no name"},
        {"m heavy", "unknown key heavy"},
        {"m tech=clan Mass=50", "unknown key Mass"},
        {"bad.key tech=clan mass=50 class=light",
         "the name bad.key has a character other than a-z, 0-9, _ and -"},
        {"m tech=Clan mass=50 class=light", "tech= must be clan, sphere or any"},
        {"m mass=50 class=light", "tech= must be clan, sphere or any"},
        {"m tech=clan class=light", "mass= must be 10 to 100 tons in steps of 5"},
        {"m tech=clan mass=72 class=light", "mass= must be 10 to 100 tons in steps of 5"},
        {"m tech=clan mass=heavy class=light", "mass= must be 10 to 100 tons in steps of 5"},
        {"m tech=clan mass=105 class=light", "mass= must be 10 to 100 tons in steps of 5"},
        {"m tech=clan mass=5 class=light", "mass= must be 10 to 100 tons in steps of 5"},
        {"m tech=clan mass=50t class=light", nullptr},
        {"m tech=clan mass=50 class=huge", "class= must be light, medium, heavy or assault"},
        {"m tech=clan mass=50 class=light model=" + k41, "model= is longer than 40"},
        {"m tech=clan mass=50 class=light model=a/b",
         "model= a/b has a character other than a-z, 0-9, _ and -"},
        // A title swallows the later words, so the class below is never read.
        {"m tech=clan mass=50 title=Big one class=light", "class= must be light, medium, heavy or assault"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A fresh row and error for each case, so no value from an earlier case can fill in for a
        // missing one.
        korv3::ModMechRow row;
        std::string error;
        const bool ok = korv3::mech_row_parse(c.value, row, error);
        // The case number comes from the address of c, which works only while c is a reference
        // into the vector. The leading m or w tells mech seeds from weapon seeds in the shared
        // set.
        kv3test::save_seed("fuzz_mod_rows", "mech_" + std::to_string(&c - cases.data()), "m" + c.value);
        if (c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.error);
        } else {
            EXPECT_TRUE(ok) << error;
        }
    }
}

TEST_F(MechTables, MechRowValues) {
    korv3::ModMechRow row;
    std::string error;
    // When a key is repeated the last one wins, so tech ends as 1 (clan). The title keeps its
    // inner and trailing spaces.
    ASSERT_TRUE(korv3::mech_row_parse("walker tech=sphere tech=clan mass=45 class=medium title=The  walker  ",
                                      row, error));
    EXPECT_EQ(row.key, "walker");
    EXPECT_EQ(row.model, "walker");
    EXPECT_EQ(row.title, "The  walker  ");
    EXPECT_EQ(row.tech, 1);
    EXPECT_EQ(row.mass, 45);
    EXPECT_EQ(row.klass, 1);
    // Tabs separate words as spaces do, and a leading one is skipped. The row is reused on purpose
    // of the check: the empty title= must replace the old title with the key.
    ASSERT_TRUE(korv3::mech_row_parse("\twalker\ttech=any mass=10 class=assault title=", row, error));
    EXPECT_EQ(row.title, "walker");
    // any is 3, the clan and sphere bits together.
    EXPECT_EQ(row.tech, 3);
    EXPECT_EQ(row.klass, 3);
}

TEST_F(MechTables, WeaponRowSentences) {
    const std::string k31(31, 'w'), k32(32, 'w');
    struct Case {
        std::string value;
        const char* error;
    };
    // Weapon names stop at 31 characters, not 40, and tech=none is allowed here. In the "title=A B
    // tech=clan" row the title swallows the tech word, so tech counts as missing.
    const std::vector<Case> cases = {
        {"w ammo=yes tech=none", nullptr},
        {k31 + " ammo=no tech=any", nullptr},
        {k32 + " ammo=no tech=any", "the name is longer than 31"},
        {"w tech=clan", "ammo= must be yes or no"},
        {"w ammo=Yes tech=clan", "ammo= must be yes or no"},
        {"w ammo=no", "tech= must be clan, sphere, any or none"},
        {"w ammo=no tech=both", "tech= must be clan, sphere, any or none"},
        {"w ammo=no tech=any mass=5", "unknown key mass"},
        {"w ammo=no title=A B tech=clan", "tech= must be clan, sphere, any or none"},
        {"w$ ammo=no tech=any", "the name w$ has a character other than a-z, 0-9, _ and -"},
        {"=w ammo=no tech=any", "no name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        korv3::ModWeaponRow row;
        std::string error;
        const bool ok = korv3::weapon_row_parse(c.value, row, error);
        kv3test::save_seed("fuzz_mod_rows", "weapon_" + std::to_string(&c - cases.data()), "w" + c.value);
        if (c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.error);
        } else {
            EXPECT_TRUE(ok) << error;
        }
    }
}

// The observer is a plain function and can't capture the test's list, so it reaches it through
// this pointer, which must be set for as long as the observer is installed.
std::vector<std::string>* g_heard = nullptr;
void hear(void*, const char* key, const void*) {
    g_heard->push_back(key);
}

TEST_F(MechTables, KeyObserverHearsEachKnownKeyBeforeItsCompare) {
    std::vector<std::string> heard;
    g_heard = &heard;
    *qrdr::key_observer() = &hear;
    korv3::ModMechRow mech;
    korv3::ModWeaponRow weapon;
    std::string error;
    // Both rows are refused, one for bogus and one for its missing ammo=. The results are ignored
    // because only the keys heard matter.
    korv3::mech_row_parse("m mass=50 bogus", mech, error);
    korv3::weapon_row_parse("w tech=any", weapon, error);
    *qrdr::key_observer() = nullptr;
    // Cleared after the observer is removed, since hear() dereferences it without a check.
    g_heard = nullptr;
    // Each word is compared with the known keys in a fixed order until one matches. mass=50 gives
    // title, tech, mass; bogus runs through all five mech keys; tech=any in the weapon row gives
    // title, ammo, tech.
    const std::vector<std::string> expected = {"title", "tech",  "mass",  "title", "tech", "mass",
                                               "class", "model", "title", "ammo",  "tech"};
    EXPECT_EQ(heard, expected);
}

TEST_F(MechTables, EquipmentAndParts) {
    EXPECT_EQ(korv3::equipment_index("eq9"), 9);
    // Equipment keys are matched by exact case, unlike mech and weapon keys.
    EXPECT_EQ(korv3::equipment_index("EQ9"), -1);
    EXPECT_EQ(korv3::equipment_index("eq15"), -1);
    EXPECT_TRUE(korv3::equipment_for_tech(4, 2));
    EXPECT_FALSE(korv3::equipment_for_tech(4, 1));
    EXPECT_FALSE(korv3::equipment_for_tech(15, 3));
    // The sound index is one above the equipment index here, which leaves 0 free as the answer for
    // an invalid one.
    EXPECT_EQ(korv3::equipment_sound_index(14), 15);
    EXPECT_EQ(korv3::equipment_sound_index(15), 0);
    EXPECT_EQ(korv3::equipment_text_id(14), 468);
    EXPECT_EQ(korv3::equipment_text_id(15), -1);

    EXPECT_EQ(korv3::part_id("lleg"), 4);
    EXPECT_EQ(korv3::part_id("rleg"), 5);
    EXPECT_EQ(korv3::part_id("hip"), 15);
    EXPECT_EQ(korv3::part_id("Hip"), -1);
    EXPECT_EQ(korv3::part_id(nullptr), -1);
    // lleg and lthigh both read as part 4, but only lthigh is given back, so a key may change on a
    // round trip.
    EXPECT_STREQ(korv3::part_key(4), "lthigh");
    EXPECT_STREQ(korv3::part_key(0), "none");
    EXPECT_STREQ(korv3::part_key(16), "none");
    for (int id = 1; id <= 15; ++id) EXPECT_EQ(korv3::part_id(korv3::part_key(id)), id);
    auto text = [](std::int32_t id) { return "text " + std::to_string(id); };
    EXPECT_EQ(korv3::part_display_name(1, text), "text 404");
    EXPECT_EQ(korv3::part_display_name(6, text), "text 403");
    EXPECT_EQ(korv3::part_display_name(8, text), "text 405");
    EXPECT_EQ(korv3::part_display_name(15, text), "Hip");
    EXPECT_EQ(korv3::part_display_name(9, text), "Left Hand");
    EXPECT_EQ(korv3::part_display_name(0, text), "none");
}

TEST_F(MechTables, StructureAndArmourNumbers) {
    // Ten tons give 10 * 16 = 160 points. The flag raises that by 20% for clan, to 192, and by 12%
    // for sphere, where 179.2 becomes 179.
    EXPECT_EQ(korv3::armor_points(1, true, 10.0), 192);
    EXPECT_EQ(korv3::armor_points(2, false, 10.0), 160);
    EXPECT_EQ(korv3::armor_points(2, true, 10.0), 179);
    EXPECT_EQ(korv3::armor_points(3, false, 0.5), 8);
    EXPECT_EQ(korv3::armor_points(3, false, 0.0), 0);
    EXPECT_EQ(korv3::tech_from_word("clan"), 1);
    EXPECT_EQ(korv3::tech_from_word("sphere"), 2);
    // A null word counts as sphere, while an unrecognised one, wrong case included, gives 3.
    EXPECT_EQ(korv3::tech_from_word(nullptr), 2);
    EXPECT_EQ(korv3::tech_from_word("Clan"), 3);
    // 19 is 10 tons: the first row; 11 is 75 tons.
    EXPECT_EQ(korv3::internal_points(19, 1), 4);
    EXPECT_EQ(korv3::internal_points(19, 4), 2);
    EXPECT_EQ(korv3::internal_points(11, 1), 23);
    EXPECT_EQ(korv3::internal_points(11, 3), 12);
    // A second argument of 5 is outside the known range and gives 0.
    EXPECT_EQ(korv3::internal_points(11, 5), 0);
    add_mech("big tech=clan mass=100 class=assault");
    // A mod mech goes by the mass in its own row, here 100 tons.
    EXPECT_EQ(korv3::internal_points(20, 2), 21);
}

// A plain TEST, so no fixture installs tables first; it removes them itself.
TEST(MechTablesMissing, StockIndicesAnswerLikeInvalidOnesAndTheLogSaysSo) {
    korv3::set_stock_tables(nullptr);
    // Capture starts before the first lookup because the message is expected exactly once for the
    // five lookups below.
    testing::internal::CaptureStdout();
    EXPECT_STREQ(korv3::mech_key(3), "notmech");
    EXPECT_EQ(korv3::mech_index("anvil"), -1);
    EXPECT_STREQ(korv3::weapon_key(3), "noweapon");
    EXPECT_EQ(korv3::equipment_index("eq1"), -1);
    EXPECT_FLOAT_EQ(korv3::mech_mass(3), 10.0f);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "kv3: mech tables: the stock mech, weapon and equipment keys are not installed; the stock "
              "indices are "
              "unknown\n");
    EXPECT_FALSE(korv3::stock_tables_installed());
    // The mods' rows work without it.
    korv3::ModMechRow row;
    std::string error;
    ASSERT_TRUE(korv3::mech_row_parse("stalker tech=clan mass=60 class=heavy", row, error));
    // Mods still start at 20 without a stock table, so their indices don't depend on whether one
    // is installed.
    ASSERT_TRUE(korv3::add_mod_mech(row, error));
    EXPECT_EQ(korv3::mech_index("stalker"), 20);
    // No TearDown runs for this test, so it must remove its own row.
    korv3::clear_mod_mechs();
}

}  // namespace
