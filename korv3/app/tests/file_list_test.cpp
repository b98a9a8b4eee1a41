// The shell's file list on a screen whose mouse record each test sets: the
// selection scrolls the window of rows, the arrows keep the top in range and
// repeat while the left button is held on them (on a fake clock), the wheel
// only records its place on the first frame, and a SIZE out of range is cut.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qin/input_state.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/switches/switches.h"
#include "korv3/app/file_list.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/engine/base/game_engine.h"
#include "platform/clock.h"
#include "testing/qrd_entry_source.h"
#include "testing/qrd_writer.h"

namespace {

using korv3::app_test::FakeClock;
using korv3::app_test::QuietEngine;
using korv3::app_test::record_with;

class RecordingScreen : public korv3::MenuScreen {
public:
    using MenuScreen::MenuScreen;
    void on_command(std::int32_t command, std::uint32_t a, std::uint32_t b) override {
        commands.push_back(std::to_string(command) + " " + std::to_string(a) + " " +
                           std::to_string(static_cast<std::int32_t>(b)));
    }
    std::vector<std::string> commands;
};

class FileListTest : public ::testing::Test {
protected:
    FileListTest() : engine(record_with(clock)), screen(&engine, 0), list(&engine, 77) {
        qtwod::set_current_host(&host);
        host.fonts["list_font"] = 3;
        screen.add(&list);
        list.move_to(100, 100);
        list.use_picture(host.add_picture("list", 200, 100));
        list.area = qtwod::Rect{100, 100, 300, 200};
        list.after_bind();
        for (int i = 0; i < 20; ++i) list.add(("entry " + std::to_string(i)).c_str(), i);
        list.up_arrow = arrow(-1, 310, 100);
        list.down_arrow = arrow(1, 310, 190);
    }
    ~FileListTest() override {
        screen.remove(&list);
        qtwod::set_current_host(nullptr);
    }
    std::unique_ptr<korv3::FileListArrow> arrow(std::int32_t step, std::int32_t x, std::int32_t y) {
        auto a = std::make_unique<korv3::FileListArrow>(&engine, &list, step);
        // As the layout leaves it: the shown picture is the normal one.
        a->normal_picture = host.add_picture(step < 0 ? "up" : "down", 10, 10);
        a->use_picture(a->normal_picture);
        a->move_to(x, y);
        return a;
    }
    void point_at(std::int32_t x, std::int32_t y, bool held) {
        screen.mouse.x = x;
        screen.mouse.y = y;
        screen.mouse.left = held ? static_cast<std::int32_t>(qin::kHeld) : 0;
    }

