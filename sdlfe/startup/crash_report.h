#pragma once
// When the game crashes the player finds a line about it at the end of
// kv3.log and, unless a launcher watches the game and reports the crash
// itself, a box that names the log. Also the two small reporting entries: the
// crash-box mode of the command line and the start error.

#include <string>

namespace sdlfe {

// What the crash paths use, written once by install_crash_handlers and only
// read afterwards (fixed buffers: a crash path formats nothing on the heap).
struct CrashReport {
    char name[64] = "kv3";
    // The end of the box text: ".\n\nThe log is <log>\nPlease include it if you report this."
    char tail[1024] = "";
    bool show_box = false;
    bool crash_test = false;
};
const CrashReport& crash_report();

// Installs the crash handlers for the rest of the process: the terminate
// handler, the system's fault handlers and the abort signal's. `show_box` is
// kept only when KV3_LAUNCHER_WATCHES is not set. In test builds,
// KV3_CRASH_TEST sets off a test crash at once ("abort": the abort signal;
// any other value: an access fault), which ends the process with 70.
void install_crash_handlers(const std::string& name, const std::string& log_path, bool show_box);

// The terminate handler: "<name>: uncaught exception: <what>\n" (empty after
// the colon for an exception that is not a standard one, or none), then the
// abort path's line and box; ends with 3 (70 in crash-test mode).
[[noreturn]] void on_terminate();

// "Korvash 3 crashed (<reason>)<tail>", cut at 1199 characters.
std::string crash_box_text(const char* reason);

// Flushes standard error, waits 100 ms, ends at once with 70 in crash-test
// mode, else shows the crash box when boxes are on (and returns when the
// player closed it).
void show_crash_box(const char* reason);

// True when the command line is exactly `--crash-box TEXT`: the box with the
// text was shown (SDL need not be started) and the program ends with 0.
bool crash_box_mode(int argc, const char* const* argv);

// "kv3: <text>\n" on standard error and, unless `hidden`, an error box with
// the text; a box that cannot be shown adds
// "kv3: no message box either: <SDL's error>\n".
void show_start_error(const std::string& text, bool hidden);

}  // namespace sdlfe
