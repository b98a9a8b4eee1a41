// The menu's background jobs on synthetic folders with records, a stand-in
// updater and a stand-in thread start; the start-up check's result; the reset
// of the settings with its backup.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "sdlfe/setup_menu/tests/menu_fixture.h"
#include "testing/testing.h"
#include "tolvek/kit/backup.h"
#include "tolvek/manifest/files_record.h"

namespace tolvek::sdl::test {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& text) {
    // The stream does not create folders, so the parents must exist first. Binary mode keeps the
    // bytes, and so their checksums, the same on each platform.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A folder of three files with a record of them, then one changed and one removed.
fs::path folder_with_record(const fs::path& root) {
    write_file(root / "a.txt", "alpha");
    write_file(root / "b.txt", "bravo");
    write_file(root / "sub/c.txt", "charlie");
    std::string error;
    // The record is made while the three files are whole and the changes follow. A check of this
    // folder must therefore find a.txt as installed, b.txt changed and sub/c.txt missing.
    EXPECT_TRUE(write_manifest(root.string(), {}, {}, &error)) << error;
    write_file(root / "b.txt", "bravo, changed");
    fs::remove(root / "sub/c.txt");
    return root;
}

// Offers two ways to control a job: hold its body and run it on the test's thread, or let a real
// thread run and join it before looking at the results.
class JobsTest : public MenuTest {
protected:
    // A thread start that keeps the body for the test to run on its own thread.
    void hold_threads() {
        // Answers true, so the menu believes the work has begun, but leaves the std::thread empty.
        // Such a thread cannot be joined, so finish_check() does not go with held threads.
        menu_steps().start_thread = [this](std::thread&, std::function<void()> body) {
            held.push_back(std::move(body));
            return true;
        };
    }
    void run_held() {
        // The list is moved out before the bodies run, so a body that starts new work adds to a
        // fresh list and not to the one being walked.
        auto bodies = std::move(held);
        held.clear();
        for (auto& body : bodies) body();
    }
    void finish_check() {
        // Needs a job whose real thread has not been joined yet. Joining it here makes the
        // following frame() certain to find the job finished, with no waiting or polling.
        ASSERT_TRUE(impl().check_job);
        impl().check_job->thread.join();
        // The thread is joined: hand the frame a joinable one again to take the result.
        impl().check_job->thread = std::thread([] {});
        menu->frame();
    }
    std::vector<std::function<void()>> held;
};

TEST_F(JobsTest, CheckWithoutFoldersFinishesAtOnceWithNoResults) {
    auto h = hooks();
    // With neither folder known there is nothing to visit. The job must still be created, run and
    // marked finished, or the page would wait for it without end.
    h.program_folder.clear();
    h.game_folder.clear();
    make(std::move(h));
    impl().start_check();
    EXPECT_TRUE(rec.logged("menu: checking the files"));
    // Focus goes to 51 for as long as a check runs and returns to 50 when its result is taken.
    EXPECT_EQ(impl().focus, 51);
    impl().check_job->thread.join();
    EXPECT_TRUE(impl().check_job->finished.load());
    EXPECT_TRUE(impl().check_job->results.empty());
}

TEST_F(JobsTest, CheckMyFilesFindsOneChangedAndOneMissingFile) {
    auto h = hooks();
    h.program_folder = folder_with_record(folder / "program").string();
    h.game_folder.clear();
    make(std::move(h));
    menu->open_game_files();
    // Goes in the way a player would, by page and button, where other tests call start_check()
    // directly.
    impl().activate(103);
    impl().activate(50);  // CHECK NOW on CHECK MY FILES
    ASSERT_TRUE(impl().check_job);
    // The same steps as finish_check(): join, put an empty thread in place, and let frame() take
    // the result.
    impl().check_job->thread.join();
    impl().check_job->thread = std::thread([] {});
    menu->frame();
    const auto& results = impl().check_job->results;
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].label, "The program");
    EXPECT_TRUE(results[0].files.has_record);
    EXPECT_EQ(results[0].files.as_installed, 1);
    EXPECT_EQ(results[0].files.changed, std::vector<std::string>{"b.txt"});
    EXPECT_EQ(results[0].files.missing, std::vector<std::string>{"sub/c.txt"});
    // This folder has a record to compare with, and the test gives no check_original_files hook.
    EXPECT_FALSE(results[0].own_check_run);
    EXPECT_EQ(impl().focus, 50);  // off CANCEL once the check is taken
    const auto counts = rec.index_of("menu: check: The program: 1 as installed, 1 changed, 1 missing");
    ASSERT_GE(counts, 0);
    // The details follow the counts line directly, changed files before missing ones, so their
    // places in the log are exact.
    EXPECT_EQ(rec.index_of("menu: check: changed: b.txt"), counts + 1);
    EXPECT_EQ(rec.index_of("menu: check: missing: sub/c.txt"), counts + 2);
}

