/*
 * Builds a waynet name from mode and mission number, has the vehicle unit load it, and notes the
 * handle in the mission state. The two station functions turn handles back into objects and pass
 * them to the same unit. Its entries are looked up anew on each call, and a missing one is
 * tolerated.
 */
#include "korv3/engine/mission/mission_waynet.h"

#include <cstdio>

#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"

namespace korv3 {

// Mode 2 with mission 5 gives "waynet_ia5"; modes 0, 1 and 4 share one numbering.
std::string mission_waynet_name(std::int32_t mode, std::int32_t mission) {
    const char* format = nullptr;
    switch (mode) {
        case 0:
        case 1:
        case 4:
            format = "waynet_%d";
            break;
        case 2:
            format = "waynet_ia%d";
            break;
        case 3:
            format = "waynet_mp%d";
            break;
        default:
            return {};
    }
    // The longest result, "waynet_ia-2147483648", takes 21 bytes with its terminator, so 32 are
    // enough.
    char name[32];
    std::snprintf(name, sizeof name, format, static_cast<int>(mission));
    return name;
}

ObjectHandle load_mission_waynet(GameEngine* engine, std::int32_t mode, std::int32_t mission) {
    const std::string name = mission_waynet_name(mode, mission);
    // Leaves the mission state untouched, whereas a missing loader or a failed load further down
    // overwrites both of its words with no handle.
    if (engine == nullptr || name.empty()) return kNoHandle;
    const auto load = vehicle_unit_calls().load_waynet;
    Waynet* waynet = load != nullptr ? load(name.c_str()) : nullptr;
    const ObjectHandle handle = waynet != nullptr ? engine->handle_for(waynet) : kNoHandle;
    MissionState& state = mission_state();
    state.waynet = static_cast<std::int32_t>(handle);
    state.waynet_to_release = static_cast<std::int32_t>(handle);
    return handle;
}

bool mission_place_stations(GameEngine* engine, std::int32_t waynet) {
    const auto place = vehicle_unit_calls().place_stations;
    // The result says whether the entry was called; the entry's own answer is dropped.
    if (engine == nullptr || place == nullptr) return false;
    (void)place(engine->object_for_handle<Waynet>(static_cast<ObjectHandle>(waynet)));
    return true;
}

bool mission_station_call(GameEngine* engine, std::int32_t waynet, std::int32_t entity) {
    const auto call = vehicle_unit_calls().station_call;
    if (engine == nullptr || call == nullptr) return false;
    // Here the entry's own answer is returned, so false can also come from the call itself.
    return call(engine->object_for_handle<Waynet>(static_cast<ObjectHandle>(waynet)),
                engine->object_for_handle<VehicleRecord>(static_cast<ObjectHandle>(entity)));
}

}  // namespace korv3
