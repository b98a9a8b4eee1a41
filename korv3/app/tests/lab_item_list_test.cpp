// The lab's item lists: rows counted from "SIZE" and "HEIGHT" (a HEIGHT of 0
// or below refused), how many fit the area, the value column, selecting and
// scrolling within the items, items added by their lab ids under the
// facade's names, the rows' bars, the arrows' repeat while held and the wheel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "draxel/qin/input_state.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qmodel/strips.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/qvideo/surface16.h"
#include "draxel/switches/switches.h"
#include "korv3/app/lab/item_list.h"
#include "korv3/app/lab/screen.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/app/tests/panel_host.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "platform/clock.h"
#include "testing/qrd_entry_source.h"
#include "testing/qrd_writer.h"

namespace {

using korv3::app_test::FakeClock;
using korv3::app_test::QuietEngine;
using korv3::app_test::record_with;

// The strings are compared whole, so the order of the commands counts as much as their arguments:
// a list made with id 9 that selects item 1 sends "9 10 1".
class RecordingScreen : public korv3::MenuScreen {
public:
    using MenuScreen::MenuScreen;
    void on_command(std::int32_t command, std::uint32_t a, std::uint32_t b) override {
        commands.push_back(std::to_string(command) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    std::vector<std::string> commands;
};

// The list covers x 100 to 280 and y 50 to 150, and at a height of 12 its 100 pixels give 8 rows
// (100 / 12 = 8.33). The pointer positions in the tests rest on these numbers, so changing one
// here moves the rows out from under them.
std::string lab_dialog(std::int32_t height, bool arrows = false, bool rollover = false) {
    using namespace kv3test::qrd;
    std::vector<Item> entry{text("POSITION"), list({whole(100), whole(50)}),
                            text("SIZE"),     list({whole(180), whole(100)}),
                            text("HEIGHT"),   whole(height)};
    // The arrows' positions count from the list's corner, not the screen's: 100 + 200 and 50 + 0
    // put the up arrow at (300, 50), and 50 + 90 puts the down arrow at y 140.
    if (arrows) {
        entry.push_back(text("UP"));
        entry.push_back(list({text("POSITION"), list({whole(200), whole(0)})}));
        entry.push_back(text("DOWN"));
        entry.push_back(list({text("POSITION"), list({whole(200), whole(90)})}));
    }
    if (rollover) {
        entry.push_back(text("ROLLOVER_SOUND"));
        entry.push_back(text("tick"));
        entry.push_back(text("ITEMROLLOVER"));
        entry.push_back(list({text("BITMAP"), text("roll"), text("OFFSET"), list({whole(3), whole(4)})}));
        entry.push_back(text("FONT"));
        entry.push_back(text("roll_font"));
    }
    return encode(list({text("LAB"), list({text("BUTTONS"), list({text("ITEMS"), list(entry)})})}));
}

// Members are built in the order they are declared and destroyed in reverse: the engine takes the
// clock, the screen takes the engine, and the host outlives both. A list made in a test body goes
// before the fixture's screen does, so screen.remove is called while the list still exists.
class LabListTest : public ::testing::Test {
protected:
    LabListTest() : engine(record_with(clock)), screen(&engine, 0) { qtwod::set_current_host(&host); }
    ~LabListTest() override { qtwod::set_current_host(nullptr); }
    // A list laid out from a dialog entry with the given HEIGHT.
    std::unique_ptr<korv3::LabItemList> bound(std::int32_t height, bool arrows = false) {
        entries.put("lab.qrd", lab_dialog(height, arrows));
        EXPECT_TRUE(screen.load("lab.qrd", "LAB", false));
        auto list = std::make_unique<korv3::LabItemList>(&engine, 9);
        EXPECT_TRUE(screen.BindButton(list.get(), "ITEMS"));
        return list;
    }

    // A list of 20 items, four shown, with arrows right of it.
    std::unique_ptr<korv3::LabItemList> with_arrows() {
        // bound(12) has no arrows, so they are set by hand at the places a layout with arrows
        // gives them. layout_rows runs last, once the items and both arrows are there, so that the
        // rows and the arrows' state agree with first_shown.
        auto list = bound(12);
        for (int i = 0; i < 20; ++i) list->add_text("x", i);
        list->up_arrow = arrow(list.get(), -1, 300, 50);
        list->down_arrow = arrow(list.get(), 1, 300, 140);
        list->layout_rows();
        return list;
    }
    std::unique_ptr<korv3::LabListArrow> arrow(korv3::LabItemList* list, std::int32_t step, std::int32_t x,
                                               std::int32_t y) {
        auto a = std::make_unique<korv3::LabListArrow>(&engine, list, step);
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
    korv3::app_test::PanelHost host;
    kv3test::QrdEntrySource entries;
    QuietEngine engine;
    RecordingScreen screen;
};

// The frame length is a power of two, so the countdown is exact: 32 frames of 1/64 s bring 0.5 s
// to 0, frame 33 takes it below, and frame 34 clicks. That is at 0.53125 s, just on the upper
// bound of 0.5 + 2 * dt.
TEST_F(LabListTest, HoldingTheDownArrowRepeatsAfterHalfASecondThenEveryFifteenHundredths) {
    auto list = with_arrows();
    list->enter();
    point_at(305, 145, true);
    const float dt = 1.0f / 64.0f;  // the fake clock's frame
    std::vector<float> clicks;
    float now = 0.0f;
    for (int frame = 0; frame < 128 && list->first_shown < 4; ++frame) {
        const std::int32_t before = list->first_shown;
        now += dt;
        list->tick(dt);
        if (list->first_shown != before) clicks.push_back(now);
    }
    ASSERT_GE(clicks.size(), 3u);
    EXPECT_GT(clicks[0], 0.5f);
    EXPECT_LE(clicks[0], 0.5f + 2 * dt) << "one frame after the delay ran out";
    // The two bounds admit a single spacing: 9 frames are 0.140625 s and too short, 10 are 0.15625
    // s, and 11 are 0.171875 s, past the limit of 0.165625.
    for (std::size_t i = 1; i < clicks.size(); ++i) {
        EXPECT_GE(clicks[i] - clicks[i - 1], 0.15f);
        EXPECT_LT(clicks[i] - clicks[i - 1], 0.15f + dt);
    }
    EXPECT_EQ(list->up_arrow->enabled, 1);
    // Letting go, or the pointer leaving the list, starts the delay afresh.
    point_at(305, 145, false);
    list->tick(dt);
    EXPECT_EQ(list->repeating, 0);
    EXPECT_EQ(list->repeat_left, 0.5f);
    point_at(305, 145, true);
    list->leave();
    const std::int32_t shown = list->first_shown;
    // Five seconds with the button still held over the arrow: after leave the mouse state alone
    // does not keep the repeat going.
    for (int i = 0; i < 100; ++i) list->tick(0.05f);
    EXPECT_EQ(list->first_shown, shown);
    screen.remove(list.get());
}

TEST_F(LabListTest, ATimerLandingOnZeroWaitsOneFrameMoreBeforeRepeating) {
    // dt 0.125 takes the 0.5 s delay to 0 exactly on frame 4: the lab list
    // starts repeating only below 0 (frame 5), so its first click is frame 6.
    auto list = with_arrows();
    list->enter();
    point_at(305, 145, true);
    std::vector<int> scrolled;
    for (int frame = 1; frame <= 8; ++frame) {
        const std::int32_t before = list->first_shown;
        // Both 0.5 and 0.125 are exact in binary, so the countdown runs 0.375, 0.25, 0.125, 0 and
        // can be compared with 0.0f without a tolerance.
        list->tick(0.125f);
        if (frame == 4) {
            EXPECT_EQ(list->repeat_left, 0.0f);
            EXPECT_EQ(list->repeating, 0) << "a timer at 0 has not run out here";
        }
        if (list->first_shown != before) scrolled.push_back(frame);
    }
    // One frame of 0.125 s is short of the 0.15 s between clicks and two make 0.25 s, so frame 7
    // passes without a click and frame 8 has the next.
    EXPECT_EQ(scrolled, (std::vector<int>{6, 8}));
    screen.remove(list.get());
}

// Rows stand 25 apart from y 50, so y 80 falls in the second one, which begins at 75. A click
// there sends "9 10 1" for the selection and then "9 1 0", the command that a disabled list holds
// back while still selecting.
TEST_F(LabListTest, AClickSelectsTheRowUnderThePointerElseClicksAnArrow) {
    auto list = with_arrows();
    const struct {
        const char* case_name;
        std::int32_t x, y;
        std::uint8_t enabled, repeating;
        std::int32_t selected, first_shown;
        std::vector<std::string> commands;
    } cases[] = {
        {"the second row", 110, 80, 1, 0, 1, 0, {"9 10 1", "9 1 0"}},
        {"a disabled list selects without the command", 110, 80, 0, 0, 1, 0, {"9 10 1"}},
        {"the down arrow", 305, 145, 1, 0, -1, 1, {}},
        {"the down arrow while repeating", 305, 145, 1, 1, -1, 0, {}},
        {"the up arrow at the top is disabled", 305, 55, 1, 0, -1, 0, {}},
        {"nothing under the pointer", 250, 200, 1, 0, -1, 0, {}},
    };
    // The cases share one list, so each first undoes the last. The down arrow case leaves
    // first_shown at 1; after the reset layout_rows has to run again, as the later case counts on
    // the up arrow being disabled at the top.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        list->first_shown = 0;
        list->selected_item = -1;
        list->layout_rows();
        screen.commands.clear();
        list->enabled = c.enabled;
        list->repeating = c.repeating;
        point_at(c.x, c.y, false);
        list->click();
        EXPECT_EQ(list->selected_item, c.selected);
        EXPECT_EQ(list->first_shown, c.first_shown);
        EXPECT_EQ(screen.commands, c.commands);
    }
    screen.remove(list.get());
}

// A list whose odd items never take the rollover.
class EvenRollover : public korv3::LabItemList {
public:
    using LabItemList::LabItemList;
    bool can_roll_over(std::int32_t n) override { return n % 2 == 0; }
};

// The moves run in order and each starts from what the one before left behind. The host answers a
// play with an id 100 above the sound's, so sound 7 is stopped as 107. Going from row to row stops
// the old sound before the new one starts; staying on a row does neither.
TEST_F(LabListTest, TheRolloverFollowsThePointerWithItsSoundAndPicture) {
    auto list = with_arrows();
    list->rollover_sound_id = 7;
    list->rollover_image = std::make_unique<qtwod::Image>(host.add_picture("roll", 5, 5), 0, 0, false);
    list->rollover_offset[0] = -10;
    list->rollover_offset[1] = 2;
    list->enter();
    const struct {
        const char* case_name;
        std::int32_t x, y;
        std::int32_t row;  // -1 none
        std::vector<std::string> sounds;
    } moves[] = {
        {"onto the second row", 110, 80, 1, {"play 7"}},
        {"along the same row", 150, 82, 1, {}},
        {"onto the third row", 110, 105, 2, {"stop 107", "play 7"}},
        {"off the rows", 250, 200, -1, {"stop 107"}},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.case_name);
        point_at(m.x, m.y, false);
        host.calls.clear();
        list->tick(0.01f);
        std::vector<std::string> sounds;
        for (const auto& c : host.calls)
            if (c.rfind("play", 0) == 0 || c.rfind("stop", 0) == 0) sounds.push_back(c);
        EXPECT_EQ(sounds, m.sounds);
        if (m.row < 0) {
            EXPECT_EQ(list->rolled_row, nullptr);
            EXPECT_NE(list->rollover_image->flags & qtwod::kHidden, 0u);
            continue;
        }
        const korv3::LabItemRow* row = list->rows[static_cast<std::size_t>(m.row)].get();
        EXPECT_EQ(list->rolled_row, row);
        EXPECT_EQ(list->rollover_image->flags & qtwod::kHidden, 0u);
        EXPECT_EQ(list->rollover_image->x_, row->x_ - 10);
        EXPECT_EQ(list->rollover_image->y_, row->y_ + 2);
    }
    // The last move left no row rolled, so the pointer goes back onto one first. Otherwise
    // rolled_row would be null before leave was called and the check would prove nothing.
    point_at(110, 80, false);
    list->tick(0.01f);
    list->leave();
    EXPECT_EQ(list->rolled_row, nullptr) << "leaving forgets the row";
    screen.remove(list.get());

    EvenRollover even(&engine, 9);
    entries.put("lab.qrd", lab_dialog(12));
    ASSERT_TRUE(screen.load("lab.qrd", "LAB", false));
    ASSERT_TRUE(screen.BindButton(&even, "ITEMS"));
    // Four items fill the four shown rows, and with first_shown at 0 row and item numbers agree: y
    // 80 is item 1, which is refused, and y 105 is item 2, which is accepted.
    for (int i = 0; i < 4; ++i) even.add_text("x", i);
    even.layout_rows();
    even.enter();
    point_at(110, 80, false);
    host.calls.clear();
    even.tick(0.01f);
    EXPECT_EQ(even.rolled_row, nullptr) << "item 1 refuses the rollover";
    point_at(110, 105, false);
    even.tick(0.01f);
    EXPECT_EQ(even.rolled_row, even.rows[2].get());
    screen.remove(&even);
}

TEST_F(LabListTest, TheLayoutNamesTheRolloverSoundPictureAndFont) {
    host.sounds["tick"] = 7;
    host.fonts["roll_font"] = 5;
    host.add_picture("roll", 5, 5);
    entries.put("lab.qrd", lab_dialog(12, false, true));
    ASSERT_TRUE(screen.load("lab.qrd", "LAB", false));
    korv3::LabItemList list(&engine, 9);
    ASSERT_TRUE(screen.BindButton(&list, "ITEMS"));
    EXPECT_EQ(list.rollover_sound_id, 7u);
    EXPECT_EQ(list.rollover_font, 5);
    ASSERT_NE(list.rollover_image, nullptr);
    EXPECT_NE(list.rollover_image->picture, nullptr);
    EXPECT_NE(list.rollover_image->flags & qtwod::kHidden, 0u);
    EXPECT_EQ(list.rollover_offset[0], 3);
    EXPECT_EQ(list.rollover_offset[1], 4);
    screen.remove(&list);
}

TEST_F(LabListTest, LoadoutRowsNeverTakeTheHover) {
    korv3::FileList plain(&engine, 5);
    korv3::LabLoadoutList loadout(&engine, 6);
    const struct {
        const char* case_name;
        korv3::FileList* list;
        bool hovers;
    } kinds[] = {{"a file list", &plain, true}, {"the loadout list", &loadout, false}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.case_name);
        korv3::FileList& list = *k.list;
        screen.add(&list);
        // These lists are added without a layout entry, so the area and the fonts are set by hand,
        // and after_bind is called once they are in place.
        list.move_to(100, 100);
        list.area = qtwod::Rect{100, 100, 300, 200};
        host.fonts["list_font"] = 3;
        list.normal_font = 3;
        list.selected_font = 3;
        list.after_bind();
        for (int i = 0; i < 5; ++i) list.add("row", i + 1);
        list.refresh_rows();
        list.rollover_sound_id = 7;
        list.enter();
        ASSERT_FALSE(list.rows.empty());
        point_at(list.rows[0]->x_ + 1, list.rows[0]->y_ + 1, false);
        host.calls.clear();
        list.tick(0.01f);
        EXPECT_EQ(list.hover_row != nullptr, k.hovers);
        EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "play 7") == 1, k.hovers);
        EXPECT_EQ(list.can_select(0), k.hovers);
        list.leave();
        screen.remove(&list);
    }
}

