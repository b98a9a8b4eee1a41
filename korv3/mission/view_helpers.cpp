/*
 * Clips a square sprite to the output rectangle and hands its four corners to one of two draw
 * callbacks, and finds the 32-bit cell behind a named setting. The sprite takes rectangle, switch,
 * callbacks and vertex buffer from one static SpriteOutput, which must be filled in before
 * anything is drawn. The setting lookups share a single fallback cell for names that have no
 * usable value.
 */
#include "korv3/mission/view_helpers.h"

#include "korv3/settings/named_settings.h"

namespace korv3 {
namespace {

std::int32_t g_fallback_cell = 0;
std::int32_t* g_current_cell = &g_fallback_cell;

// The setting's 32-bit value, or null when it has none.
std::int32_t* value_cell(const char* name) {
    if (name == nullptr) return nullptr;
    NamedSetting* setting = find_setting(name);
    if (setting == nullptr || setting->storage == nullptr || setting->size < sizeof(std::int32_t))
        return nullptr;
    return reinterpret_cast<std::int32_t*>(setting->storage);
}

}  // namespace

SpriteOutput& sprite_output() {
    static SpriteOutput output;
    return output;
}

void screen_sprite(float x, float y, float z, float a, std::int32_t texture, std::int32_t b, bool mode) {
    SpriteOutput& out = sprite_output();
    // Written as a negated >= so that a NaN leaves here too. It also keeps the division by a below
    // away from zero.
    if (!(a >= 1.0f) || !out.output_on) return;
    const float x0 = x - a;
    const float x1 = x + a;
    const float y0 = y - a;
    const float y1 = y + a;
    if (x0 >= out.right || x1 < out.left || y0 >= out.bottom || y1 < out.top) return;
    if (texture == 0) return;
    if (mode ? out.draw_mode == nullptr : out.draw == nullptr) return;

    // Texture units per pixel, as the full width of 2a spans 1. With a = 10, k is 0.05, and 5
    // pixels cut off move that edge's coordinate by 0.25.
    const float k = 0.5f / a;
    float left = x0;
    float right = x1;
    float top = y0;
    float bottom = y1;
    float u_left = 0.0f;
    float u_right = 1.0f;
    float v_top = 1.0f;
    float v_bottom = 0.0f;
    if (x0 < out.left) {
        u_left = (out.left - x0) * k;
        left = out.left;
    }
    if (x1 > out.right) {
        u_right = 1.0f - (x1 - out.right) * k;
        right = out.right;
    }
    if (y0 < out.top) {
        v_top = 1.0f - (out.top - y0) * k;
        top = out.top;
    }
    if (y1 > out.bottom) {
        v_bottom = (y1 - out.bottom) * k;
        bottom = out.bottom;
    }
    const float corners[4][4] = {
        {left, bottom, u_left, v_bottom},
        {left, top, u_left, v_top},
        {right, top, u_right, v_top},
        {right, bottom, u_right, v_bottom},
    };
    for (int i = 0; i < 4; ++i) {
        SpriteVertex& v = out.vertices[i];
        v.x = corners[i][0];
        v.y = corners[i][1];
        v.z = z;
        v.u = corners[i][2];
        v.v = corners[i][3];
    }
    if (mode) {
        out.draw_mode(out.vertices, texture, b, 0);
    } else {
        out.draw(out.vertices, texture, 0, b, 0);
    }
}

void select_graphics_flags(bool hardware_3d) {
    std::int32_t* cell = value_cell(hardware_3d ? "GfxFlags_HW" : "GfxFlags_SW");
    if (cell == nullptr) {
        // This -1 is what current_setting_cell leads to until a setting_cell call falls back and
        // overwrites it.
        g_fallback_cell = -1;
        cell = &g_fallback_cell;
    }
    g_current_cell = cell;
}

std::int32_t* current_setting_cell() {
    return g_current_cell;
}

std::int32_t* setting_cell(const char* name, std::int32_t fallback) {
    if (std::int32_t* cell = value_cell(name)) return cell;
    g_fallback_cell = fallback;
    return &g_fallback_cell;
}

}  // namespace korv3
