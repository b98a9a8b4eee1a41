// The shared copy: where the files go, the folders never taken from, the
// check of the copied files and the words of each outcome.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/testing.h"
#include "tolvek/setup/game_folders.h"
#include "tolvek/setup/shared_copy.h"
#include "tolvek/setup/tests/toy_game.h"

namespace {

namespace fs = std::filesystem;
using kv3test::TempDir;
using tolvek::sdl::InstallResult;
using tolvek::sdl::Progress;
using tolvek::sdl::SetupOptions;

// What the copy was handed, and what it answers.
struct FakeCopy {
    std::string short_key, install_folder;
    std::vector<std::string> skip;
    // Stays false unless the check really ran, so a true value can only have come from the check
    // itself.
    bool check_answer = false;
    std::string check_reason;
    bool progress_answer = true;
    InstallResult answer;
    // Left empty, the check is not called at all, and check_answer and check_reason keep their
    // starting values.
    std::string copied_files;  // a folder whose files pass through the check
};

// Puts a fake in the copier's place for one scope. The copier is shared by the whole process and
// the lambda holds a reference to the fake, so the FakeCopy must be declared before the scope: it
// is then destroyed after it.
struct CopierScope {
    explicit CopierScope(FakeCopy& fake) {
        tolvek::set_shared_copier([&fake](const std::vector<tolvek::SourceFiles>&, const std::string& key,
                                          const std::string& install, const std::vector<std::string>& skip,
                                          const tolvek::CopiedCheck& check,
                                          const tolvek::CopyingProgress& progress,
                                          std::vector<std::string>&) {
            fake.short_key = key;
            fake.install_folder = install;
            fake.skip = skip;
            // Progress is reported exactly once per run, and that is what lets the outcome table
            // expect one entry in its list.
            fake.progress_answer = progress(0.25, "qbd/reader.qbd");
            if (!fake.copied_files.empty()) fake.check_answer = check(fake.copied_files, fake.check_reason);
            return fake.answer;
        });
    }
    // An empty copier goes back in, so later tests start without one.
    ~CopierScope() { tolvek::set_shared_copier({}); }
};

// One archive holding one file. The fake ignores the sources it is handed, so no expectation
// depends on these values.
const std::vector<tolvek::SourceFiles> kSources = {
    {std::string(64, 'a'), "orig.zip", {{"qbd/reader.qbd", std::string(64, 'b'), 6}}}};

TEST(SharedCopy, SkipFolders) {
    SetupOptions options;
    options.other_dir = "/other";
    // With no write_dir set, the list holds just the other folder and the destination.
    EXPECT_EQ(tolvek::sdl::shared_copy_skip_folders(options, "/games/x/install"),
              (std::vector<std::string>{"/other", "/games/x/install"}));
    options.write_dir = "/data";
    // A write_dir adds its own install folder at the end. Duplicates are kept: here the
    // destination is that same folder, so it is listed twice, the second time with the system's
    // separators.
    EXPECT_EQ(tolvek::sdl::shared_copy_skip_folders(options, "/data/install"),
              (std::vector<std::string>{"/other", "/data/install", kv3test::system_separators("/data/install")}));
}

TEST(SharedCopy, TheOutcomeTable) {
    TempDir dir;
    setuptest::installed_copy(dir / "mine", "kv3");
    setuptest::installed_copy(dir / "theirs", "vr");
    kv3test::write_file(dir / "a-file", "x");
    const tolvek::sdl::Game game = setuptest::game();
    SetupOptions options;
    options.install_dir = (dir / "data" / "install").string();
    options.write_dir = (dir / "data").string();
    options.other_dir = (dir / "other").string();

    struct Case {
        const char* name;
        std::string folder;
        InstallResult answer;
        bool ok, stopped;
        std::string message, path;
    };
    // A folder the player names gets an install folder inside it, so the expected path is this one
    // plus "/install". An empty folder means options.install_dir is used as it stands.
    const std::string named = (dir / "games" / "x").string();
    // In the copier's answer the third value is where the files came from and the last is the
    // reason for a failure. The source ends up in the message, while the path names the
    // destination and is filled only on success. Finding no other game is told from a failure by
    // its empty message.
    const Case cases[] = {
        {"copied",
         named,
         {true, false, "/elsewhere/y", "", ""},
         true,
         false,
         "copied from /elsewhere/y",
         kv3test::system_separators(named + "/install")},
        {"copied into the default folder",
         "",
         {true, false, "/elsewhere/y", "", ""},
         true,
         false,
         "copied from /elsewhere/y",
         options.install_dir},
        {"stopped", "", {false, true, "", "", ""}, false, true, "Stopped. Nothing was changed.", ""},
        {"failed",
         "",
         {false, false, "", "", "orig.zip is damaged"},
         false,
         false,
         "orig.zip is damaged",
         ""},
        {"no other game holds them", "", {}, false, false, "", ""},
        {"a file where the folder must go",
         (dir / "a-file").string(),
         {true, false, "/y", "", ""},
         false,
         false,
         (dir / "a-file").string() + " holds files that are not this game's: pick an empty folder",
         ""},
    };
    for (const Case& c : cases) {
        // A new fake for each case, so nothing recorded by an earlier run can satisfy a later one.
        FakeCopy fake;
        fake.answer = c.answer;
        CopierScope scope(fake);
        std::vector<Progress> seen;
        const InstallResult r =
            tolvek::sdl::detail::shared_copy(game, kSources, c.folder, options, [&](const Progress& p) {
                seen.push_back(p);
                return true;
            });
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(r.stopped, c.stopped) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.path, c.path) << c.name;
        EXPECT_EQ(r.detail, "") << c.name;
        // The folder is refused before the copier is called, so there are no arguments or progress
        // to compare.
        if (c.folder == (dir / "a-file").string()) {
            EXPECT_TRUE(fake.install_folder.empty()) << "the copy was not run";
            continue;
        }
        const std::string dest =
            c.folder.empty() ? options.install_dir : kv3test::system_separators(c.folder + "/install");
        EXPECT_EQ(fake.short_key, "toy") << c.name;
        EXPECT_EQ(fake.install_folder, dest) << c.name;
        // The order matters to this comparison: the other game's folder, the destination, then the
        // install folder under write_dir. For the default folder the last two are the same place.
        EXPECT_EQ(fake.skip,
                  (std::vector<std::string>{options.other_dir, dest,
                                            kv3test::system_separators(options.write_dir + "/install")}))
            << c.name;
        // An assertion that ends the test, because seen[0] is read next and an empty list has no
        // such element.
        ASSERT_EQ(seen.size(), 1u) << c.name;
        // The stage and the empty note are added by shared_copy; the fraction and file name are
        // the ones the fake reported, passed through unchanged.
        EXPECT_EQ(seen[0].stage, "Copying the game files");
        EXPECT_EQ(seen[0].fraction, 0.25);
        EXPECT_EQ(seen[0].detail, "qbd/reader.qbd");
        EXPECT_EQ(seen[0].note, "");
    }
    // The named folder's record stays.
    EXPECT_TRUE(fs::is_regular_file(dir / "games" / "x" / "virirod-game-folder.txt"));
}

