// The chassis data: made once and counted, its motions, bands, falls, damage
// names and soils, and its failures.

#include "korv3/mech/mech_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "korv3/mech/tests/mech_fixture.h"
#include "korv3/mechanim/mech_anim.h"
#include "korv3/mechanim/motion_archive.h"
#include "korv3/mechanim/tests/motion_writer.h"
#include "korv3/mechdef/mech_definition.h"

namespace {

using DataTest = mechtest::World;

TEST_F(DataTest, ASyntheticLibraryAndDefinitionGiveOneCountedUsableRecord) {
    korv3::MechData* d = korv3::mech_data_find(0, true);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->usable, 1);
    EXPECT_EQ(d->references, 1);
    EXPECT_EQ(korv3::mech_data_find(0, false), d) << "one record per chassis";
    EXPECT_EQ(d->references, 2);
    EXPECT_EQ(korv3::mech_data_list().size(), 1u);
    EXPECT_NE(d->trees[0], nullptr);
    EXPECT_EQ(d->build_tree, d->trees[0]);
    EXPECT_EQ(d->trees[1], nullptr);
    for (int k = 0; k <= 6; ++k) EXPECT_NE(d->motions[static_cast<std::size_t>(k)], nullptr) << k;
    // The walk's "trans" (0.2, 0.6) keeps its max; its min is forced to 0.02.
    EXPECT_FLOAT_EQ(d->bands[4][0], 0.02f);
    EXPECT_FLOAT_EQ(d->bands[4][1], 0.6f);
    EXPECT_FLOAT_EQ(d->bands[2][1], 0.01f);
    EXPECT_FLOAT_EQ(d->bands[3][1], 0.05f);
    EXPECT_TRUE(data_hooks.errors.empty()) << data_hooks.errors[0];
    for (int k = 1; k <= 8; ++k) EXPECT_NE(d->actions[static_cast<std::size_t>(k)], nullptr) << k;
    EXPECT_FLOAT_EQ(d->actions[7]->frames_per_second, 15.0f);
    EXPECT_FLOAT_EQ(d->actions[2]->frames_per_second, 20.0f);
    EXPECT_FLOAT_EQ(d->switch_distances[0], 95.0f * 95.0f);
    EXPECT_FLOAT_EQ(d->switch_distances[1], 85.0f * 85.0f);
    korv3::mech_data_set_detail_scale(2.0f);
    EXPECT_FLOAT_EQ(d->switch_distances[0], 190.0f * 190.0f);
    korv3::mech_data_set_detail_scale(1.0f);
    ASSERT_NE(d->soils, nullptr);
    EXPECT_FLOAT_EQ(d->soils->factors[2], 0.9f);
    EXPECT_FLOAT_EQ(d->soils->factors[3], 1.0f);
    korv3::mech_data_release(d);
    korv3::mech_data_release(d);
    EXPECT_TRUE(korv3::mech_data_list().empty()) << "the last holder frees it";
}

