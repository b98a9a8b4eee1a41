#pragma once
// The system's side of the crash report: handlers for the faults that end the
// process (an access fault, a bad instruction, a division fault, the abort
// signal), which write one prepared line to standard error and end the
// process with a known code. Everything a handler uses is prepared when it is
// installed; inside a handler only the system's own write, a pause, the
// process's end and the caller's before_line are called (no heap, no lock, no
// C library formatting).

#include <cstddef>
#include <cstdint>

namespace platform::os {

struct FatalHandlerSetup {
    // Begins each line (cut at 63 bytes).
    const char* name = "kv3";
    // Crash-test mode: every path ends the process with kCrashTestExit.
    bool crash_test = false;
    // Where the system lets a fault's handler show a box (not from a POSIX
    // signal handler, where nothing of the sort is safe), it is called with
    // the reason ("exception 0x%08lx") before the process ends; may be null.
    void (*fault_box)(const char* reason) = nullptr;
    // Called by each handler before its line, for a log that takes what was
    // written on standard error later than the system's own write does (a
    // thread copying a pipe into it): what was written before the crash then
    // stands before the line. May be null; must be as safe inside a handler
    // as the rest.
    void (*before_line)() = nullptr;
};

inline constexpr int kCrashTestExit = 70;
inline constexpr int kAbortExit = 3;

// Installs the handlers for the rest of the process (a second call replaces
// the prepared texts). POSIX: SIGSEGV, SIGBUS, SIGILL and SIGFPE on an
// alternate stack, so that a stack overflow is reported too, and SIGABRT.
// - A fault writes "<name>: crashed: exception 0x%08lx at %p\n" with the
//   fault's code (the signal number on POSIX) and the faulting instruction's
//   address, pauses 100 ms, and ends the process with kCrashTestExit in
//   crash-test mode, else with the fault itself (the signal's default action,
//   so the parent sees which one).
// - The abort signal writes "<name>: crashed: aborted\n", pauses 100 ms and
//   ends the process with kCrashTestExit in crash-test mode, else kAbortExit.
void install_fatal_handlers(const FatalHandlerSetup& setup);

// Sets off an access fault in this thread, as the crash test does.
[[noreturn]] void set_off_access_fault();

// The fault's line into `out` (`size` bytes, at least 1), cut to fit and
// always ending in NUL; the length written. Safe inside a handler.
std::size_t format_fault_line(char* out, std::size_t size, const char* name, unsigned long code,
                              std::uintptr_t address);

// Writes the bytes to standard error through the system's own write, again
// after a partial write or an interruption. Safe inside a handler.
void write_error_bytes(const char* text, std::size_t size);

// The pause after a crash line, so that a thread copying standard error to
// the log can take it. Safe inside a handler.
void crash_pause();

// Ends the process at once with the code: no clean-up, no handlers.
[[noreturn]] void end_process_now(int code);

}  // namespace platform::os
