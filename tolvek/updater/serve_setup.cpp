/*
 * Answers one setup request: checks that the game supports the action, runs it and prints a single
 * closing message whose outcome matches the returned code. Search, describe and copies are
 * answered directly, while the other actions first start a watch for "cancel" and pass their steps
 * a progress function. That function both prints throttled progress and reads the shared cancel
 * flag, so a step learns of a stop only when it reports. The result starts as a failure, and a
 * branch has to set code 0 to succeed.
 */
#include "tolvek/updater/serve_setup.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <string_view>
#include <thread>

#include <unistd.h>

#include "platform/os/process.h"
#include "platform/os/utf8_path.h"
#include "tolvek/kit/settings.h"
#include "tolvek/setup/look_install.h"
#include "tolvek/setup/shared_copy.h"
#include "tolvek/setup/words.h"
#include "tolvek/updater/usage_counts.h"

namespace tolvek::sdl {

namespace {

constexpr const char* kNotAnswered = "not a setup this game answers";
constexpr std::int64_t kQuietNs = 50000000;  // one progress message in 50 ms within a stage

// A steady clock does not jump when the system time is changed, so the gap between messages stays
// measurable.
std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The kit's settings, read once for the process, from the program's folder.
void load_settings_once(const SetupOptions& options) {
    std::string folder = options.program_dir;
    // Without a given folder the program's own is used; if that path is unknown too, the settings
    // are loaded with an empty folder name.
    if (folder.empty()) {
        const std::string program = platform::os::own_program_path();
        if (!program.empty()) folder = platform::u8path(program).parent_path().string();
    }
    load_setup_settings(folder, options.write_dir, {});
}

// The progress of one request: a new stage is shown at once, and within a
// stage one message at most every 50 ms; a held-back fraction is never sent later.
class Reporter {
public:
    // Keeps a reference to the hooks, and the functions made by range() hold `this`, so hooks and
    // reporter must both outlive the work they are passed to.
    Reporter(const ServeSetupHooks& hooks, CancelFlag cancel) : hooks_(hooks), cancel_(std::move(cancel)) {}

    // Maps a step's own 0 to 1 onto a slice of the whole: with start 0.1 and width 0.9, a fraction
    // of 0.5 is shown as 0.55. All ranges of one reporter share the last stage and time.
    ProgressFunction range(double start, double width) {
        return [this, start, width](const Progress& p) {
            const std::int64_t now = hooks_.now_ns ? hooks_.now_ns() : steady_ns();
            // For reports of one stage at 0, 20 and 50 ms after a shown message, the one at 20 is
            // dropped and the one at 50 is printed, because last_ns_ moves only when something is
            // shown.
            if (p.stage != stage_ || now - last_ns_ >= kQuietNs) {
                stage_ = p.stage;
                last_ns_ = now;
                SetupMessage m;
                m.at = start + width * p.fraction;
                m.stage = p.stage;
                m.message = p.detail;
                print(hooks_, m);
            }
            // Asked even when the message was held back, so throttling does not delay a stop.
            // False tells the step to stop; an empty flag means no stop can be requested.
            return !(cancel_ && cancel_->load());
        };
    }

