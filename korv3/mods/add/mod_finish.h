#pragma once
// Finishing an added mod: the staged copy gets its mod.txt when it has none,
// its archives cut to the entries they change, is checked, loses what the
// game leaves out (listed in kv3-mod-left-out.txt), is marked with
// kv3-mod-added.txt and moved into the mods folder under a free name.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korv3/mods/add/mod_add.h"
#include "korv3/mods/mod_info.h"
#include "korv3/mods/mod_worlds.h"

namespace korv3 {

struct ModFinish {
    bool added = false;
    std::string folder;  // its folder name in the mods folder, when added
    ModInfo info;        // its mod.txt read back after the move, when added
    std::int32_t errors = 0;
    std::vector<std::string> check_lines;
    std::vector<std::string> left_out;  // paths taken out of the copy
    std::int32_t warnings = 0;
    // Archives cut to their changed entries; entries kept in them; archives
    // the same as the game's, taken out; archives kept whole.
    std::array<std::int32_t, 4> archives{};
    std::string words;  // the sentence when not added
};

// The sentences of the two refusals that pass with time (another add may
// free a name; a move may work on a later try).
extern const char kNoFreeModName[];
extern const char kCannotMoveMod[];

// `game` is the running game (1 or 2); `install` the old game's install.
// Drops the staging on every verdict.
ModFinish finish_added_mod(const std::string& write_dir, StagedMod& staged, std::int32_t game,
                           const std::string& install);

// Cuts the mod's whole copies of reader archives down to the entries that
// differ from the install's archive of the same relative path (found ignoring
// case); returns the four counts of ModFinish::archives. Counts only: a copy
// left whole is counted, never logged. All 0 when `install` is empty.
std::array<std::int32_t, 4> keep_changed_entries(const std::string& mod_folder, const std::string& install);

}  // namespace korv3
