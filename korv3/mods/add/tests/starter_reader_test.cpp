// The starter mech and weapon: invented definitions and weapons tables in a
// reader archive made by the tests' writers, the files made from them byte
// for byte, and the refusals that leave the disk untouched.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/weapon_table.h"
#include "korv3/mods/add/install_reader.h"
#include "korv3/mods/add/starter_mods.h"
#include "korv3/mods/mod_info.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace kv3test::qrd;

// The lines after the name in both starters' mod.txt, with the key of the game this build is for.
const std::string kHead =
    "for=" + korv3::this_game_key() + "\nauthor=Korvash 3 rebuild (a starter mod)\nversion=1\n";

// Builds the whole expected about_this_mod.txt from its opening sentence. The kind appears twice
// in the fixed part, as the option's value and as the guide's file name.
std::string about(const char* kind, const std::string& sentence) {
    return sentence + "\n\nMade by --make-starter " + kind +
           " from your own install. The guide: docs/starter-mods/" + kind +
           ".md beside the program, or the Starter mods section of the modding guide (docs/modding.md).\n";
}

// Paths are relative with forward slashes, so files in the starter's qbd folder read "qbd/..." on
// every platform. A missing folder throws, so the callers first assert that the starter was made.
std::set<std::string> files_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), folder).generic_string());
    return out;
}

// A definition whose limits hold the two rates (either left out when null).
std::string definition(const Item* turn, const Item* accel) {
    // The limits are a flat list in which each name is followed by its value. top_speed is always
    // there, to show that a limit outside the two rates is copied unchanged.
    std::vector<Item> limits = {text("top_speed"), list({decimal(60.0f)})};
    // A null rate leaves out the name as well as the value, so the pairs after it stay in step.
    if (turn) limits.insert(limits.end(), {text("max_turn_rate"), *turn});
    if (accel) limits.insert(limits.end(), {text("accel_rate"), *accel});
    return encode(list({text("name"), text("ox"), text("limits"), list(limits)}));
}

// A weapons file as the game's: a root list holding the table's list. The gun
// needs ammunition; the zapper does not, and has only a clan MASS pair.
std::string weapons_file(const Item& heat) {
    // Below BALLISTICS each key is followed by its record, and the record repeats the key as NAME,
    // so a copy has to change both. The gun comes first, so a search for a weapon without
    // ammunition has to pass over it. HEAT is passed in whole because its form, one value or two,
    // whole or decimal, is what the weapon test varies.
    return encode(list({list(
        {text("VERSION"), list({whole(2)}), text("BALLISTICS"),
         list({text("gun"),
               list({text("NAME"), text("gun"), text("DAMAGE"), list({decimal(2.0f)}), text("MASS"),
                     list({text("clan"), list({whole(1), whole(1)}), text("ammo"), list({whole(50)})})}),
               text("zapper"),
               list({text("NAME"), text("zapper"), text("DAMAGE"), list({whole(10)}), text("HEAT"), heat,
                     text("RANGE"), list({decimal(450.0f)}), text("FIRE_RATE"), list({decimal(0.5f)}),
                     text("BEAM"), list({text("ENERGY"), decimal(1.0f)}), text("MASS"),
                     list({text("clan"), list({whole(1), whole(1)})})})})})}));
}

// The install does not exist until a test calls archive(), which is how the "no archive" rows are
// made. starter_stock() is shared by the whole process and is emptied after each test, since the
// tests for unnamed stock depend on finding it empty.
struct StarterFromInstall : ::testing::Test {
    kv3test::TempDir dir;
    fs::path install = dir / "install";
    fs::path mods = dir / "w" / "mods";
    void TearDown() override { korv3::starter_stock() = {}; }
    // Replaces the install's whole reader.qbd, so the rows of an earlier call are gone.
    void archive(const std::vector<kv3test::QbdRow>& rows) {
        kv3test::write_file(install / "qbd" / "reader.qbd", kv3test::build_qbd(rows));
    }
    tolvek::Outcome make(const std::string& kind) {
        return korv3::make_starter_mods(kind, install.string(), mods.string());
    }
};

