/*
 * Tests a font's metrics, its measuring, wrapping and shortening of text, its cache of drawn text,
 * and its refusal of damaged data, with the built-in fonts as input. Tests that draw use a
 * software renderer over a 400 x 100 surface, whose pixels can be read straight from memory. The
 * damage tests work on copies: one set makes a single exact edit to a known table, the other
 * overwrites bytes from a fixed random sequence.
 */
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "sdlfe/setup_menu/game_menu.h"
#include "sdlfe/setup_menu/menu_assets.h"
#include "testing/testing.h"

namespace tolvek::sdl::test {
namespace {

// The copy can be edited and resized by the damage tests while the built-in bytes stay as they
// are.
std::vector<std::uint8_t> bytes_of(MenuAsset a) { return {a.data, a.data + a.size}; }

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(font.open(bytes_of(builtin_body_font())));
        surface = SDL_CreateSurface(400, 100, SDL_PIXELFORMAT_ABGR8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
    }
    // The order matters: the font's cached text was drawn for this renderer, and the renderer
    // draws into the surface's memory.
    void TearDown() override {
        font.reset();
        SDL_DestroyRenderer(renderer);
        SDL_DestroySurface(surface);
    }
    MenuFont font;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};

TEST(MenuFontMetrics, EmbeddedFontsOwnLineHeights) {
    for (const MenuAsset asset : {builtin_heading_font(), builtin_body_font()}) {
        // Read where it lies, and from a copy of its bytes as a file's are.
        MenuFont in_place, copied;
        ASSERT_TRUE(in_place.open(asset));
        ASSERT_TRUE(copied.open(bytes_of(asset)));
        for (MenuFont* f : {&in_place, &copied}) {
            EXPECT_EQ(f->units_per_em(), 2048);
            EXPECT_EQ(f->ascent(), 1901);
            EXPECT_EQ(f->descent(), -483);
            EXPECT_EQ(f->line_gap(), 0);
            // ceil(2384 * size / 2048)
            const std::pair<int, int> table[] = {{15, 18}, {16, 19}, {17, 20}, {24, 28}, {28, 33}};
            // Ascent 1901 plus 483 below the baseline is 2384 units. Size 16 gives 2384 * 16 /
            // 2048 = 18.625, rounded up to 19; size 24 gives 27.94, so 28.
            for (auto [size, height] : table) EXPECT_EQ(f->line_height(size), height) << size;
        }
        for (const char* text : {"GAME FILES", "Shift + Alt + F1", "\xc3\xa9t\xc3\xa9 0123456789"})
            EXPECT_EQ(in_place.text_width(text, 24), copied.text_width(text, 24)) << text;
    }
    EXPECT_FALSE(MenuFont().open(MenuAsset{nullptr, 0}));
}

TEST(MenuFontMetrics, NotAFontStaysNotReady) {
    MenuFont f;
    for (const std::vector<std::uint8_t>& bytes :
         {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't', 0, 0},
          std::vector<std::uint8_t>{0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0}}) {
        EXPECT_FALSE(f.open(bytes));
        EXPECT_FALSE(f.ready());
        // Without a font, text measures 0 wide and a line is as high as its size. That is why the
        // 1 pixel limits below neither shorten the text nor break "a b"; the newline alone still
        // splits.
        EXPECT_EQ(f.text_width("abc", 16), 0);
        EXPECT_EQ(f.line_height(16), 16);
        EXPECT_EQ(f.fit_text("abcdef", 16, 1), "abcdef");
        EXPECT_EQ(f.wrap_text("a b\nc", 16, 1), (std::vector<std::string>{"a b", "c"}));
    }
}

