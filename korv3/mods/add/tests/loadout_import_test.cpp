// Mech loadouts added through the MODS screen's add: each checked, copied
// into the settings folder's import folder under a name free of what the mech
// lab keeps there, with its ".rows" companion only when that is sound, and
// the outcome worded for the screen. Loadouts are built from tables in a
// scratch folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "korv3/mods/add/import_mod.h"
#include "korv3/mods/add/mod_add.h"
#include "korv3/mods/mod_add_done.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Drives the loadout import with real files in a scratch folder and compares refusals, chosen
// names and messages word for word. u32 and loadout build the bytes, the fixture's pick writes
// them under "picks" and gives back the path, and import_loadouts or import_mod takes that path
// together with a settings folder. The tests then look at the returned lists and at what landed in
// "import". Imports into the same settings folder pile up within a test, so an earlier one can
// take the name a later one would get.
std::string u32(std::uint32_t v) {
    std::string b(4, '\0');
    // Lowest byte first, whatever the machine's own order: 256 becomes the bytes 0, 1, 0, 0.
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
    return b;
}

// Two counted names, then `rest` bytes.
std::string loadout(const std::string& a, const std::string& b, std::size_t rest) {
    // The size is 8 + a.size() + b.size() + rest, so ("Hawk", "Mine", 40) makes 56 bytes. The size
    // limits in the tables count on this sum.
    return u32(static_cast<std::uint32_t>(a.size())) + a + u32(static_cast<std::uint32_t>(b.size())) + b +
           std::string(rest, 'c');
}

struct LoadoutImportTest : ::testing::Test {
    kv3test::TempDir tmp;
    // The fixture does not make this folder. A test that imports without making it also shows that
    // the import does.
    std::string settings() const { return (tmp / "settings").string(); }
    fs::path import_folder() const { return tmp / "settings" / "import"; }
    // The name may hold a folder, as "r0/f0.k3c" does. Picking the same name again gives the same
    // path, not a second file.
    std::string pick(const std::string& name, const std::string& bytes) {
        kv3test::write_file(tmp / "picks" / name, bytes);
        return (tmp / "picks" / name).string();
    }
};

TEST_F(LoadoutImportTest, TheNineReasonsInTheirOrder) {
    const std::string good = loadout("Hawk", "Mine", 40);
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // The sizes sit on both sides of each limit. After the two names 40 bytes must follow:
    // edge.k3c has 39, ok40.k3c has 40. The whole file may hold 1048576 bytes: max.k3c is 4 + 4 +
    // 1048568, over.k3c one more. long.k3c does have the 256 bytes its count asks for, so the
    // count itself is refused, while past.k3c asks for 10 and has 3.
    const Case cases[] = {
        {"a.k3c", good, ""},
        {".k3c", good, "it is not a .k3c file"},
        {"a.txt", good, "it is not a .k3c file"},
        {"A.K3C", good, ""},
        {"empty.k3c", "", "it does not read as a mech loadout (its name)"},
        {"long.k3c", u32(256) + std::string(300, 'x'), "it does not read as a mech loadout (its name)"},
        {"past.k3c", u32(10) + "abc", "it does not read as a mech loadout (its name)"},
        {"short.k3c", u32(0) + u32(0), "it does not read as a mech loadout (it ends too soon)"},
        {"edge.k3c", u32(0) + u32(0) + std::string(39, 'x'),
         "it does not read as a mech loadout (it ends too soon)"},
        {"ok40.k3c", u32(0) + u32(0) + std::string(40, 'x'), ""},
        {"max.k3c", loadout("", "", 1048576 - 8), ""},
        {"over.k3c", loadout("", "", 1048577 - 8), "it is too big to be a loadout"},
    };
    for (const Case& c : cases) {
        const std::string path = pick(c.name, c.bytes);
        // Keeps the two cases of about 1 MiB out of the fuzz seeds; the other rows are all far
        // below 4096 bytes.
        if (c.bytes.size() < 4096) kv3test::save_seed("fuzz_loadout_import", c.name, c.bytes);
        std::string reason;
        const bool is_name = korv3::is_loadout_name(c.name);
        // The name is judged first, and check_loadout does not run on a refused one. That leaves
        // the reason empty, so the wording for a bad name is checked only through not_added below.
        const bool ok = is_name && korv3::check_loadout(path, &reason);
        EXPECT_EQ(ok, std::string(c.reason).empty()) << c.name << ": " << reason;
        if (is_name) {
            EXPECT_EQ(reason, c.reason) << c.name;
        }
        const korv3::LoadoutImport r = korv3::import_loadouts(settings(), {path});
        if (std::string(c.reason).empty()) {
            // Only the count is compared: the rows share one settings folder, and A.K3C comes
            // after a.k3c, so its name there may carry a number.
            EXPECT_EQ(r.added.size(), 1u) << c.name;
        } else {
            EXPECT_EQ(r.not_added, Names{std::string(c.name) + ": " + c.reason});
        }
    }
    // Not a file: missing, a folder, a link.
    std::string reason;
    EXPECT_FALSE(korv3::check_loadout((tmp / "gone.k3c").string(), &reason));
    EXPECT_EQ(reason, "it is not a file");
    fs::create_directories(tmp / "dir.k3c");
    EXPECT_FALSE(korv3::check_loadout((tmp / "dir.k3c").string(), &reason));
    EXPECT_EQ(reason, "it is not a file");
    // The link leads to a sound loadout, so the refusal can only come from its being a link.
    fs::create_symlink(pick("real.k3c", good), tmp / "link.k3c");
    // The folder case left the very words expected next; without clearing them, a check that set
    // no reason would still pass.
    reason.clear();
    EXPECT_FALSE(korv3::check_loadout((tmp / "link.k3c").string(), &reason));
    EXPECT_EQ(reason, "it is not a file");
    // No settings folder, and an import folder that is a link.
    EXPECT_EQ(korv3::import_loadouts("", {pick("b.k3c", good)}).not_added,
              Names{"b.k3c: there is no settings folder"});
    fs::create_directories(tmp / "elsewhere");
    fs::create_directories(tmp / "s2");
    fs::create_directory_symlink(tmp / "elsewhere", tmp / "s2" / "import");
    EXPECT_EQ(korv3::import_loadouts((tmp / "s2").string(), {pick("b.k3c", good)}).not_added,
              Names{"b.k3c: the import folder is a link"});
    // Nothing was written through the link.
    EXPECT_TRUE(fs::is_empty(tmp / "elsewhere"));
}

