#pragma once
// The mod report (the mod check's findings told by the description, with the
// notes the last mount made about the mod), the left-out file an added mod
// carries, and the report files INFO saves in the marked "mod-reports" folder.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korv3/mods/check/mod_check.h"

namespace korv3 {

// The report of the mod in `mod_folder`, checked against `game_folder` (may be
// empty); `key` (may be empty) names its mount notes. `errors` and
// `warnings`, when given, receive the check's counts of errors and warnings.
std::vector<std::string> mod_report(std::string_view mod_folder, std::string_view game_folder,
                                    std::string_view key, std::int32_t* errors = nullptr,
                                    std::int32_t* warnings = nullptr);

// Writes kv3-mod-left-out.txt into the mod's folder; true when every line was
// written.
bool write_left_out_file(std::string_view mod_folder, const std::vector<ModWarning>& warnings);

// <write folder>/mod-reports, with "/" for every "\".
std::string mod_reports_folder(std::string_view write_folder);

// Saves the lines as <key>.txt in the report folder, making the folder and its
// marker when it is not there. False with a sentence in `error` when the key
// cannot name a file or the folder is not the game's.
bool write_mod_report(std::string_view write_folder, std::string_view key,
                      const std::vector<std::string>& lines, std::string* path = nullptr,
                      std::string* error = nullptr);

}  // namespace korv3