TEST_F(LabListTest, TheLayoutsArrowsStandFromTheListAndBelongToIt) {
    auto list = bound(12, true);
    ASSERT_NE(list->up_arrow, nullptr);
    ASSERT_NE(list->down_arrow, nullptr);
    EXPECT_EQ(list->up_arrow->x_, 300);
    EXPECT_EQ(list->up_arrow->y_, 50);
    EXPECT_EQ(list->down_arrow->y_, 140);
    EXPECT_EQ(list->up_arrow->owner, nullptr) << "the list ticks its arrows, not the dialog";
    EXPECT_EQ(list->up_arrow->step, -1);
    EXPECT_EQ(list->down_arrow->step, 1);
    screen.remove(list.get());
}

// The unassigned list is shorter for equipment (its "SHORT_SIZE"; the engine
// table stands below it) and as tall as its "SIZE" for weapons and
// ammunition; its down arrow keeps its place under the list's lower edge. A
// kind of none of the three changes nothing.
TEST_F(LabListTest, EquipmentTakesTheShortSizeAndTheDownArrowFollowsTheEdge) {
    using namespace kv3test::qrd;
    // "DOWN" stands 90 below the list's top and "SIZE" is 100 high, so the arrow is 10 above the
    // lower edge. Keeping that distance gives 50 + 100 - 10 = 140 for the full size and 50 + 60 -
    // 10 = 100 for the short one.
    const std::vector<Item> entry{
        text("POSITION"),   list({whole(100), whole(50)}),
        text("SIZE"),       list({whole(180), whole(100)}),
        text("SHORT_SIZE"), list({whole(170), whole(60)}),
        text("HEIGHT"),     whole(12),
        text("DOWN"),       list({text("POSITION"), list({whole(200), whole(90)})})};
    entries.put("lab.qrd",
                encode(list({text("LAB"), list({text("BUTTONS"), list({text("ITEMS"), list(entry)})})})));
    ASSERT_TRUE(screen.load("lab.qrd", "LAB", false));
    korv3::LabPlacingList list(&engine, nullptr, false);
    ASSERT_TRUE(screen.BindButton(&list, "ITEMS"));
    ASSERT_NE(list.down_arrow, nullptr);
    EXPECT_EQ(list.down_arrow->y_, 140);
    for (int i = 0; i < 20; ++i) list.add_text("x", i);
    struct Case {
        std::int32_t kind;
        bool armour;
        std::int32_t width, height, arrow_y;
    };
    // The order matters, as the cases share the list. Going from 3 to 1 shows that the full size
    // comes back, and kind 7 expects 170 x 60 only because equipment came before it; placed after
    // a weapon it would expect 180 x 100.
    const Case cases[] = {{3, false, 170, 60, 100},
                          {1, false, 180, 100, 140},
                          {3, true, 170, 60, 100},
                          {7, false, 170, 60, 100},
                          {2, false, 180, 100, 140}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        list.set_filter(c.kind, c.armour);
        EXPECT_EQ(list.area_size[0], c.width);
        EXPECT_EQ(list.area_size[1], c.height);
        EXPECT_EQ(list.down_arrow->y_, c.arrow_y);
        // The rows that are shown end inside the list's area.
        EXPECT_LE(list.end_shown * 12, c.height + 12);
    }
    screen.remove(&list);
}

