/*
 * Keeps the linked list of shadow records, turns their coverage images into grey textures, and
 * lays those textures over receiving polygons as extra layers. An image goes through sizing, a
 * fill with coverage bits, shadow_finish_image and then shadow_upload. For drawing, shadow_gather
 * must run first, because the slope transform and the window filter both read the active list it
 * fills; one of the two select functions then picks the list that shadow_cast_polygon walks. The
 * list head, the current shadow and the gathered lists are shared state, so freeing a record has
 * to clear it from all of them.
 */
#include "draxel/qmodel/shadow.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/frame_lights.h"
#include "draxel/qmodel/view.h"
#include "draxel/qvideo/clip.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/output.h"
#include "draxel/qvideo/pipeline.h"
#include "draxel/qvideo/surface16.h"
#include "draxel/qvideo/texture.h"

namespace qmod {

namespace {
Shadow* g_head = nullptr;
Shadow* g_current = nullptr;

void free_image(Shadow* s) {
    delete s->image;
    s->image = nullptr;
    // Swapping with an empty vector gives the memory back, which clear() would not. The image's
    // pixel pointer aims into this vector, so the two are dropped together.
    std::vector<std::uint16_t>().swap(s->pixels);
}
}  // namespace

Shadow*& shadow_current() {
    return g_current;
}

void shadow_start() {
    ViewParams& v = view_params();
    v.shadow_switch = 0;
    // Unless both conditions hold, the switch stays 0 and neither the lists nor the packed colours
    // are touched.
    if (qvid::fog_state().accelerated == 1 && qvid::caps_supported(3) != 0) {
        v.shadow_switch = 1;
        shadow_list_reset();
        shadow_pack_colours();
    }
}

void shadow_set_size(Shadow* s, std::int32_t width, std::int32_t height) {
    // An unchanged size keeps the existing pixels as they are; they are not zeroed again. A zero
    // or negative size leaves the record with no image, which shadow_finish_image and
    // shadow_upload accept by doing nothing.
    if (s->image != nullptr && s->image->width == width && s->image->height == height) return;
    free_image(s);
    if (width <= 0 || height <= 0) return;
    s->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    s->image = new qimg::Image;
    s->image->width = static_cast<std::int16_t>(width);
    s->image->height = static_cast<std::int16_t>(height);
    s->image->pixel_count = width * height;
    s->image->flags = 1;
    // The image only borrows the vector's storage, so resizing the vector anywhere else would
    // leave this pointer dangling.
    s->image->pixels = reinterpret_cast<std::uint8_t*>(s->pixels.data());
    // The old texture stays with the frame's queued polygons; the record
    // forgets it and the next upload makes a new one.
    s->texture = nullptr;
}

void shadow_set_anchor(Shadow* s, const float* point) {
    // Copies four floats, the size of the anchor field, so the caller's point must have a fourth
    // value after x, y and z.
    std::memcpy(s->anchor, point, sizeof s->anchor);
}

void shadow_set_colour(Shadow* s, std::int32_t value) {
    s->colour = value;
}

void shadow_set_active(Shadow* s, std::int32_t value) {
    s->active = value;
}

namespace {
bool g_images_unseen = false;
}  // namespace

void set_shadow_images_unseen(bool on) {
    g_images_unseen = on;
}

bool shadow_images_unseen() {
    return g_images_unseen;
}

void shadow_upload(Shadow* s) {
    if (s->image == nullptr || g_images_unseen) return;
    if (s->texture != nullptr) {
        qvid::texture_update(s->texture, s->image);
    } else {
        s->texture = qvid::texture_get("gModShadow", s->image, false, true, true);
    }
}

void shadow_release_texture(Shadow* s) {
    if (s->texture != nullptr) qvid::texture_release(s->texture);
    s->texture = nullptr;
}

// Level 0 is always 255 and higher levels darken in proportion to z. With z = 31 the bytes are
// 255, 231, 207, 175, 151, 119, 95, 63, 39, 7; with z = 0 all ten are 255, so the shadow vanishes.
// For level 5 at z = 31: 155 * 57 >> 8 is 34, its complement 221 shifted left by 2 keeps the low
// byte 116, and OR 7 gives 119.
void shadow_palette_bytes(std::int32_t z, std::uint8_t* out) {
    auto lnot = [](std::int32_t v) {
        return static_cast<std::uint8_t>(~static_cast<std::uint32_t>(v) & 0xFF);
    };
    auto byte = [](std::int32_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
    out[0] = 255;
    out[1] = lnot(((29 * z) >> 8) << 3);
    out[2] = static_cast<std::uint8_t>(byte(lnot(((2 * z) * 57) >> 8) << 2) | 0xC7);
    out[3] = lnot(((86 * z) >> 8) << 3);
    out[4] = static_cast<std::uint8_t>(byte(lnot(((4 * z) * 57) >> 8) << 2) | 0x87);
    for (int k = 5; k <= 8; ++k) out[k] = static_cast<std::uint8_t>(byte(lnot(((k * z) * 57) >> 8) << 2) | 7);
    out[9] = lnot(8 * z);
}

void shadow_finish_image(Shadow* s) {
    if (s->image == nullptr) return;
    const std::int32_t w = s->image->width, h = s->image->height;
    if (w <= 0 || h <= 0) return;
    std::uint16_t* px = s->pixels.data();
    std::uint8_t grey[10];
    shadow_palette_bytes(31 - (s->colour & 31), grey);
    std::uint16_t palette[10];
    for (int k = 0; k < 10; ++k) palette[k] = qvid::pack_rgb16(grey[k], grey[k], grey[k]);
    // The shift drops the coverage bit, leaving the count of covered pixels in the block. A
    // covered pixel with four covered neighbours holds 2 * 5 + 1 = 11 and takes level 5; a full
    // block holds 19 and takes level 9. A pixel that gained nothing holds 0 or 1 and takes level
    // 0.
    const auto level = [&](std::uint32_t value) { return palette[std::min<std::uint32_t>(value >> 1, 9)]; };
    const auto width = static_cast<std::size_t>(w);
    // With fewer than three rows or columns there is no interior pixel. Leaving here also
    // guarantees that row 1 exists for the priming below.
    if (w < 3 || h < 3) {
        for (std::size_t i = 0; i < width * static_cast<std::size_t>(h); ++i) px[i] = level(px[i]);
        return;
    }
    // An interior pixel gains twice the covered pixels of its 3 x 3 block
    // (its low bit, the coverage, stays as it was), then every pixel takes
    // its grey level. The blocks are summed from the rows' coverage bits,
    // kept for the row above, this one and the one below before each row is
    // overwritten: a sum of three rows a column, then of three columns. The
    // images are remade every frame of a mission.
    static thread_local std::vector<std::uint8_t> kept;
    // Four strips of one row's width: three hold coverage rows, reused in turn by y % 3, and the
    // last holds the column sums. The resize may move the storage, so it comes before any pointer
    // is taken.
    kept.resize(4 * width);
    std::uint8_t* const columns = kept.data() + 3 * width;
    const auto row_bits = [&](std::int32_t y) {
        return kept.data() + static_cast<std::size_t>(y % 3) * width;
    };
    const auto keep_row = [&](std::int32_t y) {
        const std::uint16_t* from = px + static_cast<std::size_t>(y) * width;
        std::uint8_t* to = row_bits(y);
        for (std::size_t x = 0; x < width; ++x) to[x] = static_cast<std::uint8_t>(from[x] & 1);
    };
    keep_row(0);
    keep_row(1);
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint16_t* row = px + static_cast<std::size_t>(y) * width;
        // Border pixels are never softened, so even a covered one ends at level 0, which keeps the
        // image's rim at 255.
        if (y == 0 || y == h - 1) {
            for (std::size_t x = 0; x < width; ++x) row[x] = level(row[x]);
            continue;
        }
        // Takes the strip of row y - 2, which is no longer needed, and must happen before the next
        // pass replaces row y + 1 with grey values.
        keep_row(y + 1);
        const std::uint8_t* above = row_bits(y - 1);
        const std::uint8_t* here = row_bits(y);
        const std::uint8_t* below = row_bits(y + 1);
        for (std::size_t x = 0; x < width; ++x)
            columns[x] = static_cast<std::uint8_t>(above[x] + here[x] + below[x]);
        row[0] = level(row[0]);
        for (std::size_t x = 1; x + 1 < width; ++x) {
            const std::uint32_t bits = columns[x - 1] + columns[x] + columns[x + 1];
            row[x] = level(static_cast<std::uint16_t>(2 * bits + row[x]));
        }
        row[width - 1] = level(row[width - 1]);
    }
}

ShadowList& shadow_list() {
    static ShadowList list;
    return list;
}

ShadowColours& shadow_colours() {
    static ShadowColours colours;
    return colours;
}

void shadow_pack_colours() {
    ShadowColours& c = shadow_colours();
    c.black = qvid::pack_rgb16(0, 0, 0);
    c.white = qvid::pack_rgb16(255, 255, 255);
}

Shadow* shadow_head() {
    return g_head;
}

// Only the counts and the selection are cleared; the records stay linked and old pointers remain
// in the arrays beyond the counts.
void shadow_list_reset() {
    ShadowList& l = shadow_list();
    l.active_count = 0;
    l.window_count = 0;
    l.selection = nullptr;
    l.selection_count = 0;
}

Shadow* shadow_new() {
    auto* s = new Shadow;
    if (g_head == nullptr) {
        g_head = s;
        return s;
    }
    // New records go in second place, so creating A, B, C gives the order A, C, B. Gathering
    // follows this order.
    s->previous = g_head;
    s->next = g_head->next;
    if (g_head->next != nullptr) g_head->next->previous = s;
    g_head->next = s;
    return s;
}

namespace {

// Takes a freed record out of one of the gathered lists, the others kept in
// order; a selection of that list loses the places it held.
void drop_gathered(Shadow** list, std::int32_t& count, const Shadow* gone) {
    ShadowList& l = shadow_list();
    const bool selected = l.selection == list;
    std::int32_t kept = 0;
    std::int32_t kept_selected = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (list[i] == gone) continue;
        // Counts the survivors among the selected places, since the selection's count may differ
        // from the list's present count.
        if (selected && i < l.selection_count) ++kept_selected;
        list[kept++] = list[i];
    }
    for (std::int32_t i = kept; i < count; ++i) list[i] = nullptr;
    count = kept;
    if (selected) l.selection_count = std::min(l.selection_count, kept_selected);
}

}  // namespace

