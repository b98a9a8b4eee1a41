#pragma once
// The path lane a brain steers along: a band around the line from the last
// node reached to the next, with a carrot that runs ahead on it.
//
// This is the least of the lane that the brain itself moves each frame (the
// carrot and the lateral offset); the lane's own steering is not built yet,
// so its update does nothing.

#include "korv3/ai/ai_target.h"

namespace korv3::ai {

class Lane {
public:
    // The lane's steering for the vehicle, once a frame.
    void update(EntityHandle /*self*/) {}

    // The lateral offset in use and the one it eases toward.
    float lateral_reference = 0.0f;
    float lateral_wanted = 0.0f;
    // How far along the lane the carrot is, how fast it moves, and where it
    // stops.
    float carrot = 0.0f;
    float speed = 0.0f;
    float end = 0.0f;
    float tolerance = 20.0f;
    float throttle_alignment = 0.70710677f;
};

}  // namespace korv3::ai
