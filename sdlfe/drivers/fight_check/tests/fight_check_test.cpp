// The headless fight check over invented mechs: the summary, the state dump
// and its hash, and the scripted input's windows.

#include "sdlfe/drivers/fight_check/fight_check.h"

#include "draxel/qclass/node.h"
#include "korv3/engine/base/frame_steps.h"
#include "korv3/engine/base/game_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A small fight: the player and two AI mechs that walk, shoot (their reload
// timers jump up) and take damage, all drawn from a seed.
class FakeFight : public sdlfe::FightWorld {
public:
    explicit FakeFight(std::uint32_t seed) : seed_(seed) {
        for (int i = 0; i < 3; ++i) {
            sdlfe::FightMech m;
            m.identity = &ids_[i];
            m.player = i == 0;
            m.has_transform = true;
            m.has_controls = true;
            m.has_torso = i != 2;
            m.parts = {{1.0f, 1.0f}, {1.0f, 1.0f}};
            m.reload = {0.0f, std::nullopt, 0.0f};
            mechs_.push_back(m);
        }
    }
    // One game step: every mech walks; the seed decides who shoots and who is hit.
    void advance() {
        ++steps_;
        clock_ += 1.0f / 30.0f;
        for (sdlfe::FightMech& m : mechs_) {
            m.transform[9] += 0.5f + static_cast<float>(next() % 8) / 16.0f;
            m.transform[11] += 0.25f;
            m.heat = static_cast<float>(next() % 100) / 10.0f;
            for (std::optional<float>& r : m.reload) {
                if (!r) continue;
                *r = next() % 10 == 0 ? 2.0f : std::max(0.0f, *r - 0.1f);
            }
            if (next() % 15 == 0) m.parts[0].first = std::max(0.0f, m.parts[0].first - 0.125f);
        }
    }
    std::vector<sdlfe::FightMech> mechs() override { return visible_; }
    float mission_clock() override { return clock_; }
    std::uint64_t steps_run() override { return steps_; }
    std::uint32_t first_seed() override { return seed_; }
    std::uint64_t aim_previews() override { return 0; }

    // What the sensors list this step (all mechs unless a test takes some away).
    void show_all() { visible_ = mechs_; }

    std::vector<sdlfe::FightMech> mechs_;
    std::vector<sdlfe::FightMech> visible_;
    float clock_ = 0.0f;

private:
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 16;
    }
    std::uint32_t seed_;
    std::uint32_t state_ = seed_;
    std::uint64_t steps_ = 0;
    int ids_[3] = {};
};

struct RunOutput {
    std::string text;
    std::string hash_line;
};