void shadow_free(Shadow* shadow) {
    if (shadow == nullptr) return;
    // Differs from the old game: the gathered lists forgot nothing, and a
    // screen drawn after the mission was unloaded (the mech lab's) read the
    // freed records through the last selection.
    ShadowList& l = shadow_list();
    drop_gathered(l.active, l.active_count, shadow);
    drop_gathered(l.window, l.window_count, shadow);
    // When the head goes, the next record takes over and the unlinking below gives it a null
    // previous link.
    if (shadow == g_head) g_head = shadow->next;
    if (shadow->previous != nullptr) shadow->previous->next = shadow->next;
    if (shadow->next != nullptr) shadow->next->previous = shadow->previous;
    if (g_current == shadow) g_current = nullptr;
    free_image(shadow);
    shadow_release_texture(shadow);
    delete shadow;
}

void shadow_select_all() {
    ShadowList& l = shadow_list();
    // The selection is a pointer plus a copied count. A later gather refills the same array but
    // does not update that count, so the list has to be selected again.
    l.selection = l.active;
    l.selection_count = l.active_count;
}

void shadow_select_window() {
    ShadowList& l = shadow_list();
    l.selection = l.window;
    l.selection_count = l.window_count;
}

void shadow_gather(void*) {
    ShadowList& l = shadow_list();
    l.active_count = 0;
    // Past the limit, the records farthest from the head are left out.
    for (Shadow* s = g_head; s != nullptr && l.active_count < kMaxSelectedShadows; s = s->next) {
        if (s->active != 0) l.active[l.active_count++] = s;
    }
}

