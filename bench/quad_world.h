#pragma once
// A world of square cells holding flat quads (two triangles each) filed as
// object3d nodes with their boxes: the ground the intersection database and
// the camera's ground check are measured on.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/world.h"
#include "draxel/qmodel/model.h"

namespace kv3bench {

struct Quad {
    float points[12];
    std::uint32_t indices[2][3] = {{0, 1, 2}, {0, 2, 3}};
    qmod::Polygon polygons[2]{};
    qmod::Model model{};
};

struct QuadWorld {
    qcls::Node* world = nullptr;
    std::vector<Quad> quads;        // kept where the nodes' models point
    std::vector<float> segments;    // from, to
};

// A fresh scene with a world of cells x cells cells of `cell` units, room
// for `quads` quads (the vector is never grown again, so the nodes' models stay put).
inline QuadWorld make_quad_world(int cells, float cell, int quads) {
    QuadWorld out;
    qcls::scene_reset();
    out.world = qcls::world_create();
    qcls::world_set_origin(out.world, 0.0f, cells * cell);
    qcls::world_set_extents(out.world, cells * cell, -cells * cell);
    qcls::world_set_partition(out.world, cell, -cell);
    out.quads.resize(static_cast<std::size_t>(quads));
    return out;
}

// Quad `i` of the world as the square x0..x1 by z0..z1 at height y, filed in
// the cell at (column, row).
inline void file_quad(QuadWorld& w, int i, int column, int row, float x0, float z0, float x1, float z1, float y) {
    Quad& q = w.quads[static_cast<std::size_t>(i)];
    const float pts[12] = {x0, y, z0, x0, y, z1, x1, y, z1, x1, y, z0};
    std::copy(pts, pts + 12, q.points);
    for (int t = 0; t < 2; ++t) {
        q.polygons[t].flags = 3;
        q.polygons[t].vertex_indices = q.indices[t];
    }
    q.model.polygons = q.polygons;
    q.model.polygon_count = 2;
    q.model.points = q.points;
    q.model.vertex_count = 4;
    qcls::Node* n = qcls::object3d_create();
    n->model = &q.model;
    const float box[6] = {x0, y, z0, x1, y, z1};
    std::copy(box, box + 6, n->node_bbox);
    n->flags |= qcls::kBboxNode;
    qcls::world_file_node(w.world, n, column, row);
}

}  // namespace kv3bench
