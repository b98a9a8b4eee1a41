#pragma once
// The menu states: states of the application's stack that show one menu
// screen, which they name only by its old address, so that every call on the
// screen goes through the engine facade. The options states make their screen
// once and keep it; the credits and MODS states make a fresh one on every
// entry and let it go when they are left. The pilot and game-menu states stand
// here; the pilot state runs the pilot screen.
//
// Main thread only.

#include <cstdint>

#include "korv3/app/game_states.h"

namespace korv3 {

class MenuScreen;

// The game options (0), graphics and audio (1), controls (2) and upgrades (3) states.
class OptionsState : public MenuState {
public:
    // Makes the kind's screen at once (a nested menu routine).
    OptionsState(std::int32_t options_kind, std::uint32_t own_address);
    // The game options apply the chosen display mode first; every kind then
    // has its screen fill its controls from the settings.
    bool enter() override;

    const std::int32_t kind;
};

// A state that makes its screen by `routine` on every entry and releases it on leaving.
class FreshScreenState : public MenuState {
public:
    FreshScreenState(const char* state_name, std::uint32_t own_address, std::uint32_t screen_routine)
        : MenuState(state_name, own_address), routine(screen_routine) {}
    bool enter() override;
    void leave() override;

    const std::uint32_t routine;
};

class CreditsState : public FreshScreenState {
public:
    explicit CreditsState(std::uint32_t own_address);
    bool enter() override;
};

class ModsState : public FreshScreenState {
public:
    explicit ModsState(std::uint32_t own_address);
};

// The Instant Action (list flag 0) or multiplayer (1) mods list.
// Each entry makes a new screen (menu routine 0xf0000005 + 4 x the flag);
// leaving closes it.
class IaModsState : public FreshScreenState {
public:
    IaModsState(std::uint8_t mp_list, std::uint32_t own_address);
    bool enter() override;
    const std::uint8_t list_flag;
};

class PilotScreen;

// The pilot state runs the pilot screen and pops itself with 2 (a pilot was
// accepted) or 3 (cancelled); during a network session it never shows it.
class PilotState : public MenuState {
public:
    // Builds the pilot screen and registers it with the facade (which owns
    // it from then on and deletes it by the state's delete); without a
    // handle the screen goes and the state runs without one.
    explicit PilotState(std::uint32_t own_address);
    ~PilotState() override;
    bool enter() override;
    // Escape: with no bar editing, no pilot and pop with 3.
    void back() override;
    // The facade's operation for the pilot state.
    bool set_screen_mode(std::int32_t mode) override {
        set_kind(mode);
        return true;
    }
    void set_kind(std::int32_t game_kind);

    PilotScreen* pilot_screen = nullptr;  // owned through the facade's handle `screen`
    // 1 campaign, 2 Instant Action, 3 multiplayer, 4 training; -1 until set.
    std::int32_t kind = -1;
};

// The Action (0), Campaign (1), Training (2) and Multiplayer (3) states: each
// pushes the pilot state on entry and acts on its answer.
class GameMenuState : public MenuState {
public:
    enum Kind : std::int32_t { kAction = 0, kCampaign = 1, kTraining = 2, kMultiplayerKind = 3 };
    // Makes the kind's screens: the multiplayer pages, the Instant Action screen.
    GameMenuState(const char* state_name, std::int32_t game_kind, std::uint32_t own_address);
    ~GameMenuState() override;
    bool enter() override;
    bool frame() override;
    void leave() override;
    // 2: a pilot was accepted, 3: cancelled, 4: back from the mech lab.
    void resume(std::int32_t value) override;
    // Campaign and Multiplayer: nothing; the others pop with 1.
    void back() override;
    // The multiplayer state's pages; null for the other kinds.
    MultiplayerPages* multiplayer_pages() override { return kind == kMultiplayerKind ? &pages : nullptr; }
    void forget_screens() override {
        MenuState::forget_screens();
        pages = MultiplayerPages{pages.page, pages.enter, {0, 0, 0}};
    }
    const std::int32_t kind;
    MultiplayerPages pages;
    // The multiplayer page the state shows (0 before the first).
    std::int32_t shown_page = 0;
    // The campaign's opening movie (a movie player's handle, 0 for none).
    std::uint32_t movie = 0;

private:
    // The pilot state the Main state made (the old global), or null.
    static PilotState* pilot_state();
};

// The options state's name and screen routine of each kind; null and 0 past 3.
const char* options_state_name(std::int32_t kind);
std::uint32_t options_screen_routine(std::int32_t kind);

// Registers the state makers and the fixed shell states with the facade.
void register_menu_states(GameEngine& engine);

}  // namespace korv3
