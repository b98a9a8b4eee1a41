/*
 * Holds the frame's bright points in a fixed table and draws those that pass as chains of sprites.
 * Points gather through flare_add; flare_collect then lists pointers into that table, and
 * flare_draw takes an index into the list, not into the table. A new collect replaces the list, so
 * indices from an earlier one no longer hold. Drawing goes through the record's own sprite routine
 * when it is set, else through the shared sprite entry.
 */
#include "draxel/qmodel/flare.h"

#include <cstring>

#include "draxel/qmath/viewport.h"
#include "draxel/qmodel/puffer.h"
#include "draxel/qmodel/view.h"
#include "draxel/qvideo/fog.h"

namespace qmod {

namespace {

FlarePoint g_points[kMaxFlarePoints];
std::int32_t g_count = 0;
const FlarePoint* g_collected[kMaxFlares];
std::int32_t g_collected_count = 0;
FlareRecord g_record;

std::int32_t read_i32(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

float read_f32(const std::uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// The record's routine gets sprites of any size; only the other path drops those under 1.
void sprite(std::int32_t slot, float x, float y, float size) {
    qimg::TextureSlot* texture = g_record.textures[slot];
    if (g_record.sprite != nullptr) {
        const float position[3] = {x, y, 0.99f};
        g_record.sprite(position, texture, size, 0.5f, 0);
        return;
    }
    if (size < 1.0f) return;
    if (sprite_entry() != nullptr) sprite_entry()(x, y, 0.99f, size, texture, 0.5f, false);
}

}  // namespace

FlareRecord& flare_record() {
    return g_record;
}

void flare_set_texture(std::int32_t slot, qimg::TextureSlot* texture) {
    if (slot >= 0 && slot <= 3) g_record.textures[slot] = texture;
    bool all = true;
    for (qimg::TextureSlot* t : g_record.textures) all = all && t != nullptr;
    g_record.on = all ? 1 : 0;
}

void flare_add(const float* world, const float* screen, std::uint16_t colour, const void* flare_data) {
    if (g_count >= kMaxFlarePoints) return;
    FlarePoint& p = g_points[g_count++];
    std::memcpy(p.world, world, sizeof p.world);
    std::memcpy(p.screen, screen, sizeof p.screen);
    p.colour = colour;
    // Only the pointer is kept, so the block must stay in place until flare_draw has read it.
    p.data = static_cast<const std::uint8_t*>(flare_data);
}

std::int32_t flare_count() {
    return g_count;
}

void flare_clear() {
    g_count = 0;
}

std::int32_t flare_collect(std::int32_t first) {
    g_collected_count = 0;
    for (std::int32_t i = first < 0 ? 0 : first; i < g_count && i < kMaxFlares; ++i) {
        const FlarePoint& p = g_points[i];
        // A depth value of 0 must not get through, because flare_draw divides by it.
        if (p.data == nullptr || read_i32(p.data + 12) == 0 || p.screen[2] == 0.0f) continue;
        g_collected[g_collected_count++] = &p;
    }
    return g_collected_count;
}

const FlarePoint* flare_at(std::int32_t n) {
    return n >= 0 && n < g_collected_count ? g_collected[n] : nullptr;
}

void flare_draw(std::int32_t n) {
    const FlarePoint* p = flare_at(n);
    if (p == nullptr || g_record.on == 0) return;
    const float scale = qvid::fog_state().accelerated != 0 ? qmath::viewport().depth_scale : 1.0f;
    const float m = scale / p->screen[2];
    const float start = read_f32(p->data + 20);
    const float end = read_f32(p->data + 24);
    if (m >= end) return;
    // The fade is linear: start 100, end 200 and m 150 give 0.5. Here m lies from start up to
    // below end, so the divisor is positive.
    const float intensity = m >= start ? (end - m) / (end - start) : 1.0f;
    flare_draw_sprites(p->screen, intensity);
}

void flare_draw_sprites(const float* p, float f) {
    const float* r = view_params().screen;  // left, top, right, bottom
    const float g[2] = {(r[0] + r[2]) / 2.0f, (r[1] + r[3]) / 2.0f};
    const float h[2] = {p[0] - g[0], p[1] - g[1]};
    // A sixteenth of the view's width at full intensity: width 640 gives 40, and the four sprites
    // measure 40, 40, 20 and 60.
    const float s = (r[2] - r[0]) * f * 0.0625f;
    sprite(0, p[0], p[1], s);
    sprite(1, g[0] + 0.5f * h[0], g[1] + 0.5f * h[1], s);
    sprite(2, g[0] + 0.1f * h[0], g[1] + 0.1f * h[1], 0.5f * s);
    sprite(3, g[0] - h[0], p[1], 1.5f * s);
}

}  // namespace qmod
