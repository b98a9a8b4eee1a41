// The camera pass's node walk: zones, bounds, landmarks, the game's cull
// test, levels of detail, unknown classes and the guarded stacks.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/frame_lights.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/shadow.h"
#include "draxel/qmodel/view.h"
#include "draxel/qvideo/fog.h"

namespace {

// Builds small node trees by hand, walks them with draw_camera or shadow_visit, and checks which
// nodes were reached. The fixture's draw hook appends each node's name to this list, so the
// expected names stand for the expected drawing. The list is a function static because the hook
// captures nothing; it outlives each walk, so it must be cleared before one that is to be counted.
// expect_stacks_as_found then tells whether a walk left the shared state as it was.
std::vector<std::string>& visits() {
    static std::vector<std::string> v;
    return v;
}

// The length is bounded by the field's size, so a name that fills it without a terminator is not
// read past.
std::string name_of(const qcls::Node* n) {
    return std::string(n->name, strnlen(n->name, qcls::kNameSize));
}

class CameraPass : public scene_test::Scene {
protected:
    CameraPass() : Scene(true) {}
    // The camera stands at z = 50 and looks towards -z, so an object at the origin is 50 units
    // ahead, well inside the clip range of 1 to 1000. The model has no polygons: a visit shows as
    // a hook call, not as pixels.
    void SetUp() override {
        Scene::SetUp();
        qmod::drawing_reset();
        qmod::node_draw_hook().draw = [](qcls::Node* n, std::int32_t) {
            visits().push_back(name_of(n));
            return 0;
        };
        visits().clear();
        camera_ = qcls::camera_create();
        qcls::camera_set_clip(camera_, 1.0f, 1000.0f);
        qcls::camera_set_fov(camera_, 1.0f, 0.8f);
        qcls::camera_set_translate(camera_, 0.0f, 0.0f, 50.0f);
        model_.polygon_count = 0;
    }
    void TearDown() override {
        qmod::drawing_reset();
        // The camera state is shared between tests, so the ring settings the cull test changes are
        // put back here, even after a failed assertion.
        qcls::current_camera()->ring_cull = 1;
        qcls::current_camera()->current_ring = 0;
        Scene::TearDown();
    }
    // An active object3d with a 2-unit box at (x, y, z) and a model.
    qcls::Node* object(const char* name, float x, float y, float z, qcls::Node* parent = nullptr) {
        qcls::Node* n = qcls::object3d_create();
        qcls::node_set_name(n, name);
        // With the tree mark cleared the walk has to work out the node's place from local, instead
        // of taking it as it stands.
        n->flags = (n->flags | qcls::kActive | qcls::kBboxNode) & ~qcls::kTreeValid;
        const float box[6] = {-1, -1, -1, 1, 1, 1};
        std::memcpy(n->node_bbox, box, sizeof box);
        qcls::Object3dData* o = qcls::object3d_data(n);
        o->flags &= ~qcls::kObjNoTransform;
        o->local = qmath::Matrix43{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, y, z}}};
        n->model = &model_;
        if (parent != nullptr) qcls::node_link_child(parent, n);
        return n;
    }
    // Resting values differ: the matrix and hook stacks rest at 0, the alpha and fog ones at -1.
    // Alpha is compared exactly, so a walk must restore it without any rounding error.
    void expect_stacks_as_found() {
        const qcls::CameraState& s = *qcls::current_camera();
        EXPECT_EQ(qmath::matrix_stack().top, 0);
        EXPECT_EQ(s.alpha_top, -1);
        EXPECT_EQ(s.fog_top, -1);
        EXPECT_EQ(s.lod_depth, 0);
        EXPECT_EQ(s.recompute, 0);
        EXPECT_EQ(s.overwrite_in_force, 0);
        EXPECT_EQ(qmod::node_draw_hook().top, 0);
        EXPECT_EQ(qmod::view_params().alpha, 1.0f);
    }
    qcls::Node* camera_ = nullptr;
    qmod::Model model_{};
};

