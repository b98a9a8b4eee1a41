/*
 * Drives sdlfe::TwodText through its GDI-like calls, with the Liberation fonts in a temporary
 * folder as the only faces it can find. Calls that make something return an id, and the tests look
 * behind it with font_object, device_context or font_table_entry. Fonts, device contexts and the
 * text styles of "fonts.qrd" draw their ids from one counter, so exact ids also show that failed
 * calls used none up. ship_fonts has to run before a font can load. A host reads the style table
 * once, at its first font_entry, so "fonts.qrd" has to be written before that.
 */
#include "sdlfe/twod/text/twod_text.h"

#include <SDL3_ttf/SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qtwod/host.h"
#include "sdlfe/twod/text/tests/text_fixture.h"
#include "testing/testing.h"

namespace {

// The first id a new host gives out. Tests that compare with kFirstId + n depend on the exact
// number of objects made before, so an extra font or context in between shifts them.
constexpr std::uint32_t kFirstId = 0x300000;

class TwodTextTest : public kv3text::FontFolders {
protected:
    // Varies only what the tests look at and keeps the other arguments fixed. A negative height
    // asks for a character height and a positive one for a cell height: Arial at -12 is 12 pixels,
    // at 16 it is 13, because 13 + 3 fill the cell.
    std::uint32_t font(const char* face, std::int32_t height, std::int32_t weight = 400,
                       std::uint32_t italic = 0) {
        return text.create_font(height, 0, 0, 0, weight, italic, 0, 0, 0, 0, 0, 1, 0, face);
    }

