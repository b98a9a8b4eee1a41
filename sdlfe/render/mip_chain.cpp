#include "sdlfe/render/mip_chain.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

namespace sdlfe {

namespace {

constexpr std::uint64_t kNoFit = std::numeric_limits<std::uint64_t>::max();

std::uint64_t round_up(std::uint64_t value, std::uint64_t step) {
    return (value + step - 1) / step * step;
}

// a x b, or kNoFit when that does not fit in 64 bits.
std::uint64_t checked_mul(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > kNoFit / a) return kNoFit;
    return a * b;
}

// The coverage rule of a texture, decided once from level 0.
struct Coverage {
    bool on = false;
    bool mostly_two_level = false;  // soft edges survive as partial alpha
    double target = 0.0;            // the share of texels to keep solid
};

Coverage coverage_of(const std::uint8_t* pixels, std::uint64_t total) {
    std::uint64_t opaque = 0;
    std::uint64_t clear = 0;
    std::uint64_t half = 0;
    for (std::uint64_t i = 0; i < total; ++i) {
        const std::uint8_t a = pixels[i * 4 + 3];
        opaque += a == 255 ? 1 : 0;
        clear += a == 0 ? 1 : 0;
        half += a >= 128 ? 1 : 0;
    }
    const std::uint64_t partial = total - opaque - clear;
    const bool two_level = partial == 0;
    Coverage c;
    c.mostly_two_level = partial * 4 < total && !two_level && clear > 0;
    c.on = (two_level && clear > 0) || c.mostly_two_level;
    c.target = two_level ? static_cast<double>(opaque) / static_cast<double>(total)
                         : static_cast<double>(half) / static_cast<double>(total);
    return c;
}

// A level that halves both sides exactly: each texel is the box of the four
// under it. The same values as the general filter below, with the
// alpha-weighted mean rounded in whole numbers: (2 sum + weight) / (2 weight)
// is the floor of sum / weight + 0.5 exactly, and a weight of at most 1,020
// keeps the double division of the general filter just as exact, so both
// give the same byte. Equal alphas cancel: (sum + 2) / 4.
void filter_halves(const std::uint8_t* src, std::uint32_t w, MipLevel& out, std::vector<float>& exact) {
    const std::uint32_t W = out.width;
    const std::uint32_t H = out.height;
    const std::size_t pitch = std::size_t{w} * 4;
    for (std::uint32_t Y = 0; Y < H; ++Y) {
        const std::uint8_t* top = src + std::size_t{2 * Y} * pitch;
        const std::uint8_t* bottom = top + pitch;
        std::uint8_t* q = out.pixels.data() + std::size_t{Y} * W * 4;
        float* exact_row = exact.data() + std::size_t{Y} * W;
        for (std::uint32_t X = 0; X < W; ++X, top += 8, bottom += 8, q += 4) {
            const std::uint32_t a0 = top[3], a1 = top[7], a2 = bottom[3], a3 = bottom[7];
            const std::uint32_t sum_a = a0 + a1 + a2 + a3;
            // Four equal alphas weigh the colours alike, which is the plain
            // average (a wholly clear box keeps it too).
            const bool alike = a0 == a1 && a1 == a2 && a2 == a3;
            for (int c = 0; c < 3; ++c) {
                std::uint32_t value = 0;
                if (alike) {
                    value = (top[c] + top[4 + c] + bottom[c] + bottom[4 + c] + 2) / 4;
                } else {
                    const std::uint32_t sum_ac =
                        a0 * top[c] + a1 * top[4 + c] + a2 * bottom[c] + a3 * bottom[4 + c];
                    value = (2 * sum_ac + sum_a) / (2 * sum_a);
                }
                q[c] = static_cast<std::uint8_t>(value);
            }
            const float a = static_cast<float>(sum_a) / 4.0f;
            exact_row[X] = a;
            q[3] = static_cast<std::uint8_t>(a + 0.5f);
        }
    }
}

// One alpha-weighted box-filtered level from `src` (w x h) into `out`, with
// each texel's unrounded alpha in `exact`; `columns` is room for the
// columns' box bounds.
void filter_level(const std::uint8_t* src, std::uint32_t w, std::uint32_t h, MipLevel& out,
                  std::vector<float>& exact, std::vector<std::uint64_t>& columns) {
    const std::uint32_t W = out.width;
    const std::uint32_t H = out.height;
    if (w == 2 * W && h == 2 * H) {
        filter_halves(src, w, out, exact);
        return;
    }
    // Each column's box is the same on every row: its bounds are worked out
    // once a level, not with two divisions a texel.
    columns.resize(std::size_t{W} + 1);
    for (std::uint32_t X = 0; X <= W; ++X) columns[X] = std::uint64_t{X} * w / W;
    for (std::uint32_t Y = 0; Y < H; ++Y) {
        const std::uint64_t y0 = std::uint64_t{Y} * h / H;
        const std::uint64_t y1 = std::max<std::uint64_t>(std::uint64_t{Y + 1} * h / H, y0 + 1);
        for (std::uint32_t X = 0; X < W; ++X) {
            const std::uint64_t x0 = columns[X];
            const std::uint64_t x1 = std::max<std::uint64_t>(columns[X + 1], x0 + 1);
            std::uint64_t sum_a = 0;
            std::uint64_t sum_c[3] = {0, 0, 0};
            std::uint64_t sum_ac[3] = {0, 0, 0};
            for (std::uint64_t y = y0; y < y1; ++y) {
                const std::uint8_t* row = src + y * w * 4;
                for (std::uint64_t x = x0; x < x1; ++x) {
                    const std::uint8_t* p = row + x * 4;
                    const std::uint64_t a = p[3];
                    sum_a += a;
                    for (int c = 0; c < 3; ++c) {
                        sum_c[c] += p[c];
                        sum_ac[c] += a * p[c];
                    }
                }
            }
            const std::uint64_t n = (y1 - y0) * (x1 - x0);
            std::uint8_t* q = out.pixels.data() + (std::uint64_t{Y} * W + X) * 4;
            for (int c = 0; c < 3; ++c) {
                // Weighted by alpha, so clear texels lend no colour; a wholly
                // clear box keeps its plain average.
                const double value = sum_a > 0
                                         ? static_cast<double>(sum_ac[c]) / static_cast<double>(sum_a) + 0.5
                                         : static_cast<double>(sum_c[c]) / static_cast<double>(n) + 0.5;
                q[c] = static_cast<std::uint8_t>(
                    std::clamp(static_cast<std::int64_t>(value), std::int64_t{0}, std::int64_t{255}));
            }
            const float a = static_cast<float>(sum_a) / static_cast<float>(n);
            exact[std::uint64_t{Y} * W + X] = a;
            q[3] = static_cast<std::uint8_t>(a + 0.5f);
        }
    }
}

// Keeps the texture's share of solid texels: the texels with the most
// coverage become opaque, the rest clear (or, for a mostly two-level texture,
// a soft edge of at most 127).
void apply_coverage(const Coverage& coverage, const std::vector<float>& exact, MipLevel& level,
                    std::vector<std::uint32_t>& order) {
    const std::size_t count = exact.size();
    std::size_t covered = 0;
    for (float a : exact) covered += a > 0.0f ? 1 : 0;
    const double wanted = static_cast<double>(count) * coverage.target + 0.5;
    const std::size_t keep = std::min(covered, static_cast<std::size_t>(wanted));

    order.resize(count);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&exact](std::uint32_t l, std::uint32_t r) { return exact[l] > exact[r]; });

    const float v = keep == 0 ? 255.0f : exact[order[keep - 1]];
    const float k = v > 0.0f ? 128.0f / v : 1.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t at = order[i];
        std::uint8_t alpha = 255;
        if (i >= keep) {
            alpha = 0;
            if (coverage.mostly_two_level) {
                const float c = std::clamp((exact[at] * k - 128.0f) * 4.0f + 255.0f, 0.0f, 127.0f);
                alpha = static_cast<std::uint8_t>(c + 0.5f);
            }
        }
        level.pixels[std::size_t{at} * 4 + 3] = alpha;
    }
}

}  // namespace