// A node in a zone the camera cannot see is skipped with its subtree, and
// neither of its hooks is called.
TEST_F(CameraPass, AZoneHiddenSubtreeCallsNoHooks) {
    const std::uint8_t zones[4] = {2, 1, 5, 255};
    qcls::camera_set_zones(camera_, zones);
    static std::vector<std::string> hooks;
    hooks.clear();
    qcls::current_camera()->pre_visit = [](qcls::Node* n) { hooks.push_back("pre " + name_of(n)); };
    qcls::current_camera()->post_visit = [](qcls::Node* n) { hooks.push_back("post " + name_of(n)); };
    // Zone 7 is not in the camera's list and zone 5 is. The second round proves that the hooks do
    // fire, so that their silence in the first means something.
    for (std::uint8_t zone : {7, 5}) {
        visits().clear();
        hooks.clear();
        qcls::Node* root = object("root", 0, 0, 0);
        object("child", 0, 0, 0, root);
        root->zone_id = zone;
        // Only the root gets these bits, and only the root's hooks are expected although the child
        // is drawn too.
        root->update_flags |= 0x20 | 0x40;
        ASSERT_EQ(qmod::draw_camera(camera_, root, 1), 0);
        if (zone == 7) {
            EXPECT_TRUE(visits().empty());
            EXPECT_TRUE(hooks.empty());
        } else {
            EXPECT_EQ(visits(), (std::vector<std::string>{"root", "child"}));
            EXPECT_EQ(hooks, (std::vector<std::string>{"pre root", "post root"}));
        }
        expect_stacks_as_found();
    }
    qcls::current_camera()->pre_visit = nullptr;
    qcls::current_camera()->post_visit = nullptr;
}

TEST_F(CameraPass, ANodeWithoutBoundsIsNotDrawnNorItsChildren) {
    qcls::Node* root = object("root", 0, 0, 0);
    object("child", 0, 0, 0, root);
    // Only the root loses its bounds; the child keeps its box, so an empty list shows that it is
    // dropped with its parent.
    root->flags &= ~qcls::kBboxNode;
    qmod::draw_camera(camera_, root, 1);
    EXPECT_TRUE(visits().empty());
    expect_stacks_as_found();
}

// A landmark survives beyond the far plane; a side plane still culls it.
TEST_F(CameraPass, ALandmarkIgnoresTheFarPlaneOnly) {
    struct Row {
        const char* name;
        float x, z;
        bool landmark;
        bool drawn;
    };
    // From z = 50 a node at -1500 is 1550 away, past the far plane at 1000. The last row adds 5000
    // sideways, about 73 degrees off the view axis, which being a landmark does not excuse.
    const Row rows[] = {
        {"ahead", 0, 0, false, true},
        {"beyond far", 0, -1500, false, false},
        {"landmark beyond far", 0, -1500, true, true},
        {"landmark far to the side", -5000, -1500, true, false},
    };
    for (const Row& r : rows) {
        visits().clear();
        qcls::Node* n = object("n", r.x, 0, r.z);
        if (r.landmark) n->flags |= qcls::kLandmark;
        qmod::draw_camera(camera_, n, 1);
        EXPECT_EQ(visits().size(), r.drawn ? 1u : 0u) << r.name;
        expect_stacks_as_found();
    }
}

