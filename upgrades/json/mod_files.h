#pragma once
// A mounted mod's game-data files, found loose in the mod's folder or inside a
// zip that stands for a folder of it, and the hook record through which the
// reader reaches the mods.

#include <cstdint>
#include <string>

namespace korv3 {

// Differs from the old game: a mod's file, loose or in its zip, is read whole
// only up to this size, checked before anything is read, so a huge file (or a
// zip entry that claims to be one) cannot take all the memory.
inline constexpr std::uint64_t kMaxModFileBytes = std::uint64_t{256} << 20;

// Looks in the n-th mounted mod folder (counted from 0) for
// folder + base_name + "/" + file_name (such as "qbd/" "reader" "aiv.qrd.json"):
//   - loose: reads it whole into `text`, sets `path` and returns 1; -1 with
//     "cannot be opened" (and `path`) when it does not open;
//   - otherwise in folder + base_name + ".zip": an entry whose name equals
//     `file_name` ignoring ASCII case; 1 with `path` = the zip's path, ":" and
//     the entry's name; -1 with the zip reader's message when the entry does not
//     read, or with "not a zip the game can read" (`path` = the zip's path) when
//     the zip cannot be listed;
//   - 0 when the mod has neither.
// Paths are found through the mod-path rule of the game paths, so only files
// that exist and that a mod may serve are taken.
int read_mod_file_or_zip(int n, const std::string& folder, const std::string& base_name,
                         const std::string& file_name, std::string& text, std::string& path,
                         std::string& message);

// Fills the reader's mod sources (qrdr::ModSources) from the game paths'
// mounted mod folders, their mod-path rule, read_mod_file_or_zip and
// qrdr::reader_from_json.
void install_mod_entry_sources();

}  // namespace korv3
