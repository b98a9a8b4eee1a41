#pragma once
// The log: both standard streams go into kv3.log in the settings folder, and
// the previous start's log is kept as kv3.old.log. Also the ready and status
// files through which a game started by a waiting launcher reports progress.

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace korv3 {

// What moving the previous log aside came to.
struct MoveOutcome {
    bool existed = false;     // the log was there before the move
    bool moved = false;       // a try succeeded
    std::int32_t tries = 0;   // the try that succeeded, or the tries made when all failed
    std::uint32_t error = 0;  // system error code of the last failed try; 0 on success
    bool failed = false;      // every try failed
};

// Tries `move` (0 on success, else a system error code) up to `tries_allowed`
// times (at least once), calling `sleep` between tries. Nothing is tried when
// the log did not exist.
MoveOutcome retry_move(bool existed, int tries_allowed, const std::function<std::uint32_t()>& move,
                       const std::function<void()>& sleep);

// The line written above a start's lines when the last log could not be moved
// aside; empty when the outcome is not a failure.
std::string keep_last_log(const MoveOutcome& outcome, std::string_view old_log_name);

}  // namespace korv3

namespace sdlfe {

// True when the process writes to a console (a terminal on either standard
// stream); decides between the file route and the console route.
bool has_console();

// File route: with no console, reopens standard output onto <folder>/<base>.log
// (the previous log moved to <base>.old.log) and makes standard error a second
// descriptor of it, both unbuffered. False with a console, an empty folder, or
// when the reopen failed (standard output is then closed). With `keep_output`
// (a run that prints a report), the standard output it was given is kept for
// print_report_line.
bool log_to_file(const std::string& folder, const std::string& base, bool keep_output = false);

// One line of a report that a command prints (--check-mod, --mod-report, --make-starter): on standard
// output, and so in the log, and also on the standard output that the file
// route kept, so that a pipe or a file the report was sent to receives it.
void print_report_line(const std::string& line);

// On a failed end (a non-zero code) of a run the file route took, the log's
// last line is written to the standard error the program was given, so that a
// caller reading it (a pipe, a file) hears why; nothing on success or on the
// console route.
void tell_caller_of_failure(int code);

// Text a tool mode has already printed on standard output (and so in the log), written
// also to the standard output the file route kept; nothing when none was kept.
void echo_report_text(const std::string& text);

// The most the log may hold: past it one line says so and nothing more is
// written to it (a run that goes wrong must not fill the disk).
extern std::uint64_t max_log_bytes;

// What the log is given passes this on its way: a line the same as the one
// before it is counted, not written again (one line says how many times it
// came once another comes or the log ends), and past max_log_bytes one line
// says so and the rest is dropped. Partial lines wait for their end. Safe for
// several writers; `write` puts whole bytes in the log. The filter's own
// lines end with `line_end` (a log written in Windows' text mode ends its
// lines with "\r\n").
class LogFilter {
public:
    explicit LogFilter(std::function<void(const char*, std::size_t)> write, std::string_view line_end = "\n")
        : write_(std::move(write)), line_end_(line_end) {}
    // Bytes of stream 0 or 1 (each keeps its own partial line).
    void feed(int stream, const char* data, std::size_t size);
    // Writes what waits: the count of a repeated line and the partial lines.
    void finish();

private:
    void line(std::string_view text);
    void say_repeats();
    void put(std::string_view text);
    std::function<void(const char*, std::size_t)> write_;
    std::string line_end_;
    std::mutex mutex_;
    std::string partial_[2];
    std::string last_;
    std::uint64_t repeats_ = 0;
    std::uint64_t written_ = 0;
    bool full_ = false;
};

// One captured standard descriptor of the console route.
struct TeeStream {
    int target = -1;    // the redirected descriptor (1 or 2); -1 while not captured
    int saved = -1;     // the console, reached through a duplicate made before redirecting
    int read_end = -1;  // the pipe the descriptor now writes into
    std::thread thread;
};

// Console route: stdout and stderr go through pipes; one thread per stream
// copies to the console and, under one lock, to the log.
class LogCapture {
public:
    struct State {
        std::FILE* log = nullptr;
        std::mutex mutex;
        std::array<TeeStream, 2> streams;  // standard output, then standard error
        std::unique_ptr<LogFilter> filter;  // on the way to `log`
    };

    LogCapture() = default;
    // Gives the console its descriptors back, ends the copying threads and
    // closes the log.
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::unique_ptr<State> state;
    std::string path;  // the log's path as opened
};

// Moves the previous log aside, opens <folder>/<base>.log and captures both
// standard streams into it. False (streams untouched) when the log cannot be
// opened.
bool capture_log(LogCapture& capture, const std::string& folder, const std::string& base);

// The log opens only once the settings folder is known, and what is said while
// it is found would never reach it. Such a text goes through print_before_log:
// it is written to `stream` at once and held, and the log, when log_to_file or
// capture_log opens it, begins with what is held (the console is not given it
// twice). Opening the log forgets the held text.
void print_before_log(std::FILE* stream, std::string_view text);

// Body of one copying thread: copies chunks of up to 4096 bytes from the pipe
// to the console and to the log until the pipe ends.
void log_tee_pump(LogCapture::State& state, TeeStream& stream);

// Milliseconds since the program's start, as the first-frame note prints them.
// The front end points it at its own clock; by default it counts from the
// moment this module was loaded.
extern std::function<std::uint64_t()> start_ticks_ms;

// Keeps the ready path given with --ready-file and clears the first-frame mark.
void set_ready_file(const std::string& path);

// Replaces <ready>.status with `text` (removes it when `text` is empty); does
// nothing without a ready path.
void write_status_file(std::string_view text);

// Called after each frame is submitted; the first one removes the status file,
// empties (or creates) the ready file and prints when it happened.
void note_first_frame();

// The process's resident memory in KiB, or 0 when it cannot be read.
std::uint64_t working_set_kib();

}  // namespace sdlfe
