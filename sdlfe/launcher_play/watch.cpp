/*
 * Follows a started game by polling: each call of watch_game looks first for an exit, then for the
 * ready file that marks the first frame, then for a status line or a timeout. Exit and first frame
 * end the watch by destroying the process handle and setting it to null; the other paths leave it
 * for the next call. The crash_text functions word the box shown when a game watched to its end
 * finishes with a negative code.
 */
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/os/utf8_path.h"
#include "sdlfe/desktop/pointer_hands_off.h"
#include "sdlfe/launcher_play/play.h"
#include "tolvek/files/kit_paths.h"

namespace sdlfe {

namespace {

namespace fs = std::filesystem;

// The error_code form doesn't throw, and a file that is already gone is no error, so callers
// needn't check first.
void remove_quietly(const std::string& path) {
    std::error_code ec;
    fs::remove(platform::u8path(path), ec);
}

// Looks at the entry itself without following links, so a dangling link counts as there. A lookup
// error counts as absent.
bool exists_at_all(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(platform::u8path(path), ec);
    return !ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

double ready_limit_ms() {
    const char* text = std::getenv("KV3_LAUNCHER_READY_MS");
    // Milliseconds, 20 seconds by default. Text that atof can't read gives 0, which makes the
    // limit pass at once.
    return text ? std::atof(text) : 20000.0;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string log_tail(const std::string& data_folder) {
    return ".\n\nThe log is " + data_folder + "/kv3.log\nPlease include it if you report this.";
}

}  // namespace

// Expects the signal as a negative number: -11 reads "signal 11". The code is widened before the
// minus, as negating the smallest int would overflow.
std::string crash_text_posix(int code, const std::string& data_folder, const std::string& game_name) {
    return game_name + " crashed (signal " + std::to_string(-static_cast<long long>(code)) + ")" +
           log_tail(data_folder);
}

// Differs from the old game: a crashed program's exit code on Windows is the exception code, which reads as
// a negative number but is no signal; it is named in hexadecimal ("0xC0000005") as the system writes it.
std::string crash_text_windows(int code, const std::string& data_folder, const std::string& game_name) {
    char hex[16];
    // The cast keeps the bits, so -1073741819 prints as 0xC0000005. That takes 10 characters and
    // the closing zero, within the 16 bytes.
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return game_name + " crashed (exception " + hex + ")" + log_tail(data_folder);
}

std::string crash_text(int code, const std::string& data_folder, const std::string& game_name) {
#ifdef _WIN32
    return crash_text_windows(code, data_folder, game_name);
#else
    return crash_text_posix(code, data_folder, game_name);
#endif
}

void watch_game(Launcher& l) {
    if (!l.game_process) return;
    LauncherSteps& steps = launcher_steps();
    // Nanoseconds divided by 1e6, so elapsed is in milliseconds; the printed seconds divide it by
    // 1000 again.
    const double elapsed = static_cast<double>(SDL_GetTicksNS() - l.game_started_ns) / 1e6;
    const std::string status_file = l.ready_file + ".status";

    int code = 0;
    // The false makes this a poll that returns at once, leaving a running game to the checks
    // below. It comes before the ready file, so a game that showed its picture and already ended
    // is handled as an exit and the launcher stays open.
    if (SDL_WaitProcess(l.game_process, false, &code)) {
        SDL_DestroyProcess(l.game_process);
        l.game_process = nullptr;
        remove_quietly(l.ready_file);
        remove_quietly(status_file);
        // This code means the game goes on in a new process, so the launcher quits as after a
        // first frame instead of coming back with a message.
        if (code == 93) {
            std::printf(
                "kv3launcher: %s started itself again after %.1f s (the game goes on): the launcher closes\n",
                l.game_name.c_str(), elapsed / 1000.0);
            l.quit = true;
            return;
        }
        std::printf("kv3launcher: %s exited (%d) after %.1f s\n", l.game_name.c_str(), code,
                    elapsed / 1000.0);
        l.message = code != 0
                        ? l.game_name + " closed with an error (" + std::to_string(code) + "): see kv3.log."
                        : std::string();
        l.message_good = code == 0;
        if (l.window) {
            SDL_ShowWindow(l.window);
            SDL_RaiseWindow(l.window);
        }
        steps.build_screen(l);
        return;
    }

    if (exists_at_all(l.ready_file)) {
        // Differs from the old game: the lines and the box name the game that was started (its button's
        // label here), where the old launcher named Korvash 3 whichever game it was.
        std::printf("kv3launcher: the game's first frame %.0f ms after %s was pressed: the launcher closes\n",
                    elapsed, upper(l.game_name).c_str());
        remove_quietly(l.ready_file);
        remove_quietly(status_file);
        if (l.window) SDL_HideWindow(l.window);
        if (l.watch_to_end) {
            // The wait below can last as long as the game does, so the lines so far are pushed out
            // first.
            std::fflush(stdout);
            int end = 0;
            if (!SDL_WaitProcess(l.game_process, true, &end)) end = -1;
            const double seconds = static_cast<double>(SDL_GetTicksNS() - l.game_started_ns) / 1e9;
            std::printf("kv3launcher: %s exited (%d) after %.1f s\n", l.game_name.c_str(), end, seconds);
            std::fflush(stdout);
            if (end < 0) {
                const std::string text = crash_text(end, l.opts.data_folder, l.game_name);
                std::printf("kv3launcher: %s\n", text.c_str());
                std::fflush(stdout);
                if (!pointer_hands_off())
                    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, l.game_name.c_str(), text.c_str(),
                                             nullptr);
            }
        }
        // Without watch_to_end the game runs on by itself: the handle goes, the process stays.
        SDL_DestroyProcess(l.game_process);
        l.game_process = nullptr;
        l.quit = true;
        return;
    }

    // The file is read at most four times a second, however often the loop calls, and the screen
    // is rebuilt only when the line differs from the last one.
    if (elapsed - l.says_polled_ms >= 250.0) {
        l.says_polled_ms = elapsed;
        std::string said;
        if (!tolvek::read_first_line(platform::u8path(status_file), said)) said.clear();
        if (!said.empty() && said != l.game_says) {
            l.game_says = said;
            std::printf("kv3launcher: the game says: %s\n", said.c_str());
            l.message = said;
            l.message_good = true;
            steps.build_screen(l);
        }
    }
    // Reported once per start, and not at all after the game has said something, so its own line
    // isn't overwritten by this one. Polling goes on afterwards, and a late first frame still
    // closes the launcher.
    if (!l.ready_timed_out && l.game_says.empty()) {
        const double limit = ready_limit_ms();
        if (elapsed > limit) {
            l.ready_timed_out = true;
            std::printf("kv3launcher: no first frame from the game after %.0f s: the launcher stays\n",
                        limit / 1000.0);
            l.message = l.game_name + " has not shown a picture yet: still waiting (see kv3.log).";
            l.message_good = false;
            steps.build_screen(l);
        }
    }
}

}  // namespace sdlfe
