// What the session starts into for each start option: the viewers in their
// order of options, a mission handed to the facade's direct start (with the
// Instant Action game it makes), and a name refused with its line.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/pilot/pilot_file.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/viewers/start_target.h"
#include "testing/testing.h"

namespace {

// Runs the start target code against a temporary game folder and a fake platform. The mount list,
// the write folder and the pilots are global, so SetUp points the first two at the folder and
// TearDown resets all of them; tests that look a pilot up by name depend on that. Each test fills
// an Args, calls make once per case and inspects the target and the engine.
class StartTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        kept_ = korv3::mount_list();
        // This is the one archive written, which is why c1m1 can start and c1m2 is refused for its
        // missing reader.
        kv3test::write_file(dir_.path() / "qbd" / "c1" / "readerm1.qbd", "reader");
        korv3::Mounts mounts;
        mounts.folders = {dir_.path().string()};
        korv3::set_mount_list(mounts);
        korv3::set_write_folder(dir_.path().string());
    }
    // Runs before the members are destroyed, so the mount list stops naming the temporary folder
    // while that folder still exists.
    void TearDown() override {
        korv3::pilot_list().clear();
        korv3::current_pilot() = nullptr;
        korv3::set_write_folder("");
        korv3::set_mount_list(kept_);
    }

    // The session's two steps: the target, then (after the start-up) the briefing.
    sdlfe::StartTarget make(const sdlfe::Args& args) {
        // Null input and renderer are enough because the viewers are only constructed; no test
        // enters one or runs a frame.
        sdlfe::StartTarget target = sdlfe::make_start_target(args, engine_, nullptr, nullptr);
        sdlfe::prepare_briefing_start(args, target);
        return target;
    }

    kv3test::TempDir dir_;
    korv3::Mounts kept_;
    fakeplat::Record fake_;
    // Declared after the fake platform it is built on, so it is constructed later and destroyed
    // earlier.
    korv3::GameEngine engine_{fake_.platform(), "korv3.exe"};
};

TEST_F(StartTargetTest, TheViewersInTheOrderOfTheirOptions) {
    struct Case {
        const char* name;
        void (*set)(sdlfe::Args&);
        const char* state;  // none: no viewer
    };
    // The fly and dialog cases also set an option of lower rank, so they would fail if the order
    // of the branches changed. The lambdas capture nothing, which lets them convert to the plain
    // function pointer in Case.
    const Case cases[] = {
        {"nothing", [](sdlfe::Args&) {}, nullptr},
        {"--fly", [](sdlfe::Args& a) { a.mission = "c1m1"; a.fly = true; a.dialog_file = "d.qrd"; },
         "Debug Mission State"},
        {"--dialog", [](sdlfe::Args& a) { a.dialog_file = "d.qrd"; a.dialog_name = "TEST"; a.movie = "INTRO"; },
         "Debug Dialog State"},
        {"--movie", [](sdlfe::Args& a) { a.movie = "INTRO"; }, "Debug Movie State"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sdlfe::Args args;
        c.set(args);
        const sdlfe::StartTarget target = make(args);
        EXPECT_FALSE(target.refused);
        EXPECT_FALSE(target.mission_start);
        if (c.state == nullptr) {
            EXPECT_EQ(target.viewer, nullptr);
        } else {
            // A fatal check, since the next line dereferences the viewer.
            ASSERT_NE(target.viewer, nullptr);
            EXPECT_STREQ(target.viewer->name, c.state);
        }
    }
}

TEST_F(StartTargetTest, AMissionIsHandedToTheDirectStart) {
    sdlfe::Args args;
    args.mission = "c1m1";
    args.dialog_file = "d.qrd";  // the mission comes first
    const sdlfe::StartTarget target = make(args);
    EXPECT_TRUE(target.mission_start);
    EXPECT_EQ(target.viewer, nullptr);
    // A campaign mission makes no game of its own; only Instant Action and network starts put one
    // in the target.
    EXPECT_EQ(target.game, nullptr);
    EXPECT_TRUE(engine_.launch_requested());
    EXPECT_EQ(engine_.direct_start().world, 0);
    EXPECT_EQ(engine_.direct_start().engine_mode, 1);
    EXPECT_EQ(engine_.direct_start().mission, 1);
}

TEST_F(StartTargetTest, AnInstantActionStartMakesItsGame) {
    sdlfe::Args args;
    // The name splits into world c2 (index 1), Instant Action mission 4 and wave 3. SetUp writes
    // no archive for c2, and the start is still accepted.
    args.mission = "c2ia4w3";
    const sdlfe::StartTarget target = make(args);
    ASSERT_TRUE(target.mission_start);
    // The target holds the base class, so the cast also proves which kind of game was made;
    // another kind would give null and stop the test.
    const auto* game = dynamic_cast<const korv3::ActionGame*>(target.game.get());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->mode, 2);
    EXPECT_EQ(game->wave, 3);
    ASSERT_EQ(game->unit_count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(game->units[static_cast<std::size_t>(i)].mech, 5);
        EXPECT_TRUE(game->unit_flag(i));
    }
    EXPECT_EQ(engine_.direct_start().world, 1);
    // This 2 is the kind of start, a different value from the game's wave mode checked above,
    // which happens to be 2 as well.
    EXPECT_EQ(engine_.direct_start().engine_mode, 2);
    EXPECT_EQ(engine_.direct_start().mission, 4);
}