TEST_F(StarterFromInstall, TheMechTurnsAndPicksUpFaster) {
    // The mech's key and title come first, then the weapon's, which stay empty here.
    korv3::starter_stock() = {"ox", "Ox", "", ""};
    // The first number of each rate is scaled: 40 x 1.25 = 50.0 and 20 x 1.5 = 30.0, written as
    // decimals even when the rate was whole. In the second case 45.5 x 1.25 = 56.875, and the 3
    // after it is left as it was. A bare number stays bare and gets no brackets.
    const struct {
        Item turn, accel;
        const char* limits;
    } cases[] = {
        {list({whole(40)}), list({whole(20)}), "(\"max_turn_rate\" (50.0) \"accel_rate\" (30.0))"},
        {list({decimal(45.5f), whole(3)}), list({decimal(1.0f)}),
         "(\"max_turn_rate\" (56.875 3) \"accel_rate\" (1.5))"},
        // Bare numbers, as the mech reader also takes them.
        {decimal(40.0f), whole(20), "(\"max_turn_rate\" 50.0 \"accel_rate\" 30.0)"},
    };
    for (const auto& c : cases) {
        // A starter folder left by the case before would make this one a refusal.
        fs::remove_all(mods);
        // The entry is found although its name is in upper case and it is not the first in the
        // archive.
        archive({{"other.qrd", "x"}, {"DFN_OX.QRD", definition(&c.turn, &c.accel)}});
        const tolvek::Outcome o = make("mech");
        const fs::path folder = mods / "starter_mech";
        ASSERT_TRUE(o.ok) << o.text;
        EXPECT_EQ(files_in(folder),
                  (std::set<std::string>{"about_this_mod.txt", "mod.txt", "qbd/dfn_ox_b.qrd"}));
        // Each item of the definition stands on a line of its own, the limits as one list.
        // substr(1) drops the opening bracket of the case's text, because the list is already
        // opened by top_speed.
        EXPECT_EQ(kv3test::read_file(folder / "qbd" / "dfn_ox_b.qrd"),
                  "; The Ox's definition (dfn_ox.qrd) with max_turn_rate x1.25 and accel_rate x1.5.\n"
                  "\"name\"\n\"ox\"\n\"limits\"\n(\"top_speed\" (60.0) " +
                      std::string(c.limits).substr(1) + "\n");
        // The mass, class and tech are expected as they stand here, although the definition given
        // holds none of them.
        EXPECT_EQ(kv3test::read_file(folder / "mod.txt"),
                  "name=Starter: Ox B\n" + kHead +
                      "description=A Ox that turns a quarter faster and speeds up half again as fast.\n"
                      "mech=ox_b tech=clan mass=70 class=heavy model=ox title=Ox B\n");
        EXPECT_EQ(kv3test::read_file(folder / "about_this_mod.txt"),
                  about("mech",
                        "Ox B: a new mech in the mech lab, the Ox's models, loadouts and motions with a "
                        "quicker turn and pick-up (qbd\\dfn_ox_b.qrd, the mech= line in mod.txt)."));
    }
    // The mod's mech= line is one the mod mount takes.
    korv3::ModMechRow row;
    std::string error;
    // The text is the mech= line checked above without its "mech=", so the two have to be changed
    // together.
    EXPECT_TRUE(korv3::mech_row_parse("ox_b tech=clan mass=70 class=heavy model=ox title=Ox B", row, error))
        << error;
}

