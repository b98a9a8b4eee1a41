/*
 * Draws one scene node's model into the working polygon buffers and hands the result to the
 * installed draw hooks. draw_node places the model on the matrix stack, transforms its vertices
 * and normals into shared arrays, works out fog and lighting, then walks the polygons.
 * draw_polygon gathers a polygon from those arrays into the view points and clip buffer A, colours
 * it, and sends it on to be clipped, projected and drawn. These buffers, view_params, draw_context
 * and the file's own globals are overwritten by the next polygon or piece, so one has to be
 * finished before another starts. The order of matrix, transform, fog and light sums matters,
 * because each step reads what the one before it left.
 */
#include "draxel/qmodel/node_draw.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/node.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmath/viewport.h"
#include "draxel/qmodel/flare.h"
#include "draxel/qmodel/frame_lights.h"
#include "draxel/qmodel/lighting.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/view.h"
#include "draxel/qutil/math3d.h"
#include "draxel/qvideo/clip.h"
#include "draxel/qvideo/clip_near.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/pipeline.h"

namespace qmod {

namespace {

// Lets a polygon that faces away be drawn with its normal turned round. Such a polygon also does
// without the stored light sums.
constexpr std::uint32_t kPolyBackSide = 0x100;
// The indices form a triangle strip: no facing test is made on the whole, and fewer than three
// vertices pass the count check.
constexpr std::uint32_t kPolyStrip = 0x400;
constexpr std::uint32_t kModelMorph = 0x08;
// Adds 4 to the shading value during the call to light_polygon_vertices; it is taken off again
// straight after.
constexpr std::uint32_t kModelClouds = 0x20;
constexpr std::uint32_t kModelFacadeCentroid = 0x40;
// Fog amounts, or differences between them, of up to one step in 255 count as none.
constexpr float kOneLevel = 0.003921569f;  // 1/255
// Sizes the per-polygon arrays below; draw_polygon refuses a polygon with more vertices before it
// writes to them.
constexpr std::int32_t kMaxPoly = qvid::kMaxPolygonVertices;

// The polygon being drawn, whole, kept while a strip is cut into triangles.
struct Gathered {
    float positions[kMaxPoly][3];
    qvid::VertexAttrs attrs[kMaxPoly];
    float uv[kMaxPoly][2];
};

// A single shared copy, so only one strip can be in the middle of being cut up at a time.
Gathered g_saved;
// Transformed normals in the same reversed order as the view points. draw_node points the draw
// context here, and the contents count only while ctx.vertex_normals is 1.
float g_normal_list[kMaxPoly * 3];
bool g_large_model_said = false;

// The state of one node's drawing handed to the polygon walk.
struct NodeDraw {
    qcls::Node* node;
    Model* model;
    // The answer of lights_for_model. Bit 0 is fog by vertex; bits 1 and 2 send polygons through
    // light_polygon_vertices; bit 1 is also needed for stored light sums.
    std::uint32_t classification;
    bool receives_shadows;
    bool needs_subdivision;
    // True when the polygons' work buffers may be read as stored light sums; switched off for a
    // node that is still moving and whose sums are out of date.
    bool light_sums;
};

// A material without a texture or image counts as opaque. A transparent one gets no shadow layers,
// is not subdivided, and has its strips cut into triangles.
bool image_is_transparent(const Material* m) {
    return m->texture != nullptr && m->texture->image != nullptr && (m->texture->image->flags & 0x02) != 0;
}

qvid::TextureRecord* texture_of(const Material* m) {
    return m->texture != nullptr ? static_cast<qvid::TextureRecord*>(m->texture->texture) : nullptr;
}

// Computes (a - b) x (c - b) without normalising, so the length grows with the triangle's area.
// With a = (1,0,0), b at the origin and c = (0,1,0) the result is (0,0,1); swapping a and c
// reverses it.
void cross_normal(const float* a, const float* b, const float* c, float* n) {
    const float u[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const float w[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    n[0] = u[1] * w[2] - u[2] * w[1];
    n[1] = u[2] * w[0] - u[0] * w[2];
    n[2] = u[0] * w[1] - u[1] * w[0];
}

float dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Projects the first count view points into clip buffer A's vertices.
void project(std::int32_t count) {
    // The count here is the one after the near-far clip, and cutting a corner off a polygon can
    // add a vertex, so the array is sized by the buffers' room and not by kMaxPoly.
    float screen[qvid::kPolygonRoom * 3];
    qmath::project_points_near(qvid::view_points(), screen, count);
    qvid::TLVertex* v = qvid::clip_buffer_a().vertices;
    for (std::int32_t i = 0; i < count; ++i) {
        v[i].x = screen[3 * i];
        v[i].y = screen[3 * i + 1];
        v[i].z = screen[3 * i + 2];
        // Depth and rhw start out equal. depth_bias later scales z alone, so the bias shifts the
        // depth order without touching rhw.
        v[i].rhw = screen[3 * i + 2];
    }
}

// Scales depth by 1 + priority * step: priority 3 with a step of 0.001 gives 1.003. It has to
// follow project, which overwrites z.
void depth_bias(std::int32_t count, std::int32_t priority) {
    if (priority == 0) return;
    const float f = 1.0f + static_cast<float>(priority) * view_params().depth_bias_step;
    qvid::TLVertex* v = qvid::clip_buffer_a().vertices;
    for (std::int32_t i = 0; i < count; ++i) v[i].z *= f;
}

qvid::ClipRect screen_rect() {
    const ClipRecord& c = view_params().clip;
    return qvid::ClipRect{c.min[0], c.min[1], c.max[0], c.max[1]};
}

// Near-far clip (when the node crosses the near or far plane), projection and
// screen clip (when it crosses a side); false when nothing is left.
template <typename Near, typename Screen>
bool clip_and_project(Near near_clip, Screen screen_clip, std::int32_t& count) {
    const ClipRecord& c = view_params().clip;
    // Runs in view space before projection, since a point at or behind the eye has no usable
    // projection. The count goes in by reference and comes back as the number of vertices left.
    if ((c.flags & (kClipNear | kClipFar)) != 0 && near_clip(static_cast<std::uint32_t>(c.flags), c.min[2], c.max[2], count) == 0) return false;
    project(count);
    // The low four flag bits stand for the sides of the screen rectangle. A node that crosses no
    // plane skips both clips and is just projected.
    if ((c.flags & 0xF) != 0 && screen_clip(screen_rect(), count) == 0) return false;
    return true;
}

// Multiplies the material's alpha by the view's, so 200 at a view alpha of 0.5 gives 100. The
// clamp comes before the cast because converting a float outside the byte's range is undefined.
std::uint8_t alpha_byte(const Material* m) {
    const float a = static_cast<float>(m->alpha) * view_params().alpha;
    return static_cast<std::uint8_t>(a > 255.0f ? 255.0f : (a < 0.0f ? 0.0f : a));
}

// Takes the shaded clip pair and the colour hook when light or fog coloured the polygon, otherwise
// the flat set. Clippers and hook have to be chosen together. A hook that is not installed means
// nothing is drawn.
void draw_untextured(const Polygon& p, Material* m, std::int32_t n, std::uint32_t colour_flags,
                     bool coloured) {
    const qvid::DrawOps& ops = qvid::draw_ops();
    const ViewParams& v = view_params();
    std::int32_t count = n;
    if (coloured) {
        if (!clip_and_project(&qvid::clip_near_shaded, &qvid::clip_screen_shaded, count)) return;
        depth_bias(count, p.priority);
        if (ops.draw_colour_polygon != nullptr) {
            ops.draw_colour_polygon(ops.user, m->rgb16, m->rgb, colour_flags, alpha_byte(m), count,
                                    static_cast<std::uint32_t>(p.priority), v.overwrite);
        }
    } else {
        if (!clip_and_project(&qvid::clip_near_flat, &qvid::clip_screen_flat, count)) return;
        depth_bias(count, p.priority);
        if (ops.draw_flat_polygon != nullptr) {
            ops.draw_flat_polygon(ops.user, m->rgb16, alpha_byte(m), count,
                                  static_cast<std::uint32_t>(p.priority), v.overwrite);
        }
    }
}

// One piece of a textured polygon, already in the view points, attributes and
// vertex texture coordinates.
void draw_textured_piece(const Polygon& p, Material* m, std::int32_t count, std::uint32_t colour_flags,
                         std::uint32_t shading, bool subdivided, bool receives, const float* normal) {
    const qvid::DrawOps& ops = qvid::draw_ops();
    ViewParams& v = view_params();
    qvid::ClipBuffer& a = qvid::clip_buffer_a();
    // Cleared first, because the shadow hook may add no layers and the count left by the previous
    // polygon would then still be read below.
    a.layers.count = 0;
    if (receives && !image_is_transparent(m) && v.shadow_polygon != nullptr) {
        v.shadow_polygon(v.hook_data, count, normal);
    }
    const bool layers = a.layers.count != 0;
    bool ok;
    // Zero shading takes the prelit clippers, anything else the full ones, each with a variant for
    // layers. The choice is made before clipping, so the layer count must already be final here.
    if (shading == 0) {
        ok = layers
                 ? clip_and_project(&qvid::clip_near_prelit_layers, &qvid::clip_screen_prelit_layers, count)
                 : clip_and_project(&qvid::clip_near_prelit, &qvid::clip_screen_prelit, count);
    } else {
        ok = layers ? clip_and_project(&qvid::clip_near_full_layers, &qvid::clip_screen_full_layers, count)
                    : clip_and_project(&qvid::clip_near_full, &qvid::clip_screen_full, count);
    }
    if (!ok) return;
    qvid::TextureRecord* texture = texture_of(m);
    // Neither light nor fog applies, so the plain texture is drawn and the subdivision hook is not
    // asked.
    if (colour_flags == 0) {
        depth_bias(count, p.priority);
        if (layers) {
            if (ops.draw_layered_prelit != nullptr) ops.draw_layered_prelit(ops.user, count, texture);
        } else if (ops.draw_textured_prelit != nullptr) {
            ops.draw_textured_prelit(ops.user, count, texture, v.alpha, v.overwrite);
        }
        return;
    }
    // A nonzero answer means the hook has dealt with the piece; zero lets the normal drawing below
    // go on. The depth bias is applied after this call, so the hook gets unbiased depths and the
    // priority to go with them.
    if (subdivided && v.subdivided_draw != nullptr &&
        v.subdivided_draw(v.hook_data, count, shading, colour_flags, m, p.priority) != 0) {
        return;
    }
    depth_bias(count, p.priority);
    // Picks one of four hooks by two questions: is shading zero, and are there shadow layers.
    if (shading == 0 && !layers) {
        if (ops.draw_textured_flat != nullptr) {
            ops.draw_textured_flat(ops.user, colour_flags, count, texture,
                                   static_cast<std::uint32_t>(p.priority), v.alpha, v.overwrite);
        }
    } else if (!layers) {
        if (ops.draw_textured_gouraud != nullptr) {
            ops.draw_textured_gouraud(ops.user, colour_flags, count, texture, v.alpha, v.overwrite);
        }
    } else if (shading == 0) {
        if (ops.draw_layered_flat != nullptr) ops.draw_layered_flat(ops.user, colour_flags, count, texture);
    } else if (ops.draw_layered_gouraud != nullptr) {
        ops.draw_layered_gouraud(ops.user, colour_flags, count, texture);
    }
}

// Puts saved vertices (by index) into the working buffers as vertices 0.. .
void load_piece(const std::int32_t* order, std::int32_t count) {
    float* vp = qvid::view_points();
    qvid::ClipBuffer& a = qvid::clip_buffer_a();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t k = order[i];
        // Screen x, y and z are not restored, since project writes them again from these view
        // points.
        std::memcpy(vp + 3 * i, g_saved.positions[k], sizeof g_saved.positions[k]);
        a.attrs[i] = g_saved.attrs[k];
        a.vertices[i].u = g_saved.uv[k][0];
        a.vertices[i].v = g_saved.uv[k][1];
    }
}

// Draws one polygon in steps: check the indices, gather the vertices, test the facing, collect
// normals, fog and light, then draw it whole or, for some strips, triangle by triangle. A polygon
// that fails a check is dropped without a message.
void draw_polygon(const NodeDraw& d, const Polygon& p) {
    const Model* model = d.model;
    ViewParams& v = view_params();
    DrawContext& ctx = draw_context();
    const std::int32_t n = static_cast<std::int32_t>(p.flags & kPolyCountMask);
    if (n < 1 || n > kMaxPoly) return;
    Material* m = p.material;
    if (m == nullptr || p.vertex_indices == nullptr) return;
    const bool strip = (p.flags & kPolyStrip) != 0;
    if (!strip && n < 3) return;
    // One index out of range drops the whole polygon. The cast to unsigned relies on vertex_count
    // not being negative, which drawable_model has made sure of.
    for (std::int32_t k = 0; k < n; ++k) {
        if (p.vertex_indices[k] >= static_cast<std::uint32_t>(model->vertex_count)) return;
    }
    // Gather the vertices, the last index first.
    const float* tv = transformed_vertices();
    float* vp = qvid::view_points();
    // With n = 4, slot 0 takes index 3 and slot 3 takes index 0. Normals, fog amounts, texture
    // coordinates and colours must all use the same n - 1 - k, or they end up on the wrong
    // vertices.
    for (std::int32_t k = 0; k < n; ++k) std::memcpy(vp + 3 * k, tv + 3 * p.vertex_indices[n - 1 - k], 12);
    float normal[3] = {0.0f, 0.0f, 0.0f};
    const float e = v.backface_epsilon;
    // A strip of one or two vertices keeps the zero normal.
    if (n >= 3) cross_normal(vp, vp + 3, vp + 6, normal);
    if (!strip) {
        // The eye is the origin of view space, so the sign tells which side of the plane it lies
        // on. A normal of (0,0,-1) at the point (0,0,5) gives -5, which faces the viewer. Values
        // within the epsilon of zero are edge-on and dropped, even with the back-side flag.
        const float dd = dot(normal, vp);
        if (dd < -e) {
        } else if (dd > e && (p.flags & kPolyBackSide) != 0) {
            // Turned towards the viewer, so that lighting and the shadow hook work with the side
            // that is seen.
            for (float& c : normal) c = -c;
        } else {
            return;
        }
    }
    qvid::primitive_type() = strip ? qvid::kPrimitiveStrip : qvid::kPrimitiveFan;
    ctx.vertex_normals = 0;
    if (v.normals_switch != 0 && model->normal_count > 0 && (p.flags & kPolyNormals) != 0 &&
        p.normal_indices != nullptr) {
        // A single bad normal index makes the whole polygon go without vertex normals; it is still
        // drawn, using the polygon's own normal.
        bool good = true;
        for (std::int32_t k = 0; k < n; ++k) {
            if (p.normal_indices[k] >= static_cast<std::uint32_t>(model->normal_count)) good = false;
        }
        if (good) {
            for (std::int32_t k = 0; k < n; ++k) {
                std::memcpy(g_normal_list + 3 * k, transformed_normals() + 3 * p.normal_indices[n - 1 - k],
                            12);
            }
            ctx.vertex_normals = 1;
        }
    }
    qvid::ClipBuffer& a = qvid::clip_buffer_a();
    for (std::int32_t k = 0; k < n; ++k) a.attrs[k] = qvid::VertexAttrs{};
    std::uint32_t colour_flags = 0;
    std::uint32_t shading = 0;
    bool fogged = false;
    bool varies = false;
    if ((d.classification & 0x1) != 0) {
        const float* amounts = qvid::fog_geometry().amounts;
        // The amounts are stored by model vertex and were filled by fog_vertices in draw_node; bit
        // 0 of the classification is cleared there when that call returned zero.
        for (std::int32_t k = 0; k < n; ++k) a.attrs[k].fog = amounts[p.vertex_indices[n - 1 - k]];
        for (std::int32_t k = 0; k < n; ++k) {
            if (a.attrs[k].fog > kOneLevel) fogged = true;
            // Compared with the first vertex. Amounts of 0.50, 0.50 and 0.52 differ by 0.02, more
            // than 1/255, so the polygon gets shading 2; with 0.500 and 0.501 it keeps a single
            // fog value.
            if (std::fabs(a.attrs[k].fog - a.attrs[0].fog) > kOneLevel) varies = true;
        }
        if (fogged) colour_flags |= 0x1;
        if (varies) shading = 2;
    }
    const bool clouds = (model->flags & kModelClouds) != 0;
    // The work buffer is read as floats only when draw_node has declared the sums usable. A
    // polygon whose normal may be flipped for the view passes null.
    const float* sums = (d.light_sums && (p.flags & kPolyBackSide) == 0 && p.work != nullptr)
                            ? reinterpret_cast<const float*>(p.work)
                            : nullptr;
    // Lighting (with the light or node fog bits), or the fog's shade clearing.
    auto light = [&](std::int32_t subdivided) {
        // Bit 1 of colour_flags records that lighting took effect, bit 0 that there is fog. The
        // clouds value must come off again before returning, because the drawing code treats any
        // nonzero shading as uneven.
        if ((d.classification & 0x6) != 0) {
            if (clouds) shading += 4;
            if (light_polygon_vertices(sums, normal, n, &colour_flags, &shading, subdivided,
                                       d.classification) != 0) {
                colour_flags |= 0x2;
            }
            if (clouds) shading &= ~4u;
            return colour_flags != 0;
        }
        if (fogged) {
            a.attrs[0].shade = 0.0f;
            if (varies) {
                for (std::int32_t k = 1; k < n; ++k) a.attrs[k].shade = 0.0f;
            }
        }
        return fogged;
    };
    if ((m->flags & kMatTextured) == 0) {
        const bool coloured = light(0);
        draw_untextured(p, m, n, colour_flags, coloured);
        return;
    }
    // Comes before the transparency test, since the step may put another texture in the material.
    // Many polygons can share the material; the stamp in the step lets it advance just once a
    // frame.
    if ((m->flags & kMatCycled) != 0) material_cycle_step(m);
    const bool transparent = image_is_transparent(m);
    bool subdivided = false;
    if (d.needs_subdivision && !transparent) {
        // Fans are subdivided whenever the node needs it, while a strip asks the hook and stays
        // whole if none is installed.
        subdivided = !strip || (v.subdivide_test != nullptr && v.subdivide_test(v.hook_data, n) != 0);
    }
    light(subdivided ? 1 : 0);
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t src = n - 1 - k;
        a.vertices[k].u = p.texcoords != nullptr ? p.texcoords[2 * src] : 0.0f;
        a.vertices[k].v = p.texcoords != nullptr ? p.texcoords[2 * src + 1] : 0.0f;
        if (p.colours != nullptr) {
            a.attrs[k].red = p.colours[3 * src];
            a.attrs[k].green = p.colours[3 * src + 1];
            a.attrs[k].blue = p.colours[3 * src + 2];
        }
    }
    // A strip goes out whole only if the node crosses no clip plane, the view is fully opaque, the
    // image is not transparent, and it is not both coloured and subdivided.
    const bool split =
        strip && (v.clip.flags != 0 || v.alpha < 1.0f || transparent || (colour_flags != 0 && subdivided));
    if (!split) {
        draw_textured_piece(p, m, n, colour_flags, shading, subdivided, d.receives_shadows, normal);
        return;
    }
    // Loading, clipping and projecting a triangle overwrites the working buffers, so the later
    // triangles need this untouched copy.
    for (std::int32_t k = 0; k < n; ++k) {
        std::memcpy(g_saved.positions[k], vp + 3 * k, 12);
        g_saved.attrs[k] = a.attrs[k];
        g_saved.uv[k][0] = a.vertices[k].u;
        g_saved.uv[k][1] = a.vertices[k].v;
    }
    std::int32_t k = 1;
    for (std::int32_t mm = n - 1; mm >= 2; --mm, ++k) {
        // Every second triangle swaps its last two corners, which keeps the winding the same along
        // the strip. For n = 5 the triangles are (4,2,3), (3,2,1) and (2,0,1), in saved order.
        const std::int32_t order[3] = {mm, (k & 1) ? mm - 2 : mm - 1, (k & 1) ? mm - 1 : mm - 2};
        float tri_normal[3];
        cross_normal(g_saved.positions[order[0]], g_saved.positions[order[1]], g_saved.positions[order[2]],
                     tri_normal);
        // Each triangle has its own facing, as a strip may bend. Skipping one still advances k, so
        // the alternation stays in step.
        if (!(dot(tri_normal, g_saved.positions[order[0]]) < -e)) continue;
        load_piece(order, 3);
        // The type was set to strip for the whole polygon, but each piece is a separate triangle.
        qvid::primitive_type() = qvid::kPrimitiveFan;
        draw_textured_piece(p, m, 3, colour_flags, shading, subdivided, d.receives_shadows, tri_normal);
    }
}

// Null when the view has no camera or the camera has no data, so callers need a fallback.
qcls::CameraData* view_camera_data() {
    qcls::Node* camera = view_params().camera;
    return camera != nullptr ? static_cast<qcls::CameraData*>(camera->class_data) : nullptr;
}

// With the translation row as t, this tells how far the model lies along one of its own axes.
float row_dot(const qmath::Matrix43& m, int row, const float* t) {
    return m.m[row][0] * t[0] + m.m[row][1] * t[1] + m.m[row][2] * t[2];
}

// The y and z of the rotation rows and of the translation, negated: the
// engine's axes against the math module's.
void flip_axes(qmath::Matrix43* m) {
    // Covers all four rows, the translation included. A second call undoes the first, and the
    // facade modes use it that way: flip, compute, flip back.
    for (auto& row : m->m) {
        row[1] = -row[1];
        row[2] = -row[2];
    }
}

void rows_from_quaternion(const math3d::Quat& q, qmath::Matrix43* out) {
    const float f[4] = {q.w, q.x, q.y, q.z};
    qmath::matrix_from_quaternion(f, out);
}

// Builds the matrix of a model that turns with the camera and leaves it on top of the stack. The
// slot below must hold the node's placement, so draw_node pushes a slot first.
void facade_matrix(Model* model) {
    qmath::MatrixStack& stack = qmath::matrix_stack();
    const std::int32_t below_index = stack.top - 1;
    qmath::Matrix43* below = (below_index >= 0 && stack.slots[below_index] != nullptr)
                                 ? stack.slots[below_index]
                                 : qmath::matrix_fallback(below_index);
    qmath::Matrix43* top = qmath::matrix_current();
    const bool centroid = (model->flags & kModelFacadeCentroid) != 0;
    float pivot[3] = {0.0f, 0.0f, 0.0f};
    if (centroid) {
        float sum[3] = {0.0f, 0.0f, 0.0f};
        std::int32_t uses = 0;
        const bool morphing =
            (model->flags & kModelMorph) != 0 && model->morph_factor != 0.0f && model->morphs;
        // Averages over uses and not over distinct vertices, so a vertex shared by polygons weighs
        // more: x = 0 used once and x = 3 used twice give 2. Morph offsets are included, so the
        // centre follows the shape as drawn.
        for (std::int32_t i = 0; i < model->polygon_count; ++i) {
            const Polygon& p = model->polygons[i];
            const std::int32_t n = static_cast<std::int32_t>(p.flags & kPolyCountMask);
            for (std::int32_t k = 0; k < n && p.vertex_indices != nullptr; ++k) {
                const std::uint32_t idx = p.vertex_indices[k];
                if (idx >= static_cast<std::uint32_t>(model->vertex_count)) continue;
                for (int c = 0; c < 3; ++c) {
                    float value = model->points[3 * idx + c];
                    if (morphing && idx < static_cast<std::uint32_t>(model->morph_count)) {
                        value += model->morph_factor * model->morphs[3 * idx + c];
                    }
                    sum[c] += value;
                }
                ++uses;
            }
        }
        if (uses > 0) {
            for (int c = 0; c < 3; ++c) sum[c] /= static_cast<float>(uses);
        }
        for (int c = 0; c < 3; ++c) {
            // Turns the centroid by the placement's rotation and moves the placement there, so
            // that the modes below work from the centroid. The slot belongs to the caller, so the
            // shift is taken out again at the end.
            pivot[c] = sum[0] * below->m[0][c] + sum[1] * below->m[1][c] + sum[2] * below->m[2][c];
            below->m[3][c] += pivot[c];
        }
    }
    const qmath::Matrix43& camera = qmath::camera_matrix().world_to_view;
    switch (model->facade_mode) {
        case kFacadeCylindricalY: {
            const qmath::Matrix43 copy = *below;
            float heading = 0.0f;
            // An identity placement, or a third row with no x or z part, has no heading to measure
            // and counts as 0.
            if (stack.identity[below_index < 0 ? 0 : below_index] != 1 &&
                (copy.m[2][0] != 0.0f || copy.m[2][2] != 0.0f)) {
                heading = std::atan2(copy.m[2][0], copy.m[2][2]);
            }
            const qcls::CameraData* c = view_camera_data();
            const float camera_heading = c != nullptr ? c->world_angles[1] : 0.0f;
            qmath::matrix_stack_load(&copy);
            qmath::matrix_rotate_y(camera_heading - heading);
            // The rotation may have changed the translation as well; putting the old one back
            // makes the model turn on the spot.
            std::memcpy(top->m[3], copy.m[3], sizeof copy.m[3]);
            // Copied so that the product does not read from the matrix it is writing.
            const qmath::Matrix43 placed = *top;
            matrix_concat_camera(placed, top);
            break;
        }
        case 1: {
            qmath::Matrix43 t;
            matrix_concat_camera(*below, &t);
            for (int r = 0; r < 3; ++r) {
                t.m[r][1] = -t.m[r][1];
                t.m[r][2] = -t.m[r][2];
            }
            math3d::Vec3 aim{-t.m[3][0], t.m[3][1], t.m[3][2]};
            // A model exactly at the eye gives a zero vector, which has no direction, so a fixed
            // unit axis stands in for it.
            if (math3d::vec3_normalize(&aim) == 0.0f) aim = math3d::Vec3{1.0f, 0.0f, 0.0f};
            math3d::Vec3 up{t.m[1][0], t.m[1][1], t.m[1][2]};
            if (math3d::vec3_normalize(&up) == 0.0f) up = math3d::Vec3{1.0f, 0.0f, 0.0f};
            math3d::Quat q;
            math3d::quat_from_to(up, aim, &q);
            qmath::Matrix43 r{};
            rows_from_quaternion(q, &r);
            // Keeps the translation of t; the loop replaces just the three rotation rows and flips
            // them back to the engine's axes.
            qmath::Matrix43 out = t;
            for (int row = 0; row < 3; ++row) {
                for (int c = 0; c < 3; ++c) {
                    out.m[row][c] =
                        t.m[row][0] * r.m[0][c] + t.m[row][1] * r.m[1][c] + t.m[row][2] * r.m[2][c];
                }
                out.m[row][1] = -out.m[row][1];
                out.m[row][2] = -out.m[row][2];
            }
            qmath::matrix_stack_load(&out);
            break;
        }
        case 2:
        case 3: {
            qmath::Matrix43 t;
            matrix_concat_camera(*below, &t);
            qmath::Matrix43 nm = t;
            flip_axes(&nm);
            math3d::Quat q;
            if (model->facade_mode == 2) {
                // The angle is measured inside the model's own axes. A translation of -5 along row
                // 1 alone gives atan2(0, 5) = 0, so there is no extra turn; anything along row 0
                // adds roll.
                const float toward = std::atan2(row_dot(t, 0, t.m[3]), -row_dot(t, 1, t.m[3]));
                float yaw, pitch, roll = 0.0f;
                // At a pitch of a quarter turn yaw and roll turn about the same axis, so roll
                // stays 0 and yaw takes the whole angle. The test also keeps a value rounded to
                // just over 1 away from asin, which would return NaN.
                if (std::fabs(nm.m[2][1]) >= 1.0f) {
                    pitch = -nm.m[2][1] > 0.0f ? 1.570796326795f : -1.570796326795f;
                    yaw = std::atan2(-nm.m[0][2], nm.m[0][0]);
                } else {
                    pitch = std::asin(-nm.m[2][1]);
                    yaw = std::atan2(nm.m[2][0], nm.m[2][2]);
                    roll = std::atan2(nm.m[0][1], nm.m[1][1]);
                }
                float f[4];
                qmath::quaternion_from_euler(yaw, pitch, roll + toward, f);
                const math3d::Quat raw{f[0], f[1], f[2], f[3]};
                math3d::quat_normalize_fast(raw, &q);
            } else {
                // Same idea as mode 2, but measured with rows 2 and 1 and applied as a turn about
                // the model's first axis.
                const float toward = std::atan2(-row_dot(t, 2, t.m[3]), -row_dot(t, 1, t.m[3]));
                float e[3];
                qmath::euler_from_matrix(nm, e);
                float f[4];
                qmath::quaternion_from_euler(e[1], e[0], e[2], f);
                const math3d::Quat qe{f[0], f[1], f[2], f[3]};
                math3d::Vec3 axis{nm.m[0][0], nm.m[0][1], nm.m[0][2]};
                math3d::Quat qa;
                math3d::quat_from_axis_angle(axis, toward, &qa);
                math3d::Quat product;
                math3d::quat_mul(qa, qe, &product);
                math3d::quat_normalize_fast(product, &q);
            }
            rows_from_quaternion(q, &nm);
            flip_axes(&nm);
            qmath::matrix_stack_load(&nm);
            break;
        }
        // Any other mode is drawn with its ordinary placement.
        default:
            qmath::matrix_load_model_view();
            break;
    }
    (void)camera;
    if (centroid) {
        for (int c = 0; c < 3; ++c) {
            below->m[3][c] -= pivot[c];
            top->m[3][c] -= pivot[c];
        }
    }
}

// Draws each vertex as a single point in the colour of the first polygon's material. That polygon
// serves just to supply the colour, and without it nothing is drawn.
void draw_points_model(Model* model) {
    qmath::matrix_load_model_view();
    vertex_transform(model, model->vertex_count);
    if (model->polygon_count <= 0 || model->polygons[0].material == nullptr) return;
    const std::uint16_t colour = model->polygons[0].material->rgb16;
    const ViewParams& v = view_params();
    const qvid::DrawOps& ops = qvid::draw_ops();
    const float* tv = transformed_vertices();
    for (std::int32_t i = 0; i < model->vertex_count; ++i) {
        // Only points beyond the near plane are projected, which keeps the depth division away
        // from zero. Written as a negation, the test drops NaN depths too.
        if (!(tv[3 * i + 2] > v.clip.min[2])) continue;
        float screen[3];
        qmath::project_points_near(tv + 3 * i, screen, 1);
        if (screen[0] < v.screen[0] || screen[0] > v.screen[2] || screen[1] < v.screen[1] ||
            screen[1] > v.screen[3])
            continue;
        if (ops.draw_point != nullptr) ops.draw_point(ops.user, screen, colour, 255);
    }
}

// Advances and draws the model's point sprites. The timers move on only when this runs, so the
// sprites of an undrawn model stand still.
void draw_sprites(Model* model) {
    const float dt = qcls::frame_step();
    for (std::int32_t i = 0; i < model->light_count && model->lights != nullptr; ++i) {
        ModelLight& s = model->lights[i];
        if (s.points == nullptr || s.point_count <= 0) continue;
        // A running light: the current point in the main colour and the one before it in the
        // alternate. With three points the index goes 0, 1, 2, 0; at 2 both points 2 and 1 are
        // drawn, at 0 just one.
        if (s.kind == 1) {
            s.timer += dt;
            if (s.timer > s.period) {
                s.index = static_cast<std::uint16_t>(s.index + 1);
                if (s.index >= s.point_count) s.index = 0;
                // Time beyond the period is dropped, so a long frame moves the light by one point
                // at most.
                s.timer = 0.0f;
            }
            if (s.index >= s.point_count) s.index = 0;
            draw_point_sprite(s.points + 3 * s.index, s.packed, &s);
            if (s.index != 0) draw_point_sprite(s.points + 3 * (s.index - 1), s.alternate_colour, &s);
        } else if (s.kind == 0) {
            // A blinking sprite trades its two colours each time the period has passed, so the
            // swap itself holds the on or off state.
            if (s.blink == 1) {
                s.timer += dt;
                if (s.timer > s.period) {
                    s.timer = 0.0f;
                    std::swap(s.packed, s.alternate_colour);
                }
            }
            draw_point_sprite(s.points, s.packed, &s);
        }
    }
}

}  // namespace

// Writes to the shared array without a bounds check; draw_node gets here only with a count that
// drawable_model has accepted. The current matrix must already be the model's.
void vertex_transform(Model* model, std::int32_t count) {
    if (count <= 0) return;
    qmath::transform_points_to(model->points, transformed_vertices(), static_cast<std::uint32_t>(count));
}

void morph_transform(Model* model) {
    float* tv = transformed_vertices();
    for (std::int32_t i = 0; i < model->vertex_count; ++i) {
        for (int c = 0; c < 3; ++c) {
            float value = model->points[3 * i + c];
            // The morph data are offsets, not positions: a point at 2 with an offset of 4 and a
            // factor of 0.5 ends at 4. Points from morph_count on stay unmoved. The caller makes
            // sure that morphs is not null.
            if (i < model->morph_count) value += model->morph_factor * model->morphs[3 * i + c];
            tv[3 * i + c] = value;
        }
    }
    qmath::matrix_transform_points(tv, model->vertex_count);
}

// Points are row vectors here, so a applies first and the camera second.
void matrix_concat_camera(const qmath::Matrix43& a, qmath::Matrix43* out) {
    qmath::matrix_product(a, qmath::camera_matrix().world_to_view, out);
}

// Draws one sprite from a model-space position through the current matrix. An installed sprite
// hook takes over the whole job, fading and flare included.
void draw_point_sprite(const float* position, std::uint16_t colour, ModelLight* sprite) {
    ViewParams& v = view_params();
    if (v.sprite_hook != nullptr) {
        v.sprite_hook(v.hook_data, position, colour, sprite);
        return;
    }
    float view[3];
    qmath::transform_points_to(position, view, 1);
    if (!(view[2] > v.clip.min[2])) return;
    float screen[3];
    qmath::project_points_near(view, screen, 1);
    if (screen[0] < v.screen[0] || screen[0] > v.screen[2] || screen[1] < v.screen[1] ||
        screen[1] > v.screen[3])
        return;
    screen[2] *= 1.0f + static_cast<float>(sprite->bias) * v.depth_bias_step;
    const float fade_near = sprite->fade[0], fade_far = sprite->fade[1], fade_scale = sprite->fade[2];
    std::int32_t intensity = 255;
    // A far distance of 0 turns fading off. With near 100, far 200 and scale 2.55, a depth of 150
    // gives 50 * 2.55, so 127 after truncation; from 200 on the point is not drawn.
    if (fade_far != 0.0f) {
        if (fade_far > view[2]) {
            intensity =
                view[2] <= fade_near ? 255 : static_cast<std::int32_t>((fade_far - view[2]) * fade_scale);
        } else {
            intensity = 0;
        }
    }
    const qvid::DrawOps& ops = qvid::draw_ops();
    if (intensity != 0 && ops.draw_point != nullptr) ops.draw_point(ops.user, screen, colour, intensity);
    // Reached even at intensity 0, so a sprite that has faded out still reports its flare. The
    // view position is taken back to world space first, as both receivers are given world
    // coordinates.
    if (sprite->flare != 0) {
        const qmath::Matrix43& back = qmath::camera_matrix().view_to_world;
        float world[3];
        for (int k = 0; k < 3; ++k) {
            world[k] =
                view[0] * back.m[0][k] + view[1] * back.m[1][k] + view[2] * back.m[2][k] + back.m[3][k];
        }
        if (v.flare_hook != nullptr) {
            v.flare_hook(v.hook_data, world, screen, colour, sprite);
        } else {
            flare_add(world, screen, colour, sprite->fade);
        }
    }
}

// Shows the texture for the present position, then moves the position on for the next frame.
// Repeat calls within one frame return at the stamp, so it may be called from each polygon and
// from cycles_step alike.
void material_cycle_step(Material* material) {
    TextureCycle* c = material->cycle;
    if (c == nullptr) {
        qerr::report(512, "qModel\\gmod_matl", 1782,
                     (material->flags & kMatCycled) != 0 ? "Material Cycle Pointer is NULL: flag is (TRUE)"
                                                         : "Material Cycle Pointer is NULL: flag is (FALSE)");
        return;
    }
    const auto frame = static_cast<std::int32_t>(qcls::frame_counter());
    if (c->stamp == frame) return;
    if (c->count <= 0 || c->textures == nullptr) {
        c->stamp = frame;
        return;
    }
    const auto whole = static_cast<std::int64_t>(c->position);
    // Wraps negative positions as well: with 4 textures, -1 becomes 3 and 9 becomes 1.
    const std::int64_t at = ((whole % c->count) + c->count) % c->count;
    // A slot at or past the number added leaves the material's texture as it is.
    if (at < c->added) material->texture = c->textures[at];
    c->position += c->speed * qcls::frame_step();
    const auto count = static_cast<float>(c->count);
    // Without looping the cycle stops on its last texture: with a count of 4, a position of 4.1
    // goes back to 3.
    if (c->loop == 0 && !(c->position < count)) c->position = count - 1.0f;
    if (c->position < 0.0f) {
        // Adds whole rounds, so the texture shown does not jump: at speed -8 and count 4 it adds
        // 32. A speed slower than one per second adds nothing here, and the next line then turns
        // -0.25 into 3.75.
        c->position += std::trunc(std::fabs(c->speed)) * count;
        if (c->position < 0.0f) c->position = std::fmod(c->position, count) + count;
        // Catches a NaN, which fails every comparison and would otherwise stay in the position for
        // good.
        if (!(c->position >= 0.0f)) c->position = 0.0f;
    }
    c->stamp = frame;
}

// Also reaches cycled materials that no drawn polygon uses, so their position keeps moving.
void cycles_step() {
    cycled_materials_each(&material_cycle_step);
}

namespace {

// The node's model, or null when there is none or it is one no frame draws.
Model* drawable_model(qcls::Node* node) {
    Model* model = node != nullptr ? node->model : nullptr;
    if (model == nullptr) return nullptr;
    // Differs from the old game: the transformed vertex and normal arrays hold
    // 1024 entries; a model with more (a run-time or imported model that no
    // reader checked) is left undrawn instead of writing past them.
    if (model->vertex_count > kTransformedVertices || model->normal_count > kTransformedVertices ||
        model->vertex_count < 0 || model->normal_count < 0) {
        if (!g_large_model_said) {
            g_large_model_said = true;
            std::printf("kv3: a model of more than 1024 points or normals is not drawn\n");
        }
        return nullptr;
    }
    return model;
}

}  // namespace

// Draws nothing; the check is made for its one side effect, the message about a model that is too
// large.
int pass_node_unseen(qcls::Node* node, std::int32_t) {
    (void)drawable_model(node);
    return 0;
}

// Draws the node's model with the clip flags the caller found for it, and returns 0 in all cases.
// A node without a drawable model leaves the matrix stack and view state untouched.
int draw_node(qcls::Node* node, std::int32_t clip_flags) {
    Model* model = drawable_model(node);
    if (model == nullptr) return 0;
    ViewParams& v = view_params();
    qmath::Matrix43 slot;
    // The slot is local to this call, so each return after this line has to pop it first.
    qmath::matrix_push(&slot);
    // The fog code reads the transformed vertices from here, so fog_vertices must wait until they
    // have been written.
    qvid::fog_geometry().positions = transformed_vertices();
    qvid::bind_clip_buffers();
    DrawContext& ctx = draw_context();
    ctx.positions = qvid::view_points();
    ctx.attrs = qvid::clip_buffer_a().attrs;
    ctx.normals = g_normal_list;
    // Point models leave early: no lights, sprites or polygon walk.
    if (model->model_type == kModelPoints) {
        draw_points_model(model);
        qmath::matrix_pop();
        v.perspective = 0;
        return 0;
    }
    if (model->model_type == kModelFacade) {
        facade_matrix(model);
    } else {
        qmath::matrix_load_model_view();
    }
    v.perspective = model->model_type == kModelDefault ? 1 : 0;
    NodeDraw d{node, model, 0, false, false, false};
    if (model->polygon_count > 0) {
        d.classification = lights_for_model(model->flags, model->bbox_mid, model->bbox_diag);
        if ((model->flags & kModelMorph) != 0 && model->morph_factor != 0.0f && model->morph_count > 0 &&
            model->morphs != nullptr) {
            morph_transform(model);
        } else {
            vertex_transform(model, model->vertex_count);
        }
        // When no vertex gets fog the bit is cleared, so draw_polygon does not read amounts left
        // by another model.
        if ((d.classification & 0x1) != 0 && qvid::fog_vertices(model->vertex_count) == 0)
            d.classification &= ~0x1u;
        if (v.normals_switch != 0 && model->normal_count > 0 && model->normals != nullptr) {
            float* tn = transformed_normals();
            qmath::rotate_points_to(model->normals, tn, static_cast<std::uint32_t>(model->normal_count));
            for (std::int32_t i = 0; i < model->normal_count; ++i) {
                float* n = tn + 3 * i;
                // Rotation rows that carry a scale would change the length, so normals are made
                // unit again. Zero normals are left alone, as they have no direction.
                if (n[0] != 0.0f || n[1] != 0.0f || n[2] != 0.0f) qmath::vec3_normalize(n);
            }
        }
    }
    draw_sprites(model);
    // Read by clip_and_project and by the test that cuts strips, so it must be set before the
    // polygon walk.
    v.clip.flags = clip_flags;
    const bool lit_model = (model->flags & kModelLighting) != 0;
    d.receives_shadows = v.shadow_switch != 0 && v.alpha >= 1.0f && lit_model;
    if (node->lighting_word < 2 && v.alpha >= 1.0f && lit_model) {
        const FrameLights& f = frame_lights();
        for (std::int32_t i = 0; i < f.active; ++i) {
            const LightSlot& s = f.slots[i];
            // Both bits have to be set on a light that reaches the model; one such light is enough
            // to ask for subdivision.
            if (s.reach != 0 && s.light != nullptr && (s.light->flags & 0x50) == 0x50) {
                d.needs_subdivision = true;
                break;
            }
        }
    }
    // The sums are stored in the model's own polygons, so a model shared by several parents cannot
    // use them: each node would overwrite the others' lighting.
    if (model->model_type == kModelDefault && v.relight != 0 && (d.classification & 0x2) != 0 &&
        model->parent_count <= 1) {
        d.light_sums = true;
        qcls::ClassState& scene = qcls::class_state();
        if (node->lit_stamp < scene.light_stamp) {
            // While the node is moving the sums are skipped and its stamp stays old, so they are
            // worked out once it has come to rest.
            if (static_cast<std::int32_t>(qcls::frame_counter()) < node->moving_until) {
                d.light_sums = false;
            } else if (v.relight_hook != nullptr) {
                v.relight_hook(v.hook_data, model, node);
            } else {
                // Needs the transformed vertices and normals from above. The stamp then lets later
                // frames reuse the sums until the scene's light stamp moves on; with a hook
                // installed, the stamp is not set here.
                light_mesh_polygons(model, transformed_vertices(), transformed_normals());
                node->lit_stamp = scene.light_stamp;
            }
        }
    }
    for (std::int32_t i = 0; i < model->polygon_count && model->polygons != nullptr; ++i) {
        draw_polygon(d, model->polygons[i]);
    }
    // The last polygon may have been a strip, so the type is put back for whatever draws next.
    qvid::primitive_type() = qvid::kPrimitiveFan;
    qmath::matrix_pop();
    return 0;
}

}  // namespace qmod
