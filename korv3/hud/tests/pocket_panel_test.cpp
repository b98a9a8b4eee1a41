// The squad command menu's rows: which rows a panel holds, which orders they
// enable, and the row toggles, with invented lancemates and game texts.
#include "korv3/hud/pocket_panel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "korv3/ai/ai_target.h"
#include "korv3/engine/call_tables.h"
#include "korv3/engine/pocket_state.h"
#include "korv3/hud/tests/hud_test_hosts.h"
#include "korv3/mech/mech_controls.h"

namespace {

class TextHost : public hud_test::Host {
public:
    const char* text_by_id(std::int32_t id) override {
        const auto it = texts.find(id);
        return it != texts.end() ? it->second.c_str() : nullptr;
    }
    std::map<std::int32_t, std::string> texts = {
        {2195, "Attack my target"}, {2196, "Defend my target"}, {2142, "Follow me"},  {2143, "Hold position"},
        {2197, "Repair"},           {2204, "Squad menu"},       {2205, "(no target)"}};
};

// Bound keys by command; the key's name is "K<command>".
std::map<std::int32_t, std::int32_t> g_keys;

class PocketRows : public ::testing::Test {
protected:
    void SetUp() override {
        g_keys = {{84, 84}, {85, 85}, {82, 82}, {86, 86}, {79, 79}};  // 81 (hold position) unbound
        auto& order = korv3::pocket_order_callbacks();
        order = korv3::PocketOrderCallbacks{};
        order.command_key = [](std::int32_t command) {
            const auto it = g_keys.find(command);
            return it != g_keys.end() ? it->second : 0;
        };
        order.key_name = [](std::int32_t key, char* out, std::int32_t length) {
            std::snprintf(out, static_cast<std::size_t>(length), "K%d", key);
            return out;
        };
        korv3::pocket_read_order_keys();
        mates = {
            {mate_record(0), kSeen, 1, 1, "Ace"},
            {mate_record(1), kSeen, 1, 1, "Bee"},
            {mate_record(2), kSeen, 1, 1, ""},  // no name: counted, no row
        };
        korv3::PocketMenuCalls& calls = korv3::pocket_menu_calls();
        calls = korv3::PocketMenuCalls{};
        calls.mates = [this] { return mates; };
        calls.player_side = [] { return 1u; };
        calls.player_friends = [] { return 0x3u; };
        calls.target_of = [](std::uint32_t picked) { return picked; };
        calls.team_mask = [](std::uint32_t handle) { return handle == 100 ? 0x8u : 0x2u; };
        korv3::pocket_state().command_marker = 77;
    }
    void TearDown() override {
        korv3::pocket_menu_calls() = korv3::PocketMenuCalls{};
        korv3::pocket_order_callbacks() = korv3::PocketOrderCallbacks{};
        korv3::pocket_order_entries().clear();
        korv3::pocket_state() = korv3::PocketState{};
    }
    korv3::VehicleRecord* mate_record(int i) { return reinterpret_cast<korv3::VehicleRecord*>(&records[i]); }
    std::vector<std::string> row_texts(const korv3::PocketPanel& panel) {
        std::vector<std::string> out;
        for (const auto& row : panel.rows) out.emplace_back(row != nullptr ? row->text : "(empty)");
        return out;
    }
    // The enabled bit of each order row, in row order.
    std::vector<int> enabled(korv3::PocketPanel& panel) {
        panel.refresh_orders();
        std::vector<int> out;
        for (const auto& row : panel.rows)
            if (auto* o = dynamic_cast<korv3::PocketOrderItem*>(row.get()); o != nullptr)
                out.push_back((o->state & korv3::kPocketEnabled) != 0 ? 1 : 0);
        return out;
    }

