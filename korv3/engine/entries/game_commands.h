#pragma once
// The in-game commands that the engine serves with press handlers rather than
// as states the mech's controls read: cycling the camera (97), the display
// mode (108), the message panel (112), the screenshot (126), the cheat
// console (157) and the in-game editor (154). The handlers reach the modules
// that do the work through korv3::game_command_callbacks; the mission start
// asks for the registration.
//
// Main thread only.

#include <cstdint>

namespace korv3 {

// Binds the handlers on the current command map, in this order: the shared
// handler to 97 and 112, the forwarding handler to 126, the shared handler to
// 108, the cheat console's handler to 157 (korv3::bind_cheat_key: with
// Shift+Return when no command has that key), then 154 defined with Shift+F12
// and bound to the shared handler. Returns the last binding's result (1 when
// 154 has its key). Then the commands of the modules above the engine are
// bound (below), in the order they were added.
std::int32_t game_commands_register();

// The in-game commands of the game modules above the engine (the HUD's
// developer overlays, 130 and 131): each module adds its binder while it is
// wired and takes it out when unwired; a binder added twice is kept once.
using CommandBinder = void (*)();
void add_command_binder(CommandBinder binder);
void remove_command_binder(CommandBinder binder);

// The shared handler: 97, 108 and 112 call their callback when it is set; 154
// toggles the editor while editing is allowed; anything else does nothing.
std::int64_t game_command(std::int32_t command, std::int64_t a, std::int64_t b, std::int64_t c);
// The forwarding handler of 126: the screenshot callback with all four values,
// or 0 without one.
std::int64_t game_command_126(std::int32_t command, std::int64_t a, std::int64_t b, std::int64_t c);

// The in-game editor's open-or-close, set by the editor while it exists (null:
// no editor to open).
extern void (*editor_toggle)();

inline constexpr std::int32_t kShiftReturn = 1052;
inline constexpr std::int32_t kShiftF12 = 1112;

}  // namespace korv3