TEST_F(DataTest, AMissingOrBrokenRequiredMotionMakesTheChassisUnusable) {
    struct Case {
        std::vector<std::string> left_out;
        bool broken;  // the step entry is there but cut short
        bool usable;
        std::string line;
    };
    const Case cases[] = {
        {{"step"},
         false,
         false,
         "kv3: the mech " + key + " cannot be used: its motion " + key +
             "_step is in no copy of motion.qbd\n"},
        {{"walk"},
         false,
         false,
         "kv3: the mech " + key + " cannot be used: its motion " + key +
             "_walk is in no copy of motion.qbd\n"},
        {{"trot"}, false, true, ""},
        {{"run", "stand"}, false, true, ""},
        {{},
         true,
         false,
         "kv3: the mech " + key + " cannot be used: its motion " + key +
             "_trot is broken and no copy of motion.qbd has it whole\n"},
    };
    for (const Case& c : cases) {
        korv3::mech_data_free_all();
        write_motions(c.left_out);
        if (c.broken) {
            korv3::motions_close();
            std::vector<std::pair<std::string, std::string>> entries;
            for (const char* name : {"stand", "step", "walk", "run", "limp"})
                entries.emplace_back(key + "_" + name, mechtest::motion(1.0f));
            std::string cut = mechtest::motion(1.0f);
            cut.resize(cut.size() / 2);
            entries.emplace_back(key + "_trot", cut);
            ASSERT_TRUE(kv3test::write_archive((dir / "qbd" / "motion.qbd").string(), entries));
        }
        data_hooks.calls.clear();
        ::testing::internal::CaptureStderr();
        korv3::MechData* d = korv3::mech_data_find(0, true);
        const std::string out = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(d != nullptr, c.usable) << c.line;
        if (!c.line.empty()) {
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("cannot be used"), std::string::npos) << out;
        }
        ASSERT_EQ(korv3::mech_data_list().size(), 1u) << "an unusable record stays listed";
        EXPECT_EQ(korv3::mech_data_find(0, true), c.usable ? d : nullptr);
        if (!c.usable) {
            for (const mechtest::Call& call : data_hooks.calls)
                EXPECT_NE(call.label, "0x004ac150") << "reported once: no message 3885 after the line";
        }
        if (d != nullptr) {
            korv3::mech_data_release(d);
            korv3::mech_data_release(d);
        }
    }
}

TEST_F(DataTest, TheStepIsPutInPhaseWithTheWalk) {
    step_shift = 2;
    write_motions({});
    korv3::MechData* d = korv3::mech_data_find(0, true);
    ASSERT_NE(d, nullptr);
    auto key_at_phase = [](korv3::MechAnim& m) {
        m.set_speed(1.0f);
        m.seek(m.phases[0], true);
        return m.first_key;
    };
    // Keys apart on the 60-frame loop, either way round.
    auto apart = [](std::int32_t a, std::int32_t b) {
        const std::int32_t gap = std::abs(a - b) % 60;
        return std::min(gap, 60 - gap);
    };
    korv3::MechAnim& walk = *d->motions[4];
    const std::int32_t walk_key = key_at_phase(walk);
    // The phases are sought on a 0.01 s grid, three keys of this loop: the
    // turned step finds its phase again within one grid step of the walk's.
    EXPECT_LE(apart(key_at_phase(*d->motions[3]), walk_key), 3) << "both at their first phase together";
    // Unturned, the step's first phase falls well away from the walk's.
    auto unturned = korv3::MechAnim::create((key + "_step").c_str(), 0.0f, 60);
    ASSERT_NE(unturned, nullptr);
    korv3::find_walk_phases(*unturned);
    EXPECT_GT(apart(key_at_phase(*unturned), walk_key), 6);
    korv3::mech_data_release(d);
}

TEST_F(DataTest, BandChecksReportAndTheLoadGoesOn) {
    dfn() = "version 2\nanimations (motion (trot (trans (0.5 0.4))))\nconfigurations (first ())\n";
    korv3::MechData* d = korv3::mech_data_find(0, true);
    ASSERT_NE(d, nullptr);
    const std::vector<std::string> want = {
        "512 795 AnimTransition ( " + key + " ): [trot]  min = 0.500 > max = 0.400",
        "512 800 AnimTransition ( " + key + " ): [walk max = 0.450] < [trot max = 0.500]",
        "512 800 AnimTransition ( " + key + " ): [trot max = 0.400] < [run max = 0.750]"};
    EXPECT_EQ(data_hooks.errors, want);
    EXPECT_FLOAT_EQ(d->bands[5][0], 0.5f) << "the bands stay as they are";
    korv3::mech_data_release(d);
}

TEST_F(DataTest, AMissingCollapseIsTheBackwardFallAtTwentyFrames) {
    write_motions({"collapser"});
    korv3::MechData* d = korv3::mech_data_find(0, true);
    ASSERT_NE(d, nullptr);
    for (int k : {7, 8}) {
        ASSERT_NE(d->actions[static_cast<std::size_t>(k)], nullptr) << k;
        EXPECT_EQ(d->actions[static_cast<std::size_t>(k)]->name, key + "_fallb") << k;
        EXPECT_FLOAT_EQ(d->actions[static_cast<std::size_t>(k)]->frames_per_second, 20.0f) << k;
    }
    korv3::mech_data_release(d);
}

