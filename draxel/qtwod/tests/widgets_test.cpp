// Line editing, the 2D primitives, sliders, list boxes and message boxes.

#include "draxel/qtwod/widgets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qtwod/edit.h"
#include "draxel/qtwod/primitives.h"
#include "draxel/qtwod/tests/text_host.h"
#include "platform/alert.h"
#include "testing/testing.h"

namespace {

using qtwod_test::parse;
using qtwod_test::TextHost;

// ---- Line editing.

class CountingEditor : public qtwod::LineEditor {
public:
    using LineEditor::LineEditor;
    // Both hooks only record their argument, so a test can check the values and the number of
    // calls together.
    void buffer_full(std::int32_t limit) override { full.push_back(limit); }
    void refused_char(std::int32_t ch) override { refused_seen += static_cast<char>(ch); }
    std::vector<std::int32_t> full;
    std::string refused_seen;
};

TEST(LineEditor, TheClassTableSortsEveryCharacter) {
    qtwod::LineEditor e(8);
    // Each pair is a character and its class. 255 falls in the same class as 'a', so characters
    // have to arrive as values from 0 to 255; a negative char would index in front of the table.
    const std::pair<int, int> table[] = {{'a', 1}, {255, 1}, {31, 2}, {0, 2},  {27, 3}, {13, 4},
                                         {8, 5},   {127, 6}, {2, 7},  {6, 8},  {1, 9},  {4, 10}};
    for (const auto& [ch, cls] : table) EXPECT_EQ(e.classes[ch], cls) << ch;
}

struct EditCase {
    const char* start;
    // The caret is the index where the next character goes in, so it runs from 0 to the length of
    // the text.
    std::int32_t caret;
    const char* keys;  // bytes fed to key()
    const char* text;
    std::int32_t caret_after;
};

TEST(LineEditor, EditingKeysActOnTheBufferAndCaret) {
    // A trailing Z marks where the caret ended up. It also has to be a letter that is no hex
    // digit: "\x01Z" is two bytes, while "\x01a" would be read as one escape. For "abc" with the
    // caret at 2, backspace takes out the b and leaves "ac" with the caret at 1; delete at 1
    // removes the same b but leaves the caret where it is.
    const EditCase cases[] = {
        {"abc", 0, "X", "Xabc", 1},
        {"abc", 0, "\x08", "abc", 0},         // backspace at 0
        {"abc", 3, "\x7f", "abc", 3},         // delete at the end
        {"abc", 2, "\x08", "ac", 1},
        {"abc", 1, "\x7f", "ac", 1},
        {"abc", 1, "\x01Z", "Zabc", 1},       // Home
        {"abc", 1, "\x04Z", "abcZ", 4},       // End
        {"abc", 1, "\x02\x02\x02Z", "Zabc", 1},  // Left stops at 0
        {"abc", 2, "\x06\x06\x06Z", "abcZ", 4},  // Right stops at the end
    };
    for (const EditCase& c : cases) {
        qtwod::LineEditor e(16);
        e.set_line(c.start);
        // Set after set_line, so that the case does not depend on where set_line leaves the caret.
        e.caret = c.caret;
        for (const char* k = c.keys; *k; ++k) e.key(static_cast<unsigned char>(*k));
        EXPECT_STREQ(e.buffer, c.text) << c.start << " " << c.keys;
        EXPECT_EQ(e.caret, c.caret_after) << c.start << " " << c.keys;
    }
}

TEST(LineEditor, AFullBufferCallsBufferFullAndRefusedCharactersNeverArrive) {
    CountingEditor e(512);
    // An editor of size 512 holds 511 characters, as the last byte is kept for the terminator. The
    // 600 characters are therefore cut to 511.
    const std::string long_text(600, 'x');
    e.set_line(long_text.c_str());
    EXPECT_EQ(e.length(), 511);
    e.caret = 511;
    e.key('y');
    // The braces make a vector with the single element 511, so this checks that the hook ran
    // exactly once and was given the usable length, not the buffer size.
    EXPECT_EQ(e.full, std::vector<std::int32_t>{511});
    EXPECT_EQ(e.length(), 511);
    e.set_line("");
    e.set_refused_chars(":|\\<>/?\"*");
    // key() returns 0 for a refused character and 1 for one it took. The refused one goes to
    // refused_char and leaves the buffer alone, so "a" stands at the start.
    EXPECT_EQ(e.key(':'), 0);
    EXPECT_EQ(e.key('a'), 1);
    EXPECT_STREQ(e.buffer, "a");
    EXPECT_EQ(e.refused_seen, ":");
}

TEST(EditBar, ANumericBarTakesNumbersAndDropsLettersAndHomeEnd) {
    // The host is never handed to the widgets, yet their calls reach it, so it has to exist before
    // they are used and outlive them.
    TextHost host;
    qtwod::EditBar bar;
    bar.numeric = 1;
    for (char c : std::string("-1a2.5x")) bar.char_in(c);
    EXPECT_STREQ(bar.editor.buffer, "-12.5");
    // 1 and 4 are Home and End in the line editor. The numeric bar turns them down with 0, so the
    // caret stays at 5, behind the last character of "-12.5".
    EXPECT_EQ(bar.char_in(1), 0);
    EXPECT_EQ(bar.char_in(4), 0);
    EXPECT_EQ(bar.editor.caret, 5);
    const std::string long_text(600, 'q');
    // Numeric mode goes off first because the long text is made of letters. set_text then cuts it
    // to 511 characters and leaves the caret at the end.
    bar.numeric = 0;
    bar.set_text(long_text.c_str());
    EXPECT_EQ(bar.editor.length(), 511);
    EXPECT_EQ(bar.editor.caret, 511);
}

TEST(Caret, TheIBeamHasThirteenPoints) {
    TextHost host;
    qtwod::Caret c;
    // The arguments are the centre x, the top, the half width and the height. The serifs run from
    // 10 - 2 to 10 + 2, the top one over y 20 to 21 and the bottom one over 31 to 32. The outline
    // runs down the stem at x 10, comes back up it and ends on its first point, which is why there
    // are 13 points.
    c.place(10, 20, 2, 12);
    ASSERT_EQ(c.count, 13);
    const qtwod::Point want[13] = {{8, 20},  {12, 20}, {12, 21}, {10, 21}, {10, 31}, {12, 31}, {12, 32},
                                   {8, 32},  {8, 31},  {10, 31}, {10, 21}, {8, 21},  {8, 20}};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(c.points[i].x, want[i].x) << i;
        EXPECT_EQ(c.points[i].y, want[i].y) << i;
    }
    // The stored x is the left edge of the outline, not the centre that was passed in.
    EXPECT_EQ(c.x_, 8);
}

