// Number files: writing what a file stores of the mods, mapping it back when
// the mods have changed, and refusing files that use mods no longer enabled.

#include "korv3/mechtables/mod_numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "draxel/qpaths/mounts.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// Checks how a saved file keeps hold of the mod mechs and weapons it uses. While a file is
// written, the calls from mod_refs_begin to mod_refs_end put its mod numbers and their keys in a
// .rows file beside it. On reading, mod_numbers_begin, the map calls and mod_numbers_end turn
// stored numbers into current ones through those keys. A number that cannot be mapped becomes -1,
// and the end call then prints why and returns false. Tables, mounts and write folder are
// program-wide, so the fixture sets them before a test body runs.
class ModNumbers : public ::testing::Test {
protected:
    // The file names in the tests are relative to the write folder, so it has to point at dir_
    // before anything is recorded. The fixture object, and with it dir_, is new for each test.
    void SetUp() override {
        korv3::set_stock_tables(&kv3test::invented_stock_tables());
        korv3::set_mount_list({});
        korv3::set_write_folder(dir_.path().string());
        fs::create_directories(dir_ / "pilots");
        enable({});
    }
    // The tables outlive the fixture object, so rows left here would still be there for whatever
    // test the program runs next.
    void TearDown() override {
        korv3::clear_mod_mechs();
        korv3::clear_mod_weapons();
        korv3::set_mount_list({});
        korv3::set_stock_tables(nullptr);
    }

    // Mounts mods: each adds one mech "<name>mech" and one weapon "<name>gun".
    static void enable(std::initializer_list<const char*> mods) {
        // Starting from the stock tables again makes a second call replace the set of mods, not
        // add to it. The tests use this to change the mods between saving and loading.
        korv3::clear_mod_mechs();
        korv3::clear_mod_weapons();
        // The order of the mods decides the numbers. Stock mechs end at 19 and stock weapons at
        // 37, so {"a", "b"} gives amech 20, bmech 21, agun 38 and bgun 39, while {"b"} alone gives
        // bmech 20 and bgun 38.
        for (const char* mod : mods) {
            korv3::ModMechRow mech;
            korv3::ModWeaponRow weapon;
            std::string error;
            // ASSERT_TRUE needs a function that returns void, and a failure leaves only enable:
            // the calling test goes on with fewer mods.
            ASSERT_TRUE(
                korv3::mech_row_parse(std::string(mod) + "mech tech=clan mass=50 class=medium", mech, error));
            ASSERT_TRUE(korv3::add_mod_mech(mech, error));
            ASSERT_TRUE(korv3::weapon_row_parse(std::string(mod) + "gun ammo=yes tech=any", weapon, error));
            ASSERT_TRUE(korv3::add_mod_weapon(weapon, error));
        }
    }

    std::string rows_text(const char* name) {
        return kv3test::read_file(dir_ / (std::string(name) + ".rows"));
    }
    void write_rows(const char* name, std::string_view text) {
        kv3test::write_file(dir_ / (std::string(name) + ".rows"), text);
        std::string seed = name + std::to_string(text.size());
        // A slash in a seed's name would point into a folder, so pilots/c.kv3 with a 20-character
        // text becomes pilots_c.kv320.
        std::replace(seed.begin(), seed.end(), '/', '_');
        kv3test::save_seed("fuzz_number_file", seed, text);
    }

    // Reads a file storing `mech` and `weapon`; the mapped numbers and the answer.
    struct Read {
        std::int32_t mech, weapon;
        bool ok;
        std::string log;
    };
    static Read read(const char* name, std::int32_t mech, std::int32_t weapon) {
        testing::internal::CaptureStdout();
        korv3::mod_numbers_begin(name);
        // Values in braces are evaluated left to right, so the mech is mapped before the weapon,
        // both between begin and end. The false only holds the place until mod_numbers_end gives
        // the answer.
        Read r{korv3::map_mech_index(mech), korv3::map_weapon_index(weapon), false, {}};
        r.ok = korv3::mod_numbers_end();
        r.log = testing::internal::GetCapturedStdout();
        return r;
    }

    kv3test::TempDir dir_;
};

constexpr const char* kHeader = "# The mods' mechs and weapons this file's numbers name (docs/modding.md)\n";

