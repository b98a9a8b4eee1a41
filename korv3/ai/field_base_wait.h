#pragma once
// A vehicle sent to the mobile field base for repair stalls when something
// stands on the base's dock point. Its repair state counts how long it has
// stood still; after 5 seconds with the blocker near the point the player is
// told once, by the lancemate's name. Only with the small-fixes switch on.
// Main thread only.

#include <cstdint>
#include <string>

#include "korv3/ai_records/ai_target.h"

namespace korv3::ai {

class FieldBaseWait {
public:
    // One step of the repair state: the vehicle, its display name (or none),
    // its position, the dock point (or none) and the step's seconds.
    void check(EntityHandle vehicle, const char* name, const float* position, const float* dock_point,
               float dt);

    // Seconds counted while standing still; 0 while no count runs.
    float waited = 0;
    float last_position[3] = {0, 0, 0};
    std::uint8_t told = 0;
};

// The name a lancemate goes by in messages: the name when given and not
// empty, else the raw name made readable (underscores to spaces, each word's
// first lower-case letter raised), else "Lancemate".
std::string lancemate_name(const char* name, const char* raw_name);

}  // namespace korv3::ai