TEST_F(JobsTest, ARunningCheckRedrawsItsPageAtMostEvery200Ms) {
    hold_threads();
    make();
    menu->open_game_files();
    impl().activate(103);
    impl().start_check();  // held: the job runs only as the test moves it
    rec.now = 5000;
    menu->frame();  // the page's first count: a redraw, and the 200 ms begin
    EXPECT_EQ(impl().check_redraw_ms, 5000u);
    const auto generation = rec.generation;
    {
        // `done` is shared with the worker under the job's mutex. The worker's body is held here,
        // but the test keeps to the same rule when it plays the worker.
        std::lock_guard lock(impl().check_job->mutex);
        impl().check_job->done = 7;
    }
    // 5199 is 199 ms after the redraw at 5000, so the new count has to wait; at 5200 the 200 ms
    // are over and exactly one redraw follows.
    rec.now = 5199;
    menu->frame();
    EXPECT_EQ(rec.generation, generation);
    rec.now = 5200;
    menu->frame();
    EXPECT_EQ(rec.generation, generation + 1);
    // The test stands in for the page's drawing. With the seen count equal to `done`, even 400 ms
    // more bring no redraw.
    impl().check_progress_seen = 7;  // what the page drew
    rec.now = 5600;
    menu->frame();
    EXPECT_EQ(rec.generation, generation + 1);  // no change, no redraw
    // Closing drops the unfinished job.
    menu->close();
    // The body in `held` is not run after this, since the job it was started for is gone.
    EXPECT_FALSE(impl().check_job);
}

TEST_F(JobsTest, CancelInTheFirstFolderStopsThere) {
    auto h = hooks();
    // Both folders exist, and the first one has a record. An empty list of results, or a second
    // entry, would show that the stop came at the wrong point.
    h.program_folder = folder_with_record(folder / "program").string();
    h.game_folder = (folder / "game").string();
    fs::create_directories(h.game_folder);
    bool own_check_ran = false;
    h.check_original_files = [&] {
        own_check_ran = true;
        return std::vector<std::string>{};
    };
    make(std::move(h));
    // The stop is asked before the worker's first file.
    impl().steps.start_thread = [this](std::thread& thread, std::function<void()> body) {
        // The job must already be in check_job when the thread is started. Setting the flag before
        // the thread exists makes the outcome the same in every run, however fast the worker is.
        impl().check_job->cancel = true;
        thread = std::thread(std::move(body));
        return true;
    };
    impl().start_check();
    impl().check_job->thread.join();
    EXPECT_TRUE(impl().check_job->finished.load());
    const auto& results = impl().check_job->results;
    // The folder in which the stop came is still reported, marked as cancelled. The game folder
    // after it gets no result, no own check and no record.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].label, "The program");
    EXPECT_TRUE(results[0].files.cancelled);
    EXPECT_FALSE(own_check_ran);
    EXPECT_FALSE(fs::exists(folder / "game" / kFilesRecordName));
}

TEST_F(JobsTest, ANewCheckStopsTheOldOneFirst) {
    auto h = hooks();
    h.program_folder.clear();
    h.game_folder = (folder / "game").string();
    write_file(folder / "game/x.dat", "x");
    // The worker can reach the hook before the test has stored the job's address, so the hook has
    // to wait through null as well as for the stop.
    std::atomic<GameMenu::Impl::CheckJob*> first{nullptr};
    std::atomic<int> calls{0};
    std::atomic<bool> saw_stop{false};
    std::atomic<bool> entered{false};
    h.check_original_files = [&] {
        // The counter tells the two jobs apart: the first call waits to be stopped, and the second
        // returns a problem that can be recognised in the results.
        if (calls++ == 0) {
            entered = true;
            // The first job's own check lasts until that job is asked to stop.
            while (first.load() == nullptr || !first.load()->cancel.load()) std::this_thread::yield();
            saw_stop = true;
            return std::vector<std::string>{};
        }
        return std::vector<std::string>{"the second check's problem"};
    };
    make(std::move(h));
    impl().start_check();
    first = impl().check_job.get();
    // Without this wait the second start could stop the first job before it reached its own check.
    // The second job would then make the first call and wait for a stop that is not meant for it.
    ASSERT_TRUE(kv3test::wait_until([&] { return entered.load(); }));
    impl().start_check();
    // Needs no waiting: start_check() comes back only after the old worker has been told to stop
    // and has left its hook.
    EXPECT_TRUE(saw_stop.load());
    impl().check_job->thread.join();
    // One result, from the second job alone; nothing of the stopped one is carried over.
    const auto& results = impl().check_job->results;
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].own_problems, std::vector<std::string>{"the second check's problem"});
    // The stopped job wrote no record even though its own check found nothing.
    EXPECT_FALSE(fs::exists(folder / "game" / kFilesRecordName));
}

TEST_F(JobsTest, TheGameFilesGetARecordOnlyWhenTheOwnCheckFindsNothing) {
    struct Case {
        std::vector<std::string> problems;
        bool written;
    };
    for (const Case& c : {Case{{}, true}, Case{{"a missing map"}, false}}) {
        rec = {};
        // Folders are made anew for each case, because a record written in the first would turn
        // the second into an ordinary comparison.
        fs::remove_all(folder / "game");
        fs::remove_all(folder / "program");
        write_file(folder / "game/x.dat", "x");
        write_file(folder / "program/kv3", "p");
        auto h = hooks();
        h.program_folder = (folder / "program").string();  // no record: no own check for it
        h.game_folder = (folder / "game").string();
        int own_checks = 0;
        h.check_original_files = [&] {
            ++own_checks;
            return c.problems;
        };
        make(std::move(h));
        impl().start_check();
        finish_check();
        const auto& results = impl().check_job->results;
        // The program comes first and the game files second. The own check belongs to the game
        // files alone, which is why it is counted once for two folders.
        ASSERT_EQ(results.size(), 2u);
        EXPECT_FALSE(results[0].own_check_run);
        EXPECT_TRUE(results[1].own_check_run);
        EXPECT_EQ(results[1].own_problems, c.problems);
        EXPECT_EQ(results[1].record_written, c.written);
        EXPECT_EQ(own_checks, 1);
        EXPECT_EQ(fs::exists(folder / "game" / kFilesRecordName), c.written);
        EXPECT_FALSE(fs::exists(folder / "program" / kFilesRecordName));
        // A record made now is told, with what it was made from.
        const std::string told =
            "The game files: there was no record of these files, so one was made from the files as they are "
            "now; "
            "later checks compare with them.";
        // Both ways are checked: the sentence must be there when a record was written and must not
        // be there when the own check found a problem.
        EXPECT_EQ(impl().status_text == told, c.written);
        EXPECT_EQ(rec.logged("menu: check: " + told), c.written);
        // The hook refers to c and own_checks in this round of the loop, so the menu has to go
        // before they do.
        menu.reset();
    }
}

