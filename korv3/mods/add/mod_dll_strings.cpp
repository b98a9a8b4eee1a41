#include "korv3/mods/add/mod_dll_strings.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "draxel/qutil/cp1252.h"

namespace korv3 {

namespace {

std::string id_text(std::int32_t id) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%" PRIx32, static_cast<std::uint32_t>(id));
    return buf;
}

std::string without_cr(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

bool same_but_cr(std::string_view a, std::string_view b) {
    if (a == b) return true;
    return without_cr(a) == without_cr(b);
}

// A name the reader of strings.txt could not take back from NAME@ID.
bool name_writable(std::string_view name) {
    return name.find_first_of("=@#\r\n") == std::string_view::npos;
}

}  // namespace

std::string escape_strings_text(std::string_view text) {
    const std::string utf8 = cp1252_to_utf8(text);
    std::string out;
    out.reserve(utf8.size() + 8);
    for (char c : utf8) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            continue;
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

DllDifferences message_dll_differences(const qloc::TextTable& mod, const qloc::TextTable& game) {
    // The names are walked in name order, so each id's names stay in that order.
    std::multimap<std::int32_t, const std::string*> new_names;
    for (const auto& [name, id] : mod.ids) {
        const auto it = game.ids.find(name);
        if (it == game.ids.end() || it->second != id) new_names.emplace(id, &name);
    }
    DllDifferences out;
    for (const auto& [id, text] : mod.texts) {
        bool named_line = false;
        const auto [first, last] = new_names.equal_range(id);
        for (auto it = first; it != last; ++it) {
            if (!name_writable(*it->second)) continue;
            out.lines += *it->second + "@" + id_text(id) + "=" + escape_strings_text(text) + "\n";
            ++out.taken;
            ++out.named;
            named_line = true;
        }
        if (named_line) continue;
        // Differs from the old game: an id whose new names all hold a byte
        // that a NAME@ID key cannot carry lost its text as well; the text is
        // still written as ID=TEXT when it is new or differs.
        const auto g = game.texts.find(id);
        if (g != game.texts.end() && same_but_cr(g->second, text)) continue;
        out.lines += id_text(id) + "=" + escape_strings_text(text) + "\n";
        ++out.taken;
    }
    return out;
}

std::string strings_file_text(std::string_view lines, std::string_view former) {
    if (former.starts_with("\xEF\xBB\xBF")) former.remove_prefix(3);
    std::string text =
        "# The texts of this mod's Korv3Msg.dll that differ from the game's own or are new, taken by IMPORT\n"
        "# (the dll itself is not part of a mod here). id=text; NAME@id=text also gives a new message its "
        "name.\n";
    text += lines;
    if (!former.empty()) {
        text += "# The mod's own strings.txt, as it came: its lines win over those above.\n";
        text += former;
    }
    return text;
}

}  // namespace korv3
