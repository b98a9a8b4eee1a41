/*
 * Answers the navigation's questions about the scene: which surfaces lie at a point, whether a
 * line is blocked, where standing vehicles are and whether a point is outside. QclsWorld holds no
 * state and looks up the current world on each call, reaching the engine mostly through the
 * replaceable entries of scene_seams. An entry that is null leads to an empty or negative answer
 * instead of a call. The moving-object functions at the end take snapshots of nodes, which can be
 * compared later to notice a change.
 */
#include "korv3/ai/nav_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/update.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/view.h"
#include "korv3/ai/inout.h"

namespace korv3::ai::nav {

namespace {

// The intersection database's queries switch zone culling off: navigation
// must see every surface, not only those of the zones in view.
class ZoneTestsOff {
public:
    // Each instance restores the value it found, so nested use works and an early return cannot
    // leave the tests off.
    ZoneTestsOff() : saved_(qmod::zone_test_state().tests_on) { qmod::zone_test_state().tests_on = 0; }
    ~ZoneTestsOff() { qmod::zone_test_state().tests_on = saved_; }
    ZoneTestsOff(const ZoneTestsOff&) = delete;
    ZoneTestsOff& operator=(const ZoneTestsOff&) = delete;

private:
    std::int32_t saved_;
};

// True for nodes that stand for a mech or a live entity: they neither block a line nor count as
// moving objects. Entity 0 means the node belongs to none. Without entity_model_node no node is
// passed over.
bool passed_over(qcls::Node* node) {
    const SceneSeams& s = scene_seams();
    if (node == nullptr || s.entity_model_node == nullptr) return false;
    const std::uint32_t entity = s.entity_model_node(node);
    if (entity == 0) return false;
    return (s.is_mech != nullptr && s.is_mech(entity)) ||
           (s.is_live_entity != nullptr && s.is_live_entity(entity));
}

class QclsWorld final : public World {
public:
    std::int32_t surfaces_at(float x, float z, Surface* out, std::int32_t max) override {
        qcls::Node* world = qmod::world_env().world;
        const SceneSeams& s = scene_seams();
        if (world == nullptr || max <= 0 || s.di_test_points == nullptr) return 0;
        qcls::DiResults results;
        {
            ZoneTestsOff off;
            float point[3] = {x, 2000.0f, z};
            s.di_test_points(world, point, 1, 2000.0f, &results);
        }
        // count may be larger than the number of hits stored.
        const int hits = std::min<int>(results.count, qcls::kDiMaxHits);
        std::vector<float> heights;
        std::vector<float> waters;
        for (int i = 0; i < hits; ++i) {
            const qcls::DiHit& hit = results.hits[i];
            if (hit.material != nullptr && s.material_number != nullptr &&
                static_cast<std::uint32_t>(s.material_number(hit.material)) == kWaterMaterial) {
                waters.push_back(hit.point[1]);
            } else {
                heights.push_back(hit.point[1]);
            }
        }
        // Highest first is the order the tile code relies on for its headroom test. It also means
        // that when max is reached, the lowest surfaces are the ones left out.
        std::sort(heights.begin(), heights.end(), [](float a, float b) { return a > b; });
        std::int32_t written = 0;
        for (float h : heights) {
            if (written >= max) break;
            // Merges surfaces less than one unit below the last one kept, not the last one seen.
            // Of 10, 9.5 and 8.8 the second is dropped, and 8.8 stays because it is 1.2 below 10.
            if (written > 0 && out[written - 1].height - h < 1.0f) continue;
            out[written].height = h;
            // NaN stands for no water, and any comparison with it is false.
            out[written].water = std::numeric_limits<float>::quiet_NaN();
            ++written;
        }
        for (float w : waters) {
            for (std::int32_t i = 0; i < written; ++i) {
                // Gives the water to the highest surface below it. With floors at 30 and 10, water
                // at 14 goes to the floor at 10. The negated test is also true for NaN, so the
                // first water is accepted, and a higher one replaces a lower: 12 followed by 14
                // leaves 14.
                if (out[i].height < w && !(out[i].water >= w)) {
                    out[i].water = w;
                    break;
                }
            }
        }
        return written;
    }

    bool blocked(const float* from, const float* to) override {
        qcls::Node* world = qmod::world_env().world;
        const SceneSeams& s = scene_seams();
        if (world == nullptr || s.di_test_point_list == nullptr) return false;
        qcls::DiResults results;
        {
            ZoneTestsOff off;
            float points[6] = {from[0], from[1], from[2], to[0], to[1], to[2]};
            s.di_test_point_list(world, points, 2, &results);
        }
        const int hits = std::min<int>(results.count, qcls::kDiMaxHits);
        for (int i = 0; i < hits; ++i) {
            const qcls::DiHit& hit = results.hits[i];
            // Only steep faces block. For a unit normal, 0.5 corresponds to a face 60 degrees from
            // level, so floors, ramps and, through fabs, ceilings are ignored.
            if (std::fabs(hit.normal[1]) >= 0.5f) continue;
            if (passed_over(hit.node)) continue;
            return true;
        }
        return false;
    }

