#pragma once
// The mission module's hook interface: everything the ported mission code
// (loading a world and a mission, the running mission and its end, the
// objectives, the loading screen) asks of the engine and the other modules.
// Each operation stands for one routine of the old program; its default body
// reports that routine's label through slot 1 and answers 0, so the mission
// code runs before its operations are carried out and every call still
// lacking a port is counted by the engine's reporter. The operations and
// their labels are listed once, in mission_hooks.def.

#include <cstdint>

#include "draxel/qgame/hook_form.h"

namespace korv3 {

// The four 32-bit words at the start of a screen record, as the old routine
// copied them.
struct ScreenRecord {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

class MissionHooks : public qgame::Unported {
public:
    constexpr MissionHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/mission/mission_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};

// Makes `hooks` the mission module's current hooks; null puts back the
// module's default instance (an instance of MissionHooks itself).
void set_mission_hooks(MissionHooks* hooks);

// The mission module's current hooks; never null.
MissionHooks* mission_hooks();

}  // namespace korv3