// A fixed-clock run: the state print before each step and the fight check after it.
RunOutput fight_run(std::uint32_t seed, float threshold, std::int32_t steps, int run_steps = 120) {
    FakeFight world(seed);
    sdlfe::FightCheck check;
    check.threshold = threshold;
    check.steps = steps;
    testing::internal::CaptureStdout();
    for (int i = 0; i < run_steps; ++i) {
        world.show_all();
        check.state_print(world, static_cast<std::uint64_t>(i) + 1);
        world.advance();
        world.show_all();
        if (threshold > 0.0f) check.step(world);
    }
    RunOutput out;
    out.text = testing::internal::GetCapturedStdout();
    const std::size_t at = out.text.find("hash ");
    if (at != std::string::npos) out.hash_line = out.text.substr(at, out.text.find('\n', at) - at);
    return out;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(FightCheck, TwoRunsWithTheSameSeedPrintTheSameDumpAndSummaryAndAnotherSeedChangesTheHash) {
    const RunOutput first = fight_run(7, 2.0f, 50);
    const RunOutput again = fight_run(7, 2.0f, 50);
    const RunOutput other = fight_run(8, 2.0f, 50);
    ASSERT_FALSE(first.hash_line.empty()) << first.text;
    EXPECT_EQ(first.text, again.text);
    EXPECT_NE(first.hash_line, other.hash_line);
    // Each output once; the summary counted some shots and hits.
    EXPECT_EQ(count(first.text, "kv3: state after 50 steps\n"), 1u) << first.text;
    EXPECT_EQ(count(first.text, "kv3: fight after "), 1u) << first.text;
    EXPECT_EQ(first.text.find("AI shots 0,"), std::string::npos) << first.text;
}

TEST(FightCheck, TheDumpComesAtTheStartOfStepNPlusOneWithItsHash) {
    FakeFight world(3);
    sdlfe::FightCheck check;
    check.steps = 4;
    world.show_all();
    std::vector<std::uint64_t> printed_at;
    testing::internal::CaptureStdout();
    for (std::uint64_t n = 1; n <= 8; ++n)
        if (check.state_print(world, n)) printed_at.push_back(n);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed_at, std::vector<std::uint64_t>{5});
    EXPECT_EQ(out.rfind("kv3: aim previews 0\nkv3: state after 4 steps\nsteps 0 seed 00000003 clock 00000000\nmech 0:", 0),
              0u)
        << out;
    // The hash is over every byte of the dump before its own line.
    const std::size_t hash_at = out.find("hash ");
    ASSERT_NE(hash_at, std::string::npos);
    const std::string dump = out.substr(out.find("steps "), hash_at - out.find("steps "));
    char expected[32];
    std::snprintf(expected, sizeof expected, "hash %016llx\n",
                  static_cast<unsigned long long>(sdlfe::state_hash(dump)));
    EXPECT_EQ(out.substr(hash_at), expected);
    // An empty weapon slot is left out of the dump: two reload words a mech.
    const std::string mech0 = dump.substr(dump.find("mech 0:"), dump.find('\n', dump.find("mech 0:")) - dump.find("mech 0:"));
    EXPECT_EQ(mech0.substr(mech0.find(" reload")), " reload 00000000 00000000") << mech0;
    // N of 0: nothing.
    sdlfe::FightCheck off;
    testing::internal::CaptureStdout();
    for (std::uint64_t n = 1; n <= 8; ++n) EXPECT_FALSE(off.state_print(world, n));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A print whose step can no longer come is told once, with the last step
// the print saw; a print already made, or none armed, tells nothing.
TEST(FightCheck, AStatePrintThatCannotComeIsToldOnceAndOnlyWhenArmedAndNotPrinted) {
    FakeFight world(3);
    world.show_all();
    struct Case {
        std::int32_t steps;
        std::uint64_t last_step;
        const char* said;
    };
    const Case cases[] = {
        {1800, 1009, "kv3: state after 1800 steps not reached: the mission ended at step 1009\n"},
        {1800, 0, "kv3: state after 1800 steps not reached: the mission ended at step 0\n"},
        {4, 9, ""},  // printed at step 5
        {0, 9, ""},  // not armed
    };
    for (const Case& c : cases) {
        sdlfe::FightCheck check;
        check.steps = c.steps;
        testing::internal::CaptureStdout();
        for (std::uint64_t n = 1; n <= c.last_step; ++n) check.state_print(world, n);
        (void)testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        const bool told = check.tell_state_missed("the mission ended");
        const bool again = check.tell_state_missed("the run ended");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said) << c.steps << " " << c.last_step;
        EXPECT_EQ(told, *c.said != '\0');
        EXPECT_FALSE(again);
    }
}

TEST(FightCheck, TheHashStartsFromTheTestDriversValue) {
    EXPECT_EQ(sdlfe::state_hash(""), 0x14650FB0739D0383ULL);
    EXPECT_EQ(sdlfe::state_hash("a"), (0x14650FB0739D0383ULL ^ 0x61u) * 0x100000001B3ULL);
    EXPECT_NE(sdlfe::state_hash("ab"), sdlfe::state_hash("ba"));
}

