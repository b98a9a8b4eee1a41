/*
 * Checks how changes to nodes reach bounds, matrices and world queries. A case marks nodes as
 * changed through a setter or by hand, runs update_pass or gwNodeUpdate, and then reads the boxes,
 * flags and matrices. The chain builders work on the top of the matrix stack, so cases push a
 * local slot, usually set it to identity, and pop it before the slot goes out of scope. Class
 * steps and scene callbacks are replaced by small recorders that write to static variables.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/class_steps.h"
#include "draxel/qclass/list.h"
#include "draxel/qmodel/model.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qmath/rotation.h"

namespace {

using namespace qcls;
using qmath::Matrix43;
using scene_test::reports;

// Gives the bounds cases a shared check for boxes.
class Update : public scene_test::Scene {
protected:
    // Boxes are six floats, the minimum x, y, z and then the maximum. The list must hold six
    // values, since it is indexed without a range check; a failure prints the index that differs.
    static void expect_box(const float* box, std::vector<float> want) {
        for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(box[i], want[static_cast<std::size_t>(i)]) << i;
    }
};

// The three box flags are set by hand with nothing behind them, as if the last child and model had
// just gone. The update must clear them along with kNeedsUpdate, or old bounds would still count
// as valid.
TEST_F(Update, ANodeWithoutModelOrChildrenLosesItsBounds) {
    Node* n = object3d_create();
    n->flags |= kBboxNode | kBboxModel | kBboxChild;
    n->update_flags |= kChildrenChanged | kModelChanged;  // its child and model went away
    EXPECT_EQ(gwNodeUpdate(n), 0);
    EXPECT_EQ(n->flags & (kBboxNode | kBboxModel | kBboxChild), 0u);
    EXPECT_EQ(n->flags & kNeedsUpdate, 0u);
}

// Only the grandchild is given a model, yet one update_pass must carry its box up two levels and
// empty the update list. The model and its points are static, so they outlive the nodes that refer
// to them.
TEST_F(Update, AGrandchildsModelReachesItsAncestorsInOnePass) {
    static float points[6] = {-1, -2, -3, 1, 2, 3};
    static qmod::Model model;
    model = qmod::Model{};
    model.vertex_count = 2;
    model.points = points;
    Node* root = object3d_create();
    Node* child = object3d_create();
    Node* grandchild = object3d_create();
    node_add_child(root, child);
    node_add_child(child, grandchild);
    object3d_set_translate(child, 10, 0, 0);
    update_pass();
    ASSERT_EQ(list_head(kListUpdate), nullptr);
    // The first pass finds no model anywhere, so moving the child alone gives the root no box.
    EXPECT_EQ(root->flags & kBboxNode, 0u);
    node_set_model(grandchild, &model);
    update_pass();
    EXPECT_EQ(list_head(kListUpdate), nullptr);
    expect_box(grandchild->node_bbox, {-1, -2, -3, 1, 2, 3});
    expect_box(child->node_bbox, {-1, -2, -3, 1, 2, 3});
    // The child's own translation carries its box into the root's space.
    expect_box(root->node_bbox, {9, -2, -3, 11, 2, 3});
    EXPECT_NE(root->flags & kBboxChild, 0u);
    EXPECT_NE(root->update_flags & kMovedSinceDrawn, 0u);
    // Takes the model off again before the case ends, so the node no longer refers to it.
    node_set_model(grandchild, nullptr);
}

// A world parent is handed the child's box in the world's space through its world_refile step. The
// unit box from 0 to 1, moved by 5 in y, arrives as 0, 5, 0 to 1, 6, 1.
TEST_F(Update, AWorldParentRefilesTheCarriedBox) {
    static Node* seen_world = nullptr;
    static float seen_box[6];
    class_steps(kClassWorld).world_refile = [](Node* world, Node*, const float* box) {
        seen_world = world;
        // Copies the six floats because the pointer is only known to be good during the call.
        std::memcpy(seen_box, box, sizeof seen_box);
    };
    Node* world = node_alloc();
    world->class_type = kClassWorld;
    Node* obj = object3d_create();
    node_link_child(world, obj);
    object3d_set_translate(obj, 0, 5, 0);
    obj->node_bbox[3] = obj->node_bbox[4] = obj->node_bbox[5] = 1;
    obj->model_bbox[3] = obj->model_bbox[4] = obj->model_bbox[5] = 1;
    obj->flags |= kBboxModel;
    gwNodeUpdate(obj);
    EXPECT_EQ(seen_world, world);
    expect_box(seen_box, {0, 5, 0, 1, 6, 1});
    EXPECT_EQ(world->update_flags & kChildrenChanged, kChildrenChanged);  // from the link only
    node_unlink_child(world, obj);
    world->class_type = 0;
}

// A class that gwNodeUpdate cannot handle answers 3 and is reported, but its flag is still cleared
// and its list entry marked removed. Otherwise the same node would stay pending and be reported
// again on later passes.
TEST_F(Update, UnhandledClassesAreReportedAndLeaveTheList) {
    for (Node* node : {named(window_create(), "win"), named(make_switch(2, {3}), "sw")}) {
        SCOPED_TRACE(node->name);
        node_mark_update(node);
        EXPECT_EQ(gwNodeUpdate(node), 3);
        EXPECT_EQ(reports().back().message,
                  "gwNodeUpdate(): Unrecognized node class type:\n  node = " + std::string(node->name) +
                      " class_type = " + std::to_string(node->class_type) + "\n");
        EXPECT_EQ(reports().back().kind, 512u);
        EXPECT_EQ(node->flags & kNeedsUpdate, 0u);
        EXPECT_EQ(node->update_entry->removed, 1);
    }
    // A sequence has nothing of its own to bring up to date.
    Node* seq = make_sequence({1.0f});
    reports().clear();
    node_mark_update(seq);
    EXPECT_EQ(gwNodeUpdate(seq), 0);
    EXPECT_TRUE(reports().empty());
}

TEST_F(Update, ChainsThroughSequencesAndSwitchesAreRefused) {
    for (Node* parent : {named(make_sequence({1.0f}), "seq"), named(make_switch(1, {1}), "sw")}) {
        SCOPED_TRACE(parent->name);
        Node* obj = object3d_create();
        // Links directly, because node_add_child turns a sequence down as a parent.
        node_link_child(parent, obj);
        Matrix43 slot;
        qmath::matrix_push(&slot);
        qmath::matrix_identity();
        EXPECT_EQ(gwNodeBuildNodeToAncestorMatrix(obj, 1), 3);
        EXPECT_EQ(reports().back().message,
                  "gwNodeBuildNodeToAncestorMatrix(): Unrecognized node class type: node [" +
                      std::string(parent->name) + "] type [" + std::to_string(parent->class_type) + "]");
        EXPECT_EQ(reports().back().kind, 512u);
        // Asked again (each frame asks it): refused again, said no more.
        const std::size_t said = reports().size();
        // The answer stays 3, but the number of messages must not grow, so a caller that asks
        // every frame does not flood the reports.
        EXPECT_EQ(gwNodeBuildNodeToAncestorMatrix(obj, 1), 3);
        EXPECT_EQ(reports().size(), said);
        qmath::matrix_pop();
    }
    // A switch has no matrix of its own: its transformed box is its own, and 3.
    Node* sw = make_switch(0, {});
    sw->flags |= kBboxNode;
    const float box[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(sw->node_bbox, box, sizeof box);
    float out[6] = {};
    Matrix43 slot;
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    // The box is still written when the answer is 3: with identity on top of the stack it comes
    // out unchanged, so callers must not read 3 as an untouched output.
    EXPECT_EQ(node_bbox_world_box(sw, out), 3);
    qmath::matrix_pop();
    expect_box(out, {1, 2, 3, 4, 5, 6});
}

TEST_F(Update, RefusedChainsLeaveTheMatrixAlone) {
    // Values unlike identity or zero, so that any write to the matrix shows up in the byte
    // comparison.
    const Matrix43 sentinel{{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {5, 6, 7}}};
    // A node with two parents, and a chain of 65 nodes.
    Node* p1 = object3d_create();
    Node* p2 = object3d_create();
    Node* shared = named(object3d_create(), "shared");
    node_add_child(p1, shared);
    node_add_child(p2, shared);
    Node* deep = object3d_create();
    // Starting from one node, 64 more are hung one below the other, which makes 65, one past the
    // limit. Every added node moves 1 along x.
    for (int i = 0; i < 64; ++i) {
        Node* below = object3d_create();
        node_add_child(deep, below);
        object3d_set_translate(below, 1, 0, 0);
        deep = below;
    }
    struct Case {
        Node* node;
        std::string message;
    };
    const Case cases[] = {
        {shared, "node has multiple parents; count = 2.\n  node = shared class_type = 5\n"},
        {deep, "kv3: node chain longer than 64 nodes, not built; node = Default_node_name"},
    };
    for (const Case& c : cases) {
        Matrix43 slot = sentinel;
        qmath::matrix_push(&slot);
        reports().clear();
        EXPECT_EQ(gwNodeBuildNodeToAncestorMatrix(c.node, 1), 1);
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0].kind, 2048u);
        EXPECT_EQ(reports()[0].message, c.message);
        // Relies on the pushed slot keeping the values it already held, and proves that a refused
        // chain is turned down before anything is multiplied in.
        EXPECT_EQ(std::memcmp(&slot, &sentinel, sizeof slot), 0);
        qmath::matrix_pop();
    }
    // 64 nodes still build.
    update_pass();
    float pos[3];
    // The parent of the last node is the 64th in the chain. The top node does not move and the
    // other 63 add 1 each, giving x = 63.
    EXPECT_EQ(node_world_position(deep->parents[0], pos), 0);
    EXPECT_FLOAT_EQ(pos[0], 63.0f);
}

// Root stands at (1, 2, 3) with a quarter turn about y, and child sits at (0, 0, 5) below it, so
// child lands at (6, 2, 3) in the world.
TEST_F(Update, WorldQueriesComposeTheChain) {
    Node* root = object3d_create();
    Node* child = object3d_create();
    node_add_child(root, child);
    object3d_set_translate(root, 1, 2, 3);
    object3d_set_rotate(root, 0, 1.5707964f, 0);
    object3d_set_translate(child, 0, 0, 5);
    update_pass();
    float pos[3];
    ASSERT_EQ(node_world_position(child, pos), 0);
    // The child's (0, 0, 5) turned by the root's quarter turn about y is (5, 0, 0).
    EXPECT_NEAR(pos[0], 6.0f, 1e-5f);
    EXPECT_NEAR(pos[1], 2.0f, 1e-5f);
    EXPECT_NEAR(pos[2], 3.0f, 1e-5f);
    float zero[3] = {0, 0, 0};
    node_point_to_world(child, zero);
    // Compared exactly, unlike the checks above: the node's own origin must give the very same
    // floats as node_world_position.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(zero[k], pos[k]);
    float p[3] = {0, 0, 1};
    node_point_to_world(child, p);
    // One unit along the child's z makes (0, 0, 6) in the root's space, which turns to (6, 0, 0)
    // and lands at x = 7.
    EXPECT_NEAR(p[0], 7.0f, 1e-5f);
    float angles[3];
    node_world_angles(child, angles);
    EXPECT_NEAR(angles[1], 1.5707964f, 1e-5f);
    // The chain stored the node-to-world matrix as the child's cache.
    EXPECT_EQ(object3d_data(child)->flags & kObjCacheStale, 0u);
    // Row 3 of the matrix holds the translation, so its first element is the world x.
    EXPECT_EQ(object3d_data(child)->cached.m[3][0], pos[0]);
    EXPECT_EQ(node_world_position(nullptr, pos), 1);
    float aim[3];
    float target[3] = {0, 0, 0};
    // A target of (0, 0, 0) gives the child's own heading and no pitch, not the direction from (6,
    // 2, 3) towards the world's origin.
    node_aim_angles(child, target, aim);
    EXPECT_NEAR(aim[1], angles[1], 1e-5f);
    EXPECT_NEAR(aim[0], 0.0f, 1e-6f);
}

// After a pass has settled both nodes, only root is moved. Building the chain from child must call
// the callback once, with root, the node that is pending, and not with the child that was asked
// about.
TEST_F(Update, TheChainBringsTheFirstPendingNodeUpToDate) {
    static std::vector<Node*> brought;
    // The list is static and keeps its contents if the case is run again in one process, hence the
    // clear.
    brought.clear();
    scene_callbacks().bring_up_to_date = [](void*, Node* n) { brought.push_back(n); };
    Node* root = object3d_create();
    Node* child = object3d_create();
    node_add_child(root, child);
    update_pass();
    object3d_set_translate(root, 1, 0, 0);
    Matrix43 slot;
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    gwNodeBuildNodeToAncestorMatrix(child, 1);
    qmath::matrix_pop();
    ASSERT_EQ(brought.size(), 1u);
    EXPECT_EQ(brought[0], root);
    EXPECT_EQ(child->flags & kUnk25, 0u);
}

// The box from -1 to 1 at x = 10 is carried first by the node's own matrix and then by the top of
// the stack. With identity that gives x from 9 to 11; after a move of 100 in y, the y range is 99
// to 101.
TEST_F(Update, TransformedBoundsUseTheTopOfTheStack) {
    Node* obj = object3d_create();
    object3d_set_translate(obj, 10, 0, 0);
    obj->model_bbox[0] = obj->model_bbox[1] = obj->model_bbox[2] = -1;
    obj->model_bbox[3] = obj->model_bbox[4] = obj->model_bbox[5] = 1;
    obj->flags |= kBboxModel;
    update_pass();
    float box[6];
    Matrix43 slot;
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    EXPECT_EQ(node_bbox_world_box(obj, box), 0);  // the own matrix alone
    expect_box(box, {9, -1, -1, 11, 1, 1});
    qmath::matrix_translate(0, 100, 0);  // the top is no longer marked identity
    EXPECT_EQ(node_bbox_world_box(obj, box), 0);
    expect_box(box, {9, 99, -1, 11, 101, 1});
    // The y values are input here: 42 and 43 are kept as given, while x and z are overwritten with
    // the transformed bounds.
    float ground[6] = {0, 42, 0, 0, 43, 0};
    EXPECT_EQ(node_bounds_transformed(obj, ground), 0);
    expect_box(ground, {9, 42, -1, 11, 43, 1});
    float corners[24];
    EXPECT_EQ(node_bbox_corners(obj, corners), 0);
    EXPECT_EQ(corners[0], 9.0f);  // corner 0: (min, min, max)
    EXPECT_EQ(corners[1], 99.0f);
    EXPECT_EQ(corners[2], 1.0f);
    float pairs[16];
    EXPECT_EQ(node_bbox_ground_corners(obj, pairs), 0);
    // The ground corners are pairs without y, so index 2 starts the second pair, whose x is the
    // maximum, 11.
    EXPECT_EQ(pairs[2], 11.0f);
    qmath::matrix_pop();
    Node* window = window_create();
    window->flags |= kBboxNode;
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    EXPECT_EQ(node_bbox_world_box(window, box), 3);
    qmath::matrix_pop();
    Node* bare = object3d_create();
    EXPECT_EQ(node_bbox_world_box(bare, box), 1);  // no bounds yet
    EXPECT_EQ(node_bounds(bare), nullptr);
    EXPECT_EQ(node_bounds(obj), obj->node_bbox);
}

// With kAnimPlaying set and kAnimRebuild pending, the update builds the matrix from the
// translation and scale and clears the pending change. The scale is set to 1 by hand, since it
// ends up on the diagonal.
TEST_F(Update, AnimatesRebuildTheirMatrixWhenPlaying) {
    Node* anim = node_of<AnimateData>(kClassAnimate);
    auto* a = static_cast<AnimateData*>(anim->class_data);
    a->flags = kAnimPlaying;
    a->change = kAnimRebuild;
    a->translation[0] = 3;
    a->scale[0] = a->scale[1] = a->scale[2] = 1;
    EXPECT_EQ(gwNodeUpdate(anim), 0);
    EXPECT_EQ(a->matrix.m[3][0], 3.0f);
    EXPECT_EQ(a->matrix.m[1][1], 1.0f);
    EXPECT_EQ(a->change, 0u);
    EXPECT_EQ(node_own_matrix(anim), &a->matrix);
    gwNodeSetActive(anim, 0);  // refused for animates
    // Clears the flag directly because the setter does not do it for this class; an inactive
    // animate then offers no matrix of its own.
    anim->flags &= ~kActive;
    EXPECT_EQ(node_own_matrix(anim), nullptr);
}

}  // namespace
