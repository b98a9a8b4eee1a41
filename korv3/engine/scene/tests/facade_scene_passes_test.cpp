// The facade's scene passes and scene values: the action lists' per-frame
// pass, freeing the node pool, the game's word in the current camera and the
// fog factor of a point.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qmodel/shadow.h"
#include "draxel/qmodel/view.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/output.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"

namespace {

class Facade : public korv3::GameEngine {
public:
    Facade() : GameEngine(korv3::Platform{}, "") {}
    ~Facade() override { korv3::unwire_call_tables(); }
};

// What ran, in order: a node's action by its name, "update" for the scene's
// update slot.
std::vector<std::string> g_ran;

void record_action(qcls::Node* node) {
    g_ran.push_back(node->name);
}

// An action that deletes its own node: the walk must go on and the node's
// slot be released by the flush after it.
void delete_self(qcls::Node* node) {
    g_ran.push_back(std::string(node->name) + " deleted");
    qcls::node_delete(node);
}

void record_update(void*) {
    g_ran.push_back("update");
}

class ScenePasses : public testing::Test {
protected:
    void SetUp() override {
        qcls::scene_reset();
        saved_ = qcls::scene_callbacks();
        qcls::scene_callbacks() = qcls::SceneCallbacks{};
        qcls::scene_callbacks().scene_update = &record_update;
        g_ran.clear();
    }
    void TearDown() override {
        qcls::scene_callbacks() = saved_;
        qcls::scene_reset();
    }
    // A node named `name` with an action at the priority.
    static qcls::Node* acting(const char* name, std::uint32_t priority,
                              qcls::ActionCallback action = &record_action) {
        qcls::Node* node = qcls::object3d_create();
        qcls::node_set_name(node, name);
        qcls::node_set_action_priority(node, priority);
        qcls::node_set_action_callback(node, action);
        return node;
    }

private:
    qcls::SceneCallbacks saved_;
};

TEST_F(ScenePasses, TheActionListsRunInOrderAndTheLastListAlwaysEndsWithTheUpdate) {
    Facade engine;
    // No action anywhere: the update slot still runs once, after the last list.
    engine.update_node_lists();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"update"}));

    struct Case {
        std::vector<std::uint32_t> priorities;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {{0}, {"p0", "update", "update"}},
        {{5}, {"p5", "update"}},
        {{2, 0, 4}, {"p0", "update", "p2", "update", "p4", "update", "update"}},
        {{1, 5}, {"p1", "update", "p5", "update"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ran.size());
        qcls::scene_reset();
        for (std::uint32_t p : c.priorities) acting(("p" + std::to_string(p)).c_str(), p);
        g_ran.clear();
        engine.update_node_lists();
        EXPECT_EQ(g_ran, c.ran);
    }
}

TEST_F(ScenePasses, TheLastListSkipsInactiveNodesAndMarksThoseWithoutAnAction) {
    Facade engine;
    qcls::Node* quiet = acting("quiet", 5);
    gwNodeSetActive(quiet, 0);
    qcls::Node* gone = acting("gone", 5, &delete_self);
    acting("loud", 5);
    qcls::Node* dropped = acting("dropped", 5);
    dropped->action = nullptr;  // cleared behind the list's back
    const std::int32_t used = qcls::node_used();
    engine.update_node_lists();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"loud", "gone deleted", "update"}));
    // The self-deleted node's slot went back to the pool with the flush; the
    // node without an action is off the list; the inactive one stays.
    EXPECT_EQ(qcls::node_used(), used - 1);
    EXPECT_EQ(qcls::list_count(5), 2);
    EXPECT_EQ(qcls::lists()[5].pending, 0);
    (void)gone;
    g_ran.clear();
    gwNodeSetActive(quiet, 1);
    engine.update_node_lists();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"loud", "quiet", "update"}));
}