TEST_F(LabListTest, TheWheelScrollsOnlyAfterItsFirstFrameAndOnlyWithTheFixes) {
    // The switches are global, so the old value is saved here and put back at the end for the
    // tests that follow.
    const auto fixes = korv3::switches().fixes;
    korv3::switches().fixes = 1;
    auto list = with_arrows();
    list->enter();
    point_at(list->bounds_rect.left, list->bounds_rect.top + 5, false);
    ASSERT_NE(list->hit_test(screen.mouse.x, screen.mouse.y), 0);
    // The wheel is a running position, and a tick compares it with the one seen before. The first
    // tick has nothing to compare with and scrolls nothing; then 4 is lower than 5 and scrolls
    // down, and 9 is higher and scrolls up.
    screen.mouse.wheel = 5;
    list->tick(0.01f);
    EXPECT_EQ(list->first_shown, 0) << "the first frame only looks";
    screen.mouse.wheel = 4;
    list->tick(0.01f);
    EXPECT_EQ(list->first_shown, 1) << "the wheel turned back scrolls down";
    screen.mouse.wheel = 9;
    list->tick(0.01f);
    EXPECT_EQ(list->first_shown, 0);
    screen.mouse.wheel = 12;
    list->tick(0.01f);
    EXPECT_EQ(list->first_shown, 0) << "the up arrow is disabled at the top";
    korv3::switches().fixes = 0;
    // Going from 12 to 2 would scroll down if the fixes were on, so first_shown staying at 0 comes
    // from the switch and not from the end of the list.
    screen.mouse.wheel = 2;
    list->tick(0.01f);
    EXPECT_EQ(list->first_shown, 0) << "without the fixes the wheel does nothing";
    korv3::switches().fixes = fixes;
    screen.remove(list.get());
}

