// Movie frames framed on wide screens, and the three blurs with their edge
// ranges.

#include "draxel/qvideo/movie_draw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "draxel/qvideo/surface16.h"

namespace {

// An image whose every pixel holds its row (by_row) or its column.
std::vector<std::uint16_t> ramp(std::int32_t w, std::int32_t h, bool by_row) {
    std::vector<std::uint16_t> p(static_cast<std::size_t>(w * h));
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) p[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint16_t>(by_row ? y : x);
    return p;
}

// Neither black (0) nor a ramp value used here (639 at most), so it shows which screen pixels were
// never written.
constexpr std::uint16_t kUntouched = 0xBEEF;

// Runs one draw in the constructor and keeps the screen and the result for the checks. bt and bb
// are the first and last rows of the band, both inclusive; -1 for both means no band.
struct Drawn {
    std::vector<std::uint16_t> screen;
    std::int32_t w, h;
    bool ok;
    Drawn(std::int32_t sw, std::int32_t sh, const std::vector<std::uint16_t>& pixels, std::int32_t iw, std::int32_t ih,
          std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, std::int32_t bt, std::int32_t bb)
        : screen(static_cast<std::size_t>(sw * sh), kUntouched), w(sw), h(sh) {
        qvid::FrameImage image{iw, ih, iw, pixels.data(), nullptr, nullptr};
        ok = qvid::draw_frame16(image, qvid::Screen16{screen.data(), sw, sh}, l, t, r, b, bt, bb);
    }
    std::uint16_t at(std::int32_t x, std::int32_t y) const { return screen[static_cast<std::size_t>(y * w + x)]; }
};

TEST(MovieFrame, ABandIsWidenedToTheFullWidthOfAWideScreen) {
    const auto rows = ramp(640, 480, true);
    // The band has 400 - 79 + 1 = 322 rows. The width scales by 1920 / 640 = 3, so the band
    // becomes 966 rows high, and (1080 - 966) / 2 = 57 rows stay black above and below.
    const Drawn d(1920, 1080, rows, 640, 480, 0, 0, 1920, 1080, 79, 400);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.at(960, 56), 0) << "black above";
    EXPECT_EQ(d.at(0, 57), 79) << "966 rows from row 57, starting at the band's top";
    EXPECT_EQ(d.at(1919, 1022), 400) << "down to the band's bottom";
    EXPECT_EQ(d.at(960, 1023), 0) << "black below";
    const auto cols = ramp(640, 480, false);
    const Drawn c(1920, 1080, cols, 640, 480, 0, 0, 1920, 1080, 79, 400);
    EXPECT_EQ(c.at(0, 500), 0);
    EXPECT_EQ(c.at(1919, 500), 639) << "over the full width";
}

TEST(MovieFrame, WithoutABandTheFrameIsPillarBoxedAtFourToThree) {
    const auto cols = ramp(640, 480, false);
    struct Case {
        std::int32_t band_top, band_bottom;
    };
    // None of these is a usable band: none given, a bottom of 480 when the last row is 479, and a
    // bottom above the top. Each falls back to the whole frame, 1080 * 4 / 3 = 1440 wide with 240
    // black columns on either side.
    for (const Case c : {Case{-1, -1}, Case{79, 480}, Case{400, 79}}) {
        const Drawn d(1920, 1080, cols, 640, 480, 0, 0, 1920, 1080, c.band_top, c.band_bottom);
        EXPECT_EQ(d.at(239, 0), 0) << "black at the sides " << c.band_bottom;
        EXPECT_EQ(d.at(240, 0), 0u) << "1440 wide from column 240";
        EXPECT_EQ(d.at(1679, 1079), 639);
        EXPECT_EQ(d.at(1680, 540), 0);
    }
}

TEST(MovieFrame, ATallBandIsDrawnScreenHighAndCentred) {
    const auto cols = ramp(640, 480, false);
    // The scale of 3 is given up for the one that fits the height, 1080 / 400 = 2.7, and (1920 -
    // 1728) / 2 = 96 columns stay black on each side.
    const Drawn d(1920, 1080, cols, 640, 480, 0, 0, 1920, 1080, 10, 409);  // 400 rows: 1200 would not fit
    EXPECT_EQ(d.at(95, 0), 0);
    EXPECT_EQ(d.at(96, 0), 0u) << "640 x 1080 / 400 = 1728 wide from column 96";
    EXPECT_EQ(d.at(96 + 1727, 1079), 639);
    EXPECT_EQ(d.at(96 + 1728, 0), 0);
}

TEST(MovieFrame, NoFramingOnNarrowScreensOrSmallRectangles) {
    const auto rows = ramp(64, 48, true);
    const Drawn narrow(800, 600, rows, 64, 48, 0, 0, 800, 600, 10, 20);
    EXPECT_EQ(narrow.at(0, 0), 0) << "stretched over the whole 4:3 screen, band unused";
    EXPECT_EQ(narrow.at(799, 599), 47);
    // Right and bottom are exclusive: 100 to 164 is 64 columns, so the image lands one to one and
    // column 164 keeps its fill value.
    const Drawn small(1920, 1080, rows, 64, 48, 100, 100, 164, 148, 10, 20);
    EXPECT_EQ(small.at(0, 0), kUntouched) << "not cleared";
    EXPECT_EQ(small.at(100, 100), 0);
    EXPECT_EQ(small.at(163, 147), 47);
    EXPECT_EQ(small.at(164, 147), kUntouched);
    const Drawn off(100, 100, rows, 64, 48, 200, 200, 300, 300, -1, -1);
    EXPECT_FALSE(off.ok);
    const Drawn clipped(100, 100, rows, 64, 48, -50, 50, 50, 98, -1, -1);
    EXPECT_EQ(clipped.at(0, 50), 0);
    EXPECT_EQ(clipped.at(50, 50), kUntouched);
}

