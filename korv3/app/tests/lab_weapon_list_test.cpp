// The lab's two weapon lists: the ungrouped weapons and the five groups under
// their headers filled from the configuration, a chosen weapon moved into the
// highlighted group or out of its group, headers only highlighted, and the
// rows placed 17 pixels apart on tags that name their weapons' locations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/app/lab/weapon_list.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/app/tests/panel_host.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/pilot/game.h"
#include "testing/qrd_entry_source.h"
#include "testing/qrd_writer.h"

namespace {

using korv3::app_test::FakeClock;
using korv3::app_test::QuietEngine;
using korv3::app_test::record_with;

// The lab over one configuration: groups kept on the items, each move
// recorded, and the locations named by the item's type.
class FakeLab : public korv3::LabWeaponGroups {
public:
    // The engine is kept by reference and must outlive this object, since each answer that takes
    // an item id goes through its handle table.
    explicit FakeLab(QuietEngine& e) : engine(e) {}
    // A handle of 0 stands for no configuration. show_weapon_groups leaves both lists as they are
    // on 0, so a test can take the configuration away by setting the pointer to null.
    std::uint32_t current_config() override { return config != nullptr ? engine.handle_for(config) : 0; }
    // An id that names no item answers -1, the same value as a weapon in no group. The facade
    // tested further down answers 0 for such an id.
    std::int32_t weapon_group(std::uint32_t item) override {
        const auto* i = engine.object_for_handle<korv3::ConfigItem>(item);
        return i != nullptr ? i->group : -1;
    }
    // The move is recorded before the item is looked up, so a call with an id that names no item
    // still shows up in the record. Writing the group to the item is what lets the next fill show
    // the weapon in its new place.
    void set_weapon_group(std::uint32_t item, std::int32_t group) override {
        moves.emplace_back(name_of(item), group);
        if (auto* i = engine.object_for_handle<korv3::ConfigItem>(item)) i->group = group;
    }
    // The text is built from the type, so the tag of weapon 5 must read "location 5". A tag
    // attached to the wrong row is seen at once.
    std::string location_name(std::uint32_t item) override {
        const auto* i = engine.object_for_handle<korv3::ConfigItem>(item);
        return i != nullptr ? "location " + std::to_string(i->type()) : "";
    }
    // Yields the text the rows show, such as "weapon 7", so recorded moves can be compared with
    // row names instead of ids.
    std::string name_of(std::uint32_t item) { return engine.lab_item_label(item); }