// Eight rows are made, as 100 / 12 gives 8, but they are laid 25 apart, so just four fit into the
// 100 pixels, at y 50, 75, 100 and 125. The other four stay hidden although there are items for
// them.
TEST_F(LabListTest, EightRowsOfWhichFourFitTheArea) {
    auto list = bound(12);
    ASSERT_EQ(list->rows.size(), 8u);
    for (int i = 0; i < 8; ++i) list->add_text(("item " + std::to_string(i)).c_str(), i + 5);
    list->layout_rows();
    EXPECT_EQ(list->end_shown, 4);
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const bool filled = i < 4;
        EXPECT_EQ((list->rows[i]->flags & qtwod::kHidden) == 0, filled);
        if (filled) {
            EXPECT_EQ(list->rows[i]->y_, 50 + 25 * static_cast<std::int32_t>(i));
        }
    }
    EXPECT_STREQ(list->rows[2]->value_text.text, "07");
    EXPECT_EQ(list->row_count(2), 7);
    EXPECT_EQ(list->row_count(8), 0);
    screen.remove(list.get());
}

TEST_F(LabListTest, APairShowsTheLeaderLineFromTheNameToTheValue) {
    auto list = bound(12);
    list->add_text("LASER", 7);
    list->add_text(nullptr, 0);
    list->layout_rows();
    korv3::LabItemRow& row = *list->rows[0];
    // The leader starts where the laid name ends, so the row is given a font first; without one
    // laid_width could not be relied on to be above 0.
    host.fonts["lab_font"] = 3;
    row.select_font_forced(3);
    EXPECT_EQ((row.leader.flags & qtwod::kHidden) != 0, true) << "an item's row has no leader";
    row.show_pair(3, 12);
    EXPECT_STREQ(row.value_text.text, " 3/12");
    EXPECT_EQ(row.value_text.align, 2);
    EXPECT_EQ(row.leader.flags & qtwod::kHidden, 0u);
    EXPECT_EQ(row.leader.colour, qvid::pack_rgb16(0, 255, 0));
    // The line starts 2 pixels after the name and ends 137 pixels from the row's corner, 6 pixels
    // down. A name 40 wide would give a line from x + 42 to x + 137.
    EXPECT_EQ(row.leader.x_, row.x_ + row.laid_width + 2);
    EXPECT_EQ(row.leader.y_, row.y_ + 6);
    EXPECT_EQ(row.leader.end_x, row.x_ + 137);
    EXPECT_EQ(row.leader.end_y, row.y_ + 6);
    EXPECT_GT(row.laid_width, 0);
    // Showing an item again takes the leader away.
    row.show_item(0, list->items[0]);
    EXPECT_NE(row.leader.flags & qtwod::kHidden, 0u);

    // A row draws only while it shows an item that has a text.
    const struct {
        const char* case_name;
        std::int32_t index;
        bool draws;
    } rows[] = {{"an item", 0, true}, {"an item without a text", 1, false}, {"past the items", 5, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.case_name);
        // invalidate makes a redraw due, so an empty call log means that the row declined to draw
        // and not that nothing had changed. Index 5 lies past the two items.
        row.item_index = r.index;
        row.invalidate();
        host.calls.clear();
        row.tick(0.01f);
        EXPECT_EQ(!host.calls.empty(), r.draws);
    }
    screen.remove(list.get());
}

