// The flying viewer's camera, its music track and its settings from the
// command line, and the facade's direct start a --mission name gives.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sdlfe/startup/args.h"
#include "sdlfe/viewers/debug_viewers.h"
#include "sdlfe/viewers/start_target.h"

namespace {

// Twenty seconds of held turning, 600 steps of 1/30 s, so a limit that let the pitch creep on
// would show. Turning up lowers the pitch towards -1.5 and turning down raises it towards 1.5.
TEST(FlyViewer, PitchStaysWithinItsLimitsHoweverLongATurnIsHeld) {
    for (const bool up : {true, false}) {
        sdlfe::FlyCamera camera;
        sdlfe::FlyControls held;
        held.turn_up = up;
        held.turn_down = !up;
        for (int frame = 0; frame < 600; ++frame) sdlfe::fly_step(camera, held, 1.0f / 30.0f);
        EXPECT_FLOAT_EQ(camera.pitch, up ? -1.5f : 1.5f);
        // The mouse looks past the limit too, only while the right button is down.
        sdlfe::FlyControls mouse;
        mouse.mouse_y = up ? -100000.0f : 100000.0f;
        // The step lasts no time at all, so whatever changes the pitch here comes from the mouse
        // alone and not from a speed multiplied by the frame's length.
        sdlfe::fly_step(camera, mouse, 0.0f);
        EXPECT_FLOAT_EQ(camera.pitch, up ? -1.5f : 1.5f);
        mouse.looking = true;
        // With the sign turned round, one step must carry the pitch from the limit it rests on to
        // the opposite one and stop there.
        mouse.mouse_y = -mouse.mouse_y;
        sdlfe::fly_step(camera, mouse, 0.0f);
        EXPECT_FLOAT_EQ(camera.pitch, up ? 1.5f : -1.5f);
    }
}

// Each case steps a fresh camera for exactly one second, so the distance moved equals the speed:
// 300 a second, or 2000 when fast. The height starts at 60, which is why level flight expects y to
// stay 60 and a rise expects 360.
TEST(FlyViewer, MovesAlongItsHeading) {
    struct Case {
        const char* name;
        sdlfe::FlyControls controls;
        float yaw;
        float x, y, z;
    };
    sdlfe::FlyControls forward;
    forward.forward = true;
    sdlfe::FlyControls fast_forward = forward;
    fast_forward.fast = true;
    sdlfe::FlyControls side;
    side.right = true;
    sdlfe::FlyControls rise;
    rise.up = true;
    // A quarter turn in radians: the sine is 1 and the cosine almost 0, so forward flight that ran
    // along z at yaw 0 runs along x instead.
    const float quarter = 1.5707964f;
    const Case cases[] = {
        {"forward", forward, 0.0f, 0.0f, 60.0f, 300.0f},
        {"forward, fast", fast_forward, 0.0f, 0.0f, 60.0f, 2000.0f},
        {"forward, turned", forward, quarter, 300.0f, 60.0f, 0.0f},
        {"side", side, 0.0f, -300.0f, 60.0f, 0.0f},
        {"up", rise, 0.0f, 0.0f, 360.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sdlfe::FlyCamera camera;
        camera.yaw = c.yaw;
        sdlfe::fly_step(camera, c.controls, 1.0f);
        // The quarter turn is a rounded float and leaves a tiny remainder on the other axis, hence
        // a tolerance and not equality.
        EXPECT_NEAR(camera.position[0], c.x, 0.01f);
        EXPECT_NEAR(camera.position[1], c.y, 0.01f);
        EXPECT_NEAR(camera.position[2], c.z, 0.01f);
    }
}

// By the mission, the track is the mission modulo one less than the count, plus 2: mission 2 of
// five gives 2 mod 4 + 2 = 4. The case with eight tracks expects the random number to decide,
// since mission 1 would have given 3 there and not 6.
TEST(FlyViewer, MusicTrack) {
    struct Case {
        std::int32_t tracks, cd_switch, mission;
        std::uint32_t random;
        std::int32_t track;
    };
    const Case cases[] = {
        {5, 0, 2, 0, 4},   // mission 2 of five tracks
        {5, 0, 4, 0, 2},   // 4 mod 4 + 2
        {2, 0, 7, 0, 2},   // (7 mod 1) + 2
        {5, 3, 2, 0, 3},   // -cd3 names one of them
        {5, 5, 2, 0, 4},   // -cd5 is not below the count: by the mission
        {8, 0, 1, 13, 6},  // (13 mod 8) + 1
        {1, 0, 1, 0, 0},   // one track: none
        {0, 0, 1, 0, 0},   // none at all
        {3, 0, -3, 0, 1},  // the remainder keeps its sign: -1 + 2
        {3, 0, -4, 0, 2},  // -4 mod 2 is 0: track 2
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sdlfe::fly_music_track(c.tracks, c.cd_switch, c.mission, c.random), c.track)
            << c.tracks << " tracks, -cd" << c.cd_switch << ", mission " << c.mission;
    }
}

TEST(FlyViewer, SettingsFromTheCommandLine) {
    sdlfe::Args args;
    args.mission = "c2m3";
    args.fly = true;
    args.look = {90.0f, -10.0f};
    args.shot_file = "s.bmp";
    args.shot_frame = 7;
    args.frames = 3;
    // With no archive present, c2m3 cannot be a world folder of its own, so it must split into c2
    // and m3.
    const auto none = [](const std::string&) { return false; };
    sdlfe::FlyConfig config = sdlfe::fly_config(args, none);
    EXPECT_EQ(config.world, "c2");
    EXPECT_EQ(config.variant, "m3");
    EXPECT_EQ(config.mission, 3);
    EXPECT_EQ(config.position, (std::array<float, 3>{0.0f, 60.0f, 0.0f})) << "no --pos: the default";
    // The command line gives degrees and the config holds radians; the factor is written to the
    // same few digits on both angles.
    EXPECT_FLOAT_EQ(config.yaw, 90.0f * 0.0174533f);
    EXPECT_FLOAT_EQ(config.pitch, -10.0f * 0.0174533f);
    EXPECT_EQ(config.shot_file, "s.bmp");
    EXPECT_EQ(config.shot_frame, 7);
    EXPECT_EQ(config.frames, 3);
    args.pos = {1.0f, 2.0f, 3.0f};
    args.pos_given = true;
    args.variant = "night";
    // The same arguments are read again with a position and a variant added: the given variant
    // takes the place of the m3 taken from the name.
    config = sdlfe::fly_config(args, none);
    EXPECT_EQ(config.position, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(config.variant, "night");
}

TEST(MissionStart, TheDirectStartOfAName) {
    sdlfe::Args args;
    args.pos = {10.0f, 20.0f, 30.0f};
    args.pos_given = true;
    args.look = {180.0f, 5.0f};
    // Filled in by hand, so no name is parsed here. Its campaign stays at the default 1, so the
    // expected world 4 has to come from the name c4b.
    sdlfe::MissionName name;
    name.kind = sdlfe::kInstantActionKind;
    name.world = "c4b";
    name.mission = 3;
    const korv3::GameEngine::DirectStart start = sdlfe::direct_start_of(name, args);
    EXPECT_EQ(start.world, 4);
    EXPECT_EQ(start.engine_mode, 2);
    EXPECT_EQ(start.mission, 3);
    EXPECT_TRUE(start.camera_given);
    EXPECT_FLOAT_EQ(start.camera_position[2], 30.0f);
    EXPECT_FLOAT_EQ(start.camera_heading, 180.0f * 0.0174533f);
    EXPECT_FLOAT_EQ(start.camera_pitch, 5.0f * 0.0174533f);
    EXPECT_TRUE(start.launch_after_load);
}

}  // namespace