std::uint32_t mip_level_count(std::uint32_t width, std::uint32_t height) {
    std::uint32_t levels = 1;
    if (width < 2 && height < 2) return levels;
    for (;;) {
        ++levels;
        if (width <= 3 && height <= 3) break;
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
    }
    return levels;
}

std::vector<MipLevel> build_mip_chain(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels) {
    std::vector<MipLevel> chain;
    if (pixels == nullptr || width == 0 || height == 0) return chain;
    const std::uint64_t total = std::uint64_t{width} * height;
    // Pixels of a size whose bytes cannot be counted cannot be in memory.
    if (total > std::numeric_limits<std::size_t>::max() / 4) return chain;

    const Coverage coverage = coverage_of(pixels, total);
    std::vector<float> exact;
    std::vector<std::uint32_t> order;
    std::vector<std::uint64_t> columns;
    chain.reserve(mip_level_count(width, height) - 1);
    const std::uint8_t* src = pixels;
    std::uint32_t w = width;
    std::uint32_t h = height;
    while (w >= 2 || h >= 2) {
        MipLevel level;
        level.width = std::max(w / 2, 1u);
        level.height = std::max(h / 2, 1u);
        const std::size_t count = std::size_t{level.width} * level.height;
        level.pixels.resize(count * 4);
        exact.resize(count);
        filter_level(src, w, h, level, exact, columns);
        if (coverage.on) apply_coverage(coverage, exact, level, order);
        chain.push_back(std::move(level));
        src = chain.back().pixels.data();
        w = chain.back().width;
        h = chain.back().height;
    }
    return chain;
}

LevelLayout level_layout(std::uint32_t width, std::uint32_t height, std::uint32_t levels, bool d3d12) {
    LevelLayout layout;
    layout.padded = d3d12;
    std::uint64_t offset = 0;
    for (std::uint32_t j = 0; j < levels; ++j) {
        LevelPlace place;
        place.width = width;
        place.height = height;
        place.pitch = std::uint64_t{width} * 4;
        if (d3d12) place.pitch = round_up(place.pitch, 256);
        place.block = checked_mul(place.pitch, height);
        if (place.block == kNoFit || offset > kNoFit - 512 - place.block) {
            // No real texture is this large; say so by a total nothing can hold.
            return LevelLayout{{}, kNoFit, d3d12};
        }
        if (d3d12) place.block = round_up(place.block, 512);
        place.offset = offset;
        offset += place.block;
        layout.levels.push_back(place);
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
    }
    layout.total = offset;
    return layout;
}

}  // namespace sdlfe
