// The merged archives: the layers and the key, the reuse of a built folder,
// the cleaning of old folders, the one-pass laying against the one-entry
// routine, the report lines and the registry's lookups.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "korv3/mods/archive_tables.h"
#include "korv3/mods/mount/mod_merge.h"
#include "testing/mod_tree.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"
#include "upgrades/editor/archive_image.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using kv3test::build_qbd;

// Copies character by character, so zero bytes inside the string survive and values above 127
// arrive as the same byte, which comparing whole archive images depends on.
std::vector<std::uint8_t> to_bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// The merge keeps process-wide state: the mount list, the registry of merged archives and the flag
// that old folders were cleaned. The fixture puts all three back so that tests do not see each
// other's results. `dir` is declared first because `tree`, `w` and `game` are initialised from it,
// and it is destroyed last, after `tree`.
struct MergeFixture : ::testing::Test {
    kv3test::TempDir dir;
    kv3test::ModTree tree{dir / "w"};
    std::string w = (dir / "w").string();
    std::string game = (dir / "game").string();
    korv3::Mounts saved = korv3::mount_list();

    void SetUp() override {
        // With the flag down, the first merge of a test behaves like the first of a process and
        // cleans old folders.
        korv3::merged_folders_cleaned() = false;
        kv3test::write_file(dir / "game" / "qbd" / "reader.qbd",
                            build_qbd({{"hud.qrd", "game hud"}, {"dfn_anvil.qrd", "game anvil"}}));
    }
    void TearDown() override {
        korv3::set_mount_list(saved);
        // The registry holds paths inside this test's temporary folder, which goes away with the
        // fixture.
        korv3::merged_archives().clear();
        korv3::merged_folders_cleaned() = false;
    }
    // Only forms the path; the mod's files are made through `tree`.
    std::string mod(const char* name) const { return (dir / "w" / "mods" / name).string(); }
    // The order of `mods` is their precedence, the first one highest. The install is the one made
    // in SetUp, and `lines` may be null when a test does not look at the report.
    std::string merge(const std::vector<std::string>& mods, Lines* lines) {
        return korv3::mod_merge_build(w, mods, {game}, lines);
    }
    // Compares names exactly, so callers give the spelling stored in the archive. An entry with no
    // bytes returns "", which stays distinct from "(absent)".
    std::string entry_of(const std::string& archive, const std::string& name) {
        std::vector<korv3::ArchiveEntry> entries;
        EXPECT_TRUE(korv3::read_archive_entries(archive, entries));
        for (const korv3::ArchiveEntry& e : entries)
            if (e.name == name) return std::string(e.data.begin(), e.data.end());
        return "(absent)";
    }
};

