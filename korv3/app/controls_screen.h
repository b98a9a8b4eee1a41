#pragma once
// The controls screen: the game's commands of one group in five columns
// (name, key A, key B, joystick, mouse), a click on a binding cell waiting
// for the key or button to bind, the conflicts asked about, the four control
// axes assigned through the assign-axis popup, the two presets, and the whole
// set saved to or loaded from a key file in "keys" through the load/save
// popup. The bindings live in the input module's command map and axes record.
//
// The two popups' states live inside the screen's own range of old
// addresses (92000 and 92028 bytes in), where the facade finds them.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qtwod/widgets.h"
#include "korv3/app/briefing_screen.h"
#include "korv3/app/file_list.h"
#include "korv3/app/options_screens.h"
#include "korv3/app/shell_state.h"

namespace korv3 {

class ControlsScreen;
class AxisPopupState;
class LoadSavePopupState;

// A key file's name as the screen shows it: no drive ("X:"), nothing up to
// the last "\" or "/", no last "." with what follows; at most 255 characters.
std::string key_file_base_name(const char* path);

// The idle frames during which the mouse column takes no capture start and
// no right click (set after a mouse button is bound); process-wide.
std::int32_t& controls_mouse_pause();

// One column of the screen: its rows' texts and the command of each row.
class ControlsList : public qtwod::ListBox {
public:
    enum Type : std::int32_t { kCommand = 0, kKeyA = 1, kKeyB = 2, kJoystick = 3, kMouse = 4 };
    ControlsList(ControlsScreen* holder, std::int32_t column_type) : screen_(holder), type(column_type) {}
    // The row's index; a null text counts as empty.
    std::int32_t add_row(const char* text, std::int32_t command);
    void clear_rows();
    std::int32_t command_of(std::int32_t row) const;
    std::int32_t row_count_() const { return static_cast<std::int32_t>(commands.size()); }

    void click() override;
    void right_click() override;
    void select(std::int32_t row) override;
    void enter() override;
    void leave() override;

    ControlsScreen* screen_ = nullptr;
    const std::int32_t type;
    std::vector<std::int32_t> commands;
    bool hover = false;
};

class ControlsButton : public SlideButton {
public:
    enum Kind : std::int32_t {
        kAccept = 0,
        kCancel = 1,
        kMousePreset = 2,
        kJoystickPreset = 3,
        kAssignAxis = 4
    };
    ControlsButton(GameEngine* facade, ControlsScreen* holder, std::int32_t button_kind)
        : SlideButton(facade, -1), screen_(holder), kind(button_kind) {}
    void click() override;
    ControlsScreen* screen_ = nullptr;
    const std::int32_t kind;
};

class ControlsArrow : public qtwod::Control {
public:
    enum Type : std::int32_t { kNext = 0, kPrevious = 1, kSave = 2, kLoad = 3 };
    ControlsArrow(ControlsScreen* holder, std::int32_t arrow_type) : screen_(holder), type(arrow_type) {}
    void click() override;
    bool shown_and_enabled() const { return enabled != 0 && (flags & qtwod::kHidden) == 0; }
    ControlsScreen* screen_ = nullptr;
    const std::int32_t type;
};

// The command groups by name; the value is the group's number from 0.
class GroupCycle : public CycleButton {
public:
    GroupCycle(GameEngine* facade, ControlsScreen* holder) : CycleButton(facade, -1), screen_(holder) {}
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    void click() override;
    void fill_items();
    ControlsScreen* screen_ = nullptr;
};

// The axis codes 1..6 (7 and 8 in the extended joystick mode) and 9..11.
class AxisCycle : public CycleButton {
public:
    explicit AxisCycle(GameEngine* facade) : CycleButton(facade, -1) {}
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    void fill_items();
};

// A check button whose texts stand to the left of their layout place.
class InvertCheck : public qtwod::CheckButton {
public:
    explicit InvertCheck(std::int32_t command_id = -1) : command(command_id) {}
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    void click() override;
    const std::int32_t command;
};

class AxisPopupScreen : public MenuScreen {
public:
    class OkButton : public SlideButton {
    public:
        explicit OkButton(GameEngine* facade) : SlideButton(facade, -1) {}
        void click() override;
    };
    AxisPopupScreen(GameEngine* facade, AxisPopupState* owning);
    ~AxisPopupScreen() override;
    void update_screen(double dt) override;
    bool keeps_width(const qtwod::Object2D* o) const override { return o == &scroll; }
    // The selected axis (0 without an item) and its value now, if it has one.
    std::int32_t selected_axis() const;
    bool axis_reading(std::int32_t axis, float* value) const;

