/*
 * Works out where scene nodes are and how much space they fill. gwNodeUpdate turns a node's
 * pending flags into fresh boxes and a fresh local matrix, and node_bounds_update then flags the
 * parents, so a change climbs one level with each parent's own update.
 * gwNodeBuildNodeToAncestorMatrix multiplies the chain from root to node onto the current stack
 * slot, keeping results in objects it passes; the position and angle queries run it on a pushed
 * slot when no kept matrix is current. The box queries do not walk the chain: they combine the
 * node's own matrix with whatever the stack holds.
 */
#include "draxel/qclass/update.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "draxel/qclass/class_steps.h"
#include "draxel/qclass/list.h"
#include "draxel/qmodel/model.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmath/rotation.h"

namespace qcls {

namespace {

SceneCallbacks g_callbacks;

// Returns the code 5 so that callers can report and leave in one statement. The position and angle
// queries return 1 for a null node instead and report nothing.
int null_node() {
    qerr::report(1024, kSrcClass, 0, kNullNode);
    return 5;
}

// Boxes hold the minimum x, y, z in 0 to 2 and the maximum in 3 to 5. Both must already be real
// boxes: an unset one would mix its old contents into the result, so callers test the bbox flags
// first.
void widen(float* box, const float* other) {
    for (int k = 0; k < 3; ++k) {
        box[k] = std::min(box[k], other[k]);
        box[3 + k] = std::max(box[3 + k], other[3 + k]);
    }
}

// The node's box carried into its parent's space.
void carried_box(Node* node, float* out) {
    // Only the node's own matrix is applied, so the result holds one level up and no further.
    if (const qmath::Matrix43* own = node_own_matrix(node)) {
        qmath::box_transform(*own, node->node_bbox, out);
    } else {
        std::memcpy(out, node->node_bbox, sizeof node->node_bbox);
    }
}

bool animate_applies(Node* node) {
    // class_data is read as AnimateData without a class check, so callers must know the class. Own
    // matrix, update and chain all ask here, which keeps the three in agreement on whether the
    // matrix counts.
    const auto* a = static_cast<const AnimateData*>(node->class_data);
    return a != nullptr && (node->flags & kActive) && (a->flags & kAnimPlaying);
}

// Runs fn with the node-to-world matrix current on a pushed slot.
template <typename Fn>
void with_world_matrix(Node* node, Fn fn) {
    // The slot is a local of this function, so fn has to copy out what it needs before the pop.
    // The identity goes in first because the chain is multiplied onto what is current. A chain
    // refused for a second parent leaves that identity for fn to read.
    qmath::Matrix43 storage;
    qmath::matrix_push(&storage);
    qmath::matrix_identity();
    gwNodeBuildNodeToAncestorMatrix(node, 1);
    fn();
    qmath::matrix_pop();
}

// The shared start of the transformed-bounds queries: the composed matrix, or
// none when the box is not transformed. result is 0 or 3; false stops with it.
bool bounds_matrix(Node* node, qmath::Matrix43* composed, bool* have, int* result) {
    // Null node and null data give 5, a node without a box gives 1. In these cases composed and
    // have are left untouched.
    if (node == nullptr) {
        *result = null_node();
        return false;
    }
    if (node->class_data == nullptr) {
        qerr::report(1024, kSrcClass, 0, kNullData);
        *result = 5;
        return false;
    }
    if ((node->flags & kBboxNode) == 0) {
        *result = 1;
        return false;
    }
    *result = 0;
    // A class outside this list sets the result to 3 but does not stop the query: the box is still
    // delivered along with the code.
    switch (node->class_type) {
        case kClassCamera:
        case kClassWorld:
        case kClassObject3d:
        case kClassLod:
        case kClassSequence:
        case kClassAnimate:
        case kClassLight:
        case kClassSound:
            break;
        default:
            *result = 3;
            break;
    }
    // With both matrices present the own one applies first, then the stack's; with one present it
    // is used alone. With neither, have is false and composed stays unset, so it must not be read.
    // For a box in world space the caller needs the parent's to-world matrix current on the stack.
    const qmath::Matrix43* own = node_own_matrix(node);
    qmath::MatrixStack& st = qmath::matrix_stack();
    if (st.identity[st.top] != 1) {
        const qmath::Matrix43* top = qmath::matrix_current();
        if (own) {
            qmath::matrix_product(*own, *top, composed);
        } else {
            *composed = *top;
        }
        *have = true;
    } else if (own) {
        *composed = *own;
        *have = true;
    } else {
        *have = false;
    }
    return true;
}

// A transformed-bounds query: `placed` takes the composed matrix, `unplaced`
// runs when the box is not transformed; the result is bounds_matrix's.
template <typename Placed, typename Unplaced>
int through_bounds(Node* node, Placed placed, Unplaced unplaced) {
    qmath::Matrix43 m;
    bool have = false;
    int result = 0;
    if (!bounds_matrix(node, &m, &have, &result)) return result;
    if (have) {
        placed(m);
    } else {
        unplaced();
    }
    return result;
}

// The eight corners of the node's box by `corners`, through the identity when
// the box is not transformed.
int corners_through_bounds(Node* node, float* out,
                           void (*corners)(const qmath::Matrix43&, const float*, float*)) {
    return through_bounds(
        node, [&](const qmath::Matrix43& m) { corners(m, node->node_bbox, out); },
        [&] {
            // Running the same corner function with an identity keeps the order of the eight
            // corners equal on both paths.
            static const qmath::Matrix43 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
            corners(kIdentity, node->node_bbox, out);
        });
}

}  // namespace

SceneCallbacks& scene_callbacks() {
    return g_callbacks;
}

// For objects and animations this points into the node's data, so it follows later rebuilds and
// dies with that data. Nothing is brought up to date here. Null tells the caller to use the box
// unchanged.
const qmath::Matrix43* node_own_matrix(Node* node) {
    switch (node->class_type) {
        case kClassCamera: {
            ClassSteps& steps = class_steps(kClassCamera);
            return steps.own_matrix ? steps.own_matrix(node) : nullptr;
        }
        case kClassObject3d: {
            Object3dData* d = object3d_data(node);
            return (d && (d->flags & kObjNoTransform) == 0) ? &d->local : nullptr;
        }
        case kClassAnimate:
            return animate_applies(node) ? &static_cast<AnimateData*>(node->class_data)->matrix : nullptr;
        default:
            return nullptr;
    }
}

// The slot is storage itself, and the identity overwrites it before the Euler values are read.
// Rotation, translation and scale must therefore not point into storage.
void matrix_build_into(qmath::Matrix43* storage, const float* rotation, const float* translation,
                       const float* scale) {
    qmath::matrix_push(storage);
    qmath::matrix_identity();
    qmath::matrix_from_euler(rotation, translation, scale);
    qmath::matrix_pop();
}

int node_model_bbox(Node* node) {
    if (node == nullptr) return null_node();
    // kBboxModel says whether model_bbox may be read. With the model gone only the flag falls; the
    // old numbers stay, and node_bounds_update passes over them by the flag.
    if (node->model) {
        qmod::model_bounds(node->model, node->model_bbox);
        node->flags |= kBboxModel;
    } else {
        node->flags &= ~kBboxModel;
    }
    return 0;
}

int node_child_bbox(Node* node) {
    if (node == nullptr) return null_node();
    // The flag doubles as the sign that a box was found: cleared here, raised by the first child
    // that has one. That child's box is copied and later ones widen it, so children spanning x 0
    // to 2 and 5 to 6 give 0 to 6, with nothing left from an earlier run.
    node->flags &= ~kBboxChild;
    if (node->class_type == kClassWorld || node->child_count == 0) return 0;
    for (std::int32_t i = 0; i < node->child_count; ++i) {
        Node* child = node->children[i];
        if ((child->flags & kBboxNode) == 0) continue;
        float box[6];
        carried_box(child, box);
        if (node->flags & kBboxChild) {
            widen(node->child_bbox, box);
        } else {
            std::memcpy(node->child_bbox, box, sizeof box);
            node->flags |= kBboxChild;
        }
    }
    return 0;
}

int node_bounds_update(Node* node) {
    if (node == nullptr) return null_node();
    if (node->class_type == kClassWorld) return 0;
    // Relies on the model and child flags being settled already; gwNodeUpdate runs those two steps
    // first.
    const bool model = node->flags & kBboxModel;
    const bool child = node->flags & kBboxChild;
    if (model && child) {
        std::memcpy(node->node_bbox, node->model_bbox, sizeof node->node_bbox);
        widen(node->node_bbox, node->child_bbox);
    } else if (model) {
        std::memcpy(node->node_bbox, node->model_bbox, sizeof node->node_bbox);
    } else if (child) {
        std::memcpy(node->node_bbox, node->child_bbox, sizeof node->node_bbox);
    } else {
        node->flags &= ~(kBboxNode | kBboxModel | kBboxChild);
        return 0;
    }
    node->flags |= kBboxNode;
    node->update_flags |= kMovedSinceDrawn;
    // The box is carried at most once, however many worlds the node is filed in, and not at all
    // when its parents are all ordinary nodes.
    bool carried = false;
    float box[6];
    for (std::int32_t i = 0; i < node->parent_count; ++i) {
        Node* parent = node->parents[i];
        // An ordinary parent is not recomputed here. It is flagged and marked for its own update,
        // where node_child_bbox reads this node's new box.
        if (parent->class_type != kClassWorld) {
            parent->update_flags |= kChildrenChanged;
            node_mark_update_back(parent);
            continue;
        }
        if (!carried) {
            carried_box(node, box);
            carried = true;
        }
        // A world sorts by cells instead of a child box, so it gets the carried box at once and
        // may move the node to another cell. The slot may be empty.
        if (auto refile = class_steps(kClassWorld).world_refile) refile(parent, node, box);
    }
    return 0;
}

int node_bbox_corners(Node* node, float* out) {
    return corners_through_bounds(node, out, qmath::box_corners_transform);
}

int node_bbox_ground_corners(Node* node, float* out) {
    return corners_through_bounds(node, out, qmath::box_corners_ground);
}

int node_bounds_transformed(Node* node, float* box) {
    // When the box is not transformed only x and z are written; box[1] and box[4] keep the
    // caller's values.
    return through_bounds(
        node, [&](const qmath::Matrix43& m) { qmath::box_transform_ground(m, node->node_bbox, box); },
        [&] {
            box[0] = node->node_bbox[0];
            box[2] = node->node_bbox[2];
            box[3] = node->node_bbox[3];
            box[5] = node->node_bbox[5];
        });
}

int node_bbox_world_box(Node* node, float* out) {
    return through_bounds(
        node, [&](const qmath::Matrix43& m) { qmath::box_transform(m, node->node_bbox, out); },
        [&] { std::memcpy(out, node->node_bbox, sizeof node->node_bbox); });
}

// Points into the node, so the numbers change with its next bounds update.
const float* node_bounds(Node* node) {
    return (node && (node->flags & kBboxNode)) ? node->node_bbox : nullptr;
}

int detail::node_world_position_composed(Node* node, float* out) {
    // Row 3 of the matrix is its translation, which is where the node's own origin lands.
    with_world_matrix(node, [&] { std::memcpy(out, qmath::matrix_current()->m[3], sizeof(float) * 3); });
    return 0;
}

int node_point_to_world(Node* node, float* point) {
    if (node == nullptr) return 1;
    // The node's origin maps to its position, so a kept matrix can answer without the stack.
    // Either way the result replaces the caller's local point.
    if (point[0] == 0.0f && point[1] == 0.0f && point[2] == 0.0f) return node_world_position(node, point);
    with_world_matrix(node, [&] { qmath::matrix_transform_points(point, 1); });
    return 0;
}

int node_world_angles(Node* node, float* out) {
    if (node == nullptr) return 1;
    if (object3d_cache_current(node)) {
        qmath::euler_from_matrix(object3d_data(node)->cached, out);
        return 0;
    }
    with_world_matrix(node, [&] { qmath::euler_from_matrix(*qmath::matrix_current(), out); });
    return 0;
}

int node_aim_angles(Node* node, float* point, float* angles) {
    if (node == nullptr) return 1;
    // point comes back in world space but takes no part in the angles, which describe where the
    // node itself faces.
    node_point_to_world(node, point);
    float position[3];
    float forward[3];
    // Forward is the negated third row: an unrotated node at (10, 0, 0) has forward (0, 0, -1), so
    // ahead becomes (10, 0, -1). Both vectors are copied because the pushed slot is gone by the
    // time they are used.
    auto read = [&](const qmath::Matrix43& m) {
        std::memcpy(position, m.m[3], sizeof position);
        for (int k = 0; k < 3; ++k) forward[k] = -m.m[2][k];
    };
    if (object3d_cache_current(node)) {
        read(object3d_data(node)->cached);
    } else {
        with_world_matrix(node, [&] { read(*qmath::matrix_current()); });
    }
    float ahead[3];
    for (int k = 0; k < 3; ++k) ahead[k] = position[k] + forward[k];
    qmath::angles_to_point(position, ahead, angles);
    return 0;
}

}  // namespace qcls

