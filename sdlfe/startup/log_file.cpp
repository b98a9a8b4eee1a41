#include "sdlfe/startup/log_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/startup/log_system.h"

namespace korv3 {

MoveOutcome retry_move(bool existed, int tries_allowed, const std::function<std::uint32_t()>& move,
                       const std::function<void()>& sleep) {
    MoveOutcome out;
    out.existed = existed;
    if (!existed) return out;
    const int limit = tries_allowed < 2 ? 1 : tries_allowed;
    for (int attempt = 1;; ++attempt) {
        const std::uint32_t code = move ? move() : std::uint32_t{EINVAL};
        if (code == 0) {
            out.moved = true;
            out.tries = attempt;
            out.error = 0;
            return out;
        }
        if (attempt < tries_allowed && sleep) sleep();
        if (attempt + 1 > limit) {
            out.failed = true;
            out.tries = attempt;
            out.error = code;
            return out;
        }
    }
}

std::string keep_last_log(const MoveOutcome& outcome, std::string_view old_log_name) {
    if (!outcome.failed) return {};
    std::string line = "kv3: the last start's log could not be moved to ";
    line += old_log_name;
    line += " (error ";
    line += std::to_string(outcome.error);
    line += " after ";
    line += std::to_string(outcome.tries);
    line += outcome.tries == 1 ? " try" : " tries";
    line += "): it is kept above, and this start's lines follow it";
    return line;
}

}  // namespace korv3

namespace sdlfe {

namespace {

using Clock = std::chrono::steady_clock;

const Clock::time_point module_loaded = Clock::now();

std::uint64_t ms_between(Clock::time_point from, Clock::time_point to) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A strict decimal process id; anything else (signs, spaces, zero, too large)
// is no process at all, so that a stray value can never name a process group.
std::int64_t parse_pid(const std::string& text) {
    if (text.empty() || text.size() > 10) return 0;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    if (value <= 0 || value > 0x7fffffff) return 0;
    return value;
}

struct RestartWait {
    std::uint64_t waited_ms = 0;
    const char* status = "already gone";
};

// The process that started this one again may still be writing its last lines
// to the log; give it up to two seconds to end before the log is moved. It is
// not our child, so its end is watched rather than waited for.
RestartWait wait_for_old_process(const std::string& text) {
    RestartWait result;
    const std::int64_t pid = parse_pid(text);
    if (pid <= 0 || !log_process_running(pid)) return result;
    const Clock::time_point start = Clock::now();
    while (log_process_running(pid) && Clock::now() - start < std::chrono::milliseconds(2000)) sleep_ms(10);
    result.waited_ms = ms_between(start, Clock::now());
    result.status = "waited for its end";
    return result;
}

void release(TeeStream& s) {
    if (s.target >= 0) {
        if (s.saved >= 0) {
            ::dup2(s.saved, s.target);
        } else {
            ::close(s.target);
        }
    }
    if (s.thread.joinable()) s.thread.join();
    if (s.read_end >= 0) ::close(s.read_end);
    if (s.saved >= 0) ::close(s.saved);
    s.target = s.saved = s.read_end = -1;
}

// Redirects `target` into a fresh pipe and starts its copying thread; leaves
// the descriptor as it was when any step fails.
void capture_stream(LogCapture::State& state, TeeStream& slot, int target) {
    int ends[2];
    if (!make_private_pipe(ends)) return;
    slot.target = target;
    slot.saved = dup_private(target);  // -1 when the descriptor was closed
    slot.read_end = ends[0];
    if (::dup2(ends[1], target) < 0) {
        ::close(ends[1]);
        ::close(slot.read_end);
        if (slot.saved >= 0) ::close(slot.saved);
        slot.target = slot.saved = slot.read_end = -1;
        return;
    }
    ::close(ends[1]);
    try {
        slot.thread = std::thread([&state, &slot] { log_tee_pump(state, slot); });
    } catch (const std::system_error&) {
        // No thread to drain the pipe: a writer would block once it filled, so
        // the stream goes back to the console uncaptured.
        release(slot);
    }
}

std::string ready_path;
bool first_frame_noted = false;

// What was said before the log opened. Main thread only: the start-up says it
// and opens the log before any other thread runs.
std::string& held_text() {
    static std::string text;
    return text;
}

// Writes the held text into the log that just opened and forgets it.
void put_held_text(std::FILE* log) {
    std::string& held = held_text();
    if (!held.empty()) {
        std::fwrite(held.data(), 1, held.size(), log);
        std::fflush(log);
    }
    held.clear();
}

}  // namespace

std::function<std::uint64_t()> start_ticks_ms = [] { return ms_between(module_loaded, Clock::now()); };

void print_before_log(std::FILE* stream, std::string_view text) {
    if (stream != nullptr && !text.empty()) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
    }
    held_text().append(text);
}

