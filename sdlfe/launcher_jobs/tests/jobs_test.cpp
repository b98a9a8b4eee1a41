// The original game files' offer and download, the series' other games run
// while the launcher waits (kv3fake as their programs), the expansion's copy
// settled, and the menu sounds.

#include <SDL3/SDL.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_jobs/tests/jobs_fixture.h"
#include "testing/synthetic/tree.h"
#include "tolvek/digest/sha256.h"
#include "upgrades/update/run_games.h"

namespace sdlfe::jobs_test {
namespace {

using Lines = std::vector<std::string>;

// Only the size and the note vary between cases. The address is in the reserved .invalid domain,
// which never resolves, so a test that did start this download could reach no real server.
tolvek::OriginalSource source(std::uint64_t size, const std::string& note) {
    tolvek::OriginalSource s;
    s.url = "https://example.invalid/korv3.zip";
    s.name = "korv3.zip";
    s.size = size;
    s.note = note;
    return s;
}

// The expected sentence depends on three inputs: the sources, the start note and the current game.
// With two sources, the text takes its note and size from the first, so the 10-byte second one
// leaves no trace. A non-empty start note takes the place of the "No copy of" sentence, and an
// empty list gives an empty offer.
TEST_F(JobsTest, TheOriginalFilesOfferSentence) {
    const struct {
        std::vector<tolvek::OriginalSource> sources;
        std::string start_note;
        std::uint8_t game;
        std::string offer;
    } cases[] = {
        {{source(1500000000, "the Vornhold archive"), source(10, "")},
         "",
         0,
         "No copy of Korvash 3 was found on this computer. Download the original game files from the "
         "Vornhold "
         "archive (1500 MB)?"},
        {{source(1500000000, "")},
         "",
         1,
         "No copy of Varrow's Reach was found on this computer. Download the original game files (1500 MB)?"},
        {{source(699500000, "")},
         "The game files named at the start are gone.",
         0,
         "The game files named at the start are gone. Download the original game files (700 MB)?"},
        {{}, "", 0, ""},
    };
    // Sizes are expected in millions of bytes, rounded to the nearest: 1500000000 gives 1500 MB,
    // and 699500000 is 699.5 million and gives 700 MB.
    for (const auto& c : cases) {
        l->originals = c.sources;
        l->opts.files_problem = c.start_note;
        l->current_game = c.game;
        EXPECT_EQ(launcher_steps().original_offer_text(*l), c.offer);
    }
}

// A press that would start a second job must leave the running one alone: its title stays, it is
// not asked to stop, and the refusal is both shown as a message and logged with the names of the
// two jobs.
TEST_F(JobsTest, DownloadTheGameFilesWhileAJobRunsIsRefused) {
    l->originals = {source(5, "")};
    l->originals_mark_folder = (dir / "original").string();
    // The flag keeps the first job running for as long as the test needs, so the press below
    // surely meets a job in progress. The job reads it by reference from its own work, hence the
    // atomic.
    std::atomic<bool> hold{true};
    start_work(*l, WorkKind::look, "LOOKING AT YOUR GAME", [&hold](const Work::Report&) {
        while (hold.load()) SDL_Delay(1);
        return own::Result{};
    });
    Printed out;
    launcher_steps().activate(*l, 39);
    const std::string text = out.take();
    EXPECT_EQ(l->message, "Wait until LOOKING AT YOUR GAME has ended.");
    EXPECT_FALSE(l->message_good);
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->work->title(), "LOOKING AT YOUR GAME");
    EXPECT_FALSE(l->work->stop_asked());
    EXPECT_TRUE(has_line(
        text, "kv3: launcher: GETTING THE ORIGINAL GAME FILES not started: LOOKING AT YOUR GAME runs"))
        << text;
    // The job's loop returns only after it reads false, so the flag is cleared before finish() is
    // called.
    hold = false;
    finish();
    // No sources or no download folder: the button does nothing.
    const std::vector<tolvek::OriginalSource> sources = l->originals;
    // Each round takes away one of the two things: round 0 has the folder but no sources, round 1
    // has the sources but an empty folder. Either lack alone must keep a job from starting.
    for (int k = 0; k < 2; ++k) {
        l->originals = k == 0 ? std::vector<tolvek::OriginalSource>() : sources;
        l->originals_mark_folder = k == 0 ? (dir / "original").string() : std::string();
        launcher_steps().activate(*l, 39);
        EXPECT_FALSE(l->work);
    }
}

// The download from a file source arrives whole, is looked at, and is deleted
// after the look that failed.
TEST_F(JobsTest, TheDownloadedFilesAreLookedAtAndDeletedAfterAFailedLook) {
    const std::string bytes = "the original files";
    kv3test::write_file(dir / "home" / "korv3.zip", bytes);
    tolvek::OriginalSource s;
    s.url = "file://" + (dir / "home" / "korv3.zip").string();
    s.name = "korv3.zip";
    s.sha256 = tolvek::sha256_text(bytes.data(), bytes.size());
    s.size = bytes.size();
    l->originals = {s};
    l->originals_mark_folder = (dir / "original").string();
    fs::create_directories(dir / "original");
    l->originals_from_setting = true;
    Printed out;
    launcher_steps().activate(*l, 39);
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->work->title(), "GETTING THE ORIGINAL GAME FILES");
    EXPECT_EQ(l->work->kind, WorkKind::original);
    // The first finish() ends the download alone. The path is copied out right after it, because
    // the look that follows clears l->original_download and the test still has to ask whether that
    // file is gone.
    finish();
    const std::string downloaded = l->original_download;
    ASSERT_FALSE(downloaded.empty()) << out.take();
    // Read between the two jobs: this is the one moment when the downloaded file is there to be
    // compared, since the second finish() ends with its deletion.
    EXPECT_EQ(kv3test::read_file(downloaded), bytes);
    // The look that follows cannot look in this build: the download goes.
    finish();
    const std::string text = out.take();
    const std::string name = fs::path(downloaded).filename().string();
    EXPECT_TRUE(has_line(text, "kv3: launcher: original: downloaded " + name)) << text;
    EXPECT_TRUE(has_line(text, "kv3: launcher: original: " + name + " deleted")) << text;
    EXPECT_FALSE(fs::exists(downloaded));
    EXPECT_TRUE(l->original_download.empty());
    // With nothing downloaded, dropping removes and logs nothing.
    Printed again;
    // A second call with an empty original_download must be harmless and silent, so that callers
    // need not check first whether there is a download to drop.
    launcher_steps().delete_original_download(*l);
    EXPECT_EQ(again.take(), "");
}