    QuietEngine& engine;
    // Not owned. The fixture points it at its own configuration, and null means there is none.
    korv3::MechConfig* config = nullptr;
    std::vector<std::pair<std::string, std::int32_t>> moves;
};

class LabWeaponListTest : public ::testing::Test {
protected:
    LabWeaponListTest()
        : engine(record_with(clock)),
          screen(&engine, 0),
          lab(engine),
          ungrouped(&engine, -1, false),
          grouped(&engine, -1, true) {
        qtwod::set_current_host(&host);
        // %1 takes the group's number counted from 1, while the header entry's value counts from
        // 0: value 2 reads "Group 3".
        table.texts[587] = "Group %1";
        qloc::install_table(&table);
        // The two hooks let the engine resolve an item id and name the item. Kind 1 reads "weapon"
        // and the rest "item", so ammunition that slipped into a list would be visible by its
        // text.
        engine.lab_items = [this](std::uint32_t id) {
            return engine.object_for_handle<korv3::ConfigItem>(id);
        };
        engine.lab_item_texts = [](const korv3::ConfigItem& i, bool) {
            return (i.kind() == 1 ? "weapon " : "item ") + std::to_string(i.type());
        };
        // Weapons of types 2, 5 and 7 (5 in group 1), and ammunition.
        for (const auto& [type, group] : {std::pair{2, -1}, std::pair{5, 1}, std::pair{7, -1}}) {
            auto weapon = korv3::make_item(1);
            weapon->set_type(type);
            weapon->variant = 1;
            korv3::ConfigItem* added = config.add_copy(weapon.get(), 1);
            // The group goes on the item add_copy returned, which stays in the configuration. The
            // weapon made above is a template that is destroyed at the end of each pass.
            added->group = group;
        }
        // Added after the three weapons, which the choice test addresses as items 0 to 2 when it
        // puts their groups back.
        config.add_ammo(0, 5);
        lab.config = &config;
        for (korv3::LabWeaponList* list : {&ungrouped, &grouped}) {
            screen.add(list);
            list->lab = &lab;
            list->size = 8;
            // The two fonts have different numbers so that the row test can tell a weapon's row
            // (3) from a header's (4).
            list->normal_font = 3;
            list->static_font = 4;
            // The host records this sound as "play 6", which the choice test looks for.
            list->select_sound_id = 6;
            list->bar_image = std::make_unique<qtwod::Image>();
            list->bar_image->use_picture(host.add_picture(list == &grouped ? "bar 2" : "bar 1", 180, 14));
            // The bar stands at the selected row's place plus this offset: a row at 100, 89 puts
            // it at 98, 88.
            list->bar_offset[0] = -2;
            list->bar_offset[1] = -1;
        }
        // The link is needed both ways. A choice in the ungrouped list reads its target group from
        // the grouped list's highlight, and a move out of a group has to show up in the ungrouped
        // list.
        ungrouped.partner = &grouped;
        grouped.partner = &ungrouped;
        ungrouped.move_to(300, 50);
        grouped.move_to(100, 50);
        ungrouped.after_bind();
        grouped.after_bind();
    }
    ~LabWeaponListTest() override {
        // The screen was given the addresses of the lists, and the lists are destroyed before it
        // because they are declared after it. They are taken off here while all three still exist.
        screen.remove(&ungrouped);
        screen.remove(&grouped);
        // The installed table is a member of the fixture, so the global pointer has to be cleared
        // before that member goes.
        qloc::install_table(nullptr);
        // The host stays current until it goes, after the lists let their tags go.
    }
    static std::vector<std::string> texts(const korv3::LabWeaponList& list) {
        std::vector<std::string> out;
        for (const auto& e : list.entries) out.push_back(e.text);
        return out;
    }
    // Finds the first entry with this text. The -1 for a missing text is also the value that means
    // no selection, so a wrong name passed on to highlight would clear the highlight.
    std::int32_t index_of(const korv3::LabWeaponList& list, const std::string& text) {
        for (std::int32_t i = 0; i < list.count(); ++i) {
            if (list.entries[static_cast<std::size_t>(i)].text == text) return i;
        }
        return -1;
    }

