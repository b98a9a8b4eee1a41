/*
 * Drives the briefing controller through hand-made frames with a fake engine behind it, and judges
 * it by the calls the fake logs, the visibility of the map objects and the contents of the stores.
 * Each update call stands for one frame, and its second argument says whether the mission has
 * finished loading, on which launching and the division of the stores depend. The fake is declared
 * before the controller in each test, because the script keeps a reference to its services. The
 * reached voice marker is shared through briefing_marker() and not held by a controller.
 */
#include "korv3/briefing/briefing_controller.h"

#include <gtest/gtest.h>

#include "draxel/qreader/lookup.h"
#include "korv3/mechtables/weights.h"
#include "korv3/objectives/tests/reader_tree.h"

namespace korv3 {
namespace {

using korv3::testing::reader_tree;

class FakeScreen : public BriefingScreenServices {
public:
    std::int32_t kind = 1;
    std::int32_t operation = 2, mission = 3;
    std::int32_t field_bases = 2;
    Store game{0}, salvage{0};
    std::vector<std::string> log;

    std::uint32_t sound_by_name(const char*) override { return 4; }
    std::uint32_t play_sound(std::uint32_t s, float) override { return s + 100; }
    bool sound_playing(std::uint32_t) override { return true; }
    std::int32_t current_game_kind() override { return kind; }
    // Outside a campaign (kind other than 1) the outputs stay untouched, so a caller must test the
    // result before using them.
    bool campaign_position(std::int32_t* op, std::int32_t* m) override {
        if (kind != 1) return false;
        *op = operation;
        *m = mission;
        return true;
    }
    // Set to false to make launch() report failure; the attempt is logged either way.
    bool launches = true;
    bool launch() override {
        log.push_back("launch");
        return launches;
    }
    void unload_mission() override { log.push_back("unload"); }
    void launch_multiplayer() override { log.push_back("launch_multiplayer"); }
    void switch_state(std::int32_t state) override { log.push_back("state " + std::to_string(state)); }
    Store* game_store() override { return &game; }
    Store* campaign_salvage_store() override { return kind == 1 ? &salvage : nullptr; }
    std::int32_t campaign_field_bases() override { return field_bases; }
};

// Section m2 makes three map objects: a text and a circle at marker 0, then a line at marker 1.
constexpr const char* kBriefingFile = R"((default (SOUND ("v" MARKERS ((circle (at (5 5))))))
  m2 (SOUND ("v2" MARKERS ((text (at (1 1) string "A") circle (at (2 2))) (line (points ((0 0) (1 1)))))))))";

// Node pointers are compared, so the lookup must return the node inside the given tree. With last
// argument 2 the unknown m9 falls back to default; with 3 the multiplayer tree wins even though m2
// exists.
TEST(BriefingControllerTest, SectionByNameThenDefaultThenMultiplayer) {
    auto briefing = reader_tree(kBriefingFile);
    auto mpinfo = reader_tree(R"((briefing (SOUND ("mp"))))");
    EXPECT_EQ(briefing_section(briefing.get(), "m2", mpinfo.get(), 0),
              qrdr::find_value(briefing.get(), "m2"));
    EXPECT_EQ(briefing_section(briefing.get(), "m9", mpinfo.get(), 2),
              qrdr::find_value(briefing.get(), "default"));
    EXPECT_EQ(briefing_section(briefing.get(), "m2", mpinfo.get(), 3),
              qrdr::find_value(mpinfo.get(), "briefing"));
}

TEST(BriefingControllerTest, PlaysShowsOneAFrameAndLaunchesOnLOnlyOnceLoaded) {
    FakeScreen services;
    auto briefing = reader_tree(kBriefingFile);
    BriefingController screen(services, briefing_section(briefing.get(), "m2", nullptr, 0));
    EXPECT_FALSE(screen.ready);
    EXPECT_EQ(screen.buttons.launch, ButtonState::Off);
    screen.start_script();
    screen.update(0.1f, false, 0, 0, 0);  // the voice
    // The fake does not override set_marker_callback, so the test reports the marker itself.
    briefing_marker_reached(0);
    screen.update(0.1f, false, 0, 0, 0);  // marker 0
    screen.update(0.1f, false, 1, 0, 0);  // the text; L while loading does nothing
    EXPECT_TRUE(services.log.empty());
    // An assertion that ends the test here, since the next lines index the list.
    ASSERT_EQ(screen.script.map_items.size(), 3u);
    EXPECT_EQ(screen.script.map_items[0]->flags & qtwod::kHidden, 0u);
    EXPECT_NE(screen.script.map_items[1]->flags & qtwod::kHidden, 0u);  // the circle comes a frame later
    // The load and the key arrive in the same frame, so readiness has to be settled before the key
    // is handled.
    screen.update(0.1f, true, 1, 0, 0);                                 // loaded: L launches
    EXPECT_TRUE(screen.ready);
    EXPECT_EQ(services.log, (std::vector<std::string>{"launch", "state 5"}));
}

// A network game launches by itself once loaded: its own launch step, then
// the launch and the mission's state, or back to the main menu when the
// launch fails.
TEST(BriefingControllerTest, MultiplayerLaunchesByItselfOnceLoaded) {
    struct Case {
        bool launches;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {true, {"launch_multiplayer", "launch", "state 5"}},
        {false, {"launch_multiplayer", "launch", "unload", "state 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.launches);
        FakeScreen services;
        services.kind = 3;
        services.launches = c.launches;
        BriefingController screen(services, nullptr);
        screen.update(0.1f, false, 0, 0, 0);
        EXPECT_TRUE(services.log.empty());
        screen.update(0.1f, true, 0, 0, 0);
        EXPECT_EQ(services.log, c.log);
    }
}

TEST(BriefingControllerTest, TwoFieldBasesKeepSixHundredTonsAndFourMechsAtLoad) {
    FakeScreen services;
    const auto engine = static_cast<std::int32_t>(engine_index(300));
    double tons = 0;
    while (tons < 700.0) {
        // The total is recounted after each added engine, so the loop stops at the first sum of
        // 700 or more, at least 100 above what may stay. Kind 0, the mechs, is left out of the
        // weight.
        services.game.add_engine(engine, 1);
        tons = 0;
        for (const auto& i : services.game.items) tons += i->kind() == 0 ? 0.0 : i->mass(-1);
    }
    for (int m = 0; m < 6; ++m) services.game.add_base(m);
    BriefingController screen(services, nullptr);
    screen.update(0.1f, true, 0, 0, 0);
    double kept = 0;
    std::int64_t mechs = 0;
    for (const auto& i : services.game.items) {
        if (i->kind() == 0) {
            mechs += i->count;
        } else {
            kept += i->mass(-1);
        }
    }
    // An upper bound, because whole engines need not add up to exactly 600. Of the six mechs four
    // stay, so two must have left the game's store.
    EXPECT_LE(kept, 600.0);
    EXPECT_EQ(mechs, 4);
    EXPECT_GT(screen.overflow_store.count(), 0);
    EXPECT_GT(services.salvage.count(), 0);
}

}  // namespace
}  // namespace korv3
