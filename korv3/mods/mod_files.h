#pragma once
// The files of one mod's folder as the mount sees them: every regular file at
// any depth (a link to a file counts, a folder reached through a link is not
// entered), by its path relative to the folder; and the mod's own
// description and bookkeeping files, which are no game data.

#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

struct ModFileList {
    // Relative paths with "/", letter case as on disk, in byte order.
    std::vector<std::string> files;
    // Links among them whose file lies outside the mod's folder, in byte
    // order; they are not in `files`.
    std::vector<std::string> links_out;
    // Every link met, to a file or a folder, in byte order (a link to a
    // folder is not entered, and none of its files is listed).
    std::vector<std::string> links;
};

// Walks the folder; an error while opening it or stepping on ends the walk
// with what was found so far.
ModFileList list_mod_files(std::string_view mod_folder);

// True for the mod's own description and the game's bookkeeping of it:
// "mod.txt" and the bookkeeping files "kv3-mod-added.txt",
// "kv3-mod-staging.txt", "kv3-checksums.txt", "kv3-mod-left-out.txt" and
// "kv3-editor.txt" at the root, and anything under "original/" (letter case
// ignored).
bool is_mod_meta_file(std::string_view path);

}  // namespace korv3
