/*
 * Opens and closes the editor, and on each frame matches the pointer to a menu row, recolours it
 * and runs the function of a chosen row. One process-wide state record joins these steps: it holds
 * the open flag, the current menu and the text layer, and opening and closing must come in pairs
 * because each side undoes what the other did. Windows built above are reached through tables of
 * function pointers, which are tested before use. Drawing is a separate step that reads the same
 * record.
 */
#include "upgrades/editor/editor.h"

#include <algorithm>

#include "draxel/qtwod/host.h"
#include "upgrades/editor/editor_form.h"
#include "upgrades/editor/editor_hooks.h"
#include "upgrades/editor/help.h"

namespace korv3 {

namespace {

constexpr std::uint32_t kGreen = 0x00FF00;

// The rows whose windows come with later parts of the editor say so when chosen.
void not_ported_yet(const char* what) {
    editor_hooks()->report_not_ported(what);
}
void edit_ai_nets(int, const EditorMenu&) {
    // The table is read when the row is chosen, not when the menu is built, so an entry installed
    // late still works.
    if (editor_net_commands().pick != nullptr) {
        editor_net_commands().pick();
        return;
    }
    not_ported_yet("EDIT AI NETS");
}
void edit_vehicles(int, const EditorMenu&) {
    if (editor_vehicle_commands().open != nullptr) {
        editor_vehicle_commands().open();
        return;
    }
    not_ported_yet("EDIT VEHICLES");
}
// The windows built above this module; a row whose window is not installed
// says so when chosen.
void open_or_report(void (*open)(), const char* what) {
    if (open != nullptr) {
        open();
        return;
    }
    not_ported_yet(what);
}
void edit_weapons(int, const EditorMenu&) {
    open_or_report(editor_window_commands().edit_weapons, "EDIT WEAPONS");
}
void help_row(int y, const EditorMenu&) {
    help_open(y);
}
void mission_settings(int, const EditorMenu&) {
    open_or_report(editor_window_commands().mission_settings, "MISSION SETTINGS");
}
void teleport_row(int, const EditorMenu&) {
    open_or_report(editor_window_commands().teleport, "TELEPORT");
}
void exit_row(int y, const EditorMenu&) {
    editor_leave(y);
}

// A row's index is also its line in the layer, so the order here sets the place on screen: EXIT
// GAME EDIT is row 7, at y = 95 + 12 * 7 = 179. Row 0 is the title and has no function.
constexpr EditorMenuRow kMainRows[] = {
    {"PICK A COMMAND", nullptr},
    {" EDIT AI NETS", edit_ai_nets},
    {" EDIT VEHICLES", edit_vehicles},
    {" EDIT WEAPONS", edit_weapons},
    {" HELP", help_row},
    {" MISSION SETTINGS", mission_settings},
    {" TELEPORT", teleport_row},
    {" EXIT GAME EDIT", exit_row},
};
constexpr EditorMenu kMainMenu{static_cast<int>(std::size(kMainRows)), kMainRows};

struct Extent {
    std::int32_t width = 0;
    std::int32_t height = 0;
};
Extent text_extent(const qtwod::FontText& line) {
    Extent e;
    // An empty line has no extent, and the host is not asked; row_at takes the zero size as a
    // miss.
    if (line.text[0] == '\0') return e;
    qtwod::current_host()->text_extent(line.text, static_cast<std::int32_t>(line.font_handle_), &e.width,
                                       &e.height);
    return e;
}

}  // namespace

EditorMenuLayer::EditorMenuLayer() {
    const std::int32_t font = editor_hooks()->font("mech_string");
    for (int k = 0; k < kMenuLines; ++k) {
        auto* line = new qtwod::FontText("", kMenuLeft, kMenuTop + kMenuLineStep * k);
        // Font 0 means that none was found; the line then keeps the font it was made with.
        if (font != 0) line->select_font(font, true);
        line->move_to(kMenuLeft, kMenuTop + kMenuLineStep * k);
        line->hide();
        add(line);
        lines[static_cast<std::size_t>(k)] = line;
    }
    // Read after the font is chosen and before any highlight, these are the colours that set_menu
    // and mark_row put back.
    normal_top = lines[0]->top_colour;
    normal_bottom = lines[0]->bottom_colour;
}

EditorMenuLayer::~EditorMenuLayer() {
    for (qtwod::FontText*& line : lines) {
        // The line leaves the layer before it is freed, so the layer is not left holding a dead
        // pointer.
        remove(line);
        delete line;
        line = nullptr;
    }
}

void EditorMenuLayer::set_menu(const EditorMenu& menu) {
    // Blanking all the lines first keeps the tail of a longer menu from staying below a shorter
    // one. Such lines remain shown but empty, and row_at skips them.
    for (qtwod::FontText* line : lines) line->set_text("");
    std::int32_t widest = 0;
    for (int k = 0; k < menu.count && k < kMenuLines; ++k) {
        qtwod::FontText* line = lines[static_cast<std::size_t>(k)];
        line->show(-1.0f);
        // A line that was green under the previous menu must not start green in this one.
        if (line->top_colour != normal_top || line->bottom_colour != normal_bottom)
            line->set_colours(normal_top, normal_bottom);
        line->set_text(menu.rows[k].text);
        widest = std::max(widest, text_extent(*line).width);
    }
    // Forgetting the pointed row makes the next frame see a change and highlight again, even if
    // the pointer has not moved.
    pointed_row = -1;
    right = kMenuLeft + widest;
    bottom = kMenuTop + kMenuLineStep * menu.count;
}

int EditorMenuLayer::row_at(int x, int y) const {
    // These limits match the division below, which truncates toward zero: y = 84 gives -11 / 12 =
    // 0 and y = 394 gives 299 / 12 = 24. The band only picks a candidate line; the rectangle test
    // at the end decides, with its edges included.
    if (y < 84 || y > 394) return -1;
    const int r = (y - kMenuTop) / kMenuLineStep;
    if (r < 0 || r >= kMenuLines) return -1;
    const qtwod::FontText& line = *lines[static_cast<std::size_t>(r)];
    if ((line.flags & qtwod::kHidden) != 0) return -1;
    const Extent e = text_extent(line);
    if (e.width <= 0 || e.height <= 0) return -1;
    const int lx = line.x_;
    const int ly = line.y_;
    return (x >= lx && x <= lx + e.width && y >= ly && y <= ly + e.height) ? r : -1;
}

void EditorMenuLayer::mark_row(int k, bool highlighted) {
    if (k < 0 || k >= kMenuLines) return;
    qtwod::FontText* line = lines[static_cast<std::size_t>(k)];
    if (highlighted) {
        line->set_colours(kGreen, kGreen);
    } else {
        line->set_colours(normal_top, normal_bottom);
    }
}

EditorNetCommands& editor_net_commands() {
    // Built on the first call, so another module can install its entries even from its own static
    // initialiser.
    static EditorNetCommands commands;
    return commands;
}

EditorVehicleCommands& editor_vehicle_commands() {
    static EditorVehicleCommands commands;
    return commands;
}

EditorWindowCommands& editor_window_commands() {
    static EditorWindowCommands commands;
    return commands;
}

EditorState& editor_state() {
    static EditorState state;
    return state;
}

const EditorMenu& editor_main_menu() {
    return kMainMenu;
}

EditorMenuLayer& editor_menu_layer() {
    EditorState& s = editor_state();
    // Kept for the life of the process: the menu's text lines are drawn by the
    // 2D host until the very end.
    if (s.layer == nullptr) s.layer = new EditorMenuLayer();
    return *s.layer;
}

// Keeps the pointer, not a copy, so the menu and its rows must outlive their use. With null the
// old rows stay in the layer, but choosing one runs nothing.
void editor_set_menu(int id, const EditorMenu* menu) {
    EditorState& s = editor_state();
    s.menu_id = id;
    s.menu = menu;
    if (menu != nullptr) editor_menu_layer().set_menu(*menu);
}

void editor_show_main_menu() {
    editor_set_menu(0, &editor_main_menu());
}

void editor_enter() {
    EditorState& s = editor_state();
    EditorHooks* hooks = editor_hooks();
    s.on = 1;
    // The map is pushed before the two bindings, so that they go when editor_leave pops it.
    hooks->push_command_map();
    hooks->bind_command(kEditorChooseCommand, 0x39, 1);
    hooks->bind_command(kEditorSecondCommand, 0x439, 2);
    hooks->free_camera();
    // Remembers whether the game was paused, so that editor_leave pauses it again only in that
    // case.
    s.paused = hooks->pause_query();
    if (s.paused != 0) hooks->pause(0);
    editor_menu_layer().set_active(1);
    editor_show_main_menu();
}

// Pops the command map without testing that the editor is open, so callers must know that it is;
// editor_command and editor_mission_end test `on` first.
void editor_leave(int) {
    EditorState& s = editor_state();
    EditorHooks* hooks = editor_hooks();
    hooks->pop_command_map();
    editor_menu_layer().set_active(0);
    if (s.paused != 0) hooks->pause(1);
    s.on = 0;
    hooks->follow_player();
}

void editor_mission_end() {
    // Differs from the old game: a mission unloaded with the editor open left its nets' edit copies and the pushed command map behind; they end here first.
    if (editor_net_commands().end != nullptr) editor_net_commands().end();
    if (editor_vehicle_commands().end != nullptr) editor_vehicle_commands().end();
    if (editor_state().on != 0) editor_leave(0);
}

void editor_command(int command) {
    if (command != kEditorToggleCommand) return;
    if (editor_state().on != 0) {
        editor_leave(0);
    } else {
        editor_enter();
    }
}

int editor_frame() {
    // Runs even while the editor is closed, and before `on` is read, so an editor opened by this
    // call is handled in the same frame.
    if (editor_net_commands().mods_frame != nullptr) editor_net_commands().mods_frame();
    EditorState& s = editor_state();
    EditorHooks* hooks = editor_hooks();
    if (s.on == 0) {
        hooks->net_views_frame(false);
        return 0;
    }
    // Queued calls run before the pointer is matched, so a menu they change is already the one
    // tested below.
    editor_run_deferred();
    qin::MouseRecord pointer;
    hooks->pointer_state(&pointer);
    const int x = pointer.x;
    const int y = pointer.y;

    EditorMenuLayer& layer = editor_menu_layer();
    const int r = layer.row_at(x, y);
    if (r != layer.pointed_row) {
        if (layer.pointed_row >= 0) layer.mark_row(layer.pointed_row, false);
        layer.pointed_row = r;
        // The title row is never highlighted.
        if (r > 0) layer.mark_row(r, true);
    }
    bool chosen = false;
    if (r >= 0) {
        chosen = (hooks->command_state(kEditorChooseCommand) & 4u) != 0;
        // Drops the input so that the same press is not read again after the row's function has
        // run. A press on the title is left alone.
        if (r > 0 && chosen) hooks->clear_input();
    }
    // Differs from the old game: the layer's objects are drawn in the frame's
    // 2D step (editor_draw_menu), not here: the screen's lock begins each 2D
    // frame from the colour key, so rows drawn before it never showed.
    if (s.menu_id >= 1 && s.menu_id <= 3) hooks->net_frame(0.1f);
    if (chosen && s.menu != nullptr) {
        const EditorMenu& menu = *s.menu;
        // A line beyond the menu counts as row 0: with eight rows, a choice on the status line
        // (24) becomes 0, whose function is null in the main menu.
        const int row = (r > 0 && r < menu.count) ? r : 0;
        if (menu.rows[row].command != nullptr) menu.rows[row].command(y, menu);
    }
    (void)hooks->command_state(kEditorSecondCommand);
    // `on` is read again because the chosen row may just have closed the editor.
    hooks->net_views_frame(s.on == 1);
    return s.on;
}

void editor_draw_menu() {
    EditorState& s = editor_state();
    // Tests the pointer itself instead of calling editor_menu_layer(), so drawing never creates
    // the layer.
    if (s.on == 0 || s.layer == nullptr) return;
    s.layer->update(editor_hooks()->frame_time());
}

}  // namespace korv3
