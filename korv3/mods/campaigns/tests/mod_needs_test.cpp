// A mod's needs and conflicts as the MODS list tells them, the rebuild's
// version line and the version text itself; the mods list's order, the short
// texts of byte counts and the removal of staging folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korv3/mods/add/mod_add.h"
#include "korv3/mods/campaigns/mod_needs.h"
#include "korv3/mods/mod_info.h"
#include "testing/mod_tree.h"
#include "testing/testing.h"

namespace {

using korv3::ModInfo;
using Lines = std::vector<std::string>;

// Builds a record without touching the disk. Fields not set here keep their defaults; an empty
// version stands for a mod that states none.
ModInfo mod(const char* folder, const char* name, const char* version = "") {
    ModInfo m;
    m.folder = folder;
    m.name = name;
    m.version = version;
    return m;
}

// The version text is shared by the whole process, so it is emptied after each test; otherwise a
// version line could turn up in a later one.
struct NeedsTest : ::testing::Test {
    void TearDown() override { korv3::virirod_version().clear(); }
};

TEST_F(NeedsTest, NothingStandsInTheWay) {
    const ModInfo plain = mod("plain", "Plain");
    // The arguments are the mod described, the mods found, and the folder names of those that are
    // on.
    EXPECT_TRUE(korv3::campaign_entry_needs(plain, {plain}, {"plain"}).empty());
}

// One need gives at most one line, tried in this order: not found, cannot be used, off, too old.
// "broken" is 0.1 against 9 but tells its problem, and "offold" is 0.5 against 1.0 but is told as
// off.
TEST_F(NeedsTest, EachNeedGivesTheFirstLineThatApplies) {
    ModInfo broken = mod("broken", "Broken", "0.1");
    broken.problem = "mod.txt has no name= line";
    const std::vector<ModInfo> mods = {mod("Alpha", "Big Alpha", "1.2"),
                                       broken,
                                       mod("nover", ""),
                                       mod("offold", "Off Old", "0.5"),
                                       mod("vbeta", "Beta", "beta"),
                                       mod("vtwo", "", "v2")};
    // offold is left out on purpose: it is the mod that is off.
    const Lines on = {"Alpha", "broken", "nover", "vbeta", "vtwo", "described"};
    struct Case {
        const char* need;
        const char* least;
        std::string line;
    };
    // Versions compare by their numbers, so 1.2 meets 1.2.0, and the "v" of v2 is skipped when
    // tested against 1.9. A text without numbers such as "beta" does not meet 0.1. A mod without a
    // name is called by its folder, as "nover" is.
    const std::vector<Case> cases = {
        {"X", "2.0", "It needs the mod X 2.0, which is not in the mods folder."},
        {"X", "", "It needs the mod X, which is not in the mods folder."},
        {"BIG ALPHA", "1.2.0", ""},  // by its name in other letter case; equal versions
        {"alpha", "1.3", "It needs Big Alpha 1.3 or later; that mod is 1.2."},
        {"broken", "9", "It needs Broken, which cannot be used: mod.txt has no name= line."},
        {"offold", "1.0", "It needs Off Old, which is off."},
        {"nover", "1.0", "It needs nover 1.0 or later; that mod is of no version."},
        {"vbeta", "0.1", "It needs Beta 0.1 or later; that mod is beta."},
        {"vtwo", "1.9", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.need) + " " + c.least);
        ModInfo described = mod("described", "Described");
        // A need is a name and the least version; an empty version accepts whichever is there.
        described.needs = {{c.need, c.least}};
        const Lines lines = korv3::campaign_entry_needs(described, mods, on);
        // An empty line in the table stands for no lines at all, not for one empty line.
        EXPECT_EQ(lines, c.line.empty() ? Lines{} : Lines{c.line});
    }
}

