// The CPU side of textures: level counts, the alpha-weighted box filter with
// its coverage rule, and the staging layout of a texture's levels.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sdlfe/render/mip_chain.h"

namespace {

using sdlfe::build_mip_chain;
using sdlfe::level_layout;
using sdlfe::mip_level_count;
using sdlfe::MipLevel;

struct Texel {
    std::uint8_t r, g, b, a;
};

std::vector<std::uint8_t> pixels_of(const std::vector<Texel>& texels) {
    std::vector<std::uint8_t> out;
    for (const Texel& t : texels) {
        out.insert(out.end(), {t.r, t.g, t.b, t.a});
    }
    return out;
}

// Texels of one colour with the alphas given row by row.
std::vector<std::uint8_t> alphas(const std::vector<int>& a, Texel colour = {200, 100, 50, 0}) {
    std::vector<Texel> t;
    for (int v : a) t.push_back({colour.r, colour.g, colour.b, static_cast<std::uint8_t>(v)});
    return pixels_of(t);
}

std::vector<int> alpha_plane(const MipLevel& level) {
    std::vector<int> out;
    for (std::size_t i = 3; i < level.pixels.size(); i += 4) out.push_back(level.pixels[i]);
    return out;
}

TEST(MipChain, LevelCountsAndChainSizes) {
    struct Case {
        std::uint32_t w, h, levels;
    };
    const Case cases[] = {
        {256, 256, 9},  {5, 3, 3},   {3, 3, 2}, {1, 1, 1},      {4, 1, 3},      {1, 4, 3},  {2, 1, 2},
        {1, 2, 2},      {2, 2, 2},   {7, 7, 3}, {8, 8, 4},      {17, 1, 5},     {1, 17, 5}, {1000, 1, 10},
        {640, 480, 10}, {63, 64, 7}, {0, 0, 1}, {65535, 1, 16}, {65536, 1, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(mip_level_count(c.w, c.h), c.levels);
        if (c.w == 0 || std::uint64_t{c.w} * c.h > 100000) continue;
        const std::vector<std::uint8_t> px(std::size_t{c.w} * c.h * 4, 255);
        const std::vector<MipLevel> chain = build_mip_chain(c.w, c.h, px.data());
        ASSERT_EQ(chain.size() + 1, c.levels);
        std::uint32_t w = c.w, h = c.h;
        for (const MipLevel& level : chain) {
            w = w / 2 > 0 ? w / 2 : 1;
            h = h / 2 > 0 ? h / 2 : 1;
            EXPECT_EQ(level.width, w);
            EXPECT_EQ(level.height, h);
            EXPECT_EQ(level.pixels.size(), std::size_t{w} * h * 4);
        }
        EXPECT_EQ(chain.empty() ? 1u : chain.back().width * chain.back().height, 1u);
    }
}

TEST(MipChain, FourByOneHalvesToTwoThenOne) {
    const auto px = alphas({255, 255, 255, 255});
    const auto chain = build_mip_chain(4, 1, px.data());
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].width, 2u);
    EXPECT_EQ(chain[0].height, 1u);
    EXPECT_EQ(chain[1].width, 1u);
    EXPECT_EQ(chain[1].height, 1u);
}

TEST(MipChain, NothingToBuild) {
    const std::uint8_t one[4] = {1, 2, 3, 4};
    EXPECT_TRUE(build_mip_chain(4, 4, nullptr).empty());
    EXPECT_TRUE(build_mip_chain(0, 4, one).empty());
    EXPECT_TRUE(build_mip_chain(4, 0, one).empty());
    EXPECT_TRUE(build_mip_chain(1, 1, one).empty());
    // A size whose bytes cannot be counted is refused before any pixel is read.
    EXPECT_TRUE(build_mip_chain(0xFFFFFFFFu, 0xFFFFFFFFu, one).empty());
}

