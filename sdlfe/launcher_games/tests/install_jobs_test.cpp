// The install starters on a window-less launcher: their titles and refusals,
// where each install goes, the queue, the finished install taken in, the
// scripted answers of the place question, and the scripted keyboard moves.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_games/game_installs.h"
#include "sdlfe/launcher_games/jobs.h"
#include "sdlfe/launcher_games/tests/zip_writer.h"
#include "testing/testing.h"
#include "upgrades/update/game_check.h"

namespace fs = std::filesystem;
using sdlfe::Launcher;

namespace {

// Starts installs on a Launcher that has no window and reads the outcome from its fields. A test
// sets up the state a player would have reached, calls a starter, and then calls ended() to take
// the job's result and drop the job, because the starters do nothing while l->work is set.
// Releases from offered() have a tag but no files, so their jobs fail at once without a download;
// the picked-file test runs a real install. The step tables are global, so they are reset before
// the launcher is made and again after it is gone.
class InstallJobs : public ::testing::Test {
protected:
    void SetUp() override {
        sdlfe::reset_launcher_steps();
        sdlfe::reset_action_steps();
        // Screens are never laid out here; the navigation test adds its own buttons by hand.
        sdlfe::launcher_steps().build_screen = [](Launcher&) {};
        sdlfe::use_launcher_games();
        fs::create_directories(tmp / "data");
        sdlfe::LauncherOptions opts;
        opts.data_folder = (tmp / "data").string();
        opts.sounds = false;
        l = std::make_unique<Launcher>(opts);
        // This folder is not created here: an install has to make it, along with its index file.
        l->games_folder = (tmp / "games").string();
    }
    void TearDown() override {
        // The launcher goes first, with any job it still holds, while the step tables and the
        // temporary folder are still in place.
        l.reset();
        sdlfe::reset_launcher_steps();
        sdlfe::reset_action_steps();
    }
    // A release lookup that found a release (without a file: the job ends at once).
    void offered(std::int32_t g, const std::string& tag = "v1.2.3") {
        // State 3 is what lets a starter go ahead; the first test shows that state 2 starts
        // nothing. The assets stay empty, which is what makes the job fail early.
        l->update_state[static_cast<std::size_t>(g)].state = 3;
        l->update_state[static_cast<std::size_t>(g)].release.tag = tag;
    }
    // Needs a job in l->work, since it is used without a check. Dropping the job afterwards is
    // what allows the next starter to run.
    sdlfe::own::Result ended() {
        const sdlfe::own::Result r = l->work->take_result();
        l->work.reset();
        return r;
    }
    // The launcher's own copy of Korvash 3 in a games folder, at a tag.
    std::string installed_in(const fs::path& folder, const std::string& tag) {
        // The index file marks the folder as the launcher's own. The program is just "MZ" with no
        // version in it, so a tag reported later can come only from the record.
        kv3test::write_file(folder / "virirod-games.txt", "# index\n");
        kv3test::write_file(folder / "kv3" / "kv3.exe", "MZ");
        kv3test::write_file(folder / "kv3" / "virirod-game.txt",
                            upgrades::update::install_record_text({"kv3", tag, "k.zip", "", "github"}));
        return (folder / "kv3" / "kv3.exe").string();
    }

