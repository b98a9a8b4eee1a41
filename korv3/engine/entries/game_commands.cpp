/*
 * Turns a command number into a call through the game command callback table, which is read again
 * at each press, so a callback set after registration still takes effect. Registration binds the
 * two handlers on the command map, then runs the binders that other modules have added to a shared
 * list. A binder added later waits in that list until the next registration.
 */
#include "korv3/engine/entries/game_commands.h"

#include <algorithm>
#include <vector>

#include "draxel/qin/command_map.h"
#include "korv3/calls/call_tables.h"
#include "korv3/cheat/cheat.h"

namespace korv3 {

void (*editor_toggle)() = nullptr;

namespace {

std::vector<CommandBinder>& binders() {
    static std::vector<CommandBinder> list;
    return list;
}

using Callback = std::int64_t (*)(std::int32_t, std::int64_t, std::int64_t, std::int64_t);

// The callback gets the command number and three zeros; the press's own values stop here.
std::int64_t call_with_index(Callback cb, std::int32_t command) {
    return cb != nullptr ? cb(command, 0, 0, 0) : 0;
}

}  // namespace

std::int64_t game_command(std::int32_t command, std::int64_t, std::int64_t, std::int64_t) {
    const GameCommandCallbacks& table = game_command_callbacks();
    switch (command) {
        case 97:
            return call_with_index(table.camera_cycle, command);
        case 108:
            return call_with_index(table.view_mode, command);
        case 112:
            return call_with_index(table.message_toggle, command);
        case 154:
            // Only the value 1 allows the toggle; 2, for example, does not.
            if (static_cast<std::int32_t>(table.editor_allowed) == 1 && editor_toggle != nullptr)
                editor_toggle();
            return 0;
        default:
            return 0;
    }
}

std::int64_t game_command_126(std::int32_t command, std::int64_t a, std::int64_t b, std::int64_t c) {
    const GameCommandCallbacks& table = game_command_callbacks();
    return table.screenshot != nullptr ? table.screenshot(command, a, b, c) : 0;
}

std::int32_t game_commands_register() {
    qin::command_bind(97, &game_command);
    qin::command_bind(112, &game_command);
    qin::command_bind(126, &game_command_126);
    qin::command_bind(108, &game_command);
    // The cheat console takes Shift+Return only when that key is free, and
    // keeps whatever key 157 had otherwise.
    bind_cheat_key();
    qin::command_define(154, nullptr, kShiftF12, 0, 0, 0);
    const std::int32_t bound = qin::command_bind(154, &game_command);
    // The loop walks the live list, so a binder must not add or remove binders while it runs.
    for (CommandBinder binder : binders()) binder();
    return bound;
}

void add_command_binder(CommandBinder binder) {
    if (binder == nullptr) return;
    std::vector<CommandBinder>& list = binders();
    if (std::find(list.begin(), list.end(), binder) == list.end()) list.push_back(binder);
}

void remove_command_binder(CommandBinder binder) {
    // Commands the binder has already bound stay on the command map.
    std::erase(binders(), binder);
}

}  // namespace korv3
