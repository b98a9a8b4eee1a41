// Served jobs, the kit's install and look through another game's program, and
// the package check put into the launcher's steps.

#include "sdlfe/launcher_games/jobs.h"

#include <cctype>
#include <cstdio>

#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher_games/games_ops.h"
#include "sdlfe/launcher_screens/screens.h"
#include "upgrades/update/run_games.h"

namespace sdlfe {

namespace {

// Only these three fields are for the work screen. What else a message carries, such as a found
// copy, is handled by the job functions.
own::Progress progress_of(const tolvek::SetupMessage& m) {
    own::Progress p;
    p.stage = m.stage;
    p.fraction = m.at;
    p.detail = m.message;
    return p;
}

// Differs from the old game: a new job never replaces a running one (which would stop and join it
// from the window thread); the starter says so instead.
bool busy(Launcher& l, const std::string& title) {
    // A finished job may still stand in the slot and does not count as running; start_job throws
    // it away.
    if (!l.work || l.work->done()) return false;
    std::printf("kv3: launcher: %s not started: %s runs\n", title.c_str(), l.work->title().c_str());
    l.message = "Wait until " + l.work->title() + " has ended.";
    l.message_good = false;
    launcher_steps().build_screen(l);
    return true;
}

}  // namespace

// The caller must have made sure that no job runs, since the first line destroys whatever is in
// the slot. served_work and kit_install ask busy() for that, the installs look at l.work.
void start_job(Launcher& l, WorkKind kind, const std::string& title, Work::Job job) {
    l.work.reset();
    l.work = std::make_unique<Work>();
    // Set before the start, so the kind is already right when the job begins to run.
    l.work->kind = kind;
    l.work->start(title, std::move(job));
    l.screen = screen_work;
    launcher_steps().build_screen(l);
}

// The cast is needed because toupper is undefined for negative values, which the bytes of UTF-8
// letters have where char is signed. It works byte by byte, so such letters are not changed as
// whole letters.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool no_job_running(Launcher& l, const std::string& title) {
    return !busy(l, title);
}

own::Result served_job(const std::string& program, const std::vector<std::string>& args,
                       const std::shared_ptr<tolvek::SetupMessage>& answer, bool words,
                       const Work::Report& progress) {
    own::Result r;
    // A line that reports a found copy is the copies screen's, not the work
    // screen's: the poll between lines shows the last line that was not one.
    tolvek::SetupMessage shown;
    // The first function reports and can stop the program through its answer; the second only
    // reports, so its answer is dropped. If a "Searching" line is followed by a line with a found
    // copy, the screen goes on showing "Searching".
    const bool answered = games::run_setup_of(
        program, args, 0,
        [&](const tolvek::SetupMessage& m) {
            if (m.copy.empty()) shown = m;
            return progress(progress_of(shown));
        },
        *answer,
        [&](const tolvek::SetupMessage& m) {
            if (m.copy.empty()) (void)progress(progress_of(m));
        });
    if (answered) {
        r.ok = answer->ok;
        r.cancelled = answer->cancelled;
        // The words are taken only from a good answer to a look. Otherwise the summary says what
        // happened.
        r.message = words && answer->ok ? answer->words : answer->summary;
    } else {
        // Without a proper answer ok is left unset, but the message still tells whether it was
        // cancelled and why it ended.
        r.cancelled = answer->cancelled;
        r.message = answer->summary;
    }
    r.path = answer->where;
    return r;
}

// Succeeds only if the program answered and the answer itself is good. Every outcome is told with
// the summary.
own::Result kit_install_job(const std::string& program, const std::vector<std::string>& args,
                            const std::shared_ptr<tolvek::SetupMessage>& answer,
                            const Work::Report& progress) {
    own::Result r;
    const bool answered = games::run_setup_of(
        program, args, 0, [&](const tolvek::SetupMessage& m) { return progress(progress_of(m)); }, *answer,
        nullptr);
    r.ok = answered && answer->ok;
    r.cancelled = answer->cancelled;
    r.message = answer->summary;
    return r;
}

