/*
 * Plugs this module's lookups into the launcher's two shared step tables, so other modules reach
 * them through launcher_steps() and action_steps() without calling them directly.
 */
#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/launcher.h"
#include "sdlfe/launcher_lookups/lookups.h"
#include "sdlfe/launcher_screens/screens.h"

namespace sdlfe {

std::vector<std::int32_t> games_with_updates(Launcher& l) {
    // The same list the update summary and the update question name.
    return games_ready_to_update(l);
}

// Has to run before a step is used; steps not assigned here keep what they held.
void use_launcher_lookups() {
    LauncherSteps& s = launcher_steps();
    s.shot_screen = shot_screen;
    s.scripted_starts = scripted_starts;
    s.ask_catalog = ask_catalog;
    s.find_copies_served = find_copies_served;
    s.served_search = served_search;
    s.finish_lookup = finish_lookup;
    ActionSteps& a = action_steps();
    a.games_with_updates = games_with_updates;
    a.open_kit_files = open_kit_files;
}

}  // namespace sdlfe
