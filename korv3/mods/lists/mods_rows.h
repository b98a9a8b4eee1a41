#pragma once
// The rows of the MODS screens' mods list as the list fills them for a
// campaign (which mods are listed in which order, which are on, what each
// shares with the mods that win over it, what stands in the way of turning
// it on), a count with its noun, and a campaign's missions without repeats.
// Everything is read afresh from the folders at each call; nothing is cached.
// The words of the rows and the campaigns list are mod_list_texts.h's.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korv3/mods/campaigns/mods_missions.h"
#include "korv3/mods/lists/mod_list_texts.h"
#include "korv3/mods/mod_info.h"

namespace korv3 {

// One row for each mod of the mods folder: first those named in `on`, in that
// order (a name without a mod gives no row; a name given twice one row), then
// the others in the scan's order. A row is on when `on` names it. Among the
// rows that are on and usable, each overlap with a row above it (the same
// content file, an entry of an archive the row above carries whole or
// changes too, a mech or weapon key, a salvage chance, an animation
// definition, a world whose whole animation file the row above carries) is
// the lower row's, and shares_with names the rows above it shares with; a row
// that is off has no overlaps. Every usable row's needs are what turning it on
// would not make work; unread_anim_files counts the animation files the
// running game does not read.
std::vector<ModListRow> mod_list_info(std::string_view write_folder, const std::vector<std::string>& on);
// The same over mods already scanned.
std::vector<ModListRow> mod_list_info(const std::vector<ModInfo>& scanned,
                                       const std::vector<std::string>& on);

// A mod's animation files as the mods list compares them: its definition
// files as (world, key), the world empty for every world, in walk order; the
// worlds whose whole animation file it carries (anim.qbd, anim.zip or
// anim/metadata.json), ascending, each once.
struct ModAnimFiles {
    std::vector<std::pair<std::string, std::string>> defs;
    std::set<std::string> whole_worlds;
};
ModAnimFiles mod_anim_files(const std::string& folder);

// "1 pilot", "0 pilots", "2 pilots".
std::string count_noun(std::int64_t count, std::string_view singular, std::string_view plural);

// Appends the missions not yet in `list` (the same world, ASCII case ignored,
// and the same number); those appended earlier in the call count as held.
void append_missions(std::vector<ModsMission>& list, const std::vector<ModsMission>& more);
// A copy of the first mod whose folder name equals `folder` byte for byte;
// an empty record when none does.
ModInfo find_mod_info(const std::vector<ModInfo>& mods, std::string_view folder);

}  // namespace korv3
