#include "korv3/briefing/briefing_rules.h"

#include <gtest/gtest.h>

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
