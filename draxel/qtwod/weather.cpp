/*
 * Moves rain and snow particles through a small space in front of the camera and draws them as
 * textured quads by way of installed services. Each tick works out one Motion for all particles,
 * turns each particle's current place into a screen streak, writes its next place to the second
 * buffer and finally swaps the buffers. Rain gives each particle a new place every tick, while
 * Snow lets them drift until they leave the view. apply draws from the stored streaks. Without
 * services and a camera pose a tick changes nothing.
 */
#include "draxel/qtwod/weather.h"

#include <cmath>

#include "draxel/qtwod/primitives.h"
#include "draxel/qutil/game_rand.h"

namespace qtwod {

namespace {

// Only the pointer is kept, so the services object must outlive its use here.
constinit const WeatherServices* g_services = nullptr;
constinit bool g_unseen = false;

WeatherVec add(WeatherVec a, WeatherVec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
WeatherVec scaled(WeatherVec a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot(WeatherVec a, WeatherVec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float length(WeatherVec a) {
    return std::sqrt(dot(a, a));
}
// Gives a vector's components along the camera's three axes. It only rotates and subtracts no
// position, so it suits directions and movements.
WeatherVec in_camera(const WeatherCamera& camera, WeatherVec v) {
    return {dot(camera.axes[0], v), dot(camera.axes[1], v), dot(camera.axes[2], v)};
}

// The respawn's factors, rounded to 32-bit floats as the old game's were.
constexpr float kDepthFactor = static_cast<float>(1.0 / 65534.0);
constexpr float kSideFactor = static_cast<float>(3.0 / 65534.0);

}  // namespace

void set_weather_services(const WeatherServices* services) {
    g_services = services;
}

const WeatherServices* weather_services() {
    return g_services;
}

void set_weather_unseen(bool on) {
    g_unseen = on;
}

// A negative count becomes 0. The particles and both buffers share one length, so an index below
// count fits all three.
Weather::Weather(std::int32_t n) : count(n < 0 ? 0 : n), used(n < 0 ? 0 : n) {
    particles.resize(static_cast<std::size_t>(count));
    buffers[0].resize(static_cast<std::size_t>(count));
    buffers[1].resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) respawn(i);
}

// Picks a place with x and y within plus or minus z. Points outside on the low side are folded in,
// not redrawn: x -0.9 at z 0.6 becomes x 0.6 at z 0.9. Each call therefore takes exactly three
// random numbers, and y is tested against the z that x may have changed.
void Weather::respawn(std::int32_t i) {
    float z = static_cast<float>(korv3::game_rand()) * kDepthFactor + 0.5f;
    float x = static_cast<float>(korv3::game_rand()) * kSideFactor - 1.0f;
    if (x < -z) {
        x += 1.5f;
        z = 1.5f - z;
    }
    float y = static_cast<float>(korv3::game_rand()) * kSideFactor - 1.0f;
    if (y < -z) {
        y += 1.5f;
        z = 1.5f - z;
    }
    const WeatherVec point{x, y, z};
    // Both buffers get the point, so it survives the coming swap.
    buffers[0][static_cast<std::size_t>(i)] = point;
    buffers[1][static_cast<std::size_t>(i)] = point;
}

bool Weather::frame_motion(float dt, Motion& out) {
    const WeatherServices* s = g_services;
    WeatherCamera pose;
    if (camera == nullptr || s == nullptr || s->camera_pose == nullptr || !s->camera_pose(camera, &pose)) return false;
    out = Motion{};
    // A clip rectangle takes precedence over the services' area; with neither, Motion's defaults
    // stand.
    if (clip != nullptr) {
        out.ox = static_cast<float>(clip->left);
        out.oy = static_cast<float>(clip->top);
        out.w = static_cast<float>(clip->right - clip->left);
        out.h = static_cast<float>(clip->bottom - clip->top);
    } else if (float area[4] = {0, 0, 0, 0}; s->area != nullptr && s->area(area)) {
        out.ox = area[0];
        out.oy = area[1];
        out.w = area[2];
        out.h = area[3];
    }
    // The stored position is shared by all objects of the class and is overwritten here, so a
    // second call with the same pose sees no camera movement.
    WeatherVec& last = last_camera();
    const WeatherVec moved = scaled(add(pose.position, scaled(last, -1.0f)), 0.1f);
    last = pose.position;
    // Scales speeds to a step of a thirtieth: a dt of 1/30 gives 1, and a dt of 1/60 gives 0.5.
    const float a = dt * 30.0f;
    const WeatherVec fall = scaled(fall_direction, fall_speed * -0.1f * a);
    const float m = 0.1f * wind_strength * a;
    const WeatherVec wind{std::sin(wind_angle) * m, 0.0f, std::cos(wind_angle) * m};
    // The camera's own movement is subtracted, so particles appear to stay in the world as the
    // camera passes them. The next lines cap the drift at length 1 and the drawn streak at 0.1: a
    // drift of 0.5 moves the particle fully but is drawn a fifth as long.
    WeatherVec drift = add(add(in_camera(pose, wind), in_camera(pose, fall)), scaled(in_camera(pose, moved), -1.0f));
    if (const float l = length(drift); l > 1.0f) drift = scaled(drift, 1.0f / l);
    WeatherVec streak = drift;
    if (const float l = length(streak); l > 0.1f) streak = scaled(streak, 0.1f / l);
    out.drift = drift;
    out.streak = streak;
    return true;
}

// Scales by 1.5 - z, so nearer points spread further from the middle. With x 0.2, width 640 and no
// streak, z 0.5 lands at 448 and z 1.0 at 384. x and y hold the streak's moved end, dx and dy the
// way back to its start. The returned scale lets Snow size its flakes.
float Weather::project(std::int32_t i, const Motion& m) {
    const auto at = static_cast<std::size_t>(i);
    const WeatherVec r = buffers[current][at];
    buffers[next_buffer][at] = add(r, m.drift);
    const float ds = 1.5f - r.z;
    const float de = 1.5f - (r.z + m.streak.z);
    Particle& p = particles[at];
    p.x = to_int(((r.x + m.streak.x) * de + 0.5f) * m.w) + to_int(m.ox);
    p.y = to_int(((r.y + m.streak.y) * de + 0.5f) * m.h) + to_int(m.oy);
    p.dx = to_int((r.x * ds + 0.5f) * m.w) + to_int(m.ox) - p.x;
    p.dy = to_int((r.y * ds + 0.5f) * m.h) + to_int(m.oy) - p.y;
    p.colour = colour;
    p.u_end = de * size_end;
    p.u_start = ds * size_start;
    return ds;
}

// The same step as in project without the screen work, so hidden weather keeps moving alike.
const WeatherVec& Weather::move(std::int32_t i, const Motion& m) {
    const auto at = static_cast<std::size_t>(i);
    WeatherVec& n = buffers[next_buffer][at];
    n = add(buffers[current][at], m.drift);
    return n;
}

void Weather::swap_buffers() {
    std::swap(current, next_buffer);
}

void Weather::apply() {
    const WeatherServices* s = g_services;
    if (g_unseen) return;
    if (s == nullptr || s->hardware == nullptr || !s->hardware() || s->draw_quad == nullptr) return;
    // The first texel doubles as a record of the colour last built, so the texture is rebuilt and
    // uploaded only after a colour change.
    if (texture.texels[0] != colour) {
        for (std::int32_t k = 0; k < WeatherTexture::kWidth; ++k) {
            texture.texels[k] = colour;
            // The alpha rises along the texture: 0, 15, 31, 47 and so on.
            texture.alpha[k] = static_cast<std::uint8_t>(k == 0 ? 0 : 16 * k - 1);
        }
        if (s->upload != nullptr) s->upload(texture);
    }
    const auto inside = [this](const WeatherVertex& v) {
        return clip == nullptr || (v.x >= static_cast<float>(clip->left) && v.x <= static_cast<float>(clip->right) &&
                                   v.y >= static_cast<float>(clip->top) && v.y <= static_cast<float>(clip->bottom));
    };
    for (std::int32_t i = 0; i < used && i < count; ++i) {
        const Particle& p = particles[static_cast<std::size_t>(i)];
        const float t = static_cast<float>(p.width);
        const float ox = p.dy >= p.dx ? 0.0f : t;
        const float oy = p.dy >= p.dx ? t : 0.0f;
        const float z = buffers[current][static_cast<std::size_t>(i)].z;
        WeatherVertex quad[4];
        quad[0] = {static_cast<float>(p.x + p.dx), static_cast<float>(p.y + p.dy), z, p.u_start, 0.0f};
        quad[1] = {quad[0].x + ox, quad[0].y + oy, z, p.u_start, 0.0f};
        quad[2] = {static_cast<float>(p.x) + ox, static_cast<float>(p.y) + oy, z, p.u_end, 0.0f};
        quad[3] = {static_cast<float>(p.x), static_cast<float>(p.y), z, p.u_end, 0.0f};
        // A quad with a single corner outside the clip rectangle is dropped whole, not trimmed.
        if (!inside(quad[0]) || !inside(quad[1]) || !inside(quad[2]) || !inside(quad[3])) continue;
        s->draw_quad(quad, texture);
    }
    if (s->flush != nullptr) s->flush();
}

Rain::Rain(std::int32_t n) : Weather(n) {}

// One position for all Rain objects; Snow keeps its own, so the two do not disturb each other's
// camera movement.
WeatherVec& Rain::last_camera() {
    static WeatherVec last;
    return last;
}

void Rain::tick(float dt) {
    Motion m;
    if ((flags & kHidden) != 0 || !frame_motion(dt, m)) return;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!g_unseen) {
            (void)project(i, m);
            particles[static_cast<std::size_t>(i)].width = 1;
        }
        // Rain takes fresh places every frame.
        respawn(i);
    }
    Object2D::tick(dt);
    swap_buffers();
}

Snow::Snow(std::int32_t n) : Weather(n) {}

WeatherVec& Snow::last_camera() {
    static WeatherVec last;
    return last;
}

void Snow::tick(float dt) {
    Motion m;
    if ((flags & kHidden) != 0 || !frame_motion(dt, m)) return;
    const bool unseen = g_unseen;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!unseen) {
            const float ds = project(i, m);
            // Nearer flakes are wider: before conversion to a whole number, z 0.5 gives 3.5 and z
            // 1.0 gives 1.75.
            particles[static_cast<std::size_t>(i)].width = to_int(ds * 3.5f);
        }
        const WeatherVec& n = unseen ? move(i, m) : buffers[next_buffer][static_cast<std::size_t>(i)];
        // The limits match the space respawn fills; x 0.7 at z 0.6 is out. The NaN test is needed
        // because every comparison with NaN is false, and such a flake would otherwise never be
        // replaced.
        const bool gone = std::fabs(n.y) > std::fabs(n.z) || std::fabs(n.x) > std::fabs(n.z) || n.z > 1.0f ||
                          n.z < 0.5f || std::isnan(n.z);
        if (gone) respawn(i);
    }
    Object2D::tick(dt);
    swap_buffers();
}

}  // namespace qtwod
