// The camera pass over a world's area cells: a cell whose node list holds an
// empty entry (a damaged world file leaves them) is walked past it, and the
// look-ahead over the list takes no address from the empty entry.
#include <gtest/gtest.h>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/world.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/view.h"

namespace {

// A 10 x 10 quad lying on the ground, facing up, that gives the cell its bounds.
qmod::Model* quad_model() {
    qmod::Material description{};
    qmod::material_defaults(&description);
    description.alpha = 255;
    qmod::Material* material = qmod::material_create(&description);
    qmod::Model* m = qmod::model_alloc();
    m->model_type = qmod::kModelDefault;
    m->flags = 0;
    m->vertex_count = 4;
    m->polygon_count = 1;
    m->points = new float[12]{0, 0, 0, 10, 0, 0, 10, 0, -10, 0, 0, -10};
    m->polygons = new qmod::Polygon[1]{};
    qmod::Polygon& p = m->polygons[0];
    p.flags = 4;
    p.vertex_indices = new std::uint32_t[4]{0, 1, 2, 3};
    p.work = new std::uint32_t[4]{};
    p.material = material;
    float box[6];
    qmod::model_bounds(m, box);
    return m;
}

int g_visits = 0;

TEST(CameraCells, AnEmptyEntryInACellsNodeListIsPassedOver) {
    qcls::scene_reset();
    qmod::materials_clear();
    qmod::models_reset();
    qmath::matrix_stack_reset();
    qcls::Node* world = qcls::world_create();
    qcls::world_set_origin(world, 0.0f, 100.0f);
    qcls::world_set_extents(world, 100.0f, -100.0f);
    qcls::world_set_partition(world, 100.0f, -100.0f);
    // More nodes than the pass looks ahead, so that the empty entries are
    // looked ahead at from the nodes before them.
    qmod::Model* model = quad_model();
    for (int i = 0; i < 12; ++i) {
        qcls::Node* n = qcls::object3d_create();
        qcls::node_set_model(n, model);
        qcls::world_file_node(world, n, 0, 0);
        qcls::object3d_set_translate(n, 10.0f + i, 0.0f, 50.0f);
    }
    qcls::update_pass();
    qcls::Cell* cell = qcls::world_cell(qcls::world_data(world), 0, 0);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->node_count, 12);
    qcls::Node* kept[2] = {cell->nodes[5], cell->nodes[11]};
    cell->nodes[5] = nullptr;
    cell->nodes[11] = nullptr;
    qcls::Node* window = qcls::window_create();
    qcls::window_set_resolution(window, 640, 480);
    qcls::Node* camera = qcls::camera_create();
    qcls::camera_set_world(camera, world);
    qcls::camera_set_window(camera, window);
    qcls::camera_set_clip(camera, 1.0f, 500.0f);
    qcls::camera_set_fov(camera, 1.2f, 0.9f);
    qcls::camera_set_translate(camera, 50.0f, 20.0f, -20.0f);
    qcls::camera_set_rotate(camera, -0.15f, 3.1415927f, 0.0f);
    qmod::drawing_reset();
    g_visits = 0;
    qmod::node_draw_hook().draw = [](qcls::Node*, std::int32_t) {
        ++g_visits;
        return 0;
    };
    EXPECT_EQ(qmod::draw_camera_tiled(camera, 0), 0);
    // The ten nodes left are drawn; the two empty entries are passed over.
    EXPECT_EQ(g_visits, 10);
    cell->nodes[5] = kept[0];
    cell->nodes[11] = kept[1];
    qmod::drawing_reset();
    qcls::scene_reset();
}

}  // namespace
