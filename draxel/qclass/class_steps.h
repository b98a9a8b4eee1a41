#pragma once
// The steps of the camera, world, light and sound classes that the generic
// node operations hand over to: one table, one row per class type, filled by
// the modules that define those classes. An empty slot takes the generic step
// named beside it.

#include <cstdint>

#include "draxel/qclass/node.h"

namespace qmath {
struct Matrix43;
}

namespace qcls {

struct ClassSteps {
    // The class's add-child; empty: the generic link.
    int (*add_child)(Node* parent, Node* child) = nullptr;
    // The class's remove-child; empty: the generic unlink.
    int (*remove_child)(Node* parent, Node* child) = nullptr;
    // The class's delete, ending in node_delete_plain; empty: node_delete_plain.
    int (*delete_node)(Node* node) = nullptr;
    // gwNodeSetActive's step for the class; empty: the active flag for 0 and 1.
    int (*set_active)(Node* node, std::uint32_t active) = nullptr;
    // gwNodeUpdate's step for the class; true asks for the bounds to be
    // recomputed even when nothing made them pending. Empty: nothing.
    bool (*update)(Node* node) = nullptr;
    // Multiplies the class's transform onto the matrix stack in a chain build;
    // empty: nothing.
    void (*chain_step)(Node* node, std::int32_t mode) = nullptr;
    // The class's own matrix for bounds, or none; empty: none.
    const qmath::Matrix43* (*own_matrix)(Node* node) = nullptr;
    // _gwListDeleteANode's step for the class (everything attached first);
    // empty: remove every child (a world first lets go of its lights and
    // sounds, then unfiles its cells; a light or sound leaves every parent
    // and is refused while a world holds it), then the class's delete.
    int (*delete_attached)(Node* node) = nullptr;
    // Releases the class data and the arrays it owns; empty: nothing is freed.
    void (*release_data)(Node* node) = nullptr;
    // A world parent's filing of a child whose bounds changed; box is the
    // child's bounds in the world's space. Empty: nothing.
    void (*world_refile)(Node* world, Node* node, const float* box) = nullptr;
};

// The row of a class type; types past 11 share one empty row.
ClassSteps& class_steps(std::uint32_t class_type);

// Called by scene_reset after the pool is emptied (the camera draw hooks and
// the last world file's name live with their own modules).
using SceneResetHook = void (*)();
void set_scene_reset_hook(SceneResetHook hook);
SceneResetHook scene_reset_hook();

}  // namespace qcls
