/*
 * Checks which folder classify_program_place picks for a program and the sentence it gives as the
 * reason. The tests build small trees under the fixture's folder, ask for one or more kinds and
 * compare the folder, the text and, in some cases, not_moved_yet. Steps inside a test build on
 * each other: files written earlier stay and change later answers, so their order matters. The
 * last test covers in_applications_folder, whose answer depends on HOME.
 */
#include "tolvek/gamefolder/program_place.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/testing.h"
#include "tolvek/datafolder/family_root.h"
#include "tolvek/datafolder/tests/fixture.h"

namespace fs = std::filesystem;
using kv3test::ScopedEnv;
using kv3test::write_file;

namespace {

// Names that may lie beside the program without counting as other files. The tests below rely on
// this for "install" in a package and "music" beside an app.
const std::vector<std::string> kOwn{"install", "music", "video", "virirod-game-folder.txt",
                                    "virirod-games.txt"};
constexpr const char* kUser = ": the user folder is used";

class ProgramPlace : public kv3test::UserTree {
protected:
    // The fifth argument is true just for kind 3, so these tests do not vary that flag apart from
    // the kind.
    tolvek::ProgramPlace classify(const fs::path& program_folder, int kind) {
        return tolvek::classify_program_place(program_folder.string(), "kv3", "Korvash 3", kind, kind == 3,
                                              kOwn);
    }
    // The result is compared as text with the returned folder, so it needs the platform's
    // separators.
    std::string family_game() const { return kv3test::system_separators(p("local") + "/Programs/Vornhold/Korvash 3"); }
};

TEST_F(ProgramPlace, KindsThatAreNoInstalledCopy) {
    fs::create_directories(t / "bin");
    for (int kind : {0, 1, 7, -1}) {
        const tolvek::ProgramPlace r = classify(t / "bin", kind);
        EXPECT_EQ(r.folder, "") << kind;
        EXPECT_EQ(r.text, std::string("not an installed copy") + kUser) << kind;
        EXPECT_FALSE(r.not_moved_yet);
    }
    // Kind 2 is accepted further down for a real folder, so here it is the empty path that
    // decides.
    EXPECT_EQ(classify(fs::path(), 2).text, std::string("the program's place is unknown") + kUser);
}

TEST_F(ProgramPlace, TheMarkTheSetupAndAPlainFolder) {
    const fs::path bin = t / "bin";
    write_file(bin / "kv3", "program");
    // A plain folder without a files record: other files, even when it holds nothing else.
    EXPECT_EQ(classify(bin, 4).text, "the program's folder (" + bin.string() + ") holds other files" + kUser);
    // A mark with CR LF lines does not count.
    write_file(bin / "virirod-game-folder.txt", "# c\r\ngame=kv3\r\n");
    EXPECT_EQ(classify(bin, 4).folder, "");
    // With plain LF lines the mark decides before the kind does, which is why kinds 2, 3 and 4
    // share one text.
    write_file(bin / "virirod-game-folder.txt", "# c\ngame=kv3\n");
    for (int kind : {2, 3, 4}) {
        const tolvek::ProgramPlace r = classify(bin, kind);
        EXPECT_EQ(r.folder, bin.string()) << kind;
        EXPECT_EQ(r.text, "the folder carries this game's mark") << kind;
    }
    // If the mark stayed, the checks below would all get the mark's text and not the answer of
    // their own kind.
    fs::remove(bin / "virirod-game-folder.txt");

    EXPECT_EQ(classify(bin, 2).text, "the Setup's folder");
    EXPECT_EQ(classify(bin, 3).folder, bin.string());
    refuse_files_in(bin);
    const tolvek::ProgramPlace refused = classify(bin, 2);
    EXPECT_EQ(refused.folder, "");
    EXPECT_EQ(refused.text, bin.string() + " can't be made or written by this user" + kUser);
    // Lifts the refusal, as the package steps below need the folder to be writable again.
    platform::set_file_fault({});

    const std::string sum(64, '0');
    write_file(bin / "virirod-files.sha256", sum + "  kv3\n");
    // The record does not name this file, but "install" is in kOwn, so the folder still passes.
    // notes.txt, written below, is in neither and turns the answer.
    write_file(bin / "install" / "a.qbd", "own name");
    const tolvek::ProgramPlace package = classify(bin, 4);
    EXPECT_EQ(package.folder, bin.string());
    EXPECT_EQ(package.text, "the package's folder (only its own files)");
    write_file(bin / "notes.txt", "mine");
    EXPECT_EQ(classify(bin, 4).text, "the program's folder (" + bin.string() + ") holds other files" + kUser);
}

TEST_F(ProgramPlace, AppImageAndApps) {
    // An AppImage's place is the folder above the program's; a mark there decides first.
    write_file(t / "marked" / "virirod-game-folder.txt", "game=kv3\n");
    EXPECT_EQ(classify(t / "marked" / "usr", 5).text, "the folder carries this game's mark");
    const tolvek::ProgramPlace image = classify(t / "images" / "usr", 5);
    EXPECT_EQ(image.folder, family_game());
    EXPECT_EQ(image.text, "an AppImage's files, in the family folder");
    EXPECT_FALSE(image.not_moved_yet);

    const fs::path own = t / "own";
    // The expected folder lies three levels above the program: MacOS, Contents and the .app folder
    // are stepped over.
    const fs::path macos = own / "Korvash 3.app" / "Contents" / "MacOS";
    write_file(macos / "kv3", "program");
    fs::create_directories(own / "music");
    const tolvek::ProgramPlace app = classify(macos, 6);
    EXPECT_EQ(app.folder, own.string());
    EXPECT_EQ(app.text, "the app's own folder");
    write_file(own / "unrelated.txt", "x");
    EXPECT_EQ(classify(macos, 6).text, "the app's folder (" + own.string() + ") holds other files" + kUser);

    // A loose app in the user's applications folder.
    const fs::path loose = t / "home" / "Applications" / "Korvash 3.app" / "Contents" / "MacOS";
    write_file(loose / "kv3", "program");
    const tolvek::ProgramPlace moved = classify(loose, 6);
    EXPECT_EQ(moved.folder, family_game());
    EXPECT_EQ(moved.text, "a loose app, moved into the family folder");
    EXPECT_TRUE(moved.not_moved_yet);
    // The whole tree is refused, since the folder that must be writable is the family folder, not
    // the one holding the app.
    refuse_files_in(t.path());
    const tolvek::ProgramPlace unwritable = classify(loose, 6);
    EXPECT_EQ(unwritable.folder, "");
    EXPECT_EQ(unwritable.text, family_game() + " can't be made or written by this user" + kUser);
    EXPECT_FALSE(unwritable.not_moved_yet);
}

TEST_F(ProgramPlace, ApplicationsFolders) {
    fs::create_directories(t / "home" / "Applications");
    // The link's path differs from the real one, so a plain comparison of path texts would fail
    // the check on it.
    fs::create_directory_symlink(t / "home" / "Applications", t / "apps-link");
    EXPECT_TRUE(tolvek::in_applications_folder((t / "home" / "Applications").string()));
    EXPECT_TRUE(tolvek::in_applications_folder((t / "home" / "Applications").string() + "/"));
    EXPECT_TRUE(tolvek::in_applications_folder((t / "apps-link").string()));
    EXPECT_FALSE(tolvek::in_applications_folder((t / "home").string()));
    EXPECT_TRUE(tolvek::in_applications_folder(tolvek::applications_folder()));
    // Without HOME the user's own Applications folder no longer counts, while the one from
    // applications_folder() still does.
    ScopedEnv no_home("HOME", nullptr);
    EXPECT_FALSE(tolvek::in_applications_folder((t / "home" / "Applications").string()));
    EXPECT_TRUE(tolvek::in_applications_folder(tolvek::applications_folder()));
}

}  // namespace
