/*
 * Scales a movie frame onto a 16-bit screen and blurs the current surface with weights 1, 2, 1.
 * Frame drawing settles the target rectangle, clips it, then maps each destination pixel back to a
 * source pixel. A blur clips its area with `blur_reach`, writes filtered rows into scratch pixels
 * shared with the ripple, and changes the surface only afterwards, so no filter step reads its own
 * output. Scratch rows lie `width` pixels apart, surface rows `pitch` apart.
 */
#include "draxel/qvideo/movie_draw.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "draxel/qvideo/draw2d.h"
#include "draxel/qvideo/surface16.h"

namespace qvid {

bool draw_frame16(const FrameImage& image, const Screen16& screen, std::int32_t left, std::int32_t top,
                  std::int32_t right, std::int32_t bottom, std::int32_t band_top, std::int32_t band_bottom) {
    if ((image.pixels == nullptr && (image.indices == nullptr || image.palette == nullptr)) || image.width <= 0 ||
        image.height <= 0 || screen.pixels == nullptr || screen.width <= 0 || screen.height <= 0)
        return false;
    // Widened to 64 bits because products such as width * sh * height below can pass the 32-bit
    // range.
    const std::int64_t sw = screen.width;
    const std::int64_t sh = screen.height;
    std::int64_t first = 0;
    std::int64_t count = image.height;
    std::int64_t l = left, t = top, r = right, b = bottom;
    // Tests the shape without division: 1920 by 1080 gives 5760 > 4320. A rectangle that leaves
    // part of the screen uncovered is used as given.
    if (r >= sw && b >= sh && l <= 0 && t <= 0 && sw * 3 > sh * 4) {
        const bool band = band_top >= 0 && band_top <= band_bottom && band_bottom < image.height;
        std::int64_t width = 0;
        std::int64_t height = 0;
        if (!band) {
            // On 1920 by 1080 the picture is 1440 wide, with bars of 240 on each side.
            height = sh;
            width = sh * 4 / 3;
        } else {
            first = band_top;
            count = band_bottom - band_top + 1;
            // The full width sets the height: for a 640 by 480 image on 1920 by 1080, band rows 60
            // to 419 are 360 rows and need exactly 1080.
            height = sw * count / image.width;
            width = sw;
            if (height > sh) {
                // Too tall, so the height is fixed and the width shrinks: 400 rows would need
                // 1200, so the width becomes 640 * 1080 / 400 = 1728. image.height cancels out.
                width = static_cast<std::int64_t>(image.width) * sh * image.height / (count * image.height);
                height = sh;
            }
        }
        width = std::min(width, sw);
        std::fill(screen.pixels, screen.pixels + sw * sh, std::uint16_t{0});
        l = (sw - width) / 2;
        t = (sh - height) / 2;
        r = l + width;
        b = t + height;
    }
    // The spans come from the unclipped rectangle, so clipping hides pixels without changing the
    // scale. With l = -100, r = 540 and a 320-wide image, x = 0 reads column 320 * 100 / 640 = 50.
    const std::int64_t span_x = r - l;
    const std::int64_t span_y = b - t;
    const std::int64_t x0 = std::max<std::int64_t>(l, 0), x1 = std::min(r, sw);
    const std::int64_t y0 = std::max<std::int64_t>(t, 0), y1 = std::min(b, sh);
    if (span_x <= 0 || span_y <= 0 || x0 >= x1 || y0 >= y1) return false;
    const std::int64_t pitch = image.pitch > 0 ? image.pitch : image.width;
    // The source column of every destination column, worked out once.
    std::vector<std::int32_t> columns(static_cast<std::size_t>(x1 - x0));
    for (std::int64_t x = x0; x < x1; ++x)
        columns[static_cast<std::size_t>(x - x0)] = static_cast<std::int32_t>(image.width * (x - l) / span_x);
    for (std::int64_t y = y0; y < y1; ++y) {
        // y - t is below span_y, so the row stays within first to first + count - 1 and never
        // leaves the band.
        const std::int64_t sy = first + count * (y - t) / span_y;
        std::uint16_t* out = screen.pixels + y * sw + x0;
        if (image.indices != nullptr) {
            const std::uint8_t* row = image.indices + sy * pitch;
            for (std::size_t i = 0; i < columns.size(); ++i) out[i] = image.palette[row[columns[i]]];
        } else {
            const std::uint16_t* row = image.pixels + sy * pitch;
            for (std::size_t i = 0; i < columns.size(); ++i) out[i] = row[columns[i]];
        }
    }
    return true;
}

namespace {

struct Masks {
    std::uint32_t m1;
    std::uint32_t m2;
};

Masks blur_masks() {
    const ChannelMasks& m = pixel_format();
    return {static_cast<std::uint32_t>(m.red | m.blue) & 0xFFFFu, static_cast<std::uint32_t>(m.green) & 0xFFFFu};
}

// The weighted sum needs two bits more than a channel. Red and blue are summed apart from green,
// so in a 5-6-5 layout those bits fall into gaps or above bit 15. The second mask removes
// fractions that the shift moves into a gap. Blue values 10, 20 and 31 sum to 81 and give 20.
inline std::uint16_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t c, Masks m) {
    const std::uint32_t p = (((a & m.m1) + 2 * (b & m.m1) + (c & m.m1)) >> 2) & m.m1;
    const std::uint32_t q = (((a & m.m2) + 2 * (b & m.m2) + (c & m.m2)) >> 2) & m.m2;
    return static_cast<std::uint16_t>(p | q);
}

// The current surface with its pitch in pixels; false when there is none.
bool current(std::uint16_t*& pixels, std::int32_t& width, std::int32_t& height, std::int32_t& pitch) {
    const Surface16& s = surface16();
    pixels = s.pixels;
    width = s.width;
    height = s.height;
    pitch = s.pitch / 2;
    return pixels != nullptr && width > 0 && height > 0 && pitch >= width;
}

std::vector<std::uint16_t>& scratch(std::int32_t width, std::int32_t height) {
    std::vector<std::uint16_t>& buffer = ripple_scratch();
    const std::size_t need = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Old contents stay, so a pass must write a scratch pixel before it reads it.
    if (buffer.size() < need) buffer.resize(need);
    return buffer;
}

// The current surface and the part of it a blur pass changes: `area` (the
// whole surface when null) clipped so that every changed pixel has both its
// neighbours along the pass. Along the pass the range is first .. last - 1
// (the edges stay); across it first .. last. False when nothing is left.
struct BlurReach {
    std::uint16_t* px;
    std::int32_t w, h, pitch;
    std::int32_t r0, r1, c0, c1;
};

bool blur_reach(const BlurRect* area, bool vertical, BlurReach& at) {
    if (!current(at.px, at.w, at.h, at.pitch)) return false;
    const std::int32_t first_column = vertical ? 0 : 1;
    const std::int32_t first_row = vertical ? 1 : 0;
    at.c0 = area != nullptr ? std::max(area->left, first_column) : first_column;
    // One limit serves both directions. On a 640-wide surface c1 is at most 639: exclusive in the
    // horizontal pass, which changes columns 1 to 638, and inclusive in the vertical one, which
    // changes 0 to 639.
    at.c1 = area != nullptr ? std::min(area->right, at.w - 1) : at.w - 1;
    at.r0 = area != nullptr ? std::max(area->top, first_row) : first_row;
    at.r1 = area != nullptr ? std::min(area->bottom, at.h - 1) : at.h - 1;
    return vertical ? at.c0 <= at.c1 && at.r0 < at.r1 : at.r0 <= at.r1 && at.c0 < at.c1;
}

}  // namespace

