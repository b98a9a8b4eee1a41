#include "draxel/qvideo/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace qvid {

namespace {

constinit RasterState g_raster;

constexpr std::size_t kEdgeSlots = 257;
constexpr std::int32_t kEndRow = std::numeric_limits<std::int32_t>::max();
// The largest coordinate that 16.16 fixed point holds.
constexpr double kLargestCoordinate = 32767.0;
// Slopes of nearly flat edges are held to this many pixels a row (in 16.16)
// so that stepping them can never leave 64 bits.
constexpr double kSteepestSlope = 1099511627776.0;  // 2^40

// Left uninitialised in the lists: only the entries up to the end mark are read.
struct Edge {
    std::int64_t slope;  // x per row, 16.16
    std::int32_t first_row;
    std::int64_t x;  // x at the first row's centre, 16.16
};

using EdgeList = std::array<Edge, kEdgeSlots>;

// The nearest integer, halves to even as the old program's conversions took
// them; only for |v| below 2^51, which every caller keeps to.
std::int64_t nearest(double v) {
    constexpr double kShifter = 6755399441055744.0;  // 1.5 x 2^52
    return static_cast<std::int64_t>((v + kShifter) - kShifter);
}

// c x 65536 to the nearest integer.
std::int64_t fixed(double c) {
    return nearest(c * 65536.0);
}

// The rows are counted from y values in 16.16 with arithmetic shifts.
std::int32_t row_from(std::int64_t y_fixed, std::int64_t bias) {
    return static_cast<std::int32_t>((y_fixed + bias) >> 16);
}

// One chain of edges from the top vertex to the bottom one, walking the points
// by `direction` (+1 or -1); answers the number of edges kept.
template <class Real>
std::size_t build_chain(std::span<const RasterPoint> p, std::size_t top, std::size_t bottom, int direction,
                        std::int32_t first_row, EdgeList& out) {
    const std::size_t n = p.size();
    std::size_t kept = 0;
    std::int32_t row = first_row;
    std::size_t at = top;
    while (at != bottom) {
        const std::size_t next = direction > 0 ? (at + 1) % n : (at + n - 1) % n;
        const RasterPoint& a = p[at];
        const RasterPoint& b = p[next];
        at = next;
        const std::int64_t by = fixed(b.y);
        // An edge ending above the current row's centre covers no row.
        if (by < (static_cast<std::int64_t>(row) << 16) + 0x8000) continue;
        Edge e{0, row, 0};
        const Real dy = static_cast<Real>(b.y) - static_cast<Real>(a.y);
        if (fixed(b.y) == fixed(a.y) || dy == Real(0)) {
            e.slope = 0;
            e.x = fixed(b.x);
        } else {
            const Real slope = (static_cast<Real>(b.x) - static_cast<Real>(a.x)) / dy;
            const double held =
                std::clamp(static_cast<double>(slope) * 65536.0, -kSteepestSlope, kSteepestSlope);
            e.slope = nearest(held);
            const Real centre = static_cast<Real>(row) + Real(0.5);
            const Real x = (centre - static_cast<Real>(a.y)) * slope + static_cast<Real>(a.x);
            e.x = fixed(std::clamp(static_cast<double>(x), -kSteepestSlope, kSteepestSlope));
        }
        out[kept++] = e;
        row = row_from(by, 0x7FFF);
    }
    out[kept] = Edge{0, kEndRow, 0};
    return kept;
}

template <class Real>
void fill(std::span<const RasterPoint> p, std::uint32_t value) {
    RasterState& st = g_raster;
    const std::size_t n = p.size();
    std::size_t top = 0, bottom = 0;
    for (std::size_t i = n - 1; i >= 1; --i) {
        if (p[i].y < p[top].y) top = i;
        if (p[i].y > p[bottom].y) bottom = i;
    }
    const std::int32_t first_row = row_from(fixed(p[top].y), 0x7FFF);
    const std::int32_t last_row = row_from(fixed(p[bottom].y), -0x8041);
    if (first_row > last_row) return;

    EdgeList chain_a, chain_b;
    build_chain<Real>(p, top, bottom, +1, first_row, chain_a);
    build_chain<Real>(p, top, bottom, -1, first_row, chain_b);
    const EdgeList& left = st.orientation != 0 ? chain_a : chain_b;
    const EdgeList& right = st.orientation != 0 ? chain_b : chain_a;

    // Differs from the old game: every span is cut to the target's clip rectangle; the old fill wrote
    // wherever the polygon reached.
    const std::int32_t row_begin = std::max(first_row, st.clip.y0);
    const std::int32_t row_end = std::min(last_row, st.clip.y1 - 1);
    const SpanWriter writer = st.span_writer;
    const auto value16 = static_cast<std::uint16_t>(value);
    // The 16-bit writer is called directly when the rows are aligned, so that it is inlined.
    const bool aligned = reinterpret_cast<std::uintptr_t>(st.pixels) % 2 == 0 && st.pitch % 2 == 0;

    std::size_t li = 0, ri = 0;
    std::int64_t xl = 0, xr = 0, sl = 0, sr = 0;
    bool have_left = false, have_right = false;
    for (std::int32_t row = first_row; row <= last_row && row <= row_end; ++row) {
        while (left[li].first_row <= row) {
            xl = left[li].x;
            sl = left[li].slope;
            have_left = true;
            ++li;
        }
        while (right[ri].first_row <= row) {
            xr = right[ri].x;
            sr = right[ri].slope;
            have_right = true;
            ++ri;
        }
        if (have_left && have_right && row >= row_begin) {
            const std::int64_t from = std::max<std::int64_t>((xl + 0x7FFF) >> 16, st.clip.x0);
            const std::int64_t to = std::min<std::int64_t>((xr - 0x8001) >> 16, std::int64_t{st.clip.x1} - 1);
            if (to >= from) {
                std::uint8_t* at =
                    st.pixels + static_cast<std::int64_t>(row) * st.pitch + from * st.bytes_per_pixel;
                const auto count = static_cast<std::int32_t>(to - from + 1);
                if (writer != nullptr) {
                    writer(at, value, count, last_row + 1);
                } else if (aligned) {
                    std::fill_n(reinterpret_cast<std::uint16_t*>(at), count, value16);
                } else {
                    write_span16(at, value, count, last_row + 1);
                }
            }
        }
        xl += sl;
        xr += sr;
    }
}

}  // namespace

