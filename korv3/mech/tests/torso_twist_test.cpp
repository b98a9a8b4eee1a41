// The torso's twist under rate and position control, its aim, the spring's
// sub-steps, the arc clamps and the arms' mirrored limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "draxel/qmath/rotation.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"

namespace {

// Thirty steps make one unit of time, so the loops of 200 steps cover about 6.67 units and the
// loop of 600 covers 20.
constexpr float kStep = 1.0f / 30.0f;
// Only the address matters: start hands it out as a non-null sound handle, so a motor that runs
// can be told from one that is stopped.
int g_sound;
// The counters are globals because the lambdas put in the call table capture nothing.
int g_started = 0;
int g_stopped = 0;

// The base fixture. GoogleTest builds a new one for each test, so the torso starts from its
// defaults, while the switches, the sound table and the counters are shared by the whole process
// and have to be put back by hand.
class TorsoTwist : public ::testing::Test {
protected:
    void SetUp() override {
        // PositionControlWithAndWithoutTheSmallFixes leaves small_fixes at 1. Resetting here
        // rather than in TearDown keeps that from reaching the next test of this fixture.
        korv3::switches() = korv3::Switches{};
        g_started = g_stopped = 0;
        // These expectations run whenever the motor starts, so every test that moves the twist
        // also checks the sound number and its volume.
        korv3::torso_sound_calls().start = [](korv3::VehicleRecord*, std::int32_t sound,
                                              float volume) -> void* {
            EXPECT_EQ(sound, 4);
            EXPECT_FLOAT_EQ(volume, 0.6f);
            ++g_started;
            return &g_sound;
        };
        korv3::torso_sound_calls().stop = [](korv3::VehicleRecord*, void*) { ++g_stopped; };
        // Mode 1 is the twist driven by inputs. Tests of the aim go to mode 0 and the spring's
        // test to mode 2.
        torso.twist_mode = 1;
    }
    // Puts the default table back so that no later test reaches these lambdas or the counters
    // behind them.
    void TearDown() override { korv3::torso_sound_calls() = korv3::TorsoSoundCalls{}; }
    korv3::Torso torso;
};

// An input of 1 turns one radian per unit of time, so the first step gives 1/30. The input is
// never released: the motor has to stop because the limit is reached, not because the command
// ends.
TEST_F(TorsoTwist, ARateHeldAtTheLimitStopsTheMotor) {
    torso.set_twist_inputs(1.0f, 0.0f);
    torso.twist_step(kStep);
    EXPECT_EQ(g_started, 1) << "the motor runs while the twist moves";
    EXPECT_NEAR(torso.yaw, kStep, 1e-6f);
    for (int i = 0; i < 200; ++i) torso.twist_step(kStep);
    EXPECT_FLOAT_EQ(torso.yaw, torso.yaw_limit);
    EXPECT_TRUE(torso.at_limit);
    // The count stays at one although the loop goes on stepping with the input held: at the limit
    // the motor is neither started again nor stopped twice.
    EXPECT_EQ(g_stopped, 1) << "the limit counts as reached";
    EXPECT_EQ(torso.motor_sound, nullptr);
}

TEST_F(TorsoTwist, PositionControlWithAndWithoutTheSmallFixes) {
    for (std::uint8_t fixes : {0, 1}) {
        korv3::switches().small_fixes = fixes;
        // A new torso for each round, so the yaw reached under one switch setting is not the
        // starting point of the other.
        korv3::Torso t;
        t.twist_mode = 1;
        t.position_control = 1;
        t.set_twist_inputs(1.5f, 0.0f);
        for (int i = 0; i < 600; ++i) t.twist_step(kStep);
        // The cast to int makes the message print 0 or 1; a uint8_t would be streamed as a
        // character.
        EXPECT_NEAR(t.yaw, (fixes != 0 ? 1.0f : 1.5f) * t.yaw_limit, 1e-4f) << int(fixes);
    }
}

// Replays the integration by hand and compares within float rounding, so the order of the
// operations counts: the angle moves by the old velocity, the velocity is then pulled back by the
// new angle, and damping comes last. The first sub-step gives angle 0.0667 and velocity (1 - 0.04)
// x 0.9667 = 0.928.
TEST_F(TorsoTwist, TheSpringRunsInSubStepsOfAFifteenth) {
    torso.twist_mode = 2;
    torso.spring_rate = 3.0f;
    torso.spring_damping = 0.5f;
    torso.spring_velocity[0] = 1.0f;
    torso.twist_step(0.2f);
    // Three sub-steps: 1/15, 1/15 and the remainder.
    float angle = 0.0f, velocity = 1.0f, left = 0.2f;
    int steps = 0;
    while (left > 0.0f) {
        const float e = std::min(left, 1.0f / 15.0f);
        left -= e;
        angle += e * velocity;
        // The 9 is the spring rate of 3 squared; a change to spring_rate above needs the same
        // change here.
        velocity += angle * (-9.0f * e);
        velocity *= 1.0f - e * 0.5f;
        ++steps;
    }
    // Guards the model itself: if rounding left a sliver of time after the third pass, a fourth
    // would run and the comparison would no longer be about three sub-steps.
    EXPECT_EQ(steps, 3);
    EXPECT_FLOAT_EQ(torso.spring_angle[0], angle);
    EXPECT_FLOAT_EQ(torso.spring_velocity[0], velocity);
}

// Both calls bring the pitch down to pitch_up but differ in what they return. aim_angles answers
// true even though it clamped, and its x is sin(yaw) alone; clamp_to_arc answers false once it has
// to clamp, and its result has unit length.
TEST_F(TorsoTwist, AimAnglesGiveAnUnnormalisedDirectionWhereClampToArcNormalises) {
    const float s = std::sqrt(0.5f);
    const float beyond[3] = {s, s, 0.0f};  // 90 degrees right and 45 up: pitch clamped
    float aimed[3], pitch, yaw;
    torso.aim_direction[0] = beyond[0];
    torso.aim_direction[1] = beyond[1];
    torso.aim_direction[2] = beyond[2];
    EXPECT_TRUE(torso.aim_angles(aimed, &pitch, &yaw));
    EXPECT_FLOAT_EQ(pitch, torso.pitch_up);
    EXPECT_FLOAT_EQ(aimed[1], std::sin(torso.pitch_up));
    EXPECT_NEAR(aimed[0], std::sin(yaw), 1e-6f) << "no cos(pitch) factor";
    float clamped[3];
    EXPECT_FALSE(torso.clamp_to_arc(beyond, clamped));
    EXPECT_NEAR(clamped[0], std::sin(yaw) * std::cos(torso.pitch_up), 1e-6f);
    EXPECT_NEAR(clamped[0] * clamped[0] + clamped[1] * clamped[1] + clamped[2] * clamped[2], 1.0f, 1e-5f);
    // Straight ahead is -z, which lies inside the arc, so here the answer turns to true.
    const float ahead[3] = {0.0f, 0.0f, -1.0f};
    EXPECT_TRUE(torso.clamp_to_arc(ahead, clamped));
}

// The aim's twist is the torso's turn on its body: a mech facing any way
// that aims at what stands straight ahead of it keeps its torso centred,
// whether the direction is given in its own frame or in the world's; one a
// quarter turn to its right twists the torso a quarter turn. (The aim once
// took the world's yaw: a mech facing west twisted away from a target ahead.)
TEST_F(TorsoTwist, TheAimsAnglesAreTakenOnTheBody) {
    korv3::VehicleRecord v;
    // The record is a local of this test, so the pointer is cleared at the end, before the record
    // goes away and while the torso lives on in the fixture.
    torso.vehicle = &v;
    // In the last case a body facing west has its right along the world's -z. A yaw taken in the
    // world would come out as 0 there, where the body's frame gives a quarter turn.
    const struct {
        float heading;  // radians turned left from the world's -z
        float body[3];  // the aim in the body's frame
        float yaw;
    } cases[] = {{0.0f, {0.0f, 0.0f, -1.0f}, 0.0f},
                 {1.5707964f, {0.0f, 0.0f, -1.0f}, 0.0f},
                 {2.0f, {0.0f, 0.0f, -1.0f}, 0.0f},
                 {1.5707964f, {1.0f, 0.0f, 0.0f}, 1.5707964f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        // The rows are the body's axes in the world: right, up, back.
        const float ch = std::cos(c.heading), sh = std::sin(c.heading);
        // Nine rotation entries in three rows, then the position, which is zero here.
        float m[12] = {ch, 0.0f, -sh, 0.0f, 1.0f, 0.0f, sh, 0.0f, ch, 0.0f, 0.0f, 0.0f};
        v.transform = m;
        float world[3];
        // Body to world is the sum of the rows weighted by the body's components. For a heading of
        // a quarter turn, body (0, 0, -1) becomes minus the back row, (-1, 0, 0).
        for (int j = 0; j < 3; ++j) world[j] = c.body[0] * m[j] + c.body[1] * m[3 + j] + c.body[2] * m[6 + j];
        for (const bool in_body : {true, false}) {
            const float* given = in_body ? c.body : world;
            const bool inside = torso.aim_at(given, in_body);
            // The 9s are far from any expected angle, so an output that aim_angles failed to write
            // would fail the checks below.
            float out[3], pitch = 9.0f, yaw = 9.0f;
            (void)torso.aim_angles(out, &pitch, &yaw);
            EXPECT_NEAR(pitch, 0.0f, 1e-5f) << in_body;
            // aim_angles gives the yaw after clamping, so the expected value is clamped too; the
            // quarter turn need not fit inside the limit.
            EXPECT_NEAR(yaw, std::clamp(c.yaw, -torso.yaw_limit, torso.yaw_limit), 1e-5f) << in_body;
            // aim_at judges the angle before clamping. The pitch is zero in all the cases, so the
            // yaw alone decides.
            EXPECT_EQ(inside, std::fabs(c.yaw) <= torso.yaw_limit) << in_body;
        }
    }
    torso.vehicle = nullptr;
}

TEST_F(TorsoTwist, TheAimClosesWithEToTheMinusTwoT) {
    torso.twist_mode = 0;
    // Half a radian to the right of -z, given in the world's frame.
    const float right[3] = {std::sin(0.5f), 0.0f, -std::cos(0.5f)};
    EXPECT_TRUE(torso.aim_at(right, false));
    torso.twist_step(kStep);
    // fast_exp is used here in place of std::exp so that its approximation error is the same on
    // both sides of the comparison.
    const float k = korv3::fast_exp(-2.0f * kStep);
    // One step covers 1 - e^(-2/30), about 0.0645 of the way, so the yaw is near -0.032. The sign
    // is negative because the stored yaw grows to the left, whereas aim_angles reports a turn to
    // the right as positive.
    EXPECT_NEAR(torso.yaw, -(1.0f - k) * 0.5f, 1e-5f);
    torso.set_twist_inputs(0.3f, 0.0f);
    EXPECT_EQ(torso.aim_flag, 0) << "a twist input ends the aim";
}

// Side 0 keeps a2 within 0.1 to 0.6 and side 1 within -0.6 to -0.1, while a1 has the same range on
// both. An a2 of 0 therefore goes to 0.1 on one side and to -0.1 on the other.
TEST_F(TorsoTwist, ArmLimitsAreMirroredForTheRightArm) {
    for (std::int32_t side : {0, 1}) {
        korv3::Arm arm;
        arm.side = side;
        arm.a1_min = -0.5f;
        arm.a1_max = 0.5f;
        arm.a2_inner = 0.1f;
        arm.a2_outer = 0.6f;
        for (float a2 : {-1.0f, 0.0f, 0.3f, 1.0f}) {
            arm.a1 = 2.0f;
            arm.a2 = a2;
            arm.clamp_angles();
            EXPECT_FLOAT_EQ(arm.a1, 0.5f);
            if (side == 0)
                EXPECT_GE(arm.a2, 0.1f) << a2;
            else
                EXPECT_LE(arm.a2, -0.1f) << a2;
        }
    }
}

TEST_F(TorsoTwist, AnArmsKickTwistsTheTorsoWithinItsKickTwist) {
    korv3::Arm arm;
    arm.kick_twist = 0.2f;
    arm.kick_arm(0.7f);
    arm.kick_arm(0.7f);
    // Two kicks of 0.7 would add up to 1.4; the sum is held at 1.
    EXPECT_FLOAT_EQ(arm.kick, 1.0f);
}

}  // namespace

namespace {

// ---- The torso's operations and the arms' pose on stand-in nodes: a part's
// matrix is a local array, and the set-matrix call records what is pushed.

float g_pushed[12];
// Counts the pushes, so a test can tell a matrix that was pushed from one left over in g_pushed.
int g_pushes = 0;

// Adds a vehicle, a body matrix and a torso node to the base fixture. The vehicle and the torso
// point at each other, and the vehicle's transform is the body array itself, so a test turns the
// mech by writing into body.
class TorsoOps : public TorsoTwist {
protected:
    void SetUp() override {
        // The base SetUp comes first because it resets the switches and the sound table that the
        // torso's steps use.
        TorsoTwist::SetUp();
        g_pushes = 0;
        korv3::part_transform_calls() = korv3::PartTransformCalls{};
        // The values are copied, so they can be checked after the call whatever becomes of the
        // caller's matrix.
        korv3::part_transform_calls().set_matrix = [](qcls::Node*, const float* m) {
            std::copy(m, m + 12, g_pushed);
            ++g_pushes;
        };
        korv3::part_node_calls() = korv3::PartNodeCalls{};
        korv3::mech_part_callbacks() = korv3::MechPartCallbacks{};
        // With no player's mech set, the vehicle counts as another mech until a test assigns it.
        korv3::mech_player_refs() = korv3::MechPlayerRefs{};
        vehicle.transform = body;
        vehicle.torso = &torso;
        torso.vehicle = &vehicle;
        give_node(torso, torso_matrix);
    }
    void TearDown() override {
        vehicle.torso = nullptr;
        // The hip is a local of the test body and is already gone by now, so the vehicle must not
        // keep its address.
        vehicle.hip = nullptr;
        vehicle.arms[0] = vehicle.arms[1] = nullptr;
        korv3::part_transform_calls() = korv3::PartTransformCalls{};
        korv3::part_node_calls() = korv3::PartNodeCalls{};
        korv3::mech_part_callbacks() = korv3::MechPartCallbacks{};
        korv3::mech_player_refs() = korv3::MechPlayerRefs{};
        TorsoTwist::TearDown();
    }
    void give_node(korv3::MechPart& part, float* matrix) {
        part.node = reinterpret_cast<qcls::Node*>(&fake_node);
        part.matrix = matrix;
        // The position is the matrix's last row, not a separate array: what is written to
        // part.position shows up in entries 9 to 11 of the matrix.
        part.position = matrix + 9;
    }
    // Quaternions are stored w first. Comparing matrices instead of quaternions lets q and -q pass
    // as the same rotation; the position row is not compared.
    static void expect_rotation(const float* m, const float* q, const char* what) {
        float want[12] = {};
        qmath::matrix_from_quaternion(q, reinterpret_cast<qmath::Matrix43*>(want));
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], want[i], 1e-5f) << what << " " << i;
    }

