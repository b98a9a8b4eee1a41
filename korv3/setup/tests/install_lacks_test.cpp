/*
 * Lays out small game and settings folders on disk and checks which extras are reported as
 * lacking: music, movies and the 1.2 patch. media_needs works out which folder takes the media and
 * what is missing there, and install_lacks judges a folder with those needs, while
 * install_lacks_of does without them. check_install_files gives sentences for the whole install
 * and counts those of the install checks apart. The lists of lacks are compared whole, so their
 * order counts.
 */
#include "korv3/setup/install_lacks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/testing.h"
#include "platform/shown_path.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

TEST(InstallLacks, WhatTheFolderLacksInOrder) {
    struct Case {
        const char* what;
        bool music_own, music_settings, movies;
        const char* version;
        Lines lacks;
    };
    // The version is handed in as text, not read from the folder. Both texts that begin with 1.0
    // ask for the patch; 1.2 and unknown do not.
    const Case cases[] = {
        {"nothing of the disc, release 1.0", false, false, false, "1.0", {"music", "movies", "the 1.2 patch"}},
        {"1.0 with 1.2 files still lacks the patch", true, false, true, "1.0 with 1.2 files", {"the 1.2 patch"}},
        {"release 1.2 lacks no patch", false, false, true, "1.2", {"music"}},
        {"unknown release: no patch asked", true, false, false, "unknown", {"movies"}},
        {"music in the settings folder counts", false, true, true, "1.2", {}},
    };
    for (const Case& c : cases) {
        kv3test::TempDir dir;
        const fs::path game = dir / "game", settings = dir / "settings";
        fs::create_directories(game);
        fs::create_directories(settings);
        // The game's own music folder spelled as the old installs spell it.
        if (c.music_own) kv3test::write_file(game / "Music" / "track02.ogg", "ogg");
        if (c.music_settings) kv3test::write_file(settings / "music" / "track05.mp3", "mp3");
        if (c.movies) kv3test::write_file(game / "VIDEO" / "intro.avi", "avi");
        EXPECT_EQ(korv3::install_lacks_of(game.string(), c.version, settings.string()), c.lacks) << c.what;
    }
}

TEST(MediaNeeds, AMarkedGameFolderTakesTheMedia) {
    kv3test::TempDir dir;
    const fs::path settings = dir / "settings";
    // The mark lies one folder above the install, and that parent becomes the media folder.
    // Without the mark the settings folder takes the media.
    kv3test::write_file(dir / "marked" / "virirod-game-folder.txt", "kv3\n");
    fs::create_directories(dir / "marked" / "install");
    fs::create_directories(dir / "plain" / "install");
    const korv3::MediaNeeds marked = korv3::media_needs((dir / "marked" / "install").string(), settings.string());
    EXPECT_EQ(fs::path(marked.media_folder), dir / "marked");
    const korv3::MediaNeeds plain = korv3::media_needs((dir / "plain" / "install").string(), settings.string());
    EXPECT_EQ(plain.media_folder, settings.string());
    EXPECT_TRUE(plain.music_missing);
    EXPECT_TRUE(plain.movies_missing);
    EXPECT_EQ(plain.music_folder, platform::shown_path((settings / "music").string()));
    // Movies in the media folder count for the files judged with these needs.
    kv3test::write_file(dir / "marked" / "video" / "intro.webm", "webm");
    // These needs were worked out before the movie was written, and still the movies are not
    // listed, so the media folder is looked at again in this call.
    EXPECT_EQ(korv3::install_lacks((dir / "marked" / "install").string(), "1.2", marked, settings.string()),
              Lines{"music"});
}

TEST(CheckInstallFiles, TheCountHoldsOnlyTheInstallChecksLines) {
    kv3test::TempDir dir;
    fs::create_directories(dir / "game");
    // Starts at -1, so the 0 expected below must have been written by the call.
    int count = -1;
    const Lines lines = korv3::check_install_files((dir / "game").string(), "1.2", (dir / "s").string(), &count);
    // No usable install: none of its lines; the media sentences still come.
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(lines.empty());
}

}  // namespace
