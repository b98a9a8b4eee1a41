#pragma once
// Object3d nodes: the scene's transform nodes. Each change of rotation, scale,
// translation or matrix marks the node's subtree as moved and puts the node on
// the update list, where gwNodeUpdate rebuilds its local matrix. An object3d
// in a single-parent chain caches its node-to-world matrix.

#include <cstdint>

#include "draxel/qclass/node.h"
#include "draxel/qmath/matrix_stack.h"

namespace qcls {

// Object flags.
enum : std::uint32_t {
    kObjChanged = 0x1,
    kObjAlphaUsed = 0x2,
    kObjFogOverride = 0x4,
    kObjNoTransform = 0x8,
    kObjMatrixSet = 0x10,
    kObjCacheStale = 0x20,
};

struct Object3dData {
    std::uint32_t flags;
    float alpha;
    float fog_point[3];
    float fog_amount;
    float rotation[3];
    float scale[3];
    qmath::Matrix43 local;   // the translation is its last row
    qmath::Matrix43 cached;  // node-to-world, stored by the last chain build
};
static_assert(sizeof(Object3dData) == 144);

inline Object3dData* object3d_data(Node* node) {
    return static_cast<Object3dData*>(node->class_data);
}

// Whether the node's class data can be read as an object3d's: a node of that
// class that has its data.
inline bool is_object3d(const Node* node) {
    return node != nullptr && node->class_data != nullptr && node->class_type == kClassObject3d;
}

// Whether the node's cached node-to-world matrix is current: an object3d
// with its data, in a valid tree, whose cache is not marked stale. Inline,
// as the position queries asked many times a frame read it first.
inline bool object3d_cache_current(const Node* node) {
    return node->class_type == kClassObject3d && node->class_data != nullptr && (node->flags & kTreeValid) &&
           (static_cast<const Object3dData*>(node->class_data)->flags & kObjCacheStale) == 0;
}

Node* object3d_create();
int object3d_reset(Node* node);
int object3d_add_child(Node* node, Node* child);
int object3d_remove_child(Node* node, Node* child);
int object3d_set_translate(Node* node, float x, float y, float z);
int object3d_translate(Node* node, float dx, float dy, float dz);
int object3d_get_translate(Node* node, float* x, float* y, float* z);
int object3d_set_rotate(Node* node, float x, float y, float z);
int object3d_rotate(Node* node, float dx, float dy, float dz);
int object3d_get_rotate(Node* node, float* x, float* y, float* z);
int object3d_set_scale(Node* node, float x, float y, float z);
int object3d_get_scale(Node* node, float* x, float* y, float* z);
int object3d_set_matrix(Node* node, const qmath::Matrix43* matrix);
qmath::Matrix43* object3d_matrix(Node* node);
int object3d_set_fog(Node* node, const float* point, float amount);
int object3d_set_flag4(Node* node, int flag);
int object3d_set_flag2(Node* node, int flag);
int object3d_get_flag2(Node* node, int* out);
int object3d_set_alpha(Node* node, float alpha);
int object3d_get_alpha(Node* node, float* out);
void node_mark_moved(Node* node);

}  // namespace qcls
