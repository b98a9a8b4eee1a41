#pragma once
// What every state that shows a screen stands on: the state base (its name and
// old id), the shell state (input, sound, Escape, the screen's update and
// presenting, one frame a pass), the menu state that holds its screen through
// the engine facade, and the campaign entry the process was started into.
// The game's fixed states stand in game_states.h, the menu states in
// menu_states.h.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "draxel/qgame/app.h"
#include "draxel/qtwod/text.h"
#include "korv3/engine/base/menu_objects.h"

namespace korv3 {

class GameEngine;
class MenuScreen;

class State : public qgame::State {
public:
    State(const char* state_name, std::uint32_t state_id) : name(state_name), id(state_id) {}

    // The state's display name (never null) and the id by which the ported
    // code names it; neither changes after construction.
    const char* const name;
    const std::uint32_t id;

protected:
    // The current engine facade (null without one).
    static GameEngine* engine();
};

// A state that shows a menu screen: input, sound, Escape, the screen's update
// and presenting, one frame a pass.
class ShellState : public State, public MenuStateCalls {
public:
    using State::State;
    ~ShellState() override;

    bool enter() override;
    bool frame() override;
    void leave() override;
    void cover(std::int32_t value) override;
    void resume(std::int32_t value) override;
    // 10: the player asked to leave the state; nothing here.
    void back() override;
    // Deletes the screen (when there is one) and forgets its handle.
    void drop_screen();
    std::uint32_t& menu_screen_address() override { return screen; }
    void release_screen() override { drop_screen(); }

    // The engine's draw switch as it was on enter.
    std::uint32_t saved_mode = 0;
    // The engine handle of the state's menu screen; 0 when there is none.
    std::uint32_t screen = 0;

    // The line the state shows while it has no screen of its own (none, or a
    // stand-in that draws nothing, as a mod's unknown maker gives); empty when
    // its screen draws.
    std::string missing_screen_line() const;
    // Whether Escape leaves the state; the line says so, and a click leaves it too.
    virtual bool has_way_back() const { return false; }

protected:
    // One frame drawn: 2D drawing begun, the screen's update (or the missing
    // screen's line), ended, what draw_over_screen adds, presented.
    void draw_screen(float dt);
    // Drawn over the screen's 2D frame before it is presented; nothing here.
    virtual void draw_over_screen() {}

private:
    // Made when first shown and let go on leaving, while the 2D host that
    // holds its picture and font is still there.
    std::unique_ptr<qtwod::Text> notice_;
    std::string notice_shown_;
    bool mouse_was_down_ = false;
};

class MenuState : public ShellState {
public:
    MenuState(const char* state_name, std::uint32_t own_address) : ShellState(state_name, own_address) {}
    // Deletes the screen through the engine (old call 8 with 1).
    ~MenuState() override;
    // Pops the top state with 1.
    void back() override;
    bool has_way_back() const override { return true; }
    // The old address under which the facade registered the state.
    std::uint32_t own_address() const { return id; }

protected:
    // Has the facade hold `made` as the state's screen under a new handle
    // (from then on the state's delete frees it through the facade); with no
    // facade, or on its refusal, `made` is deleted. True when it is held.
    bool hold_screen(MenuScreen* made, std::uint32_t old_size);
};

// The campaign entry this process was started into, and how far the main
// menu has got with it. Mode 0 (no entry) keeps every other field at its
// default. The start-up writes the entry's texts before the session and they
// never change afterwards; `entered`, `left` and `mission_tried` are the
// main menu's.
struct StartEntry {
    // 0 the game's own start, 1 play the entry's campaign, 2 Instant Action,
    // 3 play one mission of the entry, 4 edit one mission of the entry,
    // 5 multiplayer; the same numbers as a restart request's mode.
    std::int32_t mode = 0;
    // The entry's key in the campaigns list.
    std::string entry;
    // For a mod's campaign: the mod's folder name, and the campaign's key name
    // in that mod (empty for every other entry); the entry's title.
    std::string mod;
    std::string campaign;
    std::string campaign_name;
    // Called when the player leaves the entry; the session fills it for a
    // start into an entry, and it runs at most once (`left` is set first).
    std::function<void()> on_leave;
    // The main menu has sent the player into the entry.
    bool entered = false;
    // The entry has been left; the main menu does nothing more with it.
    bool left = false;
    // Modes 3 and 4: the mission, whether the main menu has tried to start it
    // (once per process, whatever the menu's later visits), and why it could
    // not be started.
    std::string world;
    std::int32_t mission = 0;
    bool mission_tried = false;
    std::string mission_error;
    // The campaign the MODS screen is to show once the entry is left, when it
    // differs from `entry` (the editor saved the entry's changes into a copy).
    std::string mods_campaign;
    // The start of a mod's campaign, (mod, campaign key name) (empty: no mods,
    // so no campaign is found), and the MODS mission runner (empty: the
    // mission starts of the MODS settings are asked). Each answers an empty
    // reason when it succeeds.
    std::function<std::string(const std::string& mod, const std::string& campaign)> find_campaign;
    std::function<std::string(std::int32_t mode)> run_mission;
    // Called when the main menu is reached without a mod campaign to play.
    std::function<void()> leave_campaign;
};
StartEntry& start_entry();

// The shell states' small steps, shared with the game's fixed states.
namespace shell {

// Whether `key` went down this frame.
bool went_down(std::int32_t key);
// The old video surface set-up: the routines stay the old program's.
void surface_setup();
// The engine's input update, its messages dispatched or not.
void poll_input(bool dispatch);

}  // namespace shell

}  // namespace korv3
