// The served jobs, the kit's look and install through kv3fake, and the rule
// that a starter never replaces a running job.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_games/jobs.h"
#include "sdlfe/launcher_installs/bridge.h"
#include "testing/testing.h"
#include "upgrades/update/run_games.h"

namespace fs = std::filesystem;
using tolvek::SetupMessage;
namespace own = sdlfe::own;
using sdlfe::Work;

namespace {

// Runs the setup jobs and the launcher's job starters, with KV3FAKE standing as the other program
// and environment variables scripting what it says. A test writes the lines the fake will answer
// with, runs a job, and then checks the Result, the SetupMessage and the arguments the fake wrote
// down. The first two tests call the job functions directly. The later ones build a Launcher and
// go through the shared step tables, so they reset those tables before filling them and again at
// the end.
struct Jobs : ::testing::Test {
    // Must stay the first member: the guards below build their paths from it, and members are
    // initialised in the order they are declared. It is also destroyed last.
    kv3test::TempDir tmp;
    kv3test::ScopedEnv home{"HOME", tmp.path().c_str()};
    kv3test::ScopedEnv xdg{"XDG_DATA_HOME", (tmp / "xdg").c_str()};
    // The tests set this and KV3FAKE_WAIT later with plain setenv and never unset them; the guards
    // hold both variables for the length of a test.
    kv3test::ScopedEnv setup{"KV3FAKE_SETUP", nullptr};
    kv3test::ScopedEnv wait{"KV3FAKE_WAIT", nullptr};
    kv3test::ScopedEnv args_file{"KV3FAKE_ARGS", (tmp / "args").c_str()};
    std::vector<own::Progress> seen;

    // Call it before the job starts, since the fake reads its script from the environment it is
    // started with. A second call replaces the script for the next run.
    void lines(const std::string& text) {
        kv3test::write_file(tmp / "lines", text);
        setenv("KV3FAKE_SETUP", (tmp / "lines").c_str(), 1);
    }
    // Keeps each progress in seen and returns true, so no job is asked to stop this way. It
    // captures the fixture, which must outlive the job.
    Work::Report report() {
        return [this](const own::Progress& p) {
            seen.push_back(p);
            return true;
        };
    }
    // One argument per line, for the latest run only: a look after a search leaves just the look's
    // arguments.
    std::string args() { return kv3test::read_file(tmp / "args"); }
};

// Not done, like a progress line, but it names a copy. Its stage is unlike the one in kProgress,
// so a leak into the progress would show.
const char* kCopy = R"({"done": false, "copy": "/games/old", "stage": "Found"})";
const char* kProgress = R"({"done": false, "at": 500000, "stage": "Looking", "message": "disc"})";

}  // namespace

// The words are the message only when they are asked for and the look went well. With ok false the
// summary is used even though the words were asked for.
TEST_F(Jobs, ServedJobWordsAfterAGoodLookSummaryOtherwise) {
    struct Case {
        const char* answer;
        // Handed to served_job as its choice between words and summary; the first two rows differ
        // in nothing else but the expected message.
        bool words;
        bool ok;
        std::string message;
    };
    const Case cases[] = {
        {R"({"done": true, "ok": true, "words": "A full copy.", "summary": "Done.", "where": "/w"})", true,
         true, "A full copy."},
        {R"({"done": true, "ok": true, "words": "A full copy.", "summary": "Done.", "where": "/w"})", false,
         true, "Done."},
        {R"({"done": true, "ok": false, "words": "A full copy.", "summary": "No game here.", "where": "/w"})",
         true, false, "No game here."},
    };
    for (const Case& c : cases) {
        lines(std::string(kProgress) + "\n" + kCopy + "\n" + c.answer + "\n");
        seen.clear();
        // A new message for each row, so that where cannot be left over from the row before.
        auto answer = std::make_shared<SetupMessage>();
        const own::Result r = sdlfe::served_job(KV3FAKE, {"--look", "/cd"}, answer, c.words, report());
        EXPECT_EQ(r.ok, c.ok) << c.answer;
        EXPECT_EQ(r.message, c.message) << c.answer;
        // The job's path is taken from the answer's where, on failure too.
        EXPECT_EQ(r.path, "/w");
        EXPECT_EQ(answer->where, "/w");
        // The copy line never reaches the work screen through on_message.
        for (const own::Progress& p : seen) EXPECT_NE(p.stage, "Found");
        bool progress_seen = false;
        // The line's message arrives as the progress detail. One match among the reports is
        // enough, so the count of reports is left open.
        for (const own::Progress& p : seen) progress_seen |= p.stage == "Looking" && p.detail == "disc";
        EXPECT_TRUE(progress_seen);
    }
}