TEST_F(LoadoutImportTest, FreeNamesSkipWhatTheLabTookAndIsAboutToWrite) {
    const std::string good = loadout("Ann", "", 40);
    fs::create_directories(import_folder());
    // The bare name counts as taken though only its ".done" file is there.
    kv3test::write_file(import_folder() / "Ann.k3c.done", "taken");
    // A companion alone takes number 2, and in another case of letters, so the first free name is
    // "Ann (3).k3c".
    kv3test::write_file(import_folder() / "ann (2).K3C.ROWS", "rows of one the lab writes");
    const std::string path = pick("Ann.k3c", good);
    // One path twice in one call: the second copy has to see the first, hence 3 and then 4.
    const korv3::LoadoutImport r = korv3::import_loadouts(settings(), {path, path});
    EXPECT_EQ(r.added, (Names{"Ann (3).k3c", "Ann (4).k3c"}));
    EXPECT_EQ(kv3test::read_file(import_folder() / "Ann (3).k3c"), good);
    // The extension keeps its case.
    const korv3::LoadoutImport upper =
        korv3::import_loadouts(settings(), {pick("Hawk.K3C", good), pick("Hawk.K3C", good)});
    EXPECT_EQ(upper.added, (Names{"Hawk.K3C", "Hawk (2).K3C"}));
    // All 999 taken.
    const fs::path full = tmp / "full";
    fs::create_directories(full / "import");
    // The bare name and the numbers 2 to 999 make 999 taken names. The loop has to follow if the
    // import's highest number changes.
    kv3test::write_file(full / "import" / "Z.k3c", "x");
    for (int k = 2; k <= 999; ++k)
        kv3test::write_file(full / "import" / ("Z (" + std::to_string(k) + ").k3c.done"), "");
    EXPECT_EQ(korv3::import_loadouts(full.string(), {pick("Z.k3c", good)}).not_added,
              Names{"Z.k3c: no free name for it in the import folder"});
}

TEST_F(LoadoutImportTest, TheFolderHasANameWithoutCase) {
    fs::create_directories(import_folder());
    kv3test::write_file(import_folder() / "Ann.k3c.done", "");
    EXPECT_TRUE(korv3::folder_has_name(import_folder(), "ANN.K3C.DONE"));
    // The whole name has to match: "Ann.k3c" is only the start of the file that is there.
    EXPECT_FALSE(korv3::folder_has_name(import_folder(), "Ann.k3c"));
    // A folder that does not exist holds no names; the answer is false, not an exception.
    EXPECT_FALSE(korv3::folder_has_name(tmp / "nowhere", "Ann.k3c.done"));
}

