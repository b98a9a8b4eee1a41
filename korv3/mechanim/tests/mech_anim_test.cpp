// Mech motions, actions and blends over small synthetic motion archives.

#include "korv3/mechanim/mech_anim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "korv3/mechanim/motion_archive.h"
#include "korv3/mechanim/tests/motion_writer.h"
#include "draxel/qpaths/mounts.h"
#include "testing/testing.h"

namespace {

using kv3test::MotionObject;
using kv3test::motion_bytes;
using kv3test::moving;

struct Report {
    std::int32_t line;
    std::string source, message;
};
// Global so that the error handler, a lambda without captures, can add to it.
std::vector<Report> g_reports;

// A six-frame walk: the hip moves `step` along z a frame; the left foot is
// furthest back at frame 2; the right foot stands at x = 1, rising; arms when
// asked.
std::string walk(float step, bool arms = true, bool torso = true, float foot_z = 0.0f) {
    const std::uint32_t frames = 6;
    std::vector<MotionObject> objects = {moving("hip", frames, 0, 0, 0, 0, 0, step)};
    MotionObject lfoot{"lfoot", {}, {}};
    for (std::uint32_t i = 0; i <= frames; ++i) {
        // The closing key repeats the first. With foot_z 0 the left foot's z runs 2, 1, 0, 1, 2, 3
        // and closes at 2, so frame 2 is the one furthest back.
        const float k = i == frames ? 0.0f : static_cast<float>(i);
        lfoot.positions.insert(lfoot.positions.end(), {-1.0f, 0.0f, foot_z + std::fabs(k - 2.0f)});
        lfoot.rotations.insert(lfoot.rotations.end(), {1, 0, 0, 0});
    }
    objects.push_back(lfoot);
    objects.push_back(moving("rfoot", frames, 1, 0, 0, 0, 0.5f, 0));
    // The torso can be left out to make a motion that lacks a required role.
    if (torso) objects.push_back(moving("torso", frames, 0, 5, 0, 0, 0, 0));
    if (arms) {
        objects.push_back(moving("larm", frames, -2, 4, 0, 0, 0, 0));
        objects.push_back(moving("rarm", frames, 2, 4, 0, 0, 0, 0));
    }
    // No role has this name, so preparing the motion should drop the object.
    objects.push_back(moving("junk", frames, 0, 0, 0, 0, 0, 0));
    // Calves without thighs let the action test see both a leg role that is found and one that
    // stays null.
    objects.push_back(moving("lcalf", frames, -1, 1, 0, 0, 0, 0));
    objects.push_back(moving("rcalf", frames, 1, 1, 0, 0, 0, 0));
    return motion_bytes(1.0f, frames, objects);
}

// A six-frame walk whose hip stands at the given z at each frame (the
// closing key back at the first).
std::string walk_with_hip(const std::vector<float>& hip_z) {
    // hip_z must hold at least six values, one for each frame; the seventh key takes the first
    // value again.
    const std::uint32_t frames = 6;
    MotionObject hip{"hip", {}, {}};
    for (std::uint32_t i = 0; i <= frames; ++i) {
        hip.positions.insert(hip.positions.end(), {0.0f, 0.0f, hip_z[i == frames ? 0 : i]});
        hip.rotations.insert(hip.rotations.end(), {1, 0, 0, 0});
    }
    return motion_bytes(
        1.0f, frames,
        {hip, moving("lfoot", frames, -1, 0, 0, 0, 0, 0), moving("rfoot", frames, 1, 0, 0, 0, 0, 0),
         moving("torso", frames, 0, 5, 0, 0, 0, 0)});
}

class MechAnimTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::set_mount_list({});
        korv3::set_write_folder(dir_.path().string());
        korv3::install_game_paths();
        // The entries differ in one trait each test needs: "run" has twice the step and no arms,
        // "fall" keeps its hip in place, "leap" jumps 100 a frame, and "lurch" has one step of 2
        // among steps of 1.
        ASSERT_TRUE(kv3test::write_archive((dir_ / "qbd" / "motion.qbd").string(),
                                           {{"walk", walk(1.0f)},
                                            {"run", walk(2.0f, false)},
                                            {"shuffle", walk(0.1f)},
                                            {"notorso", walk(1.0f, true, false)},
                                            {"fall", walk(0.0f)},
                                            {"far", walk(1.0f, true, true, 10.0f)},
                                            {"leap", walk(100.0f)},
                                            {"lurch", walk_with_hip({0, 1, 2, 4, 5, 6})}}));
        ASSERT_TRUE(korv3::motions_open("qbd/motion.qbd"));
        g_reports.clear();
        // Null texts become empty strings, and the texts are copied because the reports are read
        // after the call has returned.
        qerr::set_handler([](std::uint32_t, const char* source, std::int32_t line, const char* message) {
            g_reports.push_back({line, source ? source : "", message ? message : ""});
        });
    }
    void TearDown() override {
        // The handler goes first, so closing the archive adds no reports. The archive is closed
        // while dir_ still exists, since members are destroyed after TearDown.
        qerr::set_handler(nullptr);
        korv3::motions_close();
        korv3::set_mount_list({});
    }
    kv3test::TempDir dir_;
};

