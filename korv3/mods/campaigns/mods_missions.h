#pragma once
// The missions the MODS screen offers: a mod's own (from its mounted campaign
// files, else from the mission archives in its worlds' folders) and the
// game's own, found in the world folders of the install. Computed afresh at
// each call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv3/mods/mod_info.h"

namespace korv3 {

struct ModsMission {
    std::string world;        // a world's folder name
    std::int32_t number = 0;  // its archive readerm<number>.qbd
};

// The mission number a world folder's entry name gives: "readerm", a whole
// number (blanks and a sign before it allowed), then, after optional blanks,
// exactly ".qbd" up to the next blank; the number above 0. None otherwise.
std::optional<std::int32_t> mission_archive_number(std::string_view name);

// The mod's own missions: those of its mounted campaign files (file order,
// each once), else each world= folder's archives in ascending order.
std::vector<ModsMission> mod_missions(const ModInfo& mod);
// mod_missions, then the install's nine built-in worlds' missions, world by
// world, each in ascending order, leaving out those the list already holds
// (world compared ignoring ASCII case).
std::vector<ModsMission> mod_and_game_missions(const ModInfo& mod, const std::string& install);

}  // namespace korv3
