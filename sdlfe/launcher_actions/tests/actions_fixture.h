/*
 * Sets up one launcher per test and swaps its outside effects for recorders, so a test can press
 * an action id and then read what was asked for. Each test gets a temporary home, data and
 * download area through environment variables, and the step tables, which outlive a single
 * launcher, are filled before it and emptied after it. Control runs from the test into the
 * launcher's actions and out through the steps, which append lines to one shared list in call
 * order. Jobs started on the way run apart from the test, so their result has to be taken in
 * before anything they wrote is read.
 */
#pragma once
// A window-less launcher over the built-in six-game catalog, with the
// launcher's actions in its steps and every step they hand on to recorded:
// the starters and helpers log a line into `calls`, the screen rebuilds and
// the menu sounds are counted. Jobs are fakes that return a set result;
// finish() takes one in as the window loop would.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_actions/actions.h"
#include "testing/testing.h"
#include "upgrades/update/run_games.h"

namespace sdlfe::actions_test {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Captures stdout from construction until take(). Googletest allows a single stdout capture at a
// time, so two of these must not be open together, and take() has to run once on each because
// nothing else here ends the capture.
struct Printed {
    Printed() { ::testing::internal::CaptureStdout(); }
    std::string take() {
        // Text still in the C library's buffer would otherwise be missing from the captured
        // output.
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }
};

// The added newline pins the end of the line but not its start: "games: a" does not match a
// printed "games: ab", while a match may begin in the middle of a line.
inline bool has_line(const std::string& out, const std::string& line) {
    return out.find(line + "\n") != std::string::npos;
}

class ActionsTest : public ::testing::Test {
protected:
    // The paths come from dir, which is declared ahead of the environment members and is therefore
    // already built here.
    ActionsTest()
        : home_("HOME", dir.path().c_str()),
          xdg_("XDG_DATA_HOME", (dir / "xdg").c_str()),
          tmp_("TMPDIR", (dir / "tmp").c_str()),
          usual_("KV3_USUAL_FOLDER", (dir / "usual" / "Korvash 3").c_str()),
          old_windows_("KV3_OLD_WINDOWS", nullptr),
          go_("KV3_LAUNCHER_GO", nullptr),
          anyway_("KV3_LAUNCHER_INSTALL_ANYWAY", nullptr),
          move_old_("KV3_LAUNCHER_MOVE_OLD", nullptr),
          files_to_("KV3_LAUNCHER_FILES_TO", nullptr),
          update_go_("KV3_LAUNCHER_UPDATE_GO", nullptr),
          no_restart_("KV3_UPDATE_NO_RESTART", nullptr) {}

    // The order matters: the tables are emptied, the real actions are put in, and record_steps()
    // goes last so that its recorders replace whatever sits in the same slots. The count of six is
    // asserted first because the tests address games by fixed index, up to 5.
    void SetUp() override {
        ASSERT_EQ(upgrades::update::run_game_count(), 6u);
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "tmp");
        reset_launcher_steps();
        reset_action_steps();
        use_launcher_actions();
        record_steps();
        opts.data_folder = (dir / "data").string();
        opts.sounds = false;
        l = std::make_unique<Launcher>(opts);
    }

    // The launcher goes before the steps it calls, and the steps are emptied because their lambdas
    // hold this fixture's address, which is about to become invalid.
    void TearDown() override {
        l.reset();
        reset_launcher_steps();
        reset_action_steps();
    }

    // The lock allows a step to log from a job's thread as well as from the test's own.
    void call(const std::string& line) {
        const std::lock_guard<std::mutex> hold(lock);
        calls.push_back(line);
    }