    kv3test::TempDir tmp;
    // Downloads go below TMPDIR, so this keeps them inside the test's own folder. tmp is declared
    // first because the later members use its path.
    kv3test::ScopedEnv tmpdir{"TMPDIR", tmp.path().c_str()};
    // Both scripted answers start out absent, so a value from the outer environment cannot answer
    // the place question.
    kv3test::ScopedEnv game_install{"KV3_LAUNCHER_GAME_INSTALL", nullptr};
    kv3test::ScopedEnv install_to{"KV3_LAUNCHER_INSTALL_TO", nullptr};
    std::unique_ptr<Launcher> l;
};

// Covers both titles with the failure each job reports, then the presses that must leave the
// launcher as it was.
TEST_F(InstallJobs, TitlesAndTheStartsThatDoNothing) {
    offered(0);
    offered(1);
    // A known program path turns the title into UPDATING; game 0 has none and gets DOWNLOADING.
    // The path need not exist on disk.
    l->opts.game_program[1] = "/games/vr/kv3vr.exe";
    struct Case {
        std::int32_t game;
        std::string title;
    };
    for (const Case& c : {Case{0, "DOWNLOADING KORVASH 3"}, Case{1, "UPDATING VARROW'S REACH"}}) {
        sdlfe::install_game_now(*l, c.game);
        ASSERT_TRUE(l->work) << c.title;
        EXPECT_EQ(l->work->title(), c.title);
        EXPECT_EQ(l->work->kind, sdlfe::WorkKind::install_game);
        EXPECT_EQ(l->installing_game, c.game);
        const sdlfe::own::Result r = ended();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "This release of " + std::string(upgrades::update::catalog_game(c.game).name) +
                                 " has no file for this computer.");
        // The shared record holds the same failure.
        ASSERT_TRUE(l->install_done);
        EXPECT_EQ(l->install_done->message, r.message);
        EXPECT_EQ(l->install_done->game, c.game);
    }
    // A press while a job runs, a game without a release for this computer, and no such game: nothing.
    sdlfe::install_game_now(*l, 0);
    // The job's address is kept so the check can tell the same running job from a new one with an
    // equal title.
    sdlfe::Work* running = l->work.get();
    sdlfe::install_game_now(*l, 1);
    EXPECT_EQ(l->work.get(), running);
    ended();
    l->update_state[2].state = 2;
    // Game 2 has no release in state 2, and the other numbers name no game. A -1 cast to size_t,
    // as offered() casts, would be a huge index, so the range must be tested before any lookup.
    for (const std::int32_t g : {2, -1, 6, 10}) {
        sdlfe::install_game_now(*l, g);
        EXPECT_FALSE(l->work) << g;
    }
    // Not even the scripted yes installs a game without a release.
    kv3test::ScopedEnv yes("KV3_LAUNCHER_GAME_INSTALL", "1");
    sdlfe::launcher_steps().frame_scripts(*l, 7);
    EXPECT_FALSE(l->work);
}

// The place question wins when it was about this game, even with no folder picked: then the games
// folder is used, not the earlier choice. A question about another game is ignored and the earlier
// choice holds. With neither, the install goes to the games folder.
TEST_F(InstallJobs, EachInstallGoesWhereItsGameWasPut) {
    struct Case {
        const char* name;
        std::int32_t place_game;
        std::string place_folder;
        std::string chosen;  // the game's earlier choice
        std::string root;    // where the index appears
    };
    const std::string picked = (tmp / "picked").string(), earlier = (tmp / "earlier").string();
    const Case cases[] = {
        {"picked on the question", 0, picked, earlier, picked},
        {"the question without a pick", 0, "", earlier, l->games_folder},
        {"another game's question", 1, picked, earlier, earlier},
        {"no question and no choice", -1, "", "", l->games_folder},
    };
    for (const Case& c : cases) {
        // All three candidate folders are removed, so an index found afterwards was written by
        // this case's job.
        fs::remove_all(tmp / "picked");
        fs::remove_all(tmp / "earlier");
        fs::remove_all(tmp / "games");
        offered(0);
        l->place_game = c.place_game;
        l->place_folder = c.place_folder;
        l->game_folder[0] = c.chosen;
        sdlfe::install_game_now(*l, 0);
        ASSERT_TRUE(l->work) << c.name;
        ended();
        // The job fails for want of a file, but it writes the index into its root before that, so
        // the index shows which root was used.
        EXPECT_TRUE(fs::is_regular_file(fs::path(c.root) / "virirod-games.txt")) << c.name;
    }
}

