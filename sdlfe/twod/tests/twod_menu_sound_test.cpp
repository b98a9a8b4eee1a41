// Menu sounds from the 2D host on a started sound module: found through the
// facade, played through the sound module, stopped by the copy's handle, and
// told in the log when KV3_SOUND_LOG is set.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "draxel/qsnd/sound_state.h"
#include "draxel/qsnd/tests/sound_fixtures.h"
#include "korv3/engine/base/game_engine.h"
#include "sdlfe/twod/twod_host.h"

namespace {

using sdlfe::SdlTwodHost;

class TwodMenuSound : public qsndtest::SoundTest {
protected:
    void SetUp() override {
        qsndtest::SoundTest::SetUp();
        quality = 1;
        write_archive("soundsM.qbd", {{"a.wav", qsndtest::good_wave()}});
        ASSERT_EQ(configure(R"(
SYNTAX 2
SETS ( menu (
  (menu_select "a.wav")
))
SOUND_GROUPS (
  (menu_group (menu_select))
)
)"),
                  1);
        ASSERT_EQ(qsnd::load_bank("menu"), 1);
        out.clear_calls();
    }
    void TearDown() override {
        unsetenv("KV3_SOUND_LOG");
        qsndtest::SoundTest::TearDown();
    }

    // Runs `body` and answers what it printed.
    template <class F>
    static std::string printed(F&& body) {
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        body();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    korv3::GameEngine engine{korv3::Platform{}, "kv3"};
};

TEST_F(TwodMenuSound, ASoundPlaysThroughTheSoundModuleAndStopsByItsCopy) {
    SdlTwodHost host(&engine);
    const std::uint32_t sound = host.load_sound("menu_select");
    ASSERT_NE(sound, 0u);
    const std::uint32_t playing = host.play_sound(sound, 1.0f);
    ASSERT_NE(playing, 0u);
    EXPECT_FALSE(out.calls_of("play ").empty());
    out.clear_calls();
    host.stop_sound(playing);
    EXPECT_FALSE(out.calls_of("stop ").empty());
    // The copy's handle is not the sound's: the sound's handle stops nothing.
    out.clear_calls();
    host.stop_sound(sound);
    EXPECT_TRUE(out.calls_of("stop ").empty());
}

TEST_F(TwodMenuSound, TheLogTellsEachPlayWhenAsked) {
    SdlTwodHost host(&engine);
    const std::uint32_t sound = host.load_sound("menu_select");
    ASSERT_NE(sound, 0u);
    EXPECT_EQ(printed([&] { (void)host.play_sound(sound, 1.0f); }), "");
    setenv("KV3_SOUND_LOG", "1", 1);
    EXPECT_EQ(printed([&] { (void)host.play_sound(sound, 1.0f); }), "kv3: menu sound menu_select plays\n");
    // A sound whose bank is gone is refused.
    ASSERT_EQ(qsnd::unload_bank("menu"), 1);
    EXPECT_EQ(printed([&] { EXPECT_EQ(host.play_sound(sound, 1.0f), 0u); }),
              "kv3: menu sound menu_select refused\n");
}

TEST_F(TwodMenuSound, AGroupPlaysThroughItsGroupAndStopsByItsPlay) {
    SdlTwodHost host(&engine);
    const std::uint32_t group = host.load_sound("menu_group");
    ASSERT_NE(group, 0u);
    setenv("KV3_SOUND_LOG", "1", 1);
    std::uint32_t playing = 0;
    EXPECT_EQ(printed([&] { playing = host.play_sound(group, 1.0f); }), "kv3: menu sound group plays\n");
    ASSERT_NE(playing, 0u) << "the group's play is named, so that it can be stopped";
    EXPECT_NE(playing, group);
    qsnd::InstanceHead* play = engine.object_for_handle<qsnd::InstanceHead>(playing);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->kind, qsnd::kKindGroup);
    // The group's step starts its member.
    frame();
    EXPECT_FALSE(out.calls_of("play ").empty());
    out.clear_calls();
    host.stop_sound(playing);
    EXPECT_FALSE(out.calls_of("stop ").empty()) << "the member stops with the group";
    // The ended play stops nothing more.
    frame();
    out.clear_calls();
    host.stop_sound(playing);
    EXPECT_TRUE(out.calls_of("stop ").empty());
}

TEST_F(TwodMenuSound, AHandleThatNamesNoSoundPlaysNothing) {
    SdlTwodHost host(&engine);
    EXPECT_EQ(host.play_sound(0, 1.0f), 0u);
    EXPECT_EQ(host.play_sound(0x7fffffff, 1.0f), 0u);
    EXPECT_TRUE(out.calls_of("play ").empty());
}

}  // namespace
