/*
 * Sends lance orders by command key and by the squad menu, then checks who was told what, which
 * controls the mech ends up with and which team the target is in. With the menu closed an order
 * goes to the followed vehicle; with it open, to the ticked rows. The results come back as text
 * through Reports, which stands in for the brain hooks. The callbacks, hooks and pocket state are
 * global, so SetUp installs them pointing into the fixture and TearDown must take them out again
 * before the fixture goes. The last test needs no fixture and checks the bit masks alone.
 */
#include "korv3/hud/lance_command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/tests/fake_brain_controls.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/ai_records/entity_record.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/hud/pocket_panel.h"
#include "korv3/hud/tests/hud_test_hosts.h"
#include "korv3/mech/mech_command.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/pocket_state.h"
#include "korv3/mech/vehicle_record.h"
#include "platform/clock.h"

namespace {

// Time stands still at zero and delay returns at once, so no result depends on real time. Code
// that loops until the clock moves on would never finish under it.
class FakeClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

// Both flags together make the ordinary lancemate; the key test drops one at a time to see which
// of them an order needs.
constexpr std::uint8_t kSeen = korv3::ai::kSquadFlag | korv3::ai::kSeenByPlayerFlag;

// The brain hooks' two lance order reports, one line each: "unheard N: TEXT"
// or "order N to PILOT about WHAT".
class Reports : public korv3::ai::BrainHooks {
public:
    void lance_order(korv3::ai::Brain* brain, std::int32_t order, void* about, std::int32_t) override {
        const std::string pilot = brain != nullptr && brain->params.pilot ? *brain->params.pilot : "?";
        // The subject is told by address alone. Null is tested first because target and player
        // start as null, and a null subject would otherwise read as "the target".
        const char* what = about == nullptr  ? "nothing"
                           : about == target ? "the target"
                           : about == player ? "the player"
                                             : "something";
        lines.push_back("order " + std::to_string(order) + " to " + pilot + " about " + what);
    }
    void lance_order_unheard(std::int32_t order, const char* text) override {
        lines.push_back("unheard " + std::to_string(order) + ": " + (text != nullptr ? text : "(none)"));
    }
    std::vector<std::string> lines;
    const void* target = nullptr;
    const void* player = nullptr;
};

// The player's mech with its controls, one lancemate with a brain, a target
// record the engine knows by handle, and the squad menu's panel made by the
// pocket callbacks as the HUD makes it.
class LanceCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Unwires any engine still set before the new one is built; the real wiring follows once
        // the engine exists.
        korv3::wire_engine(nullptr);
        korv3::set_entity_module_wiring(&korv3::wire_entity_module);
        record.clock = &clock;
        engine = std::make_unique<korv3::GameEngine>(record, "");
        korv3::wire_engine(engine.get());
        reports.target = &target;
        reports.player = &mech;
        korv3::ai::set_brain_hooks(&reports);
        drive.vehicle = &mech;
        mech.controls = &drive;
        korv3::ai::AiParams params;
        params.pilot = "Rook";
        brain = std::make_unique<korv3::ai::Brain>(nullptr, params);
        brain->controls = &brain_controls;
        mate.brain = brain.get();
        mate.block.flags = kSeen;
        mate.block.player_contact = &sees_player;
        target_handle = korv3::entity_handle(&target);
        // A failure here skips the test body, but TearDown still runs, so it has to cope with a
        // fixture that is only partly set up.
        ASSERT_NE(target_handle, 0u);
        // The contact holds the handle, not a pointer. An order prints "about the target" only if
        // the handle leads back to this very record.
        seen_target.entity = target_handle;
        korv3::PocketMenuCalls& calls = korv3::pocket_menu_calls();
        calls = korv3::PocketMenuCalls{};
        // The lambda reads followed when it is called, so a test can change the selection between
        // commands without installing the calls again.
        calls.followed = [this] { return followed; };
        calls.mates = [this] { return std::vector<korv3::PocketMate>{{&mate, kSeen, 1, 1, "Rook"}}; };
        calls.player_side = [] { return 1u; };
        korv3::PocketCallbacks& pocket = korv3::pocket_callbacks();
        pocket = korv3::PocketCallbacks{};
        // The panel travels as a void pointer, so destroy_panel must cast it back to the same type
        // that is made here before deleting it.
        pocket.make_panel = [](korv3::MechControls* c) -> void* {
            return new korv3::PocketPanel(c->as_pocket(), 0, 95, 12);
        };
        pocket.destroy_panel = [](void* panel) { delete static_cast<korv3::PocketPanel*>(panel); };
        // The mech's command handler and the menu's commit reach the orders as
        // the HUD wiring connects them.
        korv3::mech_sim_callbacks().squad_order = &korv3::mech_lance_order;
        korv3::set_squad_order(&korv3::give_lance_order);
    }
    void TearDown() override {
        // A test that stops early can leave the menu open. It is closed first, while destroy_panel
        // is still installed to delete its panel.
        if (korv3::PocketControls* open = korv3::pocket_state().open) korv3::pocket_close(open, true);
        korv3::set_squad_order(nullptr);
        korv3::mech_sim_callbacks().squad_order = nullptr;
        korv3::pocket_callbacks() = korv3::PocketCallbacks{};
        korv3::pocket_menu_calls() = korv3::PocketMenuCalls{};
        korv3::pocket_state() = korv3::PocketState{};
        // The brain is declared after mate and so is destroyed before it; clearing the pointer
        // keeps mate from holding a dead brain.
        mate.brain = nullptr;
        korv3::ai::set_brain_hooks(nullptr);
        // The global pointer is cleared before the engine is destroyed, so it does not refer to a
        // dead engine.
        korv3::wire_engine(nullptr);
        engine.reset();
        korv3::set_entity_module_wiring(nullptr);
    }
    // What the brain hooks were told while `f` ran, a line each.
    template <class F>
    std::string said(F f) {
        // Lines from earlier commands are dropped first, so an empty result means that f itself
        // caused no report.
        reports.lines.clear();
        f();
        std::string out;
        for (const std::string& line : reports.lines) out += line + "\n";
        return out;
    }
    korv3::PocketControls* open_menu() {
        // Command 79 is a toggle: called with the menu already open, this would close it. Loops
        // that call open_menu each round therefore rely on the order before having closed the
        // menu.
        korv3::mech_command(&mech, 79);
        korv3::PocketControls* menu = mech.controls != nullptr ? mech.controls->as_pocket() : nullptr;
        EXPECT_NE(menu, nullptr);
        return menu;
    }
    void tick_first_row(korv3::PocketControls* menu) {
        auto* panel = static_cast<korv3::PocketPanel*>(menu->panel);
        ASSERT_NE(panel, nullptr);
        ASSERT_FALSE(panel->rows.empty());
        // Sets the selected bit and keeps the row's other state bits. A failed assertion above
        // leaves only this helper, and the calling test runs on.
        panel->rows[0]->state |= korv3::kPocketSelected;
    }

    hud_test::Host host;
    Reports reports;
    FakeClock clock;
    korv3::Platform record;
    std::unique_ptr<korv3::GameEngine> engine;
    korv3::VehicleRecord mech, mate;
    korv3::PlayerControls drive;
    std::unique_ptr<korv3::ai::Brain> brain;
    kv3test::FakeBrainControls brain_controls;
    // Tests switch only whether mate points at sees_player; a null contact means the lancemate
    // does not see the player.
    korv3::ai::Contact sees_player, seen_target;
    korv3::EntityRecord target{korv3::EntityType::vehicle};
    std::uint32_t target_handle = 0;
    korv3::VehicleRecord* followed = nullptr;
};

