#pragma once
// The motion of a non-mech vehicle, one game step at a time: speed and turn
// rate from its throttle and steering, heading and position, the ground under
// its support points (BASIC sits level at its mode height, TRACK tilts with the
// ground and falls off ledges), the sweep of its collision points against the
// world with the bounce off walls, ceilings and other vehicles, its motion
// effect and its track scroll. The world and the scene are reached through the
// current VehBasicHooks (`test_points` for the ground, `test_point_list` for
// the sweep), with the result records below.
//
// Main thread only.

#include <cstdint>

#include "korv3/veh_basic/veh_basic.h"
#include "korv3/veh_basic/vehicle_controls.h"

namespace korv3 {

// ---- The ground query: one downward line a support point.
inline constexpr std::int32_t kProbeHits = 32;
inline constexpr float kProbeLength = 500.0f;
struct ProbeHit {
    float normal[3] = {0, 1, 0};
    float point[3] = {0, 0, 0};
    float height = 0;
    void* object = nullptr;
    std::uint8_t water = 0;  // the object is water
};
struct ProbeResult {
    std::int32_t count = 0;
    ProbeHit hits[kProbeHits];
};
// What `test_points` (points as x, y, z triples, count, length, results)
// fills: one result a point, cleared before the query.
struct ProbeResults {
    ProbeResult points[kSupportPoints];
};

// ---- The sweep query: segments from each point's previous to its current
// world position.
inline constexpr std::int32_t kSweepHits = 15;
struct SweepSegment {
    float start[3] = {0, 0, 0};
    float end[3] = {0, 0, 0};
};
// What `test_point_list` (segments, count, results) fills.
struct SweepResults {
    std::int32_t count = 0;
    SweepHit hits[kSweepHits];
};

// The ground class of an object of kind 5 in the sweep.
inline constexpr std::int32_t kKind5 = 5;

// e^-x from the engine's table (0 beyond 5).
float falloff(float x);

void turn_update(VehicleControls* controls, float dt);
void speed_update(VehicleControls* controls, float dt);
// The whole step of the vehicle's mode (TRACK, BASIC; other modes do not move
// here), then its orientation and velocity copies.
void vehicle_motion_step(BasicVehicle* vehicle);
void vehicle_step_basic(BasicVehicle* vehicle);
void vehicle_step_track(BasicVehicle* vehicle);
void vehicle_ground_basic(BasicVehicle* vehicle);
// The ground probe: false when a TRACK point found nothing below it. `dy`
// raises the points for BASIC; `heights` gets each point's ground.
bool ground_probe(BasicVehicle* vehicle, bool track, float dy, float margin, float* heights,
                  float* ground_speeds);
// After a successful probe; false when the attitude was kept as it was.
bool vehicle_attitude_track(BasicVehicle* vehicle, const float* heights, const float* ground_speeds);
void vehicle_collision_step(BasicVehicle* vehicle);
void collision_sweep(BasicVehicle* vehicle);
void vehicle_bounce(BasicVehicle* vehicle, HitEntry* entry);
void motion_effect_update(BasicVehicle* vehicle, float throttle);
// The per-step update of an ordinary vehicle.
void vehicle_update(BasicVehicle* vehicle, float dt);

// Puts the matrix into the vehicle from its controls' angles and its position;
// heading_dir, forward follow.
void vehicle_matrix_from_angles(BasicVehicle* vehicle);
// A local point through a 4x3 matrix.
void matrix_point(const float* m, const float* local, float* out);

// A point set that the mech module moves with a record.
struct ContactPoints {
    std::int32_t count = 0;
    float local[16][3] = {};
    float world[16][3] = {};
    float previous[16][3] = {};
};
void contact_points_to_world(ContactPoints* points, const float* matrix);

}  // namespace korv3
