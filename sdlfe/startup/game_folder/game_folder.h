#pragma once
// This copy's game folder: which folder holds the game's files (the old
// game's data in "install", the movies in "video"), and, once at every start,
// bringing the files there: the folder is marked, the files and movies move in
// from the settings folder or from an earlier game folder of ours, the new
// place is saved in kv3.cfg, and what the moves left behind is cleared. Every
// step gives a line for the log; none stops the start.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sdlfe/startup/game_folder/left_behind.h"
#include "tolvek/gamefolder/move_game_files.h"
#include "tolvek/gamefolder/program_place.h"

namespace sdlfe {

// The names a game folder may hold besides the program's own files.
const std::vector<std::string>& game_folder_own_names();

// The system facts the decision reads; an empty member takes the system's.
struct GameFolderSeams {
    std::function<std::string()> base_path;  // default: SDL's base folder of the program
    std::function<int()> install_kind;       // default: sdlfe::install_kind
};
// Puts test seams in place; an empty record puts the system's back.
void set_game_folder_seams(GameFolderSeams seams);

// The game folder of the program at `program` (empty: the running program's
// folder). A folder the program has not been moved to yet is no folder.
tolvek::ProgramPlace game_folder_of_program(const std::string& program);

// Where an install of the game files goes when the user names none: the game
// folder's "install", else the settings folder's, else empty.
std::string default_game_files_folder(const std::string& settings_folder, const std::string& program);

// Lexically normal forms equal element by element.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// What the settle did.
struct GameFolderSettle {
    std::string folder;                    // the game folder in use; empty: none
    std::string install;                   // the new install path saved to kv3.cfg; empty: none
    std::vector<std::string> lines;        // the log lines, in order
    std::vector<std::string> left_behind;  // old copies still waiting for removal
};

GameFolderSettle kv3_settle_game_folder(const std::string& settings_folder,
                                        const std::string& configured_install, const std::string& program);

// One move of a folder of game files, refused when the two folders are one or
// one holds the other.
tolvek::GameMoveResult guarded_move(const std::filesystem::path& from, const std::filesystem::path& to,
                                    const tolvek::OwnCopyTest& test, const std::string& configured);

// The log line of one move; a move that left its old folder with something in
// it adds the pair to `pairs`.
std::string move_outcome_line(std::vector<LeftBehindPair>& pairs, const std::filesystem::path& from,
                              const std::filesystem::path& to, const tolvek::GameMoveResult& result);

// The start-up's part: settles the game folder, prints its lines as "kv3: "
// and the line, adopts the new install path into `install` and returns the
// note for the player about copies still left behind.
std::string settle_game_folder_at_start(const std::string& settings_folder, std::string& install);

}  // namespace sdlfe
