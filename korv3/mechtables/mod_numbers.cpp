// Number files beside the player's files.

#include "korv3/mechtables/mod_numbers.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "korv3/mechtables/mech_tables.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {
namespace {

constexpr const char* kHeader = "# The mods' mechs and weapons this file's numbers name (docs/modding.md)\n";
// Far beyond any real number file (65536 lines of a 40-character key each).
constexpr std::size_t kMaxNumberFile = 16u << 20;

// The mod indices noted between one mod_refs_begin and its mod_refs_end. The sets drop repeats and
// keep the indices ascending, so a mech noted five times gives one row.
struct Recording {
    bool active = false;
    std::set<std::int32_t> mechs;
    std::set<std::int32_t> weapons;
};

Recording g_recording;
// Outer recordings wait here while an inner one runs. The first begin pushes the idle default too,
// so each begin needs exactly one mod_refs_end to put back what it displaced.
std::vector<Recording> g_recordings;

ModNumbers g_reading;
// The same stack for readings: mod_numbers_begin pushes the current state and mod_numbers_end pops
// it.
std::vector<ModNumbers> g_readings;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// A whole number of at most 5 digits held in `out`; false otherwise.
bool small_number(std::string_view word, std::int32_t& out) {
    // Five digits reach at most 99999, so the sum below cannot overflow. A sign is refused as a
    // non-digit.
    if (word.empty() || word.size() > 5) return false;
    std::int32_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// Reads one row of exactly three words, such as "mech 20 abc", into the map of its kind. False
// leaves both maps untouched.
bool parse_line(std::string_view line, ModNumbers& state) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i >= line.size()) break;
        const std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        words.push_back(line.substr(start, i - start));
        // A fourth word already makes the line invalid, so a long line is not split further.
        if (words.size() > 3) return false;
    }
    std::int32_t number = 0;
    if (words.size() != 3 || !small_number(words[1], number) || number > 65535) return false;
    const std::string key(words[2]);
    if (words[0] == "mech") {
        if (number < kFirstModMech) return false;
        // The key is looked up now, and -1 is kept when no enabled mod has it. That alone refuses
        // nothing: map_index reports it only if the number is really used. A later line with the
        // same number replaces this one.
        state.mech_map[number] = {key, mech_index(key)};
        return true;
    }
    if (words[0] == "weapon") {
        if (number < kFirstModWeapon) return false;
        state.weapon_map[number] = {key, weapon_index(key)};
        return true;
    }
    return false;
}

void log_not_loaded(const std::string& path, const std::string& reason) {
    std::printf("kv3: %s not loaded: %s\n", path.c_str(), reason.c_str());
}

// Turns a stored index into today's. If the row says "mech 20 abc" and abc is now 22, a stored 20
// gives 22, while a stored 5 is below `first` and comes back unchanged. A result of -1 goes with a
// reason in `problem`, of which the first is kept.
std::int32_t map_index(std::int32_t n, std::int32_t first, const char* word,
                       const std::map<std::int32_t, std::pair<std::string, std::int32_t>>& rows) {
    ModNumbers& s = g_reading;
    if (n < first || !s.active) return n;
    // Set before the lookup, whatever its result, because mod_numbers_end refuses a file only when
    // it held a mod number.
    s.used = true;
    if (auto it = rows.find(n); it != rows.end()) {
        if (it->second.second >= 0) return it->second.second;
        if (s.problem.empty()) {
            s.problem = std::string("it uses the mod ") + word + " " + it->second.first +
                        ", which no enabled mod adds";
        }
        return -1;
    }
    if (s.opened) {
        if (s.problem.empty()) {
            s.problem =
                std::string("it uses ") + word + " " + std::to_string(n) + ", which no enabled mod adds";
        }
        return -1;
    }
    // Differs from the old game: a number file that exists but cannot be read
    // refuses its file; taking the stored numbers as they stand could give
    // another mod's mech.
    if (s.unreadable) {
        if (s.problem.empty()) s.problem = "its " + s.path + ".rows cannot be read";
        return -1;
    }
    // Reached when no number file was found or its path was empty: the stored number stands as it
    // is.
    return n;
}

}  // namespace

std::string number_file_path(const std::string& name) {
    return write_path(name + ".rows");
}

void mod_refs_begin() {
    g_recordings.push_back(std::move(g_recording));
    g_recording = Recording{};
    g_recording.active = true;
}