TEST_F(JobsTest, AFailedRecordWriteIsSaidNotSilent) {
    auto h = hooks();
    h.program_folder.clear();
    h.game_folder = (folder / "game").string();
    write_file(folder / "game/x.dat", "x");
    // The record's temporary name is taken by a folder: the record cannot be written.
    fs::create_directories(folder / "game" / kFilesRecordPartName / "in-the-way");
    h.check_original_files = [] { return std::vector<std::string>{}; };
    make(std::move(h));
    impl().start_check();
    finish_check();
    const auto& results = impl().check_job->results;
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].record_written);
    EXPECT_FALSE(results[0].record_error.empty());
    EXPECT_EQ(impl().status_kind, 1);
    // Compares just the beginning, since the reason after the colon comes from the system and
    // differs between platforms.
    EXPECT_EQ(impl().status_text.rfind(
                  "The game files: there is no record of these files, and none could be made: ", 0),
              0u)
        << impl().status_text;
}

TEST_F(JobsTest, ARefusedThreadIsAMessageLineNotAThrow) {
    // False means that no thread was started; the job's body is dropped without being run.
    menu_steps().start_thread = [](std::thread&, std::function<void()>) { return false; };
    make();
    menu->open_game_files();
    impl().start_work(GameMenu::Impl::kCheckWork);
    // Work must fall back to none after a refusal, or later starts would be turned away as if
    // something were still running.
    EXPECT_EQ(impl().work, GameMenu::Impl::kNoWork);
    EXPECT_EQ(impl().status_kind, 1);
    EXPECT_EQ(impl().status_text,
              "Could not start the update check: the system gave it no thread. Try again in a moment.");
    EXPECT_TRUE(rec.logged("menu: the update check could not start: the system gave it no thread"));
    impl().start_check();
    // A job left behind without a thread would look like a check that never ends. Focus also
    // returns to 50, so the check can be tried again.
    EXPECT_FALSE(impl().check_job);
    EXPECT_EQ(impl().status_text,
              "Could not start the file check: the system gave it no thread. Try again in a moment.");
    EXPECT_EQ(impl().focus, 50);
    // Work can start again once threads come.
    impl().steps.start_thread = default_menu_steps().start_thread;
    // Real threads are back at this point, so the update check is replaced to keep the test off
    // the network.
    impl().steps.check_update = [](const UpdateSource&, std::string&, const KeepGoing&) {
        return UpdateCheck{};
    };
    impl().start_work(GameMenu::Impl::kCheckWork);
    EXPECT_EQ(impl().work, GameMenu::Impl::kCheckWork);
}

TEST_F(JobsTest, ASecondCheckNowOrUpdateNowWhileWorkRunsDoesNothing) {
    hold_threads();
    make();
    impl().steps.check_update = [](const UpdateSource&, std::string& log, const KeepGoing&) {
        log = "the log";
        UpdateCheck c;
        c.verdict = 1;
        c.message = "You have the newest version.";
        return c;
    };
    impl().start_work(GameMenu::Impl::kCheckWork);
    // While the first work is running, a second of the same kind and one of the other kind are
    // both ignored: one body, one log line, and no change to the progress.
    impl().start_work(GameMenu::Impl::kCheckWork);
    impl().start_work(GameMenu::Impl::kUpdateWork);
    EXPECT_EQ(held.size(), 1u);
    int lines = 0;
    // Each comparison adds 0 or 1, so the sum counts the starts that were announced, whichever
    // button they came from.
    for (const auto& line : rec.log)
        lines += line.rfind("menu: CHECK NOW", 0) == 0 || line.rfind("menu: UPDATE NOW", 0) == 0;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(impl().work_progress.load(), 0);
    run_held();
    EXPECT_EQ(impl().work_progress.load(), 0);  // 0 for the whole update check
    // frame() takes the result over from the finished work and makes room for the next one.
    menu->frame();
    EXPECT_EQ(impl().work, GameMenu::Impl::kNoWork);
    EXPECT_TRUE(impl().update_known);
    EXPECT_EQ(impl().update.message, "You have the newest version.");
    EXPECT_EQ(impl().update_log, "the log");
    // Now a new work is taken.
    impl().start_work(GameMenu::Impl::kCheckWork);
    // run_held() emptied the list, so this one body belongs to the new work.
    EXPECT_EQ(held.size(), 1u);
}

