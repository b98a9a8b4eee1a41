#pragma once
// The one way the mod system deletes a folder it made: only while the folder
// still carries the marker file the game wrote into it, never following a
// link out of it, and with one short reason for every refusal. Beside it the
// link test that the mod system applies before it reads, copies or deletes
// the player's files.

#include <filesystem>
#include <string>
#include <string_view>

namespace korv3 {

// True when the path itself, not followed, is a symbolic link (on Windows
// also a junction or any other reparse point). False for everything else,
// a missing path included.
bool is_link(std::string_view path);
bool is_link(const std::filesystem::path& path);
inline bool is_link(const std::string& path) {
    return is_link(std::string_view(path));
}
inline bool is_link(const char* path) {
    return is_link(std::string_view(path ? path : ""));
}

// True for exactly one plain file or folder name: not empty, not "." or
// "..", and no "/", "\" or NUL byte.
bool is_plain_name(std::string_view name);

// True when the path is no link and its own status says regular file.
bool is_plain_file(const std::filesystem::path& path);

// Deletes the folder and all it holds; links are deleted as links, never
// followed. True when the folder is gone; else `reason` (when given and still
// empty) says "could not remove " and the first entry that would not go.
bool remove_tree(const std::filesystem::path& folder, std::string* reason = nullptr);

// Deletes `folder` only when it is a real folder (no link) holding `marker`
// as a plain file. On refusal `reason` (emptied first) says why.
bool remove_marked_folder(std::string_view folder, const char* marker, std::string* reason = nullptr);

// Deletes root/kind/name, kind "campaigns" or "mods", only when it holds the
// marker; a campaign's folder must moreover hold no folders but "pilots" and
// "configs".
bool remove_game_folder(std::string_view root, const char* kind, std::string_view name, const char* marker,
                        std::string* reason = nullptr);

}  // namespace korv3
