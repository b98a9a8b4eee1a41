#pragma once
// The aim preview between a frame's fixed steps and its drawing: the
// player's torso is drawn turned by the share of the next step that has
// already elapsed under the player's twist and pitch inputs, so that the
// view answers the stick before the next step runs. Only the drawing sees
// it: the interpolation's restore puts the torso's true transform back. The
// cockpit view that follows the torso is drawn turned with it.
//
// Main thread only, between korv3::interpolate and korv3::restore_nodes.

namespace korv3 {

struct VehicleRecord;

// The drawn-frame torso preview of `vehicle` by `fraction` (0-1) of a step
// of `step` seconds: true when the drawn torso moved (its twist or pitch
// differs from the last step's), false when nothing was changed (no torso
// or node, inputs that do not twist the torso now, no interpolation in
// force, a fraction below 0).
bool camera_cockpit_frame(VehicleRecord* vehicle, float fraction, float step);

}  // namespace korv3