void mod_refs_note_mech(std::int32_t index) {
    // Stock indices and those past the current count are left out, so each noted index had a key
    // when it was noted.
    if (g_recording.active && index >= kFirstModMech && index < mech_count()) g_recording.mechs.insert(index);
}

void mod_refs_note_weapon(std::int32_t index) {
    if (g_recording.active && index >= kFirstModWeapon && index < weapon_count())
        g_recording.weapons.insert(index);
}

bool mod_refs_end(const std::string& name) {
    // The outer recording is put back before any return below, so nesting stays balanced even when
    // the write fails.
    Recording done = std::move(g_recording);
    g_recording = Recording{};
    if (!g_recordings.empty()) {
        g_recording = std::move(g_recordings.back());
        g_recordings.pop_back();
    }
    const std::string path = number_file_path(name);
    if (done.mechs.empty() && done.weapons.empty()) {
        std::error_code ec;
        if (!path.empty() && std::filesystem::is_regular_file(platform::u8path(path), ec))
            std::filesystem::remove(platform::u8path(path), ec);
        return true;
    }
    std::string text = kHeader;
    for (std::int32_t i : done.mechs) text += "mech " + std::to_string(i) + " " + mech_key(i) + "\n";
    for (std::int32_t i : done.weapons) text += "weapon " + std::to_string(i) + " " + weapon_key(i) + "\n";
    // Differs from the old game: the number file is replaced whole and a
    // failed write is reported; one silently left out would let the file map
    // its mod numbers to other mechs later.
    if (!platform::replace_file(platform::u8path(path), text, ".tmp")) {
        std::printf("kv3: the number file %s could not be written\n",
                    path.empty() ? (name + ".rows").c_str() : path.c_str());
        return false;
    }
    return true;
}

void read_number_text(std::string_view text, ModNumbers& state) {
    std::size_t at = 0;
    std::size_t number = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        // Without this a line holding only "\r" would not count as empty and would be reported as
        // bad.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        // Only the first bad line is kept, but the lines after it are still read into the maps.
        if (!parse_line(line, state) && state.bad_line.empty()) {
            state.bad_line = "line " + std::to_string(number) + " (\"" + std::string(line) + "\")";
        }
    }
}

void mod_numbers_begin(const std::string& name) {
    g_readings.push_back(std::move(g_reading));
    g_reading = ModNumbers{};
    g_reading.active = true;
    // This is the plain name, not the number file's path; the messages add ".rows" themselves.
    g_reading.path = name;
    const std::string path = number_file_path(name);
    if (path.empty()) return;
    std::string text;
    switch (platform::read_regular_file(path, text, kMaxNumberFile)) {
        case platform::ReadWhole::ok:
            g_reading.opened = true;
            read_number_text(text, g_reading);
            break;
        case platform::ReadWhole::missing:
            break;
        case platform::ReadWhole::failed:
        case platform::ReadWhole::too_large:
            g_reading.unreadable = true;
            break;
    }
}

std::int32_t map_mech_index(std::int32_t stored) {
    return map_index(stored, kFirstModMech, "mech", g_reading.mech_map);
}

std::int32_t map_weapon_index(std::int32_t stored) {
    return map_index(stored, kFirstModWeapon, "weapon", g_reading.weapon_map);
}

bool mod_numbers_end() {
    ModNumbers done = std::move(g_reading);
    g_reading = ModNumbers{};
    if (!g_readings.empty()) {
        g_reading = std::move(g_readings.back());
        g_readings.pop_back();
    }
    if (!done.used) return true;
    std::string reason = done.problem;
    // A bad line takes precedence over `problem`, since an unread row can itself be why a number
    // was not found.
    if (!done.bad_line.empty()) reason = "its " + done.path + ".rows does not read at " + done.bad_line;
    if (reason.empty()) return true;
    log_not_loaded(done.path, reason);
    return false;
}

const ModNumbers& mod_numbers() {
    return g_reading;
}

void move_number_file(const std::string& old_name, const std::string& new_name) {
    const std::string from = number_file_path(old_name);
    const std::string to = number_file_path(new_name);
    std::error_code ec;
    // An empty path or a source that is not a regular file ends the call before anything is
    // removed.
    if (from.empty() || to.empty() || !std::filesystem::is_regular_file(platform::u8path(from), ec)) return;
    std::filesystem::remove(platform::u8path(to), ec);
    std::filesystem::rename(platform::u8path(from), platform::u8path(to), ec);
}

}  // namespace korv3
