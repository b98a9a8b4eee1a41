/*
 * Runs the disc install and the patch step from the command line and tells their outcome as "kv3:"
 * lines. install_from_disc settles the target, feeds progress to a ProgressLines and hands the
 * result to tell_result, which apply_patch_at_start shares. After a successful install it writes
 * the new folder back into the caller's Args and tries to save it in the settings. Steps that
 * reach outside use the matching DiscInstallServices member when it is set.
 */
#include "sdlfe/startup/game_folder/disc_install_cli.h"

#include <SDL3/SDL_messagebox.h>

#include <cstdio>

#include "korv3/config/kv3cfg.h"
#include "korv3/setup/disc_setup.h"
#include "sdlfe/desktop/pointer_hands_off.h"
#include "sdlfe/startup/args.h"
#include "tolvek/files/join_path.h"

namespace sdlfe {

namespace {

constexpr const char* kTitle = "Korvash 3";

void error_box(const DiscInstallServices& s, const std::string& message) {
    // A box supplied by the caller comes before the pointer_hands_off check, so it is called even
    // when SDL's own box would be held back.
    if (s.error_box) {
        s.error_box(kTitle, message);
        return;
    }
    if (pointer_hands_off()) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kTitle, message.c_str(), nullptr);
}

// The end of a setup step on the command line: the log text with --verbose,
// the notes, then the sentence on standard output or standard error (with the
// log text after it, when asked and not printed already).
void tell_result(const Args& args, const korv3::setup::Result& r, const DiscInstallServices& s,
                 bool log_on_failure) {
    if (args.verbose) std::fputs(r.details.c_str(), stdout);
    for (const std::string& note : r.notes) std::printf("kv3: %s\n", note.c_str());
    if (r.ok) {
        std::printf("kv3: %s\n", r.message.c_str());
    } else {
        // Pushes the notes out first, so they come before the failure sentence when both streams
        // end in the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "kv3: %s\n", r.message.c_str());
        if (log_on_failure && !args.verbose && !r.details.empty()) std::fputs(r.details.c_str(), stderr);
        if (!args.hidden) error_box(s, r.message);
    }
    std::fflush(stdout);
}

}  // namespace

bool ProgressLines::operator()(const korv3::setup::Progress& progress) {
    // Both casts drop the fraction: 0.375 gives tenth 3 and 37%. A following 0.39 with the same
    // label is still tenth 3 and prints nothing, while 0.41 enters tenth 4 and prints.
    const auto tenth = static_cast<std::int32_t>(progress.fraction * 10);
    const auto percent = static_cast<std::int32_t>(progress.fraction * 100);
    if (progress.label != last_text_ || tenth != last_tenth_) {
        std::printf("kv3: %s (%d%%)\n", progress.label.c_str(), percent);
        std::fflush(stdout);
    }
    last_text_ = progress.label;
    last_tenth_ = tenth;
    return true;
}

std::string default_install_target(const std::string& game_folder, const std::string& settings) {
    // Differs from the old game: the folder keeps this system's separators
    // instead of having every "/" made a backslash, so it names a folder that
    // exists on disk; backslashes stay in the sentences the player reads.
    if (!game_folder.empty()) return tolvek::join_path(game_folder, "install");
    if (!settings.empty()) return tolvek::join_path(settings, "install");
    return {};
}

bool install_from_disc(Args& args, const DiscInstallServices& s) {
    korv3::setup::Result r;
    std::string target = args.install_to;
    // An explicit --install-to wins; without a game-folder service the first candidate is empty
    // and the settings folder is used.
    if (target.empty())
        target = default_install_target(s.game_folder_of_program ? s.game_folder_of_program() : std::string(),
                                        args.write_dir);
    if (target.empty()) {
        // No install is tried here: only the message is set, and `ok` keeps the value a new Result
        // has.
        r.message = "There is no settings folder: give --install-to DIR.";
    } else {
        std::printf("kv3: installing Korvash 3 from %s into %s\n", args.install_from.c_str(), target.c_str());
        std::fflush(stdout);
        // Without a settings folder the music path stays empty; appending regardless would give
        // "/music" at the root of the disk.
        const std::string music = args.write_dir.empty() ? std::string() : args.write_dir + "/music";
        ProgressLines lines;
        // Captured by reference so that copies of the function share one memory of the last
        // printed line; `lines` therefore has to outlive the install call.
        const korv3::setup::ProgressFn progress = [&lines](const korv3::setup::Progress& p) {
            return lines(p);
        };
        r = s.install ? s.install(args.install_from, target, args.patch, music, progress)
                      : korv3::setup::install_from_disc(args.install_from, target, args.patch, music,
                                                        progress, "", false);
    }
    tell_result(args, r, s, true);
    // A failure leaves args as they were, the patch included.
    if (!r.ok) return false;
    args.install = target;
    // The install was already given the patch; left in args, it would be applied again by a later
    // apply_patch_at_start.
    args.patch.clear();
    // Saving decides only whether the line below is printed: the game is installed either way, so
    // the answer stays true.
    const bool saved =
        !args.write_dir.empty() && (s.save_install ? s.save_install(args.write_dir, target)
                                                   : korv3::cfg_set_install(args.write_dir, target));
    if (saved) {
        std::printf("kv3: install %s saved to kv3.cfg\n", target.c_str());
        std::fflush(stdout);
    }
    return true;
}

bool apply_patch_at_start(const Args& args, const DiscInstallServices& s) {
    const korv3::setup::Result r =
        s.apply_patch ? s.apply_patch(args.patch, args.write_dir)
                      : korv3::setup::apply_patch12(args.patch, args.write_dir, korv3::setup::ProgressFn());
    // With false here, a failed patch shows its log text only under --verbose.
    tell_result(args, r, s, false);
    return r.ok;
}

}  // namespace sdlfe