// ---- Primitives.

TEST(Primitives, ToIntTruncatesAndGuards) {
    // In C++ a plain cast of NaN, an infinity or 3e9 to a 32-bit integer is undefined. to_int
    // gives 0 for NaN and the nearest limit for values out of range.
    const std::pair<float, std::int32_t> table[] = {
        {1.9f, 1},
        {-1.9f, -1},
        {std::nanf(""), 0},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<std::int32_t>::max()},
        {-std::numeric_limits<float>::infinity(), std::numeric_limits<std::int32_t>::min()},
        {3e9f, std::numeric_limits<std::int32_t>::max()},
    };
    for (const auto& [in, out] : table) EXPECT_EQ(qtwod::to_int(in), out) << in;
}

TEST(Primitives, CircleHitIsStrictlyInsideTheRadius) {
    qtwod::Frame f(10, 10, 5, 0, nullptr);
    // The distances are compared as squares: 4 * 4 + 3 * 3 = 25 equals 5 * 5 and counts as
    // outside, while 3 * 3 + 3 * 3 = 18 is inside.
    EXPECT_EQ(f.hit_test(14, 13), 0);
    EXPECT_EQ(f.hit_test(13, 13), 1);
    // A radius far past the screen (from a broken file) squares without overflow.
    qtwod::Frame huge(0, 0, 4066666, 0, nullptr);
    // The first factor is widened before the multiplication; the product is about 1.65e13, far
    // beyond 32 bits.
    EXPECT_EQ(huge.radius_squared, std::int64_t{4066666} * 4066666);
    EXPECT_EQ(huge.hit_test(4000000, 0), 1);
    EXPECT_EQ(huge.hit_test(4066666, 0), 0);
}

