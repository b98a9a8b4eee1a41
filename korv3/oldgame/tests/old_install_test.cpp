/*
 * Checks how an old install is recognised, how a path the player picked becomes an install or a
 * disc source, and in which order likely folders are guessed. Environment variables and a fake
 * registry replace the machine's own, so the expected lists can be exact. The publisher's name is
 * set for the whole process, and the guessing tests set or clear it before they search. The
 * remaining tests cover the install record and the marker file that leads from a folder to its
 * install.
 */
#include "korv3/oldgame/old_install.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "korv3/oldgame/tests/fixture.h"
#include "testing/testing.h"

namespace fs = std::filesystem;
using kv3test::ScopedEnv;
using kv3test::write_file;
using oldgame_test::make_install;
using tolvek::RegistryHive;

namespace {

TEST(GameFilesAt, TheReaderArchiveDecidesAndTheMissingTextSaysWhat) {
    kv3test::TempDir dir;
    // The capitals in the folder and file name show that the archive is found whatever its case.
    make_install(dir / "upper", "QBD/Reader.QBD");
    kv3test::write_file(dir / "novideo" / "qbd" / "reader.qbd", "a");
    fs::create_directories(dir / "emptyqbd" / "qbd");
    fs::create_directories(dir / "emptyqbd" / "video");
    fs::create_directories(dir / "onlyvideo" / "Video");
    fs::create_directories(dir / "nothing");
    // A folder named like the archive does not pass for it, so this install fails although qbd
    // exists.
    fs::create_directories(dir / "dirarchive" / "qbd" / "reader.qbd");
    struct Case {
        std::string folder;
        bool passes;
        const char* missing;
    };
    const Case cases[] = {
        {(dir / "upper").string(), true, "kept"},
        {(dir / "novideo").string(), true, "kept"},
        {(dir / "emptyqbd").string(), false, "qbd\\reader.qbd"},
        {(dir / "onlyvideo").string(), false, "qbd\\"},
        {(dir / "nothing").string(), false, "qbd\\ and video\\"},
        {(dir / "dirarchive").string(), false, "qbd\\reader.qbd and video\\"},
        {(dir / "gone").string(), false, "qbd\\ and video\\"},
        {"", false, "qbd\\ and video\\"},
    };
    for (const Case& c : cases) {
        // Set afresh for each case, because a pass must leave the caller's text untouched and a
        // failure must replace it.
        std::string missing = "kept";
        EXPECT_EQ(korv3::game_files_at(c.folder, &missing), c.passes) << c.folder;
        EXPECT_EQ(missing, c.missing) << c.folder;
        EXPECT_EQ(korv3::game_files_at(c.folder), c.passes) << c.folder;
    }
}

TEST(InstallFolderOf, AChosenPathGivesTheInstallItStandsFor) {
    kv3test::TempDir dir;
    const std::string old = (dir / "Old").string();
    make_install(old);
    write_file(dir / "Old" / "Korv3.exe", "MZ");
    // This path must come back unchanged. If a folder named video always stood for its parent, the
    // answer would be the temporary folder above it.
    make_install(dir / "video");  // an install whose own folder is named video
    // Blanks and slashes at the end are dropped before the last name is judged, so "/video  //" is
    // read as the video folder of the install. The program named need not exist, as missing.exe
    // shows.
    const std::pair<std::string, std::string> cases[] = {
        {old + "/Korv3.exe", old},
        {old + "/QBD/", old},  // the qbd folder is not an install itself
        {old + "/qbd/reader.qbd", old},  // the archive's folder is qbd, whose parent is the install
        {old + "/video  //", old},
        {old + " / ", old},
        {old + "/missing.exe", old},
        {(dir / "video").string(), (dir / "video").string()},
    };
    for (const auto& [chosen, folder] : cases) EXPECT_EQ(korv3::install_folder_of(chosen), folder) << chosen;
}

TEST(PickedSource, ImagesArchivesAndFolders) {
    kv3test::TempDir dir;
    // The accepted types come from the caller, in small letters and without the dot; image.ISO
    // still matches.
    const std::vector<std::string> launcher = {"iso", "cue", "img", "zip", "7z",
                                               "rar", "tar", "gz",  "tgz", "xz"};
    write_file(dir / "a" / "track.bin", "x");
    write_file(dir / "a" / "track.cue", "x");
    write_file(dir / "b" / "track.bin", "x");
    write_file(dir / "b" / "track.CUE", "x");
    write_file(dir / "c" / "track.bin", "x");
    write_file(dir / "c" / "image.ISO", "x");
    const std::string d = dir.path().string();
    // A .bin is not in the list. It gives way to a cue sheet of the same name beside it, in either
    // case, and otherwise to its folder: in c the unrelated image.ISO is not picked in its place.
    const std::pair<std::string, std::string> cases[] = {
        {d + "/a/track.bin", d + "/a/track.cue"},
        {d + "/b/track.bin", d + "/b/track.CUE"},
        {d + "/c/track.bin", d + "/c"},
        {d + "/c/image.ISO", d + "/c/image.ISO"},
        {d + "/c/other.tgz", d + "/c/other.tgz"},  // not looked at on disk
        {d + "/c", d + "/c"},
        {d + "/c/readme.txt", d + "/c"},
    };
    for (const auto& [picked, source] : cases)
        EXPECT_EQ(korv3::picked_source(picked, launcher), source) << picked;
}

TEST(GuessOldGameFolders, RegistryTracesAndTheProgramFolderInTheSearchOrder) {
    kv3test::TempDir dir;
    const fs::path kit = dir / "Kits" / "Kv3";
    // Made in reverse order, so that sub1 before sub2 in the result does not merely repeat the
    // order of creation.
    fs::create_directories(kit / "sub2");
    fs::create_directories(kit / "sub1");
    // The slash at the end must not show up in the result, where the folder is expected without
    // it.
    ScopedEnv program("KV3_SEARCH_PROGRAM_DIR", (kit.string() + "/").c_str());
    ScopedEnv x86("ProgramFiles(x86)", "C:\\Program Files (x86)");
    ScopedEnv pf("ProgramFiles", "C:\\Program Files");
    // The same value as ProgramFiles on purpose: the expected list has these folders only once.
    ScopedEnv w6432("ProgramW6432", "C:\\Program Files");
    // Without a system drive the folders at the drive's root are expected on C:.
    ScopedEnv drive("SystemDrive", nullptr);
    korv3::set_old_game_data({"Pubco", ""});
    const char* app_paths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\korv3.exe";
    // The table is not in search order: the 32-bit key's E:\Kv3 is expected before D:\Old. The
    // 64-bit key and the App Paths entry both lead to D:\Old, once the slash, the quotes and the
    // program name are gone, and it is listed once.
    oldgame_test::FakeRegistry registry({
        {{RegistryHive::machine_64, "SOFTWARE\\Pubco\\Korvash 3\\1.0", "Program"}, "D:\\Old\\"},
        {{RegistryHive::machine_32, app_paths, ""}, "\"D:\\Old\\KORV3.EXE\""},
        {{RegistryHive::machine_32, "SOFTWARE\\Pubco\\Korvash 3\\1.0", "Program"}, "E:\\Kv3"},
        {{RegistryHive::machine_32, "SOFTWARE\\Pubco\\Korvash 3 EP1\\1.0", "Program"}, "E:\\Reach"},
        {{RegistryHive::user, "Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\Pubco\\Korvash 3\\1.0",
          "Program"},
         "F:\\Store"},
    });
    const std::string k = kit.string();
    const std::string kits = (dir / "Kits").string();
    const std::vector<std::string> game = {
        "E:\\Kv3",
        "D:\\Old",
        "F:\\Store",
        "C:\\Program Files (x86)\\Pubco\\Korvash 3",
        "C:\\Program Files (x86)\\Pubco\\Korvash3",
        "C:\\Program Files\\Pubco\\Korvash 3",
        "C:\\Program Files\\Pubco\\Korvash3",
        "C:\\Pubco\\Korvash 3",
        "C:\\Pubco\\Korvash3",
        "C:\\Games\\Korvash 3",
        "C:\\Games\\Korvash3",
        "C:\\Games\\KV3",
        "C:\\Korvash 3",
        "C:\\Korvash3",
        "C:\\KV3",
        k,
        k + "/sub1",
        k + "/sub2",
        kits,
    };
    EXPECT_EQ(korv3::guess_old_game_folders(false), game);
    const std::vector<std::string> expansion = korv3::guess_old_game_folders(true);
    ASSERT_GE(expansion.size(), 4u);
    EXPECT_EQ(expansion[0], "E:\\Reach");
    // E:\Kv3 is absent here, so the base game's keys are not read for the expansion and D:\Old
    // comes from the App Paths entry, which both searches use.
    EXPECT_EQ(expansion[1], "D:\\Old");
    EXPECT_EQ(expansion[2], "C:\\Program Files (x86)\\Pubco\\Korvash 3 Varrow's Reach");
    EXPECT_EQ(expansion.back(), kits);

    // Set but empty: no folders around the program at all.
    ScopedEnv none("KV3_SEARCH_PROGRAM_DIR", "");
    // The list has 19 entries and the last four are the program's folder, its two subfolders and
    // its parent, so the first 15 remain.
    EXPECT_EQ(korv3::guess_old_game_folders(false),
              std::vector<std::string>(game.begin(), game.begin() + 15));
    // Cleared because the publisher's name would otherwise carry over into later tests of the same
    // process.
    korv3::set_old_game_data({});
}

TEST(GuessOldGameFolders, WithoutThePublishersNameItsPlacesAreLeftOutAndSaidOnce) {
    oldgame_test::QuietSearch quiet;
    korv3::set_old_game_data({});
    // The doubled backslash is the key that joining the path with an empty publisher would give.
    // D:\Wrong in the result would mean that it had been looked up.
    oldgame_test::FakeRegistry registry(
        {{{RegistryHive::machine_32, "SOFTWARE\\\\Korvash 3\\1.0", "Program"}, "D:\\Wrong"}});
    testing::internal::CaptureStdout();
    const std::vector<std::string> first = korv3::guess_old_game_folders(false);
    // The second search, for the expansion, checks that the sentence is not printed again.
    korv3::guess_old_game_folders(true);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(first,
              (std::vector<std::string>{"Q:\\Games\\Korvash 3", "Q:\\Games\\Korvash3", "Q:\\Games\\KV3",
                                        "Q:\\Korvash 3", "Q:\\Korvash3", "Q:\\KV3"}));
    EXPECT_EQ(said,
              "kv3: a copy the old game's own setup installed is found only in the usual game folders (this "
              "build does not carry its publisher's name, under which that setup recorded it)\n");
}

TEST(LacksInstallRecord, OnlyAnExistingFolderWithoutTheRecord) {
    kv3test::TempDir dir;
    fs::create_directories(dir / "plain");
    write_file(dir / "ours" / "kv3-install.txt", "x");
    // Any entry with the record's name counts as the record, even a folder, so this one does not
    // lack it.
    fs::create_directories(dir / "dirrecord" / "kv3-install.txt");
    write_file(dir / "file", "x");
    EXPECT_TRUE(korv3::lacks_install_record((dir / "plain").string()));
    EXPECT_FALSE(korv3::lacks_install_record((dir / "ours").string()));
    EXPECT_FALSE(korv3::lacks_install_record((dir / "dirrecord").string()));
    // A path that is a file, is missing or is empty answers false, so true always means a folder
    // that is there.
    EXPECT_FALSE(korv3::lacks_install_record((dir / "file").string()));
    EXPECT_FALSE(korv3::lacks_install_record((dir / "gone").string()));
    EXPECT_FALSE(korv3::lacks_install_record(""));
}

TEST(MarkedInstallFolder, TheNearestMarkerWithinSixFoldersDecides) {
    kv3test::TempDir dir;
    const fs::path top = dir / "g";
    // The start folder counts as the first, so from 5 the climb sees 5, 4, 3, 2, 1 and g, which is
    // six. From the folder 6 below it, g would be the seventh.
    const fs::path deep = top / "1" / "2" / "3" / "4" / "5";
    fs::create_directories(deep / "6");
    fs::create_directories(top / "install");
    const std::string native_install = fs::path(top / "install").make_preferred().string();

    // A mark saved with CR LF line ends names no game, and ends the climb.
    write_file(top / "virirod-game-folder.txt", "# game folder\r\ngame=kv3\r\n");
    // The key has to be followed directly by a line feed. The CR makes it a different key, and the
    // same mark with plain line ends works below.
    EXPECT_EQ(korv3::marked_install_folder("kv3", deep.string()), "");
    write_file(top / "virirod-game-folder.txt", "# game folder\ngame=kv3\n");
    EXPECT_EQ(korv3::marked_install_folder("kv3", deep.string()), native_install);  // the sixth folder
    EXPECT_EQ(korv3::marked_install_folder("kv3", (deep / "6").string()), "");      // the seventh: not seen
    EXPECT_EQ(korv3::marked_install_folder("kv1", top.string()), "");
    EXPECT_EQ(korv3::marked_install_folder("kv", top.string()), "");  // a shorter key is another game

    // A nearer marker for another game ends the climb.
    write_file(top / "1" / "virirod-game-folder.txt", "game=kv1\n");
    EXPECT_EQ(korv3::marked_install_folder("kv3", (top / "1" / "2").string()), "");
    fs::remove(top / "1" / "virirod-game-folder.txt");

    // Without a line end after the key, or without the install folder: empty.
    write_file(top / "virirod-game-folder.txt", "game=kv3");
    EXPECT_EQ(korv3::marked_install_folder("kv3", top.string()), "");
    write_file(top / "virirod-game-folder.txt", "game=kv3\n");
    // The marker is valid again at this point, so the empty answer comes from the missing install
    // folder alone.
    fs::remove(top / "install");
    EXPECT_EQ(korv3::marked_install_folder("kv3", top.string()), "");
}

}  // namespace
