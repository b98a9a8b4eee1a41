#include "korv3/briefing/briefing_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechtables/weights.h"

namespace korv3 {
namespace {

double tons(const Store& s) {
    double t = 0;
    for (const auto& i : s.items) t += i->kind() == 0 ? 0.0 : i->mass(-1);
    return t;
}
std::int64_t mechs(const Store& s) {
    std::int64_t n = 0;
    for (const auto& i : s.items) n += i->kind() == 0 ? i->count : 0;
    return n;
}

// A game store of engines of one type, added one by one until it weighs at
// least `min_tons`, and six chassis; the work store holds the same, and the
// salvage store is empty.
struct Stores {
    Store s{0}, g{0}, c{0}, overflow{0};
};
void fill(Stores& st, double min_tons) {
    const auto index = static_cast<std::int32_t>(engine_index(300));
    while (tons(st.g) < min_tons) {
        st.g.add_engine(index, 1);
        st.s.add_engine(index, 1);
    }
    for (Store* store : {&st.s, &st.g}) {
        for (int m = 0; m < 6; ++m) store->add_base(m % 3);
    }
}
double one_engine() {
    Store one(0);
    one.add_engine(static_cast<std::int32_t>(engine_index(300)), 1);
    return tons(one);
}

TEST(BriefingRealloc, TwoFieldBasesKeepSixHundredTonsAndFourMechs) {
    Stores st;
    fill(st, 700.0);
    ASSERT_GE(tons(st.g), 700.0);
    const double before = tons(st.g);
    reallocate(st.s, st.g, st.c, 2, st.overflow);
    EXPECT_LE(tons(st.g), 600.0);
    EXPECT_GT(tons(st.g), 600.0 - one_engine());  // as many as fit
    EXPECT_EQ(mechs(st.g), 4);
    EXPECT_EQ(mechs(st.c), 2);
    EXPECT_NEAR(tons(st.g) + tons(st.c), before, 1e-6);  // nothing lost
    EXPECT_NEAR(tons(st.overflow), tons(st.c), 1e-6);
    EXPECT_EQ(mechs(st.overflow), 2);
    EXPECT_EQ(st.s.count(), 0);
}

TEST(BriefingRealloc, NoFieldBaseKeepsTheGameStoreWhole) {
    Stores st;
    fill(st, 100.0);
    const double kept = tons(st.g);
    // The salvage store adds one more chassis that only the work store holds.
    st.s.add_base(7);
    st.c.add_base(7);
    reallocate(st.s, st.g, st.c, 0, st.overflow);
    EXPECT_EQ(mechs(st.g), 6);
    EXPECT_NEAR(tons(st.g), kept, 1e-6);
    EXPECT_EQ(mechs(st.c), 1);
    EXPECT_EQ(st.overflow.count(), 0);
}

TEST(BriefingButtonsTest, TableByGameKind) {
    using S = ButtonState;
    struct Case {
        std::int32_t kind, operation, mission;
        bool ready;
        S abort, launch, mechlab, replay, salvage;
        bool at_once;
    };
    const Case cases[] = {
        {1, 1, 1, true, S::On, S::On, S::Off, S::On, S::Off, false},
        {1, 2, 3, true, S::On, S::On, S::On, S::On, S::On, false},
        {1, 2, 3, false, S::Off, S::Off, S::Off, S::Off, S::Off, false},
        {2, 0, 0, true, S::On, S::On, S::On, S::Hidden, S::Hidden, false},
        {3, 0, 0, true, S::Hidden, S::On, S::Hidden, S::Hidden, S::Hidden, true},
        {3, 0, 0, false, S::Hidden, S::Off, S::Hidden, S::Hidden, S::Hidden, false},
        {4, 0, 0, true, S::On, S::On, S::Hidden, S::Hidden, S::Hidden, false},
        {0, 0, 0, true, S::On, S::On, S::On, S::On, S::On, false},
        {-1, 0, 0, true, S::On, S::On, S::On, S::On, S::Off, false},
    };
    for (const auto& c : cases) {
        const BriefingButtons b = briefing_buttons(c.kind, c.ready, c.operation, c.mission);
        EXPECT_EQ(b.abort, c.abort) << c.kind;
        EXPECT_EQ(b.launch, c.launch) << c.kind;
        EXPECT_EQ(b.mechlab, c.mechlab) << c.kind << " " << c.operation << "/" << c.mission;
        EXPECT_EQ(b.replay, c.replay) << c.kind;
        EXPECT_EQ(b.salvage, c.salvage) << c.kind;
        EXPECT_EQ(b.launch_at_once, c.at_once) << c.kind;
    }
}

TEST(BriefingButtonsTest, LaunchKeyOnlyOnceLoaded) {
    EXPECT_EQ(briefing_key_command(false, 1, 0), -1);
    EXPECT_EQ(briefing_key_command(true, 1, 0), kBriefLaunch);
    EXPECT_EQ(briefing_key_command(true, 4, 2), kBriefMechLab);  // bit 2 alone is no press
    EXPECT_EQ(briefing_key_command(true, 0, 0), -1);
}

TEST(BriefingMapFolder, TheOldNameMapsIntoTheImagesFolderOnly) {
    const std::filesystem::path images = "/game/images";
    EXPECT_EQ(briefing_map_folder("..\\data\\common\\images\\maps", images), images / "maps");
    EXPECT_EQ(briefing_map_folder("../Data/Common/Images/Maps", images), images / "maps");
    EXPECT_TRUE(briefing_map_folder("..\\..\\etc", images).empty());
    EXPECT_TRUE(briefing_map_folder("/etc", images).empty());
}

}  // namespace
}  // namespace korv3