// The command keys with the menu closed go to the selected lancemate, or the
// log says why no one heard them.
TEST_F(LanceCommand, CommandKeysReachTheSelectedLancemateOrSayWhyNot) {
    struct Case {
        const char* name;
        bool select_mate;
        bool with_target;
        bool mate_brain;
        bool mate_sees;
        std::uint8_t flags;
        std::int32_t command;
        const char* said;  // null: nothing
    };
    // The keys map to orders as 81 to 1, 82 to 0, 83 to 9, 84 to 10, 85 to 11 and 86 to 12. The
    // first two cases fix the order of the checks: with neither a lancemate nor a target, the
    // missing lancemate is what gets reported. A lancemate without a brain or without the squad
    // flag counts as not selected.
    const Case cases[] = {
        {"84, a lancemate selected and no target", true, false, true, true, kSeen, 84,
         "unheard 10: no target\n"},
        {"84, nobody selected and no target", false, false, true, true, kSeen, 84,
         "unheard 10: no lancemate selected\n"},
        {"85 with a target, no brain", true, true, false, true, kSeen, 85,
         "unheard 11: no lancemate selected\n"},
        {"84 with a target", true, true, true, true, kSeen, 84, "order 10 to Rook about the target\n"},
        {"82, the lancemate does not see you", true, false, true, false, kSeen, 82,
         "unheard 0: the lancemate does not see you\n"},
        {"81 to a lancemate out of the player's sight is heard", true, false, true, true,
         korv3::ai::kSquadFlag, 81, "order 1 to Rook about the player\n"},
        {"83, not of the squad", true, false, true, true, korv3::ai::kSeenByPlayerFlag, 83,
         "unheard 9: no lancemate selected\n"},
        {"86, nobody selected", false, false, true, true, kSeen, 86, "unheard 12: no lancemate selected\n"},
    };
    for (const Case& c : cases) {
        // Following the player's own mech is how the test says that nobody is selected.
        followed = c.select_mate ? &mate : &mech;
        mech.block.target = c.with_target ? &seen_target : nullptr;
        mate.brain = c.mate_brain ? brain.get() : nullptr;
        mate.block.player_contact = c.mate_sees ? &sees_player : nullptr;
        mate.block.flags = c.flags;
        const std::string out = said([&] { korv3::mech_command(&mech, c.command); });
        EXPECT_EQ(out, c.said) << c.name;
        EXPECT_EQ(mech.controls, &drive) << c.name;
    }
    mech.block.target = nullptr;
    // Orders above 12 do nothing; controls that drive no mech come back as they are.
    EXPECT_EQ(said([&] { EXPECT_EQ(korv3::give_lance_order(&drive, 13), &drive); }), "");
    korv3::PlayerControls idle;
    // These controls were never given a vehicle, so even a valid order such as 10 makes no report.
    EXPECT_EQ(said([&] { EXPECT_EQ(korv3::give_lance_order(&idle, 10), &idle); }), "");
    EXPECT_EQ(korv3::give_lance_order(nullptr, 0), nullptr);
}