TEST_F(InstallJobs, AQueueRunsOneInstallAtATimeThenTheHeldUpdate) {
    std::vector<std::int32_t> actions;
    // Presses are recorded instead of acted on, so opening the update screen shows up as a number
    // in the list.
    sdlfe::launcher_steps().activate = [&](Launcher&, std::int32_t a) { actions.push_back(a); };
    offered(0);
    offered(1);
    l->install_queue = {0, 1};
    l->update_after_queue = true;
    // An empty verdict is enough, because the check further down compares pointers and not
    // contents.
    l->latest_verdict = std::make_shared<upgrades::update::Verdict>();
    sdlfe::run_queued(*l);
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->installing_game, 0);
    // A game leaves the queue when its job starts, not when it ends.
    EXPECT_EQ(l->install_queue, std::vector<std::int32_t>{1});
    sdlfe::run_queued(*l);  // the first still runs: nothing
    EXPECT_EQ(l->installing_game, 0);
    ended();
    sdlfe::run_queued(*l);
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->installing_game, 1);
    EXPECT_TRUE(l->install_queue.empty());
    // An empty queue does not open the update screen by itself: this call started a job, so the
    // update is still held.
    EXPECT_TRUE(actions.empty());
    ended();
    // A queued game that starts no job is passed over; then the held update screen.
    l->install_queue = {2};
    // Game 2 was never offered, so no job starts and the same call carries on to the end of the
    // queue. There it presses action 80, shows the latest verdict and clears the flag, so the
    // update opens once.
    sdlfe::run_queued(*l);
    EXPECT_FALSE(l->work);
    EXPECT_EQ(actions, std::vector<std::int32_t>{80});
    EXPECT_EQ(l->verdict, l->latest_verdict);
    EXPECT_FALSE(l->update_after_queue);
}

// The Done passed in holds no tag or path, so the version and program must be read back from the
// install on disk. The steps below build on each other: each one starts from the launcher state
// the one before it left.
TEST_F(InstallJobs, AFinishedInstallIsTakenIn) {
    const std::string program = installed_in(tmp / "games", "v1.2.3");
    offered(0, "v1.2.3");
    l->installing_game = 0;
    sdlfe::games::Done done;
    done.ok = true;
    done.game = upgrades::update::kv3;
    testing::internal::CaptureStdout();
    sdlfe::took_game_install(*l, done);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("kv3: launcher: games: kv3 now v1.2.3 at " + program + "\n"), std::string::npos)
        << out;
    EXPECT_EQ(l->update_state[0].state, 4);  // the newest is installed
    EXPECT_EQ(sdlfe::game_program(*l, 0), program);
    // Kind 2 goes with a copy in a games folder; kind 1, set at the end of this test, is the
    // package's own copy.
    EXPECT_EQ(l->install_kind[0], 2);
    EXPECT_TRUE(l->in_games_folder[0]);
    EXPECT_EQ(l->game_record[0].tag, "v1.2.3");

    // An older tag than the newest keeps the release to install.
    installed_in(tmp / "games", "v1.2.0");
    // The call above moved the state to 4, so it is put back to 3 first. With v1.2.0 on disk and
    // v1.2.3 offered, it has to stay there.
    offered(0, "v1.2.3");
    sdlfe::took_game_install(*l, done);
    EXPECT_EQ(l->update_state[0].state, 3);

    // A package install forgets the folder chosen earlier, in kv3.cfg too.
    l->game_folder[0] = (tmp / "elsewhere").string();
    // The key is written first, so the empty value read below proves that it was cleared in the
    // file as well as in memory.
    sdlfe::write_settings_key(l->opts.data_folder, "games_kv3", l->game_folder[0]);
    // install_file_go leaves -1 here too. Such an install lands in the games folder, so an older
    // choice kept in place would point PLAY at the wrong copy.
    l->installing_game = -1;
    sdlfe::took_game_install(*l, done);
    EXPECT_EQ(l->game_folder[0], "");
    EXPECT_EQ(sdlfe::read_settings_key(l->opts.data_folder, "games_kv3"), "");
    EXPECT_TRUE(l->in_games_folder[0]);

    // The picked folder of the place question becomes the game's choice.
    const std::string picked = (tmp / "picked").string();
    installed_in(tmp / "picked", "v1.2.3");
    l->installing_game = 0;
    // The question's game matches the game being installed, which is what makes its folder the
    // lasting choice. It is set back to -1 afterwards, so a later install does not reuse this
    // answer.
    l->place_game = 0;
    l->place_folder = picked;
    sdlfe::took_game_install(*l, done);
    EXPECT_EQ(l->game_folder[0], picked);
    EXPECT_EQ(sdlfe::read_settings_key(l->opts.data_folder, "games_kv3"), picked);
    EXPECT_EQ(l->place_game, -1);
    EXPECT_EQ(sdlfe::game_program(*l, 0), (tmp / "picked" / "kv3" / "kv3.exe").string());

    // The package's own copy beside the launcher stays the one PLAY starts.
    l->install_kind[0] = 1;
    l->opts.game_program[0] = "/beside/kv3.exe";
    // The message is set by hand because the extra sentence is appended to whatever is already
    // there.
    l->message = "Korvash 3 1.2.3 is installed.";
    sdlfe::took_game_install(*l, done);
    EXPECT_EQ(
        l->message,
        "Korvash 3 1.2.3 is installed. This package's own copy beside the launcher is still the one PLAY "
        "starts.");
    EXPECT_EQ(sdlfe::game_program(*l, 0), "/beside/kv3.exe");
}