// With an empty source the job runs the program twice, and the path found by the search becomes
// the argument of the look.
TEST_F(Jobs, KitLookSearchesWhenThereIsNoSourceThenLooks) {
    // Both runs read this same script: the search takes /found/src from it, and the look takes the
    // words.
    lines(R"({"done": true, "ok": true, "path": "/found/src", "words": "Your copy."})"
          "\n");
    auto answer = std::make_shared<SetupMessage>();
    const own::Result r = sdlfe::kit_look_job(KV3FAKE, "", answer, report());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Your copy.");
    EXPECT_EQ(args(), "--setup\n--look\n/found/src\n");  // the search ran before, the look last
    EXPECT_EQ(answer->where, "/found/src");              // not in place: the source is where it is

    // A search that finds nothing looks at nothing.
    lines(R"({"done": true, "ok": true, "summary": "No copy was found."})"
          "\n");
    // The program says ok but gives no path, and the job turns that into a failure. The arguments
    // still show the search, so no look followed it.
    const own::Result none = sdlfe::kit_look_job(KV3FAKE, "", answer, report());
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.message, "No copy was found.");
    EXPECT_EQ(args(), "--setup\n--search\n");

    // A look whose answer names no path: the source is its path.
    lines(R"({"done": true, "ok": true, "words": "Fine.", "in_place": true, "where": "/inst"})"
          "\n");
    const own::Result given = sdlfe::kit_look_job(KV3FAKE, "/my/disc", answer, report());
    EXPECT_TRUE(given.ok);
    EXPECT_EQ(answer->path, "/my/disc");
    // With in_place true the answer's own where is kept. In the first look, without it, where
    // became the source.
    EXPECT_EQ(answer->where, "/inst");
    EXPECT_EQ(args(), "--setup\n--look\n/my/disc\n");

    // A failed look gives its summary.
    lines(R"({"done": true, "ok": false, "summary": "That is not a game."})"
          "\n");
    const own::Result bad = sdlfe::kit_look_job(KV3FAKE, "/my/disc", answer, report());
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message, "That is not a game.");
}

TEST_F(Jobs, ServedWorkPassesWriteDirAndNeverReplacesARunningJob) {
    // The tables are shared by the whole process, so what an earlier test put there goes first; a
    // reset after use_launcher_games would undo it.
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
    // An empty step, so the launcher needs no real screen here.
    sdlfe::launcher_steps().build_screen = [](sdlfe::Launcher&) {};
    sdlfe::use_launcher_games();
    sdlfe::LauncherOptions opts;
    opts.data_folder = (tmp / "data").string();
    opts.sounds = false;
    fs::create_directories(tmp / "data");
    opts.game_program[0] = KV3FAKE;
    auto l = std::make_unique<sdlfe::Launcher>(opts);

    lines(std::string(kProgress) + "\n");
    // This keeps the first job running until it is cancelled, so the second starter is sure to
    // meet it without any sleep.
    setenv("KV3FAKE_WAIT", "1", 1);  // it waits for a cancel, and then answers
    sdlfe::ActionSteps& a = sdlfe::action_steps();
    a.served_work(*l, static_cast<std::int32_t>(sdlfe::WorkKind::add_disc), "ADDING FROM YOUR DISC",
                  {"--add", "/cd"}, -1);
    ASSERT_TRUE(l->work);
    EXPECT_TRUE(l->served_running);
    // Kept only to compare addresses; the launcher still owns the job.
    const sdlfe::Work* running = l->work.get();
    // A second starter while it runs starts nothing and says so.
    a.served_work(*l, static_cast<std::int32_t>(sdlfe::WorkKind::look), "LOOKING AT YOUR GAME",
                  {"--look", "/x"}, -1);
    EXPECT_EQ(l->work.get(), running);
    // The refusal names the title of the running job, not that of the refused one.
    EXPECT_EQ(l->message, "Wait until ADDING FROM YOUR DISC has ended.");
    EXPECT_FALSE(l->message_good);

    // CANCEL reaches the program as its one "cancel" line; it answers that it stopped.
    l->work->ask_stop();
    // No polling comes before this, so the test counts on take_result to wait for the program's
    // answer.
    const own::Result r = l->work->take_result();
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.message, "Stopped here.");
    EXPECT_TRUE(l->served_message->cancelled);
    // The caller gave only --add and /cd; --setup goes in front and the data folder behind. The
    // refused look left no trace here, as it never ran the program.
    EXPECT_EQ(args(), "--setup\n--add\n/cd\n--write-dir\n" + opts.data_folder + "\n");
    // The launcher goes while its steps are still in place; the tables are emptied after it.
    l.reset();
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
}

