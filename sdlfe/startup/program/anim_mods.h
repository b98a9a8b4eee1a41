#pragma once
// Which mounted mods may replace a world's whole animation file with its JSON
// form: not those whose mod.txt says anim=defs, which add their animation
// definitions one by one instead.

namespace sdlfe {

// True for the mod at `mod` in the mount list when its mod.txt holds the key
// anim with the value "defs"; false for any other mod, one without a readable
// mod.txt and a position outside the list.
bool mod_adds_anim_defs(int mod);

}  // namespace sdlfe