    static constexpr std::uint8_t kSeen = korv3::ai::kSquadFlag | korv3::ai::kSeenByPlayerFlag;
    TextHost host;
    int records[3] = {};
    std::vector<korv3::PocketMate> mates;
};

TEST_F(PocketRows, RowsHeaderMatesAndBoundOrders) {
    korv3::PocketPanel panel(nullptr, 500, 95, 12);
    EXPECT_STREQ(panel.header.text, "   target");
    EXPECT_EQ(panel.header.state, 7);
    EXPECT_EQ(panel.mate_count, 3);
    EXPECT_EQ(panel.mate_rows, 3);
    // Hold position's command has no key; order 2 never has a row.
    EXPECT_EQ(row_texts(panel),
              (std::vector<std::string>{"  1 Ace", "  2 Bee", "(empty)", "K84 Attack my target",
                                        "K85 Defend my target", "K82 Follow me", "K86 Repair"}));
    EXPECT_EQ(korv3::pocket_order_entries().size(), 5u);
    EXPECT_EQ(panel.rect.bottom, 95 + 12 * (5 + 3));  // the rowless entry still counts
    EXPECT_EQ(panel.rows[3]->y(), 95 + 3 * 12);       // after the header and two named mates
}

TEST_F(PocketRows, WithoutLancematesThreeRowsAreCountedAndTheOrdersFollowTheHeader) {
    mates.clear();
    korv3::PocketPanel panel(nullptr, 500, 95, 12);
    EXPECT_EQ(panel.mate_count, 0);
    EXPECT_EQ(panel.mate_rows, 3);
    EXPECT_EQ(panel.rows.size(), 3u + 4u);
    EXPECT_EQ(panel.rows[3]->y(), 95 + 12);
    EXPECT_EQ(panel.rect.bottom, 95 + 12 * (5 + 3));
    std::pair<bool, korv3::VehicleRecord*> out[32];
    EXPECT_EQ(panel.selected_mates(out, 32), 0);
}

// Which mates get rows: squad and seen by the player, a lancemate, a friend of the player, named.
TEST_F(PocketRows, MateRowsNeedTheFlagsTheByteTheFriendAndAName) {
    mates = {
        {mate_record(0), korv3::ai::kSquadFlag, 1, 1, "not seen"},
        {mate_record(1), kSeen, 0, 1, "not a lancemate"},
        {mate_record(2), kSeen, 1, 4, "no friend"},
        {mate_record(0), kSeen, 1, 1, "Ace"},
        {mate_record(1), kSeen, 1, 1, "Bee"},
        {mate_record(2), kSeen, 1, 1, "Cee"},
        {mate_record(0), kSeen, 1, 1, "Dee"},
    };
    korv3::PocketPanel panel(nullptr, 0, 0, 10);
    EXPECT_EQ(panel.mate_count, 6);  // squad members with their byte set
    EXPECT_EQ(panel.mate_rows, 6);
    const std::vector<std::string> texts = row_texts(panel);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 6),
              (std::vector<std::string>{"  1 Ace", "  2 Bee", "  3 Cee", "  4 Dee", "(empty)", "(empty)"}));
}

