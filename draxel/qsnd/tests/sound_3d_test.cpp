// Positional sound against the listener (distance, pan, Doppler) and volume
// fades, with the fixes and exact-float switches.

#include <cmath>

#include "draxel/qsnd/sound_3d.h"
#include "draxel/qsnd/tests/sound_fixtures.h"

namespace {

using qsndtest::good_wave;
using qsndtest::SoundTest;

// Three sounds cover the cases: pos has a distance range from 50 to 400, flat has none and so no
// 3D handling, and engine has the range and loops, for the Doppler tests.
class Sound3d : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        quality = 1;
        write_archive("soundsM.qbd", {{"a.wav", good_wave()}, {"b.wav", good_wave()}});
        ASSERT_EQ(configure(R"(
SYNTAX 2
SETS ( b (
  (pos "a.wav" FREQUENCY RANGE (50.0 400.0))
  (flat "b.wav")
  (engine "b.wav" FREQUENCY RANGE (50.0 400.0) LOOPED)
))
)"),
                  1);
        ASSERT_EQ(qsnd::load_bank("b"), 1);
        // The listener at the origin, its right axis along +x.
        const float rows[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        qsnd::set_listener(rows, nullptr);
        // Drops what the set-up itself sent to the output, so a test sees only its own calls.
        out.clear_calls();
    }

    // Starts a sound and clears the calls that starting made, so later checks see only the update
    // under test. A failed play is reported but null is still returned.
    qsnd::Instance* play(const char* name, const float* at, float level = 1.0f) {
        qsnd::InstanceHead* playing = qsnd::play_at(qsnd::find_sound(name), at, level, nullptr);
        EXPECT_NE(playing, nullptr) << name;
        out.clear_calls();
        return static_cast<qsnd::Instance*>(playing);
    }

    std::string id(const qsnd::Instance* instance) const { return std::to_string(instance->buffer); }
};

TEST_F(Sound3d, TheApproximatedDistanceDecidesVolumeAndPan) {
    struct Case {
        float x, y;
        std::int32_t answer;
        std::int32_t pan;
        std::int32_t volume;
    };
    // 100 counts as 103.0625 away, 200 as 206.125, 390 as about 404.5
    // (beyond 400: silenced); 10 along the right axis counts as 10.25.
    const Case table[] = {
        {0, 100, 1, 0, -636},  {0, 200, 1, 0, -1873}, {0, 390, 0, 0, -10000}, {10, 0, 1, 1560, 0},
        {-10, 0, 1, -1560, 0}, {0, 0, 1, 0, 0},       {0, 40, 1, 0, 0},
    };
    // One instance serves all rows, so a row also shows recovery from the one before: after the
    // silenced 390 the next row must be back at volume 0.
    qsnd::Instance* instance = play("pos", nullptr);
    for (const Case& c : table) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        out.clear_calls();
        const float at[3] = {c.x, c.y, 0};
        // The volumes fit a fall of 12 for each unit beyond 50: 53.0625 x 12 = 636.75, cut to
        // -636, and at 40 there is no fall yet. The pans fit 1600 x 10 / 10.25 = 1560.98, cut to
        // 1560. At the listener itself the pan is 0.
        EXPECT_EQ(qsnd::update_3d(instance, at, nullptr, 0), c.answer);
        EXPECT_EQ(out.volume_of(static_cast<std::int32_t>(instance->buffer)), c.volume);
        if (c.answer == 1) {
            EXPECT_EQ(out.calls_of("pan "),
                      std::vector<std::string>{"pan " + id(instance) + " " + std::to_string(c.pan)});
        } else {
            EXPECT_TRUE(out.calls_of("pan ").empty());
        }
        // The position is stored even when the sound is out of range and silenced, where no pan is
        // sent.
        EXPECT_EQ(instance->has_position, 1);
        EXPECT_EQ(instance->position[1], c.y);
    }
}