    // Built with the fixture, before SetUp mounts the game folder and sets the font search, so the
    // host must look for files when it is called and not in its constructor.
    sdlfe::TwodText text;
};

TEST_F(TwodTextTest, SdlTtfStarts) {
    EXPECT_TRUE(text.ttf_started());
}

TEST_F(TwodTextTest, AFontWhoseFileIsNowhereTakesNoIdAndIsToldOnceAFace) {
    // Capturing starts before the first request because each message comes only once; a request
    // made earlier would swallow it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(font("Arial", -12), 0u);
    // A null face falls back to Arial, whose message has already been given, so this adds nothing
    // to the output.
    EXPECT_EQ(font(nullptr, -12), 0u);  // Arial again
    EXPECT_EQ(font("Arial", 20, 700), 0u);
    EXPECT_EQ(font("Impact", -12), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(text.get_stock_object(17), 0u);  // asked for at every draw
    EXPECT_EQ(font("Impact", -12), 0u);
    // The program's missing copy is said once a file, beside each face.
    const auto gone = [this](const char* file) {
        return "kv3: fonts: no " + (dir / "prog").string() + "/assets/fonts/" + file +
               ": build or install kv3 again\n";
    };
    const auto blank = [](const char* face, const char* file) {
        return std::string("kv3: font ") + face + " (" + file +
               ") not found in the game folder or the system's: its text will be blank\n";
    };
    // Compares the whole output, so a repeated message fails too. The order is that of the first
    // request for each face: Arial, Impact, then the stock font's Lucida Console.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              gone("LiberationSans-Regular.ttf") + blank("Arial", "arial.ttf") +
                  gone("LiberationSansNarrow-Bold.ttf") + blank("Impact", "impact.ttf") +
                  gone("LiberationMono-Regular.ttf") + blank("Lucida Console", "lucon.ttf"));
    EXPECT_EQ(text.get_object(kFirstId), 0);

    ship_fonts();
    // The earlier failures are not remembered: the same request works once the file is there, and
    // it gets the very first id.
    EXPECT_EQ(font("Arial", -12), kFirstId);
    EXPECT_EQ(text.create_compatible_dc(0u), kFirstId + 1);
}

TEST_F(TwodTextTest, SizesStylesAndSettings) {
    ship_fonts();
    // Substitutes are sized by the metrics of the face they replace, not by their own. Arial at
    // cell height 16 gives 13 pixels, where LiberationSans's own tables would give 14. Times New
    // Roman is sized as Arial and Courier New as Lucida Console. Bold begins at weight 600 (599 is
    // still normal), weight 0 is stored as 400, and an italic value other than 0, such as 0xFFFF,
    // counts as set.
    const struct {
        const char* face;
        std::int32_t height, weight;
        std::uint32_t italic;
        std::int32_t size, ascent, descent;
        int style;
    } cases[] = {
        {"Arial", -12, 400, 0, 12, 12, 3, TTF_STYLE_NORMAL},
        {"Arial", 16, 0, 0, 13, 13, 3, TTF_STYLE_NORMAL},
        {"Arial", 11, 599, 0, 8, 8, 2, TTF_STYLE_NORMAL},
        {"Arial", 5, 600, 0, 4, 4, 1, TTF_STYLE_BOLD},
        {"Arial", 0, 700, 1, 13, 13, 3, TTF_STYLE_BOLD | TTF_STYLE_ITALIC},
        {"Times New Roman", -24, 400, 0xFFFF, 24, 21, 6, TTF_STYLE_ITALIC},
        {"Lucida Console", 12, 400, 0, 12, 9, 3, TTF_STYLE_NORMAL},
        {"Courier New", -12, 400, 0, 12, 9, 3, TTF_STYLE_NORMAL},
        // Impact's stand-in is a bold face, which SDL_ttf reports as such.
        {"Impact", -20, 400, 0, 20, 21, 4, TTF_STYLE_BOLD},
        {"Impact", 20, 400, 0, 16, 17, 3, TTF_STYLE_BOLD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height));
        const std::uint32_t id = font(c.face, c.height, c.weight, c.italic);
        ASSERT_NE(id, 0u);
        const sdlfe::FontObject* f = text.font_object(id);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->face, c.face);
        EXPECT_EQ(f->weight, c.weight == 0 ? 400 : c.weight);
        EXPECT_EQ(f->pixel_size, c.size);
        EXPECT_EQ(f->ascent, c.ascent);
        EXPECT_EQ(f->descent, c.descent);
        TTF_Font* ttf = f->font.get();
        ASSERT_NE(ttf, nullptr);
        EXPECT_EQ(TTF_GetFontSize(ttf), static_cast<float>(c.size));
        // The cast avoids comparing SDL_ttf's unsigned style flags with a signed int.
        EXPECT_EQ(static_cast<int>(TTF_GetFontStyle(ttf)), c.style);
        // Eight pixels takes the light hinting, which keeps the A whole there.
        EXPECT_EQ(TTF_GetFontHinting(ttf), c.size == 8 ? TTF_HINTING_LIGHT : TTF_HINTING_MONO);
        EXPECT_FALSE(TTF_GetFontKerning(ttf));
        // The shift makes up for the substitute's own ascent differing from the one promised to
        // the caller. With a promised ascent of 13 and an SDL_ttf ascent of 12 it would be 1.
        EXPECT_EQ(f->baseline_shift, c.ascent - TTF_GetFontAscent(ttf));
    }
}

TEST_F(TwodTextTest, StockFont) {
    ship_fonts();
    EXPECT_EQ(text.get_stock_object(0), 0u);
    EXPECT_EQ(text.get_stock_object(11), 0u);
    const std::uint32_t stock = text.get_stock_object(13);
    ASSERT_NE(stock, 0u);
    // Numbers 10, 13 and 17 share one font object, made at the first request and returned from
    // then on; 0 and 11 name no font.
    EXPECT_EQ(text.get_stock_object(13), stock);
    EXPECT_EQ(text.get_stock_object(10), stock);
    EXPECT_EQ(text.get_stock_object(17), stock);
    const sdlfe::FontObject* f = text.font_object(stock);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->face, "Lucida Console");
    EXPECT_EQ(f->pixel_size, 12);
    EXPECT_EQ(f->ascent, 9);
    EXPECT_EQ(f->descent, 3);
    // Deleting it leaves the stock font as it is.
    text.delete_object(stock);
    // get_object answers 60 for a live font and 0 for other ids, which makes it the check here
    // that the stock font outlived delete_object.
    EXPECT_EQ(text.get_object(stock), 60);
    EXPECT_EQ(text.get_stock_object(13), stock);
}

