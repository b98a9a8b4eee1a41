// A mod's message library against the player's: the input's first four bytes
// (little-endian) give the length of the mod's library, the rest of the input
// after it is the player's. Both are read by the message-library reader; when
// either does not read, tables are made from the bytes themselves (records of
// a 4-byte id, a length byte and that many text bytes; a name the same way) so
// that any names and texts reach the comparison. The lines must be whole:
// each ends in one LF, holds no CR, has its "=" after an id in "0x" form, and
// they are as many as counted. Read back by the reader of strings.txt over
// the player's table, in the file IMPORT writes around them, they give the
// mod's texts (line breaks as CR LF, cut to what the game holds) and its new
// names; only ids above 0x7fffffff, which a strings.txt key cannot carry, are
// left out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "korv3/mods/add/mod_dll_strings.h"
#include "korv3/mods/mount/mod_strings.h"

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

std::string without_cr(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

// A library text as the reader gives it back: CR dropped, LF as CR LF, cut.
std::string as_read_back(std::string_view text) {
    std::string out;
    for (char c : without_cr(text)) {
        if (c == '\n') out += '\r';
        out += c;
    }
    if (out.size() > korv3::kModTextMaxBytes) out.resize(korv3::kModTextMaxBytes);
    return out;
}

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

void check_read_back(const qloc::TextTable& mod, const qloc::TextTable& game,
                     const korv3::DllDifferences& d) {
    qloc::TextTable back = game;
    korv3::PendingNames pending;
    std::vector<std::string> report;
    // Read back as IMPORT writes the file, comments first: a first key that
    // starts with the bytes of a UTF-8 mark must keep them.
    const std::string file = korv3::strings_file_text(d.lines, {});
    const std::int32_t taken = korv3::read_strings_file(file, "M/strings.txt", back.texts, back.ids, pending, report);
    std::int32_t negative = 0;
    for (std::size_t at = 0; at < d.lines.size();) {
        const std::size_t end = d.lines.find('\n', at);
        const std::string_view line(d.lines.data() + at, end - at);
        const std::string_view key = line.substr(0, line.find('='));
        const std::size_t sign = key.find('@');
        const std::size_t digits = (sign == std::string_view::npos ? 0 : sign + 1) + 2;
        if (key.size() - digits == 8 && key[digits] >= '8') ++negative;
        at = end + 1;
    }
    if (taken + negative != d.taken) std::abort();
    for (const auto& [id, text] : mod.texts) {
        if (id < 0) continue;
        const auto it = back.texts.find(id);
        if (it == back.texts.end()) std::abort();
        // An id the lines left alone keeps the player's text, equal but for CR.
        if (it->second != as_read_back(text) && without_cr(it->second) != without_cr(text)) std::abort();
    }
    // Each new name whose id has a text points at it, unless blanks at its ends
    // make it another name's twin or nothing.
    std::map<std::string, int, std::less<>> twins;
    for (const auto& [name, id] : mod.ids) ++twins[std::string(trimmed(name))];
    for (const auto& [name, id] : mod.ids) {
        if (id < 0 || !mod.texts.contains(id) || name.empty() || trimmed(name) != name || twins[name] != 1)
            continue;
        if (name.find_first_of("=@#\r\n") != std::string::npos) continue;
        for (const auto& [n, i] : pending)
            if (n == name && i != id) std::abort();
        const auto g = game.ids.find(name);
        if (g != game.ids.end() && g->second == id) continue;
        bool found = false;
        for (const auto& [n, i] : pending) found = found || (n == name && i == id);
        if (!found) std::abort();
    }
}

// Each library is read from memory, as the file reader hands its bytes on.
bool read_table(std::string_view bytes, qloc::TextTable& t) {
    return qloc::read_message_dll_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), t);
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

    qloc::TextTable mod;
    qloc::TextTable game;
    if (!read_table(mod_bytes, mod)) mod = table_of_bytes(mod_bytes);
    if (!read_table(game_bytes, game)) game = table_of_bytes(game_bytes);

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
    check_read_back(mod, game, d);
    return 0;
}
