#pragma once
// The vehicle, mech simulation and mech HUD entries that the engine wiring
// carries out with its own functions (game kind, controls, pilot voices, the
// chassis's canned effects, handles, team masks, positions). wire_game fills them and clears them again.

#include <cstdint>

namespace korv3 {

struct VehicleRecord;

// Fills (true) or clears (false) the entries below in their tables.
void fill_vehicle_entries(bool fill);

// The entries themselves, for the tables and the tests.
float controls_throttle(VehicleRecord* vehicle);
void* pilot_voice(VehicleRecord* vehicle, std::int32_t row);
void* pilot_voice_at(VehicleRecord* vehicle, std::int32_t row, void* pose, std::int32_t d);
void stop_playing(void* playing);
std::uint32_t node_owner_handle(void* node);
std::uint32_t own_mask_of(std::uint32_t handle);
bool mech_position(std::uint32_t handle, float* out);

}  // namespace korv3