TEST_F(StarterFromInstall, MechRefusalsWriteNothing) {
    korv3::starter_stock() = {"ox", "Ox", "", ""};
    const Item number = list({whole(40)});
    const Item words = list({text("fast")});
    const Item empty = list({});
    const Item bare_text = text("fast");
    // Each row breaks one thing. dfn_oxen.qrd shows that the name must match in full, and an empty
    // entry counts as missing, while bytes that do not decode give a reason of their own. A rate
    // that is absent, is text or is an empty list has no number to scale, and in each case the
    // reason names both rates.
    const struct {
        const char* what;
        std::vector<kv3test::QbdRow> rows;  // none: no archive at all
        const char* reason;
    } cases[] = {
        {"no archive", {}, "the install's qbd\\reader.qbd has no dfn_ox.qrd"},
        {"no entry",
         {{"dfn_oxen.qrd", definition(&number, &number)}},
         "the install's qbd\\reader.qbd has no dfn_ox.qrd"},
        {"an empty entry", {{"dfn_ox.qrd", ""}}, "the install's qbd\\reader.qbd has no dfn_ox.qrd"},
        {"no reader data", {{"dfn_ox.qrd", "not a reader file"}}, "dfn_ox.qrd did not read"},
        {"no accel_rate",
         {{"dfn_ox.qrd", definition(&number, nullptr)}},
         "dfn_ox.qrd has no max_turn_rate or accel_rate"},
        {"a text rate",
         {{"dfn_ox.qrd", definition(&words, &number)}},
         "dfn_ox.qrd has no max_turn_rate or accel_rate"},
        {"a bare text",
         {{"dfn_ox.qrd", definition(&number, &bare_text)}},
         "dfn_ox.qrd has no max_turn_rate or accel_rate"},
        {"a list of one",
         {{"dfn_ox.qrd", definition(&number, &empty)}},
         "dfn_ox.qrd has no max_turn_rate or accel_rate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole install goes, so that a row without an archive does not find the one from the
        // row before.
        fs::remove_all(install);
        if (!c.rows.empty()) archive(c.rows);
        const tolvek::Outcome o = make("mech");
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.text, std::string("Not made: ") + c.reason + ".");
        EXPECT_FALSE(fs::exists(mods));
    }
}