void blur_horizontal(const BlurRect* area) {
    BlurReach at;
    if (!blur_reach(area, false, at)) return;
    const auto [px, w, h, pitch, r0, r1, c0, c1] = at;  // rows inclusive, columns exclusive
    std::vector<std::uint16_t>& tmp = scratch(w, h);
    const Masks m = blur_masks();
    for (std::int32_t y = r0; y <= r1; ++y) {
        const std::uint16_t* row = px + static_cast<std::ptrdiff_t>(y) * pitch;
        std::uint16_t* out = tmp.data() + static_cast<std::ptrdiff_t>(y) * w;
        // Writing into the surface here would feed the blurred left neighbour into the next pixel.
        for (std::int32_t x = c0; x < c1; ++x) out[x] = mix(row[x - 1], row[x], row[x + 1], m);
    }
    for (std::int32_t y = r0; y <= r1; ++y)
        std::memcpy(px + static_cast<std::ptrdiff_t>(y) * pitch + c0, tmp.data() + static_cast<std::ptrdiff_t>(y) * w + c0,
                    static_cast<std::size_t>(c1 - c0) * 2);
}

void blur_vertical(const BlurRect* area) {
    BlurReach at;
    if (!blur_reach(area, true, at)) return;
    const auto [px, w, h, pitch, r0, r1, c0, c1] = at;  // columns inclusive, rows exclusive
    std::vector<std::uint16_t>& tmp = scratch(w, h);
    const Masks m = blur_masks();
    for (std::int32_t y = r0; y < r1; ++y) {
        // r0 is at least 1 and r1 at most h - 1, so the rows above and below exist.
        const std::uint16_t* above = px + static_cast<std::ptrdiff_t>(y - 1) * pitch;
        const std::uint16_t* row = above + pitch;
        const std::uint16_t* below = row + pitch;
        std::uint16_t* out = tmp.data() + static_cast<std::ptrdiff_t>(y) * w;
        for (std::int32_t x = c0; x <= c1; ++x) out[x] = mix(above[x], row[x], below[x], m);
    }
    for (std::int32_t y = r0; y < r1; ++y)
        std::memcpy(px + static_cast<std::ptrdiff_t>(y) * pitch + c0, tmp.data() + static_cast<std::ptrdiff_t>(y) * w + c0,
                    static_cast<std::size_t>(c1 - c0 + 1) * 2);
}

