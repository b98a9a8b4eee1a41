#pragma once
// The player hooks as the wired engine carries them out: the objects the
// player module makes are known by their handles in five sets (controls with
// their kind, brain records, mechs, vehicles and field bases, units), a field
// read or write of a known object goes to that object and anything else to
// the store of old globals, old memory is taken from the engine's old-address
// counter, and the per-frame action reads the old globals it watches.
//
// Main thread only.

#include <cstdint>

namespace korv3 {

class PlayerHooks;

// The process's wired object (installed by the player module's wiring).
PlayerHooks& wired_player_hooks();

// Empties the five handle sets (the units the object made are freed) and the
// vehicle registries with them: at every wiring and unwiring of an engine and
// at each mission's set-up.
void reset_player_maps();

struct VehicleRecord;
// The vehicles' destroy callback (the mech life table's entry 12), the first
// that applies: the vehicle's controls that go with their holder are deleted;
// else its controls the player hooks made go through the hooks' deletion;
// else a vehicle record no mission list holds (not in the set of mechs) is
// freed. Nothing for null.
void release_vehicle_object(VehicleRecord* vehicle, std::uint32_t, std::uint32_t, std::uint32_t);

}  // namespace korv3