TEST(MenuFontMetrics, OneReplacementPerBadByte) {
    struct Case {
        std::string text;
        std::vector<std::uint32_t> cps;
    };
    // A bad byte costs one U+FFFD and decoding goes on at the very next byte, so the A after a
    // lone C3 survives and a cut-off E2 82 gives two replacements. The literal "\xC3" "A" is in
    // two parts because a hex escape would otherwise take the A as a digit.
    const Case cases[] = {
        {"A", {0x41}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\x80\xBF", {0xFFFD, 0xFFFD}},
        {"\xC3" "A", {0xFFFD, 0x41}},
        {"\xE2\x82", {0xFFFD, 0xFFFD}},
        {"\xF8\xFF", {0xFFFD, 0xFFFD}},
    };
    // The loop variable must stay a reference: the seed's number is its distance from the start of
    // the array. The seed's first byte holds the text's length, at most 4 here.
    for (const Case& c : cases) {
        EXPECT_EQ(decode_utf8(c.text), c.cps) << c.text;
        // Seeds for the font's fuzz target: no font, then the text.
        kv3test::save_seed("fuzz_menu_font", "text" + std::to_string(&c - cases),
                           std::string(1, static_cast<char>(c.text.size())) + c.text);
    }
}

TEST_F(FontTest, WrapExamples) {
    EXPECT_TRUE(font.wrap_text("", 16, 100).empty());
    // An empty line between two newlines is kept, while a newline at the very end adds no line.
    // Leading spaces go and runs of spaces shrink to one.
    EXPECT_EQ(font.wrap_text("a\n\nb", 16, 1000), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(font.wrap_text("a\n", 16, 1000), (std::vector<std::string>{"a"}));
    EXPECT_EQ(font.wrap_text("  a   b", 16, 1000), (std::vector<std::string>{"a b"}));
    // A single word is not broken, so a returned line can be wider than the limit asked for.
    const auto long_word = font.wrap_text("incomprehensibilities", 16, 20);
    ASSERT_EQ(long_word.size(), 1u);
    EXPECT_GT(font.text_width(long_word[0], 16), 20);
    // A line exactly max_width wide fits.
    const int w = font.text_width("one two", 16);
    EXPECT_EQ(font.wrap_text("one two", 16, w), (std::vector<std::string>{"one two"}));
    EXPECT_EQ(font.wrap_text("one two", 16, w - 1), (std::vector<std::string>{"one", "two"}));
}

TEST_F(FontTest, FitExamples) {
    const std::string fits = "short";
    EXPECT_EQ(font.fit_text(fits, 16, 1000), fits);
    // The accented letters take two bytes and the last two signs three each, so a cut made by
    // bytes could land inside a character.
    const std::string text = "\xC3\xA9t\xC3\xA9 abcdefghijklmnopqrstuvwxyz \xE2\x82\xAC\xE2\x82\xAC";
    for (int width : {150, 100, 60, 40}) {
        const std::string got = font.fit_text(text, 16, width);
        EXPECT_LE(font.text_width(got, 16), width) << width;
        ASSERT_NE(got.find("..."), std::string::npos);
        // Never half a character: the result decodes without a replacement.
        for (std::uint32_t cp : decode_utf8(got)) EXPECT_NE(cp, 0xFFFDu) << got;
    }
    // The dots are the shortest answer, even for a width they do not fit in.
    EXPECT_EQ(font.fit_text(text, 16, 1), "...");
}

TEST_F(FontTest, CacheEvictsTheOldestAndKeepsItOnTinyScaleChanges) {
    // 257 different texts go into a cache that holds 256, so the first, t0, has to leave.
    for (int i = 0; i < 257; ++i) font.draw_text(renderer, "t" + std::to_string(i), 16, 0xffffffffu, 0, 20, -1);
    EXPECT_EQ(font.cached(), 256u);
    EXPECT_FALSE(font.is_cached("t0", 16));
    EXPECT_TRUE(font.is_cached("t1", 16));
    font.draw_text(renderer, "t1", 16, 0xffffffffu, 0, 20, -1);  // a hit: now the newest
    font.draw_text(renderer, "t1", 24, 0xffffffffu, 0, 20, -1);
    EXPECT_TRUE(font.is_cached("t1", 24));  // a second size, a second entry
    EXPECT_TRUE(font.is_cached("t1", 16));
    // The hit on t1 moved it behind the others, which left t2 the oldest when t1 at size 24 needed
    // a place.
    EXPECT_FALSE(font.is_cached("t2", 16));  // the oldest went instead
    // Zero and negative scales are ignored, and 1.0005 is too near the present 1.0 to count as a
    // change, so the drawn texts are kept.
    for (float s : {0.0f, -1.0f, 1.0005f}) {
        font.set_scale(s);
        EXPECT_EQ(font.scale(), 1.0f);
        EXPECT_TRUE(font.is_cached("t1", 16));
    }
    // A real change of scale empties the cache, as its pictures were made for the old size.
    font.set_scale(2.0f);
    EXPECT_EQ(font.cached(), 0u);
    font.draw_text(renderer, "x", 16, 0xffffffffu, 0, 20, -1);
    // Drawing on another renderer drops what was cached for the first one, so x is gone and y is
    // there.
    SDL_Renderer* other = SDL_CreateSoftwareRenderer(surface);
    font.draw_text(other, "y", 16, 0xffffffffu, 0, 20, -1);
    EXPECT_FALSE(font.is_cached("x", 16));
    EXPECT_TRUE(font.is_cached("y", 16));
    // Must come before `other` is destroyed, since y was drawn for it; the reset in TearDown would
    // be too late.
    font.reset();
    SDL_DestroyRenderer(other);
}

TEST_F(FontTest, DrawsTintedInkAtItsPlace) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    font.draw_text(renderer, "MMMM", 28, 0xff0000ffu, 10, 50, -1);
    SDL_RenderPresent(renderer);
    // Starts at the far ends: if nothing is drawn, left stays 400 and the check against 14 fails.
    int left = 400, top = 100, bottom = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x) {
            const auto* p = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
            // On a little-endian machine this pixel format has red in byte 0 and green in byte 1.
            // The limit of 128 leaves out the faint edges of the letters.
            if (p[0] > 128) {
                left = std::min(left, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
            EXPECT_EQ(p[1], 0);  // red ink only
        }
    EXPECT_GE(left, 10);
    EXPECT_LE(left, 14);
    EXPECT_LT(top, 50);
    EXPECT_GT(bottom, 45);
    EXPECT_LT(bottom, 62);
}

}  // namespace
}  // namespace tolvek::sdl::test

