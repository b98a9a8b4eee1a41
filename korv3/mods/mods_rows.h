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

#include "korv3/mods/mod_info.h"
#include "korv3/mods/mod_list_texts.h"
#include "korv3/mods/mods_missions.h"

namespace korv3 {

// One row for each mod of the mods folder: first those named in `on`, in that
// order (a name without a mod gives no row; a name given twice one row), then
// the others in the scan's order. A row is on when `on` names it; its shares_with
// are the mods it shares a content file with that the mount takes first (the
// first on wins; a mod that is off loses to every mod that is on), with the
// shared files; its needs are what turning it on would not make work.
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