    // Fills only the slots named here; a test that needs a job, a folder check or look_at sets
    // that slot itself. Optional words are logged only when their flag is true: game 2 gives
    // "play_catalog_game 2", and with the flag "play_catalog_game 2 after".
    void record_steps() {
        LauncherSteps& s = launcher_steps();
        ActionSteps& a = action_steps();
        s.build_screen = [this](Launcher&) { ++builds; };
        s.search = [this](Launcher&) { call("search"); };
        s.lookup_installs = [this](Launcher&) { call("lookup_installs"); };
        s.lookup_sound_quality = [this](Launcher&) { call("lookup_sound_quality"); };
        s.game_statuses = [this](Launcher&) { call("game_statuses"); };
        s.start_games_lookup = [this](Launcher&) { call("start_games_lookup"); };
        s.start_update_lookup = [this](Launcher&) { call("start_update_lookup"); };
        s.update_summary = [this](Launcher&) { call("update_summary"); };
        s.delete_original_download = [this](Launcher& x) {
            call("delete_original_download " + x.original_download);
            // Leaves the launcher as it would be after the step, with no download remembered, so
            // code that runs next does not see the old path.
            x.original_download.clear();
        };
        a.play_click = [this](Launcher&) { ++clicks; };
        a.play_hover = [this](Launcher&) { ++hovers; };
        a.play = [this](Launcher&) { call("play"); };
        a.play_expansion = [this](Launcher&) { call("play_expansion"); };
        a.play_catalog_game = [this](Launcher&, std::int32_t g, bool after) {
            call("play_catalog_game " + std::to_string(g) + (after ? " after" : ""));
        };
        a.play_kv1 = [this](Launcher&) { call("play_kv1"); };
        a.kv1_too_old = [this](Launcher&) { call("kv1_too_old"); };
        a.start_game = [this](Launcher&, bool vr) { call(std::string("start_game ") + (vr ? "vr" : "kv3")); };
        a.start_move = [this](Launcher&) { call("start_move"); };
        a.install_file_go = [this](Launcher&) { call("install_file_go"); };
        a.get_original = [this](Launcher&) { call("get_original"); };
        a.install_game_now = [this](Launcher&, std::int32_t g) {
            call("install_game_now " + std::to_string(g));
        };
        a.kit_install = [this](Launcher&) { call("kit_install"); };
        a.served_work = [this](Launcher&, std::int32_t kind, const std::string& title, const Lines& args,
                               std::int32_t g) {
            // The line is kind, title, arguments, then game, so a request for no particular game
            // ends in "-1".
            std::string line = "served_work " + std::to_string(kind) + " " + title;
            for (const std::string& arg : args) line += " " + arg;
            call(line + " " + std::to_string(g));
        };
        a.next_queued_install = [this](Launcher&) { call("next_queued_install"); };
        a.open_kit_files = [this](Launcher&, std::int32_t g, bool play) {
            call("open_kit_files " + std::to_string(g) + (play ? " play" : ""));
        };
        a.lookup_linked_games = [this](Launcher&, std::int32_t g, bool refresh) {
            call("lookup_linked_games " + std::to_string(g) + (refresh ? " refresh" : ""));
        };
        a.settle_expansion_copy = [this](Launcher&, const std::string& folder, const std::string& words) {
            call("settle_expansion_copy " + folder + " | " + words);
        };
        a.use_korv3_copy = [this](Launcher&, const std::string& folder, const std::string& version,
                                  const std::string& message) {
            call("use_korv3_copy " + folder + " | " + version + " | " + message);
        };
        a.show_found_plate = [this](Launcher&, const std::string& path, const std::string& text) {
            call("show_found_plate " + path + " | " + text);
        };
        a.after_games_install = [this](Launcher&) { call("after_games_install"); };
        a.kit_install_done = [this](Launcher&, const std::string& message) {
            call("kit_install_done " + message);
        };
        a.offer_data_move = [this](Launcher&, const std::string& folder) {
            call("offer_data_move " + folder);
        };
        a.update_notes = [this](Launcher&) { call("update_notes"); };
        a.focus_dialog = [this](Launcher&, const char* script) {
            call(std::string("focus_dialog ") + (script ? script : "(none)"));
        };
    }

    // A job of the kind that ends with `result`, taken in as the window loop would.
    std::string job_ends(WorkKind kind, const own::Result& result) {
        // The capture around the start swallows what it prints and is closed before finish(),
        // which opens a capture of its own.
        l->work = make_work();
        l->work->kind = kind;
        {
            Printed quiet;
            l->work->start("A JOB", [result](const Work::Report&) { return result; });
            quiet.take();
        }
        return finish();
    }

    // Returns what was printed while the result was handled. The caller must not hold an open
    // Printed.
    std::string finish() {
        Printed p;
        finish_work(*l);
        return p.take();
    }

    // The job running now: its kind and title; its result is taken in.
    std::pair<WorkKind, std::string> running() {
        // Without a job the kind is only a filler; the title "(none)" is what tells this case
        // apart.
        if (!l->work) return {WorkKind::patch, "(none)"};
        return {l->work->kind, l->work->title()};
    }

    // Declared first so that it is built before, and destroyed after, the launcher and the
    // environment settings that use its paths.
    kv3test::TempDir dir;
    std::unique_ptr<Launcher> l;
    LauncherOptions opts;
    std::mutex lock;
    Lines calls;
    int builds = 0;
    int clicks = 0;
    int hovers = 0;

private:
    kv3test::ScopedEnv home_, xdg_, tmp_, usual_, old_windows_, go_, anyway_, move_old_, files_to_,
        update_go_, no_restart_;
};

inline own::Result result(bool ok, const std::string& message, bool cancelled = false) {
    own::Result r;
    r.ok = ok;
    r.cancelled = cancelled;
    r.message = message;
    return r;
}

}  // namespace sdlfe::actions_test
