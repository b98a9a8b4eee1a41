// The credits screen on a synthetic "dlgCredits.qrd" and a recording 2D host
// whose reader texts are the keys themselves: the groups stacked, every shown
// line inside the rectangle through many passes, the pass restarting, the
// text standing still when the pass has no length, and the back button.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "draxel/qreader/node.h"
#include "draxel/qreader/node_writer.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/layout_place.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/switches/switches.h"
#include "korv3/app/credits_screen.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/engine/base/menu_objects.h"
#include "testing/qrd_entry_source.h"
#include "testing/testing.h"

namespace {

using korv3::CreditsScreen;
using korv3::CreditsScroll;
using korv3::app_test::FakeClock;
using korv3::app_test::QuietEngine;
using korv3::app_test::record_with;

// Parses dialog text into a node tree through an in-memory FILE and returns the tree's binary
// form. The text is copied first because fmemopen takes a writable buffer. The tree belongs to
// this function, so it is freed once write_node has filled `bytes`. If the stream cannot be opened
// or the text yields no tree, the result is an empty string.
std::string qrd_of(const std::string& text) {
    std::string copy = text;
    std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    if (f == nullptr) return {};
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    if (tree == nullptr) return {};
    std::vector<std::uint8_t> bytes;
    qrdr::write_node(bytes, *tree);
    qrdr::free_node(tree);
    // Built from a range and not from a C string, so zero bytes inside the binary form are kept.
    return std::string(bytes.begin(), bytes.end());
}

// A dialog whose scroll control stands at (100, 50) with its rectangle
// 40..440 by 60..360 on the screen, `rate` seconds a group, and `text` as its
// SCROLLING_TEXT value.
std::string credits_text(const std::string& rate, const std::string& text) {
    // RECT is given relative to POSITION: 100 - 60 = 40 and 50 + 10 = 60 for one corner, 100 + 340
    // = 440 and 50 + 310 = 360 for the other. An empty `rate` or `text` leaves out the key
    // together with its value, which is how a test gets a dialog without SCROLL_RATE.
    return "(CREDITSDIALOG (BUTTONS (\"CANCEL\" (POSITION (10 10)) \"CREDITS_SCREEN\" (POSITION (100 50) "
           "RECT ((-60 10) (340 310)) " +
           (rate.empty() ? std::string() : "SCROLL_RATE " + rate + " ") +
           (text.empty() ? std::string() : "SCROLLING_TEXT " + text) + "))))";
}
std::string credits_dialog(const std::string& rate, const std::string& text) {
    return qrd_of(credits_text(rate, text));
}

// Two groups: "Team" over two lines (one of two keys joined, one placed
// 30 lower and 10 in), then "Thanks" with three lines.
const std::string kTwoGroups =
    "( ( ((\"TEAM\" \"_LEAD\")) ((\"ANN\") offset (10 30)) )"
    "  ( ((\"THANKS\")) ((\"BOB\") offset (0 16)) ((\"CY\") offset (0 32)) ) )";

bool shown(const qtwod::Object2D& o) {
    return (o.flags & qtwod::kHidden) == 0;
}

// Installs the recording host for the length of one test and puts the switches back afterwards. A
// screen made as a local of a test body is gone before TearDown takes the host away.
class CreditsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtwod::set_current_host(&host);
        // The switches outlive a single test, so a test that sets `fixes` to 0 would change the
        // ones after it without this copy.
        saved_fixes_ = korv3::switches().fixes;
    }
    void TearDown() override {
        korv3::switches().fixes = saved_fixes_;
        qtwod::set_current_host(nullptr);
    }

    FakeClock clock;
    qtwod_test::TextHost host;
    kv3test::QrdEntrySource entries;
    // The engine's record is made from `clock`, so `clock` has to stay declared above it: members
    // are constructed in declaration order and destroyed in reverse.
    QuietEngine engine{record_with(clock)};
    std::uint8_t saved_fixes_ = 1;
};

