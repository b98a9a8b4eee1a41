#pragma once
// A mod's JSON form of one of the game's binary files, found by the mod JSON
// lookup: for the game path qbd/w1/draxel.qbd, the first mounted mod (in mount
// order) that holds qbd/w1/draxel/metadata.json (a JSON folder),
// qbd/w1/draxel.zip (a JSON zip, its documents at its root) or qbd/w1/draxel.qbd
// itself decides. The folder is taken before the zip, the zip before the file;
// a mod holding the file itself leaves the file to the mounts.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "upgrades/json/draxel_json.h"

namespace korv3 {

// Builds the binary file from a JSON folder's or zip's documents.
using JsonBuild =
    std::function<bool(const qcls::JsonFileReader& read, std::vector<std::uint8_t>* out, std::string* error)>;

// How a JSON zip's documents are found. first_that_reads: the first entry, in
// stored order, whose name equals the asked one without regard to ASCII case
// and that reads. lower_case_index: each entry under its name in small
// letters, a later entry taking the name from an earlier one; a zip without
// metadata.json at its root is refused with "no metadata.json in it".
enum class ZipForm { first_that_reads, lower_case_index };

// 1: built from a mod's JSON form (`*out` holds the file); -1: a JSON form was
// found but does not build (`*error` says why); 0: no JSON form applies.
// `*source` is set, for 1 and -1, to the JSON folder's path (ending in its
// separator) or the zip's path. `skip`, when given, passes over the mods for
// which it answers true.
int mod_json_lookup(const char* path, const std::function<bool(int mod)>& skip, const JsonBuild& build,
                    std::vector<std::uint8_t>* out, std::string* source, std::string* error,
                    ZipForm zip_form = ZipForm::first_that_reads);

// The world file's lookup, in the form of the world reader's slot: the file's
// bytes and the folder's or zip's path.
int draxel_from_mods(const char* path, std::string* out, std::string* source, std::string* error);

// Fills the world reader's slot with draxel_from_mods.
void install_draxel_from_mods();

}  // namespace korv3
