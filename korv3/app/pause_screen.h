#pragma once
// The pause screen, over a running mission: it holds the mission's sounds
// (those playing are paused and kept in a snapshot, the sound groups are taken
// aside) and offers RESUME, QUIT, OPTIONS, REPLAY (campaign and Instant Action
// games) and, for a mission that may be edited, the switch between editing
// and playing it.
//
// Main thread only.

#include <cstdint>
#include <memory>

#include "draxel/qsnd/sound_state.h"
#include "korv3/app/menu_screens.h"
#include "korv3/sound/menu_sounds.h"

namespace korv3 {

// Differs from the old game: its QUIT left the mission at once, so a slip of
// the pointer threw the mission away; the button now asks the game's own quit
// question first, and a "no" leaves the pause as it was. (The command itself,
// as the test drivers give it, still quits without a word.)
class PauseQuitButton : public SlideButton {
public:
    using SlideButton::SlideButton;
    void click() override;
};

class PauseScreen : public MenuScreen {
public:
    enum Command : std::int32_t { kResume = 0, kQuit = 1, kOptions = 2, kReplay = 3, kEditSwitch = 4 };
    // The old global byte that hides OPTIONS while it is not 0.
    static constexpr std::uint32_t kNoOptionsByte = 0x6099C4;

    PauseScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address);
    ~PauseScreen() override;

    void on_command(std::int32_t command, std::uint32_t a, std::uint32_t b) override;
    // The paused sounds play on and their snapshot goes; the groups come back.
    void release_sounds();
    // The facade's stop of the screen's sounds.
    bool stop_sounds() override {
        release_sounds();
        return true;
    }

    SlideButton resume_button;
    PauseQuitButton quit_button;
    SlideButton options_button;
    SlideButton replay_button;
    Marquee pause_text;
    qtwod::Image pause_still;
    qsnd::Snapshot* snapshot = nullptr;
    std::unique_ptr<qsnd::GroupList> held_groups;
    SlideButton edit_switch;
    bool edit_bound = false;
    bool replay_bound = false;
    ScreenSounds sounds;
    const std::uint32_t owner;

private:
    // Frees the snapshot without resuming it and drops the held groups.
    void discard_sounds();
};

// Registers the pause screen's maker with the engine's screen factory.
void register_pause_screen(GameEngine& engine);

}  // namespace korv3
