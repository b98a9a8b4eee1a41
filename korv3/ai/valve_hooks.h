#pragma once
// What the valve file and its actions ask of the game: sounds, animations,
// entities by name and their vehicle, mover, controls and brain, destruction,
// power, placement, brain fields, team masks, the mission's end and the clock.
// Each default body reports its operation's label and answers 0; the game's
// wiring installs the working implementation. The operations are listed once,
// in valve_hooks.def.

#include <cstdint>

#include "draxel/qgame/hook_form.h"

namespace korv3::ai {

class ValveHooks : public qgame::Unported {
public:
    constexpr ValveHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/ai/valve_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};

// Null puts the default instance back.
void set_valve_hooks(ValveHooks* hooks);
// Never null.
ValveHooks* valve_hooks();

}  // namespace korv3::ai