    // The order of these members matters. Those further down hold pointers or references to
    // earlier ones, and destruction runs from the bottom up, so the lists go first and the host
    // and clock last.
    FakeClock clock;
    korv3::app_test::PanelHost host;
    QuietEngine engine;
    korv3::MenuScreen screen;
    qloc::TextTable table;
    korv3::MechConfig config{3, "Hunter"};
    FakeLab lab;
    korv3::LabWeaponList ungrouped;
    korv3::LabWeaponList grouped;
};

TEST_F(LabWeaponListTest, TheUngroupedWeaponsAndEachGroupUnderItsHeader) {
    korv3::show_weapon_groups(lab, ungrouped, grouped);
    EXPECT_EQ(texts(ungrouped), (std::vector<std::string>{"weapon 2", "weapon 7"})) << "no ammunition";
    EXPECT_EQ(texts(grouped),
              (std::vector<std::string>{"Group 1", "Group 2", "weapon 5", "Group 3", "Group 4", "Group 5"}));
    // The entry's place and its value differ: "Group 3" is entry 3 because weapon 5 sits before
    // it, yet its value is 2. The value is what a move uses as the group.
    for (std::int32_t g = 0; g < 5; ++g) {
        const std::int32_t at = index_of(grouped, "Group " + std::to_string(g + 1));
        EXPECT_EQ(grouped.entries[static_cast<std::size_t>(at)].value, g);
    }
    EXPECT_EQ(grouped.selection, 0) << "nothing was highlighted: the first group's header is";
    EXPECT_EQ(grouped.highlighted_group(), 0);

    // Filled again, the header of the highlighted group stays highlighted; a
    // highlighted weapon gives way to the first group's header.
    grouped.highlight(index_of(grouped, "Group 4"));
    korv3::show_weapon_groups(lab, ungrouped, grouped);
    // The highlight is kept by group and not by row number, so it would survive weapons being
    // added above the header.
    EXPECT_EQ(grouped.highlighted_group(), 3);
    grouped.highlight(index_of(grouped, "weapon 5"));
    // A weapon's row counts as no group, even when the weapon stands under a header. That is why
    // the next fill has no header to return to and takes the first.
    EXPECT_EQ(grouped.highlighted_group(), -1);
    korv3::show_weapon_groups(lab, ungrouped, grouped);
    EXPECT_EQ(grouped.selection, 0);

    // Without a configuration nothing changes.
    lab.config = nullptr;
    // Emptying one list by hand makes the early return visible: a fill that ran would bring its
    // weapons back, or clear the six rows of the other list.
    ungrouped.clear();
    korv3::show_weapon_groups(lab, ungrouped, grouped);
    EXPECT_EQ(ungrouped.count(), 0);
    EXPECT_EQ(grouped.count(), 6);
}

TEST_F(LabWeaponListTest, AChosenWeaponMovesAndAChosenHeaderIsOnlyHighlighted) {
    // Each case starts from the same groups and makes one choice. In the first, "Group 3" has
    // value 2, so weapon 7 is recorded with group 2, and the refilled list shows it below that
    // header with group 2 still highlighted.
    const struct {
        const char* case_name;
        bool from_grouped;
        const char* highlighted;  // the grouped list's highlight before the choice; null none
        const char* chosen;       // the row chosen; null a place past the entries
        // Names and target groups in the order of the calls. A weapon that stays ungrouped is
        // still recorded, with -1: the call is made even though no row changes place.
        std::vector<std::pair<std::string, std::int32_t>> moves;
        std::vector<std::string> grouped_after;
        // Read after the refill. In the third case the highlighted weapon gives way to the first
        // header, so 0 is expected although the move itself went to -1.
        std::int32_t group_highlighted_after;
    } cases[] = {
        {"an ungrouped weapon goes into the highlighted header's group",
         false,
         "Group 3",
         "weapon 7",
         {{"weapon 7", 2}},
         {"Group 1", "Group 2", "weapon 5", "Group 3", "weapon 7", "Group 4", "Group 5"},
         2},
        {"with nothing highlighted it goes into the first group",
         false,
         nullptr,
         "weapon 2",
         {{"weapon 2", 0}},
         {"Group 1", "weapon 2", "Group 2", "weapon 5", "Group 3", "Group 4", "Group 5"},
         0},
        {"with a weapon highlighted it stays out of every group",
         false,
         "weapon 5",
         "weapon 2",
         {{"weapon 2", -1}},
         {"Group 1", "Group 2", "weapon 5", "Group 3", "Group 4", "Group 5"},
         0},
        {"a grouped weapon leaves its group",
         true,
         "Group 2",
         "weapon 5",
         {{"weapon 5", -1}},
         {"Group 1", "Group 2", "Group 3", "Group 4", "Group 5"},
         1},
        {"a header is highlighted and nothing moves",
         true,
         "Group 1",
         "Group 4",
         {},
         {"Group 1", "Group 2", "weapon 5", "Group 3", "Group 4", "Group 5"},
         3},
        {"a place past the entries changes nothing",
         true,
         "Group 2",
         nullptr,
         {},
         {"Group 1", "Group 2", "weapon 5", "Group 3", "Group 4", "Group 5"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        // The cases share one configuration and the previous one may have moved a weapon, so the
        // starting groups are restored: type 5 in group 1, the others in none.
        for (korv3::ConfigItem* item :
             {config.items[0].get(), config.items[1].get(), config.items[2].get()}) {
            item->group = item->type() == 5 ? 1 : -1;
        }
        korv3::show_weapon_groups(lab, ungrouped, grouped);
        // Has to come after the fill, which highlights the first header when nothing is
        // highlighted. Set before it, the case without a highlight could not be reached.
        grouped.selection = -1;
        if (c.highlighted != nullptr) grouped.highlight(index_of(grouped, c.highlighted));
        // Cleared after the preparation, so that both records hold what the choice alone caused.
        lab.moves.clear();
        host.calls.clear();
        korv3::LabWeaponList& list = c.from_grouped ? grouped : ungrouped;
        // Valid rows run from 0 to count() - 1, so count() is the first place past the entries.
        list.select(c.chosen != nullptr ? index_of(list, c.chosen) : list.count());

        EXPECT_EQ(lab.moves, c.moves);
        // Searched for and not compared as a whole, because refilling the lists may make other
        // host calls as well.
        const bool sound = std::find(host.calls.begin(), host.calls.end(), "play 6") != host.calls.end();
        EXPECT_EQ(sound, !c.moves.empty()) << "the select sound goes with a move";
        EXPECT_EQ(texts(grouped), c.grouped_after);
        EXPECT_EQ(grouped.highlighted_group(), c.group_highlighted_after);
    }
}

// In the grouped list a header is a value below 5, compared as signed: 4 and -1 are headers and 5
// is not. Item ids such as 0x2000 lie above that range. The ungrouped list has no headers, not
// even for 0, and a place past the entries answers false.
TEST_F(LabWeaponListTest, OnlyTheGroupedListsLowValuesAreHeaders) {
    ungrouped.add("zero", 0);
    ungrouped.add("item", 0x2000);
    grouped.add("four", 4);
    grouped.add("five", 5);
    grouped.add("minus", -1);
    const struct {
        const korv3::LabWeaponList* list;
        std::int32_t index;
        bool header;
    } cases[] = {{&ungrouped, 0, false}, {&ungrouped, 1, false}, {&grouped, 0, true},
                 {&grouped, 1, false},   {&grouped, 2, true},    {&grouped, 3, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.list->is_header(c.index), c.header)
            << (c.list->grouped ? "grouped " : "ungrouped ") << c.index;
    }
    // A header's text is the group's game text cut to 63 characters.
    table.texts[587] = std::string(70, 'g') + " %1";
    grouped.add_group(2);
    EXPECT_EQ(grouped.entries.back().text, std::string(63, 'g'));
    EXPECT_EQ(grouped.entries.back().value, 2);
}

TEST_F(LabWeaponListTest, RowsStandSeventeenApartWeaponsOnTheirLocationTags) {
    korv3::show_weapon_groups(lab, ungrouped, grouped);
    // The highlighted entry is shown by selected_row instead of its ordinary row, so this fill
    // exercises both kinds of row.
    grouped.highlight(index_of(grouped, "weapon 5"));
    // Header 1 at the top, header 2 five lower than the step, the weapon
    // (now the selected row under the bar) a step below it, and so on.
    const struct {
        const char* text;
        // A weapon adds 17 to the row above and a header 17 + 5: 50 + 22 = 72, 72 + 17 = 89, 89 +
        // 22 = 111, then 133 and 155.
        std::int32_t y;
        bool header;
    } rows[] = {{"Group 1", 50, true},  {"Group 2", 72, true},  {"weapon 5", 89, false},
                {"Group 3", 111, true}, {"Group 4", 133, true}, {"Group 5", 155, true}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].text);
        const bool selected = grouped.selection == static_cast<std::int32_t>(i);
        // For entry 2 this is selected_row, and for the others the row with the entry's own
        // number. Reading rows[2] here would test a row that is not the one showing the weapon.
        const korv3::FileRow& row = selected ? *grouped.selected_row : *grouped.rows[i];
        ASSERT_EQ(row.flags & qtwod::kHidden, 0u);
        EXPECT_STREQ(row.text, rows[i].text);
        EXPECT_EQ(row.x_, 100);
        EXPECT_EQ(row.y_, rows[i].y);
        EXPECT_EQ(row.font_number, rows[i].header ? 4 : 3);
        // The cast gives null both when nothing is attached and when the attached object is no
        // location tag. A header passes with either null or a hidden tag left from an earlier
        // fill.
        const auto* tag = dynamic_cast<const korv3::LabLocationTag*>(row.attached);
        if (rows[i].header) {
            EXPECT_TRUE(tag == nullptr || (tag->flags & qtwod::kHidden) != 0) << "a header has no tag";
            continue;
        }
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->flags & qtwod::kHidden, 0u);
        EXPECT_EQ(tag->x_, 97) << "3 pixels left of its row";
        EXPECT_EQ(tag->y_, rows[i].y);
        ASSERT_NE(tag->picture, nullptr);
        EXPECT_EQ(tag->picture->width, 172);
        EXPECT_EQ(tag->picture->height, 12);
        EXPECT_EQ(tag->alpha, 255);
        EXPECT_EQ(reinterpret_cast<const std::uint16_t*>(tag->picture->pixels)[0],
                  qvid::pack_rgb16(25, 25, 25));
        EXPECT_STREQ(tag->label.text, "location 5");
        EXPECT_EQ(tag->label.align, 2);
        // The label is placed 5 pixels inside the tag's right edge, at 264.
        EXPECT_EQ(tag->label.x_, 97 + 172 - 5);
        EXPECT_EQ(tag->label.font_number, 3);
        if (selected) {
            EXPECT_EQ(grouped.bar_image->x_, 98) << "the bar follows the selected row";
            EXPECT_EQ(grouped.bar_image->y_, 88);
        }
    }
    // A row drawn with its tag draws the tag first.
    korv3::FileRow& weapon = *grouped.selected_row;
    auto* tag = static_cast<korv3::LabLocationTag*>(weapon.attached);
    // The host writes this name in its drawing records. The key is the picture's pointer, so the
    // entry is erased again below while that picture still exists.
    host.names[tag->picture] = "tag";
    // Row and tag are both marked for drawing, then the row alone is ticked. The first recorded
    // call must be the tag's, or the tag would cover the row's text.
    weapon.invalidate();
    tag->invalidate();
    host.calls.clear();
    weapon.tick(0.01f);
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.front(), "draw tag 97 89 0 whole");
    host.names.erase(tag->picture);

    // The ungrouped list has no headers: every row a step below the last, on its tag.
    ASSERT_EQ(ungrouped.count(), 2);
    EXPECT_EQ(ungrouped.rows[0]->y_, 50);
    EXPECT_EQ(ungrouped.rows[1]->y_, 67);
    const auto* second = dynamic_cast<const korv3::LabLocationTag*>(ungrouped.rows[1]->attached);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->label.text, "location 7");

    // The weapon out of its group: the row that carried its tag now shows a
    // header, and the tag is hidden with it.
    grouped.highlight(-1);
    // With the highlight cleared, weapon 5 is shown by its ordinary row 2 again, so its tag can be
    // fetched there and followed through the refill.
    const auto* third_tag = dynamic_cast<const korv3::LabLocationTag*>(grouped.rows[2]->attached);
    ASSERT_NE(third_tag, nullptr);
    grouped.select(index_of(grouped, "weapon 5"));
    EXPECT_STREQ(grouped.rows[2]->text, "Group 3");
    // Header 2 stands at 72 and header 3 now follows it directly, so the row moves from the
    // weapon's 89 to 94.
    EXPECT_EQ(grouped.rows[2]->y_, 72 + 17 + 5);
    EXPECT_NE(third_tag->flags & qtwod::kHidden, 0u);
    EXPECT_EQ(ungrouped.count(), 3);
}

