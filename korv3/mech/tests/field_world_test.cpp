// The mech tests' height field beside an equal world of the intersection
// database: flat ground, the slope, the step and the water answer the point
// query as a world of the same surfaces does.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/world.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/model.h"
#include "korv3/mech/tests/mech_fixture.h"
#include "testing/quad_world.h"

namespace {

using mechtest::Ground;

// One quad as a model, its surface word in the zone-list form of the field.
struct Quad : kv3test::Quad {
    // The zone goes into the second byte beside a fixed low byte of 1 and a filled upper half:
    // zone 0 gives 0xFFFF0001, zone 1 gives 0xFFFF0101.
    Quad(std::initializer_list<float> p, std::uint8_t zone)
        : kv3test::Quad(p, 1u | (std::uint32_t{zone} << 8) | 0xFFFF0000u) {}
};

// Quads facing up over x -100..100, z -100..100 (cut at x 0 for the step).
std::vector<std::unique_ptr<Quad>> surfaces(Ground ground) {
    std::vector<std::unique_ptr<Quad>> out;
    switch (ground) {
        case Ground::flat:
            out.push_back(std::make_unique<Quad>(
                std::initializer_list<float>{-100, 0, -100, -100, 0, 100, 100, 0, 100, 100, 0, -100}, 0));
            break;
        case Ground::slope:
            // Height rises from -25 to 25 as z goes from -100 to 100, so it is z / 4: at z = 40
            // the ground is at 10.
            out.push_back(std::make_unique<Quad>(
                std::initializer_list<float>{-100, -25, -100, -100, 25, 100, 100, 25, 100, 100, -25, -100},
                0));
            break;
        case Ground::step:
            // Two quads meet at x = 0, the left one at height 0 and the right one at -4. They
            // share no wall, only the edge line seen from above.
            out.push_back(std::make_unique<Quad>(
                std::initializer_list<float>{-100, 0, -100, -100, 0, 100, 0, 0, 100, 0, 0, -100}, 0));
            out.push_back(std::make_unique<Quad>(
                std::initializer_list<float>{0, -4, -100, 0, -4, 100, 100, -4, 100, 100, -4, -100}, 0));
            break;
        case Ground::water:
            // The bed at 0 has zone 0 and the water one unit above it has zone 1, so a vertical
            // query meets two surfaces and their order is compared as well.
            out.push_back(std::make_unique<Quad>(
                std::initializer_list<float>{-100, 0, -100, -100, 0, 100, 100, 0, 100, 100, 0, -100}, 0));
            out.push_back(std::make_unique<Quad>(
                std::initializer_list<float>{-100, 1, -100, -100, 1, 100, 100, 1, 100, 100, 1, -100}, 1));
            break;
    }
    return out;
}

TEST(FieldAgainstWorld, EveryGroundAnswersThePointQueryAsAnEqualWorld) {
    for (Ground ground : {Ground::flat, Ground::slope, Ground::step, Ground::water}) {
        // Each ground starts from an empty scene, so the quads of the one before cannot add hits.
        qcls::scene_reset();
        qmath::matrix_stack_reset();
        qcls::Node* world = qcls::world_create();
        // The world runs from x -100 up and from z 100 down, 200 each way, and is cut into 50-unit
        // cells: 4 by 4.
        qcls::world_set_origin(world, -100.0f, 100.0f);
        qcls::world_set_extents(world, 200.0f, -200.0f);
        qcls::world_set_partition(world, 50.0f, -50.0f);
        std::vector<std::unique_ptr<Quad>> quads = surfaces(ground);
        std::vector<qcls::Node*> nodes;
        for (const auto& q : quads) nodes.push_back(kv3test::file_quad(world, *q));
        // One place is left of the step and two are right of it, the last only 0.5 from the edge.
        // None lies on the cut or on a cell border, where the answer could depend on rounding.
        const float places[][2] = {{-3.5f, 2.25f}, {7.0f, -11.0f}, {0.5f, 40.0f}};
        for (const auto& at : places) {
            const float x = at[0], z = at[1];
            const std::string field = mechtest::point_record(ground, x, z);
            qcls::DiResults answer;
            qcls::di_point(world, x, 2000.0f, z, &answer);
            // Must stop the test on a mismatch: the loop below reads as many hits from the record
            // as the world answered.
            ASSERT_EQ(static_cast<std::uint8_t>(field[0]), answer.count) << int(ground) << " " << x;
            for (int i = 0; i < answer.count; ++i) {
                qcls::DiHit expected;
                // The record holds its count in byte 0 and its hits from byte 8, 48 bytes apart,
                // each with the normal at 0, the point at 12 and the surface word at 24. The
                // second hit's surface is therefore at 8 + 48 + 24 = 80. Copying avoids reading
                // floats from unaligned characters.
                std::memcpy(expected.normal, field.data() + 8 + 48 * i, 12);
                std::memcpy(expected.point, field.data() + 8 + 48 * i + 12, 12);
                std::memcpy(&expected.surface, field.data() + 8 + 48 * i + 24, 4);
                EXPECT_FLOAT_EQ(answer.hits[i].point[1], expected.point[1]) << int(ground) << " " << x;
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(answer.hits[i].normal[k], expected.normal[k], 1e-6f);
                EXPECT_EQ(answer.hits[i].surface, expected.surface);
            }
        }
        // The quads are destroyed at the end of this pass, but the nodes stay until the next
        // reset. Clearing the pointers keeps the scene from reaching into destroyed models.
        for (qcls::Node* n : nodes) n->model = nullptr;
    }
    qcls::scene_reset();
}

}  // namespace
