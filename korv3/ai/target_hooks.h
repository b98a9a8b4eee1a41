#pragma once
// What the target code (team masks, target selection, the mission's scripted
// targets and traps with their damage stages and hit callbacks) asks of the
// game: handles and team masks of objects, the targets and traps files, the
// scene's named nodes, effect animations, hit-callback blocks, valves, node
// owners and the old error report. Each default body reports its operation's
// label and answers 0; the engine wiring installs the working implementation.
// The operations are listed once, in target_hooks.def.

#include <cstdint>

#include "draxel/qgame/hook_form.h"
#include "korv3/ai_records/ai_target.h"

namespace korv3::ai {

class Valve;
struct TargetRecord;

// Hit-callback entries cross as the old program's routine addresses.
inline constexpr std::uint32_t kTargetWeaponsCallback = 0x004D26B0;
inline constexpr std::uint32_t kTargetCollideCallback = 0x004D26D0;
inline constexpr std::uint32_t kAnimCollideCallback = 0x00502DF0;
inline constexpr std::uint32_t kAnimWeaponsCallback = 0x00502E60;

class TargetHooks : public qgame::Unported {
public:
    constexpr TargetHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/ai/target_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};

// Null puts the default instance back.
void set_target_hooks(TargetHooks* hooks);
// Never null.
TargetHooks* target_hooks();

}  // namespace korv3::ai
