#pragma once
// Opening and closing the in-game editor over a running mission: its state
// record, the old game's menu tables, the 2D layer that shows the menu at the
// left of the screen, the toggle command and the editor's per-frame step
// (which also runs the editor windows' queued calls).
//
// Main thread only.

#include <array>
#include <cstdint>

#include "draxel/qtwod/object2d.h"
#include "draxel/qtwod/text.h"

namespace korv3 {

struct EditorMenu;

struct EditorMenuRow {
    const char* text;
    // Called with the pointer's y and the menu; null for none.
    void (*command)(int pointer_y, const EditorMenu& menu);
};

struct EditorMenu {
    int count;
    const EditorMenuRow* rows;
};

// The menu's place: 25 lines from (5, 95), 12 pixels apart; the last is the
// editor's status line.
inline constexpr int kMenuLines = 25;
inline constexpr int kMenuLeft = 5;
inline constexpr int kMenuTop = 95;
inline constexpr int kMenuLineStep = 12;
inline constexpr int kStatusLine = 24;

// The command that toggles the editor (Shift+F12), and the two that the
// editor's command map binds: choosing a row, and its second button.
inline constexpr int kEditorToggleCommand = 154;
inline constexpr int kEditorChooseCommand = 155;
inline constexpr int kEditorSecondCommand = 156;

class EditorMenuLayer : public qtwod::Layer {
public:
    EditorMenuLayer();
    EditorMenuLayer(const EditorMenuLayer&) = delete;
    EditorMenuLayer& operator=(const EditorMenuLayer&) = delete;
    ~EditorMenuLayer() override;

    void set_menu(const EditorMenu& menu);
    // The row whose rendered text holds the point, -1 for none.
    int row_at(int x, int y) const;
    // Line k back to the normal colours, or green (the row under the pointer).
    void mark_row(int k, bool highlighted);

    std::array<qtwod::FontText*, kMenuLines> lines{};
    int left = kMenuLeft;
    int top = kMenuTop;
    int right = kMenuLeft;
    int bottom = kMenuTop;
    std::uint32_t normal_top = 0xFFFFFF;
    std::uint32_t normal_bottom = 0xFFFFFF;
    int pointed_row = -1;
};

struct EditorState {
    EditorMenuLayer* layer = nullptr;
    int menu_id = 0;
    const EditorMenu* menu = nullptr;
    int on = 0;
    int paused = 0;
};

EditorState& editor_state();

// The AI net editor is built above this module and installs its entry points
// here: the main menu's " EDIT AI NETS" runs `pick`, and the hooks' default
// net_frame and net_views_frame run `frame` and `views_frame`. Unset entries
// leave the row reporting and the frames doing nothing.
struct EditorNetCommands {
    void (*pick)() = nullptr;
    void (*frame)() = nullptr;
    void (*views_frame)(bool editor_on) = nullptr;
    // The mission is going: the edited net, its viewers and their windows end.
    void (*end)() = nullptr;
    // The MODS mission's step, run at the start of every editor frame.
    void (*mods_frame)() = nullptr;
};
EditorNetCommands& editor_net_commands();

// The vehicle AI editor is built above this module too: " EDIT VEHICLES"
// runs `open`, and the mission's end runs `end` (its window closes without
// applying). Unset entries leave the row reporting.
struct EditorVehicleCommands {
    void (*open)() = nullptr;
    void (*end)() = nullptr;
};
EditorVehicleCommands& editor_vehicle_commands();

// The main menu's windows, built above this module: " EDIT WEAPONS",
// " MISSION SETTINGS" and " TELEPORT" open them. Unset entries leave the
// row reporting.
struct EditorWindowCommands {
    void (*edit_weapons)() = nullptr;
    void (*mission_settings)() = nullptr;
    void (*teleport)() = nullptr;
};
EditorWindowCommands& editor_window_commands();

// The mission's unload, before anything of it is released: the net editor's
// nets end and an open editor closes, popping the command map it pushed.
void editor_mission_end();
const EditorMenu& editor_main_menu();
// Made hidden and empty on first use; kept until exit.
EditorMenuLayer& editor_menu_layer();

// Shows a menu; neither opens the editor nor shows a hidden layer.
void editor_set_menu(int id, const EditorMenu* menu);
void editor_show_main_menu();

void editor_enter();
// The argument is the pointer's y of a menu command; unused.
void editor_leave(int pointer_y = 0);
// 154 toggles the editor; any other command is ignored.
void editor_command(int command);
// The per-frame step during a mission; returns whether the editor is open.
int editor_frame();
// Draws the open editor's menu rows (the menu layer's objects, with the
// frame's time) into the locked screen of the mission frame's 2D step.
void editor_draw_menu();

}  // namespace korv3
