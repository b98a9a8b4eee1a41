// The GDI text calls measured and drawn into 16-bit surfaces, read back pixel
// by pixel.
#include <SDL3/SDL_surface.h>
#include <SDL3_ttf/SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qtwod/host.h"
#include "draxel/qvideo/surface16.h"
#include "sdlfe/twod/text/tests/text_fixture.h"
#include "sdlfe/twod/text/twod_text.h"

namespace {

// A surface as the 2D host makes one: 16-bit pixels it owns, rows `width` apart.
struct ImageFree {
    // unique_ptr calls this only for a non-null image, so a moved-from Surface frees nothing.
    void operator()(qimg::Image* image) const { qimg::free_image(image); }
};
using Surface = std::unique_ptr<qimg::Image, ImageFree>;

// The format comes from qvid's global setting, not from the surface, so `fill` is a raw 16-bit
// value that reads as a different colour in 565 and 555.
Surface make_surface(int w, int h, std::uint16_t fill = 0) {
    Surface s(new qimg::Image);
    s->width = static_cast<std::int16_t>(w);
    s->height = static_cast<std::int16_t>(h);
    s->pixel_count = w * h;
    s->flags = qimg::kImage16Bit | qimg::kImageOwnsPixels;
    s->row_length = w;
    // Both sides are raised to at least 1, so an empty surface still gets a real allocation of one
    // pixel.
    s->pixels =
        static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(std::max(w, 1) * std::max(h, 1)), 2));
    // `pixels` is a byte pointer, so each 16-bit value is copied in rather than stored through a
    // cast pointer.
    for (int i = 0; i < w * h; ++i) std::memcpy(s->pixels + 2 * i, &fill, 2);
    return s;
}

// Copies the pixels as one block, which is right only while row_length equals width, as
// make_surface sets it. It reads two bytes per pixel whatever the flags say.
std::vector<std::uint16_t> pixels_of(const qimg::Image& s) {
    std::vector<std::uint16_t> out(static_cast<std::size_t>(s.width * s.height));
    std::memcpy(out.data(), s.pixels, out.size() * 2);
    return out;
}

// One line as SDL_ttf renders it in solid mode: which pixels are set.
struct Bits {
    // Pixel (k, j) is on[j * w + k]. A default Bits has no rows, so painting it sets nothing.
    int w = 0, h = 0;
    std::vector<bool> on;
    int count() const { return static_cast<int>(std::count(on.begin(), on.end(), true)); }
};

// Gives the expected glyph pixels straight from SDL_ttf, with the same font object the text calls
// use, so the tests check placing, colour and clipping rather than glyph shapes.
Bits render(TTF_Font* font, const std::string& utf8) {
    Bits b;
    // Solid mode yields an 8-bit palette surface in which index 0 is the background, so a non-zero
    // byte is a set pixel. Rows are `pitch` bytes apart, which can be more than `w`.
    SDL_Surface* s = TTF_RenderText_Solid(font, utf8.data(), utf8.size(), SDL_Color{255, 255, 255, 255});
    if (s == nullptr) return b;
    b.w = s->w;
    b.h = s->h;
    for (int j = 0; j < s->h; ++j)
        for (int k = 0; k < s->w; ++k)
            b.on.push_back(static_cast<const std::uint8_t*>(s->pixels)[j * s->pitch + k] != 0);
    SDL_DestroySurface(s);
    return b;
}

// The width is the line's advance as SDL_ttf measures it, which can differ from the width of the
// rendered surface; boxes and alignment are worked out from this one.
int width_of(TTF_Font* font, const std::string& utf8) {
    int w = 0, h = 0;
    EXPECT_TRUE(TTF_GetStringSize(font, utf8.data(), utf8.size(), &w, &h));
    return w;
}

