#pragma once
// The briefing screen: shown while a mission loads. It lays out its dialog
// from "briefing.qrd", plays the mission's briefing script, moves its
// transport slider with the load, and offers ABORT, LAUNCH, MECHLAB, REPLAY,
// SALVAGE and LOADING as the game kind and the load allow. The behaviour
// (section choice, script, keys, commands, fitting the units and dividing the
// items once loaded) is the briefing controller's; this screen binds its
// widgets to it and answers its questions through the engine facade.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "draxel/qtwod/console.h"
#include "draxel/qtwod/widgets.h"
#include "korv3/app/menu_screens.h"
#include "korv3/briefing/briefing_controller.h"
#include "korv3/app/store_list.h"
#include "korv3/sound/menu_sounds.h"

namespace korv3 {

// The shell screens' slider: its value is the fraction 0-1 that sizes the fill
// picture, and a click sets it from where the pointer is along the bar.
class ShellSlider : public qtwod::Slider {
public:
    void store_value(float v) override { set_value(v); }
    void click() override { set_from_mouse(); }
};

class BriefingScreen : public MenuScreen, public BriefingScreenServices, public BriefingScreenCalls {
public:
    // The ABORT, LAUNCH, MECHLAB, REPLAY, SALVAGE and LOADING buttons, in command order.
    static constexpr std::int32_t kButtons = 6;
    static constexpr std::int32_t kDebugLines = 25;

    BriefingScreen(GameEngine* facade, std::int32_t screen_handle, const char* briefing_name, bool play_now);
    ~BriefingScreen() override;

    // One sound step, then one frame drawn at once.
    void start();
    void update_screen(double dt) override;
    // Escape is ABORT, the way back to the main menu; Return is LAUNCH.
    qtwod::Control* escape_button() override { return buttons[0].get(); }
    qtwod::Control* return_button() override { return buttons[1].get(); }
    void on_command(std::int32_t command, std::uint32_t a, std::uint32_t b) override;

    // What the engine asks of the current briefing screen.
    void show_reallocation(bool show) override;
    void rerun_reallocation() override;
    // The lab returned to the briefing.
    bool restart_briefing() override;
    void briefing_line(const char* text) override;
    void set_progress(float fraction) override;
    void start_script() override;

    // ---- The controller's questions, answered through the engine.
    std::uint32_t sound_by_name(const char* name) override;
    void stop_sound(std::uint32_t voice) override;
    std::uint32_t play_sound(std::uint32_t sound, float level) override;
    bool sound_playing(std::uint32_t voice) override;
    void set_marker_callback(std::uint32_t sound, void (*callback)(std::int32_t marker)) override;
    std::string mission_info_text(std::int32_t type) override;
    std::uint32_t mission_waynet() override;
    std::uint32_t nav_by_label(std::uint32_t waynet, const char* label) override;
    std::uint32_t mission_map() override;
    std::uint32_t map_nav(std::uint32_t map, std::uint32_t nav) override;
    bool map_has_waypoints(std::uint32_t map) override;
    bool project_nav(std::uint32_t map, std::uint32_t nav, std::int32_t* x, std::int32_t* y) override;
    const char* translate(const char* key) override;
    std::uint32_t twod_sound(const char* name) override;
    void play_twod_sound(std::uint32_t sound, float level) override;
    bool frame_time_switch() override;
    std::int32_t current_game_kind() override;
    bool campaign_position(std::int32_t* operation, std::int32_t* mission) override;
    bool campaign_salvage_has_items() override;
    bool confirm_launch_without_salvage() override;
    bool launch() override;
    void launch_multiplayer() override;
    void mission_lost() override;
    void campaign_commit() override;
    void campaign_record_lance() override;
    void unload_mission() override;
    void switch_state(std::int32_t state) override;
    void open_lab() override;
    void push_salvage_state() override;
    std::int32_t unit_count() override;
    MechSlot* unit_at(std::int32_t index) override;
    Store* game_store() override;
    Store* campaign_salvage_store() override;
    std::int32_t campaign_field_bases() override;

    // Whether the mission has finished loading (the mission state's flag).
    virtual bool mission_loaded();
    // The key's state in the old game's key codes (pressed: the low two bits).
    virtual std::uint32_t key_state(std::int32_t code);

    std::string name;
    qrdr::Node* briefing_tree = nullptr;
    qrdr::Node* mpinfo_tree = nullptr;
    const qrdr::Node* briefing_section = nullptr;
    std::unique_ptr<BriefingController> controller;
    float progress_target = 0.0f;
    ShellSlider transport_slider;
    qtwod::TextBox debug_box{kDebugLines};
    std::unique_ptr<ShellButton> buttons[kButtons];
    qtwod::Text version_text;
    // The section's "MAP" picture, the mission map's picture.
    qtwod::Image map_image;
    StoreList realloc_list;
    ShellButton realloc_ok;
    ScreenSounds screen_sounds;
    bool slider_bound = false;
    bool list_shown = false;
    // The map pictures' folder handed to the 2D host; empty when none.
    std::string map_folder;

private:
    void setup_briefing_map();
    // The buttons as the controller decided them (LOADING hidden once loaded).
    void apply_buttons();
    void stop_voice();
    // Holds the current game's text of a type while the script lays it out.
    std::string info_text_;
};

// Registers the briefing screen's maker with the engine's screen factory.
void register_briefing_screen(GameEngine& engine);

}  // namespace korv3
