// Copies of node trees: new nodes with the template's settings and transforms,
// the model copy rules and switches, shared nodes, and the classes that are
// not copied.

#include <string>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/node_copy.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/tree.h"
#include "draxel/qmodel/model.h"

namespace {

using namespace qcls;

// The copy switches and the model table are shared by the whole test program, so each test begins
// by putting both into a known state. Without that, a switch or model left by an earlier test
// would change which models node_copy shares.
class NodeCopy : public scene_test::Scene {
protected:
    NodeCopy() : Scene(true) {}
    void SetUp() override {
        Scene::SetUp();
        qmod::model_table().slots.clear();
        qmod::models_reset();
        node_copy_switches() = NodeCopySwitches{};
    }
    void TearDown() override {
        // The switches go back to their defaults before the scene is taken down, so a test that
        // changes them has no effect on tests that follow.
        node_copy_switches() = NodeCopySwitches{};
        Scene::TearDown();
    }
    // Makes a model with one vertex whose three floats differ, so a copied model can be told from
    // an empty one: points[1] is 2 in the original and must be 2 in the copy. The array comes from
    // new[] and belongs to the model afterwards.
    static qmod::Model* model() {
        qmod::Model* m = qmod::model_alloc();
        m->vertex_count = 1;
        m->points = new float[3]{1, 2, 3};
        return m;
    }
    // Makes a node that has a class number but no class record. Copying such a node has to be
    // decided from class_type, since class_data is null.
    static Node* leaf(std::uint32_t class_type) {
        Node* n = node_alloc();
        n->class_type = class_type;
        return n;
    }
    // Looks through the whole report list and needs text and kind to match in the same entry, so
    // other reports before or after do not matter.
    static bool reported(const std::string& text, std::uint32_t kind) {
        for (const auto& r : scene_test::reports()) {
            if (r.message == text && r.kind == kind) return true;
        }
        return false;
    }
};

// node_copy without arguments works under these values, and the fixture restores them around each
// test.
TEST_F(NodeCopy, SwitchesStartAtCopyModelsOnly) {
    const NodeCopySwitches s;
    EXPECT_EQ(s.copy_models, 1);
    EXPECT_EQ(s.copy_materials, 0);
    EXPECT_EQ(s.only_animated, 0);
}

TEST_F(NodeCopy, Object3dTreeGetsNewNodesAndOwnModels) {
    Node* root = named(object3d_create(), "root");
    Node* child = named(object3d_create(), "child");
    object3d_add_child(root, child);
    qmod::Model* m_root = model();
    qmod::Model* m_child = model();
    node_set_model(root, m_root);
    node_set_model(child, m_child);
    object3d_set_translate(root, 4, 5, 6);
    node_set_proximity(root, 1);

    Node* copy = node_copy(root);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, root);
    EXPECT_STREQ(copy->name, "root");
    EXPECT_EQ(copy->flags & kProximity, kProximity);
    float x = 0, y = 0, z = 0;
    object3d_get_translate(copy, &x, &y, &z);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(z, 6);
    ASSERT_EQ(copy->child_count, 1);
    EXPECT_NE(copy->children[0], child);
    EXPECT_STREQ(copy->children[0]->name, "child");
    // With copy_models at 1 both levels of the tree get models of their own. The originals still
    // count one user afterwards, which shows that the copies were not attached to them.
    EXPECT_NE(copy->model, m_root);
    EXPECT_NE(copy->children[0]->model, m_child);
    EXPECT_EQ(copy->model->points[1], 2.0f);
    EXPECT_EQ(m_root->parent_count, 1);
    EXPECT_EQ(m_child->parent_count, 1);
}

TEST_F(NodeCopy, SharedModelsAndSharedNodes) {
    Node* root = object3d_create();
    qmod::Model* m = model();
    node_set_model(root, m);
    Node* shared = named(object3d_create(), "shared");
    // A shared node is linked under the copy instead of being copied, so it ends with two parents:
    // root and the copy.
    shared->flags |= kShared;
    object3d_add_child(root, shared);

    Node* copy = node_copy_models_with(root, 0, 1);  // a static model is shared
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->model, m);
    EXPECT_EQ(m->parent_count, 2);
    ASSERT_EQ(copy->child_count, 1);
    EXPECT_EQ(copy->children[0], shared);
    EXPECT_EQ(shared->parent_count, 2);
    EXPECT_EQ(node_copy_switches().only_animated, 0);  // restored

    // Called with two zeros, the copy takes over the pointer to m, where plain node_copy would
    // have made a new model.
    Node* plain = node_copy_with(root, 0, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->model, m);
}