    OkButton ok;
    StateBackButton cancel;
    AxisCycle axis_cycle;
    ShellSlider value;
    InvertCheck invert;
    qtwod::Text instructions;
    std::int32_t control_axis = 0;
    AxisPopupState* state = nullptr;
};

class AxisPopupState : public MenuState {
public:
    static constexpr std::uint32_t kOldSize = 74132;
    AxisPopupState(ControlsScreen* owning, std::uint32_t own_address);
    ~AxisPopupState() override;
    bool enter() override;
    void leave() override;

    AxisPopupScreen* popup = nullptr;  // registered with the facade under `screen`
    ControlsScreen* owner = nullptr;
    std::int32_t control_axis = 0;
    std::int32_t detected_axis = 0;
    bool holding_joystick = false;
};

class LoadSavePopupScreen : public MenuScreen {
public:
    // The name bar: 20 bytes, so 19 characters, none of : | \ < > / ? " *.
    static constexpr std::int32_t kNameBuffer = 20;
    static constexpr const char* kRefused = ":|\\<>/?\"*";
    class OkButton : public SlideButton {
    public:
        explicit OkButton(GameEngine* facade) : SlideButton(facade, -1) {}
        void click() override;
    };
    class NameBar : public ShellEditBar {
    public:
        explicit NameBar(GameEngine* facade);
        void click() override;
        std::string text() const { return editor.buffer != nullptr ? editor.buffer : ""; }
    };
    class Files : public FileList {
    public:
        explicit Files(GameEngine* facade) : FileList(facade, -1) {}
        void select(std::int32_t index) override;
    };
    LoadSavePopupScreen(GameEngine* facade, LoadSavePopupState* owning);
    ~LoadSavePopupScreen() override;
    bool keeps_width(const qtwod::Object2D* o) const override { return o == &backdrop; }

    OkButton ok;
    StateBackButton cancel;
    NameBar name_bar;
    Files files;
    qtwod::Image load_box;
    qtwod::Image backdrop;
    std::int32_t mode = 0;
    LoadSavePopupState* state = nullptr;
};

class LoadSavePopupState : public MenuState {
public:
    static constexpr std::uint32_t kOldSize = 72916;
    LoadSavePopupState(ControlsScreen* owning, std::uint32_t own_address);
    ~LoadSavePopupState() override;
    bool enter() override;
    void leave() override;
    // The owner reads (write false) or writes the key file of the name.
    void take_name(const char* name, bool write);

