#pragma once
// The view installer: while a facade is alive the camera holds the program's
// view hooks (the scene, the ground under the camera and its zones, the
// world's fog, the followed vehicle's camera modes and torso, the option
// word the view commands keep) and reaches the facade through the
// camera-changed call (the facade mirrors the camera's mode and target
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

struct CameraMode;
class GameEngine;
struct LocateResults;
struct VehicleRecord;

// What the view hooks reach of the vehicle unit, which lies above the
// engine: the stealth vehicle's overlay switch that leaving the view of any
// vehicle but the remembered one runs (the object, the two words; empty:
// nothing). The vehicle unit fills it while it is wired.
struct ViewCalls {
    void* (*stealth_overlay)(void* object, std::int32_t value, std::int32_t second) = nullptr;
};
ViewCalls& view_calls();

// With an engine: makes the program's view hooks current and sets the calls
// and entries; with null: puts back the camera's default hooks and clears them.
void install_view_hooks(GameEngine* engine);
// The engine the view calls are installed for; null when none.
GameEngine* view_hooks_engine();

// The surfaces the view hooks' last ground query found (each with its height
// and zone list); the ground pick and the zone step read it.
LocateResults& view_ground_record();

// The mech table's fall entry: the followed vehicle's torso is centred and
// the cockpit camera hangs under the cockpit node; its get-up entry lets the
// cockpit camera go again.
void camera_leave_centred(VehicleRecord* vehicle);
void camera_leave(VehicleRecord* vehicle);
// The look word of the current camera mode; 0 without one.
std::int32_t camera_look();
// The "KV2JJets" game option as a truth value.
bool options_bit7();
// The type of the current camera mode: 1 the cockpit's, 0 any other; -1
// without a camera control or mode.
std::int32_t current_camera_kind();
// The mode of that id in the vehicle's own mode list; null when the vehicle
// has no driver part or no list.
CameraMode* vehicle_camera_mode(VehicleRecord* vehicle, std::int32_t id);

}  // namespace korv3