TEST_F(DataTest, FailuresToSetUpAreToldOnce) {
    // No definition: the old error with line 226; no model: message 3884.
    dfn() = "version 1\n";
    EXPECT_EQ(korv3::mech_data_find(0, true), nullptr);
    ASSERT_FALSE(data_hooks.errors.empty());
    EXPECT_EQ(data_hooks.errors[0], "2048 226 Unable to setup (" + key + "): invalid data file");
    bool told = false;
    for (const mechtest::Call& c : data_hooks.calls)
        if (c.label == "0x004ac150" && c.values.size() >= 3 && c.values[2] == 3885) told = true;
    EXPECT_FALSE(told) << "the definition's error is the one word said";
    data_hooks.calls.clear();
    korv3::MechData* none = korv3::mech_data_new(1);
    ASSERT_EQ(none->usable, 0);
    ASSERT_FALSE(data_hooks.calls.empty());
    EXPECT_EQ(data_hooks.calls[0].label, "0x004ac150");
    EXPECT_EQ(data_hooks.calls[0].values[2], 3884u) << "chassis 1 has no model in the library";
}

TEST_F(DataTest, DamageNamesTakeTheMultiplayerFormsButForChassisSeven) {
    struct Case {
        std::int32_t chassis;
        bool multiplayer;
        const char* disable;
        const char* thigh;
    };
    const Case cases[] = {{0, false, "%s_disable", "%s_lthigh_destroy"},
                          {0, true, "%s_mdisable", "%s_lthigh_mdestroy"},
                          {7, true, "%s_disable", "%s_lthigh_destroy"}};
    for (const Case& c : cases) {
        korv3::MechData d;
        d.chassis = c.chassis;
        d.key = "k" + std::to_string(c.chassis);
        data_hooks.multiplayer = c.multiplayer;
        data_hooks.effects.clear();
        korv3::mech_damage_names_load(d);
        char disable[64], thigh[64];
        std::snprintf(disable, sizeof disable, c.disable, d.key.c_str());
        std::snprintf(thigh, sizeof thigh, c.thigh, d.key.c_str());
        ASSERT_GE(data_hooks.effects.size(), 5u);
        EXPECT_EQ(data_hooks.effects[0], disable);
        EXPECT_NE(std::find(data_hooks.effects.begin(), data_hooks.effects.end(), std::string(thigh)),
                  data_hooks.effects.end());
        EXPECT_EQ(data_hooks.effects.back(), "cpit_effects_explosion");
    }
    EXPECT_STREQ(korv3::soil_name(11), "unknown");
    EXPECT_STREQ(korv3::soil_name(10), "noslip");
}

TEST(MusicVolume, SilentBelow2048EitherWay) {
    static std::vector<std::string> seen;
    seen.clear();
    korv3::music_calls().stop = [] { seen.emplace_back("stop"); };
    korv3::music_calls().play_last = [] { seen.emplace_back("play"); };
    korv3::music_volume_set(2047, 2047);
    korv3::music_volume_set(2048, 0);
    korv3::music_volume_set(4000, 4000);
    korv3::music_volume_set(0, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"stop", "play", "stop"}));
    korv3::music_volume_set(4000, 4000);
    korv3::music_calls() = korv3::MusicCalls{};
}

// What the driver part's sound calls were given: each start and move, in order.
struct DriverSoundLog {
    std::vector<std::string> calls;
    float point[3] = {};
    bool placed = false;
    float volume = 0.0f;
    const float* velocity = nullptr;
    void* answer = nullptr;
};
DriverSoundLog& driver_log() {
    static DriverSoundLog log;
    return log;
}

