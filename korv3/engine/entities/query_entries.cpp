/*
 * Gives the weapon, projectile and shot tables their functions for walking and changing the scene
 * tree and for asking what a segment, a point or a sphere meets. fill_query_entries does the
 * wiring, and callers then hold nodes as untyped pointers. The four queries share one route: check
 * the inputs, clear a static record, run the query through the pointer in di_queries, then hand
 * over what was found. The world, the query pointers, the records and the node action are
 * process-wide and have no lock here.
 */
#include "korv3/engine/entities/query_entries.h"

#include <algorithm>
#include <cstring>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/weapon/shot_types.h"

namespace korv3 {
namespace {

// Borrowed, not owned: nothing here frees it. While it is null the segment and ground queries find
// nothing, and sphere_query needs a node of its own to start from.
qcls::Node* g_loaded_world = nullptr;
DiQueries g_queries;

// One static record a query: the database writes here, never into the caller's record.
qcls::DiResults g_segment_result;
qcls::DiResults g_ranked_result;
qcls::DiResults g_ground_result;
qcls::DiResults g_sphere_result;

AssetTraceReport g_report = nullptr;
void (*g_node_action)(void*) = nullptr;

// Every node's action goes to the one function last given.
void forward_action(qcls::Node* node) {
    // The check is needed because one shared pointer serves many nodes: clearing the action
    // through one node leaves forward_action installed on the others, which then arrive here with
    // nothing to call.
    if (g_node_action != nullptr) g_node_action(node);
}

// Zeroes the two counts and leaves the hits array as it was, so a reader must go by the counts and
// not by the hits' contents.
void empty_result(qcls::DiResults* out) {
    if (out == nullptr) return;
    out->count = 0;
    out->hit_total = 0;
}

// The cast is unchecked: the pointer must have been a qcls::Node* when it became a void*.
qcls::Node* as_node(void* node) {
    return static_cast<qcls::Node*>(node);
}

// ---- Scene-node forwarders: a null node answers 0 or null and does nothing, unreported.
std::int32_t parent_count(void* node) {
    return node != nullptr ? as_node(node)->parent_count : 0;
}
std::int32_t child_count(void* node) {
    return node != nullptr ? as_node(node)->child_count : 0;
}
void* parent_at(void* node, std::int32_t index) {
    // With a parent_count of 2, indexes 0 and 1 are answered, while -1 and 2 give null instead of
    // a read outside the array.
    if (node == nullptr || index < 0 || index >= as_node(node)->parent_count) return nullptr;
    return as_node(node)->parents[index];
}
void* child_at(void* node, std::int32_t index) {
    if (node == nullptr || index < 0 || index >= as_node(node)->child_count) return nullptr;
    return as_node(node)->children[index];
}
// Goes through parent_at, so a node without parents gives null and slot 0 is not read.
void* first_parent(void* node) {
    return parent_at(node, 0);
}
void* first_child(void* node) {
    return child_at(node, 0);
}
void add_child(void* parent, void* child) {
    if (parent != nullptr && child != nullptr) qcls::node_add_child(as_node(parent), as_node(child));
}
void remove_child(void* parent, void* child) {
    if (parent != nullptr && child != nullptr) qcls::node_remove_child(as_node(parent), as_node(child));
}
void set_node_active(void* node, std::int32_t flag) {
    // The cast keeps any nonzero flag nonzero: -1 arrives as 0xFFFFFFFF.
    if (node != nullptr) gwNodeSetActive(as_node(node), static_cast<std::uint32_t>(flag));
}
void set_node_name(void* node, const char* name) {
    if (node != nullptr && name != nullptr) qcls::node_set_name(as_node(node), name);
}
void set_altitude_surface(void* node, std::int32_t flag) {
    if (node != nullptr) qcls::node_set_altitude_surface(as_node(node), flag);
}
void set_intersect_bbox(void* node, std::int32_t flag) {
    if (node != nullptr) qcls::node_set_intersect_bbox(as_node(node), flag);
}
void set_proximity(void* node, std::int32_t flag) {
    if (node != nullptr) qcls::node_set_proximity(as_node(node), flag);
}
// g_loaded_world is left alone here and in delete_node, so code that deletes the world node must
// also reset loaded_world().
void delete_node_tree(void* node) {
    if (node != nullptr) qcls::node_delete_tree(as_node(node));
}
void delete_node(void* node) {
    if (node != nullptr) qcls::node_delete(as_node(node));
}
void* create_object_node() {
    return qcls::object3d_create();
}
void set_scale(void* node, float x, float y, float z) {
    if (node != nullptr) qcls::object3d_set_scale(as_node(node), x, y, z);
}
void set_rotation(void* node, float x, float y, float z) {
    if (node != nullptr) qcls::object3d_set_rotate(as_node(node), x, y, z);
}
void set_position(void* node, float x, float y, float z) {
    if (node != nullptr) qcls::object3d_set_translate(as_node(node), x, y, z);
}
void rotate_by(void* node, float x, float y, float z) {
    if (node != nullptr) qcls::object3d_rotate(as_node(node), x, y, z);
}
void* find_child_node(void* node, const char* name) {
    return node != nullptr && name != nullptr ? qcls::node_find(as_node(node), name) : nullptr;
}
void set_priority(void* node, std::int32_t priority) {
    // A negative priority turns into a very large unsigned one: -1 becomes 4294967295.
    if (node != nullptr) qcls::node_set_action_priority(as_node(node), static_cast<std::uint32_t>(priority));
}

}  // namespace

// Unlike the forwarders above, this passes a null root or prefix on, and node_find_prefix has to
// answer for both.
void* find_node_prefix(void* root, const char* prefix) {
    return qcls::node_find_prefix(root != nullptr ? as_node(root) : nullptr, prefix);
}

// Returns a reference, so the world is set and cleared by plain assignment to the call's result.
qcls::Node*& loaded_world() {
    return g_loaded_world;
}

void attach_to_world(qcls::Node* node) {
    // Requiring a parent_count of 0 makes a repeated call harmless, since after the first the node
    // has a parent, and leaves a node that already hangs elsewhere where it is.
    if (node != nullptr && node->parent_count == 0 && g_loaded_world != nullptr)
        (void)qcls::node_add_child(g_loaded_world, node);
}

// A pointer replaced through this reference counts from the next query on; a null one makes its
// query report no hits.
DiQueries& di_queries() {
    return g_queries;
}

void copy_hits(const qcls::DiResults& from, qcls::DiResults* to) {
    if (to == nullptr) return;
    to->count = from.count;
    to->hit_total = from.hit_total;
    // A count of 3 with a hit_total of 5 copies 5 hits. A hit_total of 40 copies 32 but is itself
    // handed over as 40, so a reader must cap its own loop. Hits past n keep what the caller had
    // there.
    const int n = std::min<int>(std::max(from.count, from.hit_total), qcls::kDiMaxHits);
    std::copy_n(from.hits, n, to->hits);
}

// Answers 1 with zeroed counts when the query can't run, otherwise the query's own code, so what
// was hit must be read from out. A null out is accepted: the query still runs and its code comes
// back.
std::int32_t segment_all_hits(const float* from, const float* to, qcls::DiResults* out) {
    if (g_loaded_world == nullptr || g_queries.segment == nullptr || from == nullptr || to == nullptr) {
        empty_result(out);
        return 1;
    }
    // Cleared before each run so that hits of the last call can't be copied out as new ones.
    g_segment_result = qcls::DiResults{};
    const int r = g_queries.segment(g_loaded_world, from, to, &g_segment_result);
    copy_hits(g_segment_result, out);
    return r;
}

// Takes the same route as segment_all_hits but with a record of its own, so neither call
// overwrites the other's result.
std::int32_t segment_nearest_hit(const float* from, const float* to, qcls::DiResults* out) {
    if (g_loaded_world == nullptr || g_queries.segment_ranked == nullptr || from == nullptr ||
        to == nullptr) {
        empty_result(out);
        return 1;
    }
    g_ranked_result = qcls::DiResults{};
    const int r = g_queries.segment_ranked(g_loaded_world, from, to, &g_ranked_result);
    copy_hits(g_ranked_result, out);
    return r;
}

// Answers the number found, not the query's code, which is dropped. found is zeroed before the
// checks, so an early return can't leave an old value; hit is written only when found is nonzero
// and is otherwise stale.
std::int32_t ground_below(const float* point, GroundRecord* out) {
    if (out == nullptr) return 0;
    out->found = 0;
    if (g_loaded_world == nullptr || g_queries.ground == nullptr || point == nullptr) return 0;
    g_ground_result = qcls::DiResults{};
    g_queries.ground(g_loaded_world, point, &g_ground_result);
    out->found = g_ground_result.count;
    if (out->found != 0) out->hit = g_ground_result.hits[0];
    return out->found;
}

std::int32_t sphere_query(void* node, const float* centre, float radius, qcls::DiResults* out) {
    // A given node limits the search to what the query reaches from it, and works even with no
    // world loaded.
    qcls::Node* from = node != nullptr ? static_cast<qcls::Node*>(node) : g_loaded_world;
    if (from == nullptr || g_queries.sphere == nullptr || centre == nullptr) {
        empty_result(out);
        return 1;
    }
    g_sphere_result = qcls::DiResults{};
    // Squared distances on: the splash damage falls off with them.
    const int r = g_queries.sphere(from, centre, radius, nullptr, 1, 0, &g_sphere_result);
    copy_hits(g_sphere_result, out);
    return r;
}

void set_node_action(void* node, void (*action)(void*)) {
    if (node == nullptr) return;
    // Stored before the node is looked at further, and shared: a null action takes the callback
    // off this node and also silences each node set earlier.
    g_node_action = action;
    qcls::node_set_action_callback(static_cast<qcls::Node*>(node),
                                   action != nullptr ? &forward_action : nullptr);
}

std::int64_t asset_trace_report(const char* label) {
    return g_report != nullptr ? g_report(label) : 0;
}

void set_asset_trace_report(AssetTraceReport report) {
    g_report = report;
}

// Writes the same pointers each time, so running it again changes nothing unless an entry was
// replaced in between. Table fields not named here keep their values.
void fill_query_entries() {
    WeaponCalls& w = weapon_callbacks();
    w.find_child_node = &find_child_node;
    w.find_node_prefix = &find_node_prefix;
    w.set_priority = &set_priority;
    w.set_action = &set_node_action;
    w.delete_node = &delete_node;
    ProjectileCallbacks& p = projectile_callbacks();
    p.parent_count = &parent_count;
    p.first_parent = &first_parent;
    p.child_count = &child_count;
    p.first_child = &first_child;
    p.add_child = &add_child;
    p.remove_child = &remove_child;
    p.parent_at = &parent_at;
    p.child_at = &child_at;
    p.set_node_active = &set_node_active;
    p.set_node_name = &set_node_name;
    p.set_altitude_surface = &set_altitude_surface;
    p.set_intersect_bbox = &set_intersect_bbox;
    p.set_proximity = &set_proximity;
    p.delete_node_tree = &delete_node_tree;
    p.delete_node = &delete_node;
    p.create_object_node = &create_object_node;
    p.set_scale = &set_scale;
    p.set_rotation = &set_rotation;
    p.set_position = &set_position;
    p.rotate_by = &rotate_by;
    p.segment_all_hits = &segment_all_hits;
    p.segment_nearest_hit = &segment_nearest_hit;
    p.ground_below = &ground_below;
    shot_callbacks().sphere_query = &sphere_query;
}

// The order of the tests decides what the owner pointer is taken for, so they can't be swapped
// freely.
void* node_owner(const qcls::Node* node) {
    if (node == nullptr) return nullptr;
    const std::uint32_t kinds = node->owner_bits;
    // Either bit, 0x10000 or 0x40000, is enough, and the owner is returned even when it is null.
    if ((kinds & 0x50000U) != 0) return node->owner;
    void* record = nullptr;
    // Tested before the part kinds: with bits 0x1001 the owner is taken as the vehicle itself and
    // is not read as a MechPart.
    if ((kinds & kVehicleOwnerKinds) != 0) {
        record = node->owner;
    } else if ((kinds & kPartOwnerKinds) != 0 && node->owner != nullptr) {
        // The low-byte bits are the only sign that the owner is a MechPart; set on a node with
        // another owner, they would make this read a foreign object.
        record = static_cast<MechPart*>(node->owner)->vehicle;
    }
    if (record != nullptr) return record;
    // Also reached when a part has no vehicle: bits 0x20001 with a null vehicle answer the part
    // itself, while bits 0x00001 answer null.
    return (kinds & 0x7A0000U) != 0 ? node->owner : nullptr;
}

}  // namespace korv3
