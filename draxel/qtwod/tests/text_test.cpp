// Texts: layout only on change, the 511-character cut, verbatim texts, the
// centred and right-aligned drawing, shadows, hit tests and the colour flash.

#include "draxel/qtwod/text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "draxel/qtwod/tests/text_host.h"
#include "draxel/qvideo/surface16.h"

namespace {

using qtwod_test::TextHost;

TEST(FontText, TheSameTextTwiceIsLaidOutOnce) {
    TextHost host;
    qtwod::FontText t;
    t.set_text("PLAY");
    t.draw(0.0f);
    t.set_text("PLAY");
    // Formats to the same four letters, so the comparison has to be on the finished text and not
    // on which setter was called.
    t.printf("%s", "PLAY");
    t.draw(0.0f);
    // Only the first draw measured; setting an equal text left that layout valid for the second
    // draw.
    EXPECT_EQ(host.measured.size(), 1u);
    t.set_text("QUIT");
    t.draw(0.0f);
    EXPECT_EQ(host.measured.size(), 2u);
}

// A font's size is asked as a character height, negated; the least size a
// dialog file can give asks the largest height instead of overflowing.
TEST(FontText, AFontsSizeIsAskedAsItsNegatedHeight) {
    struct Case {
        std::int32_t size;
        std::int32_t height;
    };
    // Negating the 32-bit minimum would need 2147483648, one more than the type holds, so that row
    // expects 2147483647. The maximum negates exactly.
    const Case cases[] = {
        {12, -12},
        {-12, 12},
        {0, 0},
        {std::numeric_limits<std::int32_t>::max(), -std::numeric_limits<std::int32_t>::max()},
        {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}};
    for (const Case& c : cases) {
        TextHost host;
        qtwod::FontText t;
        t.set_font_face("Arial", c.size, 400, 0, 0, 0, 0);
        // Stops here when no font was asked for, as back() on an empty list is undefined.
        ASSERT_FALSE(host.calls.empty());
        EXPECT_EQ(host.calls.back(), "create_font Arial " + std::to_string(c.height) + " 400") << c.size;
    }
}

TEST(FontText, LongTextsKeepTheirFirst511Characters) {
    TextHost host;
    const std::string long_text(600, 'a');
    qtwod::FontText t;
    t.set_text(long_text.c_str());
    EXPECT_EQ(std::string(t.text), long_text.substr(0, 511));
    // The formatted route must cut at the same place as the plain one, so the 600 letters go in
    // through both.
    t.printf("%s", long_text.c_str());
    EXPECT_EQ(std::string(t.text), long_text.substr(0, 511));
}

TEST(FontText, GameTextsAreShownAsWritten) {
    TextHost host;
    qtwod::FontText t;
    // Used as a format string, this would ask for arguments that nobody passed. The text is
    // checked twice, as laid out and as it reaches the host.
    t.set_text("%s%n%d");
    t.draw(0.0f);
    EXPECT_EQ(std::string(t.laid()), "%s%n%d");
    ASSERT_FALSE(host.drawn.empty());
    EXPECT_EQ(host.drawn.back(), "%s%n%d");
}

// The host formats the text table's entry; the result is set as it comes.
class TableHost : public TextHost {
public:
    // Appends the arguments unformatted, so entry 7 with "a" and "b" reads "entry 7 a b". The copy
    // is cut to the buffer, while the return value is the full length.
    std::int32_t message_text(char* buffer, std::int32_t size, std::int32_t id,
                              std::span<const char* const> args) override {
        std::string out = "entry " + std::to_string(id);
        for (const char* a : args) out += std::string(" ") + a;
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s", out.c_str());
        return static_cast<std::int32_t>(out.size());
    }
};

TEST(FontText, PrintfIdSetsTheHostsFormattedEntryVerbatim) {
    TableHost host;
    qtwod::FontText t;
    // Percent signs in an argument reveal a second round of formatting: "%%" would shrink to "%"
    // and "%d" would look for a number.
    const char* args[] = {"%d%%", "two"};
    t.printf_id(7, args);
    EXPECT_STREQ(t.text, "entry 7 %d%% two");
}

// The alignment and the x at which a text anchored at 320 should be drawn.
struct AlignCase {
    std::int32_t align;
    std::int32_t drawn_x;
};

TEST(FontText, AlignedTextsAreDrawnFromTheirAnchorLessTheLaidWidth) {
    // "0123456789" measures 101 pixels.
    for (const AlignCase c : {AlignCase{0, 320}, AlignCase{1, 270}, AlignCase{2, 219}}) {
        TextHost host;
        host.add_picture("back", 640, 480);
        qtwod::FontText t("0123456789", 320, 40);
        t.align = c.align;
        t.draw(0.0f);
        EXPECT_EQ(t.laid_width, 101);
        const std::string calls = host.take();
        EXPECT_NE(calls.find("draw surface " + std::to_string(c.drawn_x) + " 40 0 0,0,101,12"), std::string::npos)
            << c.align << ": " << calls;
        // The shift is worked out for the drawing alone; writing it back would move the text
        // further at every draw.
        EXPECT_EQ(t.x_, 320);
        // The hit test ignores the alignment: it starts at the stored x.
        EXPECT_EQ(t.hit_test(320, 40), 1);
        EXPECT_EQ(t.hit_test(319, 40), 0);
        // The last pixel inside: 320 + 101 and 40 + 12 give exclusive edges at 421 and 52, which
        // the next two checks find outside.
        EXPECT_EQ(t.hit_test(420, 51), 1);
        EXPECT_EQ(t.hit_test(421, 40), 0);
        EXPECT_EQ(t.hit_test(320, 52), 0);
    }
}

TEST(FontText, AShadowedTextIsOnePixelWiderAndTaller) {
    TextHost host;
    qtwod::FontText plain("abc");
    plain.layout();
    // An offset of one pixel each way needs one more column and row: "abc" grows from 31 pixels
    // wide to 32.
    qtwod::FontText shadowed("abc");
    shadowed.shadow = 1;
    shadowed.shadow_dx = 1;
    shadowed.shadow_dy = 1;
    shadowed.layout();
    EXPECT_EQ(shadowed.laid_width, plain.laid_width + 1);
    EXPECT_EQ(shadowed.laid_height, plain.laid_height + 1);
}

TEST(Text, FlashSwapsColoursAndStopFlashPutsThemBack) {
    TextHost host;
    qtwod::Text t("abc");
    t.set_colours(0x0000FF, 0x0000FF);
    t.flash(0x00FF00, 1.0f);
    // The stored period is half the time asked for, so a request of 1.0 changes colours every 0.5.
    EXPECT_FLOAT_EQ(t.flash_period, 0.5f);
    t.flash(0xFF0000, 4.0f);  // a flash already runs
    EXPECT_EQ(t.flash_top_colour, 0x00FF00u);
    EXPECT_FLOAT_EQ(t.flash_period, 0.5f);
    // 0.6 passes the 0.5 period once, so the flash colour is showing when stop_flash has to bring
    // the old colours back.
    t.tick(0.6f);
    EXPECT_EQ(t.top_colour, 0x00FF00u);
    EXPECT_EQ(t.flash_phase, -1);
    t.stop_flash();
    EXPECT_EQ(t.top_colour, 0x0000FFu);
    EXPECT_EQ(t.bottom_colour, 0x0000FFu);
    EXPECT_EQ(t.flashing, 0);
}

TEST(Text, ATimedTextIsDrawnInTheTickThatHidesIt) {
    TextHost host;
    qtwod::Text t("abc");
    t.show(0.1f);
    // Forgets anything drawn so far, so the counts below belong to the ticks alone.
    host.drawn.clear();
    t.tick(0.2f);
    EXPECT_TRUE(t.flags & qtwod::kHidden);
    EXPECT_EQ(host.drawn.size(), 1u);
    // The text is hidden by now, so the count stays at one.
    t.tick(0.2f);
    EXPECT_EQ(host.drawn.size(), 1u);
}

}  // namespace

