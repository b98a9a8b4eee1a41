// The store list: the items of a store the engine registered, by category
// under their headings, the second tech base kept out by the tech mask, the
// selected item kept across a refill, headings never hovered and shown in the
// static font, and the total under the list.

#include "korv3/app/store_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "draxel/qtwod/tests/text_host.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/store.h"

namespace {

using korv3::app_test::FakeClock;
using korv3::app_test::QuietEngine;
using korv3::app_test::record_with;

// Builds a store and a text table by hand and puts lists over them on a screen. Each test adds its
// items first, makes a list at a position, and takes it off the screen again before the list is
// freed.
class StoreListTest : public ::testing::Test {
protected:
    StoreListTest() : engine(record_with(clock)), screen(&engine, 0) {
        qtwod::set_current_host(&host);
        // 660 to 663 are the headings of categories 0 to 3. In 665 the %1 is replaced by the
        // weight, as in "TOTAL 0.00 TONS".
        table.texts = {{660, "CHASSIS"},
                       {661, "WEAPONS"},
                       {662, "AMMUNITION"},
                       {663, "EQUIPMENT"},
                       {665, "TOTAL %1 TONS"}};
        qloc::install_table(&table);
    }
    ~StoreListTest() override {
        qloc::install_table(nullptr);
        qtwod::set_current_host(nullptr);
    }
    // The store owns the item. The returned pointer stays good when items are added or moved,
    // because the vector holds owning pointers and not the items themselves.
    korv3::ConfigItem* add_item(std::int32_t kind, std::int32_t type, std::int32_t count,
                                std::int32_t variant) {
        auto made = korv3::make_item(kind);
        made->set_type(type);
        made->count = count;
        made->variant = variant;
        store.items.push_back(std::move(made));
        return store.items.back().get();
    }
    // The list is filled on return, so items added later need a refill to show. The caller owns it
    // and the screen has only a plain pointer, hence the screen.remove at the end of each test.
    std::unique_ptr<korv3::StoreList> list_at(std::int32_t pos) {
        // The list knows its store by the number the engine gives out, not by pointer.
        auto list = std::make_unique<korv3::StoreList>(&engine, engine.item_id_of(&store), pos);
        screen.add(list.get());
        list->move_to(100, 100);
        list->after_bind();
        return list;
    }
    // The entries as "text=value" with items' values shown as their place in the store.
    std::vector<std::string> shape(const korv3::StoreList& list) {
        std::vector<std::string> out;
        for (const auto& e : list.entries) {
            // A value of 0 marks a heading; an item's entry carries the item's number instead.
            if (e.value == 0) {
                out.push_back(e.text);
                continue;
            }
            korv3::ConfigItem* item = korv3::store_item_by_id(static_cast<std::uint32_t>(e.value));
            // Stays "?" when the number leads to no item of this store, so a wrong entry shows up
            // in the comparison.
            std::string where = "?";
            for (std::size_t i = 0; i < store.items.size(); ++i) {
                if (store.items[i].get() == item) where = std::to_string(i);
            }
            out.push_back("item " + where);
        }
        return out;
    }