#ifdef KV3FAKE
// kv3fake under the name of the game's program, so that its settings can be its own.
std::string fake_program(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    const fs::path link = folder / name;
    // This form of create_symlink throws if the link already exists, so one folder and name can be
    // used once in a test. The link's own path is returned, not the path it points to, so the
    // program is started under the given name.
    fs::create_symlink(KV3FAKE, link);
    return link.string();
}

TEST_F(JobsTest, AnotherCatalogGameRunsWhileTheLauncherWaits) {
    // The title is read from the catalog entry with the same index, 3, as the game_program entry
    // set below, so the expected messages follow the catalog if the game's name changes there.
    const std::string title = upgrades::update::catalog_game(3).name;
    const struct {
        const char* exit;
        std::string message;
        bool good;
    } cases[] = {
        {"0", title + " closed.", true},
        {"3", title + " closed with an error (3): see its log.", false},
    };
    l->opts.game_program[3] = fake_program(dir / "bin", "game3");
    const fs::path args = dir / "args.txt";
    kv3test::ScopedEnv args_env("KV3FAKE_ARGS", args.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exit);
        // Removed before each run, so that the file read at the end of the case was written by
        // this run and not left by the one before it.
        fs::remove(args);
        kv3test::ScopedEnv code("KV3FAKE_EXIT", c.exit);
        // Called after the variables are set and before the program is started, so that the child
        // gets this case's exit code.
        sync_child_env();
        Printed out;
        // The program has already ended when activate returns, which is why the message and both
        // log lines can be checked at once with no finish() between.
        launcher_steps().activate(*l, 153);
        const std::string text = out.take();
        EXPECT_EQ(l->message, c.message);
        EXPECT_EQ(l->message_good, c.good);
        EXPECT_TRUE(has_line(text, "kv3: launcher: " + title + " started")) << text;
        EXPECT_TRUE(has_line(text, "kv3: launcher: " + title + " exited (" + c.exit + ")")) << text;
        // Started with no arguments at all.
        EXPECT_EQ(kv3test::read_file(args), "");
    }
    // A program that does not start.
    l->opts.game_program[3] = (dir / "missing" / "game3").string();
    Printed out;
    launcher_steps().activate(*l, 153);
    const std::string text = out.take();
    EXPECT_TRUE(l->message.starts_with(title + " did not start: ")) << l->message;
    EXPECT_FALSE(l->message_good);
    // Looks for the end of the line rather than the whole of it, so a started line with any title
    // would fail the test. The "did not start" wording does not contain this text.
    EXPECT_EQ(text.find(" started\n"), std::string::npos) << text;
}