void shadow_transform_slopes(void*) {
    const qmath::Matrix43& m = qmath::camera_matrix().world_to_view;
    ShadowList& l = shadow_list();
    for (std::int32_t i = 0; i < l.active_count; ++i) {
        Shadow& s = *l.active[i];
        // Turns the direction (slope x, 1, slope z) by the rotation rows alone; a direction takes
        // no translation. The result is stored in the record, so the window list sees it too.
        for (int k = 0; k < 3; ++k)
            s.camera_slope[k] = (s.slope[0] * m.m[0][k] + m.m[1][k]) + s.slope[1] * m.m[2][k];
    }
}

void shadow_filter_window(void*, const float* box) {
    const float* eye = draw_context().eye_offset;
    const float x0 = box[0] - eye[0];
    const float z0 = box[2] - eye[2];
    const float x1 = box[3] - eye[0];
    const float z1 = box[5] - eye[2];
    ShadowList& l = shadow_list();
    l.window_count = 0;
    for (std::int32_t i = 0; i < l.active_count && l.window_count < kMaxSelectedShadows; ++i) {
        Shadow* s = l.active[i];
        const ShadowFootprint& f = s->footprint;
        // Heights are ignored and touching edges do not count. With eye x 100, a box from x 110 to
        // 120 becomes 10 to 20: a footprint starting at 18 meets it in x, one starting at 20 does
        // not.
        if (f.max_x > x0 && f.max_z > z0 && f.min_x < x1 && f.min_z < z1) l.window[l.window_count++] = s;
    }
}

