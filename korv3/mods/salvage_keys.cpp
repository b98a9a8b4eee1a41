/*
 * Turns mods' salvage settings into one table of odds, from 0 to 100, and answers what the odds
 * are for a given mission. A reset empties the table, then each mod is applied in turn; the first
 * mod to set a value keeps it, so the order of those calls decides the result. Lookups try the
 * mission's own entry before the general chance. The same two parsers serve both the applying and
 * the descriptive text, so both accept the same values.
 */
#include "korv3/mods/salvage_keys.h"

#include <cstdio>
#include <vector>

#include "korv3/mods/ascii_text.h"

namespace korv3 {

namespace {

struct SalvageSettings {
    // -1 means that no mod has set it; 0 is a real setting.
    std::int32_t chance = -1;
    std::string chance_mod;
    std::vector<MissionSalvage> missions;
};

SalvageSettings& settings() {
    static SalvageSettings s;
    return s;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// 1 to 6 ASCII digits and nothing else; -1 otherwise.
std::int32_t digits_value(std::string_view text) {
    // Six digits at most keep the value within 999999, so the sum below can't overflow. Leading
    // zeros count towards the length: 000050 gives 50, but 0000050 is refused.
    if (text.empty() || text.size() > 6) return -1;
    std::int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The words are views into the text, so they are good only as long as its characters are.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        // After trailing spaces the start is already the end of the text, and no empty word is
        // added.
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

}  // namespace

bool salvage_chance_number(std::string_view value, std::int32_t& chance) {
    const std::int32_t n = digits_value(value);
    if (n < 0 || n > 100) return false;
    chance = n;
    return true;
}

// Reads a value such as "alpha 3 50" as world alpha, mission 3, chance 50. The entry is written
// only once all three words hold, and its mod is left for the caller to fill in.
bool salvage_chance_key(std::string_view value, MissionSalvage& entry) {
    const std::vector<std::string_view> words = split_words(value);
    if (words.size() != 3) return false;
    const std::int32_t mission = digits_value(words[1]);
    const std::int32_t chance = digits_value(words[2]);
    if (mission < 1 || chance < 0 || chance > 100) return false;
    entry.world = std::string(words[0]);
    entry.mission = mission;
    entry.chance = chance;
    return true;
}

// Leaves the value behind current_salvage_chance as it is.
void salvage_reset() {
    SalvageSettings& s = settings();
    s.chance = -1;
    s.chance_mod.clear();
    s.missions.clear();
}

// A value that does not parse takes no place, so a later mod can still set it.
void apply_salvage_keys(const ModInfo& mod) {
    SalvageSettings& s = settings();
    const char* name = mod.folder.c_str();
    if (!mod.salvage_chance.empty()) {
        std::int32_t n = 0;
        if (!salvage_chance_number(mod.salvage_chance, n)) {
            std::printf("kv3: mod %s: salvage_chance=%s is not a number from 0 to 100; left out\n", name,
                        mod.salvage_chance.c_str());
        } else if (s.chance < 0) {
            s.chance = n;
            s.chance_mod = mod.folder;
            std::printf("kv3: mod %s: a kill's salvage is offered %d times in 100 (salvage_chance)\n", name,
                        static_cast<int>(n));
        } else {
            std::printf("kv3: mod %s: salvage_chance=%d is not used: %s set it first (%d)\n", name,
                        static_cast<int>(n), s.chance_mod.c_str(), static_cast<int>(s.chance));
        }
    }
    for (const std::string& value : mod.mission_salvage) {
        MissionSalvage entry;
        if (!salvage_chance_key(value, entry)) {
            std::printf(
                "kv3: mod %s: mission_salvage=%s does not read (a world, a mission number, 0 to 100); left "
                "out\n",
                name, value.c_str());
            continue;
        }
        const std::string world = ascii_lower(entry.world);
        // Points into the list, so it must not be used after the push_back below. A mod that
        // repeats a mission finds its own first entry here.
        const MissionSalvage* earlier = nullptr;
        for (const MissionSalvage& m : s.missions)
            if (m.mission == entry.mission && ascii_lower(m.world) == world) {
                earlier = &m;
                break;
            }
        if (earlier != nullptr) {
            std::printf("kv3: mod %s: mission_salvage for %s mission %d is not used: %s set it first (%d)\n",
                        name, entry.world.c_str(), static_cast<int>(entry.mission), earlier->mod.c_str(),
                        static_cast<int>(earlier->chance));
            continue;
        }
        entry.mod = mod.folder;
        std::printf(
            "kv3: mod %s: in %s mission %d a kill's salvage is offered %d times in 100 (mission_salvage)\n",
            name, entry.world.c_str(), static_cast<int>(entry.mission), static_cast<int>(entry.chance));
        // The move comes last because the message above still reads the entry's world.
        s.missions.push_back(std::move(entry));
    }
}

// Gives -1 and an empty mod name when neither the mission nor the general chance is set.
std::int32_t mission_salvage_chance(std::string_view world, std::int32_t mission, std::string* mod) {
    const SalvageSettings& s = settings();
    const std::string lower = ascii_lower(world);
    for (const MissionSalvage& m : s.missions)
        if (m.mission == mission && ascii_lower(m.world) == lower) {
            if (mod != nullptr) *mod = m.mod;
            return m.chance;
        }
    if (mod != nullptr) *mod = s.chance_mod;
    return s.chance;
}

std::int32_t& current_salvage_chance() {
    static std::int32_t chance = -1;
    return chance;
}

bool salvage_roll(std::uint32_t roll, std::int32_t chance) {
    // A negative chance has to stop here: cast to unsigned below, it would be huge and each roll
    // would succeed.
    if (chance < 1) return false;
    if (chance > 99) return true;
    // Scales the low 15 bits to 0 to 99; higher bits are ignored. With a chance of 50, a roll of
    // 16383 gives 49 and succeeds, while 16384 gives 50 and fails.
    const std::uint32_t scaled = ((roll & 0x7FFFu) * 100u) >> 15;
    return scaled < static_cast<std::uint32_t>(chance);
}

// Describes what the mod itself asks for, even where an earlier mod's setting wins.
std::string salvage_keys_text(const ModInfo& mod) {
    std::string text;
    std::int32_t n = 0;
    if (!mod.salvage_chance.empty() && salvage_chance_number(mod.salvage_chance, n))
        text = "It sets how often a kill's salvage is offered: " + std::to_string(n) +
               " in 100; the original's is 1 in 2.";
    // Taken before the mission sentence is added, so that the original's odds are told exactly
    // once.
    const bool chance_told = !text.empty();
    std::size_t count = 0;
    MissionSalvage only;
    for (const std::string& value : mod.mission_salvage) {
        MissionSalvage entry;
        if (!salvage_chance_key(value, entry)) continue;
        if (count == 0) only = entry;
        ++count;
    }
    if (count == 0) return text;
    if (!text.empty()) text += ' ';
    if (mod.mission_salvage.size() == 1)
        text += "For " + only.world + " mission " + std::to_string(only.mission) +
                " it sets how often a kill's salvage is offered: " + std::to_string(only.chance) + " in 100.";
    else
        text += "For " + std::to_string(count) + " missions it sets its own odds of a kill's salvage.";
    if (!chance_told) text += " The original's is 1 in 2.";
    return text;
}

}  // namespace korv3
