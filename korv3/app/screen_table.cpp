/*
 * Fills the engine's map from factory names to screen makers. The screen groups and the main menu
 * register first, then a pass over the menu routine table gives a StubScreen to each screen row
 * whose factory name is still free. The menu states and the quit box's maker follow.
 */
#include "korv3/app/screen_table.h"

#include "korv3/app/action_screen.h"
#include "korv3/app/briefing_screen.h"
#include "korv3/app/connect_screen.h"
#include "korv3/app/controls_screen.h"
#include "korv3/app/credits_screen.h"
#include "korv3/app/debrief_screen.h"
#include "korv3/app/ia_mods_screen.h"
#include "korv3/app/lab/screen.h"
#include "korv3/app/lobby_screen.h"
#include "korv3/app/main_menu.h"
#include "korv3/app/menu_states.h"
#include "korv3/app/mods_screen.h"
#include "korv3/app/options_screens.h"
#include "korv3/app/pause_screen.h"
#include "korv3/app/quit_box.h"
#include "korv3/app/salvage_screen.h"
#include "korv3/engine/base/game_engine.h"

namespace korv3 {

void register_menu_routines(GameEngine& engine) {
    register_briefing_screen(engine);
    register_pause_screen(engine);
    register_salvage_screen(engine);
    register_options_screens(engine);
    register_controls_screen(engine);
    register_mods_screen(engine);
    register_ia_mods_screen(engine);
    register_action_screen(engine);
    register_lab_screen(engine);
    register_connect_screen(engine);
    register_lobby_screens(engine);
    register_credits_screen(engine);
    register_debrief_screen(engine);
    engine.screen_factories["make_main_menu"] = [](GameEngine& e, const MenuRoutineRow&, std::uint32_t,
                                                   std::uint32_t address,
                                                   qgame::UnportedArgs) -> qtwod::Dialog* {
        return new MainMenu(&e, static_cast<std::int32_t>(address));
    };
    for (std::size_t i = 0; i < menu_routine_count(); ++i) {
        const MenuRoutineRow& row = menu_routine_rows()[i];
        // This test is why the pass must come after the registrations above: run earlier, it would
        // claim their names with stubs. Rows of other kinds are passed over, and of several rows
        // sharing a factory name the first one makes the entry.
        if (row.kind != MenuRoutineKind::kScreen || engine.screen_factories.contains(row.factory)) continue;
        // The maker captures nothing. Name and variant come from the row passed in at the call, so
        // rows sharing a factory still get their own.
        engine.screen_factories[row.factory] = [](GameEngine& e, const MenuRoutineRow& made,
                                                  std::uint32_t owner, std::uint32_t address,
                                                  qgame::UnportedArgs args) -> qtwod::Dialog* {
            // A call without arguments gives the stub a null text.
            const char* text = args.empty() ? nullptr : args[0].text;
            return new StubScreen(&e, static_cast<std::int32_t>(address), made.name, owner, made.variant,
                                  text);
        };
    }
    register_menu_states(engine);
    engine.quit_box_factory = [](GameEngine& e, const char* file, const char* section) -> qtwod::Dialog* {
        return new QuitBox(&e, file, section);
    };
}

}  // namespace korv3