    LoadSavePopupScreen* popup = nullptr;
    ControlsScreen* owner = nullptr;
    // 1 save, 0 load.
    std::int32_t mode = 0;
};

class ControlsScreen : public MenuScreen {
public:
    static constexpr std::uint32_t kOldSize = 93332;
    static constexpr std::uint32_t kAxisPopupOffset = 92000;
    static constexpr std::uint32_t kLoadSavePopupOffset = 92028;
    enum Capture : std::int32_t { kIdle = 0, kKeyA = 1, kKeyB = 2, kJoystick = 3, kMouse = 4 };
    // Escape during a capture ends it and binds nothing; the controls state stays.
    bool takes_escape() const override { return capture != kIdle; }
    // Game texts.
    static constexpr std::int32_t kFileLabel = 4014;
    static constexpr std::int32_t kUnsavedTitle = 4020;
    static constexpr std::int32_t kUnsavedText = 4021;
    static constexpr std::int32_t kPresetFile = 4032;
    static constexpr std::int32_t kKeyTakenTitle = 3879;
    static constexpr std::int32_t kKeyTakenText = 3880;
    static constexpr std::int32_t kJoyTakenTitle = 3881;
    static constexpr std::int32_t kButtonTakenText = 3882;
    static constexpr std::int32_t kMouseTakenTitle = 3883;
    static constexpr std::int32_t kAxisTakenTitle = 4022;
    static constexpr std::int32_t kAxisTakenText = 4023;
    static constexpr std::int32_t kJoystickAxisText = 3932;
    static constexpr std::int32_t kMouseAxisText = 3933;

    ControlsScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address);
    ~ControlsScreen() override;

    void update_screen(double dt) override;
    MenuStateCalls* popup_state(std::uint32_t inner) override;

    void select_row(std::int32_t row);
    void fill_group(std::int32_t group);
    void show_file_name();
    void use_key_file(const char* name, bool write);
    void apply_axis(std::int32_t axis, float slope, float intercept);
    bool bind_key_a(std::int32_t code, std::int32_t row);
    bool bind_key_b(std::int32_t code, std::int32_t row);
    bool bind_joy_button(std::int32_t code, std::int32_t row);
    bool bind_mouse_button(std::int32_t code, std::int32_t row);
    void clear_joy_axis(std::int32_t command);
    void clear_mouse_axis(std::int32_t command);
    // The click on a binding column starts its capture (the joystick's takes
    // the axes' values now; the click does not flush the input).
    void start_capture(std::int32_t type, bool flush);
    void end_capture();
    // The binding of a column cleared for the selected row (a right click).
    void clear_binding(std::int32_t type);
    // The popups for the selected command.
    void open_axis_popup(std::int32_t detected);
    void open_load_save(std::int32_t popup_mode);
    // The presets: the defaults, the axes of each, the preset key file, the joystick option.
    void preset(bool joystick);
    void close();
    std::int32_t selected_row() const { return columns[0].current; }
    std::int32_t selected_command() const { return columns[0].command_of(columns[0].current); }
    // The text of an axis code: game text 3932 (joystick) or 3933 (mouse) with its name.
    std::string axis_text(std::int32_t code) const;
    // The current controls file's path (the options' ActiveCtlCfg).
    std::string current_file() const;

    qtwod::Text titles[6];
    ControlsButton accept;
    ControlsButton cancel;
    ControlsButton mouse_preset;
    ControlsButton joystick_preset;
    ControlsList columns[5];
    GroupCycle group;
    ControlsArrow arrows[4];
    ControlsButton assign_axis;
    qtwod::FontText description;
    Marquee option_text;
    qtwod::Image lines;
    AxisPopupState axis_state;
    LoadSavePopupState load_save_state;
    qtwod::FontText file_line;
    std::int32_t capture = kIdle;
    std::int32_t wheel = 0;
    bool wheel_seen = false;
    float axis_low[8] = {};
    float axis_high[8] = {};
    bool changed = false;
    const std::uint32_t owner;
    std::int32_t shown_group = 0;

private:
    // The shared part of the two key bindings: `own` binds to this column,
    // `other` is the other key column.
    bool bind_key(std::int32_t code, std::int32_t row, bool key_b);
    bool bind_button(std::int32_t code, std::int32_t row, bool joystick);
    // Asks a conflict question (kind 1); true when confirmed.
    bool confirm(std::int32_t title, std::int32_t text, const std::string& a, const std::string& b,
                 const std::string& c);
    void changed_binding(std::int32_t row);
    void uncheck_others(std::int32_t type);
};

void register_controls_screen(GameEngine& engine);

}  // namespace korv3
