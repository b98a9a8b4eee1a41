/*
 * Turns a typed name into a world, a variant and a number, and refuses what cannot be started.
 * read_mission_name tries the Instant Action form first, then the network form, and hands what is
 * left to parse_world_name; the result then goes through the checks on the world and its archive.
 * A refusal returns early, so the fields set by later steps keep their defaults. Nothing is kept
 * between calls, and archives are looked up only through the caller's function.
 */
#include "sdlfe/viewers/world_names.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <limits>

#include "platform/shown_path.h"

namespace sdlfe {

namespace {

constexpr const char* kBuiltInWorlds[] = {"c1", "c2", "c3", "c4", "c4b", "t1", "lab", "dev1", "dev2"};

// Nothing left to read counts as false, so a name that ends right after its letter, such as c1m,
// is not taken for a numbered one.
bool all_digits(const std::string& text, std::size_t from) {
    if (from >= text.size()) return false;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return false;
    }
    return true;
}

// A number as C's %d reads it (blanks, a sign, digits) from `at`; false when
// no digit is there.
// Differs from the old game: a number past the 32-bit range is held at its end instead of overflowing.
bool scan_number(const std::string& text, std::size_t& at, std::int32_t& out) {
    // Works on a copy of the position: on failure neither `at` nor `out` changes, so a caller's
    // default value survives.
    std::size_t i = at;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t first = i;
    std::int64_t value = 0;
    constexpr std::int64_t kTop = std::numeric_limits<std::int32_t>::max();
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0) {
        value = value * 10 + (text[i] - '0');
        // Held one above the largest int32, at 2147483648, so that a minus sign can still reach
        // -2147483648. Clamping after each digit also keeps the 64-bit value from overflowing,
        // however many digits follow.
        if (value > kTop + 1) value = kTop + 1;
        ++i;
    }
    if (i == first) return false;
    if (negative) value = -value;
    if (value > kTop) value = kTop;
    out = static_cast<std::int32_t>(value);
    at = i;
    return true;
}

// Callers check all_digits first, so the scan finds a number; without one the result would be 0.
std::int32_t digits_value(const std::string& text, std::size_t from) {
    std::int32_t value = 0;
    std::size_t at = from;
    (void)scan_number(text, at, value);
    return value;
}

}  // namespace

WorldName parse_world_name(const std::string& name, const std::string& variant, const ArchiveExists& exists) {
    WorldName whole{name, variant, 1};
    const std::size_t m = name.rfind('m');
    if (name.empty() || m == std::string::npos || m == 0) return whole;
    if (!all_digits(name, m + 1)) return whole;
    // Must come before the split: dam2 would otherwise become world da with mission 2 even though
    // a folder dam2 exists. An empty `exists` counts as no such folder.
    if (exists && exists("qbd\\" + name + "\\draxel.qbd")) return whole;
    WorldName split;
    split.world = name.substr(0, m);
    // A given variant replaces only the text; the mission still comes from the digits, so c1m2
    // with night gives night and mission 2.
    split.variant = variant.empty() ? name.substr(m) : variant;
    split.mission = digits_value(name, m + 1);
    return split;
}

std::int32_t campaign_of_world(const std::string& world) {
    if (world == "c2") return 2;
    if (world == "c3") return 3;
    if (world == "c4" || world == "c4b") return 4;
    return 1;
}

// The comparison is exact, so upper case or a trailing blank makes a name unknown.
bool built_in_world(const std::string& world) {
    for (const char* w : kBuiltInWorlds) {
        if (world == w) return true;
    }
    return false;
}

std::string mission_archive(const std::string& world, std::int32_t mission, bool multiplayer) {
    return "qbd\\" + world + (multiplayer ? "\\readermp" : "\\readerm") + std::to_string(mission) + ".qbd";
}

MissionName read_mission_name(const std::string& name, const std::string& variant, bool net_up,
                              const ArchiveExists& exists) {
    MissionName read;
    const std::size_t ia = name.size() != 1 ? name.find("ia") : std::string::npos;
    const std::size_t mp = name.size() > 1 ? name.rfind("mp") : std::string::npos;
    std::int32_t number = 0;
    std::size_t at = ia != std::string::npos ? ia + 2 : 0;
    // A number above zero is needed, so ia0 falls through to the later forms and is refused as a
    // world called ia0. On success `at` stands just after the digits: for c2ia5 it goes from 4 to
    // 5.
    if (ia != std::string::npos && scan_number(name, at, number) && number > 0) {
        read.kind = kInstantActionKind;
        read.mission = number;
        if (at < name.size() && name[at] == 'w') {
            ++at;
            std::int32_t waves = 1;
            // In ia3w2 this reads the 2 after the w; with no number there, the waves stay at 1.
            if (scan_number(name, at, waves)) read.waves = waves;
        }
        read.world = ia == 0 ? "c1" : name.substr(0, ia);
    } else if (mp != std::string::npos && mp != 0 && all_digits(name, mp + 2)) {
        // Refused before the kind and world are set, so the result still has the campaign kind and
        // an empty world.
        if (!net_up) {
            read.refusal = "kv3: --mission " + name + ": a network game needs --host or --join";
            return read;
        }
        read.kind = kMultiplayerKind;
        read.world = name.substr(0, mp);
        read.mission = digits_value(name, mp + 2);
    } else {
        // The variant is used in this branch alone; the other two forms leave it empty.
        const WorldName parsed = parse_world_name(name, variant, exists);
        read.world = parsed.world;
        read.variant = parsed.variant;
        read.mission = parsed.mission;
    }
    if (!built_in_world(read.world)) {
        read.refusal = "kv3: --mission " + name + ": not a mission (c1 c2 c3 c4 c4b t1)";
        return read;
    }
    read.archive = mission_archive(read.world, read.mission, read.kind == kMultiplayerKind);
    // An Instant Action start is not held to its archive, while the other kinds are refused
    // without it. An empty `exists` refuses them as well.
    if (read.kind != kInstantActionKind && !(exists && exists(read.archive))) {
        read.refusal = "kv3: --mission " + name + ": no such mission (" +
                       platform::shown_game_path(read.archive) + " not found)";
        return read;
    }
    read.campaign = campaign_of_world(read.world);
    return read;
}

}  // namespace sdlfe