// Follows one merged folder through its life: built, reused unchanged, then replaced when an
// input's time moves.
TEST_F(MergeFixture, TwoModsChangingOneEntryAreBuiltOnceThenReused) {
    tree.entries("a", "qbd/reader.qbd", {{"hud.qrd", "hud of a"}});
    // The archive's name and the entry's name both differ in case from mod a's, yet they must meet
    // in one merged archive and one entry.
    tree.entries("b", "qbd/READER.qbd", {{"HUD.qrd", "hud of b"}});
    Lines lines;
    const std::string merged = merge({mod("a"), mod("b")}, &lines);
    ASSERT_FALSE(merged.empty());
    // The count is of entries laid, not of distinct names: hud.qrd is laid once for each mod,
    // which gives 2, while the registry's set below holds the single name.
    EXPECT_EQ(lines, Lines{"mods: qbd/reader.qbd: 2 changed entries laid over the game's"});
    const std::string archive = merged + "/qbd/reader.qbd";
    // The earlier mod has the higher precedence, so its bytes are laid last.
    EXPECT_EQ(entry_of(archive, "hud.qrd"), "hud of a");
    EXPECT_EQ(entry_of(archive, "dfn_anvil.qrd"), "game anvil");
    EXPECT_EQ(kv3test::read_file(fs::path(merged) / "kv3-mod-merged.txt"),
              "Archives the game built from the mounted mods' changed entries; made again when the mods "
              "change.\n");
    EXPECT_EQ(kv3test::read_file(fs::path(merged) / "complete.txt"), "built\n");
    EXPECT_EQ(fs::path(merged).parent_path(), fs::path(w) / "mod-merged");
    // As long as a key from merge_plan_key: 16 hexadecimal digits.
    EXPECT_EQ(fs::path(merged).filename().string().size(), 16u);

    // Taken before the second merge, so an equal time afterwards shows that the archive was not
    // written again, even with the same bytes.
    const auto written = fs::last_write_time(archive);
    lines.clear();
    EXPECT_EQ(merge({mod("a"), mod("b")}, &lines), merged);
    EXPECT_EQ(lines, Lines{"mods: 1 archive with the mods' changed entries, as built before"});
    EXPECT_EQ(fs::last_write_time(archive), written);
    ASSERT_TRUE(korv3::merged_archives().count("qbd/reader.qbd"));
    EXPECT_EQ(korv3::merged_archives()["qbd/reader.qbd"].changed, (std::set<std::string>{"hud.qrd"}));
    EXPECT_EQ(korv3::merged_archives()["qbd/reader.qbd"].source_path, game + "/qbd/reader.qbd");

    // A touched entries file gives a new key; at the process's first merge the
    // old folder goes before the new one is built.
    const fs::path entries = dir / "w" / "mods" / "b" / "qbd" / "READER.qbd.entries";
    // Size and content stay as they are, so the time alone has to change the key. A step of whole
    // seconds also survives file systems that store coarse times.
    fs::last_write_time(entries, fs::last_write_time(entries) + std::chrono::seconds(5));
    // The first merge raised the flag. Left up, it would keep this merge from cleaning and the old
    // folder would remain.
    korv3::merged_folders_cleaned() = false;
    lines.clear();
    const std::string rebuilt = merge({mod("a"), mod("b")}, &lines);
    ASSERT_FALSE(rebuilt.empty());
    EXPECT_NE(rebuilt, merged);
    EXPECT_FALSE(fs::exists(merged));
    EXPECT_EQ(lines, Lines{"mods: qbd/reader.qbd: 2 changed entries laid over the game's"});
}

