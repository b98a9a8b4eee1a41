// The sound module's start and end: the settings it takes through the device
// record, the music player's flags and the shutdown hook.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qsnd/cd_music.h"
#include "draxel/qsnd/sound_3d.h"
#include "draxel/qsnd/sound_state.h"
#include "platform/silent/silent_sound_output.h"

namespace {

// The module's state lives in process-wide objects behind accessor functions, so each test starts
// from default-built ones.
class SoundState : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    // The tests store lambdas that capture their locals by reference, and one stores a pointer to
    // a local output. Resetting here drops them before another test can reach them.
    void TearDown() override { reset(); }
    static void reset() {
        qsnd::sound_state() = qsnd::SoundState{};
        qsnd::sound_device() = qsnd::SoundDevice{};
        qsnd::cd_state() = qsnd::CdState{};
    }
};

TEST_F(SoundState, InitTakesTheLiveSettingsAndAnswersOneOnce) {
    std::int32_t lod = 2;
    std::int32_t mute = 1;
    float volume = 0.25f;
    std::vector<std::string> asked;
    // The lookup hands back addresses as void*, which lets integer and float settings share one
    // function; init must read each address as the type belonging to that name.
    qsnd::sound_device().setting = [&](const char* name) -> void* {
        asked.emplace_back(name);
        const std::string n(name);
        if (n == "SoundLOD") return &lod;
        if (n == "MuteSound") return &mute;
        if (n == "SoundVolume") return &volume;
        return nullptr;
    };
    qsnd::cd_state().flags = 0x7;
    // 9 is only a starting value that differs from the 2 expected below, so the check proves that
    // init wrote the field.
    qsnd::cd_state().play_mode = 9;

    EXPECT_EQ(qsnd::init(0x20000), 1);
    const qsnd::SoundState& s = qsnd::sound_state();
    EXPECT_EQ(asked, (std::vector<std::string>{"SoundLOD", "MuteSound", "SoundVolume"}));
    // quality and master_volume keep the address of the live setting, so later changes are seen on
    // both sides. muted is a plain copy taken during init.
    EXPECT_EQ(s.quality, &lod);
    EXPECT_EQ(s.mute, &mute);
    EXPECT_EQ(s.muted, 1);
    EXPECT_EQ(s.master_volume, &volume);
    EXPECT_EQ(s.window, 0x20000u);
    EXPECT_EQ(s.current_level, -1);
    EXPECT_EQ(s.cue_limit, 999u);
    EXPECT_TRUE(qsnd::is_muted());
    // The music player's two low flags are cleared and it plays one track at a time.
    EXPECT_EQ(qsnd::cd_state().flags, 0x4u);
    EXPECT_EQ(qsnd::cd_state().play_mode, 2);

    // The master volume is written through to the live setting.
    qsnd::set_master_volume(0.75f);
    // The write lands in the test's own variable, which goes from 0.25 to 0.75 through the stored
    // pointer.
    EXPECT_FLOAT_EQ(volume, 0.75f);

    // A second start changes nothing.
    mute = 0;
    // mute is now 0, so a repeated read of the settings would turn muted into 0. The second call
    // answers 0 and leaves both the window and the copy alone.
    EXPECT_EQ(qsnd::init(7), 0);
    EXPECT_EQ(s.window, 0x20000u);
    EXPECT_EQ(s.muted, 1);
}

TEST_F(SoundState, WithoutALookupTheModuleUsesItsOwnValues) {
    EXPECT_EQ(qsnd::init(0), 1);
    const qsnd::SoundState& s = qsnd::sound_state();
    EXPECT_EQ(*s.quality, 0);
    EXPECT_FLOAT_EQ(*s.master_volume, 1.0f);
    EXPECT_FALSE(qsnd::is_muted());
}

// shutdown runs the hook even with nothing configured and empties the sound path, but started
// stays 1. A later init therefore answers 0; starting again takes a fresh SoundState first.
TEST_F(SoundState, ShutdownRunsTheHookAndKeepsTheModuleStarted) {
    int hooks = 0;
    qsnd::sound_device().shutdown = [&](qsnd::ExtrasFreer) { ++hooks; };
    ASSERT_EQ(qsnd::init(0), 1);
    // Sound is not on (nothing configured): closing does nothing.
    EXPECT_EQ(qsnd::close(nullptr), 0);
    EXPECT_EQ(hooks, 0);
    qsnd::sound_state().sound_path = "a;b";
    qsnd::sound_state().sound_path_set = 1;
    EXPECT_EQ(qsnd::shutdown(), 1);
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(qsnd::sound_state().started, 1);
    EXPECT_TRUE(qsnd::sound_state().sound_path.empty());
    EXPECT_EQ(qsnd::sound_state().sound_path_set, 0);
    EXPECT_EQ(qsnd::init(0), 0);
}