TEST_F(LabListTest, AnItemsRowStandsOnADarkGreyBarDrawnBeforeItsName) {
    // With 3D hardware or without, the bar is opaque and drawn by the 2D
    // host at the row's corner, 172 x 13, before the row's texts.
    for (const bool hardware : {false, true}) {
        SCOPED_TRACE(hardware ? "3D hardware" : "2D only");
        *qmod::hardware_3d_switch() = hardware ? 1 : 0;
        auto list = bound(12);
        list->add_text("LASER", 7);
        list->add_text("PPC", 2);
        list->layout_rows();
        korv3::LabItemRow& row = *list->rows[1];
        const korv3::HudPanel& bar = row.bar;
        ASSERT_EQ(bar.flags & qtwod::kHidden, 0u);
        ASSERT_NE(bar.picture, nullptr);
        EXPECT_EQ(bar.picture->width, 172);
        EXPECT_EQ(bar.picture->height, 13);
        EXPECT_EQ(bar.alpha, 255);
        EXPECT_EQ(bar.picture->alpha, nullptr);
        // The buffer is read as 16-bit values in one run, 172 * 13 = 2236 of them, with no gap
        // between the lines. The grey is packed by pack_rgb16 and not written as a number, so it
        // follows the format that function gives.
        const auto* pixels = reinterpret_cast<const std::uint16_t*>(bar.picture->pixels);
        const std::uint16_t grey = qvid::pack_rgb16(25, 25, 25);
        EXPECT_TRUE(std::all_of(pixels, pixels + 172 * 13, [&](std::uint16_t p) { return p == grey; }));
        const std::int32_t bounds[4] = {row.x_, row.y_, row.x_ + 172, row.y_ + 13};
        EXPECT_TRUE(std::equal(bounds, bounds + 4, bar.bounds_rect));

        // The name makes the bar's picture recognisable in the call log. It is keyed by the
        // picture's address and erased below, before the list goes, since the second pass could
        // get a new picture at the same address.
        host.names[bar.picture] = "row bar";
        row.invalidate();
        row.bar.invalidate();
        host.calls.clear();
        row.tick(0.01f);
        ASSERT_FALSE(host.calls.empty());
        EXPECT_EQ(host.calls.front(),
                  "draw row bar " + std::to_string(row.x_) + " " + std::to_string(row.y_) + " 0 whole")
            << "before the texts";
        // Moved, the bar goes with the row; a pair shows no bar.
        row.move_to(row.x_ + 5, row.y_ + 2);
        EXPECT_EQ(bar.x_, row.x_);
        EXPECT_EQ(bar.y_, row.y_);
        row.show_pair(1, 2);
        EXPECT_NE(bar.flags & qtwod::kHidden, 0u);
        host.names.erase(bar.picture);
        screen.remove(list.get());
    }
    *qmod::hardware_3d_switch() = 0;
}

