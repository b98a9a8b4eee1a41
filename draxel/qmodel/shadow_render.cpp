// Rendering a shadow's caster into its image along the light.

#include <cmath>
#include <cstring>
#include <span>

#include "draxel/qclass/node.h"
#include "draxel/qclass/update.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/shadow.h"
#include "draxel/qmodel/view.h"
#include "draxel/qvideo/raster.h"

namespace qmod {

namespace {

// Flattens a caster onto a ground height along the light and fills its silhouette into the
// shadow's 16-bit pixels. shadow_render first derives the slope, footprint and texture scale, then
// points the rasterizer at the pixels and walks the caster with shadow_visit.
// shadow_rasterize_model takes no shadow argument: it finds one through shadow_current(), which is
// set around that walk, and maps points with the values stored before it.
constexpr std::uint32_t kStrip = 0x400;

}  // namespace

void shadow_rasterize_model(qcls::Node* node) {
    Shadow* s = shadow_current();
    if (s == nullptr || s->image == nullptr || node == nullptr) return;
    const Model* m = node->model;
    if (m == nullptr || m->polygon_count <= 0 || m->points == nullptr || m->vertex_count <= 0) return;
    const std::int32_t w = s->image->width, h = s->image->height;
    std::vector<float> world(static_cast<std::size_t>(m->vertex_count) * 3);
    qmath::transform_points_to(m->points, world.data(), static_cast<std::uint32_t>(m->vertex_count));
    std::vector<qvid::RasterPoint> image(static_cast<std::size_t>(m->vertex_count));
    const float sx = s->slope[0], sz = s->slope[1], g = s->ground_height;
    // Projected points run from 0.6 to size - 0.6. With w = 64 and a footprint from x = 10 to 20,
    // ku is 62.8 * 0.1 = 6.28, so x = 10 lands at 0.6, 15 at 32 and 20 at 63.4.
    const float ku = (static_cast<float>(w) - 1.2f) * s->texture_scale[0];
    const float kv = (static_cast<float>(h) - 1.2f) * s->texture_scale[1];
    for (std::int32_t i = 0; i < m->vertex_count; ++i) {
        const float* p = world.data() + 3 * i;
        const float u = 0.6f - s->footprint.min_x * ku + (sx * (g - p[1]) + p[0]) * ku;
        const float v = 0.6f - s->footprint.min_z * kv + (sz * (g - p[1]) + p[2]) * kv;
        // A model that does not fit the image is left out whole.
        if (!(u >= 0 && u <= static_cast<float>(w) - 0.5f && v >= 0 && v <= static_cast<float>(h) - 0.5f)) return;
        image[static_cast<std::size_t>(i)] = qvid::RasterPoint{u, v, 0};
    }
    // True for one winding only: (0,0), (0,1), (1,1) gives 1 > 0 and is kept, while the reverse
    // order and points in a line fail and are skipped.
    auto turns = [](const qvid::RasterPoint& a, const qvid::RasterPoint& b, const qvid::RasterPoint& c) {
        return (b.y - a.y) * (c.x - b.x) > (c.y - b.y) * (b.x - a.x);
    };
    std::vector<qvid::RasterPoint> ring;
    for (std::int32_t pi = 0; pi < m->polygon_count; ++pi) {
        const Polygon& p = m->polygons[pi];
        const std::int32_t n = static_cast<std::int32_t>(p.flags & 0xFF);
        if (n < 3 || p.vertex_indices == nullptr) continue;
        bool bad = false;
        // An index past the points drops this polygon alone, before at() could read outside image.
        for (std::int32_t k = 0; k < n; ++k) bad = bad || p.vertex_indices[k] >= static_cast<std::uint32_t>(m->vertex_count);
        if (bad) continue;
        auto at = [&](std::int32_t k) { return image[p.vertex_indices[k]]; };
        if ((p.flags & kStrip) != 0) {
            for (std::int32_t i = 0; i + 2 < n; ++i) {
                const qvid::RasterPoint a = at(i);
                // Odd triangles of a strip have their last two corners swapped to keep the
                // winding: five vertices give 0 1 2, 1 3 2, 2 3 4.
                const qvid::RasterPoint b = (i & 1) == 0 ? at(i + 1) : at(i + 2);
                const qvid::RasterPoint c = (i & 1) == 0 ? at(i + 2) : at(i + 1);
                if (!turns(a, b, c)) continue;
                const qvid::RasterPoint tri[3] = {a, b, c};
                qvid::raster_fill(std::span<const qvid::RasterPoint>(tri, 3), 1, true);
            }
            continue;
        }
        if (!turns(at(0), at(1), at(2))) continue;
        ring.clear();
        for (std::int32_t k = 0; k < n; ++k) ring.push_back(at(k));
        qvid::raster_fill(std::span<const qvid::RasterPoint>(ring.data(), ring.size()), 1, true);
    }
}

// Returns 1 when refused and 0 when rendered. The negated test on light[1] also refuses a NaN.
int shadow_render(Shadow* s, const float* light, float g) {
    if (s == nullptr || s->active == 0 || s->image == nullptr || s->caster == nullptr || !(light[1] < 0.0f)) return 1;
    // Sideways travel per unit of height: light (1, -2, 0) gives sx = -0.5, so a point 10 above
    // the ground lands 5 further along x. The test above keeps light[1] from being zero.
    const float sx = light[0] / light[1], sz = light[2] / light[1];
    s->slope[0] = sx;
    s->slope[1] = sz;
    s->slope[2] = std::sqrt(sx * sx + sz * sz);
    s->ground_anchor[0] = s->anchor[0] + sx * (g - s->anchor[1]);
    s->ground_anchor[1] = s->anchor[2] + sz * (g - s->anchor[1]);
    float corners[8 * 3];
    qmath::Matrix43 slot;
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    if (gwNodeBuildNodeToAncestorMatrix(s->caster, 3) != 0) {
        qmath::matrix_pop();
        return 1;
    }
    qmath::box_corners_transform(*qmath::matrix_current(), s->caster->node_bbox, corners);
    qmath::matrix_pop();
    ShadowFootprint& f = s->footprint;
    float top = corners[1];
    // The footprint bounds the corners after projection, not the box itself; the projection is
    // linear, so nothing inside the box can land outside it.
    for (int i = 0; i < 8; ++i) {
        const float* c = corners + 3 * i;
        const float x = c[0] + sx * (g - c[1]), z = c[2] + sz * (g - c[1]);
        if (i == 0) {
            f.min_x = f.max_x = x;
            f.min_z = f.max_z = z;
        } else {
            f.min_x = std::fmin(f.min_x, x);
            f.max_x = std::fmax(f.max_x, x);
            f.min_z = std::fmin(f.min_z, z);
            f.max_z = std::fmax(f.max_z, z);
        }
        top = std::fmax(top, c[1]);
    }
    f.top = top + 2.0f;
    s->ground_height = g;
    s->texture_scale[0] = 1.0f / (f.max_x - f.min_x);
    s->texture_scale[1] = 1.0f / (f.max_z - f.min_z);
    const std::int32_t w = s->image->width, h = s->image->height;
    const qvid::RasterRect clip{0, 0, w - 1, h - 1};
    qvid::raster_target(s->pixels.data(), &clip, 16, 2 * w);
    // When the images go unseen the pixels are neither cleared nor finished, but the walk still
    // runs.
    const bool image = !shadow_images_unseen();
    if (image) std::fill(s->pixels.begin(), s->pixels.end(), std::uint16_t{0});
    qmath::matrix_push(&slot);
    qmath::matrix_identity();
    // The walk starts from the parent's matrix because shadow_visit applies the caster's own
    // transform; starting from the caster's would apply it twice.
    if (s->caster->parent_count > 0 && s->caster->parents != nullptr && s->caster->parents[0] != nullptr) {
        gwNodeBuildNodeToAncestorMatrix(s->caster->parents[0], 3);
    }
    shadow_current() = s;
    const std::int32_t orientation = qvid::raster_state().orientation;
    qvid::raster_state().orientation = 1;
    shadow_visit(s->caster);
    qvid::raster_state().orientation = orientation;
    shadow_current() = nullptr;
    qmath::matrix_pop();
    if (image) shadow_finish_image(s);
    return 0;
}

}  // namespace qmod
