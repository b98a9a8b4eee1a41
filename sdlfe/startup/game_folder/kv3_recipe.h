#pragma once
// This game described to the setup kit: the texts that name it, the rules by
// which the kit recognises its files, and the steps of a setup request that
// only the game knows (find its source here, word a found source, install from
// it, play a copy where it lies, list its copies, add a disc's files, a
// first-run step).

#include <string>
#include <vector>

#include "sdlfe/startup/game_folder/game_files.h"
#include "tolvek/setup/game.h"

namespace sdlfe {

// The places of this user: the settings folder, its install, further folders
// to search and the launcher's folder for this game's copies.
using RecipePlaces = FilesInUseQuery;

// The old game's original sources whose files another game of the family may
// already hold, each with its SHA-256, its name and the files of a copy with
// their sums and sizes: the kit offers a shared copy of them ("--shared").
// These come from the old game's media, which this build does not have, so
// the table is empty unless filled (by a test, or a test build's door); an
// empty table offers no shared copy, and the request is refused.
std::vector<tolvek::SourceFiles>& shared_sources();

// Rows of a shared sources table in text, one a line: "source" SHA-256 name,
// then the source's files as "file" SHA-256 size name (names may hold spaces;
// a "file" line belongs to the "source" line above it). A line that is none
// of these is left out and named in `refused` with its line number.
std::vector<tolvek::SourceFiles> read_shared_sources(const std::string& text, std::vector<std::string>* refused);

// The recipe for one setup request. Each step keeps its own copy of the places.
tolvek::sdl::Game kv3_recipe(const RecipePlaces& places);

}  // namespace sdlfe