TEST_F(JobsTest, DownloadOutcomes) {
    struct Case {
        const char* name;
        std::string folder;  // what the work folder step gives
        bool ok;
        bool github;
        bool stopped;
        const char* error;
        std::string work_error;
        std::string from;
        bool applied;
    };
    // An ordinary failure is put into a sentence: "mirror: too slow" becomes "The update could not
    // be downloaded: mirror: too slow." A stopped download already has its whole sentence and is
    // shown as it is. With a good download, the text tells which source it came from.
    const Case cases[] = {
        {"no folder", "", false, false, false, "the temp folder is full",
         "The update could not be downloaded: the temp folder is full.", "", false},
        {"failed", "/w", false, false, false, "mirror: too slow",
         "The update could not be downloaded: mirror: too slow.", "", false},
        {"stopped", "/w", false, false, true, "The download was canceled.", "The download was canceled.", "",
         false},
        {"mirror", "/w", true, false, false, "", "", "kv3-1.12.0.zip from the mirror", true},
        {"github", "/w", true, true, false, "", "", "kv3-1.12.0.zip from github", true},
    };
    for (const Case& c : cases) {
        rec = {};
        hold_threads();
        auto h = hooks();
        // Kind 4 is the one the log calls "folder". Version tags carry a v that the log lines
        // leave out, so v1.12.0 appears as 1.12.0.
        h.install_kind = 4;
        h.update_source.identity.version_tag = "v1.11.0";
        bool quit = false;
        h.quit_for_update = [&] { quit = true; };
        make(std::move(h));
        auto& m = impl();
        // Stands for an earlier CHECK NOW that found something newer; UPDATE NOW works from this
        // stored result.
        m.update.verdict = 2;
        m.update.newest = "v1.12.0";
        m.update_log = "check log";
        std::string applied_version, applied_log;
        bool apply_called = false;
        m.steps.download_folder = [&](const std::string&, const UpdateSource&, std::string& error) {
            // An empty folder name is how this step reports failure, with the reason in `error`.
            if (c.folder.empty()) error = c.error;
            return c.folder;
        };
        m.steps.download = [&](const UpdateSource&, const UpdateCheck& check, const std::string& f,
                               const ProgressFunction& progress, std::string& archive, bool& github,
                               std::string& error, bool& stopped) {
            EXPECT_EQ(f, c.folder);
            EXPECT_EQ(check.newest, "v1.12.0");
            Progress p;
            p.fraction = 0.4567;
            // True from the progress function means that the download should go on.
            EXPECT_TRUE(progress(p));
            archive = "/w/kv3-1.12.0.zip";
            github = c.github;
            error = c.error;
            stopped = c.stopped;
            return c.ok;
        };
        // Checks that the archive from the download step, the version from the check and the log
        // of that check arrive here unchanged. It must not be reached after a failed or stopped
        // download.
        m.steps.apply = [&](const UpdateSource&, std::int32_t kind, const std::string&,
                            const std::string& archive, bool, const std::string& version,
                            const std::string& log) {
            apply_called = true;
            EXPECT_EQ(kind, 4);
            EXPECT_EQ(archive, "/w/kv3-1.12.0.zip");
            applied_version = version;
            applied_log = log;
            return Outcome{true, "/backup", "Put in place."};
        };
        menu->open_game_files();
        m.start_work(GameMenu::Impl::kUpdateWork);
        EXPECT_TRUE(rec.logged("menu: UPDATE NOW: 1.12.0 (folder)")) << c.name;
        run_held();
        {
            // The work_ results are handed from the worker to the menu under this mutex, so they
            // are read under it too, before frame() takes them.
            std::lock_guard lock(m.work_mutex);
            EXPECT_EQ(m.work_error, c.work_error) << c.name;
            EXPECT_EQ(m.work_downloaded, c.from) << c.name;
            EXPECT_EQ(m.work_applied, c.applied) << c.name;
            EXPECT_EQ(m.work_backup, c.applied ? "/backup" : "") << c.name;
            EXPECT_EQ(m.work_updated, c.applied ? "Put in place." : "") << c.name;
        }
        EXPECT_EQ(apply_called, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(applied_version, "v1.12.0");
            EXPECT_EQ(applied_log, "check log");
        }
        // Progress is kept in whole thousandths with the rest cut off: 0.4567 becomes 456. With no
        // folder the download never begins, so it stays 0.
        EXPECT_EQ(m.work_progress.load(), c.folder.empty() ? 0 : 456) << c.name;
        menu->frame();
        EXPECT_EQ(m.work, GameMenu::Impl::kNoWork) << c.name;
        // An update put in place closes the menu and ends the game.
        EXPECT_EQ(quit, c.applied) << c.name;
        EXPECT_EQ(menu->is_open(), !c.applied) << c.name;
        // After an applied update the flag stays set while the game closes; after a failure it is
        // cleared so that the update can be tried again.
        EXPECT_EQ(m.update_running, c.applied) << c.name;
        // The replaced steps refer to variables of this round, so the menu must not outlive them.
        menu.reset();
    }
    // hooks() is called just to get the path. The log lies in the test's folder and not in the
    // menu, so it can be read after the last menu is gone.
    const std::string log = kv3test::read_file(fs::path(hooks().data_folder) / "update.log");
    EXPECT_NE(log.find("UPDATE NOW: 1.12.0 (folder), this copy 1.11.0"), std::string::npos) << log;
}

