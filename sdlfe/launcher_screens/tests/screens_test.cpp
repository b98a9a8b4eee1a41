// The launcher's screens on a window-less record: the entry texts, the rows and
// buttons, the main screen and the other screens' buttons, the notes layout,
// the reported copies, and every screen's composition for the view.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/work.h"
#include "sdlfe/launcher_screens/tests/screens_fixture.h"

namespace sdlfe::screens_test {
namespace {

// A path as this system writes it for the player: its own separator in place of every "/".
std::string native(std::string text) {
    // On a system whose separator is already "/", the loop puts the same character back and the
    // text is unchanged. preferred_separator is a wide character on Windows, hence the cast to
    // char. Expected texts go through this helper where the screens show a path in the system's
    // own form, so one test holds on both kinds of system.
    for (char& c : text)
        if (c == '/') c = static_cast<char>(std::filesystem::path::preferred_separator);
    return text;
}

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
// A std::string rather than the bare constant, so that "Ready" + dot + "1.0.0" in the tables below
// joins text; two plain literals could not be added. It is 4 bytes long in the width sums of the
// panel tests.
const std::string dot = kDot;

// --- entry texts ---

TEST_F(ScreensTest, StatusWordsByTheStatusAnswer) {
    // One answer of a game's program and the lines it must give. arrived goes into status_ok:
    // while it is false the other fields are not used, and the entry can say no more than
    // "Installed".
    struct Case {
        bool arrived;
        tolvek::FilesState state;
        std::string version, where, note;
        std::vector<std::string> missing;
        Lines lines;
    };
    // The rows fix which fact wins. A ready state with the note "found by the search, not set up
    // yet" counts as not set up, so its folder is not shown. With any other note, ready keeps
    // version, folder and note. When incomplete, a note beats the missing list ("x" is not shown),
    // and without a note only the first missing item is named: movies, not music.
    const std::vector<Case> cases = {
        {false, {}, "", "", "", {}, {"Installed", "PLAY sets it up"}},
        {true,
         tolvek::FilesState::missing,
         "1.0.0",
         "",
         "",
         {},
         {"Game files not found yet", "PLAY finds them"}},
        {true,
         tolvek::FilesState::ready,
         "1.0.0",
         "D:/K1",
         "found by the search, not set up yet",
         {},
         {"Game files found, not set up yet", "PLAY sets them up"}},
        {true, tolvek::FilesState::ready, "1.0.0", "D:/K1", "", {}, {"Ready" + dot + "1.0.0", "D:/K1"}},
        {true, tolvek::FilesState::ready, "", "", "", {}, {"Ready", ""}},
        {true,
         tolvek::FilesState::ready,
         "2.0.0",
         "D:/K1",
         "music missing",
         {},
         {"Ready" + dot + "2.0.0", "D:/K1", "music missing"}},
        {true,
         tolvek::FilesState::incomplete,
         "",
         "",
         "needs the 1.2 patch",
         {"x"},
         {"Game files not ready", "needs the 1.2 patch"}},
        {true, tolvek::FilesState::incomplete, "", "", "", {}, {"Game files not ready", "PLAY sets them up"}},
        {true,
         tolvek::FilesState::incomplete,
         "",
         "",
         "",
         {"movies", "music"},
         {"Game files not ready", "Missing: movies"}},
    };
    for (const Case& c : cases) {
        l->status_ok[3] = c.arrived;
        // The whole answer is cleared before its fields are set, so a field that this table does
        // not name can't carry over from one case to the next.
        l->status[3] = {};
        l->status[3].files_state = c.state;
        l->status[3].version = c.version;
        l->status[3].where = c.where;
        l->status[3].note = c.note;
        l->status[3].missing = c.missing;
        GameEntry e;
        status_words(*l, 3, e, "KV1 ORIGINAL");
        EXPECT_EQ(e.lines, c.lines) << c.note;
        // The marks run parallel to the lines, one for each, so code that reads them by a line's
        // index stays in range.
        EXPECT_EQ(e.line_marks.size(), e.lines.size());
        EXPECT_EQ(e.action, 153);
        EXPECT_EQ(e.name, "KV1 ORIGINAL");
        EXPECT_EQ(e.game, 3);
        EXPECT_TRUE(e.on);
        EXPECT_EQ(e.button, "PLAY");
    }
    // Installed by the launcher: the version is its record's tag, not the answer's.
    l->status_ok[3] = false;
    // With no answer there is no version to show, so the record of the launcher's own install
    // supplies it. The tag loses everything up to and including its "v": "kv1r-v1.4.2" reads as
    // 1.4.2.
    l->in_games_folder[3] = true;
    l->game_record[3].tag = "kv1r-v1.4.2";
    GameEntry e;
    status_words(*l, 3, e, "X");
    EXPECT_EQ(e.lines, (Lines{"Installed" + dot + "1.4.2", "PLAY sets it up"}));
}

TEST_F(ScreensTest, NotInstalledEntryByReleaseState) {
    // state and size describe the release lookup, not the installed program. on says whether the
    // button can be pressed; soon marks an entry for a game with nothing to download yet.
    struct Case {
        std::int32_t state;
        std::uint64_t size;
        Lines lines;
        std::string button;
        bool on, soon;
    };
    const std::string asset = "GLS-Vevazur-gls-v2.0.1-win64.zip";
    // State 0 is still asking, 1 unreachable, 2 no release, 3 a release out, and 4 the newest
    // already installed. Only state 3 turns DOWNLOAD on; state 4 gives the same lines with the
    // button off. The size is in whole megabytes: 400000 bytes is "under 1 MB", 1572864 is rounded
    // up to 2, and a size of 0 leaves the brackets out altogether.
    const std::vector<Case> cases = {
        {0, 0, {"Not installed", "Checking for the newest version..."}, "DOWNLOAD", false, false},
        {1,
         0,
         {"Not installed", "Can't reach the server:", "the gear can install from a file"},
         "DOWNLOAD",
         false,
         false},
        {2, 0, {"Coming soon"}, "COMING SOON", false, true},
        {3, 400000, {"Not installed", "DOWNLOAD gets 2.0.1 (under 1 MB)"}, "DOWNLOAD", true, false},
        {3, 1572864, {"Not installed", "DOWNLOAD gets 2.0.1 (2 MB)"}, "DOWNLOAD", true, false},
        {3, 0, {"Not installed", "DOWNLOAD gets 2.0.1"}, "DOWNLOAD", true, false},
        {4, 1048576, {"Not installed", "DOWNLOAD gets 2.0.1 (1 MB)"}, "DOWNLOAD", false, false},
    };
    for (const Case& c : cases) {
        // The asset's name is passed along with the size, because the size is shown only when the
        // asset is one for this computer; the check after the loop covers the other side.
        release(4, c.state, "gls-v2.0.1", c.size, asset);
        GameEntry e;
        not_installed_entry(*l, e, 4, "GLASSWING");
        EXPECT_EQ(e.lines, c.lines) << c.state;
        EXPECT_EQ(e.line_marks, std::vector<std::uint64_t>(c.lines.size(), 0));
        EXPECT_EQ(e.button, c.button);
        EXPECT_EQ(e.on, c.on) << c.state;
        EXPECT_EQ(e.soon, c.soon);
        // A DOWNLOAD's action is 110 plus the game's number, so game 4 gives 114. The main
        // screen's table has 112, 113 and 115 by the same sum.
        EXPECT_EQ(e.action, 114);
        // An entry without a program keeps game at -1, while status_words gives an installed entry
        // the game's number. Code that uses game as an index has to test for -1 first.
        EXPECT_EQ(e.game, -1);
    }
    // An asset for another computer gives no size.
    release(4, 3, "gls-v2.0.1", 5000000, "GLS-Vevazur-gls-v2.0.1-mac.dmg");
    GameEntry e;
    not_installed_entry(*l, e, 4, "GLASSWING");
    // The release state is still 3, so the version is offered, but the 5000000 bytes belong to a
    // file this computer would not fetch. Had the asset matched, the line would have ended in "(5
    // MB)".
    EXPECT_EQ(e.lines[1], "DOWNLOAD gets 2.0.1");
}

TEST_F(ScreensTest, EveryDownloadAndInstalledButtonIsOffWhileAJobRuns) {
    release(4, 3, "gls-v2.0.1");
    program(3, "/games/kv1r");
    // The job must be running before the entries are made: each of them reads whether there is
    // work at that moment and stores the result in on. An entry made earlier would keep its button
    // on.
    start_job();
    GameEntry down;
    not_installed_entry(*l, down, 4, "GLASSWING");
    EXPECT_FALSE(down.on);
    GameEntry installed;
    status_words(*l, 3, installed, "KV1");
    EXPECT_FALSE(installed.on);
    // And on the main screen: DOWNLOAD, the PLAY of an installed game, the gears and CHECK FOR UPDATES.
    // QUIT stays on, and so does the PLAY of Korvash 3, which this program plays itself.
    build();
    // Action 1 is the PLAY of Korvash 3 and action 3 is QUIT. Every other button that the main
    // screen builds in this state has to be off, so a button added there later is checked here
    // without a change to the test.
    for (const LauncherButton& b : l->buttons) {
        if (b.action != 3 && b.action != 1) {
            EXPECT_FALSE(b.on) << b.label << " " << b.action;
        }
    }
}

TEST_F(ScreensTest, ComingLaterAndTheUpdateLine) {
    GameEntry e;
    // A game number no entry here uses, set beforehand to show that coming_later_entry leaves the
    // field alone; it is checked again below.
    e.game = 7;
    coming_later_entry(e, 153, "KV1 ORIGINAL");
    EXPECT_EQ(e.lines, Lines{"Coming later"});
    EXPECT_EQ(e.line_marks, std::vector<std::uint64_t>{0});
    EXPECT_EQ(e.button, "COMING LATER");
    EXPECT_FALSE(e.on);
    EXPECT_TRUE(e.soon);
    EXPECT_EQ(e.game, 7);

    // The conditions for the line "Update ... is ready". beside stands for an install that is part
    // of this package, the others are a looked-up release and a known program.
    struct Case {
        bool lookups, beside, known;
        std::int32_t state;
        bool line;
    };
    // The first case meets every condition and is the only one to get the line. Each other case
    // changes exactly one: lookups off, part of the package, program not known, or state 4, where
    // the newest is installed already.
    for (const Case& c : std::vector<Case>{{true, false, true, 3, true},
                                           {false, false, true, 3, false},
                                           {true, true, true, 3, false},
                                           {true, false, false, 3, false},
                                           {true, false, true, 4, false}}) {
        l->lookups_on = c.lookups;
        // Kind 1 is a game that is part of this package and kind 2 one that the launcher
        // installed, as the game page's rows word them. A packaged game gets no update line of its
        // own.
        l->install_kind[3] = c.beside ? 1 : 2;
        program(3, c.known ? "/games/kv1r" : "");
        release(3, c.state, "kv1r-v1.5.0");
        GameEntry u;
        u.lines = {"Ready"};
        update_ready_line(*l, u, 3);
        EXPECT_EQ(u.lines, c.line ? (Lines{"Ready", "Update 1.5.0 is ready"}) : Lines{"Ready"});
        // The entry starts with one line and no marks. Adding the update line brings the marks up
        // to the number of lines, so there are 2 and not 1; when no line is added, the empty marks
        // are left as they were.
        EXPECT_EQ(u.line_marks.size(), c.line ? 2u : 0u);
    }
}

TEST(EntryTexts, SplitStatus) {
    // text is a status written as one sentence; lines is what is left of it for the entry, with
    // the second argument, here "P", always last.
    struct Case {
        std::string text;
        Lines lines;
    };
    // The split is at ": " with its space, so the colon in "D:\Games" does not count. Commas and
    // spaces at the end are dropped first, which is why "x: " becomes "x:" and is not split, and
    // ", ," becomes an empty line. The comma inside "data 1.2, program v1.11.0" stays, because it
    // is not at the end.
    for (const Case& c : std::vector<Case>{
             {"Ready: D:\\Games\\K3, ", {"Ready", "D:\\Games\\K3", "P"}},
             {"Ready, official: data 1.2, program v1.11.0, ",
              {"Ready, official", "data 1.2, program v1.11.0", "P"}},
             {"Not found yet", {"Not found yet", "P"}},
             {"A, ", {"A", "P"}},
             {", ,", {"", "P"}},
             {"x: ", {"x:", "P"}},
         })
        EXPECT_EQ(split_status(c.text, "P"), c.lines) << c.text;
}

TEST(EntryTexts, OfficialOrModified) {
    // expansion picks the set of rules: the data and the program tag that count as official differ
    // between Korvash 3 and its expansion.
    struct Case {
        std::string data, program;
        bool expansion;
        std::string verdict;
    };
    // An official program tag is "v", or "vr-v" for the expansion, then exactly three numbers with
    // dots between them: "v1.11", "v.1.11.0", "v1.1a.0" and "v1.11.0." all fail. Empty data is not
    // held against the copy. Data 1.2 is official for Korvash 3 but modified for the expansion,
    // whose data is 1.0. When both parts fail, both are named, data first.
    for (const Case& c : std::vector<Case>{
             {"1.2", "v1.11.0", false, "official"},
             {"", "v1.11.0", false, "official"},
             {"1.0 with 1.2 files", "v0.1.22", false, "official"},
             {"1.2", "v1.11", false, "modified (program)"},
             {"1.2", "v.1.11.0", false, "modified (program)"},
             {"1.2", "v1.1a.0", false, "modified (program)"},
             {"1.2", "1.11.0", false, "modified (program)"},
             {"1.2", "v1.11.0.", false, "modified (program)"},
             {"1.2", "v", false, "modified (program)"},
             {"1.2", "", false, "modified (program)"},
             {"1.0", "vr-v1.2.3", true, "official"},
             {"1.2", "vr-v1.2.3", true, "modified (data)"},
             {"1.2", "v1.2.3", true, "modified (data, program)"},
             {"unknown", "vr-v1.2", true, "modified (data, program)"},
         })
        EXPECT_EQ(official_or_modified(c.data, c.program, c.expansion), c.verdict)
            << c.data << " " << c.program;
}

TEST(EntryTexts, DescriptionJoiningVersionAndCapital) {
    // Each known part ends in ", " so that a folder can follow it directly. That trailing comma is
    // the one split_status removes when there is no folder to add. With neither part known the
    // description is empty, without a stray comma.
    EXPECT_EQ(copy_description("", ""), "");
    EXPECT_EQ(copy_description("unknown", ""), "data unknown (a mod?), ");
    EXPECT_EQ(copy_description("1.2", "v1.11.0"), "data 1.2, program v1.11.0, ");
    EXPECT_EQ(copy_description("", "v1.11.0"), "program v1.11.0, ");

    // The third entry is left without lines, to show that joining nothing gives an empty text and
    // does not read a first line that isn't there.
    std::vector<GameEntry> entries(3);
    entries[0].lines = {"Not installed", "Can't reach the server:", "the gear can install from a file"};
    entries[1].lines = {"Ready"};
    // The first line is followed by ": ", but the second already ends in a colon and takes only a
    // space, so the colon is not doubled. An entry of one line gets no separator at all.
    EXPECT_EQ(join_entry_lines(entries, 0),
              "Not installed: Can't reach the server: the gear can install from a file");
    EXPECT_EQ(join_entry_lines(entries, 1), "Ready");
    EXPECT_EQ(join_entry_lines(entries, 2), "");

    // The prefix ends in ", " and the words after it start in lower case: "Version 1.2.0,
    // installed by the launcher". With no known version the prefix is empty, and first_capital
    // then turns the same words into "Installed by the launcher". CopyRowsOfTheLauncherAndLinked
    // shows both results.
    EXPECT_EQ(version_prefix(""), "");
    EXPECT_EQ(version_prefix("unknown"), "");
    EXPECT_EQ(version_prefix("vr-v1.2.0"), "Version 1.2.0, ");
    EXPECT_EQ(first_capital(""), "");
    EXPECT_EQ(first_capital("installed by the launcher"), "Installed by the launcher");
}

TEST_F(ScreensTest, NeedsNote) {
    // korv3 is the flag that an install was found and folder is where it is. They are set apart so
    // that a flag without a folder can be tried.
    struct Case {
        bool korv3;
        std::string folder, expansion, note;
    };
    // Korvash 3 counts as present only with both the flag and a folder: the fourth case has the
    // flag but an empty folder and still asks for it. The expansion has no flag, so its folder
    // alone decides. With both lacking, one sentence names the two and ends in "find them".
    for (const Case& c : std::vector<Case>{
             {true, "C:/K3", "C:/VR", ""},
             {true, "C:/K3", "", "needs Varrow's Reach: find it in GAME FILES"},
             {false, "", "C:/VR", "needs Korvash 3: find it in GAME FILES"},
             {true, "", "C:/VR", "needs Korvash 3: find it in GAME FILES"},
             {false, "", "", "needs Korvash 3 and Varrow's Reach: find them in GAME FILES"},
         }) {
        l->korv3_install_known = c.korv3;
        l->korv3_install_folder = c.folder;
        l->vr_folder = c.expansion;
        EXPECT_EQ(needs_note(*l), c.note);
    }
}

// --- rows and buttons ---

TEST_F(ScreensTest, RowsTheirKeysAndButtons) {
    add_row(*l, "THE COPY", "Installed by the launcher", "C:\\Games\\kv1");
    // A row button joins the row added last: its group is "r" and that row's index, the same text
    // the row keeps in buttons. So add_row has to come first, and a row's buttons must be added
    // before the next row.
    add_row_button(*l, 182, "UNINSTALL", "");
    ASSERT_EQ(l->rows.size(), 1u);
    EXPECT_EQ(l->rows[0].buttons, "r0");
    EXPECT_TRUE(l->rows[0].on);
    // The 3 on the path line is how many leading characters stay when the path is shortened to
    // fit, enough for "C:\". CommonCopyAndHeader shows it at work. The text line has 0 because it
    // is not cut in this way.
    EXPECT_EQ(l->rows[0].lines,
              (std::vector<UiLine>{{"Installed by the launcher", "text", 0}, {"C:\\Games\\kv1", "path", 3}}));
    ASSERT_EQ(l->buttons.size(), 1u);
    EXPECT_EQ(l->buttons[0].group, "r0");
    EXPECT_STREQ(l->buttons[0].kind, "flat");
    EXPECT_TRUE(l->buttons[0].on);

    // While a job runs row buttons are off; the place question's three never are.
    start_job();
    // This row is added after the job started, since on is settled when a button is added. The
    // first row's UNINSTALL, made before the job, is not looked at again.
    add_row(*l, "LINKED", "Linked", "");
    add_row_button(*l, 181, "UNLINK", "");
    EXPECT_EQ(l->buttons[1].group, "r1");
    EXPECT_FALSE(l->buttons[1].on);
    std::int32_t download_at = -1;
    place_buttons(*l, download_at);
    // The index counts all the launcher's buttons, not those of the group: UNINSTALL is 0, UNLINK
    // 1, CHANGE FOLDER 2 and DOWNLOAD 3. On the confirm screen, where the three come first, the
    // same button is 1 and gets the focus.
    EXPECT_EQ(download_at, 3);
    EXPECT_EQ(l->buttons[3].label, "DOWNLOAD");
    EXPECT_STREQ(l->buttons[3].kind, "amber");
    for (std::size_t k = 2; k < 5; ++k) {
        EXPECT_TRUE(l->buttons[k].on);
        EXPECT_EQ(l->buttons[k].group, "go");
    }
    EXPECT_EQ(labels(), (Lines{"UNINSTALL", "UNLINK", "CHANGE FOLDER", "DOWNLOAD", "BACK"}));
}

TEST_F(ScreensTest, CopyRowsOfTheLauncherAndLinked) {
    l->games_folder = "C:/Users/p/AppData/Local/Vornhold/games";
    l->game_record[2].tag = "kv1-v1.2.0";
    launcher_copy_row(*l, "KORVASH 1", 2, "kv1");
    EXPECT_EQ(l->rows[0].lines[0].text, "Version 1.2.0, installed by the launcher");
    EXPECT_EQ(l->rows[0].lines[1].text, native("C:/Users/p/AppData/Local/Vornhold/games/kv1"));
    // A folder set for one game goes before the common games folder: the path becomes
    // D:/Mine/kv1r, though games_folder is still set from above. This game's record has no tag
    // either, so its text has no version and starts with a capital.
    l->game_folder[3] = "D:/Mine";
    launcher_copy_row(*l, "KV1 ORIGINAL", 3, "kv1r");
    EXPECT_EQ(l->rows[1].lines[0].text, "Installed by the launcher");
    EXPECT_EQ(l->rows[1].lines[1].text, native("D:/Mine/kv1r"));
    EXPECT_EQ(l->buttons[1].action, 182);
    EXPECT_EQ(l->buttons[1].group, "r1");

    // kind is what the uninstall plan would do, with 0 for nothing, and why is the plan's remark,
    // shown after the dot when there is one.
    struct Case {
        std::string program, tag, why;
        std::int32_t kind;
        std::string text, path;
        Lines buttons;
    };
    // A program inside a macOS bundle is shown as the bundle: all from "/Contents/MacOS/" on is
    // cut, even when no program name follows. Any other path is shown whole. Kind 0 leaves only
    // UNLINK, while 1 and 2 add the uninstall button. A tag of "unknown" is treated like no tag.
    for (const Case& c : std::vector<Case>{
             {"/Applications/Glasswing.app/Contents/MacOS/gls",
              "gls-v3.0.0",
              "its own uninstaller",
              1,
              "Version 3.0.0, linked" + dot + "its own uninstaller",
              "/Applications/Glasswing.app",
              {"UNLINK", "UNINSTALL LINKED"}},
             {"C:/Games/gls/gls.exe", "", "", 0, "Linked", "C:/Games/gls/gls.exe", {"UNLINK"}},
             {"a.app/Contents/MacOS/", "unknown", "", 2, "Linked", "a.app", {"UNLINK", "UNINSTALL LINKED"}},
         }) {
        // Rows and buttons are only ever added to, so both lists are emptied; otherwise rows[0]
        // would still be the launcher's row from the checks above.
        l->rows.clear();
        l->buttons.clear();
        l->linked_program[4] = c.program;
        l->linked_version[4] = c.tag;
        l->game_uninstaller[4] = GameUninstaller{c.kind, "target", c.why};
        linked_copy_row(*l, "GLASSWING", "linked", 4);
        EXPECT_EQ(l->rows[0].lines[0].text, c.text);
        EXPECT_EQ(l->rows[0].lines[1].text, c.path);
        Lines names;
        // A button's log name is used when it has one, because the linked copy's button reads
        // plain UNINSTALL on the screen and only its log name tells it from the launcher's own.
        for (const LauncherButton& b : l->buttons) names.push_back(b.log_name.empty() ? b.label : b.log_name);
        EXPECT_EQ(names, c.buttons);
    }
    // 185 removes a linked copy, whereas 182, checked above, removes the launcher's. The two share
    // the label UNINSTALL, so the action is what keeps one from doing the other's work.
    EXPECT_EQ(l->buttons[1].action, 185);
    EXPECT_EQ(l->buttons[1].label, "UNINSTALL");
}

TEST_F(ScreensTest, GameFilesTheLauncherMade) {
    const fs::path vr_data = dir / "vrdata";
    const fs::path install = vr_data / "install";
    fs::create_directories(install);
    l->opts.vr_data_folder = vr_data.string();
    l->vr_folder = install.string();
    // launcher_game_files answers only when every condition holds at once: installed here, not
    // linked, a record file in the folder, the folder inside the expansion's data folder, no
    // remake that plays the files, and no unlinked program that still exists. The steps below
    // break one condition at a time and restore it before the next.
    l->in_games_folder[1] = true;
    EXPECT_EQ(launcher_game_files(*l, 1), "");  // no record file yet
    kv3test::write_file(install / "kv3-install.txt", "x");
    // The answer is the resolved path. The test folder may itself be reached through a link, so
    // the expected value is resolved in the same way and not compared as first written.
    EXPECT_EQ(launcher_game_files(*l, 1), fs::weakly_canonical(install).string());
    // Only the game that owns the files gets the folder; the remake, game 2, merely plays them and
    // gets an empty answer.
    EXPECT_EQ(launcher_game_files(*l, 2), "");
    // Installed here and linked as well: not the launcher's alone.
    l->linked_program[1] = "/x/kv3vr";
    EXPECT_EQ(launcher_game_files(*l, 1), "");
    l->linked_program[1].clear();
    // The remake plays these files too.
    program(2, "/games/kv1");
    EXPECT_EQ(launcher_game_files(*l, 1), "");
    program(2, "");
    // Unlinked by the player, and that program still exists.
    fs::create_directories(dir / "data");
    // The unlinked copy is read from the settings file at each call, so writing the file is enough
    // and the record needs no change. Any path that exists counts as a program still there, hence
    // a folder will do here.
    kv3test::write_file(dir / "data" / "kv3.cfg", "unlinked_vr=" + (dir / "data").string() + "\r\n");
    EXPECT_EQ(launcher_game_files(*l, 1), "");
    // The same key with a path that does not exist: a program that is gone can't need the files
    // any more, so the folder is given again.
    kv3test::write_file(dir / "data" / "kv3.cfg", "unlinked_vr=" + (dir / "gone").string() + "\r\n");
    EXPECT_EQ(launcher_game_files(*l, 1), fs::weakly_canonical(install).string());
    // A folder elsewhere is not the launcher's.
    l->vr_folder = (dir / "elsewhere").string();
    fs::create_directories(dir / "elsewhere");
    // The record file is written here too, so the empty answer can come only from where the folder
    // is, not from a missing record.
    kv3test::write_file(dir / "elsewhere" / "kv3-install.txt", "x");
    EXPECT_EQ(launcher_game_files(*l, 1), "");
}

// --- the main screen ---

class MainScreen : public ScreensTest {
protected:
    // One launcher with its entries in different states: Korvash 3 ready with the newest version,
    // the expansion installed but its files not found and an update out, game 2 unreachable, game
    // 3 without a release, and game 5 with one to download. Game 4 is left unset, so it is still
    // being asked for. The tests call this on a fresh record, before build().
    void script() {
        program(0, "/games/kv3");
        program(1, "/games/kv3vr");
        l->korv3_install_known = true;
        l->korv3_install_folder = "C:/Games/K3";
        l->korv3_install_data = "1.2";
        l->program_version[0] = "v1.11.0";
        release(0, 4, "v1.11.0");
        release(1, 3, "vr-v1.3.0");
        // Kind 2, installed by the launcher, is what makes the newer release count as an update.
        // ThePillAndTheUpdateQuestion sets this to 0 to take that update away.
        l->install_kind[1] = 2;
        release(2, 1);
        release(3, 2);
        release(5, 3, "glsrm-v0.9.0", 1572864, "GLS-Remake-glsrm-v0.9.0-win64.zip");
    }
};

TEST_F(MainScreen, TheButtonsOfTheTable) {
    script();
    const std::string out = build();
    // One expected button. label is what the player reads, and is empty for a gear; log is the
    // name in the printed screen line, where an empty one means that the label is printed.
    struct Row {
        std::string label, group, kind;
        std::int32_t action;
        bool on;
        std::string log;
    };
    // Groups follow the panels' order while actions follow the games' numbers, and the two differ.
    // panel2 is game 3 (113), panel3 is game 2 (112 and gear 172), and panel4 is game 5 (115 and
    // gear 175). A PLAY with an update beside it is "amber split", followed by the "seg" button.
    // The game that is coming soon has no gear.
    const std::vector<Row> rows = {
        {"PLAY", "panel0", "amber", 1, true, "KORVASH 3"},
        {"", "panel0", "gear", 170, true, "KORVASH 3 SETTINGS"},
        {"PLAY", "panel1", "amber split", 2, true, "VARROW'S REACH"},
        {"UPDATE TO 1.3.0", "panel1", "seg", 121, true, "VARROW'S REACH UPDATE"},
        {"", "panel1", "gear", 171, true, "VARROW'S REACH SETTINGS"},
        {"COMING SOON", "panel2", "amber", 113, false, "KORVASH 1"},
        {"DOWNLOAD", "panel3", "amber", 112, false, "KORVASH 1 REMAKE"},
        {"", "panel3", "gear", 172, true, "KORVASH 1 REMAKE SETTINGS"},
        {"DOWNLOAD", "panel4", "amber", 115, true, "GLASSWING REMAKE"},
        {"", "panel4", "gear", 175, true, "GLASSWING REMAKE SETTINGS"},
        {"CHECK FOR UPDATES", "row", "flat updates", 49, true, "CHECK FOR UPDATES"},
        {"QUIT", "row", "flat", 3, true, ""},
    };
    // This has to stop the test when it fails: the loop below reads the buttons by the table's
    // index and would run past a shorter list.
    ASSERT_EQ(l->buttons.size(), rows.size()) << out;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const LauncherButton& b = l->buttons[k];
        EXPECT_EQ(b.label, rows[k].label) << k;
        EXPECT_EQ(b.group, rows[k].group) << k;
        EXPECT_STREQ(b.kind, rows[k].kind.c_str()) << k;
        EXPECT_EQ(b.action, rows[k].action) << k;
        EXPECT_EQ(b.on, rows[k].on) << k;
        EXPECT_EQ(b.log_name, rows[k].log) << k;
        EXPECT_EQ(b.sub, "");
    }
    EXPECT_EQ(l->focus, -1);
    EXPECT_EQ(l->hover, -1);
    // The builders measure through the view and never change it.
    build_dialog_screens(*l);
    EXPECT_TRUE(l->ui.view_nodes().empty());
    EXPECT_TRUE(
        has_line(out,
                 "kv3: launcher: screen main: KORVASH 3, KORVASH 3 SETTINGS, VARROW'S REACH, VARROW'S REACH "
                 "UPDATE, VARROW'S REACH SETTINGS, KORVASH 1, KORVASH 1 REMAKE, KORVASH 1 REMAKE SETTINGS, "
                 "GLASSWING REMAKE, GLASSWING REMAKE SETTINGS, CHECK FOR UPDATES, QUIT"))
        << out;
    // The main screen prints no header line; a screen that belongs to a game does, as
    // FindScreenButtons checks.
    EXPECT_EQ(out.find("header"), std::string::npos);