TEST_F(Jobs, AddFromDiscServedEndsWithItsAnswerOnTheMessageLine) {
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
    sdlfe::use_launcher_actions();
    sdlfe::use_launcher_games();
    sdlfe::launcher_steps().build_screen = [](sdlfe::Launcher&) {};
    sdlfe::LauncherOptions opts;
    opts.data_folder = (tmp / "data").string();
    opts.sounds = false;
    fs::create_directories(tmp / "data");
    opts.game_program[0] = KV3FAKE;
    auto l = std::make_unique<sdlfe::Launcher>(opts);
    lines(std::string(kProgress) + "\n" +
          R"({"done": true, "ok": true, "summary": "The movies and the music were added."})" + "\n");
    sdlfe::action_steps().served_work(*l, static_cast<std::int32_t>(sdlfe::WorkKind::add_disc),
                                      "ADDING FROM YOUR DISC", {"--add", "/media/cd"}, -1);
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->work->title(), "ADDING FROM YOUR DISC");
    while (!l->work->done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The result reaches the message line only here. This step also lets go of the job and clears
    // served_running, so another can start.
    sdlfe::launcher_steps().finish_work(*l);
    EXPECT_FALSE(l->work);
    EXPECT_FALSE(l->served_running);
    EXPECT_EQ(l->message, "The movies and the music were added.");
    EXPECT_TRUE(l->message_good);
    l.reset();
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
}

TEST_F(Jobs, AddFromDiscThroughTheBridgeWhenTheProgramServesNoSetup) {
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
    sdlfe::use_launcher_actions();
    sdlfe::use_launcher_games();
    sdlfe::launcher_steps().build_screen = [](sdlfe::Launcher&) {};
    // Filled while the job runs and read only after finish_work, so it needs no lock.
    std::vector<std::string> got;
    // The game's step, scripted: it reports once and adds two tracks.
    sdlfe::kv3setup::set_disc_steps(
        [&](const std::string& source, const std::string& video, const std::string& music,
            const korv3::setup::ProgressFn& progress) {
            got = {source, video, music};
            korv3::setup::Progress p;
            p.label = "Adding the music";
            p.fraction = 0.5;
            progress(p);
            korv3::setup::Result r;
            r.ok = true;
            r.tracks = 2;
            r.message = "2 music tracks were added.";
            return r;
        },
        nullptr);
    sdlfe::LauncherOptions opts;
    opts.data_folder = (tmp / "data").string();
    opts.sounds = false;
    fs::create_directories(tmp / "data");
    auto l = std::make_unique<sdlfe::Launcher>(opts);
    // Only the music is lacking, so the step gets a music folder and an empty video folder.
    l->korv3_music_lacking = true;
    sdlfe::add_disc(*l, "/media/cd");
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->work->title(), "ADDING FROM YOUR DISC");
    // The job runs through the scripted step, so no serving program is marked as running.
    EXPECT_FALSE(l->served_running);
    while (!l->work->done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The last progress can still be read after the job is done, but not after finish_work, which
    // drops the job.
    EXPECT_EQ(l->work->progress().stage, "Adding the music");
    sdlfe::launcher_steps().finish_work(*l);
    // An assert, because the lines below index into got.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "/media/cd");
    EXPECT_TRUE(got[1].empty());  // the movies are not lacking
    EXPECT_EQ(fs::path(got[2]).filename(), "music");
    // Finding the text at position 0 tests only how the message starts; more may follow it.
    EXPECT_EQ(l->message.rfind("2 music tracks were added.", 0), 0u) << l->message;
    // The scripted step holds a reference to got, so it must be taken out before got goes out of
    // scope.
    sdlfe::kv3setup::set_disc_steps(nullptr, nullptr);
    l.reset();
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
}