// The summary's cases on a hand-made fight: the threshold, the player's death,
// no AI shot, a mech that leaves the sensors' list, an empty weapon slot.
TEST(FightCheck, TheSummaryIsWrittenOnceAtTheThresholdOrThePlayersDeath) {
    struct Case {
        const char* name;
        bool player_dies;        // at step 3
        bool ai_shoots;          // the AI mech's first weapon fires at step 2
        bool ai_leaves;          // the AI mech is not listed from step 4 on
        bool ai_beams;           // the AI mech's third weapon holds a beam on steps 2 to 4 and 6
        int written_at;          // the step of the summary
        const char* expected;
    };
    const Case cases[] = {
        {"the threshold", false, true, false, false, 6,
         "kv3: fight after 0.2 s: first AI shot at 0.07 s, AI shots 1, hits on the player 1 (damage 0.5, the "
         "first at "
         "0.10 s), player shots 0, hits on the AI 0 (damage 0.0), dead: the player no, AI mechs 0 of 1; "
         "paths: the "
         "AI's 10 m, the player's 5 m; the player's throttle 0.500 (target 0.750), speed 5.00 m/s; vehicle "
         "shots 0, turret shots 0; the player's shut-downs 0\n"},
        {"the player's death", true, true, false, false, 3,
         "kv3: fight after 0.1 s: first AI shot at 0.07 s, AI shots 1, hits on the player 1 (damage 0.5, the "
         "first at "
         "0.10 s), player shots 0, hits on the AI 0 (damage 0.0), dead: the player yes, AI mechs 0 of 1; "
         "paths: the "
         "AI's 4 m, the player's 2 m; the player's throttle 0.500 (target 0.750), speed 5.00 m/s; vehicle "
         "shots 0, turret shots 0; the player's shut-downs 0\n"},
        {"no AI shot and a mech gone", false, false, true, false, 6,
         "kv3: fight after 0.2 s: first AI shot at -1.00 s, AI shots 0, hits on the player 1 (damage 0.5, "
         "the first "
         "at 0.10 s), player shots 0, hits on the AI 0 (damage 0.0), dead: the player no, AI mechs 0 of 1; "
         "paths: "
         "the AI's 4 m, the player's 5 m; the player's throttle 0.500 (target 0.750), speed 5.00 m/s; "
         "vehicle shots 0, turret shots 0; the player's shut-downs 0\n"},
        // A beam that comes on is a shot; held, it is the same one.
        {"a beam on twice", false, false, false, true, 6,
         "kv3: fight after 0.2 s: first AI shot at 0.07 s, AI shots 2, hits on the player 1 (damage 0.5, the "
         "first at "
         "0.10 s), player shots 0, hits on the AI 0 (damage 0.0), dead: the player no, AI mechs 0 of 1; "
         "paths: the "
         "AI's 10 m, the player's 5 m; the player's throttle 0.500 (target 0.750), speed 5.00 m/s; vehicle "
         "shots 0, turret shots 0; the player's shut-downs 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFight world(1);
        world.mechs_.resize(2);
        sdlfe::FightMech& player = world.mechs_[0];
        sdlfe::FightMech& ai = world.mechs_[1];
        sdlfe::FightCheck check;
        check.threshold = 0.2f - 0.001f;
        testing::internal::CaptureStdout();
        int written_at = 0;
        for (int step = 1; step <= 10; ++step) {
            world.clock_ = static_cast<float>(step) / 30.0f;
            player.transform[9] += 1.0f;
            ai.transform[11] += 2.0f;
            // The player's speed is over the ground: the climb is left out.
            player.throttle = 0.5f;
            player.commanded_throttle = 0.75f;
            player.velocity[0] = 3.0f;
            player.velocity[1] = 4.0f;
            player.velocity[2] = 4.0f;
            if (step == 2 && c.ai_shoots) ai.reload[0] = 1.5f;
            if (c.ai_beams) ai.beams = {false, false, (step >= 2 && step <= 4) || step == 6};
            if (step == 3) player.parts[1].second -= 0.5f;
            if (step == 3 && c.player_dies) player.death_time = 12.0f;
            world.visible_ = world.mechs_;
            if (c.ai_leaves && step >= 4) world.visible_.pop_back();
            if (check.step(world)) written_at = step;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(written_at, c.written_at);
        EXPECT_EQ(out, c.expected);
    }
}

// A vehicle's shot is a reload timer that jumps up, as a mech's; a turret's
// is a next fire time moved on or a beam that comes on. A shooter first seen
// mid-fight, or one that changes kind at the same address, counts nothing on
// that step.
TEST(FightCheck, VehicleAndTurretShotsAreCountedApart) {
    struct Shooters : public sdlfe::FightWorld {
        std::vector<sdlfe::FightMech> mechs() override { return {}; }
        std::vector<sdlfe::FightShooter> shooters() override { return now; }
        float mission_clock() override { return 0.0f; }
        std::uint64_t steps_run() override { return 0; }
        std::uint32_t first_seed() override { return 0; }
        std::uint64_t aim_previews() override { return 0; }
        std::vector<sdlfe::FightShooter> now;
    };
    int ids[3] = {};
    const auto vehicle = [&](float a, float b) {
        sdlfe::FightShooter s;
        s.identity = &ids[0];
        s.reload = {a, b};
        return s;
    };
    const auto turret = [&](int id, float next, bool beam) {
        sdlfe::FightShooter s;
        s.identity = &ids[id];
        s.turret = true;
        s.next_fire_time = next;
        s.beam_on = beam;
        return s;
    };
    struct Step {
        std::vector<sdlfe::FightShooter> shooters;
        std::int32_t vehicle_shots, turret_shots;  // the totals after it
    };
    const Step steps[] = {
        {{vehicle(0.0f, 0.0f), turret(1, 1.0f, false)}, 0, 0},
        // Both of the vehicle's weapons fire; the turret fires once.
        {{vehicle(2.0f, 1.5f), turret(1, 3.0f, false)}, 2, 1},
        // Reloading and waiting count nothing; a second turret appears.
        {{vehicle(1.9f, 1.4f), turret(1, 3.0f, false), turret(2, 5.0f, true)}, 2, 1},
        // The first turret's beam comes on; the second's stays on.
        {{vehicle(1.8f, 1.3f), turret(1, 3.0f, true), turret(2, 5.0f, true)}, 2, 2},
        // A turret record at the vehicle's old address is no shot of either.
        {{turret(0, 9.0f, true)}, 2, 2},
    };
    Shooters world;
    sdlfe::FightCheck check;
    check.threshold = 100.0f;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        world.now = steps[i].shooters;
        EXPECT_FALSE(check.step(world));
        EXPECT_EQ(check.totals().vehicle_shots, steps[i].vehicle_shots);
        EXPECT_EQ(check.totals().turret_shots, steps[i].turret_shots);
    }
    EXPECT_NE(check.report(1.0f).find("; vehicle shots 2, turret shots 2; the player's shut-downs 0\n"), std::string::npos)
        << check.report(1.0f);
}

TEST(FightCheck, NoThresholdWritesNothing) {
    FakeFight world(1);
    sdlfe::FightCheck check;
    world.mechs_[0].death_time = 1.0f;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) {
        world.show_all();
        world.mechs_[0].death_time += 1.0f;
        EXPECT_FALSE(check.step(world));
    }
    // The player died, but no threshold was given: the report is off.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(check.finished());
}

