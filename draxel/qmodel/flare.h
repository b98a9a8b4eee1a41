#pragma once
// Lens flares: the bright points of the frame (the point sprites of models
// whose flare switch is set) are recorded while the scene is drawn; after it
// the flare pass tests each for line of sight and draws the visible ones as a
// chain of four sprites from the point through the view's centre, fading with
// their distance.
//
// Main thread only.

#include <cstdint>

namespace qimg {
struct TextureSlot;
}

namespace qmod {

inline constexpr std::int32_t kMaxFlarePoints = 650;
inline constexpr std::int32_t kMaxFlares = 64;

struct FlarePoint {
    float world[3];
    float screen[3];  // x, y and depth value; depth 0: cannot flare
    std::int32_t colour;
    // The sprite record's block from its fade near distance: the flare
    // switch at byte 12, the fade start at 20 and the fade end at 24.
    const std::uint8_t* data;
};

// A sprite routine of the game's: position (x, y, depth), texture, size,
// alpha and the pre-lit flag.
using FlareSprite = void (*)(const float* position, qimg::TextureSlot* texture, float size, float alpha,
                             std::int32_t prelit);

struct FlareRecord {
    qimg::TextureSlot* textures[4] = {};
    std::int32_t on = 0;  // 1 exactly when all four textures are set
    FlareSprite sprite = nullptr;
};
FlareRecord& flare_record();
// Slot 0 to 3; a larger slot changes no texture. The switch is recomputed.
void flare_set_texture(std::int32_t slot, qimg::TextureSlot* texture);

// A bright point; the 651st of a frame is dropped.
void flare_add(const float* world, const float* screen, std::uint16_t colour, const void* flare_data);
std::int32_t flare_count();
void flare_clear();
// The points from `first` on, below list index 64, whose flare switch is set
// and whose depth value is not 0.
std::int32_t flare_collect(std::int32_t first);
const FlarePoint* flare_at(std::int32_t n);
void flare_draw(std::int32_t n);
void flare_draw_sprites(const float* screen, float intensity);

}  // namespace qmod
