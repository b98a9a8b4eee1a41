#pragma once
// The mod check: reads one mod folder, or an install overlay (game files laid
// over the install, without a mod.txt), the way the game would, and says for
// every line of its mod.txt and every file in it whether the game uses it,
// leaves it out, or uses it with a warning, and why.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qreader/entries.h"

namespace qutl {
struct Archive;
}
namespace qcls {
struct Node;
}

namespace korv3 {

// How the mods code reads mechlib models with the mech library's readers,
// which sit above it. For the check of a mod's mechlib archive (the archive
// open, its head read): `read_model` is true when the model of that entry name
// reads; `close` frees the models read and closes the archive; while
// `read_model` is empty the models are not read and the log says so. For the
// model files beside a mod's animations: `read_encoded` reads mechlib's
// encoded materials and model into an unattached tree bound to those
// materials, or gives null with the reason; while it is empty no model file
// becomes a node.
struct MechlibModelReader {
    bool (*read_model)(qutl::Archive& archive, const char* name) = nullptr;
    void (*close)(qutl::Archive& archive) = nullptr;
    qcls::Node* (*read_encoded)(const std::vector<std::uint8_t>& materials, const std::vector<std::uint8_t>& model,
                                std::string& error) = nullptr;
};
void set_mechlib_model_reader(const MechlibModelReader& reader);
MechlibModelReader mechlib_model_reader();

struct ModWarning {
    std::string file;  // where it applies: a path in the mod, mod.txt, or a key and its value
    qrdr::ReaderDefect defect;
    std::int32_t kind = 2;   // 0 a rule of the check; 1 the old game crashed on it; 2 otherwise
    bool text_only = false;  // made from a warning line that no phase recorded
};

struct ModFindings {
    bool overlay = false;        // no mod.txt: checked as an install overlay
    bool install_known = false;  // the caller named the old game's install
    std::int32_t files = 0;      // files sorted into added and replacing
    std::int32_t replacing = 0;
    std::int32_t added = 0;
    std::int32_t player_files = 0;
    std::int32_t expansion_skipped = 0;
    std::vector<std::string> mechs;
    std::vector<std::string> weapons;
    std::vector<std::string> worlds;
    std::vector<std::string> ia_titles;
    std::vector<std::string> campaigns;
    std::vector<std::string> world_notes;
    std::vector<std::string> replaced_missions;
    std::vector<std::string> replaced_worlds;
    std::vector<std::string> changed_archives;
    std::int32_t changed_entries = 0;
    std::string salvage_text;
    std::vector<std::string> errors;    // without "error: "
    std::vector<std::string> warnings;  // without "warning: "
    std::vector<ModWarning> warning_records;
    std::vector<std::string> mount_notes;  // filled by the mod report, not by the check
    std::vector<std::string> left_out;     // each file left out, once
};

// Checks `folder` (as the caller wrote it) against the old game's install in
// `install` (may be empty). Returns the finding lines, the last one the
// summary. `errors` (required) is set to the number of error lines;
// `findings` may be null. The mounts and the refusal of paths outside the
// game's folders are as before when it returns.
std::vector<std::string> mod_check(std::string_view folder, std::string_view install, std::int32_t* errors,
                                   ModFindings* findings);

// The warnings that adding the mod wrote into its kv3-mod-left-out.txt, in the
// file's order (at most 10000); empty when the file is not there.
std::vector<ModWarning> read_left_out_file(std::string_view mod_folder);

}  // namespace korv3