TEST_F(Sound3d, AStoredPositionIsUsedWhenNoneIsGivenAndMutingSilences) {
    qsnd::Instance* instance = play("pos", nullptr, 0.5f);
    const float at[3] = {0, 100, 0};
    ASSERT_EQ(qsnd::update_3d(instance, at, nullptr, 0), 1);
    // Half the level is -1000, and the fall with distance is simply added to it.
    EXPECT_EQ(out.volume_of(static_cast<std::int32_t>(instance->buffer)), -1000 - 636);
    // The volume setter places it again at the stored position.
    ASSERT_EQ(qsnd::set_instance_volume(instance, 1.0f), 1);
    EXPECT_EQ(out.volume_of(static_cast<std::int32_t>(instance->buffer)), -636);
    mute = 1;
    qsnd::sound_state().muted = 1;
    // Null here means the stored position. Muting forces the lowest volume, but the answer stays
    // 1, unlike for a sound out of range.
    ASSERT_EQ(qsnd::update_3d(instance, nullptr, nullptr, 0), 1);
    EXPECT_EQ(out.volume_of(static_cast<std::int32_t>(instance->buffer)), -10000);
}

TEST_F(Sound3d, WithoutAListenerOrA3dFlagThePlayIsCentred) {
    qsnd::sound_state().listener_set = 0;
    qsnd::Instance* instance = play("pos", nullptr);
    const float at[3] = {10, 0, 0};
    EXPECT_EQ(qsnd::update_3d(instance, at, nullptr, 0), 1);
    // The source is 10 along the right axis, which would give pan 1560 with a listener set.
    EXPECT_EQ(out.calls_of("pan "), std::vector<std::string>{"pan " + id(instance) + " 0"});
    EXPECT_EQ(out.volume_of(static_cast<std::int32_t>(instance->buffer)), 0);

    // A flat sound given a position: centred with the fixes on, untouched with them off.
    qsnd::Instance* flat = play("flat", nullptr, 0.5f);
    EXPECT_EQ(qsnd::update_3d(flat, at, nullptr, 0), 1);
    EXPECT_EQ(out.calls_of("volume "), std::vector<std::string>{"volume " + id(flat) + " -1000"});
    korv3::switches().fixes = 0;
    out.clear_calls();
    EXPECT_EQ(qsnd::update_3d(flat, at, nullptr, 0), 1);
    EXPECT_TRUE(out.calls().empty());
    // A null instance answers -1, apart from the 0 for out of range and the 1 for placed.
    EXPECT_EQ(qsnd::update_3d(nullptr, at, nullptr, 0), -1);
}

TEST_F(Sound3d, DopplerLowersASourceMovingAwayExactAndRounded) {
    for (const std::uint8_t exact : {1, 0}) {
        SCOPED_TRACE(exact);
        korv3::switches().exact_float = exact;
        qsnd::Instance* instance = play("engine", nullptr);
        const auto buffer = static_cast<std::int32_t>(instance->buffer);
        ASSERT_EQ(out.set_frequency(buffer, 22050), 0);
        const float at[3] = {100, 0, 0};
        const float away[3] = {34.3f, 0, 0};
        ASSERT_EQ(qsnd::update_3d(instance, at, away, 1), 1);
        std::uint32_t now = 0;
        ASSERT_EQ(out.get_frequency(buffer, now), 0);
        // The speed away from the listener is 100 x 34.3 / 103.0625 = 33.28; over 343 that is
        // 0.097, which leaves a factor of 0.903.
        EXPECT_NEAR(now / 22050.0, 0.903, 0.001);
        // The same sum in the module's own precision.
        const float rel = (100.0f * 34.3f) / 103.0625f;
        double shifted = (1.0 - static_cast<double>(rel) * static_cast<double>(1.0f / 343.0f)) * 22050.0;
        // With exact float off the product is rounded to single precision before the fraction is
        // cut, which can move the result to the next whole number.
        if (exact == 0) shifted = static_cast<float>(shifted);
        EXPECT_EQ(now, static_cast<std::uint32_t>(shifted));
        qsnd::stop(instance);
    }
}