TEST(Primitives, TheSide10TriangleAndItsHitTest) {
    TextHost host;
    qtwod::Shape s;
    s.set_size(10.0f);
    s.move_to(50, 50);
    // The triangle is equilateral around (50, 50), with a height of about 8.66. The apex lies two
    // thirds of that above the centre, at 44.23, and the base one third below, at 52.89.
    // Truncation makes them 44 and 52. The fourth point repeats the first to close the outline.
    s.rebuild();
    EXPECT_EQ(s.points[0].x, 50);
    EXPECT_EQ(s.points[0].y, 44);
    EXPECT_EQ(s.points[1].x, 45);
    EXPECT_EQ(s.points[1].y, 52);
    EXPECT_EQ(s.points[2].x, 55);
    EXPECT_EQ(s.points[2].y, 52);
    EXPECT_EQ(s.points[3].x, 50);
    EXPECT_EQ(s.hit_test(50, 50), 1);
    EXPECT_EQ(s.hit_test(50, 44), 0);
    EXPECT_EQ(s.hit_test(50, 53), 0);
    EXPECT_EQ(s.x(), 50);
}

TEST(Primitives, LineKeysDashesAndPolygonPoints) {
    TextHost host;
    auto tree = parse("(D (PRIMITIVES (L (ENDP_REL (10 0) POSITION (100 100)))))");
    // The dialog takes the origin when it is constructed: the reset to (0, 0) right after does not
    // stop L from being shifted by (3, 4). Resetting at once also keeps this shared setting out of
    // later tests.
    qtwod::set_dialog_origin({3, 4});
    qtwod::Dialog d;
    qtwod::set_dialog_origin({0, 0});
    ASSERT_TRUE(d.load_section(tree.get(), "D", true));
    qtwod::Line2D line(5, 5, 0, 0, 0);
    ASSERT_TRUE(d.BindPrimitive(&line, "L"));
    // The relative end counts from the place given to the constructor, 5 + 10 and 5 + 0. The start
    // is moved by POSITION plus the dialog's origin, to 100 + 3 and 100 + 4.
    EXPECT_EQ(line.end_x, 15);
    EXPECT_EQ(line.end_y, 5);
    EXPECT_EQ(line.x_, 103);
    EXPECT_EQ(line.y_, 104);
    qtwod::Polygon p;
    p.flags = 0;
    // Index 21 is not accepted, so the count stays 0, but the polygon is still marked dirty. The
    // flags were cleared just before, so the bit can only come from this call.
    p.set_point(21, 1.0f, 1.0f);
    EXPECT_EQ(p.count, 0);
    EXPECT_NE(p.flags & qtwod::kDirtyCurrent, 0u);
    // Point 0 also sets the polygon's own position. Its coordinates are converted as in to_int:
    // NaN becomes 0 and 7.5 becomes 7.
    p.set_point(0, std::nanf(""), 7.5f);
    EXPECT_EQ(p.x_, 0);
    EXPECT_EQ(p.y_, 7);
}

