#include "draxel/qtwod/host.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qin/input_state.h"
#include "draxel/qin/keyboard.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qtwod/draw_list.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/qvideo/draw2d.h"
#include "draxel/qvideo/raster.h"
#include "draxel/qvideo/surface16.h"
#include "draxel/switches/switches.h"

namespace qtwod {

namespace {

// The count of operations and the labels of the default bodies written below.
#define KV3_HOOK_TABLE "draxel/qtwod/host_ops.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 68, "the 2D host has 68 operations, slots 2 to 69");

constinit Host g_default_host;
constinit qgame::HookSlot<Host> g_current{&g_default_host};

// ---- The built-in drawing of lines and circles into the current surface.

// One pixel, skipped outside the surface (never wrapped).
void plot(std::int64_t x, std::int64_t y, std::uint16_t colour) {
    qvid::Surface16& s = qvid::surface16();
    if (s.pixels == nullptr || x < 0 || y < 0 || x >= s.width || y >= s.height) return;
    const std::int64_t stride = s.pitch / 2;
    // Differs from the old game: a surface whose rows are shorter than its width is not drawn into.
    if (stride < s.width) return;
    std::uint16_t* at = s.pixels + y * stride + x;
    *at = colour;
    qvid::alpha_clear(at);
}

bool inside(const Rect* clip, std::int64_t x, std::int64_t y) {
    return clip == nullptr || (clip->left <= x && x <= clip->right && clip->top <= y && y <= clip->bottom);
}

// Walks the pixels of a line with both end points (the integer midpoint rule
// along the longer axis), handing each to `visit`; answers the longer distance.
template <class Visit>
std::int64_t walk_line(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, Visit&& visit) {
    const std::int64_t dx = x2 - x1, dy = y2 - y1;
    const std::int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const std::int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool along_x = ady < adx;
    const std::int64_t longer = along_x ? adx : ady, shorter = along_x ? ady : adx;
    std::int64_t x = x1, y = y1, error = longer / 2;
    for (std::int64_t i = 0; i <= longer; ++i) {
        visit(x, y);
        error += shorter;
        if (error > longer) {
            if (along_x) {
                y += sy;
            } else {
                x += sx;
            }
            error -= longer;
        }
        if (along_x) {
            x += sx;
        } else {
            y += sy;
        }
    }
    return longer;
}

// The points of a midpoint circle, eight mirror images a step.
template <class Visit>
void walk_circle(std::int64_t x, std::int64_t y, std::int64_t radius, Visit&& visit) {
    std::int64_t a = 0, b = radius, d = 1 - radius;
    while (a <= b) {
        visit(x + a, y + b);
        visit(x - a, y + b);
        visit(x + a, y - b);
        visit(x - a, y - b);
        visit(x + b, y + a);
        visit(x - b, y + a);
        visit(x + b, y - a);
        visit(x - b, y - a);
        if (d < 0) {
            d += 2 * a + 3;
        } else {
            d += 2 * (a - b) + 5;
            --b;
        }
        ++a;
    }
}

// An offset factor in [-1, 1] from the game's random numbers.
float scatter() {
    return static_cast<float>(korv3::game_rand()) * (1.0f / 32767.0f) * 2.0f - 1.0f;
}

// The old program's approximate square root: the float's bits halved plus 0x1FC00000.
float fast_sqrt(float v) {
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(v) >> 1) + 0x1FC00000u);
}

// A scattered coordinate, truncated; false when it is no coordinate at all.
bool scattered(std::int64_t at, float offset, std::int64_t& out) {
    const float v = static_cast<float>(at) + offset;
    // Differs from the old game: a scatter that is not finite or beyond any surface is skipped.
    if (!std::isfinite(v) || std::fabs(v) > 1e9f) return false;
    out = static_cast<std::int64_t>(v);
    return true;
}

struct Segment {
    std::int64_t x1, y1, x2, y2;
};

