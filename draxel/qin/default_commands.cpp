/*
 * Expands one constant table into the command map's default bindings, a name table, per-command
 * records and a group list. command_map_defaults walks the table once and feeds all four, and the
 * lookups then read the results, which live in one function-local static without a lock. Groups
 * are known by their position in the list, so clearing or rebuilding it changes what an index
 * means. Names, unlike groups, survive a rebuild, including those that lookups added.
 */
#include "draxel/qin/default_commands.h"

#include <array>
#include <map>
#include <string_view>
#include <vector>

#include "draxel/qin/command_map.h"
#include "draxel/qloc/text_table.h"

namespace qin {
namespace {

// Rows with the same group_text must stay adjacent: a 1796 row placed among the 1798 rows would
// open another group with the first one's title. An index has to lie in 1-166, because it selects
// a record without a check and 0 means "no command" in the name table. Row order is also the
// member order that command_group_member answers.
constexpr DefaultCommand kDefaults[] = {
    {1796, 24, 2048, 0xC8, 0x0, 0, 0, 0, "CMD_THROTTLE_UP"},
    {1796, 25, 2051, 0xD0, 0x0, 0, 0, 0, "CMD_THROTTLE_DN"},
    {1796, 2, 2049, 0xCB, 0xD2, 0, 0, 3, "CMD_TURN_LEFT"},
    {1796, 3, 2050, 0xCD, 0xC9, 0, 0, 3, "CMD_TURN_RIGHT"},
    {1796, 8, 2055, 0x33, 0x0, 0, 0, 1, "CMD_TWIST_LEFT"},
    {1796, 9, 2056, 0x34, 0x0, 0, 0, 1, "CMD_TWIST_RIGHT"},
    {1796, 4, 2052, 0xC, 0x0, 0, 0, 2, "CMD_PITCH_UP"},
    {1796, 5, 2053, 0xD, 0x0, 0, 0, 2, "CMD_PITCH_DN"},
    {1796, 6, 2054, 0x435, 0x0, 0, 0, -1, "CMD_CENTER_TORSO"},
    {1796, 7, 2215, 0x35, 0x0, 8, 0, -1, "CMD_CENTER_LEGS"},
    {1796, 26, 2067, 0xE, 0x0, 10, 0, -1, "CMD_THROTTLE_REV"},
    {1796, 27, 2057, 0x2, 0x0, 0, 0, -1, "CMD_THROTTLE1"},
    {1796, 28, 2058, 0x3, 0x0, 0, 0, -1, "CMD_THROTTLE2"},
    {1796, 29, 2059, 0x4, 0x0, 0, 0, -1, "CMD_THROTTLE3"},
    {1796, 30, 2060, 0x5, 0x0, 0, 0, -1, "CMD_THROTTLE4"},
    {1796, 31, 2061, 0x6, 0x0, 0, 0, -1, "CMD_THROTTLE5"},
    {1796, 32, 2062, 0x7, 0x0, 0, 0, -1, "CMD_THROTTLE6"},
    {1796, 33, 2063, 0x8, 0x0, 0, 0, -1, "CMD_THROTTLE7"},
    {1796, 34, 2064, 0x9, 0x0, 0, 0, -1, "CMD_THROTTLE8"},
    {1796, 35, 2065, 0xA, 0x0, 0, 0, -1, "CMD_THROTTLE9"},
    {1796, 36, 2066, 0xB, 0x0, 0, 0, -1, "CMD_THROTTLE0"},
    {1796, 12, 2146, 0x24, 0x0, 7, 0, -1, "CMD_JJ_UP"},
    {1796, 13, 2147, 0xC7, 0x0, 0, 0, -1, "CMD_JJ_FORWARD"},
    {1796, 14, 2148, 0xCF, 0x0, 0, 0, -1, "CMD_JJ_BACKWARD"},
    {1796, 15, 2149, 0xD3, 0x0, 0, 0, -1, "CMD_JJ_LEFT"},
    {1796, 16, 2150, 0xD1, 0x0, 0, 0, -1, "CMD_JJ_RIGHT"},
    {1796, 17, 2216, 0xD2, 0x0, 0, 0, -1, "CMD_JJ_ROTLEFT"},
    {1796, 18, 2217, 0xC9, 0x0, 0, 0, -1, "CMD_JJ_ROTRIGHT"},
    {1796, 68, 2162, 0x22, 0x0, 0, 0, -1, "CMD_GETUP"},
    {1796, 19, 2151, 0x2E, 0x0, 0, 0, -1, "CMD_CROUCH"},
    {1796, 63, 2160, 0x1F, 0x0, 0, 0, -1, "CMD_SHUTDOWN"},
    {1796, 110, 2175, 0x2F, 0x0, 0, 0, -1, "CMD_MASC"},
    {1798, 61, 2135, 0x39, 0x0, 1, 1, -1, "CMD_TRIGGER1"},
    {1798, 42, 2075, 0x1B, 0x0, 4, 0, -1, "CMD_WEPGRP_NEXT"},
    {1798, 43, 2076, 0x1A, 0x0, 0, 0, -1, "CMD_WEPGRP_PREV"},
    {1798, 38, 2071, 0x21A, 0x0, 0, 0, -1, "CMD_WEP_PREV"},
    {1798, 37, 2070, 0x21B, 0x0, 0, 0, -1, "CMD_WEP_NEXT"},
    {1798, 39, 2166, 0x1C, 0x0, 0, 0, -1, "CMD_NEXT_WEAPON"},
    {1798, 44, 2081, 0x3B, 0x0, 0, 0, -1, "CMD_WEPGRP_1"},
    {1798, 45, 2082, 0x3C, 0x0, 0, 0, -1, "CMD_WEPGRP_2"},
    {1798, 46, 2083, 0x3D, 0x0, 0, 0, -1, "CMD_WEPGRP_3"},
    {1798, 47, 2084, 0x3E, 0x0, 0, 0, -1, "CMD_WEPGRP_4"},
    {1798, 48, 2085, 0x3F, 0x0, 0, 0, -1, "CMD_WEPGRP_5"},
    {1798, 49, 2086, 0x43B, 0x0, 0, 0, -1, "CMD_MOVETOWG_1"},
    {1798, 50, 2087, 0x43C, 0x0, 0, 0, -1, "CMD_MOVETOWG_2"},
    {1798, 51, 2088, 0x43D, 0x0, 0, 0, -1, "CMD_MOVETOWG_3"},
    {1798, 52, 2089, 0x43E, 0x0, 0, 0, -1, "CMD_MOVETOWG_4"},
    {1798, 53, 2090, 0x43F, 0x0, 0, 0, -1, "CMD_MOVETOWG_5"},
    {1798, 40, 2074, 0x2B, 0x0, 5, 0, -1, "CMD_FIREMODE"},
    {1798, 57, 2072, 0x9C, 0x0, 6, 0, -1, "CMD_ALPHASTRIKE"},
    {1798, 65, 2161, 0x21, 0x0, 0, 0, -1, "CMD_COOLANTFLUSH"},
    {1798, 64, 2171, 0x18, 0x0, 0, 0, -1, "CMD_SHUT_OVER"},
    {1798, 59, 2198, 0x425, 0x0, 0, 0, -1, "CMD_JETTISON_AMMO"},
    {1800, 97, 2176, 0x2D, 0x0, 0, 0, -1, "CMD_CYCLE_CAM"},
    {1800, 98, 2152, 0x14B, 0x0, 0, 0, -1, "CMD_LOOK_LEFT"},
    {1800, 99, 2153, 0x14D, 0x0, 0, 0, -1, "CMD_LOOK_RIGHT"},
    {1800, 100, 2154, 0x150, 0x0, 0, 0, -1, "CMD_LOOK_UP"},
    {1800, 101, 2155, 0x148, 0x0, 0, 0, -1, "CMD_LOOK_DOWN"},
    {1800, 103, 2157, 0x153, 0x0, 0, 0, -1, "CMD_LOOK_REAR"},
    {1800, 102, 2156, 0x14C, 0x0, 0, 0, -1, "CMD_LOOK_FRONT"},
    {1800, 108, 2069, 0x42F, 0x0, 0, 0, -1, "CMD_VMODE_TOGGLE"},
    {1808, 70, 2138, 0x12, 0x0, 3, 0, -1, "CMD_TARGET_NEXT_E"},
    {1808, 77, 2194, 0x412, 0x0, 0, 0, -1, "CMD_TARGET_PREV_E"},
    {1808, 76, 2181, 0x212, 0x0, 0, 0, -1, "CMD_TARGET_CLOSE_E"},
    {1808, 71, 2137, 0x11, 0x0, 0, 0, -1, "CMD_TARGET_NEXT_F"},
    {1808, 78, 2193, 0x411, 0x0, 0, 0, -1, "CMD_TARGET_PREV_F"},
    {1808, 75, 2182, 0x211, 0x0, 0, 0, -1, "CMD_TARGET_CLOSE_F"},
    {1808, 72, 2139, 0x10, 0x0, 0, 0, -1, "CMD_TARGET_CURSOR"},
    {1808, 73, 2164, 0x14, 0x0, 0, 0, -1, "CMD_TARGET_NONE"},
    {1808, 89, 2184, 0x48, 0x0, 0, 0, -1, "CMD_TARGET_HEAD"},
    {1808, 93, 2188, 0x47, 0x0, 0, 0, -1, "CMD_TARGET_LARM"},
    {1808, 94, 2189, 0x49, 0x0, 0, 0, -1, "CMD_TARGET_RARM"},
    {1808, 90, 2185, 0x4C, 0x0, 0, 0, -1, "CMD_TARGET_TORSO"},
    {1808, 91, 2186, 0x4B, 0x0, 0, 0, -1, "CMD_TARGET_LTORSO"},
    {1808, 92, 2187, 0x4D, 0x0, 0, 0, -1, "CMD_TARGET_RTORSO"},
    {1808, 95, 2190, 0x4F, 0x0, 0, 0, -1, "CMD_TARGET_LLEG"},
    {1808, 96, 2191, 0x51, 0x0, 0, 0, -1, "CMD_TARGET_RLEG"},
    {1797, 20, 2163, 0x2C, 0x0, 0, 0, -1, "CMD_RETICULE_ZOOM"},
    {1797, 21, 2207, 0x52, 0x0, 2, 0, -1, "CMD_ZOOM_LOCK"},
    {1797, 22, 2211, 0x252, 0x0, 0, 0, -1, "CMD_TOGGLE_TMODE"},
    {1797, 23, 2212, 0x26, 0x0, 0, 2, -1, "CMD_FREELOOK"},
    {1797, 116, 2192, 0x20, 0x0, 0, 0, -1, "CMD_DAMAGE_TOGGLE"},
    {1797, 117, 2214, 0x220, 0x0, 0, 0, -1, "CMD_EDAMAGE_TOGGLE"},
    {1797, 104, 2140, 0x13, 0x0, 0, 0, -1, "CMD_RADAR_TOGGLE"},
    {1797, 105, 2141, 0x113, 0x0, 0, 0, -1, "CMD_RADAR_RANGE"},
    {1797, 165, 2179, 0x413, 0x0, 0, 0, -1, "CMD_RADAR_MAP_TOGGLE"},
    {1797, 107, 2133, 0x23, 0x0, 0, 0, -1, "CMD_HUD_TOGGLE"},
    {1797, 58, 2178, 0x1E, 0x0, 0, 0, -1, "CMD_AMS_TOGGLE"},
    {1799, 84, 2195, 0x40, 0x0, 0, 0, -1, "CMD_DIRECT_ATTACKT"},
    {1799, 85, 2196, 0x41, 0x0, 0, 0, -1, "CMD_DIRECT_DEFENDT"},
    {1799, 82, 2142, 0x42, 0x0, 0, 0, -1, "CMD_DIRECT_FOLLOW"},
    {1799, 81, 2143, 0x43, 0x0, 0, 0, -1, "CMD_DIRECT_PAUSE"},
    {1799, 86, 2197, 0x44, 0x0, 0, 0, -1, "CMD_DIRECT_REFITT"},
    {1799, 79, 2144, 0x57, 0x0, 0, 0, -1, "CMD_DIRECT_POCKET"},
    {1799, 87, 2199, 0x457, 0x0, 0, 0, -1, "CMD_DIRECT_AWAITCMD"},
    {1799, 88, 2200, 0x257, 0x0, 0, 0, -1, "CMD_DIRECT_AWAITCMDCANCEL"},
    {1799, 115, 2173, 0x32, 0x0, 0, 0, -1, "CMD_MCB_COMMAND"},
    {1799, 54, 2169, 0x31, 0x0, 0, 0, -1, "CMD_NAVPT_NEXT"},
    {1799, 55, 2170, 0x431, 0x0, 0, 0, -1, "CMD_NAVPT_PREV"},
    {1799, 56, 2203, 0x231, 0x0, 0, 0, -1, "CMD_NAVPT_NEAR"},
    {1799, 118, 2201, 0x4A, 0x0, 0, 0, -1, "CMD_CHAT_TEAM"},
    {1799, 119, 2202, 0x37, 0x0, 0, 0, -1, "CMD_CHAT_ALL"},
    {1801, 67, 2168, 0x58, 0x0, 0, 0, -1, "CMD_OBJECTIVES"},
    {1801, 113, 2172, 0x210, 0x0, 0, 0, -1, "CMD_MISSION_COMPLETE"},
    {1801, 112, 2210, 0x29, 0x0, 0, 0, -1, "CMD_MESSAGE_TOGGLE"},
};

// The title is resolved when the group is made, so a later change of the text table shows only
// after the groups are built again.
struct CommandGroup {
    std::string name;
    std::vector<std::int32_t> members;
};

// State shared by the functions below. A name's value is its command, or 0 when a lookup added the
// name.
struct Tables {
    // Byte for byte, shorter first on a tie: std::string's own order.
    CommandNameTable names;
    std::vector<CommandGroup> groups;
    // Indexed directly by command, 0 to 166. The highest index in the table is 165; slots that no
    // row names, such as the quit command's 1, keep their zero values.
    std::array<CommandInfo, 167> info;
};

// Built on first use, so lookups made before the defaults find empty tables rather than
// unconstructed ones.
Tables& tables() {
    static Tables t;
    return t;
}

// The text of a number in the game's text table; empty without one.
std::string text_of(std::uint32_t number) {
    const qloc::IdToTextFn lookup = qloc::callbacks().id_to_text;
    const char* t = lookup != nullptr ? lookup(static_cast<std::int32_t>(number)) : nullptr;
    // A lookup that is not installed and a lookup that answers null both end as an empty string;
    // building a std::string from a null pointer would be undefined.
    return t != nullptr ? t : "";
}

// The pointer goes stale as soon as a group is added or the list is cleared, so callers read from
// it at once and do not keep it.
const CommandGroup* group_at(std::int32_t group) {
    const std::vector<CommandGroup>& groups = tables().groups;
    if (group < 0 || static_cast<std::size_t>(group) >= groups.size()) return nullptr;
    return &groups[static_cast<std::size_t>(group)];
}

}  // namespace

// Views the constant table itself, so it is complete before command_map_defaults runs and stays
// valid for the whole program.
std::span<const DefaultCommand> default_commands() {
    return kDefaults;
}

// May be run again: the groups are emptied first, since they would otherwise be appended a second
// time, while names and records are overwritten in place. Groups made by command_group_add are
// lost here.
std::int32_t command_map_defaults() {
    Tables& t = tables();
    t.groups.clear();
    std::int32_t group_text = 0;
    for (const DefaultCommand& row : kDefaults) {
        // The empty test opens the first group whatever its number is; after that each change of
        // number opens the next. The table gives 1796 as group 0, 1798 as group 1 and 1801 as
        // group 6.
        if (t.groups.empty() || row.group_text != group_text) {
            group_text = row.group_text;
            t.groups.push_back({text_of(static_cast<std::uint32_t>(group_text)), {}});
        }
        const std::string text = text_of(row.text);
        // The command map receives the resolved text, while the record below keeps only the text
        // number.
        command_define(row.index, text.c_str(), static_cast<std::int32_t>(row.key),
                       static_cast<std::int32_t>(row.key2), row.button, row.mouse_button);
        t.groups.back().members.push_back(row.index);
        CommandInfo& info = t.info[static_cast<std::size_t>(row.index)];
        info.text = row.text;
        info.name = row.name;
        // Assigned rather than inserted, so that a name which command_index met earlier and stored
        // with 0 gets its real command.
        t.names[row.name] = row.index;
        // Role 0 is a real role, so has_role tells it from none: CMD_THROTTLE_UP ends with role 0
        // and has_role 1, CMD_GETUP with role 0 and has_role 0.
        if (row.axis_role != -1) {
            info.has_role = 1;
            info.role = row.axis_role;
        }
    }
    // Defined after the loop and outside the tables, so command_info(1) stays empty and
    // command_index has no name that leads to it.
    const std::string quit = text_of(kQuitText);
    command_define(kQuitCommand, quit.c_str(), kQuitKey, 0, 0, 0);
    return 1;
}

// Null answers 0 and adds nothing. An unknown name also answers 0 but stays in the table, where
// the next lookup finds it.
std::int32_t command_index(const char* name) {
    if (name == nullptr) return 0;
    // Looked for first: a name met again (every name of a controls file read
    // back) makes no key of its own.
    auto& names = tables().names;
    // The table's std::less<> compares a string_view with the keys directly, so a hit builds no
    // temporary std::string.
    if (const auto found = names.find(std::string_view(name)); found != names.end()) return found->second;
    return names.try_emplace(name, 0).first->second;
}

// A snapshot in key order; names added or forgotten later do not show in it.
std::vector<std::pair<std::string, std::int32_t>> command_names() {
    const auto& names = tables().names;
    return {names.begin(), names.end()};
}

// The live table: command_index may add entries during a walk, and command_names_forget_added
// invalidates iterators to the entries it removes.
const CommandNameTable& command_name_table() {
    return tables().names;
}

// The value 0 alone marks an added name, which works because no row has index 0. A command's name
// looked up before the defaults were built is dropped too, and command_map_defaults enters it
// again.
void command_names_forget_added() {
    std::erase_if(tables().names, [](const auto& entry) { return entry.second == 0; });
}

const CommandInfo& command_info(std::int32_t c) {
    // Gives out-of-range commands a lasting empty record, since the answer is a reference.
    static const CommandInfo kNone;
    if (c < 0 || static_cast<std::size_t>(c) >= tables().info.size()) return kNone;
    return tables().info[static_cast<std::size_t>(c)];
}

// Leaves names, records and bindings as they are; until groups are added again, sizes and members
// answer 0.
void command_groups_clear() {
    tables().groups.clear();
}

// Groups are appended at the end: straight after the defaults, which make groups 0-6, the first
// one added gets index 7 and has no members.
std::int32_t command_group_add(std::int32_t text) {
    std::vector<CommandGroup>& groups = tables().groups;
    groups.push_back({text_of(static_cast<std::uint32_t>(text)), {}});
    return static_cast<std::int32_t>(groups.size()) - 1;
}

std::int32_t command_group_count() {
    return static_cast<std::int32_t>(tables().groups.size());
}

std::string command_group_name(std::int32_t group) {
    const CommandGroup* g = group_at(group);
    return g != nullptr ? g->name : std::string();
}

// The 0 for a missing group looks the same as an empty group; compare with command_group_count to
// tell them apart.
std::int32_t command_group_size(std::int32_t group) {
    const CommandGroup* g = group_at(group);
    return g != nullptr ? static_cast<std::int32_t>(g->members.size()) : 0;
}

// With the default groups, group 2 holds the eight 1800 rows: position 0 answers 97, position 7
// answers 108 and position 8 answers 0.
std::int32_t command_group_member(std::int32_t group, std::int32_t position) {
    const CommandGroup* g = group_at(group);
    if (g == nullptr || position < 0 || static_cast<std::size_t>(position) >= g->members.size()) return 0;
    return g->members[static_cast<std::size_t>(position)];
}

// Answers string literals, so the pointer is never null and the caller frees nothing.
const char* axis_role_name(std::int32_t role) {
    static constexpr const char* kNames[4] = {"Throttle", "Twist", "Pitch", "LR"};
    return role >= 0 && role < 4 ? kNames[role] : "";
}

}  // namespace qin