TEST_F(InstallJobs, ThePlaceQuestionsScriptedAnswersPickAndDownload) {
    sdlfe::use_launcher_actions();
    sdlfe::use_launcher_games();
    // Set again after the two calls above, so the empty builder stands whatever they put in that
    // step.
    sdlfe::launcher_steps().build_screen = [](Launcher&) {};
    offered(0);
    // Without the scripted yes the question waits for the player.
    sdlfe::confirm_game_install(*l, 0);
    EXPECT_EQ(l->question_kind, 7);
    EXPECT_EQ(l->screen, sdlfe::screen_confirm);
    EXPECT_FALSE(l->work);

    // A folder holding other files gets the game's own folder inside it, claimed before the install.
    kv3test::write_file(tmp / "mine" / "notes.txt", "x");
    kv3test::ScopedEnv yes("KV3_LAUNCHER_GAME_INSTALL", "kv3");
    kv3test::ScopedEnv to("KV3_LAUNCHER_INSTALL_TO", (tmp / "mine").c_str());
    sdlfe::confirm_game_install(*l, 0);
    // notes.txt makes the picked folder neither empty nor this game's, so the game's own folder
    // name is added to the path.
    const fs::path place = tmp / "mine" / "Korvash 3";
    EXPECT_EQ(l->place_folder, place.string());
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->work->title(), "DOWNLOADING KORVASH 3");
    ended();
    EXPECT_EQ(kv3test::read_file(place / "virirod-game-folder.txt").find("game=kv3\n") != std::string::npos,
              true);

    // Another game's folder is refused before anything starts.
    kv3test::write_file(tmp / "vr" / "notes.txt", "x");
    // The pick again resolves to the "Korvash 3" folder inside it, but that one is already claimed
    // by vr. The install stops there and no further folder is tried.
    kv3test::write_file(tmp / "vr" / "Korvash 3" / "virirod-game-folder.txt", "game=vr\n");
    kv3test::ScopedEnv to_vr("KV3_LAUNCHER_INSTALL_TO", (tmp / "vr").c_str());
    sdlfe::confirm_game_install(*l, 0);
    EXPECT_FALSE(l->work);
    EXPECT_EQ(l->message, "Nothing was installed: " + (tmp / "vr" / "Korvash 3").string() +
                              " is another game's folder: pick another.");
}

