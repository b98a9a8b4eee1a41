#pragma once
// The per-node draw routine: a visible node's model, its matrix already on
// the matrix stack, is set up (model type, facade turning, vertex and normal
// transforms, fog and light classification, point sprites, relighting) and
// its polygons walked: culled, lit, fogged, clipped, projected, depth-biased
// and handed to the one draw operation of the polygon pipeline that matches
// the material and shading.
//
// Main thread only.

#include <cstdint>

namespace qcls {
struct Node;
}

namespace qmath {
struct Matrix43;
}

namespace qmod {

struct Material;
struct Model;
struct ModelLight;

// Always 0. The clip flags are the camera planes the node's sphere crosses.
int draw_node(qcls::Node* node, std::int32_t clip_flags);
// The draw routine of a frame whose picture nobody sees: no model is drawn,
// and one that draw_node would refuse is told of all the same.
int pass_node_unseen(qcls::Node* node, std::int32_t clip_flags);
void vertex_transform(Model* model, std::int32_t count);
void morph_transform(Model* model);
// out = a followed by the camera's world-to-view matrix.
void matrix_concat_camera(const qmath::Matrix43& a, qmath::Matrix43* out);
void draw_point_sprite(const float* position, std::uint16_t colour, ModelLight* sprite);
void material_cycle_step(Material* material);
// Steps the texture cycle of every material in use once for this frame (a
// cycle already stepped in this frame stays where it is).
void cycles_step();

}  // namespace qmod
