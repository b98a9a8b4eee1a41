#pragma once
// Copies of the series' games installed without the launcher: where a game's
// program lies in what the user picked, which version it is, and the copies
// found through the link record a game writes into its data folder and the
// uninstall entries its setup leaves in the registry.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sdlfe/launcher/launcher_record.h"

namespace sdlfe::games {

struct FoundCopy {
    std::string program;
    std::string version;
    std::string source;  // "its record" or "its Setup"
};

// The name by which game `game`'s program says which game it is; empty for others.
std::string kit_game_name(std::int32_t game);

// The game's program inside a picked program file, folder or application bundle; empty when none.
std::string find_program_in(const std::string& picked, std::int32_t game);

// The program's version: read from the file, else (with `ask`) asked from the
// program; "unknown" when it answers none; empty when it is not this game's.
std::string program_version(const std::string& program, std::int32_t game, bool ask);

// The uninstall entries' names of the games 0 to 4 that their setups register
// (the setup's application identifier and "_is1"); replaceable for tests. An
// empty name: that game's setup is not looked for.
std::array<std::string, 5>& setup_uninstall_keys();

// True when `program` is this very program file (the running launcher).
bool is_running_program(const std::string& program);

// One candidate added to the list unless it is there already, the launcher
// installed it, it is the running launcher itself, or it is not at a release
// version of the game. `named` is the version its record names, taken when
// the program carries no version line and is not asked.
void add_found_copy(std::vector<FoundCopy>& list, std::int32_t game, const std::string& program,
                    const std::string& source, bool ask, const std::string& named = {});

// The game's copies installed without the launcher, newest version first.
std::vector<FoundCopy> find_installed_copies(std::int32_t game, const std::string& data_folder,
                                             bool look_in_registry);

// The linked copy of `game` (all catalog games when negative) looked up again:
// its program, version and uninstall plan; with `refresh` the game's status
// asked again, its versions and install and update state renewed and the
// screen rebuilt (without it, the caller asks the statuses).
void lookup_linked_games(Launcher& l, std::int32_t game, bool refresh);

// The linked copies of every catalog game without a program looked up on a
// thread of their own, so the first frame does not wait for a program asked
// for its version: the launcher's own copies are settled at once, the rest
// when take_linked_lookup takes the finds in (the window loop, once done).
void start_linked_lookup(Launcher& l);
void take_linked_lookup(Launcher& l);

// The player chose the program that the search found for `game` (PLAY): its
// link line is written and its status asked; nothing for a game whose link the
// player made.
void confirm_found_link(Launcher& l, std::int32_t game);

// The link record of the running program written into `data_folder` for the
// game `game` at the release tag `tag`, so that a launcher can find a copy the
// user installed without it; nothing for an empty folder or another tag.
void link_running_copy(const std::string& data_folder, std::int32_t game, const std::string& tag);

}  // namespace sdlfe::games
