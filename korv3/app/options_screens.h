#pragma once
// The game options screen (the gameplay options, mouse sensitivity, raw mouse
// and rumble, and the ways to the other option screens) and the upgrades
// screen (the five upgrades and the two interface switches, recorded in
// kv3.cfg). Their states fill them on entry (exchange 0); ACCEPT writes them
// back (exchange 1) and saves; BACK leaves and writes nothing.
//
// Main thread only.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>
#include <utility>

#include "korv3/app/briefing_screen.h"
#include "korv3/app/file_list.h"
#include "korv3/app/menu_screens.h"

namespace korv3 {

// A cycle of game-text items, each with its value.
class TextCycle : public CycleButton {
public:
    TextCycle(GameEngine* facade, std::initializer_list<std::pair<std::int32_t, std::int32_t>> rows);
    // Selects the first item of the value; none when no item has it.
    void show_value(std::int32_t value);
    // The selected item's value, 0 with none.
    std::int32_t chosen() const;
    // The item texts from the game text table (they come after the table is read).
    void fill_items();

    std::vector<std::pair<std::int32_t, std::int32_t>> table;
};

// Off (text 32, 0) and on (text 33, 1).
class OnOffCycle : public TextCycle {
public:
    explicit OnOffCycle(GameEngine* facade) : TextCycle(facade, {{32, 0}, {33, 1}}) {}
};

// An on-off cycle whose alert item is shown in red, the other in green.
class AlertCycle : public OnOffCycle {
public:
    AlertCycle(GameEngine* facade, std::int32_t alert_item) : OnOffCycle(facade), alert(alert_item) {}
    void select(std::int32_t index) override;
    // Whether the alert item is the one shown.
    bool alerting() const { return selection == alert; }
    const std::int32_t alert;
};

// Sends the leave (old call 40) to its screen's state; writes nothing.
class StateBackButton : public SlideButton {
public:
    explicit StateBackButton(GameEngine* facade) : SlideButton(facade, -1) {}
    void click() override;
    // The state to leave when the screen does not name one itself (a popup's).
    std::uint32_t target = 0;
};

// The old call 40 (the player leaves) on the state at `state`.
void leave_menu_state(GameEngine* engine, std::uint32_t state);

class GameOptionsScreen : public MenuScreen {
public:
    // The old globals of the graphics and sound state and of the controls state.
    static constexpr std::uint32_t kGfxAudioSlot = 0x60986C;
    static constexpr std::uint32_t kControlsSlot = 0x609870;

    class AcceptButton : public SlideButton {
    public:
        explicit AcceptButton(GameEngine* facade) : SlideButton(facade, -1) {}
        void click() override;
    };
    // Pushes the state whose handle the old global holds.
    class PushButton : public SlideButton {
    public:
        PushButton(GameEngine* facade, std::uint32_t slot) : SlideButton(facade, -1), target(slot) {}
        void click() override;
        const std::uint32_t target;
    };
    class UpgradesButton : public SlideButton {
    public:
        explicit UpgradesButton(GameEngine* facade) : SlideButton(facade, -1) {}
        void click() override;
    };

    GameOptionsScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address);
    ~GameOptionsScreen() override;
    void exchange(bool save) override;

    // The slider's place for a sensitivity, and the sensitivity of a place.
    static float sensitivity_position(float sensitivity);
    static float position_sensitivity(float position);

    AcceptButton accept;
    StateBackButton back;
    TextCycle difficulty;
    TextCycle camera;
    AlertCycle invincible;
    AlertCycle infinite_ammo;
    AlertCycle heat_mgmt;
    OnOffCycle torso_return;
    OnOffCycle throttle_hold;
    OnOffCycle jump_jets;
    OnOffCycle invert_mouse;
    PushButton to_gfx_audio;
    PushButton to_controls;
    qtwod::Image lines_image;
    qtwod::Image lines1_image;
    ShellSlider sensitivity;
    bool sensitivity_bound = false;
    OnOffCycle raw_mouse;
    qtwod::Image raw_mouse_box;
    bool raw_mouse_bound = false;
    OnOffCycle rumble;
    qtwod::Image rumble_box;
    bool rumble_bound = false;
    UpgradesButton to_upgrades;
    bool upgrades_bound = false;
    const std::uint32_t owner;
};