// Cuts a segment to the clip rectangle (edges included); false when nothing is left.
bool clip_segment(Segment& s, const Rect& clip) {
    const auto code = [&](std::int64_t x, std::int64_t y) {
        return (x < clip.left ? 1 : 0) | (x > clip.right ? 2 : 0) | (y < clip.top ? 4 : 0) |
               (y > clip.bottom ? 8 : 0);
    };
    if ((code(s.x1, s.y1) & code(s.x2, s.y2)) != 0) return false;
    // Horizontally first: an end point beyond the left or right edge moves onto it.
    const auto horizontal = [&](std::int64_t& x, std::int64_t& y, std::int64_t ox, std::int64_t oy) {
        const std::int64_t edge = x < clip.left ? clip.left : x > clip.right ? clip.right : x;
        if (edge == x || ox == x) return;
        y += (oy - y) * (edge - x) / (ox - x);
        x = edge;
    };
    horizontal(s.x1, s.y1, s.x2, s.y2);
    horizontal(s.x2, s.y2, s.x1, s.y1);
    if ((s.y1 < clip.top && s.y2 < clip.top) || (s.y1 > clip.bottom && s.y2 > clip.bottom)) return false;
    const auto vertical = [&](std::int64_t& x, std::int64_t& y, std::int64_t ox, std::int64_t oy) {
        const std::int64_t edge = y < clip.top ? clip.top : y > clip.bottom ? clip.bottom : y;
        if (edge == y || oy == y) return;
        x += (ox - x) * (edge - y) / (oy - y);
        y = edge;
    };
    vertical(s.x1, s.y1, s.x2, s.y2);
    vertical(s.x2, s.y2, s.x1, s.y1);
    return true;
}

}  // namespace

Host* current_host() {
    return g_current.get();
}

void set_current_host(Host* host) {
    g_current.install(host);
}

// The default bodies that only report.
KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(Host, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "draxel/qtwod/host_ops.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
KV3_HOOK_DEFAULTS_END

// ---- The default bodies that do more than report.

// An entry that is not in a table has a zeroed record; without a table no entry is.
FontInfo Host::font_info(std::int32_t) {
    return {};
}

void Host::free_surface(qimg::Image* surface) {
    qimg::free_image(surface);
}

void Host::text_extent(const char* text, std::int32_t font, std::int32_t* width, std::int32_t* height) {
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    qgame::Report<void>{this, kLabel_text_extent}(text, font);
}

// Without a platform there is nothing to make a surface of.
qimg::Image* Host::new_surface(std::int32_t, std::int32_t) {
    return nullptr;
}

void Host::draw_picture(const qimg::Image* picture, std::int32_t x, std::int32_t y, std::int32_t key,
                        const Rect* rect) {
    draw_list::picture_drawn(picture, x, y, rect, key);
    if (rect == nullptr) {
        qvid::blit_image(picture, x, y, key, nullptr);
        return;
    }
    const qvid::Rect part{rect->left, rect->top, rect->right, rect->bottom};
    qvid::blit_image(picture, x, y, key, &part);
}

std::int32_t Host::message_text(char* buffer, std::int32_t size, std::int32_t text_id,
                                std::span<const char* const>) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return qgame::Report<std::int32_t>{this, kLabel_message_text}(size, text_id);
}

void Host::screen_rect(Rect* out) {
    if (out != nullptr) *out = Rect{};
    qgame::Report<void>{this, kLabel_screen_rect}();
}

std::uint32_t Host::screen_format(std::int32_t* width, std::int32_t* height, std::int32_t* bits,
                                  std::int32_t* pitch) {
    for (std::int32_t* out : {width, height, bits, pitch}) {
        if (out != nullptr) *out = 0;
    }
    return qgame::Report<std::uint32_t>{this, kLabel_screen_format}();
}

// The old program's routine at that address: its label is the address itself.
std::uint32_t Host::old_routine(std::uint32_t address) {
    char label[16];
    std::snprintf(label, sizeof label, "0x%08x", static_cast<unsigned>(address));
    return qgame::Report<std::uint32_t>{this, label}();
}

// Blocks handed to the 2D objects come from the C heap.
void Host::free_block(void* block) {
    std::free(block);
}

// Without a text table a key stays itself.
const char* Host::reader_text(const char* key) {
    qgame::Report<void>{this, kLabel_reader_text}(key);
    return key;
}

const char* Host::text_by_id(std::int32_t id) {
    const qloc::IdToTextFn lookup = qloc::callbacks().id_to_text;
    return lookup != nullptr ? lookup(id) : nullptr;
}

void Host::mouse(qin::MouseRecord* out) {
    if (out != nullptr) *out = qin::MouseRecord{};
    qgame::Report<void>{this, kLabel_mouse}();
}

// The keyboard's own character callback: typed characters reach the handler.
void Host::set_char_handler(CharHandler handler, std::uint64_t context) {
    qin::set_char_callback(handler, context);
}

void Host::line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint16_t colour) {
    qvid::draw_line(x1, y1, x2, y2, colour);
}

void Host::pixel(std::int32_t x, std::int32_t y, std::uint16_t colour) {
    plot(x, y, colour);
}