// The need "alpha" finds the folder "Alpha" because that search ignores letter case, but "alpha"
// in the on list does not switch "Alpha" on.
TEST_F(NeedsTest, TheOnListIsComparedByteForByte) {
    ModInfo described = mod("d", "D");
    described.needs = {{"alpha", ""}};
    EXPECT_EQ(korv3::campaign_entry_needs(described, {mod("Alpha", "")}, {"alpha", "d"}),
              (Lines{"It needs Alpha, which is off."}));
}

// From the own list only "zed" gives a line: "D" is the mod itself, "nobody" is not found, "ZED"
// repeats and "off" is not on. Then come mods that name this one: "a" does so by the name "Dee",
// and zed's own entry adds no second line.
TEST_F(NeedsTest, ConflictsOnceEachOwnListFirst) {
    ModInfo described = mod("d", "Dee");
    described.conflicts = {"zed", "D", "nobody", "ZED", "off"};
    ModInfo a = mod("a", "Ay");
    a.conflicts = {"dee"};
    ModInfo zed = mod("zed", "Zed");
    zed.conflicts = {"d"};
    ModInfo off = mod("off", "Off");
    off.conflicts = {"d"};
    // The mod described is also among the mods found, so the search has to pass over it.
    ModInfo self = described;
    const std::vector<ModInfo> mods = {a, self, off, zed};
    EXPECT_EQ(korv3::campaign_entry_needs(described, mods, {"a", "d", "zed"}),
              (Lines{"It conflicts with Zed, which is on.", "It conflicts with Ay, which is on."}));
}

// The missing name and the empty conflict are equal as texts. Were they compared as such, O would
// be told as a conflict of each unnamed mod.
TEST_F(NeedsTest, AnUnnamedModIsNotMatchedByAnEmptyConflict) {
    ModInfo described = mod("d", "");
    ModInfo other = mod("o", "O");
    other.conflicts = {""};
    EXPECT_TRUE(korv3::campaign_entry_needs(described, {described, other}, {"d", "o"}).empty());
}

TEST_F(NeedsTest, TheGameVersionLineComesLast) {
    ModInfo described = mod("d", "D");
    described.game_version = "1.12";
    described.needs = {{"gone", ""}};
    struct Case {
        const char* version;
        const char* game_version;
        Lines lines;
    };
    // 1.11.0 is below 1.12, while 1.12.0 equals it and gives no line. An empty version on either
    // side, the running game's or the mod's, gives none either.
    const std::vector<Case> cases = {
        {"v1.11.0",
         "1.12",
         {"It needs the mod gone, which is not in the mods folder.",
          "It needs Korvash 3 Vevazur 1.12 or later; this is 1.11.0."}},
        {"vr-v1.11.0",
         "1.12",
         {"It needs the mod gone, which is not in the mods folder.",
          "It needs Korvash 3 Vevazur 1.12 or later; this is 1.11.0."}},
        {"v1.12.0", "1.12", {"It needs the mod gone, which is not in the mods folder."}},
        {"", "1.12", {"It needs the mod gone, which is not in the mods folder."}},
        {"v1.11.0", "", {"It needs the mod gone, which is not in the mods folder."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // campaign_entry_needs takes no version argument; it reads this shared text.
        korv3::virirod_version() = c.version;
        described.game_version = c.game_version;
        EXPECT_EQ(korv3::campaign_entry_needs(described, {described}, {"d"}), c.lines);
    }
}

// The product the line names follows the running game: the expansion
// ("kv3vr") names its own; a "vr-" before the version is not shown.
TEST_F(NeedsTest, TheGameVersionLineNamesTheRunningGame) {
    struct Case {
        const char* game_key;
        const char* version;
        const char* least;
        const char* line;
    };
    // The game key is compared exactly, so "KV3VR" is told as Korvash 3. The version asked for is
    // shown as written ("2"), while the running one loses its "v" or "vr-v".
    const Case cases[] = {
        {"kv3vr", "vr-v1.11.0", "1.12", "It needs Varrow's Reach Vevazur 1.12 or later; this is 1.11.0."},
        {"kv3vr", "v1.11.0", "2", "It needs Varrow's Reach Vevazur 2 or later; this is 1.11.0."},
        {"kv3", "v1.11.0", "1.12", "It needs Korvash 3 Vevazur 1.12 or later; this is 1.11.0."},
        {"KV3VR", "v1.11.0", "1.12", "It needs Korvash 3 Vevazur 1.12 or later; this is 1.11.0."},
        {"kv3vr", "vr-1.12", "1.12", ""},
        {"kv3vr", "", "1.12", ""},
        {"kv3vr", "v1.11.0", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.game_key) + " " + c.version + " " + c.least);
        EXPECT_EQ(korv3::game_version_line(c.least, c.version, c.game_key), c.line);
    }
}

// Callers set the version through the returned reference, so two calls must give the same object
// and not a copy.
TEST_F(NeedsTest, TheVersionTextIsOneObject) {
    std::string& v = korv3::virirod_version();
    EXPECT_EQ(&v, &korv3::virirod_version());
    v = "v9";
    EXPECT_EQ(korv3::virirod_version(), "v9");
}

}  // namespace