TEST_F(TwodTextTest, StockFontIsMadeWhenItFirstCan) {
    // This failure must neither be kept as the answer nor take an id, or the call after ship_fonts
    // could not return kFirstId.
    EXPECT_EQ(text.get_stock_object(13), 0u);
    ship_fonts();
    EXPECT_EQ(text.get_stock_object(13), kFirstId);
}

TEST_F(TwodTextTest, FontObjectCalls) {
    ship_fonts();
    const std::uint32_t a = font("Impact", -30, 700, 1);
    const std::uint32_t dc = text.create_compatible_dc(0u);
    EXPECT_EQ(text.get_object(a), 60);
    EXPECT_EQ(text.get_object(dc), 0);
    EXPECT_EQ(text.get_object(0), 0);

    // The copy is made from the request stored in the first font (face, height, weight, italic)
    // and is an object of its own, so it has to survive the deletion of its source below.
    const std::uint32_t b = text.create_font_indirect(a);
    ASSERT_NE(b, 0u);
    EXPECT_NE(b, a);
    const sdlfe::FontObject* fb = text.font_object(b);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->face, "Impact");
    EXPECT_EQ(fb->height, -30);
    EXPECT_EQ(fb->weight, 700);
    EXPECT_EQ(fb->italic, 1);
    EXPECT_EQ(text.create_font_indirect(dc), 0u);

    text.delete_object(a);
    EXPECT_EQ(text.get_object(a), 0);
    EXPECT_EQ(text.create_font_indirect(a), 0u);
    // Deleting an id a second time, or passing a device context's id, does nothing: the context is
    // still there afterwards and the last error stays 0.
    text.delete_object(a);
    text.delete_object(dc);
    EXPECT_EQ(text.get_object(b), 60);
    EXPECT_NE(text.device_context(dc), nullptr);
    EXPECT_EQ(text.get_last_error(), 0u);
}

TEST_F(TwodTextTest, FontsOfOneFileSizeAndStyleShareOneOpenFontThatLivesWhileOneHoldsIt) {
    ship_fonts();
    // Does not check for null, so it may only be given ids of live fonts.
    const auto open_of = [&](std::uint32_t id) { return text.font_object(id)->font.get(); };
    // Measures through a short-lived device context. Each call uses up an id, which is why this
    // test compares no exact ids.
    const auto width_in = [&](std::uint32_t id) {
        const std::uint32_t dc = text.create_compatible_dc(0u);
        text.select_object(dc, id);
        std::int32_t w = 0, h = 0;
        EXPECT_EQ(text.get_text_extent_point(dc, "Shared glyphs", -1, &w, &h), 1);
        text.delete_dc(dc);
        return w;
    };
    const std::uint32_t a = font("Arial", -12);
    const std::uint32_t b = font("Arial", -12);
    const std::uint32_t bold = font("Arial", -12, 700);
    const std::uint32_t italic = font("Arial", -12, 400, 1);
    const std::uint32_t larger = font("Arial", -20);
    const std::uint32_t other_face = font("Impact", -12);
    ASSERT_TRUE(a && b && bold && italic && larger && other_face);
    EXPECT_NE(a, b);
    EXPECT_EQ(open_of(a), open_of(b));
    // SDL_ttf keeps size and style in the TTF_Font itself, so sharing one across different sizes
    // or styles would change the text of the other objects.
    for (const std::uint32_t id : {bold, italic, larger, other_face})
        EXPECT_NE(open_of(id), open_of(a)) << id;
    EXPECT_NE(open_of(bold), open_of(italic));
    const std::int32_t plain_width = width_in(a);
    ASSERT_GT(plain_width, 0);
    EXPECT_GT(width_in(larger), plain_width);

    // The font one object let go of still serves the other.
    text.delete_object(a);
    EXPECT_EQ(width_in(b), plain_width);
    // Once no object holds it, the next one opens it afresh, alike.
    text.delete_object(b);
    // Widths are compared instead of pointers, since a newly opened font may land at the address
    // of the closed one.
    const std::uint32_t again = font("Arial", -12);
    ASSERT_NE(again, 0u);
    EXPECT_EQ(width_in(again), plain_width);
    EXPECT_EQ(width_in(bold), width_in(font("Arial", -12, 700)));
}

