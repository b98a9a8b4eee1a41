/*
 * Takes a press of play from checks to a running game. play and play_expansion check the copy, log
 * its notes and stop at the notes screen if those notes are new; play also stops for a Vulkan
 * problem or for movies to convert. After that start_game builds the command line with
 * game_start_args and starts the program, or play sets the result that lets this process run the
 * game. play may be entered several times for one start, so each stop records in the launcher or
 * the settings what is already dealt with.
 */
#include "sdlfe/launcher_play/play.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/os/utf8_path.h"
#include "sdlfe/desktop/desktop.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_installs/bridge.h"
#include "sdlfe/launcher_installs/installs.h"
#include "sdlfe/launcher_installs/status.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

void log_line(const std::string& text) {
    std::printf("kv3: launcher: %s\n", text.c_str());
}

void log_notes(const std::vector<std::string>& notes) {
    for (const std::string& note : notes) std::printf("kv3: launcher: note: %s\n", note.c_str());
}

// The ready file's path: "kv3-ready-" and the ticks, in the temporary folder
// (the bare name when the system names none).
std::string ready_path(std::uint64_t ticks) {
    const std::string name = "kv3-ready-" + std::to_string(ticks);
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec || temp.empty()) return name;
    return platform::u8text(temp / platform::u8path(name));
}

// For the log only: arguments containing spaces are not quoted, so the line can't be split back
// into arguments.
std::string joined_by_spaces(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) {
        if (!line.empty()) line += ' ';
        line += a;
    }
    return line;
}

bool import_off(const Launcher& l) {
    return l.opts.no_import || std::getenv("KV3_NO_IMPORT") != nullptr;
}

}  // namespace