TEST_F(Sound3d, DopplerRoundsToSinglePrecisionOnlyWithExactFloatOff) {
    // A frequency whose shifted value lies just below a whole number in
    // double precision but rounds up to it in single precision.
    qsnd::Instance* instance = play("engine", nullptr);
    const auto buffer = static_cast<std::int32_t>(instance->buffer);
    const float at[3] = {100, 0, 0};
    const float away[3] = {34.3f, 0, 0};
    const float rel = (100.0f * 34.3f) / 103.0625f;
    const double factor = 1.0 - static_cast<double>(rel) * static_cast<double>(1.0f / 343.0f);
    std::uint32_t chosen = 0;
    // Single precision keeps 24 significant bits, so its steps grow with the value: between 524288
    // and 1048576 they are 0.0625, and a fraction above 0.96875 rounds up to the next whole
    // number. The search stops at the first frequency where the two whole parts differ; 0 means
    // none was found.
    for (std::uint32_t f = 1000; f < 2000000 && chosen == 0; ++f) {
        const double shifted = factor * f;
        if (static_cast<std::int64_t>(shifted) != static_cast<std::int64_t>(static_cast<float>(shifted)))
            chosen = f;
    }
    ASSERT_NE(chosen, 0u);
    const double shifted = factor * chosen;
    for (const std::uint8_t exact : {1, 0}) {
        korv3::switches().exact_float = exact;
        // Set again on each pass, because the update before it replaced the buffer's frequency
        // with the shifted one.
        ASSERT_EQ(out.set_frequency(buffer, chosen), 0);
        ASSERT_EQ(qsnd::update_3d(instance, at, away, 1), 1);
        std::uint32_t now = 0;
        ASSERT_EQ(out.get_frequency(buffer, now), 0);
        const auto expected = exact != 0 ? static_cast<std::uint32_t>(shifted)
                                         : static_cast<std::uint32_t>(static_cast<float>(shifted));
        EXPECT_EQ(now, expected) << "exact " << int{exact} << " at " << chosen;
    }
}

TEST_F(Sound3d, AFadeMovesAt2500ASecondAndEndsExactlyWithTheFixes) {
    qsnd::Instance* instance = play("flat", nullptr);
    const auto buffer = static_cast<std::int32_t>(instance->buffer);
    // An eighth of the full volume is -3000 hundredths of a decibel.
    EXPECT_EQ(qsnd::fade_to(instance, 0, 0.125f), instance);
    std::vector<std::int32_t> seen;
    // A step of 0.1 seconds at 2500 a second is 250, so twelve steps make exactly 3000.
    for (int i = 0; i < 12; ++i) {
        frame(0.1f);
        seen.push_back(out.volume_of(buffer));
    }
    EXPECT_EQ(seen.front(), -250);
    EXPECT_EQ(seen.back(), -3000);
    EXPECT_TRUE(qsnd::sound_state().fades.empty());
    // A finished fade's record moves to the free list, from which the next fade takes it.
    EXPECT_EQ(qsnd::sound_state().free_fades.size(), 1u);
    EXPECT_EQ(qsnd::is_playing(instance), 1);

    // With the fixes off a fade in steps that miss the target swings about it for good.
    korv3::switches().fixes = 0;
    ASSERT_EQ(out.set_volume(buffer, 0), 0);
    qsnd::fade_to(instance, 0, 0.125f);
    EXPECT_TRUE(qsnd::sound_state().free_fades.empty()) << "the record is reused";
    for (int i = 0; i < 90; ++i) {
        frame(1.0f / 30.0f);
        // A step is 2500 / 30 = 83.3, so the target is reached after about 36 frames. From frame
        // 40 on the volume may stray by one step at most, hence the tolerance of 84.
        if (i >= 40) {
            EXPECT_NEAR(out.volume_of(buffer), -3000, 84) << i;
        }
    }
    EXPECT_EQ(qsnd::sound_state().fades.size(), 1u);
    // Against a limit it ends there.
    qsnd::stop_fades();
    qsnd::Instance* again = play("flat", nullptr);
    qsnd::fade_to(again, 0, 0.0f);
    // The full way of 10000 takes 4 seconds, or 120 frames; one more allows for rounding.
    for (int i = 0; i < 121; ++i) frame(1.0f / 30.0f);
    EXPECT_TRUE(qsnd::sound_state().fades.empty());
    EXPECT_EQ(out.volume_of(static_cast<std::int32_t>(again->buffer)), -10000);
}

