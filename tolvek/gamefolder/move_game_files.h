#pragma once
// Moving the game files to another folder: by one rename when it can, else by
// a copy that is checked file by file (size and SHA-256), journalled by a
// marker so that a move cut off half-way is cleared or completed at the next
// call, and put in place before the old copy goes. The game is never left
// without a whole copy.

#include <functional>
#include <string>

namespace tolvek {

inline constexpr const char* kMovePartMarker = "tolvek-move-part.txt";
inline constexpr const char* kMoveFillMarker = "tolvek-move-fill.txt";

struct GameMoveResult {
    bool moved = false;  // the files are in place now (or an earlier move's old copy went)
    std::string text;    // what happened, for the user
};

// Answers true when the folder is this game's own copy, which may be moved and
// deleted.
using OwnCopyTest = std::function<bool(const std::string& folder)>;

// Moves the game files from `from` to `to` (texts quoted as given in every
// sentence). `in_use`, when not empty, is the folder the game reads from now;
// the old copy must be that folder.
GameMoveResult move_game_files(const std::string& from, const std::string& to, const OwnCopyTest& own_copy,
                               const std::string& in_use);

}  // namespace tolvek