TEST_F(JobsTest, AGameWhoseFilesAreOnlyFoundOpensItsFilesScreen) {
    std::vector<std::string> opened;
    // The step is replaced by a recorder, so the test sees which game the files screen would open
    // for and whether play is to follow, without opening it.
    action_steps().open_kit_files = [&](Launcher&, std::int32_t game, bool play_after) {
        opened.push_back(std::to_string(game) + (play_after ? " then play" : ""));
    };
    l->opts.game_program[3] = fake_program(dir / "bin", "game3");
    const fs::path args = dir / "args.txt";
    kv3test::ScopedEnv args_env("KV3FAKE_ARGS", args.c_str());
    l->status_ok[3] = true;
    l->status[3].setup = 1;
    l->status[3].files_state = tolvek::FilesState::ready;
    // Two separate reasons send the press to the files screen. Here the files are ready but the
    // note says they are not set up; for the second press the note is cleared and the files are
    // incomplete instead.
    l->status[3].note = "found by the search, not set up yet";
    sync_child_env();
    launcher_steps().activate(*l, 153);
    l->status[3].note.clear();
    l->status[3].files_state = tolvek::FilesState::incomplete;
    launcher_steps().activate(*l, 153);
    // Both presses ask for play afterwards, because the player pressed to play and the files
    // screen is only a stop on the way.
    EXPECT_EQ(opened, (Lines{"3 then play", "3 then play"}));
    // The fake program writes this file when it runs, so its absence shows that neither press
    // started the game.
    EXPECT_FALSE(fs::exists(args));
    // The flag that skips the check starts it all the same.
    action_steps().play_catalog_game(*l, 3, true);
    EXPECT_TRUE(fs::exists(args));
}

