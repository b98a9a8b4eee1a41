#pragma once
// The old game's original files from the setup catalog's sources: tried in
// order, each kept only when it arrives whole with its size and SHA-256, and a
// source left for the next one when the speed judge finds it delivers
// nothing, is too slow, or would take too long.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvek/download/original_source.h"
#include "tolvek/setup/progress.h"

namespace tolvek::sdl {

struct SwitchRules {
    std::int64_t switch_after_ms = 0;
    std::int64_t window_ms = 0;
    std::int64_t min_bytes_per_second = 0;  // 0: no speed rule
    std::int64_t max_total_ms = 0;          // 0: no time rule
};

// One source's judge; the window is cut to [1, switch_after_ms].
struct SpeedJudge {
    SpeedJudge(const SwitchRules& rules, std::uint64_t expected, bool last);
    SwitchRules rules;
    std::uint64_t expected_bytes = 0;
    bool last_source = false;
    bool decided = false;
    std::string reason;
    std::deque<std::pair<std::int64_t, std::uint64_t>> samples;  // (elapsed ms, bytes), oldest first
};

// The rules from the kit's settings, divided for quick tests (TOLVEK_SWITCH_DIVIDE
// with TOLVEK_LOCAL_HTTP, in test builds only).
SwitchRules switch_rules();

// True when the download should leave this source (and from then on).
bool judge_download_speed(SpeedJudge& judge, std::int64_t elapsed_ms, std::uint64_t bytes);

// The host of an address (no port, path, query or fragment); the text itself
// when it holds no "://".
std::string url_host(std::string_view url);

std::string duration_text(std::int64_t ms);
std::string speed_text(double bytes_per_second);
std::string minutes_text(std::int64_t ms);

// Downloads the first source that arrives whole and checks, into `dir`.
InstallResult fetch_original(const std::vector<OriginalSource>& sources, const std::string& dir, bool allow_file,
                             const ProgressFunction& progress);

// Test seam: the milliseconds clock of the source timing (an empty function
// restores the system's steady clock).
void set_download_clock(std::function<std::int64_t()> clock);

}  // namespace tolvek::sdl
