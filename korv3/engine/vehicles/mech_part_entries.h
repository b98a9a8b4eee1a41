#pragma once
// The mech body's table entries that the engine wiring carries out with the
// scene graph, the effect runner, the sound module and the vehicle records:
// the kill-credit filter, the named effects and the end of a watched effect,
// the part's node matrix and its refresh, the vehicle's body position, the
// part list and the aim point, a leg's wake under the loaded world, the stop
// of a vehicle's weapons, the mech's step at a destroyed torso, the part
// tree builder's node calls, placement and part binding, and the
// mech model's, node matrix's and mech animations' node calls, with the
// mech model's jump-jet effect and the remote mech's step; the torso's
// free-look limits (the cockpit camera mode's look limits); the body parts'
// matrix push and read and their release calls (stopping an effect,
// renaming, one node flag bit, owner tags, the skin's return); and the
// detail switch's player target, node search and switch-off.
// wire_game fills them and clears them again.
//
// A null vehicle, part, node, name or animation answers null, 0 or does
// nothing. Main thread only.

#include <cstdint>

namespace korv3 {

struct VehicleRecord;

// Fills (true) or clears (false) the entries below in the mech part, part
// node, part tree, part transform, part release and detail tables, and the
// node calls of the mech model, node matrix and mech animation tables.
void fill_mech_part_entries(bool fill);

// Whether an object is a live mission entity (a turret of the turret module,
// which lies above the engine): the turret module's wiring sets the test
// while an engine is wired. Empty, no object is one.
using MissionEntityTest = bool (*)(const void* object);
MissionEntityTest& mission_entity_test();

// The kill-credit filter: null for kind 72 or 80 when the vehicle is a live
// registered vehicle, for kind 64 or 80 when it is a mission entity, and for
// kind 72 otherwise; the vehicle in every other case.
void* kill_counts(void* vehicle, std::int32_t kind);

// A record that tracks up to four running effect animations: the first two
// always, the third and fourth while it is active and in state 1.
struct EffectOwner {
    void* tracked[4] = {nullptr, nullptr, nullptr, nullptr};
    std::uint8_t active = 0;
    std::int32_t state = 0;
};

// The owner-release rule, run when a watched animation ends: the owner drops
// the animation (its first or second tracked animation; else, while active
// in state 1, its third or fourth). Answers whether the owner has no running
// counterpart: false only when the owner is active in state 1 and the
// animation was found among its third and fourth. True for a null owner.
bool owner_release(EffectOwner* owner, const void* animation);

// The vehicle's position copied into out: the mech motion table's vehicle
// position when set and answering, else the position its motion record
// keeps; zero for a null vehicle. Where the entries place a vehicle's sounds
// and effects.
void vehicle_position(VehicleRecord* vehicle, float* out);

// vehicle_position copied into one static point whose address is answered
// (the next call overwrites it).
const float* body_position(VehicleRecord* vehicle);

}  // namespace korv3