// Beyond the inner ring the game's cull test is asked, but never for a
// lone child.
TEST_F(CameraPass, ALoneChildIsNeverOfferedToTheCullTest) {
    static int offered = 0;
    offered = 0;
    qmod::camera_draw_callbacks().cull_test = [](void*, float, float, float, float) {
        ++offered;
        return 1;
    };
    qcls::current_camera()->current_ring = 5;
    qcls::Node* root = object("root", 0, 0, 0);
    object("child", 0, 0, 0, root);
    qmod::draw_camera(camera_, root, 1);
    EXPECT_EQ(visits(), (std::vector<std::string>{"root", "child"}));
    // Two nodes are drawn but one question is asked: the root's, since the child has no siblings.
    EXPECT_EQ(offered, 1);
    // Refused by the game: neither drawn nor descended into.
    qmod::camera_draw_callbacks().cull_test = [](void*, float, float, float, float) { return 0; };
    visits().clear();
    qmod::draw_camera(camera_, root, 1);
    EXPECT_TRUE(visits().empty());
    // With the ring cull switch off nothing is asked.
    qcls::current_camera()->ring_cull = 0;
    // The refusing cull test is still installed, so two visits can only mean that it was not
    // asked.
    qmod::draw_camera(camera_, root, 1);
    EXPECT_EQ(visits().size(), 2u);
    expect_stacks_as_found();
}

// A level of detail without its own distance takes its parent's: the far
// bound is exclusive, the near bound inclusive.
TEST_F(CameraPass, ALevelOfDetailsBoundsTakeItsParentsDistance) {
    struct Row {
        float distance;
        bool drawn;
    };
    // The rows sit on both sides of the bounds set below: 100 itself is drawn and 400 itself is
    // not.
    const Row rows[] = {{99.0f, false}, {100.0f, true}, {399.0f, true}, {400.0f, false}};
    for (const Row& r : rows) {
        visits().clear();
        qcls::Node* lod = qcls::lod_create();
        qcls::node_set_name(lod, "lod");
        lod->flags = (lod->flags | qcls::kActive | qcls::kBboxNode) & ~qcls::kTreeValid;
        const float box[6] = {-1, -1, -1, 1, 1, 1};
        std::memcpy(lod->node_bbox, box, sizeof box);
        const float sphere[4] = {0, 0, 0, 1};
        std::memcpy(lod->sphere, sphere, sizeof sphere);
        auto* l = static_cast<qcls::LodData*>(lod->class_data);
        l->own_distance = 0;
        l->near_bound = 100.0f;
        l->far_bound = 400.0f;
        l->fade_end = 20.0f;
        object("leaf", 0, 0, 0, lod);
        qcls::current_camera()->lod[0].distance = r.distance;
        qmod::draw_camera(camera_, lod, 1);
        EXPECT_EQ(visits().size(), r.drawn ? 1u : 0u) << r.distance;
        expect_stacks_as_found();
    }
}