// Attack (kind 1) and defend (kind 2) by the friends mask; follow (0) needs a
// selection; repair (4) one selection and a ready repair.
TEST_F(PocketRows, OrdersEnabledByTheTable) {
    struct Case {
        const char* name;
        std::vector<int> toggles;  // rows toggled, from 1
        std::uint32_t picked;
        bool repair_ready;
        std::vector<int> enabled;  // attack, defend, follow, repair
    };
    const Case cases[] = {
        {"nothing selected", {}, 100, true, {0, 0, 0, 0}},
        {"a hostile target", {1}, 100, true, {1, 0, 1, 1}},
        {"a friendly target", {1}, 200, false, {0, 1, 1, 0}},
        {"the marker", {1}, 77, false, {1, 1, 1, 0}},
        {"no target", {1}, 0, true, {0, 0, 1, 1}},
        {"two selected", {1, 2}, 100, true, {1, 0, 1, 0}},
        {"selected then released", {1, 1}, 100, true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        korv3::pocket_menu_calls().repair_ready = [ready = c.repair_ready](std::int32_t kind,
                                                                           std::int32_t less) {
            return ready && kind == 4 && less == 3;
        };
        korv3::PocketPanel panel(nullptr, 500, 95, 12);
        panel.picked = c.picked;
        for (int row : c.toggles) EXPECT_EQ(panel.toggle_row(row), 1) << c.name;
        EXPECT_EQ(enabled(panel), c.enabled) << c.name;
    }
    // With the repair entry empty repair stays disabled.
    korv3::pocket_menu_calls().repair_ready = nullptr;
    korv3::PocketPanel panel(nullptr, 500, 95, 12);
    panel.toggle_row(1);
    EXPECT_EQ(enabled(panel)[3], 0);
}

TEST_F(PocketRows, ToggleRowOutsideTheRowsOrOnAnEmptyPlaceGivesZero) {
    korv3::PocketPanel panel(nullptr, 500, 95, 12);
    const auto n = static_cast<std::int32_t>(panel.rows.size());
    EXPECT_EQ(panel.toggle_row(0), 0);
    EXPECT_EQ(panel.toggle_row(n + 1), 0);
    EXPECT_EQ(panel.toggle_row(3), 0);  // the empty place
    EXPECT_EQ(panel.selected, 0);
    EXPECT_EQ(panel.toggle_row(2), 1);
    EXPECT_EQ(panel.selected, 1);
    EXPECT_EQ(panel.order_state, 2);
    // A click on a disabled order only sets the order state.
    panel.picked = 0;
    panel.refresh_orders();
    EXPECT_EQ(panel.toggle_row(4), 1);  // attack, with no target
    EXPECT_EQ(panel.order_state, 2);
    EXPECT_EQ(panel.chosen_order, 2);
    EXPECT_EQ(panel.toggle_row(6), 1);  // follow me: enabled
    EXPECT_EQ(panel.order_state, 1);
    EXPECT_EQ(panel.chosen_order, 0);
}

TEST_F(PocketRows, SelectedMatesReportsTheMateRowsOnly) {
    korv3::PocketPanel panel(nullptr, 500, 95, 12);
    panel.toggle_row(2);
    std::pair<bool, korv3::VehicleRecord*> out[32];
    ASSERT_EQ(panel.selected_mates(out, 32), 3);
    EXPECT_EQ(out[0], (std::pair<bool, korv3::VehicleRecord*>{false, mate_record(0)}));
    EXPECT_EQ(out[1], (std::pair<bool, korv3::VehicleRecord*>{true, mate_record(1)}));
    EXPECT_EQ(out[2], (std::pair<bool, korv3::VehicleRecord*>{false, nullptr}));
    EXPECT_EQ(panel.selected_mates(out, 1), 1);
    EXPECT_EQ(panel.selected_mates(out, 0), 0);
}

TEST_F(PocketRows, TheHeaderNamesTheTargetOrSaysThereIsNone) {
    korv3::pocket_menu_calls().entity_name = [](std::uint32_t h) -> const char* {
        return h == 5 ? "Raven" : nullptr;
    };
    korv3::PocketPanel panel(nullptr, 500, 95, 12);
    panel.set_target(5);
    EXPECT_STREQ(panel.header.text, "   Raven");
    panel.set_target(6);
    EXPECT_STREQ(panel.header.text, "   (no target)");
    panel.set_target(0);
    EXPECT_STREQ(panel.header.text, "   (no target)");
}

// The pointer's click presses and releases a row; each row draws in its state's colour.
TEST_F(PocketRows, ClicksToggleRowsAndRowsDrawInTheirStatesColour) {
    korv3::PocketPanel panel(nullptr, 500, 95, 12);
    korv3::PocketItem& ace = *panel.rows[0];
    korv3::PocketItem& attack = *panel.rows[3];
    ace.click();
    EXPECT_EQ(panel.selected, 1);
    EXPECT_EQ(ace.state, korv3::kPocketEnabled | korv3::kPocketSelected);
    ace.enter();
    EXPECT_EQ(ace.state, 7);
    panel.picked = 0;  // no target: attack stays disabled
    panel.refresh_orders();
    // The open menu's panel is drawn by the facade's 2D step.
    korv3::PocketControls menu;
    menu.panel = &panel;
    korv3::pocket_state().open = &menu;
    korv3::pocket_hud_step(1.0f / 30.0f);
    EXPECT_EQ(ace.top_colour, 0x0000FFu);     // enabled, selected, pointer over: (255, 0, 0)
    EXPECT_EQ(attack.top_colour, 0xBEBEBEu);  // disabled: (190, 190, 190)
    ace.leave();
    ace.click();
    EXPECT_EQ(panel.selected, 0);
    korv3::pocket_hud_step(1.0f / 30.0f);
    EXPECT_EQ(ace.top_colour, 0x00FF00u);  // enabled: (0, 255, 0)
    menu.panel = nullptr;
    korv3::pocket_state().open = nullptr;
    const std::uint32_t table[8] = {0xBEBEBE, 0xBEBEBE, 0xBEBEBE, 0xBEBEBE, 0x00FF00, 0x008080, 0x00FFFF, 0x0000FF};
    for (std::uint8_t state = 0; state < 8; ++state) EXPECT_EQ(korv3::pocket_row_colour(state), table[state]);
}

std::vector<std::string> g_marker;

TEST_F(PocketRows, MissionStartMakesAndHidesTheMarkerAndReadsTheKeys) {
    korv3::pocket_order_entries().clear();
    g_marker.clear();
    auto& order = korv3::pocket_order_callbacks();
    order.make_marker = [] { return 0x55u; };
    order.set_marker_active = [](std::uint32_t h, std::int32_t on) {
        g_marker.push_back(std::to_string(h) + " " + std::to_string(on));
    };
    korv3::pocket_mission_start();
    EXPECT_EQ(korv3::pocket_state().command_marker, 0x55u);
    EXPECT_EQ(g_marker, (std::vector<std::string>{"85 0"}));
    EXPECT_EQ(korv3::pocket_order_entries().size(), 5u);
    korv3::pocket_mission_end();
    EXPECT_EQ(korv3::pocket_state().command_marker, 0u);
    EXPECT_TRUE(korv3::pocket_order_entries().empty());
    // Without the entry there is no marker.
    order.make_marker = nullptr;
    korv3::pocket_mission_start();
    EXPECT_EQ(korv3::pocket_state().command_marker, 0u);
    EXPECT_EQ(g_marker.size(), 1u);
}

// The order step: with no selected lancemate no one hears the order; the menu then closes.
TEST_F(PocketRows, AnOrderWithoutASelectedLancemateIsHeardByNoOne) {
    korv3::PocketControls menu;
    auto* panel = new korv3::PocketPanel(&menu, 500, 95, 12);
    menu.panel = panel;
    testing::internal::CaptureStdout();
    korv3::MechControls* next = korv3::pocket_give_order(&menu, 0);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("lance order: "), std::string::npos);
    EXPECT_NE(said.find("(0): no one heard it: no lancemate selected"), std::string::npos) << said;
    EXPECT_EQ(next, &menu);  // a menu that drives no vehicle stays the source
    // Order 2 only closes the menu: nothing is said.
    testing::internal::CaptureStdout();
    korv3::pocket_give_order(&menu, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    menu.panel = nullptr;
    delete panel;
}

TEST(PocketOrders, KindsAndItems) {
    const std::vector<std::int32_t> kinds = {0, 0, 0, 1, 2, 3, 0, 4, 0, 3, 1, 2, 4};
    for (std::int32_t order = 0; order < 13; ++order)
        EXPECT_EQ(korv3::pocket_order_kind(order), kinds[order]);
    hud_test::Host host;
    for (std::int32_t order : {2, 6, 13, -1})
        EXPECT_EQ(korv3::make_pocket_order_item(order, nullptr, 0, 0), nullptr);
    for (std::int32_t order : {0, 1, 3, 4, 5, 7, 8, 9, 10, 11, 12}) {
        auto item = korv3::make_pocket_order_item(order, nullptr, 3, 4);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->kind, kinds[static_cast<std::size_t>(order)]);
        EXPECT_EQ(item->state, 0);
    }
}

}  // namespace
