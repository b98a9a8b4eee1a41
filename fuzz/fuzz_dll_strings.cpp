// A mod's message library against the player's: the input's first four bytes
// (little-endian) give the length of the mod's library, the rest of the input
// after it is the player's. Both are read by the message-library reader; when
// either does not read, tables are made from the bytes themselves (records of
// a 4-byte id, a length byte and that many text bytes; a name the same way) so
// that any names and texts reach the comparison. The lines must be whole:
// each ends in one LF, holds no CR, has its "=" after an id in "0x" form, and
// they are as many as counted.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "draxel/qloc/text_table.h"
#include "fuzz/fuzz_input.h"
#include "korv3/mods/mod_dll_strings.h"

namespace {

qloc::TextTable table_of_bytes(std::string_view bytes) {
    qloc::TextTable t;
    std::size_t at = 0;
    bool name = false;
    while (at + 5 <= bytes.size()) {
        std::uint32_t id = 0;
        for (int i = 0; i < 4; ++i)
            id |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        const std::size_t n = static_cast<unsigned char>(bytes[at + 4]);
        at += 5;
        const std::string text(bytes.substr(at, n));
        at += text.size();
        if (name)
            t.ids[text] = static_cast<std::int32_t>(id);
        else
            t.texts[static_cast<std::int32_t>(id)] = text;
        name = !name;
    }
    return t;
}

bool read_table(const std::string& path, std::string_view bytes, qloc::TextTable& t) {
    if (!kv3fuzz::write_input(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
        std::abort();
    return qloc::read_message_dll(path.c_str(), t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::size_t first = 0;
    for (int i = 0; i < 4; ++i) first |= static_cast<std::size_t>(data[i]) << (8 * i);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
    if (first > rest.size()) first = rest.size();
    const std::string_view mod_bytes = rest.substr(0, first);
    const std::string_view game_bytes = rest.substr(first);

    const std::string& path = kv3fuzz::input_path("fuzz_dll_strings");
    qloc::TextTable mod;
    qloc::TextTable game;
    if (!read_table(path, mod_bytes, mod)) mod = table_of_bytes(mod_bytes);
    if (!read_table(path, game_bytes, game)) game = table_of_bytes(game_bytes);

    const korv3::DllDifferences d = korv3::message_dll_differences(mod, game);
    std::int32_t lines = 0;
    std::uint32_t named = 0;
    std::size_t start = 0;
    while (start < d.lines.size()) {
        const std::size_t end = d.lines.find('\n', start);
        if (end == std::string::npos) std::abort();  // the last line not ended
        const std::string_view line(d.lines.data() + start, end - start);
        if (line.find('\r') != std::string_view::npos) std::abort();
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) std::abort();
        const std::string_view key = line.substr(0, eq);
        const std::size_t at = key.find('@');
        if (at != std::string_view::npos) ++named;
        const std::string_view id = at == std::string_view::npos ? key : key.substr(at + 1);
        if (id.size() < 3 || id.substr(0, 2) != "0x" || key.find('#') != std::string_view::npos) std::abort();
        ++lines;
        start = end + 1;
    }
    if (lines != d.taken || named != d.named) std::abort();
    return 0;
}
