#pragma once
// Number files: the player's own files (pilots, chassis configurations,
// loadouts) store mechs and weapons by index, and a mod's index depends on
// which mods are enabled. Beside each such file a text file, its name with
// ".rows" added, names the mod mechs and weapons whose numbers the file holds,
// so that reading maps each stored mod index to today's index by key, and a
// file that uses a mod no longer enabled is refused with one sentence.
//
// Writing:  mod_refs_begin(); write, noting every stored index; mod_refs_end(name).
// Reading:  mod_numbers_begin(name); read, mapping every stored index;
//           mod_numbers_end() -> whether the file may be used.
// Both nest (a file written or read while another is). Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace korv3 {

void mod_refs_begin();
void mod_refs_note_mech(std::int32_t index);
void mod_refs_note_weapon(std::int32_t index);
// Ends the recording and writes the number file (or removes it when nothing
// was noted). False, with a line in the log, when it cannot be written.
bool mod_refs_end(const std::string& name);

// The reading state.
struct ModNumbers {
    bool active = false;
    bool opened = false;
    bool used = false;
    std::string path;
    std::string bad_line;
    std::map<std::int32_t, std::pair<std::string, std::int32_t>> mech_map;
    std::map<std::int32_t, std::pair<std::string, std::int32_t>> weapon_map;
    std::string problem;
    // The number file exists but could not be read.
    bool unreadable = false;
};

void mod_numbers_begin(const std::string& name);
std::int32_t map_mech_index(std::int32_t stored);
std::int32_t map_weapon_index(std::int32_t stored);
bool mod_numbers_end();
// The state of the reading in progress (for tests and the mod reports).
const ModNumbers& mod_numbers();

// Moves the number file along when its file gets a new name.
void move_number_file(const std::string& old_name, const std::string& new_name);

// The number file of a file: its name with ".rows", placed by the write rule.
std::string number_file_path(const std::string& name);

// Parses a number file's text into `state` (maps, bad line); made public for
// the fuzz target.
void read_number_text(std::string_view text, ModNumbers& state);

}  // namespace korv3
