#pragma once
// This game described to the setup kit: the texts that name it, the rules by
// which the kit recognises its files, and the steps of a setup request that
// only the game knows (find its source here, word a found source, install from
// it, play a copy where it lies, list its copies, add a disc's files, a
// first-run step).

#include <string>

#include "sdlfe/startup/game_files.h"
#include "tolvek/setup/game.h"

namespace sdlfe {

// The places of this user: the settings folder, its install, further folders
// to search and the launcher's folder for this game's copies.
using RecipePlaces = FilesInUseQuery;

// The recipe for one setup request. Each step keeps its own copy of the places.
tolvek::sdl::Game kv3_recipe(const RecipePlaces& places);

}  // namespace sdlfe