TEST_F(MechAnimTest, CreatingPreparesStrideRateStartAndFrames) {
    struct Case {
        const char* name;
        float reference;
        float stride, rate;
        bool velocities;
    };
    // Six frames at 30 a second: a loop of 0.2 s, over which the hip moves
    // six of its steps (five from the first key to the last, the sixth into
    // the closing key).
    const Case cases[] = {{"walk", 0.0f, 6.0f, 1.0f, false},
                          {"walk", 10.0f, 6.0f, 10.0f * 0.2f / 6.0f, true},
                          {"shuffle", 10.0f, 0.0f, 1.0f, true}};  // 0.6 per loop: below 1
    for (const Case& c : cases) {
        auto m = korv3::MechAnim::create(c.name, c.reference, 12);
        ASSERT_TRUE(m) << c.name;
        EXPECT_FLOAT_EQ(m->stride, c.stride) << c.name;
        EXPECT_FLOAT_EQ(m->rate_factor, c.rate) << c.name;
        EXPECT_FLOAT_EQ(m->reference_speed, c.reference) << c.name;
        EXPECT_EQ(!m->roles[2]->velocities.empty(), c.velocities) << c.name;
        // Resampling from six frames to twelve changes the key count but not the duration.
        EXPECT_EQ(m->frame_count, 12u);
        EXPECT_FLOAT_EQ(m->loop_time, 0.2f);
        EXPECT_EQ(m->find_object("junk", true), nullptr) << "unclaimed objects are freed";
        // The source has its lowest left-foot z at frame 2, so the keys must have been turned
        // round the loop to bring that frame to the front.
        EXPECT_FLOAT_EQ(m->roles[0]->positions[0].z, 0.0f) << "the left foot furthest back first";
        EXPECT_EQ(m->name, c.name);
    }
    EXPECT_TRUE(g_reports.empty());
}