// ---- The small services the mods code shares.

namespace {

namespace fs = std::filesystem;

// "A" has a lower byte value than "a", so Alpha leads, and "alpha" precedes "alpha2" as its
// beginning. The file system must tell Alpha from alpha for both folders to exist.
TEST(ModServices, TheModsListIsInByteOrderCapitalsFirst) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    for (const char* name : {"beta", "Alpha", "alpha2", "alpha"}) tree.mod_txt(name, {"name=x"});
    std::vector<std::string> folders;
    for (const ModInfo& m : korv3::scan_mods(dir.path().string())) folders.push_back(m.folder);
    EXPECT_EQ(folders, (Lines{"Alpha", "alpha", "alpha2", "beta"}));
}

// Sizes are cut down, not rounded: 1048575 bytes are 1023 KB and one and a half MB shows as 1 MB.
// MB is the largest unit, a negative count stays in bytes, and 2147483648 is one more than a
// signed 32-bit number holds.
TEST(ModServices, SizeTexts) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {1, "1 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1048575, "1023 KB"},
        {1048576, "1 MB"},
        {1572864, "1 MB"},
        {2147483648LL, "2048 MB"},
        {-5, "-5 bytes"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(korv3::size_text(bytes), text) << bytes;
}

// Removal deletes a whole folder tree, so two conditions guard it: the folder holds the marker
// file, and its path is not itself a link.
TEST(ModServices, AStagingFolderGoesOnlyWithItsMarkerAndNeverThroughALink) {
    kv3test::TempDir dir;
    const fs::path staging = dir / "mod-staging";
    kv3test::write_file(staging / "marked" / "kv3-mod-staging.txt",
                        "A mod being added by the game; removed when it is done.\n");
    kv3test::write_file(staging / "marked" / "sub" / "f.bin", "x");
    kv3test::write_file(staging / "unmarked" / "f.bin", "x");
    // The link's target carries the marker too, so the link check alone must keep it from being
    // removed.
    kv3test::write_file(dir / "target" / "kv3-mod-staging.txt", "x");
    fs::create_directory_symlink(dir / "target", staging / "link");
    // "missing" was never made; the call has to come back from it without an error.
    for (const char* name : {"marked", "unmarked", "link", "missing"})
        korv3::remove_staging_folder((staging / name).string());
    EXPECT_FALSE(fs::exists(staging / "marked"));
    EXPECT_TRUE(fs::exists(staging / "unmarked" / "f.bin"));
    // The link itself stays as well, not just what it points to.
    EXPECT_TRUE(fs::is_symlink(staging / "link"));
    EXPECT_TRUE(fs::exists(dir / "target" / "kv3-mod-staging.txt"));
}

}  // namespace
