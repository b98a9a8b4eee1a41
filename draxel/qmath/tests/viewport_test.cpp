// The viewport's derived fields, the projections both ways, and the falloff table.

#include <gtest/gtest.h>

#include <cmath>

#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/viewport.h"
#include "draxel/qvideo/fog.h"
#include "draxel/switches/switches.h"

namespace {

// The accelerated flag is up just while set_viewport runs, because depth_scale is fixed there; the
// projections later read the stored fields and not the flag. Putting it back to 0 keeps one test's
// choice out of the next.
void set_example(std::int32_t accelerated) {
    qvid::fog_state().accelerated = accelerated;
    qmath::set_viewport(10, 20, 320, 240, 1.5f, 2.0f, 0.5f, 1000.0f);
    qvid::fog_state().accelerated = 0;
}

TEST(Viewport, DerivedFields) {
    set_example(1);
    const qmath::Viewport& v = qmath::viewport();
    // With origin (10, 20), half size 320 x 240 and factors 1.5 and 2, the centre is 10 + 320 =
    // 330 by 20 + 240 = 260 and both scales are 480. The near distance 0.5 gives a depth scale of
    // 2, hence 960.
    EXPECT_EQ(v.centre_x, 330.0f);
    EXPECT_EQ(v.centre_y, 260.0f);
    EXPECT_EQ(v.x_scale, 480.0f);
    EXPECT_EQ(v.y_scale, 480.0f);
    EXPECT_EQ(v.depth_scale, 2.0f);
    EXPECT_EQ(v.x_scale_depth, 960.0f);
    EXPECT_EQ(v.y_scale_depth, 960.0f);
    EXPECT_EQ(v.inverse_kx, 1.0f / 1.5f);
    EXPECT_EQ(v.inverse_x_scale, 1.0f / 480.0f);
    EXPECT_EQ(v.far_distance, 1000.0f);
    qmath::set_view_angles(1.25f, 0.75f);
    EXPECT_EQ(v.horizontal_angle, 1.25f);
    EXPECT_EQ(v.vertical_angle, 0.75f);
    set_example(0);
    EXPECT_EQ(v.depth_scale, 1.0f);
    EXPECT_EQ(v.x_scale_depth, 480.0f);
}

TEST(Viewport, ProjectionsOfTheExamplePoint) {
    struct Row {
        std::int32_t accelerated;
        bool near;
        float x, y, w;
    };
    // By hand, x is 330 + 3 * 480 / 7 = 535.714 and y is 260 - 2 * 480 / 7 = 122.857. In the last
    // row the depth scale is 1, so the near distance in w is not cancelled and x is 330 + 3 * 480
    // * 0.5 / 7 = 432.857.
    const Row rows[] = {
        {1, false, 535.7143f, 122.8571f, 1.0f / 7.0f},
        {1, true, 535.7143f, 122.8571f, 0.5f / 7.0f},
        {0, false, 535.7143f, 122.8571f, 1.0f / 7.0f},
        {0, true, 432.8571f, 191.4286f, 0.5f / 7.0f},
    };
    for (const Row& r : rows) {
        set_example(r.accelerated);
        const float view[3] = {3, -2, 7};
        float s[3];
        if (r.near)
            qmath::project_points_near(view, s, 1);
        else
            qmath::project_points(view, s, 1);
        EXPECT_NEAR(s[0], r.x, 1e-3f) << r.accelerated << r.near;
        EXPECT_NEAR(s[1], r.y, 1e-3f) << r.accelerated << r.near;
        EXPECT_FLOAT_EQ(s[2], r.w) << r.accelerated << r.near;
    }
}

TEST(Viewport, UnprojectionsGiveThePointBack) {
    set_example(1);
    float p[6] = {3, -2, 7, -40, 25, 300};
    float s[6];
    qmath::project_points_near(p, s, 2);
    float back[6];
    qmath::unproject_points(s, back, 2);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(back[i], p[i], 1e-4f * std::fabs(p[i]) + 1e-5f) << i;

    // Through the view-to-world matrix: a translation by (100, 0, -50).
    qmath::Matrix43& m = qmath::camera_matrix().view_to_world;
    // The camera matrix is shared by the process, so it is saved here and put back before the
    // checks.
    const qmath::Matrix43 saved = m;
    m = qmath::Matrix43{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {100, 0, -50}}};
    qmath::project_points(p, s, 1);
    float world[3];
    qmath::unproject_points_world(s, world, 1);
    m = saved;
    EXPECT_NEAR(world[0], 103.0f, 1e-3f);
    EXPECT_NEAR(world[1], -2.0f, 1e-3f);
    EXPECT_NEAR(world[2], -43.0f, 1e-3f);

    // In place, and a count of 0 does nothing.
    float q[3] = {3, -2, 7};
    qmath::project_points(q, q, 0);
    EXPECT_EQ(q[0], 3.0f);
    qmath::project_points(q, q, 1);
    EXPECT_NEAR(q[0], 535.7143f, 1e-3f);
}

TEST(Falloff, TableAndLimits) {
    const float* t = qmath::falloff_table();
    EXPECT_EQ(t[0], 1.0f);
    EXPECT_NEAR(t[255], std::exp(-5.0), 1e-6);
    EXPECT_NEAR(t[51], std::exp(-1.0), 1e-6);
    struct Row {
        float x;
        float want;
    };
    // An x of 5 still reaches the last entry and anything above it gives 0. The last row sits
    // half-way between entries 10 and 11, where rounding cannot tip the truncated index off 10.
    const Row rows[] = {{5.0f, t[255]}, {5.0001f, 0.0f}, {-1.0f, 1.0f}, {NAN, 1.0f}, {0.0f, 1.0f},
                        {1.0f / 51.0f * 10.5f, t[10]}};
    for (const Row& r : rows) EXPECT_EQ(qmath::exp_falloff(r.x), r.want) << r.x;
}

TEST(Falloff, StepsOverElapsedTime) {
    korv3::switches().rate_fixes = 1;
    const float frame = 0.033333335f;
    // The frame time here is the same float the code compares with, so the plain table value must
    // come back bit for bit.
    for (float a : {0.3f, 1.01f, 2.5f}) EXPECT_EQ(qmath::exp_falloff_steps(a, frame), qmath::exp_falloff(a)) << a;
    // Half a frame: the falloff of twice the amount, square-rooted.
    EXPECT_FLOAT_EQ(qmath::exp_falloff_steps(1.01f, 1.0f / 60.0f), std::sqrt(qmath::exp_falloff(2.02f)));
    // Not positive, no time, or the switch off: the plain falloff.
    EXPECT_EQ(qmath::exp_falloff_steps(-1.0f, 1.0f / 60.0f), 1.0f);
    EXPECT_EQ(qmath::exp_falloff_steps(1.01f, 0.0f), qmath::exp_falloff(1.01f));
    korv3::switches().rate_fixes = 0;
    EXPECT_EQ(qmath::exp_falloff_steps(1.01f, 1.0f / 60.0f), qmath::exp_falloff(1.01f));
    korv3::switches().rate_fixes = 1;
}

}  // namespace
