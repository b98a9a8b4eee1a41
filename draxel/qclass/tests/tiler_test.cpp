// The camera's ground footprint, its convex hull and the diamond tiler's
// rings with their limits.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/world.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/view.h"

namespace {

class Tiler : public scene_test::Scene {
protected:
    Tiler() : Scene(true) {}
    void SetUp() override {
        Scene::SetUp();
        qmod::set_planes_camera({});
    }
    qcls::CameraData* place(qcls::Node* camera) {
        qmath::Matrix43 slot;
        qmath::matrix_push(&slot);
        qcls::camera_compute_view(camera, nullptr);
        qmath::matrix_pop();
        return qcls::camera_data(camera);
    }
};

// Pitch and roll within 10 degrees give the three-point footprint, whatever
// the yaw; beyond, the hull of the five pyramid points.
TEST_F(Tiler, ALevelCameraHasATriangularFootprint) {
    for (float yaw : {0.0f, 1.0f, 2.5f, -2.0f}) {
        for (float pitch : {0.1f, -0.17f, 0.5f}) {
            qcls::Node* camera = qcls::camera_create();
            qcls::camera_set_clip(camera, 1.0f, 100.0f);
            qcls::camera_set_fov(camera, 1.0f, 0.8f);
            qcls::camera_set_rotate(camera, pitch, yaw, 0.0f);
            qcls::CameraData* c = place(camera);
            qmath::Matrix43 slot;
            qmath::matrix_push(&slot);
            qmath::matrix_identity();
            float x0, x1, z0, z1;
            qcls::camera_footprint(c, 4607, &x0, &x1, &z0, &z1);
            qmath::matrix_pop();
            if (std::fabs(pitch) <= 0.174533f) {
                EXPECT_EQ(qmod::ground_polygon().count, 3) << yaw << " " << pitch;
            } else {
                EXPECT_GE(qmod::ground_polygon().count, 3) << yaw << " " << pitch;
            }
            EXPECT_LE(x0, x1);
            EXPECT_LE(z0, z1);
        }
    }
}

TEST_F(Tiler, TheHullStartsAtTheLargestZAndTheSmallerX) {
    // A square whose top edge has two points of equal z, and a point inside.
    std::vector<float> p = {5, 0, 10, 0, 0, 0, 0, 0, 10, 10, 0, 0, 5, 0, 5, 0, 0, 0};
    const std::int32_t n = qcls::find_convex_hull_xz(p.data(), 5);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[2], 10.0f);
}

// A 101 x 101 grid seen from straight above its middle cell: ring 8 holds
// 32 cells and keeps the first 30 in scan order (columns outer, rows
// inner); cells 50 or more steps away are reported and dropped.
TEST_F(Tiler, RingsKeepThirtyCellsAndFiftyRings) {
    qcls::Node* world = qcls::world_create();
    qcls::world_set_origin(world, 0.0f, 1010.0f);
    qcls::world_set_extents(world, 1010.0f, -1010.0f);
    qcls::world_set_partition(world, 10.0f, -10.0f);
    ASSERT_EQ(qcls::world_data(world)->columns, 101);
    qcls::Node* camera = qcls::camera_create();
    qcls::camera_set_clip(camera, 1.0f, 5000.0f);
    qcls::camera_set_fov(camera, 1.39f, 1.39f);
    qcls::camera_set_translate(camera, 505.0f, 100.0f, 505.0f);
    qcls::camera_set_rotate(camera, -1.5707963f, 0.0f, 0.0f);
    qcls::CameraData* c = place(camera);
    scene_test::reports().clear();
    qcls::tile_footprint(world, c);
    const qcls::CameraState& s = *qcls::current_camera();
    EXPECT_EQ(s.rings[0].count, 1);
    EXPECT_EQ(s.rings[1].count, 4);
    EXPECT_EQ(s.rings[7].count, 28);
    EXPECT_EQ(s.rings[8].count, 30);
    for (int r = 0; r < qcls::kTilerRings; ++r) {
        for (int e = 0; e < s.rings[r].count; ++e) {
            const qcls::RingCell& cell = s.rings[r].cells[e];
            EXPECT_EQ(std::abs(cell.column - 50) + std::abs(cell.row - 50), r);
            if (e > 0) {
                const qcls::RingCell& before = s.rings[r].cells[e - 1];
                EXPECT_TRUE(before.column < cell.column ||
                            (before.column == cell.column && before.row < cell.row));
            }
        }
    }
    EXPECT_EQ(s.rings[8].cells[0].column, 42);
    bool rings = false, cells = false;
    for (const auto& rep : scene_test::reports()) {
        EXPECT_EQ(rep.kind, 512u);
        EXPECT_EQ(rep.source, "qClass\\Camera");
        if (rep.line == 4799 && rep.message == "Error: Need more diamond tiler rings.") rings = true;
        if (rep.line == 4793 && rep.message == "Error: Need more diamond tiler cells per ring.") cells = true;
    }
    EXPECT_TRUE(rings);
    EXPECT_TRUE(cells);
    // Cells that cannot see the camera's cell are never taken.
    qcls::world_cell(qcls::world_data(world), 50, 50)->visibility = 0x1;
    qcls::world_cell(qcls::world_data(world), 51, 50)->visibility = 0x2;
    qcls::tile_footprint(world, c);
    for (int e = 0; e < s.rings[1].count; ++e) {
        EXPECT_FALSE(s.rings[1].cells[e].column == 51 && s.rings[1].cells[e].row == 50);
    }
    EXPECT_EQ(s.rings[1].count, 3);
}

