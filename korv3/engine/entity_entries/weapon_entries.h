#pragma once
// The weapon, projectile and shot table entries over the scene graph, the
// effect runner, the sound module, the decal module and the vehicle records.
// install_asset_trace below fills them; each is a
// thin adapter. A null node, record or name answers null, 0 or does nothing,
// without a report.
//
// What the entries take as untyped pointers: a node is a qcls::Node, a
// vehicle or an owner a VehicleRecord, a part a MechPart, an animation a
// qeff::AnimEntry, a sound a qsnd::Playable and a playing sound a
// qsnd::InstanceHead.

#include <cstdint>

#include "korv3/engine/entities/query_entries.h"

namespace qcls {
struct Node;
struct DiHit;
}  // namespace qcls

namespace korv3 {

struct Shot;
struct WeaponDefinition;

// Projectile table entries beyond the plain node forwarders and the queries.
void fill_projectile_entries();
// Shot table entries but the sphere query.
void fill_shot_entries();
// Weapon table entries that install_asset_trace owns.
void fill_weapon_entries();
// What the asset trace fills after the shot table, in this order: the mech
// HUD's weapon-group selection, the weapon table's second group (mode value,
// torso, lock, part and node entries), a node's owner and vehicle in the mech
// part table, and the command state, trigger flags and weapon groups' update
// of the vehicle frame table. The clearing takes the mech tables' entries; the
// unwiring zeroes the weapon table whole.
void fill_mech_entries();
void clear_mech_entries();

// A node's block word lives in its spare pointer: null for none, the shot
// mark's own address for a shot's node, else the hit-callback block.
void* shot_mark_word();

// The skin texture type that the next texture map goes to (the projectile
// table's set_impact_type stores it). 0 at start.
std::int32_t& skin_write_type();
// Set once the mech skins' damage entries are registered; until then the
// shot table's damage notice reports nothing.
bool& skin_maps_set();


// The rotation (pitch, yaw, roll in radians) that turns the up axis onto the
// unit normal.
void orientation_from_normal(const float* normal, float* out);


// The world matrix (three axes, then the place) of an object node, rebuilt
// from its ancestors first when marked stale; null for a null node, a node of
// another class or one outside a world tree. The pointer stays valid with the
// node, and its rows follow the node as it moves.
const float* node_world_matrix(qcls::Node* node);
// The world position of an entity's scene node (the place row of that
// matrix), for a mech or a live registered vehicle; null for anything else.
const float* entity_world_matrix(void* entity);
// The scene node of a mech or of a live registered vehicle; null for
// anything else.
qcls::Node* entity_object_node(void* entity);

// The hit function that the mech build attaches to every mech's node, with
// the mech as the block's owner: hands the mech, the weapon, the hit's
// location pair and the damage to mech_take_hit. The weapon table's
// designated-target entry recognises a mech's node by it.
std::int32_t mech_hit_callback(void* mech, WeaponDefinition* weapon, qcls::DiHit* hit, float damage);

// Fills the weapon, projectile, shot and mech entries that the game carries
// out, the scene's node and query entries among them, keeping the report
// function (query_entries.h).
void install_asset_trace(AssetTraceReport report);
// The unwiring: zeroes the weapon and projectile tables whole and the shot
// table, and clears the mech entries.
void uninstall_asset_trace();

}  // namespace korv3
