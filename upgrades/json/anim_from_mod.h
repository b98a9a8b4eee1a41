#pragma once
// A world's effect animations (anim.qbd) from a mounted mod's JSON form: an
// anim folder beside the file's place, or anim.zip there, found by the mod
// JSON lookup and built by qeff::anim_from_json.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qeff {

// 1: `*out` holds the file built from a mod's JSON; -1: a JSON form was found
// and does not build (`*error` says why); 0: no JSON form applies. `*source`
// names the folder (ending in its separator) or the zip for 1 and -1. A mod
// for which `skip` answers true (by its position in the mod list) is not
// looked into; an empty `skip` passes over none.
int anim_from_mod(const char* path, std::vector<std::uint8_t>* out, std::string* source, std::string* error,
                  const std::function<bool(int mod)>& skip);

}  // namespace qeff

namespace korv3 {

// Fills the animation loader's mod slot with anim_from_mod over `skip`.
void install_anim_from_mods(std::function<bool(int mod)> skip);

}  // namespace korv3
