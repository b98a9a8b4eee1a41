// Fitting texts into the MODS screens' fields: the width test through the 2D
// host and its fallback to a character limit, "..." cuts, the word wrap, two
// message lines and the words after an add.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qtwod/host.h"
#include "draxel/qtwod/text.h"
#include "korv3/mods/lists/mods_text_fit.h"
#include "korv3/mods/mod_add_done.h"

namespace {

using Lines = std::vector<std::string>;

// A host whose text measure gives each byte `per_byte` pixels, or measures
// nothing when `per_byte` is 0; records how its contexts were used.
class MeasuringHost : public qtwod::Host {
public:
    int per_byte = 10;
    int contexts_open = 0;
    MeasuringHost() { qtwod::set_current_host(this); }
    ~MeasuringHost() override { qtwod::set_current_host(nullptr); }
    std::uint32_t stock_font(std::int32_t) override { return 7; }
    void delete_font(std::uint32_t) override {}
    std::uint32_t create_context(std::uint32_t) override {
        ++contexts_open;
        return 3;
    }
    std::uint32_t context_font(std::uint32_t, std::uint32_t) override { return 0; }
    void delete_context(std::uint32_t) override { --contexts_open; }
    std::int32_t draw_text(std::uint32_t, const char* text, std::int32_t length, qtwod::Rect* rect,
                           std::uint32_t format) override {
        if (per_byte == 0 || length != -1 || format != 0x400) return 0;
        rect->right = rect->left + static_cast<std::int32_t>(std::strlen(text)) * per_byte;
        rect->bottom = rect->top + 16;
        return 16;
    }
};

korv3::FitTest bytes_up_to(std::size_t n) {
    return [n](std::string_view t) { return t.size() <= n; };
}

TEST(TextFit, WidthTest) {
    MeasuringHost host;
    qtwod::FontText font;
    ASSERT_NE(font.font_handle(), 0u);
    EXPECT_TRUE(korv3::text_fits_width("", &font, 0, 0));
    EXPECT_TRUE(korv3::text_fits_width("abcde", &font, 50, 0));  // exactly the width
    EXPECT_FALSE(korv3::text_fits_width("abcdef", &font, 50, 100));
    EXPECT_EQ(host.contexts_open, 0);
    // No font object, or a host that measures nothing: the character limit.
    const std::string t58(58, 'x'), t59(59, 'x');
    EXPECT_TRUE(korv3::text_fits_width(t58, nullptr, 1, 58));
    EXPECT_FALSE(korv3::text_fits_width(t59, nullptr, 1000, 58));
    host.per_byte = 0;
    EXPECT_TRUE(korv3::text_fits_width(t58, &font, 1, 58));
    EXPECT_FALSE(korv3::text_fits_width(t59, &font, 1000, 58));
}

TEST(TextFit, OneLineWithDots) {
    MeasuringHost host;
    qtwod::FontText font;
    EXPECT_EQ(korv3::mods_text_fit("", &font, 0, 0), "");
    EXPECT_EQ(korv3::mods_text_fit("abc de", &font, 60, 0), "abc de");
    // "abc d..." (80) too wide; "abc..." (60) fits: no blank before the dots.
    EXPECT_EQ(korv3::mods_text_fit("abc de", &font, 60 - 1, 0), "ab...");
    EXPECT_EQ(korv3::mods_text_fit("abc def", &font, 65, 0), "abc...");
    EXPECT_EQ(korv3::mods_text_fit("abc de", &font, 5, 0), "...");
}

TEST(TextFit, Wrap) {
    struct Case {
        std::string text;
        std::size_t width;
        Lines lines;
    };
    const Case cases[] = {
        {"", 5, {}},
        {"  lead", 10, {"lead"}},
        {"one two three", 7, {"one two", "three"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"ab cdefghij", 4, {"ab", "cdef", "ghij"}},
        {"x abcdefghij", 4, {"x", "abcd", "efgh", "ij"}},
        {"ab  cd", 3, {"ab ", "cd"}},  // the line takes one blank, the word does not fit behind a second
        {"ab  cd", 2, {"ab", "cd"}},   // not even one blank fits
        {"ab  c", 5, {"ab  c"}},
        {"a b", 0, {"a", "b"}},  // one-byte words are placed untested
        {"end ", 10, {"end"}},
    };
    for (const Case& c : cases) EXPECT_EQ(korv3::wrap_text(c.text, bytes_up_to(c.width)), c.lines) << c.text;
}

TEST(TextFit, TwoLines) {
    using P = korv3::TwoLines;
    EXPECT_EQ(korv3::mods_text_two_lines("", bytes_up_to(5)), P("", ""));
    EXPECT_EQ(korv3::mods_text_two_lines("aaa bbb", bytes_up_to(3)), P("aaa", "bbb"));
    EXPECT_EQ(korv3::mods_text_two_lines("aaa bb c", bytes_up_to(4)), P("aaa", "bb c"));
    EXPECT_EQ(korv3::mods_text_two_lines("aaa bb ccc", bytes_up_to(6)), P("aaa bb", "ccc"));
    EXPECT_EQ(korv3::mods_text_two_lines("aaaa b cccc dd", bytes_up_to(6)), P("aaaa b", "ccc..."));
    EXPECT_EQ(korv3::mods_text_two_lines("aa bb cc", bytes_up_to(2)), P("aa", "..."));
    EXPECT_EQ(korv3::mods_text_two_lines("aa b cc dd", bytes_up_to(4)), P("aa b", "c..."));
    // The blank left before the dots goes with the byte cut.
    EXPECT_EQ(korv3::mods_text_two_lines("xxxx ab c yyyy", bytes_up_to(5)), P("xxxx", "ab..."));
}

TEST(TextFit, AddWords) {
    using P = korv3::TwoLines;
    korv3::ModAddDone done;
    done.message = "Not added: it holds a link (x), which a mod cannot have.";
    EXPECT_EQ(korv3::mods_add_words(done, "ignored detail", bytes_up_to(100)), P(done.message, ""));

    done.added = true;
    done.name = "Big";
    done.warnings = 2;
    done.message = "Added Big: it brings 3 mechs. It has 2 warnings: INFO shows them.";
    EXPECT_EQ(korv3::mods_add_words(done, "", bytes_up_to(40)),
              P("Added Big: it brings 3 mechs.", "It has 2 warnings: INFO shows them."));
    // Line one too wide: the head becomes "Added. " with a capital.
    EXPECT_EQ(korv3::mods_add_words(done, "", bytes_up_to(28)),
              P("Added. It brings 3 mechs.", "It has 2 warnings: INFO"));

    done.warnings = 0;
    done.message = "Added Big: it brings 3 mechs.";
    EXPECT_EQ(korv3::mods_add_words(done, "3 files taken; 2 the same", bytes_up_to(40)),
              P("Added Big: it brings 3 mechs.", "3 files taken."));

    // INFO cut away from line one's two lines comes back on the second.
    done.warnings = 1;
    done.message = "Added Big: a b c d e f g h i j k l m INFO";
    EXPECT_EQ(korv3::mods_add_words(done, "", bytes_up_to(12)), P("Added. A b c", "INFO shows them."));
}

}  // namespace