// The merged archive goes to the disk from where its bytes lie, small entries
// gathered into larger writes and large ones written as they are: the file is
// the image that laying the entries one at a time makes, whatever the sizes.
TEST_F(MergeFixture, TheMergedArchiveIsTheImageOfLayingEachEntryInTurn) {
    // Builds rows e0.qrd, e1.qrd and so on, each filled with one letter that changes from row to
    // row (e0 is all 'a', e1 all 'b', e26 'a' again), so data written to a neighbour's place shows
    // up in the comparison.
    const auto sized = [](int count, std::size_t bytes) {
        std::vector<kv3test::QbdRow> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back(
                {"e" + std::to_string(i) + ".qrd", std::string(bytes, static_cast<char>('a' + i % 26))});
        return rows;
    };
    struct Case {
        const char* what;
        std::vector<kv3test::QbdRow> game;
        std::vector<kv3test::QbdRow> changed;
    };
    // The sizes are picked to cross the writer's paths. Sixty entries of 100 bytes can be
    // gathered; seven of 700 KiB cannot, and the unchanged e5 and e6 lie side by side as 1400 KiB.
    // Replacements grow, shrink and empty entries, so the data after them has to move to new
    // offsets.
    const std::vector<Case> cases = {
        {"small entries, two changed and one added",
         sized(60, 100),
         {{"E3.qrd", "three"}, {"e40.qrd", std::string(5000, 'x')}, {"new.qrd", "new"}}},
        {"entries past the size gathered, runs of them longer than a write",
         sized(7, 700 * 1024),
         {{"e2.qrd", std::string(300 * 1024, 'y')}, {"e4.qrd", "ten bytes!"}, {"empty.qrd", ""}}},
        {"a large entry between small ones",
         [&] {
             std::vector<kv3test::QbdRow> rows = sized(20, 3000);
             // Entry e10 becomes 2 MiB among entries of 3000 bytes, and the mod changes both
             // neighbours: e9 grows to 900 KiB and e11 becomes empty. Large, large and empty data
             // therefore follow one another between small runs.
             rows[10].bytes = std::string(2 << 20, 'L');
             return rows;
         }(),
         {{"e9.qrd", std::string(900 * 1024, 'z')}, {"e11.qrd", ""}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string game_bytes = build_qbd(c.game);
        kv3test::write_file(dir / "game" / "qbd" / "reader.qbd", game_bytes);
        // A new mod for each case (m0, m1, m2), so that one case's entries file is not a layer of
        // the next.
        const std::string name = "m" + std::to_string(n++);
        tree.entries(name, "qbd/reader.qbd", c.changed);
        // The reference image comes from the one-entry routine. Each call works on the result of
        // the one before, in the order of the mod's rows, since added entries take their place by
        // that order.
        std::vector<std::uint8_t> expected = to_bytes(game_bytes);
        for (const kv3test::QbdRow& row : c.changed)
            expected = korv3::archive_set_entry(expected, row.name, to_bytes(row.bytes), true);
        Lines lines;
        const std::string merged = merge({mod(name.c_str())}, &lines);
        ASSERT_FALSE(merged.empty());
        EXPECT_EQ(to_bytes(kv3test::read_file(fs::path(merged) / "qbd" / "reader.qbd")), expected);
    }
}

// Each file the merge lays reads once: the game's archive, and the entries
// file whose bytes it lays and whose names the registry keeps.
TEST_F(MergeFixture, TheGamesArchiveAndTheEntriesFileReadOnce) {
    // Four entries of 512 KiB make a game archive of about 2 MiB, and the two changed entries of 1
    // MiB make an entries file of about the same size. Both are large enough for a second reading
    // to stand out from small reads.
    std::vector<kv3test::QbdRow> rows;
    for (int i = 0; i < 4; ++i)
        rows.push_back({"e" + std::to_string(i) + ".qrd", std::string(512 * 1024, 'g')});
    const std::string game_bytes = build_qbd(rows);
    kv3test::write_file(dir / "game" / "qbd" / "reader.qbd", game_bytes);
    tree.entries("a", "qbd/reader.qbd",
                 {{"e1.qrd", std::string(1 << 20, 'a')}, {"e3.qrd", std::string(1 << 20, 'b')}});
    const std::uintmax_t entries_size =
        fs::file_size(dir / "w" / "mods" / "a" / "qbd" / "reader.qbd.entries");
    std::string merged;
    // Only the merge runs inside the measured call; building the inputs and taking their sizes
    // happen before it.
    const long long read = kv3test::bytes_read_by([&] { merged = merge({mod("a")}, nullptr); });
    // Has to come before the cast to an unsigned type below, where a negative result would turn
    // into a huge number.
    if (read < 0) GTEST_SKIP() << "the system does not count the bytes read";
    ASSERT_FALSE(merged.empty());
    EXPECT_EQ(korv3::merged_archives()["qbd/reader.qbd"].changed,
              (std::set<std::string>{"e1.qrd", "e3.qrd"}));
    // One reading of each comes to about 4 MiB, and the 256 KiB on top leave room for small reads.
    // Reading either file twice would add about 2 MiB and break the limit.
    EXPECT_LT(static_cast<std::uintmax_t>(read), game_bytes.size() + entries_size + 256 * 1024);
}

// The key decides whether a built folder may be reused, so whatever can alter the merged bytes has
// to alter the key, and a mere difference in the archive name's case must not.
TEST_F(MergeFixture, TheKeyFollowsPathsSizesTimesAndOrder) {
    tree.entries("a", "qbd/reader.qbd", {{"hud.qrd", "x"}});
    tree.entries("b", "qbd/reader.qbd", {{"hud.qrd", "y"}});
    const std::string ga = game + "/qbd/reader.qbd";
    const std::string ea = mod("a") + "/qbd/reader.qbd.entries";
    const std::string eb = mod("b") + "/qbd/reader.qbd.entries";
    // The key is worked out from the files as they are at the moment of the call, so the same list
    // of layers can give another key once a file has been rewritten. A layer's flag is false for a
    // whole archive and true for an entries file.
    const auto key = [](std::vector<korv3::MergeLayer> layers, const char* name = "qbd/reader.qbd") {
        return korv3::merge_plan_key({{name, std::move(layers)}});
    };
    const std::string k = key({{ga, false}, {ea, true}, {eb, true}});
    EXPECT_EQ(k.size(), 16u);
    EXPECT_EQ(k, key({{ga, false}, {ea, true}, {eb, true}}, "QBD/Reader.qbd"));  // names lower-cased
    // The same files in another order: precedence decides whose bytes win, so the merged result
    // differs.
    EXPECT_NE(k, key({{ga, false}, {eb, true}, {ea, true}}));
    EXPECT_NE(k, key({{ga, false}, {ea, true}}));
    kv3test::write_file(eb, build_qbd({{"hud.qrd", "yy"}}));  // another size
    EXPECT_NE(k, key({{ga, false}, {ea, true}, {eb, true}}));
    // An empty plan hashes nothing: the starting value itself.
    EXPECT_EQ(korv3::merge_plan_key({}), "8beaf1fbaf1764cb");
    // One archive with no layer: its name and one separator.
    std::uint64_t h = 0x8BEAF1FBAF1764CBull;
    // The name "A" is hashed as "a", followed by the separator byte 0xff. Each step is an
    // exclusive-or and then a multiplication that wraps at 64 bits. The loop variable must be
    // unsigned: a signed 0xff would widen to a value with all its upper bits set and spoil the
    // hash.
    for (const unsigned char c : std::string("a\xff")) h = (h ^ c) * 0x100000001b3ull;
    // Room for 16 digits and the closing zero. The format pads with leading zeros, so the text
    // keeps its length when the hash is small.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    EXPECT_EQ(korv3::merge_plan_key({{"A", {}}}), text);
}

// Each row: which mods carry what, and what the merge gives.
struct LayerCase {
    const char* what;
    // Mod a comes first in the list and so has the higher precedence. "Whole" stands for a full
    // reader.qbd in the mod, "entries" for a reader.qbd.entries beside it.
    bool a_whole, a_entries, b_whole, b_entries, game_has;
    Lines lines;
    const char* hud;  // the merged archive's hud.qrd; null when nothing is merged
};

// Entries files count only from the mod that holds the chosen whole archive upwards. With a whole
// copy in b and entries in both, b's entries are laid first and a's last, which makes 2 laid and
// "hud a" the result. With the whole copy in a, b's entries lie beneath it and a has none of its
// own, so there is nothing to merge. The report says "over the game's" in the cases where a mod's
// own copy is the base too.
TEST_F(MergeFixture, TheLayersStartFromTheWholeArchiveOfHighestPrecedence) {
    const std::vector<LayerCase> cases = {
        {"two entries files over the game's",
         false,
         true,
         false,
         true,
         true,
         {"mods: qbd/reader.qbd: 2 changed entries laid over the game's"},
         "hud a"},
        {"a whole copy in the earlier mod drops the later entries file silently",
         true,
         false,
         false,
         true,
         true,
         {},
         nullptr},
        {"the mod's entries file over its own whole copy",
         false,
         false,
         true,
         true,
         true,
         {"mods: qbd/reader.qbd: 1 changed entry laid over the game's"},
         "hud b"},
        {"a whole copy in b and entries in both mods",
         false,
         true,
         true,
         true,
         true,
         {"mods: qbd/reader.qbd: 2 changed entries laid over the game's"},
         "hud a"},
        {"no whole archive anywhere",
         false,
         true,
         false,
         true,
         false,
         {"mods: qbd/reader.qbd: no game's archive to lay its changed entries over (none in the install), "
          "left out"},
         nullptr},
    };
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(c.what);
        // New folders for each case, in place of the fixture's, so that no case finds files
        // another one wrote.
        kv3test::TempDir d;
        const fs::path gw = d / "w";
        kv3test::ModTree t(gw);
        for (const auto& [m, whole, entries] :
             {std::tuple{"a", c.a_whole, c.a_entries}, std::tuple{"b", c.b_whole, c.b_entries}}) {
            // The folder is made even for a mod that carries neither file, because both mods are
            // passed to the merge in each case.
            t.folder(m);
            if (whole) t.file(m, "qbd/reader.qbd", build_qbd({{"hud.qrd", std::string("whole ") + m}}));
            if (entries) t.entries(m, "qbd/reader.qbd", {{"hud.qrd", std::string("hud ") + m}});
        }
        if (c.game_has) kv3test::write_file(d / "g" / "qbd" / "reader.qbd", build_qbd({{"hud.qrd", "game"}}));
        Lines lines;
        const std::string merged =
            korv3::mod_merge_build(gw.string(), {(gw / "mods" / "a").string(), (gw / "mods" / "b").string()},
                                   {(d / "g").string()}, &lines);
        EXPECT_EQ(lines, c.lines);
        if (c.hud == nullptr) {
            EXPECT_EQ(merged, "");
            // The case before this one left a record in the registry, so it is empty here only
            // because a merge with no result clears it.
            EXPECT_TRUE(korv3::merged_archives().empty());
        } else {
            ASSERT_FALSE(merged.empty());
            EXPECT_EQ(entry_of(merged + "/qbd/reader.qbd", "hud.qrd"), c.hud);
        }
    }
}

// An unreadable entries file costs only its own changes: the archive is still built from the
// layers that remain, even when none do.
TEST_F(MergeFixture, AnEntriesFileThatDoesNotReadIsReportedAndSkipped) {
    // The fuzz target lays any bytes as an entries file over a game archive of
    // the entries "a" and "b": a file that does not read, and some that do.
    kv3test::save_seed("fuzz_mod_merge", "not-an-archive", "not an archive");
    kv3test::save_seed("fuzz_mod_merge", "none", build_qbd({}));
    kv3test::save_seed("fuzz_mod_merge", "changes-a", build_qbd({{"a", "new a"}}));
    kv3test::save_seed("fuzz_mod_merge", "changes-and-adds", build_qbd({{"B", "new b"}, {"c", "added"}, {"a", ""}}));
    tree.file("a", "qbd/reader.qbd.entries", "not an archive");
    // An entries file with no entries in it is reported in the same words as one that is not an
    // archive.
    tree.entries("b", "qbd/reader.qbd", {});
    Lines lines;
    const std::string merged = merge({mod("a"), mod("b")}, &lines);
    ASSERT_FALSE(merged.empty());
    // Mod b's line comes before mod a's because the layers are taken from the lowest precedence
    // up, the order in which their bytes are laid.
    EXPECT_EQ(lines,
              (Lines{"mods: " + mod("b") + "/qbd/reader.qbd.entries: its entries do not read, left out",
                     "mods: " + mod("a") + "/qbd/reader.qbd.entries: its entries do not read, left out",
                     "mods: qbd/reader.qbd: 0 changed entries laid over the game's"}));
    // The base, copied as it is.
    EXPECT_EQ(kv3test::read_file(merged + "/qbd/reader.qbd"), kv3test::read_file(game + "/qbd/reader.qbd"));
}

// The changed entries a build registers from the entries files it has just
// read are those a later start registers from their tables alone.
TEST_F(MergeFixture, ABuildRegistersTheChangedEntriesItsReuseDoes) {
    // Four kinds of layer: unreadable, empty, and two that overlap. Mods c and d both change
    // hud.qrd in different letter case, so their four entries must come out as three lower-cased
    // names.
    tree.file("a", "qbd/reader.qbd.entries", "not an archive");
    tree.entries("b", "qbd/reader.qbd", {});
    tree.entries("c", "qbd/reader.qbd", {{"HUD.qrd", "c"}, {"new.qrd", "n"}});
    tree.entries("d", "qbd/Reader.qbd", {{"hud.qrd", "d"}, {"Other.QRD", "o"}});
    const std::vector<std::string> mods = {mod("a"), mod("b"), mod("c"), mod("d")};
    const std::string built = merge(mods, nullptr);
    ASSERT_FALSE(built.empty());
    // A copy, not a reference: the second merge fills the same registry again, and comparing it
    // with itself would prove nothing.
    const auto after_build = korv3::merged_archives();
    ASSERT_TRUE(after_build.count("qbd/reader.qbd"));
    EXPECT_EQ(after_build.at("qbd/reader.qbd").changed,
              (std::set<std::string>{"hud.qrd", "new.qrd", "other.qrd"}));
    Lines lines;
    EXPECT_EQ(merge(mods, &lines), built);
    EXPECT_EQ(lines, Lines{"mods: 1 archive with the mods' changed entries, as built before"});
    // Asserted before the loop because operator[] below adds an empty record for a name that is
    // missing. With equal sizes, a missing name shows as a difference in its contents.
    ASSERT_EQ(korv3::merged_archives().size(), after_build.size());
    for (const auto& [name, record] : after_build) {
        EXPECT_EQ(korv3::merged_archives()[name].changed, record.changed) << name;
        EXPECT_EQ(korv3::merged_archives()[name].merged_path, record.merged_path) << name;
    }
}

// One archive's failure must not cost the others, but it must keep the folder from counting as
// finished.
TEST_F(MergeFixture, AFolderWithAFailedArchiveIsBuiltAgainAtTheNextStart) {
    // A world's archive whose table does not read cannot take the entries;
    // the other archive is still built.
    kv3test::QbdOptions bad;
    // A table of this version is not read, so the entries cannot be laid over this base.
    bad.version = 2;
    kv3test::write_file(dir / "game" / "qbd" / "c1" / "reader.qbd", build_qbd({{"x", "y"}}, bad));
    tree.entries("a", "qbd/reader.qbd", {{"hud.qrd", "a"}});
    tree.entries("a", "qbd/c1/reader.qbd", {{"x", "z"}});
    const Lines failing = {
        "mods: qbd/c1/reader.qbd: the game's archive could not take the mods' entries (its table); the mods' "
        "changed entries of it are not applied, the game's own is read",
        "mods: qbd/reader.qbd: 1 changed entry laid over the game's"};
    Lines lines;
    // The result is still a folder to mount, since qbd/reader.qbd was built. A merge returns ""
    // only when it has no archive to offer, as the tests below show.
    const std::string merged = merge({mod("a")}, &lines);
    ASSERT_FALSE(merged.empty());
    EXPECT_EQ(lines, failing);
    EXPECT_FALSE(fs::exists(merged + "/qbd/c1/reader.qbd"));
    EXPECT_FALSE(fs::exists(merged + "/qbd/c1/reader.qbd.part"));
    // Without this mark the next merge builds the folder again instead of reusing it, which is how
    // the failure comes to be reported at each start.
    EXPECT_FALSE(fs::exists(merged + "/complete.txt"));
    // Only the archive that was built is registered; the world's archive keeps being read from the
    // game.
    EXPECT_EQ(korv3::merged_archives().size(), 1u);
    lines.clear();
    // The inputs did not change, so the key and with it the folder are the same. Only the missing
    // mark makes the merge do its work again.
    EXPECT_EQ(merge({mod("a")}, &lines), merged);
    EXPECT_EQ(lines, failing);  // built and reported again, never reused without it
}

TEST_F(MergeFixture, AFolderWithoutCompleteIsBuiltAgain) {
    tree.entries("a", "qbd/reader.qbd", {{"hud.qrd", "a"}});
    const std::string merged = merge({mod("a")}, nullptr);
    // The archive itself is left in place and whole. Its presence must not be enough for reuse,
    // because a build that stopped halfway can leave files behind as well.
    fs::remove(fs::path(merged) / "complete.txt");
    Lines lines;
    EXPECT_EQ(merge({mod("a")}, &lines), merged);
    EXPECT_EQ(lines, Lines{"mods: qbd/reader.qbd: 1 changed entry laid over the game's"});
    EXPECT_TRUE(fs::exists(fs::path(merged) / "complete.txt"));
}

TEST_F(MergeFixture, AnArchiveThatCannotBeWrittenIsReportedAndNothingIsMounted) {
    tree.entries("a", "qbd/reader.qbd", {{"hud.qrd", "a"}});
    const std::string merged = merge({mod("a")}, nullptr);
    ASSERT_FALSE(merged.empty());
    // Something that is no file stands where the archive goes.
    fs::remove(fs::path(merged) / "complete.txt");
    // The mark above goes first, since a folder that still had it could be taken as built. The
    // archive is then removed to free its name for the directory made next.
    fs::remove(fs::path(merged) / "qbd" / "reader.qbd");
    // Makes a directory named reader.qbd. It holds a file, so neither a rename over it nor a plain
    // remove of it can succeed.
    kv3test::write_file(fs::path(merged) / "qbd" / "reader.qbd" / "in the way", "x");
    Lines lines;
    // This was the only archive of the merge, so no folder is given back, unlike the case where
    // another archive succeeded.
    EXPECT_EQ(merge({mod("a")}, &lines), "");
    EXPECT_EQ(lines, Lines{"mods: qbd/reader.qbd: could not be written into " + merged +
                           "; the mods' changed entries of it are not applied, the game's own is read"});
    // The bytes go to a .part name on their way to the final one, and a failed build must not
    // leave that file lying about.
    EXPECT_FALSE(fs::exists(fs::path(merged) / "qbd" / "reader.qbd.part"));
    EXPECT_FALSE(fs::exists(fs::path(merged) / "complete.txt"));
    EXPECT_TRUE(korv3::merged_archives().empty());
}

// Cleaning deletes whole folders, so the marker file inside is what shows that a folder is the
// merge's own.
TEST_F(MergeFixture, CleaningRemovesOnlyMarkedFoldersOnceAProcess) {
    const fs::path parent = dir / "w" / "mod-merged";
    kv3test::write_file(parent / "old" / "kv3-mod-merged.txt", "x");
    kv3test::write_file(parent / "old" / "qbd" / "reader.qbd", "x");
    kv3test::write_file(parent / "unmarked" / "keep.txt", "x");
    kv3test::write_file(dir / "elsewhere" / "kv3-mod-merged.txt", "x");
    // The link's target carries the marker, so a check that looked through the link would take it
    // for an old merged folder and delete files outside the parent.
    fs::create_directory_symlink(dir / "elsewhere", parent / "link");
    // No entries files: nothing merged, every marked folder goes.
    EXPECT_EQ(merge({}, nullptr), "");
    EXPECT_FALSE(fs::exists(parent / "old"));
    EXPECT_TRUE(fs::exists(parent / "unmarked" / "keep.txt"));
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "kv3-mod-merged.txt"));
    EXPECT_TRUE(fs::is_symlink(parent / "link"));
    // Later merges of the same process leave the folders alone.
    kv3test::write_file(parent / "later" / "kv3-mod-merged.txt", "x");
    // The first merge built nothing and still raised the flag, so this one leaves even a marked
    // folder standing.
    merge({}, nullptr);
    EXPECT_TRUE(fs::exists(parent / "later"));
}