    FakeClock clock;
    qtwod_test::TextHost host;
    QuietEngine engine;
    RecordingScreen screen;
    korv3::FileList list;
};

TEST_F(FileListTest, SelectingScrollsTheRowsAndReports) {
    const struct {
        std::int32_t index, selection, top;
        const char* report;  // null: nothing reported
    } steps[] = {
        {12, 12, 5, "77 10 12"}, {2, 2, 2, "77 10 2"},     {20, 2, 2, nullptr},
        {-2, 2, 2, nullptr},     {19, 19, 12, "77 10 19"}, {-1, -1, 12, "77 10 -1"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.index);
        screen.commands.clear();
        list.select(s.index);
        EXPECT_EQ(list.selection, s.selection);
        EXPECT_EQ(list.top, s.top);
        EXPECT_EQ(screen.commands,
                  s.report ? std::vector<std::string>{s.report} : std::vector<std::string>{});
    }
}

TEST_F(FileListTest, TheSelectedEntryIsShownInItsOwnRowWithTheOthersInPlace) {
    list.select(3);
    ASSERT_EQ(list.rows.size(), 8u);
    EXPECT_NE(list.rows[3]->flags & qtwod::kHidden, 0u);
    EXPECT_EQ(list.selected_row->flags & qtwod::kHidden, 0u);
    EXPECT_STREQ(list.selected_row->text, "entry 3");
    EXPECT_EQ(list.selected_row->y_, list.rows[3]->y_);
    EXPECT_EQ(list.rows[5]->y_ - list.rows[4]->y_, 12);
    // Emptied: the rows go once the list refreshes.
    list.clear();
    EXPECT_EQ(list.selection, 3) << "clear leaves the selection";
    list.refresh_rows();
    for (const auto& row : list.rows) EXPECT_NE(row->flags & qtwod::kHidden, 0u);
}

TEST_F(FileListTest, ARowIsLaidOutAgainOnlyWhenWhatItShowsChanges) {
    using Texts = std::vector<std::string>;
    const auto laid_since = [this](std::size_t from) { return Texts(host.measured.begin() + from, host.measured.end()); };
    ASSERT_EQ(list.rows.size(), 8u);
    // Filled with 20 entries, each of the 8 rows was laid out once, for its
    // one entry, though every entry added refreshes every row.
    EXPECT_EQ(host.measured, (Texts{"entry 0", "entry 1", "entry 2", "entry 3", "entry 4", "entry 5", "entry 6",
                                    "entry 7"}));
    for (int i = 20; i < 60; ++i) list.add(("entry " + std::to_string(i)).c_str(), i);
    list.refresh_rows();
    EXPECT_EQ(host.measured.size(), 8u) << "entries below the rows change no row";
    // Selecting shows the entry in the selected row, laid out for it.
    list.select(3);
    EXPECT_EQ(laid_since(8), Texts{"entry 3"});
    // Scrolled one down, every row shows another entry; the selected row,
    // hidden and shown again by each refresh, is laid out again too.
    list.top = 1;
    list.refresh_rows();
    EXPECT_EQ(laid_since(9), (Texts{"entry 1", "entry 2", "entry 3", "entry 3", "entry 4", "entry 5", "entry 6",
                                    "entry 7", "entry 8"}));
    // Other colours for a row lay it out again though its text is the same
    // (beside the selected row and the row it stands over, shown again).
    list.rows[0]->set_colours(0x0000FF, 0x0000FF);
    list.refresh_rows();
    EXPECT_EQ(laid_since(18), (Texts{"entry 1", "entry 3", "entry 3"}));
}

TEST_F(FileListTest, ArrowsKeepTheTopInRange) {
    list.up_arrow->click();
    EXPECT_EQ(list.top, 0);
    for (int i = 0; i < 30; ++i) list.down_arrow->click();
    EXPECT_EQ(list.top, 20) << "never past the number of entries";
}

TEST_F(FileListTest, HoldingTheDownArrowRepeatsAfterHalfASecondThenEveryFifteenHundredths) {
    list.enter();
    point_at(315, 195, true);
    const float dt = 1.0f / 64.0f;  // the fake clock's frame
    std::vector<float> clicks;
    float now = 0.0f;
    for (int frame = 0; frame < 64 && list.top < 5; ++frame) {
        const std::int32_t before = list.top;
        now += dt;
        list.tick(dt);
        if (list.top != before) clicks.push_back(now);
    }
    ASSERT_GE(clicks.size(), 3u);
    EXPECT_GT(clicks[0], 0.5f);
    EXPECT_LE(clicks[0], 0.5f + 2 * dt) << "one frame after the delay ran out";
    for (std::size_t i = 1; i < clicks.size(); ++i) {
        EXPECT_GE(clicks[i] - clicks[i - 1], 0.15f);
        EXPECT_LT(clicks[i] - clicks[i - 1], 0.15f + dt);
    }
    // Letting go starts the delay afresh.
    point_at(315, 195, false);
    list.tick(dt);
    EXPECT_EQ(list.repeating, 0);
    EXPECT_EQ(list.repeat_left, 0.5f);
}

TEST_F(FileListTest, ATimerLandingOnZeroHasRunOut) {
    // dt 0.125 takes the 0.5 s delay to 0 exactly on frame 4: the file list
    // starts repeating there, so its first click is frame 5.
    list.enter();
    point_at(315, 195, true);
    std::vector<int> scrolled;
    for (int frame = 1; frame <= 7; ++frame) {
        const std::int32_t before = list.top;
        list.tick(0.125f);
        if (frame == 4) {
            EXPECT_EQ(list.repeat_left, 0.0f);
            EXPECT_EQ(list.repeating, 1);
        }
        if (list.top != before) scrolled.push_back(frame);
    }
    EXPECT_EQ(scrolled, (std::vector<int>{5, 7}));
}

TEST_F(FileListTest, NoRepeatAndAPointerOutsideNeverRepeat) {
    list.no_repeat = 1;
    list.enter();
    point_at(315, 195, true);
    for (int i = 0; i < 100; ++i) list.tick(0.05f);
    EXPECT_EQ(list.top, 0);
    list.no_repeat = 0;
    list.leave();
    for (int i = 0; i < 100; ++i) list.tick(0.05f);
    EXPECT_EQ(list.top, 0);
}

TEST_F(FileListTest, TheWheelOnlyRecordsItsPlaceOnTheFirstFrame) {
    korv3::switches().fixes = 1;
    list.enter();
    point_at(150, 150, false);
    screen.mouse.wheel = 5;
    list.tick(0.01f);
    EXPECT_EQ(list.top, 0);
    screen.mouse.wheel = 4;
    list.tick(0.01f);
    EXPECT_EQ(list.top, 1) << "the wheel turned back scrolls down";
    screen.mouse.wheel = 9;
    list.tick(0.01f);
    EXPECT_EQ(list.top, 0);
    list.hide();
    list.tick(0.01f);
    list.show(-1.0f);
    screen.mouse.wheel = 2;
    list.tick(0.01f);
    EXPECT_EQ(list.top, 0) << "shown again, the first frame only looks";
}

TEST_F(FileListTest, SizeOutOfRangeIsCutNeverLooped) {
    const struct {
        std::int32_t asked, size;
    } sizes[] = {{-3, 0}, {0, 0}, {4, 4}, {1 << 30, korv3::FileList::kMaxRows}};
    for (const auto& s : sizes) {
        list.set_size(s.asked);
        EXPECT_EQ(list.size, s.size);
        EXPECT_EQ(static_cast<std::int32_t>(list.rows.size()), s.size);
    }
}

TEST_F(FileListTest, ASizeFromTheDialogIsReadAndCut) {
    namespace q = kv3test::qrd;
    kv3test::QrdEntrySource entries;
    entries.put("lists.qrd",
                q::encode(q::list(
                    {q::text("LISTS"),
                     q::list({q::text("BUTTONS"),
                              q::list({q::text("FILES"),
                                       q::list({q::text("POSITION"), q::list({q::whole(20), q::whole(30)}),
                                                q::text("SIZE"), q::whole(-7), q::text("SPACING"),
                                                q::list({q::whole(2), q::whole(14)}), q::text("NORMAL_FONT"),
                                                q::text("list_font")})})})})));
    RecordingScreen dialog(&engine, 0);
    ASSERT_TRUE(dialog.load("lists.qrd", "LISTS", false));
    korv3::FileList read(&engine, 5);
    ASSERT_TRUE(dialog.BindButton(&read, "FILES"));
    EXPECT_EQ(read.size, 0);
    EXPECT_TRUE(read.rows.empty());
    EXPECT_EQ(read.spacing[1], 14);
    EXPECT_EQ(read.normal_font, 3);
    EXPECT_EQ(read.selected_font, 3) << "without SELECTED_FONT the normal font is used";
    dialog.remove(&read);
}

// A text wider than the rows goes on over further rows, broken after the last
// word that fits (the test host's characters are 10 pixels, plus one), each
// further row indented; a word wider than the room stands alone. Each row
// takes the value, and every word is kept in its order.
TEST_F(FileListTest, AWideTextIsWrappedOverRowsThatFitTheRoom) {
    const struct {
        const char* text;
        std::vector<std::string> rows;
    } cases[] = {
        {"aaa bbb ccc", {"aaa bbb ccc"}},
        {"one two three four five six seven", {"one two three four", "   five six seven"}},
        {"abcdefghijklmnopqrstuvwxyz", {"abcdefghijklmnopqrstuvwxyz"}},
        {"ab abcdefghijklmnopqrstuvwxyz cd", {"ab", "   abcdefghijklmnopqrstuvwxyz", "   cd"}},
        {"", {""}},
    };
    list.normal_font = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        list.clear();
        EXPECT_EQ(list.add_wrapped(c.text, 9, 200), static_cast<std::int32_t>(c.rows.size()));
        std::vector<std::string> got;
        for (const auto& entry : list.entries) {
            got.push_back(entry.text);
            EXPECT_EQ(entry.value, 9);
        }
        EXPECT_EQ(got, c.rows);
    }
}

