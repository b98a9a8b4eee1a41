// The wired facade and the call records that the modules above the engine
// fill while they are wired; wiring.cpp sets and clears them.
#include "korv3/engine/base/wiring.h"

namespace korv3 {
namespace {

GameEngine* g_wired = nullptr;
SensorCalls g_sensor_calls;
MissionEntityCalls g_mission_entity_calls;

}  // namespace

GameEngine* wired_engine() {
    return g_wired;
}

void set_wired_engine(GameEngine* engine) {
    g_wired = engine;
}

SensorCalls& sensor_calls() {
    return g_sensor_calls;
}

MissionEntityCalls& mission_entity_calls() {
    return g_mission_entity_calls;
}

}  // namespace korv3