TEST(Primitives, ASegmentFromTheCentreIsCutAtTheCircle) {
    const qtwod::Rect r{0, 0, 100, 100};
    qtwod::Point a;
    qtwod::Point b;
    // The circle fills the rectangle, with centre (50, 50) and radius 50. An end inside it is kept
    // and an end outside is moved to the edge, so 250 becomes 100 here. The last call has both
    // ends outside and cuts both, to 0 and 100.
    ASSERT_TRUE(qtwod::clip_segment_to_circle(r, {50, 50}, {250, 50}, &a, &b));
    EXPECT_EQ(a.x, 50);
    EXPECT_EQ(b.x, 100);
    EXPECT_FALSE(qtwod::clip_segment_to_circle(r, {200, 200}, {300, 200}, &a, &b));
    ASSERT_TRUE(qtwod::clip_segment_to_circle(r, {-50, 50}, {150, 50}, &a, &b));
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(b.x, 100);
}

// ---- Slider.

TEST(Slider, ValuesAreClampedAndCutTheTwoPieces) {
    TextHost host;
    host.add_picture("rest", 100, 8);
    host.add_picture("fill", 100, 8);
    auto tree = parse("(D (BUTTONS (S (POSITION (10 20) BITMAP (\"rest\") FILLBITMAP (\"fill\")))))");
    qtwod::Dialog d;
    ASSERT_TRUE(d.load_section(tree.get(), "D", true));
    qtwod::Slider s;
    ASSERT_TRUE(d.BindButton(&s, "S"));
    const std::pair<float, float> table[] = {{0.5f, 0.5f}, {1.7f, 1.0f}, {-0.2f, 0.0f}, {std::nanf(""), 0.0f}};
    for (const auto& [in, stored] : table) {
        s.set_value(in);
        EXPECT_EQ(s.value, stored) << in;
        // Both pieces share the cut at w: the fill ends where the rest begins. At 0.5 that is 50
        // of the picture's 100 pixels, and at 1.0 the rest is empty.
        const std::int32_t w = static_cast<std::int32_t>(stored * 100);
        EXPECT_EQ(s.fill_rect.right, w) << in;
        EXPECT_EQ(s.rest_rect.left, w) << in;
        EXPECT_EQ(s.rest_rect.right, 100) << in;
    }
    s.set_value(0.0f);
    // Drops what the host has logged so far, so that the next comparison sees the draw calls
    // alone. At value 0 the fill has no width and is not drawn at all.
    host.take();
    s.draw(0.0f);
    EXPECT_EQ(host.take(), "draw rest 10 20 0 0,0,100,8; ");
    s.set_value(0.5f);
    s.draw(0.0f);
    // The rest is drawn at 10 + 50 = 60 from its own pixel 50 on, so the two pictures line up as
    // one bar.
    EXPECT_EQ(host.take(), "draw fill 10 20 0 0,0,50,8; draw rest 60 20 0 50,0,100,8; ");
    // The slider starts at x 10 and is 100 wide, so the pointer at 85 gives (85 - 10) / 100 =
    // 0.75.
    d.mouse.x = 85;
    s.set_from_mouse();
    EXPECT_FLOAT_EQ(s.value, 0.75f);
    // Unlike set_value, store_value keeps the number as it is, even outside 0 to 1.
    s.store_value(3.0f);
    EXPECT_EQ(s.value, 3.0f);
}

// ---- List boxes.

const char* const kList =
    "(D (BUTTONS (L (POSITION (100 200) LISTSIZE (4 2) SPACING 15)"
    " BAD (POSITION (0 0) LISTSIZE (-5 3)) HUGE (LISTSIZE (100000 -2)))))";