    // The panels: gls is removed and unknown, so glsrm is panel4 without a gap.
    ASSERT_EQ(l->panels.size(), 5u);
    const Lines titles = {"KORVASH 3", "VARROW'S REACH", "KORVASH 1", "KORVASH 1 REMAKE", "GLASSWING REMAKE"};
    for (std::size_t p = 0; p < 5; ++p) {
        EXPECT_EQ(l->panels[p].title, titles[p]);
        EXPECT_EQ(l->panels[p].buttons, "panel" + std::to_string(p));
    }
    EXPECT_EQ(l->panels[0].badge, "badge_kv3.png?67");
    EXPECT_TRUE(l->panels[0].on);
    // The first two of the entry's three lines are joined because they fit: 15 + 4 + 25 bytes are
    // 44, or 264 of the 392 pixels at six pixels a byte. The folder then moves up to the second
    // line, and with two lines full there is no room for the description.
    EXPECT_EQ(l->panels[0].lines,
              (std::vector<UiLine>{{"Ready, official" + dot + "data 1.2, program v1.11.0", "amber", 0},
                                   {"C:/Games/K3", "dim", 0}}));
    EXPECT_EQ(
        l->panels[1].lines,
        (std::vector<UiLine>{{"Not found yet:" + dot + "PLAY finds your game", "amber", 0},
                             {"Update 1.3.0 is ready", "dim", 0},
                             {"The expansion's own campaign, which plays without the game.", "soft", 0}}));
    // A panel that is not on has nothing to press, and its first line is "soft" where a usable
    // entry's is "amber".
    EXPECT_FALSE(l->panels[2].on);
    EXPECT_EQ(l->panels[2].lines[0], (UiLine{"Coming soon", "soft", 0}));
    EXPECT_EQ(l->panels[3].lines,
              (std::vector<UiLine>{{"Not installed" + dot + "Can't reach the server:", "amber", 0},
                                   {"the gear can install from a file", "dim", 0},
                                   {"Needs KV3 and Varrow's Reach to play", "dim", 0}}));
    EXPECT_EQ(l->panels[4].lines[0].text, "Not installed" + dot + "DOWNLOAD gets 0.9.0 (2 MB)");

