/*
 * Keeps the transform, fog and alpha of object3d nodes. A transform setter fetches the node's
 * data, writes the fields, adjusts the flags that tell where the matrix comes from, and ends in
 * `changed`, which marks the subtree as moved and queues the node for update. Rotation and scale
 * are only stored here, while translation goes straight into the local matrix. Fog and alpha
 * setters skip the marking. Functions that return int give 0 on success.
 */
#include "draxel/qclass/object3d.h"

#include <cmath>
#include <new>

#include "draxel/qclass/list.h"
#include "draxel/qclass/tree.h"
#include "draxel/qerror/qerr.h"

namespace qcls {

namespace {

constexpr char kSrcObject3d[] = "qClass\\Object3d";
constexpr qmath::Matrix43 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};

// The null checks of the operations without the class check.
Object3dData* data_of(Node* node, int* result) {
    // Both null cases report and set 5, so callers need only test the pointer and hand the result
    // back.
    if (node == nullptr) {
        qerr::report(1024, kSrcObject3d, 0, kNullNode);
        *result = 5;
        return nullptr;
    }
    if (node->class_data == nullptr) {
        qerr::report(1024, kSrcObject3d, 0, kNullData);
        *result = 5;
        return nullptr;
    }
    *result = 0;
    return object3d_data(node);
}

// Also turns away nodes of another class, whose data has a different layout; the caller gets the
// check's own result.
Object3dData* checked(Node* node, int* result) {
    *result = node_check_class(node, kClassObject3d, kSrcObject3d, 0);
    return *result == 0 ? object3d_data(node) : nullptr;
}

// Compares exactly: -0.0 counts as zero, however small a value is it counts as nonzero, and so
// does NaN.
bool nonzero(float x, float y, float z) {
    return x != 0.0f || y != 0.0f || z != 0.0f;
}

// The tail of every transform change.
int changed(Node* node, Object3dData* d) {
    d->flags |= kObjChanged;
    node_mark_moved(node);
    node_mark_update(node);
    return 0;
}

float unit_clamp(float v) {
    // NaN needs its own test, as both comparisons are false for it and it would be returned
    // unchanged. So 1.5 gives 1, while -0.2 and NaN give 0.
    if (std::isnan(v) || v < 0.0f) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

void mark_moved_below(Node* node) {
    // Other classes keep different data behind class_data, so only an object3d gets the stale bit.
    if (node->class_type == kClassObject3d && node->class_data) object3d_data(node)->flags |= kObjCacheStale;
    node->update_flags |= kMovedSinceDrawn;
    node->flags |= kUnk25;
    for (std::int32_t i = 0; i < node->child_count; ++i) {
        Node* child = node->children[i];
        // A child that already has kUnk25 is skipped with all below it, so the bit on a node has
        // to mean that its subtree is marked. Moving a parent twice visits its children once. Code
        // that clears the bit must keep to this, or nodes further down keep stale matrices.
        if ((child->flags & kUnk25) == 0) mark_moved_below(child);
    }
}

}  // namespace

Node* object3d_create() {
    // Allocated before the node, so a failure here leaves no node to give back. The braces zero
    // the fields that the reset doesn't touch, such as alpha and fog.
    auto* data = new (std::nothrow) Object3dData{};
    if (data == nullptr) return nullptr;
    Node* node = node_alloc();
    node->class_type = kClassObject3d;
    node->class_data = data;
    // Needs class_data in place, since the reset reaches the fields through it.
    object3d_reset(node);
    return node;
}

// Resets the transform only; alpha, fog and their flags stay.
int object3d_reset(Node* node) {
    int r;
    Object3dData* d = data_of(node, &r);
    if (!d) return r;
    d->rotation[0] = d->rotation[1] = d->rotation[2] = 0.0f;
    d->scale[0] = d->scale[1] = d->scale[2] = 1.0f;
    d->local = kIdentity;
    d->flags = (d->flags | kObjChanged | kObjNoTransform) & ~kObjMatrixSet;
    return changed(node, d);
}

int object3d_add_child(Node* node, Node* child) {
    int r;
    if (!data_of(node, &r)) return r;
    if (child == nullptr) {
        qerr::report(1024, kSrcObject3d, 0, kNullNode);
        return 5;
    }
    // The link's own result is passed on, so a nonzero return need not be the 5 of the null
    // checks.
    return node_link_child(node, child);
}

int object3d_remove_child(Node* node, Node* child) {
    int r;
    if (!data_of(node, &r)) return r;
    if (child == nullptr) {
        qerr::report(1024, kSrcObject3d, 0, kNullNode);
        return 5;
    }
    return node_unlink_child(node, child);
}

int object3d_set_translate(Node* node, float x, float y, float z) {
    int r;
    Object3dData* d = data_of(node, &r);
    if (!d) return r;
    // Zero values leave the flag as it is, and no setter but the reset turns it on again.
    // kObjMatrixSet is not touched: a given matrix keeps its other rows and only its last row
    // changes.
    if ((d->flags & kObjNoTransform) && nonzero(x, y, z)) d->flags &= ~kObjNoTransform;
    d->local.m[3][0] = x;
    d->local.m[3][1] = y;
    d->local.m[3][2] = z;
    return changed(node, d);
}

int object3d_translate(Node* node, float dx, float dy, float dz) {
    int r;
    Object3dData* d = checked(node, &r);
    if (!d) return r;
    float* t = d->local.m[3];
    t[0] += dx;
    t[1] += dy;
    t[2] += dz;
    // Tests the sum, not the step. The step is added as it stands, without being turned by the
    // node's own rotation.
    if ((d->flags & kObjNoTransform) && nonzero(t[0], t[1], t[2])) d->flags &= ~kObjNoTransform;
    return changed(node, d);
}

int object3d_get_translate(Node* node, float* x, float* y, float* z) {
    int r;
    Object3dData* d = checked(node, &r);
    // On failure the outputs are left unwritten. The values are current even before the next
    // update, as the setters write this row directly.
    if (!d) return r;
    *x = d->local.m[3][0];
    *y = d->local.m[3][1];
    *z = d->local.m[3][2];
    return 0;
}

namespace {

int rotation_changed(Node* node, Object3dData* d) {
    if ((d->flags & kObjNoTransform) && nonzero(d->rotation[0], d->rotation[1], d->rotation[2])) {
        // Only a nonzero rotation ends the no-transform state; setting all zeros on a reset node
        // keeps it.
        d->flags &= ~(kObjNoTransform | kObjMatrixSet);
    }
    return changed(node, d);
}

}  // namespace

int object3d_set_rotate(Node* node, float x, float y, float z) {
    int r;
    Object3dData* d = data_of(node, &r);
    if (!d) return r;
    // Gives up a matrix set whole: from here on the rotation and scale fields describe the node.
    d->flags &= ~kObjMatrixSet;
    d->rotation[0] = x;
    d->rotation[1] = y;
    d->rotation[2] = z;
    return rotation_changed(node, d);
}

int object3d_rotate(Node* node, float dx, float dy, float dz) {
    int r;
    Object3dData* d = data_of(node, &r);
    if (!d) return r;
    d->flags &= ~kObjMatrixSet;
    // Adds to the stored angles without wrapping them. These are not derived from a matrix given
    // to object3d_set_matrix, which leaves them alone.
    d->rotation[0] += dx;
    d->rotation[1] += dy;
    d->rotation[2] += dz;
    return rotation_changed(node, d);
}

int object3d_get_rotate(Node* node, float* x, float* y, float* z) {
    int r;
    Object3dData* d = data_of(node, &r);
    if (!d) return r;
    *x = d->rotation[0];
    *y = d->rotation[1];
    *z = d->rotation[2];
    return 0;
}

int object3d_set_scale(Node* node, float x, float y, float z) {
    int r;
    Object3dData* d = data_of(node, &r);
    if (!d) return r;
    d->flags &= ~kObjMatrixSet;
    d->scale[0] = x;
    d->scale[1] = y;
    d->scale[2] = z;
    // The neutral scale is 1, so the `nonzero` helper doesn't fit here.
    if (x != 1.0f || y != 1.0f || z != 1.0f) d->flags &= ~(kObjNoTransform | kObjMatrixSet);
    return changed(node, d);
}

int object3d_get_scale(Node* node, float* x, float* y, float* z) {
    int r;
    Object3dData* d = data_of(node, &r);
    if (!d) return r;
    *x = d->scale[0];
    *y = d->scale[1];
    *z = d->scale[2];
    return 0;
}

int object3d_set_matrix(Node* node, const qmath::Matrix43* matrix) {
    int r;
    Object3dData* d = checked(node, &r);
    if (!d) return r;
    // The pointer may be the one from object3d_matrix, edited in place; then there is nothing to
    // copy, but the flags and marks below are still needed.
    if (matrix != &d->local) d->local = *matrix;
    // Even an identity matrix ends the no-transform state, as the values are not looked at.
    d->flags = (d->flags & ~kObjNoTransform) | kObjMatrixSet;
    return changed(node, d);
}

// Points into the node's own data. Writing through it marks nothing, so pass the same pointer to
// object3d_set_matrix afterwards.
qmath::Matrix43* object3d_matrix(Node* node) {
    int r;
    Object3dData* d = checked(node, &r);
    return d ? &d->local : nullptr;
}

int object3d_set_fog(Node* node, const float* point, float amount) {
    int r;
    Object3dData* d = checked(node, &r);
    if (!d) return r;
    d->fog_amount = unit_clamp(amount);
    // A null point changes the amount alone.
    if (point) {
        for (int k = 0; k < 3; ++k) d->fog_point[k] = unit_clamp(point[k]);
    }
    return 0;
}

int object3d_set_flag4(Node* node, int flag) {
    int r;
    Object3dData* d = checked(node, &r);
    if (!d) return r;
    d->flags = flag ? (d->flags | kObjFogOverride) : (d->flags & ~kObjFogOverride);
    return 0;
}

int object3d_set_flag2(Node* node, int flag) {
    int r;
    Object3dData* d = checked(node, &r);
    if (!d) return r;
    d->flags = flag ? (d->flags | kObjAlphaUsed) : (d->flags & ~kObjAlphaUsed);
    return 0;
}

int object3d_get_flag2(Node* node, int* out) {
    int r;
    Object3dData* d = checked(node, &r);
    if (!d) return r;
    *out = (d->flags & kObjAlphaUsed) ? 1 : 0;
    return 0;
}

int object3d_set_alpha(Node* node, float alpha) {
    int r;
    Object3dData* d = checked(node, &r);
    if (!d) return r;
    // Stored without clamping, and kObjAlphaUsed is not touched; object3d_set_flag2 switches that
    // separately.
    d->alpha = alpha;
    return 0;
}

int object3d_get_alpha(Node* node, float* out) {
    int r;
    Object3dData* d = checked(node, &r);
    if (!d) return r;
    *out = d->alpha;
    return 0;
}

// Entry to the marking for a subtree; a null node is ignored.
void node_mark_moved(Node* node) {
    if (node) mark_moved_below(node);
}

}  // namespace qcls
