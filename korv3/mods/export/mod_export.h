#pragma once
// Writing one mod folder out as a single zip for another player: the mod's
// own files under one top folder in byte order, archives kept as changed
// entries laid whole over the player's copy, a generated mod.txt when the mod
// has none, and last a checksums file that the add verifies.

#include <cstdint>
#include <string>

#include "korv3/mods/mod_add_done.h"
#include "korv3/mods/mod_info.h"

namespace korv3 {

struct ModExportResult {
    bool ok = false;            // the zip was written and moved into place
    std::int32_t files = 0;     // the mod's own files in the zip
    std::int32_t left_out = 0;  // names the folder check set aside
    std::int32_t errors = -1;   // the check's refusing problems; -1 when it did not run
    std::int32_t warnings = 0;  // the check's warnings
    std::int32_t archives_made_whole = 0;
    bool mod_txt_added = false;
    std::string message;  // the sentence for the player
};

// `install_folder` may be empty; `check` runs the mod check for the sentence.
// The MODS screen's EXPORT passes the chosen mod's folder, the picked zip path,
// the install folder the game was started with, and true.
ModExportResult mod_export(const std::string& mod_folder, const std::string& zip_path,
                           const std::string& install_folder, bool check);
// The same against the limits of the add that will take the zip (the one
// above passes the add's own).
ModExportResult mod_export(const std::string& mod_folder, const std::string& zip_path,
                           const std::string& install_folder, bool check, const AddLimits& limits);

// The file name EXPORT proposes: the mod's name (its folder name when it has
// none), a blank and its version when it has one, made safe, then ".zip".
std::string export_zip_name(const ModInfo& mod);

}  // namespace korv3

#include <cstdio>
#include <functional>
#include <vector>

#include "tolvek/digest/sha256.h"

namespace korv3 {

// The export's data source for an open file: reads it through `buffer` in
// pieces, adds each piece to `digest`, hands it to `write` (false when it
// took fewer bytes); true only when all went out, the stream read cleanly and
// exactly `announced` bytes came, so a file that grew or shrank since its size
// was read fails.
bool stream_announced(std::FILE* in, std::uint64_t announced, std::vector<std::uint8_t>& buffer,
                      tolvek::Sha256& digest,
                      const std::function<bool(const std::uint8_t*, std::size_t)>& write);

}  // namespace korv3