TEST_F(MergeFixture, AMergedParentThatIsALinkIsNeverCleaned) {
    kv3test::write_file(dir / "real" / "k" / "kv3-mod-merged.txt", "x");
    fs::create_directories(dir / "w");
    fs::create_directory_symlink(dir / "real", dir / "w" / "mod-merged");
    // The cleaner is called directly and SetUp has left the flag down, so the marked folder
    // survives because the parent is a link and not because cleaning had already been done.
    korv3::clean_merged_folder(w, "");
    EXPECT_TRUE(fs::exists(dir / "real" / "k" / "kv3-mod-merged.txt"));
}

TEST_F(MergeFixture, TheRegistryAnswersWhileTheMergedArchiveIsFoundFirst) {
    tree.entries("a", "qbd/reader.qbd", {{"HUD.qrd", "a"}});
    const std::string merged = merge({mod("a")}, nullptr);
    korv3::Mounts m;
    // The order of search: the merged folder has to stand before the mod and the game for its
    // archive to be the one found.
    m.folders = {merged, mod("a"), game};
    korv3::set_mount_list(m);
    // Lookups accept backslashes, another letter case and a leading "./". The answer is the path
    // of the base archive, not that of the merged one.
    EXPECT_EQ(korv3::merged_archive_source("QBD\\Reader.qbd"), game + "/qbd/reader.qbd");
    EXPECT_EQ(korv3::merged_archive_source("./qbd/reader.qbd"), game + "/qbd/reader.qbd");
    EXPECT_TRUE(korv3::merged_entry_changed("qbd/reader.qbd", "hud.QRD"));
    // This entry is in the merged archive too, but it was copied from the game's, so it does not
    // count as changed.
    EXPECT_FALSE(korv3::merged_entry_changed("qbd/reader.qbd", "dfn_anvil.qrd"));
    EXPECT_FALSE(korv3::merged_entry_changed("qbd/c1/reader.qbd", "hud.qrd"));
    // The user's own file of the same game path, found first, takes the record out of force.
    kv3test::write_file(dir / "user" / "qbd" / "reader.qbd", "mine");
    // The write folder is searched ahead of the listed folders, so the user's file now hides the
    // merged archive. The registry must then stop answering, or callers would apply its record to
    // a file it does not describe.
    m.write_folder = (dir / "user").string();
    korv3::set_mount_list(m);
    EXPECT_EQ(korv3::merged_archive_source("qbd/reader.qbd"), "");
    EXPECT_FALSE(korv3::merged_entry_changed("qbd/reader.qbd", "hud.qrd"));
    EXPECT_FALSE(korv3::find_merged_archive("qbd/reader.qbd").has_value());
}