    // The entry and footer lines of the first rebuild, once a run.
    for (const char* line :
         {"kv3: launcher: entry KORVASH 3: Ready, official: data 1.2, program v1.11.0, C:/Games/K3",
          "kv3: launcher: entry VARROW'S REACH: Not found yet: click to find your game",
          "kv3: launcher: footer Vornhold launcher 1.11.0", "kv3: launcher: entry KORVASH 1: Not installed",
          "kv3: launcher: entry KORVASH 1 ORIGINAL: Coming soon",
          "kv3: launcher: entry GLASSWING ORIGINAL: Not installed: Checking for the newest version...",
          "kv3: launcher: entry GLASSWING REMAKE: Not installed: DOWNLOAD gets 0.9.0 (2 MB)"})
        EXPECT_TRUE(has_line(out, line)) << line << "\n" << out;
    // A second build with nothing changed prints the screen line again but neither the entries nor
    // the footer, which keeps the log short while the screens are rebuilt over and over.
    const std::string again = build();
    EXPECT_EQ(again.find("entry"), std::string::npos);
    EXPECT_EQ(again.find("footer"), std::string::npos);
    EXPECT_NE(again.find("kv3: launcher: screen main: "), std::string::npos);
}

TEST_F(MainScreen, PanelRulesOfTheCatalogStates) {
    // gls_program and glsrm_program are the known programs of games 4 and 5, empty for none.
    // titles is the full list of panels that must then be shown, in order.
    struct Case {
        std::string what;
        bool lookups;
        std::string gls_program;
        std::int32_t glsrm_state;
        std::string glsrm_program;
        Lines titles;
    };
    const Lines base = {"KORVASH 3", "VARROW'S REACH", "KORVASH 1", "KORVASH 1 REMAKE"};
    // Gives the four panels that are always shown here plus the extra ones. It copies base, so one
    // case's additions don't reach the next.
    const auto with = [&](Lines more) {
        Lines t = base;
        t.insert(t.end(), more.begin(), more.end());
        return t;
    };
    // Game 4 gets a panel only when its program is known. Game 5 gets one when its program is
    // known or a release is out (states 3 and 4); while the lookup is asking, unreachable or
    // without a release it has none. With lookups off, even state 3 shows nothing, since the
    // launcher can't offer the download.
    const std::vector<Case> cases = {
        {"removed and unknown, coming soon while asking", true, "", 0, "", base},
        {"coming soon and unreachable", true, "", 1, "", base},
        {"coming soon, no release for this computer: its entry is soon", true, "", 2, "", base},
        {"coming soon with a release out", true, "", 3, "", with({"GLASSWING REMAKE"})},
        {"coming soon, newest installed", true, "", 4, "", with({"GLASSWING REMAKE"})},
        {"removed but its program is known", true, "/games/gls", 0, "", with({"GLASSWING"})},
        {"coming soon with its program known", true, "", 0, "/games/glsrm", with({"GLASSWING REMAKE"})},
        {"no lookups: coming later", false, "", 3, "", base},
    };
    for (const Case& c : cases) {
        // remake() comes before the settings, so that nothing an earlier case set carries over;
        // settings made before it would be lost.
        remake();
        l->lookups_on = c.lookups;
        program(4, c.gls_program);
        program(5, c.glsrm_program);
        release(5, c.glsrm_state, "glsrm-v0.9.0");
        build();
        Lines titles;
        for (std::size_t p = 0; p < l->panels.size(); ++p) {
            titles.push_back(l->panels[p].title);
            EXPECT_EQ(l->panels[p].buttons, "panel" + std::to_string(p)) << c.what;
        }
        EXPECT_EQ(titles, c.titles) << c.what;
    }
    // The panel before release without lookups: inactive, soft, COMING LATER off.
    remake();
    l->lookups_on = false;
    build();
    EXPECT_FALSE(l->panels[2].on);
    EXPECT_EQ(l->panels[2].lines[0].kind, "soft");
    // This one stops the test on failure, because the next lines read the label and on through the
    // pointer.
    ASSERT_NE(button(153), nullptr);
    EXPECT_EQ(button(153)->label, "COMING LATER");
    EXPECT_FALSE(button(153)->on);
    EXPECT_EQ(button(173), nullptr);  // no gear without lookups
}

// Korvash 3's program is left empty because this program plays it: its entry
// is the install this program found, with PLAY, whether or not the releases
// are looked up and whatever the release lookup answered; never a DOWNLOAD of
// itself.
TEST_F(MainScreen, KorvashThreePlayedByThisProgramIsReadyOrNotFoundYet) {
    // found is whether an install of Korvash 3 was found. log is the entry's wording in the
    // printed line, which says "click" where the panel says "PLAY".
    struct Case {
        std::string what;
        bool lookups;
        bool found;
        std::int32_t state;
        Lines lines;
        std::string log;
    };
    const Lines ready = {"Ready, official", "data 1.2, program v1.11.0", "C:/Games/K3"};
    const Lines not_found = {"Not found yet:", "PLAY finds your game"};
    const std::string ready_log = "Ready, official: data 1.2, program v1.11.0, C:/Games/K3";
    const std::string not_found_log = "Not found yet: click to find your game";
    const std::vector<Case> cases = {
        {"lookups on, asking", true, true, 0, ready, ready_log},
        {"lookups on, unreachable", true, true, 1, ready, ready_log},
        {"lookups on, a release out", true, true, 3, ready, ready_log},
        {"lookups on, not found", true, false, 3, not_found, not_found_log},
        {"lookups off", false, true, 0, ready, ready_log},
        {"lookups off, not found", false, false, 0, not_found, not_found_log},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remake();
        l->lookups_on = c.lookups;
        // An empty program would make any other game "Not installed". For game 0 the entry must go
        // by the install that was found instead, and that is what all the cases here rest on.
        program(0, "");
        l->korv3_install_known = c.found;
        l->korv3_install_folder = c.found ? "C:/Games/K3" : "";
        l->korv3_install_data = "1.2";
        l->program_version[0] = "v1.11.0";
        // The release is newer than the 1.11.0 set above and has an asset, so a DOWNLOAD would
        // show if game 0 were treated like the other games.
        release(0, c.state, "v1.12.0", 1572864, "Korv3-v1.12.0-win64.zip");
        // The usual value is 12, which gives six pixels a byte; 48 gives 24. Then even the 44
        // bytes of the ready entry's first two lines would need 1056 of the 392 pixels, and each
        // line stays by itself.
        advance_24ths = 48;  // nothing joins: the lines as the entry made them
        const std::string out = build();
        ASSERT_FALSE(l->buttons.empty());
        const LauncherButton& play = l->buttons.front();
        EXPECT_EQ(play.group, "panel0");
        EXPECT_EQ(play.label, "PLAY");
        EXPECT_EQ(play.action, 1);
        EXPECT_TRUE(play.on);
        EXPECT_EQ(play.log_name, "KORVASH 3");
        // 110 would be the DOWNLOAD of game 0, by the sum of 110 and the game's number.
        EXPECT_EQ(button(110), nullptr);
        ASSERT_FALSE(l->panels.empty());
        EXPECT_TRUE(l->panels[0].on);
        Lines shown;
        for (const UiLine& line : l->panels[0].lines) shown.push_back(line.text);
        if (c.found) {
            EXPECT_EQ(shown, c.lines);
        } else {
            // Two lines leave room for the game's description.
            ASSERT_GE(shown.size(), 2u);
            EXPECT_EQ(Lines(shown.begin(), shown.begin() + 2), c.lines);
        }
        EXPECT_TRUE(has_line(out, "kv3: launcher: entry KORVASH 3: " + c.log)) << out;
        EXPECT_EQ(l->panels[0].lines.front().text.find("Not installed"), std::string::npos);
    }
}

TEST_F(MainScreen, TheFirstLineJoinsOnlyWhenItFits) {
    script();
    // 65 bytes fit 392 pixels at six pixels a byte.
    l->program_version[0] = "v1.11.0-a-long-build-name-of-mine";
    build();
    // Joined, the first two lines would take 25 + 4 + 51 bytes, which is 80 bytes or 480 pixels,
    // so they stay apart. The added text after the three numbers is also why the program counts as
    // modified.
    EXPECT_EQ(l->panels[0].lines,
              (std::vector<UiLine>{{"Ready, modified (program)", "amber", 0},
                                   {"data 1.2, program v1.11.0-a-long-build-name-of-mine", "dim", 0},
                                   {"C:/Games/K3", "dim", 0}}));
    // At exactly 392 pixels (65 bytes) it still joins; one byte more and it does not.
    for (const std::size_t n : {17u, 18u}) {
        remake();
        script();
        // The sum for 17 letters: "Ready, modified (data)" is 22 bytes, the dot 4, and "data ",
        // the letters and ", program v1.11.0" together 39, which makes 65 bytes or 390 pixels.
        // With 18 letters it is 66 bytes, 396 pixels, and the first line is left with its 22 bytes
        // alone.
        l->korv3_install_data = std::string(n, 'y');
        build();
        const std::string first = l->panels[0].lines[0].text;
        EXPECT_EQ(first.size(), n == 17 ? 65u : 22u) << first;
        EXPECT_EQ(l->panels[0].lines.size(), n == 17 ? 2u : 3u);
    }
}

TEST_F(MainScreen, TheDescriptionOnlyWhenItFits) {
    l->lookups_on = false;  // KORVASH 1 ORIGINAL: one line, "Coming later"
    build();
    ASSERT_EQ(l->panels[2].title, "KORVASH 1");
    // Its description wraps into two lines of 65 bytes: both shown.
    EXPECT_EQ(l->panels[2].lines.size(), 3u);
    EXPECT_EQ(l->panels[2].lines[1].kind, "soft");
    // At twice the advance it wraps into three: none shown.
    advance_24ths = 24;
    build();
    EXPECT_EQ(l->panels[2].lines, (std::vector<UiLine>{{"Coming later", "soft", 0}}));
}

TEST_F(MainScreen, TheRemakesEntry) {
    // serves says whether the remake's program can set up the 1989 game itself. lines are the
    // entry's two lines before any joining, and log is the longer wording of the printed one.
    struct Case {
        bool korv3;
        std::string expansion, kv1_folder, version;
        bool serves;
        Lines lines;
        bool on;
        std::string log;
    };
    // The order of the tests matters. Missing game files come first and turn PLAY off, whatever
    // else is known. After that a known folder of the 1989 game means ready; without one, PLAY
    // finds it if the program can, and otherwise the entry asks for an update. PLAY stays on in
    // that last case. An unknown version reads "Remake ready" in place of a number.
    const std::vector<Case> cases = {
        {true,
         "",
         "",
         "",
         false,
         {"Remake ready" + dot + "1989 game not found yet", "Needs Varrow's Reach"},
         false,
         "Not ready: needs Varrow's Reach: find it in GAME FILES"},
        {false,
         "C:/VR",
         "",
         "",
         false,
         {"Remake ready" + dot + "1989 game not found yet", "Needs Korvash 3"},
         false,
         "Not ready: needs Korvash 3: find it in GAME FILES"},
        {false,
         "",
         "",
         "",
         false,
         {"Remake ready" + dot + "1989 game not found yet", "Needs KV3 and Varrow's Reach"},
         false,
         "Not ready: needs Korvash 3 and Varrow's Reach: find them in GAME FILES"},
        {true,
         "C:/VR",
         "",
         "kv1-v1.0.2",
         true,
         {"Remake 1.0.2" + dot + "1989 game not found yet", "PLAY finds your Korvash (1989)"},
         true,
         "Not found yet: click to find your Korvash (1989)"},
        {true,
         "C:/VR",
         "",
         "",
         false,
         {"Remake ready" + dot + "1989 game not found yet", "Update it to find the 1989 game"},
         true,
         "Not set up: update Korvash 1 Remake to find your Korvash (1989)"},
        {true,
         "C:/VR",
         "D:/KV1",
         "kv1-v1.0.2",
         false,
         {"Remake 1.0.2" + dot + "1989 game found", "D:/KV1"},
         true,
         "Ready, kv1-v1.0.2: D:/KV1"},
        {true,
         "C:/VR",
         "D:/KV1",
         "",
         false,
         {"Remake ready" + dot + "1989 game found", "D:/KV1"},
         true,
         "Ready: D:/KV1"},
    };
    for (const Case& c : cases) {
        remake();
        program(2, "/games/kv1");
        l->korv3_install_known = c.korv3;
        l->korv3_install_folder = c.korv3 ? "C:/K3" : "";
        l->vr_folder = c.expansion;
        l->kv1_data_folder = c.kv1_folder;
        l->program_version[2] = c.version;
        // setup at 1 is the program's word that it does its own set-up. The missing state alone
        // would not be enough, and the entry would ask for an update instead.
        if (c.serves) {
            answer(2, tolvek::FilesState::missing);
            l->status[2].setup = 1;
        }
        const std::string out = build();
        const LauncherButton* play = button(4);
        ASSERT_NE(play, nullptr);
        EXPECT_EQ(play->on, c.on) << c.log;
        EXPECT_TRUE(has_line(out, "kv3: launcher: entry KORVASH 1: " + c.log)) << out;
        const UiPanel& panel = l->panels[3];
        ASSERT_EQ(panel.title, "KORVASH 1 REMAKE");
        // Joined when the two fit 392 pixels (65 bytes), else two lines.
        const std::string joined = c.lines[0] + dot + c.lines[1];
        // For example, the first case has 39 + 4 + 20 = 63 bytes and is joined. The third, which
        // needs both games, has 39 + 4 + 28 = 71 and stays on two lines.
        if (joined.size() <= 65) {
            EXPECT_EQ(panel.lines[0].text, joined) << c.log;
        } else {
            EXPECT_EQ(panel.lines[0].text, c.lines[0]) << c.log;
            EXPECT_EQ(panel.lines[1].text, c.lines[1]) << c.log;
        }
    }
}

TEST_F(MainScreen, ThePillAndTheUpdateQuestion) {
    script();
    auto verdict = std::make_shared<upgrades::update::Verdict>();
    verdict->kind = upgrades::update::Verdict::Kind::newer;
    verdict->release.tag = "v1.12.0";
    // The pill and the update question read latest_verdict. The update screen reads verdict, a
    // separate field that NotesDataUpdateCopiesAndPicker sets, so setting one does not bring up
    // the other.
    l->latest_verdict = verdict;
    build();
    ASSERT_NE(button(50), nullptr);
    EXPECT_EQ(button(50)->label, "UPDATE AVAILABLE 1.12.0");
    EXPECT_EQ(button(50)->group, "pill");

    // With a game due: UPDATE ALL has the focus, UPDATE LAUNCHER is flat.
    l->update_offer_open = true;
    build();
    // The question's three buttons come last, after those of the screen below it, so their place
    // is counted from the end and does not depend on how many entries there are.
    const std::size_t box = l->buttons.size() - 3;
    EXPECT_EQ(labels().back(), "NOT NOW");
    EXPECT_EQ(l->buttons[box].label, "UPDATE ALL");
    EXPECT_EQ(l->focus, static_cast<std::int32_t>(box));
    EXPECT_STREQ(l->buttons[box + 1].kind, "flat");
    // The main screen's buttons are still in the list while the question is open, but all of them
    // are off, QUIT included, so a press can only reach the box.
    for (std::size_t k = 0; k < box; ++k) EXPECT_FALSE(l->buttons[k].on) << l->buttons[k].label;
    for (std::size_t k = box; k < l->buttons.size(); ++k) {
        EXPECT_TRUE(l->buttons[k].on);
        EXPECT_EQ(l->buttons[k].group, "box");
    }
    const UiScreen s = build_dialog_screens(*l);
    EXPECT_EQ(s.variant, "updates");
    EXPECT_EQ(s.title, "UPDATE NOW?");
    // Only what is due is listed: the launcher, and the expansion, which is installed and has a
    // newer release. Game 5 has a release too, but is not installed, so there is nothing of it to
    // update.
    EXPECT_EQ(s.lines,
              (std::vector<UiLine>{{"Vornhold launcher 1.12.0", "", 0}, {"Varrow's Reach 1.3.0", "", 0}}));

    // No game due: UPDATE LAUNCHER is amber and has the focus.
    l->install_kind[1] = 0;
    build();
    EXPECT_EQ(labels().back(), "NOT NOW");
    const std::size_t launcher = l->buttons.size() - 2;
    EXPECT_EQ(l->buttons[launcher].label, "UPDATE LAUNCHER");
    EXPECT_STREQ(l->buttons[launcher].kind, "amber");
    EXPECT_EQ(l->focus, static_cast<std::int32_t>(launcher));
    EXPECT_EQ(button(79), nullptr);

    // Another screen clears the question; without an offered update there is none.
    l->screen = screen_find;
    build();
    // The flag is cleared by the rebuild itself, so coming back to the main screen later does not
    // bring the question up again unasked.
    EXPECT_FALSE(l->update_offer_open);
    l->screen = screen_main;
    // The flag alone does not open the question: with no verdict there is nothing to offer and the
    // variant stays empty.
    l->update_offer_open = true;
    l->latest_verdict.reset();
    build();
    EXPECT_EQ(build_dialog_screens(*l).variant, "");
}

TEST_F(MainScreen, TheFrameResetsEveryRebuild) {
    // Each field is given a value that a rebuild has to replace, so a reset that went missing
    // would show. The stale hover matters most, since it is an index into a button list that is
    // made anew.
    l->kit_game = 3;
    l->back_to_game = 4;
    l->press_outside = true;
    l->hover = 2;
    l->needs_redraw = false;
    l->screen = screen_game;
    build();
    EXPECT_EQ(l->kit_game, -1);
    // back_to_game is kept on the game page and dropped on reaching the main screen, which the
    // second build below checks. kit_game is dropped here, but a find screen keeps it over a
    // rebuild, as FindScreenButtons relies on.
    EXPECT_EQ(l->back_to_game, 4);
    EXPECT_FALSE(l->press_outside);
    EXPECT_TRUE(l->needs_redraw);
    EXPECT_EQ(l->hover, -1);
    l->screen = screen_main;
    build();
    EXPECT_EQ(l->back_to_game, -1);
}

// --- the other screens ---

TEST_F(ScreensTest, FindScreenButtons) {
    // set changes a fresh launcher that is already on the find screen, and log is every button
    // then shown, in order.
    struct Case {
        std::string what;
        std::function<void(Launcher&)> set;
        Lines log;
    };
    // The last button is BACK, except in a run that only chooses files, where it is QUIT until an
    // install is known and PLAY from then on. ADD FROM MY DISC needs both a known install and
    // something lacking, music or the expansion's sounds. When the game's files are offered for
    // download, that button takes the place of FIND THE GAME, and picking a file becomes PICK MY
    // OWN COPY.
    const std::vector<Case> cases = {
        {"plain", [](Launcher&) {}, {"FIND THE GAME", "PICK A FILE", "PICK A FOLDER", "BACK"}},
        {"with the data folder",
         [](Launcher& x) { x.game_files_shown = true; },
         {"FIND THE GAME", "PICK A FILE", "PICK A FOLDER", "MY DATA FOLDER", "BACK"}},
        {"data folder hidden for Korvash 3",
         [](Launcher& x) {
             // A write folder given at the start hides MY DATA FOLDER, though showing it was asked
             // for: the folder was chosen from outside and is not to be moved from here.
             x.game_files_shown = true;
             x.opts.write_dir_given = true;
         },
         {"FIND THE GAME", "PICK A FILE", "PICK A FOLDER", "BACK"}},
        {"music missing",
         [](Launcher& x) {
             x.korv3_install_known = true;
             x.korv3_music_lacking = true;
         },
         {"FIND THE GAME", "PICK A FILE", "PICK A FOLDER", "ADD FROM MY DISC", "BACK"}},
        {"expansion's low sounds",
         [](Launcher& x) {
             x.current_game = 1;
             x.vr_folder = "C:/VR";
             x.vr_sounds_lacking = true;
         },
         {"FIND THE GAME", "PICK A FILE", "PICK A FOLDER", "ADD FROM MY DISC", "BACK"}},
        {"originals offered",
         [](Launcher& x) {
             x.originals.push_back({"https://a", "", "k.zip", "", 734003200});
         },
         {"DOWNLOAD THE GAME FILES", "PICK MY OWN COPY", "PICK A FOLDER", "BACK"}},
        {"choose files, not found",
         [](Launcher& x) {
             x.opts.choose_files = true;
             x.play_after_pick = true;
         },
         {"FIND THE GAME", "PICK A FILE", "PICK A FOLDER", "QUIT"}},
        {"choose files, found",
         [](Launcher& x) {
             x.opts.choose_files = true;
             x.play_after_pick = true;
             x.korv3_install_known = true;
         },
         {"FIND THE GAME", "PICK A FILE", "PICK A FOLDER", "PLAY"}},
    };
    for (const Case& c : cases) {
        remake();
        l->screen = screen_find;
        c.set(*l);
        build();
        EXPECT_EQ(labels(), c.log) << c.what;
    }
    remake();
    l->screen = screen_find;
    l->originals.push_back({"https://a", "", "k.zip", "", 734003200});
    build();
    // The size is in millions of bytes: 734003200 reads as 734 MB, where units of 1048576 would
    // make it 700.
    EXPECT_EQ(l->buttons[0].sub, "734 MB");
    EXPECT_EQ(l->buttons[0].group, "find");
    l->originals[0].note = "the maker's site";
    build();
    EXPECT_EQ(l->buttons[0].sub, "734 MB from the maker's site");

    // A program that asked for a find and is ready: its hint under PICK A FILE, no disc.
    remake();
    l->screen = screen_find;
    l->kit_game = 3;
    l->kit_answer.find_sub = "Pick the game's folder";
    answer(3, tolvek::FilesState::ready, "D:/K1");
    // Korvash 3 is given an install that lacks its music, which would bring up ADD FROM MY DISC on
    // its own find screen. The screen belongs to game 3 now, so that button must not appear.
    l->korv3_install_known = true;
    l->korv3_music_lacking = true;
    const std::string out = build();
    EXPECT_EQ(labels(), (Lines{"PICK A FILE", "PICK A FOLDER", "BACK"}));
    EXPECT_EQ(l->buttons[0].group, "find");
    EXPECT_EQ(l->buttons[0].sub, "Pick the game's folder");
    EXPECT_TRUE(has_line(out, "kv3: launcher: header KORVASH 1")) << out;
    // Not ready: FIND THE GAME with the hint.
    l->status[3].note = "found by the search, not set up yet";
    build();
    EXPECT_EQ(labels(), (Lines{"FIND THE GAME", "PICK A FILE", "PICK A FOLDER", "BACK"}));
    EXPECT_EQ(l->buttons[0].sub, "Pick the game's folder");
}

TEST_F(ScreensTest, ConfirmScreenByKind) {
    // focus is the index of the button that Enter would press, or -1 where the player has to
    // choose one first.
    struct Case {
        std::int32_t kind;
        Lines labels;
        Lines groups;
        std::int32_t focus;
    };
    // Only three kinds start with a focus: INSTALL for 1, DOWNLOAD for 7 and PLAY WITHOUT MUSIC
    // for 8. Questions that move or remove something, 2 and 3, have none. A kind without buttons
    // of its own, 0 or 99 here, still gets BACK, so the player is never left on a screen without a
    // way out.
    const std::vector<Case> cases = {
        {1, {"KV3.iso", "INSTALL", "BACK"}, {"found", "go", "go"}, 1},
        {2, {"MOVE", "BACK"}, {"go", "go"}, -1},
        {3, {"REMOVE THE OLD COPY", "KEEP IT"}, {"go", "go"}, -1},
        {4, {"TRY AGAIN", "BACK"}, {"go", "go"}, -1},
        {5, {"BACK"}, {"go"}, -1},
        {6, {"ADD ANYWAY", "BACK"}, {"go", "go"}, -1},
        {7, {"CHANGE FOLDER", "DOWNLOAD", "BACK"}, {"go", "go", "go"}, 1},
        {8,
         {"PLAY WITHOUT MUSIC", "PICK A FILE", "PICK A FOLDER", "BACK"},
         {"plates", "pick", "pick", "foot"},
         0},
        {0, {"BACK"}, {"go"}, -1},
        {99, {"BACK"}, {"go"}, -1},
    };
    for (const Case& c : cases) {
        l->screen = screen_confirm;
        l->question_kind = c.kind;
        l->plate_name = "KV3.iso";
        l->plate_pick_text = "Click to pick other files";
        build();
        EXPECT_EQ(labels(), c.labels) << c.kind;
        Lines groups;
        for (const LauncherButton& b : l->buttons) groups.push_back(b.group);
        EXPECT_EQ(groups, c.groups) << c.kind;
        EXPECT_EQ(l->focus, c.focus) << c.kind;
    }
    l->question_kind = 1;
    build();
    EXPECT_EQ(l->buttons[0].sub, "Click to pick other files");
    EXPECT_EQ(l->buttons[0].action, 33);
    l->question_kind = 8;
    build();
    EXPECT_EQ(l->buttons[1].sub, "An image, a .zip, or any file of it");
    EXPECT_EQ(l->buttons[2].sub, "The disc's, or its image's");
}

TEST_F(ScreensTest, TheQuestionsOfTheConfirmAndGamePages) {
    // The download place: the games folder's game folder in the system's separators, cut in the middle
    // past 440 px.
    l->screen = screen_confirm;
    l->question_kind = 7;
    l->place_game = 1;
    l->update_state[1].release.tag = "vr-v2.0.0";
    l->games_folder = "/games";
    // The composition is asked for without a build() first: title, words and path come from the
    // record, and only the buttons would be missing.
    UiScreen s = build_dialog_screens(*l);
    EXPECT_EQ(s.variant, "place");
    EXPECT_EQ(s.title, "DOWNLOAD VARROW'S REACH 2.0.0?");
    EXPECT_EQ(s.path, native("/games/vr"));
    // With "/vr" added the path is 104 bytes, 728 pixels at seven a byte, so it must be cut. Its
    // first three characters stay, and the cut is marked by "...".
    l->games_folder = "/" + std::string(100, 'a');
    s = build_dialog_screens(*l);
    EXPECT_EQ(s.path.substr(0, 3), native("/aa"));
    EXPECT_NE(s.path.find("..."), std::string::npos);
    EXPECT_LE(static_cast<int>(s.path.size()) * 7, 440);  // 7 px a byte at size 14 here
    // Without a game there is no place to ask about, so the same kind of question falls back to
    // the plain form, with the message already set as its status.
    l->place_game = -1;
    l->message = "kept";
    s = build_dialog_screens(*l);
    EXPECT_EQ(s.variant, "ask");
    EXPECT_EQ(s.status, "kept");

    struct Case {
        std::string name;
        std::int32_t game;
        bool linked;  // the question is about the linked copy
        bool here;
        std::string remake;
        // Kind 1 runs an uninstaller and kind 2 moves the program to the trash; first is what is
        // run or moved, and the last field is a remark. A plan does not change what the launcher's
        // own copy says: that one names the folder it removes.
        GameUninstaller plan;
        Lines lines;
    };
    const std::vector<Case> cases{
        {"own, remake installed", 0, false, true, "/kv1/kv1.exe", {}, {
             "Removes " + native("/games/kv3"),
             "Korvash 1 Remake plays these game files too, so they stay.",
             "Your pilots, saves, settings and mods stay."}},
        {"linked, its uninstaller", 4, true, false, "", {1, "C:/G/unins000.exe", ""}, {
             "Runs its own uninstaller: C:/G/unins000.exe",
             "Your pilots, saves, settings and mods stay."}},
        {"linked, an AppImage", 4, true, false, "", {2, "/a/gls.AppImage", ""}, {
             "Moves /a/gls.AppImage to the trash",
             "Your pilots, saves, settings and mods stay."}},
        {"own and linked", 4, false, true, "", {1, "C:/G/unins000.exe", ""}, {
             "Removes " + native("/games/gls"),
             "Your other copy, pilots, saves, settings and mods stay."}},
    };
    for (const Case& c : cases) {
        remake();
        l->games_folder = "/games";
        l->screen = screen_game;
        l->game = c.game;
        l->uninstall_asked = true;
        l->uninstall_unlinks = c.linked;
        l->in_games_folder[static_cast<std::size_t>(c.game)] = c.here;
        // The linked program is set for the launcher's own copy as well, which makes "own and
        // linked" a game with two copies, and its last line then speaks of "your other copy". The
        // first case is to have one copy only, so its entry is cleared again on the next line.
        l->linked_program[static_cast<std::size_t>(c.game)] = c.linked || c.here ? "/g/gls.exe" : "";
        if (c.name == "own, remake installed") l->linked_program[0].clear();
        // The remake plays Korvash 3's files. When its program is known, removing Korvash 3 has to
        // leave them, and the question says so.
        l->opts.game_program[2] = c.remake;
        l->game_uninstaller[static_cast<std::size_t>(c.game)] = c.plan;
        s = build_dialog_screens(*l);
        Lines lines;
        for (const UiLine& line : s.lines) lines.push_back(line.text);
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(s.title, "UNINSTALL " + std::string(c.game == 0 ? "KORVASH 3" : "GLASSWING") + "?") << c.name;
    }
}

// The game page: its rows (title, first line, second line) and its buttons
// (log name or label, with whether each is on) by how the game is installed
// and what its program answered; its uninstall question's answers. No linked
// copy here has an uninstall plan (the stand-in plans nothing), so none shows
// UNINSTALL LINKED.
TEST_F(ScreensTest, GamePageRowsAndButtonsByHowTheGameIsInstalled) {
    // The title and the two lines of one row. The defaulted comparison lets a whole list of rows
    // be compared at once.
    struct Row {
        std::string title, text, path;
        bool operator==(const Row&) const = default;
    };
    struct Case {
        std::string name;
        std::int32_t game;
        std::function<void(Launcher&)> set;
        std::vector<Row> rows;
        Lines buttons;  // "*" after a name: off
    };
    // Captured by value in the cases that use it, so the stored functions don't depend on this
    // variable.
    const std::string answer_where = "D:/K1R";
    const std::vector<Case> cases{
        {"Korvash 3, part of this package",
         0,
         [](Launcher& x) {
             // Kind 1, part of this package: the copy can't be unlinked, uninstalled or replaced
             // from here, so apart from BACK the page only offers GAME FILES.
             x.install_kind[0] = 1;
             x.opts.game_program[0] = "/pkg/kv3.exe";
             x.korv3_install_known = true;
             x.korv3_install_folder = "/k3";
             x.korv3_install_data = "1.2";
             x.korv3_movies_lacking = true;
         },
         {{"GAME FILES", "Korvash 3 1.2" + dot + "no movies", "/k3"},
          {"INSTALLED GAME", "Version 1.11.0, part of this package", "/pkg/kv3.exe"}},
         {"GAME FILES", "BACK"}},
        {"not installed, its release still asked for, a job running",
         5,
         [](Launcher& x) { x.work = std::make_unique<Work>(stdout); },
         {{"INSTALLED GAME", "Not installed", ""}},
         {"LINK A COPY ALREADY INSTALLED*", "INSTALL FROM A DOWNLOADED FILE*", "BACK"}},
        {"not installed, a release out",
         5,
         [](Launcher& x) {
             // A release that is out gives the row its second line and adds DOWNLOAD before the
             // two other ways to install.
             x.update_state[5].state = 3;
             x.update_state[5].release.tag = "glsrm-v2.1.0";
         },
         {{"INSTALLED GAME", "Not installed", "Version 2.1.0 is available"}},
         {"DOWNLOAD", "LINK A COPY ALREADY INSTALLED", "INSTALL FROM A DOWNLOADED FILE", "BACK"}},
        {"linked, and the launcher's copy too",
         3,
         [](Launcher& x) {
             // Kind 3 means that the linked copy is the one in use, so it is the INSTALLED GAME,
             // and the launcher's copy becomes the OTHER COPY. Each row brings its own button, in
             // the rows' order: UNLINK, then UNINSTALL.
             x.install_kind[3] = 3;
             x.in_games_folder[3] = true;
             x.game_record[3].tag = "kv1r-v1.0.0";
             x.linked_program[3] = "/mine/kv1r.exe";
             x.linked_version[3] = "kv1r-v2.0.0";
             x.opts.game_program[3] = "/mine/kv1r.exe";
         },
         {{"GAME FILES", "Not found yet", "PLAY finds them"},
          {"INSTALLED GAME", "Version 2.0.0, linked", "/mine/kv1r.exe"},
          {"OTHER COPY", "Version 1.0.0, installed by the launcher", native("/games/kv1r")}},
         {"UNLINK", "UNINSTALL", "LINK ANOTHER COPY", "INSTALL FROM A DOWNLOADED FILE", "BACK"}},
        {"the launcher's copy, linked one not in use, files not ready but served",
         3,
         [answer_where](Launcher& x) {
             // The reverse of the case before: with kind 2 the launcher's copy is in use and the
             // linked one is marked "not in use". The program can set the files up itself (setup
             // is 1), which adds "or pick them here" and the GAME FILES button. The folder in the
             // answer is not shown, since the files are not ready.
             x.install_kind[3] = 2;
             x.in_games_folder[3] = true;
             x.game_record[3].tag = "kv1r-v3.0.0";
             x.linked_program[3] = "/mine/kv1r.exe";
             x.linked_version[3] = "kv1r-v2.0.0";
             x.opts.game_program[3] = "/games/kv1r/kv1r.exe";
             x.status_ok[3] = true;
             x.status[3].setup = 1;
             x.status[3].files_state = tolvek::FilesState::incomplete;
             x.status[3].where = answer_where;
         },
         {{"GAME FILES", "Not found yet", "PLAY finds them, or pick them here"},
          {"INSTALLED GAME", "Version 3.0.0, installed by the launcher", native("/games/kv1r")},
          {"OTHER COPY", "Version 2.0.0, linked, not in use", "/mine/kv1r.exe"}},
         {"GAME FILES", "UNINSTALL", "UNLINK", "LINK ANOTHER COPY", "INSTALL FROM A DOWNLOADED FILE", "BACK"}},
        {"its program's files ready",
         3,
         [answer_where](Launcher& x) {
             // install_kind is left at 0, so the second row says "Not installed" although a
             // program is known. The files' row goes by that program's answer alone: its data text
             // first, then its folder.
             x.opts.game_program[3] = "/p/kv1r.exe";
             x.status_ok[3] = true;
             x.status[3].files_state = tolvek::FilesState::ready;
             x.status[3].data = "Korvash (1989) 1.1";
             x.status[3].where = answer_where;
         },
         {{"GAME FILES", "Korvash (1989) 1.1", answer_where}, {"INSTALLED GAME", "Not installed", ""}},
         {"LINK A COPY ALREADY INSTALLED", "INSTALL FROM A DOWNLOADED FILE", "BACK"}},
        {"the expansion, its program not known", 1, [](Launcher&) {},
         {{"INSTALLED GAME", "Not installed", ""}},
         {"LINK A COPY ALREADY INSTALLED", "INSTALL FROM A DOWNLOADED FILE", "BACK"}},
        {"the first game's remake, not set up yet",
         2,
         [](Launcher& x) { x.opts.game_program[2] = "/p/kv1.exe"; },
         {{"GAME FILES", "Not found yet", "Update Korvash 1 Remake to set up your Korvash (1989)"},
          {"INSTALLED GAME", "Not installed", ""}},
         {"LINK A COPY ALREADY INSTALLED", "INSTALL FROM A DOWNLOADED FILE", "BACK"}},
        {"the question: the first game's remake", 2,
         [](Launcher& x) { x.uninstall_asked = true; }, {}, {"UNINSTALL", "KEEP IT"}},
        {"the question: Korvash 3 without game files of the launcher's", 0,
         [](Launcher& x) { x.uninstall_asked = true; }, {}, {"UNINSTALL", "KEEP IT"}},
    };
    for (const Case& c : cases) {
        remake();
        l->games_folder = "/games";
        l->screen = screen_game;
        l->game = c.game;
        c.set(*l);
        build();
        std::vector<Row> rows;
        // Both lines are read without a check: a row has two even when its path is empty, which
        // then compares as "".
        for (const UiPanel& row : l->rows) rows.push_back({row.title, row.lines[0].text, row.lines[1].text});
        EXPECT_EQ(rows, c.rows) << c.name;
        Lines names;
        for (const LauncherButton& b : l->buttons)
            names.push_back((b.log_name.empty() ? b.label : b.log_name) + (b.on ? "" : "*"));
        EXPECT_EQ(names, c.buttons) << c.name;
    }
    // The question's UNINSTALL says the game files stay, except for Korvash 3 (and its
    // expansion) without game files the launcher made.
    EXPECT_EQ(l->buttons[0].sub, "");
    // A new launcher, as the one left from the loop has Korvash 3's question open.
    remake();
    l->screen = screen_game;
    l->game = 2;
    l->uninstall_asked = true;
    build();
    EXPECT_EQ(l->buttons[0].sub, "Your game files stay");
    EXPECT_EQ(l->buttons[0].action, 186);
    EXPECT_EQ(l->buttons[1].action, 12);
}

// The linked copy's plan is worked out again whenever its page is rebuilt, so
// an uninstaller gone since the copy was settled takes its UNINSTALL away.
TEST_F(ScreensTest, GamePageWorksOutTheLinkedCopysPlanAgain) {
    // The fake step returns this variable by reference, so changing it between two builds is like
    // an uninstaller that came or went.
    GameUninstaller now{1, "/mine/unins001.exe", ""};
    std::vector<std::string> asked;
    // The steps are shared by the whole program. The old one is put back at the end, because the
    // fake refers to this test's locals and must not be called after they are gone.
    const auto kept = action_steps().uninstall_plan_of;
    action_steps().uninstall_plan_of = [&](const std::string& program, std::int32_t) {
        asked.push_back(program);
        return now;
    };
    l->screen = screen_game;
    l->game = 3;
    l->install_kind[3] = 3;
    l->linked_program[3] = "/mine/kv1r.exe";
    // The stored plan says there is nothing to run, so an UNINSTALL after the build can only come
    // from a plan worked out anew.
    l->game_uninstaller[3] = GameUninstaller{0, "", ""};
    build();
    EXPECT_EQ(l->game_uninstaller[3].first, "/mine/unins001.exe");
    EXPECT_EQ(l->buttons[1].action, 185);
    now = GameUninstaller{0, "", "It is in a folder of its own: delete that yourself"};
    build();
    // The plan's remark is shown even when it has nothing to run: it tells the player what to do
    // in place of the button that is gone.
    EXPECT_EQ(l->rows[0].lines[0].text, "Linked" + dot + "It is in a folder of its own: delete that yourself");
    for (const LauncherButton& b : l->buttons) EXPECT_NE(b.action, 185);
    // The plan is asked for once a build, and with the linked program's own path.
    EXPECT_EQ(asked, (Lines{"/mine/kv1r.exe", "/mine/kv1r.exe"}));
    // No linked copy: nothing is asked and the plan is nothing.
    l->linked_program[3].clear();
    l->install_kind[3] = 0;
    build();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(l->game_uninstaller[3].kind, 0);
    action_steps().uninstall_plan_of = kept;
}

TEST_F(ScreensTest, CopiesScreenShowsFourCopies) {
    l->screen = screen_copies;
    // Five copies, one more than the screen shows. The fifth is dropped from the buttons, but
    // stays in found_copies.
    for (int k = 0; k < 5; ++k) {
        ReportedCopy c;
        c.folder = "C:/K3-" + std::to_string(k);
        c.data = "1.2";
        c.in_use = k == 1;
        if (k == 2) c.missing = {"music", "movies"};
        l->found_copies.push_back(c);
    }
    const std::string out = build();
    EXPECT_EQ(labels(),
              (Lines{"C:/K3-0", "C:/K3-1", "C:/K3-2", "C:/K3-3", "PICK A FILE", "PICK A FOLDER", "BACK"}));
    // The copy in use is logged as IN USE and not as COPY 2, while the others keep their numbers.
    // Its button is off, as there is nothing to switch to.
    EXPECT_TRUE(has_line(out,
                         "kv3: launcher: screen copies: COPY 1, IN USE, COPY 3, COPY 4, PICK A FILE, PICK A "
                         "FOLDER, BACK"))
        << out;
    EXPECT_EQ(l->buttons[0].sub, "Korvash 3 1.2" + dot + "nothing missing");
    EXPECT_EQ(l->buttons[1].sub, "IN USE" + dot + "Korvash 3 1.2" + dot + "nothing missing");
    EXPECT_FALSE(l->buttons[1].on);
    EXPECT_EQ(l->buttons[2].sub, "Korvash 3 1.2" + dot + "missing: music, movies");
    // A copy's action is 160 plus its place, so the fourth has 163, well short of the 168 of PICK
    // A FILE. Showing more copies would use up the numbers between them.
    EXPECT_EQ(l->buttons[3].action, 163);
    EXPECT_EQ(l->buttons[4].action, 168);
    l->current_game = 1;
    build();
    // The name in front of the data version is the current game's, not the copy's: the same list
    // reads differently once the current game is the expansion.
    EXPECT_EQ(l->buttons[0].sub, "Varrow's Reach 1.2" + dot + "nothing missing");
}

TEST_F(ScreensTest, WorkNotesUpdateAndDataButtons) {
    l->screen = screen_work;
    build();
    EXPECT_EQ(labels(), Lines{"CANCEL"});
    EXPECT_EQ(l->buttons[0].group, "foot");
    l->screen = screen_update;
    build();
    EXPECT_EQ(labels(), (Lines{"UPDATE", "BACK"}));
    EXPECT_EQ(l->buttons[1].action, 81);

    l->screen = screen_notes;
    l->notes_lines = {"One note."};
    std::string out = build();
    EXPECT_EQ(labels(), Lines{"OK"});
    EXPECT_TRUE(
        has_line(out,
                 "kv3: launcher: notes: 1 at size 14 and width 470, the status line at y 180, ADD FROM MY "
                 "DISC at -1, OK at 384, above the buttons"))
        << out;
    l->korv3_movies_lacking = true;
    out = build();
    EXPECT_EQ(labels(), (Lines{"ADD FROM MY DISC", "OK"}));

    // The data screen: the usual folder reached through a link is the same folder.
    const fs::path usual = dir / "usual";
    fs::create_directories(usual);
    fs::create_symlink(usual, dir / "link");
    // The variable names the usual folder for this test, so the result does not depend on the
    // player's folders on the machine that runs it.
    kv3test::ScopedEnv env("KV3_USUAL_FOLDER", usual.string().c_str());
    l->screen = screen_data;
    // The path differs from the usual one in its text but leads to the same place. A comparison of
    // texts would offer MOVE IT BACK here, and so a move of the folder onto itself.
    l->opts.data_folder = (dir / "link").string();
    build();
    EXPECT_EQ(labels(), (Lines{"MOVE IT TO ANOTHER FOLDER", "BACK"}));
    EXPECT_EQ(l->buttons[0].sub, "Copied, checked, then switched. The old copy goes only if you say so");
    l->opts.data_folder = (dir / "other").string();
    build();
    EXPECT_EQ(labels(), (Lines{"MOVE IT TO ANOTHER FOLDER", "MOVE IT BACK TO THE USUAL FOLDER", "BACK"}));

    // The expansion's usual folder is the sibling "Varrow's Reach" of Korvash 3's.
    const fs::path vr_usual = dir / "Varrow's Reach";
    fs::create_directories(vr_usual);
    l->current_game = 1;
    // This is the sibling of the usual folder set above, both inside the test's folder, so the
    // expansion's data is already where it belongs and no way back is offered.
    l->opts.vr_data_folder = vr_usual.string();
    build();
    EXPECT_EQ(labels(), (Lines{"MOVE IT TO ANOTHER FOLDER", "BACK"}));
    l->opts.vr_data_folder = (dir / "other").string();
    build();
    EXPECT_EQ(labels(), (Lines{"MOVE IT TO ANOTHER FOLDER", "MOVE IT BACK TO THE USUAL FOLDER", "BACK"}));
    l->current_game = 0;
}

// --- the notes layout ---

TEST_F(ScreensTest, NotesLayoutCases) {
    // Line height is size + 4 in the fixture's measurer: 17 at size 13.
    NotesLayout n;
    notes_layout(*l, n);
    EXPECT_EQ(n.size, 14);
    EXPECT_EQ(n.width, 470);
    EXPECT_EQ(n.gap, 14);
    EXPECT_EQ(n.status_y, 162 - 14);
    EXPECT_EQ(n.disc_y, -1);
    EXPECT_EQ(n.ok_y, 384);
    EXPECT_TRUE(n.fits);

    // A warning and no status: one status line counted, room 312, margins 170.
    l->korv3_music_lacking = true;
    notes_layout(*l, n);
    // With the disc button shown, the room for text ends higher: 312 is six less than its y of
    // 318, just as 378 below is six less than the 384 of OK.
    EXPECT_EQ(n.disc_y, 318);
    EXPECT_EQ(n.status_y, 170 - 14);

    // Notes that fit only at a smaller size: 312 >= height + 170 - gap + 17.
    // At size 14 and width 470 a 235-byte note wraps into 5 lines of 18 px.
    l->notes_lines = {std::string(40, 'a') + " " + std::string(40, 'b') + " " + std::string(40, 'c') + " " +
                      std::string(40, 'd') + " " + std::string(40, 'e') + " " + std::string(30, 'f')};
    l->notes_lines.push_back(l->notes_lines[0]);
    notes_layout(*l, n);
    EXPECT_TRUE(n.fits);
    // Which candidate is taken is left open; it is enough that the layout moved on from size 14
    // and width 470, by a wider column or a smaller letter.
    EXPECT_TRUE(n.width > 470 || n.size < 14) << n.width;  // not the first candidate
    // Too long even at size 11 and width 700.
    l->notes_lines.assign(12, l->notes_lines[0]);
    notes_layout(*l, n);
    // When nothing fits, the last candidate is kept, the smallest and widest with the gap at half,
    // and fits says that it runs over. The printed line then ends in "into the buttons", not
    // "above the buttons".
    EXPECT_EQ(n.size, 11);
    EXPECT_EQ(n.width, 700);
    EXPECT_EQ(n.gap, 7);
    EXPECT_FALSE(n.fits);
    l->screen = screen_notes;
    const std::string out = build();
    EXPECT_NE(out.find("at size 11 and width 700"), std::string::npos);
    EXPECT_NE(out.find("into the buttons"), std::string::npos);

    // A status of three lines at size 13 in 480 pixels (6.5 px a byte: 73 bytes a line).
    l->notes_lines.clear();
    l->korv3_music_lacking = false;
    l->message = std::string(70, 'm') + " " + std::string(70, 'n') + " " + std::string(70, 'o');
    notes_layout(*l, n);
    // A status of its own starts from 170, not from the 162 of an empty notes screen. Two words of
    // 70 bytes can't share a line of 73, so it takes three lines of 17 pixels and ends at 207, far
    // above the limit of 378.
    EXPECT_EQ(n.status_y, 170 - 14);
    EXPECT_TRUE(n.fits);  // 378 >= 156 + 3 * 17
}

// --- reported copies and game arguments ---

TEST_F(ScreensTest, ReportedCopiesAreLoggedInTheirOrder) {
    // One message is reused and changed between the calls, so what is not set again carries over:
    // the third copy still has data 1.2 from the second. The first has none, and is logged and
    // stored as "unknown".
    tolvek::SetupMessage m;
    Printed p;
    take_reported_copy(*l, m);  // no copy: ignored
    m.copy = "C:/A";
    take_reported_copy(*l, m);
    m.copy = "C:/B";
    m.data = "1.2";
    m.in_use = true;
    m.missing = {"music", "movies"};
    take_reported_copy(*l, m);
    m.copy = "C:/C";
    m.in_use = false;
    m.missing = {"1.2 patch"};
    take_reported_copy(*l, m);
    const std::string out = p.take();
    // The log joins the missing items with "and"; the copies screen lists the same items with a
    // comma.
    EXPECT_EQ(out,
              "kv3: launcher: copy C:/A: unknown, nothing missing\n"
              "kv3: launcher: copy C:/B: 1.2, in use, missing music and movies\n"
              "kv3: launcher: copy C:/C: 1.2, missing 1.2 patch\n");
    ASSERT_EQ(l->found_copies.size(), 3u);
    EXPECT_EQ(l->found_copies[0].data, "unknown");
    EXPECT_EQ(l->found_copies[1].folder, "C:/B");
    EXPECT_TRUE(l->found_copies[1].in_use);
    EXPECT_EQ(l->found_copies[2].folder, "C:/C");
}

TEST_F(ScreensTest, GameArguments) {
    l->opts.data_folder = "/d/kv3";
    l->opts.vr_data_folder = "";
    // The write folder goes after the arguments already given. With an empty folder nothing is
    // added, rather than a --write-dir without a value, which would take the next argument for its
    // folder.
    EXPECT_EQ(add_game_args(*l, {"--status"}, 0), (Lines{"--status", "--write-dir", "/d/kv3"}));
    EXPECT_EQ(add_game_args(*l, {"--status"}, 1), Lines{"--status"});
    l->opts.vr_data_folder = "/d/vr";
    EXPECT_EQ(add_game_args(*l, {}, 1), (Lines{"--write-dir", "/d/vr"}));
    l->current_game = 1;
    // -1 stands for the current game, here the expansion. A game with a program of its own, such
    // as 4, gets no folder, whatever the current game is.
    EXPECT_EQ(add_game_args(*l, {"a"}, -1), (Lines{"a", "--write-dir", "/d/vr"}));
    EXPECT_EQ(add_game_args(*l, {"a"}, 4), Lines{"a"});
    // The remake needs Korvash 3 and the expansion: the "--with" pairs of the known ones.
    EXPECT_EQ(add_game_args(*l, {"a"}, 2), Lines{"a"});
    l->korv3_install_known = true;
    l->korv3_install_folder = "/g/kv3";
    l->vr_folder = "/g/vr";
    // Each "--with" is followed by a name, "=" and the folder. The remake gets no --write-dir even
    // though both data folders are set.
    EXPECT_EQ(add_game_args(*l, {"a"}, 2), (Lines{"a", "--with", "korv3=/g/kv3", "--with", "korv3-vr=/g/vr"}));
}

// --- composition ---

TEST_F(ScreensTest, CommonCopyAndHeader) {
    // The rows and buttons are added by hand and not by build(), so the composition is tested on
    // known content.
    l->screen = screen_game;
    l->game = 4;
    add_row(*l, "GLASSWING", "Installed by the launcher",
            "C:\\Users\\somebody\\AppData\\Local\\Vornhold\\games\\glasswing-with-a-long-name\\");
    add_row_button(*l, 182, "UNINSTALL", "");
    add_button(*l, 12, "foot", "BACK", "", true).kind = "flat";
    l->message = "Uninstalled.";
    l->message_good = false;
    const UiScreen s = build_dialog_screens(*l);
    EXPECT_EQ(s.screen, "game");
    EXPECT_EQ(s.head, "launcher");
    EXPECT_EQ(s.heading, "VORNHOLD");
    EXPECT_EQ(s.game, "GLASSWING");
    EXPECT_EQ(s.heading_kind, "with");
    EXPECT_EQ(s.status, "Uninstalled.");
    EXPECT_EQ(s.status_kind, "bad");
    ASSERT_EQ(s.buttons.at("r0").size(), 1u);
    // The first field is the button's index in the launcher's whole list, kept when the buttons
    // are sorted into groups. That is why the button in "foot" has 1 although it is the first
    // there: a press on the view has to lead back to the right entry.
    EXPECT_EQ(s.buttons.at("r0")[0], (UiButton{0, "UNINSTALL", "", "flat", true, 0}));
    EXPECT_EQ(s.buttons.at("foot")[0].index, 1);
    // The path is 74 bytes: at 6 px a byte only 64 fit 386 pixels; its first three stay.
    const std::string& path = s.rows[0].lines[1].text;
    // 64 bytes are 384 pixels and 65 would be 390, past the 386 a row has. The shortening works on
    // the composed copy, so the row keeps its full path for later use.
    EXPECT_LE(path.size() * 6, 386u);
    EXPECT_EQ(path.substr(0, 3), "C:\\");
    EXPECT_NE(path.find("..."), std::string::npos);
    EXPECT_EQ(s.rows[0].lines[0].text, "Installed by the launcher");
    EXPECT_EQ(l->rows[0].lines[1].text.size(), 74u);  // the launcher's own row is unchanged

    // A files-only run names the game in the header on every screen it has one.
    l->opts.choose_files = true;
    l->screen = screen_data;
    l->current_game = 0;
    UiScreen d = build_dialog_screens(*l);
    EXPECT_EQ(d.head, "game");
    EXPECT_EQ(d.heading, "KORVASH 3");
    EXPECT_EQ(d.badge, "badge_kv3.png?64");
    EXPECT_EQ(d.heading_kind, "own");  // 9 bytes at 18 px
    advance_24ths = 120;               // 60 px a byte at size 36: 540 px
    d = build_dialog_screens(*l);
    EXPECT_EQ(d.heading_kind, "own long");
    // Even in a run that only chooses files, the main screen has the launcher's own heading, as it
    // belongs to no single game.
    l->screen = screen_main;
    d = build_dialog_screens(*l);
    EXPECT_EQ(d.head, "main");
    EXPECT_EQ(d.heading, "VORNHOLD");
}

TEST_F(ScreensTest, HeaderGameByScreen) {
    // job says whether work is running, and job_kind matters only then. game is the one the header
    // must name, or -1 for none.
    struct Case {
        std::int32_t screen, kind;
        bool job;
        WorkKind job_kind;
        std::int32_t game;
    };
    // Four fields that could each name the header's game, given four different numbers, so the
    // result shows which was read: 1 the current game, 5 the download's place, 3 the install and 4
    // the game page.
    l->current_game = 1;
    l->place_game = 5;
    l->installing_game = 3;
    l->game = 4;
    const std::vector<Case> cases = {
        {screen_main, 0, false, {}, -1},
        {screen_update, 0, false, {}, -1},
        {screen_confirm, 4, false, {}, -1},
        {screen_confirm, 6, false, {}, -1},
        {screen_confirm, 7, false, {}, 5},
        {screen_confirm, 8, false, {}, 1},
        {screen_confirm, 1, false, {}, 1},
        {screen_work, 0, false, {}, 1},
        {screen_work, 0, true, WorkKind::update, -1},
        {screen_work, 0, true, WorkKind::check_file, -1},
        {screen_work, 0, true, WorkKind::install_game, 3},
        {screen_work, 0, true, WorkKind::uninstall, 4},
        {screen_work, 0, true, WorkKind::look, 1},
        {screen_game, 0, false, {}, 4},
        {screen_find, 0, false, {}, 1},
        {screen_data, 0, false, {}, 1},
    };
    for (const Case& c : cases) {
        l->screen = c.screen;
        l->question_kind = c.kind;
        // The work of the case before is dropped first; otherwise a work screen without a job
        // would still be judged by the old one.
        l->work.reset();
        if (c.job) start_job(c.job_kind);
        EXPECT_EQ(header_game(*l), c.game) << c.screen << " " << c.kind;
    }
    l->work.reset();
    l->screen = screen_find;
    // A game whose program asked for the find goes before the current game, which is still 1.
    l->kit_game = 2;
    EXPECT_EQ(header_game(*l), 2);
}

TEST_F(ScreensTest, FindScreenWordsAndUseLine) {
    l->screen = screen_find;
    UiScreen s = build_dialog_screens(*l);
    // Only the start is compared, so the rest of the sentence may change without breaking the
    // test; the part that counts is which game is named.
    EXPECT_EQ(s.words.substr(0, 37), "Korvash 3 needs your own copy of the ");
    EXPECT_EQ(s.status, "");
    EXPECT_EQ(s.status_kind, "use");
    l->korv3_install_known = true;
    l->korv3_install_data = "1.2";
    l->korv3_install_folder = "C:/Games/K3";
    l->korv3_music_lacking = true;
    s = build_dialog_screens(*l);
    // With no message the status line is free, and tells which copy is in use and what it lacks. A
    // message set below takes its place, with "bad" instead of "use" as its kind.
    EXPECT_EQ(s.status, "Using Korvash 3 1.2 at " + native("C:/Games/K3") + ". No music.");
    // A status already set stays, with its own kind.
    l->message = "That file is not the game.";
    l->message_good = false;
    s = build_dialog_screens(*l);
    EXPECT_EQ(s.status, "That file is not the game.");
    EXPECT_EQ(s.status_kind, "bad");
    // The expansion's find screen without its install: empty, "use".
    l->message.clear();
    l->current_game = 1;
    s = build_dialog_screens(*l);
    EXPECT_EQ(s.words.substr(0, 38), "Varrow's Reach needs your own copy of ");
    EXPECT_EQ(s.status, "");
    EXPECT_EQ(s.status_kind, "use");
    // Another game's program asked: its words and its copy in use.
    l->kit_game = 3;
    l->kit_answer.find_words = "Korvash 1 installs from its disc.";
    answer(3, tolvek::FilesState::ready, "D:/K1");
    l->status[3].data = "1.0";
    s = build_dialog_screens(*l);
    EXPECT_EQ(s.words, "Korvash 1 installs from its disc.");
    EXPECT_EQ(s.status, "In use: 1.0, D:/K1");
    // A long use line is shortened to 480 pixels at size 13.
    l->status[3].where = std::string(100, 'w');
    s = build_dialog_screens(*l);
    // At size 13 a byte is 6.5 pixels wide, so the sum multiplies before it halves to stay in
    // whole numbers: 73 bytes give 474 and 74 would give 481. Uncut, the line would be 113 bytes.
    EXPECT_LE(s.status.size() * 13 / 2, 480u);
    EXPECT_NE(s.status.find("..."), std::string::npos);
}

TEST_F(ScreensTest, UsingWords) {
    l->korv3_install_data = "1.2";
    l->korv3_install_folder = "C:/Games/K3";
    struct Case {
        // Which parts the copy lacks. tail is the end of the sentence: with nothing lacking there
        // is no closing period either.
        bool movies, music;
        std::string tail;
    };
    for (const Case& c : std::vector<Case>{{false, false, ""},
                                           {false, true, ". No music."},
                                           {true, false, ". No movies."},
                                           {true, true, ". No movies or music."}}) {
        l->korv3_movies_lacking = c.movies;
        l->korv3_music_lacking = c.music;
        EXPECT_EQ(using_words(*l), "Using Korvash 3 1.2 at " + native("C:/Games/K3") + c.tail);
    }
    // A folder of this system reads as the system writes it: no "\tmp\..." on Linux.
    l->korv3_install_folder = "/tmp/kv3 game/K3";
    l->korv3_movies_lacking = l->korv3_music_lacking = false;
    EXPECT_EQ(using_words(*l), "Using Korvash 3 1.2 at " + native("/tmp/kv3 game/K3"));
}

TEST_F(ScreensTest, WorkScreenProgress) {
    l->screen = screen_work;
    UiScreen s = build_dialog_screens(*l);
    // Without any work the screen still has to compose: zero progress and an empty title, with
    // nothing read through the missing job.
    EXPECT_EQ(s.percent, "0%");
    EXPECT_EQ(s.fraction, 0.0f);
    EXPECT_EQ(s.title, "");

    struct Case {
        double fraction;
        float bar;
        std::string percent;
    };
    // The bar is held between 0 and 1, but the number is not: 1.2 fills the bar and still reads
    // 120%, and -0.5 empties it and reads -50%. 0.125 is 12.5 percent and is rounded to 13.
    for (const Case& c :
         std::vector<Case>{{1.2, 1.0f, "120%"}, {0.125, 0.125f, "13%"}, {-0.5, 0.0f, "-50%"}}) {
        // Two signals keep the job's thread and the test in step. reported tells the test that the
        // progress is in, and finish holds the job open until the screen has been composed;
        // without them the job could end first, or not yet have reported.
        std::promise<void> reported;
        std::promise<void> finish;
        std::shared_future<void> go = finish.get_future().share();
        l->work = std::make_unique<Work>(stdout);
        l->work->kind = WorkKind::movies;
        Printed p;
        // go is copied into the job, while reported and the case are referred to. They stay valid
        // because the work is dropped before this turn of the loop ends.
        l->work->start("CONVERTING THE MOVIES", [&, go](const Work::Report& report) {
            report(own::Progress{"Movie 3 of 12", c.fraction, "intro.avi"});
            reported.set_value();
            go.wait();
            return own::Result{};
        });
        reported.get_future().wait();
        s = build_dialog_screens(*l);
        // This has to come before the work is dropped: the job is still waiting on go and could
        // not return.
        finish.set_value();
        l->work.reset();
        p.take();
        EXPECT_EQ(s.fraction, c.bar);
        EXPECT_EQ(s.percent, c.percent);
        EXPECT_EQ(s.stage, "Movie 3 of 12");
        EXPECT_EQ(s.message, "intro.avi");
        EXPECT_EQ(s.title, "CONVERTING THE MOVIES");
    }
}

TEST_F(ScreensTest, NotesDataUpdateCopiesAndPicker) {
    l->screen = screen_notes;
    l->notes_lines = {"A note."};
    UiScreen s = build_dialog_screens(*l);
    EXPECT_EQ(s.notes, Lines{"A note."});
    EXPECT_EQ(s.notes_size, 14);
    EXPECT_EQ(s.notes_width, 470);
    EXPECT_EQ(s.notes_gap, 14);
    // The height of one line of notes, size 14 plus 4 in the fixture's measurer, handed to the
    // view with the layout so that both reckon with the same height.
    EXPECT_EQ(s.notes_line, 18);

    l->screen = screen_data;
    l->opts.data_folder = "/home/p/.local/share/Vornhold/Korvash 3";
    l->opts.vr_data_folder = "/home/p/vr";
    s = build_dialog_screens(*l);
    EXPECT_EQ(s.words, "Your settings, pilots, saved games and converted movies are in:");
    // 39 bytes at seven pixels are 273, well within the room, so the path is shown whole and
    // exactly as it was set.
    EXPECT_EQ(s.path, "/home/p/.local/share/Vornhold/Korvash 3");
    l->current_game = 1;
    s = build_dialog_screens(*l);
    EXPECT_EQ(s.path, "/home/p/vr");
    l->opts.vr_data_folder = "/" + std::string(100, 'v');  // 7 px a byte at 14: 68 bytes fit
    s = build_dialog_screens(*l);
    EXPECT_LE(s.path.size() * 7, 480u);

    l->screen = screen_update;
    auto verdict = std::make_shared<upgrades::update::Verdict>();
    verdict->release.tag = "v1.12.0";
    l->verdict = verdict;
    l->update_lines = {"Mended the picker."};
    s = build_dialog_screens(*l);
    EXPECT_EQ(s.title, "VORNHOLD LAUNCHER 1.12.0");
    EXPECT_EQ(s.notes, Lines{"Mended the picker."});
    EXPECT_EQ(s.words,
              "Update the launcher to 1.12.0? Your games, mods, pilots, saves and settings are kept.");
    EXPECT_EQ(s.status_kind, "good");
    l->message = "The download did not match its checksum.";
    l->message_good = false;
    s = build_dialog_screens(*l);
    // After a failed update the message replaces the question as well as filling the status, so
    // the screen does not ask again as if nothing had happened.
    EXPECT_EQ(s.words, l->message);
    EXPECT_EQ(s.status, l->message);
    EXPECT_EQ(s.status_kind, "bad");

    l->screen = screen_copies;
    l->current_game = 0;
    s = build_dialog_screens(*l);
    EXPECT_EQ(s.title, "KORVASH 3 ON THIS COMPUTER");
    EXPECT_EQ(s.words,
              "Pick the copy to use: it is copied into the game's folder, with its music and movies.");
    l->current_game = 1;
    s = build_dialog_screens(*l);
    EXPECT_EQ(s.title, "VARROW'S REACH ON THIS COMPUTER");
    EXPECT_EQ(s.picker, "");
    // The line is there only while a picker is being opened, and picker_folder chooses which of
    // the two it names.
    l->picker_open = true;
    EXPECT_EQ(build_dialog_screens(*l).picker, "Opening the file picker...");
    l->picker_folder = true;
    EXPECT_EQ(build_dialog_screens(*l).picker, "Opening the folder picker...");
    // No picker could open: its remedy stands beside the sentence it followed, and only while that
    // sentence is up.
    l->picker_open = false;
    // The remedy is kept together with the sentence it belongs to, and shows only while the
    // message is that same sentence. A later message such as "Installed." hides it without anyone
    // having to clear it.
    l->picker_remedy = "No file picker is available.";
    l->picker_remedy_for = "Nothing found.";
    l->message = "Nothing found.";
    EXPECT_EQ(build_dialog_screens(*l).picker, "No file picker is available.");
    l->message = "Installed.";
    EXPECT_EQ(build_dialog_screens(*l).picker, "");
}

TEST_F(MainScreen, MainComposition) {
    script();
    build();
    const UiScreen s = build_dialog_screens(*l);
    EXPECT_EQ(s.screen, "main");
    EXPECT_EQ(s.head, "main");
    EXPECT_EQ(s.package, "Vornhold launcher 1.11.0");
    EXPECT_EQ(s.panels, l->panels);
    // PLAY, its update and the gear share the panel's group; the row below holds CHECK FOR UPDATES
    // and QUIT.
    EXPECT_EQ(s.buttons.at("panel1").size(), 3u);
    EXPECT_EQ(s.buttons.at("row").size(), 2u);
    EXPECT_EQ(s.game, "");
    // Newer catalog releases but no launcher update offered: no question.
    l->update_offer_open = true;
    // The script has releases for the catalog's games, but no verdict about the launcher itself.
    // The question hangs on that verdict, so it stays closed although the flag is set and the
    // expansion has an update.
    EXPECT_EQ(build_dialog_screens(*l).title, "");
}

TEST_F(ScreensTest, TheStepsAreTheScreens) {
    // The steps are shared by the whole program, so the test starts from their defaults, puts the
    // screens in, and resets them before its checks. Later tests then find the defaults whether or
    // not these checks pass.
    reset_launcher_steps();
    use_launcher_screens();
    l->screen = screen_work;
    Printed p;
    launcher_steps().build_screen(*l);
    const UiScreen s = launcher_steps().build_dialog_screens(*l);
    const std::string out = p.take();
    reset_launcher_steps();
    EXPECT_TRUE(has_line(out, "kv3: launcher: screen work: CANCEL")) << out;
    EXPECT_EQ(s.buttons.at("foot")[0].label, "CANCEL");
    EXPECT_EQ(s.percent, "0%");
}

}  // namespace
}  // namespace sdlfe::screens_test

