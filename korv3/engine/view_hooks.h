#pragma once
// The view installer: while a facade is alive the camera reaches it through
// the camera-changed call (the facade mirrors the camera's mode and target
// into the old globals after every mode request), and the mech and controls
// modules ask the camera through their call-table entries: the look of the
// current mode, the jump-jet option, the camera's own vehicle, the kind of
// the current mode, and the centring of a followed mech's torso when it
// falls. The engine wiring installs them with a facade and removes them
// when it unwires.
//
// Main thread only.

#include <cstdint>

namespace korv3 {

class GameEngine;
struct VehicleRecord;

// With an engine: sets the calls and entries; with null: clears them.
void install_view_hooks(GameEngine* engine);
// The engine the view calls are installed for; null when none.
GameEngine* view_hooks_engine();

// The mech table's fall entry: the followed vehicle's torso is centred.
void camera_leave_centred(VehicleRecord* vehicle);
// The look word of the current camera mode; 0 without one.
std::int32_t camera_look();
// The "KV2JJets" game option as a truth value.
bool options_bit7();
// The kind of the current camera mode; -1 without a camera control or mode.
std::int32_t current_camera_kind();

}  // namespace korv3
