/*
 * Turns the frame's lights into shade, light and fog on polygons, in three separate ways.
 * light_polygon_vertices fills the attributes of the polygon named in the draw context.
 * subdivide_polygon cuts a polygon near subdividing point lights into small triangles, lights
 * their corners and hands them to the draw routines, keeping its work in one shared state that the
 * next call overwrites. light_mesh_polygons sums the static-lit lights into each mesh polygon's
 * work floats. All of them read the light slots, whose reach and full must already have been set
 * for the model in hand.
 */
#include "draxel/qmodel/lighting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draxel/qimage/texture_slots.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmath/viewport.h"
#include "draxel/qmodel/frame_lights.h"
#include "draxel/qmodel/light_record.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/view.h"
#include "draxel/qutil/math3d.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/pipeline.h"

namespace qmod {

namespace {

// Also the threshold below which a sum or a difference counts as nothing, so that rounding noise
// raises no flag.
constexpr float kLevel = 0.003921569f;  // 1/255

float clamp1(float x) {
    return x < 1.0f ? x : 1.0f;
}
float clamp01(float x) {
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}
float dot3(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// The twelve bytes are read as three floats, a direction: a positive product with a normal means
// that the surface faces the light.
const float* toward(const LightData* l) {
    return reinterpret_cast<const float*>(l->lighting_144);
}

}  // namespace

// Gathers each light's part at each vertex, then clamps the totals and sets flag bits to match.
// Directed lights add to shade as missing light, the others to plain, or to fog when saturated.
// The answer is 1 when shade, light or fog ends above kLevel at some vertex, else 0. A vertex
// count out of range or missing attributes give 0 before anything is written.
std::int32_t light_polygon_vertices(const float* shade_values, const float* normal_in, std::int32_t n,
                                    std::uint32_t* colour_flags, std::uint32_t* polygon_flags,
                                    std::int32_t subdivided, std::uint32_t classification) {
    DrawContext& ctx = draw_context();
    qvid::VertexAttrs* attrs = ctx.attrs;
    const float* pos = ctx.positions;
    if (n <= 0 || n > qvid::kPolygonRoom || attrs == nullptr) return 0;
    // Bit 0 set on entry means that the vertices already carry fog: it is not cleared, and
    // saturated lights, which would write to it, are passed over.
    const bool keep_fog = (*colour_flags & 0x1) != 0;
    const bool flat = (*polygon_flags & 0x4) != 0;
    // Unsaturated light is summed here, so that its spread over the vertices can be tested before
    // it is clamped.
    float plain[qvid::kPolygonRoom] = {};
    for (std::int32_t k = 0; k < n; ++k) {
        attrs[k].shade = 0;
        attrs[k].light = 0;
        if (!keep_fog) attrs[k].fog = 0;
    }
    float normal[3] = {0, 0, 0};
    bool normalised = false;
    // The normal is worked out on first use and then shared by all the lights, so a polygon whose
    // lights never test facing needs no normalising.
    auto polygon_normal = [&]() -> const float* {
        if (!normalised) {
            if (normal_in != nullptr) std::memcpy(normal, normal_in, sizeof normal);
            qmath::vec3_normalize(normal);
            normalised = true;
        }
        return normal;
    };
    const FrameLights& f = frame_lights();
    const bool fluctuating = f.fluctuate != 0 && !flat;
    std::int32_t light_count = 0;
    std::int32_t shaded = 0;
    std::int32_t single = -1;
    bool lit = false;
    bool fog_present = false;

    if ((classification & 0x2) != 0) {
        if (shade_values != nullptr) {
            float total = 0;
            for (std::int32_t i = 0; i < n; ++i) {
                // Shade values run in the opposite order to the attributes: with four vertices,
                // value 0 belongs to vertex 3.
                const std::int32_t k = n - 1 - i;
                float v = shade_values[i];
                if (fluctuating && pos != nullptr) v *= fluctuation_at_point(pos + 3 * k);
                attrs[k].shade += 1.0f - v;
                total += 1.0f - v;
            }
            if (total > kLevel) shaded = 1;
        }
        for (std::int32_t s = 0; s < f.active && s < kMaxLights; ++s) {
            const LightSlot& slot = f.slots[s];
            const LightData* l = slot.light;
            if (slot.reach == 0 || l == nullptr) continue;
            // With shade values given, static-lit lights, the kind that light_mesh_polygons sums,
            // add nothing here.
            if (shade_values != nullptr && (l->flags & kLightStaticLit) != 0) continue;
            // A non-zero subdivided leaves these lights out, because subdivide_polygon adds the
            // point lights among them at its finer vertices.
            if (subdivided != 0 && (l->flags & kLightSubdivide) != 0) continue;
            const float d = l->diffuse;
            const float e = l->ambient;
            const float* L = toward(l);
            if ((l->flags & kLightDirected) != 0) {
                // One intensity serves the whole polygon unless it has vertex normals; in that
                // case the loop below replaces it at each vertex.
                float base = 0;
                if (flat) {
                    base = clamp1(e);
                } else if (ctx.vertex_normals == 0 || ctx.normals == nullptr) {
                    const float nl = dot3(polygon_normal(), L);
                    base = nl > 0 ? clamp1(nl * d + e) : e;
                }
                float added = 0;
                for (std::int32_t k = 0; k < n; ++k) {
                    float i = base;
                    if (!flat && ctx.vertex_normals != 0 && ctx.normals != nullptr) {
                        const float nl = dot3(ctx.normals + 3 * k, L);
                        i = nl > 0 ? clamp1(nl * d + e) : e;
                    }
                    // Shade counts the light that is missing: diffuse 0.6, ambient 0.2 and a
                    // facing of 0.5 give an intensity of 0.5 and so a shade of 0.5. Facing away
                    // leaves the ambient 0.2 and a shade of 0.8.
                    float amount = 1.0f - i;
                    if (fluctuating && pos != nullptr) amount *= fluctuation_at_point(pos + 3 * k);
                    attrs[k].shade += amount;
                    added += amount;
                }
                if (added > kLevel) ++shaded;
                lit = true;
                continue;
            }
            const bool saturated = (l->flags & kLightSaturated) != 0;
            if (saturated && keep_fog) continue;
            const bool aimed = (l->flags & kLightAimed) != 0;
            bool facing = true;
            if (aimed) {
                float nl = dot3(polygon_normal(), L);
                if (nl <= kLevel) nl = 0;
                facing = nl > 0;
                // A polygon turned away from an aimed light can take only its ambient part, so
                // without one the light is done.
                if (!facing && e <= 0) continue;
            }
            float contributed = 0;
            for (std::int32_t k = 0; k < n; ++k) {
                const float* p = pos + 3 * k;
                float i = clamp1(d + e);
                if (aimed) {
                    float w[3] = {l->view_position[0] - p[0], l->view_position[1] - p[1], l->view_position[2] - p[2]};
                    qmath::vec3_normalize(w);
                    // The product shrinks as the vertex moves off the light's axis. With diffuse
                    // 0.8 and ambient 0.1, a spot of 0.5 gives 0.5, and a spot of 0 leaves 0.1.
                    float spot = dot3(L, w);
                    if (spot < kLevel) spot = 0;
                    if (facing) {
                        if (spot > kLevel || e > 0) {
                            i = spot == 0 ? e : clamp1(spot * d + e);
                        } else {
                            i = 0;
                        }
                    } else {
                        i = e > 0 ? e : 0;
                    }
                }
                float a = 1.0f;
                // A full slot has the whole sphere inside its near range, so no vertex distance is
                // needed. Otherwise near 10, far 30 and range_factor 0.05 give half strength at
                // distance 20. The squared test spares the root for vertices out of range.
                if (slot.full == 0) {
                    const float dx = l->view_position[0] - p[0];
                    const float dy = l->view_position[1] - p[1];
                    const float dz = l->view_position[2] - p[2];
                    const float d2 = dx * dx + dy * dy + dz * dz;
                    if (d2 >= l->far_squared) continue;
                    const float dist = qmath::fast_sqrt(d2);
                    a = dist <= l->near_range ? 1.0f : (l->far_range - dist) * l->range_factor;
                }
                const float amount = a * i;
                if (saturated) {
                    attrs[k].fog += amount;
                    fog_present = true;
                } else {
                    plain[k] += amount;
                }
                contributed += amount;
                lit = true;
            }
            if (contributed > kLevel) {
                ++light_count;
                // The last light to add enough wins, not the strongest; its colour is the one sent
                // at the end.
                single = s;
            }
        }
    }
    // Node fog counts as a source of its own, so a polygon that no light touches still goes on to
    // the fog steps.
    if ((classification & 0x4) != 0) {
        for (std::int32_t k = 0; k < n; ++k) attrs[k].fog += ctx.node_fog_amount;
        ++light_count;
        lit = true;
        fog_present = true;
    } else if (!lit) {
        return 0;
    }
    // Sources whose whole sum stayed within kLevel end here, before any flag is changed.
    if (light_count == 0 && shaded == 0) return 0;
    if (light_count != 0) {
        // Bit 0x1 is raised when light differs between vertices; comparing all with vertex 0 is
        // enough to find a difference.
        for (std::int32_t k = 1; k < n; ++k) {
            if (std::fabs(plain[k] - plain[0]) > kLevel) {
                *polygon_flags |= 0x1;
                break;
            }
        }
    }
    std::int32_t result = 0;
    // Shade raises the same bit even when it is equal at all vertices.
    for (std::int32_t k = 0; k < n; ++k) {
        attrs[k].shade = clamp01(attrs[k].shade);
        if (attrs[k].shade > kLevel) {
            *polygon_flags |= 0x1;
            result = 1;
        }
    }
    for (std::int32_t k = 0; k < n; ++k) {
        const float v = clamp01(plain[k]);
        if (v > kLevel) {
            attrs[k].light += v;
            result = 1;
        }
    }
    if (fog_present) {
        bool any = false;
        for (std::int32_t k = 0; k < n; ++k) {
            attrs[k].fog = clamp01(attrs[k].fog);
            if (attrs[k].fog > kLevel) any = true;
        }
        // Varying fog is marked with 0x2 only while neither bit is set; a polygon already marked
        // 0x1 is left as it is.
        if ((*polygon_flags & 0x3) == 0) {
            for (std::int32_t k = 1; k < n; ++k) {
                if (std::fabs(attrs[k].fog - attrs[0].fog) > kLevel) {
                    *polygon_flags |= 0x2;
                    break;
                }
            }
        }
        if (any) {
            *colour_flags |= 0x9;
            // One colour serves all the fog: that of the last contributing light, or the node
            // fog's when no light contributed.
            const float* colour = single >= 0 ? f.slots[single].light->colour : ctx.node_fog_colour;
            if (keep_fog) {
                qvid::set_light_colour(colour);
                qvid::flush_fog_colour();
            } else {
                qvid::FogState& fs = qvid::fog_state();
                for (int c = 0; c < 3; ++c) fs.current[c] = colour[c] * 255.0f;
                // The output routine runs only when the colour differs from the one last sent.
                if (fs.current[0] != fs.last_sent[0] || fs.current[1] != fs.last_sent[1] ||
                    fs.current[2] != fs.last_sent[2]) {
                    std::memcpy(fs.last_sent, fs.current, sizeof fs.current);
                    if (fs.output != nullptr) fs.output();
                }
            }
            result = 1;
        }
    }
    if (single >= 0 && result == 1) {
        *colour_flags |= 0x4;
        qvid::set_light_colour(f.slots[single].light->colour);
    }
    return result;
}


// ---- Lit polygon subdivision

namespace {

struct SubLights {
    const LightData* lights[kMaxLights];
    std::int32_t count = 0;
};

SubdivisionState g_sub;

void collect_subdividing(SubLights* out) {
    out->count = 0;
    const FrameLights& f = frame_lights();
    for (std::int32_t s = 0; s < f.active && s < kMaxLights; ++s) {
        const LightSlot& slot = f.slots[s];
        if (slot.reach == 0 || slot.light == nullptr) continue;
        // Both bits are needed: a light with the subdivide flag that is not a point light is left
        // out.
        const std::uint32_t want = kLightPoint | kLightSubdivide;
        if ((slot.light->flags & want) == want) out->lights[out->count++] = slot.light;
    }
}

float distance2(const float* a, const float* b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The target is cleared first, so it must not be among the sources. The lit colour and the
// boundary mark are not averaged: subdivide_light_vertex works out the first from the averaged
// base, and the caller sets the second.
void average_into(SubVertex* out, const SubVertex* const* from, std::int32_t count) {
    *out = SubVertex{};
    const float inv = 1.0f / static_cast<float>(count);
    for (std::int32_t i = 0; i < count; ++i) {
        const SubVertex& v = *from[i];
        for (int c = 0; c < 3; ++c) {
            out->view[c] += v.view[c] * inv;
            out->pipe[c] += v.pipe[c] * inv;
            out->base[c] += v.base[c] * inv;
            out->attr[c] += v.attr[c] * inv;
        }
        for (int l = 0; l < 8; ++l) {
            out->uv[l][0] += v.uv[l][0] * inv;
            out->uv[l][1] += v.uv[l][1] * inv;
        }
        out->fog += v.fog * inv;
    }
}

// Filled and narrowed by subdivide_polygon and read by subdivide_light_vertex, so vertices can be
// lit only after the list stands.
SubLights g_lights_in_use;

}  // namespace

SubdivisionState& subdivision() {
    return g_sub;
}

// Takes the polygon in the vertex array back to view space, leaving its corners in vertices 0 to n
// - 1 and their mean in vertex n. The answer is the distance from that mean to the farthest
// corner, a bounding radius. The local arrays have room for kPolygonRoom corners, so callers check
// n first.
float subdivide_centroid(std::int32_t n) {
    const qvid::TLVertex* pv = qvid::vertex_array_cell();
    float screen[qvid::kPolygonRoom * 3];
    float view[qvid::kPolygonRoom * 3];
    for (std::int32_t i = 0; i < n; ++i) {
        screen[3 * i] = pv[i].x;
        screen[3 * i + 1] = pv[i].y;
        screen[3 * i + 2] = pv[i].z;
    }
    qmath::unproject_points(screen, view, n);
    float centre[3] = {0, 0, 0};
    for (std::int32_t i = 0; i < n; ++i) {
        std::memcpy(g_sub.vertices[i].view, view + 3 * i, sizeof centre);
        for (int c = 0; c < 3; ++c) centre[c] += view[3 * i + c];
    }
    for (float& c : centre) c /= static_cast<float>(n);
    std::memcpy(g_sub.vertices[n].view, centre, sizeof centre);
    float largest = 0;
    for (std::int32_t i = 0; i < n; ++i) largest = std::max(largest, distance2(view + 3 * i, centre));
    return qmath::fast_sqrt(largest);
}

// Tests with a light list of its own, so the list in use is untouched, but the view positions in
// the shared vertices are overwritten.
int subdivide_needed(std::int32_t n) {
    SubLights lights;
    collect_subdividing(&lights);
    if (lights.count == 0 || n < 3 || n > qvid::kPolygonRoom) return 0;
    const float radius = subdivide_centroid(n);
    const float* centre = g_sub.vertices[n].view;
    for (std::int32_t i = 0; i < lights.count; ++i) {
        // Two spheres are compared: a far range of 20 and a radius of 5 touch when the centres are
        // less than 25 apart.
        const float reach = lights.lights[i]->far_range + radius;
        if (distance2(lights.lights[i]->view_position, centre) < reach * reach) return 1;
    }
    return 0;
}

void subdivide_light_vertex(std::int32_t index) {
    SubVertex& v = g_sub.vertices[index];
    // Starting from base each time lets a vertex be lit again without adding the lights twice.
    std::memcpy(v.lit, v.base, sizeof v.lit);
    for (std::int32_t i = 0; i < g_lights_in_use.count; ++i) {
        const LightData* l = g_lights_in_use.lights[i];
        const float d2 = distance2(l->view_position, v.view);
        if (d2 >= l->far_squared) continue;
        float g = l->diffuse + l->ambient;
        if (d2 > l->near_squared) {
            // The fall-off is squared here, unlike the linear one of the other lighting steps:
            // near 10, far 30 and distance 20 give k = 0.5 and a quarter of the light.
            const float k = (l->far_range - qmath::fast_sqrt(d2)) * (1.0f / (l->far_range - l->near_range));
            g *= k * k;
        }
        for (int c = 0; c < 3; ++c) v.lit[c] += g * l->colour[c];
    }
}

namespace {

// Splits the edge of triangle t that starts at corner k at vertex m; the new
// triangle takes the half from m to corner k + 1 and is returned.
std::int32_t split_at(std::int32_t t, std::int32_t k, std::int32_t m) {
    SubTriangle& a = g_sub.triangles[t];
    const std::int32_t b_index = g_sub.triangle_count++;
    SubTriangle& b = g_sub.triangles[b_index];
    // The corners are read before they are overwritten. Edge j runs from corner j to the next, and
    // nb[j] is the triangle across it; afterwards the split edge is edge 0 of a, whichever k it
    // was.
    const std::int32_t c0 = a.v[k], c1 = a.v[(k + 1) % 3], c2 = a.v[(k + 2) % 3];
    const std::int32_t n_next = a.nb[(k + 1) % 3];  // across c1 -> c2
    // a: c0, m, c2; b: m, c1, c2.
    a.v[0] = c0;
    a.v[1] = m;
    a.v[2] = c2;
    const std::int32_t n_prev = a.nb[(k + 2) % 3];  // across c2 -> c0
    a.nb[0] = -1;  // across c0 -> m: set by the caller
    a.nb[1] = b_index;
    a.nb[2] = n_prev;
    b.v[0] = m;
    b.v[1] = c1;
    b.v[2] = c2;
    b.nb[0] = -1;  // across m -> c1: set by the caller
    b.nb[1] = n_next;
    b.nb[2] = t;
    b.active = 1;
    // The neighbour across c1 -> c2 now borders b.
    if (n_next >= 0) {
        SubTriangle& nt = g_sub.triangles[n_next];
        // Without this the neighbour would still name t across an edge that t has given up, and a
        // later split would join the wrong triangles. The neighbour across c2 to c0 needs no
        // change, since a keeps its index.
        for (std::int32_t& x : nt.nb) {
            if (x == t) x = b_index;
        }
    }
    (void)c0;
    return b_index;
}

}  // namespace

// Cuts the triangles on both sides of the edge at one shared new vertex, so no corner is left
// lying in the middle of a neighbour's uncut edge. It adds one vertex and one triangle, or two
// triangles on an inner edge; the caller makes sure of the room.
void subdivide_split_edge(std::int32_t t, std::int32_t k) {
    SubTriangle& tri = g_sub.triangles[t];
    // Corners and neighbour are copied now, because split_at renumbers the triangle.
    const std::int32_t p = tri.v[k], q = tri.v[(k + 1) % 3];
    const std::int32_t other = tri.nb[k];
    const std::int32_t m = g_sub.vertex_count++;
    const SubVertex* ends[2] = {&g_sub.vertices[p], &g_sub.vertices[q]};
    average_into(&g_sub.vertices[m], ends, 2);
    // An edge with no triangle across it lies on the polygon's outline.
    g_sub.vertices[m].boundary = other < 0 ? 1 : 0;
    subdivide_light_vertex(m);
    const std::int32_t b = split_at(t, k, m);  // t: p..m, b: m..q
    if (other < 0) return;
    SubTriangle& o = g_sub.triangles[other];
    std::int32_t ok = 0;
    // The neighbour runs along the shared edge the other way, so p to q here is q to p there.
    for (std::int32_t j = 0; j < 3; ++j) {
        if (o.v[j] == q && o.v[(j + 1) % 3] == p) ok = j;
    }
    const std::int32_t ob = split_at(other, ok, m);  // other: q..m, ob: m..p
    // Edge p -> m of t borders ob's m -> p; m -> q of b borders other's q -> m.
    g_sub.triangles[t].nb[0] = ob;
    g_sub.triangles[ob].nb[0] = t;
    g_sub.triangles[b].nb[0] = other;
    g_sub.triangles[other].nb[0] = b;
}

// Builds a fan around the centre, splits it in up to six passes, projects the new vertices and
// draws the triangles. The answer is 0, with nothing drawn, when no subdividing light comes near
// or n is out of range, and 1 after the drawing loop. A null material or texture slot hands the
// draw routines a null texture.
int subdivide_polygon(std::int32_t n, std::uint32_t per_vertex_shade, std::uint32_t draw_flags, Material* material,
                      std::int32_t bias_level) {
    collect_subdividing(&g_lights_in_use);
    if (g_lights_in_use.count == 0 || n < 3 || n > qvid::kPolygonRoom) return 0;
    const float radius = subdivide_centroid(n);
    {
        const float* centre = g_sub.vertices[n].view;
        std::int32_t kept = 0;
        for (std::int32_t i = 0; i < g_lights_in_use.count; ++i) {
            const LightData* l = g_lights_in_use.lights[i];
            const float reach = l->far_range + radius;
            // The list is packed in place, which works because kept never runs ahead of i.
            if (distance2(l->view_position, centre) < reach * reach) g_lights_in_use.lights[kept++] = l;
        }
        g_lights_in_use.count = kept;
        if (kept == 0) return 0;
    }
    const qvid::TLVertex* pv = qvid::vertex_array_cell();
    const qvid::VertexAttrs* pa = qvid::attribute_array_cell();
    const qvid::LayerRecord* layers = qvid::layer_record_cell();
    // A vertex has eight coordinate sets and the first is the base texture's, which leaves seven
    // for layers.
    const std::int32_t layer_count = layers != nullptr ? std::min(layers->count, 7) : 0;
    const float* light_colour = qvid::light_colour().colour;
    for (std::int32_t i = 0; i < n; ++i) {
        SubVertex& v = g_sub.vertices[i];
        // The view position came from subdivide_centroid and has to survive the clearing of the
        // vertex.
        const float keep_view[3] = {v.view[0], v.view[1], v.view[2]};
        v = SubVertex{};
        std::memcpy(v.view, keep_view, sizeof keep_view);
        v.pipe[0] = pv[i].x;
        v.pipe[1] = pv[i].y;
        v.pipe[2] = pv[i].z;
        v.uv[0][0] = pv[i].u;
        v.uv[0][1] = pv[i].v;
        for (std::int32_t l = 0; l < layer_count; ++l) {
            v.uv[l + 1][0] = layers->uv[l][i][0];
            v.uv[l + 1][1] = layers->uv[l][i][1];
        }
        v.fog = pa[i].fog;
        v.attr[0] = pa[i].red;
        v.attr[1] = pa[i].green;
        v.attr[2] = pa[i].blue;
        // Without per-vertex shade, the first vertex's value stands for the whole polygon.
        const float shade = per_vertex_shade != 0 ? pa[i].shade : pa[0].shade;
        for (int c = 0; c < 3; ++c) {
            float b = 1.0f - shade;
            if ((draw_flags & 0x4) != 0) b += pa[i].light * kLevel * light_colour[c];
            v.base[c] = b < 0 ? 0 : b;
        }
        subdivide_light_vertex(i);
    }
    {
        const float keep_view[3] = {g_sub.vertices[n].view[0], g_sub.vertices[n].view[1], g_sub.vertices[n].view[2]};
        const SubVertex* from[qvid::kPolygonRoom];
        for (std::int32_t i = 0; i < n; ++i) from[i] = &g_sub.vertices[i];
        // The average supplies the centre's texture coordinates, fog and colours. Its averaged
        // screen position is only a stopgap, replaced when the vertices are projected.
        average_into(&g_sub.vertices[n], from, n);
        std::memcpy(g_sub.vertices[n].view, keep_view, sizeof keep_view);
        subdivide_light_vertex(n);
    }
    g_sub.vertex_count = n + 1;
    g_sub.triangle_count = n;
    // Edge 0 lies on the outline and the other two border the fan's neighbours. With n = 4,
    // triangle 0 has corners 0, 1 and 4, with triangle 1 across edge 1 and triangle 3 across edge
    // 2.
    for (std::int32_t i = 0; i < n; ++i) {
        SubTriangle& t = g_sub.triangles[i];
        t.v[0] = i;
        t.v[1] = (i + 1) % n;
        t.v[2] = n;
        t.nb[0] = -1;
        t.nb[1] = (i + 1) % n;
        t.nb[2] = (i + n - 1) % n;
        t.active = 1;
    }
    for (int pass = 0; pass < 6; ++pass) {
        // Triangles added during a pass wait for the next one, so a pass always ends.
        const std::int32_t existing = g_sub.triangle_count;
        for (std::int32_t t = 0; t < existing; ++t) {
            SubTriangle& tri = g_sub.triangles[t];
            if (tri.active == 0) continue;
            const float* a = g_sub.vertices[tri.v[0]].view;
            const float* b = g_sub.vertices[tri.v[1]].view;
            const float* c = g_sub.vertices[tri.v[2]].view;
            const float centre[3] = {(a[0] + b[0] + c[0]) / 3.0f, (a[1] + b[1] + c[1]) / 3.0f,
                                     (a[2] + b[2] + c[2]) / 3.0f};
            const float s2 = std::max({distance2(centre, a), distance2(centre, b), distance2(centre, c)});
            // Small enough: all corners lie within about 3.16 units of the centre, the root of 10.
            if (s2 < 10.0f) {
                tri.active = 0;
                continue;
            }
            const float s = qmath::fast_sqrt(s2);
            bool split = false;
            for (std::int32_t i = 0; i < g_lights_in_use.count; ++i) {
                const LightData* l = g_lights_in_use.lights[i];
                const float q = distance2(l->view_position, centre);
                // The light's far range does not touch the circle around the triangle.
                if (q >= (l->far_range + s) * (l->far_range + s)) continue;
                // Within the near range the light is constant, so a triangle wholly inside gains
                // nothing from a split. Near range 20 and s = 5 put the limit at 15 from the
                // light.
                const float inner = l->near_range - s;
                if (inner >= 0 && q <= inner * inner) continue;
                split = true;
                break;
            }
            if (!split) {
                tri.active = 0;
                continue;
            }
            const float e0 = distance2(a, b), e1 = distance2(b, c), e2 = distance2(c, a);
            // The longest edge is split. On a tie edge 0 goes before the others, and edge 1 before
            // edge 2: squares 4, 9 and 9 choose edge 1.
            std::int32_t k = 1;
            if (e2 > e0 && e2 > e1) {
                k = 2;
            } else if (e0 >= e1) {
                k = 0;
            }
            // An inner edge cuts the neighbour too and so needs two new triangles. When the tables
            // lack room, this triangle is settled as it is and the rest go on.
            const std::int32_t extra = tri.nb[k] >= 0 ? 2 : 1;
            if (g_sub.triangle_count + extra > kSubTriangles || g_sub.vertex_count >= kSubVertices) {
                tri.active = 0;
                continue;
            }
            subdivide_split_edge(t, k);
        }
    }
    const std::int32_t total = g_sub.vertex_count;
    // The polygon's own corners keep the screen positions they came with. From the centre on, the
    // averaged positions are replaced, since a screen average is not the projection of the middle
    // in view space.
    for (std::int32_t i = n; i < total; ++i) {
        qmath::project_points_near(g_sub.vertices[i].view, g_sub.vertices[i].pipe, 1);
    }
    const ViewParams& vp = view_params();
    const float bias = static_cast<float>(bias_level) * vp.depth_bias_step + 1.0f;
    // The bias scales all the vertices alike, the original corners too, so the triangles still
    // meet in depth.
    for (std::int32_t i = 0; i < total; ++i) g_sub.vertices[i].pipe[2] *= bias;
    const float* centroid = g_sub.vertices[n].pipe;
    for (std::int32_t i = n + 1; i < total; ++i) {
        SubVertex& v = g_sub.vertices[i];
        if (v.boundary == 0) continue;
        // New outline vertices move one screen unit away from the centre: an offset of 3 and 4 has
        // length 5, so the step is 0.6 and 0.8. A vertex right on the centre has no direction and
        // stays.
        float dx = v.pipe[0] - centroid[0], dy = v.pipe[1] - centroid[1];
        const float len = std::sqrt(dx * dx + dy * dy);
        if (len > 0) {
            v.pipe[0] += dx / len;
            v.pipe[1] += dy / len;
        }
    }
    const qvid::DrawOps& ops = qvid::draw_ops();
    // The triangles go out through the arrays the polygon came in by, so its data there is lost;
    // everything still needed was copied into the subdivision state.
    qvid::TLVertex* out = qvid::vertex_array_cell();
    qvid::VertexAttrs* out_attrs = qvid::attribute_array_cell();
    qvid::LayerRecord* out_layers = qvid::layer_record_cell();
    qvid::TextureRecord* texture =
        material != nullptr && material->texture != nullptr
            ? static_cast<qvid::TextureRecord*>(material->texture->texture)
            : nullptr;
    float lit[9];
    // Settled triangles are drawn as well; the active mark only steers the splitting.
    for (std::int32_t t = 0; t < g_sub.triangle_count; ++t) {
        const SubTriangle& tri = g_sub.triangles[t];
        for (int j = 0; j < 3; ++j) {
            const SubVertex& v = g_sub.vertices[tri.v[j]];
            out[j].x = v.pipe[0];
            out[j].y = v.pipe[1];
            out[j].z = v.pipe[2];
            out[j].rhw = v.pipe[2];
            out[j].u = v.uv[0][0];
            out[j].v = v.uv[0][1];
            for (std::int32_t l = 0; l < layer_count; ++l) {
                out_layers->uv[l][j][0] = v.uv[l + 1][0];
                out_layers->uv[l][j][1] = v.uv[l + 1][1];
            }
            out_attrs[j].fog = v.fog;
            out_attrs[j].red = v.attr[0];
            out_attrs[j].green = v.attr[1];
            out_attrs[j].blue = v.attr[2];
            std::memcpy(lit + 3 * j, v.lit, sizeof v.lit);
        }
        if (layer_count > 0) {
            if (ops.draw_layered_lit != nullptr) ops.draw_layered_lit(ops.user, lit, draw_flags, 3, texture);
        } else if (ops.draw_textured_lit != nullptr) {
            ops.draw_textured_lit(ops.user, lit, draw_flags, 3, texture, 0, vp.alpha, vp.overwrite);
        }
    }
    return 1;
}

// ---- Light sums of mesh polygons

namespace {

// The squared distance below which a light that is not aimed takes the
// squared distance for the distance. The light record keeps no such value, so
// no distance is substituted.
// Differs from the old game: the threshold's light field is not known; 0
// turns the substitution off.
constexpr float kSumThreshold = 0.0f;

}  // namespace

// Needs positions and normals in the same space as the lights' view positions. Each polygon's work
// memory must hold one float for each corner, and its old content is overwritten. Polygons with
// flag 0x100, no work memory or no vertex indices are passed over.
void light_mesh_polygons(Model* model, const float* positions, const float* normals) {
    if (model == nullptr || model->polygons == nullptr || positions == nullptr) return;
    const FrameLights& f = frame_lights();
    DrawContext& ctx = draw_context();
    const bool ignore_normals = (model->flags & 0x20) != 0;
    for (std::int32_t pi = 0; pi < model->polygon_count; ++pi) {
        Polygon& p = model->polygons[pi];
        if ((p.flags & 0x100) != 0 || p.work == nullptr || p.vertex_indices == nullptr) continue;
        // The low byte of the flags is the corner count; the local arrays set the limit of 64.
        const std::int32_t n = static_cast<std::int32_t>(p.flags & 0xFF);
        if (n <= 0 || n > 64) continue;
        auto* sums = reinterpret_cast<float*>(p.work);
        float pts[64 * 3];
        float vn[64 * 3];
        for (std::int32_t k = 0; k < n; ++k) {
            std::memcpy(pts + 3 * k, positions + 3 * static_cast<std::size_t>(p.vertex_indices[k]), 12);
        }
        const bool per_vertex = !ignore_normals && (p.flags & 0x200) != 0 && p.normal_indices != nullptr &&
                                normals != nullptr;
        if (per_vertex) {
            for (std::int32_t k = 0; k < n; ++k) {
                std::memcpy(vn + 3 * k, normals + 3 * static_cast<std::size_t>(p.normal_indices[k]), 12);
            }
        }
        ctx.vertex_normals = per_vertex ? 1 : 0;
        for (std::int32_t k = 0; k < n; ++k) sums[k] = 1.0f;
        float pn[3] = {0, 0, 0};
        if (n >= 3) {
            // Points 1, 2 and 0 wind the same way as 0, 1 and 2. With fewer than three corners the
            // normal stays zero, and a directed light tested against it gives only its ambient
            // part.
            const math3d::Vec3 a{pts[3], pts[4], pts[5]}, b{pts[6], pts[7], pts[8]}, c{pts[0], pts[1], pts[2]};
            math3d::Vec3 out{};
            math3d::triangle_normal(a, b, c, &out);
            pn[0] = out.x;
            pn[1] = out.y;
            pn[2] = out.z;
        }
        bool used = false;
        for (std::int32_t s = 0; s < f.active && s < kMaxLights; ++s) {
            const LightSlot& slot = f.slots[s];
            const LightData* l = slot.light;
            // The bit is kLightStaticLit.
            if (l == nullptr || (l->flags & 0x100) == 0) continue;
            const float D = l->diffuse, E = l->ambient;
            const float* dir = toward(l);
            if ((l->flags & kLightDirected) != 0) {
                // A directed light counts whatever its slot's reach says, as that is tested only
                // further down. When normals are ignored it gives just its ambient part.
                for (std::int32_t k = 0; k < n; ++k) {
                    if (ignore_normals) {
                        sums[k] += clamp1(E);
                    } else {
                        const float d = dot3(per_vertex ? vn + 3 * k : pn, dir);
                        sums[k] += d > 0 ? clamp1(d * D + E) : E;
                    }
                }
                used = true;
                continue;
            }
            if (slot.reach == 0) continue;
            const bool aimed = (l->flags & kLightAimed) != 0;
            float K = clamp1(D + E);
            bool spot_test = false;
            if (aimed) {
                const float J = dot3(pn, dir);
                // Turned away from the light, the polygon gets the ambient level alone, or nothing
                // when that is 0.
                if (J <= kLevel) {
                    if (E <= 0) continue;
                    K = E;
                } else {
                    spot_test = true;
                }
            }
            for (std::int32_t k = 0; k < n; ++k) {
                float v[3] = {l->view_position[0] - pts[3 * k], l->view_position[1] - pts[3 * k + 1],
                              l->view_position[2] - pts[3 * k + 2]};
                float r = 0;
                if (slot.full == 0) {
                    const float L = dot3(v, v);
                    if (L >= l->far_squared) continue;
                    r = (!aimed && L < kSumThreshold) ? L : qmath::fast_sqrt(L);
                    if (aimed && r != 0) {
                        for (float& c : v) c /= r;
                    }
                }
                float k_here = K;
                if (aimed) {
                    float sv = 0;
                    if (spot_test) {
                        sv = dot3(dir, v);
                        if (sv < kLevel) sv = 0;
                        k_here = sv > 0 ? clamp1(sv * D + E) : E;
                    } else {
                        k_here = E;
                    }
                    if (sv == 0 && E <= 0) continue;
                }
                float amount = k_here;
                if (slot.full == 0) {
                    // The squared test above has already dropped far corners; this one keeps the
                    // amount from going negative when the root comes out at or past the far range.
                    if (r >= l->far_range) {
                        amount = 0;
                    } else if (r > l->near_range) {
                        amount = (l->far_range - r) * l->range_factor * k_here;
                    }
                }
                sums[k] += amount;
            }
            used = true;
        }
        // Once a light has been worked through, the starting 1 is taken off: amounts of 0.3 and
        // 0.4 leave 0.7. Otherwise the sums stay 1, which light_polygon_vertices, given them as
        // shade values without fluctuation, turns into a shade of 0.
        if (used && n > 0) {
            for (std::int32_t k = 0; k < n; ++k) sums[k] -= 1.0f;
        }
    }
}

}  // namespace qmod
