// Screen points for markers and random polygon colours.

#include <gtest/gtest.h>

#include <vector>

#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/viewport.h"
#include "korv3/mech/mech_helpers.h"

namespace {

class ScreenPoint : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = qmath::viewport();
        qmath::matrix_stack_reset();
        // With the identity on a fresh stack, the points of the tests are already in the viewer's
        // space.
        qmath::matrix_identity();
        // A 640 x 480 window at the origin, 90 degrees each way, near 1.
        qmath::set_viewport(0.0f, 0.0f, 320.0f, 240.0f, 1.0f, 1.0f, 1.0f, 1000.0f);
    }
    void TearDown() override {
        // The viewport is global, so the one found at the start is put back.
        qmath::viewport() = saved_;
        qmath::matrix_stack_reset();
    }
    qmath::Viewport saved_{};
};

TEST_F(ScreenPoint, EdgeBitsAndClamps) {
    // At 90 degrees a point is on the edge when its offset equals its depth, so 100 at depth 10 is
    // far outside. The bits are 1 left, 2 right, 4 top and 8 bottom, and they combine at a corner.
    // The limits differ: x stops at 640, y at 479.
    const struct {
        float p[3];
        std::int32_t bits;
        float x;
        float y;
    } cases[] = {
        {{0.0f, 0.0f, 10.0f}, 0, 320.0f, 240.0f},   {{-100.0f, 0.0f, 10.0f}, 1, 0.0f, 240.0f},
        {{100.0f, 0.0f, 10.0f}, 2, 640.0f, 240.0f}, {{0.0f, -100.0f, 10.0f}, 4, 320.0f, 0.0f},
        {{0.0f, 100.0f, 10.0f}, 8, 320.0f, 479.0f}, {{100.0f, 100.0f, 10.0f}, 2 | 8, 640.0f, 479.0f},
    };
    for (const auto& c : cases) {
        float q[3];
        EXPECT_EQ(korv3::screen_point(c.p, q), c.bits) << c.p[0] << " " << c.p[1];
        EXPECT_FLOAT_EQ(q[0], c.x) << c.p[0] << " " << c.p[1];
        EXPECT_FLOAT_EQ(q[1], c.y) << c.p[0] << " " << c.p[1];
    }
}

TEST_F(ScreenPoint, BehindTheViewerEndsOnTheBottomEdge) {
    const float behind[3] = {0.0f, -50.0f, -10.0f};
    float q[3];
    EXPECT_EQ(korv3::screen_point(behind, q), 8);
    EXPECT_FLOAT_EQ(q[1], 480.0f);
    EXPECT_FLOAT_EQ(q[2], 0.1f);  // projected at the mirrored depth 10
    // Behind the viewer x is not held to the window: it stops at 5000, and only the bottom bit is
    // set.
    const float far_side[3] = {1.0e6f, 0.0f, -0.5f};
    EXPECT_EQ(korv3::screen_point(far_side, q), 8);
    EXPECT_FLOAT_EQ(q[0], 5000.0f);
}

std::vector<int> g_script;
std::size_t g_next = 0;
int scripted() {
    // Once the script is used up the largest draw is returned, so a loop that waits for a high
    // enough sum still ends. g_next counts the scripted draws used.
    return g_next < g_script.size() ? g_script[g_next++] : 32767;
}

TEST(RandomColour, DrawsUntilTheSumReaches150) {
    // 6426 × 0.00778222 = 50.0...: three of them sum to 150 exactly.
    const struct {
        std::vector<int> draws;
        std::size_t used;
        std::uint16_t colour;
    } cases[] = {
        {{6426, 6426, 6426}, 3, static_cast<std::uint16_t>((50 << 11) | ((50 * 32) & 0x7FF) | (50 & 0x1F))},
        // 6424 gives 49: 147 is drawn again.
        {{6424, 6424, 6424, 19276, 0, 12850}, 6, static_cast<std::uint16_t>((150 << 11) | 0 | (100 & 0x1F))},
        {{0, 0, 0, 0, 19276, 6426}, 6, static_cast<std::uint16_t>(((150 * 32) & 0x7FF) | (50 & 0x1F))},
    };
    // The sum is tested on whole channel values, before they are cut to their bit fields: 150
    // keeps only its low five bits, 22, in the top field. A triple that falls short is thrown away
    // entirely, hence six draws.
    for (const auto& c : cases) {
        g_script = c.draws;
        g_next = 0;
        EXPECT_EQ(korv3::random_polygon_colour(&scripted), c.colour);
        EXPECT_EQ(g_next, c.used);
    }
}

TEST(RandomColour, APolygonOfTwoPointsIsRefused) {
    const float points[6] = {0, 0, 0, 1, 0, 0};
    g_script = {};
    g_next = 0;
    // The address of g_next only serves as a non-null model. The count still being 0 shows that
    // the refusal comes before the first colour draw.
    EXPECT_FALSE(
        korv3::add_polygon_random_colour(reinterpret_cast<qmod::Model*>(&g_next), 2, points, &scripted));
    EXPECT_EQ(g_next, 0u);
}

}  // namespace
