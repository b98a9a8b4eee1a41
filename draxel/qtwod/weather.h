#pragma once
// Rain and snow over the 3D views: particles in the camera's space, moved
// each frame by wind, fall and the camera's own motion, projected to the
// screen as short streaks and drawn as textured quads, once for each clip
// rectangle of the weather layer that holds them. What they need of the
// scene (the camera's pose) and of the renderer (whether it runs on 3D
// hardware, the texture, the quads) comes through one installed record, so
// that this layer knows neither; without one an overlay stays frozen and
// draws nothing.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "draxel/qtwod/image.h"

namespace qtwod {

struct WeatherVec {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The camera's place and its three axes (right, up, forward) in world
// coordinates; a world vector v is (axis0 . v, axis1 . v, axis2 . v) in the
// camera's frame.
struct WeatherCamera {
    WeatherVec position;
    WeatherVec axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
};

// One corner of a streak's quad.
struct WeatherVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};

// The overlay's 16 x 8 texture: 16-bit texels and an alpha each.
struct WeatherTexture {
    static constexpr std::int32_t kWidth = 16;
    static constexpr std::int32_t kHeight = 8;
    std::uint16_t texels[kWidth * kHeight] = {};
    std::uint8_t alpha[kWidth * kHeight] = {};
};

struct WeatherServices {
    // The camera node's pose; false when it has none.
    bool (*camera_pose)(void* camera, WeatherCamera* out) = nullptr;
    // The screen area used without a clip rectangle (left, top, width, height).
    bool (*area)(float out[4]) = nullptr;
    // Whether the video layer runs on 3D hardware; rain and snow draw only then.
    bool (*hardware)() = nullptr;
    // The texture (re)loaded into the renderer; one textured quad; the batch's end.
    void (*upload)(const WeatherTexture& texture) = nullptr;
    void (*draw_quad)(const WeatherVertex quad[4], const WeatherTexture& texture) = nullptr;
    void (*flush)() = nullptr;
};
void set_weather_services(const WeatherServices* services);
const WeatherServices* weather_services();

// While on, the overlays move their particles and draw new ones from the
// game's random numbers as always, but work out no streaks and draw no quads:
// nobody will see the frame. A seen frame works out every streak afresh.
void set_weather_unseen(bool on);

class Weather : public ManagerObject {
public:
    struct Particle {
        // The projected end of the streak and the way to its start.
        std::int32_t x = -1;
        std::int32_t y = -1;
        std::int32_t dx = -1;
        std::int32_t dy = -1;
        std::uint16_t colour = 0;
        float u_end = 0.0f;
        float u_start = 0.0f;
        std::int32_t width = 0;
    };
    // What one frame's motion gives: the screen area and the two moves.
    struct Motion {
        float ox = 0.0f;
        float oy = 0.0f;
        float w = 0.0f;
        float h = 0.0f;
        WeatherVec drift;
        WeatherVec streak;
    };

    explicit Weather(std::int32_t count);

    // A fresh random point for particle i, written to both buffers.
    void respawn(std::int32_t i);
    // False without a camera (the overlay neither moves nor draws).
    bool frame_motion(float dt, Motion& out);
    // Particle i's streak from its point in the current buffer; the point
    // moved by the drift goes to the next buffer. The start's scale.
    float project(std::int32_t i, const Motion& m);
    // Particle i's point moved by the drift, to the next buffer; the point.
    const WeatherVec& move(std::int32_t i, const Motion& m);
    // The quads of the particles, in hardware mode only.
    void apply() override;

    std::vector<Particle> particles;
    std::int32_t count = 0;
    std::int32_t used = 0;
    std::uint16_t colour = 0x7FFF;
    float size_end = 1.0f;
    float size_start = 0.05f;
    void* camera = nullptr;
    std::vector<WeatherVec> buffers[2];
    std::int32_t current = 0;
    std::int32_t next_buffer = 1;
    float wind_angle = 0.0f;
    float wind_strength = 1.0f;
    float fall_speed = 1.0f;
    WeatherVec fall_direction{0.0f, 1.0f, 0.0f};
    WeatherTexture texture;

protected:
    // The camera's last place, one record per kind of overlay.
    virtual WeatherVec& last_camera() = 0;
    void swap_buffers();
};

class Rain : public Weather {
public:
    explicit Rain(std::int32_t count);
    void tick(float dt) override;

protected:
    WeatherVec& last_camera() override;
};

class Snow : public Weather {
public:
    explicit Snow(std::int32_t count);
    void tick(float dt) override;

protected:
    WeatherVec& last_camera() override;
};

}  // namespace qtwod
