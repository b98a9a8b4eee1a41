#pragma once
// The world as navigation sees it. The tiles and the path search never look at
// the scene graph; they ask a World four questions: which walkable surfaces lie
// under a point, whether a short segment is walled off, which vehicles stand
// still as obstacles, and whether a point lies outside the mission's allowed
// area. The scene's answer is `scene_world()`; a test world or a flat plane
// can be given to a store instead. Main thread only: the intersection database
// answers into shared buffers.

#include <cstdint>
#include <vector>

namespace qcls {
struct Node;
struct DiResults;
}  // namespace qcls
namespace qmod {
struct Material;
}

namespace korv3::ai::nav {

// One entry of `World::surfaces_at`: the surface's y and the y of a water
// level standing on it (not a number when there is none).
struct Surface {
    float height = 0;
    float water = 0;
};

// A vehicle standing still, as the world lists it.
struct Obstacle {
    float min_x = 0;
    float min_z = 0;
    float max_x = 0;
    float max_z = 0;
    float y = 0;
};

class World {
public:
    virtual ~World() = default;
    // The walkable surfaces under (x, z), highest first, at most `max`;
    // answers how many were written.
    virtual std::int32_t surfaces_at(float x, float z, Surface* out, std::int32_t max) = 0;
    // True when a wall stands on the segment.
    virtual bool blocked(const float* from, const float* to) = 0;
    // Appends the vehicles that stand still now.
    virtual void obstacles(std::vector<Obstacle>& out) = 0;
    // True when the point lies outside the mission's allowed area.
    virtual bool outside(float x, float y, float z) = 0;
};

// A scene object followed for rebuilds: the node, its class data when taken
// (identity check), a copy of the placement its class data holds, its flags
// masked with 0x14 and its transformed bounds.
struct MovingObject {
    qcls::Node* node = nullptr;
    void* class_data = nullptr;
    std::uint8_t placement[48] = {};
    std::uint32_t flags = 0;
    float min_x = 0;
    float min_z = 0;
    float max_x = 0;
    float max_z = 0;
};

// What the scene's world asks of the engine and the vehicle registry. Empty
// entries answer neutrally (no hits, no entity, no vehicles); the engine
// wiring fills the ones it carries.
struct SceneSeams {
    // The intersection database (defaults: qcls's own queries).
    int (*di_test_points)(qcls::Node* world, float* points, std::int32_t count, float ceiling,
                          qcls::DiResults* results) = nullptr;
    void (*di_test_point_list)(qcls::Node* world, float* points, std::int32_t count,
                               qcls::DiResults* results) = nullptr;
    // The number of a hit polygon's material (default: its soil kind).
    std::int32_t (*material_number)(const qmod::Material* material) = nullptr;
    // The entity a scene node stands for (0 none), and what it is.
    std::uint32_t (*entity_model_node)(qcls::Node* node) = nullptr;
    bool (*is_mech)(std::uint32_t entity) = nullptr;
    bool (*is_live_entity)(std::uint32_t entity) = nullptr;
    // The registered vehicles without the stealth layer's vehicle.
    void (*vehicle_list)(std::vector<std::uint32_t>& out) = nullptr;
    bool (*vehicle_active)(std::uint32_t vehicle) = nullptr;
    void (*vehicle_velocity)(std::uint32_t vehicle, float* velocity) = nullptr;
    qcls::Node* (*entity_node)(std::uint32_t vehicle) = nullptr;
    // Transformed bounds (min x, y, z, max x, y, z) and world position; 0 when
    // available (defaults: qcls's own).
    int (*node_bounds_transformed)(qcls::Node* node, float* box) = nullptr;
    int (*node_world_position)(qcls::Node* node, float* out) = nullptr;
    // The scene objects whose placement can change, and whether a watched
    // node still qualifies (then `state` gets its current class data,
    // placement, masked flags and, when available, bounds; `bounds_valid`
    // says which).
    void (*moving_candidates)(std::vector<MovingObject>& out) = nullptr;
    bool (*moving_state)(qcls::Node* node, MovingObject& state, bool& bounds_valid) = nullptr;
};

// The seams in use; the default holds qcls's queries and nothing else.
SceneSeams& scene_seams();
// The scene's world: one instance for the process, never destroyed.
World& scene_world();

// Material number of the polygons that are water levels, not ground.
inline constexpr std::uint32_t kWaterMaterial = 1;

}  // namespace korv3::ai::nav
