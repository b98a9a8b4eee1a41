#pragma once
// A light node's record: its first 208 bytes are the world file's light
// record, so their offsets are a file format; the rest is what the frame's
// placing keeps in it. The scene graph's light nodes own it
// (draxel/qclass/light_sound.h names it there), the lighting stages of the
// model draw read it, so it stands here below both.

#include <cstddef>
#include <cstdint>

namespace qcls {
struct Node;
}  // namespace qcls

namespace qmod {

enum : std::uint32_t {
    kLightChanged = 0x1,
    kLightAimed = 0x4,
    kLightDirected = 0x8,
    kLightPoint = 0x10,
    kLightSaturated = 0x20,
    kLightSubdivide = 0x40,
    kLightStatic = 0x80,
    kLightStaticLit = 0x100,
};
inline constexpr std::uint32_t kLightNewFlags = 0x233;
inline constexpr std::size_t kLightFileBytes = 208;

struct LightData {
    float orientation[3];
    float position[3];
    std::uint8_t lighting[72];
    float world_position[3];
    std::uint32_t reserved_108;
    std::uint8_t lighting_112[8];
    float view_position[3];
    float shine[3];
    std::uint8_t lighting_144[12];
    float diffuse;
    float ambient;
    float colour[3];
    std::uint32_t flags;
    float near_range, far_range;
    float near_squared, far_squared;
    float range_factor;
    std::int32_t world_count;
    std::uint32_t reserved_204;
    // ---- Memory only.
    qcls::Node** worlds;
};
static_assert(offsetof(LightData, world_position) == 96);
static_assert(offsetof(LightData, shine) == 132);
static_assert(offsetof(LightData, diffuse) == 156);
static_assert(offsetof(LightData, flags) == 176);
static_assert(offsetof(LightData, near_range) == 180);
static_assert(offsetof(LightData, range_factor) == 196);
static_assert(offsetof(LightData, world_count) == 200);
static_assert(offsetof(LightData, worlds) >= kLightFileBytes);

}  // namespace qmod
