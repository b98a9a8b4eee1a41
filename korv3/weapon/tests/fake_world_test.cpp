// The shot tests' scripted ground and walls beside an equal world of the
// intersection database: for the segments a world answers the way the script
// does (down onto the ground, forward onto a wall that faces the shot), the
// nearest-hit answers agree.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/world.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/model.h"
#include "korv3/calls/call_tables.h"
#include "korv3/weapon/tests/fake_scene.h"
#include "testing/quad_world.h"

namespace {

using kv3test::Quad;

TEST(FakeSceneAgainstWorld, GroundAndWallAnswerAsTheDatabaseDoes) {
    qcls::scene_reset();
    qmath::matrix_stack_reset();
    qcls::di_options() = qcls::DiOptions{0, 0, 0, -1};
    qcls::Node* world = qcls::world_create();
    qcls::world_set_origin(world, -100.0f, 100.0f);
    qcls::world_set_extents(world, 200.0f, -200.0f);
    qcls::world_set_partition(world, 50.0f, -50.0f);
    // The script's ground at height 2 and its wall at x 30 facing -x.
    Quad ground({-100, 2, -100, -100, 2, 100, 100, 2, 100, 100, 2, -100});
    Quad wall({30, -100, -100, 30, -100, 100, 30, 100, 100, 30, 100, -100});
    std::vector<qcls::Node*> nodes;
    for (Quad* q : {&ground, &wall}) nodes.push_back(kv3test::file_quad(world, *q));
    kv3test::shots::Scene scripted;
    scripted.ground = 2;
    scripted.walls.push_back({30, nullptr});
    kv3test::shots::install_scene(&scripted);

    struct Case {
        float from[3], to[3];
        int hits;
    } cases[] = {
        {{0, 10, 0}, {0, -10, 0}, 1},    // straight down onto the ground
        {{5, 10, -7}, {-20, -6, 3}, 1},  // slanting down
        {{0, 10, 0}, {40, 10, 0}, 1},    // level into the wall
        {{0, 10, 0}, {40, -10, 0}, 2},   // the ground first, then the wall
    };
    for (const Case& c : cases) {
        qcls::DiResults scripted_answer, world_answer;
        const std::int32_t a =
            korv3::projectile_callbacks().segment_nearest_hit(c.from, c.to, &scripted_answer);
        const std::int32_t b = qcls::di_segment_nearest(world, c.from, c.to, &world_answer);
        ASSERT_EQ(a, b) << c.from[0] << " " << c.to[0];
        if (c.hits == 0) continue;
        EXPECT_EQ(scripted_answer.hit_total, c.hits);
        EXPECT_EQ(world_answer.hit_total, c.hits);
        const qcls::DiHit& s = scripted_answer.hits[scripted_answer.count];
        const qcls::DiHit& w = world_answer.hits[world_answer.count];
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(s.point[k], w.point[k], 1e-4f) << k;
            EXPECT_EQ(s.normal[k], w.normal[k]) << k;
        }
    }
    // Where they part: the script's ground is also hit from below, a world's
    // single-sided ground is not (the shot tests aim at it from above only).
    const float below[3] = {20, 1, 5}, up_into_wall[3] = {40, 30, 5};
    qcls::DiResults scripted_answer, world_answer;
    ASSERT_EQ(korv3::projectile_callbacks().segment_nearest_hit(below, up_into_wall, &scripted_answer), 0);
    ASSERT_EQ(qcls::di_segment_nearest(world, below, up_into_wall, &world_answer), 0);
    EXPECT_EQ(scripted_answer.hit_total, 2);
    EXPECT_EQ(world_answer.hit_total, 1);
    EXPECT_EQ(world_answer.hits[world_answer.count].point[0], 30.0f);
    kv3test::shots::uninstall_scene();
    for (qcls::Node* n : nodes) n->model = nullptr;
    qcls::scene_reset();
}

}  // namespace
