#pragma once
// Small, stateless questions about the files of a mod's folder: does a file
// change play or only presentation; does the mod carry a world's geometry; is
// a world's build script anywhere the game reads; are a new mech's files
// there; which animation files does the expansion not read. Paths inside a mod
// are relative to its folder, with "/" between their parts.

#include <string>
#include <string_view>
#include <vector>

#include "korv3/mechtables/mech_tables.h"

namespace korv3 {

// Where world_has_script looks: the entry names of the interp.qbd that the
// mount found (possibly none), and the folders the game reads, the mounted
// mods' first and the game's own last.
struct ScriptPlaces {
    std::vector<std::string> script_names;
    std::vector<std::string> folders;
};

// True when the file changes play (its content counts in the mods hash);
// false for presentation (pictures, sounds, music, movies, texts, texture and
// sound archives) and for the player's own kinds of file.
bool classify_mod_file(std::string_view path);

// True when the mod carries the world's geometry: qbd/<world> followed by
// "/draxel.qbd", "/draxel/metadata.json" or "/draxel.zip", as a regular file,
// every component matched ignoring letter case.
bool mod_world_file(std::string_view folder, std::string_view world);

// True when the world's build script is available: a built-in world, a script
// of the archive's names, or <world>.gs directly in one of the folders.
bool world_has_script(const ScriptPlaces& places, std::string_view world);

// Empty when a new mod mech's definition and model are among the folders,
// else why not.
std::string mod_mech_files_missing(const ModMechRow& row, const std::vector<std::string>& folders);

// True when this program is the expansion and the lower-case path is an
// animation definition file that the expansion does not read.
bool is_unread_anim_path(std::string_view path);
// The same for the game key given.
bool is_unread_anim_path_for(std::string_view path, std::string_view game_key);

}  // namespace korv3
