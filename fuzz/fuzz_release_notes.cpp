// Fuzzes the release notes' mark-up reader over any text a release home
// publishes. Every item must be a non-empty single line with no code marker,
// no trailing space or carriage return, and a heading never keeps its "#"
// signs or a leading space.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sdlfe/setup_menu/game_menu_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const tolvek::sdl::NoteItem& item : tolvek::sdl::note_items(text)) {
        const std::string& t = item.text;
        if (t.empty() || item.kind > 1) std::abort();
        if (t.find('\n') != std::string::npos || t.find('`') != std::string::npos) std::abort();
        if (t.back() == ' ' || t.back() == '\r') std::abort();
        if (item.kind == 1 && (t.front() == '#' || t.front() == ' ')) std::abort();
    }
    return 0;
}