TEST(ListBox, RowsLieAroundTheSelectedLine) {
    kv3test::save_seed("fuzz_dialog", "list", std::string("(MAINMENU ") + kList + ")");
    TextHost host;
    auto tree = parse(kList);
    qtwod::Dialog d;
    ASSERT_TRUE(d.load_section(tree.get(), "D", true));
    qtwod::ListBox list;
    ASSERT_TRUE(d.BindButton(&list, "L"));
    ASSERT_EQ(list.row_count, 4);
    // Four rows with two above the selected line at y 200 and a spacing of 15: the rows above lie
    // at 200 - 30 and 200 - 15, the ones below at 200 + 15 and 200 + 30. The selected line is a
    // separate control and not one of the four.
    EXPECT_EQ(list.rows[0].y_, 170);
    EXPECT_EQ(list.rows[1].y_, 185);
    EXPECT_EQ(list.selected_row.y_, 200);
    EXPECT_EQ(list.rows[2].y_, 215);
    EXPECT_EQ(list.rows[3].y_, 230);
    list.entries = {"zero", "one", "two"};
    // With entry 0 selected the two rows above would stand for entries -2 and -1, so they are
    // hidden.
    list.select(0);
    EXPECT_TRUE(list.rows[0].flags & qtwod::kHidden);
    EXPECT_TRUE(list.rows[1].flags & qtwod::kHidden);
    EXPECT_STREQ(list.selected_row.text, "zero");
    EXPECT_STREQ(list.rows[2].text, "one");
    EXPECT_STREQ(list.rows[3].text, "two");
    list.rows[2].click();  // the row below selects the next entry
    EXPECT_EQ(list.current, 1);
    EXPECT_STREQ(list.selected_row.text, "one");
    // An index past the end is still stored in current, but the selected line keeps its old text.
    // The rows would show entries 3, 4, 6 and 7, none of which exists, so each is hidden.
    list.select(5);
    EXPECT_EQ(list.current, 5);
    EXPECT_STREQ(list.selected_row.text, "one");
    for (int j = 0; j < 4; ++j) EXPECT_TRUE(list.rows[j].flags & qtwod::kHidden) << j;
}

TEST(ListBox, BadListSizesAreClampedAndReportedOnce) {
    TextHost host;
    // The reports are shared between tests and have to be emptied before they are counted.
    qtwod_test::reports().clear();
    qerr::set_handler(qtwod_test::record_report);
    auto tree = parse(kList);
    qtwod::Dialog d;
    ASSERT_TRUE(d.load_section(tree.get(), "D", true));
    qtwod::ListBox bad;
    qtwod::ListBox huge;
    ASSERT_TRUE(d.BindButton(&bad, "BAD"));
    ASSERT_TRUE(d.BindButton(&huge, "HUGE"));
    qerr::set_handler(nullptr);
    EXPECT_EQ(bad.row_count, 0);
    EXPECT_EQ(bad.rows_above, 0);
    EXPECT_EQ(huge.row_count, qtwod::kMaxListRows);
    EXPECT_EQ(huge.rows_above, 0);
    // Both lists have sizes out of range, yet one report is made for the two of them.
    EXPECT_EQ(qtwod_test::reports().size(), 1u);
    // One entry against the largest number of rows: select has to get through the rows that have
    // no entry.
    huge.entries = {"a"};
    huge.select(0);
}

// ---- Message boxes.

const char* const kMessageFile = R"(
(MESSAGEBOX (
  BUTTONS (MB_OK (POSITION (0 0) BITMAP ("ok")) MB_CANCEL (POSITION (20 0) BITMAP ("ok"))
           MB_YES (POSITION (40 0) BITMAP ("ok")) MB_NO (POSITION (60 0) BITMAP ("ok"))
           MB_ABORT (POSITION (0 40) BITMAP ("ok")) MB_RETRY (POSITION (20 40) BITMAP ("ok"))
           MB_IGNORE (POSITION (40 40) BITMAP ("ok")) MB_USERBTN (POSITION (60 40) BITMAP ("ok")))
  PRIMITIVES (TITLE (POSITION (0 60) TEXT "t") MESSAGE (POSITION (0 70) TEXT "m"))))
)";

