#pragma once
// The turret code's way into the game: every call of the turret set-up,
// definition reader, builder, aiming and update goes through the current
// hooks, read at each call. Until the game's implementation is put in place
// (when the game's modules are wired) the default object answers every call
// by reporting that the old routine was not carried out.
//
// Main thread only.

#include <cstdint>

#include "draxel/qgame/unported.h"

namespace korv3::tur {

// The operations the turret code calls come with the turret code; each
// default body reports its old routine through `unported` and answers 0.
class TurretHooks : public qgame::Unported {
public:
    constexpr TurretHooks() = default;
};

// The current hooks; never null.
extern TurretHooks* turret_hooks;

// Makes `hooks` current; null puts back the default object.
void set_turret_hooks(TurretHooks* hooks);

// The default object.
TurretHooks* default_turret_hooks();

}  // namespace korv3::tur