namespace tolvek::sdl::test {
namespace {

// Font tables store numbers with the high byte first, on every platform.
std::uint32_t rd16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] << 8 | b[at + 1]; }
std::uint32_t rd32(const std::vector<std::uint8_t>& b, std::size_t at) { return rd16(b, at) << 16 | rd16(b, at + 2); }
void wr16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
// Walks the table directory: 12 bytes of header, then 16 bytes per table with the offset at byte
// 8. A missing table gives 0, which cannot be a real offset because the header lies there.
std::size_t table(const std::vector<std::uint8_t>& b, const char* tag) {
    for (std::size_t i = 0; i < rd16(b, 4); ++i)
        if (std::memcmp(&b[12 + i * 16], tag, 4) == 0) return rd32(b, 12 + i * 16 + 8);
    return 0;
}
// The short form of loca stores half the offset, so a stored 300 means byte 600; the long form
// stores it whole.
std::size_t glyph_start(const std::vector<std::uint8_t>& b, std::size_t g) {
    const bool long_loca = rd16(b, table(b, "head") + 50) == 1;
    const std::size_t loca = table(b, "loca");
    return table(b, "glyf") + (long_loca ? rd32(b, loca + g * 4) : rd16(b, loca + g * 2) * 2);
}

TEST(MenuFontMetrics, DamagedFontsAreRefusedBeforeParsing) {
    const auto good = bytes_of(builtin_body_font());
    struct Case {
        const char* name;
        void (*damage)(std::vector<std::uint8_t>&);
    };
    const Case cases[] = {
        {"cut short", [](std::vector<std::uint8_t>& b) { b.resize(b.size() * 3 / 5); }},
        {"loca format 2", [](std::vector<std::uint8_t>& b) { wr16(b, table(b, "head") + 50, 2); }},
        {"units per em 8", [](std::vector<std::uint8_t>& b) { wr16(b, table(b, "head") + 18, 8); }},
        {"one glyph more than loca holds",
         [](std::vector<std::uint8_t>& b) { wr16(b, table(b, "maxp") + 4, rd16(b, table(b, "maxp") + 4) + 1); }},
        {"cmap format 2",
         [](std::vector<std::uint8_t>& b) {
             const std::size_t cmap = table(b, "cmap");
             // A cmap record is 8 bytes with the subtable's offset in its last 4, and a subtable
             // begins with its format. All of them are changed, so no usable one is left to fall
             // back on.
             for (std::size_t i = 0; i < rd16(b, cmap + 2); ++i) wr16(b, cmap + rd32(b, cmap + 4 + i * 8 + 4), 2);
         }},
        {"composite glyph naming itself",
         [](std::vector<std::uint8_t>& b) {
             const std::size_t glyphs = rd16(b, table(b, "maxp") + 4);
             for (std::size_t g = 0; g < glyphs; ++g) {
                 const std::size_t at = glyph_start(b, g);
                 // Equal neighbouring offsets mean an empty glyph with no header to read. A
                 // negative contour count marks a composite glyph.
                 if (glyph_start(b, g + 1) > at && static_cast<std::int16_t>(rd16(b, at)) < 0) {
                     // Past the 10 byte header and 2 bytes of flags lies the number of the first
                     // component. Pointing it at g itself would send a reader that follows
                     // components round without end.
                     wr16(b, at + 12, static_cast<std::uint32_t>(g));
                     return;
                 }
             }
             FAIL() << "no composite glyph";
         }},
    };
    MenuFont font;
    // The same object holds a good font first, so a refused open must also leave the earlier font
    // no longer in use.
    ASSERT_TRUE(font.open(good));
    for (const Case& c : cases) {
        auto bytes = good;
        c.damage(bytes);
        EXPECT_FALSE(font.open(bytes)) << c.name;
        EXPECT_FALSE(font.ready()) << c.name;
        EXPECT_EQ(font.text_width("abc", 16), 0) << c.name;
    }
}

}  // namespace
}  // namespace tolvek::sdl::test

