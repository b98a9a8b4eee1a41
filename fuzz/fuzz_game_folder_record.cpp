// Any bytes as a game folder's record (virirod-game-folder.txt): it names a
// game only through a "game=" line of that key ended by a line end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sdlfe/launcher_games/game_installs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string_view key : {"kv3", "vr", "kv1", ""}) {
        const bool names = sdlfe::games::folder_record_names(text, key);
        const std::string line = "game=" + std::string(key);
        const bool lf = text.find(line + "\n") != std::string_view::npos;
        const bool crlf = text.find(line + "\r\n") != std::string_view::npos;
        if (names != (lf || crlf)) __builtin_trap();
    }
    return 0;
}
