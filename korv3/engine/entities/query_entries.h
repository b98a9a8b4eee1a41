#pragma once
// The weapon, projectile and shot table entries that the game carries out:
// thin forwarders to the scene graph, and the intersection entries. Each
// intersection entry runs its query into a static result record of its own
// and copies into the caller's record only what the query found, so that a
// caller's record is never written past its 32 hits. A null node or object
// answers 0 or null and does nothing, without a report.

#include <cstdint>

#include "draxel/qclass/cls_di.h"

namespace korv3 {

struct GroundRecord;

// The world the mission loaded; the queries run in it. Null between missions.
qcls::Node*& loaded_world();

// A mission's mech under the world node (when it has no parent yet and a
// world is loaded), where the shots' and the weapons' queries find it.
void attach_to_world(qcls::Node* node);

// The queries behind the entries; the database's by default, a fake in tests.
struct DiQueries {
    int (*segment)(qcls::Node*, const float*, const float*, qcls::DiResults*) = &qcls::di_segment;
    int (*segment_ranked)(qcls::Node*, const float*, const float*,
                          qcls::DiResults*) = &qcls::di_segment_nearest;
    int (*ground)(qcls::Node*, const float*, qcls::DiResults*) = &qcls::di_point_highest;
    int (*sphere)(qcls::Node*, const float*, float, const char*, std::int32_t, std::int32_t,
                  qcls::DiResults*) = &qcls::di_proximity;
};
DiQueries& di_queries();

// The two count bytes, then the first n hits: n is the larger count, at most 32.
void copy_hits(const qcls::DiResults& from, qcls::DiResults* to);

// Projectile table slots 58 to 60 and shot table slot 14.
std::int32_t segment_all_hits(const float* from, const float* to, qcls::DiResults* out);
std::int32_t segment_nearest_hit(const float* from, const float* to, qcls::DiResults* out);
std::int32_t ground_below(const float* point, GroundRecord* out);
std::int32_t sphere_query(void* node, const float* centre, float radius, qcls::DiResults* out);

// The first node of the subtree, depth first, whose name begins with the
// prefix; the root for an empty prefix; null for a null root or prefix.
void* find_node_prefix(void* root, const char* prefix);

// Weapon table's node action: keeps one function at a time; every node whose
// action was set through it calls the last function given.
void set_node_action(void* node, void (*action)(void*));

// The report function the asset trace keeps; answers 0 without one.
using AssetTraceReport = std::int64_t (*)(const char* label);
// Reports the label through the kept function; 0 without one.
std::int64_t asset_trace_report(const char* label);
// Keeps the report function (null: none).
void set_asset_trace_report(AssetTraceReport report);
// Fills the weapon, projectile and shot entries of the scene's nodes and
// queries (install_asset_trace, weapon_entries.h, runs it with the rest).
void fill_query_entries();

// Owner kinds of a node: the vehicle itself owns it (0xF000), or one of its
// parts does (the low byte).
inline constexpr std::uint32_t kVehicleOwnerKinds = 0xF000;
inline constexpr std::uint32_t kPartOwnerKinds = 0xFF;
// The record that owns a node by its owner marks: null for a null node; the
// owner for a kind bit of 0x50000; else the owner for kind bits 0xF000, or for
// a low-byte kind the vehicle of the owning part, when that is not null; else
// the owner for a kind bit of 0x7A0000; else null.
void* node_owner(const qcls::Node* node);

}  // namespace korv3