// Another game's kit ended well: the main screen with its sentence, the game's
// status asked again, and the game started only when the player was on the
// way to play it and that fresh status says its files are ready (the first
// game's rebuild also only when it needs nothing more found).
TEST_F(JobsTest, AKitDoneStartsTheGameOnlyOnTheWayToPlayWithItsFilesReady) {
    // The field files is what the fresh status lookup answers, and both_found decides whether the
    // expansion has a folder. The expected list started stays empty when no start may happen.
    struct Case {
        const char* name;
        std::int32_t game;
        bool play_after;
        tolvek::FilesState files;
        bool both_found;
        Lines started;
    };
    using tolvek::FilesState;
    // Game 2 is started through play_kv1 and game 3 through play_catalog_game, so the recorders
    // show the route as well as the fact. The last two rows differ only in the expansion's folder,
    // which alone stops the first game's start.
    const Case cases[] = {
        {"files ready, not on the way to play", 3, false, FilesState::ready, true, {}},
        {"on the way to play, files ready", 3, true, FilesState::ready, true, {"game 3"}},
        {"on the way to play, files incomplete", 3, true, FilesState::incomplete, true, {}},
        {"the first game, all found", 2, true, FilesState::ready, true, {"first game"}},
        {"the first game, the expansion not found", 2, true, FilesState::ready, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines started, asked;
        action_steps().play_catalog_game = [&](Launcher&, std::int32_t g, bool skip) {
            // The start after a kit must skip the files check. Without the flag a game whose files
            // still carry a note would be sent back to the files screen, as the test before this
            // one shows.
            EXPECT_TRUE(skip);
            started.push_back("game " + std::to_string(g));
        };
        action_steps().play_kv1 = [&](Launcher&) { started.push_back("first game"); };
        // The replacement answers at once and writes the status before it returns, so a start
        // decided right after the lookup sees this case's files state and not one left by an
        // earlier case.
        launcher_steps().start_status_lookup = [&](Launcher& x, std::int32_t g) {
            // Asked here and now on the way to play: the start waits for the answer.
            asked.push_back(std::to_string(g) + (x.status_in_background ? " background" : " here"));
            x.status_ok[static_cast<std::size_t>(g)] = true;
            x.status[static_cast<std::size_t>(g)].files_state = c.files;
        };
        // Set to true in each case so that a change can be seen: on the way to play, the lookup
        // must run with it false, and afterwards it must be true again, or later lookups would
        // hold the window.
        l->status_in_background = true;
        l->kit_game = c.game;
        l->kit_play_after = c.play_after;
        l->korv3_install_known = true;
        l->korv3_install_folder = "/games/kv3";
        // An empty folder stands for an expansion that was not found. Korvash 3 itself is known in
        // each case, so it is never the reason for a missing start.
        l->vr_folder = c.both_found ? "/games/vr" : "";
        l->screen = screen_find;
        action_steps().kit_install_done(*l, "Installed.");
        EXPECT_EQ(started, c.started);
        // Exactly one lookup is expected per case, also in the cases that start nothing, since the
        // kit may have changed what the status says.
        EXPECT_EQ(asked, Lines{std::to_string(c.game) + (c.play_after ? " here" : " background")});
        EXPECT_TRUE(l->status_in_background);
        EXPECT_EQ(l->message, "Installed.");
        EXPECT_TRUE(l->message_good);
        EXPECT_EQ(l->screen, screen_main);
    }
}

// The list holds the program itself first, then its folder arguments, then --no-launcher, and last
// the extra arguments from the launcher's own start. The two forms differ only in how the folders
// are passed.
TEST_F(JobsTest, TheFirstGamesArguments) {
    l->kv1_program = "/games/kv1/remake";
    l->vr_folder = "/games/vr";
    l->korv3_install_known = true;
    l->korv3_install_folder = "/games/kv3";
    // The empty value after --kv1-game has to stay as an argument of its own: dropped, it would
    // leave --no-launcher standing where that folder's value belongs.
    l->other_args = {"--extra"};
    // Not answering setup requests: the six folder arguments, an empty one kept.
    EXPECT_EQ(first_game_args(*l), (Lines{"/games/kv1/remake", "--install", "/games/vr", "--kv3-install",
                                          "/games/kv3", "--kv1-game", "", "--no-launcher", "--extra"}));
    // Answering them: the "--with" pairs instead.
    l->status_ok[2] = true;
    l->status[2].setup = 1;
    const Lines with = first_game_args(*l);
    // An assertion rather than an expectation, because the unsigned size() - 2 below needs at
    // least two elements to stay in range.
    ASSERT_GE(with.size(), 3u);
    EXPECT_EQ(with.front(), "/games/kv1/remake");
    EXPECT_EQ(with[with.size() - 2], "--no-launcher");
    EXPECT_EQ(with.back(), "--extra");
    for (const char* folder_arg : {"--install", "--kv3-install", "--kv1-game"})
        EXPECT_EQ(std::find(with.begin(), with.end(), folder_arg), with.end()) << folder_arg;
    // Steps over pairs from just after the program and stops before the last two arguments. With
    // two pairs the list has 7 elements, so i is 1 and then 3, and at 5 the condition 7 < 7 ends
    // the loop.
    for (std::size_t i = 1; i + 2 < with.size(); i += 2) {
        EXPECT_EQ(with[i], "--with");
        // Each "--with" is followed by a single argument that holds both a name and its value, so
        // an equals sign must be in it.
        EXPECT_NE(with[i + 1].find('='), std::string::npos) << with[i + 1];
    }
}

// A first game that exits with an error goes through the same wording as the catalog games, but
// with its own title, and it must receive exactly the arguments that first_game_args gives.
TEST_F(JobsTest, TheFirstGameEndsWithItsLine) {
    l->kv1_program = fake_program(dir / "bin", "remake");
    l->kv1_known = true;
    l->kv1_data_folder = (dir / "kv1").string();
    const fs::path args = dir / "args.txt";
    kv3test::ScopedEnv args_env("KV3FAKE_ARGS", args.c_str());
    kv3test::ScopedEnv code("KV3FAKE_EXIT", "3");
    sync_child_env();
    Printed out;
    launcher_steps().activate(*l, 4);
    const std::string text = out.take();
    EXPECT_EQ(l->message, "Korvash 1 closed with an error (3): see its log.");
    EXPECT_FALSE(l->message_good);
    EXPECT_TRUE(has_line(text, "kv3: launcher: Korvash 1 started")) << text;
    EXPECT_TRUE(has_line(text, "kv3: launcher: Korvash 1 exited (3)")) << text;
    std::string expected;
    // Begins at 1 because the fake program writes what follows its own name, one argument to a
    // line. An empty argument becomes an empty line, so a dropped one would show as a difference.
    for (std::size_t i = 1; i < first_game_args(*l).size(); ++i) expected += first_game_args(*l)[i] + "\n";
    EXPECT_EQ(kv3test::read_file(args), expected);
}
#endif

// No program is started here, so the test needs no kv3fake and stands outside the #ifdef. Unlike
// the test above, it sets no data folder, and the press ends in a sentence and a log line.
TEST_F(JobsTest, AFirstGameTooOldIsToldSo) {
    Printed out;
    l->kv1_known = true;
    launcher_steps().activate(*l, 4);
    const std::string text = out.take();
    EXPECT_TRUE(
        has_line(text, "kv3: launcher: Korvash 1 Remake (unknown) cannot be given its Korvash (1989): said"))
        << text;
    EXPECT_EQ(l->message,
              "This Korvash 1 Remake is older than the launcher: update it to set up your Korvash (1989).");
    EXPECT_FALSE(l->message_good);
}

// --- the expansion's copy ---

class ExpansionCopy : public JobsTest {
protected:
    // The base's setup comes first, since the lines after it use its l and dir. Only the parent
    // folder is made here, so each test decides what, if anything, stands at earlier() itself.
    void SetUp() override {
        JobsTest::SetUp();
        l->opts.vr_data_folder = (dir / "vrdata").string();
        fs::create_directories(earlier().parent_path());
    }
    fs::path earlier() const { return dir / "vrdata" / "install"; }
};

TEST_F(ExpansionCopy, TheLaunchersEarlierCopyGoesOnlyWhenItIsItsOwn) {
    const fs::path now = dir / "vr now";
    fs::create_directories(now);
    // Each shape spoils one condition for the removal. The folder must be a real one, its
    // kv3-install.txt must be a plain file, and it must not be the copy now being settled on.
    // Without any mark the folder is left without a word.
    enum Shape { own_copy, link_to_copy, mark_is_link, mark_is_folder, no_mark, settle_on_it };
    const struct {
        Shape shape;
        bool removed;
        std::string line;  // the log line's end, empty for none
    } cases[] = {
        {own_copy, true, "removed"},
        {link_to_copy, false, "left: it is a link"},
        {mark_is_link, false, "left: its kv3-install.txt is not a file"},
        {mark_is_folder, false, "left: its kv3-install.txt is not a file"},
        {no_mark, false, ""},
        {settle_on_it, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        // Each case starts from empty trees, because the shapes put different kinds of entries at
        // the same paths. remove_all deletes a link itself and does not go into the folder it
        // points to.
        fs::remove_all(dir / "vrdata");
        fs::remove_all(dir / "elsewhere");
        fs::create_directories(dir / "vrdata");
        // These files lie outside the launcher's folder and act as witnesses: a removal that
        // followed one of the links below would destroy them, and the reads at the end of the case
        // would show it.
        kv3test::write_file(dir / "elsewhere" / "keep" / "vr.exe", "the player's own");
        kv3test::write_file(dir / "elsewhere" / "kv3-install.txt", "a file elsewhere");
        switch (c.shape) {
            case link_to_copy:
                // The linked folder gets a mark of its own, so being a link is the only thing that
                // speaks against its removal.
                kv3test::write_file(dir / "elsewhere" / "keep" / "kv3-install.txt", "mark");
                fs::create_directory_symlink(dir / "elsewhere" / "keep", earlier());
                break;
            case mark_is_link:
                kv3test::write_file(earlier() / "vr.exe", "copy");
                fs::create_symlink(dir / "elsewhere" / "kv3-install.txt", earlier() / "kv3-install.txt");
                break;
            case mark_is_folder:
                fs::create_directories(earlier() / "kv3-install.txt");
                kv3test::write_file(earlier() / "vr.exe", "copy");
                break;
            case no_mark:
                kv3test::write_file(earlier() / "vr.exe", "copy");
                break;
            // Covers own_copy and settle_on_it. Both have the same files on disk and differ only
            // in the target chosen below.
            default:
                kv3test::write_file(earlier() / "kv3-install.txt", "mark");
                kv3test::write_file(earlier() / "vr.exe", "copy");
                break;
        }
        l->vr_folder = earlier().string();
        // For settle_on_it the new choice is the earlier copy itself, which must survive: removing
        // it would delete the very folder the launcher is about to use.
        const std::string target = c.shape == settle_on_it ? earlier().string() : now.string();
        Printed out;
        action_steps().settle_expansion_copy(*l, target, "Using it.");
        const std::string text = out.take();
        const std::string line = "kv3: launcher: the earlier Varrow's Reach copy in " + earlier().string() +
                                 " is no longer used: ";
        // When no line is expected, even its common beginning must be absent, so a line with an
        // unforeseen ending fails too.
        if (c.line.empty())
            EXPECT_EQ(text.find(line), std::string::npos) << text;
        else
            EXPECT_TRUE(has_line(text, line + c.line)) << text;
        // symlink_status looks at the link and not at its target, so this tells whether the entry
        // in the launcher's folder is still there, even where it is a link.
        EXPECT_EQ(fs::exists(fs::symlink_status(earlier())), !c.removed);
        EXPECT_EQ(kv3test::read_file(dir / "elsewhere" / "keep" / "vr.exe"), "the player's own");
        EXPECT_EQ(kv3test::read_file(dir / "elsewhere" / "kv3-install.txt"), "a file elsewhere");
        // The new folder has to arrive in two places: in the running launcher and in the settings
        // key, from which a later start can read it.
        EXPECT_EQ(l->vr_folder, target);
        EXPECT_EQ(read_settings_key(l->opts.data_folder, "vr_install"), target);
        EXPECT_EQ(l->message, "Using it.");
        EXPECT_TRUE(l->message_good);
        EXPECT_EQ(l->screen, screen_main);
    }
}

// VARROW'S REACH pressed before its copy is known opens the find screen; the
// copy settled there goes back to the main screen and presses VARROW'S REACH
// again, which now plays it. A settle the player did not reach that way (or
// after BACK) only goes back to the main screen.
TEST_F(ExpansionCopy, ASettledCopyGoesOnWithTheExpansionsStart) {
    std::vector<std::string> plays;
    // Records the folder as it is at the moment of play, so the test also proves that the new copy
    // was stored before the expansion was started.
    action_steps().play_expansion = [&](Launcher& x) { plays.push_back(x.vr_folder); };
    l->opts.game_program[1] = (dir / "vr.exe").string();
    const fs::path copy = dir / "vr copy";
    fs::create_directories(copy);
    struct Case {
        const char* what;
        bool pressed;   // VARROW'S REACH pressed first
        bool backed;    // BACK taken from the screen the press opened, then the copy settled elsewhere
        bool plays;
    };
    for (const Case& c : {Case{"pressed, then settled", true, false, true},
                          Case{"settled unasked", false, false, false},
                          Case{"pressed, backed out, then settled", true, true, false}}) {
        SCOPED_TRACE(c.what);
        plays.clear();
        // The case before leaves a settled folder behind. With it still set, the press below would
        // play at once instead of opening the find screen.
        l->vr_folder.clear();
        l->vr_offered.clear();
        l->screen = screen_main;
        if (c.pressed) {
            launcher_steps().activate(*l, 2);
            EXPECT_EQ(l->screen, screen_find);
            EXPECT_TRUE(plays.empty());
        }
        // Leaving the screen has to forget the waiting press; otherwise a copy settled later for
        // another reason would start the game unasked.
        if (c.backed) {
            l->screen = screen_game;
            launcher_steps().activate(*l, 12);
        }
        Printed out;
        action_steps().settle_expansion_copy(*l, copy.string(), "Using it.");
        out.take();
        EXPECT_EQ(l->screen, screen_main);
        // The flag must be down after each settle, used or not, so that one press can lead to one
        // start at most.
        EXPECT_FALSE(l->press_expansion_again);
        EXPECT_EQ(plays, c.plays ? std::vector<std::string>{copy.string()} : std::vector<std::string>{});
    }
}

// The two lacks are joined into one sentence: "low-quality" is lower case after "No music," and
// upper case when it stands alone. With nothing lacking, the text ends after the folder with no
// full stop.
TEST_F(ExpansionCopy, TheWordsSayWhatTheCopyLacks) {
    const struct {
        bool no_music, low_sounds;
        std::string words;
    } cases[] = {
        {true, true, "Using Varrow's Reach at /vr. No music, low-quality sounds."},
        {true, false, "Using Varrow's Reach at /vr. No music."},
        {false, true, "Using Varrow's Reach at /vr. Low-quality sounds."},
        {false, false, "Using Varrow's Reach at /vr"},
    };
    l->vr_folder = "/vr";
    for (const auto& c : cases) {
        l->vr_music_lacking = c.no_music;
        l->vr_sounds_lacking = c.low_sounds;
        EXPECT_EQ(action_steps().expansion_quality_words(*l), c.words);
    }
}

// --- the menu sounds ---

TEST_F(JobsTest, TheMenuSoundsLoadOnceFromTheArtFolder) {
    const std::string wave = kv3test::synthetic::wave_bytes(22050, 16, 1, std::string(2000, '\0'));
    const fs::path art = dir / "art";
    // Only one of the two files exists at the first load. It must still open and be counted as 1
    // of 2, while the missing one leaves a null stream and does not spoil the other.
    kv3test::write_file(art / "click.wav", wave);
    {
        Printed out;
        load_menu_sounds(*l, art.string());
        const std::string text = out.take();
        EXPECT_TRUE(has_line(text, "kv3: launcher: the menu's sounds from " + art.string() + " (1 of 2)"))
            << text;
        EXPECT_EQ(l->sounds.hover, nullptr);
        ASSERT_NE(l->sounds.click, nullptr);
        EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(l->sounds.click), 1.0f);
    }
    // Tried once: a second rebuild does not look again, even with both files there.
    kv3test::write_file(art / "hover.wav", wave);
    Printed out;
    load_menu_sounds(*l, art.string());
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(l->sounds.hover, nullptr);

    // Muted with an empty value: both open at gain 0.
    kv3test::ScopedEnv muted("KV3_LAUNCHER_MUTE", "");
    // A new Launcher is needed because l has already used its one try. Muted sounds are still
    // loaded and counted as 2 of 2; only their gain differs.
    Launcher other(opts);
    Printed again;
    load_menu_sounds(other, art.string());
    EXPECT_TRUE(
        has_line(again.take(), "kv3: launcher: the menu's sounds from " + art.string() + " (2 of 2)"));
    ASSERT_NE(other.sounds.hover, nullptr);
    ASSERT_NE(other.sounds.click, nullptr);
    EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(other.sounds.hover), 0.0f);
    EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(other.sounds.click), 0.0f);
}

}  // namespace
}  // namespace sdlfe::jobs_test