void shadow_cast_polygon(std::int32_t n, const float* normal) {
    ShadowList& l = shadow_list();
    // The vertex limit protects the fixed arrays below.
    if (l.selection == nullptr || l.selection_count <= 0 || n <= 0 || n > qvid::kMaxPolygonVertices) return;
    const DrawContext& ctx = draw_context();
    if (ctx.positions == nullptr) return;
    qvid::LayerRecord* layers = qvid::layer_record_cell();
    if (layers == nullptr) return;
    const qmath::Matrix43& back = qmath::camera_matrix().view_to_world;
    float world[qvid::kMaxPolygonVertices][3];
    float lowest = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const float* v = ctx.positions + 3 * i;
        for (int k = 0; k < 3; ++k) {
            world[i][k] = v[0] * back.m[0][k] + v[1] * back.m[1][k] + v[2] * back.m[2][k] + back.m[3][k];
        }
        if (i == 0 || world[i][1] < lowest) lowest = world[i][1];
    }
    const float* eye = ctx.eye_offset;
    float flat[qvid::kMaxPolygonVertices][2];
    // Runs from the end of the selection, so when the layers run out it is the shadows nearest the
    // list head that get none.
    for (std::int32_t si = l.selection_count - 1; si >= 0; --si) {
        if (layers->count >= qvid::kMaxLayers) return;
        const Shadow* s = l.selection[si];
        // A polygon lying wholly above the footprint's top cannot receive this shadow.
        if (s == nullptr || lowest > s->footprint.top) continue;
        const float facing =
            s->camera_slope[0] * normal[0] + s->camera_slope[1] * normal[1] + s->camera_slope[2] * normal[2];
        if (!(facing > 0)) continue;
        const float sx = s->slope[0], sz = s->slope[1], g = s->ground_height;
        const float threshold =
            2.0f * s->slope[2] + sx * (s->anchor[0] + eye[0]) + sz * (s->anchor[2] + eye[2]);
        bool all = false;
        // Despite its name, this turns true as soon as one corner lies at most two units past the
        // anchor along the slope. With slope (0.5, 0), length 0.5 and anchor x 10 the threshold is
        // 6: a corner at x 12 passes, one at 13 does not.
        for (std::int32_t i = 0; i < n && !all; ++i) all = sx * world[i][0] + sz * world[i][2] <= threshold;
        float box[4] = {0, 0, 0, 0};
        for (std::int32_t i = 0; i < n; ++i) {
            const float* p = world[i];
            // Slides the corner along the slope to the ground height: slope 0.5, ground 0 and a
            // corner at x 10, height 4 give x 8. If no corner passed the test above, only corners
            // below the ground slide and the others drop straight down.
            if (all || p[1] < g) {
                flat[i][0] = p[0] + sx * (g - p[1]);
                flat[i][1] = p[2] + sz * (g - p[1]);
            } else {
                flat[i][0] = p[0];
                flat[i][1] = p[2];
            }
            if (i == 0) {
                box[0] = box[2] = flat[i][0];
                box[1] = box[3] = flat[i][1];
            } else {
                box[0] = std::min(box[0], flat[i][0]);
                box[1] = std::min(box[1], flat[i][1]);
                box[2] = std::max(box[2], flat[i][0]);
                box[3] = std::max(box[3], flat[i][1]);
            }
        }
        const float fx0 = s->footprint.min_x + eye[0], fx1 = s->footprint.max_x + eye[0];
        const float fz0 = s->footprint.min_z + eye[2], fz1 = s->footprint.max_z + eye[2];
        if (!(fx0 < box[2] && fx1 > box[0] && fz0 < box[3] && fz1 > box[1])) continue;
        const std::int32_t k = layers->count;
        for (std::int32_t i = 0; i < n; ++i) {
            // Coordinates start at 0 on the footprint's minimum corner, so a point 8 units in with
            // scale 0.125 gets 1.
            layers->uv[k][i][0] = (flat[i][0] - fx0) * s->texture_scale[0];
            layers->uv[k][i][1] = (flat[i][1] - fz0) * s->texture_scale[1];
        }
        layers->textures[k] = s->texture;
        ++layers->count;
    }
}

}  // namespace qmod
