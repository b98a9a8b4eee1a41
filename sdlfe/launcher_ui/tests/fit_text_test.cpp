/*
 * Pins text fitting, space widening, button markup and the screen model to exact results, with no
 * font or renderer involved. Fitting widths come from a fixed advance, so each expected string can
 * be checked by counting bytes. The last test edits copies of one screen to show that equality
 * reaches nested lines and buttons.
 */
#include "sdlfe/launcher_ui/fit_text.h"

#include <gtest/gtest.h>

namespace sdlfe {
namespace {

// A fixed advance of 7 pixels a byte.
int seven(std::string_view t) {
    return static_cast<int>(t.size()) * 7;
}

TEST(FitWithEllipsis, Cases) {
    const std::string path = "C:/Games/Korvash/Data/Saves/pilot";  // 33 bytes
    ASSERT_EQ(path.size(), 33u);
    // A width of 17 * 7 holds 17 bytes: 3 kept, 3 dots and 11 from the tail, split into 11 * 2 / 5
    // = 4 before the dots and 7 after. The kept start and the dots appear even when too wide, as
    // "abc..." is for 1 pixel.
    struct Case {
        std::string text;
        std::size_t keep;
        int width;
        std::string want;
    } cases[] = {
        {"short", 0, 35, "short"},                  // fits exactly
        {"much too wide", 13, 7, "much too wide"},  // keep covers it all
        {"much too wide", 40, 7, "much too wide"},
        {"abcdefghij", 3, 1, "abc..."},  // nothing fits
        {path, 3, 17 * 7, "C:/Game...s/pilot"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fit_with_ellipsis(c.text, c.keep, c.width, seven), c.want) << c.text;
    const std::string half = fit_with_ellipsis(path, 3, 17 * 7, seven);
    EXPECT_TRUE(half.starts_with("C:/"));
    EXPECT_EQ(half.find("..."), half.rfind("..."));
    EXPECT_TRUE(half.ends_with("pilot"));
    EXPECT_LE(seven(half), 17 * 7);
}

// Dropping only 3 bytes would leave 2 + 7 + 3 = 12, which is 84 pixels against the 77 allowed.
TEST(FitWithEllipsis, CutsAtTwoFifthsOfWhatRemains) {
    // tail "0123456789", n = 10: the first fit drops i = 4 bytes at (6 * 2) / 5 = 2.
    EXPECT_EQ(fit_with_ellipsis("ab0123456789", 2, 11 * 7, seven), "ab01...6789");
}

TEST(SpaceWidening, SizesAndSpaceWidths) {
    // A space of exactly a fifth of the size is left alone (10/2, 20/4) and a narrower one is
    // widened (12/2, 23/4), but size 24 isn't widened even with a space of 2.
    struct Case {
        int size, space;
        bool widened;
    } cases[] = {{12, 2, true}, {24, 2, false}, {23, 4, true}, {20, 4, false},
                 {1, 0, true},  {0, 0, false},  {10, 2, false}};
    for (const Case& c : cases)
        EXPECT_EQ(spaces_need_widening(c.size, c.space), c.widened) << c.size << "/" << c.space;
    // The two escaped bytes are a UTF-8 no-break space, expected in front of the ordinary space,
    // which stays.
    EXPECT_EQ(widen_all_spaces("two words"), "two\xC2\xA0 words");
    EXPECT_EQ(widen_all_spaces("none"), "none");
}

TEST(ButtonMarkup, Kinds) {
    // Strings are compared whole, so attribute order counts. A second text adds "two" even on a
    // gear, which shows only its picture, and the button's keep goes to the second text while the
    // label's stays 3.
    struct Case {
        UiButton b;
        std::string want;
    } cases[] = {
        {{4, "PLAY", "", "plate", true, 0},
         "<btn i=\"4\" class=\"plate\"><fit class=\"label\" least=\"13\" keep=\"3\" text=\"PLAY\"/></btn>"},
        {{2, "PLAY", "not yet", "plate", false, 5},
         "<btn i=\"2\" class=\"plate off two\"><fit class=\"label\" least=\"13\" keep=\"3\" text=\"PLAY\"/>"
         "<fit class=\"sub\" least=\"10\" keep=\"5\" text=\"not yet\"/></btn>"},
        {{7, "x", "y", "gear", true, 0}, "<btn i=\"7\" class=\"gear two\"><img src=\"cog.png?21\"/></btn>"},
        {{8, "x", "", "seg", true, 0},
         "<btn i=\"8\" class=\"seg\"><div class=\"divider\"/><img src=\"download.png?17\"/><div "
         "class=\"word\">UPDATE</div></btn>"},
        {{9, "A<B & \"C\">", "", "", true, 0},
         "<btn i=\"9\" class=\"\"><fit class=\"label\" least=\"11\" keep=\"3\" text=\"A&lt;B &amp; "
         "&quot;C&quot;&gt;\"/></btn>"},
    };
    for (const Case& c : cases) EXPECT_EQ(rml_button(c.b), c.want);
}

// Two gears come out in reverse, the later one first, while the other buttons keep their order.
TEST(ButtonMarkup, GearsFirstOthersInOrder) {
    const UiButton play{1, "PLAY", "", "plate", true, 0};
    const UiButton gear{2, "", "", "gear", true, 0};
    const UiButton seg{3, "", "", "seg", true, 0};
    const UiButton gear2{4, "", "", "gear", true, 0};
    EXPECT_EQ(group_markup({play, gear, seg}), rml_button(gear) + rml_button(play) + rml_button(seg));
    EXPECT_EQ(group_markup({gear, play, gear2}), rml_button(gear2) + rml_button(gear) + rml_button(play));
    EXPECT_EQ(group_markup({}), "");
}

TEST(UiScreenModel, DefaultsAndMemberwiseEquality) {
    const UiScreen d;
    EXPECT_EQ(d.notes_size, 14);
    EXPECT_EQ(d.notes_width, 470);
    EXPECT_EQ(d.notes_gap, 14);
    EXPECT_EQ(d.notes_line, 20);
    EXPECT_EQ(d.fraction, 0.0f);
    EXPECT_TRUE(d.screen.empty() && d.buttons.empty() && d.panels.empty());

    UiScreen base;
    base.screen = "main";
    base.panels = {UiPanel{"badge_a.png", "A", "panel0", true, {UiLine{"line", "", 0}}}};
    base.buttons["panel0"] = {UiButton{0, "PLAY", "", "plate", true, 0}};
    // Each change touches one thing, some deep inside panels or buttons; adding an empty list
    // under a new key must count as a difference too.
    const std::function<void(UiScreen&)> changes[] = {
        [](UiScreen& s) { s.buttons["panel0"][0].on = false; },
        [](UiScreen& s) { s.panels[0].lines[0].keep = 3; },
        [](UiScreen& s) { s.buttons["panel1"] = {}; },
        [](UiScreen& s) { s.buttons["panel0"][0].keep = 1; },
        [](UiScreen& s) { s.fraction = 0.5f; },
        [](UiScreen& s) { s.notes.push_back("n"); },
        [](UiScreen& s) { s.rows.push_back({}); },
        [](UiScreen& s) { s.variant = "found"; },
    };
    for (const auto& change : changes) {
        // A fresh copy each round, checked equal before the edit, ties the inequality to that one
        // change.
        UiScreen other = base;
        EXPECT_EQ(other, base);
        change(other);
        EXPECT_NE(other, base);
    }
}

}  // namespace
}  // namespace sdlfe
