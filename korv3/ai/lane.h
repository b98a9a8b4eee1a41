#pragma once
// The path lane a brain steers along: the straight horizontal segment from
// where the vehicle set off to the node it drives to, with a carrot that runs
// along it toward the node. The vehicle steers at the carrot, is throttled by
// how far it lags behind or beside it, and is held back or pushed aside by
// obstacles ahead.
//
// Coordinates on the lane: along(P) is the distance from the destination
// toward the start, lateral(P) the offset across. The brain eases the lateral
// offset and moves the carrot each frame before calling `update`.

#include "korv3/ai_records/ai_target.h"

namespace korv3::ai {

struct LaneSteer {
    float turn = 0.0f;
    float throttle = 0.0f;
};

class Lane {
public:
    // (Re)starts the lane from `from` to `to` and avoids obstacles once.
    void start(const float from[3], const float to[3], float carrot_speed, EntityHandle self);
    // Refreshes the errors, slides the carrot window toward the vehicle and
    // avoids obstacles while the vehicle is near the lane.
    void update(EntityHandle self);
    void carrot_point(float out[3]) const;
    bool within_tolerance() const;
    void avoid_obstacles(EntityHandle self);
    // Turn and throttle toward the carrot. `errors` are |along_error| and
    // |lateral_error|, `e` their sum; `fallback_turn` is the controls'
    // current turn and `top` the brain's speed, which limits the throttle.
    LaneSteer steer(EntityHandle self, const float position[3], const float heading[3], const float errors[2],
                    float e, float slow, float scale, float along_tolerance, float lateral_tolerance,
                    float fallback_turn, float top) const;

    float along(const float p[3]) const;
    float across(const float p[3]) const;

    float origin[3] = {0.0f, 0.0f, 0.0f};
    // Unit (x, z) from the destination back toward the start.
    float direction[2] = {0.0f, 0.0f};
    float end = 0.0f;
    float length = 0.0f;
    float carrot = 0.0f;
    float lateral = 0.0f;
    float lateral_wanted = 0.0f;
    float speed = 0.0f;
    float along_error = 0.0f;
    float lateral_error = 0.0f;
    float tolerance = 20.0f;
    float throttle_alignment = 0.70710677f;

private:
    float off_lane() const;
};

}  // namespace korv3::ai