// A row's room: the list's picture less the rows' margin on both sides, or
// without a picture the screen to the right of the rows less one margin.
TEST_F(FileListTest, TheRowsRoomIsThePictureOrTheScreenLessTheMargins) {
    EXPECT_EQ(list.row_room(), 200);
    list.offset[0] = 6;
    list.spacing[0] = 2;
    EXPECT_EQ(list.row_room(), 200 - 8 - 6);
    korv3::FileList bare(&engine, 5);
    bare.move_to(100, 40);
    bare.offset[0] = 6;
    EXPECT_EQ(bare.row_room(), 640 - 106 - 6);
}

TEST_F(FileListTest, TheMarqueeRunsLeftAndComesBackAtTheRightEdge) {
    korv3::Marquee marquee(&engine);
    marquee.use_picture(host.add_picture("marquee", 100, 20));
    marquee.move_to(0, 50);
    marquee.tick(0.5f);  // 30 pixels
    EXPECT_EQ(marquee.x_, -30);
    for (int i = 0; i < 4; ++i) marquee.tick(0.25f);  // 15 pixels each
    EXPECT_EQ(marquee.x_, -90) << "still on screen while x + width is 1 or more";
    marquee.tick(0.25f);
    EXPECT_EQ(marquee.x_, static_cast<std::int32_t>(engine.canvas_width()));
    EXPECT_EQ(marquee.y_, 50);
}

}  // namespace