TEST_F(SoundState, ClosingWhileSoundIsOnReleasesTheOutputOnce) {
    platform::SilentSoundOutput output(nullptr);
    ASSERT_EQ(output.open(nullptr, nullptr, nullptr), platform::kSoundOk);
    platform::SoundBufferDesc desc;
    desc.flags = platform::kSoundPrimaryBuffer | platform::kSoundCtrlPan | platform::kSoundCtrlVolume;
    std::int32_t primary = 0;
    ASSERT_EQ(output.create_buffer(desc, primary), platform::kSoundOk);
    // Handle 0 stands for no buffer, as the check after closing shows, so a real handle has to
    // differ from it.
    ASSERT_NE(primary, 0);

    std::vector<qsnd::ExtrasFreer> freers;
    qsnd::sound_device().output = &output;
    qsnd::sound_device().shutdown = [&](qsnd::ExtrasFreer f) { freers.push_back(f); };
    ASSERT_EQ(qsnd::init(0), 1);
    qsnd::SoundState& s = qsnd::sound_state();
    // What the configuration reader leaves once it has opened the output.
    s.configured = 1;
    s.primary_buffer = static_cast<std::uint32_t>(primary);

    // The freer does nothing; it is there to be compared, showing that close passes its argument
    // on to the hook unchanged.
    const qsnd::ExtrasFreer freer = [](void*, qsnd::SoundExtra*) {};
    EXPECT_EQ(qsnd::close(freer), 1);
    EXPECT_EQ(freers, (std::vector<qsnd::ExtrasFreer>{freer}));
    EXPECT_EQ(s.configured, 0);
    EXPECT_EQ(s.primary_buffer, 0u);
    std::int32_t status = 0;
    // The local copy of the handle outlives the cleared field. Asking the output about it shows
    // that the buffer itself is gone, not just the module's note of it.
    EXPECT_NE(output.get_status(primary, status), platform::kSoundOk);
    // Closed already: a second close does nothing.
    EXPECT_EQ(qsnd::close(freer), 0);
    EXPECT_EQ(freers.size(), 1u);
}

// What the camera hands over replaces what is stored, part by part; even a call
// with neither part marks the listener set.
TEST_F(SoundState, TheListenerKeepsWhatIsGivenAndCountsAsSetFromTheFirstCall) {
    const qsnd::SoundState& s = qsnd::sound_state();
    EXPECT_EQ(s.listener_set, 0);
    float rows_a[12];
    float rows_b[12];
    for (int i = 0; i < 12; ++i) {
        // The two sets differ in sign in every element, 1 against -1 up to 12 against -12, so a
        // partly copied set would show.
        rows_a[i] = static_cast<float>(i + 1);
        rows_b[i] = -static_cast<float>(i + 1);
    }
    const float velocity_a[3] = {1.5f, -2.0f, 3.25f};
    const float velocity_b[3] = {7.0f, 8.0f, 9.0f};
    const float zeros[12] = {};
    struct Step {
        const float* rows;
        const float* velocity;
        const float* want_rows;
        const float* want_velocity;
    };
    // The steps build on each other and must run in this order. The third passes no rows and still
    // expects rows_a from the second; the fourth passes no velocity and expects velocity_b from
    // the third.
    const Step steps[] = {
        {nullptr, nullptr, zeros, zeros},
        {rows_a, velocity_a, rows_a, velocity_a},
        {nullptr, velocity_b, rows_a, velocity_b},
        {rows_b, nullptr, rows_b, velocity_b},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(n++);
        EXPECT_EQ(qsnd::set_listener(step.rows, step.velocity), 1);
        EXPECT_EQ(s.listener_set, 1);
        EXPECT_EQ(std::vector<float>(s.listener, s.listener + 12),
                  std::vector<float>(step.want_rows, step.want_rows + 12));
        EXPECT_EQ(std::vector<float>(s.listener_velocity, s.listener_velocity + 3),
                  std::vector<float>(step.want_velocity, step.want_velocity + 3));
    }
}

TEST_F(SoundState, TheSpeedOfSoundIsKeptWithItsReciprocal) {
    EXPECT_EQ(qsnd::speed_of_sound(), 343.0f);
    qsnd::set_speed_of_sound(250.0f);
    EXPECT_EQ(qsnd::speed_of_sound(), 250.0f);
    // Setting the speed has to update both fields together. For 250 the reciprocal is 0.004,
    // compared exactly because the test does the same float division.
    EXPECT_EQ(qsnd::sound_state().speed_of_sound_reciprocal, 1.0f / 250.0f);
}

}  // namespace
