/*
 * Passes the list position straight to korv3::anim_defs and returns its answer unchanged.
 */
#include "sdlfe/startup/program/anim_mods.h"

#include "korv3/mods/check/anim_defs.h"

namespace sdlfe {

bool mod_adds_anim_defs(int mod) { return korv3::anim_defs::mod_is_defs_only(mod); }

}  // namespace sdlfe