// Command 79 opens the squad menu over the mech's controls and closes it
// again, the mech driving on with its previous controls.
TEST_F(LanceCommand, TheMenuKeyOpensAndClosesTheSquadMenu) {
    korv3::PocketControls* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(korv3::pocket_state().open, menu);
    // The menu remembers the controls it covers, and closing it puts those back into the mech.
    EXPECT_EQ(menu->parent, &drive);
    korv3::mech_command(&mech, 79);
    EXPECT_EQ(mech.controls, &drive);
    EXPECT_EQ(korv3::pocket_state().open, nullptr);
}

// Orders through the open menu go to the ticked lancemates; attack and defend
// at the menu's target move it into the lancemate's enemy or friend team.
TEST_F(LanceCommand, MenuOrdersReachTheTickedLancematesAndMoveTheMarkedTarget) {
    struct Case {
        const char* name;
        std::int32_t command;
        std::uint32_t mate_friends, mate_hostiles;
        std::uint32_t side, friends, hostiles;
        const char* said;
    };
    // Attack takes the team from the lancemate's hostiles and defend from its friends; the two
    // masks differ, so using the wrong one would show. Side and friends both become the team, and
    // hostiles becomes every other bit except bit 0. For 84 with hostiles 0xF0 the lowest bit is
    // 0x10, its complement is 0xFFFFFFEF, and without bit 0 that leaves 0xFFFFFFEE.
    const Case cases[] = {
        {"85 makes it a friend of the lowest friend bit", 85, 0x80000000u, 0x6u, 0x80000000u, 0x80000000u,
         0x7FFFFFFEu, "order 11 to Rook about the target\n"},
        {"84 makes it an enemy of the lowest enemy bit", 84, 0x3u, 0xF0u, 0x10u, 0x10u, 0xFFFFFFEEu,
         "order 10 to Rook about the target\n"},
        {"84 with no enemy mask", 84, 0x3u, 0u, 0x80000008u, 0x80000008u, 0x7FFFFFF6u,
         "order 10 to Rook about the target\n"},
    };
    for (const Case& c : cases) {
        // The order rewrites all three fields, so each case starts again from the same team.
        target.block.side = 4;
        target.block.friends = 4;
        target.block.hostiles = 1;
        mate.block.friends = c.mate_friends;
        mate.block.hostiles = c.mate_hostiles;
        korv3::PocketControls* menu = open_menu();
        ASSERT_NE(menu, nullptr);
        tick_first_row(menu);
        korv3::pocket_state().chosen = target_handle;  // the menu points at the target
        EXPECT_EQ(said([&] { korv3::mech_command(&mech, c.command); }), c.said) << c.name;
        EXPECT_EQ(target.block.side, c.side) << c.name;
        EXPECT_EQ(target.block.friends, c.friends) << c.name;
        EXPECT_EQ(target.block.hostiles, c.hostiles) << c.name;
        EXPECT_EQ(mech.controls, &drive) << c.name << ": the menu closes";
        EXPECT_EQ(korv3::pocket_state().open, nullptr) << c.name;
    }
}

