#pragma once
// What the contact update asks the game about entities and tells it: the old
// vehicle questions by their offsets, an entity's target block, sides,
// equipment, positions, activity, targets, the player's and the view's
// vehicles. The default instance reports the old routine of each operation or
// gives a neutral answer; the entity module installs the game's implementation
// while an engine is wired. The operations are listed once, in
// sensor_hooks.def.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "draxel/qgame/hook_form.h"
#include "korv3/ai_records/ai_target.h"

namespace korv3::ai {

// The 16-byte argument record of a vehicle question; the sensors pass zeros.
struct QueryArgs {
    std::uint32_t words[4] = {0, 0, 0, 0};
};

// The old vehicle questions, by their offset in the old vehicle's table.
inline constexpr std::uint32_t kQueryPose = 0x1c;
inline constexpr std::uint32_t kQueryContactKey = 0x24;
inline constexpr std::uint32_t kQuerySideEntity = 0x28;
inline constexpr std::uint32_t kQueryVehicleOf = 0x2c;
inline constexpr std::uint32_t kQueryMobileOf = 0x40;
inline constexpr std::uint32_t kQueryMechOf = 0x50;
inline constexpr std::uint32_t kQueryBrainOfControls = 0x54;
inline constexpr std::uint32_t kQueryShutDownMode = 0xa0;
inline constexpr std::uint32_t kQuerySensorHidden = 0xb4;
inline constexpr std::uint32_t kQueryContactsCleared = 0xc8;
inline constexpr std::uint32_t kQueryAlive = 0xcc;
inline constexpr std::uint32_t kQueryAwake = 0xd0;
inline constexpr std::uint32_t kQueryEngineSoundOf = 0xec;
inline constexpr std::uint32_t kQueryControlsOf = 0x140;

// The name the default vehicle question reports for an offset: a multiple of
// 4 from 0x1c to 0x140 indexes a table of 74 names, most of them "vt+?";
// any other offset is "vt+?".
const char* vehicle_query_name(std::uint32_t offset);

class SensorHooks : public qgame::Unported {
public:
    constexpr SensorHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/ai/sensor_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

protected:
    SensorHooks(const SensorHooks&) = default;
    SensorHooks& operator=(const SensorHooks&) = default;
};

// Null puts the default instance back.
void set_sensor_hooks(SensorHooks* hooks);
// Never null.
SensorHooks* sensor_hooks();

}  // namespace korv3::ai
