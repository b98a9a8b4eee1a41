/*
 * Parses a font file's table directory into a FontMetrics and works out from it the pixel size,
 * ascent and descent for a requested height. read_font_metrics wraps the input in Bytes, whose
 * bounded reads let it follow offsets from the file without checking each one, and passes a usable
 * VDMX table to read_vdmx. builtin_font_metrics fills the same structure from constants.
 * font_pixel_size takes either result: it prefers a VDMX record and scales the design metrics when
 * none fits. Nothing is shared between calls.
 */
#include "sdlfe/twod/text/truetype.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace sdlfe {
namespace {

// Big-endian reads that answer 0 for bytes past the end. Positions are 64-bit
// so that a table offset near 4 GiB plus a field offset cannot wrap.
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t size() const { return bytes_.size(); }
    // Testing pos first keeps the subtraction from going below zero, and pos + count is never
    // formed, so huge values cannot wrap.
    bool holds(std::uint64_t pos, std::uint64_t count) const {
        return pos <= bytes_.size() && count <= bytes_.size() - pos;
    }
    std::uint8_t u8(std::uint64_t pos) const { return holds(pos, 1) ? bytes_[pos] : 0; }
    std::uint16_t u16(std::uint64_t pos) const {
        // A field only partly inside the file reads as 0, not as its remaining byte.
        if (!holds(pos, 2)) return 0;
        return static_cast<std::uint16_t>((bytes_[pos] << 8) | bytes_[pos + 1]);
    }
    std::int16_t i16(std::uint64_t pos) const { return static_cast<std::int16_t>(u16(pos)); }
    std::uint32_t u32(std::uint64_t pos) const {
        if (!holds(pos, 4)) return 0;
        return (std::uint32_t{bytes_[pos]} << 24) | (std::uint32_t{bytes_[pos + 1]} << 16) |
               (std::uint32_t{bytes_[pos + 2]} << 8) | std::uint32_t{bytes_[pos + 3]};
    }
    bool tag_is(std::uint64_t pos, std::string_view tag) const {
        if (!holds(pos, 4)) return false;
        return std::equal(tag.begin(), tag.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(pos),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    }

private:
    // Not owned: the caller's bytes must outlive this object.
    std::span<const std::uint8_t> bytes_;
};

void read_vdmx(const Bytes& b, std::uint64_t vdmx, FontMetrics& m) {
    const std::uint64_t ratios = b.u16(vdmx + 4);
    const std::uint64_t first = vdmx + 6;
    for (std::uint64_t k = 0; k < ratios && b.holds(first + 4 * k, 4); ++k) {
        const std::uint64_t rec = first + 4 * k;
        const std::uint8_t x_ratio = b.u8(rec + 1);
        const std::uint8_t y_start = b.u8(rec + 2);
        const std::uint8_t y_end = b.u8(rec + 3);
        // Takes the first ratio that covers square pixels: x_ratio 0, or 1 with 1 lying between
        // y_start and y_end. A record of 1, 1 to 1 passes; 4, 3 to 3 is skipped.
        if (!(x_ratio == 0 || (x_ratio == 1 && y_start <= 1 && y_end >= 1))) continue;

        // The 16-bit group offsets follow all the ratio records, one per ratio in the same order,
        // and count from the start of the VDMX table.
        const std::uint64_t group = vdmx + b.u16(first + 4 * ratios + 2 * k);
        if (!b.holds(group, 2)) return;
        // At most 65,535 records of six bytes: the count cannot ask for more.
        const std::uint64_t count = b.u16(group);
        m.vdmx.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            // The records start after the group's four-byte header. Those past the end of the file
            // come out as zeros.
            const std::uint64_t r = group + 4 + 6 * i;
            m.vdmx.push_back({b.u16(r), b.i16(r + 2), b.i16(r + 4)});
        }
        return;
    }
}