// The window's own name ends the message. The two calls after it return 1 for a missing camera or
// node and run outside the capture.
TEST_F(CameraPass, AnUnknownClassIsSaidOnTheErrorStream) {
    qcls::Node* window = qcls::window_create();
    qcls::node_set_name(window, "frame");
    testing::internal::CaptureStderr();
    qmod::draw_camera(camera_, window, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unrecognized node rendering type: frame\n");
    EXPECT_EQ(qmod::draw_camera(nullptr, window, 1), 1);
    EXPECT_EQ(qmod::draw_camera(camera_, nullptr, 1), 1);
}

// The walk's stacks are guarded: a node that would push past one is neither
// drawn nor descended into, said once a pass.
TEST_F(CameraPass, DeepTreesStopAtTheStacksEnds) {
    struct Row {
        const char* name;
        int depth;
        std::uint32_t object_flags;
        std::size_t drawn;
    };
    // Each tree is a single chain, so the count drawn is the depth at which the walk stopped, such
    // as 50 of 60. The nodes of all rows get the same alpha and fog values; the last row passing
    // 50 shows that the flags decide whether a node takes room on those stacks.
    const Row rows[] = {
        {"alpha", 60, qcls::kObjAlphaUsed, 50},
        {"fog", 40, qcls::kObjFogOverride, 32},
        {"clip masks", 70, 0, 63},
    };
    for (const Row& r : rows) {
        visits().clear();
        qcls::Node* root = nullptr;
        qcls::Node* at = nullptr;
        for (int i = 0; i < r.depth; ++i) {
            qcls::Node* n = object("deep", 0, 0, 0, at);
            // Placed once: the walk takes the node where it stands.
            n->flags |= qcls::kTreeValid;
            qcls::Object3dData* o = qcls::object3d_data(n);
            o->flags = (o->flags | qcls::kObjNoTransform | r.object_flags) & ~qcls::kObjCacheStale;
            o->alpha = 0.9f;
            o->fog_amount = 0.5f;
            if (root == nullptr) root = n;
            at = n;
        }
        const float sphere[4] = {0, 0, 0, 1};
        std::memcpy(root->sphere, sphere, sizeof sphere);
        testing::internal::CaptureStdout();
        qmod::draw_camera(camera_, root, 1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(visits().size(), r.drawn) << r.name;
        // Position 0 means the output opens with the message, which empty output would fail; the
        // search from 1 then finds no second one.
        EXPECT_EQ(out.find("kv3: "), 0u) << r.name << ": " << out;
        EXPECT_EQ(out.find("kv3: ", 1), std::string::npos) << r.name << ": " << out;
        expect_stacks_as_found();
        EXPECT_EQ(qmod::draw_context().node_fog, 0) << r.name;
    }
}

// The shadow renderer's walk takes object3d nodes with their transforms and
// only the nearest level of detail, drawing nothing it culls.
TEST_F(CameraPass, TheShadowWalkTakesTheNearestLevelOnly) {
    qcls::Node* root = object("root", 0, 0, 0);
    qcls::Node* near_lod = qcls::lod_create();
    qcls::Node* far_lod = qcls::lod_create();
    for (qcls::Node* l : {near_lod, far_lod}) {
        l->flags |= qcls::kActive;
        qcls::node_link_child(root, l);
    }
    // The near level keeps the bound lod_create gave it; this larger one makes the other level the
    // farther, to be skipped with its child.
    static_cast<qcls::LodData*>(far_lod->class_data)->near_bound = 100.0f;
    qcls::Node* shown = object("shown", 0, 0, 0, near_lod);
    qcls::Node* hidden = object("hidden", 0, 0, 0, far_lod);
    qcls::Node* asleep = object("asleep", 0, 0, 0, root);
    asleep->flags &= ~qcls::kActive;
    qmath::Matrix43 slot;
    // The walk builds on an identity matrix pushed here. This push and its pop balance, so a top
    // of 0 at the end shows that the walk undid its own.
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    qmod::shadow_visit(root);
    qmath::matrix_pop();
    // The walk marks the nodes it takes in this bit of flags, which is how the test sees its path.
    // The node hidden is active itself, but stays unmarked because its level was not entered.
    constexpr std::uint32_t kDrawn = 0x80000000u;
    EXPECT_NE(root->flags & kDrawn, 0u);
    EXPECT_NE(near_lod->flags & kDrawn, 0u);
    EXPECT_NE(shown->flags & kDrawn, 0u);
    EXPECT_EQ(far_lod->flags & kDrawn, 0u);
    EXPECT_EQ(hidden->flags & kDrawn, 0u);
    EXPECT_EQ(asleep->flags & kDrawn, 0u);
    EXPECT_EQ(qmath::matrix_stack().top, 0);
    // The walk never draws through the node draw routine.
    EXPECT_TRUE(visits().empty());
}

// The shadow walk passes over the classes without a shape and names the
// ones it cannot draw.
TEST_F(CameraPass, TheShadowWalkNamesAClassItCannotDraw) {
    qcls::Node* window = qcls::window_create();
    qcls::node_set_name(window, "frame");
    // One capture spans both calls, so the exact match also shows that the camera node was passed
    // over in silence.
    testing::internal::CaptureStderr();
    qmod::shadow_visit(window);
    qmod::shadow_visit(camera_);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unrecognized node rendering type: frame\n");
}

}  // namespace