// The facade answers the weapon lists for the current mech record: its
// configuration, each weapon's group word and the name of the body location
// its mount sits in on the record's chassis.
TEST_F(LabWeaponListTest, TheFacadeAnswersTheGroupsOfTheCurrentMechsWeapons) {
    // Chassis 3's mount 0 sits in the left arm (1 to 8: texts 404, 407, 408,
    // 409, 410, 403, 406, 405), mount 1 in the left torso.
    korv3::set_mount_location_lookup([](std::int32_t chassis, std::int32_t mount) -> std::int32_t {
        if (chassis != 3) return -1;
        // Weapon 7 has mount -1 and ends at the last branch, which the facade reports as "none".
        return mount == 0 ? 2 : (mount == 1 ? 7 : -1);
    });
    table.texts[407] = "Left Arm";
    table.texts[406] = "Left Torso";
    korv3::MechSlot mech(3);
    mech.config = std::make_unique<korv3::MechConfig>(3, "Hunter");
    // The pointers refer to items the mech's configuration owns, so they hold as long as that
    // configuration does.
    std::map<std::int32_t, korv3::ConfigItem*> guns;
    for (const auto& [type, group, mount] :
         {std::tuple{2, -1, 0}, std::tuple{5, 1, 1}, std::tuple{7, -1, -1}}) {
        auto weapon = korv3::make_item(1);
        weapon->set_type(type);
        weapon->variant = 1;
        korv3::ConfigItem* added = mech.config->add_copy(weapon.get(), 1);
        added->group = group;
        added->location_index = mount;
        guns[type] = added;
    }
    const auto id = [this](korv3::ConfigItem* item) { return engine.item_id_of(item); };
    std::uint32_t current = 0;
    // The facade asks the function for the current record again on each use, so assigning current
    // is enough to switch mechs.
    korv3::FacadeWeaponGroups groups(engine, [&current] { return current; });
    EXPECT_EQ(groups.current_config(), 0u) << "no current mech";
    current = engine.handle_for(&mech);
    EXPECT_EQ(groups.current_config(), engine.handle_for(mech.config.get()));

    const struct {
        const char* name;
        std::uint32_t item;
        std::int32_t group;
        std::string location;
    } cases[] = {
        {"an ungrouped weapon on mount 0", id(guns[2]), -1, "Left Arm"},
        {"a weapon of group 1 on mount 1", id(guns[5]), 1, "Left Torso"},
        {"a weapon not placed", id(guns[7]), -1, "none"},
        {"an id that names no item", 0x100777, 0, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(groups.weapon_group(c.item), c.group);
        EXPECT_EQ(groups.location_name(c.item), c.location);
    }

    // The lists through the facade: the weapon chosen in the ungrouped list
    // goes into the first group, its group word set on the mech's item.
    ungrouped.lab = &groups;
    grouped.lab = &groups;
    korv3::show_weapon_groups(groups, ungrouped, grouped);
    EXPECT_EQ(texts(ungrouped), (std::vector<std::string>{"weapon 2", "weapon 7"}));
    EXPECT_EQ(texts(grouped),
              (std::vector<std::string>{"Group 1", "Group 2", "weapon 5", "Group 3", "Group 4", "Group 5"}));
    const auto* tag = dynamic_cast<const korv3::LabLocationTag*>(ungrouped.rows[0]->attached);
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(tag->label.text, "Left Arm");
    // The fill above left the first header highlighted because nothing was before, and its value 0
    // becomes the weapon's group.
    ungrouped.select(index_of(ungrouped, "weapon 7"));
    EXPECT_EQ(guns[7]->group, 0);
    EXPECT_EQ(texts(ungrouped), (std::vector<std::string>{"weapon 2"}));
    groups.set_weapon_group(0x100777, 3);  // nothing to set

    // Another chassis places nothing; a mech without a configuration has none.
    korv3::MechSlot bare(4);
    current = engine.handle_for(&bare);
    EXPECT_EQ(groups.current_config(), 0u);
    // Weapon 2 still carries mount 0, but the chassis comes from the current record. On chassis 4
    // the lookup answers -1, so the left arm is not found.
    EXPECT_EQ(groups.location_name(id(guns[2])), "none");
}

TEST(LabWeaponListLayout, TheStaticFontIsReadWithTheFileListsKeys) {
    FakeClock clock;
    korv3::app_test::PanelHost host;
    // The layout names its fonts, and the host turns the names into these numbers. They differ, so
    // swapped keys would fail the test.
    host.fonts["lab_small"] = 3;
    host.fonts["lab_static"] = 4;
    kv3test::QrdEntrySource entries;
    QuietEngine engine(record_with(clock));
    korv3::MenuScreen screen(&engine, 0);
    using namespace kv3test::qrd;
    entries.put(
        "lab.qrd",
        encode(list({text("LAB"),
                     list({text("BUTTONS"),
                           list({text("WEAPONS_GROUPED"),
                                 list({text("POSITION"), list({whole(100), whole(50)}), text("NORMAL_FONT"),
                                       text("lab_small"), text("STATIC_FONT"), text("lab_static")})})})})));
    // The layout has to be loaded first, because BindButton takes the widget's settings from the
    // loaded screen's entry of that name.
    ASSERT_TRUE(screen.load("lab.qrd", "LAB", false));
    korv3::LabWeaponList list(&engine, -1, true);
    ASSERT_TRUE(screen.BindButton(&list, "WEAPONS_GROUPED"));
    EXPECT_EQ(list.normal_font, 3);
    EXPECT_EQ(list.static_font, 4);
    // The list was declared after the screen and is destroyed before it, so the screen must let go
    // of it here.
    screen.remove(&list);
}

}  // namespace
