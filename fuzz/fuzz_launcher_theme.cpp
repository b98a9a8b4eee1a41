// Reads any bytes as the launcher's theme file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sdlfe/launcher_ui/theme.h"

// Traps unless each complaint handed to the callback has 1 to 200 bytes and the margin looked up
// after reading lies from 0 to 100.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sdlfe::Theme t;
    t.read(std::string_view(reinterpret_cast<const char*>(data), size), [](const std::string& bad) {
        if (bad.empty() || bad.size() > 200) __builtin_trap();
    });
    const int margin = t.number("margin");
    if (margin < 0 || margin > 100) __builtin_trap();
    return 0;
}