TEST(MovieFrame, PalettedImagesDrawThroughTheirPalette) {
    const std::uint8_t indices[4] = {0, 1, 2, 3};
    const std::uint16_t palette[256] = {0x1111, 0x2222, 0x3333, 0x4444};
    std::vector<std::uint16_t> screen(4, 0);
    // With the pixels pointer null, the indices are looked up in the palette, one to one on this 2
    // x 2 target.
    const qvid::FrameImage image{2, 2, 2, nullptr, indices, palette};
    ASSERT_TRUE(qvid::draw_frame16(image, qvid::Screen16{screen.data(), 2, 2}, 0, 0, 2, 2, -1, -1));
    EXPECT_EQ(screen, (std::vector<std::uint16_t>{0x1111, 0x2222, 0x3333, 0x4444}));
}

// A 5 x 5 surface with one pixel of 28 in every channel at (2, 2).
struct Blurred {
    std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(25, 0);
    Blurred() {
        // Index 12 is row 2 * 5 + column 2. 28 is divisible by 4, so a half (14) and a quarter (7)
        // are exact in one pass.
        pixels[12] = pixel(28);
        // The pitch is in bytes, 5 pixels of 2 bytes, where the 16-bit FrameImage above counts
        // pixels.
        qvid::set_surface16(pixels.data(), 5, 5, 10);
    }
    // The surface is global state and would otherwise keep pointing at the pixels after the vector
    // is freed.
    ~Blurred() { qvid::set_surface16(nullptr, 0, 0, 0); }
    // Green has 6 bits against 5 for red and blue, so doubling v gives all three about the same
    // relative strength.
    static std::uint16_t pixel(std::uint16_t v) { return rgb(v, static_cast<std::uint16_t>(2 * v), v); }
    static std::uint16_t rgb(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
        return static_cast<std::uint16_t>((r << 11) | (g << 5) | b);
    }
    std::uint16_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * 5 + x)]; }
};

TEST(MovieBlur, HorizontalAndVerticalSpreadAQuarterToEachNeighbour) {
    {
        Blurred b;
        qvid::blur_horizontal(nullptr);
        EXPECT_EQ(b.at(2, 2), Blurred::pixel(14));
        EXPECT_EQ(b.at(1, 2), Blurred::pixel(7));
        EXPECT_EQ(b.at(3, 2), Blurred::pixel(7));
        EXPECT_EQ(b.at(2, 1), 0);
    }
    {
        Blurred b;
        qvid::blur_vertical(nullptr);
        EXPECT_EQ(b.at(2, 2), Blurred::pixel(14));
        EXPECT_EQ(b.at(2, 1), Blurred::pixel(7));
        EXPECT_EQ(b.at(1, 2), 0);
    }
    {
        Blurred b;
        // The weights of the two passes multiply: centre 28 / 2 / 2 = 7; side 28 / 2 / 4 = 3.5,
        // cut to 3, while green 56 / 8 = 7 stays exact; corner 28 / 16 = 1.75, cut to 1.
        qvid::blur_both(nullptr);
        EXPECT_EQ(b.at(2, 2), Blurred::pixel(7));
        EXPECT_EQ(b.at(1, 2), Blurred::rgb(3, 7, 3)) << "each channel rounds down on its own";
        EXPECT_EQ(b.at(2, 1), Blurred::rgb(3, 7, 3));
        EXPECT_EQ(b.at(1, 1), Blurred::rgb(1, 3, 1));
    }
}

TEST(MovieBlur, EdgeRanges) {
    struct Case {
        void (*blur)(const qvid::BlurRect*);
        qvid::BlurRect area;
        bool changes;
        const char* what;
    };
    // Ranges are left, top, right, bottom. Each single blur takes the far edge along its own
    // direction as exclusive and the other as inclusive, so bottom equal to top still blurs that
    // row horizontally but leaves nothing for the vertical blur.
    const Case cases[] = {
        {qvid::blur_horizontal, {2, 0, 2, 4}, false, "horizontal, right equals left"},
        {qvid::blur_vertical, {0, 2, 4, 2}, false, "vertical, bottom equals top"},
        {qvid::blur_horizontal, {0, 2, 3, 2}, true, "horizontal: the bottom row is inclusive"},
        {qvid::blur_horizontal, {0, 0, 2, 4}, false, "horizontal: the right column is exclusive"},
        {qvid::blur_vertical, {2, 0, 2, 3}, true, "vertical: the right column is inclusive"},
        {qvid::blur_vertical, {0, 0, 4, 2}, false, "vertical: the bottom row is exclusive"},
        {qvid::blur_both, {2, 1, 2, 4}, true, "both: a one-column range gets the vertical pass only"},
        {qvid::blur_both, {0, 3, 4, 4}, true, "both: the row just above the range gets the horizontal pass"},
        {qvid::blur_both, {0, 4, 4, 4}, false, "both: no rows between top and bottom"},
        {qvid::blur_both, {1, 1, 3, 4}, true, "both"},
    };
    for (const Case& c : cases) {
        // A fresh surface for each case, since the blurs work in place.
        Blurred b;
        c.blur(&c.area);
        EXPECT_EQ(b.at(2, 2) != Blurred::pixel(28), c.changes) << c.what;
    }
}

}  // namespace