// The mech's own target goes first and is no marked target: no team moves.
TEST_F(LanceCommand, TheMechsTargetIsOrderedWithoutATeamMove) {
    mech.block.target = &seen_target;
    target.block.side = 4;
    korv3::PocketControls* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    tick_first_row(menu);
    // With nothing chosen in the menu, the target can come only from the mech's own contact.
    korv3::pocket_state().chosen = 0;
    EXPECT_EQ(said([&] { korv3::mech_command(&mech, 85); }), "order 11 to Rook about the target\n");
    EXPECT_EQ(target.block.side, 4u);
    mech.block.target = nullptr;
}

// Through the menu an order that finds no one, or has no target anywhere,
// is dropped without a word, and the menu closes all the same.
TEST_F(LanceCommand, MenuOrdersThatReachNoOneAreDroppedAndTheMenuCloses) {
    struct Case {
        const char* name;
        bool tick;
        bool mate_sees;
        // Used only as a yes or no: any value but 0 is replaced by the real target handle below.
        std::uint32_t menu_target;
        std::int32_t command;
    };
    // With the menu closed, a missing target or an unseeing lancemate is reported as unheard; here
    // the same conditions must give no line at all.
    const Case cases[] = {
        {"84 with no target anywhere", true, true, 0, 84},
        {"82 with nobody ticked", false, true, 0, 82},
        {"84 with nobody ticked", false, true, 1, 84},
        {"82 to a lancemate that does not see you", true, false, 0, 82},
    };
    for (const Case& c : cases) {
        mate.block.player_contact = c.mate_sees ? &sees_player : nullptr;
        korv3::PocketControls* menu = open_menu();
        ASSERT_NE(menu, nullptr);
        if (c.tick) tick_first_row(menu);
        korv3::pocket_state().chosen = c.menu_target != 0 ? target_handle : 0;
        EXPECT_EQ(said([&] { korv3::mech_command(&mech, c.command); }), "") << c.name;
        EXPECT_EQ(mech.controls, &drive) << c.name;
        EXPECT_EQ(korv3::pocket_state().open, nullptr) << c.name;
    }
}

// The menu's chosen order, given when the menu's controls are asked for the
// next source, takes the same way.
TEST_F(LanceCommand, TheMenusChosenOrderIsGivenAtItsCommit) {
    korv3::PocketControls* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    tick_first_row(menu);
    // The code is an order number, not a command key: 1 is the order that key 81 gives.
    menu->order_code = 1;
    korv3::MechControls* next = nullptr;
    EXPECT_EQ(said([&] { next = menu->next_source(); }), "order 1 to Rook about the player\n");
    EXPECT_EQ(next, &drive);
    EXPECT_EQ(korv3::pocket_state().open, nullptr);
    // next_source hands the controls back to its caller, so the test puts them into the mech
    // itself, which must not keep the closed menu.
    mech.controls = &drive;
}

TEST(LanceTeams, TheLowestBitIsTheTeam) {
    // The lowest set bit wins: 6 is binary 110 and gives 2. An empty mask has no such bit and
    // gives the fixed value 0x80000008, the one result here with two bits set.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0u, 0x80000008u}, {1u, 1u}, {6u, 2u}, {0xF0u, 0x10u}, {0x80000000u, 0x80000000u}, {0xFFFFFFFFu, 1u}};
    for (const auto& [mask, team] : cases) EXPECT_EQ(korv3::lance_team_of(mask), team) << mask;
    EXPECT_EQ(korv3::kTargetLanceOrders & (1u << 2), 0u);
    EXPECT_EQ(korv3::kPlainLanceOrders & (1u << 2), 0u);
    // Bit n stands for order n. Together with bit 2 the masks fill bits 0 to 12, so each order up
    // to 12 except 2 is in at least one of them and order 13 is in neither.
    EXPECT_EQ(korv3::kTargetLanceOrders | korv3::kPlainLanceOrders | (1u << 2), 0x1FFFu);
}

}  // namespace
