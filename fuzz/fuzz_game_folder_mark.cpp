// The game folder mark's reading rule over any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tolvek/gamefolder/game_folder_mark.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    bool only_crlf = true;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) only_crlf = false;
    for (std::string_view key : {std::string_view("kv3"), std::string_view("kv3x"), std::string_view("")}) {
        const bool names = tolvek::mark_names_game(bytes, key);
        // A mark whose every line ends in CR LF never names a game.
        if (names && only_crlf) __builtin_trap();
    }
    // A mark for a longer key is no mark for the shorter one, and the reverse.
    if (tolvek::mark_names_game("game=kv3x\n", "kv3") || tolvek::mark_names_game("game=kv3\n", "kv3x"))
        __builtin_trap();
    return 0;
}
