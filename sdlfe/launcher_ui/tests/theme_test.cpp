/*
 * Checks the theme parser on single colour values, then on a whole text with good and bad lines
 * mixed, then on the built-in text fed back through the reader. The second test compares the
 * complete list of complaints, so their wording, order and line numbers are all fixed here.
 */
#include "sdlfe/launcher_ui/theme.h"

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace sdlfe {
namespace {

TEST(Theme, ColourForms) {
    struct Case {
        const char* text;
        bool ok;
        ThemeColour want;
    } cases[] = {
        {"1,2,3", true, {1, 2, 3, 255}},
        {"1, 2 ,3,4", true, {1, 2, 3, 4}},
        {"#0a0B0c", true, {10, 11, 12, 255}},
        {"#01020304", true, {1, 2, 3, 4}},
        {"1,2", false, {}},
        {"256,0,0", false, {}},
        {"1,2,3,4,5", false, {}},
        {"#12345", false, {}},
        {"#zz0000", false, {}},
        {"", false, {}},
        {"1,,3", false, {}},
        {"-1,2,3", false, {}},
    };
    for (const Case& c : cases) {
        // The 9s match no expected colour, so a call that returned true without writing would
        // show. After a refusal only the return value is checked.
        ThemeColour got{9, 9, 9, 9};
        EXPECT_EQ(parse_theme_colour(c.text, got), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(got, c.want) << c.text;
        }
    }
}

TEST(Theme, ReadsOverDefaultsAndLogsBadLines) {
    const std::string text =
        "# the launcher's look\r\n"
        "panel = 10,20,30\r\n"
        "\n"
        "margin=30\n"
        "just words\n"
        "glow=1,2,3\n"
        "text=red\n"
        "panel_height=9000\n"
        "label_size=abc\n";
    kv3test::save_seed("fuzz_launcher_theme", "sample", text);
    Theme t;
    const Theme defaults;
    std::vector<std::string> bad;
    t.read(text, [&](const std::string& s) { bad.push_back(s); });
    EXPECT_EQ(t.colour("panel"), (ThemeColour{10, 20, 30, 255}));
    EXPECT_EQ(t.number("margin"), 30);
    EXPECT_EQ(t.colour("text"), defaults.colour("text"));
    EXPECT_EQ(t.number("panel_height"), defaults.number("panel_height"));
    const std::vector<std::string> want = {
        "line 5: no \"=\" in it",
        "line 6: unknown key glow",
        "line 7: text is not a colour (r,g,b[,a] or #rrggbb)",
        "line 8: panel_height needs a whole number from 30 to 200",
        "line 9: label_size needs a whole number from 6 to 60",
    };
    EXPECT_EQ(bad, want);
}

// Also fails if a number's default lies outside its own limits, since read would then refuse the
// line written for it.
TEST(Theme, DefaultTextReadsBackWithoutComplaint) {
    Theme t;
    int bad = 0;
    t.read(Theme::default_text(), [&](const std::string&) { ++bad; });
    EXPECT_EQ(bad, 0);
    kv3test::save_seed("fuzz_launcher_theme", "defaults", Theme::default_text());
    EXPECT_EQ(t.colour("list"), Theme().colour("list"));
}

}  // namespace
}  // namespace sdlfe