TEST_F(JobsTest, ProgressThatDoesNotChangeAsksForNoRedraw) {
    hold_threads();
    make();
    menu->open_game_files();
    impl().start_work(GameMenu::Impl::kUpdateWork);
    // The first frame settles the redraws left from opening the page and starting the work, so the
    // number taken next is a steady one.
    menu->frame();
    const auto generation = rec.generation;
    menu->frame();
    EXPECT_EQ(rec.generation, generation);
    // 250 thousandths, a quarter of the way. One change gives one redraw, and the value is
    // remembered so that the next frame is quiet.
    impl().work_progress = 250;
    menu->frame();
    EXPECT_EQ(rec.generation, generation + 1);
    EXPECT_EQ(impl().work_progress_seen, 250);
    menu->frame();
    EXPECT_EQ(rec.generation, generation + 1);
    // While closed a change asks for none either.
    menu->close();
    impl().work_stop = false;
    impl().work_progress = 300;
    // Set by hand to show that a frame of the closed menu clears the mark without drawing.
    impl().dirty = true;
    menu->frame();
    EXPECT_FALSE(impl().dirty);
    // The held body never runs and so cannot end the work; the test does that itself before the
    // menu is destroyed.
    impl().work = GameMenu::Impl::kNoWork;
}

// ---------------------------------------------------------------- start-up check

struct StartUp {
    // Tells whether the menu is open when the result arrives, and whether CHECK NOW has already
    // given one. Together with the fields of the result they decide `kept` and `notice`.
    bool open = false;
    bool have_check = false;
    std::int32_t verdict = 2;
    std::string message = "Korvash 3 1.12.0 is out.";
    std::string unfinished;
    std::string finished;
    // What is expected. These two have no defaults, so each case has to name them.
    bool kept;
    bool notice;
};

TEST_F(JobsTest, StartUpCheckResultTable) {
    const StartUp cases[] = {
        // closed: kept, logged, notice
        {false, false, 2, "Korvash 3 1.12.0 is out.", "", "", true, true},
        // open: kept, but no notice and no unfinished update
        {true, false, 2, "Korvash 3 1.12.0 is out.", "1.12.0", "", true, false},
        // CHECK NOW already gave a check: not replaced, but the unfinished update is noted and shown
        {false, true, 2, "Korvash 3 1.12.0 is out.", "1.12.0", "", false, true},
        // nothing newer: kept, no notice
        {false, false, 1, "You have the newest version.", "", "1.11.0", true, false},
        // no answer at all: not kept
        {false, false, 0, "", "", "", false, false},
    };
    for (const StartUp& c : cases) {
        rec = {};
        auto h = hooks();
        h.update_source.identity.version_tag = "v1.11.0";
        make(std::move(h));
        auto& m = impl();
        // The test and the menu's StartUpdateCheck share this state, so the test can play the
        // worker: fill in the result first and set `finished` last.
        auto state = std::make_shared<StartUpdateCheck::State>();
        state->check.verdict = c.verdict;
        state->check.newest = "v1.12.0";
        state->check.message = c.message;
        state->catalog_counts = "start-up log";
        state->unfinished = c.unfinished;
        state->finished_update = c.finished;
        m.startup_check = std::make_unique<StartUpdateCheck>(state);
        if (c.open) menu->open_game_files();
        if (c.have_check) {
            m.update_known = true;
            m.update.message = "from CHECK NOW";
        }
        menu->frame();
        // An unfinished check must be left alone by frame(), even though its fields are already
        // filled in.
        EXPECT_TRUE(m.startup_check) << "still running";
        state->finished = true;
        menu->frame();
        EXPECT_FALSE(m.startup_check);
        EXPECT_EQ(rec.logged("menu: start-up check: " + c.message), c.kept) << c.message;
        // Three outcomes: the start-up message when it was kept, the earlier one when CHECK NOW
        // came first, and nothing when there was no answer.
        EXPECT_EQ(m.update.message, c.kept ? c.message : c.have_check ? "from CHECK NOW" : "");
        if (c.kept) {
            EXPECT_EQ(m.update_log, "start-up log");
        }
        // With the menu open, the unfinished update is not taken over, so no notice follows from
        // it.
        EXPECT_EQ(m.unfinished_update, c.open ? "" : c.unfinished);
        EXPECT_EQ(m.notice_pending, c.notice) << c.message;
        EXPECT_EQ(m.hint_is_update, c.notice) << c.message;
        EXPECT_EQ(rec.logged("menu: update: finished " + c.finished), !c.finished.empty());
        if (c.notice && c.unfinished.empty()) {
            EXPECT_TRUE(rec.logged("menu: the update notice: Korvash 3 1.12.0 (Shift + Alt + F1)"));
        }
        // An update that did not finish takes the place of the ordinary notice, even if the check
        // also found a newer version.
        if (c.notice && !c.unfinished.empty()) {
            EXPECT_TRUE(rec.logged("menu: the update notice: 1.12.0 did not finish (this is 1.11.0)"));
        }
        menu.reset();
    }
}

// ---------------------------------------------------------------- reset

