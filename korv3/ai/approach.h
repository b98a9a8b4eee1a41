#pragma once
// The approach routines the pursuit and repair states share: the direct
// approach that stops at the arrive distance (and backs off inside the near
// distance), the creep, the detour past an obstacle that stops all headway,
// the leader's trail that a follower retraces when the direct way is
// blocked, the corridor test and the lane re-aim. They read the world only
// through the brain hooks. Main thread only.

#include <cstdint>
#include <deque>

#include "korv3/ai_records/ai_target.h"

namespace korv3::ai {

class Brain;

// Sets the controls' turn and throttle toward `goal`: true when arrived
// (within the arrive distance, outside the near one with `backoff`) or when
// the allowed area cut the way.
bool drive_toward(Brain& brain, EntityHandle self, const float position[3], const float goal[3], float& turn,
                  float& throttle, bool backoff);
// Sets the controls' turn and throttle toward a point on the way to the
// target (the detour's): at cruise while facing it (or the allowed area's
// limit point on the way to it), else turning on the spot. The target's
// arrive and near distances are not measured to it.
void drive_through(Brain& brain, EntityHandle self, const float position[3], const float point[3], float& turn,
                   float& throttle);
// Whether nothing blocks the way from `position` toward `goal`, looked along
// at 4 units up for up to 40 units, ending at least 8 short of the goal.
bool way_ahead_clear(const float position[3], const float goal[3]);
// Turns toward `goal` and moves only while facing it.
void creep_toward(Brain& brain, EntityHandle self, const float position[3], const float goal[3], float& turn);
// Eight probes along the way from a to b (but the last `margin` units):
// true when none is blocked.
bool corridor_clear(const float a[3], const float b[3], float margin);
// Restarts the brain's lane toward `goal` keeping its lateral offset and the
// carrot's lag; the carrot value before it is raised to `end`.
float lane_reaim(Brain& brain, EntityHandle self, const float position[3], const float goal[3], float end);

// Whether the navigation routines are used for this vehicle: by the
// navigation switches for its side (the player's side when its record counts
// the player's vehicle among its allies).
bool smart_paths(EntityHandle self);
// Whether `other`'s record counts `self` as an ally; false without a record.
bool counts_as_ally(EntityHandle other, EntityHandle self);

struct Detour {
    // True with a steering point 20 units along the detour direction.
    bool update(const float position[3], const float heading[3], const float goal[3], float range, float dt,
                float out[3]);

    std::uint8_t active = 0;
    std::int32_t side = 0;
    float direction[2] = {0.0f, 0.0f};
    float stall = 0.0f;
    float last_distance = 0.0f;
    float elapsed = 0.0f;
    float recheck = 0.0f;
    float cooldown = 0.0f;
    float last_heading[2] = {0.0f, 0.0f};

private:
    bool search(const float position[3], const float goal[3]);
};

struct TrailPoint {
    float p[3];
};

struct Trail {
    void record(const float leader[3]);
    // True with the trail point to drive to.
    bool follow(const float position[3], const float leader[3], float range, float dt, float out[3]);

    std::deque<TrailPoint> points;
    std::int32_t cursor = -1;
    float recheck = 0.0f;
    std::uint8_t direct_clear = 1;
    float hold_back = 0.0f;
    float progress_time = 0.0f;
    float best = 0.0f;
    float direct_hold = 0.0f;
};

}  // namespace korv3::ai
