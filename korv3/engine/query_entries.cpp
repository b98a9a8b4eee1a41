/*
 * Answers segment, ground and sphere queries by running replaceable query functions against the
 * loaded world, and offers them to the weapon code through callback tables. To find hits,
 * di_queries() must hold the functions and loaded_world() a world, unless a sphere query names its
 * own node. Each query clears its own static record, lets the function fill it, then copies the
 * result to the caller.
 */
#include "korv3/engine/query_entries.h"

#include <algorithm>
#include <cstring>

#include "draxel/qclass/tree.h"
#include "korv3/engine/call_tables.h"
#include "korv3/weapon/shot_types.h"

namespace korv3 {
namespace {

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
    if (g_node_action != nullptr) g_node_action(node);
}

void empty_result(qcls::DiResults* out) {
    if (out == nullptr) return;
    out->count = 0;
    out->hit_total = 0;
}

}  // namespace

qcls::Node*& loaded_world() {
    return g_loaded_world;
}

DiQueries& di_queries() {
    return g_queries;
}

// Copies enough entries to cover the larger of the two counts, capped at kDiMaxHits: with count 2
// and hit_total 5, five entries go over if the cap allows. The counts themselves are passed on
// uncapped, and later entries in the caller's record keep their old contents.
void copy_hits(const qcls::DiResults& from, qcls::DiResults* to) {
    if (to == nullptr) return;
    to->count = from.count;
    to->hit_total = from.hit_total;
    const int n = std::min<int>(std::max(from.count, from.hit_total), qcls::kDiMaxHits);
    std::copy_n(from.hits, n, to->hits);
}

std::int32_t segment_all_hits(const float* from, const float* to, qcls::DiResults* out) {
    // Without a world, query function or end point the caller gets an empty record and the return
    // value 1.
    if (g_loaded_world == nullptr || g_queries.segment == nullptr || from == nullptr || to == nullptr) {
        empty_result(out);
        return 1;
    }
    g_segment_result = qcls::DiResults{};
    const int r = g_queries.segment(g_loaded_world, from, to, &g_segment_result);
    copy_hits(g_segment_result, out);
    return r;
}

std::int32_t segment_nearest_hit(const float* from, const float* to, qcls::DiResults* out) {
    if (g_loaded_world == nullptr || g_queries.segment_ranked == nullptr || from == nullptr || to == nullptr) {
        empty_result(out);
        return 1;
    }
    g_ranked_result = qcls::DiResults{};
    const int r = g_queries.segment_ranked(g_loaded_world, from, to, &g_ranked_result);
    copy_hits(g_ranked_result, out);
    return r;
}

std::int32_t ground_below(const float* point, GroundProbe* out) {
    if (out == nullptr) return 0;
    // Cleared before the checks so an early return still reports no ground; out->hit is written
    // only when something is found.
    out->found = 0;
    if (g_loaded_world == nullptr || g_queries.ground == nullptr || point == nullptr) return 0;
    g_ground_result = qcls::DiResults{};
    g_queries.ground(g_loaded_world, point, &g_ground_result);
    out->found = g_ground_result.count;
    if (out->found != 0) out->hit = g_ground_result.hits[0];
    return out->found;
}

std::int32_t sphere_query(void* node, const float* centre, float radius, qcls::DiResults* out) {
    // A given node is searched even when no world is loaded.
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
    g_node_action = action;
    qcls::node_set_action_callback(static_cast<qcls::Node*>(node), action != nullptr ? &forward_action : nullptr);
}

void install_asset_trace(AssetTraceReport report) {
    g_report = report;
    weapon_callbacks().set_action = &set_node_action;
    ProjectileCallbacks& p = projectile_callbacks();
    p.segment_all_hits = &segment_all_hits;
    p.segment_nearest_hit = &segment_nearest_hit;
    p.ground_below = &ground_below;
    shot_callbacks().sphere_query = &sphere_query;
}

void uninstall_asset_trace() {
    g_report = nullptr;
    // Whole tables return to their defaults, including entries install_asset_trace did not set;
    // the world and query functions stay.
    weapon_callbacks() = WeaponCalls{};
    projectile_callbacks() = ProjectileCallbacks{};
    shot_callbacks() = ShotCallbacks{};
}

}  // namespace korv3