TEST_F(LoadoutImportTest, OnlyASoundCompanionGoesAlong) {
    const std::string good = loadout("Ann", "", 40);
    struct Case {
        const char* name;
        int kind;  // 0 none, 1 text, 2 a link, 3 a folder
        std::string rows;
        bool copied;
        const char* left_out;
    };
    // "none" expects neither a copy nor a remark, since a missing companion is nothing to report.
    // An empty one is sound and is copied. "huge" is one byte past 1 MiB.
    const Case cases[] = {
        {"none", 0, "", false, ""},
        {"sound", 1, "mech 20 ox\nweapon 38 gun\n", true, ""},
        {"empty", 1, "", true, ""},
        {"bad", 1, "mech twenty\n", false, "its line 1 (\"mech twenty\") does not read"},
        {"huge", 1, std::string(1048577, '#'), false, "it is over 1 MiB"},
        {"link", 2, "mech 20 ox\n", false, "it is not a file"},
        {"folder", 3, "", false, "it is not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A settings folder for each case keeps the loadout's own name free, so the companion can
        // be looked up under it.
        const fs::path settings_folder = tmp / c.name;
        const std::string path = pick(std::string(c.name) + ".k3c", good);
        if (c.kind == 1) kv3test::write_file(path + ".rows", c.rows);
        if (c.kind == 2) {
            // The target's text is sound, so only the link can be what leaves it out.
            kv3test::write_file(tmp / "target.rows", c.rows);
            fs::create_symlink(tmp / "target.rows", path + ".rows");
        }
        if (c.kind == 3) fs::create_directories(path + ".rows");
        const korv3::LoadoutImport r = korv3::import_loadouts(settings_folder.string(), {path});
        const std::string name = std::string(c.name) + ".k3c";
        // The loadout goes in even when its companion is left out.
        ASSERT_EQ(r.added, Names{name});
        EXPECT_EQ(fs::exists(settings_folder / "import" / (name + ".rows")), c.copied);
        if (c.copied) {
            EXPECT_EQ(kv3test::read_file(settings_folder / "import" / (name + ".rows")), c.rows);
        }
        if (std::string(c.left_out).empty()) {
            EXPECT_TRUE(r.rows_left_out.empty());
        } else {
            EXPECT_EQ(r.rows_left_out, Names{name + ": its .rows file is left out: " + c.left_out});
        }
    }
}

TEST_F(LoadoutImportTest, TheMessageInItsForms) {
    const std::string good = loadout("A", "B", 40);
    // One byte cannot hold the four-byte count of the first name.
    const std::string bad = "x";
    struct Case {
        std::vector<std::string> files;  // "+" a good file, "-" a bad one
        const char* message;
    };
    // Only the first refusal is quoted and the others are counted: three bad files give f0.k3c
    // "(and 2 more)". The added part comes before the refused part.
    const Case cases[] = {
        {{}, ""},
        {{"+"}, "Added 1 mech loadout: in a mech lab, Ctrl+I takes it."},
        {{"+", "+"}, "Added 2 mech loadouts: in a mech lab, Ctrl+I takes the next one."},
        {{"-"}, "Not added: f0.k3c: it does not read as a mech loadout (its name)."},
        {{"-", "-", "-"}, "Not added: f0.k3c: it does not read as a mech loadout (its name) (and 2 more)."},
        {{"+", "-"},
         "Added 1 mech loadout: in a mech lab, Ctrl+I takes it. Not added: f1.k3c: it does not read "
         "as a mech loadout (its name)."},
    };
    int round = 0;
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < c.files.size(); ++i)
            paths.push_back(pick("r" + std::to_string(round) + "/f" + std::to_string(i) + ".k3c",
                                 c.files[i] == "+" ? good : bad));
        // The rounds share a settings folder, so a later f0.k3c lands under a number. The message
        // gives only a count of what was added, so it stays the same.
        const korv3::LoadoutImport r = korv3::import_loadouts(settings(), paths);
        EXPECT_EQ(r.message, c.message);
        ++round;
    }
}

// The MODS screen's add of a picked .k3c: the import of a name the lab took
// before lands as "(2)", and the add's caller says so.
TEST_F(LoadoutImportTest, TheAddOfAPickedLoadoutImportsItBesideATakenName) {
    const std::string write = (tmp / "write").string();
    fs::create_directories(tmp / "write" / "import");
    kv3test::write_file(tmp / "write" / "import" / "Ann.k3c.done", "taken");
    const std::string picked = pick("Ann.k3c", loadout("Ann", "", 40));
    kv3test::write_file(picked + ".rows", "mech 20 ox\n");
    // The new name "Ann (2).k3c" is not in the message, only in the printed line, so the output
    // has to be caught.
    testing::internal::CaptureStdout();
    const korv3::ModAddDone done = korv3::import_mod(write, picked, "");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(done.message, "Added 1 mech loadout: in a mech lab, Ctrl+I takes it.");
    EXPECT_EQ(done.loadouts_added, 1);
    EXPECT_NE(out.find("kv3: import: mech loadout Ann (2).k3c added to the import folder\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(fs::exists(tmp / "write" / "import" / "Ann (2).k3c"));
    // The companion takes the loadout's new name, number included.
    EXPECT_TRUE(fs::exists(tmp / "write" / "import" / "Ann (2).k3c.rows"));
    // A refused loadout is told as the add's refusal.
    const korv3::ModAddDone refused = korv3::import_mod(write, pick("Bad.k3c", "x"), "");
    EXPECT_EQ(refused.message, "Not added: Bad.k3c: it does not read as a mech loadout (its name).");
    EXPECT_EQ(refused.loadouts_added, 0);
}

}  // namespace
