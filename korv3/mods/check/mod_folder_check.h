#pragma once
// A mod folder sorted into the mod's own files and the names set aside (the
// game's bookkeeping files, the player's own files, backups and half-written
// files, the litter systems leave in folders), or refused with one sentence;
// and the check of a mod's checksums file, which an exported mod carries.

#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

struct ModFolderFiles {
    std::vector<std::string> files;     // the mod's own files, relative with "/"
    std::vector<std::string> left_out;  // names set aside; a folder ends in "/"
    std::string problem;                // empty when accepted, else the refusal
};

// Walks the folder once; it is only read. Accepted lists are sorted in byte order.
ModFolderFiles mod_folder_check(const std::string& mod_folder);

// True when the last part of the path, lower-cased, is "desktop.ini",
// ".ds_store" or "thumbs.db", or begins with "._" (a last part of fewer than
// two characters never is).
bool is_system_clutter_file(std::string_view path);

// Verifies the folder against its "kv3-checksums.txt" (found at its top in
// any letter case) and removes that file after a clean check. Empty when the
// folder passes or holds no such file; else the sentence that says what is
// wrong, the folder left as it was. `had_checksums` says whether there was one.
std::string mod_checksums_check(const std::string& folder, bool& had_checksums);

}  // namespace korv3
