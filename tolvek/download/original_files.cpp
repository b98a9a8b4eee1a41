/*
 * Fetches an original game file from a list of sources, trying them in order until one arrives
 * with the expected size and SHA-256. fetch_original passes curl_download a progress callback that
 * both reports to the caller and feeds the work file's size to judge_download_speed. When the
 * judge finds a source too slow, the callback stops that download and the loop moves to the next
 * source. Failures are collected as notes and returned with the result, whether or not a later
 * source succeeds.
 */
#include "tolvek/download/original_files.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/os/utf8_path.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/download/curl_download.h"
#include "tolvek/kit/settings.h"
#include "tolvek/setup/words.h"

namespace tolvek::sdl {
namespace {

namespace fs = std::filesystem;

std::mutex& clock_mutex() {
    static std::mutex m;
    return m;
}
std::function<std::int64_t()>& clock_slot() {
    static std::function<std::int64_t()> c;
    return c;
}

// The steady clock is used unless a test has set its own, so a change of the system time cannot
// distort a measured speed.
std::int64_t now_ms() {
    std::function<std::int64_t()> clock;
    {
        std::lock_guard lock(clock_mutex());
        clock = clock_slot();
    }
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Shortens the switching times for tests, and only when both doors are set. Text that is not
// wholly a number, such as "10x", or a value below 2 gives 1, which changes nothing.
std::int64_t divisor() {
    const char* divide = test_door("TOLVEK_SWITCH_DIVIDE");
    if (!divide || !*divide || !test_door("TOLVEK_LOCAL_HTTP")) return 1;
    std::int64_t d = 0;
    const std::string_view text(divide);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), d);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || d < 2) return 1;
    return d;
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace

SpeedJudge::SpeedJudge(const SwitchRules& r, std::uint64_t expected, bool last)
    : rules(r), expected_bytes(expected), last_source(last) {
    // Keeps the window between 1 ms and switch_after_ms. A longer window could not be filled by
    // the time judging starts, and a window of 0 would leave no time span to divide by.
    rules.window_ms = std::max<std::int64_t>(1, std::min(rules.window_ms, rules.switch_after_ms));
}

// Only the times are divided, not the speed limit: with a divisor of 10, a setting of 30 seconds
// becomes 3000 ms.
SwitchRules switch_rules() {
    const SetupSettings s = setup_settings();
    const std::int64_t d = divisor();
    SwitchRules rules;
    rules.switch_after_ms = std::int64_t{s.download_switch_after_seconds} * 1000 / d;
    rules.window_ms = std::int64_t{s.download_switch_window_seconds} * 1000 / d;
    rules.min_bytes_per_second = s.download_switch_bytes_per_second;
    rules.max_total_ms = std::int64_t{s.download_switch_max_seconds} * 1000 / d;
    return rules;
}

std::string duration_text(std::int64_t ms) {
    if (ms % 1000 != 0) return std::to_string(ms) + " ms";
    return std::to_string(ms / 1000) + " s";
}

// Rounds to the nearest whole KB: 1536 bytes per second give "2 KB/s", 1500 give "1 KB/s".
std::string speed_text(double bytes_per_second) {
    return std::to_string(static_cast<std::int64_t>(std::floor(bytes_per_second / 1024 + 0.5))) + " KB/s";
}

std::string minutes_text(std::int64_t ms) {
    if (ms % 60000 == 0) return std::to_string(ms / 60000) + " min";
    return duration_text(ms);
}

// Takes the time `a` in ms since the source was started and the bytes `b` on disk, and returns
// true once the source should be given up. The decision is final and its reason stays in the
// judge. The last source is never given up, as there is nothing to switch to.
bool judge_download_speed(SpeedJudge& judge, std::int64_t a, std::uint64_t b) {
    if (judge.decided) return true;
    const SwitchRules& r = judge.rules;
    if (judge.last_source || (r.min_bytes_per_second < 1 && r.max_total_ms < 1)) return false;
    // Progress is asked about every 10 ms while curl runs, so samples closer than 100 ms are
    // skipped to keep the queue short. The trimming below leaves in front the newest sample that
    // is at least a window old: with a window of 10000 and a = 10150, that is the one from 100,
    // not 200.
    if (judge.samples.empty() || a < judge.samples.back().first || a - judge.samples.back().first >= 100)
        judge.samples.emplace_back(a, b);
    while (judge.samples.size() >= 2 && judge.samples[1].first <= a - r.window_ms) judge.samples.pop_front();
    if (a < r.switch_after_ms) return false;
    const auto [oldest_time, oldest_bytes] = judge.samples.front();
    if (oldest_time > a - r.window_ms) return false;
    // A file smaller than at the window's start counts as speed 0, which also keeps the unsigned
    // subtraction from wrapping round.
    const double speed = (b < oldest_bytes || a == oldest_time)
                             ? 0
                             : static_cast<double>(b - oldest_bytes) * 1000 / static_cast<double>(a - oldest_time);
    const std::string w = "over the last " + duration_text(r.window_ms);
    if (speed <= 0) {
        judge.reason = "nothing came " + w;
    } else if (r.min_bytes_per_second > 0 && speed < static_cast<double>(r.min_bytes_per_second)) {
        judge.reason = "too slow (" + speed_text(speed) + " " + w + ", under " +
                       speed_text(static_cast<double>(r.min_bytes_per_second)) + " after " +
                       duration_text(r.switch_after_ms) + ")";
    } else if (r.max_total_ms > 0 && b < judge.expected_bytes) {
        // With 60,000,000 bytes left at 100,000 per second, 600,000 ms remain. At a = 120,000 that
        // makes 720,000 in all, which passes a limit of 900,000 but not one of 600,000.
        const double remaining = static_cast<double>(judge.expected_bytes - b) * 1000 / speed;
        if (static_cast<double>(a) + remaining <= static_cast<double>(r.max_total_ms)) return false;
        judge.reason = "would take about " + std::to_string(static_cast<std::int64_t>(remaining / 60000 + 0.999)) +
                       " min more (" + speed_text(speed) + " " + w + "; more than " + minutes_text(r.max_total_ms) +
                       " in all)";
    } else {
        return false;
    }
    judge.decided = true;
    return true;
}

std::string url_host(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::string(url);
    const std::string_view rest = url.substr(scheme + 3);
    return std::string(rest.substr(0, rest.find_first_of("/:?#")));
}

InstallResult fetch_original(const std::vector<OriginalSource>& sources, const std::string& dir, bool allow_file,
                             const ProgressFunction& progress) {
    InstallResult result;
    std::string notes;
    bool arrived = false;
    const auto note = [&](const std::string& text) {
        if (!notes.empty()) notes += "; ";
        notes += text;
    };
    const auto canceled = [&] {
        InstallResult r;
        r.stopped = true;
        r.message = "The download was canceled.";
        return r;
    };
    const std::size_t n = sources.size();
    for (std::size_t i = 0; i < n; ++i) {
        const OriginalSource& source = sources[i];
        // Differs from the old game: a name that is not a plain file name never becomes a path outside `dir`.
        if (!is_plain_file_name(source.name)) {
            note(source.name + " is not a plain file name");
            continue;
        }
        const fs::path path = platform::u8path(dir) / platform::u8path(source.name);
        const std::string work = path.string() + ".part";
        // Each source gets an equal share of the progress bar. With two sources the second starts
        // at 0.5, downloads up to 0.95 and is checked at 0.975.
        const double band_start = static_cast<double>(i) / static_cast<double>(n);
        const double band = 1.0 / static_cast<double>(n);
        SpeedJudge judge(switch_rules(), source.size, i + 1 == n);
        const std::int64_t start = now_ms();
        const std::string label =
            (source.note.empty() ? std::string("From the game's catalog") : "From " + source.note) + "  \u00b7  " +
            size_words(source.size);
        bool switched = false;
        const FractionProgress step = [&](double f) {
            if (!progress({"Getting the original game files", band_start + band * 0.9 * f, source.name, label}))
                return false;
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(work, ec);
            // Returning false here looks like a cancel to curl_download, so `switched` records
            // that the judge and not the user ended it. That is why it is tested before `stopped`
            // further down.
            if (judge_download_speed(judge, now_ms() - start, ec ? 0 : static_cast<std::uint64_t>(size))) {
                switched = true;
                return false;
            }
            return true;
        };
        std::string error;
        bool stopped = false;
        std::string failure;
        if (curl_download(source.url, path.string(), source.size, 0, allow_file, step, error, stopped, false)) {
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(path, ec);
            // The size is compared before the hash, so a file of the wrong length is turned down
            // without being read.
            if (ec || size != source.size) {
                failure = "it is " + std::to_string(ec ? 0 : size) + " bytes, not " + std::to_string(source.size);
            } else if (!progress({"Checking the original game files", band_start + band * 0.95, source.name, label})) {
                remove_quietly(path);
                return canceled();
            } else if (sha256_file(path) == source.sha256) {
                result.ok = true;
                result.message = source.name;
                result.path = path.string();
                result.detail = notes;
                return result;
            } else {
                failure = "it does not match its SHA-256";
            }
            // Stays set for the rest of the loop: if one source delivers a bad file and the later
            // ones cannot be reached, the final message still speaks of damage.
            arrived = true;
        } else if (switched) {
            // The index is in range because the judge never gives up the last source.
            const OriginalSource& next = sources[i + 1];
            failure = source.name + " from " + url_host(source.url) + ": " + judge.reason + ": trying " + next.name +
                      " from " + url_host(next.url);
        } else if (stopped) {
            remove_quietly(path);
            return canceled();
        } else {
            failure = error;
        }
        note(failure);
        remove_quietly(path);
        remove_quietly(work);
    }
    result.detail = notes;
    result.message = notes.empty() ? "there is nothing to download"
                     : arrived     ? "the file arrived damaged"
                                   : "it could not be fetched (check the internet connection)";
    return result;
}

// Takes effect at the next now_ms call, and an empty function brings back the steady clock.
// Changing it during a download would mix two clocks in one elapsed time.
void set_download_clock(std::function<std::int64_t()> clock) {
    std::lock_guard lock(clock_mutex());
    clock_slot() = std::move(clock);
}

}  // namespace tolvek::sdl
