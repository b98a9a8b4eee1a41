// Feeds arbitrary bytes to the reader of another game's setup output, as it
// arrives in pieces: the line cap and every line's message reading.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sdlfe/launcher_games/games_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sdlfe::games::SetupLineReader reader;
    const char* bytes = reinterpret_cast<const char*>(data);
    // The first byte decides the piece size, as reads of a pipe come in any size.
    const std::size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
    for (std::size_t at = 0; at < size; at += piece) {
        reader.add(bytes + at, std::min(piece, size - at), [](const std::string& line) {
            if (line.size() > sdlfe::games::kSetupLineCap) __builtin_trap();
            tolvek::SetupMessage m;
            if (tolvek::read_setup_message(line, m) && !(m.at >= 0.0 && m.at <= 1.0)) __builtin_trap();
        });
    }
    return 0;
}