    // Appends to out without clearing it. Only active vehicles that are nearly still count, and
    // one whose bounds cannot be had is left out.
    void obstacles(std::vector<Obstacle>& out) override {
        const SceneSeams& s = scene_seams();
        if (s.vehicle_list == nullptr) return;
        std::vector<std::uint32_t> vehicles;
        s.vehicle_list(vehicles);
        for (std::uint32_t v : vehicles) {
            if (s.vehicle_active == nullptr || !s.vehicle_active(v)) continue;
            float velocity[3] = {0, 0, 0};
            if (s.vehicle_velocity != nullptr) s.vehicle_velocity(v, velocity);
            // Only horizontal speed matters: a velocity of (0.3, 9, 0.3) gives about 0.42 and the
            // vehicle still counts. Without a velocity entry it is taken as standing.
            if (std::sqrt(velocity[0] * velocity[0] + velocity[2] * velocity[2]) > 0.5f) continue;
            qcls::Node* node = s.entity_node != nullptr ? s.entity_node(v) : nullptr;
            if (node == nullptr || s.node_bounds_transformed == nullptr) continue;
            float box[6] = {};
            if (s.node_bounds_transformed(node, box) != 0) continue;
            float position[3] = {0, 0, 0};
            if (s.node_world_position != nullptr) s.node_world_position(node, position);
            // The box holds the minimum x, y, z followed by the maximum x, y, z, so 0, 2, 3 and 5
            // are its ground rectangle.
            out.push_back({box[0], box[2], box[3], box[5], position[1]});
        }
    }

    bool outside(float x, float y, float z) override {
        const float point[3] = {x, y, z};
        float limited[3] = {0, 0, 0};
        // Start and end are the same point, so only the returned verdict is of use and the limited
        // position is discarded.
        return inout_limit(point, point, limited);
    }
};

// Reads the node without a null test, which callers make first. Only the low byte of class_type
// names the class.
bool of_object3d_class(const qcls::Node* node) {
    return (node->class_type & 0xFF) == qcls::kClassObject3d;
}

// The placement, masked flags and bounds a watched object has now; false when
// the node no longer qualifies.
bool scene_moving_state(qcls::Node* node, MovingObject& state, bool& bounds_valid) {
    // Set before any return, so the caller can rely on it. A node may qualify while its bounds
    // fail; the function then returns true and leaves the rectangle in state as it was.
    bounds_valid = false;
    if (node == nullptr || node->class_data == nullptr || !of_object3d_class(node)) return false;
    state.node = node;
    state.class_data = node->class_data;
    std::memcpy(state.placement, &qcls::object3d_data(node)->local, sizeof state.placement);
    // Other flag bits are masked out, so a change in them does not look like a change of the
    // object.
    state.flags = node->flags & 0x14;
    const SceneSeams& s = scene_seams();
    float box[6] = {};
    if (s.node_bounds_transformed != nullptr && s.node_bounds_transformed(node, box) == 0) {
        bounds_valid = true;
        state.min_x = box[0];
        state.min_z = box[2];
        state.max_x = box[3];
        state.max_z = box[5];
    }
    return true;
}

// The scene's objects whose placement can change: object3d nodes with valid
// bounds and a valid tree that stand for no mech or live entity.
void scene_moving_candidates(std::vector<MovingObject>& out) {
    if (qmod::world_env().world == nullptr) return;
    const qcls::NodePool& pool = qcls::node_pool();
    for (std::int32_t p = 0; p < pool.page_count; ++p) {
        if (pool.pages == nullptr || pool.pages[p] == nullptr) continue;
        for (std::int32_t i = 0; i < pool.per_page; ++i) {
            qcls::Node* node = &pool.pages[p][i];
            if (node->class_data == nullptr || !of_object3d_class(node)) continue;
            // Both bits must be set; one alone is not enough.
            if ((node->flags & 0x80100u) != 0x80100u) continue;
            // A node without parents passes only if class_type has a bit of 0xF000 set or a zero
            // low byte.
            if ((node->class_type & 0xFF) != 0 && (node->class_type & 0xF000) == 0 && node->parent_count < 1)
                continue;
            if (passed_over(node)) continue;
            MovingObject m;
            bool bounds = false;
            // Stricter than scene_moving_state alone: a candidate needs valid bounds from the
            // start.
            if (!scene_moving_state(node, m, bounds) || !bounds) continue;
            out.push_back(m);
        }
    }
}

}  // namespace

// Filled once on first use and returned by reference, so entries can be replaced afterwards. The
// entity and vehicle entries are not set here; while they are null, obstacles reports nothing and
// passed_over is false.
SceneSeams& scene_seams() {
    static SceneSeams seams = [] {
        SceneSeams s;
        s.di_test_points = qcls::di_test_points;
        s.di_test_point_list = qcls::di_test_point_list;
        s.material_number = [](const qmod::Material* m) { return m->soil; };
        s.node_bounds_transformed = qcls::node_bounds_transformed;
        s.node_world_position = qcls::node_world_position;
        s.moving_candidates = scene_moving_candidates;
        s.moving_state = scene_moving_state;
        return s;
    }();
    return seams;
}

World& scene_world() {
    // Never destroyed: stores made at exit may still point at it.
    static QclsWorld* world = new QclsWorld();
    return *world;
}

}  // namespace korv3::ai::nav
