#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/launcher.h"
#include "sdlfe/launcher_lookups/lookups.h"
#include "sdlfe/launcher_screens/screens.h"

namespace sdlfe {

std::vector<std::int32_t> games_with_updates(Launcher& l) {
    // The same list the update summary and the update question name.
    return games_ready_to_update(l);
}

void use_launcher_lookups() {
    launcher_steps().shot_screen = shot_screen;
    action_steps().games_with_updates = games_with_updates;
}

}  // namespace sdlfe