#include <random>

namespace tolvek::sdl::test {
namespace {

// Damaged copies of the built-in font, with a fixed seed: whatever opens is
// measured and drawn without reading outside its bytes (the sanitizers watch).
TEST_F(FontTest, DamagedCopiesOpenOrRefuseSafely) {
    const auto good = bytes_of(builtin_heading_font());
    std::mt19937 random(1234);
    const std::size_t starts[] = {0, 12, 256, 4096, good.size() / 3, good.size() / 2};
    int opened = 0;
    for (int round = 0; round < 60; ++round) {
        auto bytes = good;
        // Sixty rounds over six starting points give ten rounds each; round 7 takes 7 % 6 = 1, so
        // it starts at byte 12.
        const std::size_t base = starts[static_cast<std::size_t>(round) % std::size(starts)];
        for (int k = 0; k < 24; ++k) {
            // The smaller of 8192 and the bytes left keeps the place inside the copy.
            const std::size_t at = base + random() % std::min<std::size_t>(8192, bytes.size() - base);
            bytes[at] = static_cast<std::uint8_t>(random());
        }
        MenuFont f;
        if (!f.open(bytes)) continue;
        ++opened;
        (void)f.text_width("Wave \xC3\xA9\xE2\x82\xAC fi", 16);
        (void)f.fit_text("a long text that does not fit", 16, 30);
        f.draw_text(renderer, "Wave \xC3\xA9\xE2\x82\xAC fi AVAT", 20, 0xffffffffu, 2, 40, -1);
        f.reset();
    }
    // If every copy were refused, the measuring and drawing above would never have run.
    EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace tolvek::sdl::test
