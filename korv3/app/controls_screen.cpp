/*
 * Shows the commands of one group as rows over five parallel columns and turns a click on a cell
 * into a capture, which a later frame's update ends by storing a key, button or axis. The bindings
 * live in the input library's tables; after an edit the rows are rebuilt from those tables, and
 * the unsaved mark stays until a key file is read or written. Two popups, for axes and for key
 * files, are menu states held as members of the screen and hand their result back through their
 * owner pointer. The columns share row numbers and command ids, so they must be filled and cleared
 * together.
 */
#include "korv3/app/controls_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "draxel/qgame/app.h"
#include "draxel/qin/command_map.h"
#include "draxel/qin/controls_file.h"
#include "draxel/qin/default_commands.h"
#include "draxel/qin/input_state.h"
#include "draxel/qin/keyboard.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qtwod/host.h"
#include "draxel/switches/switches.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/options/detail_options.h"
#include "platform/input.h"

namespace korv3 {

namespace {

constexpr std::int32_t kEscape = 1;
constexpr std::int32_t kMousePauseFrames = 10;
// Axis codes are shared by both devices: 1 to 8 are joystick axes, 9 to 11 mouse axes, and 0 is no
// axis. The name tables are therefore indexed with code - 1 and code - 9.
constexpr std::int32_t kLastJoystickAxis = 8;
constexpr const char* kJoystickAxisNames[8] = {"X", "Y", "Z", "Rx", "Ry", "Rz", "Slider0", "Slider1"};
constexpr const char* kMouseAxisNames[3] = {"X", "Y", "Z"};

// A popup state's screen at its end: the facade deletes a screen it still
// holds under `screen` (the base's delete); one it has let go of already is
// the state's to free.
template <typename Screen>
void free_unheld_popup(Screen*& popup, std::uint32_t& screen) {
    GameEngine* e = current_engine;
    // Without an engine no facade can hold the popup, so it is deleted here too.
    if (popup != nullptr && (e == nullptr || e->menu_screen(screen) != popup)) {
        delete popup;
        // Cleared so that the base does not go looking for the screen that was just freed.
        screen = 0;
    }
    popup = nullptr;
}

constexpr std::size_t kNameChars = 64;

bool fast_menu(GameEngine* engine) {
    return engine != nullptr && engine->fast_menu() != 0;
}

// The extended joystick mode: the sliders and the high buttons.
bool extended_joystick() {
    return fixes_switch();
}

std::string key_text(std::int32_t code) {
    char buffer[kNameChars] = {};
    // A code without a name gives an empty string, which leaves its cell blank.
    return qin::key_name(code, buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string joystick_button_text(std::int32_t button) {
    char buffer[kNameChars] = {};
    return qin::joystick_button_name(button, buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string mouse_button_text(std::int32_t button) {
    char buffer[kNameChars] = {};
    return qin::mouse_button_name(button, buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// The name and description of a command come from its descriptor's game text.
std::string command_text(GameEngine* engine, std::int32_t command, std::int32_t extra) {
    // The extra is added to the descriptor's text id: 0 gives the name and 256 the description, so
    // a command with text id 1000 has its description at 1256.
    if (engine == nullptr || command <= 0) return {};
    const qin::CommandInfo& info = qin::command_info(command);
    if (info.text == 0) return {};
    const char* text = engine->text_of_id(static_cast<std::int32_t>(info.text) + extra);
    return text != nullptr ? std::string(text) : std::string();
}

// The control axis (0..3) that steers the command; -1 for none.
std::int32_t command_role(std::int32_t command) {
    if (command <= 0) return -1;
    const qin::CommandInfo& info = qin::command_info(command);
    // A role outside 0 to 3 counts as none, so callers may index the four axis bindings with any
    // result that is not negative.
    return info.has_role != 0 && info.role >= 0 && info.role < 4 ? info.role : -1;
}

void flush_input(GameEngine* engine) {
    if (engine != nullptr) engine->flush_keyboard();
}

bool escape_pressed() {
    return (qin::key_state(kEscape) & 1u) != 0;
}

// Overwrites all four roles, each as axis code, slope, intercept and a last value. The mouse set
// steers roles 1 and 2 with axes 9 and 10 and leaves roles 0 and 3 without an axis.
void set_preset_axes(bool joystick) {
    qin::AxisBindings& axes = qin::axis_bindings();
    if (joystick) {
        axes.axes[0] = {3, -0.5f, 0.5f, 0.05f};
        axes.axes[1] = {6, -1.0f, 0.0f, 0.0f};
        axes.axes[2] = {2, 1.0f, 0.0f, 0.0f};
        axes.axes[3] = {1, -1.0f, 0.0f, 0.0f};
    } else {
        axes.axes[0] = {0, 1.0f, 0.0f, 0.0f};
        axes.axes[1] = {9, 1.0f, 0.0f, 0.0f};
        axes.axes[2] = {10, 1.0f, 0.0f, 0.0f};
        axes.axes[3] = {0, 1.0f, 0.0f, 0.0f};
    }
    // The presets turn this on; taking an axis away or assigning one by hand turns it off.
    axes.auto_axes = 1;
}

// Reports one old routine that is not carried over; its answer.
std::uint32_t report_routine(GameEngine* engine, const char* routine, std::initializer_list<std::uint32_t> values) {
    if (engine == nullptr) return 0;
    qgame::UnportedArg parts[4] = {};
    std::size_t n = 0;
    for (std::uint32_t v : values) {
        // The buffer holds four values; further ones are dropped.
        if (n < 4) parts[n++] = qgame::arg(v);
    }
    return static_cast<std::uint32_t>(engine->unported(routine, qgame::UnportedArgs{parts, parts + n}));
}

void grab_background(qtwod::Dialog& dialog) {
    // The popups call this on entering and let go of the picture again on leaving.
    if (qtwod::Host* host = qtwod::current_host()) dialog.set_background(host->capture_screen(1));
}

}  // namespace

// Frames for which the mouse column still ignores clicks. It is set after a mouse button was bound
// and counted down by update_screen, so that the click which was just bound does not start the
// next capture.
std::int32_t& controls_mouse_pause() {
    static std::int32_t frames = 0;
    return frames;
}

// Reduces a path to the bare name that use_key_file expects: "c:\keys\my.set.qrd" loses the drive,
// then the folder, then the last extension, and gives "my.set". Null gives an empty name.
std::string key_file_base_name(const char* path) {
    std::string name = path != nullptr ? path : "";
    if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // The dot is looked for only after the folder is gone, so a dot in a folder's name cuts
    // nothing.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    if (name.size() > 255) name.resize(255);
    return name;
}

// ---- The columns.

std::int32_t ControlsList::add_row(const char* text, std::int32_t command) {
    // Both vectors grow together, as a row number indexes the text and the command alike; a null
    // text still makes a row.
    entries.emplace_back(text != nullptr ? text : "");
    commands.push_back(command);
    return static_cast<std::int32_t>(commands.size()) - 1;
}

void ControlsList::clear_rows() {
    entries.clear();
    commands.clear();
    // The base's select is named outright, because the class's own one would start a capture and
    // go through the screen.
    qtwod::ListBox::select(-1);
    current = -1;
}

// Gives 0 for a row outside the list, -1 included; the binding methods take 0 as no command and do
// nothing.
std::int32_t ControlsList::command_of(std::int32_t row) const {
    return row >= 0 && row < row_count_() ? commands[static_cast<std::size_t>(row)] : 0;
}

void ControlsList::click() {
    if (type == kCommand || screen_ == nullptr) return;
    // The pause holds only for this column; the key and joystick columns take clicks at once.
    if (type == kMouse && controls_mouse_pause() > 0) return;
    screen_->start_capture(type, type != kJoystick);
    // The column shows checked while it captures.
    set_checked(1);
}

void ControlsList::select(std::int32_t row) {
    // Without a screen the column is a plain list.
    if (screen_ == nullptr) {
        qtwod::ListBox::select(row);
        return;
    }
    // The capture has to start before the row is selected, since select_row drops it when the row
    // changes. With row 2 current, picking row 2 again leaves the column capturing, while picking
    // row 5 only moves the selection.
    if (type != kCommand) screen_->start_capture(type, true);
    // The capture goes on only for the row that was already selected.
    screen_->select_row(row);
}

void ControlsList::right_click() {
    if (type == kCommand || screen_ == nullptr) return;
    if (type == kMouse && controls_mouse_pause() > 0) return;
    // Clears the binding of the selected row, not of the row under the pointer.
    screen_->clear_binding(type);
}

void ControlsList::enter() {
    qtwod::ListBox::enter();
    // update_screen lets the wheel move the selection only while one of the columns has this set.
    hover = true;
}

void ControlsList::leave() {
    qtwod::ListBox::leave();
    hover = false;
}

// ---- Buttons, arrows and the group cycle.

void ControlsButton::click() {
    if (enabled == 0 || screen_ == nullptr) return;
    SlideButton::click();
    ControlsScreen& s = *screen_;
    switch (kind) {
        case kAccept:
            // With unsaved edits and an answer of 1 the save popup opens and this screen stays;
            // once the file is saved, the next press closes without asking. Another answer closes
            // with the edits in force but in no file.
            if (s.changed && engine != nullptr &&
                engine->message_box_args(1, ControlsScreen::kUnsavedTitle, ControlsScreen::kUnsavedText, nullptr,
                                         nullptr, nullptr) == 1) {
                s.open_load_save(1);
                return;
            }
            qin::command_map_refresh();
            qin::bindings_snapshot();
            s.close();
            break;
        case kCancel:
            // Edits go straight into the live tables, so cancelling has to undo them: the defaults
            // are restored first and the current key file is then read over them. Without edits
            // there is nothing to undo.
            if (s.changed) {
                if (engine != nullptr) engine->controls_defaults();
                qin::command_map_refresh();
                set_preset_axes(qin::controller_opened() != 0);
                // The stored value is a full path, while use_key_file adds the folder and
                // extension itself, so it is cut to the bare name first.
                s.use_key_file(key_file_base_name(s.current_file().c_str()).c_str(), false);
            }
            s.close();
            break;
        case kMousePreset:
            s.preset(false);
            break;
        case kJoystickPreset:
            s.preset(true);
            break;
        case kAssignAxis:
            // 0 means that no axis was detected, so the popup opens on the axis the role has now.
            s.open_axis_popup(0);
            break;
        default:
            break;
    }
}

void ControlsArrow::click() {
    if (screen_ == nullptr) return;
    ControlsScreen& s = *screen_;
    std::int32_t row = s.selected_row();
    const std::int32_t rows = s.columns[0].row_count_();
    switch (type) {
        case kNext:
        case kPrevious: {
            const std::int32_t to = row + (type == kNext ? 1 : -1);
            // At either end the row stays as it is; nothing wraps round.
            if (to >= 0 && to < rows) row = to;
            s.select_row(row);
            qtwod::Control::click();
            break;
        }
        case kSave:
            // Mode 1 makes the popup write a file, mode 0 read one.
            s.open_load_save(1);
            break;
        case kLoad:
            s.open_load_save(0);
            break;
        default:
            break;
    }
}

bool GroupCycle::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    const bool read = CycleButton::read_layout(entry, screen_dialog);
    // The items come from the command groups and not from the layout, so they are filled in
    // whatever the read returned.
    fill_items();
    return read;
}

void GroupCycle::fill_items() {
    // Cleared first, as the constructor may fill the list again after the layout read; each item's
    // value is its group number.
    clear();
    for (std::int32_t g = 0; g < qin::command_group_count(); ++g) add(qin::command_group_name(g).c_str(), g);
}

void GroupCycle::click() {
    CycleButton::click();
    if (screen_ == nullptr) return;
    const Item* it = item(selection);
    // The selection is read after the base click has run; without an item, group 0 is shown.
    screen_->fill_group(it != nullptr ? it->value : 0);
    screen_->show_file_name();
}

bool AxisCycle::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    const bool read = CycleButton::read_layout(entry, screen_dialog);
    fill_items();
    return read;
}

void AxisCycle::fill_items() {
    clear();
    for (std::int32_t code = 1; code <= 11; ++code) {
        // The two sliders are offered in the extended mode only. Without them code 9 stands at
        // place 6 of the list, so an item must be found by its value and never by its place.
        if ((code == 7 || code == 8) && !extended_joystick()) continue;
        std::string text;
        const char* name = code <= kLastJoystickAxis ? kJoystickAxisNames[code - 1] : kMouseAxisNames[code - 9];
        qloc::format_text_v(text, code <= kLastJoystickAxis ? ControlsScreen::kJoystickAxisText
                                                             : ControlsScreen::kMouseAxisText,
                            name);
        add(text.c_str(), code);
    }
}

bool InvertCheck::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    const bool read = qtwod::CheckButton::read_layout(entry, screen_dialog);
    for (std::vector<qtwod::Text*>* parts : {&labels, &rollover_parts, &activate_parts, &disabled_parts}) {
        for (qtwod::Text* t : *parts) {
            if (t == nullptr) continue;
            (void)t->laid();
            // The layout's x becomes the text's right edge, which needs the width from the laying
            // out just above: x 200 with a width of 60 moves the text to 140. The label is shifted
            // in each of its four looks.
            t->move_to(t->x() - t->laid_width, t->y());
        }
    }
    return read;
}

void InvertCheck::click() {
    if (enabled == 0) return;
    qtwod::CheckButton::click();
    // The value is 1 whether the box was checked or cleared, so the receiver has to read the box
    // itself. An owner that is not a menu screen is told nothing.
    if (auto* s = dynamic_cast<MenuScreen*>(owner)) s->on_command(command, 1, 0);
}

// ---- The assign-axis popup.

AxisPopupScreen::AxisPopupScreen(GameEngine* facade, AxisPopupState* owning)
    : MenuScreen(facade, 0), ok(facade), cancel(facade), axis_cycle(facade), state(owning) {
    // Cancel gets the address of the popup's own state, the same one that OK leaves by.
    cancel.target = owning != nullptr ? owning->own_address() : 0u;
    set_up_old_surfaces();
    if (load("dlgOptions.qrd", "ASSIGN_AXIS_POPUP", false)) {
        BindButton(&ok, "MB_OK");
        BindButton(&cancel, "MB_CANCEL");
        BindButton(&axis_cycle, "CMD_AXIS_CYCLE_BTN");
        BindButton(&value, "AXIS_VALUE");
        BindButton(&invert, "INVERT_CHECKBOX");
        BindPrimitive(&instructions, "INSTRUCTIONS");
        close_file();
        instructions.show(-1.0f);
    }
    set_children_flags(0u);
}

// The controls are members and die before the base destructor runs, so they are taken off the
// dialog while they still exist. A control added to the class belongs in this list too.
AxisPopupScreen::~AxisPopupScreen() {
    for (qtwod::Object2D* o :
         std::initializer_list<qtwod::Object2D*>{&ok, &cancel, &axis_cycle, &value, &invert, &instructions})
        remove(o);
}

std::int32_t AxisPopupScreen::selected_axis() const {
    const CycleButton::Item* it = axis_cycle.item(axis_cycle.selection);
    // 0 when nothing is selected, which axis_reading refuses and apply_axis takes as no axis.
    return it != nullptr ? it->value : 0;
}

// Fails for a code outside 1 to 11 or when the device behind the axis is not there; the output is
// then left untouched.
bool AxisPopupScreen::axis_reading(std::int32_t axis, float* v) const {
    if (axis <= 0 || axis > 11) return false;
    const qin::InputState& s = qin::input_state();
    if (axis <= kLastJoystickAxis ? s.controller_opened == 0 : s.mouse_present == 0) return false;
    *v = axis_raw(axis);
    return true;
}

void AxisPopupScreen::update_screen(double dt) {
    const std::int32_t a = selected_axis();
    float v = 0.0f;
    if (axis_reading(a, &v)) {
        float x = extended_joystick() && (a == 7 || a == 8) ? v / 32767.5f - 1.0f : (v + 1.0f) / 2.0f;
        // Invert mirrors the shown place, not the reading: an ordinary axis at 0.5 gives 0.75, and
        // 0.25 when inverted.
        if (invert.checked != 0) x = 1.0f - x;
        value.set_value(std::clamp(x, 0.0f, 1.0f));
        value.enabled = 1;
    } else {
        // Without a reading the bar is disabled and keeps its last value.
        value.enabled = 0;
    }
    MenuScreen::update_screen(dt);
}

// Works out the line (slope and intercept) that turns a raw reading into the control's value,
// hands it to the controls screen and leaves the popup.
void AxisPopupScreen::OkButton::click() {
    if (enabled == 0) return;
    SlideButton::click();
    auto* s = dynamic_cast<AxisPopupScreen*>(screen());
    if (s == nullptr || s->state == nullptr) return;
    const std::int32_t a = s->selected_axis();
    float d = 0.0f;
    // Without a reading the centre is taken to be 0.
    if (!s->axis_reading(a, &d)) d = 0.0f;
    const float sign = s->invert.checked != 0 ? -1.0f : 1.0f;
    // The intercept is chosen so that slope times reading plus intercept is 0 at the present
    // place: at 0.2 and inverted, the slope is -1 and the intercept 0.2.
    float slope = sign;
    // The stick's place now becomes its centre.
    float intercept = -sign * d;
    const bool extended = extended_joystick();
    const qin::InputState& in = qin::input_state();
    const bool gamepad = in.device != nullptr && in.device->is_gamepad();
    // Role 0 on a joystick axis is treated as a throttle, which runs from 0 to 1 and has no
    // centre. A gamepad is left out and keeps the centred form.
    const bool throttle = extended && s->control_axis == 0 && a >= 1 && a <= kLastJoystickAxis && !gamepad;
    if (throttle) {
        // Maps -1 to 1 onto 0 to 1, so the place measured above is not used: with slope 0.5, -1
        // gives 0 and 1 gives 1; inverted, the ends change places.
        slope = sign / 2.0f;
        intercept = 0.5f;
    }
    // In the extended mode these two axes are scaled by 32767.5. As a throttle the slope becomes
    // 1/65535 with intercept 0, so 0 gives 0 and 65535 gives 1; inverted, the intercept is 1 and
    // the ends swap.
    if (extended && (a == 7 || a == 8)) {
        if (throttle) {
            intercept = 0.5f - sign / 2.0f;
        } else {
            // Slope and intercept are divided alike, so the present place still comes out as 0.
            intercept /= 32767.5f;
        }
        slope /= 32767.5f;
    }
    AxisPopupState* st = s->state;
    // The assignment may ask the player about a taken axis; the popup closes whatever the answer.
    if (st->owner != nullptr) st->owner->apply_axis(a, slope, intercept);
    leave_menu_state(engine, st->own_address());
}

AxisPopupState::AxisPopupState(ControlsScreen* owning, std::uint32_t own_address)
    : MenuState("Assign Axis Popup State", own_address), owner(owning) {
    auto* made = new AxisPopupScreen(current_engine, this);
    if (hold_screen(made, kOldSize)) popup = made;
}

AxisPopupState::~AxisPopupState() {
    free_unheld_popup(popup, screen);
}

bool AxisPopupState::enter() {
    if (popup != nullptr) {
        popup->control_axis = control_axis;
        const qin::AxisBindings& axes = qin::axis_bindings();
        // The role is clamped because it indexes the four bindings.
        const qin::AxisBinding& binding = axes.axes[std::clamp(control_axis, 0, 3)];
        // An axis found by the joystick capture wins over the bound one. A code that is not in the
        // list, such as 0 for an unbound role, clears the selection.
        if (popup->axis_cycle.select_value(detected_axis != 0 ? detected_axis : binding.code) < 0)
            popup->axis_cycle.select(-1);
        // Invert is not stored by itself; it is read back from the sign of the bound slope, even
        // when another axis was detected.
        popup->invert.set_checked(binding.slope < 0.0f ? 1 : 0);
        grab_background(*popup);
    }
    if (GameEngine* e = engine()) {
        (void)e->joystick_acquire();
        // Remembers that the joystick was acquired, so that leave releases it once and only after
        // an enter that took it.
        holding_joystick = true;
    }
    return MenuState::enter();
}

void AxisPopupState::leave() {
    MenuState::leave();
    // The picture was taken for this one showing; the next enter captures a new one.
    if (popup != nullptr) popup->set_background(nullptr);
    if (holding_joystick) {
        if (GameEngine* e = engine()) (void)e->joystick_release();
        holding_joystick = false;
    }
}

// ---- The load/save popup.

LoadSavePopupScreen::NameBar::NameBar(GameEngine* facade) : ShellEditBar(facade) {
    editor.resize_buffer(kNameBuffer);
    editor.set_refused_chars(kRefused);
    // The bar takes typing only after a click on it.
    set_focus(false);
}

void LoadSavePopupScreen::NameBar::click() {
    ShellEditBar::click();
    set_focus(true);
}

void LoadSavePopupScreen::Files::select(std::int32_t index) {
    FileList::select(index);
    auto* s = dynamic_cast<LoadSavePopupScreen*>(screen());
    if (s == nullptr) return;
    const bool picked = index >= 0 && index < count();
    // Picking a file copies its name to the bar, and OK reads the bar alone; so a typed name and a
    // picked one take the same way.
    s->name_bar.set_text(picked ? entries[static_cast<std::size_t>(index)].text.c_str() : "");
    s->name_bar.set_focus(false);
}

void LoadSavePopupScreen::OkButton::click() {
    if (enabled == 0) return;
    SlideButton::click();
    auto* s = dynamic_cast<LoadSavePopupScreen*>(screen());
    if (s == nullptr || s->state == nullptr) return;
    LoadSavePopupState* st = s->state;
    // The file is read or written before the state is left, while the popup and its bar are still
    // in use.
    st->take_name(s->name_bar.text().c_str(), s->mode == 1);
    leave_menu_state(engine, st->own_address());
}

LoadSavePopupScreen::LoadSavePopupScreen(GameEngine* facade, LoadSavePopupState* owning)
    : MenuScreen(facade, 0), ok(facade), cancel(facade), name_bar(facade), files(facade), state(owning) {
    cancel.target = owning != nullptr ? owning->own_address() : 0u;
    set_up_old_surfaces();
    if (load("dlgOptions.qrd", "LOAD_SAVE_POPUP", true)) {
        add(&backdrop);
        BindPrimitive(&load_box, "LOAD_BOX");
        BindButton(&ok, "MB_OK");
        BindButton(&cancel, "MB_CANCEL");
        BindButton(&name_bar, "EDITBAR");
        BindButton(&files, "FILELIST");
        close_file();
    }
    set_children_flags(0u);
}

LoadSavePopupScreen::~LoadSavePopupScreen() {
    for (qtwod::Object2D* o :
         std::initializer_list<qtwod::Object2D*>{&ok, &cancel, &name_bar, &files, &load_box, &backdrop})
        remove(o);
}

LoadSavePopupState::LoadSavePopupState(ControlsScreen* owning, std::uint32_t own_address)
    : MenuState("Load Save Popup State", own_address), owner(owning) {
    auto* made = new LoadSavePopupScreen(current_engine, this);
    if (hold_screen(made, kOldSize)) popup = made;
}

LoadSavePopupState::~LoadSavePopupState() {
    free_unheld_popup(popup, screen);
}

bool LoadSavePopupState::enter() {
    if (popup != nullptr) {
        popup->mode = mode;
        grab_background(*popup);
        // The popup opens on the current file's name, so pressing OK at once saves to that file or
        // reads it again.
        const std::string current = owner != nullptr ? key_file_base_name(owner->current_file().c_str()) : "";
        // The bar shows the name and types on after it: the editor's line
        // alone would leave the label empty and the caret before the name.
        popup->name_bar.set_text(current.c_str());
        popup->files.clear();
        popup->files.refresh_rows();
        std::vector<std::string> names;
        // Without an engine the list stays empty, but a name can still be typed.
        if (GameEngine* e = engine()) e->list_folder(&names, "keys\\*.qrd");
        for (std::size_t i = 0; i < names.size(); ++i)
            popup->files.add(key_file_base_name(names[i].c_str()).c_str(), static_cast<std::int32_t>(i));
        popup->files.refresh_rows();
    }
    return MenuState::enter();
}

void LoadSavePopupState::leave() {
    MenuState::leave();
    if (popup != nullptr) popup->set_background(nullptr);
}

void LoadSavePopupState::take_name(const char* file_name, bool write) {
    if (owner != nullptr) owner->use_key_file(file_name, write);
}

// ---- The controls screen.

ControlsScreen::ControlsScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address)
    : MenuScreen(facade, screen_handle),
      accept(facade, this, ControlsButton::kAccept),
      cancel(facade, this, ControlsButton::kCancel),
      mouse_preset(facade, this, ControlsButton::kMousePreset),
      joystick_preset(facade, this, ControlsButton::kJoystickPreset),
      columns{{this, 0}, {this, 1}, {this, 2}, {this, 3}, {this, 4}},
      group(facade, this),
      arrows{{this, 0}, {this, 1}, {this, 2}, {this, 3}},
      assign_axis(facade, this, ControlsButton::kAssignAxis),
      option_text(facade),
      axis_state(this, static_cast<std::uint32_t>(screen_handle) + kAxisPopupOffset),
      load_save_state(this, static_cast<std::uint32_t>(screen_handle) + kLoadSavePopupOffset),
      owner(owner_address) {
    set_up_old_surfaces();
    capture = kIdle;
    // The two answers are arguments of the third report, so these calls come first.
    const std::uint32_t a = report_routine(engine, "0x00576d90", {});
    const std::uint32_t b = report_routine(engine, "0x00576da0", {});
    (void)report_routine(engine, "0x00558290", {65584u, a, b, 65552u});
    // Keys pressed before the screen opened must not reach its first capture.
    flush_input(engine);

    const bool fast = fast_menu(engine);
    if (load("dlgOptions.qrd", "CTL_CFG_DIALOG", !fast)) {
        BindPrimitive(&lines, "LINES");
        static constexpr const char* kTitles[6] = {"TITLE_TEXT1", "TITLE_TEXT2", "TITLE_TEXT3",
                                                   "TITLE_TEXT4", "TITLE_TEXT5", "TITLE_TEXT6"};
        for (int i = 0; i < 6; ++i) BindPrimitive(&titles[i], kTitles[i]);
        BindButton(&accept, "ACCEPT");
        BindButton(&cancel, "CANCEL");
        BindButton(&mouse_preset, "CMD_RESET_TO_MOUSE_BTN");
        BindButton(&joystick_preset, "CMD_RESET_TO_JSTICK_BTN");
        BindButton(&assign_axis, "CMD_ASSIGN_AXIS_BTN");
        if (fast) {
            // The order matters in the fast menu: the picture is captured while just the lines,
            // titles and five buttons are bound. Those are then removed or blanked, and the
            // controls whose content changes are bound afterwards, so they are not part of the
            // picture.
            capture_background();
            remove(&lines);
            for (qtwod::Text& t : titles) remove(&t);
            for (SlideButton* button : std::initializer_list<SlideButton*>{&accept, &cancel, &mouse_preset,
                                                                           &joystick_preset, &assign_axis})
                button->set_blank(true);
        }
        BindPrimitive(&file_line, "CURRENT_FILENAME");
        static constexpr const char* kColumns[5] = {"CMD_COMMAND_BTN", "CMD_KEYA_BTN", "CMD_KEYB_BTN", "CMD_JOY_BTN",
                                                    "CMD_MOUSE_BTN"};
        // A column's index is also its type and its capture value, so update_screen can use the
        // running capture as an index.
        for (int i = 0; i < 5; ++i) BindButton(&columns[i], kColumns[i]);
        BindButton(&group, "CMD_SET_BTN");
        static constexpr const char* kArrows[4] = {"CMD_NEXT_CMD_BTN", "CMD_PREV_CMD_BTN", "CMD_EXPORT_BTN",
                                                   "CMD_IMPORT_BTN"};
        for (int i = 0; i < 4; ++i) BindButton(&arrows[i], kArrows[i]);
        BindPrimitive(&description, "CMD_DESCRIPTION");
        BindPrimitive(&option_text, "OPTIONTEXT");
        close_file();
    }
    set_children_flags(fast ? qtwod::kRetained : 0u);
    set_active(1);
    // A missing section leaves the controls unbound; the group is filled all the same.
    if (group.count() == 0) group.fill_items();
    // Rows and cycle button are set separately, both to group 0, and have to agree.
    fill_group(0);
    (void)group.select_value(0);
    show_file_name();
}

// Takes the member controls off the dialog before they are destroyed. In the fast menu the lines
// and titles were removed already, so for them this is a second removal.
ControlsScreen::~ControlsScreen() {
    std::vector<qtwod::Object2D*> members = {&accept, &cancel,      &mouse_preset, &joystick_preset, &group,
                                             &assign_axis, &description, &option_text,  &lines,           &file_line};
    for (qtwod::Text& t : titles) members.push_back(&t);
    for (ControlsList& c : columns) members.push_back(&c);
    for (ControlsArrow& arrow : arrows) members.push_back(&arrow);
    for (qtwod::Object2D* o : members) remove(o);
}

// Finds a popup state by its offset from the screen's handle, the same offsets from which the
// constructor made the states' addresses; null for other values.
MenuStateCalls* ControlsScreen::popup_state(std::uint32_t inner) {
    if (inner == kAxisPopupOffset) return &axis_state;
    if (inner == kLoadSavePopupOffset) return &load_save_state;
    return nullptr;
}

std::string ControlsScreen::current_file() const {
    const Options& o = options_block();
    // The length is bounded, so a buffer without an ending zero is not read past its end.
    return std::string(o.active_controls, strnlen(o.active_controls, sizeof o.active_controls - 1));
}

// Empty for 0 and for codes outside both ranges.
std::string ControlsScreen::axis_text(std::int32_t code) const {
    std::string out;
    if (code >= 1 && code <= kLastJoystickAxis) {
        qloc::format_text_v(out, kJoystickAxisText, kJoystickAxisNames[code - 1]);
    } else if (code >= 9 && code <= 11) {
        qloc::format_text_v(out, kMouseAxisText, kMouseAxisNames[code - 9]);
    }
    return out;
}

// Rebuilds the rows from the live bindings and ends on row 0. Clearing sets the current row to -1,
// so the closing select_row sees a change and stops a running capture; a caller that wants another
// row selects it afterwards.
void ControlsScreen::fill_group(std::int32_t g) {
    shown_group = g;
    for (ControlsList& c : columns) c.clear_rows();
    const qin::AxisBindings& axes = qin::axis_bindings();
    const std::int32_t n = qin::command_group_size(g);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t c = qin::command_group_member(g, i);
        const std::string name = command_text(engine, c, 0);
        // Commands without a name get no row, so a row number is not the member's number in the
        // group; the command id stored with the row leads back.
        if (name.empty()) continue;
        columns[0].add_row(name.c_str(), c);
        columns[1].add_row(key_text(qin::command_key(c)).c_str(), c);
        columns[2].add_row(key_text(qin::command_key2(c)).c_str(), c);
        const std::int32_t role = command_role(c);
        const std::int32_t code = role >= 0 ? axes.axes[role].code : 0;
        // An axis takes the place of the button text in its own device's column. A role on axis 9
        // shows the axis in the mouse column and its button in the joystick column; on axis 3 it
        // is the other way round.
        if (role >= 0 && code > kLastJoystickAxis) {
            columns[3].add_row(joystick_button_text(qin::command_button(c)).c_str(), c);
            columns[4].add_row(axis_text(code).c_str(), c);
        } else if (role >= 0 && code >= 1) {
            columns[3].add_row(axis_text(code).c_str(), c);
            columns[4].add_row(mouse_button_text(qin::command_mouse_button(c)).c_str(), c);
        } else {
            columns[3].add_row(joystick_button_text(qin::command_button(c)).c_str(), c);
            columns[4].add_row(mouse_button_text(qin::command_mouse_button(c)).c_str(), c);
        }
    }
    select_row(0);
}

void ControlsScreen::uncheck_others(std::int32_t type) {
    // Starts at 1, as the command column does not capture; passing 0 therefore unchecks all the
    // capturing columns.
    for (std::int32_t t = 1; t < 5; ++t) {
        if (t != type && columns[t].checked != 0) columns[t].set_checked(0);
    }
}

void ControlsScreen::select_row(std::int32_t row) {
    // Compared before the row is brought into range. Selecting the current row again leaves a
    // capture running, which ControlsList::select relies on.
    if (row != columns[0].current) {
        capture = kIdle;
        flush_input(engine);
        uncheck_others(0);
    }
    const std::int32_t rows = columns[0].row_count_();
    // With 10 rows, 12 becomes 9 and -3 becomes 0; an empty list gives -1.
    if (row < 0 || row >= rows) row = rows > 0 ? std::clamp(row, 0, rows - 1) : -1;
    for (ControlsList& c : columns) {
        // The base's select is called directly, since the column's own one calls this method and
        // would never end.
        c.qtwod::ListBox::select(row);
        c.current = row;
    }
    arrows[ControlsArrow::kPrevious].enabled = row > 0 ? 1 : 0;
    arrows[ControlsArrow::kNext].enabled = row >= 0 && row < rows - 1 ? 1 : 0;
    arrows[ControlsArrow::kPrevious].refresh();
    arrows[ControlsArrow::kNext].refresh();
    const std::int32_t c = columns[0].command_of(row);
    // Only a command that steers one of the four control axes can be given an axis.
    assign_axis.enabled = command_role(c) >= 0 ? 1 : 0;
    assign_axis.refresh();
    description.set_text(command_text(engine, c, 256).c_str());
}

void ControlsScreen::show_file_name() {
    const char* label = engine != nullptr ? engine->text_of_id(kFileLabel) : "";
    char line[512];
    // The star marks unsaved edits; a longer line is cut to fit the buffer.
    std::snprintf(line, sizeof line, "%s: %s %s", label != nullptr ? label : "",
                  key_file_base_name(current_file().c_str()).c_str(), changed ? "*" : "");
    file_line.set_text(line);
}

void ControlsScreen::use_key_file(const char* name, bool write) {
    // Expects a bare name: "mykeys" becomes "keys\mykeys.qrd".
    const std::string path = std::string("keys\\") + (name != nullptr ? name : "") + ".qrd";
    if (write) {
        (void)qin::controls_write(path.c_str());
    } else {
        qin::controls_read(path.c_str());
    }
    Options& o = options_block();
    // The buffer is zeroed and at most its size less one is copied, so the stored path always ends
    // in a zero.
    std::memset(o.active_controls, 0, sizeof o.active_controls);
    std::memcpy(o.active_controls, path.data(), std::min(path.size(), sizeof o.active_controls - 1));
    qin::bindings_snapshot();
    changed = false;
    show_file_name();
    // The group stays, but the selection goes back to row 0.
    fill_group(shown_group);
}

bool ControlsScreen::confirm(std::int32_t title, std::int32_t text, const std::string& a, const std::string& b,
                             const std::string& c) {
    // Without an engine nobody can be asked, and the answer is no; callers then leave the bindings
    // alone.
    return engine != nullptr && engine->message_box_args(1, title, text, a.c_str(), b.c_str(), c.c_str()) == 1;
}

void ControlsScreen::changed_binding(std::int32_t row) {
    changed = true;
    show_file_name();
    // Refilling selects row 0, so the edited row has to be selected again afterwards.
    fill_group(shown_group);
    select_row(row);
}

void ControlsScreen::end_capture() {
    capture = kIdle;
    // The press that ended the capture must not be acted on a second time.
    flush_input(engine);
}

// Binds a key in column A or B. The result is false when the row has no command or the player
// declines; Escape counts as handled and changes nothing.
bool ControlsScreen::bind_key(std::int32_t code, std::int32_t row, bool key_b) {
    // The capture ends before anything can return, so a refused key does not leave the column
    // waiting.
    end_capture();
    if (code == kEscape) return true;
    const std::int32_t c = columns[0].command_of(row);
    if (c <= 0) return false;
    if (code != 0) {
        const std::int32_t same_column = key_b ? qin::command_of_key2(code) : qin::command_of_key(code);
        const std::int32_t other_column = key_b ? qin::command_of_key(code) : qin::command_of_key2(code);
        std::int32_t other = 0;
        // A holder in the same column is asked about first, then one in the other. If command 12
        // has the key in column A and command 30 wants it in B, the question names 12; if 30
        // itself has it in A, the key moves over without a question.
        if (same_column != 0) {
            if (same_column != c) other = same_column;
        } else if (other_column != 0 && other_column != c) {
            other = other_column;
        }
        if (other != 0 && !confirm(kKeyTakenTitle, kKeyTakenText, key_text(code), command_text(engine, other, 0),
                                   command_text(engine, c, 0)))
            return false;
        // The other key column lets the code go, this command's included.
        if (other_column != 0) (void)(key_b ? qin::set_command_key(code, 0) : qin::set_command_key2(code, 0));
    }
    (void)(key_b ? qin::set_command_key2(code, c) : qin::set_command_key(code, c));
    changed_binding(row);
    return true;
}

bool ControlsScreen::bind_key_a(std::int32_t code, std::int32_t row) {
    return bind_key(code, row, false);
}

bool ControlsScreen::bind_key_b(std::int32_t code, std::int32_t row) {
    return bind_key(code, row, true);
}

bool ControlsScreen::bind_button(std::int32_t code, std::int32_t row, bool joystick) {
    end_capture();
    const std::int32_t c = columns[0].command_of(row);
    if (c <= 0) return false;
    // Code 0 is no button and has no holder.
    const std::int32_t holder = code == 0 ? 0 : joystick ? qin::command_of_button(code) : qin::command_of_mouse_button(code);
    if (holder != 0 && holder != c &&
        !confirm(joystick ? kJoyTakenTitle : kMouseTakenTitle, kButtonTakenText,
                 joystick ? joystick_button_text(code) : mouse_button_text(code), command_text(engine, holder, 0),
                 command_text(engine, c, 0)))
        return false;
    if (joystick) {
        // The axis of this device goes away with the new button, as the column would otherwise
        // still show the axis in place of the button.
        clear_joy_axis(c);
        (void)qin::set_command_button(code, c);
    } else {
        clear_mouse_axis(c);
        (void)qin::set_command_mouse_button(code, c);
    }
    changed_binding(row);
    return true;
}

bool ControlsScreen::bind_joy_button(std::int32_t code, std::int32_t row) {
    return bind_button(code, row, true);
}

bool ControlsScreen::bind_mouse_button(std::int32_t code, std::int32_t row) {
    return bind_button(code, row, false);
}

void ControlsScreen::clear_joy_axis(std::int32_t command) {
    const std::int32_t role = command_role(command);
    qin::AxisBindings& axes = qin::axis_bindings();
    // Does nothing for a command without a role or one steered by a mouse axis, so a new joystick
    // button does not cost the player the mouse steering.
    if (role < 0 || axes.axes[role].code < 1 || axes.axes[role].code > kLastJoystickAxis) return;
    // Only the code is reset; slope and intercept stay but belong to no axis.
    axes.axes[role].code = 0;
    axes.auto_axes = 0;
}

void ControlsScreen::clear_mouse_axis(std::int32_t command) {
    const std::int32_t role = command_role(command);
    qin::AxisBindings& axes = qin::axis_bindings();
    // Covers joystick axes and the unbound 0 alike; only mouse axes are taken away here.
    if (role < 0 || axes.axes[role].code <= kLastJoystickAxis) return;
    axes.axes[role].code = 0;
    axes.auto_axes = 0;
}

void ControlsScreen::clear_binding(std::int32_t type) {
    const std::int32_t row = selected_row();
    const std::int32_t c = selected_command();
    if (c <= 0) return;
    switch (type) {
        // In these setters code 0 with a command clears that command's binding, while bind_key
        // passes a code with command 0 to free the code.
        case ControlsList::kKeyA:
            (void)qin::set_command_key(0, c);
            break;
        case ControlsList::kKeyB:
            (void)qin::set_command_key2(0, c);
            break;
        case ControlsList::kJoystick:
            (void)qin::set_command_button(0, c);
            // The column may be showing an axis instead of a button, so both are cleared.
            clear_joy_axis(c);
            break;
        case ControlsList::kMouse:
            (void)qin::set_command_mouse_button(0, c);
            clear_mouse_axis(c);
            break;
        default:
            return;
    }
    changed_binding(row);
}

void ControlsScreen::start_capture(std::int32_t type, bool flush) {
    capture = type;
    if (flush) flush_input(engine);
    // Each axis starts its range at the place it is in now, so a lever resting at one end is not
    // taken for a movement.
    if (type == kJoystick) {
        for (std::int32_t a = 1; a <= kLastJoystickAxis; ++a) {
            const float v = axis_raw(a);
            axis_low[a - 1] = v;
            axis_high[a - 1] = v;
        }
    }
}

void ControlsScreen::open_axis_popup(std::int32_t detected) {
    // A command without a role gives -1, which is raised to 0 to stay a usable index. Both values
    // are set before the push because the popup reads them on entering.
    axis_state.control_axis = std::max(command_role(selected_command()), 0);
    axis_state.detected_axis = detected;
    if (engine != nullptr) engine->push_menu_state(axis_state.own_address(), 0);
}

void ControlsScreen::open_load_save(std::int32_t popup_mode) {
    load_save_state.mode = popup_mode;
    if (engine != nullptr) engine->push_menu_state(load_save_state.own_address(), 0);
}

// Puts defaults and preset axes into the live tables first and then writes them under the preset's
// file name, which replaces that file's contents and makes it the current one.
void ControlsScreen::preset(bool joystick) {
    if (engine != nullptr) engine->controls_defaults();
    qin::command_map_refresh();
    set_preset_axes(joystick);
    const char* preset_file = engine != nullptr ? engine->text_of_id(kPresetFile) : "";
    use_key_file(preset_file, true);
    if (engine != nullptr) engine->set_use_joystick(joystick);
}

void ControlsScreen::close() {
    leave_menu_state(engine, owner);
}

void ControlsScreen::apply_axis(std::int32_t axis, float slope, float intercept) {
    const std::int32_t role = std::clamp(axis_state.control_axis, 0, 3);
    qin::AxisBindings& axes = qin::axis_bindings();
    std::int32_t holder = -1;
    // Axis 0 skips the search, since several roles may be without an axis at once.
    for (std::int32_t r = 0; r < 4 && axis != 0; ++r) {
        if (axes.axes[r].code == axis) {
            holder = r;
            break;
        }
    }
    // An axis steers one role at a time: after a yes the old holder loses it, after a no neither
    // role changes.
    if (holder >= 0 && holder != role) {
        if (!confirm(kAxisTakenTitle, kAxisTakenText, axis_text(axis), qin::axis_role_name(holder),
                     qin::axis_role_name(role)))
            return;
        axes.axes[holder].code = 0;
    }
    axes.axes[role] = {axis, slope, intercept, 0.0f};
    axes.auto_axes = 0;
    changed = true;
    // Read before the refill, which would put the selection on row 0.
    const std::int32_t row = selected_row();
    show_file_name();
    fill_group(shown_group);
    select_row(row);
}

void ControlsScreen::update_screen(double dt) {
    MenuScreen::update_screen(dt);
    const std::int32_t row = selected_row();
    // One capture is handled per frame, and each case returns, so the pause and the wheel below
    // are served only when nothing is captured.
    switch (capture) {
        case kKeyA:
        case kKeyB: {
            const std::int32_t column = capture;
            uncheck_others(column);
            std::int32_t code = qin::read_key(false);
            if (code == 0) code = static_cast<std::int32_t>(qin::first_key_pressed());
            // No key yet: the capture stays on for the next frame.
            if (code == 0) return;
            if (column == kKeyA) {
                (void)bind_key_a(code, row);
            } else {
                (void)bind_key_b(code, row);
            }
            // Unchecked whether the key was bound, refused or Escape, as the capture has ended in
            // each case.
            columns[column].set_checked(0);
            return;
        }
        case kJoystick: {
            uncheck_others(kJoystick);
            for (std::int32_t a = 1; a <= kLastJoystickAxis; ++a) {
                const float v = axis_raw(a);
                axis_low[a - 1] = std::min(axis_low[a - 1], v);
                axis_high[a - 1] = std::max(axis_high[a - 1], v);
                // Counts the whole travel since the capture began, in both directions: from 0 to
                // 0.6 and then to -0.5 is 1.1 and opens the popup, while 0.2 to 1.0 is only 0.8
                // and does not.
                if (axis_high[a - 1] - axis_low[a - 1] > 1.0f) {
                    open_axis_popup(a);
                    end_capture();
                    columns[kJoystick].set_checked(0);
                    return;
                }
            }
            // Escape is looked up directly here, as this capture reads no keys.
            if (escape_pressed()) {
                end_capture();
                return;
            }
            if (const std::int32_t button = qin::joystick_wait_button(false); button != 0) {
                (void)bind_joy_button(button, row);
                columns[kJoystick].set_checked(0);
            }
            return;
        }
        case kMouse: {
            uncheck_others(kMouse);
            if (escape_pressed()) {
                end_capture();
                return;
            }
            if (const std::int32_t button = qin::mouse_wait_button(false); button != 0) {
                (void)bind_mouse_button(button, row);
                columns[kMouse].set_checked(0);
                // Set even when the player declined, because the click itself has still happened.
                controls_mouse_pause() = kMousePauseFrames;
            }
            return;
        }
        default:
            break;
    }
    if (controls_mouse_pause() > 0) --controls_mouse_pause();
    const std::int32_t w = qin::input_state().mouse.wheel;
    // The first idle frame only records the wheel, so turns made before the screen opened do not
    // move the selection.
    if (wheel_seen && w != wheel && list_wheel_on() &&
        std::any_of(std::begin(columns), std::end(columns), [](const ControlsList& c) { return c.hover; })) {
        // A rising count goes up the list. The step is one row a frame however far the wheel
        // turned, and it goes through the arrow, which is disabled at the ends.
        ControlsArrow& arrow = arrows[w > wheel ? ControlsArrow::kPrevious : ControlsArrow::kNext];
        if (arrow.shown_and_enabled()) arrow.click();
    }
    wheel = w;
    wheel_seen = true;
}

void register_controls_screen(GameEngine& engine) {
    engine.screen_factories["make_controls_screen"] = [](GameEngine& e, const MenuRoutineRow&, std::uint32_t owner,
                                                         std::uint32_t address,
                                                         qgame::UnportedArgs) -> qtwod::Dialog* {
        // The address becomes the screen's handle, from which the popup states' addresses are
        // counted; the owner is the state that close leaves.
        return new ControlsScreen(&e, static_cast<std::int32_t>(address), owner);
    };
}

}  // namespace korv3