    FakeClock clock;
    qtwod_test::TextHost host;
    qloc::TextTable table;
    QuietEngine engine;
    korv3::MenuScreen screen;
    korv3::Store store;
};

TEST_F(StoreListTest, PositionFiveListsTheFourCategoriesInOrderUnderTheirHeadings) {
    add_item(3, 1, 1, 1);   // equipment
    add_item(1, 2, 1, 1);   // weapon, first tech base
    add_item(0, 4, 2, 0);   // chassis
    add_item(2, 0, 5, 1);   // ammunition
    add_item(1, 3, 1, 2);   // weapon, second tech base
    add_item(4, 10, 1, 0);  // engine: category 4 is never listed
    // Inside a category the items keep the store's order: weapons 1 and 4. The second base's
    // weapon is listed too, so a list starts with a mask that admits both. A count of 5 still
    // makes one row.
    auto list = list_at(5);
    EXPECT_EQ(shape(*list), (std::vector<std::string>{"CHASSIS", "item 2", "WEAPONS", "item 1", "item 4",
                                                      "AMMUNITION", "item 3", "EQUIPMENT", "item 0"}));
    for (std::int32_t i = 0; i < list->count(); ++i) {
        const bool heading = list->entries[static_cast<std::size_t>(i)].value == 0;
        EXPECT_EQ(list->can_hover(i), !heading) << i;
        EXPECT_EQ(list->can_select(i), !heading) << i;
    }
    // One below the first entry and one past the last are refused, not read.
    EXPECT_FALSE(list->can_hover(-1));
    EXPECT_FALSE(list->can_hover(list->count()));
    screen.remove(list.get());
}

TEST_F(StoreListTest, OnePositionAndTheTechMaskAndNoHeadings) {
    add_item(1, 2, 1, 1);
    add_item(1, 3, 1, 2);
    add_item(3, 1, 1, 3);
    add_item(0, 4, 1, 0);
    const struct {
        const char* what;
        std::int32_t pos;
        // The results follow a bit test against the item's variant: mask 1 admits variant 1 and
        // drops variant 2, while mask 2 admits variant 3, which has both bits. The chassis with
        // variant 0 is listed even under mask 0.
        std::int32_t tech_mask;
        std::uint8_t headings;
        std::vector<std::string> want;
    } cases[] = {
        {"weapons", 1, 3, 1, {"WEAPONS", "item 0", "item 1"}},
        {"weapons of the first base", 1, 1, 1, {"WEAPONS", "item 0"}},
        {"equipment of either base", 3, 2, 1, {"EQUIPMENT", "item 2"}},
        {"chassis ignore the mask", 0, 0, 0, {"item 3"}},
        {"a position past the categories lists nothing", 7, 3, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh list for each case keeps one case's settings out of the next. The mask and the
        // headings switch take effect at the refill.
        auto list = list_at(c.pos);
        list->tech_mask = c.tech_mask;
        list->headings = c.headings;
        list->refill();
        EXPECT_EQ(shape(*list), c.want);
        screen.remove(list.get());
    }
}

TEST_F(StoreListTest, ARefillKeepsTheSelectedItemAndAnUnknownStoreListsNothing) {
    add_item(1, 2, 1, 1);
    korv3::ConfigItem* picked = add_item(1, 3, 1, 1);
    auto list = list_at(1);
    // Entry 0 is the heading, so the second weapon is entry 2. With another weapon put in front it
    // moves to entry 3, and the selection has to move with it.
    list->select(2);
    ASSERT_EQ(korv3::store_item_by_id(static_cast<std::uint32_t>(list->entries[2].value)), picked);
    // An item comes in front of the selected one: the selection follows the item.
    auto front = korv3::make_item(1);
    front->set_type(4);
    front->variant = 1;
    store.items.insert(store.items.begin(), std::move(front));
    list->refill();
    EXPECT_EQ(list->selection, 3);
    EXPECT_EQ(korv3::store_item_by_id(static_cast<std::uint32_t>(list->entries[3].value)), picked);

    // The engine's filter test is not carried out: a set filter admits no item.
    list->filter = 4;
    list->refill();
    // The heading stays even when no item under it is admitted.
    EXPECT_EQ(shape(*list), std::vector<std::string>{"WEAPONS"});
    list->filter = 0;

    // An unknown store leaves no entries at all, not even the heading that the filtered list kept.
    list->store = 0x7777;  // never registered
    list->refill();
    EXPECT_EQ(list->count(), 0);
    screen.remove(list.get());
}

TEST_F(StoreListTest, HeadingsTakeTheStaticFontAndTheTotalIsShownOnlyWhenAsked) {
    add_item(1, 2, 1, 1);
    auto list = list_at(1);
    list->normal_font = 3;
    list->static_font = 9;
    // The rows were built before the fonts were set, so they have to be refreshed to take them.
    list->refresh_rows();
    ASSERT_GE(list->rows.size(), 2u);
    EXPECT_EQ(list->rows[0]->font_number, 9) << "the heading";
    EXPECT_EQ(list->rows[1]->font_number, 3);

    list->show_total = 1;
    list->refill();
    EXPECT_STREQ(list->total_text->text, "TOTAL 0.00 TONS");
    // The total is shown or hidden on the tick, so the flag is checked only after one; turning it
    // off needs no refill.
    list->tick(0.01f);
    EXPECT_EQ(list->total_text->flags & qtwod::kHidden, 0u);
    list->show_total = 0;
    list->tick(0.01f);
    EXPECT_NE(list->total_text->flags & qtwod::kHidden, 0u);
    screen.remove(list.get());
}

}  // namespace