// The output is captured across both lists because the message comes with the first refusal alone:
// 0 is named and -4 passes in silence. Swapping the two heights would change the expected text.
TEST_F(LabListTest, AHeightOfZeroOrBelowKeepsTwelve) {
    testing::internal::CaptureStdout();
    for (const std::int32_t height : {0, -4}) {
        auto list = bound(height);
        EXPECT_EQ(list->row_height, 12);
        EXPECT_EQ(list->rows.size(), 8u);
        screen.remove(list.get());
    }
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "kv3: a lab list's HEIGHT 0 is refused; its rows are 12 high\n") << "said once";
}

TEST_F(LabListTest, SelectAndScrollStayWithinTheItems) {
    auto list = bound(12);
    for (int i = 0; i < 6; ++i) list->add_text("x", i);
    list->select(6);
    list->select(-1);
    EXPECT_TRUE(screen.commands.empty());
    EXPECT_EQ(list->selected_item, -1);
    // Item 5 lies below the four shown rows and can still be selected. select sends the selection
    // alone; the second command, "9 1 0", comes with a click.
    list->select(5);
    EXPECT_EQ(screen.commands, std::vector<std::string>{"9 10 5"});
    list->scroll(-1);
    EXPECT_EQ(list->first_shown, 0);
    // Scrolling stops at the item count and not at the last full page: six of the ten steps count,
    // and with first_shown and end_shown both at 6 the shown range is empty.
    for (int i = 0; i < 10; ++i) list->scroll(1);
    EXPECT_EQ(list->first_shown, 6) << "past the end the list shows nothing";
    EXPECT_EQ(list->end_shown, 6);
    screen.remove(list.get());
}

