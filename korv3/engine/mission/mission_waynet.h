#pragma once
// The mission's waynets as the engine reaches them through the vehicle unit
// (korv3::vehicle_unit_calls, filled by the vehicle unit's wiring): the
// waynet that the world's preparation builds by the game kind and the
// mission number, and the station markers and station call of the mission
// hooks. Waynets and entities cross as the engine's handles.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "korv3/engine/base/handles.h"

namespace korv3 {

class GameEngine;

// The mission's waynet name by the engine mode: "waynet_%d" in modes 0, 1 and
// 4, "waynet_ia%d" in mode 2, "waynet_mp%d" in mode 3, with the mission
// number; empty for any other mode.
std::string mission_waynet_name(std::int32_t mode, std::int32_t mission);

// Builds the mission's waynet; its handle (0 when none is built) becomes the
// mission state's current waynet and the one its unload releases. Nothing for
// another mode or without an engine; 0 without the vehicle unit's entry.
ObjectHandle load_mission_waynet(GameEngine* engine, std::int32_t mode, std::int32_t mission);

// The field base's station markers along the waynet of the handle; false,
// with nothing done, without an engine or the vehicle unit's entry.
bool mission_place_stations(GameEngine* engine, std::int32_t waynet);

// The station call: nothing for the field base's waynet, the entity's arrival
// check on a known waynet; false, with nothing done, for any other handle,
// without an engine or without the vehicle unit's entry.
bool mission_station_call(GameEngine* engine, std::int32_t waynet, std::int32_t entity);

}  // namespace korv3