TEST_F(TwodTextTest, DeviceContexts) {
    ship_fonts();
    const std::uint32_t f = font("Arial", -12);
    qimg::Image surface;
    // The context keeps the address of the image, not a copy, so the image has to live as long as
    // the context uses it.
    const std::uint32_t dc = text.create_compatible_dc(&surface);
    const std::uint32_t plain = text.create_compatible_dc(7u);
    EXPECT_EQ(f, kFirstId);
    EXPECT_EQ(dc, kFirstId + 1);
    EXPECT_EQ(plain, kFirstId + 2);

    // This pointer is read again after the setters below and must show their changes; it is not
    // used once delete_dc has run.
    const sdlfe::DeviceContext* c = text.device_context(dc);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->font, 0u);
    EXPECT_EQ(c->text_colour, 0u);
    EXPECT_EQ(c->background_colour, 0xFFFFFFu);
    EXPECT_EQ(c->background_mode, 2);
    EXPECT_EQ(c->surface, &surface);
    EXPECT_EQ(text.device_context(plain)->surface, nullptr);

    // Any number is stored; the previous one comes back.
    EXPECT_EQ(text.select_object(dc, f), 0u);
    // The number is not checked against the existing fonts: 12345 names nothing, yet it is stored
    // and comes back from the next call.
    EXPECT_EQ(text.select_object(dc, 12345), f);
    EXPECT_EQ(text.select_object(dc, f), 12345u);
    // A font's id is no device context, so nothing is selected and the answer is 0. The setters
    // called with f below are ignored in the same way.
    EXPECT_EQ(text.select_object(f, 99), 0u);
    EXPECT_EQ(text.device_context(dc)->font, f);

    text.set_text_color(dc, 0x123456);
    text.set_bk_color(dc, 0x654321);
    text.set_bk_mode(dc, 1);
    text.set_text_color(f, 1);
    text.set_bk_color(f, 1);
    text.set_bk_mode(f, 1);
    EXPECT_EQ(c->text_colour, 0x123456u);
    EXPECT_EQ(c->background_colour, 0x654321u);
    EXPECT_EQ(c->background_mode, 1);
    EXPECT_EQ(text.device_context(plain)->text_colour, 0u);

    text.delete_dc(dc);
    EXPECT_EQ(text.device_context(dc), nullptr);
    EXPECT_EQ(text.select_object(dc, f), 0u);
    text.delete_dc(dc);
    // Ids of deleted objects are not given out again: the next is kFirstId + 3, although kFirstId
    // + 1 is free.
    EXPECT_EQ(text.create_compatible_dc(0u), kFirstId + 3);
}

// ---- The styles of "fonts.qrd".

