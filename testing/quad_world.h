#pragma once
// A small world of the intersection database for tests: quads as one-polygon
// models, each filed into the world on an object3d node with its bounds.

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/world.h"
#include "draxel/qmodel/model.h"

namespace kv3test {

// One quad (four x, y, z corners) as a model; `zone` is its polygon's zone word.
struct Quad {
    float points[12];
    std::uint32_t indices[4] = {0, 1, 2, 3};
    qmod::Polygon polygon{};
    qmod::Model model{};
    explicit Quad(std::initializer_list<float> p, std::uint32_t zone = 0) {
        std::copy(p.begin(), p.end(), points);
        polygon.flags = 4;
        polygon.vertex_indices = indices;
        polygon.zone = zone;
        model.polygons = &polygon;
        model.polygon_count = 1;
        model.points = points;
        model.vertex_count = 4;
    }
};

// A node drawing the quad, filed into the world in no cell; the caller clears
// its model before the scene goes.
inline qcls::Node* file_quad(qcls::Node* world, Quad& quad) {
    qcls::Node* n = qcls::object3d_create();
    n->model = &quad.model;
    n->flags |= qcls::kBboxNode;
    const float* p = quad.points;
    for (int k = 0; k < 3; ++k) {
        n->node_bbox[k] = std::min({p[k], p[3 + k], p[6 + k], p[9 + k]});
        n->node_bbox[3 + k] = std::max({p[k], p[3 + k], p[6 + k], p[9 + k]});
    }
    qcls::world_file_node(world, n, -1, -1);
    return n;
}

}  // namespace kv3test
