// Importing a modded copy of the game or a mod's installer: the staging
// folder and its sweep, the skip rules, the content comparisons at block
// edges, the folder and installer comparisons with their refusals and
// counts, and the import that stages, adds and removes the staging again.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korv3/mods/add/import_folder.h"
#include "korv3/mods/add/import_staging.h"
#include "korv3/mods/add/install_compare.h"
#include "korv3/mods/campaigns/mod_game.h"
#include "korv3/mods/game_folders.h"
#include "testing/testing.h"
#include "tolvek/installer/tests/installer_writer.h"

namespace {

namespace fs = std::filesystem;
using installer_test::bytes_of;

// One file of a test folder: path is relative to the root given to write_tree and uses forward
// slashes, data is the whole content.
struct TreeFile {
    std::string path;
    std::string data;
};

// Files that already stand at a listed path are overwritten and the rest of the folder is kept.
// Tests rely on this to lay a few changes over a complete install, or to put the install's own
// contents back afterwards.
void write_tree(const fs::path& root, const std::vector<TreeFile>& files) {
    for (const TreeFile& f : files) kv3test::write_file(root / f.path, f.data);
}

// The player's install: the game's program, a mission archive only the game
// has, the reader archive, a video and the message library.
const std::vector<TreeFile>& install_files() {
    // Built on the first call and handed out by reference afterwards. The counts the tests expect
    // rest on this list: of the six files, four are game data and two (korv3.exe and Korv3Msg.dll)
    // count as program files, so adding an entry here shifts the same and program totals below.
    static const std::vector<TreeFile> files{
        {"korv3.exe", "MZ game"},     {"qbd/c1/readerm3.qbd", "mission"}, {"qbd/reader.qbd", "reader"},
        {"video/intro.avi", "video"}, {"Korv3Msg.dll", "texts"},          {"qbd/interp.qbd", "interp"},
    };
    return files;
}

// Gives each test a game folder and a copy with identical contents plus an empty write folder, so
// the differences a comparison finds are exactly those the test itself wrote.
class ImportCompare : public ::testing::Test {
protected:
    kv3test::TempDir tmp;
    fs::path write() const { return tmp / "write"; }
    fs::path game() const { return tmp / "game"; }
    fs::path copy() const { return tmp / "copy"; }
    void SetUp() override {
        // The folders of the other game live in state reached through a reference and shared by
        // the whole process. Without this reset a test could start with an expansion install left
        // by an earlier one, and an import expected to be refused would be handed over instead.
        korv3::other_game_folders() = {};
        write_tree(game(), install_files());
        write_tree(copy(), install_files());
        fs::create_directories(write());
    }
    // GoogleTest runs this even when an ASSERT ends the test body early, so the shared folders are
    // cleared after a failure too.
    void TearDown() override { korv3::other_game_folders() = {}; }
    // A comparison that succeeds leaves a staging folder on disk whose path is held only in the
    // result. The caller passes that result to discard_import_staging before dropping or
    // overwriting it, or the later checks that mod-import is gone fail.
    korv3::InstallCompare compare(const fs::path& picked, korv3::ImportLimits limits = {}) {
        return korv3::compare_with_install(write().string(), picked.string(), game().string(), limits);
    }
    // Builds an installer in memory, stores the same bytes as a fuzzing seed and as a file under
    // picks, and returns the path of that file. A second call with the same name replaces the
    // first installer in picks. With no texts given, the default ones of the options stay in
    // force.
    std::string installer(const std::string& name, const std::vector<installer_test::File>& files,
                          const std::vector<std::string>& texts = {}) {
        installer_test::Options o;
        if (!texts.empty()) o.texts = installer_test::texts_of(texts);
        const installer_test::Bytes b = installer_test::installer(files, o);
        const std::string bytes(b.begin(), b.end());
        kv3test::save_seed("fuzz_installer_compare", name, bytes);
        kv3test::write_file(tmp / "picks" / name, bytes);
        return (tmp / "picks" / name).string();
    }
};

TEST(ImportRules, SkipRulesAndThePlayersFolder) {
    struct Case {
        const char* path;
        // The expected return value of whichever rule a loop calls, so it means skipped only in
        // the first loop.
        bool skipped;
    };
    // The false cases are near misses: "a.dl" and "unin.dat" each fall one letter short of a
    // matching name, and "x/exe" is a file called exe with no extension, so a rule that only
    // searched for the letters would fail here.
    for (const Case& c :
         {Case{"bin/dgvoodoo.conf", true}, Case{"ddrawcompat.dll", true}, Case{"unins000.dat", true},
          Case{"game.ini", true}, Case{"readme.lnk", true}, Case{"korv3.exe", true},
          Case{"settings.reg", true}, Case{"kv3.cfg", true}, Case{"qbd/c1/readerm1.qbd", false},
          Case{"a.dl", false}, Case{"unin.dat", false}, Case{"x/exe", false}})
        EXPECT_EQ(korv3::import_skips_file(c.path), c.skipped) << c.path;
    for (const Case& c :
         {Case{"saves/game1.sav", false}, Case{"./kv3.cfg", false}, Case{"SAVES/game1.sav", false},
          Case{"movies/intro.log", false}, Case{"pilots/a.kv3", false}, Case{"movie-shapes.txt", false},
          Case{"qbd/reader.qbd", true}, Case{"top.gs", true}})
        EXPECT_EQ(korv3::is_user_side_path(c.path), c.skipped) << c.path;
    // A match needs a name before the dot, no folder in front and the exact extension: ".gs" fails
    // the first, "x/a.gs" the second and "a.gsx" the third.
    for (const Case& c :
         {Case{"a.gs", true}, Case{".gs", false}, Case{"x/a.gs", false}, Case{"a.gsx", false}})
        EXPECT_EQ(korv3::is_top_level_gs_file(c.path), c.skipped) << c.path;
}

TEST(ImportRules, ContentsAreEqualAtBlockEdgesAndDifferInTheLastByte) {
    kv3test::TempDir tmp;
    // Size 65537 puts the changed byte alone after 65536 equal ones, so a comparison that stopped
    // after a first block of that size would wrongly report equality. Size 0 checks that two empty
    // files count as equal.
    for (const std::size_t size : {std::size_t{0}, std::size_t{65536}, std::size_t{65537}}) {
        std::string a(size, 'q');
        kv3test::write_file(tmp / "a", a);
        kv3test::write_file(tmp / "b", a);
        EXPECT_TRUE(korv3::same_file_contents((tmp / "a").string(), (tmp / "b").string())) << size;
        const std::vector<std::uint8_t> bytes(a.begin(), a.end());
        EXPECT_TRUE(korv3::same_as_file(bytes.data(), bytes.size(), (tmp / "a").string())) << size;
        // An empty string has no last byte to change, and calling back() on it is undefined
        // behaviour.
        if (size == 0) continue;
        a.back() = 'r';
        kv3test::write_file(tmp / "b", a);
        EXPECT_FALSE(korv3::same_file_contents((tmp / "a").string(), (tmp / "b").string())) << size;
        const std::vector<std::uint8_t> other(a.begin(), a.end());
        EXPECT_FALSE(korv3::same_as_file(other.data(), other.size(), (tmp / "a").string())) << size;
        // File a still holds only 'q', and the buffer without its last byte is also all 'q'. Each
        // byte compared therefore matches, and only the difference in length, such as 65535
        // against 65536, can give the right answer.
        EXPECT_FALSE(korv3::same_as_file(other.data(), other.size() - 1, (tmp / "a").string())) << size;
    }
}

TEST_F(ImportCompare, StagingSweepsMarkedLeftoversAndKeepsOtherFolders) {
    // A leftover from an earlier import, with the marker file inside. The folder "mine" has no
    // marker and has to survive the sweep that runs when new staging is made.
    kv3test::write_file(write() / "mod-import" / "import-1-0" / korv3::kImportStagingMarker, "x");
    kv3test::write_file(write() / "mod-import" / "mine" / "keep.txt", "x");
    std::string error;
    const std::string folder = korv3::import_staging_folder(write().string(), error);
    // Fatal on purpose: an empty folder would turn the paths built from it below into relative
    // ones.
    ASSERT_FALSE(folder.empty()) << error;
    EXPECT_FALSE(fs::exists(write() / "mod-import" / "import-1-0"));
    EXPECT_TRUE(fs::exists(write() / "mod-import" / "mine" / "keep.txt"));
    EXPECT_EQ(kv3test::read_file(fs::path(folder) / korv3::kImportStagingMarker),
              "A mod being imported by the game; removed when it is done.\n");
    // The last check expects mod-import itself to disappear with the staging, so the unmarked
    // folder that the sweep kept has to be out of it first.
    fs::remove_all(write() / "mod-import" / "mine");
    // Filled in by hand, since discarding needs no comparison before it. The mod folder "x" is
    // never created on disk, which shows that its path is cleared whether or not the folder
    // exists.
    korv3::InstallCompare v;
    v.staging_folder = folder;
    v.mod_folder = folder + "/x";
    korv3::discard_import_staging(v);
    EXPECT_TRUE(v.staging_folder.empty());
    EXPECT_TRUE(v.mod_folder.empty());
    EXPECT_FALSE(fs::exists(write() / "mod-import"));
}

TEST_F(ImportCompare, AModdedCopyYieldsOnlyWhatDiffersInTheGamesFolders) {
    // Ten files are written, one of them over the existing reader.qbd, so the copy holds 6 + 9 =
    // 15 files. With the linked folder added below that makes 16 entries, and the five counts
    // share them out without overlap: 3 taken + 3 same + 5 program + 2 user + 3 outside.
    write_tree(copy(), {{"qbd/reader.qbd", "changed"},
                        {"qbd/c1/new.qbd", "new"},
                        {"top.gs", "script"},
                        {"other.txt", "top-level, not .gs"},
                        {"extras/x.txt", "no such folder in the install"},
                        {"saves/game1.sav", "mine"},
                        {"movie-shapes.txt", "mine"},
                        {"kv3.cfg", "settings"},
                        {"bin/dgvoodoo.conf", "wrapper"},
                        {"video/extra.dll", "library"}});
    fs::create_directories(tmp / "linked");
    // The install has no music folder, and the copy's one is a link to a folder elsewhere. The
    // link is reported by name and counted once as outside.
    fs::create_directory_symlink(tmp / "linked", copy() / "music");
    korv3::InstallCompare v = compare(copy());
    ASSERT_TRUE(v.recognised);
    ASSERT_TRUE(v.reason.empty()) << v.reason;
    // These are the changed reader.qbd, the new qbd/c1/new.qbd and top.gs, which is taken although
    // it lies at the top level, where other.txt is not.
    EXPECT_EQ(v.files_taken, 3u);
    EXPECT_EQ(v.same_count, 3u);     // readerm3.qbd, interp.qbd, video/intro.avi
    EXPECT_EQ(v.program_count, 5u);  // korv3.exe, Korv3Msg.dll (the same), kv3.cfg, dgvoodoo.conf, extra.dll
    EXPECT_EQ(v.user_count, 2u);
    EXPECT_EQ(v.outside_count, 3u);  // other.txt, extras/x.txt and the link
    EXPECT_EQ(v.linked_folders, (std::vector<std::string>{"music"}));
    // The message library has the same bytes as the install's, so it is counted with the program
    // files instead of being taken.
    EXPECT_FALSE(v.library_taken);
    // 1 stands for Korvash 3; the installer test further down expects 2 for Varrow's Reach.
    EXPECT_EQ(v.game, 1);
    EXPECT_EQ(kv3test::read_file(fs::path(v.mod_folder) / "qbd" / "reader.qbd"), "changed");
    EXPECT_TRUE(fs::exists(fs::path(v.mod_folder) / "top.gs"));
    // The staged mod folder bears the name of the picked folder.
    EXPECT_EQ(fs::path(v.mod_folder).filename(), "copy");
    korv3::discard_import_staging(v);
    EXPECT_FALSE(fs::exists(write() / "mod-import"));
}

TEST_F(ImportCompare, RefusesTheInstallTheWriteFolderAndAFolderHoldingIt) {
    // The picked folders are complete installs, so they are recognised as the game, and the
    // refusal can only come from where they lie.
    write_tree(write() / "inner", install_files());
    write_tree(tmp / "holder", install_files());
    struct Case {
        fs::path picked;
        // Varies by case because the third one needs the write folder to lie inside the picked
        // folder, the reverse of the second.
        fs::path write;
        const char* reason;
    };
    const fs::path holder_write = tmp / "holder" / "w";
    fs::create_directories(holder_write);
    for (const Case& c :
         {Case{game(), write(),
               "that folder is your own install: pick the folder the mod was installed over"},
          Case{write() / "inner", write(),
               "that folder holds the game's own settings: pick the folder the mod was installed over"},
          Case{tmp / "holder", holder_write,
               "that folder holds the game's own settings: pick the folder the mod was installed over"}}) {
        // Called directly because the fixture's compare always passes its own write folder.
        const korv3::InstallCompare v =
            korv3::compare_with_install(c.write.string(), c.picked.string(), game().string(), {});
        EXPECT_TRUE(v.recognised);
        EXPECT_EQ(v.reason, c.reason) << c.picked;
        // A refusal leaves no staging path in the result, so these cases need no discard.
        EXPECT_TRUE(v.staging_folder.empty());
    }
    EXPECT_FALSE(fs::exists(write() / "mod-import"));
}

TEST_F(ImportCompare, ALoneChangedMessageLibraryIsTheWholeMod) {
    kv3test::write_file(copy() / "Korv3Msg.dll", "other texts");
    korv3::InstallCompare v = compare(copy());
    ASSERT_TRUE(v.reason.empty()) << v.reason;
    EXPECT_TRUE(v.library_taken);
    // The library is reported through library_taken and not counted as a file, which is why a mod
    // consisting of it alone shows 0 files and is still accepted.
    EXPECT_EQ(v.files_taken, 0u);
    EXPECT_TRUE(fs::exists(fs::path(v.mod_folder) / "Korv3Msg.dll"));
    // Clears the staging of the bare comparison, so that the check after the import looks only at
    // what the import itself leaves behind.
    korv3::discard_import_staging(v);
    // Imported whole, as the add takes it: the sentence tells of the library.
    testing::internal::CaptureStdout();
    // Unlike the bare comparison, a run through import_folder_run also adds the mod and removes
    // its own staging, so no discard follows.
    const korv3::ModAddDone done =
        korv3::import_folder_run(write().string(), copy().string(), game().string(), {});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(done.added) << done.message;
    EXPECT_NE(out.find("kv3: import: copy: Took 0 files that differ from your install;"), std::string::npos)
        << out;
    EXPECT_NE(out.find("its Korv3Msg.dll"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(write() / "mod-import"));
    // The same everywhere: nothing to add, nothing made.
    write_tree(copy(), install_files());
    // The result can be a temporary here because a refused comparison leaves no staging to remove.
    EXPECT_EQ(compare(copy()).reason, "every file in it is the same as your install's: nothing to add");
    EXPECT_FALSE(fs::exists(write() / "mod-import"));
}

TEST_F(ImportCompare, TwentyThousandDifferingFilesAreTakenAndOneMoreIsRefused) {
    for (int i = 0; i < 20000; ++i) {
        // The files spread over twenty folders of a thousand each: i = 12345 gives
        // qbd/d12/12345.qrd.
        const fs::path p = copy() / "qbd" / ("d" + std::to_string(i / 1000)) / (std::to_string(i) + ".qrd");
        // The first file of each thousand creates the folder for the rest; fopen does not create
        // missing folders.
        if (i % 1000 == 0) fs::create_directories(p.parent_path());
        // An empty file is enough, since the install has nothing at that path and the file
        // therefore counts as differing.
        std::FILE* f = std::fopen(p.string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    korv3::InstallCompare v = compare(copy());
    EXPECT_EQ(v.reason, "");
    EXPECT_EQ(v.files_taken, 20000u);
    // Must come before v is assigned again: the new result would overwrite the only record of the
    // staging path, and the last check would find mod-import still there.
    korv3::discard_import_staging(v);
    // This is the 20001st differing file. The limit itself is still allowed and only the file past
    // it is refused.
    kv3test::write_file(copy() / "qbd" / "one-more.qrd", "");
    v = compare(copy());
    EXPECT_EQ(v.reason, "it differs from your install in more than 20000 files");
    EXPECT_FALSE(fs::exists(write() / "mod-import"));
}

TEST_F(ImportCompare, TheExpansionsCopyAgainstTheGameIsForTheOtherGame) {
    write_tree(copy(), {{"qbd/c1/readerm5.qbd", "expansion"}});
    // readerm3.qbd marks a copy as Korvash 3 and readerm5.qbd marks it as the expansion, so the
    // first must go for the copy to be told as the expansion's alone.
    fs::remove(copy() / "qbd" / "c1" / "readerm3.qbd");
    const korv3::InstallCompare v = compare(copy());
    EXPECT_TRUE(v.other_game);
    EXPECT_EQ(v.reason, "that folder is a Varrow's Reach install, and yours is Korvash 3");
}

TEST_F(ImportCompare, AnInstallerGivesItsDifferingFilesAndLeavesCarriedInstallersOut) {
    // A complete installer used as the content of two files below. They are told from tool.exe by
    // what they contain: that one also begins with MZ, but is counted as a program file.
    const installer_test::Bytes carried = installer_test::installer({{"Game\\qbd\\z.qbd", bytes_of("z")}});
    // The paths use backslashes, a leading Game folder and mixed case, and still have to meet the
    // install's files: "Game\QBD\c1\readerm3.qbd" is matched with qbd/c1/readerm3.qbd and found
    // equal.
    const std::string picked = installer("mod-setup.exe",
                                         {{"Game\\qbd\\reader.qbd", bytes_of("changed")},
                                          {"Game\\QBD\\c1\\readerm3.qbd", bytes_of("mission")},
                                          {"Game\\QBD\\c1\\new.qbd", bytes_of(std::string(70000, 'n')), 2},
                                          {"Game\\korv3msg.DLL", bytes_of("new texts")},
                                          {"Game\\korv3.exe", bytes_of("MZ")},
                                          {"Game\\extra1.exe", carried},
                                          {"Game\\extra2.exe", carried},
                                          {"Game\\tool.exe", bytes_of("MZ not an installer")},
                                          {"Game\\saves\\a.sav", bytes_of("s")},
                                          {"Game\\readme.txt", bytes_of("r")}},
                                         {"Big Mod"});
    korv3::InstallCompare v =
        korv3::compare_installer_with_install(write().string(), picked, game().string(), {}, {});
    ASSERT_TRUE(v.recognised);
    ASSERT_TRUE(v.from_installer);
    ASSERT_EQ(v.reason, "");
    // reader.qbd and new.qbd. The ten files add up as 2 taken, 1 same, the library, 2 carried
    // installers, 2 program files, 1 of the player's and 1 outside.
    EXPECT_EQ(v.files_taken, 2u);
    EXPECT_EQ(v.same_count, 1u);
    EXPECT_TRUE(v.library_taken);
    EXPECT_EQ(v.installers_carried, 2u);
    EXPECT_EQ(v.program_count, 2u);  // korv3.exe, tool.exe
    EXPECT_EQ(v.user_count, 1u);
    EXPECT_EQ(v.outside_count, 1u);
    const fs::path mod(v.mod_folder);
    // The name comes from the installer's text, not from its file name mod-setup.exe.
    EXPECT_EQ(mod.filename(), "Big Mod");
    // The installer spells it korv3msg.DLL. On a file system that tells case apart, this read
    // works only if the library was staged under the game's own spelling.
    EXPECT_EQ(kv3test::read_file(mod / "Korv3Msg.dll"), "new texts");
    // Longer than 65536 bytes, so the content also has to come through whole when it spans more
    // than one block of that size.
    EXPECT_EQ(kv3test::read_file(mod / "qbd" / "c1" / "new.qbd"), std::string(70000, 'n'));
    EXPECT_FALSE(fs::exists(mod / "extra1.exe"));
    korv3::discard_import_staging(v);
}

TEST_F(ImportCompare, InstallerRefusalsBeforeAndWhileCopying) {
    std::vector<installer_test::File> five;
    for (int i = 0; i < 5; ++i)
        five.push_back({"Game\\qbd\\f" + std::to_string(i) + ".qrd", bytes_of("abc")});
    korv3::ImportLimits limits;
    // Each file has 3 bytes, so four make 12 and fit while the fifth makes 15. The refusal thus
    // comes after the staging has begun, and the checks below show that it is taken away again.
    limits.max_bytes = 14;  // the fifth differing file passes it
    korv3::InstallCompare v = korv3::compare_installer_with_install(
        write().string(), installer("five.exe", five), game().string(), limits, {});
    EXPECT_EQ(v.reason, "the files that differ are more than a mod may hold");
    EXPECT_TRUE(v.staging_folder.empty());
    EXPECT_FALSE(fs::exists(write() / "mod-import"));

    // Puts the byte limit back to its default, so that only the number of files can cause the next
    // refusal.
    limits = {};
    limits.max_files = 4;
    v = korv3::compare_installer_with_install(write().string(), installer("five.exe", five), game().string(),
                                              limits, {});
    EXPECT_EQ(v.reason, "it holds more than 4 files");

    // The default folder tells the game when the names do not.
    v = korv3::compare_installer_with_install(
        write().string(),
        installer("vr.exe", {{"a.qrd", bytes_of("a")}}, {"ab", "VR", "C:\\Games\\VARROW\\qbd\\"}),
        game().string(), {}, {});
    // The only file is "a.qrd", which says nothing about the game, so the answer rests on VARROW
    // in the default folder, the third text.
    EXPECT_EQ(v.game, 2);
    EXPECT_TRUE(v.other_game);
    EXPECT_EQ(v.reason, "that installer is for Varrow's Reach, and yours is Korvash 3");

    // Only the message library differs: it alone is the mod; equal too, nothing to add.
    v = korv3::compare_installer_with_install(
        write().string(),
        installer("dll.exe",
                  {{"Game\\qbd\\reader.qbd", bytes_of("reader")}, {"Game\\Korv3Msg.dll", bytes_of("x")}}),
        game().string(), {}, {});
    EXPECT_EQ(v.reason, "");
    EXPECT_TRUE(v.library_taken);
    EXPECT_EQ(v.files_taken, 0u);
    // The staging has to go before the next comparison replaces the result that holds its path.
    korv3::discard_import_staging(v);
    v = korv3::compare_installer_with_install(
        write().string(),
        installer("dll.exe",
                  {{"Game\\qbd\\reader.qbd", bytes_of("reader")}, {"Game\\Korv3Msg.dll", bytes_of("texts")}}),
        game().string(), {}, {});
    EXPECT_EQ(v.reason, "every file in it is the same as your install's: nothing to add");
    // An equal library is not taken and falls back into the program count, while reader.qbd counts
    // as the same.
    EXPECT_EQ(v.program_count, 1u);
    EXPECT_FALSE(fs::exists(write() / "mod-import"));
}

// No place an installer gives lands outside the new mod's folder or makes a
// file Windows cannot hold: the import is refused and nothing is written.
TEST_F(ImportCompare, AnInstallerNamingAPlaceOutsideWritesNothingOutside) {
    struct Case {
        const char* name;
        // Left empty when the bad place is in the file's own path; filled when it comes from the
        // installer's default folder.
        std::vector<std::string> texts;
        const char* message;
    };
    // In the first case the two ".." steps cancel qbd and Game, so x would land beside the game's
    // folder. In the second, the harmless name x is placed in a folder called con, a name Windows
    // reserves for a device.
    for (const Case& c :
         {Case{"Game\\qbd\\..\\..\\x",
               {},
               "Not added: its installer does not read: a file's path is not one inside a folder "
               "(Game\\qbd\\..\\..\\x)."},
          // The place comes from the default folder, which names a device.
          Case{"x",
               {"ab", "Con Pack", "C:\\Games\\qbd\\con\\"},
               "Not added: its default folder leads out of the game's folder (Games/qbd/con)."}}) {
        // The first case puts a good file before the bad one, so the search below also proves that
        // the good one was not left behind. The second has a single file, whose place depends on
        // the default folder alone.
        const std::vector<installer_test::File> files =
            c.texts.empty() ? std::vector<installer_test::File>{{"Game\\qbd\\a.qbd", bytes_of("a")},
                                                                {c.name, bytes_of("escape")}}
                            : std::vector<installer_test::File>{{c.name, bytes_of("escape")}};
        const std::string picked = installer("bad.exe", files, c.texts);
        const korv3::ModAddDone done =
            korv3::import_folder_run(write().string(), picked, game().string(), {}, nullptr, nullptr);
        EXPECT_FALSE(done.added);
        EXPECT_EQ(done.message, c.message);
        std::error_code ec;
        // Walks the whole temporary folder, not just the write folder, to catch a file that
        // escaped. The fixture's own trees have no file called x or a.qbd, so a hit can only come
        // from the installer. With the error code, a read failure ends the walk instead of
        // throwing.
        for (fs::recursive_directory_iterator it(tmp.path(), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string leaf = it->path().filename().string();
            EXPECT_TRUE(leaf != "x" && leaf != "a.qbd") << it->path();
        }
        EXPECT_FALSE(fs::exists(write() / "mod-import"));
        EXPECT_FALSE(fs::exists(write() / "mods"));
    }
}

TEST_F(ImportCompare, ImportingACopyAddsItWithTheLongSentenceAndLeavesNoStaging) {
    // The copy now holds eight files: new.qrd is taken, four data files are the same, korv3.exe
    // and Korv3Msg.dll are the two program files and the save stays with the player. These are the
    // numbers in the printed sentence.
    write_tree(copy(), {{"qbd/new.qrd", "new"}, {"saves/game1.sav", "mine"}});
    std::string sentence;
    testing::internal::CaptureStdout();
    const korv3::ModAddDone done =
        korv3::import_folder_run(write().string(), copy().string(), game().string(), {}, nullptr, &sentence);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done.added) << done.message;
    EXPECT_NE(
        out.find("kv3: import: copy: Took 1 file that differ from your install; left 4 the same; the program "
                 "and its dlls are not part of a mod here (2); pilots, saves and settings stay yours (1)."),
        std::string::npos)
        << out;
    // The caller's string receives the short form, without the counts of what was left out; the
    // long form goes to standard output.
    EXPECT_EQ(
        sentence,
        "Took 1 file that differ from your install; the program and its dlls are not part of a mod here.");
    EXPECT_FALSE(fs::exists(write() / "mod-import"));
    // For an add to the player's own game, done.folder names the mod's folder under mods.
    EXPECT_TRUE(fs::exists(write() / "mods" / done.folder / "qbd" / "new.qrd"));
}

TEST_F(ImportCompare, ImportingAnInstallerTellsItsProgressEveryTwentyFiles) {
    std::vector<installer_test::File> files;
    // With 45 files the lines fall at 0, 20 and 40. No line is expected for the end, as 45 is not
    // a multiple of 20.
    for (int i = 0; i < 45; ++i)
        files.push_back({"Game\\qbd\\f" + std::to_string(i) + ".qrd", bytes_of("x")});
    const std::string picked = installer("setup45.exe", files, {"Forty Five"});
    testing::internal::CaptureStdout();
    const korv3::ModAddDone done = korv3::import_folder_run(write().string(), picked, game().string(), {});
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done.added) << done.message;
    for (const char* line : {"kv3: import: 0 of 45 files read from the installer\n",
                             "kv3: import: 20 of 45 files read from the installer\n",
                             "kv3: import: 40 of 45 files read from the installer\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    // Checks that the files between the twenties print nothing.
    EXPECT_EQ(out.find("kv3: import: 1 of 45"), std::string::npos);
    EXPECT_NE(out.find("Took 45 files from the installer that differ from your install"), std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(write() / "mod-import"));
}

TEST_F(ImportCompare, PlainItemsGoStraightToTheAddAndARarGetsItsAdvice) {
    // A folder with its own mod.txt is already a mod, so it is added without being compared with
    // the install.
    kv3test::write_file(tmp / "plain" / "mod.txt", "name=Plain\n");
    kv3test::write_file(tmp / "plain" / "a.txt", "a");
    const korv3::ModAddDone done =
        korv3::import_folder_run(write().string(), (tmp / "plain").string(), game().string(), {});
    EXPECT_TRUE(done.added) << done.message;
    EXPECT_FALSE(fs::exists(write() / "mod-import"));
    // The content is no archive at all, so the advice can only come from the extension, which has
    // to match in either case.
    for (const char* name : {"broken.rar", "BROKEN.RAR"}) {
        kv3test::write_file(tmp / name, "not a rar");
        const korv3::ModAddDone rar =
            korv3::import_folder_run(write().string(), (tmp / name).string(), game().string(), {});
        EXPECT_FALSE(rar.added);
        EXPECT_EQ(rar.message, "Not added: unpack this .rar first, then IMPORT the program inside it.");
    }
}

TEST_F(ImportCompare, APickedFileNamesTheFolderOfItsMod) {
    kv3test::write_file(tmp / "m" / "mod.txt", "name=M\n");
    // Here mod.txt is found in the fourth folder looked at: c, b, a, then m. The next file lies
    // one folder deeper, where m would be the fifth; the search has given up by then and the
    // picked path comes back unchanged.
    kv3test::write_file(tmp / "m" / "a" / "b" / "c" / "deep.txt", "x");
    kv3test::write_file(tmp / "m" / "a" / "b" / "c" / "d" / "deeper.txt", "x");
    kv3test::write_file(tmp / "m" / "pack.ZIP", "x");
    EXPECT_EQ(korv3::folder_of_picked_file((tmp / "m" / "mod.txt").string()), (tmp / "m").string());
    EXPECT_EQ(korv3::folder_of_picked_file((tmp / "m" / "a" / "b" / "c" / "deep.txt").string()),
              (tmp / "m").string());
    EXPECT_EQ(korv3::folder_of_picked_file((tmp / "m" / "a" / "b" / "c" / "d" / "deeper.txt").string()),
              (tmp / "m" / "a" / "b" / "c" / "d" / "deeper.txt").string());
    // An archive stands for itself: its path is returned even though a mod.txt lies right beside
    // it, and the upper-case extension makes no difference.
    EXPECT_EQ(korv3::folder_of_picked_file((tmp / "m" / "pack.ZIP").string()),
              (tmp / "m" / "pack.ZIP").string());
    // The game's program gives the folder it stands in, although there is no mod.txt there.
    EXPECT_EQ(korv3::folder_of_picked_file((copy() / "korv3.exe").string()), copy().string());
}

TEST(ImportSentences, VersionNoteAndLibraryForms) {
    // The sentences are built from the fields of the result alone, so these are set by hand and no
    // folder is touched.
    korv3::InstallCompare v;
    v.recognised = true;
    v.files_taken = 12;
    v.same_count = 300;
    v.program_count = 2;
    // The short sentence makes its own wording from the two versions, while the long one puts
    // version_note in front exactly as it stands.
    v.folder_version = "1.0";
    v.install_version = "1.2";
    v.version_note =
        "This folder is version 1.0 and your game is 1.2, so the differences between the versions are taken "
        "too: "
        "for a clean mod, install it onto a copy of the same version.";
    // Counts left at zero, such as the player's own files, have no part in the sentence.
    EXPECT_EQ(
        korv3::import_sentence(v),
        "This folder is version 1.0 and your game is 1.2, so the differences between the versions are taken "
        "too: for a clean mod, install it onto a copy of the same version. Took 12 files that differ from "
        "your "
        "install; left 300 the same; the program and its dlls are not part of a mod here (2).");
    EXPECT_EQ(korv3::import_short_sentence(v),
              "Took 12 files: this folder is version 1.0 and your game 1.2, so their differences are in the "
              "mod too.");
    korv3::InstallCompare w;
    w.recognised = true;
    w.from_installer = true;
    w.files_taken = 1;
    w.program_count = 2;
    w.library_taken = true;
    w.installers_carried = 2;
    // The short form leaves out both the library and the carried installers, although both are
    // set; the long form below tells of them.
    EXPECT_EQ(
        korv3::import_short_sentence(w),
        "Took 1 file from the installer that differ from your install; the program and its dlls are not part "
        "of a mod here.");
    struct Case {
        bool tried, read;
        std::uint32_t taken;
        const char* part;
    };
    // Once the texts were read, the count picks the wording: plural for 3, singular for 1, and
    // "the same as yours" for 0. If reading was tried and failed, the reason is given in brackets;
    // if it was not tried, the sentence says where the texts will go.
    for (const Case& c :
         {Case{true, true, 3, "; took 3 texts from its Korv3Msg.dll"},
          Case{true, true, 1, "; took 1 text from its Korv3Msg.dll"},
          Case{true, true, 0, "; its Korv3Msg.dll's texts are the same as yours"},
          Case{true, false, 0,
               "; its Korv3Msg.dll was left out (why), so texts it changes or adds are not shown"},
          Case{false, false, 0, "; its Korv3Msg.dll's texts go into the mod's strings.txt"}}) {
        w.strings_tried = c.tried;
        w.strings_read = c.read;
        w.texts_taken = c.taken;
        // Set for each case, but expected in the sentence only where reading was tried and failed.
        w.strings_left_out_why = "why";
        const std::string s = korv3::import_sentence(w);
        EXPECT_NE(s.find(c.part), std::string::npos) << s;
        EXPECT_NE(s.find("; this installer also carries 2 more installers: import each on its own."),
                  std::string::npos);
    }
    // A default result is not recognised as a game, and the sentence for it is empty.
    EXPECT_EQ(korv3::import_sentence({}), "");
}

TEST(ImportProgress, LinesOnlyPastTwentyFilesAtEachTwentieth) {
    testing::internal::CaptureStdout();
    // A total of exactly 20 must stay silent. Both loops share one capture that is compared whole,
    // so a single line from this loop would fail the test.
    for (std::uint32_t i = 0; i <= 20; ++i) korv3::import_progress(i, 20);
    // With 21 files the lines come at 0 and 20, and the closing call with 21 prints nothing.
    for (std::uint32_t i = 0; i <= 21; ++i) korv3::import_progress(i, 21);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kv3: import: 0 of 21 files read from the installer\nkv3: import: 20 of 21 files read from the "
              "installer\n");
}

}  // namespace

namespace {

TEST_F(ImportCompare, AnExpansionInstallerIsComparedWithTheExpansionsInstallAndHandedOverWithoutAsking) {
    const fs::path expansion = tmp / "expansion";
    // shared.qrd is "B" here and "A" in the game, and the installer brings "A". Which install it
    // is compared with thus decides the result: it differs from the expansion's file but equals
    // the game's.
    write_tree(expansion,
               {{"korv3.exe", "MZ"}, {"qbd/c1/readerm5.qbd", "mission 5"}, {"qbd/shared.qrd", "B"}});
    kv3test::write_file(game() / "qbd" / "shared.qrd", "A");
    const std::string picked = installer(
        "vr-mod.exe",
        {{"Game\\qbd\\c1\\readerm5.qbd", bytes_of("mission 5")}, {"Game\\qbd\\shared.qrd", bytes_of("A")}},
        {"VR Mod"});
    // Makes the test fail if the import asks at all; readerm5.qbd in the installer already tells
    // which game it is for.
    const korv3::WhichGame never = [](const std::string& name) -> std::int32_t {
        ADD_FAILURE() << "asked about " << name;
        return 0;
    };
    // No folders of the other game are set yet, so there is nowhere to hand the mod over and the
    // import is refused.
    const korv3::ModAddDone refused =
        korv3::import_folder_run(write().string(), picked, game().string(), never);
    EXPECT_FALSE(refused.added);
    EXPECT_EQ(refused.message, "Not added: that installer is for Varrow's Reach, and yours is Korvash 3.");

    // The order is the other game's write folder first, then its install.
    korv3::other_game_folders() = {(tmp / "other-write").string(), expansion.string()};
    const korv3::ModAddDone done = korv3::import_folder_run(write().string(), picked, game().string(), never);
    ASSERT_TRUE(done.added) << done.message;
    EXPECT_TRUE(done.to_other_game);
    // For a mod handed to the other game, done.folder is used as a path of its own and the mod's
    // contents lie in its files folder.
    const fs::path handed = fs::path(done.folder) / "files";
    // Compared with the expansion's install: the file equal to it stays out,
    // the one that differs from it is the mod, although it equals the game's.
    EXPECT_EQ(kv3test::read_file(handed / "qbd" / "shared.qrd"), "A");
    EXPECT_FALSE(fs::exists(handed / "qbd" / "c1" / "readerm5.qbd"));
    EXPECT_FALSE(fs::exists(write() / "mod-import"));
}

}  // namespace

namespace {

TEST_F(ImportCompare, AnUndecidedCopyAsksOnceAndADecidedOneNever) {
    write_tree(copy(), {{"qbd/new.qrd", "new"}});
    int asked = 0;
    std::string asked_about;
    // Counts the calls and keeps the name it was asked about. The answer 1 means Korvash 3, the
    // player's own game, so the add can go on.
    const korv3::WhichGame question = [&](const std::string& name) -> std::int32_t {
        ++asked;
        asked_about = name;
        return 1;
    };
    korv3::ModAddDone done =
        korv3::import_folder_run(write().string(), copy().string(), game().string(), question);
    ASSERT_TRUE(done.added) << done.message;
    EXPECT_EQ(asked, 0);  // readerm3.qbd tells the game

    // With the mission archive gone from both trees nothing tells which game the copy belongs to,
    // and the import has to ask.
    fs::remove(copy() / "qbd" / "c1" / "readerm3.qbd");
    fs::remove(game() / "qbd" / "c1" / "readerm3.qbd");
    kv3test::write_file(copy() / "qbd" / "other.qrd", "other");
    done = korv3::import_folder_run(write().string(), copy().string(), game().string(), question);
    ASSERT_TRUE(done.added) << done.message;
    // The counter runs over both imports. As the first left it at 0, the 1 belongs entirely to the
    // undecided copy.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(asked_about, "copy");
    EXPECT_FALSE(fs::exists(write() / "mod-import"));
}

}  // namespace
