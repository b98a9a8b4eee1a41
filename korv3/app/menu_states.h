#pragma once
// The menu states: states of the application's stack that show one menu
// screen, which they name only by its old address, so that every call on the
// screen goes through the engine facade. The options states make their screen
// once and keep it; the credits and MODS states make a fresh one on every
// entry and let it go when they are left. The pilot and game-menu states stand
// here until their own screens come.
//
// Main thread only.

#include <cstdint>

#include "korv3/app/game_states.h"

namespace korv3 {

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
};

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
class IaModsState : public FreshScreenState {
public:
    IaModsState(std::uint8_t mp_list, std::uint32_t own_address);
    const std::uint8_t list_flag;
};

// The pilot state and the Action, Campaign, Training and Multiplayer states
// until their screens come: they hold their place and their kind. Until the
// pilot screen is pushed on entry and answers back, Escape leaves every kind
// directly, so that no kind is a dead end.
class PilotState : public MenuState {
public:
    explicit PilotState(std::uint32_t own_address) : MenuState("Pilot State", own_address) {}
    // The mode its screen is shown in, kept until the pilot screen comes.
    bool set_screen_mode(std::int32_t mode) override {
        screen_mode = mode;
        return true;
    }
    std::int32_t screen_mode = 0;
};

class GameMenuState : public MenuState {
public:
    GameMenuState(const char* state_name, std::int32_t game_kind, std::uint32_t own_address)
        : MenuState(state_name, own_address), kind(game_kind) {}
    // The multiplayer state's pages; null for the other kinds.
    MultiplayerPages* multiplayer_pages() override { return kind == kMultiplayerKind ? &pages : nullptr; }
    void forget_screens() override {
        MenuState::forget_screens();
        pages = MultiplayerPages{pages.page, pages.enter, {0, 0, 0}};
    }
    static constexpr std::int32_t kMultiplayerKind = 3;
    const std::int32_t kind;
    MultiplayerPages pages;
};

// The options state's name and screen routine of each kind; null and 0 past 3.
const char* options_state_name(std::int32_t kind);
std::uint32_t options_screen_routine(std::int32_t kind);

// Registers the state makers and the fixed shell states with the facade.
void register_menu_states(GameEngine& engine);

}  // namespace korv3