TEST_F(StartTargetTest, ANameThatCannotStartIsRefusedWithItsLineAndStartsNothing) {
    sdlfe::Args args;
    args.mission = "c1m2";
    // The capture has to surround make, because the refusal is printed while the target is being
    // built.
    testing::internal::CaptureStderr();
    const sdlfe::StartTarget target = make(args);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: --mission c1m2: no such mission (qbd/c1/readerm2.qbd not found)\n");
    EXPECT_TRUE(target.refused);
    EXPECT_FALSE(target.mission_start);
    // Shows that the refusal returned before anything was handed to the engine.
    EXPECT_FALSE(engine_.launch_requested());
}

// A briefing start walks the pilot "Briefing" from its campaign's first
// mission to the one named, keeping every game on the way, makes the match
// its current game, saves it and plays the three clicks to the briefing.
TEST_F(StartTargetTest, ABriefingStartWalksThePilotToItsMissionAndAddsTheThreeClicks) {
    sdlfe::Args args;
    // The walk starts at operation 1, mission 1, and the match itself is kept, so c3m4 is the
    // twelfth and last game, at index 11.
    args.briefing = "c3m4";
    const sdlfe::StartTarget target = make(args);
    ASSERT_FALSE(target.refused);
    EXPECT_EQ(target.viewer, nullptr);
    EXPECT_FALSE(target.mission_start);
    korv3::PilotFile* pilot = korv3::pilot_find("Briefing");
    ASSERT_NE(pilot, nullptr);
    // Four missions in each of the first two campaigns, then three of the third.
    ASSERT_EQ(pilot->campaign_games.size(), 12u);
    std::vector<std::pair<int, int>> walked;
    for (const auto& g : pilot->campaign_games) walked.emplace_back(g->operation, g->mission);
    EXPECT_EQ(walked.front(), std::make_pair(1, 1));
    EXPECT_EQ(walked[4], std::make_pair(2, 1));
    EXPECT_EQ(walked.back(), std::make_pair(3, 4));
    // Compared by address: the current game must be the very object the list owns, not an equal
    // copy.
    EXPECT_EQ(pilot->current, pilot->campaign_games.back().get());
    // The path lies under the write folder that SetUp set, so no pilot is saved outside the
    // temporary folder.
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "pilots" / "Briefing.kv3"));
    const std::vector<sdlfe::ScriptedClick> clicks = {
        {.frame = 40, .x = 70, .y = 60},
        {.frame = 80, .x = 150, .y = 135},
        {.frame = 100, .x = 470, .y = 320, .lab_default = 2},
    };
    // Comparing whole vectors also checks the order of the clicks and that nothing else was added.
    EXPECT_EQ(target.briefing_clicks, clicks);
}

TEST_F(StartTargetTest, ABriefingThatNamesNoCampaignMissionIsRefused) {
    struct Case {
        const char* name;
        const char* line;
    };
    // The first two names have no campaign and fail before a pilot is made. The last two belong to
    // campaigns 1 and 4, so they pass that check and are refused only when the walk runs out of
    // games, which gives the other line.
    const Case cases[] = {
        {"t1m1", "kv3: --briefing t1m1: not a campaign mission (c1m1 .. c4bm7)\n"},
        {"x9m1", "kv3: --briefing x9m1: not a campaign mission (c1m1 .. c4bm7)\n"},
        {"c1m9", "kv3: --briefing c1m9: no such campaign mission\n"},
        {"c4bm7", "kv3: --briefing c4bm7: no such campaign mission\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sdlfe::Args args;
        args.briefing = c.name;
        // Capture is started afresh for each case, because reading the captured text ends it.
        testing::internal::CaptureStderr();
        const sdlfe::StartTarget target = make(args);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_TRUE(target.refused);
        EXPECT_TRUE(target.briefing_clicks.empty());
    }
}

// A viewer named beside it is the start target and the briefing is not prepared.
TEST_F(StartTargetTest, ABriefingBesideAMovieLeavesThePilotsAlone) {
    sdlfe::Args args;
    args.briefing = "c1m2";
    args.movie = "INTRO";
    const sdlfe::StartTarget target = make(args);
    ASSERT_NE(target.viewer, nullptr);
    EXPECT_STREQ(target.viewer->name, "Debug Movie State");
    EXPECT_TRUE(target.briefing_clicks.empty());
    // No pilot is found because the second step returned at once on seeing the viewer. The check
    // also relies on TearDown having emptied the pilot list after earlier tests.
    EXPECT_EQ(korv3::pilot_find("Briefing"), nullptr);
}

}  // namespace
