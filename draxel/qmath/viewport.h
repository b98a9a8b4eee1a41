#pragma once
// The viewport of the current camera's window and the projections between
// view space and the screen, and the falloff table of the engine's
// exponential fades.
//
// Main thread only.

#include <cstdint>

namespace qmath {

// One process-wide record, zero until the first camera is made current.
struct Viewport {
    float origin_x;
    float origin_y;
    float half_width;
    float half_height;
    float kx;  // 1 / tan of half the effective horizontal view angle
    float ky;
    float inverse_kx;
    float inverse_ky;
    float inverse_x_scale;  // 1 / (half width x kx)
    float inverse_y_scale;  // 1 / (half height x ky)
    float horizontal_angle;
    float vertical_angle;
    float near_distance;
    float centre_x;
    float centre_y;
    float depth_scale;  // 1 / near while the video module is accelerated, else 1
    float far_distance;
    float y_scale_depth;
    float x_scale;
    float y_scale;
    float x_scale_depth;
};
static_assert(sizeof(Viewport) == 21 * 4);

Viewport& viewport();
// Fills everything but the view angles; reads the video module's accelerated flag.
void set_viewport(float origin_x, float origin_y, float half_width, float half_height, float kx, float ky,
                  float near_distance, float far_distance);
void set_view_angles(float horizontal, float vertical);

// Arrays of points, three floats each; source and destination are the same
// array or do not overlap.
void project_points(const float* view, float* screen, std::int32_t count);
void project_points_near(const float* view, float* screen, std::int32_t count);
void unproject_points(const float* screen, float* view, std::int32_t count);
void unproject_points_world(const float* screen, float* world, std::int32_t count);

// e^-x in 51 steps a unit: 0 beyond 5, 1 below 0 (and for a NaN).
float exp_falloff(float x);
// The falloff of `a` over `dt` seconds for fades the old game applied once per
// 1/30 s frame.
float exp_falloff_steps(float a, float dt);
// The 256 entries, built on first use.
const float* falloff_table();

}  // namespace qmath