// A chassis whose sounds 0 and 24 exist and sound 1 does not. The sound's starts answer the log's
// answer; a given source is moved.
TEST(DriverPart, PlaysTheChassisSoundOrMovesTheGivenSource) {
    int engine = 0;
    int own = 0;
    int source = 0;
    int started = 0;
    korv3::MechData data;
    data.sounds[0] = &engine;
    data.sounds[24] = &own;
    const korv3::DriverSoundCalls kept = korv3::driver_sound_calls();
    korv3::driver_sound_calls().play_at = [](void* sound, const float* point, float volume,
                                             const float* velocity) {
        DriverSoundLog& log = driver_log();
        log.calls.push_back(std::string("play ") + (sound != nullptr ? "sound" : "none"));
        log.placed = point != nullptr;
        if (point != nullptr) std::copy(point, point + 3, log.point);
        log.volume = volume;
        log.velocity = velocity;
        return log.answer;
    };
    korv3::driver_sound_calls().move = [](void*, const float* point, const float* velocity) {
        DriverSoundLog& log = driver_log();
        log.calls.emplace_back("move");
        log.placed = point != nullptr;
        if (point != nullptr) std::copy(point, point + 3, log.point);
        log.velocity = velocity;
    };
    const float at[3] = {1.0f, -2.0f, 30.0f};
    const float speed[3] = {0.0f, 0.0f, 4.0f};
    struct Case {
        const char* name;
        const korv3::MechData* data;
        std::int32_t index;
        void* source;
        void* answer;  // what a start answers
        void* want;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"no record", nullptr, 0, nullptr, &started, nullptr, {}},
        {"index below the table", &data, -1, nullptr, &started, nullptr, {}},
        {"index past the table", &data, korv3::kMechSoundCount, nullptr, &started, nullptr, {}},
        {"a sound the chassis lacks", &data, 1, nullptr, &started, nullptr, {}},
        {"a new instance", &data, 0, nullptr, &started, &started, {"play sound"}},
        {"the last sound", &data, 24, nullptr, &started, &started, {"play sound"}},
        {"a start that played nothing", &data, 0, nullptr, nullptr, nullptr, {"play sound"}},
        {"a given source is moved", &data, 0, &source, &started, &source, {"move"}},
        {"no sound: the source is left alone", &data, 1, &source, &started, nullptr, {}},
    };
    for (const Case& c : cases) {
        driver_log() = DriverSoundLog{};
        driver_log().answer = c.answer;
        EXPECT_EQ(korv3::DriverPart::play_sound(c.data, c.index, c.source, at, speed), c.want) << c.name;
        EXPECT_EQ(driver_log().calls, c.calls) << c.name;
        if (c.calls.empty()) continue;
        EXPECT_TRUE(driver_log().placed) << c.name;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(driver_log().point[i], at[i]) << c.name << " " << i;
        EXPECT_EQ(driver_log().velocity, speed) << c.name;
        if (c.source == nullptr) {
            EXPECT_EQ(driver_log().volume, 1.0f) << c.name;
        }
    }
    // No point: the sound starts unplaced.
    driver_log() = DriverSoundLog{};
    driver_log().answer = &started;
    EXPECT_EQ(korv3::DriverPart::play_sound(&data, 0, nullptr, nullptr, nullptr), &started);
    EXPECT_FALSE(driver_log().placed);
    // Without a start nothing plays.
    korv3::driver_sound_calls().play_at = nullptr;
    EXPECT_EQ(korv3::DriverPart::play_sound(&data, 0, nullptr, at, nullptr), nullptr);
    korv3::driver_sound_calls() = kept;
}

TEST(Speeds, TopAndLabSpeedFromTheEngineRating) {
    // Engine index 2: rating 10 + 5 x 2 = 20.
    EXPECT_FLOAT_EQ(korv3::top_speed(2, 50.0f), 20.0f / 50.0f * 1.5f * 10.8f * 0.2778f);
    EXPECT_FLOAT_EQ(korv3::lab_speed(2, 50.0f, false), 20.0f / 50.0f * 10.8f);
    EXPECT_FLOAT_EQ(korv3::lab_speed(2, 50.0f, true), 20.0f / 50.0f * 1.5f * 10.8f);
}

}  // namespace
