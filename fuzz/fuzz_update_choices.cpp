// The update choices file as the start-up check reads it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tolvek/updater/update_choices.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tolvek::sdl::UpdateChoices choices = tolvek::sdl::parse_update_choices(text);
    // A record without line ends in its version writes out and reads back the same.
    if (choices.last_version.find_first_of("\r\n") == std::string::npos &&
        !(tolvek::sdl::parse_update_choices(tolvek::sdl::update_choices_text(choices)) == choices))
        __builtin_trap();
    return 0;
}
