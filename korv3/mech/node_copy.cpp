/*
 * Rebuilds a subtree by recursion: each call makes one node, fills it from its source, then copies
 * the children and hangs the results under it. A null result means the node was refused or could
 * not be created, and the parent call simply goes on to the next child. No parent is linked to the
 * topmost copy here, so the caller places it.
 */
#include "korv3/mech/node_copy.h"

#include <cstring>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"

namespace korv3 {

qcls::Node* node_tree_copy(qcls::Node* source, bool keep_owner, bool keep_action) {
    if (source == nullptr || source->class_type != qcls::kClassObject3d || source->class_data == nullptr)
        return nullptr;
    qcls::Node* copy = qcls::object3d_create();
    if (copy == nullptr) return nullptr;
    *qcls::object3d_data(copy) = *qcls::object3d_data(source);
    // Set after the whole-struct assignment above, which would otherwise overwrite it with the
    // source's flags.
    qcls::object3d_data(copy)->flags |= qcls::kObjChanged;
    std::memcpy(copy->name, source->name, sizeof copy->name);
    // The two lowest bits stay those the new node was created with. Source flags 0x17 and a low
    // part of 2 give 0x14 | 2 = 0x16.
    const std::uint32_t low = copy->flags & 3u;
    copy->flags = (source->flags & ~3u) | low;
    std::memcpy(copy->sphere, source->sphere, sizeof copy->sphere);
    std::memcpy(copy->node_bbox, source->node_bbox, sizeof copy->node_bbox);
    std::memcpy(copy->model_bbox, source->model_bbox, sizeof copy->model_bbox);
    std::memcpy(copy->child_bbox, source->child_bbox, sizeof copy->child_bbox);
    if (keep_owner) {
        copy->owner = source->owner;
        copy->owner_bits = source->owner_bits;
    }
    if (keep_action) copy->action = source->action;
    if (source->model != nullptr) qcls::node_set_model(copy, source->model);
    for (std::int32_t i = 0; source->children != nullptr && i < source->child_count; ++i) {
        // A refused child leaves no gap, so later children can sit at a lower index than in the
        // source.
        if (qcls::Node* child = node_tree_copy(source->children[i], keep_owner, keep_action))
            qcls::object3d_add_child(copy, child);
    }
    return copy;
}

}  // namespace korv3