TEST_F(StarterFromInstall, TheWeaponHitsHarderAndRunsHotter) {
    korv3::starter_stock() = {"", "", "zapper", "Zapper"};
    // A whole number stays whole and is rounded: DAMAGE 10 x 1.25 = 12.5 becomes 13, and HEAT 11 x
    // 1.2 = 13.2 becomes 13. A decimal stays decimal: 15.0 gives 18.0, and 11.5 gives 13.8, which
    // single precision cannot hold exactly and which nine digits show as 13.8000002. The second
    // HEAT value is 0.0 before and after.
    const struct {
        Item heat;
        const char* damage_heat;
    } cases[] = {
        {list({decimal(11.5f), decimal(0.0f)}), "\"DAMAGE\" (13) \"HEAT\" (13.8000002 0.0)"},
        {list({whole(11)}), "\"DAMAGE\" (13) \"HEAT\" (13)"},
        {list({decimal(15.0f)}), "\"DAMAGE\" (13) \"HEAT\" (18.0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage_heat);
        fs::remove_all(mods);
        const std::string weapons = weapons_file(c.heat);
        archive({{"weapons.qrd", weapons}});
        const tolvek::Outcome o = make("weapon");
        ASSERT_TRUE(o.ok) << o.text;
        const fs::path folder = mods / "starter_weapon";
        EXPECT_EQ(files_in(folder),
                  (std::set<std::string>{"about_this_mod.txt", "mod.txt", "qbd/weapons.qrd"}));
        const std::string file = kv3test::read_file(folder / "qbd" / "weapons.qrd");
        const std::string head =
            "; The game's weapons.qrd with zapper copied as zapper_B (DAMAGE x1.25, HEAT x1.2) after the "
            "last.\n";
        ASSERT_EQ(file.substr(0, head.size()), head);
        EXPECT_EQ(file.back(), '\n');
        // The first newline after the heading comment is the last byte of the file.
        EXPECT_EQ(file.find('\n', head.size()), file.size() - 1);  // the table on one line
        // The copy has the new name as key and as NAME, and its other fields keep their order. The
        // stock weapon has only the clan pair under MASS, so the copy's sphere pair was added with
        // the same numbers. The closing brackets run to the end of the file, so the copy is the
        // last in the table.
        EXPECT_NE(file.find("\"zapper_B\" (\"NAME\" \"zapper_B\" " + std::string(c.damage_heat) +
                            " \"RANGE\" (450.0) \"FIRE_RATE\" (0.5) \"BEAM\" (\"ENERGY\" 1.0) \"MASS\" "
                            "(\"clan\" (1 1) \"sphere\" (1 "
                            "1)))))\n"),
                  std::string::npos)
            << file;
        // The mod's file reads back as the game's table with the copy added.
        std::string error;
        const std::vector<std::uint8_t> binary = korv3::reader_text_to_binary(file, error);
        korv3::WeaponStats s;
        // The weapon is looked up in lower case although its key is zapper_B, so the search
        // ignores case. The list of keys below keeps the spelling of the file.
        ASSERT_TRUE(korv3::weapon_stats_read(binary.data(), binary.size(), "zapper_b", s));
        EXPECT_EQ(s.damage, 13.0f);
        EXPECT_EQ(korv3::weapon_table_keys(binary.data(), binary.size()),
                  (std::vector<std::string>{"gun", "zapper", "zapper_B"}));
        EXPECT_EQ(kv3test::read_file(folder / "mod.txt"),
                  "name=Starter: Zapper B\n" + kHead +
                      "description=An Zapper that hits a quarter harder and runs a fifth hotter.\n"
                      "weapon=zapper_B ammo=no tech=any title=Zapper B\n");
        EXPECT_EQ(kv3test::read_file(folder / "about_this_mod.txt"),
                  about("weapon",
                        "Zapper B: a new weapon in the mech lab for either tech, the Zapper's look and "
                        "sound with more damage and heat (qbd\\weapons.qrd, the weapon= line in mod.txt)."));
        // A second run, the first folder removed, writes the same bytes.
        fs::remove_all(folder);
        ASSERT_TRUE(make("weapon").ok);
        EXPECT_EQ(kv3test::read_file(folder / "qbd" / "weapons.qrd"), file);
    }
    korv3::ModWeaponRow row;
    std::string error;
    // As for the mech, this is the weapon= line of mod.txt without its "weapon=".
    EXPECT_TRUE(korv3::weapon_row_parse("zapper_B ammo=no tech=any title=Zapper B", row, error)) << error;
}

// Without a named stock weapon the install's first that needs no ammunition
// serves, titled by its key.
TEST_F(StarterFromInstall, AnUnnamedStockWeaponIsTakenFromTheInstall) {
    // starter_stock() is empty here. The gun stands first in the table but has an ammo entry, so
    // the zapper is taken, and its title is the key in lower case.
    archive({{"weapons.qrd", weapons_file(list({whole(11)}))}});
    const tolvek::Outcome o = make("weapon");
    ASSERT_TRUE(o.ok) << o.text;
    EXPECT_NE(kv3test::read_file(mods / "starter_weapon" / "mod.txt")
                  .find("weapon=zapper_B ammo=no tech=any title=zapper B\n"),
              std::string::npos);
}

// Without a named stock mech the stock table's first 70-ton heavy mech of the
// clans serves; a table without one gives its first clan mech.
TEST_F(StarterFromInstall, AnUnnamedStockMechIsTheTablesClanHeavy) {
    const Item number = list({whole(40)});
    // With heavy true, drum is the one row that is clan, heavy and 70 tons: asp is of the sphere,
    // bolt a medium and crag 5 tons short. With heavy false, drum is of class 3 and nothing fits,
    // so bolt serves as the first clan row.
    for (const bool heavy : {true, false}) {
        SCOPED_TRACE(heavy);
        korv3::StockTables tables{};
        tables.mechs[0] = {"asp", 2, 2, 70.0f};   // of the sphere
        tables.mechs[1] = {"bolt", 1, 1, 50.0f};  // a clan medium
        tables.mechs[2] = {"crag", 1, 2, 65.0f};  // a clan heavy of 65 tons
        tables.mechs[3] = {"drum", 1, heavy ? 2 : 3, 70.0f};
        // The stock tables are reached through a pointer to this local object. It is taken back
        // before the first ASSERT, which may leave the test early while the object is about to go.
        korv3::set_stock_tables(&tables);
        const char* key = heavy ? "drum" : "bolt";
        fs::remove_all(dir / "w");
        // The archive holds the definition of the expected mech alone, so another choice would end
        // in a refusal.
        archive({{std::string("dfn_") + key + ".qrd", definition(&number, &number)}});
        testing::internal::CaptureStdout();
        const tolvek::Outcome o = make("mech");
        const std::string log = testing::internal::GetCapturedStdout();
        korv3::set_stock_tables(nullptr);
        ASSERT_TRUE(o.ok) << o.text;
        EXPECT_NE(log.find(std::string("kv3: starter mods: no stock mech is named for this build; ") + key +
                           " taken from the install, titled by its key\n"),
                  std::string::npos)
            << log;
        // The line's mass and class do not follow the table: bolt, a medium of 50 tons there, also
        // gets mass=70 and class=heavy.
        EXPECT_NE(kv3test::read_file(mods / "starter_mech" / "mod.txt")
                      .find(std::string("mech=") + key + "_b tech=clan mass=70 class=heavy model=" + key +
                            " title=" + key + " B\n"),
                  std::string::npos);
    }
}

TEST_F(StarterFromInstall, WeaponRefusalsWriteNothing) {
    // A missing archive and an empty entry give the same reason. So do a key that the table lacks
    // and a table with no weapons in it, apart from the key named.
    const struct {
        const char* key;
        std::vector<kv3test::QbdRow> rows;
        const char* reason;
    } cases[] = {
        {"zapper", {}, "the install's qbd\\reader.qbd has no weapons.qrd"},
        {"zapper", {{"weapons.qrd", ""}}, "the install's qbd\\reader.qbd has no weapons.qrd"},
        {"nothing", {{"weapons.qrd", weapons_file(list({whole(11)}))}}, "weapons.qrd has no nothing"},
        {"zapper",
         {{"weapons.qrd", encode(list({text("BALLISTICS"), list({})}))}},
         "weapons.qrd has no zapper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Set anew for each row because the key differs; TearDown empties it after the last one.
        korv3::starter_stock() = {"", "", c.key, ""};
        fs::remove_all(install);
        if (!c.rows.empty()) archive(c.rows);
        const tolvek::Outcome o = make("weapon");
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.text, std::string("Not made: ") + c.reason + ".");
        // The refusal comes before the first folder is made, as with the mech.
        EXPECT_FALSE(fs::exists(mods));
    }
}

TEST(InstallReader, ListsAsLinesOfReaderText) {
    const std::string bytes = encode(list({whole(-3), decimal(2.0f), text("a"), list({list({}), whole(1)})}));
    korv3::NodeTree tree = korv3::reader_node_from_bytes({bytes.begin(), bytes.end()});
    ASSERT_TRUE(tree);
    // The first element of a list holds its length and counts itself, so one item gives 2 and the
    // item is at index 1.
    ASSERT_EQ(tree->value.list[0].value.i, 2);  // one top-level item: the file's own list
    // Each item of the outer list gets a line, while a list inside it stays on one line in
    // brackets, an empty one as "()". A decimal keeps its ".0", which tells it from a whole
    // number.
    EXPECT_EQ(korv3::reader_lines(tree->value.list[1]), "-3\n2.0\n\"a\"\n(() 1)\n");
    korv3::NodeTree none = korv3::reader_node_from_bytes({'x'});
    ASSERT_TRUE(none);
    // Bytes that do not decode still give a tree, not null. Its list is empty: the 1 is the length
    // element counting itself.
    EXPECT_EQ(none->value.list[0].value.i, 1);
}

}  // namespace