bool has_console() {
    return ::isatty(1) == 1 || ::isatty(2) == 1;
}

namespace {

// The standard output the program was given, kept by a file route that takes
// a report's lines (-1 while none is kept).
int g_report_output = -1;
// The standard error the program was given, kept by the file route, and the
// log that route writes (-1 and empty while there is none).
int g_caller_error = -1;
std::string g_log_path;

// The whole text to a descriptor, as far as it takes it.
void write_whole(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
}

}  // namespace

void print_report_line(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    echo_report_text(line + "\n");
}

void tell_caller_of_failure(int code) {
    if (code == 0 || g_caller_error < 0 || g_log_path.empty()) return;
    settle_standard_streams();
    std::FILE* log = platform::u8fopen(g_log_path, "rb");
    if (log == nullptr) return;
    // The last line that is not empty, read from the log's last 64 KiB.
    constexpr long kTail = 64 * 1024;
    std::fseek(log, 0, SEEK_END);
    const long size = std::ftell(log);
    std::fseek(log, size > kTail ? size - kTail : 0, SEEK_SET);
    std::string tail(static_cast<std::size_t>(size > kTail ? kTail : std::max(size, 0L)), '\0');
    tail.resize(std::fread(tail.data(), 1, tail.size(), log));
    std::fclose(log);
    // The session's closing line says only the code, and the counts the
    // session's end gives before it (the routines not ported, with --verbose
    // the calls skipped and the texts lacking, their lists indented) say
    // nothing of the failure: the line that says why stands before them.
    const auto says_why = [](const std::string& l) {
        if (l.empty() || l[0] == ' ' || l.rfind("kv3: closed, result ", 0) == 0) return false;
        unsigned long n = 0;
        int used = 0;
        if (std::sscanf(l.c_str(), "kv3: %lu %n", &n, &used) == 1 && used > 0) {
            const std::string rest = l.substr(static_cast<std::size_t>(used));
            for (const char* count : {"original functions reached are not ported", "script engine calls skipped",
                                      "texts asked for that the message library lacks"})
                if (rest.rfind(count, 0) == 0) return false;
        }
        return true;
    };
    std::string line;
    while (!tail.empty()) {
        while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
        const std::size_t start = tail.find_last_of('\n');
        line = start == std::string::npos ? tail : tail.substr(start + 1);
        tail.resize(start == std::string::npos ? 0 : start);
        if (says_why(line)) break;
        line.clear();
    }
    if (line.empty()) return;
    write_whole(g_caller_error, line + "\n");
}

void echo_report_text(const std::string& text) {
    if (g_report_output < 0) return;
    write_whole(g_report_output, text);
}

std::uint64_t max_log_bytes = std::uint64_t{64} << 20;

void LogFilter::put(std::string_view text) {
    if (full_ || text.empty()) return;
    if (written_ + text.size() > max_log_bytes) {
        full_ = true;
        const std::string note = "kv3: log: the log reached its bound of " + std::to_string(max_log_bytes) +
                                 " bytes: nothing more is written to it" + line_end_;
        write_(note.data(), note.size());
        return;
    }
    written_ += text.size();
    write_(text.data(), text.size());
}

