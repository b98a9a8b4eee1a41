#pragma once
// What the effect animations and the AI net elements that act on mission
// objects ask of the game: an animation's end callback and its data, events
// for entities, valves and inside/outside nets, the player's vehicle, scene
// nodes by name with their translation and rotation, entity positions and
// placing, and the handles that link animations, nodes, owners and valves.
// The default instance reports the old routine of each operation (or answers 0
// without a word, where the old routine did nothing); the AI installs its own
// implementation when an engine is wired. The operations are listed once, in
// anim_owner_hooks.def.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "draxel/qgame/hook_form.h"

namespace korv3::ai {

class AnimOwnerHooks : public qgame::Unported {
public:
    constexpr AnimOwnerHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/ai/anim_owner_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

protected:
    AnimOwnerHooks(const AnimOwnerHooks&) = default;
    AnimOwnerHooks& operator=(const AnimOwnerHooks&) = default;
};

// Null puts the default instance back.
void set_anim_owner_hooks(AnimOwnerHooks* hooks);
// Never null.
AnimOwnerHooks* anim_owner_hooks();

}  // namespace korv3::ai
