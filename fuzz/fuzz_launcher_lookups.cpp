// Feeds arbitrary bytes, as a game's program would print them for "--copies"
// or "--describe", to the launcher's readers of those answers: every line read
// as a message, every copy line taken as a copy and logged, and the last
// answer kept as the served kit's description.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sdlfe/launcher_games/games_ops.h"
#include "sdlfe/launcher_lookups/lookups.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sdlfe::games::SetupLineReader reader;
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
    tolvek::SetupMessage answer;
    for (std::size_t at = 0; at < size; at += piece) {
        reader.add(bytes + at, std::min(piece, size - at), [&](const std::string& line) {
            tolvek::SetupMessage m;
            if (!tolvek::read_setup_message(line, m)) return;
            if (m.done) {
                answer = m;
                return;
            }
            sdlfe::ReportedCopy copy;
            if (!sdlfe::reported_copy(m, copy)) {
                if (!m.copy.empty()) __builtin_trap();
                return;
            }
            if (copy.folder != m.copy || copy.data.empty()) __builtin_trap();
            const std::string logged = sdlfe::copy_line(copy);
            const std::string head = "kv3: launcher: copy " + copy.folder + ": " + copy.data;
            if (logged.compare(0, head.size(), head) != 0) __builtin_trap();
        });
    }
    return 0;
}
