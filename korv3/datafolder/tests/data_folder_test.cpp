/*
 * Checks the game's data-folder record, the kit calls made with it and the join of the expansion's
 * earlier places, using real files in temporary folders. The record and its repair are shared by
 * the whole process, so the test that installs a repair takes it out again at its end. The join
 * tests lay out a family of folders, run the join with its log sent to a temporary file, and then
 * look at which copy ended up where.
 */
#include "korv3/datafolder/data_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/testing.h"

namespace fs = std::filesystem;

namespace {

TEST(GameDataFolder, RecordAndRepair) {
    const tolvek::data_folder::Game& g = korv3::data_folder::game();
    EXPECT_EQ(g.title, "Korvash 3");
    EXPECT_EQ(g.settings_files, std::vector<std::string>{"kv3.cfg"});
    EXPECT_EQ(g.log_prefix, "kv3: ");
    EXPECT_EQ(g.folder_text("a\xE9"), "a\xE9");  // no repair handed in: as read
    // The record was fetched before this call. Its function looks the repair up each time, so the
    // new one takes effect through the same reference.
    korv3::data_folder::set_folder_text([](const std::string& s) { return "[" + s + "]"; });
    EXPECT_EQ(g.folder_text("a"), "[a]");

    kv3test::TempDir t;
    kv3test::write_file(t / "usual/data-folder.txt", (t / "data").string() + "\r\n");
    kv3test::write_file(t / "data/kv3-data-folder.txt", "");
    const tolvek::DataFolderPointer p = korv3::data_folder::read_pointer((t / "usual").string());
    EXPECT_TRUE(p.pointed);
    // The closing bracket comes right after the path, so the line ending is gone before the repair
    // sees the text.
    EXPECT_EQ(p.folder, "[" + (t / "data").string() + "]");
    EXPECT_EQ(p.problem, "");
    korv3::data_folder::set_folder_text({});
}

TEST(GameDataFolder, SettleUsesTheGamesPrefix) {
    kv3test::TempDir t;
    kv3test::write_file(t / "Virirod/Korvash 3/pilots/a", "a");
    std::FILE* out = std::tmpfile();
    const std::string folder = (t / "Vornhold/Korvash 3").string();
    EXPECT_EQ(korv3::data_folder::settle_family(folder, out, nullptr), folder);
    std::rewind(out);
    // Zero-filled and read one byte short of its size, so the text is terminated whatever the file
    // holds.
    char buf[1024] = {};
    EXPECT_GT(std::fread(buf, 1, sizeof buf - 1, out), 0u);
    EXPECT_EQ(std::string(buf).rfind("kv3: the family folder: ", 0), 0u) << buf;
    std::fclose(out);
}

}  // namespace

