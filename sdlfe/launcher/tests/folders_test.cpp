/*
 * Tests the launcher's folder rules on real files in temporary directories: which folder is the
 * game's, where the player's data goes and how a path is found when its letter case differs. The
 * tests of the install folder and the launcher's texts touch no files and compare plain values.
 * Environment variables and the current directory belong to the whole process, so they are changed
 * through scoped objects or set back by hand. Paths are compared as strings, so a stray or missing
 * separator fails a test.
 */
#include "sdlfe/launcher/folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

TEST(GameFolder, OnlyARegularMarkerMakesAGameFolder) {
    kv3test::TempDir dir;
    // One folder for each thing that can stand under the marker's name: a file, a folder, nothing,
    // a link to a file and a link whose target is missing.
    for (const char* sub : {"file", "folder", "none", "link", "dangling"}) fs::create_directories(dir / sub);
    kv3test::write_file(dir / "file" / "virirod-game-folder.txt", "");
    fs::create_directories(dir / "folder" / "virirod-game-folder.txt");
    kv3test::write_file(dir / "target.txt", "");
    fs::create_symlink(dir / "target.txt", dir / "link" / "virirod-game-folder.txt");
    fs::create_symlink(dir / "missing.txt", dir / "dangling" / "virirod-game-folder.txt");
    const std::pair<const char*, bool> cases[] = {
        {"file", true}, {"folder", false}, {"none", false}, {"link", true}, {"dangling", false},
    };
    for (const auto& [sub, game] : cases) {
        // No kv3 program is created here, so the answer rests on the path's parent folder and the
        // marker in it.
        const std::string program = (dir / sub / "kv3").string();
        EXPECT_EQ(sdlfe::game_folder_of(program, "/fallback"), game ? (dir / sub).string() : "/fallback")
            << sub;
    }
    EXPECT_EQ(sdlfe::game_folder_of("", "/fallback"), "/fallback");
}

TEST(UsualDataFolder, TheEnvironmentsFolderComesBackAsItIs) {
    // Trailing separators of both kinds and a relative path are kept, and the title has no effect
    // once the variable is set.
    for (const char* folder : {"/data/kv3\\", "/data/kv3/", "relative"}) {
        kv3test::ScopedEnv usual("KV3_USUAL_FOLDER", folder);
        EXPECT_EQ(sdlfe::usual_data_folder("Korvash 3"), folder);
        EXPECT_EQ(sdlfe::usual_data_folder("Varrow's Reach"), folder);
    }
}

TEST(UsualDataFolder, TheSystemsFolderLosesItsLastSeparator) {
    kv3test::TempDir dir;
    kv3test::ScopedEnv usual("KV3_USUAL_FOLDER", nullptr);
    kv3test::ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
    // HOME points into the temporary directory as well, so the result does not depend on the real
    // user's home.
    kv3test::ScopedEnv home("HOME", dir.path().c_str());
    for (const char* title : {"Korvash 3", "Varrow's Reach"}) {
        const std::string folder = sdlfe::usual_data_folder(title);
        EXPECT_EQ(folder, (dir / "Vornhold" / title).string()) << title;
        // The test never makes this folder, so the call itself must have created it.
        EXPECT_TRUE(fs::is_directory(folder)) << title;
    }
}

TEST(FindIgnoringCase, NamesAreMatchedOneAtATime) {
    kv3test::TempDir dir;
    const std::string d = dir.path().string();
    // The names music and Music must be two folders, so this test needs a file system that tells
    // letter case apart.
    kv3test::write_file(dir / "data" / "music" / "track01.OGG", "x");
    kv3test::write_file(dir / "data" / "Music" / "exact.ogg", "x");
    kv3test::write_file(dir / "data" / "kv3" / "Song.ogg", "x");
    kv3test::write_file(dir / "data" / "\xC3\x89t\xC3\xA9.txt", "x");
    struct Case {
        std::string folder, relative, want;
    };
    // Each part of the relative path is matched on its own and empty parts are dropped:
    // "//kv3//SONG.OGG/" becomes kv3, matched exactly, then SONG.OGG, matched to Song.ogg. The
    // result carries the names as they are on disk.
    const Case cases[] = {
        {d + "/data", "Music/exact.ogg", d + "/data/Music/exact.ogg"},  // exact wins, no listing
        {d + "/data", "music/track01.ogg", d + "/data/music/track01.OGG"},
        {d + "/data", "MUSIC/exact.OGG", ""},  // first equal entry only
        {d + "/data", "//kv3//SONG.OGG/", d + "/data/kv3/Song.ogg"},
        {d + "/data/KV3", "song.ogg", d + "/data/kv3/Song.ogg"},  // folder resolved first
        {d + "/DATA/KV3", "SONG.ogg", d + "/data/kv3/Song.ogg"},
        {d + "/data", "\xC3\xA9t\xC3\xA9.txt", ""},  // only ASCII letters fold
        {d + "/data", "\xC3\x89T\xC3\xA9.TXT", d + "/data/\xC3\x89t\xC3\xA9.txt"},
        {d + "/data", "", d + "/data"},
        {d + "/data", "nothing", ""},
        {d + "/gone", "", ""},
        {"no-such-bare-name", "x", ""},
    };
    for (const Case& c : cases) {
        const std::string got = sdlfe::find_ignoring_case(c.folder, c.relative);
        // The search does not go back: if MUSIC is matched to music first, no exact.ogg is found
        // there and the result is empty, although Music holds one.
        if (c.folder == d + "/data" && c.relative == "MUSIC/exact.OGG") {
            // Which of music/ and Music/ the listing gives first is the disk's order.
            EXPECT_TRUE(got.empty() || got == d + "/data/Music/exact.ogg") << got;
            continue;
        }
        EXPECT_EQ(got, c.want) << c.folder << " | " << c.relative;
    }
}

