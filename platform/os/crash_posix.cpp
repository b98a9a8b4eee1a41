#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/os/crash.h"

namespace platform::os {

namespace {

// Written by install_fatal_handlers before any handler can run; only read by
// the handlers.
char g_name[64] = "kv3";
char g_abort_line[96] = "kv3: crashed: aborted\n";
std::size_t g_abort_length = 0;
bool g_crash_test = false;
void (*g_before_line)() = nullptr;

// The alternate stack: a fault from a stack overflow has no stack of its own
// left to run its handler on.
alignas(16) char g_alt_stack[64 * 1024];

std::uintptr_t fault_address(const siginfo_t* info, void* context) {
#if defined(__x86_64__)
    if (context != nullptr)
        return static_cast<std::uintptr_t>(
            static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (context != nullptr)
        return static_cast<std::uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.pc);
#else
    (void)context;
#endif
    return info != nullptr ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
}

// Differs from the old game: a fault's handler shows no box (nothing of the
// sort is safe in a signal handler); it writes its prepared line and ends.
void on_fault(int signal_number, siginfo_t* info, void* context) {
    char line[160];
    if (g_before_line != nullptr) g_before_line();
    const std::size_t length = format_fault_line(
        line, sizeof line, g_name, static_cast<unsigned long>(signal_number), fault_address(info, context));
    write_error_bytes(line, length);
    crash_pause();
    if (g_crash_test) end_process_now(kCrashTestExit);
    // The fault ends the process as it would have without us: the default
    // action, delivered once this handler returns (the signal is blocked
    // while it runs).
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal_number, &plain, nullptr);
    raise(signal_number);
}

void on_abort(int) {
    if (g_before_line != nullptr) g_before_line();
    write_error_bytes(g_abort_line, g_abort_length);
    crash_pause();
    end_process_now(g_crash_test ? kCrashTestExit : kAbortExit);
}

}  // namespace

void install_fatal_handlers(const FatalHandlerSetup& setup) {
    const char* name = setup.name != nullptr ? setup.name : "";
    std::size_t n = 0;
    for (; name[n] != '\0' && n + 1 < sizeof g_name; ++n) g_name[n] = name[n];
    g_name[n] = '\0';
    std::size_t at = 0;
    for (const char* part : {static_cast<const char*>(g_name), ": crashed: aborted\n"})
        for (; *part != '\0' && at + 1 < sizeof g_abort_line; ++part) g_abort_line[at++] = *part;
    g_abort_line[at] = '\0';
    g_abort_length = at;
    g_crash_test = setup.crash_test;
    g_before_line = setup.before_line;

    stack_t stack{};
    stack.ss_sp = g_alt_stack;
    stack.ss_size = sizeof g_alt_stack;
    stack.ss_flags = 0;
    sigaltstack(&stack, nullptr);

    struct sigaction fault {};
    fault.sa_sigaction = &on_fault;
    fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&fault.sa_mask);
    for (const int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE})
        sigaction(signal_number, &fault, nullptr);

    struct sigaction aborted {};
    aborted.sa_handler = &on_abort;
    aborted.sa_flags = SA_ONSTACK;
    sigemptyset(&aborted.sa_mask);
    sigaction(SIGABRT, &aborted, nullptr);
}

void set_off_access_fault() {
    raise(SIGSEGV);
    // A handler that let the process go on: end it as the fault would have.
    end_process_now(128 + SIGSEGV);
}

void write_error_bytes(const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(STDERR_FILENO, text, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}

void crash_pause() {
    timespec wait{};
    wait.tv_nsec = 100L * 1000L * 1000L;
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void end_process_now(int code) {
    _exit(code);
}

}  // namespace platform::os