// n / d rounded to the nearest integer, halves away from zero. d is not 0.
std::int64_t round_div(std::int64_t n, std::int64_t d) {
    // The sign is set aside and the magnitudes divided unsigned, as negating the lowest 64-bit
    // value would overflow. For -7 / 2: (14 + 2) / 4 = 4, so -4.
    const bool negative = (n < 0) != (d < 0);
    const std::uint64_t a = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    const std::uint64_t c = d < 0 ? 0 - static_cast<std::uint64_t>(d) : static_cast<std::uint64_t>(d);
    const std::uint64_t q = (2 * a + c) / (2 * c);
    return negative ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
}

std::int32_t clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

FontSize from_record(const VdmxRecord& r) {
    // y_min is negative below the baseline while a descent is positive there, so {13, 13, -3}
    // gives size 13, ascent 13, descent 3.
    return {r.pixel_height, r.y_max, -std::int32_t{r.y_min}};
}

}  // namespace

FontMetrics read_font_metrics(std::span<const std::uint8_t> bytes) {
    FontMetrics m;
    const Bytes b(bytes);
    if (b.size() <= 11) return m;
    const std::uint64_t tables = b.u16(4);
    if (tables == 0) return m;

    std::uint64_t head = 0, hhea = 0, os2 = 0, vdmx = 0, vdmx_length = 0;
    bool has_head = false, has_hhea = false, has_os2 = false, has_vdmx = false;
    for (std::uint64_t i = 0; i < tables; ++i) {
        const std::uint64_t rec = 12 + 16 * i;
        // A directory that runs past the file gives the defaults, even if the tables needed were
        // already found.
        if (!b.holds(rec, 16)) return FontMetrics{};
        const std::uint64_t offset = b.u32(rec + 8);
        if (b.tag_is(rec, "head")) {
            head = offset;
            has_head = true;
        } else if (b.tag_is(rec, "hhea")) {
            hhea = offset;
            has_hhea = true;
        } else if (b.tag_is(rec, "OS/2")) {
            os2 = offset;
            has_os2 = true;
        } else if (b.tag_is(rec, "VDMX")) {
            vdmx = offset;
            vdmx_length = b.u32(rec + 12);
            has_vdmx = true;
        }
    }
    if (!has_head || !has_hhea) return m;

    m.units_per_em = b.u16(head + 18);
    m.ascender = b.i16(hhea + 4);
    m.descender = b.i16(hhea + 6);
    // Without OS/2 both values stay 0, which makes font_pixel_size fall back to the hhea ascender
    // and descender.
    if (has_os2) {
        m.win_ascent = b.u16(os2 + 74);
        m.win_descent = b.u16(os2 + 76);
    }
    if (has_vdmx && vdmx_length >= 6) read_vdmx(b, vdmx, m);
    return m;
}

FontSize font_pixel_size(const FontMetrics& m, std::int32_t height) {
    const std::int64_t h_in = height;
    // Height 0 is treated as a cell 16 pixels high.
    const std::int64_t e = height == 0 ? 16 : h_in;

    if (height < 0) {
        // An exact match is needed here; among records of the same pixel height the last one wins.
        const VdmxRecord* hit = nullptr;
        for (const VdmxRecord& r : m.vdmx)
            if (r.pixel_height == -h_in) hit = &r;
        if (hit != nullptr) return from_record(*hit);
    } else {
        const VdmxRecord* before = nullptr;
        // Expects cells that grow with the pixel height, and takes the largest that does not
        // exceed the request. In kArialVdmx the cells at 17 and 18 are 19 and 21 pixels, so a
        // request for 20 gives size 17. If the first cell is already too high, or all are too low,
        // the design metrics decide.
        for (const VdmxRecord& r : m.vdmx) {
            const std::int64_t cell = std::int64_t{r.y_max} - r.y_min;
            if (cell == e) return from_record(r);
            if (cell > e) {
                if (before != nullptr) return from_record(*before);
                break;
            }
            before = &r;
        }
    }

    std::int64_t size = 0;
    if (height < 0) {
        size = -h_in;
    } else {
        std::int64_t h = std::int64_t{m.win_ascent} + m.win_descent;
        if (h == 0) h = std::int64_t{m.ascender} - m.descender;
        if (h == 0) {
            size = 1;
        } else {
            // The size is held as a 32-bit value; bounding it here also keeps
            // the check's product below within 64 bits.
            size = clamp32(round_div(e * m.units_per_em, h));
            if (size < 1) size = 1;
            // Rounding up can make the cell one pixel too high. With 1854 + 432 units of 2048, a
            // cell of 14 gives 12.54, so 13; that scales back to 14.51, so 15, and the size drops
            // to 12.
            if (size >= 2 && m.units_per_em != 0 && round_div(h * size, m.units_per_em) > e) size -= 1;
        }
    }

    FontSize out;
    out.pixel_size = clamp32(size);
    // No scale exists to divide by, so ascent and descent stay 0.
    if (m.units_per_em == 0) return out;
    std::int64_t a = m.win_ascent;
    std::int64_t d = m.win_descent;
    if (a == 0 && d == 0) {
        a = m.ascender;
        d = -std::int64_t{m.descender};
    }
    out.ascent = clamp32(round_div(size * a, m.units_per_em));
    out.descent = clamp32(round_div(size * d, m.units_per_em));
    return out;
}