// Alternating drawn and skipped runs of (pixels / runs) + 1 pixels, starting
// with a drawn one; runs of 0 or less draw the line solid.
std::int32_t Host::dashed_line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                               std::uint16_t colour, std::int32_t runs) {
    if (runs <= 0) {
        walk_line(x1, y1, x2, y2, [&](std::int64_t x, std::int64_t y) { plot(x, y, colour); });
        return 0;
    }
    const std::int64_t dx = std::int64_t{x2} - x1, dy = std::int64_t{y2} - y1;
    const std::int64_t count = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy) + 1;
    const std::int64_t run = count / runs;
    std::int64_t counter = 0;
    bool on = true;
    walk_line(x1, y1, x2, y2, [&](std::int64_t x, std::int64_t y) {
        if (on) plot(x, y, colour);
        if (counter == run) {
            counter = 0;
            on = !on;
        } else {
            ++counter;
        }
    });
    return static_cast<std::int32_t>(counter);
}

void Host::polyline(const Point* points, std::int32_t segments, const Rect* clip, std::uint16_t colour) {
    // Differs from the old game: without points or a clip rectangle nothing is drawn.
    if (points == nullptr || clip == nullptr) return;
    for (std::int32_t i = 0; i < segments; ++i) {
        Segment s{points[i].x, points[i].y, points[i + 1].x, points[i + 1].y};
        if (!clip_segment(s, *clip)) continue;
        walk_line(s.x1, s.y1, s.x2, s.y2, [&](std::int64_t x, std::int64_t y) { plot(x, y, colour); });
    }
}

void Host::circle(std::int32_t x, std::int32_t y, std::int32_t radius, std::uint16_t colour,
                  const Rect* clip) {
    if (radius <= 0 || qvid::pixels_unseen()) return;
    walk_circle(x, y, radius, [&](std::int64_t px, std::int64_t py) {
        if (inside(clip, px, py)) plot(px, py, colour);
    });
}

void Host::jitter_circle(std::int32_t x, std::int32_t y, std::int32_t radius, std::uint16_t colour,
                         float amount, const Rect* clip) {
    if (radius <= 0) return;
    const float amp = static_cast<float>(radius) * amount * 0.1f;
    walk_circle(x, y, radius, [&](std::int64_t px, std::int64_t py) {
        const float u = scatter();
        const float v = scatter();
        std::int64_t jx = 0, jy = 0;
        if (scattered(px, u * amp, jx) && scattered(py, v * amp, jy) && inside(clip, jx, jy))
            plot(jx, jy, colour);
    });
}

// Answers the index of the line's last step (its longer distance).
std::int32_t Host::jitter_line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                               std::uint16_t colour, float amount, const Rect* clip) {
    const float dx = static_cast<float>(std::int64_t{x2} - x1);
    const float dy = static_cast<float>(std::int64_t{y2} - y1);
    const float amp = fast_sqrt(dx * dx + dy * dy) * amount * 0.1f;
    const std::int64_t last = walk_line(x1, y1, x2, y2, [&](std::int64_t px, std::int64_t py) {
        const float u = scatter();
        const float v = scatter();
        std::int64_t jx = 0, jy = 0;
        if (scattered(px, u * amp, jx) && scattered(py, v * amp, jy) && inside(clip, jx, jy))
            plot(jx, jy, colour);
    });
    return static_cast<std::int32_t>(last);
}

// The video layer's polygon fill with the orientation `mode`, into the raster
// target (the current surface).
void Host::fill_polygon(const Point3* points, std::int32_t count, std::int32_t mode, std::uint16_t colour) {
    if (points == nullptr || count < 1 || qvid::pixels_unseen()) return;
    // The fill takes at most 256 points; more draw nothing there, so they are not copied here.
    std::array<qvid::RasterPoint, 257> copy;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), copy.size());
    for (std::size_t i = 0; i < n; ++i) copy[i] = qvid::RasterPoint{points[i].x, points[i].y, points[i].z};
    qvid::fill_polygon(std::span<const qvid::RasterPoint>(copy.data(), n), mode, colour,
                       korv3::exact_float_switch());
}

void Host::view_vectors(Point3* a, Point3* b) {
    if (a != nullptr) *a = Point3{};
    if (b != nullptr) *b = Point3{};
    qgame::Report<void>{this, kLabel_view_vectors}();
}

std::int32_t Host::text_extent_point(std::uint32_t dc, const char* text, std::int32_t length,
                                     std::int32_t* width, std::int32_t* height) {
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    return qgame::Report<std::int32_t>{this, kLabel_text_extent_point}(dc, text, length);
}

std::int32_t Host::text_metrics(std::uint32_t dc, TextMetrics* out) {
    if (out != nullptr) *out = TextMetrics{};
    return qgame::Report<std::int32_t>{this, kLabel_text_metrics}(dc);
}

}  // namespace qtwod
