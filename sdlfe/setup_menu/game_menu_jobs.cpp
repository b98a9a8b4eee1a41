// The setup menu's background jobs and what the frame takes from them: the
// file check behind CHECK MY FILES, the update check behind CHECK NOW, the
// download and installation behind UPDATE NOW, the start-up update check's
// result, and the reset of the settings after a backup.

#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/os/utf8_path.h"
#include "sdlfe/setup_menu/game_menu_impl.h"
#include "tolvek/download/setup_catalog.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/kit/backup.h"
#include "tolvek/kit/live_settings.h"
#include "tolvek/kit/versions.h"
#include "tolvek/updater/apply_update.h"
#include "tolvek/updater/self_update.h"
#include "tolvek/updater/update_log.h"
#include "tolvek/updater/work_folder.h"

namespace tolvek::sdl {

// Runs the menu's slow work on worker threads and carries the results back to the frame. The file
// check keeps its state in a CheckJob of its own, while CHECK NOW and UPDATE NOW share one thread,
// the work flag and the fields under work_mutex. A worker stores its results before it raises its
// end flag, and the frame's side joins the thread before it reports them. Settings, update check,
// download, installation, live values and thread starts go through the MenuSteps table built here,
// so each can be exchanged without touching the jobs.
MenuSteps default_menu_steps() {
    MenuSteps s;
    s.settings = [] { return setup_settings(); };
    s.check_update = [](const UpdateSource& source, std::string& log, const KeepGoing& keep_going) {
        return check_update(source, log, keep_going);
    };
    s.download_folder = [](const std::string& base, const UpdateSource& source, std::string& error) {
        return update_download_mark(base, source, error);
    };
    s.download = [](const UpdateSource& source, const UpdateCheck& check, const std::string& folder,
                    const ProgressFunction& progress, std::string& archive, bool& github, std::string& error,
                    bool& stopped) {
        return download_update(source, check, folder, progress, archive, github, error, stopped);
    };
    s.apply = [](const UpdateSource& source, std::int32_t kind, const std::string& data_folder,
                 const std::string& archive, bool github, const std::string& version,
                 const std::string& log) {
        return apply_update(source, kind, data_folder, archive, github, version, log);
    };
    s.fetch_live = [](const std::vector<std::string>& catalogs, const std::vector<std::string>& keys,
                      const std::string& game_key, const std::string& kit_folder, bool allow_file,
                      const std::function<bool()>& go_on) {
        // The kit's own functions report through the kit's log; the worker
        // does not call the game's log hook from its thread.
        return fetch_live_settings(catalogs, keys, game_key, kit_folder, allow_file, {}, go_on);
    };
    // std::thread throws std::system_error when the system refuses a thread. The target is then
    // left unassigned and not joinable, which is why callers can test joinable() afterwards. The
    // target must not hold a running thread on entry, since assigning over a joinable std::thread
    // ends the program.
    s.start_thread = [](std::thread& thread, std::function<void()> body) {
        try {
            thread = std::thread(std::move(body));
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    };
    return s;
}

// The table is built on the first call and handed out by reference, so an entry changed through it
// stays changed for later callers of this function.
MenuSteps& menu_steps() {
    static MenuSteps steps = default_menu_steps();
    return steps;
}

// An empty sentence means there is nothing to tell, and take_check_result skips such results. That
// is the case when a record already existed, when the game's own check found problems, and when
// the writing was cancelled, since none of these sets record_written or record_error.
std::string record_sentence(const GameMenu::Impl::CheckResult& result) {
    if (result.record_written)
        return result.label +
               ": there was no record of these files, so one was made from the files as they are now; "
               "later checks compare with them.";
    if (!result.record_error.empty())
        return result.label +
               ": there is no record of these files, and none could be made: " + result.record_error + ".";
    return {};
}

// The worker holds a reference to this job, so the job may not go away before the thread has
// ended. The flag is set before the join, otherwise the join would wait for the whole check
// instead of the next progress call that sees it.
GameMenu::Impl::CheckJob::~CheckJob() {
    cancel.store(true);
    if (thread.joinable()) thread.join();
}

// ---------------------------------------------------------------- controls

void GameMenu::Impl::no_worker(const std::string& what) {
    // Differs from the old game: a thread the system refuses ended the game
    // with an uncaught error; the menu says so on its message line and goes on.
    say("menu: " + what + " could not start: the system gave it no thread");
    set_status("Could not start " + what + ": the system gave it no thread. Try again in a moment.", 1);
}

// ---------------------------------------------------------------- file check

void GameMenu::Impl::start_check() {
    auto fresh = std::make_unique<CheckJob>();
    // The reference stays good across the swap below: the two owning pointers change places, but
    // the job itself does not move on the heap.
    CheckJob& job = *fresh;
    std::swap(check_job, fresh);
    fresh.reset();  // the old job: stopped and joined once the new one is in place

    std::vector<CheckRoot> roots;
    // An unset folder is left out instead of being checked as an empty path. With both unset the
    // worker has no roots and finishes with no results.
    if (!hooks.program_folder.empty()) roots.push_back({"The program", hooks.program_folder});
    if (!hooks.game_folder.empty()) roots.push_back({"The game files", hooks.game_folder});
    say("menu: checking the files");
    // The job is captured by reference because its destructor joins the thread. The folder lists
    // and the game's own check are captured as copies, so the worker does not read the menu's
    // hooks.
    const bool started = steps.start_thread(
        job.thread, [&job, roots, leave_out = hooks.leave_out, second = hooks.leave_out_second,
                     own_check = hooks.check_original_files] {
            check_files_job(job, roots, leave_out, second, own_check);
        });
    if (!started) {
        // Without a thread nothing would ever set finished, so the job is dropped again. Its
        // destructor finds the thread not joinable and returns at once.
        check_job.reset();
        no_worker("the file check");
        focus = 50;
        dirty = true;
        return;
    }
    focus = 51;
    dirty = true;
}

// Runs on the worker's thread and takes the roots one after another. A result is stored for the
// root at hand even if the check was cancelled in the middle of it; the roots after it then get
// none.
void GameMenu::Impl::check_files_job(CheckJob& job, const std::vector<CheckRoot>& roots,
                                     const std::vector<LeaveOut>& leave_out,
                                     const std::vector<LeaveOut>& leave_out_second,
                                     const std::function<std::vector<std::string>()>& own_check) {
    // Both the check and the writing of a record report through this callback. The three fields
    // change under one lock, so a reader holding the mutex sees a count and a file name that
    // belong together. Returning false is how a cancel reaches the file functions.
    const FilesProgress progress = [&job](std::int32_t done, std::int32_t total, const std::string& file) {
        std::lock_guard lock(job.mutex);
        job.done = done;
        job.total = total;
        job.file = file;
        return !job.cancel.load();
    };
    for (const CheckRoot& root : roots) {
        {
            // The label and the counters change in one locked step, so the new root's name is not
            // seen beside the last root's count.
            std::lock_guard lock(job.mutex);
            job.step = root.label;
            job.done = 0;
            job.total = 0;
            job.file.clear();
        }
        CheckResult result;
        result.label = root.label;
        result.files = check_files(root.path, leave_out, progress, leave_out_second);
        // The game's own check stands in where there is no record to compare with, and it is asked
        // for the game files alone. The label is compared as text, so it must stay the same as the
        // one start_check gives that root.
        if (!result.files.has_record && own_check && root.label == "The game files" && !job.cancel.load()) {
            result.own_check_run = true;
            result.own_problems = own_check();
            // A record is made only after the own check reported no problems. One made from
            // damaged files would let later checks pass the damage as installed.
            if (result.own_problems.empty() && !job.cancel.load()) {
                std::string error;
                bool stopped = false;
                // The same callback is used here, so the job's counters now follow the writing and
                // a cancel ends it too. The stopped flag keeps a cancelled write apart from a
                // failed one, which alone gets a reason in record_error.
                result.record_written = write_manifest(root.path, leave_out, progress, &error, &stopped);
                // Differs from the old game: it dropped the reason a record could
                // not be written, so the player never learnt that no record was kept.
                if (!result.record_written && !stopped)
                    result.record_error = error.empty() ? "the record could not be written" : error;
            }
        }
        bool stop = false;
        {
            std::lock_guard lock(job.mutex);
            job.results.push_back(std::move(result));
            stop = job.cancel.load();
        }
        if (stop) break;
    }
    // Set after the last result is stored, so whoever sees it finds the list complete.
    job.finished.store(true);
}

// Needs a check_job whose thread was started and not yet joined. The results are read without the
// mutex, which is right only because the join comes first: after it no other thread writes to
// them. The job itself is kept, with its results.
void GameMenu::Impl::take_check_result() {
    check_job->thread.join();
    // Differs from the old game: a record made on the first check, from the
    // files as they are now, was only shown as kept, and a failed write not at
    // all; both are told here, the failure as a problem.
    for (const CheckResult& result : check_job->results) {
        const std::string sentence = record_sentence(result);
        if (sentence.empty()) continue;
        say("menu: check: " + sentence);
        set_status(sentence, result.record_written ? 0 : 1);
    }
    for (const CheckResult& result : check_job->results) {
        const std::string prefix = "menu: check: " + result.label + ": ";
        if (result.own_check_run) {
            say(prefix + "the game's own check, problems: " + std::to_string(result.own_problems.size()) +
                (result.record_written ? ", record written" : ""));
            for (const std::string& problem : result.own_problems) say("menu: check: " + problem);
            // The own check runs only for a root without a record, so there are no record counts
            // to add for this result.
            continue;
        }
        const FilesCheck& files = result.files;
        // The cases go from the least known to the most: no record, then a record whose check left
        // a message, and last the plain counts.
        if (!files.has_record) say(prefix + "no record");
        else if (!files.message.empty()) say(prefix + files.message);
        else
            say(prefix + std::to_string(files.as_installed) + " as installed, " + std::to_string(files.changed.size()) +
                " changed, " + std::to_string(files.missing.size()) + " missing");
        for (const std::string& path : files.changed) say("menu: check: changed: " + path);
        for (const std::string& path : files.missing) say("menu: check: missing: " + path);
    }
    // The focus goes back only if it is still where start_check put it, so a move made while the
    // check ran is kept.
    if (focus == 51) focus = 50;
    dirty = true;
}

void GameMenu::Impl::cancel_check() {
    say("menu: check cancelled");
    // The reset runs the job's destructor, which raises cancel and waits for the worker. When it
    // returns the thread has ended, and the results gathered so far are gone.
    check_job.reset();
    dirty = true;
    focus = 50;
}

// ---------------------------------------------------------------- the work

void GameMenu::Impl::start_work(Work job) {
    // One job at a time: both kinds use the same thread object, flags and result fields. A second
    // press while one runs is dropped without a message.
    if (work != kNoWork) return;
    // A std::thread that is still joinable may not be assigned to, so an ended but unjoined worker
    // is joined before the new start.
    if (work_thread.joinable()) work_thread.join();
    work = job;
    work_stop = false;
    work_done = false;
    work_progress = 0;
    // No real progress equals -1, so the first poll sees a change even at progress 0.
    work_progress_seen = -1;
    dirty = true;
    {
        // The last job's outcome is cleared, so that after_update cannot report an old error,
        // backup or download for this run. The check's result and log need no clearing, as
        // update_check_job overwrites both.
        std::lock_guard lock(work_mutex);
        work_error.clear();
        work_applied = false;
        work_backup.clear();
        work_updated.clear();
        work_downloaded.clear();
    }
    bool started = false;
    if (job == kCheckWork) {
        say("menu: CHECK NOW");
        started = steps.start_thread(work_thread, [this] { update_check_job(); });
    } else {
        const std::string version = parse_version(update.newest);
        const std::string kind = install_kind_name(hooks.install_kind);
        say("menu: UPDATE NOW: " + version + " (" + kind + ")");
        append_update_log(hooks.data_folder,
                          "UPDATE NOW: " + version + " (" + kind + "), this copy " + own_version(), true);
        // Set before the thread starts and taken back if the start fails. Afterwards after_update
        // clears it when there was no update; after a successful one it stays set while the game
        // quits.
        update_running = true;
        // The worker gets copies of the check and its log, because the members belong to the
        // frame's thread and can be replaced there by take_update_check.
        started = steps.start_thread(
            work_thread, [this, check = update, log = update_log] { download_update_job(check, log); });
    }
    if (!started) {
        // With work left set, poll_work would wait for a result that never comes, and start_work
        // would refuse every later press.
        work = kNoWork;
        if (job == kUpdateWork) update_running = false;
        no_worker(job == kCheckWork ? "the update check" : "the download");
    }
}

void GameMenu::Impl::update_check_job() {
    std::string log;
    // The check runs without the lock and the mutex is taken just to store the result, so the
    // frame does not wait on the network. Raising work_stop makes the callback return false.
    UpdateCheck result = steps.check_update(hooks.update_source, log, [this] { return !work_stop.load(); });
    std::lock_guard lock(work_mutex);
    work_update = std::move(result);
    work_log = std::move(log);
    work_done = true;
}

// Three steps, each run only if the one before it succeeded: find the work folder, download the
// archive, apply it. Whatever happens, the end stores all fields and raises work_done, so
// poll_work is not left waiting.
void GameMenu::Impl::download_update_job(const UpdateCheck& check, const std::string& check_log) {
    std::string error;
    const std::string folder =
        steps.download_folder(hooks.update_source.work_base, hooks.update_source, error);
    bool ok = false;
    bool stopped = false;
    std::string archive;
    bool github = false;
    if (!folder.empty()) {
        const ProgressFunction progress = [this](const Progress& p) {
            // Progress is kept in whole thousandths, so 0.3756 becomes 375. Steps smaller than
            // that do not count as a change in poll_work and cause no repaint.
            work_progress = static_cast<std::int32_t>(p.fraction * 1000);
            return !work_stop.load();
        };
        ok = steps.download(hooks.update_source, check, folder, progress, archive, github, error, stopped);
    }
    Outcome applied;
    std::string from;
    if (ok) {
        // The file name without its folder is enough for the log: an archive at work/a.zip taken
        // from the mirror gives "a.zip from the mirror". The text stays empty without a download,
        // and after_update uses that as its test.
        from = platform::u8text(platform::u8path(archive).filename()) + " from " +
               (github ? "github" : "the mirror");
        applied = steps.apply(hooks.update_source, hooks.install_kind, hooks.data_folder, archive, github,
                              check.newest, check_log);
    } else if (folder.empty() || !stopped) {
        // A download that was stopped keeps the error text as the download step left it. The other
        // failures are put in a sentence, so "disk full" becomes "The update could not be
        // downloaded: disk full."
        error = "The update could not be downloaded: " + error + ".";
    }
    std::lock_guard lock(work_mutex);
    work_applied = applied.ok;
    work_backup = applied.folder;
    work_updated = applied.text;
    work_error = error;
    work_downloaded = from;
    work_done = true;
}

// ---------------------------------------------------------------- live values

void GameMenu::Impl::start_live() {
    // The flag is set before the conditions are tested, so a call that returns early for lack of a
    // catalog, a key or a data folder is not tried again later.
    if (live_started) return;
    live_started = true;
    const UpdateSource& source = hooks.update_source;
    if (kit_test_run() || source.catalogs.empty() || source.keys.empty() || source.identity.repo.empty() ||
        hooks.data_folder.empty())
        return;
    const std::int64_t now = source.clock ? source.clock() : static_cast<std::int64_t>(std::time(nullptr));
    // No thread is started when this returns false for the present time. The source's own clock,
    // if there is one, replaces the system's in that decision.
    if (!read_live_settings_time(hooks.data_folder, now)) return;
    // The worker keeps its own copies; of the menu it touches only the two flags.
    const bool started = steps.start_thread(
        live_thread, [this, fetch = steps.fetch_live, catalogs = source.catalogs, keys = source.keys,
                      repo = source.identity.repo, kit_folder = hooks.data_folder, allow_file = source.allow_file] {
            const std::function<bool()> go_on = [this] { return !live_stop.load(); };
            // The stop flag is read again after the fetch, so values that arrive while the menu is
            // shutting the worker down do not raise live_written.
            if (fetch(catalogs, keys, repo, kit_folder, allow_file, go_on) && !live_stop.load()) live_written = true;
        });
    if (!started) say("menu: the live values were not refreshed: the system gave no thread");
}

// ---------------------------------------------------------------- polling

void GameMenu::Impl::poll_updates() {
    // The start-up result is taken first. If CHECK NOW ends before the same poll, its result comes
    // second and is the one that stays.
    take_startup_check();
    poll_work();
}

void GameMenu::Impl::take_startup_check() {
    if (!startup_check || startup_check->running()) return;
    UpdateCheck check;
    std::string log, unfinished, finished;
    if (startup_check->take_result(check, log, &unfinished, &finished)) {
        if (!finished.empty()) say("menu: update: finished " + finished);
        bool kept = false;
        // A start-up result counts only if it has something to say and nothing is known yet, so it
        // does not replace a launcher's offer or an earlier CHECK NOW.
        if ((check.verdict != 0 || !check.message.empty()) && !update_known) {
            // The message is copied first, because the next line moves the whole check away.
            const std::string summary = check.message;
            take_update_check(std::move(check), std::move(log));
            say("menu: start-up check: " + summary);
            kept = true;
        }
        if (!is_open) {
            // The notice belongs to the closed menu, so with the menu open neither the unfinished
            // update nor the notice is set. The test of kept stops a start-up result that was
            // turned down from announcing an update known from elsewhere a second time.
            unfinished_update = unfinished;
            if (!unfinished_update.empty() || (kept && update.verdict == 2)) update_notice();
        }
    }
    // Dropped even if there was no result to take, so later polls return at the first test.
    startup_check.reset();
}

void GameMenu::Impl::poll_work() {
    if (work == kNoWork) return;
    if (!work_done.load()) {
        const std::int32_t progress = work_progress.load();
        if (progress != work_progress_seen) {
            work_progress_seen = progress;
            dirty = is_open;
        }
        return;
    }
    // The worker raises work_done as its last step, so this join waits no longer than the thread
    // needs to leave its function.
    if (work_thread.joinable()) work_thread.join();
    after_update();
}

void GameMenu::Impl::take_update_check(UpdateCheck check, std::string log) {
    update = std::move(check);
    update_log = std::move(log);
    update_known = true;
    // The result now comes from a check of this copy, so the prompt no longer treats it as the
    // launcher's offer.
    offer_from_launcher = false;
    dirty = true;
    // Reasons against updating are looked up only for verdict 2, the one the menu treats as an
    // available update. For other verdicts an old reason is cleared.
    update_refusal =
        update.verdict == 2 ? update_refusals(hooks.update_source, hooks.install_kind) : std::string();
}

void GameMenu::Impl::after_update() {
    // The decision to quit is carried out of the locked block, so close and the quit hook run
    // after work_mutex is released and cannot block on it.
    bool quit = false;
    {
        std::lock_guard lock(work_mutex);
        const Work job = work;
        work = kNoWork;
        dirty = true;
        if (job == kCheckWork) {
            take_update_check(work_update, work_log);
            say("menu: checked: " + update.message);
            return;
        }
        // Each line goes to the game's log and to the kit's update.log.
        const auto tell = [this](const std::string& log_line, const std::string& record) {
            say(log_line);
            append_update_log(hooks.data_folder, record, false);
        };
        if (!work_downloaded.empty()) {
            const std::string downloaded =
                "downloaded " + work_downloaded + "; SHA256SUMS signed with the game's key, its checksum matches";
            tell("menu: update: " + downloaded, downloaded);
        }
        if (work_applied) {
            const std::int32_t kind = hooks.install_kind;
            const std::string name = install_kind_name(kind);
            // Kinds 2 to 4 are exchanged after the game has closed, the others at once. Kind 3
            // logs that the swap runs later, kind 1 that it was swapped in.
            const std::string swap = kind >= 2 && kind <= 4 ? "the swap runs once the game has closed (" + name + ")"
                                                            : "swapped in (" + name + "), restarting";
            std::string updated = "updated: " + work_updated;
            if (!work_backup.empty()) updated += " (backup: " + work_backup + ")";
            tell("menu: update: " + swap, swap);
            tell("menu: " + updated, updated);
            quit = true;
        } else {
            // A failed download leaves its text in work_error. If that is empty, the installation
            // was what refused, and its own text gives the reason.
            const std::string reason = work_error.empty() ? work_updated : work_error;
            tell("menu: no update: " + reason, "no update: " + reason);
            update_running = false;
            if (is_open) set_status(reason, 1);
        }
    }
    if (!quit) return;
    close();
    if (hooks.quit_for_update) {
        hooks.quit_for_update();
    } else {
        // Without a hook the game is asked to end through an ordinary SDL quit event, handled when
        // the event loop reaches it.
        SDL_Event event{};
        event.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&event);
    }
}

// ---------------------------------------------------------------- reset

void GameMenu::Impl::reset_settings() {
    reset_confirm = false;
    dirty = true;
    focus = 55;
    // The copy comes before the reset, and without it nothing is reset, so the player's settings
    // are not lost to a full disk or a missing folder.
    const Outcome backup = backup_make(hooks.data_folder, hooks.settings_files, "settings", 5);
    if (!backup.ok) {
        say("menu: reset: no copy, nothing reset: " + backup.text);
        set_status("Nothing was reset: the settings could not be copied first. " + backup.text, 1);
        return;
    }
    say("menu: reset: settings copied to " + backup.folder);
    namespace fs = std::filesystem;
    // The message names the copy relative to the data folder: with data in /d and the copy in
    // /d/backups/a it says backups/a. A copy in /e/a would give ../e/a, and paths on different
    // drives give an empty text; in both cases the full path is used.
    std::string place = platform::u8generic(
        platform::u8path(backup.folder).lexically_relative(platform::u8path(hooks.data_folder)));
    if (place.empty() || (place.size() > 1 && place.compare(0, 2, "..") == 0)) place = backup.folder;
    // A missing hook is treated like a reset that failed. The copy already exists by then, so both
    // messages can name it.
    if (hooks.reset_game_settings && hooks.reset_game_settings()) {
        say("menu: reset: done");
        set_status(
            "The settings are back to their defaults. The old ones are in " + place + " in your data folder.",
            2);
    } else {
        say("menu: reset: the game could not reset its settings");
        set_status("The settings could not be reset. A copy is in " + place + " in your data folder.", 1);
    }
    dirty = true;
}

}  // namespace tolvek::sdl
