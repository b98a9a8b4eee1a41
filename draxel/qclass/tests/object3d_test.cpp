/*
 * Checks how an object's transform, flags and cached world position stay in step. A setter marks
 * the node as changed, and update_pass() then builds the local matrices and empties the update
 * list, so a test that reads a rebuilt matrix has to run the pass first. Moving a parent also
 * marks its subtree, because the children's world positions depend on it. The remaining tests
 * cover the fog and alpha values and the refusal of null nodes and other classes.
 */
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"

namespace {

using namespace qcls;
using qmath::Matrix43;
using scene_test::reports;

class Object3d : public scene_test::Scene {};

// Three rows of rotation and scale followed by the translation row. It is compared byte by byte,
// so a -0.0f in a matrix would count as a difference although it equals 0.
const Matrix43 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};

TEST_F(Object3d, ANewObjectIsAnIdentityWaitingForUpdate) {
    Node* n = object3d_create();
    Object3dData* d = object3d_data(n);
    EXPECT_EQ(n->class_type, kClassObject3d);
    EXPECT_EQ(std::memcmp(&d->local, &kIdentity, sizeof kIdentity), 0);
    // Compared as a whole, so a further flag set at creation fails here too.
    EXPECT_EQ(d->flags, kObjChanged | kObjNoTransform | kObjCacheStale);
    EXPECT_EQ(d->scale[1], 1.0f);
    EXPECT_EQ(d->alpha, 0.0f);
    EXPECT_NE(n->flags & kOnUpdateList, 0u);
    EXPECT_NE(n->flags & kNeedsUpdate, 0u);
    EXPECT_NE(n->flags & kUnk25, 0u);
}

