#pragma once
// Save Changes: one edited entry of one of the game's archives (a net file,
// aiv.qrd, weapons.qrd) written into a folder under mods that the editor made
// itself: the campaign copy named by editor_save_name, or else the editor's
// own edits mod. The archive is copied whole from where the game reads it
// (or from the copy written before), the entry put in, the result written
// through ".saving" with the previous copy kept as ".bak", and the folder
// ticked for the campaign played.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

// The result of a save: whether it holds, and its four texts.
struct SaveResult {
    bool ok = false;
    std::string folder;   // the folder under mods written into; empty when none was found
    std::string path;     // the full path of the archive written
    std::string message;  // the sentence of a success
    std::string reason;   // why it failed (callers put "not saved: " before it)
};

// `archive_path` is game-relative as the game opened the archive, with
// backslashes ("qbd\reader.qbd"); `bytes` the entry's whole new content.
// With `add` an entry the archive lacks is appended; without, its absence
// refuses the save. Callers ask editor_save_ready first.
SaveResult editor_save_changes(std::string_view archive_path, std::string_view entry_name,
                               const std::vector<std::uint8_t>& bytes, bool add);

// The edits mod for archives of `source_mod` (empty: the game's own): the
// source itself when the editor made it, else "<name> edits" found or made
// under mods. Empty, with the reason, when no folder can be had.
std::string editor_make_edits_mod(std::string_view write_folder, std::string_view source_mod,
                                  std::string* reason = nullptr);

}  // namespace korv3