namespace korv3 {
namespace {

// Mechs 2 and 5 have definitions; mech 5's first stock configuration holds
// one engine.
MechStock invented_stock(std::int32_t mech) {
    static const std::unique_ptr<MechConfig> five = [] {
        auto c = std::make_unique<MechConfig>(5, "five_a");
        Store s(1);
        c->add_copy(s.add_engine(static_cast<std::int32_t>(engine_index(200)), 1), 1);
        return c;
    }();
    if (mech == 5) return {true, five.get()};
    if (mech == 2) return {true, nullptr};
    return {};
}

TEST(BriefingFitUnit, NextHeldMechWrapsAndKeepingLeavesTheUnit) {
    struct Case {
        std::int32_t own;
        std::vector<std::int32_t> held;
        bool keeping;
        std::int32_t expected;
    };
    const Case cases[] = {
        {3, {5}, false, 5},   // the next mech the store holds
        {17, {2}, false, 2},  // wrapping after the last stock mech
        {3, {}, false, -1},   // none held
        {3, {4}, false, -1},  // held, but without a definition
        {3, {5}, true, -1},   // keeping: mech 3 stays, but it has no definition
        {5, {}, true, 5},     // keeping a mech the store does not hold
    };
    for (const auto& c : cases) {
        Store store(0);
        for (std::int32_t m : c.held) store.add_base(m);
        MechSlot unit(c.own);
        fit_unit(unit, store, c.keeping, invented_stock);
        EXPECT_EQ(unit.mech, c.expected) << c.own << " " << c.keeping;
    }
}

TEST(BriefingFitUnit, StockConfigurationIsTakenWithOneChassis) {
    Store store(0);
    store.add_base(5);
    store.add_base(5);
    MechSlot unit(5);
    fit_unit(unit, store, false, invented_stock);
    ASSERT_NE(unit.config, nullptr);
    EXPECT_EQ(unit.config->chassis, 5);
    EXPECT_TRUE(unit.config->items.empty());  // the store held no engine: cut away
    ASSERT_NE(store.find_base(5), nullptr);
    EXPECT_EQ(store.find_base(5)->count, 1);
}

}  // namespace
}  // namespace korv3

