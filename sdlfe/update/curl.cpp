/*
 * Runs curl as a child process, polls it, and turns its exit code and error text into a result.
 * curl_fetch lets curl write a temporary file and reads it back within a limit; curl_download_file
 * fills a ".part" file and renames it over the target. Both look at the closing flag in each turn
 * of their loop, while run_for_output knows only its time limit. The loops read the pipe as they
 * wait, since a child blocks when it writes to a full one. A child stopped early is killed, waited
 * for and only then destroyed.
 */
#include "sdlfe/update/curl.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/update/child_exit.h"
#include "sdlfe/update/closing.h"
#include "tolvek/files/kit_paths.h"

namespace fs = std::filesystem;

namespace sdlfe {

namespace {

constexpr const char* kUserAgent = "KV3-Vevazur-launcher";

std::atomic<std::uint32_t> g_fetch_count{0};

// A child with the common properties: no input, output and errors into one pipe.
SDL_Process* start_child(const std::vector<std::string>& arguments) {
    // The pointers reach into the strings of arguments, which have to live until the child is
    // started; the null ends the list.
    std::vector<const char*> argv;
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const SDL_PropertiesID props = SDL_CreateProperties();
    if (props == 0) return nullptr;
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv.data());
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_APP);
    SDL_SetBooleanProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_TO_STDOUT_BOOLEAN, true);
    SDL_Process* process = start_with_exit_handle(props);
    SDL_DestroyProperties(props);
    return process;
}

// Up to 256 bytes of the child's output appended; false when nothing came.
bool read_some(SDL_IOStream* pipe, std::string& output) {
    if (!pipe) return false;
    char buffer[256];
    const std::size_t n = SDL_ReadIO(pipe, buffer, sizeof buffer);
    if (n == 0) return false;
    output.append(buffer, n);
    return true;
}

