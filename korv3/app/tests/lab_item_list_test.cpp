// The lab's item lists: rows counted from "SIZE" and "HEIGHT" (a HEIGHT of 0
// or below refused), how many fit the area, the value column, selecting and
// scrolling within the items, items added by their lab ids under the
// facade's names.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "draxel/qtwod/tests/text_host.h"
#include "korv3/app/lab_item_list.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/engine/game_engine.h"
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
        commands.push_back(std::to_string(command) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    std::vector<std::string> commands;
};

std::string lab_dialog(std::int32_t height) {
    using namespace kv3test::qrd;
    return encode(list(
        {text("LAB"),
         list({text("BUTTONS"), list({text("ITEMS"), list({text("POSITION"), list({whole(100), whole(50)}),
                                                           text("SIZE"), list({whole(180), whole(100)}),
                                                           text("HEIGHT"), whole(height)})})})}));
}

class LabListTest : public ::testing::Test {
protected:
    LabListTest() : engine(record_with(clock)), screen(&engine, 0) { qtwod::set_current_host(&host); }
    ~LabListTest() override { qtwod::set_current_host(nullptr); }
    // A list laid out from a dialog entry with the given HEIGHT.
    std::unique_ptr<korv3::LabItemList> bound(std::int32_t height) {
        entries.put("lab.qrd", lab_dialog(height));
        EXPECT_TRUE(screen.load("lab.qrd", "LAB", false));
        auto list = std::make_unique<korv3::LabItemList>(&engine, 9);
        EXPECT_TRUE(screen.BindButton(list.get(), "ITEMS"));
        return list;
    }

    FakeClock clock;
    qtwod_test::TextHost host;
    kv3test::QrdEntrySource entries;
    QuietEngine engine;
    RecordingScreen screen;
};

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
    list->select(5);
    EXPECT_EQ(screen.commands, std::vector<std::string>{"9 10 5"});
    list->scroll(-1);
    EXPECT_EQ(list->first_shown, 0);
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
