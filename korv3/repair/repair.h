#pragma once
// The repair a completed field-base repair gives a mech: structure whole,
// ammunition and armour from the item store of the current pilot's game (the
// armour paid in half tons), coolant, jump fuel and anti-missile ammunition
// refilled, a running leg blend stopped, the player's HUD brought up to date
// and every body part marked for the next network state. One line on the
// standard output tells what became of the armour.
//
// Main thread only.

#include <cstdint>
#include <cstdio>

#include "draxel/qgame/hook_form.h"

namespace korv3 {

class Store;
struct VehicleRecord;

class RepairHooks : public qgame::Unported {
public:
    constexpr RepairHooks() = default;
#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/repair/repair_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};

// The current repair hooks: the process-wide instance with the default
// operations until the HUD wiring installs its links to the HUD (the repair
// sits below the HUD module); null puts the default instance back.
RepairHooks* repair_hooks();
void set_repair_hooks(RepairHooks* hooks);

// The part change mask after a repair: torso, both arms, both legs, head and
// both side torsos.
inline constexpr std::uint32_t kRepairPartMask = 510;

// Always true; `dt` is not used. The log line goes to `out`; `hooks` null
// is the process-wide instance (tests hand in their own).
bool repair_mech(VehicleRecord* mech, float dt, std::FILE* out = stdout, RepairHooks* hooks = nullptr);
void clear_leg_blend(VehicleRecord* mech);

}  // namespace korv3