const char kFontsQrd[] =
    "; the interface's text styles\n"
    "WINDOWS_FONTS (\n"
    "  \"plain\" ()\n"
    "  \"red\" (color (255 0 0))\n"
    "  \"nested\" (color ((1 2 3) (4 5 6)) shadow true align center)\n"
    "  \"nested_one\" (color ((1 2 3) 7) align right)\n"
    "  \"short_inner\" (color ((1 2) (4 5 6)) align left)\n"
    "  \"one_item\" (color (9) align middle)\n"
    "  \"two_plain\" (color (1 2))\n"
    "  \"empty\" (color ())\n"
    "  \"not_list\" (color 5)\n"
    "  \"big\" (face \"Impact\" height -20 weight 700 color (1 2 3 4) shadow \"TRUE\")\n"
    "  \"bad pair\" \"x\"\n"
    "  (\"a\" 1) (\"b\" 2)\n"
    "  \"bold\" (face \"Arial Bold\" height 16 weight 700)\n"
    "  \"dup\" (align right)\n"
    "  \"dup\" (align center)\n"
    "  \"tail\"\n"
    ")\n";

// Adds a style table that mixes good, odd and repeated entries.
class FontTableTest : public TwodTextTest {
protected:
    void SetUp() override {
        // The base SetUp comes first because it creates and mounts the game folder the table is
        // written to.
        TwodTextTest::SetUp();
        kv3test::write_file(game() / "fonts.qrd", kFontsQrd);
        kv3test::save_seed("fuzz_qrd_text", "fonts.qrd", kFontsQrd);
        // No substitute for Impact: the "big" style's font does not load.
        ship_fonts(false);
    }
};

TEST_F(FontTableTest, Styles) {
    // Asking for "plain" alone already reports Impact, which only "big" uses: the first lookup
    // builds the whole table with its fonts.
    testing::internal::CaptureStderr();
    const std::int32_t plain = text.font_entry("plain");
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "kv3: fonts: no " + (dir / "prog").string() +
            "/assets/fonts/LiberationSansNarrow-Bold.ttf: build or install kv3 again\n"
            "kv3: font Impact (impact.ttf) not found in the game folder or the system's: its text will be "
            "blank\n");
    // Each style's font takes an id, then the style its own.
    EXPECT_EQ(plain, static_cast<std::int32_t>(kFirstId + 1));
    EXPECT_EQ(text.font_entry_info(plain).font, static_cast<std::int32_t>(kFirstId));

    const std::uint32_t white = 0xFFFFFF;
    // Colours are stored with red in the low byte, so (1 2 3) becomes 0x030201. A flat list of
    // three or more numbers sets text and shadow alike; a nested one gives text first, then
    // shadow. A list or part too short to use becomes white, while a missing colour or one that is
    // no list stays 0. Align is 0 for left and for unknown words, 1 for center, 2 for right. The
    // quoted "TRUE" of "big" sets no shadow, and the later "dup" wins.
    const struct {
        const char* name;
        std::uint32_t colour, shadow_colour;
        std::int32_t align;
        bool shadow;
    } cases[] = {
        {"plain", 0, 0, 0, false},
        {"red", 0x0000FF, 0x0000FF, 0, false},
        {"nested", 0x030201, 0x060504, 1, true},
        {"nested_one", 0x030201, white, 2, false},
        {"short_inner", white, 0x060504, 0, false},
        {"one_item", white, white, 0, false},
        {"two_plain", white, white, 0, false},
        {"empty", white, white, 0, false},
        {"not_list", 0, 0, 0, false},
        {"big", 0x030201, 0x030201, 0, false},
        {"bold", 0, 0, 0, false},
        {"dup", 0, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t id = text.font_entry(c.name);
        ASSERT_NE(id, 0);
        const qtwod::FontInfo info = text.font_entry_info(id);
        EXPECT_EQ(info.color, c.colour);
        EXPECT_EQ(info.shadow_color, c.shadow_colour);
        EXPECT_EQ(info.align, c.align);
        EXPECT_EQ(info.shadow, c.shadow);
    }

    // Pairs of another shape are passed over, and so is a last name alone.
    for (const char* name : {"bad pair", "x", "a", "b", "tail", "unknown", ""})
        EXPECT_EQ(text.font_entry(name), 0);
    EXPECT_EQ(text.font_entry(nullptr), 0);

    // The style's font: defaults -10 and 400 and "Arial"; the table's own values.
    const sdlfe::FontObject* plain_font =
        text.font_object(static_cast<std::uint32_t>(text.font_entry_info(plain).font));
    ASSERT_NE(plain_font, nullptr);
    EXPECT_EQ(plain_font->face, "Arial");
    EXPECT_EQ(plain_font->height, -10);
    EXPECT_EQ(plain_font->weight, 400);
    EXPECT_EQ(plain_font->italic, 0);
    const sdlfe::FontObject* bold =
        text.font_object(static_cast<std::uint32_t>(text.font_entry_info(text.font_entry("bold")).font));
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->face, "Arial Bold");
    EXPECT_EQ(bold->height, 16);
    EXPECT_EQ(bold->weight, 700);
    EXPECT_EQ(bold->pixel_size, 13);
    // A style whose font cannot be loaded still exists and keeps its colours; only its font is 0.
    EXPECT_EQ(text.font_entry_info(text.font_entry("big")).font, 0);
}