namespace {

namespace jfs = std::filesystem;

// The family folder F/Vornhold with the expansion's usual data folder D, and
// its two earlier places.
struct Family {
    // Declared first because the paths below are initialized from it, in the order they stand.
    kv3test::TempDir dir;
    jfs::path F = dir / "appdata" / "Vornhold";
    jfs::path D = F / "Varrow's Reach";
    jfs::path X1 = F / "Korvash 3" / "Varrow's Reach";
    jfs::path X2 = dir / "appdata" / "Virirod" / "Korvash 3" / "Varrow's Reach";
    std::string joined_log;
    int join() {
        std::FILE* out = std::tmpfile();
        const int n = korv3::data_folder::join_family_folder(D.string(), out);
        // The join leaves the position after what it wrote; reading needs it back at the start.
        std::rewind(out);
        char line[1024];
        while (std::fgets(line, sizeof line, out)) joined_log += line;
        std::fclose(out);
        return n;
    }
};

TEST(JoinFamilyFolder, BothOldPlacesFirstX1ThenX2) {
    Family f;
    kv3test::write_file(f.X1 / "pilots" / "ann.plt", "ann");
    kv3test::write_file(f.X1 / "kv3vr.cfg", "old settings\n");
    kv3test::write_file(f.X2 / "pilots" / "bob.plt", "bob");
    kv3test::write_file(f.X2 / "kv3vr.cfg", "older settings\n");
    kv3test::write_file(f.D / "kv3vr.cfg", "current settings\n");
    // Two come from X1: the pilots folder, moved whole and counted once, and the swapped settings
    // file. One comes from X2: its pilots folder meets the one now in D, so only the single pilot
    // file moves, and its settings stay.
    EXPECT_EQ(f.join(), 3);
    // X1: no pilots in D, so its different settings file swaps with D's.
    EXPECT_EQ(kv3test::read_file(f.D / "kv3vr.cfg"), "old settings\n");
    EXPECT_EQ(kv3test::read_file(f.X1 / "kv3vr.cfg"), "current settings\n");
    EXPECT_FALSE(jfs::exists(f.D / "kv3vr.cfg.swap"));
    // X2: decided anew after X1's pilots arrived: both copies stay.
    EXPECT_EQ(kv3test::read_file(f.X2 / "kv3vr.cfg"), "older settings\n");
    EXPECT_TRUE(jfs::exists(f.D / "pilots" / "ann.plt"));
    EXPECT_TRUE(jfs::exists(f.D / "pilots" / "bob.plt"));
    EXPECT_EQ(kv3test::read_file(f.X1 / "moved-to-Vornhold.txt"),
              "Varrow's Reach's pilots, mods and settings are now in " + f.D.string() +
                  ".\nWhat is still here was in both places: the game does not use it.\n");
    EXPECT_EQ(f.joined_log, "kv3: Varrow's Reach's folder: 2 of its things moved from " + f.X1.string() +
                                " to " + f.D.string() +
                                "\nkv3: Varrow's Reach's folder: 1 of its things moved from " +
                                f.X2.string() + " to " + f.D.string() + "\n");
    // Joined once: the notes keep the next start from touching them.
    f.joined_log.clear();
    EXPECT_EQ(f.join(), 0);
    EXPECT_EQ(f.joined_log, "");
}

TEST(JoinFamilyFolder, NothingHappens) {
    struct Case {
        const char* what;
        std::function<void(Family&)> make;
    } cases[] = {
        {"family folder in lower case",
         [](Family& f) {
             // There is data in the matching earlier place, so the parent's lower-case name alone
             // stops the join.
             f.D = f.dir / "appdata" / "vornhold" / "Varrow's Reach";
             kv3test::write_file(
                 f.dir / "appdata" / "vornhold" / "Korvash 3" / "Varrow's Reach" / "pilots" / "a", "a");
         }},
        {"data elsewhere",
         [](Family& f) {
             // The pointer file's presence is enough; the join does not read what it says.
             kv3test::write_file(f.D / "data-folder.txt", "x\n");
             kv3test::write_file(f.X1 / "pilots" / "a", "a");
         }},
        {"only bookkeeping",
         [](Family& f) {
             // Both names are bookkeeping to the kit, so the place counts as holding nothing and
             // gets no note.
             kv3test::write_file(f.X1 / "kv3.log", "log");
             kv3test::write_file(f.X1 / "desktop.ini", "ini");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Family f;
        c.make(f);
        EXPECT_EQ(f.join(), 0);
        EXPECT_EQ(f.joined_log, "");
        EXPECT_FALSE(jfs::exists(f.X1 / "moved-to-Vornhold.txt"));
    }
}

TEST(JoinFamilyFolder, ModsAndInstallInBothPlaces) {
    Family f;
    // Only the old place has pilots, so differing files that the merge reaches would swap. The
    // shared mod and the install folder stay put all the same, because the merge does not walk
    // into them.
    kv3test::write_file(f.X1 / "pilots" / "ann.plt", "ann");
    kv3test::write_file(f.X1 / "mods" / "Shared" / "old.txt", "old");
    kv3test::write_file(f.X1 / "mods" / "OnlyOld" / "a.txt", "a");
    kv3test::write_file(f.X1 / "install" / "x", "x");
    kv3test::write_file(f.D / "mods" / "Shared" / "new.txt", "new");
    kv3test::write_file(f.D / "install" / "y", "y");
    f.join();
    EXPECT_TRUE(jfs::exists(f.X1 / "mods" / "Shared" / "old.txt"));
    EXPECT_FALSE(jfs::exists(f.D / "mods" / "Shared" / "old.txt"));
    EXPECT_TRUE(jfs::exists(f.D / "mods" / "OnlyOld" / "a.txt"));
    EXPECT_TRUE(jfs::exists(f.X1 / "install" / "x"));
    EXPECT_FALSE(jfs::exists(f.D / "install" / "x"));
}

TEST(JoinFamilyFolder, PilotsComeFirst) {
    std::vector<std::string> names{"b", "pilots", "A", "a"};
    // Behind the pilots the names follow path order, in which upper case sorts before lower case:
    // A, a, b.
    std::sort(names.begin(), names.end(), korv3::data_folder::pilots_first);
    EXPECT_EQ(names, (std::vector<std::string>{"pilots", "A", "a", "b"}));
}

}  // namespace
