// The 16-bit pixel format, the current surfaces, the alpha map and the display
// colour.

#include "draxel/qvideo/surface16.h"

#include "draxel/qvideo/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Puts the shared state back after each test, so the next one starts from 5-6-5 with no surface
// and no alpha map. The channel masks need no restoring, since set_pixel_format doesn't touch
// them.
class PixelFormatTest : public ::testing::Test {
protected:
    void TearDown() override {
        qvid::set_pixel_format(5, 6, 5);
        qvid::set_surface16(nullptr, 0, 0, 0);
        qvid::alpha_map() = qvid::AlphaMap{};
        qvid::set_display_colour(0);
    }
};

TEST_F(PixelFormatTest, StartsAsFiveSixFive) {
    const qvid::PixelFormat f = qvid::pixel_format_record();
    // Red and green shift up and blue shifts down: 0xF8 << 8 = 0xF800, 0xFC << 3 = 0x07E0 and 0xF8
    // >> 3 = 0x001F. The component masks drop the low bits that would otherwise spill into the
    // neighbouring field.
    EXPECT_EQ(f.red_shift, 8);
    EXPECT_EQ(f.green_shift, 3);
    EXPECT_EQ(f.blue_shift, 3);
    EXPECT_EQ(f.red_mask, 0xF8u);
    EXPECT_EQ(f.green_mask, 0xFCu);
    EXPECT_EQ(f.blue_mask, 0xF8u);
    const qvid::ChannelMasks m = qvid::pixel_format();
    EXPECT_EQ(m.red, 0xF800);
    EXPECT_EQ(m.green, 0x07E0);
    EXPECT_EQ(m.blue, 0x001F);
}

TEST_F(PixelFormatTest, FiveFiveFiveDerivesItsShiftsAndMasksAndLeavesTheChannelMasks) {
    qvid::set_pixel_format(5, 5, 5);
    const qvid::PixelFormat f = qvid::pixel_format_record();
    // With one green bit fewer, red and green both move down by one: 0xF8 << 7 = 0x7C00 and 0xF8
    // << 2 = 0x03E0.
    EXPECT_EQ(f.red_shift, 7);
    EXPECT_EQ(f.green_shift, 2);
    EXPECT_EQ(f.blue_shift, 3);
    EXPECT_EQ(f.red_mask, 0xF8u);
    EXPECT_EQ(f.green_mask, 0xF8u);
    EXPECT_EQ(f.blue_mask, 0xF8u);
    // The channel masks are a record of their own and keep the 5-6-5 green. Code that changes the
    // format can't count on them following.
    EXPECT_EQ(qvid::pixel_format().green, 0x07E0);
}

TEST_F(PixelFormatTest, PacksByTheCurrentFormat) {
    struct Case {
        int green_bits;
        std::uint32_t r, g, b;
        std::uint16_t packed;
    };
    const Case cases[] = {
        {6, 255, 255, 255, 0xFFFF},
        {5, 255, 255, 255, 0x7FFF},
        {6, 0, 0, 0, 0},
        {6, 7, 3, 7, 0},  // every component below its top bits
        {6, 128, 0, 0, 0x8000},
        {6, 0, 255, 0, 0x07E0},
        {6, 0, 0, 255, 0x001F},
        {5, 0, 255, 0, 0x03E0},
        {5, 255, 0, 0, 0x7C00},
        {6, 0x1FF, 0x100, 0x2FF, 0xF81F},  // only the low byte of each counts
    };
    for (const Case& c : cases) {
        // Each case sets its own format, so the order of the rows doesn't matter. In the last row
        // 0x1FF, 0x100 and 0x2FF count as 0xFF, 0 and 0xFF, which gives 0xF800 | 0x001F.
        qvid::set_pixel_format(5, c.green_bits, 5);
        EXPECT_EQ(qvid::pack_rgb16(c.r, c.g, c.b), c.packed) << c.r << " " << c.g << " " << c.b;
    }
}

TEST_F(PixelFormatTest, WidthsBeyondAByteAreClamped) {
    // Widths are held within 1 to 8: 0 and -3 become 1, and 12 becomes 8. Blue then shifts down by
    // 8 - 1 = 7.
    qvid::set_pixel_format(0, 12, -3);
    const qvid::PixelFormat f = qvid::pixel_format_record();
    EXPECT_EQ(f.red_bits, 1);
    EXPECT_EQ(f.green_bits, 8);
    EXPECT_EQ(f.blue_bits, 1);
    EXPECT_EQ(f.blue_shift, 7);
    // Packing stays defined.
    EXPECT_EQ(qvid::pack_rgb16(255, 255, 255), 0x3FF);
}