// Clicks (left press, then release) at a place after `wait` frames.
class ClickingHost : public TextHost {
public:
    // The button state is rebuilt on every poll: 1 is the press and 4 the release. With wait at 2,
    // frames 1 and 2 are idle, the press comes in frame 3 and the release in frame 4. The
    // pointer's position is left as the test set it.
    void poll_input(std::int32_t) override {
        ++frames;
        pointer.left = 0;
        if (frames == wait + 1) pointer.left = 1;
        if (frames == wait + 2) pointer.left = 4;
        if (frames > 1000) pointer.left = 0;
    }
    std::int32_t wait = 2;
    int frames = 0;
};

struct BoxCase {
    std::int32_t type;
    std::int32_t click_x, click_y;
    std::int32_t answer;
    const char* shown;  // kinds shown, as digits
};

TEST(MessageBox, TheTypePicksTheButtonsAndTheClickedButtonAnswers) {
    kv3test::save_seed("fuzz_dialog", "messagebox", kMessageFile);
    // Type 3 shows buttons 2, 3 and 1; the click at (65, 5) hits MB_NO, whose picture covers 60 to
    // 70, and the answer is 7. Type 17 shows the same buttons as type 1, so the added 16 does not
    // affect the choice.
    const BoxCase cases[] = {
        {3, 65, 5, 7, "231"}, {17, 25, 5, 2, "01"}, {0, 5, 5, 1, "0"},
        {2, 45, 45, 5, "456"}, {4, 45, 5, 6, "23"}, {5, 25, 45, 4, "51"},
    };
    for (const BoxCase& c : cases) {
        // Each case needs a new host, because the click comes once, at a fixed frame count. With
        // an old count already past it, no click would end the box.
        ClickingHost host;
        host.add_picture("ok", 10, 10);
        host.pointer.x = c.click_x;
        host.pointer.y = c.click_y;
        auto tree = parse(kMessageFile);
        qtwod::MessageBox box(tree.get(), "MESSAGEBOX", false);
        EXPECT_EQ(box.run("100% sure?", "Quit", c.type), c.answer) << c.type;
        std::string shown;
        for (int k : {0, 1, 2, 3, 4, 5, 6, 7}) {
            if (!(box.buttons[k].flags & qtwod::kHidden)) shown += std::to_string(k);
        }
        std::string want = c.shown;
        // The cases list the buttons in the box's own order, such as "231", while the loop above
        // collects them by rising index.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(shown, want) << c.type;
        // The percent sign has to come through unchanged, so the question must not be treated as a
        // format string.
        EXPECT_STREQ(box.message.text, "100% sure?");
        EXPECT_STREQ(box.title.text, "Quit");
    }
}

// The keys of each type's box, as the keyboard gives them (scan codes: 1
// Escape, 15 Tab, 28 Return, 57 Space, 156 the keypad's Enter): Return and
// Space press the focused button (at first the type's first one), Tab moves
// the focus on (Shift+Tab back, round at the ends), Escape presses CANCEL,
// else NO, else a lone OK; a box without such a way out takes no Escape.
struct KeyCase {
    std::int32_t type;
    std::vector<std::pair<std::int32_t, bool>> keys;  // (code, shift)
    std::int32_t answer;                               // 0: still open
};