// What a surface should hold: `base`, with a box of `back` (when `opaque`) and
// the line's set pixels in `fore`, all cut to `clip` and the surface.
struct Expect {
    // `px` must hold sw * sh values in row order before paint is called; paint can be called
    // repeatedly to add further lines.
    int sw, sh;
    std::vector<std::uint16_t> px;
    void paint(const Bits& bits, int x, int y, int box_w, int box_h, bool opaque, std::uint16_t fore,
               std::uint16_t back, const qtwod::Rect& clip, int shift) {
        // Right and bottom edges are exclusive. An upside-down clip such as {50, 50, 40, 40} lets
        // nothing through, as no x is both >= 50 and < 40.
        auto inside = [&](int px_, int py_) {
            return px_ >= std::max(clip.left, 0) && px_ < std::min(clip.right, sw) &&
                   py_ >= std::max(clip.top, 0) && py_ < std::min(clip.bottom, sh);
        };
        // The box goes down first so that the glyphs cover it. Only the glyph rows move by
        // `shift`; the box starts at `y` itself.
        if (opaque)
            for (int j = 0; j < box_h; ++j)
                for (int k = 0; k < box_w; ++k)
                    if (inside(x + k, y + j)) px[static_cast<std::size_t>((y + j) * sw + x + k)] = back;
        for (int j = 0; j < bits.h; ++j)
            for (int k = 0; k < bits.w; ++k)
                if (bits.on[static_cast<std::size_t>(j * bits.w + k)] && inside(x + k, y + j + shift))
                    px[static_cast<std::size_t>((y + j + shift) * sw + x + k)] = fore;
    }
};

// Each test draws through `text`, then compares the whole surface with an Expect painted from
// SDL_ttf's own rendering, so a stray pixel outside the line fails as well.
class GdiTextTest : public kv3text::FontFolders {
protected:
    void SetUp() override {
        FontFolders::SetUp();
        ship_fonts();
        // The pixel format is global and decides how the colours are packed, so it is set here and
        // put back in TearDown for tests that switch it to 555.
        qvid::set_pixel_format(5, 6, 5);
        // As in GDI, a negative height asks for the character height without internal leading, a
        // positive one for the whole cell. So -12 gives Arial a cell of 15 (12 + 3 leading), while
        // 12 gives the fixed face a cell of 12. Many expected numbers below rest on these two.
        arial = text.create_font(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 1, 0, "Arial");
        mono = text.create_font(12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 1, 0, "Lucida Console");
        // 0 is the handle of a font that could not be made. A failed ASSERT in SetUp keeps the
        // test body from running with it.
        ASSERT_NE(arial, 0u);
        ASSERT_NE(mono, 0u);
    }
    void TearDown() override {
        qvid::set_pixel_format(5, 6, 5);
        FontFolders::TearDown();
    }

    // The object is dereferenced without a check, so `font` must be a live font handle; the same
    // holds for shift().
    TTF_Font* ttf(std::uint32_t font) const { return text.font_object(font)->font.get(); }
    int shift(std::uint32_t font) const { return text.font_object(font)->baseline_shift; }

    // A context drawing `font` into `surface` with the given colours and mode.
    std::uint32_t context(qimg::Image* surface, std::uint32_t font, std::uint32_t fore = 0x0000FF,
                          std::uint32_t back = 0xFF0000, std::int32_t mode = 2) {
        // Colours are in GDI's order, 0x00BBGGRR: the default fore 0x0000FF is red (0xF800 in 565)
        // and the default back 0xFF0000 is blue (0x001F). Mode 2 is opaque, 1 transparent.
        const std::uint32_t dc = text.create_compatible_dc(surface);
        text.select_object(dc, font);
        text.set_text_color(dc, fore);
        text.set_bk_color(dc, back);
        text.set_bk_mode(dc, mode);
        return dc;
    }