class ResetTest : public MenuTest {
protected:
    void TearDown() override {
        // The backup clock is shared by the whole process, and the one set by a test refers to a
        // local variable of that test, so it is taken out before anything else.
        set_backup_clock({});
        MenuTest::TearDown();
    }
    MenuHooks reset_hooks(bool with_reset) {
        auto h = hooks();
        const fs::path data = h.data_folder;
        write_file(data / "settings.reg", "settings");
        write_file(data / "kv3.cfg", "install=/x\n");
        // The third file, `keys`, is listed but not made. A settings file that does not exist must
        // not make the backup fail.
        h.settings_files = {(data / "settings.reg").string(), (data / "kv3.cfg").string(),
                            (data / "keys").string()};
        if (with_reset)
            h.reset_game_settings = [this] {
                rec.log.push_back("hook: reset");
                return true;
            };
        return h;
    }
    std::vector<std::string> backups() const {
        std::vector<std::string> names;
        std::error_code ec;
        // With an error code, a missing Backups folder gives an empty list instead of an
        // exception. The order of a folder walk is not fixed, hence the sort below.
        for (const auto& e : fs::directory_iterator(folder / "data/Backups", ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ResetTest, ResetLeavesABackupAndSaysWhere) {
    make(reset_hooks(true));
    menu->open_game_files();
    impl().activate(104);
    // The question is marked as asked by hand, so that 56 carries out the reset.
    impl().reset_confirm = true;
    impl().activate(56);  // RESET
    const auto names = backups();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(fs::exists(folder / "data/Backups" / names[0] / "settings.reg"));
    EXPECT_TRUE(fs::exists(folder / "data/Backups" / names[0] / "kv3.cfg"));
    EXPECT_TRUE(rec.logged("hook: reset"));
    EXPECT_TRUE(rec.logged("menu: reset: done"));
    // The message must name the folder that was really made, so that the player can find the old
    // settings.
    EXPECT_EQ(impl().status_text, "The settings are back to their defaults. The old ones are in Backups/" +
                                      names[0] + " in your data folder.");
    EXPECT_NE(impl().status_kind, 1);
    // The question is closed again, so another reset has to be confirmed anew.
    EXPECT_FALSE(impl().reset_confirm);
    EXPECT_EQ(impl().focus, 55);
}

TEST_F(ResetTest, WithoutTheGamesResetTheCopyIsStillMade) {
    make(reset_hooks(false));
    impl().reset_settings();
    const auto names = backups();
    ASSERT_EQ(names.size(), 1u);
    // The copy is made before the game is asked, so it exists even though nothing was reset. The
    // message says both and counts as an error.
    EXPECT_TRUE(rec.logged("menu: reset: the game could not reset its settings"));
    EXPECT_EQ(impl().status_text,
              "The settings could not be reset. A copy is in Backups/" + names[0] + " in your data folder.");
    EXPECT_EQ(impl().status_kind, 1);
}

TEST_F(ResetTest, NoCopyNoReset) {
    auto h = reset_hooks(true);
    // Without a data folder there is no place for the copy. The reset hook is set and would work,
    // so its absence from the log shows that the failed copy stopped it.
    h.data_folder.clear();
    make(std::move(h));
    impl().reset_settings();
    EXPECT_FALSE(rec.logged("hook: reset"));
    EXPECT_EQ(impl().status_kind, 1);
    EXPECT_EQ(impl().status_text,
              "Nothing was reset: the settings could not be copied first. no data folder is known");
    EXPECT_TRUE(rec.logged("menu: reset: no copy, nothing reset: no data folder is known"));
}

TEST_F(ResetTest, ASixthResetDropsTheOldest) {
    std::time_t when = 1700000000;
    // Captured by reference, so each step of the loop moves the backups' time.
    set_backup_clock([&when] { return when; });
    make(reset_hooks(true));
    std::vector<std::string> made;
    for (int i = 0; i < 6; ++i) {
        // An hour between resets keeps the folder names apart and makes clear which is the oldest.
        when += 3600;
        impl().reset_settings();
        const auto names = backups();
        // Each reset brings one new name, so `made` ends up in the order of making and still holds
        // names that have since been removed.
        for (const auto& n : names)
            if (std::find(made.begin(), made.end(), n) == made.end()) made.push_back(n);
    }
    ASSERT_EQ(made.size(), 6u);
    const auto names = backups();
    // The sixth backup pushes out the first: made[0] is gone, made[5] is there, and five remain.
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(std::find(names.begin(), names.end(), made[0]), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), made[5]), names.end());
}

}  // namespace
}  // namespace tolvek::sdl::test

