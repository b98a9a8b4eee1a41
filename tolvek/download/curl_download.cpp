/*
 * Downloads one address into one file by running curl as a child process, with retries, resuming
 * and a way to stop. curl_download checks the address, claims the destination and then loops:
 * attempt_arguments builds the command line, run_attempt runs and polls it, and the exit code
 * together with the work file's size decides between finishing, resuming and starting again.
 * finish renames the work file over the destination or turns curl's output into the error text.
 * The claimed destinations and the pause function are shared between threads, each behind its own
 * mutex.
 */
#include "tolvek/download/curl_download.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/kit/settings.h"
#include "tolvek/process/child_process.h"

namespace tolvek::sdl {
namespace {

namespace fs = std::filesystem;

std::mutex& pause_mutex() {
    static std::mutex m;
    return m;
}
DownloadPause& pause_slot() {
    static DownloadPause p;
    return p;
}

// The function is copied under the lock and called after its release, so a long pause holds up
// neither set_download_pause nor another download. Both the wait for a claim and the wait between
// attempts pass through here.
void retry_pause(std::chrono::milliseconds span) {
    DownloadPause pause;
    {
        std::lock_guard lock(pause_mutex());
        pause = pause_slot();
    }
    if (pause)
        pause(span);
    else
        std::this_thread::sleep_for(span);
}

bool is_regular_file(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(platform::u8path(path), ec);
}

// A file that is missing counts as 0 bytes, the normal state before curl has written anything. The
// error check matters: file_size returns the largest uintmax_t value on failure, which would look
// like a finished download.
std::uint64_t file_size_or_zero(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(platform::u8path(path), ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(platform::u8path(path), ec);
}

void remove_quietly(const std::string& path) {
    std::error_code ec;
    fs::remove(platform::u8path(path), ec);
}

// The destinations this process is downloading into. Two downloads of one
// destination at once (the start-up update check and CHECK NOW both fetching
// the catalog) would share its work file: the later one's start removed the
// file the earlier one's curl was still writing, and both curls then appended
// to the later one's file. The later download waits until the earlier ends.
std::mutex& claims_mutex() {
    static std::mutex m;
    return m;
}
std::set<std::string>& claimed() {
    static std::set<std::string> c;
    return c;
}

// Holds one key in claimed() from a successful take until the object is destroyed. Copying is
// ruled out because a second object with the same key would release the claim while the first
// still relied on it.
class DestinationClaim {
public:
    explicit DestinationClaim(std::string key) : key_(std::move(key)) {}
    DestinationClaim(const DestinationClaim&) = delete;
    DestinationClaim& operator=(const DestinationClaim&) = delete;
    ~DestinationClaim() {
        // A waiter that was stopped never got the key; erasing it here would release the claim of
        // the download that still holds it.
        if (!held_) return;
        std::lock_guard lock(claims_mutex());
        claimed().erase(key_);
    }
    // Waits for the destination, still answering a stop: false when stopped.
    bool take(const FractionProgress& progress) {
        for (;;) {
            {
                std::lock_guard lock(claims_mutex());
                // insert reports true only when the key was not yet in the set, so the test and
                // the claim are one step under the lock.
                if (claimed().insert(key_).second) {
                    held_ = true;
                    return true;
                }
            }
            // The lock is released by now, since the holder needs the same mutex in its destructor
            // to give the key back.
            if (progress && !progress(0)) return false;
            retry_pause(std::chrono::milliseconds(50));
        }
    }

private:
    std::string key_;
    bool held_ = false;
};

// Gives different spellings of one path the same key: with /t as the current directory,
// "a/../b.zip" and "/t/b.zip" both become "/t/b.zip". If no absolute path can be made, the path as
// given is normalized instead.
std::string claim_key(const std::string& destination) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(platform::u8path(destination), ec);
    return (ec ? platform::u8path(destination) : absolute).lexically_normal().string();
}

// An unknown size (0) gives 0 and so avoids the division by zero. Otherwise 250 bytes of 1000 give
// 0.25, and 1500 of 1000 are held at 1.
double fraction_of(const std::string& work, std::uint64_t expected) {
    if (expected == 0) return 0;
    const double f = static_cast<double>(file_size_or_zero(work)) / static_cast<double>(expected);
    return f < 1 ? f : 1;
}

// curl's codes for a failed name lookup, a failed connection, a partial file,
// a time-out, a failed TLS connection, an empty reply, a send and a receive error.
bool passing_code(int code) {
    switch (code) {
    case 6: case 7: case 18: case 28: case 35: case 52: case 55: case 56: return true;
    default: return false;
    }
}

struct Attempt {
    // Stays -1 when curl could not be started, which curl_download takes as a reason not to try
    // again.
    int exit_code = -1;
    std::string output;
    bool stopped = false;
};

// Runs curl once and blocks until it ends or progress returns false. The fraction comes from the
// work file's size on disk, not from curl's output, so a resumed attempt carries on from the bytes
// already there.
Attempt run_attempt(const std::vector<std::string>& arguments, const std::string& work, std::uint64_t expected,
                    const FractionProgress& progress) {
    Attempt a;
    ProcessOptions options;
    options.arguments = arguments;
    options.stdin_pipe = false;
    // The body goes to the work file through --output, so the pipe carries curl's messages, which
    // finish uses as the reason for a failure.
    options.stderr_joined = true;
    options.background = true;
    std::string reason;
    std::unique_ptr<ChildProcess> child = create_process_quietly(options, &reason);
    if (!child) {
        a.output = "curl could not be started (" + reason + ")";
        return a;
    }
    char buffer[4096];
    const auto stop_asked = [&] { return progress && !progress(fraction_of(work, expected)); };
    const auto stop = [&] {
        child->kill(true);
        // The killed child is waited for because curl_download removes the work file next, and
        // curl must no longer be writing to it.
        child->wait(true, nullptr);
        a.stopped = true;
    };
    for (;;) {
        if (stop_asked()) {
            stop();
            return a;
        }
        int code = -1;
        if (child->wait(false, &code)) {
            // curl may write its message just before it ends, so the pipe is emptied before the
            // exit code is handed back; otherwise the error text could be cut short.
            for (;;) {
                platform::os::PipeStatus status;
                const std::size_t n = child->read(buffer, sizeof buffer, status);
                if (status != platform::os::PipeStatus::ready || n == 0) break;
                a.output.append(buffer, n);
            }
            a.exit_code = code;
            return a;
        }
        platform::os::PipeStatus status;
        const std::size_t n = child->read(buffer, sizeof buffer, status);
        if (status == platform::os::PipeStatus::ready && n > 0) {
            a.output.append(buffer, n);
            // Reading goes on while curl runs, as a full pipe would block it. After a read that
            // brought something the loop skips the sleep and looks again at once.
            continue;
        }
        // The child is looked at every 50 ms and the stop every 10 ms of that:
        // a stop (a launcher closing) is answered without sitting out the rest.
        for (int part = 1; part < 5; ++part) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (stop_asked()) {
                stop();
                return a;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Appends one argument per line for every attempt, so a test can see how the list changes over the
// retries, such as --continue-at being added.
void record_arguments(const std::vector<std::string>& arguments) {
    const char* to = test_door("TOLVEK_CURL_ARGS_TO");
    if (!to || !*to) return;
    std::FILE* f = platform::u8fopen(to, "ab");
    if (!f) return;
    for (const std::string& argument : arguments) {
        std::fwrite(argument.data(), 1, argument.size(), f);
        std::fputc('\n', f);
    }
    std::fclose(f);
}

// Once curl has ended, either the work file becomes the destination or `error` is set. With exit
// code 22, "curl: (22) The requested URL returned error: 404" is reported without its prefix; exit
// code 7 with no output gives "curl stopped (7)".
bool finish(const Attempt& a, const std::string& work, const std::string& destination, std::string& error) {
    const std::string tidied = tidy_curl_message(a.output);
    if (a.exit_code != 0) {
        error = tidied.empty() ? "curl stopped (" + std::to_string(a.exit_code) + ")" : tidied;
        remove_quietly(work);
        return false;
    }
    if (!file_exists(work)) {
        error = tidied.empty() ? "nothing came" : tidied;
        return false;
    }
    // Differs from the old game: the finished file replaces the one there in one rename; the old file is never
    // removed first, so a failed rename leaves it whole.
    if (!platform::rename_into_place(platform::u8path(work), platform::u8path(destination))) {
        // errno is saved first, because removing the work file could overwrite it and the message
        // would then name another failure.
        const std::error_code ec(errno, std::generic_category());
        remove_quietly(work);
        error = "the download could not be kept: " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

bool test_doors_built() {
#ifdef KV3_TEST_DOORS
    return true;
#else
    return false;
#endif
}

const char* test_door(const char* name) {
    // Differs from the old game: the test doors are read only by test builds.
    if (!test_doors_built()) return nullptr;
    return std::getenv(name);
}

std::string curl_path() {
    const char* root = std::getenv("SystemRoot");
    std::string path;
    if (root)
        path = std::string(root) + "/System32/curl.exe";
    else
        path = "/usr/bin/curl";
    return is_regular_file(path) ? path : std::string();
}

bool is_file_address(std::string_view url) {
    return url.size() >= 8 && url.substr(0, 8) == "file:///";
}

bool is_local_test_address(std::string_view url) {
    // Differs from the old game: the whole host part is read, so that
    // "http://127.0.0.1:1@elsewhere/" (a user part) never passes as local.
    constexpr std::string_view prefix = "http://127.0.0.1:";
    if (url.substr(0, prefix.size()) != prefix) return false;
    std::size_t i = prefix.size();
    std::size_t digits = 0;
    while (i < url.size() && url[i] >= '0' && url[i] <= '9') {
        ++i;
        ++digits;
    }
    if (digits == 0 || digits > 5) return false;
    if (i == url.size()) return true;
    return url[i] == '/' || url[i] == '?' || url[i] == '#';
}

// The steps depend on their order: "curl: (6) Could not resolve host: x" must lose "curl: " before
// the bracket stands in front, and ends as "Could not resolve host: x". Without a closing ") " the
// text is kept.
std::string tidy_curl_message(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    if (text.substr(0, 6) == "curl: ") text.remove_prefix(6);
    if (!text.empty() && text.front() == '(') {
        const std::size_t close = text.find(") ");
        if (close != std::string_view::npos) text.remove_prefix(close + 2);
    }
    return std::string(text);
}

// --fail turns an HTTP error status into exit code 22 instead of saving the error page as the
// file. --speed-limit and --speed-time end a stalled transfer with code 28, one of those
// passing_code accepts. --proto-redir holds redirects to https even when the first address was
// http or file.
std::vector<std::string> attempt_arguments(const AttemptArguments& a) {
    std::vector<std::string> args = {a.curl,
                                     "--silent",
                                     "--show-error",
                                     "--fail",
                                     "--location",
                                     "--connect-timeout",
                                     std::to_string(a.connect_seconds),
                                     "--speed-limit",
                                     std::to_string(a.slow_bytes_per_second),
                                     "--speed-time",
                                     std::to_string(a.slow_seconds),
                                     "--proto",
                                     a.protocol,
                                     "--proto-redir",
                                     "=https",
                                     "--user-agent",
                                     "tol-setup-vek",
                                     "--output",
                                     a.work_file};
    if (a.max_seconds > 0) {
        args.push_back("--max-time");
        args.push_back(std::to_string(a.max_seconds));
    }
    if (a.no_cache) {
        args.insert(args.end(), {"--header", "Cache-Control: no-cache", "--header", "Pragma: no-cache"});
    }
    // With "-" curl takes the offset from the size of the output file, so the work file has to
    // stay in place between attempts.
    if (a.resume) {
        args.push_back("--continue-at");
        args.push_back("-");
    }
    args.push_back(a.url);
    return args;
}

void set_download_pause(DownloadPause pause) {
    std::lock_guard lock(pause_mutex());
    pause_slot() = std::move(pause);
}

bool curl_download(const std::string& url, const std::string& destination, std::uint64_t expected_size,
                   std::int32_t max_seconds, bool allow_file, const FractionProgress& progress, std::string& error,
                   bool& canceled, bool no_cache) {
    canceled = false;
    const bool file_address = is_file_address(url);
    if (!file_address && kit_test_run()) {
        error = "no network in a test run (TOL_VEK_TEST)";
        return false;
    }
    AttemptArguments a;
    a.curl = curl_path();
    if (a.curl.empty()) {
        error = "this computer has no curl to download with";
        return false;
    }
    const bool local = !file_address && test_door("TOLVEK_LOCAL_HTTP") && is_local_test_address(url);
    if (!local) {
        const bool allowed = file_address ? allow_file : url.substr(0, 8) == "https://";
        if (!allowed) {
            error = "not an https:// address";
            return false;
        }
    }
    a.protocol = file_address ? "=file" : local ? "=http" : "=https";
    // A time limit or a file address means a single attempt, whose outcome goes straight to
    // finish.
    const bool retries = !(max_seconds > 0 || file_address);
    a.url = url;
    a.work_file = destination + ".part";
    a.max_seconds = max_seconds;
    a.no_cache = no_cache;
    // Lives until the function returns, so it also covers the final rename or removal. It has to
    // be taken before the work file is cleared below, or this call could delete a file that
    // another download is still writing.
    DestinationClaim claim(claim_key(destination));
    if (!claim.take(progress)) {
        // The work file is the other download's: left alone.
        canceled = true;
        error = "canceled";
        return false;
    }
    remove_quietly(a.work_file);

    const SetupSettings settings = setup_settings();
    a.connect_seconds = settings.download_connect_seconds;
    a.slow_bytes_per_second = settings.download_slow_bytes_per_second;
    a.slow_seconds = settings.download_slow_seconds;

    const auto stop = [&] {
        remove_quietly(a.work_file);
        canceled = true;
        error = "canceled";
        return false;
    };

    int attempt = 1;
    bool thrown_away = false;
    std::uint64_t last_size = 0;
    for (;;) {
        const std::vector<std::string> arguments = attempt_arguments(a);
        record_arguments(arguments);
        const Attempt run = run_attempt(arguments, a.work_file, expected_size, progress);
        const std::uint64_t m = file_size_or_zero(a.work_file);
        if (run.stopped) return stop();
        // With an unknown size (0) the size test is true for any file, so exit code 0 is enough.
        // With a known size, exit code 0 and a short file go on to the retry rules.
        if (run.exit_code == -1 || !retries || (run.exit_code == 0 && m >= expected_size))
            return finish(run, a.work_file, destination, error);

        // curl ends with 33 when the server cannot serve ranges, and with 22 and "416" in the
        // message when the requested range is not available. Either counts only if this attempt
        // asked to resume.
        const bool refused = a.resume && (run.exit_code == 33 || (run.exit_code == 22 && run.output.size() >= 3 &&
                                                                  run.output.find("416") != std::string::npos));
        a.resume = refused;
        // While the file is short of a known size, the exit code does not matter: 0 of 1000 bytes
        // with code 22 is tried again. With an unknown size only the codes in passing_code lead to
        // a retry.
        const bool passing = m < expected_size || (run.exit_code <= 56 && passing_code(run.exit_code));

        // The first refused resume drops the partial file and starts from zero without the wait.
        // It uses up one of the five attempts and happens once per call, so repeated refusals
        // cannot loop.
        if (a.resume && !thrown_away) {
            remove_quietly(a.work_file);
            thrown_away = true;
            a.resume = false;
            ++attempt;
            continue;
        }
        // From the second attempt on, the file must have grown: 3000 bytes after attempt 1 and
        // still 3000 after attempt 2 ends the call. A first attempt that brought nothing still
        // gets its retry.
        if (!passing || attempt >= 5 || (attempt >= 2 && m <= last_size))
            return finish(run, a.work_file, destination, error);

        a.resume = m > 0;
        // Fifty pauses of 100 ms make a wait of 5 seconds, cut up so that a stop is noticed
        // between pauses.
        for (int i = 0; i < 50; ++i) {
            if (progress && !progress(fraction_of(a.work_file, expected_size))) return stop();
            retry_pause(std::chrono::milliseconds(100));
        }
        last_size = m;
        ++attempt;
    }
}

}  // namespace tolvek::sdl