// Laying every layer in one pass gives the bytes that laying each entry with
// the one-entry routine gives.
TEST(LayEntries, OnePassEqualsLayingOneEntryAtATime) {
    const std::string long_name(64, 'n');
    // The same 64 characters but for the first one's case, so only a comparison that ignores case
    // over the full field finds the earlier record.
    std::string long_upper = long_name;
    long_upper[0] = 'N';
    struct Case {
        const char* what;
        std::string base;
        std::vector<std::vector<korv3::LaidEntry>> layers;
    };
    const auto e = [](std::string name, std::string data) {
        return korv3::LaidEntry{std::move(name), to_bytes(data)};
    };
    // In the second case the first layer adds "new" with "x" and empties "a", then the second
    // layer finds "new" through "NEW" and gives it "yy". That is three entries laid but only two
    // records in the archive. Where the base holds both "d" and "D", only the first record changes
    // and the second keeps its "2".
    const std::vector<Case> cases = {
        {"replace in place", build_qbd({{"a", "1"}, {"b", "22"}, {"c", "333"}}), {{e("B", "bbbbb")}}},
        {"add, then replace the added one in a later layer",
         build_qbd({{"a", "1"}}),
         {{e("new", "x"), e("a", "")}, {e("NEW", "yy")}}},
        {"two base entries of one name: the first takes it",
         build_qbd({{"d", "1"}, {"D", "2"}}),
         {{e("d", "z")}}},
        {"a 64-byte name is kept whole and found again in another case",
         build_qbd({{"a", "1"}}),
         {{e(long_name, "p")}, {e(long_upper, "q")}}},
        {"the records' other bytes are kept",
         build_qbd({{"a", "1"}}, kv3test::QbdOptions().with_reserved_fill('r')),
         {{e("a", "2"), e("b", "3")}}},
        {"an empty base archive", build_qbd({}), {{e("a", "1"), e("b", "2")}}},
        {"data before the first entry is dropped",
         build_qbd({{"a", "1"}}, kv3test::QbdOptions().with_prefix("junk")),
         {{e("a", "2")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> expected = to_bytes(c.base);
        std::int32_t laid = 0;
        for (const auto& layer : c.layers)
            for (const korv3::LaidEntry& entry : layer) {
                // Layers and the entries within them are taken in order, so a later one overwrites
                // an earlier one of the same name, as the single pass has to do.
                expected = korv3::archive_set_entry(expected, entry.name, entry.data, true);
                ++laid;
            }
        std::int32_t counter = 0;
        EXPECT_EQ(korv3::lay_entries(to_bytes(c.base), c.layers, &counter), expected);
        // The counter goes up for each entry laid, whether it adds a record, replaces one or
        // overwrites what an earlier layer laid.
        EXPECT_EQ(counter, laid);
    }
}

// A name fills the whole 64-byte field, as the archive writer stores it in an
// entries file: the merged archive keeps it, and a longer name or another
// letter case finds the same record.
TEST(LayEntries, ASixtyFourByteNameKeepsItsWholeField) {
    const std::string n64(64, 'n');
    std::string upper = n64;
    upper[0] = 'N';
    const auto e = [](std::string name, std::string data) {
        return korv3::LaidEntry{std::move(name), to_bytes(data)};
    };
    // Three entries for one record: "p" adds it, "q" finds it in another case, and the
    // 68-character name is cut to its first 64 and finds it again. One record holding "r" remains
    // beside "a".
    const std::vector<std::vector<korv3::LaidEntry>> layers = {{e(n64, "p")}, {e(upper, "q"), e(n64 + "tail", "r")}};
    EXPECT_EQ(korv3::lay_entries(to_bytes(build_qbd({{"a", "1"}})), layers, nullptr),
              to_bytes(build_qbd({{"a", "1"}, {n64, "r"}})));
}

// An empty result is how lay_entries reports a base it cannot use. It cannot be mistaken for an
// archive without entries, which still has a header.
TEST(LayEntries, ABaseWhoseTableDoesNotReadGivesNothing) {
    kv3test::QbdOptions v2;
    v2.version = 2;
    kv3test::QbdOptions past_end;
    past_end.records.push_back({0, std::nullopt, 1000u});
    kv3test::QbdOptions too_many;
    // The header claims 1000 records while the archive holds one, so the table would run past the
    // end of the bytes.
    too_many.count = 1000;
    // The layer itself is sound, so an empty result can only come from the base.
    const std::vector<std::vector<korv3::LaidEntry>> layers = {{{"a", to_bytes("1")}}};
    for (const std::string& base : {std::string("1234567"), build_qbd({{"a", "1"}}, v2),
                                    build_qbd({{"a", "1"}}, past_end), build_qbd({{"a", "1"}}, too_many)})
        EXPECT_TRUE(korv3::lay_entries(to_bytes(base), layers, nullptr).empty());
}

}  // namespace