    // Zeroed, aligned bytes whose address is given to the parts; no Node is ever constructed in
    // them.
    alignas(16) unsigned char fake_node[512] = {};
    float body[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    float torso_matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    korv3::VehicleRecord vehicle;
};

TEST_F(TorsoOps, AnImpulseFromAboveClearsTheHitImpulseAndOtherwiseSetsTheSpring) {
    torso.wobble_gains[0] = 1.0f;
    torso.wobble_gains[1] = 2.0f;
    torso.wobble_gains[2] = 3.0f;
    // The values of 5 and 7 are there so that a cleared field and an untouched one can be told
    // apart after the impulse.
    torso.hit_impulse[0] = 5.0f;
    torso.spring_velocity[1] = 7.0f;
    const float down[3] = {0.0f, -1.0f, 0.0f};
    torso.on_impulse(down, 2.0f);
    EXPECT_FLOAT_EQ(torso.hit_impulse[0], 0.0f);
    EXPECT_FLOAT_EQ(torso.spring_velocity[1], 7.0f) << "the spring is left as it was";

    // From the side, identity rows: w = (v.z, 0, -v.x), r = s x 0.2617994 x -0.5.
    const float side[3] = {1.0f, 0.0f, 0.0f};
    // With v = (1, 0, 0) and s = 2, w is (0, 0, -1) and r is -0.2617994, so the hit impulse about
    // z comes out positive. The spring velocity is replaced, not added to: the 7 left from before
    // becomes 1.
    torso.on_impulse(side, 2.0f);
    EXPECT_FLOAT_EQ(torso.hit_impulse[0], 0.0f);
    EXPECT_FLOAT_EQ(torso.hit_impulse[2], 0.2617994f);
    EXPECT_FLOAT_EQ(torso.spring_velocity[0], 0.0f);
    EXPECT_FLOAT_EQ(torso.spring_velocity[1], 1.0f);
    EXPECT_FLOAT_EQ(torso.spring_velocity[2], 1.5f);
}

// in_arc answers for yaw and pitch together and reports the yaw by itself through its last
// argument. With the body turned by 180 degrees its back row is (0, 0, -1), so the world's +z lies
// straight ahead of it.
TEST_F(TorsoOps, InArcTurnsTheDirectionIntoTheBodyFrame) {
    const float deg = 0.017453292f;
    struct Case {
        const char* what;
        float heading;  // the body's yaw (rad)
        float d[3];
        bool in;
        bool yaw_within;
    };
    const float up50[3] = {0.0f, std::sin(50 * deg), -std::cos(50 * deg)};
    const Case cases[] = {
        {"straight ahead", 0.0f, {0.0f, 0.0f, -1.0f}, true, true},
        {"50 degrees up: the pitch is out, the yaw in", 0.0f, {up50[0], up50[1], up50[2]}, false, true},
        {"behind: both out", 0.0f, {0.0f, 0.0f, 1.0f}, false, false},
        {"behind a body turned about", 180 * deg, {0.0f, 0.0f, 1.0f}, true, true},
    };
    for (const Case& c : cases) {
        // Rows: images of x, y, z of a yaw about y.
        body[0] = std::cos(c.heading), body[2] = -std::sin(c.heading);
        // These four entries are the only ones a yaw changes, and each case writes them all, so no
        // heading carries over to the next.
        body[6] = std::sin(c.heading), body[8] = std::cos(c.heading);
        // Starts as the opposite of the expected answer, so in_arc has to write it for the check
        // to pass.
        bool yaw_ok = !c.yaw_within;
        EXPECT_EQ(korv3::Torso::in_arc(&vehicle, c.d, &yaw_ok), c.in) << c.what;
        EXPECT_EQ(yaw_ok, c.yaw_within) << c.what;
    }
}

// The preview adds the given turns to the current angles: pitch 0.1 + 0.05 = 0.15, and yaw 0.5 +
// 10 runs into the limit. A pitch that is returning ignores its input and stays at 0.1, but the
// answer is still true.
TEST_F(TorsoOps, ThePreviewTwistsOnlyUnderRateInputs) {
    struct Case {
        const char* what;
        std::int32_t mode;
        std::uint8_t position, free_look, pitch_return;
        std::int32_t turn_to_torso;
        bool answer;
    };
    const Case cases[] = {
        {"rate inputs", 1, 0, 0, 0, 0, true},           {"aimed", 0, 0, 0, 0, 0, false},
        {"position control", 1, 1, 0, 0, 0, false},     {"free look", 1, 0, 1, 0, 0, false},
        {"turning to the torso", 1, 0, 0, 0, 2, false}, {"pitch returning", 1, 0, 0, 1, 0, true},
    };
    for (const Case& c : cases) {
        korv3::Torso t;
        t.twist_mode = c.mode;
        t.position_control = c.position;
        t.free_look = c.free_look;
        t.pitch_return = c.pitch_return;
        t.turn_to_torso = c.turn_to_torso;
        t.yaw = 0.5f;
        t.pitch = 0.1f;
        float y = -9.0f, p = -9.0f;
        EXPECT_EQ(t.preview_twist(&vehicle, 10.0f, 0.05f, &y, &p), c.answer) << c.what;
        // When the answer is false the outputs are not checked, so callers should not count on
        // them.
        if (!c.answer) continue;
        EXPECT_FLOAT_EQ(y, t.yaw_limit) << c.what << ": clamped to the limit";
        EXPECT_FLOAT_EQ(p, c.pitch_return ? 0.1f : 0.15f) << c.what;
        EXPECT_FLOAT_EQ(t.yaw, 0.5f) << c.what << ": only a preview";
    }
}

TEST_F(TorsoOps, ThePlayersTwistRunsAtAThirdWithoutTheTwistControlBit) {
    // The slower rate applies to the player's mech alone, so the vehicle has to be registered as
    // that mech first.
    korv3::mech_player_refs().mech = &vehicle;
    korv3::part_node_calls().hud_state = [](void*) { return 0u; };
    torso.twist_mode = 1;
    float y = 0.0f, p = 0.0f;
    ASSERT_TRUE(torso.preview_twist(&vehicle, 1.0f, 0.0f, &y, &p));
    EXPECT_FLOAT_EQ(y, 0.3f);
    // Bit 16 of the HUD state brings back the full rate. The second preview starts from yaw 0
    // again, because the first one changed nothing in the torso.
    korv3::part_node_calls().hud_state = [](void*) { return 16u; };
    ASSERT_TRUE(torso.preview_twist(&vehicle, 1.0f, 0.0f, &y, &p));
    EXPECT_FLOAT_EQ(y, 1.0f);
}

// In the cockpit the sway's angle is cut to a tenth, 1.0 to 0.1 radian, and put on the hip's base
// rotation. Otherwise the sway is taken whole and the base is left out. Quaternions hold half
// angles, hence 0.5 and 0.05.
TEST_F(TorsoOps, TheMotionPoseIsATenthOfTheSwayInTheCockpit) {
    korv3::Hip hip;
    vehicle.hip = &hip;
    const float base[4] = {std::cos(0.1f), 0.0f, std::sin(0.1f), 0.0f};  // 0.2 about y
    std::copy(base, base + 4, hip.base_rotation);
    const float sway[4] = {std::cos(0.5f), std::sin(0.5f), 0.0f, 0.0f};  // 1.0 about x
    struct Case {
        const char* what;
        bool player;
        std::int32_t camera;
        bool tenth;
    };
    // Static so that the lambda can read it without a capture.
    static std::int32_t camera = 0;
    korv3::mech_part_callbacks().camera_mode_id = [] { return camera; };
    const Case cases[] = {
        {"the player's mech in the cockpit", true, 1, true},
        {"the player's mech behind", true, 0, false},
        {"another mech", false, 1, false},
    };
    for (const Case& c : cases) {
        korv3::mech_player_refs().mech = c.player ? &vehicle : nullptr;
        camera = c.camera;
        torso.set_pose(nullptr, sway);
        float want[4];
        if (c.tenth) {
            const float tenth[4] = {std::cos(0.05f), std::sin(0.05f), 0.0f, 0.0f};
            // The two turns are about different axes, so the order matters: base first, then the
            // sway.
            qmath::quaternion_multiply(base, tenth, want);
        } else {
            std::copy(sway, sway + 4, want);
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(torso.motion_rotation[i], want[i], 1e-6f) << c.what << " " << i;
    }
    // The last case left the whole sway in motion_rotation, and a null rotation must keep it
    // there.
    torso.set_pose(nullptr, nullptr);
    EXPECT_NEAR(torso.motion_rotation[0], sway[0], 1e-6f) << "no rotation: nothing";
}

TEST_F(TorsoOps, ThePushedMatrixIsTheMotionTimesTheAimAndTheKick) {
    const float motion[4] = {std::cos(0.05f), std::sin(0.05f), 0.0f, 0.0f};  // 0.1 about x
    std::copy(motion, motion + 4, torso.motion_rotation);
    torso.yaw = 0.2f;
    torso.twist_mode = 1;
    torso.kick_follower = 0.0f;
    // A step of zero time rebuilds the aim rotation from the yaw and pushes the matrix without
    // moving anything.
    torso.update(0.0f);
    ASSERT_EQ(g_pushes, 1);
    // The aim rotation is the yaw of 0.2; no kick, wobble or spring.
    const float aim[4] = {std::cos(0.1f), 0.0f, std::sin(0.1f), 0.0f};
    float want[4];
    qmath::quaternion_multiply(motion, aim, want);
    expect_rotation(g_pushed, want, "motion x aim");

    torso.twist_kick = 0.0f;
    torso.kick_follower = 0.3f;
    torso.yaw = 0.0f;
    std::copy(motion, motion + 4, torso.motion_rotation);
    torso.motion_rotation[0] = 1.0f;
    torso.motion_rotation[1] = 0.0f;
    // push_transform is called without update, so the aim rotation of the yaw of 0.2 is still
    // stored and has to be set back to identity by hand. Only w and y differ from it.
    torso.aim_rotation[0] = 1.0f;
    torso.aim_rotation[2] = 0.0f;
    torso.push_transform();
    const float kick[4] = {std::cos(0.15f), 0.0f, std::sin(0.15f), 0.0f};
    expect_rotation(g_pushed, kick, "the kick follower turns about y");
}

// In mode 0 centring sets an aim along the body's own -z; in mode 1 it stores the given state and
// sets no aim. Shutdown stops both.
TEST_F(TorsoOps, CentringAimsAheadUnlessShutDown) {
    struct Case {
        const char* what;
        std::int32_t mode;
        std::uint8_t shut_down;
        std::int32_t aim_flag;
        std::int32_t state_after;
    };
    const Case cases[] = {
        {"aimed torso", 0, 0, 1, 0},
        {"twisted by inputs: the state stays", 1, 0, 0, 2},
        {"shut down: nothing", 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        torso.twist_mode = c.mode;
        // The torso is shared by all the cases, so what the case before it set is cleared first.
        torso.aim_flag = 0;
        torso.turn_to_torso = 0;
        vehicle.shutdown_flags[0] = c.shut_down;
        torso.centre(2);
        EXPECT_EQ(torso.aim_flag, c.aim_flag) << c.what;
        EXPECT_EQ(torso.turn_to_torso, c.state_after) << c.what;
        if (c.aim_flag) {
            EXPECT_EQ(torso.aim_in_body, 1) << c.what;
            EXPECT_FLOAT_EQ(torso.aim_direction[2], -1.0f) << c.what;
        }
    }
    vehicle.shutdown_flags[0] = 0;
}

TEST_F(TorsoOps, AimWorldAimsAndClears) {
    const float right[3] = {1.0f, 0.0f, 0.0f};
    korv3::Torso::aim_world(&vehicle, right);
    EXPECT_EQ(torso.aim_flag, 1);
    EXPECT_EQ(torso.aim_in_body, 0);
    // The body's rows are identity, so forward is (0, 0, -1) and its dot product with (1, 0, 0) is
    // 0.
    EXPECT_FLOAT_EQ(torso.aim_cosine, 0.0f) << "forward . right";
    korv3::Torso::aim_world(&vehicle, nullptr);
    EXPECT_EQ(torso.aim_flag, 0);
}

// Read by the aim_point lambda, which captures nothing; y stays at 0.
float g_aim_point[3];

TEST_F(TorsoOps, ArmsFollowTheAimPointWithinTheirMirroredLimits) {
    korv3::part_node_calls().aim_point = [](korv3::VehicleRecord*, float* p) {
        std::copy(g_aim_point, g_aim_point + 3, p);
        return true;
    };
    // The arms move only at this detail; with the bits at 0, update would leave them at rest and
    // the limits would go untested.
    vehicle.detail_bits = 16;
    // The point lies far out on each side in turn, so each arm is pulled once towards its own side
    // and once across the body, where its inner limit of 0 has to hold.
    for (float x : {-100.0f, 100.0f}) {
        for (std::int32_t side : {0, 1}) {
            korv3::Arm arm;
            float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
            give_node(arm, m);
            arm.vehicle = &vehicle;
            arm.side = side;
            arm.aim_rate = 3.0f;
            arm.a1_min = -1.0f;
            arm.a1_max = 1.0f;
            arm.a2_inner = 0.0f;
            arm.a2_outer = 0.5f;
            g_aim_point[0] = x;
            g_aim_point[2] = -10.0f;
            for (int i = 0; i < 60; ++i) arm.update(kStep);
            if (side == 0)
                EXPECT_GE(arm.a2, 0.0f) << x;
            else
                EXPECT_LE(arm.a2, 0.0f) << x;
            EXPECT_LE(std::fabs(arm.a2), 0.5f) << x;
            // The node pointer refers to the fixture's raw bytes, so it is dropped before the arm
            // is destroyed.
            arm.node = nullptr;
        }
    }
}

TEST_F(TorsoOps, AKickPushesTheArmBackAndDiesAway) {
    korv3::Arm arm;
    float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1.0f, 2.0f, 3.0f};
    give_node(arm, m);
    arm.vehicle = &vehicle;
    arm.rest_position[0] = 1.0f;
    arm.rest_position[1] = 2.0f;
    arm.rest_position[2] = 3.0f;
    arm.kick_push = 2.0f;
    arm.kick = 0.5f;
    arm.kick_pose();
    // The arm is not turned, so the push of 0.5 x 2 = 1 goes straight along z: 3 + 1 = 4.
    EXPECT_FLOAT_EQ(m[11], 4.0f) << "rest + the arm rotation applied to (0, 0, kick x push)";
    EXPECT_FLOAT_EQ(m[9], 1.0f);

    vehicle.detail_bits = 0;
    arm.update(kStep);
    EXPECT_FLOAT_EQ(arm.kick, 0.5f) << "the arms rest below full detail";
    vehicle.detail_bits = 16;
    // The count of 200 ends the loop even if the kick never reached zero, and the check below
    // would then fail.
    for (int i = 0; i < 200 && arm.kick > 0.0f; ++i) arm.update(kStep);
    EXPECT_EQ(arm.kick, 0.0f) << "below 0.001 the kick ends";
    arm.node = nullptr;
}

}  // namespace

// Under rate inputs the twist keeps to the definition's limits each step,
// while the limits entry's values bound the free look alone.
TEST_F(TorsoOps, TheTwistKeepsTheDefinitionsLimitsAndTheEntryBoundsTheFreeLook) {
    torso.definition_limits[0] = 1.0f;   // yaw
    torso.definition_limits[1] = 0.3f;   // pitch up
    torso.definition_limits[2] = -0.2f;  // pitch down
    // The three limits above are marked as present by this flag.
    torso.has_definition_limits = 1;
    // Narrower than the definition's limits on every side, so the results show which of the two
    // sets bounded each angle.
    korv3::part_node_calls().torso_limits = [](korv3::VehicleRecord*, float* yaw, float* up, float* down) {
        *yaw = 0.5f;
        *up = 0.1f;
        *down = -0.05f;
    };
    struct Case {
        float input;
        float want_yaw, want_pitch, want_look_yaw, want_look_pitch;
    };
    for (const Case c : {Case{1.0f, 1.0f, 0.3f, 0.5f, 0.1f}, Case{-1.0f, -1.0f, -0.2f, -0.5f, -0.05f}}) {
        // Both rounds use the same torso, so the second has to start centred again. The up and
        // down limits differ, which is why each sign of the input is run.
        torso.yaw = torso.pitch = torso.look_yaw = torso.look_pitch = 0.0f;
        torso.set_twist_inputs(c.input, c.input);
        torso.set_pitch_inputs(c.input, c.input);
        // About 6.67 units of time at full input, enough for each angle to end exactly on its
        // limit.
        for (int i = 0; i < 200; ++i) torso.twist_step(kStep);
        EXPECT_FLOAT_EQ(torso.yaw, c.want_yaw) << c.input;
        EXPECT_FLOAT_EQ(torso.pitch, c.want_pitch) << c.input;
        EXPECT_FLOAT_EQ(torso.look_yaw, c.want_look_yaw) << c.input;
        EXPECT_FLOAT_EQ(torso.look_pitch, c.want_look_pitch) << c.input;
    }
}
