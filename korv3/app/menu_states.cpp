/*
 * Implements the application states that show menu screens, holding most screens as bare addresses
 * got by running a menu routine through the engine, and registers their makers with it. A game
 * menu state tells the pilot state which game it is for, then pushes it. The pilot state pops with
 * 2 or 3, and that number reaches GameMenuState::resume, which chooses between popping, switching
 * to the Load state and showing a screen. The states share the current pilot, a global that is
 * also passed to the engine through set_old_pilot. For a campaign, resume may start a movie, and
 * frame then steps it until the mission can load.
 */
#include "korv3/app/menu_states.h"

#include <cstdio>

#include "korv3/app/korv3_app.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/pilot_screen.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"

namespace korv3 {

namespace {

struct OptionsKind {
    const char* name;
    std::uint32_t routine;
};
// The row index is the options kind, which arrives as the variant of a menu routine row, so
// reordering the rows changes which state a variant makes. A new row also needs the literal 4
// raised in both lookup functions below.
constexpr OptionsKind kOptionsKinds[] = {{"Game Options State", 0x4379f0},
                                         {"Gfx and Audio Options State", 0x438f60},
                                         {"Controls Configure State", 0x42a590},
                                         {"Upgrades State", 0xf0000001}};

// The state's own address is the routine's single argument, and the result is the address of the
// screen. Without an engine the result is 0, which the states take as having no screen. `parts` is
// a local array, so the argument range is good only until the call returns.
std::uint32_t run_routine(std::uint32_t routine, std::uint32_t own_address) {
    GameEngine* e = current_engine;
    if (e == nullptr) return 0;
    const qgame::UnportedArg parts[] = {qgame::arg(own_address)};
    return e->run_menu_routine(routine, qgame::UnportedArgs{parts, parts + 1});
}

// The value is the answer the state underneath reads in resume, where 2 and 3 have fixed meanings
// for the game menu states. Without an App nothing happens.
void pop_with(std::int32_t value) {
    if (qgame::App* a = qgame::App::instance()) a->pop_state(value);
}

// The old global that holds the pilot state's handle.
constexpr std::uint32_t kPilotStateSlot = 0x609858;
// The screens the multiplayer state makes: connect, lobby, team; and the Instant Action screen.
constexpr std::uint32_t kPageRoutines[3] = {0x493260, 0x495f90, 0x49bd80};
constexpr std::uint32_t kActionScreenRoutine = 0x488bc0;
// The Load state's number.
constexpr std::int32_t kLoadStateNumber = 6;

}  // namespace

// Null marks a kind outside 0 to 3, so a caller has to test the result before using it as a
// string.
const char* options_state_name(std::int32_t kind) {
    return kind >= 0 && kind < 4 ? kOptionsKinds[kind].name : nullptr;
}

std::uint32_t options_screen_routine(std::int32_t kind) {
    return kind >= 0 && kind < 4 ? kOptionsKinds[kind].routine : 0u;
}

OptionsState::OptionsState(std::int32_t options_kind, std::uint32_t own_address)
    : MenuState(options_state_name(options_kind) != nullptr ? options_state_name(options_kind) : "",
                own_address),
      kind(options_kind) {
    // A screen routine that throws leaves the screen address 0, so the
    // release of the bases deletes nothing and the exception goes on.
    screen = run_routine(options_screen_routine(kind), own_address);
}

// A negative menu_display_mode means there is no mode to apply. The screen was made once in the
// constructor and is reused, so its controls have to be filled again on each entry; a screen
// address of 0 skips that call.
bool OptionsState::enter() {
    GameEngine* e = engine();
    if (kind == 0 && e != nullptr && e->menu_display_mode >= 0) e->set_display_mode(e->menu_display_mode, 0);
    ShellState::enter();
    if (screen != 0) screen_call(screen, kCallExchange, 0);
    return true;
}

// The screen is made before ShellState::enter, so the base entry already finds the new address in
// `screen`.
bool FreshScreenState::enter() {
    screen = run_routine(routine, own_address());
    return ShellState::enter();
}

// The engine finds the screen to close by the state's own address, not by the screen's. Closing
// comes before the base leave.
void FreshScreenState::leave() {
    if (GameEngine* e = engine()) e->close_state_screen(own_address());
    ShellState::leave();
}

CreditsState::CreditsState(std::uint32_t own_address)
    : FreshScreenState("Credits State", own_address, kCreditsScreenRoutine) {}

// Repeats the body of FreshScreenState::enter instead of calling it, because reset_credits needs
// the new screen's address and has to run before ShellState::enter.
bool CreditsState::enter() {
    screen = run_routine(routine, own_address());
    if (GameEngine* e = engine()) e->reset_credits(screen);
    return ShellState::enter();
}

ModsState::ModsState(std::uint32_t own_address) : FreshScreenState("Mods State", own_address, 0xf0000003) {}

IaModsState::IaModsState(std::uint8_t mp_list, std::uint32_t own_address)
    : FreshScreenState(mp_list != 0 ? "MP Mods State" : "IA Mods State", own_address,
                       mp_list != 0 ? 0xf0000009 : 0xf0000005),
      list_flag(mp_list) {}

// The routine is worked out from the flag: 0 gives 0xf0000005 and 1 gives 0xf0000005 + 4 =
// 0xf0000009. Those are the two numbers the constructor hands to the base, so a change to either
// must be made in both places.
bool IaModsState::enter() {
    screen = run_routine(0xf0000005u + 4u * list_flag, own_address());
    return ShellState::enter();
}

// ---- The pilot state.

PilotState::PilotState(std::uint32_t own_address) : MenuState("Pilot State", own_address) {
    // pilot_screen is set only when hold_screen accepts the new screen. Otherwise it stays null,
    // which is why the other methods test it before use.
    auto* made = new PilotScreen(current_engine, 0);
    if (hold_screen(made, PilotScreen::kOldSize)) pilot_screen = made;
}

PilotState::~PilotState() {
    // While the facade holds the screen its delete (the base's) frees it; a
    // screen the facade has forgotten is the state's to free.
    if (screen == 0) delete pilot_screen;
    pilot_screen = nullptr;
}

// The kind is stored even when there is no screen, and enter hands it to the screen again.
void PilotState::set_kind(std::int32_t game_kind) {
    kind = game_kind;
    if (pilot_screen != nullptr) pilot_screen->set_kind(kind);
}

// With a network session up, the state answers 2 straight away, as if a pilot had been accepted. A
// pilot that is already current is kept; otherwise one is created under the local player's network
// name.
bool PilotState::enter() {
    GameEngine* e = engine();
    if (e != nullptr && e->net_session_up()) {
        // A network game knows its player: no pilot screen.
        if (current_pilot() == nullptr) {
            const char* player = e->net_player_name(e->net_local_player());
            PilotFile* p = pilot_create(player != nullptr ? player : "");
            // The global and the engine's copy of the pilot are set as a pair. Changing one alone
            // would leave the two sides with different pilots.
            current_pilot() = p;
            e->set_old_pilot(p);
        }
        pop_with(2);
        return ShellState::enter();
    }
    // The screen outlives a visit, so a shown rename bar or an unfinished edit could remain from
    // the last one. Both bars are reset, and the current pilot and kind are set, before the pilots
    // are filled in.
    if (PilotScreen* s = pilot_screen) {
        s->current = current_pilot();
        s->set_kind(kind);
        s->rename_bar.hide();
        s->new_bar.stop_editing();
        s->rename_bar.stop_editing();
        s->fill_pilots(true, nullptr);
    }
    return ShellState::enter();
}

// While a bar is being edited the request is ignored, so the state stays and the current pilot is
// kept.
void PilotState::back() {
    if (pilot_screen != nullptr && pilot_screen->editing()) return;
    current_pilot() = nullptr;
    if (GameEngine* e = engine()) e->set_old_pilot(nullptr);
    pop_with(3);
}

// ---- The game menu states.

GameMenuState::GameMenuState(const char* state_name, std::int32_t game_kind, std::uint32_t own_address)
    : MenuState(state_name, own_address), kind(game_kind) {
    // Multiplayer gets three page addresses and Action a single screen. Campaign and Training make
    // none here, since their resume leads on to the Load state.
    if (kind == kMultiplayerKind) {
        for (std::size_t i = 0; i < 3; ++i) pages.screens[i] = run_routine(kPageRoutines[i], own_address);
    } else if (kind == kAction) {
        screen = run_routine(kActionScreenRoutine, own_address);
    }
}

GameMenuState::~GameMenuState() {
    if (kind == kMultiplayerKind) {
        for (std::uint32_t& page : pages.screens) {
            if (page != 0 && page != screen) screen_call(page, kCallDelete, 1);
            page = 0;
        }
        screen = 0;
    }
    // A state destroyed in the middle of its movie still stops it. The player's functions may be
    // unset, so each is tested before it is called.
    MoviePlayer& p = movie_player();
    if (movie != 0 && p.stop) p.stop(movie);
    movie = 0;
}

// The global holds a state handle, which the engine turns into a state. The dynamic_cast gives
// null both for a handle with no state and for a state of another type, so callers must test the
// result.
PilotState* GameMenuState::pilot_state() {
    GameEngine* e = current_engine;
    return e != nullptr ? dynamic_cast<PilotState*>(e->menu_state(e->old_read32(kPilotStateSlot))) : nullptr;
}

bool GameMenuState::enter() {
    GameEngine* e = engine();
    Korv3App* a = app();
    // Translates this state's kind into the pilot screen's own numbering, which runs in another
    // order: Training is 2 here but 4 there, and Action is 0 here but 2 there. A kind above 3 uses
    // the multiplayer entry.
    static constexpr std::int32_t kPilotKinds[4] = {PilotScreen::kInstantAction, PilotScreen::kCampaign,
                                                    PilotScreen::kTraining, PilotScreen::kMultiplayer};
    ShellState::enter();
    if (PilotState* p = pilot_state()) p->set_kind(kPilotKinds[std::min(kind, 3)]);
    if (kind == kAction && a != nullptr && a->pending_follow_up() && current_pilot() != nullptr) {
        // A start entry chose the pilot already: straight to the Instant Action screen.
        current_pilot()->select_game(PilotScreen::kInstantAction);
        a->set_pending(a->pending_instant_action(), false);
        if (e != nullptr) e->fill_action_screen(screen);
        return true;
    }
    // The flag is cleared before the pilot is tested, so it counts for one entry even if there is
    // no pilot. With a pilot, resume(2) runs the same steps as an accepted answer from the pilot
    // state.
    if (kind == kMultiplayerKind && pilot_picked_for_multiplayer()) {
        pilot_picked_for_multiplayer() = false;
        if (current_pilot() != nullptr) {
            // The pilot of a restart into multiplayer is chosen already.
            resume(2);
            return true;
        }
    }
    if (e != nullptr) push_state_handle(e->old_read32(kPilotStateSlot), 0);
    return true;
}

// The meaning of `value` depends on the kind, and values a branch does not name are ignored. Only
// Action and Multiplayer react to 4, the return from the mech lab.
void GameMenuState::resume(std::int32_t value) {
    GameEngine* e = engine();
    PilotFile* pilot = current_pilot();
    switch (kind) {
        case kCampaign: {
            if (value == 3) {
                pop_with(1);
                return;
            }
            if (value != 2 || pilot == nullptr) return;
            // A current game that is not a CampaignGame gives null here and so no opening movie.
            const auto* game = dynamic_cast<const CampaignGame*>(pilot->current);
            const std::optional<std::string> opening = game != nullptr ? game->start_movie() : std::nullopt;
            Korv3App* a = app();
            MoviePlayer& player = movie_player();
            // If no movie starts, `movie` stays 0 and the next frame goes straight on to loading.
            // A missing app counts as movies being allowed.
            if (opening && (a == nullptr || a->movies()) && player.start)
                movie = player.start(opening->c_str());
            return;
        }
        case kTraining:
            if (value == 3) {
                ShellState::resume(0);
                pop_with(1);
            } else if (value == 2) {
                ShellState::resume(1);
                pop_with(0);
                // The training game is selected on the pilot before the engine is asked for the
                // Load state.
                if (pilot != nullptr) pilot->select_game(PilotScreen::kTraining);
                if (e != nullptr) e->switch_to_state(kLoadStateNumber);
            }
            return;
        case kAction:
            if (value == 3) {
                ShellState::resume(0);
                pop_with(1);
            } else if (value == 2) {
                if (pilot != nullptr) pilot->select_game(PilotScreen::kInstantAction);
                ShellState::resume(1);
                if (e != nullptr) e->fill_action_screen(screen);
            } else if (value == 4) {
                ShellState::resume(1);
            }
            return;
        // Handles Multiplayer, and would also take a kind that has no case above.
        default:
            if (value == 4) {
                ShellState::resume(1);
                if (e != nullptr) e->lobby_back_from_lab(pages.screens[1]);
            } else if (value == 3) {
                ShellState::resume(0);
                // Cancelling switches multiplayer off again, the counterpart of the
                // set_multiplayer(true) made when a pilot is accepted.
                if (e != nullptr) (void)e->set_multiplayer(false);
                pop_with(1);
            } else if (value == 2) {
                ShellState::resume(1);
                if (e != nullptr) {
                    (void)e->set_multiplayer(true);
                    if (current_pilot() == nullptr) {
                        const char* player = e->net_player_name(e->net_local_player());
                        current_pilot() = pilot_create(player != nullptr ? player : "");
                        e->set_old_pilot(current_pilot());
                    }
                    if (current_pilot() != nullptr) current_pilot()->select_game(PilotScreen::kMultiplayer);
                    e->attach_pilot_screens(pages.screens[0], pages.screens[1]);
                    // The connect screen comes first; back from a game played
                    // in a session this machine is still part of, its lobby
                    // does, entered again, with the last game's scores.
                    // Differs from the old game: it showed the connect screen,
                    // listing the session the player was in.
                    const bool back_from_game =
                        e->lobby_entries() > 0 && e->net_session_up() && e->net_local_player() != 0;
                    // Page numbers here start at 1 while pages.screens starts at 0: page 1 is the
                    // connect screen, screens[0], and page 2 the lobby, screens[1].
                    e->show_menu_screen(own_address(), back_from_game ? 2 : 1, 1);
                }
            }
            return;
    }
}

bool GameMenuState::frame() {
    if (kind == kCampaign) {
        MoviePlayer& player = movie_player();
        if (movie != 0) {
            // A nonzero step result means the movie is still running, so the mission waits. Once
            // it ends, or if there is no step function, the movie is stopped and loading follows
            // in the same frame.
            if (player.step && player.step(movie)) return false;
            if (player.stop) player.stop(movie);
            movie = 0;
        }
        // The chosen game's mission loads in place of the shell.
        pop_with(0);
        if (GameEngine* e = engine()) e->switch_to_state(kLoadStateNumber);
        return false;
    }
    if (kind == kMultiplayerKind) {
        // The page a screen asked for is shown, and entered when it asked so.
        GameEngine* e = engine();
        // Runs once per request. With shown_page 0 and pages.page 1 the page is entered and
        // shown_page becomes 1; on the next frame the two match and `enter` is false, so nothing
        // is repeated. Setting `enter` forces the same page to be entered again.
        if (e != nullptr && (pages.enter || pages.page != shown_page)) {
            e->menu_screen_entered(own_address());
            shown_page = pages.page;
            pages.enter = false;
        }
    }
    return ShellState::frame();
}

void GameMenuState::leave() {
    if (kind == kCampaign) {
        MoviePlayer& player = movie_player();
        // Clearing the handle afterwards keeps the destructor from stopping the same movie a
        // second time.
        if (movie != 0 && player.stop) player.stop(movie);
        movie = 0;
    }
    ShellState::leave();
}

// Campaign and Multiplayer swallow the request, leaving the pop to their own resume and frame
// code.
void GameMenuState::back() {
    if (kind == kCampaign || kind == kMultiplayerKind) return;
    MenuState::back();
}

// The makers are stored under names, and the row that asks for a state supplies its variant: the
// options kind, the mods list flag or the game kind. GameMenuState takes its name from the row as
// well.
void register_menu_states(GameEngine& engine) {
    using Row = const MenuRoutineRow&;
    engine.state_factories["make_options_state"] = [](GameEngine&, Row row, std::uint32_t address,
                                                      qgame::UnportedArgs) -> qgame::State* {
        return new OptionsState(row.variant, address);
    };
    engine.state_factories["make_credits_state"] = [](GameEngine&, Row, std::uint32_t address,
                                                      qgame::UnportedArgs) -> qgame::State* {
        return new CreditsState(address);
    };
    engine.state_factories["make_mods_state"] = [](GameEngine&, Row, std::uint32_t address,
                                                   qgame::UnportedArgs) -> qgame::State* {
        return new ModsState(address);
    };
    engine.state_factories["make_ia_mods_state"] = [](GameEngine&, Row row, std::uint32_t address,
                                                      qgame::UnportedArgs) -> qgame::State* {
        return new IaModsState(static_cast<std::uint8_t>(row.variant), address);
    };
    engine.state_factories["make_pilot_state"] = [](GameEngine&, Row, std::uint32_t address,
                                                    qgame::UnportedArgs) -> qgame::State* {
        return new PilotState(address);
    };
    engine.state_factories["make_game_menu_state"] = [](GameEngine&, Row row, std::uint32_t address,
                                                        qgame::UnportedArgs) -> qgame::State* {
        return new GameMenuState(row.name, row.variant, address);
    };
    // Returns null for an address that is none of the listed states' ids, and also before the
    // GameStates object exists, which is tested ahead of instance().
    engine.fixed_shell_state = [](std::uint32_t address) -> MenuStateCalls* {
        if (!GameStates::exists()) return nullptr;
        GameStates& g = GameStates::instance();
        ShellState* const fixed[] = {&g.main, &g.pause, &g.load, &g.salvage, &g.salvage2, &g.win, &g.win2};
        for (ShellState* s : fixed) {
            if (s->id == address) return s;
        }
        return nullptr;
    };
    // False means that no state has this address and no fade was begun. True says the state was
    // found; the result of start_fade itself is dropped.
    engine.fade_to_fixed_state = [](std::uint32_t address, const GameEngine::FadeValues& fade) {
        // The engine names the Multi-Exit state by the old pointer that held it, not by its id.
        constexpr std::uint32_t kMultiExitPointer = 0x609848;
        qgame::State* state = address == kMultiExitPointer ? &GameStates::instance().multi_exit
                                                           : GameStates::instance().by_id(address);
        if (state == nullptr) return false;
        (void)start_fade(state, fade.pop_value, fade.direction, fade.picture_kind, fade.seconds, fade.red,
                         fade.green, fade.blue);
        return true;
    };
}

}  // namespace korv3
