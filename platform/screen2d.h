#pragma once
// The old engine's 16-bit 2D frames (menus, briefings, HUD layers, movies) as
// the platform shows them: a whole frame, or a keyed layer over the 3D scene.

#include <cstdint>

namespace platform {

class Screen2D {
public:
    // Operation 0.
    virtual ~Screen2D() = default;
    // 1: shows a whole frame and ends it.
    virtual void present(const std::uint16_t* pixels, std::int32_t width, std::int32_t height,
                         std::int32_t pitch, bool is565) = 0;
    // 2: draws a layer over the scene; pixels equal to `key` are clear. With an
    // alpha map (one byte a pixel, pitch / 2 a row), pixels equal to the
    // reference are blended by their map byte.
    virtual void overlay(const std::uint16_t* pixels, std::int32_t width, std::int32_t height,
                         std::int32_t pitch, bool is565, std::uint16_t key, const std::uint8_t* alpha_map,
                         const std::uint16_t* reference) = 0;

protected:
    Screen2D() = default;
    Screen2D(const Screen2D&) = default;
    Screen2D& operator=(const Screen2D&) = default;
};

}  // namespace platform
