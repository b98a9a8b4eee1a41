// The player's data folder moved to another folder as a checked job, and the
// old copy removed afterwards when the player says so.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sdlfe/launcher/folders.h"
#include "sdlfe/launcher_games/jobs.h"
#include "sdlfe/launcher_installs/status.h"
#include "sdlfe/launcher_jobs/jobs.h"
#include "sdlfe/startup/code_page.h"
#include "tolvek/datafolder/data_move.h"

namespace sdlfe {

namespace {

// Game 1 has a data folder of its own; the other games share the one from the options. The
// Launcher is not const because looking up the expansion's folder may store it there.
std::string move_from(Launcher& l) {
    return l.current_game == 1 ? expansion_data_folder(l) : l.opts.data_folder;
}

// Makes the same choice by game as move_from, so that the source and the usual folder handed to
// the copy belong together.
std::string move_usual(const Launcher& l) {
    return l.current_game == 1 ? expansion_usual_folder() : usual_data_folder("Korvash 3");
}

}  // namespace

std::string move_question(const std::string& target, std::uint64_t files, std::uint64_t bytes,
                          std::uint64_t free) {
    // Sizes are in decimal gigabytes: 1500000000 bytes read "1.50 GB". Even the largest 64-bit
    // counts fill about half of the buffer.
    char sizes[96];
    std::snprintf(sizes, sizeof sizes, "%.2f GB, %.1f GB free there", static_cast<double>(bytes) / 1e9,
                  static_cast<double>(free) / 1e9);
    return "Move your data to " + target + "?\n\n" + std::to_string(files) + " files, " + sizes +
           ". The old copy stays until you choose.";
}

// Copies nothing yet. A refused plan goes back to the data screen with its reason; otherwise the
// target is kept in move_to, where start_move picks it up.
void ask_move(Launcher& l, const std::string& target) {
    const tolvek::MovePlan plan =
        tolvek::plan_data_move(move_from(l), target, move_usual(l), own::data_game());
    if (!plan.refusal.empty()) {
        l.message = plan.refusal;
        l.message_good = false;
        l.screen = screen_data;
        launcher_steps().build_screen(l);
        return;
    }
    l.move_to = target;
    l.question = move_question(target, plan.files, plan.bytes, plan.free);
    l.question_kind = 2;
    l.screen = screen_confirm;
    launcher_steps().build_screen(l);
}

own::Result move_job(const std::string& from, const std::string& target, const std::string& usual,
                     const Work::Report& progress) {
    own::Result r;
    const tolvek::MoveResult outcome = tolvek::copy_data_with_journal(
        from, target, usual, own::data_game(), [&](double fraction, const std::string& file) {
            // The return value of progress goes back to the copying code, so it must be passed on.
            return progress(own::Progress{"Copying and checking", fraction, file});
        });
    r.lines = outcome.files;
    r.ok = outcome.ok;
    r.cancelled = outcome.cancelled;
    r.bytes = outcome.bytes;
    // Success is tested first, then a stop; any other failure shows the copier's own text.
    r.message = r.ok          ? "Your data is now in " + target + "."
                : r.cancelled ? std::string("Stopped. Nothing was changed.")
                              : outcome.text;
    return r;
}

void start_move(Launcher& l) {
    const std::string title = "MOVING YOUR DATA";
    // Must come before the record is touched, so that a refused start leaves move_from and
    // move_lines as they were.
    if (!no_job_running(l, title)) return;
    const std::string from = move_from(l);
    l.move_from = from;
    l.move_lines.clear();
    start_job(l, WorkKind::move_data, title,
              [from, target = l.move_to, usual = move_usual(l)](const Work::Report& progress) {
                  return move_job(from, target, usual, progress);
              });
}

// A text from the removal ends the job with that message alone. Otherwise success means that
// nothing is left: with 3 files left, the message counts 3 and lines names them.
own::Result remove_old_job(const std::string& from, const std::string& data_folder, const std::string& usual,
                           const std::vector<std::string>& lines, const Work::Report&) {
    own::Result r;
    const tolvek::OldCopyRemoval removal =
        tolvek::keep_or_drop_old_copy(from, data_folder, lines, usual, own::data_game());
    if (!removal.text.empty()) {
        r.message = removal.text;
        return r;
    }
    r.ok = removal.left.empty();
    r.lines = removal.left;
    r.message = r.ok ? std::string("The old copy is removed.")
                     : std::to_string(removal.left.size()) +
                           " files of the old copy could not be removed, in " + from + ".";
    return r;
}

}  // namespace sdlfe
