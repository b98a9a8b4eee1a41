#pragma once
// The files of one mod's folder as the mount sees them: every regular file at
// any depth (a link to a file counts, a folder reached through a link is not
// entered), by its path relative to the folder; and the mod's own
// description and bookkeeping files, which are no game data.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "korv3/mods/mod_info.h"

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
// with what was found so far. Where the game's lookups hold the lists of
// every folder walked, the walk takes those (what they do not see is told in
// draxel/qpaths/mounts.h) and looks only at the links.
ModFileList list_mod_files(std::string_view mod_folder);

// The mods folder of one write folder as scanned once (scan_mods), with each
// mod's files listed the first time they are asked for and kept: the start-up's
// record of the mounted mods and their mount then look at each folder once.
// What changes on disk after the scan or a listing is not seen by it.
class ModsScan {
public:
    explicit ModsScan(std::string_view write_folder);

    const std::string& write_folder() const { return write_folder_; }
    const std::vector<ModInfo>& mods() const { return mods_; }
    // The mod's files (list_mod_files of its path).
    const ModFileList& files(const ModInfo& mod) const;

private:
    std::string write_folder_;
    std::vector<ModInfo> mods_;
    mutable std::map<std::string, ModFileList> lists_;  // by the mod's path
};

// True for the mod's own description and the game's bookkeeping of it:
// "mod.txt" and the bookkeeping files "kv3-mod-added.txt",
// "kv3-mod-staging.txt", "kv3-checksums.txt", "kv3-mod-left-out.txt" and
// "kv3-editor.txt" at the root, and anything under "original/" (letter case
// ignored).
bool is_mod_meta_file(std::string_view path);

}  // namespace korv3