TEST_F(ScenePasses, FreeingTheNodePoolDeletesTheNodesLeftAndForgetsTheCurrentCamera) {
    Facade engine;
    qcls::Node* camera = qcls::camera_create();
    qcls::Node* parent = qcls::object3d_create();
    qcls::Node* child = qcls::object3d_create();
    qcls::object3d_add_child(parent, child);
    acting("actor", 3);
    qcls::current_camera()->current = qcls::camera_data(camera);
    ASSERT_GT(qcls::node_pool().page_count, 0);

    engine.free_node_pool();
    const qcls::NodePool& pool = qcls::node_pool();
    EXPECT_EQ(pool.pages, nullptr);
    EXPECT_EQ(pool.page_count, 0);
    EXPECT_EQ(pool.capacity, 0);
    EXPECT_EQ(pool.used, 0);
    EXPECT_EQ(pool.free_head, -1);
    EXPECT_EQ(qcls::current_camera()->current, nullptr);
    for (int list = 0; list < qcls::kListCount; ++list) EXPECT_EQ(qcls::list_count(list), 0) << list;
    EXPECT_FALSE(engine.has_scene_nodes());

    // The scene starts again from an empty pool; a second free finds nothing to do.
    qcls::Node* fresh = qcls::object3d_create();
    EXPECT_EQ(qcls::node_index_of(fresh), 0);
    engine.update_node_lists();
    engine.free_node_pool();
    engine.free_node_pool();
    EXPECT_EQ(qcls::node_pool().capacity, 0);
}

TEST_F(ScenePasses, TheCameraValueGoesToTheCameraBeingDrawn) {
    Facade engine;
    qcls::current_camera()->current = nullptr;
    engine.set_camera_value(5);  // no camera: nothing happens
    qcls::Node* camera = qcls::camera_create();
    EXPECT_EQ(qcls::camera_data(camera)->game_value, 0);
    qcls::current_camera()->current = qcls::camera_data(camera);
    engine.set_camera_value(-3);
    EXPECT_EQ(qcls::camera_data(camera)->game_value, -3);
    qcls::current_camera()->current = nullptr;
}

TEST(FogFactor, HowMuchOfAPointShowsThroughTheWorldsFog) {
    qvid::reset_fog();
    Facade engine;
    // Fog off: every point shows whole.
    EXPECT_EQ(engine.fog_factor(1000.0f, -50.0f), 1.0f);

    qvid::set_fog_switch(1);
    qvid::set_fog_near(100.0f);
    qvid::set_fog_far(300.0f);
    qvid::set_fog_top(50.0f);
    qvid::set_fog_bottom(0.0f);
    struct Case {
        float distance, height, factor;
    };
    const Case cases[] = {
        {50.0f, 0.0f, 1.0f},     // nearer than the fog
        {100.0f, -10.0f, 1.0f},  // at the near distance
        {200.0f, 0.0f, 0.5f},    // halfway, at the layer's bottom
        {200.0f, 25.0f, 0.75f},  // halfway, halfway up the layer
        {200.0f, 60.0f, 1.0f},   // above the layer
        {300.0f, 0.0f, 0.0f},    // at the far distance, at the bottom
        {400.0f, -5.0f, 0.0f},   // beyond, below the layer
        {400.0f, 25.0f, 0.5f},   // beyond, halfway up
        {400.0f, 50.0f, 1.0f},   // beyond, at the layer's top
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(engine.fog_factor(c.distance, c.height), c.factor) << c.distance << " " << c.height;
    }
    qvid::reset_fog();
}

TEST(Begin3dFrame, ShadowsAreCastOnlyInAHardwareFrameWhoseSceneBegan) {
    qvid::set_pixel_format(5, 6, 5);
    struct Case {
        std::uint32_t hardware;
        std::int32_t answer, draw_switch, depth, active_left;
        std::uint16_t white;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1, 0},
        {1, 1, 1, 1, 0, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hardware);
        Facade engine;
        engine.old_write32(0x0072F348, c.hardware);
        engine.set_view_draw_switch(1);
        qmod::shadow_list().active_count = 1;
        qmod::shadow_colours() = qmod::ShadowColours{};
        qvid::scene_depth() = 0;
        EXPECT_EQ(engine.begin_3d_frame(), c.answer);
        EXPECT_EQ(engine.view_draw_switch(), c.draw_switch);
        EXPECT_EQ(*qmod::view_draw_switch(), c.draw_switch);
        EXPECT_EQ(qvid::scene_depth(), c.depth);
        EXPECT_EQ(qmod::shadow_list().active_count, c.active_left);
        EXPECT_EQ(qmod::shadow_colours().black, 0);
        EXPECT_EQ(qmod::shadow_colours().white, c.white);
        // A second frame inside the open scene opens no other scene.
        engine.begin_3d_frame();
        EXPECT_EQ(qvid::scene_depth(), c.depth);
        qvid::scene_end();
    }
    qmod::shadow_list_reset();
    qmod::view_set_shadow_switch(0);
}

}  // namespace