namespace korv3 {
namespace {

// Every item of a store by kind and type, with its count.
std::map<std::pair<int, int>, std::int64_t> counts(const Store& s) {
    std::map<std::pair<int, int>, std::int64_t> answer;
    for (const auto& i : s.items) answer[{i->kind(), i->type()}] += i->count;
    return answer;
}

// Mech 5's configuration of `weapons` of weapon 6.
std::unique_ptr<MechConfig> five_with(std::int32_t weapons) {
    auto c = std::make_unique<MechConfig>(5, "five_b");
    Store s(1);
    if (weapons > 0) c->add_copy(s.add_weapon(6, 1), weapons);
    return c;
}

// A unit fitted against a store that holds the lance's mechs whole takes its
// chassis and items out of it and gives nothing back: the configuration it
// had is only what it asks for, cut to what the store holds. Before, its
// items were given back too, and the store kept a second set of them.
TEST(BriefingFitUnit, AConfigurationIsTakenFromTheStoreAndNothingGivenBack) {
    struct Case {
        const char* what;
        std::int32_t held_chassis;  // of the store, one of it
        std::int32_t held_weapons;  // of weapon 6 in the store
        std::int32_t asked;         // weapons of the unit's configuration of mech 5
        std::int32_t mech;          // the unit's mech after the fitting
        std::int32_t fitted;        // weapons of its configuration after; -1 none
        std::int64_t left;          // weapons left in the store
    };
    const Case cases[] = {
        {"the store holds the mech whole", 5, 2, 2, 5, 2, 0},
        {"and a spare", 5, 3, 2, 5, 2, 1},
        {"short of a weapon: cut", 5, 1, 2, 5, 1, 0},
        {"the mech is gone: the next one, the old plan dropped", 2, 2, 2, 2, -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store store(0);
        store.add_base(c.held_chassis);
        Store weapons(1);
        if (c.held_weapons > 0) store.add_copy(weapons.add_weapon(6, 1), c.held_weapons);
        MechSlot unit(5);
        unit.config = five_with(c.asked);
        fit_unit(unit, store, false, invented_stock);
        EXPECT_EQ(unit.mech, c.mech);
        if (c.fitted < 0) {
            EXPECT_EQ(unit.config, nullptr);
        } else {
            ASSERT_NE(unit.config, nullptr);
            ASSERT_EQ(unit.config->items.size(), 1u);
            EXPECT_EQ(unit.config->items.front()->count, c.fitted);
        }
        EXPECT_EQ(counts(store)[std::make_pair(1, 6)], c.left);
        EXPECT_EQ(store.find_base(5), nullptr) << "the fitted chassis is taken";
    }
}

// A campaign's mission: the briefing fits the player's mech, the mission
// starts, the mech comes back whole; the next mission's briefing, and the
// mission played again from its own game, both fit the player's slot with its
// mech and leave the store as the first briefing left it: nothing lost,
// nothing doubled.
TEST(BriefingFitUnit, AWonMissionsNextBriefingFitsTheSameMechFromTheSameStore) {
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "played again" : "the next mission");
        CampaignGame first(nullptr, 1, 2);
        Store weapons(1);
        first.store.add_base(5);
        first.store.add_copy(weapons.add_weapon(6, 1), 3);
        first.player.mech = 5;
        first.player.config = five_with(2);
        fit_unit(first.player, first.store, false, invented_stock);
        const auto briefed = counts(first.store);
        EXPECT_EQ(briefed.at({1, 6}), 1);
        EXPECT_EQ(briefed.count({0, 5}), 0u);

        (void)first.next_game(false, false);
        first.returned_items().add_base(5);
        first.returned_items().add_copy(weapons.add_weapon(6, 1), 2);
        std::unique_ptr<CampaignGame> made;
        CampaignGame* game = &first;
        if (again) {
            first.commit();
        } else {
            made = first.next_game(true, false).made;
            ASSERT_NE(made, nullptr);
            game = made.get();
        }
        fit_unit(game->player, game->store, false, invented_stock);
        EXPECT_EQ(game->player.mech, 5);
        ASSERT_NE(game->player.config, nullptr);
        EXPECT_EQ(game->player.config->items.front()->count, 2);
        EXPECT_EQ(counts(game->store), briefed);
    }
}

}  // namespace
}  // namespace korv3