TEST_F(NodeCopy, LightLeafIsLeftOutUnderAnObject3dAndFailsACameraOrLod) {
    Node* obj = object3d_create();
    // The light cannot be copied, but an object3d parent carries on without it: the copy succeeds
    // with no children, and the report tells of the loss.
    object3d_add_child(obj, leaf(kClassLight));
    Node* copy = node_copy(obj);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->child_count, 0);
    EXPECT_TRUE(reported("Can't copy light node; Function not yet implemented", 2048));

    // A failed copy deletes the nodes it made, so the pool holds as many
    // nodes as before it.
    Node* lod = lod_create();
    node_add_child(lod, leaf(kClassLight));
    // Counted after the source tree is complete, so the copy attempt alone could change the
    // number.
    const std::int32_t before_lod = node_pool().used;
    EXPECT_EQ(node_copy(lod), nullptr);
    EXPECT_EQ(node_pool().used, before_lod);

    Node* cam = camera_create();
    camera_add_child(cam, leaf(kClassLight));
    const std::int32_t before_camera = node_pool().used;
    EXPECT_EQ(node_copy(cam), nullptr);
    EXPECT_EQ(node_pool().used, before_camera);
}

TEST_F(NodeCopy, ClassesThatAreNotCopied) {
    // The window's text ends in the node's name, which is why the loop names its nodes "win". The
    // kind differs between cases and is checked along with the text.
    const struct {
        std::uint32_t class_type;
        const char* text;
        std::uint32_t kind;
    } cases[] = {
        {kClassWorld, "ERROR cannot copy world class node.", 256},
        {kClassSequence, "ERROR copying sequence node; Function not implemented yet.", 256},
        {kClassAnimate, "ERROR copying animate node; Function not implemented yet.", 256},
        {kClassSound, "Can't copy sound node; Function not yet implemented", 2048},
        {kClassSwitch, "ERROR copying switch node; Function not implemented yet.", 256},
        {kClassWindow, "ERROR Unrecognized node in copying process: win", 256},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so a report from an earlier class cannot satisfy this one.
        scene_test::reports().clear();
        Node* n = named(leaf(c.class_type), "win");
        EXPECT_EQ(node_copy(n), nullptr) << c.text;
        EXPECT_TRUE(reported(c.text, c.kind)) << c.text;
        n->class_type = kClassEmpty;  // it has no class record to release
    }
    scene_test::reports().clear();
    EXPECT_EQ(node_copy_with(nullptr, 1, 0), nullptr);
    EXPECT_TRUE(reported("Null node pointer.", 1024));
}

TEST_F(NodeCopy, OwnerIsReportedAndNotCopied) {
    Node* obj = named(object3d_create(), "owned");
    // The owner can be the address of anything here, as the test compares the pointer and does not
    // look behind it.
    int owner = 0;
    obj->owner = &owner;
    Node* copy = node_copy(obj);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->owner, nullptr);
    EXPECT_TRUE(reported("Source node (owned) has environment data.  Ignoring.", 256));
}

TEST_F(NodeCopy, LodKeepsItsBoundsAndFogFade) {
    Node* lod = lod_create();
    // These four fields are written straight into the record; the mode and the fog fade go through
    // their setters.
    auto* d = static_cast<LodData*>(lod->class_data);
    d->near_bound = 10;
    d->far_bound = 50;
    d->alpha_fade_switch = 3;
    d->factor = 7;
    lod_set_mode(lod, 1);
    lod_set_fog_fade(lod, 1, 4.0f);  // stored squared
    Node* copy = node_copy(lod);
    ASSERT_NE(copy, nullptr);
    const auto* c = static_cast<LodData*>(copy->class_data);
    EXPECT_EQ(c->near_bound, 10);
    EXPECT_EQ(c->far_bound, 50);
    EXPECT_EQ(c->alpha_fade_switch, 3);
    EXPECT_EQ(c->factor, 7);
    EXPECT_EQ(c->own_distance, 1);
    EXPECT_EQ(c->fog_fade_switch, 1);
    // A width of 4 is stored as 4 * 4 = 16. The copy must hold 16 as well; passing the stored
    // value through the setter again would give 256.
    EXPECT_EQ(c->fog_fade_width, 16.0f);
}

}  // namespace
