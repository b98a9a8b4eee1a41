// The mission run driver over a fake facade: the frame count and the end of
// the run, the screenshot series, the soak's staged kills, its lines and its
// end, scripted firing, taps and clicks. The clock is the fake's own.

#include "sdlfe/drivers/mission_driver/mission_driver.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sdlfe/drivers/fight_check/fight_check.h"
#include "sdlfe/startup/args.h"
#include "testing/testing.h"

namespace {

class FakeMission : public sdlfe::MissionWorld {
public:
    sdlfe::DriverState state() override { return state_; }
    bool mission_frame_drawn() override { return drawn && state_ == sdlfe::DriverState::mission; }
    bool mission_load_failed() override { return load_failed; }
    float mission_clock() override { return clock; }
    bool clock_counts_down() override { return counts_down; }
    void count_down_from(float seconds) override {
        clock = seconds;
        counts_down = true;
    }
    std::uint64_t now_ms() override { return now; }
    std::size_t working_set_kib() override { return 0; }
    bool staged_kill() override {
        kills_asked.push_back(now);
        return kill_works;
    }
    void keep_ahead(float) override {}
    std::string status_line() override { return "me 1"; }
    std::string scores_text() override { return "1:2/0 2:0/2"; }
    std::int32_t shots_in_flight() override { return 3; }
    void next_picture(const char* path) override { pictures.emplace_back(frame_now, path); }
    void redraw_frame() override { redrawn.push_back(frame_now); }
    std::string picture_failure(const std::string& path) override {
        return path == unwritten ? "a folder is there" : "";
    }
    void end_run(int status) override { ended_with.push_back(status); }
    std::pair<std::int32_t, std::string> weapon_group(std::int32_t group) override {
        selected.push_back(group);
        return {group < 0 ? 1 : group + 1, "2 weapons"};
    }
    void toggle_objectives() override {}
    void set_hud_damage(float) override {}
    bool push_key(std::int32_t key, bool down) override {
        keys.push_back({frame_now, key, down});
        return true;
    }
    void push_mouse_button(bool down) override { buttons.push_back({frame_now, down}); }
    void place_pointer(std::int32_t x, std::int32_t y) override { pointer.push_back({frame_now, x, y}); }
    std::int32_t command_key(std::int32_t command) override { return command == 36 ? 17 : 0; }
    std::optional<NearMech> nearest_mech() override { return near; }
    bool keep_near_mech(std::uint32_t handle, float distance) override {
        kept.push_back({frame_now, static_cast<std::int32_t>(handle), distance});
        return frame_now < mech_until;
    }
    std::optional<PlacedVehicle> place_vehicle_ahead(float metres) override {
        placed_at.push_back({frame_now, metres});
        return vehicle;
    }
    bool hold_at_vehicle(std::uint32_t handle, const std::array<float, 3>& at) override {
        held.push_back({frame_now, static_cast<std::int32_t>(handle), at[0]});
        return true;
    }
    std::optional<NearTurret> nearest_turret() override { return turret; }
    void move_player_toward(std::uint32_t handle, float distance) override {
        turret_moves.push_back({frame_now, static_cast<std::int32_t>(handle), distance});
    }
    void face(std::uint32_t handle) override {
        faced.push_back({frame_now, static_cast<std::int32_t>(handle), 0.0f});
    }
    std::optional<GroupState> group_state() override { return group_now; }
    std::optional<PlayerHeat> player_heat() override {
        std::optional<PlayerHeat> now_heat;
        for (const auto& [from, h] : heat_from)
            if (from <= frame_now) now_heat = h;
        return now_heat;
    }
    float last_step_s() override { return 1.0f / 30.0f; }
    std::uint64_t counter() override { return now * 1000; }
    std::uint64_t counter_frequency() override { return 1000000; }

