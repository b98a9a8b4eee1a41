#pragma once
// Which of the two games of the pair a mod is for, told from its file names
// or from the tables inside its reader archive, and the program-wide record
// of the other game's folders. Answers: 0 not known, 1 the game ("kv3"), 2 the
// expansion ("kv3vr").

#include <string>
#include <vector>

namespace korv3 {

// Relative names, "/" between folders, any case.
int game_by_file_names(const std::vector<std::string>& names);

// Entry names of a reader archive.
int game_by_reader_entries(const std::vector<std::string>& entries);

// The mech chassis keys whose per-chassis animation tables ("anim_" + key +
// ".qrd") only the expansion's reader archive holds. They are data of the
// shipped game, which this tree does not carry: the table is empty until the
// build or a test installs one, and the first reader-entry guess without it
// says so once in the log. An empty list restores the empty table.
void set_chassis_keys(std::vector<std::string> keys);

struct OtherGameFolders {
    std::string write_dir;  // the other game's writable folder
    std::string install;    // the other game's install folder
};

// The process-wide record; both texts empty until the start-up sets them.
OtherGameFolders& other_game_folders();

}  // namespace korv3
