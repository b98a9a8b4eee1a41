/*
 * Builds a second node tree from a template by walking it top down. node_copy picks a copier by
 * class; the copier creates a node, passes it through node_copy_settings for what all classes
 * share, adds its own class data and calls node_copy again for each child. Camera, object3d and
 * lod nodes can be copied, while other classes report and give null unless the node is shared.
 * Whether models are copied or shared depends on one set of module switches, which the two
 * variants taking switch arguments change for a single call.
 */
#include "draxel/qclass/node_copy.h"

#include <cstring>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tree.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmodel/model.h"

namespace qcls {

namespace {

constexpr char kSrcUtil[] = "qClass\\cls_util";
NodeCopySwitches g_switches;

// A failed setter says which field it was.
int setting(int result, const char* what, std::uint32_t kind) {
    // Passes the result through unchanged, so a setter call can be wrapped and tested in one
    // expression.
    if (result != 0) qerr::reportf(kind, kSrcUtil, 0, "ERROR copying node while setting %s", what);
    return result;
}

// Reduces a flag bit to exactly 0 or 1, the form handed to the node setters: bit 0x10 set gives 1,
// not 16.
int flag(const Node* n, std::uint32_t bit) {
    return (n->flags & bit) != 0 ? 1 : 0;
}

// Deletes the part of a copy made before it failed (shared nodes stay).
Node* failed(Node* made) {
    if (made != nullptr) node_delete_tree(made);
    return nullptr;
}

Node* copy_camera(Node* src) {
    Node* n = camera_create();
    if (n == nullptr) return nullptr;
    if (node_copy_settings(src, n) != 0) {
        qerr::report(256, kSrcUtil, 0, "ERROR copying node base data.");
        return failed(n);
    }
    // Without class data there is no view to take over, so the camera copy fails here;
    // copy_object3d goes on with its defaults instead.
    const auto* s = static_cast<const CameraData*>(src->class_data);
    if (s == nullptr) return failed(n);
    // World and window are handed over as the source's own pointers, so both cameras refer to the
    // same nodes. The chain stops at the first setter that fails.
    if (camera_set_world(n, s->world) != 0 || camera_set_window(n, s->window) != 0 ||
        camera_set_translate(n, s->translation[0], s->translation[1], s->translation[2]) != 0 ||
        camera_set_rotate(n, s->rotation[0], s->rotation[1], s->rotation[2]) != 0 ||
        camera_set_clip(n, s->clip_near, s->clip_far) != 0 || camera_set_lod_scale(n, s->lod_scale) != 0 ||
        camera_set_fov(n, s->effective_fov[0], s->effective_fov[1]) != 0) {
        return failed(n);
    }
    // One child that can't be copied fails the whole camera, unlike in copy_object3d.
    for (std::int32_t i = 0; i < src->child_count; ++i) {
        Node* child = node_copy(src->children[i]);
        if (child == nullptr || camera_add_child(n, child) != 0) return failed(n);
    }
    return n;
}

Node* copy_object3d(Node* src) {
    Node* n = object3d_create();
    if (n == nullptr) return nullptr;
    if (node_copy_settings(src, n) != 0) {
        qerr::report(256, kSrcUtil, 0, "ERROR copying node base data.");
        return failed(n);
    }
    const Object3dData* s = object3d_data(src);
    Object3dData* d = object3d_data(n);
    if (s != nullptr && d != nullptr) {
        d->alpha = s->alpha;
        // Takes only the alpha bit from the source; the other bits stay as object3d_create left
        // them, and the transform setters below look after theirs.
        d->flags = (d->flags & ~kObjAlphaUsed) | (s->flags & kObjAlphaUsed);
        // A source without a transform needs no call: object3d_create has already reset the copy
        // to identity.
        if ((s->flags & kObjNoTransform) == 0) {
            if ((s->flags & kObjMatrixSet) != 0) {
                // A matrix given whole is not described by the rotation and scale fields, so it is
                // copied as it is. Calling the rotate or scale setter afterwards would clear
                // kObjMatrixSet again.
                object3d_set_matrix(n, &s->local);
            } else {
                // Translation is read from the matrix's last row, its only store. The setters also
                // settle kObjNoTransform: a source moved to (5, 0, 0) clears it in the copy, while
                // one moved back to the origin, with no rotation and scale 1, leaves the copy
                // marked as having no transform.
                object3d_set_translate(n, s->local.m[3][0], s->local.m[3][1], s->local.m[3][2]);
                object3d_set_rotate(n, s->rotation[0], s->rotation[1], s->rotation[2]);
                object3d_set_scale(n, s->scale[0], s->scale[1], s->scale[2]);
            }
        }
    }
    // A light child that is not shared, for example, gives null from node_copy and is skipped, but
    // a failed link still drops the whole copy.
    for (std::int32_t i = 0; i < src->child_count; ++i) {
        Node* child = node_copy(src->children[i]);
        if (child == nullptr) continue;  // left out, the rest of the tree is copied
        if (object3d_add_child(n, child) != 0) return failed(n);
    }
    return n;
}

Node* copy_lod(Node* src) {
    Node* n = lod_create();
    if (n == nullptr) return nullptr;
    if (node_copy_settings(src, n) != 0) {
        qerr::report(256, kSrcUtil, 0, "ERROR copying node base data.");
        return failed(n);
    }
    const auto* s = static_cast<const LodData*>(src->class_data);
    auto* d = static_cast<LodData*>(n->class_data);
    if (s != nullptr && d != nullptr) {
        lod_set_mode(n, s->own_distance);
        d->factor = s->factor;
        // Copies the run of members from near_bound up to, but not including, factor, which is why
        // factor is assigned by itself. The members' order in LodData matters here: one moved out
        // of that run is no longer copied.
        std::memcpy(&d->near_bound, &s->near_bound,
                    offsetof(LodData, factor) - offsetof(LodData, near_bound));
        // The setter is given the root of the stored width: a stored 100 is passed as about 10.
        lod_set_fog_fade(n, s->fog_fade_switch, qmath::fast_sqrt(s->fog_fade_width));
    }
    for (std::int32_t i = 0; i < src->child_count; ++i) {
        Node* child = node_copy(src->children[i]);
        if (child == nullptr || node_add_child(n, child) != 0) return failed(n);
    }
    return n;
}

}  // namespace

// Hands out the live switches: a change made through the reference holds for later copies until it
// is changed back.
NodeCopySwitches& node_copy_switches() {
    return g_switches;
}

Node* node_copy(Node* src) {
    if (src == nullptr) {
        qerr::report(1024, kSrcUtil, 0, "Null node pointer.");
        return nullptr;
    }
    // Tested before the class, so a shared node of a class that can't be copied, such as a light,
    // still succeeds. The result is then the source itself, not a new node, and the copier links
    // it under a second parent.
    if ((src->flags & kShared) != 0) return src;
    switch (src->class_type) {
        case kClassCamera:
            return copy_camera(src);
        case kClassObject3d:
            return copy_object3d(src);
        case kClassLod:
            return copy_lod(src);
        case kClassWorld:
            qerr::report(256, kSrcUtil, 0, "ERROR cannot copy world class node.");
            return nullptr;
        case kClassSequence:
            qerr::report(256, kSrcUtil, 0, "ERROR copying sequence node; Function not implemented yet.");
            return nullptr;
        case kClassAnimate:
            qerr::report(256, kSrcUtil, 0, "ERROR copying animate node; Function not implemented yet.");
            return nullptr;
        case kClassLight:
            qerr::report(2048, kSrcUtil, 0, "Can't copy light node; Function not yet implemented");
            return nullptr;
        case kClassSound:
            qerr::report(2048, kSrcUtil, 0, "Can't copy sound node; Function not yet implemented");
            return nullptr;
        case kClassSwitch:
            qerr::report(256, kSrcUtil, 0, "ERROR copying switch node; Function not implemented yet.");
            return nullptr;
        // Window, display and empty nodes have no case of their own and end up here.
        default:
            qerr::reportf(256, kSrcUtil, 0, "ERROR Unrecognized node in copying process: %s", src->name);
            return nullptr;
    }
}

namespace {

// Copies `src` under the switches `set` changes, then puts the caller's
// switches back.
template <typename Set>
Node* copy_under(Node* src, Set set) {
    if (src == nullptr) {
        qerr::report(1024, kSrcUtil, 0, "Null node pointer.");
        return nullptr;
    }
    // All switches are kept, not just those `set` changes. Failures come back as null from
    // node_copy, so the restore below runs for them too.
    const NodeCopySwitches kept = g_switches;
    set(g_switches);
    Node* n = node_copy(src);
    g_switches = kept;
    return n;
}

}  // namespace

Node* node_copy_with(Node* src, std::int32_t copy_models, std::int32_t copy_materials) {
    // only_animated is not set here and keeps the caller's value.
    return copy_under(src, [&](NodeCopySwitches& s) {
        s.copy_models = copy_models;
        s.copy_materials = copy_materials;
    });
}

Node* node_copy_models_with(Node* src, std::int32_t copy_materials, std::int32_t only_animated) {
    // copy_models keeps the caller's value: if it is 0, models are shared whatever only_animated
    // says.
    return copy_under(src, [&](NodeCopySwitches& s) {
        s.copy_materials = copy_materials;
        s.only_animated = only_animated;
    });
}

int node_copy_model(Node* src, Node* copy) {
    qmod::Model* model = src->model;
    if (model == nullptr) return 0;
    // A model that fails this test is shared with the source. With the starting switches 1, 0, 0
    // each model is copied; with only_animated at 1 a model that isn't animated is shared and an
    // animated one copied.
    if (g_switches.copy_models != 0 &&
        (g_switches.only_animated == 0 || qmod::model_is_animated(model) != 0)) {
        model = qmod::model_copy(model, g_switches.copy_materials != 0, g_switches.only_animated != 0);
        if (model == nullptr) return 1;
    }
    return node_set_model(copy, model);
}

// Stops at the first setter that fails and leaves the copy partly set; the copiers in this file
// then delete it.
int node_copy_settings(Node* src, Node* copy) {
    if (int r = setting(node_set_name(copy, src->name), "description field.", 1024); r != 0) return r;
    if (int r = setting(gwNodeSetActive(copy, static_cast<std::uint32_t>(flag(src, kActive))),
                        "active field.", 1024);
        r != 0) {
        return r;
    }
    // Pairs each setter with the source bit it mirrors. Setters run for clear bits too, so a
    // default from the copy's creation is overwritten either way.
    const struct {
        int (*set)(Node*, int);
        std::uint32_t bit;
        const char* what;
    } fields[] = {
        {node_set_altitude_surface, kAltitudeSurface, "altitude surface field."},
        {node_set_intersect, kIntersectSurface, "intersection field."},
        {node_set_intersect_bbox, kIntersectBbox, "intersect bbox field."},
        {node_set_proximity, kProximity, "proximity flag"},
        {node_set_landmark, kLandmark, "landmark flag"},
        {node_set_can_modify, kCanModify, "can_modify flag"},
        {node_set_clip_to, kClipTo, "clip_to flag"},
    };
    for (const auto& f : fields) {
        if (int r = setting(f.set(copy, flag(src, f.bit)), f.what, 1024); r != 0) return r;
    }
    // Only switches the check off: if the source has the bit, the copy keeps what its creation
    // gave it.
    if (flag(src, kIdZoneCheck) == 0) {
        if (int r = setting(node_set_zone_check(copy, 0), "DI zone check flag", 1024); r != 0) return r;
    }
    if (int r = setting(node_set_overwrite(copy, flag(src, kOverride)), "overwrite flag", 1024); r != 0)
        return r;
    // Bits 28 to 30 are only added, so one already set in the copy stays set even if the source
    // lacks it.
    copy->flags |= src->flags & 0x70000000u;
    copy->owner_bits = src->owner_bits;
    node_set_update_mode(copy, node_get_update_mode(src));
    // Bits 5 and 6 are replaced, not added: a copy at 0x41 and a source at 0x22 give 0x21.
    copy->update_flags = (copy->update_flags & ~0x60u) | (src->update_flags & 0x60u);
    if (int r = node_copy_model(src, copy); r != 0) {
        qerr::report(1024, kSrcUtil, 0, "ERROR copying node graphics data.");
        return r;
    }
    // Environment data is not carried over. This is only reported, and the copy goes on with no
    // owner.
    if (src->owner != nullptr) {
        qerr::reportf(256, kSrcUtil, 0, "Source node (%s) has environment data.  Ignoring.", src->name);
    }
    copy->owner = nullptr;
    if (int r = setting(node_set_action_priority(copy, src->action_priority),
                        "action callback priority field.", 256);
        r != 0) {
        return r;
    }
    if (int r = setting(node_set_action_callback(copy, src->action), "action callback field", 256); r != 0)
        return r;
    // Last step, so its result stands for the whole: 0 means that no checked step failed.
    return setting(node_set_zone(copy, src->zone_id), "zone ID.", 256);
}

}  // namespace qcls