namespace tolvek::sdl::test {
namespace {

std::string read_text(const std::filesystem::path& path) {
    // A file that cannot be opened reads as empty text, so a missing log shows up as a failed
    // search and not as an exception.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(MenuTest, AnUpdatePutInPlaceTellsTheSwapPerInstallKind) {
    struct Case {
        std::int32_t kind;
        const char* swap;
    };
    // Kinds 2, 3 and 4 have their files swapped after the game has closed; the others are already
    // swapped and restart. Kind 7 lies past the known ones and must be named like 0.
    const Case cases[] = {
        {0, "swapped in (unknown), restarting"},
        {1, "swapped in (development), restarting"},
        {2, "the swap runs once the game has closed (windows-setup-user)"},
        {3, "the swap runs once the game has closed (windows-setup-machine)"},
        {4, "the swap runs once the game has closed (folder)"},
        {5, "swapped in (appimage), restarting"},
        {6, "swapped in (mac-app), restarting"},
        {7, "swapped in (unknown), restarting"},
    };
    for (const Case& c : cases) {
        rec.log.clear();
        int quits = 0;
        auto h = hooks();
        h.install_kind = c.kind;
        h.quit_for_update = [&] { ++quits; };
        const std::filesystem::path data = h.data_folder;
        // The log is looked at after each case, so lines left by an earlier kind must not be able
        // to satisfy it.
        std::filesystem::remove_all(data);
        make(std::move(h));
        menu->open_game_files();
        auto& m = impl();
        // Fills in what a finished worker would have left and calls after_update() directly. No
        // thread is running, so the fields are set without the lock.
        m.work = GameMenu::Impl::kUpdateWork;
        m.work_downloaded = "kv3-3.1.0.zip";
        m.work_applied = true;
        m.work_updated = "3.0.0 to 3.1.0";
        // One kind gets a backup, which covers both forms of the last line, with and without the
        // part in brackets.
        m.work_backup = c.kind == 4 ? "/data/Backups/2026-03-01 14.05.09 update" : "";
        m.after_update();
        const std::string downloaded =
            "downloaded kv3-3.1.0.zip; SHA256SUMS signed with the game's key, its checksum matches";
        const std::string updated = c.kind == 4 ? "updated: 3.0.0 to 3.1.0 (backup: /data/Backups/2026-03-01 14.05.09 update)"
                                                : "updated: 3.0.0 to 3.1.0";
        const auto a = rec.index_of("menu: update: " + downloaded);
        const auto b = rec.index_of(std::string("menu: update: ") + c.swap);
        const auto d = rec.index_of("menu: " + updated);
        // The first line must be found, and each of the others must come after the one before. A
        // missing line has index -1 and breaks the chain.
        EXPECT_GE(a, 0) << c.kind;
        EXPECT_LT(a, b) << c.kind;
        EXPECT_LT(b, d) << c.kind;
        EXPECT_FALSE(menu->is_open()) << c.kind;
        EXPECT_EQ(quits, 1) << c.kind;
        const std::string log = read_text(data / "update.log");
        EXPECT_NE(log.find(downloaded), std::string::npos) << c.kind << log;
        EXPECT_NE(log.find(c.swap), std::string::npos) << c.kind << log;
        EXPECT_NE(log.find(updated), std::string::npos) << c.kind << log;
        menu.reset();
    }
}

TEST_F(MenuTest, AFailedUpdateIsLoggedAndShownOnlyWhileTheMenuIsOpen) {
    for (const bool open : {true, false}) {
        rec.log.clear();
        auto h = hooks();
        const std::filesystem::path data = h.data_folder;
        std::filesystem::remove_all(data);
        make(std::move(h));
        if (open) menu->open_game_files();
        auto& m = impl();
        // The worker's error is set by hand and taken over as in a real run. The log and the file
        // get it in both cases; the status line needs an open menu to show it.
        m.work = GameMenu::Impl::kUpdateWork;
        m.update_running = true;
        m.work_error = "the download stopped at 40%";
        m.after_update();
        EXPECT_TRUE(rec.logged("menu: no update: the download stopped at 40%"));
        EXPECT_NE(read_text(data / "update.log").find("no update: the download stopped at 40%"), std::string::npos);
        // Cleared even with the menu closed, so a failed update does not block the next one.
        EXPECT_FALSE(m.update_running);
        EXPECT_EQ(m.status_text, open ? "the download stopped at 40%" : "");
        EXPECT_EQ(m.status_kind, open ? 1 : 0);
        menu.reset();
    }
}

TEST_F(MenuTest, CheckNowLogsTheVerdictsSentence) {
    make();
    auto& m = impl();
    m.work = GameMenu::Impl::kCheckWork;
    // The verdict comes with its own sentence, which is logged as it stands behind "checked: ".
    m.work_update.verdict = 2;
    m.work_update.message = "Korvash 3 1.12.0 is out; you have 1.11.0.";
    m.after_update();
    EXPECT_TRUE(rec.logged("menu: checked: Korvash 3 1.12.0 is out; you have 1.11.0."));
    EXPECT_EQ(m.work, GameMenu::Impl::kNoWork);
}

}  // namespace
}  // namespace tolvek::sdl::test

namespace tolvek::sdl::test {
namespace {

class LiveTest : public MenuTest {
protected:
    static constexpr std::int64_t kNow = 1'800'000'000;
    // Takes how many seconds ago the live values were read; a negative number puts the reading in
    // the future. With 3 * 3600 the file says 1,799,989,200. The file has to be there before
    // make(), because the refresh is started while the menu is being built.
    MenuHooks live_hooks(std::int64_t read_ago) {
        auto h = hooks();
        h.update_source.identity.repo = "korvash/kv3";
        h.update_source.catalogs = {"https://updates.example/catalog"};
        h.update_source.keys = {std::string(64, 'a')};
        // A fixed clock, so the age does not depend on when the test runs.
        h.update_source.clock = [] { return kNow; };
        std::filesystem::create_directories(h.data_folder);
        std::ofstream(std::filesystem::path(h.data_folder) / "setup-kit-live.json")
            << "{\"read\": " << (kNow - read_ago) << "}";
        return h;
    }
    void count_starts() {
        // Counts and then really starts the thread. The step set in SetUp answers at once, so
        // nothing goes out to the network.
        menu_steps().start_thread = [this](std::thread& thread, std::function<void()> body) {
            ++starts;
            thread = std::thread(std::move(body));
            return true;
        };
    }
    int starts = 0;
};

TEST_F(LiveTest, TheRefreshStartsOnlyWhenDue) {
    struct Case {
        const char* name;
        std::int64_t read_ago;
        bool test_run;
        bool repo;
        int starts;
    };
    // The values are due again somewhere after three hours and at four hours at the latest. A
    // reading dated in the future counts as due too, or a wrong clock could hold the refresh back
    // for a long time. A test run or a missing repository rules it out at the same age.
    const Case cases[] = {
        {"three hours old", 3 * 3600, false, true, 0},
        {"four hours old", 4 * 3600, false, true, 1},
        {"a minute in the future", -60, false, true, 1},
        {"a kit test run", 4 * 3600, true, true, 0},
        {"no repository", 4 * 3600, false, false, 0},
    };
    for (const Case& c : cases) {
        starts = 0;
        count_starts();
        // Has to be set before the menu is made, and is removed after the case so that the next
        // one is an ordinary run.
        if (c.test_run) setenv("TOL_VEK_TEST", "1", 1);
        auto h = live_hooks(c.read_ago);
        if (!c.repo) h.update_source.identity.repo.clear();
        make(std::move(h));
        // Ten openings must not add further starts: the count stays at one when the refresh is due
        // and at zero otherwise.
        for (int i = 0; i < 10; ++i) {
            menu->open_game_files();
            menu->close();
        }
        EXPECT_EQ(starts, c.starts) << c.name;
        menu.reset();
        unsetenv("TOL_VEK_TEST");
    }
}

TEST_F(LiveTest, AWrittenRefreshRepaintsOnceAndTheMenuStopsARunningOne) {
    std::atomic<int> calls{0};
    menu_steps().fetch_live = [&](const std::vector<std::string>&, const std::vector<std::string>& keys,
                                  const std::string& game_key, const std::string& kit_folder, bool,
                                  const std::function<bool()>&) {
        ++calls;
        EXPECT_EQ(game_key, "korvash/kv3");
        EXPECT_EQ(keys.size(), 1u);
        EXPECT_FALSE(kit_folder.empty());
        return true;
    };
    make(live_hooks(5 * 3600));
    // The menu was never opened; building it was enough to start the refresh.
    ASSERT_TRUE(impl().live_thread.joinable());
    impl().live_thread.join();
    EXPECT_EQ(calls.load(), 1);
    // Cleared so that the mark found after frame() can have come from the finished refresh alone.
    // The second frame shows that the same refresh is not reported twice.
    impl().dirty = false;
    menu->frame();
    EXPECT_TRUE(impl().dirty);
    impl().dirty = false;
    menu->frame();
    EXPECT_FALSE(impl().dirty);
    menu.reset();

    // A fetch that runs until it is told to stop: destroying the menu stops and joins it.
    std::atomic<bool> told{false};
    menu_steps().fetch_live = [&](const std::vector<std::string>&, const std::vector<std::string>&, const std::string&,
                                  const std::string&, bool, const std::function<bool()>& go_on) {
        while (go_on()) std::this_thread::yield();
        told = true;
        return true;
    };
    make(live_hooks(5 * 3600));
    menu.reset();
    // Read right after the menu is gone: it can be true here only if the destructor asked the
    // fetch to stop and waited for its thread.
    EXPECT_TRUE(told.load());
}

}  // namespace
}  // namespace tolvek::sdl::test

