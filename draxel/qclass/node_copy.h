#pragma once
// Copies of node trees: game objects are built from template trees loaded from
// the world file or a model library. Each copy is a new tree of new nodes with
// the template's settings and transforms and, by default, its own copies of
// the models. Shared nodes are linked into the copy as they are.
//
// Main thread only.

#include <cstdint>

#include "draxel/qclass/node.h"

namespace qcls {

// The module switches of the model copy: 1, 0, 0 at start.
struct NodeCopySwitches {
    std::int32_t copy_models = 1;
    std::int32_t copy_materials = 0;
    std::int32_t only_animated = 0;
};
NodeCopySwitches& node_copy_switches();

// The root of the new tree, or null. What a failed copy made is deleted again.
Node* node_copy(Node* source);
// As node_copy with the switches set for the time of the copy.
Node* node_copy_with(Node* source, std::int32_t copy_models, std::int32_t copy_materials);
Node* node_copy_models_with(Node* source, std::int32_t copy_materials, std::int32_t only_animated);
// 0, or the failing setter's result.
int node_copy_settings(Node* source, Node* copy);
// 0, 1 for a failed model copy, or the model setter's result.
int node_copy_model(Node* source, Node* copy);

}  // namespace qcls