// The newline after each note keeps the boundaries in the checksum: "ab", "c" and "a", "bc" give
// different texts. The buffer holds eight zero-padded hex digits and the terminator.
std::string notes_fingerprint(const std::vector<std::string>& notes) {
    std::string joined;
    for (const std::string& note : notes) {
        joined += note;
        joined += '\n';
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", checksum_crc32(0, joined.data(), joined.size()));
    return hex;
}

// Returns true when the notes screen was opened, and the caller must then stop. The fingerprint is
// stored in memory and in the settings before the screen opens, so the next call with the same
// notes returns false and play goes on; changed notes are shown again. Callers set notes_for_vr
// first, since the log line reads it.
bool show_notes(Launcher& l, const std::vector<std::string>& notes, std::string& stored,
                const std::string& key) {
    const std::string print = notes_fingerprint(notes);
    if (notes.empty() || print == stored) return false;
    stored = print;
    write_settings_key(l.opts.data_folder, key, print);
    l.notes_lines = notes;
    std::printf("kv3: launcher: %s's notes shown\n", l.notes_for_vr ? "Varrow's Reach" : "Korvash 3");
    l.notes_pending = true;
    l.message.clear();
    l.screen = screen_notes;
    launcher_steps().build_screen(l);
    return true;
}

void play(Launcher& l) {
    LauncherSteps& steps = launcher_steps();
    const std::string& folder = l.korv3_install_folder;
    if (l.korv3_install_known) {
        if (!l.status_done[0]) steps.start_status_lookup(l, 0);
        if (same_install(l, 0, folder)) {
            const tolvek::KitAnswer& a = l.status[0];
            // Only the first notes_once notes go to the log and the notes screen. The count comes
            // from the program's answer, so it is clamped to the list: with 3 notes, 5 becomes 3
            // and -1 becomes 0, which keeps the iterator range below valid.
            const std::size_t once = static_cast<std::size_t>(
                std::clamp<std::int32_t>(a.notes_once, 0, static_cast<std::int32_t>(a.notes.size())));
            const std::vector<std::string> notes(a.notes.begin(),
                                                 a.notes.begin() + static_cast<std::ptrdiff_t>(once));
            log_line(found_game_text(folder, false));
            log_notes(notes);
            l.notes_for_vr = false;
            l.current_game = 0;
            if (show_notes(l, notes, l.kv3_notes_hash, "kv3_notes")) return;
        } else {
            const own::Result check = kv3setup::install_problems(folder, l.opts.data_folder, false);
            log_line(check.message);
            log_notes(check.lines);
            // A copy the check finds fault with still plays: its findings stay in the log.
            if (check.ok) {
                l.notes_for_vr = false;
                l.current_game = 0;
                if (show_notes(l, check.lines, l.kv3_notes_hash, "kv3_notes")) return;
            }
        }
    }
    // A stored 0 is trusted, but a stored problem is checked again on each press, so play can go
    // on once the problem is gone.
    if (l.vulkan_check != 0) {
        l.vulkan_check = vulkan_check_mode();
        if (l.vulkan_check != 0) {
            show_vulkan_problem(l);
            return;
        }
    }
    if (!l.movies_offered && same_install(l, 0, folder) && !import_off(l)) {
        if (!l.status_done[0]) steps.start_status_lookup(l, 0);
        const std::vector<std::string>& pending = l.status[0].pending;
        if (std::find(pending.begin(), pending.end(), "movies") != pending.end()) {
            // Set before the conversion starts: its continuation calls play again, and without the
            // flag movies still pending after a stop or failure would bring the offer back in a
            // loop.
            l.movies_offered = true;
            convert_movies(l, [](Launcher& again) { play(again); });
            return;
        }
    }
    if (!l.opts.choose_files && !game_program(l, 0).empty()) {
        l.screen = screen_main;
        steps.build_screen(l);
        // A game already running is not started a second time; the main screen is still shown.
        if (!l.game_process) start_game(l, false);
        return;
    }
    // This process plays: the window loop ends, saves install= and hands its window on.
    l.result = 1;
    l.result_install = folder;
    l.quit = true;
}

// Unlike play, a failed check ends here with its message on the main screen. The notes are logged
// either way.
void play_expansion(Launcher& l) {
    std::vector<std::string> notes;
    own::Result check;
    expansion_notes(l, notes, &check);
    log_line(check.message);
    log_notes(notes);
    if (check.ok) {
        l.current_game = 1;
        l.notes_for_vr = true;
        if (!show_notes(l, notes, l.vr_notes_hash, "vr_notes")) {
            // No notes screen is open, so the flag goes back to its resting value before the
            // start.
            l.notes_for_vr = false;
            start_game(l, true);
        }
        return;
    }
    l.message = check.message;
    l.message_good = false;
    l.screen = screen_main;
    launcher_steps().build_screen(l);
}

// Builds the full argument list, program first. The expansion takes its folder after --install,
// Korvash 3 takes it as a bare argument, and both omit it when same_install holds. The ready
// file's path is read from the launcher, so start_game must set it before calling this.
std::vector<std::string> game_start_args(Launcher& l, bool expansion) {
    const std::int32_t g = expansion ? 1 : 0;
    const bool own = same_install(l, g, std::string());
    std::vector<std::string> args{game_program(l, g)};
    std::string other_write, other_install;
    if (expansion) {
        if (!own) {
            args.push_back("--install");
            args.push_back(l.vr_folder);
        }
        args.push_back("--no-launcher");
        const std::string data = expansion_data_folder(l);
        if (!data.empty()) {
            args.push_back("--write-dir");
            args.push_back(data);
        }
        args.insert(args.end(), l.other_args.begin(), l.other_args.end());
        other_write = l.opts.data_folder;
        if (l.korv3_install_known) other_install = l.korv3_install_folder;
    } else {
        // Differs from the old game: an install that is not known is left out, not passed as an empty
        // argument that the program would take for its install folder.
        if (!own && !l.korv3_install_folder.empty()) args.push_back(l.korv3_install_folder);
        args.insert(args.end(), l.opts.game_args.begin(), l.opts.game_args.end());
        other_write = expansion_data_folder(l);
        other_install = l.vr_folder;
    }
    args.push_back("--ready-file");
    args.push_back(l.ready_file);
    // The other game's two folders are passed as a pair or not at all: if either is unknown,
    // neither option appears.
    if (!other_write.empty() && !other_install.empty()) {
        args.push_back("--other-write-dir");
        args.push_back(other_write);
        args.push_back("--other-install");
        args.push_back(other_install);
    }
    return args;
}

// On success game_process is set and the message says the game is starting; on failure
// game_process is null and the message carries SDL's error.
void start_game(Launcher& l, bool expansion) {
    l.game_name = expansion ? "Varrow's Reach" : "Korvash 3";
    l.ready_file = ready_path(SDL_GetTicksNS());
    std::error_code ec;
    fs::remove(platform::u8path(l.ready_file), ec);  // the name carries the ticks: none is expected

    const bool own = same_install(l, expansion ? 1 : 0, std::string());
    const std::vector<std::string> args = game_start_args(l, expansion);
    const std::string line = joined_by_spaces(args);
    // argv points into the strings of args, so args must stay alive and unchanged until the
    // process has been created. SDL finds the end of the list by the null pointer.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    // Differs from the old game: with no install known, install= is left as it is instead of being emptied.
    if (!expansion && !own && !l.korv3_install_folder.empty())
        save_install_setting(l.opts.data_folder, l.korv3_install_folder);
    l.game_started_ns = SDL_GetTicksNS();
    l.ready_timed_out = false;
    l.game_says.clear();
    // Far in the past, so a time left from an earlier game does not count for this one.
    l.says_polled_ms = -1e9;

    const SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv.data());
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_NUMBER, SDL_PROCESS_STDIO_NULL);
    l.watch_to_end = games::inside_appimage(args.front());
    // Has to come before the process is created, because the new program inherits SDL's
    // environment as it stands at that moment.
    games::set_launcher_watches(l.watch_to_end);
    l.game_process = props ? SDL_CreateProcessWithProperties(props) : nullptr;
    if (props) SDL_DestroyProperties(props);

    if (l.game_process) {
        const char* foreground = allow_foreground(l.game_process) ? " (it may take the foreground)" : "";
        std::printf("kv3launcher: started %s%s\n", line.c_str(), foreground);
        l.message = "Starting " + l.game_name + "...";
        l.message_good = true;
        return;
    }
    l.message = l.game_name + " did not start: " + SDL_GetError();
    l.message_good = false;
    std::printf("kv3launcher: %s (%s)\n", l.message.c_str(), line.c_str());
    launcher_steps().build_screen(l);
}

}  // namespace sdlfe

namespace sdlfe::games {

// The variable is removed when off, since SDL's environment lasts across starts and a value set
// for an earlier game would otherwise reach the next one.
void set_launcher_watches(bool on) {
    SDL_Environment* env = SDL_GetEnvironment();
    if (!env) return;
    if (on)
        SDL_SetEnvironmentVariable(env, "KV3_LAUNCHER_WATCHES", "1", true);
    else
        SDL_UnsetEnvironmentVariable(env, "KV3_LAUNCHER_WATCHES");
}

// True when the launcher runs from an AppImage and the program's path starts with its mount
// folder: with APPDIR /tmp/m, /tmp/m/bin/game matches and /usr/bin/game does not. Such a program
// lives on a mount that goes away with the launcher, which is why start_game sets watch_to_end
// from it. An APPDIR that is set but empty counts as inside, an unset one as outside.
bool inside_appimage(const std::string& program) {
    const char* image = std::getenv("APPIMAGE");
    if (!image || !*image) return false;
    const char* dir = std::getenv("APPDIR");
    if (!dir) return false;
    const std::string appdir = dir;
    return appdir.empty() || program.compare(0, appdir.size(), appdir) == 0;
}

}  // namespace sdlfe::games