TEST_F(CreditsTest, GroupsStackUnderEachOtherFromTheDialogsKeys) {
    kv3test::save_seed("fuzz_dialog", "credits", credits_text("2.0", kTwoGroups));
    entries.put("dlgCredits.qrd", credits_dialog("2.0", kTwoGroups));
    CreditsScreen screen(&engine, 0, 0);
    const CreditsScroll& s = screen.scroll_text;
    EXPECT_EQ(s.left, 40);
    EXPECT_EQ(s.top, 60);
    EXPECT_EQ(s.right, 440);
    EXPECT_EQ(s.bottom, 360);
    EXPECT_FLOAT_EQ(s.scroll_rate, 2.0f);
    ASSERT_EQ(s.groups.size(), 2u);
    ASSERT_EQ(s.groups[0].size(), 2u);
    ASSERT_EQ(s.groups[1].size(), 3u);
    // The two keys of the first line are joined with nothing between them.
    EXPECT_STREQ(s.groups[0][0].text->text, "TEAM_LEAD");
    EXPECT_STREQ(s.groups[0][1].text->text, "ANN");
    // The height is taken from the text itself, so the sums below hold for whatever line height
    // the host reports. It must be above 0, or a group's height would no longer differ from its
    // lowest offset.
    const std::int32_t h = s.groups[0][0].text->height();
    ASSERT_GT(h, 0);
    // The first group is as high as its lowest line reaches; the second starts there.
    const std::int32_t first = 30 + h;
    EXPECT_EQ(s.groups[0][1].x_offset, 10);
    EXPECT_EQ(s.groups[0][1].y_offset, 30);
    EXPECT_EQ(s.groups[1][0].y_offset, first);
    EXPECT_EQ(s.groups[1][2].y_offset, first + 32);
    // The second group starts at 30 + h, its lowest line sits 32 below that, and that line's own
    // height closes the sum.
    EXPECT_EQ(s.total_height, first + 32 + h);
    // The rate is seconds per group: 2 groups at 2.0 give 4 seconds.
    EXPECT_FLOAT_EQ(s.pass_seconds(), 4.0f);
}

// A layout's numbers near the int limits keep every place within the layout
// reach: the rectangle, the line offsets and the groups' stacked heights are
// summed wide (the plain sums overflowed, which the sanitizer build stops on).
TEST_F(CreditsTest, PlacesAndOffsetsNearTheIntLimitsStayWithinTheLayoutReach) {
    // Written out in full because credits_text has a fixed RECT. With POSITION (100 50), the left
    // edge would be 2147483647 + 100 and the bottom edge 2147483647 + 50, both beyond a 32-bit
    // int, so they are expected at the reach itself.
    const std::string text =
        "(CREDITSDIALOG (BUTTONS (\"CANCEL\" (POSITION (10 10)) \"CREDITS_SCREEN\" (POSITION (100 50) "
        "RECT ((2147483647 -2147483647) (2147483600 2147483647)) SCROLL_RATE 1.0 SCROLLING_TEXT "
        "( ( ((\"A\") offset (2147483647 2147483647)) ) ( ((\"B\") offset (-2147483647 2147483000)) )"
        "  ( ((\"C\") offset (0 2147483647)) ) )))))";
    kv3test::save_seed("fuzz_dialog", "credits_limits", text);
    entries.put("dlgCredits.qrd", qrd_of(text));
    CreditsScreen screen(&engine, 0, 0);
    CreditsScroll& s = screen.scroll_text;
    const auto reach = static_cast<std::int32_t>(qtwod::kLayoutReach);
    EXPECT_EQ(s.left, reach);
    EXPECT_EQ(s.top, -reach);
    EXPECT_EQ(s.bottom, reach);
    ASSERT_EQ(s.groups.size(), 3u);
    EXPECT_EQ(s.groups[0][0].x_offset, reach);
    EXPECT_EQ(s.groups[1][0].x_offset, -reach);
    EXPECT_LE(s.total_height, reach);
    // No place is checked in this loop. The calls run the placement arithmetic at the start, the
    // middle and the end of a pass with the extreme offsets.
    for (const float a : {0.0f, 0.5f, 1.0f}) s.set_position(a);
    for (const auto& group : s.groups)
        for (const auto& line : group) {
            EXPECT_LE(std::abs(line.y_offset), reach);
        }
}

