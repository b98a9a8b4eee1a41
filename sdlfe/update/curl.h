#pragma once
// The launcher's reach into the network: the system's curl started as a child
// process, one small answer fetched into memory or one file downloaded to disk,
// and other programs run for what they print. Every call blocks its thread
// (the launcher's workers), polls its child, and stops it when it runs too long
// or when the launcher closes; no call leaves a child running or a work file
// behind.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Process;

namespace sdlfe {

// Told the fraction done (0 to 1); false asks the download to stop.
using FractionProgress = std::function<bool(double)>;

// Starts a child from the caller's SDL property set so that its exit code can
// be read later; null when it cannot start. The caller destroys the process.
SDL_Process* start_with_exit_handle(std::uint32_t properties);

// Runs the program (arguments[0]) for at most `seconds`, appending what it
// prints to `output`; its exit code, or -1 when it cannot start, has no exit
// code or is killed at its deadline.
int run_for_output(const std::vector<std::string>& arguments, int seconds, std::string& output);

// The curl program: $SystemRoot/System32/curl.exe when SystemRoot is set, else
// the system's own curl; empty when that is not a regular file.
std::string curl_path();

// 1 at the first call, one more at each call after it (process-wide).
std::uint32_t next_fetch_number();

// Fetches `address` into `answer` through an answer file in the temporary
// folder. False with `answer` empty and one lower-case fragment in `error`.
// `allow_file` lets "file://" addresses through; `max_bytes` above 0 refuses a
// larger answer with the error "too large".
bool curl_fetch(const std::string& address, int seconds, std::string& answer, std::string& error,
                bool allow_file, std::uint64_t max_bytes = 0);

// Downloads `address` to `file` through `file` + ".part", always from byte 0.
// `total` (0: unknown) feeds the progress. False with one lower-case fragment
// in `error`; `cancelled` is true only when the progress or the launcher's
// closing stopped it.
bool curl_download_file(const std::string& address, const std::string& file, std::uint64_t total,
                        const FractionProgress& progress, std::string& error, bool& cancelled,
                        bool allow_file);

// What curl printed, reduced to its sentence: trailing line ends cut, a
// leading "curl: " cut, then a leading "(N) " cut.
std::string curl_complaint(std::string_view output);

// The argument lists, curl's path first.
std::vector<std::string> curl_fetch_arguments(const std::string& curl, int seconds,
                                              const std::string& protocol, const std::string& answer_file,
                                              const std::string& address);
std::vector<std::string> curl_download_arguments(const std::string& curl, const std::string& protocol,
                                                 const std::string& part_file, const std::string& address);

}  // namespace sdlfe
