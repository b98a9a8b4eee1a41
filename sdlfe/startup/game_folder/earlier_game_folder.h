#pragma once
// Earlier game folders of this game: a folder the game's files lived in
// before they moved to this copy's game folder. Removing one happens at start
// without asking, so the rules are strict: only a real folder (no link) that
// is not the current game folder, carries this game's mark and holds no
// program of any platform counts; and from it only the marker, empty
// sub-folders and the folder itself once empty are ever removed.
//
// folder_holds guards every move and every clearing of a copy left behind
// from working on two folders that are one, or of which one holds the other.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sdlfe {

// The path made weakly canonical (else absolute), lexically normal, and
// without a trailing separator unless it is a root.
std::filesystem::path comparable_path(const std::filesystem::path& path);

// True when the folder `a` is `b` or holds it at any depth: by identity when
// `a` exists (b and each existing folder above it compared with a), else by
// the comparable forms compared element by element, ASCII letters folded.
bool folder_holds(const std::filesystem::path& a, const std::filesystem::path& b);

// True when the entry's name is a program's: ".exe", ".app", ".appimage"
// (any letter case), a name of five or more letters that begins "unins", or
// exactly "kv3launcher", "kv3vr", "kv3" or "kv1" (letter case folded).
bool is_program_like(std::string_view name);

// The folder is a real folder, not the current game folder, whose marker holds
// the line "game=kv3" (one CR before the line end dropped) and which holds no
// program-like entry. Every error answers false.
bool is_earlier_game_folder(const std::filesystem::path& folder, const std::string& game_folder);

// Removes the marker, the empty real sub-folders and then the folder; appends
// exactly one line to `lines` saying what came of it. The caller asks
// is_earlier_game_folder first.
void remove_earlier_game_folder(const std::filesystem::path& folder, std::vector<std::string>& lines);

// A path as the lines show it.
std::string folder_text(const std::filesystem::path& path);

}  // namespace sdlfe