    static void print(const ServeSetupHooks& hooks, const SetupMessage& m) {
        if (hooks.print)
            hooks.print(m);
        else
            print_setup_message(m);
    }

private:
    const ServeSetupHooks& hooks_;
    CancelFlag cancel_;
    std::string stage_;
    std::int64_t last_ns_ = 0;
};

// The chosen folder: the word after each "--folder" from `from` up to the last word but one, the last
// winning.
std::string chosen_folder(const std::vector<std::string>& words, std::size_t from) {
    std::string folder;
    for (std::size_t i = from; i + 1 < words.size(); ++i)
        if (words[i] == "--folder") folder = words[i + 1];
    return folder;
}

// Turns an exception from the game's step into a failed result carrying its text, so that
// serve_setup still reaches its closing message.
InstallResult run_step(const GameStep& step, const std::string& argument, const SetupOptions& options,
                       const ProgressFunction& progress) {
    try {
        return step(argument, options, progress);
    } catch (const std::exception& e) {
        InstallResult failed;
        failed.message = e.what();
        return failed;
    }
}

// Each way out of serve_setup goes through here, which keeps the closing message last. Code 2 is
// SetupResult's default, so an early failure only has to set the summary.
SetupResult finish(const ServeSetupHooks& hooks, SetupMessage& last, SetupResult out) {
    if (out.code == 2) out.error = last.summary;
    Reporter::print(hooks, last);
    return out;
}

}  // namespace

bool first_arg_is_action(const std::vector<std::string>& words) {
    if (words.empty()) return false;
    const std::string_view word = words.front();
    if (word.size() < 2 || word.substr(0, 2) != "--") return false;
    // Words are compared whole: "--window" is a plain start, but "--window=1" would count as an
    // action.
    static constexpr std::string_view kPlainStart[] = {"--with",      "--window",    "--hidden",
                                                       "--nosound",   "--windowed",  "--write-dir",
                                                       "--then-play", "--ready-file"};
    for (const std::string_view w : kPlainStart)
        if (word == w) return false;
    return true;
}

// The read blocks, so this belongs on a thread of its own. The end of input or a read error ends
// the watch without setting the flag, even after an unfinished "cancel".
void watch_for_cancel(const CancelFlag& flag, int fd) {
    std::string line;
    char byte = 0;
    while (::read(fd, &byte, 1) > 0) {
        if (byte == '\n' || byte == '\r') {
            if (line == "cancel") {
                flag->store(true);
                return;
            }
            // With "\r\n" the carriage return ends the line and the line feed then ends an empty
            // one, which is ignored.
            line.clear();
        } else if (line.size() < 64) {
            // Bytes past 64 are dropped to bound memory; a line that long can no longer equal
            // "cancel".
            line += byte;
        }
    }
}

CancelFlag serve_setup_reader() {
    CancelFlag flag = std::make_shared<std::atomic<bool>>(false);
    // The thread holds its own share of the flag, because it may still be blocked in read after
    // the request has finished.
    std::thread([share = flag] { watch_for_cancel(share, 0); }).detach();
    return flag;
}

SetupResult serve_setup(const Game& game, const SetupOptions& options, const std::vector<std::string>& words,
                        const ServeSetupHooks& hooks) {
    load_settings_once(options);
    SetupMessage last;
    last.done = true;
    SetupResult out;

    const std::string action = words.empty() ? std::string() : words.front();
    const bool has_argument = words.size() >= 2;
    // This test guards everything below: the optional functions are called without a further
    // check, and words[1] is read only by actions that required an argument here.
    const bool answered = action == "--search" || action == "--describe" ||
                          (action == "--copies" && game.list_copies) ||
                          (action == "--shared" && !game.shared_originals.empty()) ||
                          (action == "--add" && game.add_disc_files && has_argument) ||
                          (action == "--first-run" && game.first_run_step && has_argument) ||
                          ((action == "--look" || action == "--install") && has_argument);
    if (!answered) {
        last.summary = kNotAnswered;
        return finish(hooks, last, out);
    }

    if (action == "--search") {
        // Ok here means the search ran; the path is passed on as found, even when empty.
        last.ok = true;
        last.path = find_sources_here(game, options.program_dir);
        out.code = 0;
        return finish(hooks, last, out);
    }
    if (action == "--describe") {
        last.ok = true;
        last.title = game.title;
        last.pick_words = source_kinds_list(game);
        last.find_sub = describe_pick_hint(game);
        last.find_words = describe_source_kinds(game);
        last.into = options.install_dir;
        out.code = 0;
        return finish(hooks, last, out);
    }
    if (action == "--copies") {
        std::vector<CopyRow> copies;
        try {
            copies = game.list_copies(options);
        } catch (const std::exception& e) {
            last.summary = e.what();
            return finish(hooks, last, out);
        }
        for (const CopyRow& row : copies) {
            // A line with an empty `copy` would be written by setup_message_json as a progress
            // line, so such rows are left out.
            if (row.folder.empty()) continue;
            SetupMessage line;
            line.copy = row.folder;
            line.data = row.version;
            line.in_use = row.in_use;
            line.missing = row.lacks;
            Reporter::print(hooks, line);
        }
        last.ok = true;
        out.code = 0;
        return finish(hooks, last, out);
    }

    // "--shared" takes no argument, so its options start at word 1. For the others word 1 is the
    // argument: in "--look --folder" the second word is the pick, not an option.
    const std::string folder = chosen_folder(words, action == "--shared" ? 1 : 2);
    Reporter reporter(hooks, hooks.cancel_reader ? hooks.cancel_reader() : serve_setup_reader());
    InstallResult result;
    if (action == "--shared") {
        result = detail::shared_copy(game, game.shared_originals, folder, options, reporter.range(0.0, 1.0));
        out.folder = last.where = result.path;
        // Gives a sentence only when the step failed silently; a stop or a message of its own is
        // left alone.
        if (result.message.empty() && !result.ok && !result.stopped)
            result.message = "no other game holds these original files";
    } else if (action == "--add" || action == "--first-run") {
        result = run_step(action == "--add" ? game.add_disc_files : game.first_run_step, words[1], options,
                          reporter.range(0.0, 1.0));
        // Only the message gets the folder, not `out.folder`, so these two actions do not mark a
        // first setup below.
        last.where = result.path;
    } else {
        std::string source, program;
        source_of_pick(game, words[1], source, program);
        Found found;
        result = detail::look(game, source, program, found, reporter.range(0.0, 1.0));
        if (result.ok) {
            last.words = describe_disc_or_copy(game, found);
            last.path = found.where;
            // Worked out for "--install" as well, so its closing message also says whether the
            // found copy could be used where it lies.
            const std::string here = play_in_place(game, found, folder, options, false);
            last.in_place = !here.empty();
            if (action == "--install") {
                result = detail::install(game, found, folder, options, reporter.range(0.1, 0.9), false);
                if (result.ok) out.folder = last.where = result.path;
            } else if (!here.empty()) {
                out.folder = last.where = here;
            } else {
                // Nothing is installed by "--look"; this only names where an install with the same
                // chosen folder would go.
                last.into = install_folder(folder, options.install_dir);
            }
        }
    }
    last.ok = result.ok;
    last.cancelled = result.stopped;
    last.summary = result.message;
    out.code = result.ok ? 0 : result.stopped ? 1 : 2;
    // "--shared" stores its folder before the outcome is known, so a failed or stopped request has
    // to drop it here.
    if (out.code != 0) out.folder.clear();
    // Reached with a folder by an install, a shared copy or a look that found a copy usable in
    // place. The marking's own result does not change the outcome.
    if (out.code == 0 && !out.folder.empty() && options.install.empty()) {
        if (hooks.mark_first_setup)
            hooks.mark_first_setup(options.write_dir);
        else
            mark_first_setup(options.write_dir);
    }
    return finish(hooks, last, out);
}

}  // namespace tolvek::sdl