using namespace qcls;

int gwNodeUpdate(Node* node) {
    // The node must not be null. A copy of the flags decides the work, and both bits are cleared
    // before the class step and the bounds run.
    const std::uint32_t u = node->update_flags;
    bool pending = (u & kModelChanged) != 0;
    if (u & kModelChanged) node_model_bbox(node);
    if (u & kChildrenChanged) {
        node_child_bbox(node);
        pending = true;
    }
    node->update_flags &= ~(kChildrenChanged | kModelChanged);
    int result = 0;
    bool bounds = pending;
    // The class step settles the local matrix. It has to precede node_bounds_update below, which
    // carries the box through that matrix into the worlds.
    switch (node->class_type) {
        case kClassCamera:
        case kClassWorld:
        case kClassSound: {
            ClassSteps& steps = class_steps(node->class_type);
            if (steps.update && steps.update(node)) bounds = true;
            break;
        }
        case kClassObject3d: {
            Object3dData* d = object3d_data(node);
            if (d && (d->flags & kObjChanged)) {
                // With kObjMatrixSet the matrix is taken as given and not rebuilt. The bounds
                // still run, since a changed matrix moves the carried box even when node_bbox
                // stays the same.
                if ((d->flags & kObjMatrixSet) == 0) {
                    float translation[3];
                    // The translation lives inside the matrix that is about to be overwritten with
                    // the identity, so it is copied out first.
                    std::memcpy(translation, d->local.m[3], sizeof translation);
                    matrix_build_into(&d->local, d->rotation, translation, d->scale);
                }
                bounds = true;
                d->flags &= ~kObjChanged;
            }
            break;
        }
        case kClassAnimate: {
            auto* a = static_cast<AnimateData*>(node->class_data);
            // While the animation does not apply, change stays set and the rebuild waits until it
            // does. Other change bits are dropped without a rebuild.
            if (a && animate_applies(node) && a->change != 0) {
                if (a->change & kAnimRebuild) {
                    matrix_build_into(&a->matrix, a->rotation, a->translation, a->scale);
                    bounds = true;
                }
                a->change = 0;
            }
            break;
        }
        case kClassLod:
        case kClassSequence:
            break;
        default:
            qerr::reportf(512, kSrcClass, 0,
                          "gwNodeUpdate(): Unrecognized node class type:\n  node = %s class_type = %d\n",
                          node->name, static_cast<int>(node->class_type));
            result = 3;
            break;
    }
    if (bounds) node_bounds_update(node);
    node->flags &= ~kNeedsUpdate;
    if (node->update_entry) qcls::list_entry_mark_removed(qcls::kListUpdate, node->update_entry);
    return result;
}