    struct Key {
        std::int32_t frame;
        std::int32_t key;
        bool down;
        bool operator==(const Key&) const = default;
    };
    sdlfe::DriverState state_ = sdlfe::DriverState::mission;
    bool drawn = true;
    bool load_failed = false;
    float clock = 0.0f;
    bool counts_down = false;
    std::uint64_t now = 0;
    bool kill_works = true;
    std::int32_t frame_now = 0;
    std::vector<std::uint64_t> kills_asked;
    std::vector<std::pair<std::int32_t, std::string>> pictures;
    std::vector<std::int32_t> redrawn;
    std::vector<std::array<std::int32_t, 3>> pointer;
    std::string unwritten;  // the picture the renderer could not write
    std::vector<int> ended_with;
    std::vector<std::int32_t> selected;
    std::vector<Key> keys;
    std::vector<std::pair<std::int32_t, bool>> buttons;
    std::optional<NearMech> near;
    std::int32_t mech_until = 1 << 30;
    struct Kept {
        std::int32_t frame;
        std::int32_t handle;
        float distance;
        bool operator==(const Kept&) const = default;
    };
    std::vector<Kept> kept;
    std::optional<PlacedVehicle> vehicle;
    std::vector<std::pair<std::int32_t, float>> placed_at;
    std::vector<Kept> held;
    std::optional<NearTurret> turret;
    std::vector<Kept> turret_moves;
    std::vector<Kept> faced;
    std::optional<GroupState> group_now;
    // The player's heat from each frame on.
    std::vector<std::pair<std::int32_t, PlayerHeat>> heat_from;
};

struct DriverRun {
    explicit DriverRun(const sdlfe::Args& a) : args(a), driver(args, world, multiplayer, stop, times, {}) {}
    DriverRun(const sdlfe::Args& a, bool mp) : args(a), multiplayer(mp), driver(args, world, multiplayer, stop, times, {}) {}
    // Calls the driver until it stops the run or `limit` calls were made; the calls made.
    int until_stop(int limit, std::uint64_t ms_per_call = 33) {
        int calls = 0;
        while (!stop && calls < limit) {
            world.now += ms_per_call;
            world.frame_now = driver.frame() + (world.drawn || args.shot_any ? 1 : 0);
            driver(calls);
            ++calls;
        }
        return calls;
    }
    sdlfe::Args args;
    FakeMission world;
    bool multiplayer = false;
    bool stop = false;
    std::vector<double> times;
    sdlfe::MissionDriver driver;
};

class MissionDriver : public ::testing::Test {
protected:
    void TearDown() override { sdlfe::remove_mission_providers(); }
};

TEST_F(MissionDriver, FramesCountFromTheFirstDrawnMissionFrameOrWithShotAnyFromTheFirstCall) {
    const struct {
        const char* name;
        bool shot_any;
        int drawn_from;  // the call from which the facade reports the mission frame drawn
        int calls;       // calls until the run ends
    } cases[] = {{"drawn at once", false, 0, 100}, {"drawn from call 40", false, 40, 140}, {"shot any", true, 40, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sdlfe::Args args;
        args.frames = 100;
        args.shot_any = c.shot_any;
        DriverRun run(args);
        int calls = 0;
        while (!run.stop && calls < 1000) {
            run.world.drawn = calls >= c.drawn_from;
            run.driver(calls);
            ++calls;
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(run.driver.frame(), 100);
    }
}

// Differs from the old game: a mission whose load failed still ends its run
// by its frames, as failed, with its line said once.
TEST_F(MissionDriver, AFailedLoadEndsTheRunByItsFramesAsFailed) {
    sdlfe::Args args;
    args.frames = 5;
    DriverRun run(args);
    run.world.drawn = false;
    run.world.state_ = sdlfe::DriverState::other;
    EXPECT_EQ(run.until_stop(50), 50);
    EXPECT_FALSE(run.stop);
    run.world.load_failed = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(run.until_stop(50), 5);
    run.driver(0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(run.stop);
    EXPECT_EQ(run.world.ended_with, std::vector<int>{1});
    EXPECT_EQ(out, "kv3: the run ends as failed: its mission did not load\n");
}

// A state print armed for a mission that is over before its step (here a
// failed load, the game's states past the mission at once) ends the run at
// once with 1, told once; without --step-state the run goes on.
TEST_F(MissionDriver, AStateStepTheMissionNeverReachesEndsTheRunWithOne) {
    for (const bool armed : {true, false}) {
        SCOPED_TRACE(armed ? "armed" : "not armed");
        sdlfe::FightCheck& check = sdlfe::fight_check();
        check.steps = armed ? 1800 : 0;
        sdlfe::Args args;
        args.step_state = check.steps;
        DriverRun run(args);
        run.world.drawn = false;
        run.world.load_failed = true;
        run.world.state_ = sdlfe::DriverState::other;
        testing::internal::CaptureStdout();
        const int calls = run.until_stop(50);
        const std::string out = testing::internal::GetCapturedStdout();
        check.steps = 0;
        EXPECT_EQ(calls, armed ? 1 : 50);
        EXPECT_EQ(run.world.ended_with, armed ? std::vector<int>{1} : std::vector<int>{});
        EXPECT_EQ(out.find("kv3: state after 1800 steps not reached: the mission ended at step ") == 0, armed) << out;
    }
}

TEST_F(MissionDriver, AShotSeriesNamesItsPicturesByTheirFramesThenTheShotEndsTheRun) {
    sdlfe::Args args;
    args.shot_file = "a.bmp";
    args.shot_frame = 30;
    args.shot_series = 3;
    DriverRun run(args);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run.until_stop(100), 30);
    const std::string out = testing::internal::GetCapturedStdout();
    using Pictures = std::vector<std::pair<std::int32_t, std::string>>;
    EXPECT_EQ(run.world.pictures, (Pictures{{27, "a_28.bmp"}, {28, "a_29.bmp"}, {29, "a.bmp"}}));
    EXPECT_EQ(out, "kv3: wrote a.bmp (frame 30)\n");
    EXPECT_TRUE(run.world.ended_with.empty());
    EXPECT_TRUE(run.world.redrawn.empty()) << "the shot was asked for before its frame was presented";
    EXPECT_EQ(sdlfe::series_name("shots/b", 4), "shots/b_5.bmp");
}

// --click-at reaches a mission run too: the pointer put at the place on the
// click's frame with the button pressed, let go two frames later; a rest
// (--hover-at) only moves the pointer.
TEST_F(MissionDriver, ClicksAtPlacesPutThePointerAndPressTheButtonInAMission) {
    sdlfe::Args args;
    args.frames = 12;
    sdlfe::ScriptedClick click;
    click.x = 100;
    click.y = 50;
    click.frame = 5;
    sdlfe::ScriptedClick rest;
    rest.x = 7;
    rest.y = 8;
    rest.frame = 9;
    rest.hover = 1;
    args.clicks = {click, rest};
    DriverRun run(args);
    EXPECT_EQ(run.until_stop(100), 12);
    using Places = std::vector<std::array<std::int32_t, 3>>;
    EXPECT_EQ(run.world.pointer, (Places{{5, 100, 50}, {7, 100, 50}, {9, 7, 8}}));
    EXPECT_EQ(run.world.buttons, (std::vector<std::pair<std::int32_t, bool>>{{5, true}, {7, false}}));
}

// The frame before the first is never counted: the shot of frame 1 is asked
// for at frame 1 and the frame just presented is drawn again to write it.
TEST_F(MissionDriver, AShotOfTheFirstFrameRedrawsThatFrameToWriteIt) {
    sdlfe::Args args;
    args.shot_file = "f1.bmp";
    args.shot_frame = 1;
    DriverRun run(args);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run.until_stop(100), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kv3: wrote f1.bmp (frame 1)\n");
    using Pictures = std::vector<std::pair<std::int32_t, std::string>>;
    EXPECT_EQ(run.world.pictures, (Pictures{{1, "f1.bmp"}}));
    EXPECT_EQ(run.world.redrawn, std::vector<std::int32_t>{1});
}

// A shot the renderer could not write is said with the reason and ends the
// run with 1, never "wrote".
TEST_F(MissionDriver, AShotThatWasNotWrittenIsSaidAndFailsTheRun) {
    sdlfe::Args args;
    args.shot_file = "a.bmp";
    args.shot_frame = 30;
    DriverRun run(args);
    run.world.unwritten = "a.bmp";
    testing::internal::CaptureStdout();
    EXPECT_EQ(run.until_stop(100), 30);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "kv3: a.bmp not written (frame 30): a folder is there\n");
    EXPECT_EQ(run.world.ended_with, std::vector<int>{1});
}

TEST_F(MissionDriver, StagedKillsFallByTheDriveNumberThenEvery120Seconds) {
    EXPECT_EQ(sdlfe::staged_kill_due(0, 5), 89.0);
    EXPECT_EQ(sdlfe::staged_kill_due(1, 5), 209.0);
    EXPECT_EQ(sdlfe::staged_kill_due(0, 0), 60.0);
    EXPECT_EQ(sdlfe::staged_kill_due(0, 7), 147.0);

    sdlfe::Args args;
    args.net_drive = 5;
    args.net_soak = true;
    DriverRun run(args, true);
    run.world.now = 1000;
    testing::internal::CaptureStdout();
    // A second a call for 250 s; the first kill cannot be made once and is tried again.
    run.world.kill_works = false;
    for (int s = 0; s < 250; ++s) {
        run.world.now += 1000;
        if (s == 90) run.world.kill_works = true;
        run.driver(s);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // The soak started at 2 s: the kill asked for at 91 s (89 s in, refused), 92 s, then at 211 s.
    ASSERT_GE(run.world.kills_asked.size(), 3u);
    EXPECT_EQ(run.world.kills_asked.front(), 91000u);
    EXPECT_EQ(run.world.kills_asked.back(), 211000u);
    EXPECT_NE(out.find("kv3: soak staged kill 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("kv3: soak staged kill 2\n"), std::string::npos) << out;
    EXPECT_EQ(sdlfe::driver_shared().staged_kills, 2);
}

TEST_F(MissionDriver, TheSoakTimesTheMissionAndWritesOneGameOverLine) {
    const struct {
        std::int32_t minutes;
        float clock_after_start;
        bool counts_down;
    } cases[] = {{0, 12.5f, false}, {3, 180.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        sdlfe::Args args;
        args.net_minutes = c.minutes;
        args.net_soak = true;
        DriverRun run(args, true);
        run.world.clock = 12.5f;
        testing::internal::CaptureStdout();
        run.until_stop(4, 200);
        EXPECT_EQ(run.world.clock, c.clock_after_start);
        EXPECT_EQ(run.world.counts_down, c.counts_down);
        EXPECT_FALSE(run.stop);
        // The game leaves the mission states: one line, the run ends, no soak line after.
        run.world.state_ = sdlfe::DriverState::other;
        run.driver(0);
        run.driver(0);
        run.world.state_ = sdlfe::DriverState::mission;
        run.driver(0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(run.stop);
        const std::size_t over = out.find("kv3: soak game over, scores 1:2/0 2:0/2\n");
        ASSERT_NE(over, std::string::npos) << out;
        EXPECT_EQ(out.find("kv3: soak ", over + 1), std::string::npos) << out;
        // Two soak lines in 800 ms of mission, 500 ms apart.
        std::size_t lines = 0;
        for (std::size_t at = out.find(" rss "); at != std::string::npos; at = out.find(" rss ", at + 1)) ++lines;
        EXPECT_EQ(lines, 2u) << out;
        sdlfe::remove_mission_providers();
    }
    // Without --net-soak: no soak line at all.
    sdlfe::Args quiet;
    DriverRun run(quiet, true);
    testing::internal::CaptureStdout();
    run.until_stop(5);
    run.world.state_ = sdlfe::DriverState::other;
    run.driver(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(MissionDriver, FireHoldsCommand61AndCountsShotsEveryFiveFrames) {
    sdlfe::Args args;
    args.fire = 200;
    args.fire_group = 2;
    args.frames = 212;
    sdlfe::install_mission_providers(args);
    DriverRun run(args);
    testing::internal::CaptureStdout();
    run.until_stop(1000);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(run.world.selected, std::vector<std::int32_t>{1});
    EXPECT_EQ(out,
              "kv3: firing group 2: 2 weapons\n"
              "kv3: frame 200, 3 shots in flight\n"
              "kv3: frame 205, 3 shots in flight\n"
              "kv3: frame 210, 3 shots in flight\n");
    EXPECT_TRUE(sdlfe::driver_shared().fire_now);
    // The fire provider holds command 61 now, and leaves the others alone.
    EXPECT_EQ(sdlfe::fire_provider(61) & 2u, 2u);
    EXPECT_EQ(sdlfe::fire_provider(24) & 2u, 0u);
}

// Held fire heats the player's mech: from the fire's frame on, each shut-down
// and restart is told once with the heat it came at; one before the fire is not.
TEST_F(MissionDriver, FireTellsThePlayersShutDownAndRestart) {
    sdlfe::Args args;
    args.fire = 200;
    args.frames = 212;
    sdlfe::install_mission_providers(args);
    DriverRun run(args);
    run.world.heat_from = {{100, {1.0f, true}},  {150, {0.2f, false}}, {200, {0.5f, false}},
                           {203, {1.25f, true}}, {204, {1.1f, true}},  {207, {0.375f, false}}};
    testing::internal::CaptureStdout();
    run.until_stop(1000);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "kv3: firing group 1: 2 weapons\n"
              "kv3: frame 200, 3 shots in flight\n"
              "kv3: frame 203, the player's mech shut down (heat 1.25)\n"
              "kv3: frame 205, 3 shots in flight\n"
              "kv3: frame 207, the player's mech restarted (heat 0.38)\n"
              "kv3: frame 210, 3 shots in flight\n");
}

TEST_F(MissionDriver, TapsWalkAndClicksPushTheirEventsAtTheirFrames) {
    sdlfe::Args args;
    args.frames = 20;
    args.walk = true;
    args.taps = {{10, 12, 30, 0}, {15, 15, 31, 0}};
    args.click_from = 6;
    args.click_to = 8;
    args.fire_group = 3;
    DriverRun run(args);
    testing::internal::CaptureStdout();
    run.until_stop(100);
    const std::string out = testing::internal::GetCapturedStdout();
    using Key = FakeMission::Key;
    // The walk key (command 36's first key, 17) down at 2 and up at 4; a tap
    // whose first and last frames are the same is only pressed.
    EXPECT_EQ(run.world.keys, (std::vector<Key>{{2, 17, true}, {4, 17, false}, {10, 30, true}, {12, 30, false},
                                                {15, 31, true}}));
    EXPECT_EQ(run.world.buttons, (std::vector<std::pair<std::int32_t, bool>>{{6, true}, {8, false}}));
    EXPECT_EQ(out, "kv3: group 3: 2 weapons\n");
}

// --mech-ahead: the nearest mech is found on frame 1 and the player kept near
// it on every frame while it is a mech; without one nothing happens.
TEST_F(MissionDriver, MechAheadKeepsThePlayerNearTheMechWhileItIsOne) {
    sdlfe::Args args;
    args.frames = 6;
    args.mech_ahead = 40.0f;
    DriverRun run(args);
    run.world.near = sdlfe::MissionWorld::NearMech{7, "Vexa", 312.4f};
    run.world.mech_until = 4;
    testing::internal::CaptureStdout();
    run.until_stop(20);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kv3: the player 40 m from Vexa (it was 312 m off)\n");
    using Kept = FakeMission::Kept;
    EXPECT_EQ(run.world.kept, (std::vector<Kept>{{1, 7, 40.0f}, {2, 7, 40.0f}, {3, 7, 40.0f}, {4, 7, 40.0f}}));
    DriverRun none(args);
    testing::internal::CaptureStdout();
    none.until_stop(20);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(none.world.kept.empty());
}

TEST_F(MissionDriver, TheDriveProviderJoinsTheScriptedDriveOnlyOnceTheSoakStarted) {
    EXPECT_EQ(sdlfe::soak_elapsed(180.0f, 150.0f, true), 30.0);
    EXPECT_EQ(sdlfe::soak_elapsed(10.0f, 40.0f, false), 30.0);
    // Before the soak's start the drive adds nothing: the throttle is not held.
    sdlfe::driver_shared().soak_start_s = -1.0;
    EXPECT_EQ(sdlfe::drive_provider(24) & 2u, 0u);
    // After it, the scripted drive always holds the throttle.
    sdlfe::driver_shared().soak_start_s = 1.0;
    EXPECT_EQ(sdlfe::drive_provider(24) & 2u, 2u);
}

// The valve map is written once, on the first frame in the running mission,
// and ends the run: with 0 when the map is in place, 1 when it is not.
TEST(SessionValveMap, TheFirstFrameInTheMissionWritesTheMapOnceAndEndsTheRun) {
    sdlfe::Args none;
    none.mission = "c1m1";
    EXPECT_FALSE(sdlfe::valve_map_frame_hook(
        none, 1, [] { return true; }, {}, [](int) {}));

    kv3test::TempDir dir;
    kv3test::write_file(dir.path() / "blocked", "a file where the folder belongs");
    const struct {
        const char* folder;
        int status;
    } cases[] = {{"maps", 0}, {"blocked", 1}};
    for (const auto& c : cases) {
        sdlfe::Args args;
        args.mission = "c1m1";
        args.valve_map = (dir.path() / c.folder).string();
        bool in_mission = false;
        std::vector<int> ended;
        auto hook = sdlfe::valve_map_frame_hook(
            args, 1, [&in_mission] { return in_mission; }, [](std::uint32_t) { return nullptr; },
            [&ended](int status) { ended.push_back(status); });
        ASSERT_TRUE(hook);
        testing::internal::CaptureStdout();
        hook(1);
        hook(2);
        EXPECT_TRUE(ended.empty());
        in_mission = true;
        hook(3);
        hook(4);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ended, std::vector<int>{c.status}) << c.folder;
        const std::string line = "kv3: valve map: " + args.valve_map +
                                 "/c1m1.md, 0 valves, 0 vlist entries, 0 valves.qrd records" +
                                 std::string(c.status != 0 ? " (not written)" : "") + "\n";
        EXPECT_EQ(out, line);
        EXPECT_EQ(std::filesystem::exists(dir.path() / c.folder / "c1m1.md"), c.status == 0);
    }
}

}  // namespace

// --vehicle-ahead places one vehicle on frame 1 and says so; --vehicle-hold
// then keeps the player where it stood on every later frame; without a
// vehicle fit for it nothing is placed or said.
TEST_F(MissionDriver, AVehicleIsPlacedAheadOnceAndTheHoldKeepsThePlayerWhereItStood) {
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold);
        sdlfe::Args args;
        args.vehicle_ahead = 60.0f;
        args.vehicle_hold = hold;
        args.frames = 4;
        DriverRun run(args);
        run.world.vehicle = sdlfe::MissionWorld::PlacedVehicle{7, "tank_3", 2, {1.0f, 2.0f, 3.0f}};
        testing::internal::CaptureStdout();
        run.until_stop(10);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "kv3: tank_3 placed 60 m ahead (2 weapons)\n");
        EXPECT_EQ(run.world.placed_at, (std::vector<std::pair<std::int32_t, float>>{{1, 60.0f}}));
        const std::vector<FakeMission::Kept> held{{2, 7, 1.0f}, {3, 7, 1.0f}, {4, 7, 1.0f}};
        EXPECT_EQ(run.world.held, hold ? held : std::vector<FakeMission::Kept>{});
    }
    sdlfe::Args args;
    args.vehicle_ahead = 60.0f;
    args.vehicle_hold = true;
    args.frames = 4;
    DriverRun none(args);
    testing::internal::CaptureStdout();
    none.until_stop(10);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(none.world.held.empty());
}

// --turret-ahead moves the player near the nearest turret on frame 1 and
// turns it to face the turret on every frame afterwards.
TEST_F(MissionDriver, TheTurretAheadMovesThePlayerOnceAndFacesItAfterwards) {
    sdlfe::Args args;
    args.turret_ahead = 40.0f;
    args.frames = 3;
    DriverRun run(args);
    run.world.turret = sdlfe::MissionWorld::NearTurret{9, 212.4f};
    testing::internal::CaptureStdout();
    run.until_stop(10);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kv3: the player 40 m from the nearest turret (212 m away)\n");
    EXPECT_EQ(run.world.turret_moves, (std::vector<FakeMission::Kept>{{1, 9, 40.0f}}));
    EXPECT_EQ(run.world.faced, (std::vector<FakeMission::Kept>{{2, 9, 0.0f}, {3, 9, 0.0f}}));
    // No turret: nothing moves, nothing is said.
    DriverRun none(args);
    testing::internal::CaptureStdout();
    none.until_stop(10);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(none.world.turret_moves.empty());
    EXPECT_TRUE(none.world.faced.empty());
}

// After --click N the current group's state is logged on the 40 frames from
// N on: a beam weapon's firing state, any other weapon's ammunition.
TEST_F(MissionDriver, AClickLogsTheGroupsWeaponStateForFortyFrames) {
    const struct {
        bool beam;
        const char* line_at_12;
    } cases[] = {
        {false, "kv3: frame 12 dt 33.3 ms: group 2 ammo 18 ready 0.50\n"},
        {true,
         "kv3: frame 12 dt 33.3 ms: trigger 1/1 state 2, firing 1 beam 3, ready 0.50, origin off 0.25 m\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beam);
        sdlfe::Args args;
        args.click_from = 12;
        args.click_to = 15;
        args.frames = 60;
        DriverRun run(args);
        sdlfe::MissionWorld::GroupState g;
        g.beam = c.beam;
        g.trigger_pressed = g.trigger_held = 1;
        g.trigger_state = 2;
        g.firing = 1;
        g.beam_segments = 3;
        g.ready = 0.5f;
        g.origin_off = 0.25f;
        g.group = 2;
        g.ammo = 18;
        run.world.group_now = g;
        testing::internal::CaptureStdout();
        run.until_stop(100);
        const std::string out = testing::internal::GetCapturedStdout();
        std::size_t lines = 0;
        for (std::size_t at = out.find("kv3: frame "); at != std::string::npos;
             at = out.find("kv3: frame ", at + 1))
            ++lines;
        EXPECT_EQ(lines, 40u) << out;
        EXPECT_EQ(out.rfind(c.line_at_12, 0), 0u) << out;
        EXPECT_NE(out.find("kv3: frame 51 dt"), std::string::npos) << out;
        EXPECT_EQ(out.find("kv3: frame 52 dt"), std::string::npos) << out;
        EXPECT_EQ(out.find("kv3: frame 11 dt"), std::string::npos) << out;
    }
}

// A start into the menus plays --mech-ahead and --fire in the frames its
// mission is on top and drawn: the menus, the launch's first frame before the
// world is drawn, the fade into the mission and the pause count none, so the
// mech is sought on the mission's first drawn frame and the trigger held on
// its tenth, however long the way there took.
TEST_F(MissionDriver, AFightEnteredThroughTheMenusCountsOnlyTheMissionsDrawnFrames) {
    sdlfe::Args args;
    args.fire = 10;
    args.fire_group = 1;
    args.mech_ahead = 80.0f;
    sdlfe::install_fire_provider();
    FakeMission world;
    world.near = sdlfe::MissionWorld::NearMech{5, "Vexa", 470.2f};
    sdlfe::MenusFight fight(args, world);
    using S = sdlfe::DriverState;
    // The calls' top states, one a call, and whether the mission was drawn.
    std::vector<std::pair<S, bool>> calls(30, {S::other, false});
    calls.emplace_back(S::mission, false);
    for (int i = 0; i < 5; ++i) calls.emplace_back(S::fade, false);
    for (int i = 0; i < 7; ++i) calls.emplace_back(S::mission, true);
    for (int i = 0; i < 4; ++i) calls.emplace_back(S::pause, true);
    for (int i = 0; i < 12; ++i) calls.emplace_back(S::mission, true);
    testing::internal::CaptureStdout();
    for (std::size_t call = 0; call < calls.size(); ++call) {
        world.state_ = calls[call].first;
        world.drawn = calls[call].second;
        world.frame_now = static_cast<std::int32_t>(call);
        if (call == 48) {
            EXPECT_FALSE(sdlfe::driver_shared().fire_now) << "the trigger held before its frame";
        }
        fight();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fight.frame(), 19);
    EXPECT_EQ(out,
              "kv3: the player 80 m from Vexa (it was 470 m off)\n"
              "kv3: firing group 1: 2 weapons\n"
              "kv3: frame 10, 3 shots in flight\n"
              "kv3: frame 15, 3 shots in flight\n");
    // The mission's tenth frame is call 49 (frames 1 to 7 on calls 36 to 42, 8 on from 47).
    EXPECT_EQ(world.selected, std::vector<std::int32_t>{0});
    EXPECT_TRUE(sdlfe::driver_shared().fire_now);
    EXPECT_EQ(sdlfe::fire_provider(61) & 2u, 2u);
    // Kept near on every counted frame, none of the others.
    ASSERT_EQ(world.kept.size(), 19u);
    EXPECT_EQ(world.kept.front().frame, 36);
    EXPECT_EQ(world.kept[6].frame, 42);
    EXPECT_EQ(world.kept[7].frame, 47);
    EXPECT_EQ(world.kept.back().frame, 58);
    // Back in the menus and into another mission: its mech is not followed.
    world.state_ = S::other;
    fight();
    world.state_ = S::mission;
    world.frame_now = 70;
    fight();
    EXPECT_EQ(world.kept.back().frame, 58);
}