// With no source given, a search comes first and its path becomes the source for the look. Both
// requests write into the same answer, so the path is copied out before the look begins. A search
// that ends well but finds nothing skips the look and gives a result that is not ok, with the
// summary as its message.
own::Result kit_look_job(const std::string& program, const std::string& source_given,
                         const std::shared_ptr<tolvek::SetupMessage>& answer, const Work::Report& progress) {
    std::string source = source_given;
    const auto keep_going = [&](const tolvek::SetupMessage& m) { return progress(progress_of(m)); };
    own::Result r;
    const auto failed = [&] {
        r.ok = false;
        r.cancelled = answer->cancelled;
        r.message = answer->summary;
        return r;
    };
    if (source.empty()) {
        if (!games::run_setup_of(program, {"--search"}, 120, keep_going, *answer, nullptr)) return failed();
        source = answer->path;
    }
    if (!source.empty()) {
        if (!games::run_setup_of(program, {"--look", source}, 0, keep_going, *answer, nullptr))
            return failed();
    }
    // Catches an answer that arrived but reports a failure, from the search or from the look.
    if (!answer->ok) return failed();
    r.ok = !source.empty();
    r.cancelled = answer->cancelled;
    r.message = source.empty() ? answer->summary : answer->words;
    if (r.ok) {
        // Fills the gaps for what follows: kit_install passes the answer's "where" to "--install".
        // Looking through "D:\kv1" with no path in the answer sets the path to "D:\kv1", and
        // "where" too unless the answer says the game is used in place.
        if (answer->path.empty()) answer->path = source;
        if (!answer->in_place) answer->where = source;
    }
    return r;
}

void served_work(Launcher& l, WorkKind kind, const std::string& title, const std::vector<std::string>& args,
                 std::int32_t game) {
    // Asked before anything is set, because a running job's answer and game number must not be
    // replaced.
    if (busy(l, title)) return;
    l.served_message = std::make_shared<tolvek::SetupMessage>();
    l.served_running = true;
    const std::int32_t g = game < 0 ? l.current_game : 0;
    l.served_game = g;
    const std::string program = game_program(l, g);
    // Differs from the old game: "--write-dir" belongs to the served jobs of this program's two games only.
    const std::vector<std::string> all = add_game_args(l, args, g);
    // Only the request's name is logged; the arguments after it, which may be folders, are left
    // out.
    std::printf("kv3: launcher: games: %s: --setup %s\n", g == 1 ? "vr" : "kv3",
                args.empty() ? "" : args.front().c_str());
    // The job shares the answer with l.served_message, so the launcher can read the full message
    // later, not only the short result.
    start_job(
        l, kind, title,
        [program, all, answer = l.served_message, words = kind == WorkKind::look](
            const Work::Report& progress) { return served_job(program, all, answer, words, progress); });
}

// Needs a finished look and a known game; without them it does nothing. The source is the "where"
// that kit_look_job settled.
void kit_install(Launcher& l) {
    if (!l.kit_look_result || l.kit_game < 0) return;
    const std::string title = "INSTALLING " + upper(upgrades::update::catalog_game(l.kit_game).name);
    if (busy(l, title)) return;
    std::vector<std::string> args{"--install", l.kit_look_result->where};
    // Without a chosen folder the argument is left out, so the other program is not handed an
    // empty path.
    if (!l.kit_target_folder.empty()) {
        args.push_back("--folder");
        args.push_back(l.kit_target_folder);
    }
    // Nothing but the job holds this answer. What the launcher gets to see is the result made from
    // it.
    start_job(
        l, WorkKind::kit_install, title,
        [program = game_program(l, l.kit_game), args, answer = std::make_shared<tolvek::SetupMessage>()](
            const Work::Report& progress) { return kit_install_job(program, args, answer, progress); });
}

void use_launcher_games() {
    ActionSteps& a = action_steps();
    // The table passes the kind as a plain number, so it is turned back into a WorkKind here.
    a.served_work = [](Launcher& l, std::int32_t kind, const std::string& title,
                       const std::vector<std::string>& args,
                       std::int32_t game) { served_work(l, static_cast<WorkKind>(kind), title, args, game); };
    a.kit_install = kit_install;
    a.kit_look_job = [](const std::string& program, const std::string& source,
                        std::shared_ptr<tolvek::SetupMessage> answer, const Work::Report& progress) {
        return kit_look_job(program, source, answer, progress);
    };
    a.check_beside_sums = games::check_beside_sums;
    use_game_installs();
}

}  // namespace sdlfe
