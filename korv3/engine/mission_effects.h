#pragma once
// The effect module's and the decal client's tables that the mission hooks
// fill while a mission's world loads: the effect animations' definition and
// event callbacks, the effects reader's failure line, the views the animation
// conditions ask about, and the decal client's geometry over the geometry
// module's patch clipping, its run-time polygons and the world's area cells.
// Each fill with false empties what it filled. Main thread only.

namespace korv3 {

// The effects reader's failure callback: "kv3: Failed to read %s" on standard
// error, nothing while no engine is wired or the wired one runs quietly.
void effects_read_failed(const char* path);

// The animation definitions' callbacks (node tree copy, new puffer, static
// sound, effect index), their hit callbacks (weapons' and collisions' damage,
// the freezing weapons) and the animation events' callbacks (sounds, ground
// query, the reporting old routines, weapon detonation, the text line).
void fill_anim_callbacks(bool fill);

// The fog-state and first-person answers of the animations' If conditions.
void fill_anim_view_queries(bool fill);

// The decal client's geometry entries, and its crater-animation hook, which
// plays an effect animation with no object at the crater's centre.
void fill_decal_geometry(bool fill);

}  // namespace korv3