class UpgradesScreen : public MenuScreen {
public:
    class AcceptButton : public SlideButton {
    public:
        explicit AcceptButton(GameEngine* facade) : SlideButton(facade, -1) {}
        void click() override;
    };
    // The small fixes: rows that scroll but are never chosen.
    class ReadList : public FileList {
    public:
        explicit ReadList(GameEngine* facade) : FileList(facade, -1) {}
        void select(std::int32_t) override {}
        bool can_select(std::int32_t) override { return false; }
    };
    static constexpr const char* kHostNote = "In this network game the switches are the host's.";
    static constexpr const char* kOwnNote = "Each switch off plays that part as the game shipped.";

    UpgradesScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address);
    ~UpgradesScreen() override;
    void exchange(bool save) override;

    AcceptButton accept;
    StateBackButton back;
    // The five upgrade cycles, in the upgrades table's order.
    std::unique_ptr<OnOffCycle> upgrades[5];
    OnOffCycle wide_menus;
    OnOffCycle precise_mouse;
    ReadList small_list;
    qtwod::Image lines_image;
    qtwod::Image lines1_image;
    qtwod::Image boxes[7];
    qtwod::Text note;
    const std::uint32_t owner;
};

// A slider whose every move sets its volume at once: the music's or the effects'.
class VolumeSlider : public ShellSlider {
public:
    enum Kind : std::int32_t { kMusic = 0, kEffects = 1 };
    VolumeSlider(GameEngine* facade, std::int32_t volume_kind) : engine(facade), kind(volume_kind) {}
    void click() override;
    // The volume takes the slider's place.
    void apply();
    GameEngine* engine = nullptr;
    const std::int32_t kind;
};

// The 3D devices the renderer offers, by index (names of at most 63
// characters); while it is empty the device cycle offers the one device the
// renderer runs on (its name) as device 0.
std::vector<std::string>& gfx_device_names();

class GfxAudioScreen : public MenuScreen {
public:
    // The question before the device changes: its title and text.
    static constexpr std::int32_t kDeviceTitle = 3886;
    static constexpr std::int32_t kDeviceText = 3887;
    static constexpr std::int32_t kSoftwareDevice = -1;

    class AcceptButton : public SlideButton {
    public:
        explicit AcceptButton(GameEngine* facade) : SlideButton(facade, -1) {}
        void click() override;
    };
    class DeviceCycle : public TextCycle {
    public:
        explicit DeviceCycle(GameEngine* facade) : TextCycle(facade, {}) {}
        void click() override;
    };

    GfxAudioScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address);
    ~GfxAudioScreen() override;
    void exchange(bool save) override;
    // The lists, the switches and their values for device d.
    void device_update(std::int32_t device);
    void fill_resolutions(std::int32_t device);
    // Selects resolution number n, or the desktop's row when n is the mode of
    // the same size that the list leaves out.
    void show_resolution(std::int32_t n);
    void fill_textures(std::int32_t device);
    // Beside TEXTURES, the most the renderer filters the textures with where
    // that is less than the items ask (a device that would take far longer
    // frames); nothing where it filters as they ask.
    void show_filtering();
    // The selected device (the kept one without a selection).
    std::int32_t chosen_device() const;

    VolumeSlider music;
    VolumeSlider effects;
    OnOffCycle shadows;
    OnOffCycle self_shadows;
    OnOffCycle lighting;
    TextCycle resolution;
    // The numbered mode the list leaves out for the desktop's row of its size (0 none).
    std::int32_t same_as_desktop = 0;
    DeviceCycle device;
    TextCycle textures;
    TextCycle sound_quality;
    TextCycle object_detail;
    TextCycle special_effects;
    AcceptButton accept;
    StateBackButton back;
    qtwod::Image lines_image;
    qtwod::Image lines1_image;
    qtwod::Text filtering_note;
    std::int32_t kept_device = 0;
    const std::uint32_t owner;
};

// Registers the makers of the game options and upgrades screens.
void register_options_screens(GameEngine& engine);

}  // namespace korv3
