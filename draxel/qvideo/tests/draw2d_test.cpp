// Drawing into the current surfaces: lines, the picture copy with keys,
// palettes and alpha, the blend, and the ripple.

#include "draxel/qvideo/draw2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qvideo/surface16.h"

namespace {

// A surface of width x height pixels whose rows are `stride` pixels apart,
// filled with `fill`; made current for drawing and effects.
class Canvas {
public:
    Canvas(int width, int height, int stride, std::uint16_t fill = 0)
        : width_(width),
          height_(height),
          stride_(stride),
          pixels_(static_cast<std::size_t>(stride * height), fill) {
        qvid::set_surface16(pixels_.data(), width, height, stride * 2);
    }
    ~Canvas() { qvid::set_surface16(nullptr, 0, 0, 0); }
    std::uint16_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * stride_ + x)]; }
    std::uint16_t& at(int x, int y) { return pixels_[static_cast<std::size_t>(y * stride_ + x)]; }
    int count(std::uint16_t value) const {
        int n = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) n += at(x, y) == value;
        return n;
    }
    std::vector<std::uint16_t>& raw() { return pixels_; }

private:
    int width_, height_, stride_;
    std::vector<std::uint16_t> pixels_;
};

// A picture of 16-bit pixels (or 8-bit indices with a palette), owned by the test.
struct Picture {
    qimg::Image image;
    std::vector<std::uint8_t> pixels, alpha, palette;

    Picture(int width, int height, const std::vector<std::uint16_t>& values) {
        image.width = static_cast<std::int16_t>(width);
        image.height = static_cast<std::int16_t>(height);
        image.pixel_count = width * height;
        image.row_length = width;
        image.flags = qimg::kImage16Bit;
        for (std::uint16_t v : values) {
            pixels.push_back(static_cast<std::uint8_t>(v & 0xff));
            pixels.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        image.pixels = pixels.data();
    }
    void with_alpha(std::vector<std::uint8_t> a) {
        alpha = std::move(a);
        image.alpha = alpha.data();
        image.flags |= qimg::kImageAlpha;
    }
};

TEST(DrawLine, OnePointLineWritesOnePixel) {
    Canvas c(10, 10, 10);
    qvid::draw_line(5, 5, 5, 5, 0x1234);
    EXPECT_EQ(c.count(0x1234), 1);
    EXPECT_EQ(c.at(5, 5), 0x1234);
}

TEST(DrawLine, PointsOutsideTheSurfaceAreSkippedNotWrapped) {
    Canvas c(10, 10, 12, 0);
    qvid::draw_line(-3, 0, 3, 0, 7);
    EXPECT_EQ(c.count(7), 4);
    for (int x = 0; x <= 3; ++x) EXPECT_EQ(c.at(x, 0), 7);
    // Past the right edge nothing lands in the row's padding or the next row.
    qvid::draw_line(8, 2, 14, 2, 9);
    EXPECT_EQ(c.count(9), 2);
    EXPECT_EQ(c.raw()[2 * 12 + 10], 0);
    EXPECT_EQ(c.raw()[3 * 12], 0);
}

TEST(DrawLine, StepsAlongTheLongerAxisWithBothEnds) {
    Canvas c(20, 20, 20);
    qvid::draw_line(0, 0, 9, 3, 1);    // shallow: 10 points
    qvid::draw_line(15, 0, 17, 9, 2);  // steep: 10 points
    EXPECT_EQ(c.count(1), 10);
    EXPECT_EQ(c.count(2), 10);
    EXPECT_EQ(c.at(0, 0), 1);
    EXPECT_EQ(c.at(9, 3), 1);
    EXPECT_EQ(c.at(15, 0), 2);
    EXPECT_EQ(c.at(17, 9), 2);
    // Error starting at half the longer distance (4): the first y step comes after the second point.
    EXPECT_EQ(c.at(1, 0), 1);
    EXPECT_EQ(c.at(2, 1), 1);
    EXPECT_EQ(c.at(2, 0), 0);
}

TEST(DrawLine, NothingWithoutASurfaceOrWithRowsShorterThanTheWidth) {
    qvid::set_surface16(nullptr, 10, 10, 20);
    EXPECT_EQ(qvid::draw_line(0, 0, 5, 5, 3), 3);
    std::vector<std::uint16_t> pixels(100, 0);
    qvid::set_surface16(pixels.data(), 10, 10, 10);  // 5 pixels a row
    qvid::draw_line(0, 0, 9, 0, 3);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 3), 0);
    qvid::set_surface16(nullptr, 0, 0, 0);
}

