#pragma once
// The mods hash and what the mount leaves for the rest of the run.
//
// The mods hash condenses what a list of mods changes in play into one 64-bit
// number: their new mechs' and weapons' rows and the content of every file
// that changes play. Presentation (music, movies, textures, sounds, texts)
// and the player's own kinds of file do not count, so a mod that only changes
// presentation leaves it at 0, which means that no mods count. Saved games
// and network peers compare these values, so the hash's starting value and
// byte layout never change.
//
// The records are filled once on the main thread at start-up and only read
// afterwards; nothing locks.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korv3 {

struct MountedMods {
    std::uint64_t hash = 0;          // all mounted mods, without the game's folder; 0 when nothing counts
    std::vector<std::string> names;  // labels of the mods whose own hash is not 0, mounting order, once
    std::uint64_t game_hash = 0;     // all mounted mods against the game's own files
    std::vector<std::string> game_names;     // labels of the mods whose own game hash is not 0, once
    std::vector<std::uint64_t> game_hashes;  // the game hash of each game_names entry
};

// Asks what one counted mod file changes in the game's own copy: its full
// path, its path inside the mod, the game's folder and the file's whole bytes
// as the hash read them (null when it could not read them; the reader may
// take them only as the content of a true answer, unchanged: the plain form
// folds them from there); true with the part's name and content when it
// changes something there.
using ModPartReader = std::function<bool(const std::string& full_path, const std::string& relative,
                                         const std::string& game_folder, std::string* bytes,
                                         std::string& name, std::string& content)>;

// The mods hash of the mods `keys` (folder names under <write_folder>/mods,
// byte for byte; a repeated key counts once). Without a game folder the
// counted files' paths and bytes count; with one, the parts that the part
// reader (by default the effective changes against the game) says they change.
std::uint64_t mods_hash(std::string_view write_folder, const std::vector<std::string>& keys,
                        const std::optional<std::string>& game_folder = std::nullopt);
std::uint64_t mods_hash(std::string_view write_folder, const std::vector<std::string>& keys,
                        const std::optional<std::string>& game_folder, const ModPartReader& parts);

class ModsScan;

// Fills the process-wide record for the mods about to be mounted, from the
// mods folder as `scan` found it (the mount that follows takes the same scan).
void record_mounted_mods(const ModsScan& scan, const std::vector<std::string>& keys,
                         const std::string& game_folder);
void record_mounted_mods(const ModsScan& scan, const std::vector<std::string>& keys,
                         const std::string& game_folder, const ModPartReader& parts);

// The process-wide record; empty until record_mounted_mods.
MountedMods& mounted_mods();

// The Instant Action worlds the mounted mods add, as (world folder, shown
// name) in the order accepted, repeats kept.
std::vector<std::pair<std::string, std::string>>& ia_mod_worlds();

// A mod's key to the notes on what the mount left out of it, in order.
std::map<std::string, std::vector<std::string>>& mount_notes();
void add_mount_note(const std::string& key, const std::string& line);

}  // namespace korv3
