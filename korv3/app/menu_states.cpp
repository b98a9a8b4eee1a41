#include "korv3/app/menu_states.h"

#include "korv3/app/menu_screens.h"
#include "korv3/engine/game_engine.h"

namespace korv3 {

namespace {

struct OptionsKind {
    const char* name;
    std::uint32_t routine;
};
constexpr OptionsKind kOptionsKinds[] = {{"Game Options State", 0x4379f0},
                                         {"Gfx and Audio Options State", 0x438f60},
                                         {"Controls Configure State", 0x42a590},
                                         {"Upgrades State", 0xf0000001}};

std::uint32_t run_routine(std::uint32_t routine, std::uint32_t own_address) {
    GameEngine* e = current_engine;
    if (e == nullptr) return 0;
    const qgame::UnportedArg parts[] = {qgame::arg(own_address)};
    return e->run_menu_routine(routine, qgame::UnportedArgs{parts, parts + 1});
}

}  // namespace

const char* options_state_name(std::int32_t kind) {
    return kind >= 0 && kind < 4 ? kOptionsKinds[kind].name : nullptr;
}

std::uint32_t options_screen_routine(std::int32_t kind) {
    return kind >= 0 && kind < 4 ? kOptionsKinds[kind].routine : 0u;
}

MenuState::~MenuState() {
    if (screen != 0) screen_call(screen, kCallDelete, 1);
    screen = 0;
}

void MenuState::back() {
    if (qgame::App* a = qgame::App::instance()) a->pop_state(1);
}

OptionsState::OptionsState(std::int32_t options_kind, std::uint32_t own_address)
    : MenuState(options_state_name(options_kind) != nullptr ? options_state_name(options_kind) : "",
                own_address),
      kind(options_kind) {
    // A screen routine that throws leaves the screen address 0, so the
    // release of the bases deletes nothing and the exception goes on.
    screen = run_routine(options_screen_routine(kind), own_address);
}

bool OptionsState::enter() {
    GameEngine* e = engine();
    if (kind == 0 && e != nullptr && e->menu_display_mode >= 0) e->set_display_mode(e->menu_display_mode, 0);
    ShellState::enter();
    if (screen != 0) screen_call(screen, kCallExchange, 0);
    return true;
}

bool FreshScreenState::enter() {
    screen = run_routine(routine, own_address());
    return ShellState::enter();
}

void FreshScreenState::leave() {
    if (GameEngine* e = engine()) e->release_state_screen(own_address());
    ShellState::leave();
}

CreditsState::CreditsState(std::uint32_t own_address)
    : FreshScreenState("Credits State", own_address, kCreditsScreenRoutine) {}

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
    engine.fixed_shell_state = [](std::uint32_t address) -> MenuStateCalls* {
        if (!GameStates::exists()) return nullptr;
        GameStates& g = GameStates::instance();
        ShellState* const fixed[] = {&g.main, &g.pause, &g.load, &g.salvage, &g.salvage2, &g.win, &g.win2};
        for (ShellState* s : fixed) {
            if (s->id == address) return s;
        }
        return nullptr;
    };
}

}  // namespace korv3
