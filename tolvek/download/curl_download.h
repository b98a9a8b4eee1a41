#pragma once
// The kit's downloads: the system's curl started as a child program for every
// fetch of the setup kit and the updater (the signed setup catalog, the
// original game files, release lists and archives). Only https:// addresses
// are fetched, apart from two doors for tests; the file is written under the
// destination's name + ".part", resumed across the retries of one call, and
// renamed into place only when curl ends well.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek::sdl {

// Told the fraction done (0 to 1); false stops the download.
using FractionProgress = std::function<bool(double)>;

// The curl program: $SystemRoot/System32/curl.exe when SystemRoot is set (and
// that names a regular file), else the system's own curl; empty when none.
std::string curl_path();

// Fetches `url` into `destination`. `expected_size` (0: unknown) feeds the
// progress and the retry rules; `max_seconds` above 0 is curl's time limit and
// turns the retries off; `allow_file` lets file:/// addresses through;
// `no_cache` adds the two no-cache request headers. False with the reason in
// `error` (and `canceled` set when `progress` stopped it); the ".part" work
// file never outlives a failed call.
bool curl_download(const std::string& url, const std::string& destination, std::uint64_t expected_size,
                   std::int32_t max_seconds, bool allow_file, const FractionProgress& progress, std::string& error,
                   bool& canceled, bool no_cache);

// At least 8 characters beginning "file:///".
bool is_file_address(std::string_view url);

// "http://127.0.0.1:" + a port of digits, then nothing, or "/", "?" or "#".
bool is_local_test_address(std::string_view url);

// Whether this build reads the test doors TOLVEK_LOCAL_HTTP, TOLVEK_CURL_ARGS_TO
// and TOLVEK_SWITCH_DIVIDE (test builds only; release builds ignore them).
bool test_doors_built();
// The variable's value when the test doors are built and it is set; null otherwise.
const char* test_door(const char* name);

// curl's collected output as a reason: trailing line ends dropped, a leading
// "curl: " dropped, then a leading "(N) " error number dropped.
std::string tidy_curl_message(std::string_view text);

// The argument list of one attempt (curl's path first, the address last).
struct AttemptArguments {
    std::string curl;
    std::string url;
    std::string work_file;
    std::string protocol;  // "=https", "=http" or "=file"
    std::int32_t connect_seconds = 20;
    std::int32_t slow_bytes_per_second = 1024;
    std::int32_t slow_seconds = 60;
    std::int32_t max_seconds = 0;
    bool no_cache = false;
    bool resume = false;
};
std::vector<std::string> attempt_arguments(const AttemptArguments& a);

// Test seam: how the retry wait's pauses of 100 ms pass (an empty function
// restores real sleeping). The waiting for curl's own output always sleeps.
using DownloadPause = std::function<void(std::chrono::milliseconds)>;
void set_download_pause(DownloadPause pause);

}  // namespace tolvek::sdl
