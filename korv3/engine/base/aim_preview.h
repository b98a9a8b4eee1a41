#pragma once
// The aim preview between a frame's fixed steps and its drawing: the
// player's torso is drawn turned by the share of the next step that has
// already elapsed under the player's twist and pitch inputs, so that the
// view answers the stick before the next step runs. Only the drawing sees
// it: the interpolation's restore puts the torso's true transform back. The
// cockpit view that follows the torso is drawn turned with it.
//
// When the inputs do not twist the torso (it is aimed, held forward or
// turning the body), the drawing shows it between the twist and pitch of its
// last two steps instead, as the torso notes kept them.
//
// Main thread only, between korv3::interpolate and korv3::restore_nodes.

#include <cstdint>

namespace korv3 {

struct VehicleRecord;

// The player's torso angles at the last two steps: twist and pitch, the
// vehicle they belong to (compared, never followed) and the step count when
// they were last noted.
struct TorsoNotes {
    const VehicleRecord* vehicle = nullptr;
    float previous[2] = {0.0f, 0.0f};
    float current[2] = {0.0f, 0.0f};
    std::uint64_t step = 0;
};

// Notes the torso of `vehicle` (null, or one without a torso, clears the
// kept vehicle) at step count `step`: a step one past the last moves the
// current angles to the previous ones and takes the torso's; the same step
// again changes nothing; another vehicle, or any other step (a reset, a
// missed step), takes the torso's angles for both.
void note_torso(TorsoNotes& notes, const VehicleRecord* vehicle, std::uint64_t step);

// The drawn-frame torso preview of `vehicle` by `fraction` (0-1) of a step
// of `step` seconds: true when the drawn torso moved (its twist or pitch
// differs from the last step's), false when nothing was changed (no torso
// or node, inputs that do not twist the torso now and no notes of this
// vehicle that differ, no interpolation in force, a fraction below 0).
bool camera_cockpit_frame(VehicleRecord* vehicle, float fraction, float step,
                          const TorsoNotes* notes = nullptr);

}  // namespace korv3
