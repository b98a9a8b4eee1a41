/*
 * Turns the mods folder into a sorted list of ModInfo records. scan_mods makes one record per
 * folder, reads its mod.txt and hands the text to mod_parse, which cuts it into lines; parse_line
 * matches each line's key against the kKeys table, and the row's store function fills one field.
 * scan_mods reports trouble in the record's problem text, so an unusable mod still appears in the
 * list. The ticks in kv3.cfg are read on a separate path that does not touch these records.
 */
#include "korv3/mods/mod_info.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "draxel/qreader/key_observer.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/mod_import.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

// A fixed set that ignores the locale, so the bytes of non-ASCII UTF-8 letters never count as
// blanks.
bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "<mod> [version]": the last word is the version when it begins with a digit,
// or with v or V and a digit.
std::pair<std::string, std::string> split_need(const std::string& value) {
    // "Big Guns v1.2" gives "Big Guns" and "v1.2"; "Big Guns" stays whole with no version. "Zone
    // 5" is read as the mod "Zone" with version "5".
    const std::size_t at = value.find_last_of(" \t");
    if (at != std::string::npos) {
        const std::string last = value.substr(at + 1);
        const bool version = !last.empty() && (is_digit(last[0]) || ((last[0] == 'v' || last[0] == 'V') &&
                                                                     last.size() > 1 && is_digit(last[1])));
        if (version) return {trim_spaces(std::string_view(value).substr(0, at)), last};
    }
    return {value, std::string()};
}

// "<folder> <name>": the shown name is everything after the first blank or tab.
std::pair<std::string, std::string> split_ia_world(const std::string& value) {
    // The first blank splits here, not the last: "bay Lost Bay" gives "bay" and "Lost Bay".
    // Without a blank the shown name is empty.
    const std::size_t at = value.find_first_of(" \t");
    if (at == std::string::npos) return {value, std::string()};
    return {value.substr(0, at), trim_spaces(std::string_view(value).substr(at))};
}

using Store = void (*)(ModInfo& info, const std::string& value);

// Rows without the list flag assign, so the last such line wins and an empty value resets the
// field. Rows with it append, so repeated lines add up in file order and duplicates stay.
struct KeyRow {
    const char* key;
    bool list;  // a list key takes a line only when its value is not empty
    Store store;
};

// The keys in the order in which a line's key is tested against them.
const KeyRow kKeys[] = {
    {"name", false, [](ModInfo& m, const std::string& v) { m.name = v; }},
    {"version", false, [](ModInfo& m, const std::string& v) { m.version = v; }},
    {"author", false, [](ModInfo& m, const std::string& v) { m.author = v; }},
    {"for", false, [](ModInfo& m, const std::string& v) { m.for_game = v; }},
    {"description", false, [](ModInfo& m, const std::string& v) { m.description = v; }},
    {"world", true, [](ModInfo& m, const std::string& v) { m.worlds.push_back(v); }},
    {"mech", true, [](ModInfo& m, const std::string& v) { m.mechs.push_back(v); }},
    {"weapon", true, [](ModInfo& m, const std::string& v) { m.weapons.push_back(v); }},
    {"campaign", true, [](ModInfo& m, const std::string& v) { m.campaigns.push_back(v); }},
    {"anim", false, [](ModInfo& m, const std::string& v) { m.anim_defs_only = ascii_lower(v) == "defs"; }},
    {"needs", true, [](ModInfo& m, const std::string& v) { m.needs.push_back(split_need(v)); }},
    {"conflicts", true, [](ModInfo& m, const std::string& v) { m.conflicts.push_back(v); }},
    {"game_version", false, [](ModInfo& m, const std::string& v) { m.game_version = v; }},
    {"kind", false, [](ModInfo& m, const std::string& v) { m.kind = v; }},
    {"base", false, [](ModInfo& m, const std::string& v) { m.base = v; }},
    {"salvage_chance", false, [](ModInfo& m, const std::string& v) { m.salvage_chance = v; }},
    {"mission_salvage", true, [](ModInfo& m, const std::string& v) { m.mission_salvage.push_back(v); }},
    {"ia_world", true, [](ModInfo& m, const std::string& v) { m.ia_worlds.push_back(split_ia_world(v)); }},
};

// Splits at the first "=", so "description=a=b" keeps the value "a=b". Unknown keys fall through
// the table and change nothing.
void parse_line(std::string_view raw, ModInfo& info) {
    const std::string line = trim_spaces(raw);
    if (line.empty() || line[0] == '#') return;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    const std::string key = ascii_lower(trim_spaces(std::string_view(line).substr(0, eq)));
    const std::string value = trim_spaces(std::string_view(line).substr(eq + 1));
    for (const KeyRow& row : kKeys) {
        // A line for "author" tells the observer "name", "version" and "author" and then stops; an
        // unknown key tells it the whole table. Moving the call behind the test would change that
        // sequence.
        qrdr::tell_key_observer(row.key, nullptr);
        if (key != row.key || (row.list && value.empty())) continue;
        row.store(info, value);
        return;
    }
}

}  // namespace