TEST(BlendPixel, MovesEachFieldByTheAlpha) {
    struct Case {
        std::uint16_t d, s;
        int k;
        bool rgb565;
        std::uint16_t result;
    };
    const Case cases[] = {
        {0x0000, 0xF800, 128, true, 0x7800},  // red halfway, cut to its field
        {0xF800, 0x0000, 128, true, 0x7800},
        {0x0000, 0x07E0, 128, true, 0x03C0},  // green in steps of two units
        {0x07E0, 0x0000, 128, true, 0x0400},  // a negative step adds one unit
        {0x0000, 0x001F, 128, true, 0x000F},
        {0x0000, 0x03E0, 128, false, 0x01E0},  // 5-5-5 green moves by single units
        {0x1234, 0xFFFF, 0, true, 0x1234},
        {0x0000, 0xFFFF, 255, true, 0xF7DE},
    };
    for (const Case& c : cases) {
        std::uint16_t p = c.d;
        EXPECT_EQ(qvid::blend_pixel(&p, c.s, c.k, c.rgb565), c.result) << std::hex << c.d << " " << c.s;
        EXPECT_EQ(p, c.result);
    }
}

TEST(BlitImage, CopiesClipsAndSkipsTheKey) {
    Canvas c(8, 8, 8, 0x5555);
    Picture pic(3, 2, {1, 2, 3, 4, 0xF81F, 6});
    EXPECT_EQ(qvid::blit_image(&pic.image, -1, 6, 0xF81F, nullptr), 1);
    // Column -1 and row 8 fall outside.
    EXPECT_EQ(c.at(0, 6), 2);
    EXPECT_EQ(c.at(1, 6), 3);
    EXPECT_EQ(c.at(0, 7), 0xF81F);  // not keyed: the key value is copied
    EXPECT_EQ(c.at(1, 7), 6);
    EXPECT_EQ(c.count(0x5555), 60);

    pic.image.flags |= qimg::kImageColourKey;
    qvid::blit_image(&pic.image, 4, 0, 0xF81F, nullptr);
    EXPECT_EQ(c.at(5, 1), 0x5555);  // keyed: skipped
    EXPECT_EQ(c.at(6, 1), 6);
}

