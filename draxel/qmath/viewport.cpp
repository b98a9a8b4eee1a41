/*
 * Keeps the viewport of the current camera in one shared record, projects points with it in both
 * directions, and answers exponential fades from a table. set_viewport derives the centre, scales
 * and inverses once and the projections just read them, so it has to run before a projection and
 * again when the window, the view or the accelerated flag changes. project_points pairs with
 * unproject_points_world, and project_points_near with unproject_points, since each pair agrees on
 * what the third screen value holds.
 */
#include "draxel/qmath/viewport.h"

#include <cmath>

#include "draxel/qmath/matrix_stack.h"
#include "draxel/qvideo/fog.h"
#include "draxel/switches/switches.h"

namespace qmath {

namespace {
Viewport g_viewport{};
float g_table[256];
bool g_table_built = false;

constexpr float kFrame = 0.033333335f;  // 1/30 s as a float

// Each entry is e^(-i/51), computed as a power of two split into a whole exponent and a fraction.
// For i = 51 the exponent is -1.4427, so n is -1, frac is 2^-0.4427 = 0.7358, and halving it gives
// 0.3679.
void build_table() {
    const double log2e = 1.4426950408889634;
    for (int i = 0; i < 256; ++i) {
        const float t = static_cast<float>(static_cast<double>(static_cast<float>(i) * -0.019607844f) * log2e);
        const double n = std::nearbyint(static_cast<double>(t));
        const float frac = static_cast<float>(std::pow(2.0, static_cast<double>(t) - n));
        g_table[i] = static_cast<float>(std::ldexp(static_cast<double>(frac), static_cast<int>(n)));
    }
    g_table_built = true;
}

float table_at(float x) {
    if (x > 5.0f) return 0.0f;
    // Written as a negation so that a NaN ends here too and is not turned into an index. What is
    // left lies between 0 and 5, so the index below runs from 0 to 255.
    if (!(x >= 0.0f)) return 1.0f;
    return falloff_table()[static_cast<int>(x * 51.0f)];
}
}  // namespace

Viewport& viewport() {
    return g_viewport;
}

void set_viewport(float origin_x, float origin_y, float half_width, float half_height, float kx, float ky,
                  float near_distance, float far_distance) {
    Viewport& v = g_viewport;
    v.origin_x = origin_x;
    v.origin_y = origin_y;
    v.half_width = half_width;
    v.half_height = half_height;
    v.kx = kx;
    v.ky = ky;
    v.inverse_kx = 1.0f / kx;
    v.inverse_ky = 1.0f / ky;
    v.inverse_x_scale = 1.0f / (half_width * kx);
    v.inverse_y_scale = 1.0f / (half_height * ky);
    v.near_distance = near_distance;
    v.centre_x = origin_x + half_width;
    v.centre_y = origin_y + half_height;
    v.depth_scale = qvid::fog_state().accelerated != 0 ? 1.0f / near_distance : 1.0f;
    v.far_distance = far_distance;
    v.y_scale_depth = half_height * ky * v.depth_scale;
    v.x_scale = half_width * kx;
    v.y_scale = half_height * ky;
    v.x_scale_depth = half_width * kx * v.depth_scale;
}

void set_view_angles(float horizontal, float vertical) {
    g_viewport.horizontal_angle = horizontal;
    g_viewport.vertical_angle = vertical;
}

void project_points(const float* view, float* screen, std::int32_t count) {
    const Viewport& v = g_viewport;
    for (std::int32_t i = 0; i < count; ++i) {
        // Both inputs are read before the first write, which lets view and screen be the same
        // array.
        const float x = view[3 * i];
        const float y = view[3 * i + 1];
        const float w = 1.0f / view[3 * i + 2];
        screen[3 * i] = v.centre_x + x * v.x_scale * w;
        screen[3 * i + 1] = v.centre_y + y * v.y_scale * w;
        screen[3 * i + 2] = w;
    }
}

void project_points_near(const float* view, float* screen, std::int32_t count) {
    const Viewport& v = g_viewport;
    for (std::int32_t i = 0; i < count; ++i) {
        const float x = view[3 * i];
        const float y = view[3 * i + 1];
        // With a depth scale of 1 / near, the near distance cancels out of x and y and stays in w
        // alone.
        const float w = v.near_distance / view[3 * i + 2];
        screen[3 * i] = v.centre_x + x * v.x_scale_depth * w;
        screen[3 * i + 1] = v.centre_y + y * v.y_scale_depth * w;
        screen[3 * i + 2] = w;
    }
}

void unproject_points(const float* screen, float* view, std::int32_t count) {
    const Viewport& v = g_viewport;
    for (std::int32_t i = 0; i < count; ++i) {
        const float sx = screen[3 * i];
        const float sy = screen[3 * i + 1];
        const float z = v.near_distance / screen[3 * i + 2];
        view[3 * i] = (sx - v.centre_x) * v.inverse_x_scale * z;
        view[3 * i + 1] = (sy - v.centre_y) * v.inverse_y_scale * z;
        view[3 * i + 2] = z;
    }
}

void unproject_points_world(const float* screen, float* world, std::int32_t count) {
    const Viewport& v = g_viewport;
    const auto& m = camera_matrix().view_to_world.m;
    for (std::int32_t i = 0; i < count; ++i) {
        const float sx = screen[3 * i];
        const float sy = screen[3 * i + 1];
        const float z = 1.0f / screen[3 * i + 2];
        const float p[3] = {(sx - v.centre_x) * v.inverse_x_scale * z, (sy - v.centre_y) * v.inverse_y_scale * z, z};
        // Points are row vectors here, so row 3 of the matrix is the translation.
        for (int c = 0; c < 3; ++c) world[3 * i + c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
    }
}

const float* falloff_table() {
    if (!g_table_built) build_table();
    return g_table;
}

float exp_falloff(float x) {
    return table_at(x);
}

float exp_falloff_steps(float a, float dt) {
    if (a > 0.0f && dt > 0.000001f && korv3::rate_fixes_switch() && dt != kFrame) {
        // An amount of 1.01 over 1/60 s is looked up as 2.02 and the result raised to 0.5, which
        // comes back to about e^-1.01. The cut-off at 5 applies to the scaled amount.
        const float scaled = a * (kFrame / dt);
        const float f = table_at(scaled);
        return static_cast<float>(std::pow(static_cast<double>(f), static_cast<double>(dt / kFrame)));
    }
    return exp_falloff(a);
}

}  // namespace qmath
