#pragma once
// The bridge between a mech's own motions and the gait step: the gait step
// plays `MotionClip`s and compares its speed against the chassis motion
// speeds, while the build gives the record `MechAnim` copies of the chassis's
// motions and a band array in fractions of the throttle. Main thread only.

#include "korv3/mech/mech_motion.h"

namespace korv3 {

struct VehicleRecord;

// Hands the gait step a clip for each gait the record has a motion for (the
// four blends for the step, walk-trot and trot-run gaits, the blend in play
// for the limp, looked up each time it plays).
void bind_gait_clips(VehicleRecord& v);

// Hands the action queue a clip for each of the record's actions 1..8 (the
// chassis's falls, landings, get-ups and collapses; null where the chassis
// has none, so the queue refuses that action).
void bind_action_clips(VehicleRecord& v);

// The gait step's speeds from the record's band array, and its top speed.
void gait_speeds_from_bands(VehicleRecord& v);

}  // namespace korv3
