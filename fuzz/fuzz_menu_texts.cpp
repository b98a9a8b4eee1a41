// Fuzzes the setup menu's two readers of environment text: the launcher's
// TOL_UPDATE_AVAILABLE news judged against a tag prefix and this copy's own
// tag, and the TOLVEK_TEST_KEYS list. The first byte picks the reader (even:
// the news, odd: the keys); for the news the rest is the value, then
// optionally a line feed and the prefix, a line feed and the own tag ("v" and
// "v1.11.0" when left out). Seeds: the menu tests' tables.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sdlfe/setup_menu/game_menu_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 1) {
        std::size_t skipped = 0;
        const auto keys = tolvek::sdl::parse_test_keys(text, [&skipped](const std::string&) { ++skipped; });
        for (std::size_t i = 1; i < keys.size(); ++i)
            if (keys[i - 1].at_ms > keys[i].at_ms) __builtin_trap();
        // Every item is either a key or told as skipped.
        if (keys.size() + skipped != static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1)
            __builtin_trap();
        return 0;
    }
    std::string_view value = text, prefix = "v", own = "v1.11.0";
    if (const std::size_t a = text.find('\n'); a != std::string_view::npos) {
        value = text.substr(0, a);
        prefix = text.substr(a + 1);
        if (const std::size_t b = prefix.find('\n'); b != std::string_view::npos) {
            own = prefix.substr(b + 1);
            prefix = prefix.substr(0, b);
        }
    }
    const std::string reason = tolvek::sdl::launcher_offer_refusal(value, prefix, own);
    // A value the menu takes names a release after the prefix.
    if (reason.empty() && value.size() <= prefix.size()) __builtin_trap();
    return 0;
}