namespace sdlfe::screens_test {
namespace {

// Text's wrap and fit, which the panels, the notes layout and the rows use.
TEST_F(ScreensTest, TextWrapAndFit) {
    const Text& t = l->body_text;  // 6 px a byte at size 12
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    // Words are joined by a single space, whatever stood between them, and leading spaces go. "ab
    // cd" is 5 bytes, 30 pixels, so it fits a width of 30 and not one of 29. A line break is kept,
    // and an empty line with it. A word wider than the room stays whole on its own line, and an
    // empty text adds no line at all.
    for (const Case& c : std::vector<Case>{
             {"ab  cd", 30, {"ab cd"}},
             {"ab\n\ncd", 300, {"ab", "", "cd"}},
             {"  ab cd", 30, {"ab cd"}},
             {"ab cd", 29, {"ab", "cd"}},
             {"abcdefghij kl", 24, {"abcdefghij", "kl"}},
             {"", 30, {}},
         }) {
        // A line already in the list shows that wrap adds to it and does not clear it, so several
        // notes can be wrapped into one list.
        std::vector<std::string> lines{"kept"};
        t.wrap(lines, c.text, 12, c.width);
        std::vector<std::string> want{"kept"};
        want.insert(want.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(lines, want) << c.text << " " << c.width;
    }
    // The 26 bytes need 156 pixels and ten fit in 60. Three go to the dots, and of the seven left
    // four stay at the front and three at the end; the last argument is the least number to keep
    // at the front.
    EXPECT_EQ(t.fit("C:/Games/Korvash 3/install", 12, 60, 3), "C:/G...all");  // 60 px exactly
    EXPECT_EQ(t.fit("short", 12, 60, 0), "short");
    // Before the view's fonts have started every width is 0: one line a text line.
    Launcher fresh(opts);
    std::vector<std::string> lines;
    fresh.body_text.wrap(lines, "a b c d e f g h i j k l m n o p", 12, 1);
    EXPECT_EQ(lines, std::vector<std::string>{"a b c d e f g h i j k l m n o p"});
}

}  // namespace
}  // namespace sdlfe::screens_test