    // Draws into a fresh w x h surface and answers its pixels.
    std::vector<std::uint16_t> drawn(std::uint32_t font, const char* s, std::int32_t length, qtwod::Rect rect,
                                     std::uint32_t format, int w = 200, int h = 80,
                                     std::int32_t* result = nullptr) {
        // The surface outlives the context that points at it: the context is deleted before the
        // return. `rect` is a copy, so a caller never sees changes made to it.
        Surface surface = make_surface(w, h);
        const std::uint32_t dc = context(surface.get(), font);
        const std::int32_t r = text.draw_text(dc, s, length, &rect, format);
        if (result != nullptr) *result = r;
        text.delete_dc(dc);
        return pixels_of(*surface);
    }

    // gtest makes a new fixture for each test, so handles are good only within the test that made
    // them.
    sdlfe::TwodText text;
    std::uint32_t arial = 0;
    std::uint32_t mono = 0;
};

// Lengths count Latin-1 bytes of the input, while the expected width is that of the UTF-8 text it
// stands for: -1 reads up to the zero, and a zero byte ends the text even inside a given length.
TEST_F(GdiTextTest, TextExtent) {
    const std::uint32_t dc = text.create_compatible_dc(0u);
    text.select_object(dc, arial);
    const struct {
        const char* name;
        // A std::string built with an explicit length keeps the "llo" after the zero byte, so the
        // zero_ends case really has text beyond it.
        std::string text;
        std::int32_t length;
        std::string utf8;
    } cases[] = {
        {"to_the_zero", "Hello", -1, "Hello"},
        {"length", "Hello", 3, "Hel"},
        {"zero_ends", std::string("He\0llo", 6), 6, "He"},
        {"empty", "", 0, ""},
        {"latin1", "\xE9t\xE9", -1, "\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at -1 tells an output set to 0 from one that was never written.
        std::int32_t w = -1, h = -1;
        EXPECT_EQ(text.get_text_extent_point(dc, c.text.c_str(), c.length, &w, &h), 1);
        EXPECT_EQ(w, c.utf8.empty() ? 0 : width_of(ttf(arial), c.utf8));
        // The height is the font's cell, so even the empty text answers 15.
        EXPECT_EQ(h, 15);
    }
    // Without a real difference between the two widths, the length case would pass even if the
    // length were ignored.
    EXPECT_GT(width_of(ttf(arial), "Hello"), width_of(ttf(arial), "Hel"));

    // Nothing resolves: both outputs 0 and the answer 0.
    const std::uint32_t bare = text.create_compatible_dc(0u);
    // Four ways to have no font: a context with none selected, one with a handle that names
    // nothing, a font handle given as a context, and handle 0.
    const std::uint32_t gone = text.create_compatible_dc(0u);
    text.select_object(gone, 0x7777);
    for (const std::uint32_t d : {bare, gone, arial, 0u}) {
        std::int32_t w = -1, h = -1;
        EXPECT_EQ(text.get_text_extent_point(d, "Hello", -1, &w, &h), 0);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
    }
    std::int32_t w = -1, h = -1;
    EXPECT_EQ(text.get_text_extent_point(dc, nullptr, 5, &w, &h), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // Either output may be null, and the call still succeeds; a null text, just above, fails.
    EXPECT_EQ(text.get_text_extent_point(dc, "x", -1, nullptr, nullptr), 1);
}

TEST_F(GdiTextTest, TextMetrics) {
    const std::uint32_t dc = text.create_compatible_dc(0u);
    text.select_object(dc, arial);
    qtwod::TextMetrics m{-1, -1, -1, -1};
    ASSERT_EQ(text.get_text_metrics(dc, &m), 1);
    EXPECT_EQ(m.height, 15);
    EXPECT_EQ(m.ascent, 12);
    EXPECT_EQ(m.internal_leading, 3);
    // External leading is what SDL_ttf's line skip adds beyond the cell, held at 0 when the skip
    // is smaller than the cell.
    EXPECT_EQ(m.external_leading, std::max(TTF_GetFontLineSkip(ttf(arial)) - 15, 0));

    // The fixed face: cell height 12 at size 12, and SDL_ttf's line skip above it.
    text.select_object(dc, mono);
    ASSERT_EQ(text.get_text_metrics(dc, &m), 1);
    EXPECT_EQ(m.height, 12);
    EXPECT_EQ(m.ascent, 9);
    EXPECT_EQ(m.internal_leading, 0);
    // Makes sure the fixed face has leading above 0, so the next check can't be met by the clamp
    // alone.
    ASSERT_GT(TTF_GetFontLineSkip(ttf(mono)), 12);
    EXPECT_EQ(m.external_leading, TTF_GetFontLineSkip(ttf(mono)) - 12);

    // Selecting 0 takes the font away instead of leaving the fixed face selected, so the metrics
    // fail and are zeroed.
    text.select_object(dc, 0);
    m = {-1, -1, -1, -1};
    EXPECT_EQ(text.get_text_metrics(dc, &m), 0);
    EXPECT_EQ(m.height, 0);
    EXPECT_EQ(m.ascent, 0);
    EXPECT_EQ(m.internal_leading, 0);
    EXPECT_EQ(m.external_leading, 0);
    EXPECT_EQ(text.get_text_metrics(dc, nullptr), 0);
}

// Opaque and transparent lines in both pixel formats, at each alignment.
TEST_F(GdiTextTest, DrawsOneLine) {
    const std::string line = "Hello, W0rld";
    const int w = width_of(ttf(arial), line);
    const Bits bits = render(ttf(arial), line);
    // Guards against a blank rendering, with which the transparent cases would match a surface
    // nobody drew on.
    ASSERT_GT(bits.count(), 20);
    const qtwod::Rect rect{10, 5, 190, 60};
    // The rectangle is 180 wide and 55 high and the line is 15 high, so vertical centring gives y
    // = 5 + 20 = 25 and the bottom y = 45. Both vertical flags work only together with
    // kDtSingleLine, and centre wins when right is set too.
    const struct {
        const char* name;
        int green_bits;
        std::int32_t mode;
        std::uint32_t format;
        int x, y;
        std::uint16_t fore, back;
    } cases[] = {
        {"left_opaque_565", 6, 2, 0, 10, 5, 0xF800, 0x001F},
        {"left_transparent_565", 6, 1, 0, 10, 5, 0xF800, 0x001F},
        {"centre_opaque_555", 5, 2, sdlfe::kDtCenter, 10 + (180 - w) / 2, 5, 0x7C00, 0x001F},
        {"right_transparent_555", 5, 1, sdlfe::kDtRight, 190 - w, 5, 0x7C00, 0x001F},
        {"centre_over_right", 6, 2, sdlfe::kDtCenter | sdlfe::kDtRight, 10 + (180 - w) / 2, 5, 0xF800,
         0x001F},
        {"vcentre_single", 6, 2, sdlfe::kDtSingleLine | sdlfe::kDtVCenter, 10, 5 + (55 - 15) / 2, 0xF800,
         0x001F},
        {"vcentre_needs_single", 6, 2, sdlfe::kDtVCenter, 10, 5, 0xF800, 0x001F},
        {"bottom_single", 6, 2, sdlfe::kDtSingleLine | sdlfe::kDtBottom, 10, 60 - 15, 0xF800, 0x001F},
        {"bottom_needs_single", 6, 2, sdlfe::kDtBottom, 10, 5, 0xF800, 0x001F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the drawing: the same red packs to 0xF800 with six green bits and to
        // 0x7C00 with five, while blue stays 0x001F.
        qvid::set_pixel_format(5, c.green_bits, 5);
        // A base unlike either colour shows that transparent lines keep what lies under them and
        // that nothing is written outside the line.
        const std::uint16_t base = 0x1234;
        Surface surface = make_surface(200, 80, base);
        // Red text on blue.
        const std::uint32_t dc = context(surface.get(), arial, 0x0000FF, 0xFF0000, c.mode);
        qtwod::Rect r = rect;
        EXPECT_EQ(text.draw_text(dc, line.c_str(), -1, &r, c.format), 15);
        // Without kDtCalcRect the rectangle is input only, so these edges come back as given.
        EXPECT_EQ(r.left, rect.left);
        EXPECT_EQ(r.right, rect.right);
        EXPECT_EQ(r.bottom, rect.bottom);

        Expect want{200, 80, std::vector<std::uint16_t>(200 * 80, base)};
        want.paint(bits, c.x, c.y, w, 15, c.mode == 2, c.fore, c.back, rect, shift(arial));
        EXPECT_EQ(pixels_of(*surface), want.px);
    }
}

// Every style's line lands where its measured width puts it, measured once
// or again, and a text measured after many others still measures right.
TEST_F(GdiTextTest, RightAlignedLinesOfEveryStyleEndAtTheRectanglesEdge) {
    // Regular, bold (700), italic, a larger bold italic and the fixed face; slanted or thickened
    // glyphs are where a drawn line and its measured width could drift apart.
    const std::uint32_t fonts[] = {
        arial, text.create_font(-12, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 1, 0, "Arial"),
        text.create_font(-12, 0, 0, 0, 400, 1, 0, 0, 0, 0, 0, 1, 0, "Arial"),
        text.create_font(-16, 0, 0, 0, 700, 1, 0, 0, 0, 0, 0, 1, 0, "Arial"), mono};
    const qtwod::Rect rect{10, 5, 190, 60};
    for (const std::uint32_t font : fonts) {
        ASSERT_NE(font, 0u);
        // The two trailing spaces count in the width: they push the visible text left and are
        // filled by the opaque box.
        for (const std::string line : {"W", "Operation 1, Mission 1", "fifty-fifty  ", "\xE9t\xE9"}) {
            SCOPED_TRACE(std::to_string(font) + " " + line);
            const std::string utf8 = line == "\xE9t\xE9" ? "\xC3\xA9t\xC3\xA9" : line;
            const int w = width_of(ttf(font), utf8);
            const Bits bits = render(ttf(font), utf8);
            // Taken from the font, as these fonts do not share one cell height.
            const int h = text.font_object(font)->ascent + text.font_object(font)->descent;
            // Surface and context are new in each round, so the only thing carried over is what
            // `text` itself keeps between calls.
            for (int round = 0; round < 2; ++round) {
                Surface surface = make_surface(200, 80, 0x1234);
                const std::uint32_t dc = context(surface.get(), font);
                qtwod::Rect r = rect;
                text.draw_text(dc, line.c_str(), -1, &r, sdlfe::kDtRight);
                Expect want{200, 80, std::vector<std::uint16_t>(200 * 80, 0x1234)};
                want.paint(bits, 190 - w, 5, w, h, true, 0xF800, 0x001F, rect, shift(font));
                EXPECT_EQ(pixels_of(*surface), want.px) << "round " << round;
                std::int32_t measured = 0, height = 0;
                EXPECT_EQ(text.get_text_extent_point(dc, line.c_str(), -1, &measured, &height), 1);
                EXPECT_EQ(measured, w);
                text.delete_dc(dc);
            }
        }
    }
    const std::uint32_t dc = text.create_compatible_dc(0u);
    text.select_object(dc, arial);
    // Gives 1500 different strings, the largest 1499 * 7919 = 11870581, well inside an int. ASSERT
    // stops at the first wrong width rather than reporting each one.
    for (int i = 0; i < 1500; ++i) {
        const std::string number = std::to_string(i * 7919);
        std::int32_t measured = 0, height = 0;
        ASSERT_EQ(text.get_text_extent_point(dc, number.c_str(), -1, &measured, &height), 1);
        ASSERT_EQ(measured, width_of(ttf(arial), number)) << number;
    }
}

TEST_F(GdiTextTest, ClipsToTheRectangleAndTheSurface) {
    const std::string line = "Clipped text";
    const int w = width_of(ttf(arial), line);
    const Bits bits = render(ttf(arial), line);
    const qtwod::Rect rects[] = {
        {20, 10, 20 + w / 2, 18},  // narrower and lower than the line
        {-7, -4, 1000, 1000},      // past every edge of the surface
        {150, 70, 400, 300},       // hanging over the far corner
        {-500, -500, -400, -400},  // wholly outside
        {50, 50, 40, 40},          // upside down
    };
    // The line starts at the rectangle's own corner even when that lies off the surface: from (-7,
    // -4) its first 7 columns and 4 rows are lost and the rest is not moved. At (150, 70) only a
    // 10 x 10 corner of the surface is left to draw on.
    for (const qtwod::Rect& rect : rects) {
        SCOPED_TRACE(std::to_string(rect.left) + "," + std::to_string(rect.top));
        Surface surface = make_surface(160, 80);
        const std::uint32_t dc = context(surface.get(), arial);
        qtwod::Rect r = rect;
        // The answer is the height of the laid-out text, not of the visible part, so it is 15 even
        // when nothing is drawn.
        EXPECT_EQ(text.draw_text(dc, line.c_str(), -1, &r, 0), 15);
        Expect want{160, 80, std::vector<std::uint16_t>(160 * 80, 0)};
        want.paint(bits, rect.left, rect.top, w, 15, true, 0xF800, 0x001F, rect, shift(arial));
        EXPECT_EQ(pixels_of(*surface), want.px);
    }
}

// Line height is the cell's 15 with no external leading added, so the second line starts at y = 2
// + 15 = 17 and two lines answer 30.
TEST_F(GdiTextTest, LinesAndLineEnds) {
    const qtwod::Rect rect{4, 2, 196, 78};
    const std::string a = "First", b = "second line";
    std::int32_t result = 0;
    const auto lf = drawn(arial, "First\nsecond line", -1, rect, 0, 200, 80, &result);
    EXPECT_EQ(result, 30);
    // The same pixels as with a bare feed: the carriage return adds neither a glyph nor width to
    // the first line's box.
    EXPECT_EQ(drawn(arial, "First\r\nsecond line", -1, rect, 0), lf);

    Expect want{200, 80, std::vector<std::uint16_t>(200 * 80, 0)};
    want.paint(render(ttf(arial), a), 4, 2, width_of(ttf(arial), a), 15, true, 0xF800, 0x001F, rect,
               shift(arial));
    want.paint(render(ttf(arial), b), 4, 17, width_of(ttf(arial), b), 15, true, 0xF800, 0x001F, rect,
               shift(arial));
    EXPECT_EQ(lf, want.px);

    // An empty line counts and draws nothing; single line keeps the feed in the line.
    EXPECT_EQ(drawn(arial, "First\n\nsecond line", -1, rect, 0, 200, 80, &result).size(), lf.size());
    EXPECT_EQ(result, 45);
    drawn(arial, "First\nsecond line", -1, rect, sdlfe::kDtSingleLine, 200, 80, &result);
    EXPECT_EQ(result, 15);
    // An empty text still counts as one line, hence 15, though no pixel changes.
    drawn(arial, "", -1, rect, 0, 200, 80, &result);
    EXPECT_EQ(result, 15);
    EXPECT_EQ(drawn(arial, "", -1, rect, 0), std::vector<std::uint16_t>(200 * 80, 0));
}

// One ampersand is dropped and the character after it is taken as it is. In "a&&&b" the first
// makes the second literal and the third is dropped before b, giving "a&b". The letter after a
// prefix gets no underline, since the pixels must equal those of the plain text.
TEST_F(GdiTextTest, AmpersandPrefix) {
    const qtwod::Rect rect{0, 0, 200, 40};
    const struct {
        const char* name;
        const char* given;
        std::uint32_t format;
        const char* same_as;  // drawn without prefix handling
    } cases[] = {
        {"doubled", "Save && quit", 0, "Save & quit"},
        {"leading", "&Options", 0, "Options"},
        {"last_stays", "Fish&", 0, "Fish&"},
        {"after_prefix_taken_as_is", "a&&&b", 0, "a&b"},
        {"latin1_after_prefix", "&\xE9t\xE9", 0, "\xE9t\xE9"},
        {"no_prefix_doubled", "Save && quit", sdlfe::kDtNoPrefix, "Save && quit"},
        {"no_prefix_leading", "&Options", sdlfe::kDtNoPrefix, "&Options"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drawn(arial, c.given, -1, rect, c.format),
                  drawn(arial, c.same_as, -1, rect, sdlfe::kDtNoPrefix));
    }
    // Shows that a drawn ampersand does change the pixels, so the equalities above mean something.
    EXPECT_NE(drawn(arial, "&Options", -1, rect, sdlfe::kDtNoPrefix),
              drawn(arial, "Options", -1, rect, sdlfe::kDtNoPrefix));
}

TEST_F(GdiTextTest, Latin1DrawsItsCharacters) {
    const qtwod::Rect rect{3, 3, 100, 30};
    // The Latin-1 byte E9 is U+00E9, which is C3 A9 in UTF-8, the form SDL_ttf takes.
    const std::string utf8 = "caf\xC3\xA9";
    Expect want{200, 80, std::vector<std::uint16_t>(200 * 80, 0)};
    want.paint(render(ttf(arial), utf8), 3, 3, width_of(ttf(arial), utf8), 15, true, 0xF800, 0x001F, rect,
               shift(arial));
    EXPECT_EQ(drawn(arial, "caf\xE9", -1, rect, 0), want.px);
    // A length cuts the text, and so does a zero byte.
    EXPECT_EQ(drawn(arial, "caf\xE9!!", 4, rect, 0), want.px);
    // Length 7 covers the whole literal, yet the text ends at the zero after four characters.
    EXPECT_EQ(drawn(arial, "caf\xE9\0!!", 7, rect, 0), want.px);
}

TEST_F(GdiTextTest, WordBreak) {
    // In the fixed face every character is as wide as any other: three fit.
    const int adv = width_of(ttf(mono), "a");
    // The cases count in whole characters, which holds only if four of them measure exactly four
    // advances.
    ASSERT_EQ(width_of(ttf(mono), "abcd"), 4 * adv);
    // The half advance to spare lets three characters fit and keeps a fourth out.
    const qtwod::Rect rect{0, 0, 3 * adv + adv / 2, 80};
    // `lines` is the same text with the breaks written out. "ab cdefgh" breaks at its space, then
    // "cdefgh", too wide for the box, is cut after three characters. In " abcdef" the leading
    // space stays on its line, and trailing spaces start no new line.
    const struct {
        const char* name;
        const char* given;
        const char* lines;
    } cases[] = {
        {"at_the_space", "abc def", "abc\ndef"},
        {"spaces_skipped", "abc    def", "abc\ndef"},
        {"last_space_that_fits", "ab cdefgh", "ab\ncde\nfgh"},
        {"word_wider_than_the_box", "abcdefgh", "abc\ndef\ngh"},
        {"space_first", " abcdef", " ab\ncde\nf"},
        {"short_lines_kept", "ab\ncd ef", "ab\ncd\nef"},
        {"trailing_spaces", "abc   ", "abc"},
        {"latin1", "\xE9\xE9\xE9\xE9", "\xE9\xE9\xE9\n\xE9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t got = 0, want = 0;
        const auto broken = drawn(mono, c.given, -1, rect, sdlfe::kDtWordBreak, 200, 80, &got);
        const auto plain = drawn(mono, c.lines, -1, rect, 0, 200, 80, &want);
        EXPECT_EQ(got, want);
        // Boxes are opaque, so a space left at the end of a broken line would widen its box into
        // the spare half advance and show here.
        EXPECT_EQ(broken, plain);
    }
    // Without room (W <= 0) nothing is broken.
    std::int32_t result = 0;
    // The rectangle is 0 wide; the answer of 12 is one line of the fixed face.
    drawn(mono, "abc def", -1, {10, 0, 10, 80}, sdlfe::kDtWordBreak, 200, 80, &result);
    EXPECT_EQ(result, 12);
}

TEST_F(GdiTextTest, CalculatesTheRectangle) {
    Surface surface = make_surface(200, 80, 0x0101);
    const std::uint32_t dc = context(surface.get(), arial);
    const int widest = width_of(ttf(arial), "a longer one");

    qtwod::Rect r{10, 20, 190, 25};
    // With word break the width is an input: right stays at 190 and only the bottom moves, to 20 +
    // 2 * 15 = 50.
    EXPECT_EQ(text.draw_text(dc, "short\na longer one", -1, &r, sdlfe::kDtCalcRect | sdlfe::kDtWordBreak),
              30);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 190);
    EXPECT_EQ(r.bottom, 50);

    r = {10, 20, 190, 25};
    // Without word break the right edge shrinks to the widest line, not to the last or first one.
    EXPECT_EQ(text.draw_text(dc, "short\na longer one", -1, &r, sdlfe::kDtCalcRect), 30);
    EXPECT_EQ(r.right, 10 + widest);
    EXPECT_EQ(r.bottom, 50);

    // Word break with no room at all: the widest line sets the right edge.
    r = {10, 20, 10, 25};
    EXPECT_EQ(text.draw_text(dc, "a longer one", -1, &r, sdlfe::kDtCalcRect | sdlfe::kDtWordBreak), 15);
    EXPECT_EQ(r.right, 10 + widest);

    // Nothing was drawn.
    EXPECT_EQ(pixels_of(*surface), std::vector<std::uint16_t>(200 * 80, 0x0101));
}

TEST_F(GdiTextTest, ContextsThatCannotDraw) {
    qtwod::Rect rect{0, 0, 100, 40};
    // No surface: the height is answered, nothing is drawn.
    const std::uint32_t nowhere = context(nullptr, arial);
    EXPECT_EQ(text.draw_text(nowhere, "Hi", -1, &rect, 0), 15);

    // An 8-bit picture is never written as if it had 16-bit pixels.
    Surface eight = make_surface(10, 10);
    // Only the 16-bit flag is dropped. The buffer still has two bytes per pixel, so pixels_of can
    // read all 100 values back.
    eight->flags = qimg::kImageOwnsPixels;
    const std::uint32_t dc = context(eight.get(), arial);
    EXPECT_EQ(text.draw_text(dc, "Hi", -1, &rect, 0), 15);
    EXPECT_EQ(pixels_of(*eight), std::vector<std::uint16_t>(100, 0));

    // Unresolved contexts, missing texts and rectangles answer 0.
    const std::uint32_t no_font = context(nullptr, 0);
    EXPECT_EQ(text.draw_text(no_font, "Hi", -1, &rect, 0), 0);
    EXPECT_EQ(text.draw_text(0x12345678, "Hi", -1, &rect, 0), 0);
    EXPECT_EQ(text.draw_text(nowhere, nullptr, -1, &rect, 0), 0);
    EXPECT_EQ(text.draw_text(nowhere, "Hi", -1, nullptr, 0), 0);
    // The context still has this font selected. Once the font is deleted the same call that
    // answered 15 above answers 0.
    text.delete_object(arial);
    EXPECT_EQ(text.draw_text(nowhere, "Hi", -1, &rect, 0), 0);
}

}  // namespace