TEST(MessageBox, EachTypesBoxAnswersTheKeysOfASystemBox) {
    // The focus follows the box's own order, not the button index. Type 3 runs YES, NO, CANCEL:
    // Tab and Return answer 7, while Shift+Tab goes round from YES to CANCEL and answers 2. Code
    // 30 is none of the keys handled, so the box stays open.
    const KeyCase cases[] = {
        {0, {{28, false}}, 1},
        {0, {{1, false}}, 1},
        {0, {{57, false}}, 1},
        {1, {{1, false}}, 2},
        {1, {{28, false}}, 1},
        {1, {{156, false}}, 1},
        {1, {{15, false}, {57, false}}, 2},
        {1, {{15, false}, {15, false}, {28, false}}, 1},
        {1, {{15, true}, {28, false}}, 2},
        {2, {{1, false}}, 0},
        {2, {{28, false}}, 3},
        {2, {{15, false}, {15, false}, {28, false}}, 5},
        {3, {{1, false}}, 2},
        {3, {{15, false}, {28, false}}, 7},
        {3, {{15, true}, {57, false}}, 2},
        {4, {{1, false}}, 7},
        {4, {{28, false}}, 6},
        {5, {{1, false}}, 2},
        {5, {{57, false}}, 4},
        {1, {{30, false}}, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.type);
        TextHost host;
        host.add_picture("ok", 10, 10);
        auto tree = parse(kMessageFile);
        qtwod::MessageBox box(tree.get(), "MESSAGEBOX", true);
        for (qtwod::MbButton& b : box.buttons) b.hide();
        // One mask per type, where bit k shows button k: 0x0E has bits 1, 2 and 3 set and shows
        // CANCEL, YES and NO. The test sets the box up by hand, without run(), so that it can feed
        // keys straight to answer_key.
        static constexpr std::uint8_t kShown[6] = {0x01, 0x03, 0x70, 0x0E, 0x0C, 0x22};
        for (int k = 0; k < 8; ++k)
            if (kShown[c.type] & (1u << k)) box.buttons[k].show(-1.0f);
        box.result = 0;
        box.frames_left = 100;
        for (const auto& [code, shift] : c.keys) box.answer_key(code, shift);
        EXPECT_EQ(box.result, c.answer);
        // An answer ends the box by setting frames_left to 0; a key without effect leaves the 100
        // untouched.
        EXPECT_EQ(box.frames_left, c.answer == 0 ? 100 : 0);
    }
}

// The program's service (its network links) runs in every frame the box waits, the frame of the
// answering click too, and not once the box is answered.
int g_box_services = 0;
void count_box_service() {
    ++g_box_services;
}

TEST(MessageBox, EveryFrameTheBoxWaitsServesTheProgram) {
    g_box_services = 0;
    qtwod::set_message_box_service(&count_box_service);
    ClickingHost host;
    host.wait = 40;
    host.add_picture("ok", 10, 10);
    host.pointer.x = 5;
    host.pointer.y = 5;
    auto tree = parse(kMessageFile);
    qtwod::MessageBox box(tree.get(), "MESSAGEBOX", false);
    EXPECT_EQ(box.run("Lock?", "Lock", 0), 1);
    EXPECT_EQ(g_box_services, host.frames);
    // With wait at 40 the press comes in frame 41 and the release in frame 42, so at least 42
    // frames must be served.
    EXPECT_GE(g_box_services, 42);
    qtwod::set_message_box_service(nullptr);
    const int served = g_box_services;
    qtwod::MessageBox quiet(tree.get(), "MESSAGEBOX", false);
    // The host counts from 0 again, or its click would never come and this second box would not be
    // answered.
    host.frames = 0;
    quiet.run("Lock?", "Lock", 0);
    EXPECT_EQ(g_box_services, served) << "no service set: nothing is called";
}

// Shows every button and clicks the user button.
TEST(MessageBox, TheUserButtonAnswersZeroAfterOneMoreFrame) {
    ClickingHost host;
    host.add_picture("ok", 10, 10);
    host.pointer.x = 65;
    host.pointer.y = 45;
    auto tree = parse(kMessageFile);
    struct UserBox : qtwod::MessageBox {
        using MessageBox::MessageBox;
    } box(tree.get(), "MESSAGEBOX", true);
    // Type 0 with the user button shown too.
    box.buttons[7].show(-1.0f);
    // Started at 0 so that the click's own effect shows: it raises frames_left to 1, whereas a
    // keyboard answer sets it to 0.
    box.frames_left = 0;
    box.buttons[7].click();
    EXPECT_EQ(box.frames_left, 1);
    EXPECT_EQ(box.result, 0);
    EXPECT_EQ(box.screen_copy, nullptr);
}

