#pragma once
// The launcher's test screens for its shots and the list of catalog games
// whose updates are installed in one go.

#include <cstdint>
#include <vector>

#include "sdlfe/launcher/launcher_record.h"

namespace sdlfe {

// Fills the launcher's step shot_screen and the action step games_with_updates.
// Called once, before launcher_main runs.
void use_launcher_lookups();

// Sets up the test screen a launcher shot names (--launcher-screen); an id
// that names no test screen leaves the main screen.
void shot_screen(Launcher& l);

// The catalog games, in order, whose newer release UPDATE ALL installs.
std::vector<std::int32_t> games_with_updates(Launcher& l);

}  // namespace sdlfe
