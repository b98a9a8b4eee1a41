// Screen points for markers and randomly coloured polygons.

#include "korv3/mech/mech_helpers.h"

#include <vector>

#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/viewport.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model_build.h"
#include "draxel/qutil/game_rand.h"

namespace korv3 {

namespace {
constexpr float kColourScale = 0.00778222f;
constexpr float kBehindLimit = 5000.0f;
}  // namespace

// Two bits can come back together: a point off the left and the top gives 1 + 4 = 5. The buffer
// out needs room for three floats.
std::int32_t screen_point(const float* point, float* out) {
    qmath::transform_points_to(point, out, 1);
    const qmath::Viewport& v = qmath::viewport();
    const float z0 = v.near_distance;
    const float left = v.origin_x;
    const float right = v.origin_x + 2.0f * v.half_width;
    const float top = v.origin_y;
    const float bottom = v.origin_y + 2.0f * v.half_height;
    std::int32_t bits = 0;
    // A point exactly at the near distance takes the path for points behind the viewer.
    if (out[2] > z0) {
        qmath::project_points(out, out, 1);
        if (out[0] < left) {
            out[0] = left;
            bits |= kScreenClampLeft;
        } else if (out[0] > right) {
            out[0] = right;
            bits |= kScreenClampRight;
        }
        if (out[1] < top) {
            out[1] = top;
            bits |= kScreenClampTop;
        } else if (out[1] > bottom) {
            out[1] = bottom - 1.0f;
            bits |= kScreenClampBottom;
        }
        return bits;
    }
    // Behind the viewer: pushed in front at its mirrored depth and dropped to
    // the bottom edge, so a marker points the way round.
    out[2] = -out[2] > z0 ? -out[2] : z0;
    // With a near distance of 1, a depth of -40 has become 40 and one of -0.5 has become 1, so
    // nothing nearer than the near distance is projected.
    qmath::project_points(out, out, 1);
    out[1] = bottom;
    if (out[0] < -kBehindLimit) out[0] = -kBehindLimit;
    if (out[0] > kBehindLimit) out[0] = kBehindLimit;
    return kScreenClampBottom;
}

std::uint16_t random_polygon_colour(int (*random)()) {
    if (random == nullptr) random = &game_rand;
    std::int32_t c[3];
    // The source must be able to reach a sum of 150; one that returned 0 each time would never
    // leave this loop.
    do {
        for (std::int32_t& x : c) x = static_cast<std::int32_t>(static_cast<float>(random()) * kColourScale);
    } while (c[0] + c[1] + c[2] < 150);
    // The narrowing keeps the low five bits of the first draw: 100, 60 and 40 give (100 & 31) <<
    // 11 = 8192, plus 1920, plus 8, so 10120.
    return static_cast<std::uint16_t>((c[0] << 11) | ((c[1] * 32) & 0x7FF) | (c[2] & 0x1F));
}

bool add_polygon_random_colour(qmod::Model* model, std::int32_t count, const float* points, int (*random)()) {
    if (model == nullptr || points == nullptr || count < 3) return false;
    qmod::Material description{};
    qmod::material_defaults(&description);
    description.rgb16 = random_polygon_colour(random);
    qmod::Material* material = qmod::material_find_or_add(&description);
    // The copied points live until this function returns; the caller's array is only read.
    std::vector<float> copy(points, points + 3 * static_cast<std::size_t>(count));
    qmod::PolygonDesc polygon;
    polygon.points = copy.data();
    polygon.material = material;
    return qmod::model_add_polygon(model, count, &polygon) != 1;
}

}  // namespace korv3