class FakeAlert : public platform::Alert {
public:
    void notice(const std::string&) override {}
    std::int32_t ask(const std::string& text, const std::string& caption, std::int32_t style) override {
        asked = text + "|" + caption + "|" + std::to_string(style);
        return answer;
    }
    std::string asked;
    std::int32_t answer = 6;
};

TEST(MessageBox, WithoutItsButtonsTheQuestionGoesToThePlatformAlert) {
    // Two ways to end up without buttons: type 3 gets no file at all, and type 7 has the file but
    // is a type with no button set of its own. Both must pass the text, caption and type to the
    // alert and return its answer.
    for (const std::int32_t type : {3, 7}) {
        ClickingHost host;
        FakeAlert alert;
        qtwod::set_message_alert(&alert);
        const bool with_file = type == 7;
        auto tree = parse(kMessageFile);
        qtwod::MessageBox box(with_file ? tree.get() : nullptr, "MESSAGEBOX", false);
        EXPECT_EQ(box.run("Save %s?", "Editor", type), 6) << type;
        EXPECT_EQ(alert.asked, "Save %s?|Editor|" + std::to_string(type));
        // No frame was polled, so the box never started its own loop.
        EXPECT_EQ(host.frames, 0);
        // The alert is local to the loop, so the global pointer to it must be cleared before it
        // goes.
        qtwod::set_message_alert(nullptr);
    }
}

}  // namespace

namespace {

// Keeps the character handler the bar installs.
class KeyboardHost : public TextHost {
public:
    void set_char_handler(qtwod::CharHandler h, std::uint64_t c) override {
        handler = h;
        context = c;
        // Counts every call, including the one that clears the handler with null.
        ++installs;
    }
    void type(const char* keys) {
        for (const char* k = keys; *k; ++k) handler(static_cast<unsigned char>(*k), 0, context);
    }
    qtwod::CharHandler handler = nullptr;
    std::uint64_t context = 0;
    int installs = 0;
};

TEST(EditBar, TheFocusedBarReceivesTheKeyboardAndGivesItBack) {
    KeyboardHost host;
    {
        // The bar has a block of its own so that its destructor runs while the host is still there
        // to be checked.
        qtwod::EditBar bar;
        bar.set_focus(true);
        // Focusing a bar that already has the focus must not install the handler a second time.
        bar.set_focus(true);
        EXPECT_EQ(host.installs, 1);
        ASSERT_NE(host.handler, nullptr);
        // Two backspaces shorten "pilot" to "pil", and "ot" completes it again.
        host.type("pilot\x08\x08ot");
        EXPECT_STREQ(bar.editor.buffer, "pilot");
    }
    EXPECT_EQ(host.handler, nullptr);  // the destructor gave it back
    EXPECT_EQ(host.installs, 2);
}

TEST(FlashImage, ModeOneIsDrawnInAlternateHalfSecondPhases) {
    TextHost host;
    host.add_picture("lamp", 4, 4);
    qtwod::FlashImage lamp("lamp", 0, 0, false);
    lamp.flashing = 1;
    lamp.mode = 1;
    lamp.period = 0.5f;
    // The first phase starts with a full period left, so it lasts two ticks of 0.25. These values
    // are exact in binary, so no rounding can move the change of phase to another frame.
    lamp.time_left = 0.5f;
    std::string drawn;
    for (int frame = 0; frame < 8; ++frame) {
        // Empties the log before the tick, so that a draw from an earlier frame is not counted for
        // this one.
        host.take();
        lamp.tick(0.25f);
        drawn += host.take().find("draw lamp") != std::string::npos ? '1' : '0';
    }
    EXPECT_EQ(drawn, "11001100");  // two frames of 0.25 s shown, two hidden
}

}  // namespace