TEST_F(Sound3d, AFadeToSilenceWithStopAtEndStopsTheInstance) {
    qsnd::Instance* instance = play("flat", nullptr);
    const auto buffer = static_cast<std::int32_t>(instance->buffer);
    // With stop at end the answer is null although the fade has begun, so null is no sign of
    // failure here.
    EXPECT_EQ(qsnd::fade_to(instance, 1, 0.0f), nullptr);
    // 39 steps of 250 give -9750, one short of silence; the fortieth reaches -10000 and stops the
    // instance in the same frame.
    for (int i = 0; i < 39; ++i) frame(0.1f);
    EXPECT_EQ(out.volume_of(buffer), -9750);
    EXPECT_EQ(qsnd::is_playing(instance), 1);
    frame(0.1f);
    EXPECT_EQ(out.volume_of(buffer), -10000);
    EXPECT_EQ(qsnd::is_playing(instance), 0);
    EXPECT_TRUE(qsnd::sound_state().fades.empty());
}

TEST_F(Sound3d, PlayAtFadedFadesUnlessTheTargetIsNoneOrTheSame) {
    struct Case {
        float target;
        std::size_t fades;
    };
    // A target of -1 asks for no fade, and 1 equals the starting level, so neither makes a record.
    const Case table[] = {{0.5f, 1}, {-1.0f, 0}, {1.0f, 0}};
    for (const Case& c : table) {
        SCOPED_TRACE(c.target);
        qsnd::stop_fades();
        qsnd::InstanceHead* playing =
            qsnd::play_at_faded(qsnd::find_sound("flat"), nullptr, 1.0f, nullptr, c.target, 0);
        ASSERT_NE(playing, nullptr);
        EXPECT_EQ(qsnd::sound_state().fades.size(), c.fades);
    }
    // The limited play fades too.
    qsnd::stop_fades();
    ASSERT_NE(qsnd::play_limited(qsnd::find_sound("flat"), nullptr, 1.0f, nullptr, 0.25f), nullptr);
    ASSERT_EQ(qsnd::sound_state().fades.size(), 1u);
    // A quarter is two halvings at -1000 each.
    EXPECT_EQ(qsnd::sound_state().fades.front().target, -2000.0f);
}

TEST_F(Sound3d, AFadeOfAReleasedInstanceIsDroppedAndNeverTouchesItsBuffer) {
    qsnd::Instance* instance = play("flat", nullptr);
    const std::string buffer = id(instance);
    qsnd::fade_to(instance, 1, 0.0f);
    frame(0.1f);
    ASSERT_EQ(qsnd::sound_state().fades.size(), 1u);
    qsnd::unload_bank("b");
    EXPECT_TRUE(qsnd::sound_state().fades.empty());
    out.clear_calls();
    // 5 seconds is longer than the 4 a full fade takes, so a fade left behind would have shown
    // both its volume steps and its final stop.
    for (int i = 0; i < 50; ++i) frame(0.1f);
    EXPECT_TRUE(out.calls_of("volume ").empty());
    EXPECT_TRUE(out.calls_of("stop ").empty());
}

}  // namespace
