// A program the Windows log tests start with its standard streams on a pipe
// (no console), so that it takes the file route into <folder>/kv3.log:
//   log_child lines FOLDER          a line said over and over, both streams, a raw
//                                   descriptor write, a repeat and a partial line
//                                   left when main returns
//   log_child exit FOLDER           a megabyte of lines and a last line, then exit()
//                                   from a thread of its own
//   log_child bound FOLDER [BYTES]  more distinct lines than the bound (BYTES, else
//                                   the program's own) lets in, then one more
//   log_child crash FOLDER          a line, then an access fault with the crash
//                                   handlers installed
//   log_child fault|fault-thread|divide|overflow|abort|throw FOLDER
//                                   the start's order (the log, then the crash
//                                   handlers as kv3 installs them), a line
//                                   "kv3: module 0x<load address> 0x<end>"
//                                   naming this program's image and a line,
//                                   then the crash: a write through a null
//                                   pointer (on a thread of its own), an integer
//                                   division by zero, a stack overflow, abort(),
//                                   an exception nobody catches
//   log_child unhandled             an access fault with no handler installed
//   log_child child FOLDER          starts itself as a program that holds this
//                                   one's standard error, then returns
//   log_child fail FOLDER           a megabyte of lines and a last line, then the
//                                   failure told to the caller
//   log_child hold                  writes a line to standard error, says on
//                                   standard output what that is, then waits
//                                   for its standard input to end

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/os/call_frames.h"
#include "platform/os/crash.h"
#include "platform/os/piped.h"
#include "platform/os/process.h"
#include "sdlfe/startup/crash_report.h"
#include "sdlfe/startup/log_file.h"

namespace {

int lines() {
    for (int i = 0; i < 1000; ++i) std::printf("kv3: interp: source x.gs refused\n");
    std::fprintf(stderr, "kv3: an error line\n");
    const char raw[] = "kv3: raw descriptor 2\n";
    if (_write(2, raw, sizeof raw - 1) != static_cast<int>(sizeof raw - 1)) return 2;
    std::printf("kv3: said twice\n");
    std::printf("kv3: said twice\n");
    std::printf("kv3: no line end");
    return 0;
}

// Distinct lines of 64 bytes, a megabyte a write, until `bytes` are written.
void write_distinct(std::uint64_t bytes) {
    std::string block;
    std::uint64_t line = 0;
    for (std::uint64_t done = 0; done < bytes;) {
        block.clear();
        while (block.size() < (1u << 20)) {
            char text[65];
            std::snprintf(text, sizeof text, "kv3: line %053llu\n", static_cast<unsigned long long>(line++));
            block += text;
        }
        std::fwrite(block.data(), 1, block.size(), stdout);
        done += block.size();
    }
}

int hold() {
    std::fputs("kv3: the started program writes to the log\n", stderr);
    std::fflush(stderr);
    // What its standard error is, for the program that started it to tell.
    const DWORD kind = GetFileType(GetStdHandle(STD_ERROR_HANDLE));
    _setmode(1, _O_BINARY);
    std::printf("%s\n", kind == FILE_TYPE_DISK ? "a file" : kind == FILE_TYPE_PIPE ? "a pipe" : "something else");
    std::fflush(stdout);
    char c;
    while (_read(0, &c, 1) > 0) {
    }
    return 0;
}

// The program started again as "hold", its standard error this one's: it
// still runs, and holds what that is, when this one ends (its standard input
// ends only with this process).
int child() {
    platform::os::PipedOptions options;
    options.arguments = {platform::os::own_program_path(), "hold"};
    options.background = true;
    std::string reason;
    auto* held = platform::os::start_piped_program(options, &reason).release();
    if (held == nullptr) {
        std::printf("kv3: cannot start: %s\n", reason.c_str());
        return 2;
    }
    std::string said;
    while (said.find('\n') == std::string::npos) {
        char buffer[64];
        platform::os::PipeStatus status = platform::os::PipeStatus::failed;
        const std::size_t n = held->read(buffer, sizeof buffer, status);
        if (status == platform::os::PipeStatus::ready) {
            said.append(buffer, n);
        } else if (status == platform::os::PipeStatus::not_ready) {
            Sleep(1);
        } else {
            break;
        }
    }
    std::printf("kv3: the program started writes its errors to %s", said.c_str());
    return 0;
}

// Read at run time, so that the compiler cannot tell the faults to come.
int* volatile g_nowhere = nullptr;
volatile int g_zero = 0;
volatile int g_seven = 7;
volatile int g_depth_limit = 1 << 30;

// Deep enough to run out of any stack (the limit is never reached); the
// volatile buffer keeps each frame.
int recurse(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth >= g_depth_limit) return frame[0];
    return recurse(depth + 1) + frame[0];
}

// This program's image, from its load address to its end.
void say_module() {
    const std::uint64_t base = platform::os::load_address_of(reinterpret_cast<const void*>(&recurse));
    std::uint64_t end = base;
    if (base != 0) {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        end = base + nt->OptionalHeader.SizeOfImage;
    }
    std::printf("kv3: module 0x%llx 0x%llx\n", static_cast<unsigned long long>(base),
                static_cast<unsigned long long>(end));
}

int crash(const std::string& mode, const std::string& folder) {
    if (!sdlfe::log_to_file(folder, "kv3")) return 101;
    sdlfe::install_crash_handlers("kv3", folder + "/kv3.log", true);
    say_module();
    std::printf("kv3: the line before the crash\n");
    if (mode == "fault") *g_nowhere = 1;
    if (mode == "fault-thread") std::thread([] { *g_nowhere = 1; }).join();
    if (mode == "divide") return g_seven / g_zero;
    if (mode == "overflow") return recurse(0);
    if (mode == "abort") std::abort();
    if (mode == "throw") throw std::runtime_error("the pilot file is gone");
    return 105;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hold") return hold();
    if (mode == "unhandled") {
        *g_nowhere = 1;
        return 105;
    }
    if (argc < 3) return 100;
    const std::string folder = argv[2];
    for (const char* crash_mode : {"fault", "fault-thread", "divide", "overflow", "abort", "throw"})
        if (mode == crash_mode) return crash(mode, folder);
    if (mode == "bound" && argc > 3) sdlfe::max_log_bytes = std::strtoull(argv[3], nullptr, 10);
    if (mode == "crash") sdlfe::install_crash_handlers("kv3", folder + "/kv3.log", false);
    if (!sdlfe::log_to_file(folder, "kv3")) return 101;
    if (mode == "lines") return lines();
    if (mode == "exit") {
        // A megabyte ahead of it, which the pipe's reader is still taking at the end.
        write_distinct(1u << 20);
        std::printf("kv3: the last line\n");
        std::thread([] { std::exit(7); }).join();
        return 102;
    }
    if (mode == "bound") {
        write_distinct(sdlfe::max_log_bytes + (1u << 20));
        std::printf("kv3: past the bound\n");
        return 0;
    }
    if (mode == "crash") {
        std::printf("kv3: the line before the crash\n");
        platform::os::set_off_access_fault();
        return 103;
    }
    if (mode == "child") return child();
    if (mode == "fail") {
        write_distinct(1u << 20);
        std::printf("kv3: the reason it failed\n");
        sdlfe::tell_caller_of_failure(1);
        return 1;
    }
    return 104;
}