// Called after the child has ended: what it wrote since the last look is still in the pipe, and
// curl's complaint can be among it.
void read_rest(SDL_IOStream* pipe, std::string& output) {
    while (read_some(pipe, output)) {
    }
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// The protocol text of an address, or false with the refusal.
bool protocol_of(const std::string& address, bool allow_file, std::string& protocol, std::string& error) {
    if (address.size() >= 7 && address.starts_with("file://")) {
        if (!allow_file) {
            error = "not an https address";
            return false;
        }
        protocol = "=file";
        return true;
    }
    // Other addresses are not judged here: "=https" allows that protocol alone, so curl itself
    // refuses one such as http.
    protocol = "=https";
    return true;
}

std::string stopped_text(const std::string& output, int code) {
    std::string complaint = curl_complaint(output);
    if (!complaint.empty()) return complaint;
    return "curl stopped (" + std::to_string(code) + ")";
}

std::uint64_t file_size_or_zero(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    // Also zero while curl has not made the part file yet, so progress starts at 0.
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

SDL_Process* start_with_exit_handle(std::uint32_t properties) {
    return child::start(properties);
}

int run_for_output(const std::vector<std::string>& arguments, int seconds, std::string& output) {
    if (arguments.empty()) return -1;
    SDL_Process* process = start_child(arguments);
    if (!process) return -1;
    SDL_IOStream* pipe = SDL_GetProcessOutput(process);
    const Uint64 started = SDL_GetTicks();
    int code = -1;
    while (true) {
        if (child::ended(process, code)) break;
        // A negative limit counts as 0, which kills a child still running at the first look. Text
        // read before the kill stays in output, and -1 is returned in place of the killed child's
        // own code.
        if (SDL_GetTicks() - started >= static_cast<Uint64>(std::max(seconds, 0)) * 1000u) {
            SDL_KillProcess(process, true);
            child::wait(process);
            code = -1;
            break;
        }
        if (!read_some(pipe, output)) sleep_ms(20);
    }
    read_rest(pipe, output);
    SDL_DestroyProcess(process);
    return code;
}

std::string curl_path() {
    const char* root = std::getenv("SystemRoot");
    fs::path path;
    // SystemRoot tells the systems apart. The path is a full one, so the search path and the
    // current directory play no part in which curl is started.
    if (root) {
        path = platform::u8path(root) / "System32" / "curl.exe";
    } else {
        // Not on Windows: the system's own curl.
        path = "/usr/bin/curl";
    }
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return {};
    return tolvek::path_text_or(path, "");
}

std::uint32_t next_fetch_number() {
    return g_fetch_count.fetch_add(1) + 1;
}

std::vector<std::string> curl_fetch_arguments(const std::string& curl, int seconds,
                                              const std::string& protocol, const std::string& answer_file,
                                              const std::string& address) {
    // --silent with --show-error leaves only complaints in the pipe, for curl_complaint to
    // shorten, and --fail turns an HTTP error such as 404 into a non-zero exit code instead of a
    // saved error page. Redirects may lead to https only, even when the first address is a file.
    return {curl,
            "--silent",
            "--show-error",
            "--fail",
            "--location",
            "--max-time",
            std::to_string(seconds),
            "--proto",
            protocol,
            "--proto-redir",
            "=https",
            "--header",
            "Accept: application/vnd.github+json",
            "--user-agent",
            kUserAgent,
            "--output",
            answer_file,
            address};
}

std::vector<std::string> curl_download_arguments(const std::string& curl, const std::string& protocol,
                                                 const std::string& part_file, const std::string& address) {
    // There is no --max-time, since a large file may rightly take long. Instead curl gives up when
    // connecting takes over 20 seconds or the speed stays below 1024 bytes a second for 60
    // seconds.
    return {curl,      "--silent",      "--show-error", "--fail",       "--location", "--connect-timeout",
            "20",      "--speed-limit", "1024",         "--speed-time", "60",         "--proto",
            protocol,  "--proto-redir", "=https",       "--user-agent", kUserAgent,   "--output",
            part_file, address};
}

// Blocks the calling thread until curl has ended or was stopped; a max_bytes of 0 sets no limit on
// the answer.
bool curl_fetch(const std::string& address, int seconds, std::string& answer, std::string& error,
                bool allow_file, std::uint64_t max_bytes) {
    answer.clear();
    if (launcher_closing.load()) {
        error = "not asked: the launcher is closing";
        return false;
    }
    const std::string curl = curl_path();
    if (curl.empty()) {
        error = "this computer has no curl to ask for releases with";
        return false;
    }
    std::string protocol;
    if (!protocol_of(address, allow_file, protocol, error)) return false;

    const auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    // The counter keeps names apart even for two fetches in the same clock tick. A name already
    // taken makes create_private_file fail, so no existing file is reused.
    const std::string name =
        "kv3-update-" + std::to_string(count) + "-" + std::to_string(next_fetch_number()) + ".json";
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    const fs::path answer_file = ec ? platform::u8path(name) : temp / platform::u8path(name);
    const std::string answer_text = tolvek::path_text_or(answer_file, name);
    // Differs from the old game: the answer file is made here first, exclusively and private, so no link can stand in.
    if (!child::create_private_file(answer_text)) {
        error = "the answer file could not be made";
        return false;
    }

    SDL_Process* process = start_child(curl_fetch_arguments(curl, seconds, protocol, answer_text, address));
    if (!process) {
        error = std::string("curl could not be started (") + SDL_GetError() + ")";
        remove_quietly(answer_file);
        return false;
    }
    SDL_IOStream* pipe = SDL_GetProcessOutput(process);
    // Five seconds past curl's own limit, so curl normally ends first and gives its own reason: 15
    // seconds make a wait of 20000 ms. The sum is made in 64 bits, so a large value cannot
    // overflow int.
    const Uint64 deadline =
        SDL_GetTicks() + static_cast<Uint64>(static_cast<std::int64_t>(seconds) + 5) * 1000u;
    std::string output;
    int code = -1;
    while (true) {
        if (child::ended(process, code)) break;
        const bool closing = launcher_closing.load();
        if (closing || SDL_GetTicks() >= deadline) {
            // The child has to be gone before the file is removed, because Windows can refuse to
            // delete a file that another process holds open.
            SDL_KillProcess(process, true);
            child::wait(process);
            SDL_DestroyProcess(process);
            remove_quietly(answer_file);
            error = launcher_closing.load() ? "stopped: the launcher is closing"
                                            : "the server did not answer in time";
            return false;
        }
        if (!read_some(pipe, output)) pause_unless_closing(20);
    }
    read_rest(pipe, output);
    SDL_DestroyProcess(process);
    // The size is checked before the answer is read, and no more is read than the limit allows.
    const bool too_large =
        platform::read_regular_file(platform::u8text(answer_file), answer,
                                    max_bytes > 0 ? static_cast<std::size_t>(max_bytes) : SIZE_MAX) ==
        platform::ReadWhole::too_large;
    // Removed before the results are judged, so the failures below leave no file behind. The exit
    // code is judged first, so curl's own reason wins over the size.
    remove_quietly(answer_file);
    if (code != 0) {
        answer.clear();
        error = stopped_text(output, code);
        return false;
    }
    if (too_large) {
        error = "too large";
        return false;
    }
    return true;
}

bool curl_download_file(const std::string& address, const std::string& file, std::uint64_t total,
                        const FractionProgress& progress, std::string& error, bool& cancelled,
                        bool allow_file) {
    cancelled = false;
    const std::string curl = curl_path();
    if (curl.empty()) {
        error = "this computer has no curl to download with";
        return false;
    }
    std::string protocol;
    if (!protocol_of(address, allow_file, protocol, error)) return false;
    const fs::path target(platform::u8path(file));
    fs::path part = target;
    // Appended, not swapped for the extension: "a.zip" becomes "a.zip.part". It lies in the
    // target's own folder, so the rename does not have to move data from another volume.
    part += ".part";
    // A leftover from an earlier run would otherwise be counted as progress at the first look at
    // the size.
    remove_quietly(part);

    SDL_Process* process = start_child(
        curl_download_arguments(curl, protocol, tolvek::path_text_or(part, file + ".part"), address));
    if (!process) {
        error = std::string("curl could not be started (") + SDL_GetError() + ")";
        return false;
    }
    SDL_IOStream* pipe = SDL_GetProcessOutput(process);
    std::string output;
    int code = -1;
    while (true) {
        const std::uint64_t size = file_size_or_zero(part);
        bool cancel = launcher_closing.load();
        if (!cancel && progress) {
            // With 3 MB of 4 the fraction is 0.75; a size above total is held at 1.0, and a total
            // of 0 reports 0.0 throughout.
            const double fraction =
                total > 0 ? std::min(static_cast<double>(size) / static_cast<double>(total), 1.0) : 0.0;
            cancel = !progress(fraction);
        }
        // Looked at before the child's end, so a cancel still counts when curl has just finished.
        if (cancel) {
            SDL_KillProcess(process, true);
            child::wait(process);
            SDL_DestroyProcess(process);
            remove_quietly(part);
            cancelled = true;
            error = "cancelled";
            return false;
        }
        if (child::ended(process, code)) break;
        if (!read_some(pipe, output)) pause_unless_closing(50);
    }
    read_rest(pipe, output);
    SDL_DestroyProcess(process);
    if (code != 0) {
        remove_quietly(part);
        error = stopped_text(output, code);
        return false;
    }
    // Differs from the old game: the rename alone replaces the old file, so a failed rename keeps it.
    std::error_code ec;
    // A fault reported here skips the rename and takes the same path as a real failure: the part
    // file goes and the old target stays.
    if (platform::file_fault(platform::FileOp::rename, target)) {
        ec = std::make_error_code(std::errc::permission_denied);
    } else {
        fs::rename(part, target, ec);
    }
    if (ec) {
        remove_quietly(part);
        error = "the download could not be kept: " + ec.message();
        return false;
    }
    return true;
}

std::string curl_complaint(std::string_view output) {
    while (!output.empty() && (output.back() == '\r' || output.back() == '\n')) output.remove_suffix(1);
    // "curl: (22) The requested URL returned error: 404" loses this prefix and then the bracketed
    // number, leaving "The requested URL returned error: 404". When no ") " follows an opening
    // bracket, the rest stays as it is.
    if (output.size() >= 6 && output.starts_with("curl: ")) output.remove_prefix(6);
    if (!output.empty() && output.front() == '(') {
        const std::size_t close = output.find(") ");
        if (close != std::string_view::npos) output.remove_prefix(close + 2);
    }
    return std::string(output);
}

}  // namespace sdlfe
