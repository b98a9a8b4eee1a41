/*
 * Decides whether movies still need converting, runs the conversion as a background job and
 * resumes what the player was doing afterwards. The continuation waits in the launcher's
 * after_convert: convert_movies stores it, then either asks the game's own program to do the work
 * or starts convert_movies_job itself, and run_after_convert takes it out and calls it.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "korv3/oldgame/importer_run.h"
#include "korv3/oldgame/media.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher_play/play.h"

namespace sdlfe {

namespace {

constexpr const char* kTitle = "CONVERTING THE MOVIES";

// Compares what the paths lead to, not their text, so a link and its target match. A path that
// can't be examined, such as a missing folder, counts as different.
bool same_folder(const std::string& a, const std::string& b) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(platform::u8path(a), platform::u8path(b), ec);
    return !ec && same;
}

}  // namespace

// The settings that turn importing off are tested first, so with them no status lookup is started.
bool movies_needed(Launcher& l) {
    if (!same_install(l, 0, l.korv3_install_folder) || l.opts.no_import || std::getenv("KV3_NO_IMPORT"))
        return false;
    if (!l.status_done[0]) launcher_steps().start_status_lookup(l, 0);
    for (const std::string& step : l.status[0].pending) {
        if (step == "movies") return true;
    }
    return false;
}

// Converts the install's movies, then those already in the game folder, as one count. With 3 and 2
// movies, the second run's n of 1 reports "4 of 5" and a fraction of 0.8. When both folders are
// the same the second count is 0, so nothing is counted or converted twice. A stop or failure in
// the first run skips the second.
own::Result convert_movies_job(const std::string& install, const std::string& game_folder, bool same_folder,
                               const Work::Report& progress) {
    const int first = static_cast<int>(korv3::movies_to_import(install, game_folder));
    const int second = same_folder ? 0 : static_cast<int>(korv3::movies_to_import(game_folder, game_folder));
    const int total = first + second;
    int done = 0;
    const korv3::ImportProgress adapter = [&](int n, int, const std::string& rest) {
        own::Progress p;
        p.stage = "Converting the movies (" + std::to_string(done + n) + " of " + std::to_string(total) + ")";
        p.fraction = total == 0 ? 0.0 : static_cast<double>(n + done) / total;
        p.detail = rest;
        // Without a reporter the answer is true, so the importer carries on.
        return progress ? progress(p) : true;
    };
    int h = 0;
    if (first > 0) {
        h = korv3::run_importer(install, game_folder, adapter);
        if (h == 0) done += first;
    }
    if (h == 0 && second > 0) {
        h = korv3::run_importer(game_folder, game_folder, adapter);
        if (h == 0) done += second;
    }
    own::Result r;
    r.ok = h == 0;
    r.cancelled = h == 1;
    r.movies = total;
    if (h == 1)
        r.message = "Converting the movies was stopped; the rest are done when the game starts.";
    else if (h != 0)
        r.message = "Some movies could not be converted; the game plays without them.";
    else
        r.message = std::to_string(total) + " movies converted for this computer.";
    return r;
}

void convert_movies(Launcher& l, std::function<void(Launcher&)> then) {
    l.after_convert = std::move(then);
    if (same_install(l, 0, l.korv3_install_folder)) {
        action_steps().served_work(l, static_cast<std::int32_t>(WorkKind::movies), kTitle, {"--first-run", "movies"},
                                   0);
        return;
    }
    // Ends the previous job before its successor is created.
    l.work.reset();
    l.work = std::make_unique<Work>();
    l.work->kind = WorkKind::movies;
    // The job gets its own copies of the paths, so it never reads the launcher while the window
    // loop may be changing it.
    const std::string install = l.korv3_install_folder;
    const std::string game_folder = korv3_game_folder(l);
    const bool same = same_folder(install, game_folder);
    l.work->start(kTitle, [install, game_folder, same](const Work::Report& progress) {
        return convert_movies_job(install, game_folder, same, progress);
    });
    l.screen = screen_work;
    launcher_steps().build_screen(l);
}

void run_after_convert(Launcher& l) {
    // Moved out and cleared before the call, because the continuation may itself call
    // convert_movies and store a new one, which clearing afterwards would lose.
    std::function<void(Launcher&)> then = std::move(l.after_convert);
    l.after_convert = nullptr;
    if (then) then(l);
}

}  // namespace sdlfe