TEST_F(InstallJobs, APickedFileInstallsIntoTheGamesFolderWhateverWasChosen) {
    // Nothing without a picked file.
    sdlfe::install_file_go(*l);
    EXPECT_FALSE(l->work);

    // The game is recognised by the program inside the zip: kv3vr.exe makes it game 1. A chosen
    // folder is set for that same game, to show that it is not used.
    kv3test::write_file(tmp / "pick" / "g.zip", kv3test::zip_bytes({{"kv3vr.exe", "MZ"}, {"readme", "r"}}));
    l->file_check_path = (tmp / "pick" / "g.zip").string();
    l->game_folder[1] = (tmp / "chosen").string();
    // Leftovers from an earlier question and install. The start must turn them into 0 and -1.
    l->question_kind = 6;
    l->installing_game = 1;
    struct Case {
        const char* name;
        std::shared_ptr<sdlfe::games::FileCheck> check;
        std::string sha256;
    };
    auto matched = std::make_shared<sdlfe::games::FileCheck>();
    matched->state = 0;
    matched->sha256 = "0123abcd";
    for (const Case& c :
         {Case{"no check record", nullptr, ""}, Case{"a matching check", matched, "0123abcd"}}) {
        fs::remove_all(tmp / "games");
        l->file_check = c.check;
        sdlfe::install_file_go(*l);
        ASSERT_TRUE(l->work) << c.name;
        EXPECT_EQ(l->work->title(), "INSTALLING FROM A FILE") << c.name;
        EXPECT_EQ(l->work->kind, sdlfe::WorkKind::install_game) << c.name;
        EXPECT_EQ(l->installing_game, -1) << c.name;
        EXPECT_EQ(l->question_kind, 0) << c.name;
        // A press while it runs starts nothing.
        sdlfe::Work* running = l->work.get();
        sdlfe::install_file_go(*l);
        EXPECT_EQ(l->work.get(), running) << c.name;
        const sdlfe::own::Result r = ended();
        EXPECT_TRUE(r.ok) << c.name << ": " << r.message;
        EXPECT_EQ(r.message, "Varrow's Reach is installed from g.zip.") << c.name;
        EXPECT_EQ(l->install_done->game, upgrades::update::vr) << c.name;
        const std::string record = kv3test::read_file(tmp / "games" / "vr" / "virirod-game.txt");
        // The line breaks on both sides make this a whole-line match, so with no check record the
        // value must be empty: "sha256=" and nothing more.
        EXPECT_NE(record.find("\nsha256=" + c.sha256 + "\n"), std::string::npos) << c.name << record;
        EXPECT_FALSE(fs::exists(tmp / "chosen")) << c.name;
    }
}

TEST_F(InstallJobs, NavigationMovesTheFocusAndNamesIt) {
    std::vector<std::int32_t> pressed;
    sdlfe::launcher_steps().activate = [&](Launcher&, std::int32_t a) { pressed.push_back(a); };
    sdlfe::add_button(*l, 10, "go", "PLAY", "", true);
    // The log name replaces the label in the focus lines: "settings" is printed, not "SETTINGS".
    sdlfe::add_button(*l, 11, "go", "SETTINGS", "", true).log_name = "settings";
    sdlfe::add_button(*l, 12, "go", "QUIT", "", true);
    struct Case {
        const char* script;
        std::string lines;
        std::vector<std::int32_t> pressed;
    };
    // From no focus, next goes to the first button and prev wraps to the last. So
    // "next,next,press" focuses PLAY, then SETTINGS, and presses action 11; the press prints no
    // line of its own.
    const Case cases[] = {
        {"next,next,press", "kv3: launcher: focus PLAY\nkv3: launcher: focus settings\n", {11}},
        {"sideways", "", {}},  // no focus yet: a move of 0 names nothing
        {"next,sideways", "kv3: launcher: focus PLAY\nkv3: launcher: focus PLAY\n", {}},
        {"prev", "kv3: launcher: focus QUIT\n", {}},
    };
    for (const Case& c : cases) {
        // Each script starts with no focus, since the launcher is shared and the last script moved
        // it.
        l->focus = -1;
        pressed.clear();
        testing::internal::CaptureStdout();
        sdlfe::action_steps().focus_dialog(*l, c.script);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.lines) << c.script;
        EXPECT_EQ(pressed, c.pressed) << c.script;
    }
    testing::internal::CaptureStdout();
    // Without a script nothing moves and nothing is printed.
    sdlfe::action_steps().focus_dialog(*l, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
