#pragma once
// Two small services of the view code: the screen sprite, a square sprite
// centred on a screen point and clipped to the view rectangle, and the setting
// cells through which the ported code reads a named setting's 32-bit value.

#include <cstdint>

namespace korv3 {

// One transformed vertex of the renderer's shared sprite buffer.
struct SpriteVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float rhw = 0.0f;
    std::uint32_t diffuse = 0;
    std::uint32_t specular = 0;
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(SpriteVertex) == 32, "a transformed vertex is 32 bytes");

// What the sprite needs of the 3D output: whether it is on, the current
// viewport, the shared vertex buffer and the renderer's two sprite entries
// (with and without the mode flag). The rendering pipeline fills it.
struct SpriteOutput {
    bool output_on = false;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    SpriteVertex vertices[4];
    void (*draw_mode)(const SpriteVertex* vertices, std::int32_t texture, std::int32_t b,
                      std::int32_t zero) = nullptr;
    void (*draw)(const SpriteVertex* vertices, std::int32_t texture, std::int32_t zero, std::int32_t b,
                 std::int32_t zero2) = nullptr;
};
SpriteOutput& sprite_output();

// Draws a square of half size `a` centred on (x, y) at depth z, clipped to the
// viewport, with the texture's visible part; nothing when `a` is below 1, the
// square is wholly outside, the output is off, or the entry or the texture is
// missing.
void screen_sprite(float x, float y, float z, float a, std::int32_t texture, std::int32_t b, bool mode);

// The current setting cell becomes "GfxFlags_HW" (hardware 3D) or
// "GfxFlags_SW", or the fallback cell holding -1 when that setting does not
// exist.
void select_graphics_flags(bool hardware_3d);
// The current setting cell.
std::int32_t* current_setting_cell();
// The named setting's value cell when the name is given and known; otherwise
// the fallback cell, set to `fallback`.
std::int32_t* setting_cell(const char* name, std::int32_t fallback);

}  // namespace korv3
