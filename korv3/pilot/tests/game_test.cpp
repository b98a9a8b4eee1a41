// The game kinds: start values, texts, the campaign's walk through operations
// and missions, its stores at a mission's start and end, instant-action units.

#include "korv3/pilot/game.h"

#include <gtest/gtest.h>

#include <fstream>

#include "korv3/pilot/tests/pilot_fixture.h"

namespace {

using kv3test::g_calls;

// Checks the game kinds directly, mostly with a null pilot, and then the campaign's life cycle:
// next_game either starts the mission in place or makes the following game, and commit puts the
// mission's stock back. Stores are compared through count_in. Saves and loads go to hooks that
// record them in the global `g_calls`, so a test that expects an exact number of calls clears the
// list between its steps. Where a pilot is used, it is declared before the games that point at it.
class GameTest : public kv3test::PilotTest {};

// Adds up the counts of matching items, so the answer is the same whether a store merges equal
// items or keeps them apart. Kind 0 is a chassis and kind 2 ammunition: add_ammo(9, 30) is found
// as kind 2, type 9, count 30.
std::int32_t count_in(const korv3::Store& s, std::int32_t kind, std::int32_t type) {
    std::int32_t n = 0;
    for (const auto& i : s.items) {
        if (i->kind() == kind && i->type() == type) n += i->count;
    }
    return n;
}

TEST_F(GameTest, SavePaths) {
    korv3::PilotFile bo("Bo");
    korv3::PilotFile ann("Ann");
    struct Case {
        korv3::PilotFile* pilot;
        std::int32_t operation, mission;
        const char* want;
    };
    // The file name is the pilot's name, then operation and mission with two digits each: Bo, 3
    // and 12 give Bo0312.
    const Case cases[] = {{&bo, 3, 12, "pilots//games//Bo0312.kv3"},
                          {&bo, 1, 5, "pilots//games//Bo0105.kv3"},
                          {&ann, 1, 2, "pilots//games//Ann0102.kv3"}};
    for (const Case& c : cases) {
        korv3::CampaignGame g(c.pilot, c.operation, c.mission);
        EXPECT_EQ(g.save_path(), c.want);
        EXPECT_EQ(g.game_text, c.want) << "the path is kept as the game's text";
        EXPECT_EQ(g.save_path_for("Cy").find("pilots//games//Cy"), 0u);
    }
    bo.changed = ann.changed = false;
}

TEST_F(GameTest, NextMissionWorldAndMovie) {
    struct Case {
        std::int32_t o, m, bases;
        std::int32_t want_o, want_m, want_b;
        bool over;
    };
    // Operation 1 ends with mission 4, so 1/4 goes to 2/1 and the bases go back to 3. 4/3 to 4/4
    // resets them as well, although the operation stays the same. Elsewhere the count is carried
    // over, even a low one: 3/5 keeps its 2. After 4/6 the campaign is over, yet the position
    // still moves on to 5/1. Operation 9 is past the campaign and simply steps to 10/1 without
    // reporting the end.
    const Case cases[] = {{1, 4, 5, 2, 1, 3, false}, {4, 3, 5, 4, 4, 3, false}, {4, 6, 5, 5, 1, 3, true},
                          {1, 1, 5, 1, 2, 5, false}, {3, 5, 2, 3, 6, 2, false}, {9, 1, 5, 10, 1, 3, false}};
    for (const Case& c : cases) {
        korv3::CampaignGame g(nullptr, c.o, c.m);
        g.field_bases = c.bases;
        // No case expects 0 bases, so a call that left `b` alone would fail.
        std::int32_t o = c.o, m = c.m, b = 0;
        EXPECT_EQ(g.next_mission(o, m, b), c.over) << c.o << "/" << c.m;
        EXPECT_EQ(o, c.want_o);
        EXPECT_EQ(m, c.want_m);
        EXPECT_EQ(b, c.want_b);
    }
    struct World {
        std::int32_t o, m, world;
    };
    // Worlds count from 0 and operation 4 spans two of them: missions 1 and 3 are on world 3,
    // missions 4 and 6 on world 4. Past the last operation the answer is -1.
    const World worlds[] = {{1, 1, 0}, {2, 3, 1}, {3, 6, 2}, {4, 1, 3}, {4, 3, 3}, {4, 4, 4}, {4, 6, 4}, {5, 1, -1}};
    for (const World& w : worlds) EXPECT_EQ(korv3::CampaignGame(nullptr, w.o, w.m).world(), w.world);
    EXPECT_EQ(korv3::CampaignGame(nullptr, 1, 1).start_movie(), std::optional<std::string>("campaign"));
    EXPECT_EQ(korv3::CampaignGame(nullptr, 1, 2).start_movie(), std::nullopt);
}

TEST_F(GameTest, TheSavedGameLoadsOnlyFromTheSecondMissionOn) {
    korv3::PilotFile ann("Ann");
    ann.changed = false;
    // Ann0101 and Ann0404 exist on purpose: those missions must be refused because of their
    // position and not for want of a file. The content does not matter, as the recorded load does
    // not read it.
    for (const char* name : {"Ann0101.kv3", "Ann0102.kv3", "Ann0404.kv3", "Ann0203.kv3"}) {
        std::filesystem::create_directories(dir_ / "pilots" / "games");
        std::ofstream(dir_ / "pilots" / "games" / name) << "x";
    }
    struct Case {
        std::int32_t o, m;
        std::uint8_t fresh;
        bool loads;
    };
    // 1/1 opens the campaign and 4/4 is the first mission on world 4, so neither resumes. The
    // second 1/2 has its file but is still fresh, which also blocks the load.
    const Case cases[] = {{1, 1, 0, false}, {1, 2, 0, true},  {4, 4, 0, false},
                          {1, 2, 1, false}, {2, 3, 0, true},  {3, 2, 0, false}};  // 3/2: no file
    for (const Case& c : cases) {
        g_calls.clear();
        korv3::CampaignGame g(&ann, c.o, c.m);
        g.fresh = c.fresh;
        EXPECT_EQ(g.load_saved_game(), c.loads) << c.o << "/" << c.m;
        // A refused load must not reach the hook at all. The assertion is fatal because the lines
        // below index the first call.
        ASSERT_EQ(g_calls.size(), c.loads ? 1u : 0u);
        if (c.loads) {
            EXPECT_EQ(g_calls[0].what, "load");
            EXPECT_EQ(g_calls[0].value, 2);
            EXPECT_EQ(g_calls[0].path, g.save_path());
        }
    }
}

TEST_F(GameTest, ANewCampaignStartsWithTheStockMechAndAmmunition) {
    korv3::CampaignGame g(nullptr, 1, 1);
    EXPECT_EQ(count_in(g.store, 0, 3), 1) << "two loadouts' chassis, less one";
    EXPECT_EQ(count_in(g.store, 1, 1), 2);
    EXPECT_EQ(count_in(g.store, 1, 2), 2);
    EXPECT_EQ(count_in(g.store, 2, 17), 750);
    EXPECT_EQ(count_in(g.store, 2, 21), 4000);
    EXPECT_EQ(count_in(g.store, 2, 2), 1000);
    // A game made for a later mission starts with an empty store; its stock comes from the game
    // before it, through next_game, or from a save.
    korv3::CampaignGame later(nullptr, 1, 2);
    EXPECT_TRUE(later.store.items.empty());
    EXPECT_EQ(later.field_bases, 3);
    EXPECT_EQ(later.field_bases_at_start, 3);
}

TEST_F(GameTest, TextsByType) {
    korv3::ActionGame a(nullptr);
    a.set_text(0, "Name");
    a.set_text(1, nullptr);
    a.set_text(2, "Desc");
    korv3::TrainingGame t(nullptr);
    korv3::MultiplayerGame m(nullptr);
    korv3::CampaignGame c(nullptr, 2, 3);
    // The argument picks the text: 4 is the kind's title, and 8, 12 and 16 are what set_text
    // stored under 0, 1 and 2. A text set from null reads as an empty string, while nullopt means
    // that the kind has no text under that number, as with 5.
    EXPECT_EQ(a.text(4), "Instant Action");
    EXPECT_EQ(a.text(8), "Name");
    EXPECT_EQ(a.text(12), "");
    EXPECT_EQ(a.text(16), "Desc");
    EXPECT_EQ(a.text(5), std::nullopt);
    EXPECT_EQ(t.text(4), "Training");
    EXPECT_EQ(t.text(8), std::nullopt);
    struct Lesson {
        std::int32_t lesson;
        const char* title;
        const char* description;
    };
    // Lessons outside 1 to 4 are held to the nearest end: -3 shows the first lesson's texts and 9
    // the fourth's.
    for (const Lesson& l : {Lesson{-3, "L1", "D1"}, Lesson{2, "L2", "D2"}, Lesson{3, "L3", "D3"}, Lesson{9, "L4", "D4"}}) {
        t.lesson = l.lesson;
        EXPECT_EQ(t.text(12), l.title);
        EXPECT_EQ(t.text(16), l.description);
    }
    EXPECT_EQ(m.text(4), "Multiplayer");
    EXPECT_EQ(m.text(12), "Lobby");
    m.board.set_text({"a"});
    // The score board ends the line with a newline, even when there is just one.
    EXPECT_EQ(m.text(16), "a\n");
    struct Map {
        std::int32_t world, mission;
        const char* want;
    };
    for (const Map& x : {Map{2, 1, "Map 804"}, Map{4, 1, "Other map"}, Map{0, 0, "Other map"}, Map{3, 3, ""}}) {
        m.world = x.world;
        m.mission = x.mission;
        EXPECT_EQ(m.text(8), x.want) << x.world << "/" << x.mission;
    }
    EXPECT_EQ(c.text(12), "Operation 2 mission 3");
    // The title is also left in `game_text`, the field that holds the path after a save_path call,
    // so its content depends on what was asked last.
    EXPECT_EQ(c.game_text, "Operation 2 mission 3");
    EXPECT_EQ(korv3::LabGame(nullptr).text(12), std::nullopt);
}

TEST_F(GameTest, StoresOfEveryKindButTheCampaignAreUnlimited) {
    korv3::LabGame lab(nullptr);
    korv3::ActionGame action(nullptr);
    korv3::MultiplayerGame multi(nullptr);
    korv3::TrainingGame training(nullptr);
    // The list type is spelled out because the four pointers have different types and would not
    // deduce a common one.
    for (korv3::Game* g : std::initializer_list<korv3::Game*>{&lab, &action, &multi, &training}) {
        EXPECT_TRUE(g->store.unlimited) << g->kind();
        korv3::BaseItem base;
        base.set_type(0);
        // Taking the only chassis of type 0 from an unlimited store answers false and leaves the
        // count at 1: such a store never runs down.
        EXPECT_FALSE(g->store.remove_count(&base, 1));
        EXPECT_EQ(count_in(g->store, 0, 0), 1);
        EXPECT_EQ(g->player.mech, 3);
    }
    EXPECT_EQ(lab.kind(), 0);
    EXPECT_EQ(lab.slots[1].mech, 8);
    EXPECT_EQ(lab.value, 7);
    EXPECT_EQ(action.wave, 1);
    EXPECT_EQ(action.value, -1);
    EXPECT_EQ(multi.word_h, 90);
    EXPECT_EQ(training.lesson, 1);
    EXPECT_FALSE(korv3::CampaignGame(nullptr, 1, 3).store.unlimited);
}

TEST_F(GameTest, InstantActionUnits) {
    korv3::ActionGame a(nullptr);
    korv3::MechConfig mine(4, "mine");
    korv3::MechConfig other(5, "other");
    // The arguments are the chassis, the flag, the configuration and the value that ends up in
    // `first`.
    ASSERT_TRUE(a.add_unit(4, 1, &mine, 10));
    ASSERT_TRUE(a.add_unit(6, 0, &other, 20));
    ASSERT_TRUE(a.add_unit(5, 1, &other, 30));
    EXPECT_EQ(a.unit(1)->config->name, "mine");
    EXPECT_EQ(a.unit(2)->config, nullptr) << "a configuration of another chassis is not taken";
    EXPECT_EQ(a.unit(3)->config->name, "other");
    EXPECT_EQ(a.unit(0), &a.player);
    EXPECT_EQ(a.unit(11), nullptr);
    // The player's slot counts as flagged, and an index past the last unit as unflagged.
    EXPECT_TRUE(a.unit_flag(0));
    EXPECT_FALSE(a.unit_flag(2));
    EXPECT_FALSE(a.unit_flag(11));

    // The second unit goes and the third moves down into its place with its chassis, value,
    // configuration and flag. An index kept across this call may therefore mean another unit
    // afterwards.
    a.remove_unflagged();
    EXPECT_EQ(a.unit_count, 2);
    EXPECT_EQ(a.unit(1)->mech, 4);
    EXPECT_EQ(a.unit(2)->mech, 5);
    EXPECT_EQ(a.unit(2)->first, 30);
    EXPECT_EQ(a.unit(2)->config->name, "other");
    EXPECT_TRUE(a.unit_flag(2));

    while (a.unit_count < 10) ASSERT_TRUE(a.add_unit(1, 1, nullptr, 0));
    // Remembered so that a refused eleventh unit written over the last slot would be noticed: it
    // holds chassis 1, and the refused unit has 2.
    const std::int32_t before = a.unit(10)->mech;
    EXPECT_EQ(a.add_unit(2, 1, nullptr, 0), nullptr);
    EXPECT_EQ(a.unit_count, 10);
    EXPECT_EQ(a.unit(10)->mech, before);
}

TEST_F(GameTest, MechSlotsTakeOnlyTheirChassis) {
    korv3::MechSlot s(4);
    EXPECT_TRUE(s.set_config(std::make_unique<korv3::MechConfig>(4, "a")));
    EXPECT_FALSE(s.set_config(std::make_unique<korv3::MechConfig>(5, "b")));
    EXPECT_EQ(s.config->name, "a");
    s.config->changed = 1;
    s.first = 7;
    s.second = 8;
    auto c = s.copy();
    EXPECT_EQ(c->mech, 4);
    EXPECT_EQ(c->first, 7);
    EXPECT_EQ(c->second, 8);
    ASSERT_TRUE(c->config);
    // The copy has a configuration object of its own, so changing one slot's configuration leaves
    // the other slot alone.
    EXPECT_NE(c->config.get(), s.config.get());
    EXPECT_EQ(c->config->changed, 1);
}

TEST_F(GameTest, AMissionStartRecordsTheLanceAndTheCommitGivesItBack) {
    korv3::CampaignGame g(nullptr, 2, 2);
    g.player.mech = 4;
    auto config = std::make_unique<korv3::MechConfig>(4, "cfg");
    config->add_ammo(9, 30);
    g.player.config = std::move(config);
    g.lance.push_back(std::make_unique<korv3::MechSlot>(6));
    g.lance.push_back(std::make_unique<korv3::MechSlot>(7));
    // Two slots but a lance of one: lance_count and slot still see both, while the mission's stock
    // takes just the first.
    g.lance_size = 1;
    g.field_bases = 5;
    g.fresh = 1;
    g.store_d.add_ammo(3, 4);
    EXPECT_EQ(g.lance_count(), 2);
    EXPECT_EQ(g.slot(2)->mech, 7);
    EXPECT_EQ(g.slot(3), nullptr);

    // Without advancing, the answer is this same game: `made` is null because nothing new needs an
    // owner, and no save is written although the second argument is true.
    auto next = g.next_game(false, true);
    EXPECT_EQ(next.game, &g);
    EXPECT_EQ(next.made, nullptr);
    EXPECT_EQ(count_in(g.mission_stock, 0, 4), 1);
    EXPECT_EQ(count_in(g.mission_stock, 0, 6), 1);
    EXPECT_EQ(count_in(g.mission_stock, 0, 7), 0) << "beyond the lance size";
    EXPECT_EQ(count_in(g.mission_stock, 2, 9), 30);
    EXPECT_TRUE(g.store_d.items.empty());
    EXPECT_EQ(g.field_bases_at_start, 5);
    EXPECT_EQ(g.fresh, 0);
    EXPECT_TRUE(g_calls.empty());

    // Both changes stand for events during the mission. The commit returns to the 5 bases recorded
    // at the start and moves the recorded stock and `store_d` into the store. Ammunition 3 comes
    // to 4 and not 8, because the start had already emptied the first 4 out of `store_d`.
    g.field_bases = 1;
    g.store_d.add_ammo(3, 4);
    g.commit();
    EXPECT_EQ(count_in(g.store, 0, 4), 1);
    EXPECT_EQ(count_in(g.store, 2, 9), 30);
    EXPECT_EQ(count_in(g.store, 2, 3), 4);
    EXPECT_EQ(g.field_bases, 5);
    EXPECT_TRUE(g.mission_stock.items.empty());
}

// A stand-in cut: one base and two units of ammunition 3 go.
void cut_two_of_ammo_3(std::int32_t& bases, korv3::Store& items, korv3::Store& lost) {
    --bases;
    // The store calls take an item, so a throwaway store makes one. `lost` needs a copy, since the
    // original goes when this function returns.
    korv3::Store one(0);
    one.add_ammo(3, 2);
    lost.add_copy(one.items[0].get(), 2);
    items.remove_count(one.items[0].get(), 2);
}

TEST_F(GameTest, ALostFieldBaseKeepsItsLossesUntilTheSaveIsLoadedAgainOrTheCampaignMovesOn) {
    korv3::PilotFile ann("Ann");
    korv3::CampaignGame g(&ann, 1, 4);
    g.store.add_ammo(3, 5);
    (void)g.next_game(false, false);
    // The start recorded the 3 bases that the commit at the end goes back to.
    ASSERT_EQ(g.field_bases_at_start, 3);

    g.lose_field_base(nullptr);
    EXPECT_EQ(g.field_bases, 3) << "no cut, nothing lost";
    g.lose_field_base(&cut_two_of_ammo_3);
    EXPECT_EQ(g.field_bases, 2);
    EXPECT_EQ(count_in(g.store, 2, 3), 3);
    EXPECT_EQ(count_in(g.lost_items(), 2, 3), 2);
    // Lost items live in `store_d`, which a commit pours back into the store; that is how the
    // losses are undone.
    EXPECT_EQ(&g.lost_items(), &g.store_d);

    // The next mission's game starts from the store without the lost items.
    auto next = g.next_game(true, false);
    ASSERT_TRUE(next.made);
    // The new game gets 3 of the 5 units and this one has 5 again after its commit. If the lost 2
    // went back before the new store was filled, the new game would hold 5 as well.
    EXPECT_EQ(count_in(next.made->store, 2, 3), 3);
    EXPECT_TRUE(next.made->lost_items().items.empty());
    // The game itself, committed as its saved game is, has them back.
    EXPECT_EQ(count_in(g.store, 2, 3), 5);
    EXPECT_EQ(g.field_bases, 3);
    EXPECT_TRUE(g.lost_items().items.empty());
}

TEST_F(GameTest, AdvancingMakesTheNextGameAndWritesItsSave) {
    korv3::PilotFile ann("Ann");
    ann.changed = false;
    korv3::Store salvage(0);
    salvage.add_ammo(5, 11);
    // The hooks hand out this store as the mission's salvage. It is a local, so it has to outlive
    // the next_game calls.
    kv3test::g_salvage = &salvage;
    korv3::CampaignGame g(&ann, 1, 4);
    g.store.add_ammo(1, 2);
    g.store_b.add_ammo(1, 3);
    g.player.mech = 9;
    g.field_bases = 2;
    g.carried_value = 77;
    g.carried_bytes[3] = 9;
    g.lance.push_back(std::make_unique<korv3::MechSlot>(6));

    auto next = g.next_game(true, true);
    ASSERT_TRUE(next.made);
    korv3::CampaignGame& n = *next.made;
    EXPECT_EQ(n.operation, 2);
    EXPECT_EQ(n.mission, 1);
    EXPECT_EQ(n.field_bases, 3);
    // The 2 in `store` and the 3 in `store_b` arrive together as 5.
    EXPECT_EQ(count_in(n.store, 2, 1), 5);
    EXPECT_EQ(count_in(n.salvage, 2, 5), 11);
    EXPECT_EQ(n.player.mech, 9);
    EXPECT_EQ(n.carried_value, 77);
    EXPECT_EQ(n.carried_bytes[3], 9);
    ASSERT_EQ(n.lance.size(), 1u);
    // A fresh game does not try to load its save; the flag moves from the old game to the new one.
    EXPECT_EQ(n.fresh, 1);
    EXPECT_EQ(g.fresh, 0);
    EXPECT_TRUE(g.store_b.items.empty()) << "committed";
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].what, "save");
    // The save is written under the new position, 2/1, and not under the mission just finished.
    EXPECT_EQ(g_calls[0].path, "pilots//games//Ann0201.kv3");
    EXPECT_EQ(n.game_text, g_calls[0].path);

    g_calls.clear();
    kv3test::g_save_answer = false;
    ::testing::internal::CaptureStderr();
    // The first call left `g` at 1/4, so this one aims at the same 2/1 save again.
    auto failed = g.next_game(true, true);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(failed.made) << "the game is still made";
    EXPECT_NE(err.find("kv3: the campaign's saved game pilots//games//Ann0201.kv3 could not be written"),
              std::string::npos)
        << err;

    korv3::CampaignGame last(&ann, 4, 6);
    EXPECT_EQ(last.next_game(true, true).game, nullptr) << "the campaign is over";
}

}  // namespace