// Cut-out textures (every alpha 0 or 255) keep their share of solid texels.
TEST(MipChain, CutOutKeepsItsCoverage) {
    struct Case {
        const char* name;
        std::vector<int> level0;  // 4 x 4 alphas, row by row
        std::vector<int> level1;  // 2 x 2
        int level2;               // 1 x 1
    };
    const std::vector<Case> cases = {
        // Boxes hold 3, 2, 2 and 1 opaque texels: the two highest averages
        // stay, ties broken in row-major order (top right before bottom left).
        {"uneven",
         {255, 255, 255, 0,  //
          255, 0, 255, 0,    //
          255, 0, 255, 0,    //
          255, 0, 0, 0},
         {255, 255, 0, 0},
         255},
        // Every box averages the same: the first two in row-major order.
        {"all tied",
         {255, 0, 255, 0,  //
          0, 255, 0, 255,  //
          255, 0, 255, 0,  //
          0, 255, 0, 255},
         {255, 255, 0, 0},
         255},
        // The opaque half sits at the bottom.
        {"bottom half",
         {0, 0, 0, 0,          //
          0, 0, 0, 0,          //
          255, 255, 255, 255,  //
          255, 255, 255, 255},
         {0, 0, 255, 255},
         255},
        // 3 of 16 opaque: keep = (4 x 3 / 16 + 0.5) cut = 1 at the 2 x 2 level
        // (the first of three tied boxes), and (3 / 16 + 0.5) cut = 0 at 1 x 1.
        {"sparse",
         {0, 0, 0, 0,      //
          0, 255, 0, 255,  //
          0, 0, 0, 0,      //
          0, 0, 255, 0},
         {255, 0, 0, 0},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto px = alphas(c.level0);
        const auto chain = build_mip_chain(4, 4, px.data());
        ASSERT_EQ(chain.size(), 2u);
        EXPECT_EQ(alpha_plane(chain[0]), c.level1);
        EXPECT_EQ(alpha_plane(chain[1]), std::vector<int>{c.level2});
    }
}

TEST(MipChain, WithoutAClearTexelNoCoverageStep) {
    struct Case {
        const char* name;
        std::uint32_t w, h;
        std::vector<int> level0;
        std::vector<int> level1;
    };
    const std::vector<Case> cases = {
        // One texel of alpha 1 instead of 0: plain rounded averages.
        {"nearly cut-out", 2, 2, {255, 255, 255, 1}, {192}},
        {"soft", 4, 2, {10, 20, 30, 40, 50, 60, 70, 80}, {35, 55}},
        // All opaque: two-level, but nothing clear, so no coverage either.
        {"opaque", 2, 2, {255, 255, 255, 255}, {255}},
        // Mostly partial (not "mostly two-level"), even with clear texels.
        {"mostly partial", 2, 2, {0, 100, 100, 200}, {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto px = alphas(c.level0);
        const auto chain = build_mip_chain(c.w, c.h, px.data());
        ASSERT_FALSE(chain.empty());
        EXPECT_EQ(alpha_plane(chain[0]), c.level1);
    }
    // The same texture as the first with a truly clear texel is a cut-out:
    // keep = (0.75 + 0.5) cut = 1, so the one texel is solid.
    const auto px = alphas({255, 255, 255, 0});
    EXPECT_EQ(alpha_plane(build_mip_chain(2, 2, px.data())[0]), std::vector<int>{255});
}

TEST(MipChain, ColoursAreWeightedByAlpha) {
    struct Case {
        const char* name;
        std::vector<Texel> level0;  // 2 x 2
        Texel level1;
    };
    const std::vector<Case> cases = {
        // Clear texels lend no colour: pure red, not dark red.
        {"one opaque red", {{255, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {255, 0, 0, 0}},
        // A wholly clear box keeps the plain average (25.25, 35, 45.5 rounded).
        {"all clear", {{10, 20, 30, 0}, {20, 30, 40, 0}, {30, 40, 50, 0}, {41, 50, 62, 0}}, {25, 35, 46, 0}},
        // 255 x 85 / 340 = 63.75; alpha (255 + 85) / 4 = 85.
        {"weighted", {{0, 0, 0, 255}, {255, 255, 255, 85}, {9, 9, 9, 0}, {9, 9, 9, 0}}, {64, 64, 64, 85}},
        // Partial alphas weight by their share: (100 x 50 + 200 x 150) / 400 = 87.5.
        {"two partial", {{100, 0, 0, 50}, {200, 0, 0, 150}, {0, 0, 0, 100}, {0, 0, 0, 100}}, {88, 0, 0, 100}},
        // Equal alphas weigh alike: (1 + 2 + 2 + 2) / 4 = 1.75 and (9 + 9 + 9 + 11) / 4 = 9.5, rounded up.
        {"equal partial", {{1, 9, 0, 77}, {2, 9, 0, 77}, {2, 9, 0, 77}, {2, 11, 0, 77}}, {2, 10, 0, 77}},
        {"equal opaque", {{1, 9, 0, 255}, {2, 9, 0, 255}, {2, 9, 0, 255}, {2, 10, 0, 255}}, {2, 9, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto px = pixels_of(c.level0);
        const auto chain = build_mip_chain(2, 2, px.data());
        ASSERT_EQ(chain.size(), 1u);
        const std::vector<std::uint8_t> want = {c.level1.r, c.level1.g, c.level1.b, c.level1.a};
        EXPECT_EQ(chain[0].pixels, want);
    }
}

TEST(MipChain, OddSizesUseWholeNumberBoxes) {
    // 5 x 1 -> 2 x 1: columns [0, 2) and [2, 5).
    const auto px =
        pixels_of({{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}, {60, 0, 0, 255}, {91, 0, 0, 255}});
    const auto chain = build_mip_chain(5, 1, px.data());
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].pixels, (std::vector<std::uint8_t>{15, 0, 0, 255, 60, 0, 0, 255}));
    // (15 + 60) / 2 = 37.5, rounded up.
    EXPECT_EQ(chain[1].pixels, (std::vector<std::uint8_t>{38, 0, 0, 255}));

    // 3 x 3 -> 1 x 1 averages all nine.
    std::vector<Texel> nine;
    for (int i = 0; i < 9; ++i) nine.push_back({static_cast<std::uint8_t>(i * 10), 0, 0, 255});
    const auto p9 = pixels_of(nine);
    const auto c9 = build_mip_chain(3, 3, p9.data());
    ASSERT_EQ(c9.size(), 1u);
    EXPECT_EQ(c9[0].pixels[0], 40);
}

// Opaque textures of odd sizes, texel for texel: a level's column X covers
// [X w / W, (X + 1) w / W) of the level above and its row Y likewise, each
// channel the rounded mean of its box.
TEST(MipChain, OddSizedLevelsTexelForTexel) {
    struct Case {
        const char* name;
        std::uint32_t w, h;
        std::vector<std::vector<std::uint8_t>> levels;  // r, g, b, a of each texel, row by row
    };
    // 5 x 3, r = 10 x + 50 y, g = x x, b = 10 y y. Level 1 is 2 x 1 of boxes
    // x [0, 2) and [2, 5), y [0, 3): r 55 and 80, g 0.5 and 9.67, b 16.67;
    // level 2 halves that: r 67.5, g (1 + 10) / 2 = 5.5, b 17.
    // 7 x 5, r = 10 x + 20 y, g = (x + y) mod 3 x 100, b = 0. Level 1 is 3 x 2
    // of columns [0, 2), [2, 4), [4, 7) and rows [0, 2), [2, 5): r 15 35 60 /
    // 65 85 110, g 100 75 100 / 100 100 100; level 2 the six averaged: r 61.67,
    // g 95.83.
    const std::vector<Case> cases = {
        {"5x3", 5, 3, {{55, 1, 17, 255, 80, 10, 17, 255}, {68, 6, 17, 255}}},
        {"7x5",
         7,
         5,
         {{15, 100, 0, 255, 35, 75, 0, 255, 60, 100, 0, 255, 65, 100, 0, 255, 85, 100, 0, 255, 110, 100, 0, 255},
          {62, 96, 0, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Texel> texels;
        for (std::uint32_t y = 0; y < c.h; ++y) {
            for (std::uint32_t x = 0; x < c.w; ++x) {
                if (c.w == 5)
                    texels.push_back({static_cast<std::uint8_t>(10 * x + 50 * y), static_cast<std::uint8_t>(x * x),
                                      static_cast<std::uint8_t>(10 * y * y), 255});
                else
                    texels.push_back({static_cast<std::uint8_t>(10 * x + 20 * y),
                                      static_cast<std::uint8_t>((x + y) % 3 * 100), 0, 255});
            }
        }
        const auto px = pixels_of(texels);
        const auto chain = build_mip_chain(c.w, c.h, px.data());
        ASSERT_EQ(chain.size(), c.levels.size());
        for (std::size_t j = 0; j < chain.size(); ++j) EXPECT_EQ(chain[j].pixels, c.levels[j]) << "level " << j + 1;
    }
}

// Mostly two-level textures (a few partial texels at the edges): the solid
// share is kept and the rest fade as a soft edge of at most 127.
TEST(MipChain, MostlyTwoLevelKeepsSoftEdges) {
    // One partial texel (alpha 100) of 16, 8 opaque, 7 clear: target = 8 / 16.
    // Box averages 255, 127.5, 88.75 and 63.75: keep 2, so v = 127.5 and
    // k = 128 / 127.5; 88.75 x k = 89.1, (89.1 - 128) x 4 + 255 = 99.4 -> 99;
    // 63.75 x k = 64, (64 - 128) x 4 + 255 = -1 -> 0.
    const auto px = alphas({255, 255, 255, 0,  //
                            255, 255, 255, 0,  //
                            255, 100, 255, 0,  //
                            0, 0, 0, 0});
    const auto chain = build_mip_chain(4, 4, px.data());
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(alpha_plane(chain[0]), (std::vector<int>{255, 255, 99, 0}));
    EXPECT_EQ(alpha_plane(chain[1]), std::vector<int>{255});

    // 9 opaque of 16: keep 2 (255 and 152.5, so v = 152.5); the box of 127.5
    // comes out at (107 - 128) x 4 + 255 = 171 and is clamped to 127.
    const auto near = alphas({255, 255, 255, 0,  //
                              255, 255, 255, 0,  //
                              255, 255, 255, 0,  //
                              100, 0, 0, 0});
    EXPECT_EQ(alpha_plane(build_mip_chain(4, 4, near.data())[0]), (std::vector<int>{255, 127, 255, 0}));
}

TEST(MipChain, MostlyTwoLevelDiscStaysTwoLevelWithSoftEdges) {
    // A disc with an anti-aliased rim of a few partial texels.
    const std::uint32_t n = 32;
    std::vector<int> a;
    int opaque = 0, partial = 0;
    for (std::uint32_t y = 0; y < n; ++y) {
        for (std::uint32_t x = 0; x < n; ++x) {
            const int dx = static_cast<int>(x) - 15, dy = static_cast<int>(y) - 15;
            const int d2 = dx * dx + dy * dy;
            const int v = d2 < 100 ? 255 : d2 < 112 ? 90 + d2 % 100 : 0;
            opaque += v == 255;
            partial += v != 0 && v != 255;
            a.push_back(v);
        }
    }
    ASSERT_GT(partial, 0);
    ASSERT_LT(partial * 4, static_cast<int>(n * n));
    const auto px = alphas(a);
    const auto chain = build_mip_chain(n, n, px.data());
    ASSERT_EQ(chain.size(), 5u);
    for (const MipLevel& level : chain) {
        SCOPED_TRACE(std::to_string(level.width));
        int solid = 0;
        for (int v : alpha_plane(level)) {
            EXPECT_TRUE(v == 255 || v <= 127) << v;
            solid += v == 255;
        }
        // The share of solid texels follows the share of texels at 128 or more.
        const double target = static_cast<double>(opaque) / (n * n);
        EXPECT_EQ(solid, static_cast<int>(level.width * level.height * target + 0.5));
    }
}

TEST(MipChain, AnySizeIsSafe) {
    // Thin, odd and prime sizes: every level is filled from within its source.
    const std::uint32_t sizes[][2] = {{1, 17}, {17, 1}, {7, 5}, {3, 1000}, {1000, 3}, {13, 11}, {2, 9}};
    for (const auto& s : sizes) {
        std::vector<std::uint8_t> px(std::size_t{s[0]} * s[1] * 4);
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 37 % 256);
        const auto chain = build_mip_chain(s[0], s[1], px.data());
        EXPECT_EQ(chain.size() + 1, mip_level_count(s[0], s[1]));
    }
}

TEST(LevelLayout, Direct3D12PadsRowsAndLevels) {
    const auto layout = level_layout(10, 10, 4, true);
    ASSERT_EQ(layout.levels.size(), 4u);
    EXPECT_TRUE(layout.padded);
    struct Want {
        std::uint32_t w, h;
        std::uint64_t pitch, offset, block;
    };
    const Want want[] = {
        {10, 10, 256, 0, 2560},  // 2,560 is already a multiple of 512
        {5, 5, 256, 2560, 1536},
        {2, 2, 256, 4096, 512},
        {1, 1, 256, 4608, 512},
    };
    for (std::size_t j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(layout.levels[j].width, want[j].w);
        EXPECT_EQ(layout.levels[j].height, want[j].h);
        EXPECT_EQ(layout.levels[j].pitch, want[j].pitch);
        EXPECT_EQ(layout.levels[j].offset, want[j].offset);
        EXPECT_EQ(layout.levels[j].block, want[j].block);
    }
    EXPECT_EQ(layout.total, 5120u);

    // Rows already a multiple of 256 bytes keep their length.
    const auto wide = level_layout(128, 3, 1, true);
    EXPECT_EQ(wide.levels[0].pitch, 512u);
    EXPECT_EQ(wide.levels[0].block, 1536u);
    const auto odd = level_layout(65, 1, 1, true);
    EXPECT_EQ(odd.levels[0].pitch, 512u);
    EXPECT_EQ(odd.total, 512u);
}

TEST(LevelLayout, OtherwisePacked) {
    const auto layout = level_layout(10, 10, 4, false);
    EXPECT_FALSE(layout.padded);
    ASSERT_EQ(layout.levels.size(), 4u);
    const std::uint64_t offsets[] = {0, 400, 500, 516};
    for (std::size_t j = 0; j < 4; ++j) {
        EXPECT_EQ(layout.levels[j].offset, offsets[j]);
        EXPECT_EQ(layout.levels[j].pitch, std::uint64_t{layout.levels[j].width} * 4);
    }
    EXPECT_EQ(layout.total, 520u);
    EXPECT_EQ(level_layout(4, 1, 3, false).total, 28u);
}

TEST(LevelLayout, SizesNoTextureCanHaveGiveATotalNothingHolds) {
    const auto layout = level_layout(0xFFFFFFFFu, 0xFFFFFFFFu, 33, true);
    EXPECT_TRUE(layout.levels.empty());
    EXPECT_EQ(layout.total, ~std::uint64_t{0});
}

}  // namespace