// A repeating 4 x 4 grid seen from straight above: copies beyond the grid's
// edges stand for its cells with their offsets, and the same limits hold with
// their own lines.
TEST_F(Tiler, ARepeatingGridTilesCopiesBeyondItsEdges) {
    qcls::Node* world = qcls::world_create();
    qcls::world_set_origin(world, 0.0f, 40.0f);
    qcls::world_set_extents(world, 40.0f, -40.0f);
    qcls::world_set_partition(world, 10.0f, -10.0f);
    qcls::WorldData* w = qcls::world_data(world);
    ASSERT_EQ(w->columns, 4);
    w->virtual_partition = 1;
    w->wrap_period[0] = w->wrap_period[1] = 4;
    qcls::Node* camera = qcls::camera_create();
    qcls::camera_set_clip(camera, 1.0f, 5000.0f);
    qcls::camera_set_fov(camera, 1.39f, 1.39f);
    qcls::camera_set_translate(camera, 15.0f, 100.0f, 25.0f);
    qcls::camera_set_rotate(camera, -1.5707963f, 0.0f, 0.0f);
    qcls::CameraData* c = place(camera);
    scene_test::reports().clear();
    qcls::tile_footprint_repeating(world, c);
    const qcls::CameraState& s = *qcls::current_camera();
    // The camera stands in cell (1, 1).
    ASSERT_EQ(s.rings[0].count, 1);
    EXPECT_EQ(s.rings[0].cells[0].column, 1);
    EXPECT_EQ(s.rings[0].cells[0].row, 1);
    EXPECT_EQ(s.rings[0].cells[0].repeated, 0);
    EXPECT_EQ(s.rings[8].count, 30);
    int copies = 0;
    for (int r = 0; r < qcls::kTilerRings; ++r) {
        for (int e = 0; e < s.rings[r].count; ++e) {
            const qcls::RingCell& cell = s.rings[r].cells[e];
            EXPECT_GE(cell.column, 0);
            EXPECT_LT(cell.column, 4);
            if (cell.repeated != 0) {
                ++copies;
                EXPECT_EQ(cell.mask, 63);
                EXPECT_EQ(std::fmod(cell.offset_x, 40.0f), 0.0f);
            } else {
                EXPECT_EQ(cell.offset_x, 0.0f);
                EXPECT_EQ(cell.offset_z, 0.0f);
            }
        }
    }
    EXPECT_GT(copies, 0);
    bool rings = false, cells = false;
    for (const auto& rep : scene_test::reports()) {
        if (rep.line == 5209 && rep.message == "Error: Need more diamond tiler rings.") rings = true;
        if (rep.line == 5203 && rep.message == "Error: Need more diamond tiler cells per ring.") cells = true;
    }
    EXPECT_TRUE(rings);
    EXPECT_TRUE(cells);
}

}  // namespace