// A facade whose lab items are a few invented rows.
class ItemEngine : public QuietEngine {
public:
    using QuietEngine::QuietEngine;
    struct Item {
        std::int32_t kind;
        std::string name;
        std::int32_t count;
    };
    std::int32_t lab_item_kind(std::uint32_t id) override { return find(id).kind; }
    // The pointer leads into answered and holds only until the next call, so a caller has to copy
    // the name before asking for another.
    const char* lab_item_name(std::uint32_t id) override {
        answered = find(id).name;
        return answered.c_str();
    }
    std::int32_t lab_item_count(std::uint32_t id) override { return find(id).count; }

    std::map<std::uint32_t, Item> items;

private:
    const Item& find(std::uint32_t id) const {
        static const Item none{0, "", 0};
        const auto it = items.find(id);
        return it != items.end() ? it->second : none;
    }
    std::string answered;
};

TEST(LabListItems, ConfigItemsAreNamedByTheFacade) {
    FakeClock clock;
    ItemEngine engine(record_with(clock));
    engine.items = {{0x100001, {1, "LASER", 3}},
                    {0x100002, {2, "AUTOCANNON", 40}},
                    {0x100003, {3, std::string(300, 'n'), 1}},
                    {0x100004, {2, "%1!d!", 5}}};
    qloc::TextTable table;
    table.texts[3929] = "%1 AMMO";
    qloc::install_table(&table);
    korv3::LabItemList list(&engine, 9);
    // A value of -1 asks for the facade's count, while 7 and 0 are kept as given: 0x100003 has a
    // count of 1 and still shows 0. Its name of 300 letters is cut to 255.
    const struct {
        std::uint32_t id;
        std::int32_t value;
        std::string text;
        std::int32_t shown_value;
    } rows[] = {
        {0x100001, -1, "LASER", 3},
        {0x100001, 7, "LASER", 7},
        {0x100002, -1, "AUTOCANNON AMMO", 40},
        {0x100003, 0, std::string(255, 'n'), 0},
        // A name that looks like a placeholder is not formatted again.
        {0x100004, -1, "%1!d! AMMO", 5},
        {0x999999, -1, "", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        const std::int32_t n = list.add_config_item(r.id, r.value);
        ASSERT_EQ(n, list.item_count() - 1);
        const korv3::LabItem& item = list.items[static_cast<std::size_t>(n)];
        EXPECT_EQ(item.text, r.text);
        EXPECT_TRUE(item.has_text);
        EXPECT_EQ(item.id, r.id);
        EXPECT_EQ(item.value, r.shown_value);
        EXPECT_EQ(item.font, 0);
    }
    table.texts.clear();
    list.add_config_item(0x100002, -1);
    EXPECT_EQ(list.items.back().text, "") << "ammunition without its text has an empty name";
    qloc::install_table(nullptr);
}

}  // namespace