TEST_F(ModNumbers, DoneWhenAFileFollowsItsModsMechByKey) {
    enable({"a", "b"});
    korv3::mod_refs_begin();
    // 21 is bmech and 39 is bgun. The stock numbers 3 and 37 leave no line, as they stay the same
    // whichever mods are enabled.
    korv3::mod_refs_note_mech(21);
    korv3::mod_refs_note_mech(3);
    korv3::mod_refs_note_weapon(39);
    korv3::mod_refs_note_weapon(37);
    korv3::mod_refs_note_mech(22);  // past the mech count: ignored
    ASSERT_TRUE(korv3::mod_refs_end("pilots/ann.kv3"));
    EXPECT_EQ(rows_text("pilots/ann.kv3"), std::string(kHeader) + "mech 21 bmech\nweapon 39 bgun\n");

    // Without mod a, bmech moves from 21 to 20 and bgun from 39 to 38.
    enable({"b"});
    Read r = read("pilots/ann.kv3", 21, 39);
    EXPECT_EQ(r.mech, 20);
    EXPECT_EQ(r.weapon, 38);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.log, "");
    EXPECT_EQ(read("pilots/ann.kv3", 7, 12).mech, 7);

    enable({"a"});
    // The number file still says 21 is bmech, so the file is refused and does not get some other
    // mech.
    r = read("pilots/ann.kv3", 21, 12);
    EXPECT_EQ(r.mech, -1);
    EXPECT_EQ(r.weapon, 12);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.log,
              "kv3: pilots/ann.kv3 not loaded: it uses the mod mech bmech, which no enabled mod adds\n");
    r = read("pilots/ann.kv3", 5, 39);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.log,
              "kv3: pilots/ann.kv3 not loaded: it uses the mod weapon bgun, which no enabled mod adds\n");
}

TEST_F(ModNumbers, StockOnlyFilesHaveNoNumberFile) {
    // A number file left by an earlier save has to go when the new save uses stock numbers only,
    // or its old lines would be applied to the new file.
    kv3test::write_file(dir_ / "pilots/bob.kv3.rows", "stale");
    korv3::mod_refs_begin();
    korv3::mod_refs_note_mech(4);
    korv3::mod_refs_note_weapon(20);
    EXPECT_TRUE(korv3::mod_refs_end("pilots/bob.kv3"));
    EXPECT_FALSE(fs::exists(dir_ / "pilots/bob.kv3.rows"));
    // Without a number file a stored mod number passes unchanged.
    enable({"a"});
    const Read r = read("pilots/bob.kv3", 20, 38);
    EXPECT_EQ(r.mech, 20);
    EXPECT_EQ(r.weapon, 38);
    EXPECT_TRUE(r.ok);
}

TEST_F(ModNumbers, NumbersTheNumberFileDoesNotName) {
    enable({"a", "b", "c"});
    write_rows("pilots/c.kv3", std::string(kHeader) + "mech 21 bmech\n");
    // 22 is cmech at this moment, but the number file does not name it. Once there is a number
    // file, a mod number counts only through its lines, and the message gives the number because
    // no key is known.
    Read r = read("pilots/c.kv3", 22, 12);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.log, "kv3: pilots/c.kv3 not loaded: it uses mech 22, which no enabled mod adds\n");
    r = read("pilots/c.kv3", 21, 40);
    EXPECT_EQ(r.mech, 21);
    EXPECT_EQ(r.weapon, -1);
    EXPECT_EQ(r.log, "kv3: pilots/c.kv3 not loaded: it uses weapon 40, which no enabled mod adds\n");
}

TEST_F(ModNumbers, BadLinesRefuseFilesThatUseModNumbers) {
    enable({"a"});
    // 19 and 37 are stock numbers, which a line may not name. 70000 is refused, while 65535 reads
    // in LineEndsAndLaterLines. The others break the form of a line, and the capital in "Mech" is
    // enough for that.
    const char* bad[] = {"mech 19 amech",       "weapon 37 agun", "mech 70000 amech",
                         "mech 20 amech extra", "mech 20",        "tank 20 amech",
                         "mech -20 amech",      "mech 2x amech",  "Mech 20 amech"};
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        write_rows("pilots/d.kv3",
                   std::string(kHeader) + "\nmech 20 amech\r\n" + line + "\nweapon 38 agun\n");
        Read r = read("pilots/d.kv3", 20, 38);
        EXPECT_FALSE(r.ok);
        // Two mod numbers were asked for, yet the log holds a single line.
        EXPECT_EQ(r.log, "kv3: pilots/d.kv3 not loaded: its pilots/d.kv3.rows does not read at line 4 (\"" +
                             std::string(line) + "\")\n");
        // A file that stores no mod number loads all the same.
        r = read("pilots/d.kv3", 2, 3);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.log, "");
    }
}

TEST_F(ModNumbers, LineEndsAndLaterLines) {
    enable({"a", "b"});
    // The second line for mech 30 wins, so 30 maps to bmech, now 21. Stored numbers may lie far
    // above the current counts, and the last line needs no line end.
    write_rows("pilots/e.kv3", "# note\r\nmech 30 amech\r\n\r\nmech 30 bmech\r\nweapon 65535 agun");
    const Read r = read("pilots/e.kv3", 30, 65535);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.mech, 21);
    EXPECT_EQ(r.weapon, 38);
}

