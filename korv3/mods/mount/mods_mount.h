#pragma once
// Mounting the ticked mods: every usable mod laid over the game's files in
// order (the first ticked wins), with the worlds, Instant Action worlds,
// campaigns, mechs, weapons and salvage keys of its mod.txt; then what can be
// judged only once every mod is in, and the merged archives. Every mod, item
// and file gives a report line; every item left out also gives a note under
// the mod's key (mount_notes).
//
// Run once, on the main thread, at start-up; what it fills is only read
// afterwards.

#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

// One ia_world line of a mounted mod, judged after the last mod.
struct IaWorldClaim {
    std::string mod;         // the mod's key, as ticked
    std::string world;       // the world's folder name, as written
    std::string shown_name;  // the name the line gives, or the world's folder name
};

class ModsScan;

// Mounts the mods `keys` (folder names under <write_folder>/mods as `scan`
// found them, first the highest precedence) over `game_folders` (searched in
// order; the start-up passes the write folder's patch12 folder and the
// install) and returns the report lines, without line ends, in the order
// made. Throws nothing.
std::vector<std::string> mods_mount(const ModsScan& scan, const std::vector<std::string>& keys,
                                    const std::vector<std::string>& game_folders);

}  // namespace korv3
