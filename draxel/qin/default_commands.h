#pragma once
// The game's named commands with their default bindings, grouped as the
// controls screens show them. Building the defaults defines every command in
// the current command map, fills the table that finds a command by its name
// and the per-command information, and makes the group list. The display texts
// come from the game's text table by number.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qin {

// One row of the built-in table.
struct DefaultCommand {
    std::int32_t group_text;  // text number of the group's name
    std::int32_t index;       // the command index
    std::uint32_t text;       // text number of the command's display text
    std::uint32_t key;        // key codes
    std::uint32_t key2;
    std::int32_t button;        // joystick button, 0 none
    std::int32_t mouse_button;  // 0 none, 1 left, 2 right, 3 middle
    std::int32_t axis_role;     // 0 Throttle, 1 Twist, 2 Pitch, 3 LR, -1 none
    const char* name;
};

// The 105 rows in group order.
std::span<const DefaultCommand> default_commands();

// Command 1, outside every group: bound to Alt+F4, no name in the name table.
inline constexpr std::int32_t kQuitCommand = 1;
inline constexpr std::uint32_t kQuitText = 2209;
inline constexpr std::int32_t kQuitKey = 318;

// What the controls screens know of a command.
struct CommandInfo {
    std::uint32_t text = 0;
    std::string name;
    std::uint8_t has_role = 0;
    std::int32_t role = 0;
};

// Builds the defaults in the current command map; 1.
std::int32_t command_map_defaults();
// The command of a name, 0 for a name that is no command (the name is then
// kept with 0).
std::int32_t command_index(const char* name);
// Every name of the name table with its command (0 for a name that is no
// command), in the byte order of the names.
std::vector<std::pair<std::string, std::int32_t>> command_names();
// The same table itself, read without a copy (the controls file's writer
// walks it for every file it writes).
using CommandNameTable = std::map<std::string, std::int32_t, std::less<>>;
const CommandNameTable& command_name_table();
// Forgets the names that lookups added (those of command 0); the commands'
// own names stay. The program keeps every name it met until it ends; the
// controls file's fuzz target forgets them between inputs, so that one input's
// names are not written into, and read back from, every later input's files.
void command_names_forget_added();
// The information of command c (0-166); all zero before the defaults.
const CommandInfo& command_info(std::int32_t c);

// The controls screens' group list: emptied, and a group appended with the
// title of a text number (no commands yet), answering its index.
void command_groups_clear();
std::int32_t command_group_add(std::int32_t text);

std::int32_t command_group_count();
// Empty for a group that does not exist.
std::string command_group_name(std::int32_t group);
std::int32_t command_group_size(std::int32_t group);
// 0 for a position outside the group.
std::int32_t command_group_member(std::int32_t group, std::int32_t position);

// "Throttle", "Twist", "Pitch", "LR" for 0-3, else empty.
const char* axis_role_name(std::int32_t role);

}  // namespace qin