// Together the passes weight a 3 by 3 block: a lone channel value of 16 becomes 4, 8, 4 down its
// column, then 1, 2, 1 or 2, 4, 2 across each row. The rows r0 - 1 and r1 get only the horizontal
// pass, the columns c0 and c1 only the vertical one.
void blur_both(const BlurRect* area) {
    BlurReach at;
    if (!blur_reach(area, true, at)) return;
    const auto [px, w, h, pitch, r0, r1, c0, c1] = at;  // columns inclusive, rows exclusive
    std::vector<std::uint16_t>& tmp = scratch(w, h);
    const Masks m = blur_masks();
    // The vertical pass into the scratch rows, with the unchanged rows just
    // above and below it.
    for (std::int32_t y = r0 - 1; y <= r1; ++y) {
        const std::uint16_t* row = px + static_cast<std::ptrdiff_t>(y) * pitch;
        std::uint16_t* out = tmp.data() + static_cast<std::ptrdiff_t>(y) * w;
        if (y == r0 - 1 || y == r1) {
            std::memcpy(out + c0, row + c0, static_cast<std::size_t>(c1 - c0 + 1) * 2);
            continue;
        }
        for (std::int32_t x = c0; x <= c1; ++x) out[x] = mix(row[x - pitch], row[x], row[x + pitch], m);
    }
    // The horizontal pass back into the surface; the range's first and last
    // columns are copied unchanged.
    for (std::int32_t y = r0 - 1; y <= r1; ++y) {
        const std::uint16_t* row = tmp.data() + static_cast<std::ptrdiff_t>(y) * w;
        std::uint16_t* out = px + static_cast<std::ptrdiff_t>(y) * pitch;
        // Scratch pixels outside c0 to c1 were not filled by this call, so the two end columns
        // lack a neighbour to mix with.
        out[c0] = row[c0];
        for (std::int32_t x = c0 + 1; x < c1; ++x) out[x] = mix(row[x - 1], row[x], row[x + 1], m);
        out[c1] = row[c1];
    }
}

}  // namespace qvid