TEST(SharedCopy, TheCheckTakesOnlyThisGamesFiles) {
    TempDir dir;
    setuptest::installed_copy(dir / "mine", "kv3");
    setuptest::installed_copy(dir / "theirs", "vr");
    fs::create_directories(dir / "nothing");
    const tolvek::sdl::Game game = setuptest::game();
    SetupOptions options;
    options.install_dir = (dir / "install").string();
    struct Case {
        fs::path copied;
        bool passes;
    };
    // Another game's installed copy never passes for this game's.
    const Case cases[] = {{dir / "mine", true}, {dir / "theirs", false}, {dir / "nothing", false}};
    for (const Case& c : cases) {
        FakeCopy fake;
        // Setting this makes the fake run the check on the folder. Its answer stays a default one,
        // so the result of shared_copy is ignored and only the check's verdict is compared.
        fake.copied_files = c.copied.string();
        CopierScope scope(fake);
        tolvek::sdl::detail::shared_copy(game, kSources, "", options, {});
        EXPECT_EQ(fake.check_answer, c.passes) << c.copied;
        EXPECT_EQ(fake.check_reason, c.passes ? "" : "the copied files are not a copy the game reads")
            << c.copied;
        EXPECT_TRUE(fake.progress_answer);  // no callback: the copy goes on
    }
}

// No CopierScope here, so the copier is empty. The result matches the table's case where no other
// game holds the files: neither done nor stopped, with no message.
TEST(SharedCopy, WithoutASeamNoOtherGameHoldsTheFiles) {
    const tolvek::sdl::Game game = setuptest::game();
    SetupOptions options;
    options.install_dir = "/nowhere/install";
    const InstallResult r = tolvek::sdl::detail::shared_copy(game, kSources, "", options, {});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.message, "");
}

}  // namespace