TEST_F(Object3d, OnlyARealTransformEndsNoTransform) {
    struct Case {
        const char* what;
        void (*change)(Node*);
        bool still_none;
    };
    // Values that leave the identity as it is (zero steps, zero angles, unit scale) must keep the
    // flag; the others must clear it.
    const Case cases[] = {
        {"zero translation", [](Node* n) { object3d_set_translate(n, 0, 0, 0); }, true},
        {"translation", [](Node* n) { object3d_set_translate(n, 0, 1, 0); }, false},
        {"zero step", [](Node* n) { object3d_translate(n, 0, 0, 0); }, true},
        {"unit scale", [](Node* n) { object3d_set_scale(n, 1, 1, 1); }, true},
        {"scale", [](Node* n) { object3d_set_scale(n, 1, 2, 1); }, false},
        {"zero rotation", [](Node* n) { object3d_set_rotate(n, 0, 0, 0); }, true},
        {"rotation", [](Node* n) { object3d_rotate(n, 0, 0, 0.1f); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new node for each case, since the setters do not bring the flag back once it is
        // cleared.
        Node* n = object3d_create();
        c.change(n);
        EXPECT_EQ((object3d_data(n)->flags & kObjNoTransform) != 0, c.still_none);
    }
    // A translation back to zero does not bring it back; only the reset does.
    Node* n = object3d_create();
    object3d_set_translate(n, 0, 1, 0);
    object3d_translate(n, 0, -1, 0);
    EXPECT_EQ(object3d_data(n)->flags & kObjNoTransform, 0u);
    object3d_reset(n);
    EXPECT_NE(object3d_data(n)->flags & kObjNoTransform, 0u);
}

TEST_F(Object3d, AMatrixSetWholeIsRebuiltAfterARotation) {
    Node* n = object3d_create();
    // A quarter turn about the y axis with scale 2: rows one and three have their length in the
    // other's column. After the rebuild m[0][0] goes from 0 to 1 and m[0][2] from 2 to 0, so the
    // old matrix cannot pass for the new one.
    const Matrix43 m{{{0, 0, 2}, {0, 2, 0}, {-2, 0, 0}, {4, 5, 6}}};
    EXPECT_EQ(object3d_set_matrix(n, &m), 0);
    update_pass();
    EXPECT_EQ(std::memcmp(object3d_matrix(n), &m, sizeof m), 0);  // kept as given
    // Even a rotation of zero ends the state in which the given matrix is kept.
    object3d_set_rotate(n, 0, 0, 0);
    EXPECT_EQ(object3d_data(n)->flags & kObjMatrixSet, 0u);
    update_pass();
    // Rebuilt from rotation 0 and scale 1 with the translation row kept.
    const Matrix43* local = object3d_matrix(n);
    EXPECT_EQ(local->m[0][0], 1.0f);
    EXPECT_EQ(local->m[0][2], 0.0f);
    EXPECT_EQ(local->m[3][0], 4.0f);
    EXPECT_EQ(local->m[3][2], 6.0f);
}

TEST_F(Object3d, FogIsClampedAndAlphaIsNot) {
    Node* n = object3d_create();
    struct Case {
        float amount, stored;
    };
    // NaN compares false against both bounds, so a simple clamp could let it through; it has to be
    // stored as 0.
    const Case cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}, {std::nanf(""), 0.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(object3d_set_fog(n, nullptr, c.amount), 0);
        EXPECT_EQ(object3d_data(n)->fog_amount, c.stored);
    }
    const float point[3] = {2, -1, 0.5f};
    object3d_set_fog(n, point, 0.5f);
    EXPECT_EQ(object3d_data(n)->fog_point[0], 1.0f);
    EXPECT_EQ(object3d_data(n)->fog_point[1], 0.0f);
    EXPECT_EQ(object3d_data(n)->fog_point[2], 0.5f);
    // A null point changes the amount and leaves the stored point alone.
    object3d_set_fog(n, nullptr, 0.1f);
    EXPECT_EQ(object3d_data(n)->fog_point[0], 1.0f);
    object3d_set_alpha(n, 3.0f);
    float alpha = 0;
    object3d_get_alpha(n, &alpha);
    EXPECT_EQ(alpha, 3.0f);
    // Starts at 9 so that a getter that writes nothing is noticed.
    int used = 9;
    object3d_set_flag2(n, 1);
    object3d_get_flag2(n, &used);
    EXPECT_EQ(used, 1);
    object3d_set_flag4(n, 1);
    EXPECT_NE(object3d_data(n)->flags & kObjFogOverride, 0u);
}

TEST_F(Object3d, ClassCheckedOperationsRefuseOtherClasses) {
    // The node has class data, so it passes the null checks and is refused for its class: 3, where
    // a null node gives 5.
    Node* cam = node_of<Object3dData>(kClassCamera);
    float x, y, z;
    EXPECT_EQ(object3d_translate(cam, 1, 1, 1), 3);
    EXPECT_EQ(object3d_get_translate(cam, &x, &y, &z), 3);
    EXPECT_EQ(object3d_matrix(cam), nullptr);
    EXPECT_EQ(reports().back().message, "Bad Class Found.\n Wanted (5)\n Found (1)");
    EXPECT_EQ(reports().back().source, "qClass\\Object3d");
    EXPECT_EQ(object3d_set_rotate(nullptr, 0, 0, 0), 5);
    EXPECT_EQ(reports().back().message, "Null node pointer.");
    // Deleted here through its real type, because the node claims to be a camera and the record is
    // not a camera's.
    delete static_cast<Object3dData*>(cam->class_data);
    cam->class_data = nullptr;
}

TEST_F(Object3d, MovingAParentAndAChildRebuildsBothInOnePass) {
    Node* parent = object3d_create();
    Node* child = object3d_create();
    node_add_child(parent, child);
    update_pass();
    float pos[3];
    node_world_position(child, pos);  // caches are current now
    ASSERT_EQ(object3d_data(child)->flags & kObjCacheStale, 0u);
    // Cleared by hand, so that finding the flag on the child again proves that moving the parent
    // marked it.
    parent->flags &= ~kUnk25;
    child->flags &= ~kUnk25;
    object3d_set_translate(parent, 1, 0, 0);
    EXPECT_NE(object3d_data(child)->flags & kObjCacheStale, 0u);  // the subtree was marked moved
    EXPECT_NE(child->flags & kUnk25, 0u);
    object3d_set_translate(child, 0, 2, 0);
    update_pass();
    EXPECT_EQ(list_head(kListUpdate), nullptr);
    EXPECT_EQ(object3d_data(parent)->flags & kObjChanged, 0u);
    EXPECT_EQ(object3d_data(child)->flags & kObjChanged, 0u);
    node_world_position(child, pos);
    // The x comes from the parent's move and the y from the child's own.
    EXPECT_EQ(pos[0], 1.0f);
    EXPECT_EQ(pos[1], 2.0f);
}

}  // namespace
