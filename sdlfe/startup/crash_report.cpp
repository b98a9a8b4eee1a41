/*
 * Reports crashes and failed starts on standard error and, where allowed, in an SDL message box.
 * install_crash_handlers fills one process-wide record that the terminate handler, the fault
 * callback and show_crash_box read later, so it has to run first for the box to name the log. The
 * command-line box and the start error do not use that record.
 */
#include "sdlfe/startup/crash_report.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_messagebox.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/os/crash.h"
#include "sdlfe/startup/log_system.h"

namespace sdlfe {

namespace {

constexpr const char* kBoxTitle = "Korvash 3";

// Built at first use, so a crash path that runs before the handlers are installed finds the
// defaults: the name "kv3", an empty tail and no box.
CrashReport& report() {
    static CrashReport state;
    return state;
}

// The fault's box where the system allows one in its handler.
void fault_box(const char* reason) {
    if (!report().show_box) return;
    const std::string text = crash_box_text(reason);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kBoxTitle, text.c_str(), nullptr);
}

void set_off_test_crash(const char* value) {
    if (std::strcmp(value, "abort") == 0) std::abort();
    platform::os::set_off_access_fault();
}

}  // namespace

const CrashReport& crash_report() {
    return report();
}

void install_crash_handlers(const std::string& name, const std::string& log_path, bool show_box) {
    CrashReport& r = report();
    // snprintf cuts and terminates: the name keeps at most 63 bytes and the tail 1023, so a very
    // long log path loses the closing sentence instead of overrunning the buffer.
    std::snprintf(r.name, sizeof r.name, "%s", name.c_str());
    std::snprintf(r.tail, sizeof r.tail, ".\n\nThe log is %s\nPlease include it if you report this.",
                  log_path.c_str());
    // Only the variable's presence counts, whatever its value.
    r.show_box = show_box && std::getenv("KV3_LAUNCHER_WATCHES") == nullptr;
    const char* crash_test = nullptr;
#ifdef KV3_TEST_DOORS
    // Differs from the old game: only test builds read KV3_CRASH_TEST, which
    // sets off a crash through each path.
    crash_test = std::getenv("KV3_CRASH_TEST");
#endif
    r.crash_test = crash_test != nullptr;

    std::set_terminate(&on_terminate);
    platform::os::FatalHandlerSetup setup;
    // The setup gets a pointer into the static record, not into the `name` argument, so it stays
    // valid after this function returns.
    setup.name = r.name;
    setup.crash_test = r.crash_test;
    setup.fault_box = &fault_box;
    setup.before_line = &catch_up_standard_streams;
    platform::os::install_fatal_handlers(setup);

    // Last, because the handlers must already be in place to catch it.
    if (crash_test != nullptr) set_off_test_crash(crash_test);
}

void on_terminate() {
    const CrashReport& r = report();
    std::string what;
    // Null when terminate was called with no exception in flight; `what` then stays empty.
    // Otherwise rethrowing is how the exception's type and text are reached.
    if (const std::exception_ptr in_flight = std::current_exception()) {
        try {
            std::rethrow_exception(in_flight);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
            // Not a standard exception: nothing to tell of it.
        }
    }
    std::fprintf(stderr, "%s: uncaught exception: %s\n", r.name, what.c_str());
    std::fflush(stderr);
    // Differs from the old game: the abort's line and box come from here, not
    // from the abort signal's handler, where showing a box is not safe.
    std::fprintf(stderr, "%s: crashed: aborted\n", r.name);
    // Returns when boxes are off or the player closed the box, so the process still has to be
    // ended below.
    show_crash_box("aborted");
    platform::os::end_process_now(platform::os::kAbortExit);
}

std::string crash_box_text(const char* reason) {
    // The fixed words take 20 bytes and a full tail 1023, which leaves 156 of the 1199 for the
    // reason before the tail's end is cut.
    char text[1200];
    std::snprintf(text, sizeof text, "Korvash 3 crashed (%s)%s", reason, report().tail);
    return text;
}

void show_crash_box(const char* reason) {
    std::fflush(stderr);
    catch_up_standard_streams();
    platform::os::crash_pause();
    // Comes before the box, so a test crash on this path does not wait for a click.
    if (report().crash_test) platform::os::end_process_now(platform::os::kCrashTestExit);
    if (!report().show_box) return;
    const std::string text = crash_box_text(reason);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kBoxTitle, text.c_str(), nullptr);
}

bool crash_box_mode(int argc, const char* const* argv) {
    // argc counts the program's own name, so one argument more or less makes this an ordinary
    // start.
    if (argc != 3 || std::strcmp(argv[1], "--crash-box") != 0) return false;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kBoxTitle, argv[2], nullptr);
    return true;
}

void show_start_error(const std::string& text, bool hidden) {
    std::fprintf(stderr, "kv3: %s\n", text.c_str());
    if (hidden) return;
    if (!SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kBoxTitle, text.c_str(), nullptr))
        std::fprintf(stderr, "kv3: no message box either: %s\n", SDL_GetError());
}

}  // namespace sdlfe