void LogFilter::say_repeats() {
    if (repeats_ == 0) return;
    put("kv3: log: the line above came " + std::to_string(repeats_) + " more times" + line_end_);
    repeats_ = 0;
}

void LogFilter::line(std::string_view text) {
    // Empty lines space a report out: they always pass.
    const bool blank = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
    if (!blank && !last_.empty() && text == last_) {
        ++repeats_;
        return;
    }
    say_repeats();
    last_.assign(text);
    put(text);
}

void LogFilter::feed(int stream, const char* data, std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string& partial = partial_[stream != 0 ? 1 : 0];
    std::string_view rest(data, size);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            // A partial line longer than any real one goes as it is.
            partial.append(rest);
            if (partial.size() > 65536) {
                line(partial);
                partial.clear();
            }
            return;
        }
        if (partial.empty()) {
            line(rest.substr(0, end + 1));
        } else {
            partial.append(rest.substr(0, end + 1));
            line(partial);
            partial.clear();
        }
        rest.remove_prefix(end + 1);
    }
}

void LogFilter::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::string& partial : partial_) {
        if (partial.empty()) continue;
        line(partial);
        partial.clear();
    }
    if (repeats_ > 0) {
        say_repeats();
        last_.clear();
    }
}

bool log_to_file(const std::string& folder, const std::string& base, bool keep_output) {
    if (has_console() || folder.empty()) return false;
    // Differs from the old game: a report asked for on the command line also reaches the pipe or
    // file the caller gave as standard output, not only the log that the next start replaces.
    if (keep_output && g_report_output < 0) g_report_output = dup_private(1);
    // Differs from the old game: its standard error went into the log too, so a
    // caller's pipe heard nothing of a failed run; the caller's standard error is
    // kept for the failure's last line (tell_caller_of_failure).
    if (g_caller_error < 0) g_caller_error = dup_private(2);
    const std::string log_path = folder + "/" + base + ".log";
    g_log_path = log_path;
    const std::string old_path = folder + "/" + base + ".old.log";

    std::string restarted_from;
    bool restarted = false;
    RestartWait wait;
    int tries_allowed = 5;
    if (const char* env = std::getenv("KV3_RESTARTED_FROM"); env && *env) {
        restarted = true;
        restarted_from = env;
        // Programs this one starts later must not think they were restarted.
        unset_environment("KV3_RESTARTED_FROM");
        wait = wait_for_old_process(restarted_from);
        tries_allowed = 20;
    }

    std::error_code ec;
    const bool existed =
        std::filesystem::exists(std::filesystem::symlink_status(platform::u8path(log_path), ec));
    const korv3::MoveOutcome outcome = korv3::retry_move(
        existed, tries_allowed,
        [&] {
            return platform::u8rename(log_path, old_path) == 0 ? std::uint32_t{0}
                                                               : static_cast<std::uint32_t>(errno);
        },
        [] { sleep_ms(50); });

    unfilter_standard_streams();
    if (!reopen_standard_output(log_path, outcome.failed)) return false;
    // Child processes write to descriptor 1 whatever stdio chose for the stream.
    if (::fileno(stdout) != 1) ::dup2(::fileno(stdout), 1);
    ::dup2(::fileno(stdout), 2);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    // Differs from the old game: the log had no bound, and a line said over
    // and over filled the disk.
    filter_standard_streams();

    if (outcome.failed) std::printf("\n%s\n", korv3::keep_last_log(outcome, base + ".old.log").c_str());
    if (restarted) {
        std::printf("kv3: started again from process %s (%s, %lu ms); the last log moved at try %d\n",
                    restarted_from.c_str(), wait.status, static_cast<unsigned long>(wait.waited_ms),
                    outcome.moved ? static_cast<int>(outcome.tries) : 0);
    }
    put_held_text(stdout);
    return true;
}