// Over 600 frames of 1/30 s (five passes of 4 s) no shown line leaves the
// rectangle, the text only rises between restarts, and every pass starts
// again from the bottom.
TEST_F(CreditsTest, EveryShownLineStaysInsideTheRectangleOver600Frames) {
    entries.put("dlgCredits.qrd", credits_dialog("2.0", kTwoGroups));
    CreditsScreen screen(&engine, 0, 0);
    const CreditsScroll& s = screen.scroll_text;
    // The first line of the first group has a y offset of 0, so its place is the top of the whole
    // text.
    const auto& probe = *s.groups[0][0].text;
    std::int32_t last_y = probe.y_;
    EXPECT_EQ(last_y, s.bottom) << "the text starts with its top at the rectangle's bottom";
    int restarts = 0;
    int frames_with_lines = 0;
    for (int frame = 0; frame < 600; ++frame) {
        screen.update_screen(1.0 / 30.0);
        bool any = false;
        for (const auto& group : s.groups) {
            for (const auto& line : group) {
                EXPECT_EQ(line.text->x_, s.left + line.x_offset);
                if (!shown(*line.text)) continue;
                any = true;
                // Both comparisons are strict: a line that touches an edge counts as outside and
                // has to be hidden by then.
                EXPECT_GT(line.text->y_, s.top) << "frame " << frame;
                EXPECT_LT(line.text->y_ + line.text->height(), s.bottom) << "frame " << frame;
            }
        }
        if (any) ++frames_with_lines;
        // y grows downwards, so a rising text lowers y from frame to frame, and a larger y can
        // only mean that a new pass has begun.
        if (probe.y_ > last_y) {
            ++restarts;
            // The slack of two pixels is less than one ordinary frame's rise. A pass covers the
            // 300 pixels of the rectangle plus the text's 62 + 2h in 120 frames, which is more
            // than 3 pixels a frame.
            EXPECT_GE(probe.y_, s.bottom - 2) << "a pass starts again at the bottom";
        }
        last_y = probe.y_;
    }
    // 600 frames are 20 seconds, five passes with four restarts between them. The run stops where
    // the fifth pass ends, so a change of rate, step or frame count changes this number.
    EXPECT_EQ(restarts, 4);
    // Without this the loop would also pass if every line stayed hidden, since the edge checks
    // skip hidden lines.
    EXPECT_GT(frames_with_lines, 300);
}