namespace {

// yMax and yMin at pixel heights 8 to 48.
struct VdmxRow {
    std::int16_t y_max;
    std::int16_t y_min;
};

// Row i belongs to pixel height 8 + i, so the order and the count of 41 matter to vdmx_of.
constexpr VdmxRow kArialVdmx[41] = {
    {8, -2},   {9, -3},   {10, -3},  {11, -3},  {12, -3},  {13, -3}, {13, -3}, {14, -3}, {15, -3},
    {15, -4},  {17, -4},  {18, -4},  {19, -4},  {19, -5},  {20, -5}, {21, -5}, {21, -6}, {23, -5},
    {25, -6},  {26, -6},  {26, -6},  {27, -6},  {28, -7},  {28, -7}, {29, -7}, {31, -7}, {32, -7},
    {32, -8},  {33, -8},  {34, -8},  {34, -9},  {35, -9},  {36, -9}, {38, -9}, {38, -9}, {39, -10},
    {40, -10}, {40, -10}, {42, -10}, {43, -10}, {45, -10},
};

constexpr VdmxRow kImpactVdmx[41] = {
    {9, -2},  {11, -2}, {12, -2},  {13, -2},  {13, -3},  {14, -3}, {15, -3}, {16, -3}, {17, -3},
    {17, -4}, {18, -4}, {19, -4},  {21, -4},  {22, -4},  {22, -5}, {23, -5}, {24, -5}, {27, -5},
    {28, -5}, {28, -6}, {29, -6},  {30, -6},  {31, -6},  {32, -7}, {32, -7}, {34, -7}, {35, -7},
    {36, -7}, {36, -8}, {37, -8},  {38, -8},  {39, -8},  {40, -8}, {42, -9}, {43, -9}, {44, -9},
    {45, -9}, {47, -9}, {47, -10}, {49, -10}, {50, -10},
};

std::vector<VdmxRecord> vdmx_of(const VdmxRow (&rows)[41]) {
    std::vector<VdmxRecord> out;
    out.reserve(41);
    for (int i = 0; i < 41; ++i)
        out.push_back({static_cast<std::uint16_t>(8 + i), rows[i].y_max, rows[i].y_min});
    return out;
}

}  // namespace

FontMetrics builtin_font_metrics(std::string_view face_file) {
    FontMetrics m;
    m.units_per_em = 2048;
    // The name is compared exactly, letter case included.
    if (face_file == "arial.ttf") {
        m.win_ascent = 1854;
        m.win_descent = 434;
        m.vdmx = vdmx_of(kArialVdmx);
    } else if (face_file == "impact.ttf") {
        m.win_ascent = 2066;
        m.win_descent = 432;
        m.vdmx = vdmx_of(kImpactVdmx);
    } else if (face_file == "lucon.ttf") {
        // With no VDMX records, font_pixel_size scales these values for positive heights and takes
        // negative ones directly as the size.
        m.win_ascent = 1616;
        m.win_descent = 432;
    } else {
        m.win_ascent = 1854;
        m.win_descent = 432;
    }
    return m;
}

}  // namespace sdlfe