// A motion played at speed 1 moves its hip at the speed it was matched to,
// over a whole loop of its play: its stride is what the hip's velocities
// carry in a loop, the closing frame's step included (measured from the
// first key to the last, a six-frame walk moved its hip 6 / 5 as fast).
TEST_F(MechAnimTest, AtSpeedOneTheHipMovesAtTheReferenceSpeed) {
    const struct {
        const char* name;
        float reference, stride;
    } cases[] = {{"walk", 10.0f, 6.0f}, {"run", 25.0f, 12.0f}, {"lurch", 10.0f, 7.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = korv3::MechAnim::create(c.name, c.reference, 12);
        ASSERT_TRUE(m);
        EXPECT_FLOAT_EQ(m->stride, c.stride);
        m->set_speed(1.0f);
        // For the walk, speed becomes 1/3 and one play of the loop lasts 0.2 / (1/3) = 0.6 s; a
        // stride of 6 in that time is 10 a second.
        const float period = m->loop_time / m->speed;
        const int samples = 1200;
        double travel = 0.0;
        for (int i = 0; i < samples; ++i) {
            // Samples sit in the middle of their slices. Twelve frames share 1200 samples, 100 to
            // a frame, so none falls on a frame border where the velocity may change.
            m->set_time((static_cast<float>(i) + 0.5f) * period / samples);
            korv3::Vec3 v{0.0f, 0.0f, 0.0f};
            m->hip_speed(&v);
            travel += static_cast<double>(v.z) * period / samples;
        }
        EXPECT_NEAR(travel / period, c.reference, 0.002 * c.reference);
    }
}

TEST_F(MechAnimTest, MissingScriptsAndRolesAreReported) {
    EXPECT_EQ(korv3::MechAnim::create("nothing", 0, 12), nullptr);
    EXPECT_EQ(korv3::MechAnim::create("notorso", 0, 12), nullptr);
    ASSERT_EQ(g_reports.size(), 2u);
    // The first report comes from the script loader, as there is no such motion. The second comes
    // from the role check and carries kMechAnimSource.
    EXPECT_EQ(g_reports[0].line, 117);
    EXPECT_EQ(g_reports[0].source, "C:\\Morvane\\DraxelKorv3\\qSIScript\\si_script");
    EXPECT_EQ(g_reports[0].message, "Script (nothing) not loaded");
    EXPECT_EQ(g_reports[1].line, 180);
    EXPECT_EQ(g_reports[1].source, "C:\\Morvane\\Korv3\\mech_anim");
    EXPECT_EQ(g_reports[1].message,
              "Motion (notorso):  feet=( 0x00000001, 0x00000001 ) hip=0x00000001, torso=0x00000000");
    g_reports.clear();
    EXPECT_EQ(korv3::MechAction::create("notorso", 20), nullptr);
    ASSERT_EQ(g_reports.size(), 1u) << "the failed check makes the action not loaded: no loop-time report";
    EXPECT_EQ(korv3::BlendAnim::create(nullptr, nullptr), nullptr);
}

TEST_F(MechAnimTest, HipSpeedDropsAKeyJumpButABlendDoesNot) {
    struct Case {
        const char* name;
        float z;  // the hip's forward speed at speed 1
    };
    // One frame of 1/30 s: a step of 1 is 30 units a second, of 100 it is 3000.
    const Case cases[] = {{"walk", 30.0f}, {"leap", 0.0f}};
    for (const Case& c : cases) {
        auto m = korv3::MechAnim::create(c.name, 10.0f, 12);
        ASSERT_TRUE(m) << c.name;
        // Set on the field directly, because set_speed(1) would apply the rate factor of 1/3 and
        // the walk would show 10 a second instead of 30.
        m->speed = 1.0f;
        m->set_time(0.05f);
        // The 7s are markers: a component that still holds 7 afterwards was not written.
        korv3::Vec3 v{7.0f, 7.0f, 7.0f};
        m->hip_speed(&v);
        EXPECT_NEAR(v.z, c.z, 1e-2) << c.name;
        EXPECT_EQ(v.x, 7.0f) << "only the forward component is written";
    }
    // Both halves are the same motion, so the weight cannot affect the result. Unlike a single
    // motion, the blend keeps the 3000 and writes all three components, which turns the 7s in x
    // and y into 0.
    auto a = korv3::MechAnim::create("leap", 10.0f, 12);
    auto b = korv3::MechAnim::create("leap", 10.0f, 12);
    auto blend = korv3::BlendAnim::create(a.get(), b.get());
    ASSERT_TRUE(blend);
    blend->speed = 1.0f;
    blend->set_time(0.05f);
    korv3::Vec3 v{7.0f, 7.0f, 7.0f};
    blend->hip_speed(&v);
    EXPECT_NEAR(v.z, 3000.0f, 0.5f);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
}

TEST_F(MechAnimTest, SpeedKeepsTheScriptTimeAndZeroFreezesIt) {
    auto m = korv3::MechAnim::create("walk", 10.0f, 12);  // rate factor 1/3
    ASSERT_TRUE(m);
    // Script time is time multiplied by speed. At the starting speed of 1 this is 0.1; when the
    // speed becomes 1/3, time must become 0.3 to stay at the same place in the script.
    m->set_time(0.1f);
    m->set_speed(1.0f);
    EXPECT_FLOAT_EQ(m->speed, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(m->time, 0.3f) << "script time 0.1 kept";
    // Speed 0 leaves time at 0.3, but the script time is now 0.3 * 0 = 0, so the pose is that of
    // the first key.
    m->set_speed(0.0f);
    EXPECT_FLOAT_EQ(m->speed, 0.0f);
    EXPECT_FLOAT_EQ(m->time, 0.3f);
    korv3::Vec3 p;
    m->hip_pose(&p, nullptr);
    EXPECT_FLOAT_EQ(p.z, m->roles[2]->positions[0].z) << "frozen at script time 0";
    // The script time carried over is the frozen 0, not the 0.1 from before the stop, so the
    // motion starts again from its beginning.
    m->set_speed(1.0f);
    EXPECT_FLOAT_EQ(m->time, 0.0f);

    korv3::Vec3 v{7, 7, 7};
    m->hip_speed(&v);
    EXPECT_EQ(v.x, 7.0f) << "only z is written";
    EXPECT_GT(v.z, 0.0f);
    m->roles[2]->velocities.assign(m->roles[2]->velocities.size(),
                                   korv3::Vec3{0, 0, 5000});  // 1667 a second at speed 1/3
    m->hip_speed(&v);
    EXPECT_EQ(v.z, 0.0f) << "a key jump, not a motion";

    // The returned 6 is the stride. The new rate is 20 * 0.2 / 6 = 2/3, twice the one for a
    // reference of 10.
    EXPECT_FLOAT_EQ(m->set_reference_speed(20.0f), 6.0f);
    EXPECT_FLOAT_EQ(m->rate_factor, 20.0f * 0.2f / 6.0f);
}

TEST_F(MechAnimTest, ActionsPlayOnceEitherWay) {
    auto a = korv3::MechAction::create("fall", 20);
    ASSERT_TRUE(a);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(a->loops, 0);
    // Six frames at 15 a second last 0.4 s, which sets the numbers below: after 0.3 the action is
    // still playing, and after 0.6 it is held at 0.4 and marked finished.
    EXPECT_FLOAT_EQ(a->loop_time, 6.0f / 15.0f) << "15 frames a second";
    EXPECT_EQ(a->frame_count, 6u) << "an action is not resampled";
    EXPECT_FLOAT_EQ(a->stride, 0.0f);
    ASSERT_NE(a->leg_roles[2], nullptr);
    EXPECT_EQ(a->leg_roles[0], nullptr);
    EXPECT_FALSE(a->is_under_way());
    a->advance(0.3f);
    EXPECT_FALSE(a->finished);
    EXPECT_TRUE(a->is_under_way());
    a->advance(0.3f);
    EXPECT_TRUE(a->finished);
    EXPECT_FLOAT_EQ(a->time, a->loop_time);
    a->advance(0.3f);
    EXPECT_FLOAT_EQ(a->time, a->loop_time) << "finished: nothing moves";
    // Playing backward clears the finished mark and runs from the end: 0.4, then 0.1, then held at
    // 0, where it finishes again.
    a->play_backwards();
    a->advance(0.3f);
    EXPECT_FALSE(a->finished);
    a->advance(0.3f);
    EXPECT_TRUE(a->finished);
    EXPECT_FLOAT_EQ(a->time, 0.0f);
    // is_under_way accepts either a time above 0 or the backward mark, so an action that has
    // played back to 0 still counts until restart clears the mark.
    EXPECT_TRUE(a->is_under_way()) << "still marked backward";
    a->restart();
    EXPECT_FALSE(a->is_under_way());
    korv3::Vec3 calf;
    // Side 1 is the right calf, which stands at x = 1. The rotation pointer may be null when only
    // the position is wanted.
    a->calf_pose(1, &calf, nullptr);
    EXPECT_FLOAT_EQ(calf.x, 1.0f);
}

TEST_F(MechAnimTest, BlendsFollowTheirWeight) {
    auto walk = korv3::MechAnim::create("walk", 10.0f, 12);
    auto run = korv3::MechAnim::create("run", 10.0f, 12);
    ASSERT_TRUE(walk && run);
    // The two loops now differ, 0.2 and 0.4, so the blend's loop time shows which motion the
    // weight favours.
    run->set_loop_time(0.4f);
    auto blend = korv3::BlendAnim::create(walk.get(), run.get());
    ASSERT_TRUE(blend);
    EXPECT_FLOAT_EQ(blend->weight, 0.0f);
    EXPECT_FLOAT_EQ(blend->loop_time, 0.2f);
    EXPECT_FLOAT_EQ(blend->reference_speed, 10.0f);
    EXPECT_FLOAT_EQ(blend->stride, 6.0f);
    EXPECT_FLOAT_EQ(blend->rate_factor, 10.0f * 0.2f / 6.0f);

    for (float t : {0.0f, 0.03f, 0.11f}) {
        blend->set_time(t);
        // Brings the walk to the blend's script time. Both multiply time by their own speed, so
        // the ratio of the speeds converts one clock to the other.
        walk->set_time(t * blend->speed / walk->speed);
        korv3::Vec3 b, w;
        blend->hip_pose(&b, nullptr);
        walk->hip_pose(&w, nullptr);
        EXPECT_NEAR(b.z, w.z, 1e-5f) << t;
    }
    // At weight 1 the values are those of the run: its own loop time, and a stride of six steps of
    // 2.
    blend->set_blend(1.0f);
    EXPECT_FLOAT_EQ(blend->loop_time, 0.4f);
    EXPECT_FLOAT_EQ(blend->stride, 12.0f);

    // The run has no arms: the walk answers at its own time.
    walk->set_time(0.05f);
    // The weight is still 1, yet the arm comes from the walk alone, because a role that one motion
    // lacks is answered by the other.
    korv3::Vec3 arm;
    ASSERT_TRUE(blend->arm_pose(1, &arm, nullptr));
    EXPECT_FLOAT_EQ(arm.x, 2.0f);
    korv3::Quat toe;
    // Neither motion has toes, so there is nothing to answer with and the call returns false.
    EXPECT_FALSE(blend->toe_rotation(0, 0, &toe));
    EXPECT_EQ(walk->roles[2]->script, walk.get()) << "the objects' scripts are put back";

    // Advancing the blend moves its parts' own clocks as well: the walk goes from 0.05 to 0.1.
    // Without this, a limb that only one motion has would stand still.
    blend->advance(0.05f);
    EXPECT_FLOAT_EQ(walk->time, 0.1f);
}

TEST_F(MechAnimTest, MirroringSwapsLeftAndRight) {
    auto m = korv3::MechAnim::create("walk", 0.0f, 6);
    ASSERT_TRUE(m);
    // Kept to show that mirroring moves the object itself into the other role rather than copying
    // its keys.
    qsis::ScriptObject* old_right = m->roles[1];
    m->mirror(0.0f, 6);
    EXPECT_EQ(m->roles[0], old_right);
    EXPECT_EQ(m->roles[0]->name, "lfoot");
    EXPECT_EQ(m->roles[1]->name, "rfoot");
    // The right foot stood at x = 1; taking the left role and changing the sign of x puts it at
    // -1, so left parts stay on the left side.
    EXPECT_FLOAT_EQ(m->roles[0]->positions[0].x, -1.0f) << "the right foot, mirrored";
    EXPECT_FLOAT_EQ(m->roles[1]->positions[0].x, 1.0f);
    EXPECT_FLOAT_EQ(m->roles[4]->positions[0].x, -2.0f) << "the right arm in the left arm's role";
    EXPECT_EQ(m->roles[4]->name, "larm");
}

TEST_F(MechAnimTest, PhasesSyncAndCopies) {
    auto m = korv3::MechAnim::create("walk", 10.0f, 12);
    ASSERT_TRUE(m);
    korv3::find_walk_phases(*m);
    const float h = m->loop_time / 2.0f;
    EXPECT_GE(m->phases[0], 0.0f);
    EXPECT_LE(m->phases[0], m->loop_time);
    // Half a loop on may pass the end, and then the later phases are taken backward. With h = 0.1,
    // a first phase of 0.15 gives 0.05 and 0.1, while a first phase of 0.05 gives 0.15 and 0.1.
    if (m->phases[0] + h > m->loop_time) {
        EXPECT_FLOAT_EQ(m->phases[1], m->phases[0] - h);
        EXPECT_FLOAT_EQ(m->phases[2], m->phases[0] - h / 2.0f);
    } else {
        EXPECT_FLOAT_EQ(m->phases[1], m->phases[0] + h);
        EXPECT_FLOAT_EQ(m->phases[2], m->phases[0] + h / 2.0f);
    }
    m->set_phase(1);
    EXPECT_FLOAT_EQ(m->time, m->speed * m->phases[1]);
    // Index -1 names no phase and puts the time at 0.
    m->set_phase(-1);
    EXPECT_FLOAT_EQ(m->time, 0.0f);

    auto slow = korv3::MechAnim::create("walk", 10.0f, 12);
    slow->set_loop_time(0.4f);
    m->set_time(0.05f);  // a quarter loop at speed 1
    // With both speeds at 1, time and script time are the same, so 0.05 of 0.2 is a quarter, and a
    // quarter of 0.4 is 0.1.
    m->speed = 1.0f;
    slow->speed = 1.0f;
    EXPECT_FLOAT_EQ(slow->sync_to(*m), 0.2f);
    EXPECT_FLOAT_EQ(slow->time, 0.1f) << "a quarter of its own loop";

    korv3::MechAnim copy;
    korv3::copy_motion(copy, *m);
    EXPECT_EQ(copy.phases, m->phases);
    EXPECT_FLOAT_EQ(copy.time, 0.05f);
    EXPECT_FLOAT_EQ(copy.reference_speed, 10.0f);
    ASSERT_NE(copy.roles[0], nullptr);
    // Roles are raw pointers. The copy has to find them among its own objects, or its poses would
    // still be read through the source's.
    EXPECT_NE(copy.roles[0], m->roles[0]);
    EXPECT_EQ(copy.roles[0]->name, "lfoot");

    auto fall = korv3::MechAction::create("fall", 20);
    korv3::MechAction action_copy;
    // Both arguments are MechAction, so the overload for actions is chosen, and the leg roles are
    // bound as well as the common ones.
    korv3::copy_motion(action_copy, *fall);
    EXPECT_EQ(action_copy.loops, 0);
    EXPECT_NE(action_copy.leg_roles[2], nullptr);
}

}  // namespace