TEST_F(PixelFormatTest, SetSurfaceMakesBothSurfacesCurrentWithThePitchInPixels) {
    std::vector<std::uint16_t> pixels(641 * 2);
    // The odd pitch shows the rounding: 1281 bytes are kept as given in surface16, while the
    // effect surface gets 1281 / 2 = 640 whole pixels.
    EXPECT_EQ(qvid::set_surface16(pixels.data(), 640, 2, 1281), 640);
    EXPECT_EQ(qvid::surface16().pixels, pixels.data());
    EXPECT_EQ(qvid::surface16().width, 640);
    EXPECT_EQ(qvid::surface16().height, 2);
    EXPECT_EQ(qvid::surface16().pitch, 1281);
    EXPECT_EQ(qvid::effect_surface().pixels, pixels.data());
    EXPECT_EQ(qvid::effect_surface().pitch_pixels, 640);
}

TEST_F(PixelFormatTest, SetSurfacePointsThePolygonFillAtTheWholeSurface) {
    std::vector<std::uint16_t> pixels(8 * 4);
    qvid::set_surface16(pixels.data(), 8, 4, 16);
    const qvid::RasterState& r = qvid::raster_state();
    EXPECT_EQ(r.pixels, reinterpret_cast<std::uint8_t*>(pixels.data()));
    // The raster state addresses bytes, so its pitch stays 16 where the effect surface would have
    // 8.
    EXPECT_EQ(r.pitch, 16);
    EXPECT_EQ(r.bytes_per_pixel, 2);
    EXPECT_EQ(r.clip.x1, 8);
    EXPECT_EQ(r.clip.y1, 4);
    EXPECT_EQ(r.clip_width, 8);
    EXPECT_EQ(r.clip_height, 4);
}

// Half is added, the sum truncated and the low byte kept: 259.6 becomes 260 = 0x104, whose low
// byte 4 gives 4 << 3 = 0x0020. A NaN or an infinity has no defined conversion to an integer in
// C++, so those must be settled before any cast.
TEST_F(PixelFormatTest, FloatComponentsOutsideAByteKeepOnlyTheirLowByte) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float r, g, b;
        std::uint16_t packed;
    };
    const Case cases[] = {
        {-0.4f, 0, 0, 0},         // truncate(0.1)
        {256.0f, 0, 0, 0},        // 256: only the low byte counts
        {0, 259.6f, 0, 0x0020},   // 260: 4, the lowest green bit
        {nan, 255, inf, 0x07E0},  // no number at all packs as 0
        {3e9f, 0, -3e9f, 0},
    };
    for (const Case& c : cases) {
        const float colour[3] = {c.r, c.g, c.b};
        EXPECT_EQ(qvid::pack_rgb16_float(colour), c.packed) << c.r << " " << c.g << " " << c.b;
    }
}

TEST_F(PixelFormatTest, AlphaClearZeroesTheCoverageOfThatPixelOnly) {
    std::vector<std::uint16_t> pixels(8 * 3);
    qvid::set_surface16(pixels.data(), 6, 3, 16);  // rows of 8 pixels
    // Without a map nothing happens (and nothing is read).
    qvid::alpha_clear(pixels.data() + 3);

    std::vector<std::uint8_t> coverage(8 * 3, 200);
    qvid::alpha_map().coverage = coverage.data();
    qvid::alpha_map().size = coverage.size();
    // The map is indexed by the pixel's distance from the surface start, so its rows are as long
    // as the pitch, not the width: 2 x 8 + 5 = 21. Counting by the width of 6 would have cleared
    // 17.
    qvid::alpha_clear(pixels.data() + 8 * 2 + 5);
    for (std::size_t i = 0; i < coverage.size(); ++i) EXPECT_EQ(coverage[i], i == 21 ? 0 : 200) << i;

    // Addresses before the surface or past the map are ignored.
    qvid::alpha_clear(pixels.data() + coverage.size());
    qvid::alpha_clear(nullptr);
    std::uint16_t elsewhere = 0;
    qvid::alpha_clear(&elsewhere);
    EXPECT_EQ(std::count(coverage.begin(), coverage.end(), 0), 1);
}

}  // namespace

// Shows the rounding at the half: 127.5 + 0.5 truncates to 128, while 127.4 + 0.5 = 127.9 stays at
// 127, which loses its low three bits and packs as 0x78 << 8 = 0x7800.
TEST_F(PixelFormatTest, FloatColoursRoundHalfUpBeforePacking) {
    struct Case {
        float rgb[3];
        std::uint16_t pixel;
    };
    const Case cases[] = {
        {{127.5f, 0, 0}, 0x8000},                           // 128
        {{127.4f, 0, 0}, 0x7800},                           // 127
        {{0, 255.0f, 0}, 0x07E0},  {{0, 0, 7.5f}, 0x0001},  // 8 >> 3
        {{255, 255, 255}, 0xFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(qvid::pack_rgb16_float(c.rgb), c.pixel);
    qvid::set_display_colour(0x1234);
    EXPECT_EQ(qvid::display_colour(), 0x1234u);
    qvid::set_display_colour(0);
}