platform::ReadWhole read_mod_text(const std::string& path, std::string& out) {
    return platform::read_capped_file(path, out, platform::kMaxTextFileBytes, "a mod's text file");
}

const std::string& this_game_key() {
    // Static, so the returned reference stays valid after the call.
    static const std::string key = "kv3";
    return key;
}

std::string trim_spaces(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_c_space(text[begin])) ++begin;
    while (end > begin && is_c_space(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

bool mod_parse(std::string_view text, ModInfo& info) {
    return mod_parse_for(text, info, this_game_key());
}

bool mod_parse_for(std::string_view text, ModInfo& info, std::string_view game_key) {
    std::size_t start = 0;
    // The <= lets a last line without a line feed through: for "a=1\nb" (5 characters) the second
    // turn ends at 5 and sets start to 6, which stops the loop. A closing line feed yields one
    // more empty line, which parse_line ignores.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        parse_line(text.substr(start, end - start), info);
        start = end + 1;
    }
    // Judged after all lines, as name= and for= may stand anywhere. A missing name is reported
    // ahead of a wrong game, and a mod without for= passes for either game key.
    if (info.name.empty()) {
        info.problem = "mod.txt has no name= line";
    } else if (!info.for_game.empty()) {
        const std::string lowered = ascii_lower(info.for_game);
        // Only the first word decides: "KV3 classic" compares as "kv3".
        const std::string word = lowered.substr(0, lowered.find_first_of(" \t"));
        if (word != game_key)
            info.problem = "it is for " + info.for_game + ", not " +
                           (game_key == "kv3vr" ? std::string("Varrow's Reach") : std::string("Korvash 3"));
    }
    return info.problem.empty();
}

std::vector<ModInfo> scan_mods(std::string_view write_folder) {
    std::vector<ModInfo> mods;
    if (write_folder.empty()) return mods;
    const fs::path folder = platform::u8path(write_folder) / "mods";
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return mods;
    std::error_code canon_ec;
    // lies_beneath needs canonical paths, and the mods folder may itself be reached through a
    // link. If this fails, linked mod folders are refused below while plain ones are still read.
    const fs::path mods_real = fs::canonical(folder, canon_ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        // What the listing told of the entry stands for a look at it; a link is followed.
        std::error_code status_ec;
        // is_directory follows links, so a link to a folder passes while a dangling link or a
        // plain file is skipped.
        if (!entry.is_directory(status_ec)) continue;
        ModInfo mod;
        mod.folder = platform::u8text(entry.path().filename());
        mod.path = platform::u8generic(entry.path());
        std::error_code link_ec;
        if (entry.is_symlink(link_ec)) {
            // Differs from the old game: a mod folder that is a link leading out of
            // the mods folder is listed but never read, so a link cannot bring in
            // files from anywhere on the disk.
            std::error_code real_ec;
            const fs::path real = fs::canonical(entry.path(), real_ec);
            // A link to another folder inside the mods folder passes and gets a record under the
            // link's own name.
            if (canon_ec || real_ec || !lies_beneath(mods_real, real)) {
                mod.problem = "its folder is a link out of the mods folder";
                mods.push_back(std::move(mod));
                continue;
            }
        }
        std::string text;
        const platform::ReadWhole read = read_mod_text(mod.path + "/mod.txt", text);
        // mod_parse's result only repeats whether problem is empty, so it is not needed here.
        if (read == platform::ReadWhole::ok)
            mod_parse(text, mod);
        else if (read == platform::ReadWhole::too_large)
            mod.problem = "mod.txt is larger than " + std::to_string(platform::kMaxTextFileBytes) + " bytes";
        else
            mod.problem = "no mod.txt";
        mods.push_back(std::move(mod));
    }
    // The directory iterator's order is unspecified; sorting makes the list repeatable.
    std::sort(mods.begin(), mods.end(),
              [](const ModInfo& a, const ModInfo& b) { return a.folder < b.folder; });
    return mods;
}

std::vector<std::string> read_enabled_mods(std::string_view write_folder) {
    std::string text;
    // kv3.cfg's own reader tells of one too large; this one only leaves it out.
    if (write_folder.empty() ||
        platform::read_regular_file(std::string(write_folder) + "/kv3.cfg", text,
                                    platform::kMaxTextFileBytes) != platform::ReadWhole::ok)
        return {};
    return enabled_mods_in(text);
}

// Stricter than mod.txt: "mod=" must be the line's first bytes in lower case, and the value is
// untrimmed but for one closing CR. "mod=Big Guns\r" gives "Big Guns"; a bare "mod=" gives an
// empty value.
std::vector<std::string> enabled_mods_in(std::string_view text) {
    std::vector<std::string> values;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() >= 4 && line.substr(0, 4) == "mod=") values.emplace_back(line.substr(4));
        start = end + 1;
    }
    return values;
}

}  // namespace korv3
