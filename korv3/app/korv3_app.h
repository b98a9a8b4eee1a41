#pragma once
// The game's application: brings the engine modules up in the order the old
// game did (reading its switches, opening the settings, the reader and the
// window, choosing the display, one "PASSED"/"FAILED" line per module), runs
// the first state through the application's loop and takes the modules down
// again at the end. Every engine call goes through the engine facade, so a
// module whose area is not ported yet answers (and is reported) as the
// facade's default does.

#include <cstdint>
#include <string>

#include "draxel/qgame/app.h"
#include "korv3/options/detail_options.h"

namespace korv3 {

class GameEngine;

// The application's record shared with the rest of the game.
struct AppShared {
    // Set once the settings are about to be opened; the shutdown's work runs only when it is set.
    std::int32_t modules_started = 0;
    // The window that owns the start-up's message boxes.
    std::uint32_t box_owner = 0;
    // The script interpreter made at construction, released at shutdown (0: none).
    std::uint32_t interpreter = 0;
};
extern AppShared app_shared;

class Korv3App : public qgame::App {
public:
    // The value the start hands to the input module's mode.
    static constexpr std::int32_t kInputMode = 5;
    static constexpr std::uint32_t kInstanceValue = 0x10000;
    // The 3D device index that means "choose it".
    static constexpr std::int32_t kAnyDevice = 999;

    explicit Korv3App(GameEngine& engine);
    ~Korv3App() override;

    // Start-up up to and including the start of the application; false when
    // the game cannot run.
    bool set_defaults();
    // After the loop: the rest of the teardown and the settings saved.
    void finish();

    // ---- The application's slots.
    int shutdown() override;
    bool start_modules(qgame::WindowHandle window) override;
    void stop_modules() override;
    qgame::WindowHandle window() override;

    // ---- The steps of the start, callable on their own.
    std::uint32_t open_window();
    void read_old_switches(const char* command_line);
    void choose_display(bool hardware_wanted, bool forced);
    bool start_video(qgame::WindowHandle window);

    // The game's fixed states by number (0-10), the shell state for 12; null for other numbers.
    qgame::State* state_by_id(std::int32_t id) const;

    // The Instant Action request read (and cleared) by the main shell, with its follow-up flag.
    void set_pending(bool open_instant_action, bool follow_up) {
        pending_instant_action_ = open_instant_action;
        pending_follow_up_ = follow_up;
    }
    bool pending_instant_action() const { return pending_instant_action_; }
    bool pending_follow_up() const { return pending_follow_up_; }
    // Set by quitting a training mission from the pause screen: the main
    // shell's next entry clears it and opens the training pilot screen again.
    void set_return_flag(bool on) { return_flag_ = on; }
    // The training placeholder's request to open the training screen: the
    // same request the pause screen's QUIT makes.
    void set_pending_training(bool on) { set_return_flag(on); }
    bool return_flag() const { return return_flag_; }

    // The state that follows the intro: the main shell unless the run names another.
    void set_after_intro(qgame::State* state) { after_intro_ = state; }
    // Read by the intro state: go straight to the state that follows it.
    bool skip_intro = false;
    // Set by the win movie's end, read and cleared by the main shell.
    std::uint8_t credits = 0;
    // A word and a byte of the old application object that the old code
    // reads through the facade; nothing in the rebuild sets them.
    std::int32_t old_value = 0;
    std::uint8_t old_flag = 0;
    // What the mission state keeps on the application: the network-mission
    // flag, the mission-started byte, the named mission music track (0 none)
    // and the open console's handle (0 none).
    struct MissionMarks {
        bool network_mission = false;
        std::uint8_t mission_started = 0;
        std::int32_t named_track = 0;
        std::uint32_t console = 0;
    };
    MissionMarks mission;

    // The joystick bindings that a start without a joystick set aside; the
    // engine puts them back when a joystick arrives.
    const JoystickSetAside& joystick_set_aside() const { return joystick_set_aside_; }

    std::int32_t cd_switch() const { return cd_switch_; }
    bool movies() const { return movies_; }
    bool display_chosen() const { return display_chosen_; }
    // Slot 89's answer, kept by the start.
    std::int32_t slot89_answer() const { return slot89_answer_; }
    const std::string& default_mech() const { return default_mech_; }
    // The seven flags the start turns on, bit 0 the first.
    std::uint32_t start_flags() const { return start_flags_; }
    std::uint32_t instance_value() const { return instance_; }

private:
    // The module forced to fail by the test hook; empty when none.
    bool forced_failure(const char* name) const;

    GameEngine& engine_;
    std::uint32_t instance_ = 0;
    std::string default_mech_;
    std::uint32_t start_flags_ = 0;
    std::int32_t slot89_answer_ = 0;
    bool pending_instant_action_ = false;
    bool pending_follow_up_ = false;
    bool return_flag_ = false;
    std::int32_t cd_switch_ = 0;
    bool movies_ = true;
    bool display_chosen_ = false;
    qgame::State* after_intro_ = nullptr;
    std::uint32_t shutdown_handle_ = 0;
    std::int32_t input_mode_ = kInputMode;
    std::string fail_module_;
    JoystickSetAside joystick_set_aside_;
};

}  // namespace korv3