TEST_F(ModNumbers, NestedRecordingsAndReadings) {
    enable({"a", "b"});
    korv3::mod_refs_begin();
    korv3::mod_refs_note_mech(20);
    // The inner recording takes 21 for itself, and the outer one goes on after it ends with 20 and
    // 38.
    korv3::mod_refs_begin();
    korv3::mod_refs_note_mech(21);
    ASSERT_TRUE(korv3::mod_refs_end("pilots/inner.kv3"));
    korv3::mod_refs_note_weapon(38);
    ASSERT_TRUE(korv3::mod_refs_end("pilots/outer.kv3"));
    EXPECT_EQ(rows_text("pilots/inner.kv3"), std::string(kHeader) + "mech 21 bmech\n");
    EXPECT_EQ(rows_text("pilots/outer.kv3"), std::string(kHeader) + "mech 20 amech\nweapon 38 agun\n");
    korv3::mod_refs_note_mech(20);  // nothing is recording now

    enable({"b"});
    korv3::mod_numbers_begin("pilots/outer.kv3");
    // Readings stack in the same way: 21 is looked up in the inner file's lines, and after its end
    // 20 is looked up in the outer file's, where it is amech.
    korv3::mod_numbers_begin("pilots/inner.kv3");
    EXPECT_EQ(korv3::map_mech_index(21), 20);
    EXPECT_TRUE(korv3::mod_numbers_end());
    EXPECT_EQ(korv3::mod_numbers().path, "pilots/outer.kv3");
    testing::internal::CaptureStdout();
    EXPECT_EQ(korv3::map_mech_index(20), -1);
    EXPECT_FALSE(korv3::mod_numbers_end());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kv3: pilots/outer.kv3 not loaded: it uses the mod mech amech, which no enabled mod adds\n");
    EXPECT_FALSE(korv3::mod_numbers().active);
    // With no reading open a number comes back as given, even 25, which no mech has here.
    EXPECT_EQ(korv3::map_mech_index(25), 25);
}

TEST_F(ModNumbers, MovingANumberFileReplacesAStaleOne) {
    write_rows("pilots/old.kv3", std::string(kHeader) + "mech 20 amech\n");
    kv3test::write_file(dir_ / "pilots/new.kv3.rows", "stale");
    korv3::move_number_file("pilots/old.kv3", "pilots/new.kv3");
    EXPECT_FALSE(fs::exists(dir_ / "pilots/old.kv3.rows"));
    EXPECT_EQ(rows_text("pilots/new.kv3"), std::string(kHeader) + "mech 20 amech\n");
    // A source without a number file leaves the target's in place.
    korv3::move_number_file("pilots/none.kv3", "pilots/new.kv3");
    EXPECT_TRUE(fs::exists(dir_ / "pilots/new.kv3.rows"));
}

TEST_F(ModNumbers, ANumberFileThatCannotBeWrittenIsReported) {
    enable({"a"});
    // A plain file named blocked means no folder of that name can hold the number file.
    kv3test::write_file(dir_ / "blocked", "a file where a folder should be");
    korv3::mod_refs_begin();
    korv3::mod_refs_note_mech(20);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(korv3::mod_refs_end("blocked/f.kv3"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kv3: the number file " + (dir_ / "blocked/f.kv3.rows").string() + " could not be written\n");

    // The old number file stays whole when its replacement fails.
    write_rows("pilots/g.kv3", std::string(kHeader) + "mech 20 amech\n");
    // A folder at the .rows.tmp name makes the replacement fail before the old number file is
    // touched.
    fs::create_directories(dir_ / "pilots/g.kv3.rows.tmp");
    korv3::mod_refs_begin();
    korv3::mod_refs_note_mech(20);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(korv3::mod_refs_end("pilots/g.kv3"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rows_text("pilots/g.kv3"), std::string(kHeader) + "mech 20 amech\n");
}

TEST_F(ModNumbers, ANumberFileThatCannotBeReadRefusesItsFile) {
    enable({"a"});
    // A folder at the number file's own name exists but cannot be read as a file, which must not
    // be taken for having no number file.
    fs::create_directories(dir_ / "pilots/h.kv3.rows");
    Read r = read("pilots/h.kv3", 20, 3);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.mech, -1);
    EXPECT_EQ(r.log, "kv3: pilots/h.kv3 not loaded: its pilots/h.kv3.rows cannot be read\n");
    r = read("pilots/h.kv3", 2, 3);
    EXPECT_TRUE(r.ok);
}

}  // namespace
