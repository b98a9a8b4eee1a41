// The squad command menu's rows: which rows a panel holds, which orders they
// enable, and the row toggles, with invented lancemates and game texts.
#include "korv3/hud/pocket_panel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "draxel/qvideo/surface16.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/tests/fake_brain_controls.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/calls/call_tables.h"
#include "korv3/hud/lance_command.h"
#include "korv3/hud/tests/hud_test_hosts.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/pocket_state.h"
#include "korv3/mech/vehicle_record.h"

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

// The order step: with no ticked lancemate the order is dropped without a
// word; a menu that drives no vehicle stays the source.
TEST_F(PocketRows, AnOrderWithoutATickedLancemateIsDroppedSilently) {
    korv3::PocketControls menu;
    auto* panel = new korv3::PocketPanel(&menu, 500, 95, 12);
    menu.panel = panel;
    testing::internal::CaptureStdout();
    korv3::MechControls* next = korv3::give_lance_order(&menu, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(next, &menu);
    // Order 2 only closes the menu: nothing is said.
    testing::internal::CaptureStdout();
    korv3::give_lance_order(&menu, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    menu.panel = nullptr;
    delete panel;
}

// ---- The per-frame step: picks, the command marker and the close sequence.

std::vector<std::string> g_log;
std::uint32_t g_net_point = 0;

std::string point_text(const float* p) {
    if (p == nullptr) return "none";
    char text[64];
    std::snprintf(text, sizeof text, "%g,%g,%g", static_cast<double>(p[0]), static_cast<double>(p[1]),
                  static_cast<double>(p[2]));
    return text;
}

class PocketStep : public PocketRows {
protected:
    void SetUp() override {
        PocketRows::SetUp();
        g_log.clear();
        g_net_point = 0;
        korv3::PocketMenuCalls& calls = korv3::pocket_menu_calls();
        // Handle 9 is the ground: a pick that names no target.
        calls.target_of = [](std::uint32_t h) { return h == 9 ? 0u : h; };
        calls.entity_of = [](std::uint32_t h) { return h; };
        calls.entity_name = [](std::uint32_t h) -> const char* {
            return h == 5 ? "Raven" : h == 6 ? "Crow" : h == 77 ? "Marker" : nullptr;
        };
        calls.hud_of = [](korv3::VehicleRecord*) { return 40u; };
        calls.hud_shows_map = [this](std::uint32_t hud) { return hud == 40 && on_map; };
        calls.map_handle = [] { return 50u; };
        calls.map_size = [](std::uint32_t map, std::int32_t* w, std::int32_t* h) {
            *w = map == 50 ? 20 : 0;
            *h = map == 50 ? 20 : 0;
        };
        calls.map_pointer = [this](std::uint32_t, std::int32_t* x, std::int32_t* y) {
            *x = map_x;
            *y = 10;
        };
        calls.map_pick = [](std::int32_t x, std::int32_t y, float* point, std::uint32_t* handle) {
            point[0] = static_cast<float>(x);
            point[1] = 0.0f;
            point[2] = static_cast<float>(y);
            *handle = 6;
            return true;
        };
        calls.view_pick = [this](std::uint32_t hud) { return hud == 40 ? under_crosshair : 0u; };
        calls.pick_point = [](std::uint32_t, float* point) {
            point[0] = 1.0f;
            point[1] = 2.0f;
            point[2] = 3.0f;
            return true;
        };
        calls.select_state = [this](std::int32_t command) { return command == 61 ? select : 0u; };
        calls.pick_record = [this](korv3::VehicleRecord*, korv3::PocketPick* out) {
            *out = pick;
            return has_pick;
        };
        calls.place_of = [](std::uint32_t h, float* point) {
            point[0] = point[1] = point[2] = static_cast<float>(h);
            return true;
        };
        calls.set_vehicle_target = [](korv3::VehicleRecord*, std::uint32_t t) {
            g_log.push_back("target " + std::to_string(t));
        };
        calls.move_marker = [](std::uint32_t m, const float* p) {
            g_log.push_back("move " + std::to_string(m) + " " + point_text(p));
        };
        calls.show_marker = [](std::uint32_t m, bool on) {
            g_log.push_back("show " + std::to_string(m) + (on ? " on" : " off"));
        };
        calls.net_entity = [](std::uint32_t g) { return g == 3 ? 0u : 6u; };
        calls.net_place = [](std::uint32_t, float* point) {
            point[0] = 7.0f;
            point[1] = 8.0f;
            point[2] = 9.0f;
            return true;
        };
        korv3::PocketCallbacks& pocket = korv3::pocket_callbacks();
        pocket = korv3::PocketCallbacks{};
        pocket.net_point = [] { return g_net_point; };
        pocket.dim = [](std::int32_t on) {
            g_log.push_back("dim " + std::to_string(on));
            return 0;
        };
        pocket.set_value = [](std::int32_t v) { g_log.push_back("camera " + std::to_string(v)); };
        menu.vehicle = reinterpret_cast<korv3::VehicleRecord*>(&records[0]);
        menu.saved_value = 4;
        panel = new korv3::PocketPanel(&menu, 500, 95, 12);
        menu.panel = panel;
        korv3::pocket_state().open = &menu;
    }
    void TearDown() override {
        korv3::pocket_state().open = nullptr;
        menu.panel = nullptr;
        menu.vehicle = nullptr;
        delete panel;
        korv3::pocket_callbacks() = korv3::PocketCallbacks{};
        PocketRows::TearDown();
    }
    // One frame as the game runs it: the controls' step, then the 2D step.
    void frame() {
        korv3::pocket_step(&menu);
        korv3::pocket_hud_step(1.0f / 30.0f);
    }

    korv3::PocketControls menu;
    korv3::PocketPanel* panel = nullptr;
    bool on_map = false;
    std::int32_t map_x = 10;
    std::uint32_t under_crosshair = 0;
    std::uint32_t select = 0;
    korv3::PocketPick pick;
    bool has_pick = false;
};

// The select command pressed this frame picks on the 3D view, or on the map
// while the HUD shows it and the pointer lies on its picture.
TEST_F(PocketStep, TheSelectCommandPicksATargetOrPutsTheMarkerOnTheGround) {
    struct Case {
        const char* name;
        bool on_map;
        std::int32_t map_x;
        std::uint32_t under_crosshair;
        std::uint32_t select;
        std::uint32_t target;  // the menu's target after the frame
        const char* header;
        const char* place;  // the picked place
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"an entity on the view", false, 10, 5, 4, 5, "   Raven", "1,2,3", {"target 5", "show 77 off"}},
        {"the ground on the view",
         false,
         10,
         9,
         4,
         77,
         "   Marker",
         "1,2,3",
         {"target 0", "move 77 1,2,3", "show 77 on"}},
        {"nothing on the view", false, 10, 0, 4, 0, "   target", "none", {}},
        {"held, not pressed this frame", false, 10, 5, 3, 0, "   target", "none", {}},
        {"on the map picture", true, 10, 5, 4, 6, "   Crow", "10,0,10", {"target 6", "show 77 off"}},
        {"off the map picture: the view",
         true,
         30,
         5,
         4,
         5,
         "   Raven",
         "1,2,3",
         {"target 5", "show 77 off"}},
    };
    for (const Case& c : cases) {
        delete panel;
        panel = new korv3::PocketPanel(&menu, 500, 95, 12);
        menu.panel = panel;
        g_log.clear();
        korv3::pocket_state().chosen = 0;
        on_map = c.on_map;
        map_x = c.map_x;
        under_crosshair = c.under_crosshair;
        select = c.select;
        frame();
        EXPECT_EQ(panel->target, c.target) << c.name;
        EXPECT_EQ(korv3::pocket_state().chosen, c.target) << c.name;
        EXPECT_STREQ(panel->header.text, c.header) << c.name;
        EXPECT_EQ(point_text(panel->picked_place), c.place) << c.name;
        EXPECT_EQ(panel->map, c.on_map ? 50u : 0u) << c.name;
        EXPECT_EQ(g_log, c.log) << c.name;
    }
}

// The cross-hair's pick follows what it points at only when that changes, so
// a target picked with the select command stays while the aim rests.
TEST_F(PocketStep, TheCrosshairPicksOnlyWhenItsRecordChanges) {
    int a = 0, b = 0;
    has_pick = true;
    pick = korv3::PocketPick{&a, 5};
    frame();
    EXPECT_EQ(panel->target, 5u);
    EXPECT_EQ(point_text(panel->picked_place), "5,5,5");
    EXPECT_EQ(g_log, (std::vector<std::string>{"show 77 off"}));
    // The select command puts the marker on the ground; the unchanged
    // cross-hair leaves it there.
    under_crosshair = 9;
    select = 4;
    frame();
    select = 0;
    frame();
    frame();
    EXPECT_EQ(panel->target, 77u);
    EXPECT_STREQ(panel->header.text, "   Marker");
    // A new aim takes its entity; aiming at nothing takes none.
    pick = korv3::PocketPick{&b, 6};
    frame();
    EXPECT_EQ(panel->target, 6u);
    EXPECT_EQ(panel->pick_marker[1], 1);
    pick = korv3::PocketPick{nullptr, 0};
    frame();
    EXPECT_EQ(panel->target, 0u);
    EXPECT_EQ(panel->picked_place, nullptr);
    EXPECT_STREQ(panel->header.text, "   (no target)");
}

// A new net point names an entity (the target) or a place (the marker goes there); the same one
// again does nothing.
TEST_F(PocketStep, ANewNetPointPicksItsEntityOrItsPlace) {
    g_net_point = 3;
    frame();
    EXPECT_EQ(panel->target, 77u);
    EXPECT_EQ(point_text(panel->picked_place), "7,8,9");
    EXPECT_EQ(g_log, (std::vector<std::string>{"move 77 7,8,9", "show 77 on"}));
    EXPECT_EQ(panel->pick_marker[0], 1);
    g_log.clear();
    frame();
    EXPECT_TRUE(g_log.empty());
    g_net_point = 4;
    frame();
    EXPECT_EQ(panel->target, 6u);
    EXPECT_EQ(point_text(panel->picked_place), "6,6,6");
    EXPECT_EQ(g_log, (std::vector<std::string>{"show 77 off"}));
}

// A chosen order closes the menu after a sequence: three frames, then the
// dimming and the camera given back, one frame more, then done. The order
// is not given on the frame it is chosen.
TEST_F(PocketStep, AChosenOrderRunsTheCloseSequenceBeforeItIsGiven) {
    ASSERT_EQ(panel->toggle_row(1), 1);  // Ace
    ASSERT_EQ(panel->toggle_row(6), 1);  // follow me, enabled
    ASSERT_EQ(panel->order_state, 1);
    g_log.clear();
    std::vector<int> done;
    std::vector<std::string> log_at;
    for (int n = 1; n <= 8; ++n) {
        korv3::pocket_step(&menu);
        done.push_back(panel->done ? 1 : 0);
        log_at.push_back(std::to_string(n) + ":" + std::to_string(g_log.size()));
        korv3::pocket_hud_step(1.0f / 30.0f);
        EXPECT_EQ(panel->order_state, 0);
    }
    EXPECT_EQ(done, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(g_log, (std::vector<std::string>{"dim 0", "camera 4"}));
    EXPECT_EQ(log_at[3], "4:0");
    EXPECT_EQ(log_at[4], "5:2");
    EXPECT_EQ(panel->handed_back, 1u);
    EXPECT_EQ(panel->chosen_order, 0);
}

// The header's line runs to the target's screen point from the row's right
// edge (the target lies right of it) or left edge; the target's triangle
// grows with its size and depth; a picked place gets a white one of height 12.
TEST_F(PocketStep, TheLinesAndTheTriangleOfThePick) {
    struct LineHost : TextHost {
        void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                  std::uint16_t c) override {
            lines.push_back(std::to_string(x1) + "," + std::to_string(y1) + "-" + std::to_string(x2) + "," +
                            std::to_string(y2) + " " + std::to_string(c));
        }
        void polyline(const qtwod::Point* p, std::int32_t segments, const qtwod::Rect*,
                      std::uint16_t c) override {
            std::string text = "poly";
            for (std::int32_t i = 0; i <= segments; ++i)
                text += " " + std::to_string(p[i].x) + "," + std::to_string(p[i].y);
            polys.push_back(text + " " + std::to_string(c));
        }
        std::vector<std::string> lines;
        std::vector<std::string> polys;
    };
    LineHost drawing;
    korv3::PocketMenuCalls& calls = korv3::pocket_menu_calls();
    calls.world_position = [](std::uint32_t h, float* p) {
        p[0] = static_cast<float>(h);
        return true;
    };
    // Entity 5 stands right of the panel, 6 left of it, both at depth 0.5.
    calls.project = [](const float* p, float* out) {
        out[0] = p[0] == 5.0f ? 600.0f : 100.0f;
        out[1] = 200.0f;
        out[2] = 0.5f;
        return 0u;
    };
    calls.view_rect = [](qtwod::Rect* r) {
        *r = qtwod::Rect{0, 0, 640, 480};
        return true;
    };
    calls.entity_size = [](std::uint32_t) { return 20.0f; };
    calls.viewport_scale = [] { return 3.0f; };
    qtwod::Rect header;
    for (std::uint32_t target : {5u, 6u}) {
        drawing.lines.clear();
        drawing.polys.clear();
        panel->picked = target;
        panel->set_target(target);
        panel->header.laid_width = 60;  // the fake host measures no text
        panel->header.laid_height = 12 + panel->header.leading;
        korv3::pocket_hud_step(1.0f / 30.0f);
        panel->header.bounds(&header);
        ASSERT_EQ(header.right, 560);
        const std::int32_t from = target == 5 ? header.right : header.left;
        const std::string expected = std::to_string(from) + "," +
                                     std::to_string((header.top + header.bottom) / 2) + "-" +
                                     (target == 5 ? "600" : "100") + ",200 " +
                                     std::to_string(qvid::pack_rgb16(255, 0, 0));  // the header's state 7
        ASSERT_FALSE(drawing.lines.empty()) << target;
        EXPECT_EQ(drawing.lines[0], expected) << target;
        // Size 20 x (3 x 0.5) x 2/sqrt(3) = 34.64: a triangle of that side.
        ASSERT_EQ(drawing.polys.size(), 1u) << target;
        EXPECT_NEAR(panel->triangle.size, 34.641f, 0.01f);
    }
    // A picked place without a target: white, 13.856 across.
    panel->picked = 9;
    panel->picked_place = panel->picked_point;
    drawing.polys.clear();
    korv3::pocket_hud_step(1.0f / 30.0f);
    ASSERT_EQ(drawing.polys.size(), 1u);
    EXPECT_NEAR(panel->triangle.size, 13.856412f, 1e-4f);
    EXPECT_EQ(panel->triangle.colour, qvid::pack_rgb16(255, 255, 255));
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