TEST_F(FontTableTest, CountsAndUnknownIds) {
    const std::int32_t red = text.font_entry("red");
    ASSERT_NE(red, 0);
    EXPECT_EQ(text.font_table_entry(red)->count, 1);
    EXPECT_EQ(text.font_entry("red"), red);
    text.font_entry_addref(red);
    // Each lookup counts as a reference: 1 from the first font_entry, 2 after the second, 3 after
    // the addref.
    EXPECT_EQ(text.font_table_entry(red)->count, 3);
    // Five releases against a count of 3 must stop at 0 and not go negative.
    for (int i = 0; i < 5; ++i) text.font_entry_release(red);
    EXPECT_EQ(text.font_table_entry(red)->count, 0);
    // Entries are never freed before the host is.
    EXPECT_EQ(text.font_entry_info(red).color, 0x0000FFu);

    // A font id is no entry id.
    const std::int32_t font_id = text.font_entry_info(red).font;
    // Ids that name no style are ignored by addref and release, and their info comes back with
    // every field zero or false.
    for (const std::int32_t id : {0, font_id, -1, 0x7FFFFFFF}) {
        text.font_entry_addref(id);
        text.font_entry_release(id);
        const qtwod::FontInfo info = text.font_entry_info(id);
        EXPECT_EQ(info.font, 0);
        EXPECT_EQ(info.color, 0u);
        EXPECT_EQ(info.shadow_color, 0u);
        EXPECT_EQ(info.align, 0);
        EXPECT_FALSE(info.shadow);
        EXPECT_EQ(text.font_table_entry(id), nullptr);
    }
}

TEST_F(TwodTextTest, MissingTableIsReadOnce) {
    ship_fonts();
    EXPECT_EQ(text.font_entry("plain"), 0);
    kv3test::write_file(game() / "fonts.qrd", kFontsQrd);
    // A missing table counts as read, so a file written later goes unnoticed by this host. The
    // stock font differs: it is tried again after a failure.
    EXPECT_EQ(text.font_entry("plain"), 0);
    // Another host reads it afresh.
    sdlfe::TwodText other;
    EXPECT_NE(other.font_entry("plain"), 0);
}

TEST_F(TwodTextTest, MalformedTables) {
    ship_fonts();
    // In turn: no list after the name, another table name, a list never closed, and an entry
    // without a name. In each case the lookup must end in 0.
    const char* tables[] = {
        "WINDOWS_FONTS \"plain\" \n",
        "OTHER_FONTS (\"plain\" ())\n",
        "WINDOWS_FONTS (\"plain\" ()\n",
        "WINDOWS_FONTS (())\n",
    };
    for (const char* t : tables) {
        SCOPED_TRACE(t);
        kv3test::write_file(game() / "fonts.qrd", t);
        // Each table needs a new host, because one host would keep the result of the first.
        sdlfe::TwodText host;
        EXPECT_EQ(host.font_entry("plain"), 0);
    }
}

}  // namespace