TEST_F(CreditsTest, APassWithoutLengthLeavesTheTextStillAtItsStart) {
    struct Case {
        const char* what;
        std::string rate;
        std::string text;
        float forced_rate;  // set after the layout when not 0
    };
    // The length is rate times groups: 0 x 2 = 0, -2 x 2 = -4, and 2 x 0 groups = 0. NaN and
    // infinity are separate cases because NaN compares false with any number and infinity is
    // greater than 0, so a plain test for a length above 0 does not treat them alike.
    const Case cases[] = {
        {"no SCROLL_RATE", "", kTwoGroups, 0.0f},
        {"a rate of 0", "0.0", kTwoGroups, 0.0f},
        {"a negative rate", "-2.0", kTwoGroups, 0.0f},
        {"a rate that is not a number", "2.0", kTwoGroups, std::numeric_limits<float>::quiet_NaN()},
        {"an infinite rate", "2.0", kTwoGroups, std::numeric_limits<float>::infinity()},
        {"no groups", "2.0", "()", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        entries.put("dlgCredits.qrd", credits_dialog(c.rate, c.text));
        CreditsScreen screen(&engine, 0, 0);
        // NaN is unequal to 0, so it passes this condition and is stored like the infinite rate.
        if (c.forced_rate != 0.0f) screen.scroll_text.scroll_rate = c.forced_rate;
        for (int frame = 0; frame < 90; ++frame) {
            screen.update_screen(1.0 / 30.0);
            // Exact equality is meant: the time must not advance at all. With no groups the loops
            // below have nothing to look at, and this is the check that remains.
            EXPECT_EQ(screen.elapsed, 0.0f);
            for (const auto& group : screen.scroll_text.groups) {
                for (const auto& line : group)
                    EXPECT_EQ(line.text->y_, screen.scroll_text.bottom + line.y_offset) << "frame " << frame;
            }
        }
    }
}

TEST_F(CreditsTest, ALineTouchingAnEdgeIsHidden) {
    entries.put("dlgCredits.qrd", credits_dialog("1.0", "( ( ((\"A\")) ) )"));
    CreditsScreen screen(&engine, 0, 0);
    CreditsScroll& s = screen.scroll_text;
    auto& line = *s.groups[0][0].text;
    const std::int32_t h = line.height();
    // The inverse in `at` uses the line's height as the travel beyond the top edge, which is right
    // only while the whole text is this one line.
    ASSERT_EQ(s.total_height, h);
    // a for which the line's top is at y: bottom (1 - a) + (top - h) a = y.
    const auto at = [&](std::int32_t y) {
        // Solves the line above for a: a = (bottom - y) / (bottom - top + h). For y = 60 in the
        // 60..360 rectangle this is 300 / (300 + h).
        return static_cast<float>(s.bottom - y) / static_cast<float>(s.bottom - s.top + h);
    };
    struct Case {
        const char* what;
        std::int32_t y;
        bool visible;
    };
    // With the rectangle at 60..360, a top at 60 is hidden and one at 61 shown; a lower edge at
    // 359 is shown and one at 360 hidden.
    const Case cases[] = {
        {"its top on the top edge", s.top, false},
        {"one pixel below the top edge", s.top + 1, true},
        {"its bottom one above the bottom edge", s.bottom - h - 1, true},
        {"its bottom on the bottom edge", s.bottom - h, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.set_position(at(c.y));
        // Makes sure that rounding the float position gave exactly the wanted pixel, since one
        // pixel decides the visibility checked next.
        ASSERT_EQ(line.y_, c.y);
        EXPECT_EQ(shown(line), c.visible);
    }
}

TEST_F(CreditsTest, ASingleNumberOffsetGivesTwentyDownOnlyWithTheFixes) {
    for (const std::uint8_t fixes : {std::uint8_t{1}, std::uint8_t{0}}) {
        SCOPED_TRACE(fixes);
        // Has to be set before the screen is built, because the constructor already works out the
        // line offsets. The second line's pair (3 4) must read the same under both settings.
        korv3::switches().fixes = fixes;
        entries.put("dlgCredits.qrd", credits_dialog("1.0", "( ( ((\"A\") offset 7) ((\"B\") offset (3 4)) ) )"));
        CreditsScreen screen(&engine, 0, 0);
        const auto& lines = screen.scroll_text.groups.at(0);
        EXPECT_EQ(lines[0].x_offset, fixes != 0 ? 7 : 0);
        EXPECT_EQ(lines[0].y_offset, fixes != 0 ? 20 : 0);
        EXPECT_EQ(lines[1].x_offset, 3);
        EXPECT_EQ(lines[1].y_offset, 4);
    }
}

TEST_F(CreditsTest, JoinedKeysAreCutAt255Characters) {
    const std::string key(100, 'k');
    // The three keys make 300 characters, so the limit falls 55 characters into the third and the
    // fourth key is not reached. The limit therefore applies to the joined text and not to a
    // single key.
    entries.put("dlgCredits.qrd",
                credits_dialog("1.0", "( ( ((\"" + key + "\" \"" + key + "\" \"" + key + "\" \"%s%n\")) ) )"));
    CreditsScreen screen(&engine, 0, 0);
    const std::string shown_text = screen.scroll_text.groups.at(0).at(0).text->text;
    EXPECT_EQ(shown_text, std::string(255, 'k'));
}

TEST_F(CreditsTest, ReaderTextsAreShownVerbatim) {
    entries.put("dlgCredits.qrd", credits_dialog("1.0", "( ( ((\"100%\" \"%s%n\")) ) )"));
    CreditsScreen screen(&engine, 0, 0);
    // Had the text served as a printf format, "%%" would have shrunk to "%" and "%s" would have
    // asked for an argument. Both keys must come out character for character.
    EXPECT_STREQ(screen.scroll_text.groups.at(0).at(0).text->text, "100%%s%n");
}

TEST_F(CreditsTest, WithoutTheDialogNothingScrollsAndNothingBreaks) {
    // Nothing was put into `entries`, so the constructor has to finish without its dialog and
    // leave the group list empty.
    CreditsScreen screen(&engine, 0, 0);
    EXPECT_TRUE(screen.scroll_text.groups.empty());
    for (int frame = 0; frame < 30; ++frame) screen.update_screen(1.0 / 30.0);
    EXPECT_EQ(screen.elapsed, 0.0f);
}

// Counts the back() calls that reach it. menu_screen_address returns a reference, so the probe
// keeps a member for it to refer to.
class LeaveProbe : public korv3::MenuStateCalls {
public:
    void back() override { ++backs; }
    std::uint32_t& menu_screen_address() override { return screen; }
    std::uint32_t screen = 0;
    int backs = 0;
};

TEST_F(CreditsTest, TheBackButtonSendsLeaveToTheScreensIdWithoutItsOwnClick) {
    entries.put("dlgCredits.qrd", credits_dialog("1.0", kTwoGroups));
    LeaveProbe state;
    constexpr std::uint32_t kStateId = 0x608f10;
    // The engine looks the state up by id through this hook, and other ids get null. The lambda
    // refers to the local `state`, so the hook is emptied at the end of the test.
    engine.fixed_shell_state = [&](std::uint32_t address) -> korv3::MenuStateCalls* {
        return address == kStateId ? &state : nullptr;
    };
    CreditsScreen screen(&engine, 0, kStateId);
    // Drops the calls recorded while the screen was built, leaving those of the click.
    host.calls.clear();
    screen.back_button.click();
    EXPECT_EQ(state.backs, 1);
    // rfind with position 0 tests for a prefix: npos means that the call does not begin with "play
    // ".
    for (const std::string& call : host.calls) EXPECT_EQ(call.rfind("play ", 0), std::string::npos) << call;
    engine.fixed_shell_state = nullptr;
}

// The facade's credits routine makes this screen now, not a stand-in.
TEST_F(CreditsTest, TheCreditsRoutineMakesTheCreditsScreen) {
    entries.put("dlgCredits.qrd", credits_dialog("1.0", kTwoGroups));
    korv3::register_credits_screen(engine);
    // The single argument is the id the new screen must carry. UnportedArgs takes a begin and an
    // end pointer, so `parts` has to live until the routine has run.
    const qgame::UnportedArg parts[] = {qgame::arg(0x608f10u)};
    const std::uint32_t address =
        engine.run_menu_routine(korv3::kCreditsScreenRoutine, qgame::UnportedArgs{parts, parts + 1});
    // The routine answers with an address, which the engine turns back into an object; the cast
    // tells whether it is the real credits screen.
    auto* made = dynamic_cast<CreditsScreen*>(engine.menu_screen(address));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->id, 0x608f10u);
    EXPECT_EQ(made->scroll_text.groups.size(), 2u);
    // Releases the made screen inside the test, before TearDown takes the 2D host away.
    engine.release_menus();
}

}  // namespace