TEST(FindIgnoringCase, AnEmptyFolderIsTheCurrentDirectory) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "Sub" / "File.txt", "x");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    // With an empty folder the result stays relative, with no "./" or separator in front.
    EXPECT_EQ(sdlfe::find_ignoring_case("", "sub/file.TXT"), "Sub/File.txt");
    // EXPECT_EQ does not leave the test when it fails, so the old directory is restored either
    // way.
    fs::current_path(before);
}

}  // namespace

namespace {

// The rows fix the order of choice: a chosen folder beats all others, a kit's proposal beats the
// game folder, and the expansion's folder beats the game folder, which beats the data folder. The
// kit's proposal is used as it stands, without "/install", and an unanswered kit gives an empty
// result instead of falling back to "/g/install".
TEST(InstallFolder, TheFirstFolderThatAppliesWithInstall) {
    const struct {
        const char* name;
        sdlfe::InstallFolderFacts facts;
        const char* want;
    } cases[] = {
        {"data folder", {false, "/d", "/x", "", "", false, ""}, "/d/install"},
        {"game folder", {false, "/d", "/x", "/g", "", false, ""}, "/g/install"},
        {"expansion", {true, "/d", "/x", "/g", "", false, ""}, "/x/install"},
        {"chosen wins", {true, "/d", "/x", "/g", "/c/", false, ""}, "/c/install"},
        {"kit proposal", {false, "/d", "/x", "/g", "", true, "/kit/into"}, "/kit/into"},
        {"kit not answered", {false, "/d", "/x", "/g", "", true, ""}, ""},
        {"kit but chosen", {false, "/d", "/x", "/g", "/c", true, "/kit"}, "/c/install"},
    };
    for (const auto& c : cases) EXPECT_EQ(sdlfe::install_folder(c.facts), c.want) << c.name;
}

TEST(LauncherTexts, JoinsAndNotes) {
    EXPECT_EQ(sdlfe::join_commas({}), "");
    EXPECT_EQ(sdlfe::join_commas({"a"}), "a");
    EXPECT_EQ(sdlfe::join_commas({"a", "b", "c"}), "a, b, c");
    const struct {
        bool music, named;
        const char* want;
    } lacks[] = {
        {true, true, "KV3 \xC2\xB7 no music or movies"},
        {true, false, "KV3 \xC2\xB7 no music"},
        {false, true, "KV3 \xC2\xB7 no movies"},
        {false, false, "KV3"},
    };
    // The word "movies" appears in the result only when the last argument is true; the bytes C2 B7
    // are the middle dot.
    for (const auto& c : lacks) EXPECT_EQ(sdlfe::with_lacks("KV3", c.music, "movies", c.named), c.want);
    sdlfe::UiPanel panel;
    // A line already in the panel must survive, and the empty second text must still add a line of
    // its own.
    panel.lines.push_back({"before", "head", 3});
    sdlfe::add_two_lines(panel, "Korvash 3", "");
    const std::vector<sdlfe::UiLine> lines = {{"before", "head", 3}, {"Korvash 3", "", 0}, {"", "", 0}};
    EXPECT_EQ(panel.lines, lines);
    EXPECT_EQ(sdlfe::version_with_data("1.3", "unknown"), "1.3");
    EXPECT_EQ(sdlfe::version_with_data("1.3", ""), "1.3");
    EXPECT_EQ(sdlfe::version_with_data("1.3", "data 5"), "1.3 data 5");
}

}  // namespace
