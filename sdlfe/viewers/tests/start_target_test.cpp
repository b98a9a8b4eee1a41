// What the session starts into for each start option: the viewers in their
// order of options, a mission handed to the facade's direct start (with the
// Instant Action game it makes), and a name refused with its line.

#include <gtest/gtest.h>

#include <string>

#include "draxel/qpaths/mounts.h"
#include "korv3/engine/tests/fake_platform.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/viewers/start_target.h"
#include "testing/testing.h"

namespace {

class StartTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        kept_ = korv3::mount_list();
        kv3test::write_file(dir_.path() / "qbd" / "c1" / "readerm1.qbd", "reader");
        korv3::Mounts mounts;
        mounts.folders = {dir_.path().string()};
        korv3::set_mount_list(mounts);
    }
    void TearDown() override { korv3::set_mount_list(kept_); }

    sdlfe::StartTarget make(const sdlfe::Args& args) { return sdlfe::make_start_target(args, engine_, nullptr, nullptr); }

    kv3test::TempDir dir_;
    korv3::Mounts kept_;
    fakeplat::Record fake_;
    korv3::GameEngine engine_{fake_.platform(), "korv3.exe"};
};

TEST_F(StartTargetTest, TheViewersInTheOrderOfTheirOptions) {
    struct Case {
        const char* name;
        void (*set)(sdlfe::Args&);
        const char* state;  // none: no viewer
    };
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
    EXPECT_EQ(target.game, nullptr);
    EXPECT_TRUE(engine_.launch_requested());
    EXPECT_EQ(engine_.direct_start().world, 0);
    EXPECT_EQ(engine_.direct_start().engine_mode, 1);
    EXPECT_EQ(engine_.direct_start().mission, 1);
}

TEST_F(StartTargetTest, AnInstantActionStartMakesItsGame) {
    sdlfe::Args args;
    args.mission = "c2ia4w3";
    const sdlfe::StartTarget target = make(args);
    ASSERT_TRUE(target.mission_start);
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
    EXPECT_EQ(engine_.direct_start().engine_mode, 2);
    EXPECT_EQ(engine_.direct_start().mission, 4);
}

TEST_F(StartTargetTest, ANameThatCannotStartIsRefusedWithItsLineAndStartsNothing) {
    sdlfe::Args args;
    args.mission = "c1m2";
    testing::internal::CaptureStderr();
    const sdlfe::StartTarget target = make(args);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: --mission c1m2: no such mission (qbd\\c1\\readerm2.qbd not found)\n");
    EXPECT_TRUE(target.refused);
    EXPECT_FALSE(target.mission_start);
    EXPECT_FALSE(engine_.launch_requested());
}

}  // namespace
