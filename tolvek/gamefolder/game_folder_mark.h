#pragma once
// The game folder mark "virirod-game-folder.txt": a game's folder holds one
// game's program and game files and nothing else of the user's, and the mark
// names that game by its catalog key. Here are the one reading rule of the
// mark, the rules that decide whether a folder may become a game's folder,
// and the small tests they rest on. Messages quote the folder text exactly as
// the caller gave it.

#include <string>
#include <string_view>
#include <vector>

namespace tolvek {

inline constexpr std::string_view kGameFolderMark = "virirod-game-folder.txt";
inline constexpr std::string_view kGamesListFile = "virirod-games.txt";
inline constexpr std::string_view kGameFolderComment =
    "# A game's folder, made by a rebuild's launcher or the game's setup: its program and its game files.\n";
inline constexpr std::string_view kGamesListText =
    "# A rebuild's games. Each folder is one game it installed.\n";
inline constexpr std::string_view kOutsideCodePage = "(a name outside this program's code page)";

// The mark's two lines for the game.
std::string game_folder_mark_text(std::string_view key);

// The reading rule over a mark's bytes: "game=", the key and "\n" one after
// the other anywhere in them (so CR LF lines, and a longer key, never match).
bool mark_names_game(std::string_view bytes, std::string_view key);

// True when the folder's mark is a regular file that names the game.
bool read_game_folder_mark(const std::string& folder, std::string_view key);

// The game the folder's mark names: the rest of its first line (CR dropped)
// that begins with "game="; empty when there is no readable mark or no such line.
std::string game_folder_mark_game(const std::string& folder);

// Claims the existing folder the game's program runs from; refuses roots, the
// user's home with its Desktop, Documents and Downloads, another game's folder
// and a folder holding files that are not the game's. `error` (may be null)
// takes the sentence on failure; `program` empty means the running program.
bool make_game_folder(const std::string& folder, std::string_view key,
                      const std::vector<std::string>& own_names, std::string* error,
                      const std::string& program = std::string());

// The name of the folder's entry that holds the program (its ".app" bundle, or
// the program file itself); empty when the program does not lie directly in it.
std::string program_entry(const std::string& folder, const std::string& program, const std::string& hint);

// The first entry of the folder that is neither the program entry, a kit file
// nor one of the own names; empty when there is none, or when listing failed
// (`unreadable`, may be null, then set).
std::string first_foreign_entry(const std::string& folder, const std::string& entry,
                                const std::vector<std::string>& own_names, bool* unreadable);

// The folder above `path` when it holds a mark (of any game) as a regular
// file, else `fallback`.
std::string marked_game_folder(const std::string& path, const std::string& fallback);

}  // namespace tolvek