TEST_F(Jobs, KitInstallAsksTheOtherGamesProgramWithoutOurGameArguments) {
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
    sdlfe::use_launcher_games();
    sdlfe::launcher_steps().build_screen = [](sdlfe::Launcher&) {};
    sdlfe::LauncherOptions opts;
    opts.data_folder = (tmp / "data").string();
    opts.sounds = false;
    fs::create_directories(tmp / "data");
    // The same index as kit_game below: the install asks the program of the chosen game.
    opts.game_program[2] = KV3FAKE;
    auto l = std::make_unique<sdlfe::Launcher>(opts);
    l->kit_game = 2;
    // Without the look's answer nothing starts.
    sdlfe::action_steps().kit_install(*l);
    EXPECT_FALSE(l->work);

    l->kit_look_result = std::make_shared<SetupMessage>();
    // The look's where becomes the argument of --install, and kit_target_folder that of --folder.
    l->kit_look_result->where = "/src";
    l->kit_target_folder = "/chosen";
    lines(std::string(kProgress) + "\n" + R"({"done": true, "ok": true, "summary": "Installed it."})" + "\n");
    sdlfe::action_steps().kit_install(*l);
    ASSERT_TRUE(l->work);
    std::string title = std::string("INSTALLING ") + upgrades::update::catalog_game(2).name;
    // The cast matters: toupper is undefined for a negative char other than EOF, which a name
    // outside ASCII could give.
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(l->work->title(), title);
    EXPECT_EQ(l->work->kind, sdlfe::WorkKind::kit_install);
    const own::Result r = l->work->take_result();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Installed it.");
    // No --write-dir here, unlike the served work for game 0: the other game gets only its source
    // and its folder.
    EXPECT_EQ(args(), "--setup\n--install\n/src\n--folder\n/chosen\n");
    l.reset();
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
}

TEST_F(Jobs, AddFromMyDiscPickedRunsTheServingProgramAndShowsItsAnswer) {
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
    sdlfe::use_launcher_actions();
    sdlfe::use_launcher_games();
    sdlfe::launcher_steps().build_screen = [](sdlfe::Launcher&) {};
    sdlfe::LauncherOptions opts;
    opts.data_folder = (tmp / "data").string();
    opts.sounds = false;
    fs::create_directories(tmp / "data");
    opts.game_program[0] = KV3FAKE;
    auto l = std::make_unique<sdlfe::Launcher>(opts);
    // Korvash 3's program said it serves its own setup.
    l->status_ok[0] = true;
    l->status_done[0] = true;
    l->status[0].setup = 1;
    lines(std::string(kProgress) + "\n" +
          R"({"done": true, "ok": true, "summary": "The movies were added from your disc."})" + "\n");

    // No drive holds a disc: ADD FROM MY DISC asks for a pick, and the pick starts the job.
    sdlfe::launcher_steps().activate(*l, 20);
    EXPECT_FALSE(l->work);
    // The same 20 as in activate ties the pick to the entry that asked for it. The file is never
    // created; only its path is passed on.
    sdlfe::launcher_steps().picked(*l, 20, (tmp / "disc.cue").string());
    ASSERT_TRUE(l->work);
    EXPECT_EQ(l->work->title(), "ADDING FROM YOUR DISC");
    EXPECT_TRUE(l->served_running);
    while (!l->work->done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sdlfe::launcher_steps().finish_work(*l);
    EXPECT_EQ(l->message, "The movies were added from your disc.");
    EXPECT_TRUE(l->message_good);
    const std::string a = args();
    // The start and the end of the arguments are checked apart, which leaves the folder part of
    // the picked path open.
    EXPECT_EQ(a.rfind("--setup\n--add\n", 0), 0u) << a;
    EXPECT_NE(a.find("disc.cue\n--write-dir\n" + opts.data_folder + "\n"), std::string::npos) << a;
    l.reset();
    sdlfe::reset_launcher_steps();
    sdlfe::reset_action_steps();
}
