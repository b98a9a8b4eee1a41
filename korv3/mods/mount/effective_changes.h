#pragma once
// What a mod's file effectively changes in the player's own copy of the old
// game, the input of the mods hash that network games compare. A whole file
// equal to the game's, or the newer release's form of a file the player has
// in the older one, changes nothing; the reader archives are compared entry
// by entry, an entry counting as unchanged when it reads into the same reader
// data as the game's own entry after the game's corrections.
//
// Called on the main thread at start-up; nothing is reported here.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "korv3/mods/archive_tables.h"

namespace korv3 {

// The file's whole bytes; empty when it cannot be opened or is empty.
std::string read_whole_file(const std::string& path);

// Whether the game corrects the entry when it loads it.
bool entry_has_load_fix(std::string_view archive, std::string_view entry);

// The game's archives as read once for one mods hash: full path -> entries
// by lower-cased name (the first of a name counts); and the game's folders as
// found for it, so that each is looked for once: a lower-cased folder path
// inside the game's folder -> the folder on disk ("" when there is none). The
// folders' names come from the lists the mounts hold.
struct GameEntriesCache {
    std::map<std::string, std::map<std::string, ArchiveEntry>> archives;
    std::map<std::string, std::string> folders;
};

// True, with the lower-cased name of the game file the mod file changes and
// the bytes that stand for the change, when the mod file (`mod_file`, its
// full path; `relative`, its path inside the mod) changes something in the
// game in `game_folder`; false when it changes nothing. `cache`, when given,
// keeps the game's archives and folders read across the calls of one hash.
// `mod_bytes`, when given, are the mod file's whole bytes as the caller read
// them (the file is then not read again: an archive's entries and their
// reader data come from these bytes, and the game's archive's from the bytes
// this reads of it; only an entry that does not read cleanly within its bytes
// is read from its archive's file). They stay the caller's, except when the
// answer is true and the content is those bytes whole: then they are moved
// into `content`, unchanged.
bool mp_mounted_part(std::string_view mod_file, std::string_view relative, std::string_view game_folder,
                     std::string& name, std::string& content, GameEntriesCache* cache = nullptr,
                     std::string* mod_bytes = nullptr);

}  // namespace korv3