void write_span16(std::uint8_t* at, std::uint32_t value, std::int32_t count, std::int32_t) {
    const auto v = static_cast<std::uint16_t>(value);
    if (reinterpret_cast<std::uintptr_t>(at) % alignof(std::uint16_t) == 0) {
        std::fill_n(reinterpret_cast<std::uint16_t*>(at), count, v);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) std::memcpy(at + 2 * i, &v, 2);
}

RasterState& raster_state() {
    return g_raster;
}

void raster_target(void* pixels, const RasterRect* clip, std::int32_t bits, std::int32_t pitch) {
    RasterState& st = g_raster;
    st.pixels = static_cast<std::uint8_t*>(pixels);
    st.pitch = pitch;
    if (clip != nullptr) {
        st.clip = *clip;
        st.clip_width = clip->x1 - clip->x0;
        st.clip_height = clip->y1 - clip->y0;
    }
    if (bits != 0) st.bytes_per_pixel = bits / 8;
    st.step = st.bytes_per_pixel * st.row_step_factor;
}

void raster_fill(std::span<const RasterPoint> points, std::uint32_t value, bool exact) {
    const RasterState& st = g_raster;
    // Differs from the old game: more points than the edge lists hold draw nothing instead of overrunning
    // them.
    if (points.empty() || points.size() >= kEdgeSlots) return;
    // Only the 16-bit span writer exists; a target without pixels or a clip rectangle takes nothing.
    if (st.pixels == nullptr || st.bytes_per_pixel != 2 || st.clip_width <= 0 || st.clip_height <= 0) return;
    for (const RasterPoint& p : points) {
        // Differs from the old game: coordinates that 16.16 cannot hold draw nothing.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kLargestCoordinate ||
            std::fabs(p.y) > kLargestCoordinate)
            return;
    }
    if (exact) {
        fill<double>(points, value);
    } else {
        fill<float>(points, value);
    }
}

void fill_polygon(std::span<const RasterPoint> points, std::int32_t mode, std::uint16_t colour, bool exact) {
    g_raster.orientation = mode;
    raster_fill(points, colour, exact);
}

}  // namespace qvid