namespace {

TEST_F(LabListTest, ARefillListsTheConfigurationsItemsTheFilterAcceptsWithTheirCounts) {
    korv3::MechConfig config(3, "Hunter");
    config.add_ammo(0, 5);
    // add_copy puts a copy into the configuration and returns it, so laser and not weapon is what
    // the row's id has to lead to. The value 2 expected further down is the count passed with it.
    auto weapon = korv3::make_item(1);
    weapon->set_type(2);
    weapon->variant = 1;
    korv3::ConfigItem* laser = config.add_copy(weapon.get(), 2);
    ASSERT_NE(laser, nullptr);
    engine.lab_items = [this](std::uint32_t id) { return engine.object_for_handle<korv3::ConfigItem>(id); };
    engine.lab_item_texts = [](const korv3::ConfigItem& i, bool) {
        return "kind " + std::to_string(i.kind());
    };

    auto list = bound(12);
    list->add_text("left over", 1);
    list->config_id = engine.handle_for(&config);
    list->refill();
    ASSERT_EQ(list->item_count(), static_cast<std::int32_t>(config.items.size())) << "the old items go";
    for (std::int32_t i = 0; i < list->item_count(); ++i) {
        const korv3::LabItem& item = list->items[static_cast<std::size_t>(i)];
        const korv3::ConfigItem* shown = engine.object_for_handle<korv3::ConfigItem>(item.id);
        EXPECT_EQ(shown, config.items[static_cast<std::size_t>(i)].get()) << "in the configuration's order";
        EXPECT_EQ(item.value, shown->count) << "the count when no value is given";
    }

    // The filter gets an id and not the item, so it asks the facade for the kind. The ammunition
    // added above is dropped and the weapon, kind 1, is the one row left.
    list->item_filter = [](korv3::GameEngine& e, std::uint32_t id) { return e.lab_item_kind(id) == 1; };
    list->refill();
    ASSERT_EQ(list->item_count(), 1);
    EXPECT_EQ(engine.object_for_handle<korv3::ConfigItem>(list->items[0].id), laser);
    EXPECT_EQ(list->items[0].text, "kind 1");
    EXPECT_EQ(list->items[0].value, 2);

    list->config_id = 0x7777;  // names no configuration
    list->refill();
    EXPECT_EQ(list->item_count(), 0);
}

TEST_F(LabListTest, TheSelectAndRolloverSoundsKeepTheirPlayingIds) {
    auto list = bound(12);
    list->rollover_sound_id = 4;
    list->select_sound_id = 7;
    host.calls.clear();
    // The first argument picks the sound, 1 for select and 0 for rollover. Each has its own field
    // for the playing id, so starting one does not lose the id needed to stop the other.
    list->play_sound(1, 1.0f);
    list->play_sound(0, 0.5f);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"play 7", "play 4"}));
    EXPECT_EQ(list->select_sound_playing, 107u);
    EXPECT_EQ(list->rollover_sound_playing, 104u);
}

}  // namespace
