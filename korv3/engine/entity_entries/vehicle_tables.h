#pragma once
// The vehicle record, per-frame vehicle step, mech simulation and mech life
// entries that the engine carries out over the scene graph, the handles and
// the records of the mech module: what a body probe hit (a vehicle, a pushed
// object, a surface with a hit handler, an overhead box), the vehicle's
// sensor contacts, moving the vehicle's node, its sound loops, the cockpit's
// cue sounds, the target
// pick's zoom test, the cockpit trees' teardown, the torso's reset, the first
// of the parts and a part's owner tag. wire_game fills them and
// clears them again. Main thread only.

#include <cstdint>

#include "korv3/calls/call_tables.h"

namespace korv3 {

struct VehicleRecord;

// Fills (true) or clears (false) the entries below in their tables.
void fill_vehicle_tables(bool fill);

// A mission target record's flag word and own team mask by its handle; false,
// with nothing written, when no target record has that handle. The entity
// module, which keeps the records, sets it while an engine is wired; empty,
// no handle names a target record.
using TargetFactsLookup = bool (*)(std::uint32_t handle, std::uint32_t* flags, std::uint32_t* own_mask);
TargetFactsLookup& target_facts_lookup();

// Hands the frame step to the mech module's player record, the step and the
// game time to the weapons module's player record and the step to the
// projectile state. The engine calls it at each time step.
void set_frame_step(float step, float game_time);

// The entries themselves, for the tables and the tests.
// The record of a node: its owner when the owner kind has 0x40000; else the
// vehicle that owns it, and without one its owner when the kind has 0x80000.
void* node_vehicle_or_owner(void* node);
// 1 when the node carries a hit block with a handler (through the projectile
// table's hit_block); 0 for a null node or without that entry.
bool has_hit_handler(void* node);
// 1 when the target record of the handle may not be picked at the side (0:
// the reticle, 1: the zoom): its flag word shifted right by 2 and masked with
// side + 1 is 0. 0 when no target record has the handle.
std::int32_t side_clear(std::uint32_t handle, std::int32_t side);
// The press of a planted foot: a hit record of the hit's point, material and
// node goes from the hitter's point, with the strength, to the collide handler
// of the node's hit-callback block. Nothing for a null hit or hitter, a hit
// without a node or a node without such a handler.
void hit_notify(const float* hitter, const HitRecord* hit, float strength);
// The terrain kind of a surface (a material): the kind registered for its
// soil index (0 to 63); 0 for a null surface or an index outside the table.
std::int32_t terrain_kind_of(const void* surface);
// Clears the owner marks (kind and owner) of the node and every node below.
void clear_owner_kinds(void* node);
// Hangs the vehicle's tree that is not shown under its root, clears the
// root's hit callbacks and takes the tree off again; answers the removal.
std::int32_t cockpit_switch(VehicleRecord* vehicle);
// Deletes the vehicle's root tree and both its trees (see the .cpp).
std::int32_t delete_cockpit(VehicleRecord* vehicle);

}  // namespace korv3