namespace tolvek::sdl::test {
namespace {

// The report's lines for finished results handed to it directly.
TEST_F(MenuTest, TheCheckReportSaysWhatEachPlaceGave) {
    using Result = GameMenu::Impl::CheckResult;
    struct Case {
        const char* name;
        Result result;
        std::vector<std::string> lines;
    };
    // Builds the file part of a result, so that a row below reads in the order label, files, own
    // check run, its problems, record written, record error.
    const auto files = [](bool record, std::int32_t as_installed, std::vector<std::string> changed,
                          std::vector<std::string> missing, std::string message) {
        FilesCheck f;
        f.has_record = record;
        f.as_installed = as_installed;
        f.changed = std::move(changed);
        f.missing = std::move(missing);
        f.message = std::move(message);
        return f;
    };
    // Three forms of report: a message about the record stands in place of the counts, counts are
    // followed by one line per changed and missing file, and an own check gives its number of
    // problems followed by each of them.
    const Case cases[] = {
        {"no record", {"The program", files(false, 0, {}, {}, ""), false, {}, false, ""},
         {"menu: check: The program: no record"}},
        {"an unreadable record", {"The program", files(true, 0, {}, {}, "the record cannot be read"), false, {}, false, ""},
         {"menu: check: The program: the record cannot be read"}},
        {"clean", {"The game files", files(true, 12, {}, {}, ""), false, {}, false, ""},
         {"menu: check: The game files: 12 as installed, 0 changed, 0 missing"}},
        {"two changed, one missing", {"The program", files(true, 5, {"a.dll", "b/c.txt"}, {"d.bin"}, ""), false, {}, false, ""},
         {"menu: check: The program: 5 as installed, 2 changed, 1 missing", "menu: check: changed: a.dll",
          "menu: check: changed: b/c.txt", "menu: check: missing: d.bin"}},
        {"own check, record written", {"The game files", files(false, 0, {}, {}, ""), true, {}, true, ""},
         {"menu: check: The game files: the game's own check, problems: 0, record written"}},
        {"own check, problems", {"The game files", files(false, 0, {}, {}, ""), true, {"no maps", "a bad disc"}, false, ""},
         {"menu: check: The game files: the game's own check, problems: 2", "menu: check: no maps",
          "menu: check: a bad disc"}},
    };
    for (const Case& c : cases) {
        make();
        impl().check_job = std::make_unique<GameMenu::Impl::CheckJob>();
        impl().check_job->results = {c.result};
        // take_check_result() expects a job with a thread it can join, so an empty one is given.
        impl().check_job->thread = std::thread([] {});
        // Drops what the menu logged while it was being made, so that the lines below belong to
        // the report.
        rec.log.clear();
        impl().take_check_result();
        std::vector<std::string> said;
        // Leaves out the sentence about a newly made record, which has a test of its own. The rest
        // is compared as a whole list, so a surplus line or a wrong order fails as well.
        for (const auto& line : rec.log)
            if (line.rfind("menu: check: ", 0) == 0 && line.find("there was no record") == std::string::npos)
                said.push_back(line);
        EXPECT_EQ(said, c.lines) << c.name;
        menu.reset();
    }
}

}  // namespace
}  // namespace tolvek::sdl::test