int gwNodeBuildNodeToAncestorMatrix(Node* node, std::int32_t mode) {
    if (node == nullptr) {
        qerr::report(1024, kSrcClass, 0, kNullNode);
        return 5;
    }
    // A current kept matrix replaces the slot's contents instead of being multiplied onto them.
    if (object3d_cache_current(node)) {
        qmath::matrix_stack_load(&object3d_data(node)->cached);
        return 0;
    }
    // Filled from the node upward and read backward. A second parent ends the attempt, because
    // there would be no single path to a root. Exactly 64 nodes fit; the test before each store
    // refuses the 65th.
    Node* chain[kChainLimit];
    int count = 0;
    for (Node* n = node; n != nullptr;) {
        if (n->parent_count > 1) {
            qerr::reportf(2048, kSrcClass, 0,
                          "node has multiple parents; count = %d.\n  node = %s class_type = %d\n",
                          static_cast<int>(n->parent_count), n->name, static_cast<int>(n->class_type));
            return 1;
        }
        // Differs from the old game: a chain past its 64-node buffer wrote beyond it.
        if (count == kChainLimit) {
            qerr::reportf(2048, kSrcClass, 0, "kv3: node chain longer than %d nodes, not built; node = %s",
                          kChainLimit, node->name);
            return 1;
        }
        chain[count++] = n;
        n = n->parent_count == 1 ? n->parents[0] : nullptr;
    }
    SceneCallbacks& cb = scene_callbacks();
    // One call is made, for the flagged node nearest the start. The chain is not collected again
    // afterwards, so the callback must not relink these nodes.
    if (cb.bring_up_to_date) {
        for (int i = 0; i < count; ++i) {
            if (chain[i]->class_type != kClassWorld && (chain[i]->flags & kOnUpdateList)) {
                cb.bring_up_to_date(cb.user, chain[i]);
                break;
            }
        }
    }
    // Root first: each matrix is multiplied onto the product of those above it, so at the end the
    // slot maps the node's own space to the root's.
    for (int i = count - 1; i >= 0; --i) {
        Node* n = chain[i];
        n->flags &= ~kUnk25;
        switch (n->class_type) {
            case kClassWorld:
            case kClassLod:
                break;
            case kClassCamera:
            case kClassLight:
            case kClassSound:
                if (auto step = class_steps(n->class_type).chain_step) step(n, mode);
                break;
            case kClassObject3d: {
                Object3dData* d = object3d_data(n);
                if (d == nullptr) break;
                // Tree not valid: multiply and keep nothing. Valid with a fresh cache: load it and
                // drop the product gathered so far, as the cache already covers the chain. Valid
                // but stale: multiply, keep the product and clear the flag. A kept product
                // includes whatever the slot held at the start, so callers should begin from the
                // identity.
                const bool tree = (n->flags & kTreeValid) != 0;
                const bool stale = (d->flags & kObjCacheStale) != 0;
                if (d->flags & kObjNoTransform) {
                    // Without a transform of its own, the object's to-world matrix is the product
                    // of the nodes above it.
                    if (tree && stale) {
                        d->cached = *qmath::matrix_current();
                        d->flags &= ~kObjCacheStale;
                    }
                } else if (!tree) {
                    qmath::matrix_multiply(&d->local, mode);
                } else if (!stale) {
                    qmath::matrix_stack_load(&d->cached);
                } else {
                    qmath::matrix_multiply(&d->local, mode);
                    d->cached = *qmath::matrix_current();
                    d->flags &= ~kObjCacheStale;
                }
                break;
            }
            case kClassAnimate:
                if (animate_applies(n))
                    qmath::matrix_multiply(&static_cast<AnimateData*>(n->class_data)->matrix, mode);
                break;
            default: {
                // Differs from the old game: the refusal is said once for each node name and class, not
                // on every frame that asks for the chain again (a dead mech's wreck asked it each frame).
                static std::set<std::pair<std::string, int>> told;
                if (told.emplace(n->name, static_cast<int>(n->class_type)).second)
                    qerr::reportf(
                        512, kSrcClass, 0,
                        "gwNodeBuildNodeToAncestorMatrix(): Unrecognized node class type: node [%s] type [%d]",
                        n->name, static_cast<int>(n->class_type));
                // The slot keeps the product of the nodes above this one; nothing is put back.
                return 3;
            }
        }
    }
    return 0;
}