TEST(FightCheck, TheScriptedInputHoldsItsCommandsInTheirWindows) {
    const struct {
        std::int32_t command;
        std::uint64_t step;
        std::uint32_t state;
        std::uint32_t expected;
    } cases[] = {
        {24, 1, 0, 2},   {24, 90, 0, 2},  {24, 91, 0, 0},  {24, 0, 0, 0},  {2, 120, 0, 2},  {2, 161, 0, 0},
        {12, 215, 1, 3}, {61, 260, 0, 2}, {61, 259, 0, 0}, {9, 350, 0, 2}, {3, 430, 0, 2},  {25, 450, 0, 2},
        {25, 481, 0, 0}, {7, 100, 5, 5},  {24, 200, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " at " + std::to_string(c.step));
        EXPECT_EQ(sdlfe::scripted_step_input(c.command, c.state, c.step), c.expected);
    }
}

// The step hook's mouse script: three sweeps over steps 340 to 399, the
// height wobbling on a three-step beat; nothing outside those steps.
TEST(FightCheck, TheScriptedMouseMotionSweepsOverSteps340To399) {
    const struct {
        std::uint64_t step;
        bool moves;
        float x;
        float y;
    } cases[] = {
        {339, false, 0, 0},  {340, true, 7, -1},  {342, true, 7, 2},
        {359, true, 7, -1},  {360, true, -25, 2}, {379, true, -25, -1},
        {380, true, 10, -1}, {399, true, 10, 2},  {400, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        float x = 0.0f;
        float y = 0.0f;
        EXPECT_EQ(sdlfe::scripted_step_motion(c.step, &x, &y), c.moves);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

// --step-state alone puts the step hook (the mouse script's carrier) after
// each step; --pin-start makes each full clock reset start the game time at
// 1000 s and the scene's frames at 1,000,000; neither is left behind.
TEST(FightCheck, TheStepHookComesWithTheStepCountAndPinStartPinsTheResetClock) {
    sdlfe::install_fight_check(0.0f, 0, false);
    EXPECT_EQ(korv3::step_end_hook, nullptr);
    EXPECT_EQ(korv3::steps_reset_hook, nullptr);
    sdlfe::remove_fight_check();
    sdlfe::install_fight_check(0.0f, 480, true);
    EXPECT_NE(korv3::step_end_hook, nullptr);
    ASSERT_NE(korv3::steps_reset_hook, nullptr);
    korv3::game_clock.game_time = 3.0f;
    qcls::class_state().frame_counter = 5;
    korv3::reset_steps(true);
    EXPECT_EQ(korv3::frame_state().game_time, 1000.0f);
    EXPECT_EQ(korv3::game_clock.game_time, 1000.0f);
    EXPECT_EQ(korv3::game_clock.raw_time, 1000.0f);
    EXPECT_EQ(qcls::class_state().frame_counter, 1000000u);
    sdlfe::remove_fight_check();
    EXPECT_EQ(korv3::step_end_hook, nullptr);
    EXPECT_EQ(korv3::steps_reset_hook, nullptr);
    korv3::game_clock = {};
    qcls::class_state().frame_counter = 0;
    korv3::reset_steps(true);
}

}  // namespace

namespace {

// The player's mech alone, shut down or running as the test says.
class ShutDowns : public sdlfe::FightWorld {
public:
    std::vector<sdlfe::FightMech> mechs() override {
        sdlfe::FightMech m;
        m.identity = this;
        m.player = true;
        m.has_transform = true;
        m.shut_down = down;
        return {m};
    }
    float mission_clock() override { return 1.0f; }
    std::uint64_t steps_run() override { return 0; }
    std::uint32_t first_seed() override { return 0; }
    std::uint64_t aim_previews() override { return 0; }
    bool down = false;
};

}  // namespace

// Each time the player's mech goes from running to shut down counts once;
// staying down counts nothing more.
TEST(FightCheck, CountsThePlayersShutDowns) {
    ShutDowns world;
    sdlfe::FightCheck check;
    check.threshold = 100.0f;
    for (const bool down : {false, true, true, false, true}) {
        world.down = down;
        (void)check.step(world);
    }
    EXPECT_EQ(check.totals().player_shut_downs, 2);
    EXPECT_NE(check.report(1.0f).find("; the player's shut-downs 2\n"), std::string::npos) << check.report(1.0f);
}