bool capture_log(LogCapture& capture, const std::string& folder, const std::string& base) {
    namespace fs = std::filesystem;
    const fs::path log_path = platform::u8path(folder) / platform::u8path(base + ".log");
    const fs::path old_path = platform::u8path(folder) / platform::u8path(base + ".old.log");

    std::error_code ec;
    const fs::file_status status = fs::status(log_path, ec);
    if (!ec && fs::exists(status)) {
        fs::remove(old_path, ec);
        fs::rename(log_path, old_path, ec);
    }

    auto state = std::make_unique<LogCapture::State>();
    // Kept off the standard descriptors: after a failed reopen descriptor 1 is
    // free, and the log must not take it only to be replaced by the pipe.
    const int log_fd = open_log_file(platform::u8text(log_path));
    if (log_fd < 0) return false;
    state->log = ::fdopen(log_fd, "wb");
    if (!state->log) {
        ::close(log_fd);
        return false;
    }
    state->filter = std::make_unique<LogFilter>([log = state->log](const char* data, std::size_t size) {
        std::fwrite(data, 1, size, log);
        std::fflush(log);
    });

    // Written before the streams are captured, so that it comes first and the
    // console, which showed it already, does not show it again.
    put_held_text(state->log);
    std::fflush(stdout);
    std::fflush(stderr);
    capture_stream(*state, state->streams[0], 1);
    capture_stream(*state, state->streams[1], 2);

    capture.state = std::move(state);
    capture.path = platform::u8text(log_path);
    return true;
}

void log_tee_pump(LogCapture::State& state, TeeStream& stream) {
    // A console that went away (a closed pipe) must not end the whole program
    // through SIGPIPE; the write then fails and the log still gets the bytes.
    closed_pipes_fail_writes_on_this_thread();

    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(stream.read_end, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 1) return;
        if (stream.saved >= 0) {
            [[maybe_unused]] const ssize_t echoed = ::write(stream.saved, buf, static_cast<size_t>(n));
        }
        if (state.filter) {
            state.filter->feed(&stream == &state.streams[0] ? 0 : 1, buf, static_cast<std::size_t>(n));
            continue;
        }
        std::lock_guard<std::mutex> lock(state.mutex);
        std::fwrite(buf, 1, static_cast<size_t>(n), state.log);
        std::fflush(state.log);
    }
}

LogCapture::~LogCapture() {
    if (!state) return;
    std::fflush(stdout);
    std::fflush(stderr);
    for (TeeStream& s : state->streams) release(s);
    if (state->filter) state->filter->finish();
    if (state->log) std::fclose(state->log);
    state.reset();
}

void set_ready_file(const std::string& path) {
    ready_path = path;
    first_frame_noted = false;
}

void write_status_file(std::string_view text) {
    if (ready_path.empty()) return;
    const std::string status_path = ready_path + ".status";
    if (text.empty()) {
        platform::u8remove(status_path);
        return;
    }
    // A status cut short (a full disk) is not put in place; the previous one stays.
    platform::replace_file(platform::u8path(status_path), text, ".new");
}

void note_first_frame() {
    if (first_frame_noted || ready_path.empty()) return;
    first_frame_noted = true;
    write_status_file({});
    // Made by the replacement of files, so that a fifo or a device given as
    // the name is never opened (a fifo would hold the game at its first frame).
    const bool made = platform::replace_file(platform::u8path(ready_path), {}, ".new");
    const int error = errno;
    const std::uint64_t ms = start_ticks_ms ? start_ticks_ms() : 0;
    // Differs from the old game: a ready file that could not be made was
    // reported as the launcher told; the line says what happened instead.
    if (made) {
        std::printf("kv3: first frame shown %llu ms after the start (the launcher told)\n",
                    static_cast<unsigned long long>(ms));
    } else {
        std::printf("kv3: first frame shown %llu ms after the start; the ready file %s could not be made (%s): "
                    "the launcher was not told\n",
                    static_cast<unsigned long long>(ms), ready_path.c_str(),
                    platform::replace_failure_reason(error).c_str());
    }
    std::fflush(stdout);
}

}  // namespace sdlfe
