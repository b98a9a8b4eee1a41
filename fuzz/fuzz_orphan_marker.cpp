// The title line of an orphaned campaign folder's marker: any bytes give a
// title that is a part of the first line, without its quotes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "korv3/mods/lists/mod_list_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string title = korv3::orphan_marker_title(text);
    const std::string_view line = text.substr(0, text.find('\n'));
    if (!title.empty() && (line.substr(1, title.size()) != title || title.find('"') != std::string::npos))
        __builtin_trap();
    return 0;
}