namespace {

// Text pictures with pixels; drawing a text paints every row of its rectangle white.
class PixelHost : public TextHost {
public:
    qimg::Image* new_surface(std::int32_t w, std::int32_t h) override {
        qimg::Image* s = TextHost::new_surface(w, h);
        store.emplace_back(static_cast<std::size_t>(w * h), 0);
        // Points into the vector's heap block, which stays put when store grows and moves its
        // vectors. The host owns the pixels, so it has to outlive any picture that is read.
        s->pixels = reinterpret_cast<std::uint8_t*>(store.back().data());
        return s;
    }
    std::int32_t draw_text(std::uint32_t dc, const char* text, std::int32_t length, qtwod::Rect* rect,
                           std::uint32_t format) override {
        const std::int32_t h = TextHost::draw_text(dc, text, length, rect, format);
        // Only context 2, the one surface_dc hands out, paints; measuring calls and calls before
        // any surface was asked for leave the pixels alone.
        if ((format & 0x400) || dc != 2 || target == nullptr) return h;
        auto* px = reinterpret_cast<std::uint16_t*>(target->pixels);
        // Rows are clamped to the surface so that a tall rectangle cannot write past the buffer.
        // Columns ignore the rectangle and fill the whole width.
        for (std::int32_t y = std::max(rect->top, 0); y < std::min<std::int32_t>(rect->bottom, target->height); ++y)
            for (std::int32_t x = 0; x < target->width; ++x) px[y * target->width + x] = 0xFFFF;
        return h;
    }
    std::uint32_t surface_dc(qimg::Image* s) override {
        // The handle is the same for every surface, so the latest one asked for is remembered as
        // the place to paint.
        target = s;
        return 2;
    }
    std::vector<std::vector<std::uint16_t>> store;
    qimg::Image* target = nullptr;
};

TEST(FontText, EveryLineOfAWrappedTextCarriesTheSameGradient) {
    PixelHost host;
    // Set before the layout so that the picture and the expected values from pack_rgb16 use the
    // same packing.
    qvid::set_pixel_format(5, 6, 5);
    qtwod::FontText t;
    const qtwod::Rect box{0, 0, 40, 24};  // two lines of 12
    t.set_layout_box(&box);
    t.set_text("two lines");
    // Red sits in the low byte, so 0x0000FF is expected as pack_rgb16(255, 0, 0).
    t.set_colours(0x0000FF, 0xFF0000);  // red at the top, blue at the baseline
    t.layout();
    ASSERT_NE(t.picture, nullptr);
    const auto* px = reinterpret_cast<const std::uint16_t*>(t.picture->pixels);
    // The first pixel can speak for its row because the host paints rows across their full width.
    const auto row = [&](int r) { return px[r * t.picture->width]; };
    EXPECT_EQ(row(0), qvid::pack_rgb16(255, 0, 0));
    EXPECT_EQ(row(11), qvid::pack_rgb16(0, 0, 255));
    // A middle row unlike both ends shows a blend and not two flat bands.
    EXPECT_NE(row(5), row(0));
    EXPECT_NE(row(5), row(11));
    // A gradient spread over all 24 rows would fail here, as row 12 has to start again at red.
    for (int r = 0; r < 12; ++r) EXPECT_EQ(row(r), row(r + 12)) << r;
}

}  // namespace
