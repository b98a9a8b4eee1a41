/*
 * Splits the start-up work between two threads that share one State. The constructor repairs the
 * copy on the caller's thread, then passes the source and the kit folder to work() on a worker
 * thread. The worker fills the shared fields under the mutex and sets finished as its last act,
 * and take_result hands nothing out before that. The destructor sets stop and joins, so it returns
 * only after the worker has ended.
 */
#include "tolvek/updater/start_update_check.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "tolvek/files/kit_paths.h"
#include "tolvek/kit/settings.h"
#include "tolvek/updater/leftovers.h"
#include "tolvek/updater/self_update.h"
#include "tolvek/updater/update_fetch.h"
#include "tolvek/updater/update_note.h"
#include "tolvek/updater/updated_mark.h"
#include "tolvek/updater/usage_counts.h"

namespace tolvek::sdl {

namespace {

void work(std::shared_ptr<StartUpdateCheck::State> state, UpdateSource source, std::string kit_folder) {
    const KeepGoing keep_going = [state] { return !state->stop.load(); };

    std::string finished_update;
    bool found_mark = false;
    const std::string unfinished =
        report_update_retries(source, kit_folder, keep_going, &finished_update, &found_mark);
    {
        // Stored apart from the check's fields, because a start that makes no check still has
        // these two to hand out.
        std::lock_guard<std::mutex> lock(state->mutex);
        state->unfinished = unfinished;
        state->finished_update = finished_update;
    }

    UpdateChoices choices = read_update_choices(kit_folder);
    const std::int64_t now = source.clock ? source.clock()
                                          : std::chrono::duration_cast<std::chrono::seconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count();
    bool due = false;
    // An unfinished update makes the check due without asking check_due, so neither the
    // ask_at_start switch nor TOL_LAUNCHER holds it back.
    if (!unfinished.empty()) {
        due = true;
    } else {
        const char* launcher = std::getenv("TOL_LAUNCHER");
        due = !(launcher != nullptr && *launcher != '\0') &&
              check_due(choices, now, setup_settings().update_check_hours);
    }

    if (!state->stop.load() && due && !kit_test_run()) {
        // Asked is asked: a check that then fails or is stopped waits for the next turn.
        choices.last_check = now;
        write_update_choices(kit_folder, choices);
        std::string counts;
        // Runs on locals without the mutex; only the moves into the state below need the lock.
        UpdateCheck check = check_update(source, counts, keep_going);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->check = std::move(check);
        state->catalog_counts = std::move(counts);
    }
    if (!state->stop.load()) {
        // Copied out so that the mutex is free during the call below. The text is empty when no
        // check ran in this start.
        std::string counts;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            counts = state->catalog_counts;
        }
        count_after_start(source, kit_folder, counts, found_mark, keep_going);
    }
    // Has to stay the last step, since readers take it as the sign that the fields are complete. A
    // stopped run reaches it too.
    state->finished.store(true);
}

}  // namespace

bool check_due(const UpdateChoices& choices, std::int64_t now, std::int32_t hours) {
    if (!choices.ask_at_start) return false;
    if (now < choices.last_check) return true;
    // Widened before the multiplication so that a large hour count cannot overflow 32 bits. With
    // 24 hours and a last check at 1000, the check is due from 87400 on.
    return now - choices.last_check >= static_cast<std::int64_t>(hours) * 3600;
}

StartUpdateCheck::StartUpdateCheck(UpdateSource source, std::string kit_folder)
    : StartUpdateCheck(std::move(source), std::move(kit_folder), program_path()) {}

StartUpdateCheck::StartUpdateCheck(UpdateSource source, std::string kit_folder, const std::string& program)
    : state_(std::make_shared<State>()) {
    const std::string base = base_folder();
    // Has to come before setup_settings() below, whose catalogs replace those of the source unless
    // allow_file is set.
    if (!base.empty()) load_setup_settings(base, kit_folder, {});
    const SetupSettings settings = setup_settings();
    if (!settings.catalogs.empty() && !source.allow_file) source.catalogs = settings.catalogs;

    if (!program.empty()) {
        // The copy's folder and the program in it as a folder copy has them.
        std::string relative;
        const std::string copy = copy_place(source, 4, program, relative);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        // The move back comes first, while clear_old_folder has not yet touched anything beside
        // the copy.
        for (const std::string& line : move_back_after_stop(copy, source.keep_names, relative))
            update_note(line);
        for (const std::string& line : clear_old_folder(copy, relative)) update_note(line);
    }

    // Tested after the settings have had their say on the catalogs. If one of the four is empty,
    // no thread starts and finished is set at once, so a caller that polls gets an empty outcome
    // instead of waiting for ever.
    if (!source.identity.repo.empty() && !source.catalogs.empty() && !source.keys.empty() &&
        !kit_folder.empty()) {
        state_->thread = std::thread(work, state_, std::move(source), std::move(kit_folder));
    } else {
        state_->finished.store(true);
    }
}

StartUpdateCheck::StartUpdateCheck(std::shared_ptr<State> state) : state_(std::move(state)) {}

StartUpdateCheck::~StartUpdateCheck() {
    // Set before the join, so that keep_going answers false and the worker skips the steps it has
    // not begun.
    state_->stop.store(true);
    if (state_->thread.joinable()) state_->thread.join();
}

bool StartUpdateCheck::running() const {
    return !state_->finished.load();
}

bool StartUpdateCheck::take_result(UpdateCheck& check, std::string& counts, std::string* unfinished,
                                   std::string* finished_update) {
    if (!state_->finished.load()) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Tested and set under the mutex, so two callers cannot both take the outcome.
    if (state_->taken) return false;
    state_->taken = true;
    check = state_->check;
    counts = state_->catalog_counts;
    if (unfinished != nullptr) *unfinished = state_->unfinished;
    if (finished_update != nullptr) *finished_update = state_->finished_update;
    return true;
}

}  // namespace tolvek::sdl
