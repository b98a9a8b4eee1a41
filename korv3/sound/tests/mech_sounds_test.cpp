// The cockpit's mech sounds by index: loading, limited plays, stopping at
// once or with a fade to silence.

#include "korv3/sound/mech_sounds.h"

#include "draxel/qsnd/sound_3d.h"
#include "draxel/qsnd/tests/sound_fixtures.h"

namespace {

using qsndtest::good_wave;
using qsndtest::SoundTest;

// Configures three of the thirty entries, all using one wave. Only mech_missilelock has a minimum
// delay, so the other two can be played twice in a row.
class MechSounds : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        quality = 1;
        write_archive("soundsM.qbd", {{"a.wav", good_wave()}});
        ASSERT_EQ(configure(R"(
SYNTAX 2
SETS ( MECH (
  (mech_missilelock "a.wav" MINDELAY (2.0))
  (damaged "a.wav")
  (mech_traitor "a.wav")
))
)"),
                  1);
        // No bank is loaded yet, so this lookup leaves every entry at none. Tests that need sounds
        // load the MECH bank and then look the names up again.
        korv3::mech_sounds_load();
        qsnd::set_mission_time(&mission);
    }
    void TearDown() override {
        // The sound system was given a pointer to a member of this fixture, so it is taken back
        // before the fixture goes.
        qsnd::set_mission_time(nullptr);
        korv3::mech_sounds_load();
        SoundTest::TearDown();
    }
    // No test here advances it, so two plays of one entry are 0 seconds apart, inside the 2 second
    // delay.
    float mission = 10.0f;
};

TEST_F(MechSounds, TheThirtyNamesByIndex) {
    // Samples both ends and some middle entries, plus -1 and 30, the nearest indexes outside the
    // table.
    const std::pair<std::int32_t, const char*> table[] = {
        {0, "mech_missilelock"},
        {1, "damaged"},
        {9, "mech_chit_rarm"},
        {12, "mech_acquirelock"},
        {19, "ecm_engaged"},
        {20, "single_fire_engaged"},
        {24, "snd_gyro_overload"},
        {29, "mech_traitor"},
        {-1, nullptr},
        {30, nullptr},
    };
    for (const auto& [index, name] : table) {
        if (name == nullptr) {
            EXPECT_EQ(korv3::mech_sound_name(index), nullptr) << index;
        } else {
            EXPECT_STREQ(korv3::mech_sound_name(index), name) << index;
        }
    }
}

TEST_F(MechSounds, BeforeTheBankIsLoadedEveryEntryIsNone) {
    for (std::int32_t i = 0; i < korv3::kMechSoundCount; ++i) EXPECT_EQ(korv3::mech_sound(i), nullptr) << i;
    EXPECT_EQ(korv3::mech_sound_play(1, 1.0f), nullptr);
    korv3::mech_sound_stop(1, true);
    korv3::mech_sound_stop(1, false);
    // Neither stop may start a fade, as the entry has no sound.
    EXPECT_TRUE(qsnd::sound_state().fades.empty());
    EXPECT_EQ(korv3::mech_sound_play(30, 1.0f), nullptr);
}

TEST_F(MechSounds, PlaysAreLimitedAndOnlyTheLastInstanceIsStopped) {
    ASSERT_EQ(qsnd::load_bank("MECH"), 1);
    korv3::mech_sounds_load();
    EXPECT_NE(korv3::mech_sound(0), nullptr);
    EXPECT_EQ(korv3::mech_sound(2), nullptr) << "not in the configuration";
    // The minimum delay refuses a second play within 2 seconds.
    ASSERT_NE(korv3::mech_sound_play(0, 1.0f), nullptr);
    EXPECT_EQ(korv3::mech_sound_play(0, 1.0f), nullptr);
    // The refused play has overwritten the instance kept from the first one.
    EXPECT_EQ(korv3::mech_sound_instance(0), nullptr);

    qsnd::InstanceHead* first = korv3::mech_sound_play(1, 1.0f);
    // Entry 1 has no delay, so both plays succeed and the second takes the first one's place in
    // the table.
    qsnd::InstanceHead* second = korv3::mech_sound_play(1, 1.0f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, first);
    EXPECT_EQ(korv3::mech_sound_instance(1), second);
    korv3::mech_sound_stop(1, false);
    // The first instance is no longer kept by the entry, so the stop does not reach it.
    EXPECT_EQ(qsnd::is_playing(first), 1);
    EXPECT_EQ(qsnd::is_playing(second), 0);
    EXPECT_EQ(korv3::mech_sound_instance(1), nullptr);
}

TEST_F(MechSounds, StopWithFadeOutLowersTheVolumeThenStops) {
    ASSERT_EQ(qsnd::load_bank("MECH"), 1);
    korv3::mech_sounds_load();
    auto* playing = static_cast<qsnd::Instance*>(korv3::mech_sound_play(29, 1.0f));
    ASSERT_NE(playing, nullptr);
    korv3::mech_sound_stop(29, true);
    EXPECT_EQ(korv3::mech_sound_instance(29), nullptr);
    // Read before the frames run, so the volume can still be looked up by buffer once the sound
    // has stopped.
    const auto buffer = static_cast<std::int32_t>(playing->buffer);
    frame(1.0f);
    // One frame of 1.0 covers a quarter of the way to -10000, and the sound is still playing.
    EXPECT_EQ(out.volume_of(buffer), -2500);
    EXPECT_EQ(qsnd::is_playing(playing), 1);
    for (int i = 0; i < 3; ++i) frame(1.0f);
    // After four frames in all the volume is at the bottom, and only then has the instance
    // stopped.
    EXPECT_EQ(out.volume_of(buffer), -10000);
    EXPECT_EQ(qsnd::is_playing(playing), 0);
}

}  // namespace
