#pragma once
// Bringing nodes up to date after a change (local matrices, model and child
// bounds, propagation to parents, refiling in a world), composing the chain of
// transforms from a node up to its root on the matrix stack, and the queries
// built on it.

#include <cstdint>
#include <cstring>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"

namespace qmath {
struct Matrix43;
}

namespace qcls {

// The game's callbacks through which queries bring pending updates in first.
// Each slot may be empty.
struct SceneCallbacks {
    void* user = nullptr;
    void (*bring_up_to_date)(void* user, Node* node) = nullptr;
    void (*scene_update)(void* user) = nullptr;
    void (*update_pass)(void* user) = nullptr;
};

SceneCallbacks& scene_callbacks();

inline constexpr int kChainLimit = 64;

namespace detail {
// node_world_position for a node whose kept matrix is not current.
int node_world_position_composed(Node* node, float* out);
}  // namespace detail
// The node's world position. Inline up to the kept matrix: positions are
// asked many times a frame, and a current matrix answers without the stack.
inline int node_world_position(Node* node, float* out) {
    if (node == nullptr) return 1;
    if (object3d_cache_current(node)) {
        std::memcpy(out, object3d_data(node)->cached.m[3], sizeof(float) * 3);
        return 0;
    }
    return detail::node_world_position_composed(node, out);
}
int node_point_to_world(Node* node, float* point);
int node_world_angles(Node* node, float* out);
int node_aim_angles(Node* node, float* point, float* angles);
const float* node_bounds(Node* node);
int node_bbox_corners(Node* node, float* out);
int node_bbox_ground_corners(Node* node, float* out);
int node_bounds_transformed(Node* node, float* box);
int node_bbox_world_box(Node* node, float* out);
int node_model_bbox(Node* node);
int node_child_bbox(Node* node);
int node_bounds_update(Node* node);
// Builds the Euler matrix of rotation, translation and scale into storage on a
// slot of its own.
void matrix_build_into(qmath::Matrix43* storage, const float* rotation, const float* translation,
                       const float* scale);
// The node's own matrix for bounds, or none.
const qmath::Matrix43* node_own_matrix(Node* node);

}  // namespace qcls

int gwNodeUpdate(qcls::Node* node);
int gwNodeBuildNodeToAncestorMatrix(qcls::Node* node, std::int32_t mode);
