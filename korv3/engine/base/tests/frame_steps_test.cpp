// The draw interpolation of the mission frame over real scene nodes: a node
// is shown between its last two steps by the fraction of a step elapsed, a
// camera's angles turn the short way round, jumps and nodes changed after the
// step are drawn as they are, and the restore gives every node its true values.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "korv3/engine/base/frame_steps.h"
#include "korv3/engine/base/game_clock.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float x_of(qcls::Node* n) {
    return qcls::object3d_data(n)->local.m[3][0];
}

class TweenTest : public ::testing::Test {
protected:
    TweenTest() {
        korv3::frame_state() = korv3::FrameSteps{};
        korv3::reset_steps(true);
    }
    ~TweenTest() override {
        korv3::restore_nodes();
        korv3::reset_steps(true);
        qcls::scene_reset();
    }
    // One fixed step: what the game moved is recorded at its end.
    static void step() {
        korv3::begin_step();
        korv3::end_step();
    }
};

TEST_F(TweenTest, MovingNodesAreDrawnBetweenTheirLastTwoSteps) {
    qcls::Node* walker = qcls::object3d_create();
    qcls::Node* jumper = qcls::object3d_create();
    qcls::Node* moved_after = qcls::object3d_create();
    qcls::Node* still = qcls::object3d_create();
    for (qcls::Node* n : {walker, jumper, moved_after, still})
        qcls::object3d_set_translate(n, 0.0f, 0.0f, 0.0f);
    step();
    qcls::object3d_set_translate(walker, 10.0f, 0.0f, 0.0f);
    qcls::object3d_set_translate(jumper, 30.0f, 40.0f, 0.0f);  // 50 units: a jump
    qcls::object3d_set_translate(moved_after, 8.0f, 0.0f, 0.0f);
    step();
    // Game code puts this node elsewhere after the last step.
    qcls::object3d_set_translate(moved_after, 20.0f, 0.0f, 0.0f);

    const std::uint32_t frames_before = qcls::class_state().frame_counter;
    korv3::interpolate(0.25f);
    EXPECT_EQ(korv3::tween_in_force(), 1);
    EXPECT_EQ(korv3::game_clock.tween_fraction, 0.25f);
    EXPECT_FLOAT_EQ(x_of(walker), 2.5f);
    EXPECT_EQ(x_of(jumper), 30.0f);
    EXPECT_EQ(x_of(moved_after), 20.0f);
    EXPECT_EQ(x_of(still), 0.0f);
    EXPECT_EQ(korv3::tween_restores().size(), 1u);

    korv3::restore_nodes();
    EXPECT_EQ(x_of(walker), 10.0f);
    EXPECT_EQ(korv3::tween_in_force(), 0);
    EXPECT_EQ(korv3::game_clock.tween_fraction, -1.0f);
    EXPECT_EQ(qcls::class_state().frame_counter, frames_before);
}

TEST_F(TweenTest, CameraTurnsThroughHalfTurnNotThroughZero) {
    qcls::Node* camera = qcls::camera_create();
    ASSERT_NE(camera, nullptr);
    const float from = 170.0f * kPi / 180.0f;
    const float to = -170.0f * kPi / 180.0f;
    qcls::camera_set_rotate(camera, 0.0f, from, 0.0f);
    step();
    qcls::camera_set_rotate(camera, 0.0f, to, 0.0f);
    step();
    korv3::interpolate(0.5f);
    const auto* c = static_cast<const qcls::CameraData*>(camera->class_data);
    EXPECT_NEAR(std::fabs(c->rotation[1]), kPi, 1e-4f);
    korv3::restore_nodes();
    EXPECT_EQ(c->rotation[1], to);
}

TEST_F(TweenTest, FractionBelowZeroChangesNothing) {
    qcls::Node* walker = qcls::object3d_create();
    qcls::object3d_set_translate(walker, 0.0f, 0.0f, 0.0f);
    step();
    qcls::object3d_set_translate(walker, 4.0f, 0.0f, 0.0f);
    step();
    korv3::frame_state().interpolation_on = 0;
    korv3::interpolate(korv3::step_fraction());
    EXPECT_EQ(x_of(walker), 4.0f);
    EXPECT_TRUE(korv3::tween_restores().empty());
}

TEST_F(TweenTest, ReusedSlotStartsAfreshAndIsNotInterpolated) {
    qcls::Node* first = qcls::object3d_create();
    qcls::object3d_set_translate(first, 0.0f, 0.0f, 0.0f);
    step();
    const std::int32_t slot = qcls::node_index_of(first);
    qcls::node_release(first);
    qcls::Node* second = qcls::object3d_create();
    ASSERT_EQ(qcls::node_index_of(second), slot);
    qcls::object3d_set_translate(second, 5.0f, 0.0f, 0.0f);
    step();
    korv3::interpolate(0.5f);
    EXPECT_EQ(x_of(second), 5.0f);
}

// The step's record takes the nodes in use by what their slots hold: a
// released node (its slot back on the free chain, between nodes in use) is
// left out, and the nodes after it are recorded and drawn between.
TEST_F(TweenTest, AReleasedNodesSlotIsLeftOutAndTheNodesAfterItRecorded) {
    qcls::Node* before = qcls::object3d_create();
    qcls::Node* released = qcls::object3d_create();
    qcls::Node* after = qcls::object3d_create();
    for (qcls::Node* n : {before, released, after}) qcls::object3d_set_translate(n, 0.0f, 0.0f, 0.0f);
    step();
    qcls::object3d_set_translate(released, 6.0f, 0.0f, 0.0f);
    ASSERT_EQ(qcls::node_release(released), 0);
    qcls::object3d_set_translate(before, 4.0f, 0.0f, 0.0f);
    qcls::object3d_set_translate(after, 8.0f, 0.0f, 0.0f);
    step();
    korv3::interpolate(0.5f);
    EXPECT_EQ(x_of(before), 2.0f);
    EXPECT_EQ(x_of(after), 4.0f);
    ASSERT_EQ(korv3::tween_restores().size(), 2u);
    for (const korv3::TweenRestore& r : korv3::tween_restores()) EXPECT_NE(r.node, released);
    korv3::restore_nodes();
    EXPECT_EQ(x_of(after), 8.0f);
}

TEST_F(TweenTest, NodeTouchedForDrawingGetsItsTrueValuesBack) {
    qcls::Node* aimed = qcls::object3d_create();
    qcls::object3d_set_translate(aimed, 1.0f, 0.0f, 0.0f);
    step();
    EXPECT_EQ(korv3::tween_values(aimed), nullptr);  // only while drawing
    korv3::interpolate(0.5f);
    float* values = korv3::tween_values(aimed);
    ASSERT_NE(values, nullptr);
    values[9] = 7.0f;
    korv3::tween_touch(aimed);
    EXPECT_EQ(x_of(aimed), 7.0f);
    korv3::restore_nodes();
    EXPECT_EQ(x_of(aimed), 1.0f);
}

}  // namespace