TEST(BlitImage, ASourceRectangleWithANegativeCornerMovesTheDestination) {
    Canvas c(8, 8, 8, 0);
    Picture pic(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    const qvid::Rect part{-2, 1, 2, 10};
    qvid::blit_image(&pic.image, 0, 0, 0, &part);
    // Columns 0 and 1 of rows 1 and 2 of the picture, two columns to the right.
    EXPECT_EQ(c.at(2, 0), 4);
    EXPECT_EQ(c.at(3, 0), 5);
    EXPECT_EQ(c.at(2, 1), 7);
    EXPECT_EQ(c.at(3, 1), 8);
    EXPECT_EQ(c.count(0), 60);
}

TEST(BlitImage, RefusesPartsOver2048AndPicturesWhollyOutside) {
    Canvas c(4, 4, 4, 0);
    std::vector<std::uint16_t> wide(2049, 9);
    Picture big(2049, 1, wide);
    EXPECT_EQ(qvid::blit_image(&big.image, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(c.count(9), 0);
    const qvid::Rect part{0, 0, 2048, 1};
    EXPECT_EQ(qvid::blit_image(&big.image, 0, 0, 0, &part), 1);
    EXPECT_EQ(c.count(9), 4);

    Picture small(2, 2, {1, 1, 1, 1});
    EXPECT_EQ(qvid::blit_image(&small.image, 4, 0, 0, nullptr), 0);
    EXPECT_EQ(qvid::blit_image(&small.image, -2, 0, 0, nullptr), 0);
    EXPECT_EQ(c.count(1), 0);
}

// The alpha map of the drawing surface, switched on for one test.
class AlphaMapOn {
public:
    explicit AlphaMapOn(std::size_t size, std::int16_t key = 0) : coverage(size, 0), written(size, 0) {
        qvid::alpha_map() = qvid::AlphaMap{coverage.data(), written.data(), key, size};
    }
    ~AlphaMapOn() { qvid::alpha_map() = qvid::AlphaMap{}; }
    std::vector<std::uint8_t> coverage;
    std::vector<std::uint16_t> written;
};

// While pixels are unseen, every copy and line answers what it answers when
// it draws, and the surface and its alpha map keep every pixel they held.
TEST(PixelsUnseen, CopiesAndLinesAnswerAsTheyWouldAndWriteNothing) {
    Picture pic(3, 2, {1, 2, 3, 4, 0xF81F, 6});
    std::vector<std::uint16_t> wide(2049, 9);
    Picture big(2049, 1, wide);
    const qvid::Rect part{-2, 1, 2, 10};
    const qvid::Rect wide_part{0, 0, 2048, 1};
    const struct {
        const char* what;
        qimg::Image* image;
        int x, y;
        const qvid::Rect* part;
    } cases[] = {{"inside", &pic.image, 1, 1, nullptr},   {"clipped", &pic.image, -1, 6, nullptr},
                 {"a part", &pic.image, 0, 0, &part},     {"outside", &pic.image, 8, 0, nullptr},
                 {"too wide", &big.image, 0, 0, nullptr}, {"a wide part", &big.image, 0, 0, &wide_part}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::int32_t drawn = 0;
        {
            Canvas seen(8, 8, 8, 0x5555);
            drawn = qvid::blit_image(c.image, c.x, c.y, 0xF81F, c.part);
        }
        Canvas unseen(8, 8, 8, 0x5555);
        AlphaMapOn map(64);
        map.coverage.assign(64, 7);
        qvid::alpha_map().marked = true;
        qvid::set_pixels_unseen(true);
        EXPECT_EQ(qvid::blit_image(c.image, c.x, c.y, 0xF81F, c.part), drawn);
        EXPECT_EQ(qvid::draw_line(0, 0, 7, 7, 0x1234), 0x1234);
        qvid::set_pixels_unseen(false);
        EXPECT_EQ(unseen.count(0x5555), 64);
        EXPECT_EQ(std::count(map.coverage.begin(), map.coverage.end(), 7), 64);
    }
    EXPECT_FALSE(qvid::pixels_unseen());
}

TEST(BlendPixel, TranslucentLayersAddUpInTheAlphaMap) {
    Canvas c(2, 1, 2, 0);
    AlphaMapOn map(2);
    // Untouched (the key value): the pixel takes the colour and coverage 128.
    EXPECT_EQ(qvid::blend_pixel(&c.at(0, 0), 0xF800, 128, true), 0xF800);
    EXPECT_EQ(map.coverage[0], 128);
    EXPECT_EQ(map.written[0], 0xF800);
    // A second layer of 128 over it combines to 128 + ((128 x 127 x 32897) >> 23).
    qvid::blend_pixel(&c.at(0, 0), 0x001F, 128, true);
    EXPECT_EQ(map.coverage[0], 191);
    // v = 255 x 128 / 191 = 170, each field moved in place by floor(diff x 170 / 256).
    EXPECT_EQ(c.at(0, 0), (10 << 11) | 20);
    EXPECT_EQ(map.written[0], c.at(0, 0));
    // A pixel changed behind the map's back blends plainly and loses its coverage.
    c.at(0, 0) = 0x0001;
    qvid::blend_pixel(&c.at(0, 0), 0xF800, 128, true);
    EXPECT_EQ(map.coverage[0], 0);
    EXPECT_EQ(c.at(0, 0), 0x7800);
}

TEST(BlitImage, CopiedPixelsClearTheirCoverage) {
    Canvas c(3, 1, 3, 0);
    AlphaMapOn map(3);
    map.coverage = {9, 9, 9};
    qvid::alpha_map().coverage = map.coverage.data();
    Picture pic(3, 1, {0x1111, 0x2222, 0x3333});
    pic.with_alpha({0x01, 252, 255});
    qvid::blit_image(&pic.image, 0, 0, 0, nullptr);
    EXPECT_EQ(map.coverage, (std::vector<std::uint8_t>{9, 0, 0}));
}

// A map handed out known to be all 0 (as the screen lock hands its map) is
// marked by the first translucent pixel; the pictures drawn after it clear the
// coverage they cover, in the same blit as in a later one.
TEST(BlitImage, AMapKnownAllZeroIsMarkedByATranslucentPixelAndClearedByPicturesAfterIt) {
    Canvas c(4, 1, 4, 0);
    AlphaMapOn map(4);
    qvid::alpha_map().marked = false;
    Picture plain(2, 1, {0x1111, 0x2222});
    qvid::blit_image(&plain.image, 2, 0, 0, nullptr);
    EXPECT_FALSE(qvid::alpha_map().marked) << "nothing translucent drawn";
    EXPECT_EQ(map.coverage, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    qvid::blend_pixel(&c.at(0, 0), 0xF800, 128, true);
    qvid::blend_pixel(&c.at(1, 0), 0xF800, 64, true);
    EXPECT_TRUE(qvid::alpha_map().marked);
    EXPECT_EQ(map.coverage, (std::vector<std::uint8_t>{128, 64, 0, 0}));
    // A plain picture over the first pixel, a picture with alpha (blended,
    // then opaque) over the second and third.
    Picture one(1, 1, {0x3333});
    qvid::blit_image(&one.image, 0, 0, 0, nullptr);
    EXPECT_EQ(map.coverage, (std::vector<std::uint8_t>{0, 64, 0, 0}));
    Picture two(2, 1, {0x4444, 0x5555});
    two.with_alpha({255, 255});
    qvid::blit_image(&two.image, 1, 0, 0, nullptr);
    EXPECT_EQ(map.coverage[1], 0);
    c.at(3, 0) = 0;
    qvid::blend_pixel(&c.at(3, 0), 0xF800, 128, true);
    qvid::alpha_clear(&c.at(3, 0));
    EXPECT_EQ(map.coverage[3], 0);
}

// A plain picture is copied a row at a time: clipped on every side, onto a
// surface whose rows are longer than its width, each drawn pixel's coverage
// cleared and no other, and nothing marked past the end of a short map.
TEST(BlitImage, APlainPictureCopiesClippedRowsAndClearsTheirCoverage) {
    Canvas c(5, 4, 7, 0x5555);
    AlphaMapOn map(7 * 4 - 3);  // the last three pixels of the surface lie past the map
    std::fill(map.coverage.begin(), map.coverage.end(), 9);
    std::vector<std::uint16_t> values;
    for (int i = 0; i < 4 * 6; ++i) values.push_back(static_cast<std::uint16_t>(0x100 + i));
    Picture pic(4, 6, values);          // 4 wide, 6 high
    const qvid::Rect part{1, 1, 4, 6};  // columns 1 to 3, rows 1 to 5
    EXPECT_EQ(qvid::blit_image(&pic.image, 3, -2, 0, &part), 1);
    // Rows 3 to 5 of the picture land on surface rows 0 to 2, columns 1 and 2
    // on surface columns 3 and 4; column 3 falls past the width.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 7; ++x) {
            const bool drawn = y < 3 && (x == 3 || x == 4);
            const std::uint16_t want =
                drawn ? static_cast<std::uint16_t>(0x100 + (y + 3) * 4 + (x - 2)) : 0x5555;
            EXPECT_EQ(c.at(x, y), want) << x << "," << y;
            const std::size_t index = static_cast<std::size_t>(y * 7 + x);
            if (index < map.coverage.size()) {
                EXPECT_EQ(map.coverage[index], drawn ? 0 : 9) << x << "," << y;
            }
        }
    }
}

// A picture whose pixels are the surface's own row, moved one pixel right
// over itself, is copied pixel by pixel as before: each pixel reads the one
// just written, so the first colour runs along the row.
TEST(BlitImage, APictureInsideTheSurfaceCopiesInTheSameOrder) {
    Canvas c(4, 2, 4, 0);
    for (int x = 0; x < 4; ++x) c.at(x, 0) = static_cast<std::uint16_t>(x + 1);
    qimg::Image view;
    view.width = 4;
    view.height = 1;
    view.pixel_count = 4;
    view.row_length = 4;
    view.flags = qimg::kImage16Bit;
    view.pixels = reinterpret_cast<std::uint8_t*>(&c.at(0, 0));
    qvid::blit_image(&view, 1, 0, 0, nullptr);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(c.at(x, 0), 1) << x;
    EXPECT_EQ(c.count(0), 4);
}

TEST(BlitImage, AlphaSkipsFaintPixelsCopiesNearlyOpaqueOnesAndBlendsTheRest) {
    Canvas c(4, 1, 4, 0);
    Picture pic(4, 1, {0xF800, 0xF800, 0xF800, 0xF800});
    pic.with_alpha({0x01, 0x03, 252, 128});
    qvid::blit_image(&pic.image, 0, 0, 0, nullptr);
    EXPECT_EQ(c.at(0, 0), 0);
    EXPECT_EQ(c.at(1, 0), 0);  // at the 5-6-5 threshold
    EXPECT_EQ(c.at(2, 0), 0xF800);
    EXPECT_EQ(c.at(3, 0), 0x7800);
}

// What shown_bounds measures is the box of the pixels blit_image writes: a
// keyed picture's clear margin, an alpha picture's faint one, a palette
// picture's key index and indices past its palette, a part, and a picture that
// shows nothing.
TEST(ShownBounds, AreTheBoxOfThePixelsTheCopyWrites) {
    constexpr std::uint16_t kKey = 0x0821;
    constexpr std::uint16_t kUntouched = 0xBEEF;
    const auto ring = [](int w, int h, std::uint16_t inside, std::uint16_t edge, int margin) {
        std::vector<std::uint16_t> v(static_cast<std::size_t>(w * h), edge);
        for (int y = margin; y < h - margin; ++y)
            for (int x = margin + 1; x < w - margin; ++x) v[static_cast<std::size_t>(y * w + x)] = inside;
        return v;
    };
    struct Case {
        const char* name;
        Picture picture;
        std::int32_t key;
        bool whole_part;  // drawn whole, else its part (1, 1)-(5, 4)
    };
    std::vector<Case> cases;
    cases.push_back({"keyed margin", Picture(8, 6, ring(8, 6, 0xF800, kKey, 2)), kKey, true});
    cases.back().picture.image.flags |= qimg::kImageColourKey;
    cases.push_back({"key unused without the flag", Picture(8, 6, ring(8, 6, 0xF800, kKey, 2)), kKey, true});
    cases.push_back({"faint alpha margin", Picture(8, 6, ring(8, 6, 0x07E0, 0x07E0, 0)), 0, true});
    {
        std::vector<std::uint8_t> a(48, 3);
        for (int y = 1; y < 4; ++y)
            for (int x = 3; x < 6; ++x) a[static_cast<std::size_t>(y * 8 + x)] = 128;
        cases.back().picture.with_alpha(a);
    }
    cases.push_back({"a part of a keyed picture", Picture(8, 6, ring(8, 6, 0xF800, kKey, 2)), kKey, false});
    cases.back().picture.image.flags |= qimg::kImageColourKey;
    cases.push_back({"all keyed", Picture(8, 6, ring(8, 6, kKey, kKey, 0)), kKey, true});
    cases.back().picture.image.flags |= qimg::kImageColourKey;
    cases.push_back({"palette key index and one past it", Picture(8, 6, {}), 1, true});
    {
        Picture& p = cases.back().picture;
        p.pixels.assign(48, 1);
        p.pixels[2 * 8 + 4] = 0;
        p.pixels[3 * 8 + 6] = 200;
        p.image.pixels = p.pixels.data();
        p.palette = {0x11, 0x11, 0x22, 0x22};
        p.image.palette = p.palette.data();
        p.image.palette_entries = 2;
        p.image.flags = qimg::kImage16Bit | qimg::kImageColourKey;
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qvid::Rect part{1, 1, 5, 4};
        const qvid::Rect* drawn = c.whole_part ? nullptr : &part;
        Canvas canvas(16, 16, 16, kUntouched);
        qvid::blit_image(&c.picture.image, 3, 2, c.key, drawn);
        int x0 = 16, y0 = 16, x1 = -1, y1 = -1;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (canvas.at(x, y) != kUntouched) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        qvid::Rect shown;
        const bool any = qvid::shown_bounds(&c.picture.image, c.key, drawn, shown);
        ASSERT_EQ(any, x1 >= 0);
        if (!any) continue;
        EXPECT_EQ(shown.left + 3, x0);
        EXPECT_EQ(shown.top + 2, y0);
        EXPECT_EQ(shown.right + 3, x1 + 1);
        EXPECT_EQ(shown.bottom + 2, y1 + 1);
    }
}

TEST(BlitImage, PaletteIndicesDrawTheirColoursAndTheKeyIsAnIndex) {
    Canvas c(4, 1, 4, 0);
    Picture pic(4, 1, {});
    pic.pixels = {0, 1, 2, 200};
    pic.image.pixels = pic.pixels.data();
    pic.palette = {0x11, 0x11, 0x22, 0x22, 0x33, 0x33};  // three 16-bit colours
    pic.image.palette = pic.palette.data();
    pic.image.palette_entries = 3;
    pic.image.flags = qimg::kImage16Bit | qimg::kImageColourKey;
    qvid::blit_image(&pic.image, 0, 0, 1, nullptr);
    EXPECT_EQ(c.at(0, 0), 0x1111);
    EXPECT_EQ(c.at(1, 0), 0);  // index 1 is the key
    EXPECT_EQ(c.at(2, 0), 0x3333);
    EXPECT_EQ(c.at(3, 0), 0);  // past the palette: skipped
}

// A keyed picture and a picture of palette indices draw pixel by pixel: each
// drawn pixel's coverage is cleared, a skipped one (the key, an index past the
// palette) keeps it, and nothing is marked past the end of a short map.
TEST(BlitImage, KeyedAndPalettePicturesClearTheCoverageOfTheirDrawnPixelsOnly) {
    constexpr std::uint16_t o = 0x5555;  // the surface as it was
    struct Case {
        const char* name;
        bool palette;
        std::uint16_t want[2][4];
    };
    const Case cases[] = {
        // Key 7 skipped; picture column 3 falls past the width.
        {"keyed 16-bit", false, {{o, 0x0101, o, 0x0303}, {o, 0x0505, 0x0606, o}}},
        // Index 7 is the key; index 9 lies past the palette's nine entries.
        {"palette", true, {{o, 0x0101, o, 0x0303}, {o, 0x0505, o, o}}},
    };
    for (const Case& k : cases) {
        Canvas c(4, 2, 5, o);
        AlphaMapOn map(5 + 2);  // the second row's last three pixels lie past the map
        std::fill(map.coverage.begin(), map.coverage.end(), 9);
        Picture pic(4, 2, {0x0101, 0x0007, 0x0303, 0x0404, 0x0505, 0x0606, 0x0007, 0x0808});
        if (k.palette) {
            pic.pixels = {1, 7, 3, 4, 5, 9, 7, 8};
            pic.image.pixels = pic.pixels.data();
            for (std::uint8_t i = 0; i < 9; ++i) pic.palette.insert(pic.palette.end(), {i, i});
            pic.image.palette = pic.palette.data();
            pic.image.palette_entries = 9;
        }
        pic.image.flags = qimg::kImage16Bit | qimg::kImageColourKey;
        EXPECT_EQ(qvid::blit_image(&pic.image, 1, 0, 7, nullptr), 1) << k.name;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(c.at(x, y), k.want[y][x]) << k.name << " " << x << "," << y;
                const std::size_t index = static_cast<std::size_t>(y * 5 + x);
                if (index < map.coverage.size()) {
                    EXPECT_EQ(map.coverage[index], k.want[y][x] != o ? 0 : 9)
                        << k.name << " " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(c.at(4, 0), o) << k.name;  // the row's padding
    }
}

TEST(BlitImage, EightBitPixelsWithoutColoursDrawNothing) {
    Canvas c(2, 1, 2, 0);
    Picture pic(2, 1, {});
    pic.pixels = {5, 6};
    pic.image.pixels = pic.pixels.data();
    pic.image.flags = 0;
    EXPECT_EQ(qvid::blit_image(&pic.image, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(qvid::blit_image(nullptr, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(c.count(0), 2);
}

// A surface whose every pixel holds its own index, so that a moved pixel shows where it came from.
class RippleTest : public ::testing::Test {
protected:
    static constexpr int kSide = 64;
    void SetUp() override {
        pixels.resize(kSide * kSide);
        for (int i = 0; i < kSide * kSide; ++i)
            pixels[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
        original = pixels;
        qvid::set_surface16(pixels.data(), kSide, kSide, kSide * 2);
    }
    void TearDown() override { qvid::set_surface16(nullptr, 0, 0, 0); }
    int changed() const {
        int n = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) n += pixels[i] != original[i];
        return n;
    }
    std::vector<std::uint16_t> pixels, original;
};

TEST_F(RippleTest, InnerRadiusEqualToTheOuterDoesNothing) {
    qvid::ripple(32, 32, 10, 10, 5, 3, 1, nullptr, true);
    qvid::ripple(32, 32, 15, 10, 5, 3, 1, nullptr, true);  // the inner is cut to the outer
    EXPECT_EQ(changed(), 0);
}

TEST_F(RippleTest, DistortsOnlyTheRingOutsideTheInnerSquare) {
    qvid::ripple(32, 32, 4, 12, 3, 2, 1, nullptr, true);
    EXPECT_GT(changed(), 0);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int u = x - 32, v = y - 32;
            const bool inner_square = std::abs(u) <= 4 && std::abs(v) <= 4;
            const bool beyond = u * u + v * v >= 12 * 12;
            if (inner_square || beyond) {
                ASSERT_EQ(pixels[static_cast<std::size_t>(y * kSide + x)],
                          original[static_cast<std::size_t>(y * kSide + x)])
                    << x << "," << y;
            }
        }
    }
}

TEST_F(RippleTest, ExactAndSinglePrecisionAgreeOnThisRing) {
    qvid::ripple(32, 32, 4, 12, 3, 2, 1, nullptr, true);
    const std::vector<std::uint16_t> exact = pixels;
    pixels = original;
    qvid::ripple(32, 32, 4, 12, 3, 2, 1, nullptr, false);
    int differing = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) differing += pixels[i] != exact[i];
    EXPECT_LE(differing, 8);  // they differ only in rounding
}

TEST_F(RippleTest, ACentreOutsideTheSurfaceDistortsOnlyTheClippedPart) {
    qvid::ripple(-5, 30, 0, 14, 4, 2, 0, nullptr, false);
    EXPECT_GT(changed(), 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 9; x < kSide; ++x)
            ASSERT_EQ(pixels[static_cast<std::size_t>(y * kSide + x)],
                      original[static_cast<std::size_t>(y * kSide + x)]);
}

TEST_F(RippleTest, AClipRectangleBeyondTheSurfaceIsKeptInsideIt) {
    const qvid::Rect clip{-100, -100, 1000, 1000};
    qvid::ripple(60, 60, 0, 20, 30, 1, 0, &clip, true);
    EXPECT_GT(changed(), 0);
    // Every pixel still holds a value of the surface: nothing came from outside it.
    for (std::uint16_t p : pixels) ASSERT_LT(p, kSide * kSide);
}

TEST_F(RippleTest, HugeRadiiAndAmplitudesStayBounded) {
    qvid::ripple(32, 32, 0, INT_MAX, INT_MAX, 0, 0, nullptr, true);
    qvid::ripple(32, 32, INT_MIN, INT_MAX, INT_MIN, 1, INT_MAX, nullptr, false);
    for (std::uint16_t p : pixels) ASSERT_LT(p, kSide * kSide);
    EXPECT_LE(qvid::ripple_scratch().size(), static_cast<std::size_t>(kSide * kSide));
}

TEST_F(RippleTest, AClipMissedByTheWidenedSquareDoesNothing) {
    const qvid::Rect clip{0, 0, 10, 10};
    qvid::ripple(40, 40, 0, 5, 2, 2, 0, &clip, true);
    EXPECT_EQ(changed(), 0);
}

}  // namespace
