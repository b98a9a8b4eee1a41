// The mech update: the pass gate and the gathered step time with its cap,
// the yaw, push and shake decays, the lean cut, a fallen mech's get-up timer
// a dead mech's notices, the notice entries of a full and of a postponed
// update, and the engine, water and limp loops.

#include "korv3/mech/mech_update.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korv3/calls/call_tables.h"
#include "korv3/mech/ground_probe.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_heat.h"
#include "korv3/mech/mech_motion.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"

namespace {

// Runs the update on a bare record. The gate, the callbacks and the player references are global,
// so they are put back to their defaults both before and after each test.
class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::entity_pass_gate() = korv3::EntityPassGate{};
        korv3::vehicle_frame_callbacks() = korv3::VehicleFrameCallbacks{};
        korv3::mech_player_refs() = korv3::MechPlayerRefs{};
        v.physics_active = 0;
        v.mech_motion.frozen = 1;  // no gait: only the update's own steps
    }
    void TearDown() override {
        korv3::entity_pass_gate() = korv3::EntityPassGate{};
        korv3::vehicle_frame_callbacks() = korv3::VehicleFrameCallbacks{};
        korv3::mech_player_refs() = korv3::MechPlayerRefs{};
    }
    korv3::VehicleRecord v;
};

TEST_F(UpdateTest, TheYawDecaysAndDropsBelow005) {
    const struct {
        float yaw;
        float after;
    } cases[] = {{0.06f, 0.054f}, {0.05f, 0.0f}, {-0.06f, -0.054f}, {1.0f, 0.9f}};
    for (const auto& c : cases) {
        v.angular_velocity[1] = c.yaw;
        // The other two axes do not decay: one update clears them whatever the step.
        v.angular_velocity[0] = v.angular_velocity[2] = 0.3f;
        korv3::mech_update(&v, 1.0f / 30.0f);
        EXPECT_NEAR(v.angular_velocity[1], c.after, 1e-6f) << c.yaw;
        EXPECT_EQ(v.angular_velocity[0], 0.0f);
        EXPECT_EQ(v.angular_velocity[2], 0.0f);
        EXPECT_EQ(v.step_time, 0.0f);
    }
}

TEST_F(UpdateTest, ALongStepBringsTheYawAndThePushToZeroNeverPastIt) {
    v.angular_velocity[1] = 2.0f;
    v.push_velocity[0] = 5.0f;
    v.push_velocity[2] = -5.0f;
    // Unclamped, the yaw would turn into 2 x -0.2 = -0.4 and the push of 5 into 5 x -0.8 = -4, so
    // both would reverse.
    korv3::mech_update(&v, 0.4f);  // 1 - 3t and 1 - 4.5t are both negative
    EXPECT_EQ(v.angular_velocity[1], 0.0f);
    EXPECT_EQ(v.push_velocity[0], 0.0f);
    EXPECT_EQ(v.push_velocity[2], 0.0f);
}

// The shake falls in a straight line by 6 per second: 0.12 s takes off 0.72 and leaves 0.28. The
// next 0.02 s brings it to 0.16, which is under the cut-off of 0.2, so it ends there and the
// vector with it.
TEST_F(UpdateTest, AShakeOfOneIsGoneAfter014Seconds) {
    v.shake = 1.0f;
    v.shake_vector[0] = 1.0f;
    for (int i = 0; i < 3; ++i) korv3::mech_update(&v, 0.04f);
    EXPECT_NEAR(v.shake, 0.28f, 1e-5f);
    EXPECT_NEAR(v.shake_vector[0], 0.28f, 1e-5f);
    korv3::mech_update(&v, 0.02f);  // 0.14 s: 0.16 < 0.2
    EXPECT_EQ(v.shake, 0.0f);
    EXPECT_EQ(v.shake_vector[0], 0.0f);
}

TEST_F(UpdateTest, AMechHeldAtTheGateGathersItsTimeAndMovesByAllOfIt) {
    v.local_velocity[2] = 3.0f;
    korv3::EntityPassGate& gate = korv3::entity_pass_gate();
    // Inside a pass with a limit and no budget left, an update only adds its time to step_time.
    // The mech's age stands still meanwhile.
    gate.in_pass = 1;
    gate.limit = 1;
    gate.budget = 0;
    for (int i = 0; i < 3; ++i) korv3::mech_update(&v, 1.0f / 30.0f);
    EXPECT_NEAR(v.step_time, 0.1f, 1e-6f);
    EXPECT_EQ(v.time_alive, 0.0f);
    // One unit of budget lets the fourth call through. It uses the three held steps and its own,
    // 4/30 s in all, takes the budget back to 0 and leaves this mech as next_start.
    gate.budget = 1;
    gate.current = &v;
    korv3::mech_update(&v, 1.0f / 30.0f);
    EXPECT_EQ(gate.budget, 0);
    EXPECT_EQ(gate.next_start, &v);
    EXPECT_NEAR(v.time_alive, 4.0f / 30.0f, 1e-6f);
    // The velocity is still 3: a longer step changes how far the mech goes, not how fast.
    EXPECT_NEAR(v.world_velocity[2], 3.0f, 1e-6f);
    EXPECT_EQ(v.step_time, 0.0f);
}

TEST_F(UpdateTest, TheGatheredTimeIsCapped) {
    korv3::EntityPassGate& gate = korv3::entity_pass_gate();
    gate.in_pass = 1;
    gate.limit = 1;
    // The calls offer about 3.33 s in total, and the gathered time stops at the cap instead.
    for (int i = 0; i < 100; ++i) korv3::mech_update(&v, 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(v.step_time, korv3::kMaxGatheredStep);
}

// One log for all the parts, so it shows their order as well as their number.
std::vector<std::string> g_updates;

// A body part that writes down its per-step update.
template <class Part>
struct Counted : Part {
    explicit Counted(const char* part_name) : name(part_name) {}
    // Replaces the part's own update, so nothing but the call itself is seen.
    void update(float) override { g_updates.emplace_back(name); }
    // Holds the pointer and not a copy of the text, so pass string literals.
    const char* name;
};

// A copy of another machine's mech walks by the throttle that its owner's
// state wrote into it and updates its parts in its motion step (torso, hip,
// legs, arms), as a local mech does in its own steps; a dead copy lies still.
TEST_F(UpdateTest, ARemoteMechWalksByItsOwnersThrottleAndUpdatesItsParts) {
    Counted<korv3::Torso> torso("torso");
    Counted<korv3::Hip> hip("hip");
    Counted<korv3::Leg> left_leg("left leg"), right_leg("right leg");
    Counted<korv3::Arm> left_arm("left arm"), right_arm("right arm");
    v.torso = &torso;
    v.hip = &hip;
    v.legs[0] = &left_leg;
    v.legs[1] = &right_leg;
    v.arms[0] = &left_arm;
    v.arms[1] = &right_arm;
    // The fixture freezes the gait; this test needs it running for the throttle to choose the
    // motion state.
    v.mech_motion.frozen = 0;
    const std::vector<std::string> all = {"torso", "hip", "left leg", "right leg", "left arm", "right arm"};
    struct Case {
        const char* name;
        bool remote;
        std::uint32_t state;
        float throttle;
        std::uint32_t want_state;
        std::vector<std::string> want;
    };
    // A throttle of 5 gives walking, 13 running and 0 standing, whatever the living mech did
    // before. A dead copy keeps its state and updates no part.
    const Case cases[] = {
        {"a copy at walking speed", true, korv3::kMotionStand, 5.0f, korv3::kMotionWalk, all},
        {"a copy at running speed", true, korv3::kMotionWalk, 13.0f, korv3::kMotionRun, all},
        {"a copy standing", true, korv3::kMotionWalk, 0.0f, korv3::kMotionStand, all},
        {"a dead copy", true, korv3::kMotionDead, 5.0f, korv3::kMotionDead, {}},
        {"the local mech", false, korv3::kMotionStand, 5.0f, korv3::kMotionWalk, all},
    };
    // Only its address matters: a peer that is not null marks the record as a copy.
    int peer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_updates.clear();
        v.network_peer = c.remote ? &peer : nullptr;
        // The record is used again for each case, so everything the last one may have changed is
        // set anew. The dead copy is the reason to clear step_time, as a dead mech's time goes on
        // gathering.
        v.motion_state = c.state;
        v.mech_motion.held_throttle = c.throttle;
        v.mech_motion.smoothed_factor = 1.0f;
        v.step_time = 0.0f;
        korv3::mech_update(&v, 1.0f / 30.0f);
        EXPECT_EQ(v.motion_state, c.want_state);
        EXPECT_EQ(g_updates, c.want);
    }
    // The parts and the peer live on this function's stack while the record belongs to the
    // fixture, so no pointer to them may stay behind.
    v.network_peer = nullptr;
    v.torso = nullptr;
    v.hip = nullptr;
    v.legs[0] = v.legs[1] = nullptr;
    v.arms[0] = v.arms[1] = nullptr;
}

// A clip of the actions table that writes down each start and ends three
// frames later.
std::vector<std::string> g_started;
// Its length is counted in calls of step and not in seconds, so the frame counts in the tables
// below hold for any step time.
struct ActionClip : korv3::MotionClip {
    std::string name;
    int frames_left = 0;
    void restart() override {
        g_started.push_back(name);
        frames_left = 3;
    }
    void step(float) override { --frames_left; }
    // Also true before the first restart, since the count begins at 0.
    bool ended() const override { return frames_left <= 0; }
    // A root that stays at the origin and has no velocity keeps the clip from moving the mech.
    void root_position(float out[3]) const override { out[0] = out[1] = out[2] = 0.0f; }
    void velocity(float out[3]) const override { out[0] = out[1] = out[2] = 0.0f; }
};

// The owners' state words by copy, as the network game gives them.
korv3::VehicleRecord* g_copy_a = nullptr;
std::uint32_t g_word_a = 0;
std::uint32_t g_word_b = 0;
// Registered as a plain function pointer, which cannot carry state, so the words are globals. Any
// record other than g_copy_a gets the second word.
std::uint32_t owners_word(const korv3::VehicleRecord* copy) {
    return copy == g_copy_a ? g_word_a : g_word_b;
}
// Puts the action number above the low seven bits of a state word: queued(2) is 256 and queued(9)
// is 1152. The low bits stay free for other state, such as the 2 in the row for a mech that is not
// alive.
constexpr std::uint32_t queued(std::uint32_t action) {
    return action << 7;
}

// Adds a second copy and a table of clips to the update fixture. Both records get the same clip
// objects, so the log tells that an action started, but not on which copy.
class OwnerActionTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        g_started.clear();
        // Slot 0 stays empty, as 0 in a state word names no action.
        for (std::size_t i = 1; i < 10; ++i) {
            clips[i].name = "action " + std::to_string(i);
            for (korv3::VehicleRecord* m : {&v, &b}) m->mech_motion.actions[i] = &clips[i];
        }
        // The base SetUp prepares only the first record, so the second needs the same settings
        // here.
        for (korv3::VehicleRecord* m : {&v, &b}) {
            m->network_peer = &peer;
            m->physics_active = 0;
            m->mech_motion.frozen = 1;
            m->motion_state = korv3::kMotionStand;
        }
        g_copy_a = &v;
        g_word_a = g_word_b = 0;
        korv3::set_remote_state_word(&owners_word);
    }
    // The first record belongs to the base class and outlives the clips, so its action table has
    // to be emptied before they are destroyed.
    void TearDown() override {
        korv3::set_remote_state_word(nullptr);
        for (korv3::VehicleRecord* m : {&v, &b}) {
            m->network_peer = nullptr;
            m->mech_motion.actions.fill(nullptr);
            m->mech_motion.queue.clear();
            m->mech_motion.running = 0;
        }
        g_copy_a = nullptr;
        UpdateTest::TearDown();
    }
    void frames(korv3::VehicleRecord& m, int n) {
        for (int i = 0; i < n; ++i) korv3::mech_update(&m, 1.0f / 30.0f);
    }
    ActionClip clips[10];
    korv3::VehicleRecord b;
    int peer = 0;
};

// A copy plays the action its owner's state names as the oldest queued one,
// once while the words go on naming it (also after the copy's own play has
// ended), again only after a word naming none; an action the copy already
// holds (its action message came first) is not queued a second time; a word
// of a mech that is not alive, a dead copy, the local mech and a game that
// gives no words start nothing.
TEST_F(OwnerActionTest, ACopyStartsTheActionItsOwnerQueuedOnce) {
    using korv3::kMotionDead;
    using korv3::kMotionFallenBack;
    using korv3::kMotionStand;
    // The rows run one after another on the same copy, and each starts from the state its
    // predecessor left. Moving or dropping a row changes what the later ones should expect.
    struct Step {
        const char* name;
        std::uint32_t word;
        int frames;
        std::vector<std::string> started;
        std::uint32_t state_after;
    };
    // A clip lasts three steps, so a row of four frames or more sees it end. The landing starts
    // action 4 and after four frames the copy lies on its back; action 6 then brings it to its
    // feet.
    const Step steps[] = {
        {"the owner is knocked down", queued(2), 1, {"action 2"}, korv3::kMotionFalling},
        {"the same word again, past the copy's own fall", queued(2), 5, {}, korv3::kMotionFalling},
        {"the owner lands: a new action", queued(4), 4, {"action 4"}, kMotionFallenBack},
        {"the landing's word once more", queued(4), 2, {}, kMotionFallenBack},
        {"the owner gets up", queued(6), 4, {"action 6"}, kMotionStand},
        {"the owner's queue empties", 0, 2, {}, kMotionStand},
        {"the owner limps", queued(9), 1, {"action 9"}, kMotionStand},
        {"the limp's word past the copy's limp", queued(9), 6, {}, kMotionStand},
        {"a word naming none", 0, 1, {}, kMotionStand},
        {"the owner limps again", queued(9), 4, {"action 9"}, kMotionStand},
        {"a word naming none", 0, 1, {}, kMotionStand},
        {"a number past the table", queued(12), 2, {}, kMotionStand},
        {"the owner's mech is not alive", queued(9) | 2u, 3, {}, kMotionStand},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Emptied for each row, so an action started earlier cannot pass for a new one.
        g_started.clear();
        g_word_a = s.word;
        frames(v, s.frames);
        EXPECT_EQ(g_started, s.started);
        EXPECT_EQ(v.motion_state, s.state_after);
    }

    struct Quiet {
        const char* name;
        // Lambdas without captures convert to this pointer type.
        void (*set)(korv3::VehicleRecord&);
    };
    const Quiet quiet[] = {
        {"a dead copy", [](korv3::VehicleRecord& m) { m.motion_state = kMotionDead; }},
        {"the local mech", [](korv3::VehicleRecord& m) { m.network_peer = nullptr; }},
        {"no words", [](korv3::VehicleRecord&) { korv3::set_remote_state_word(nullptr); }},
    };
    for (const Quiet& q : quiet) {
        SCOPED_TRACE(q.name);
        // Forgets the action last started, so the word for action 9 would start it on an ordinary
        // copy. Without this reset the silence would prove nothing.
        v.mech_motion.remote_started = 0;
        v.mech_motion.queue.clear();
        v.mech_motion.running = 0;
        v.motion_state = kMotionStand;
        // Comes after the reset, which would otherwise overwrite the dead state.
        q.set(v);
        g_started.clear();
        g_word_a = queued(9);
        frames(v, 2);
        EXPECT_EQ(g_started, std::vector<std::string>{});
        EXPECT_TRUE(v.mech_motion.queue.empty());
        // Undoes what the case's own change may have removed, so the next one begins as a copy
        // with words again.
        v.network_peer = &peer;
        korv3::set_remote_state_word(&owners_word);
    }

    // The action messages came first: the copy holds the limp and a fall
    // after it, and the word naming the limp queues nothing more.
    v.mech_motion.remote_started = 0;
    v.motion_state = kMotionStand;
    // Four frames under a word naming none are longer than a clip, so nothing is left running when
    // the messages are queued.
    g_word_a = 0;
    frames(v, 4);
    g_started.clear();
    ASSERT_TRUE(korv3::mech_queue_action(&v, 9, true));
    ASSERT_TRUE(korv3::mech_queue_action(&v, 2, true));
    g_word_a = queued(9);
    // Two frames leave the three-step limp still playing.
    frames(v, 2);
    EXPECT_EQ(g_started, std::vector<std::string>{"action 9"});
    // The limp is still at the front and the fall waits behind it. A second limp from the word
    // would have made this {9, 2, 9}.
    EXPECT_EQ(std::vector<std::int32_t>(v.mech_motion.queue.begin(), v.mech_motion.queue.end()),
              (std::vector<std::int32_t>{9, 2}));
}

// Every copy keeps its own last-started action: another copy whose owner
// queues nothing neither restarts the first one's action nor keeps the same
// action from starting on itself.
TEST_F(OwnerActionTest, EachCopyStartsItsOwnersActionOnceWhateverTheOthersDo) {
    g_word_a = queued(9);
    g_word_b = 0;
    // The copies take turns, and eight rounds go well past the end of a clip. If the last-started
    // action were shared, the second copy's empty word would clear it and the first would start
    // its limp again.
    for (int i = 0; i < 8; ++i) {
        frames(v, 1);
        frames(b, 1);
    }
    EXPECT_EQ(g_started, std::vector<std::string>{"action 9"});
    EXPECT_EQ(b.mech_motion.queue.size(), 0u);
    g_started.clear();
    // Now both words name action 9. The first copy has already played it, so the single start in
    // the log is the second copy's.
    g_word_b = queued(9);
    for (int i = 0; i < 8; ++i) {
        frames(v, 1);
        frames(b, 1);
    }
    EXPECT_EQ(g_started, std::vector<std::string>{"action 9"});
    // Neither number can make up for the other here: a sum of 0 means that no action runs and none
    // waits.
    EXPECT_EQ(b.mech_motion.running + static_cast<std::int32_t>(b.mech_motion.queue.size()), 0)
        << "the copy's limp has ended";
}

TEST_F(UpdateTest, ThePassGateWithoutALimitLetsOneMechThrough) {
    korv3::EntityPassGate& gate = korv3::entity_pass_gate();
    EXPECT_TRUE(korv3::entity_pass_may_update()) << "outside a pass";
    gate.in_pass = 1;
    // With no limit, a budget of -1 still lets a mech through. Counting that update sets the
    // budget to 0, and this closes the gate.
    gate.limit = 0;
    gate.budget = -1;
    EXPECT_TRUE(korv3::entity_pass_may_update());
    korv3::entity_pass_count_update();
    EXPECT_EQ(gate.budget, 0);
    EXPECT_FALSE(korv3::entity_pass_may_update());
}

// Three steps take 0.1 s from a timer of 0.05 s, so it runs out within the test. The hold alone
// keeps the mech on the ground.
TEST_F(UpdateTest, AFallenMechWithItsHoldSetCountsDownButNeverGetsUp) {
    v.motion_state = korv3::kMotionFallenBack;
    v.hold = 1;
    v.down_timer = 0.05f;
    for (int i = 0; i < 3; ++i) korv3::mech_update(&v, 1.0f / 30.0f);
    EXPECT_LT(v.down_timer, 0.0f);
    EXPECT_EQ(v.motion_state, korv3::kMotionFallenBack);
}

// A NARC beacon's 30 s run down with the update's steps and stop once below
// 0; while the blocking count is positive the beacon sets nothing to run.
TEST_F(UpdateTest, TheNarcTimerRunsDownWithTheStepsAndStaysOffWhileBlocked) {
    v.set_narc_timer(true);
    EXPECT_FLOAT_EQ(v.narc_timer, 30.0f);
    korv3::mech_update(&v, 0.5f);
    EXPECT_FLOAT_EQ(v.narc_timer, 29.5f);
    // 40 s of steps against the 29.5 s left. The timer reaches exactly 0 after 59 of them, runs
    // one more to -0.5 and stays there.
    for (int i = 0; i < 80; ++i) korv3::mech_update(&v, 0.5f);
    EXPECT_LT(v.narc_timer, 0.0f);
    const float stopped = v.narc_timer;
    korv3::mech_update(&v, 1.0f);
    EXPECT_EQ(v.narc_timer, stopped) << "below 0 it stays";
    // A blocked beacon sets the timer to 0 instead of 30. As 0 is not yet below 0, one more step
    // still counts, down to -0.25, and the next changes nothing.
    v.narc_block = 1;
    v.set_narc_timer(true);
    EXPECT_EQ(v.narc_timer, 0.0f);
    korv3::mech_update(&v, 0.25f);
    EXPECT_FLOAT_EQ(v.narc_timer, -0.25f);
    korv3::mech_update(&v, 0.25f);
    EXPECT_FLOAT_EQ(v.narc_timer, -0.25f);
}

TEST_F(UpdateTest, ADeadLocalMechIsNoticedOnEveryUpdate) {
    // Static so that the lambda can reach it without a capture, which the callback's pointer type
    // would not accept. It is set to 0 separately because a static keeps its value when the test
    // is repeated.
    static int notices = 0;
    notices = 0;
    korv3::vehicle_frame_callbacks().death_notice = [](korv3::VehicleRecord*) { ++notices; };
    v.motion_state = korv3::kMotionDead;
    // Any address will do as a sound handle; the update has to clear the slot.
    v.sounds[3] = &notices;
    korv3::mech_update(&v, 1.0f / 30.0f);
    korv3::mech_update(&v, 1.0f / 30.0f);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(v.alive, 0);
    EXPECT_EQ(v.sounds[3], nullptr);
    EXPECT_NEAR(v.step_time, 2.0f / 30.0f, 1e-6f) << "the time keeps gathering";
}

// ---- The notice entries.

std::vector<std::string> g_calls;

// A free function over a global log, so that callbacks without captures can write to it.
void record_call(const std::string& what) {
    g_calls.push_back(what);
}

// Fills the notice entries with functions that log their name, so a test can compare a whole
// update with one list. Entries that stand in for built-in steps are left empty here.
class NoticeTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        g_calls.clear();
        korv3::VehicleFrameCallbacks& f = korv3::vehicle_frame_callbacks();
        f.player_step = [](korv3::VehicleRecord*, float) { record_call("player step"); };
        f.frame_changed = [](korv3::VehicleRecord*) { record_call("frame changed"); };
        // Logs the x coordinate, so "position 7" shows that the notice got the position from the
        // vehicle_position callback below.
        f.position_notice = [](const float* p) { record_call("position " + std::to_string(int(p[0]))); };
        // Answers true, so whether a HUD refresh follows depends on whose mech it is.
        f.hud_refresh_test = [](korv3::VehicleRecord*) {
            record_call("refresh test");
            return true;
        };
        // Compares the handle with the one that player_hud gives out, so a refresh of some other
        // HUD would show in the log.
        f.hud_refresh = [](void* hud) {
            record_call(hud == &g_calls ? "HUD refresh" : "HUD refresh of another");
        };
        f.swap_fire_flags = [](korv3::VehicleRecord*, std::uint8_t fire) -> const std::uint8_t* {
            record_call("fire " + std::to_string(int(fire)));
            return nullptr;
        };
        f.groups_update = [](korv3::VehicleRecord*, float) {
            record_call("step notice");
            return false;
        };
        f.map_notice = [](void* marker, float) {
            record_call(marker != nullptr ? "map marker" : "map none");
        };
        f.network_step = [](korv3::VehicleRecord*, float) { record_call("network"); };
        // Tells a finished update, which leaves no time over, from a postponed one, which keeps
        // its step.
        f.end_notice = [](korv3::VehicleRecord*, float kept) {
            record_call(kept == 0.0f ? "end 0" : "end kept");
        };
        // The array is static because the caller gets a pointer to it after the lambda has
        // returned.
        korv3::mech_motion_callbacks().vehicle_position = [](korv3::VehicleRecord*) -> const float* {
            static const float p[3] = {7.0f, 0.0f, 0.0f};
            return p;
        };
        korv3::mech_hud_callbacks().player_hud = [](korv3::VehicleRecord*, std::int32_t) -> void* {
            return &g_calls;
        };
        v.brain_link = &g_calls;
    }
    // The base TearDown does not know the motion and HUD callbacks, so they are reset here.
    void TearDown() override {
        korv3::mech_motion_callbacks() = korv3::MechMotionCallbacks{};
        korv3::mech_hud_callbacks() = korv3::MechHudCallbacks{};
        UpdateTest::TearDown();
    }
};

TEST_F(NoticeTest, AFullUpdateOfThePlayersMechServesEveryNoticeInOrder) {
    // Being the player's mech is what adds the player step and the HUD refresh to the list.
    korv3::mech_player_refs().mech = &v;
    korv3::mech_update(&v, 1.0f / 30.0f);
    const std::vector<std::string> want = {"player step", "frame changed", "position 7",  "refresh test",
                                           "HUD refresh", "fire 0",        "step notice", "map marker",
                                           "network",     "end 0"};
    EXPECT_EQ(g_calls, want);
}

// Every entry with a built-in step runs in its place when filled, at the
// step's point in the order; a postponing controls entry ends the update
// early and a remote mech takes the remote motion entry and no turn.
TEST_F(NoticeTest, FilledStepEntriesRunInPlaceOfTheirBuiltInsInOrder) {
    // The controls entry cannot capture, so its answer is a static that each case sets before its
    // update.
    static std::int32_t controls_answer = 1;
    korv3::VehicleFrameCallbacks& f = korv3::vehicle_frame_callbacks();
    f.pre_step = [](korv3::VehicleRecord*) { record_call("pre step"); };
    f.controls_step = [](korv3::VehicleRecord*, float) {
        record_call("controls");
        return controls_answer;
    };
    f.local_motion_step = [](korv3::VehicleRecord*, float) { record_call("local motion"); };
    f.remote_motion_step = [](korv3::VehicleRecord*, float) { record_call("remote motion"); };
    f.turn_step = [](korv3::VehicleRecord*, float) { record_call("turn"); };
    f.body_physics = [](korv3::VehicleRecord*) -> std::uint8_t {
        record_call("body physics");
        return 0;
    };
    f.definition = [](korv3::VehicleRecord*) -> const korv3::MechDefinition* {
        record_call("definition");
        return nullptr;
    };
    f.ams_step = [](korv3::VehicleRecord*, float) { record_call("ams"); };
    f.heat_step = [](korv3::VehicleRecord*, float) { record_call("heat"); };
    // The fixed order of a full update. Moving a step in mech_update means changing this list and
    // the remote one together.
    const std::vector<std::string> full = {
        "pre step",    "controls",      "player step", "local motion", "turn",        "body physics",
        "definition",  "frame changed", "position 7",  "refresh test", "HUD refresh", "fire 0",
        "step notice", "ams",           "heat",        "map marker",   "network",     "end 0"};
    // Differs from the full list in two places: the remote motion stands where the local one was,
    // and the turn is gone.
    const std::vector<std::string> remote = {
        "pre step",      "controls",   "player step",  "remote motion", "body physics", "definition",
        "frame changed", "position 7", "refresh test", "HUD refresh",   "fire 0",       "step notice",
        "ams",           "heat",       "map marker",   "network",       "end 0"};
    // An answer of 0 from the controls ends the update before the player step. The network step
    // and the end notice still come, the latter with the time kept.
    const std::vector<std::string> postponed = {"pre step", "controls", "network", "end kept"};
    const struct {
        const char* name;
        std::int32_t answer;
        bool is_remote;
        const std::vector<std::string>* want;
    } cases[] = {
        {"full", 1, false, &full}, {"remote", 1, true, &remote}, {"postponed", 0, false, &postponed}};
    int peer = 0;
    for (const auto& c : cases) {
        g_calls.clear();
        controls_answer = c.answer;
        v.network_peer = c.is_remote ? &peer : nullptr;
        // With physics off, as the fixture leaves it, the body physics entry would be missing from
        // the lists.
        v.physics_active = 1;
        v.mech_motion.kind_flags |= 0x20u;  // leans into turns: the definition is asked
        // The step is given afresh, so time kept by one case does not lengthen the next.
        v.step_time = 0.0f;
        korv3::mech_player_refs().mech = &v;
        korv3::mech_update(&v, 1.0f / 30.0f);
        EXPECT_EQ(g_calls, *c.want) << c.name;
    }
    v.network_peer = nullptr;
}

TEST_F(NoticeTest, AnotherMechIsAskedTheRefreshTestButGetsNoHudStep) {
    // No player reference points to this mech. The refresh test is asked and answers true, yet no
    // HUD refresh follows.
    korv3::mech_update(&v, 1.0f / 30.0f);
    const std::vector<std::string> want = {"frame changed", "position 7", "refresh test", "fire 0",
                                           "step notice",   "map marker", "network",      "end 0"};
    EXPECT_EQ(g_calls, want);
}

TEST_F(NoticeTest, APostponedUpdateRunsOnlyTheNetworkStepAndTheEndNotice) {
    // Controls whose step answers 0 postpone the update just as a filled controls entry with that
    // answer does.
    struct Postponing : korv3::MechControls {
        std::int32_t step(float) override { return 0; }
    } postponing;
    v.controls = &postponing;
    korv3::mech_update(&v, 1.0f / 30.0f);
    // The controls are a local of this test, so the record must let go of them before it ends.
    v.controls = nullptr;
    const std::vector<std::string> want = {"network", "end kept"};
    EXPECT_EQ(g_calls, want);
    // The postponed step is not lost; it waits in step_time for the next update.
    EXPECT_NEAR(v.step_time, 1.0f / 30.0f, 1e-7f);
}

TEST_F(NoticeTest, ThePlayersDeadMechStopsThe30CockpitSoundsThenIsNoticed) {
    // Here it is the vehicle reference that counts, not the mech reference used for the HUD.
    korv3::mech_player_refs().vehicle = &v;
    korv3::vehicle_frame_callbacks().dead_player_sound = [](std::int32_t i) {
        record_call("cockpit " + std::to_string(i));
    };
    korv3::vehicle_frame_callbacks().death_notice = [](korv3::VehicleRecord*) { record_call("death"); };
    v.motion_state = korv3::kMotionDead;
    korv3::mech_update(&v, 1.0f / 30.0f);
    // Thirty sounds and one death notice. An ASSERT, because the lines below index into the list.
    ASSERT_EQ(g_calls.size(), 31u);
    EXPECT_EQ(g_calls.front(), "cockpit 0");
    EXPECT_EQ(g_calls[29], "cockpit 29");
    EXPECT_EQ(g_calls.back(), "death") << "and no end notice: the update stops there";
}

// ---- The sound loops.

struct Loop {
    int sound;
    bool playing;
    float volume;
};
std::vector<Loop> g_loops;
std::vector<std::string> g_sound_log;

// The handle is the address of an element in the vector, so the vector must not grow beyond its
// reserved room while handles are in use.
void* start_loop(korv3::VehicleRecord*, std::int32_t sound, float volume, float) {
    g_loops.push_back({sound, true, volume});
    g_sound_log.push_back("start " + std::to_string(sound));
    return &g_loops.back();
}
// One fade call ends the loop.
void* fade_loop(void* handle, float) {
    auto* loop = static_cast<Loop*>(handle);
    loop->playing = false;
    g_sound_log.push_back("fade " + std::to_string(loop->sound));
    // A null handle tells the caller that the fade is over, and the caller's sound slot becomes
    // empty by it.
    return nullptr;
}
void set_volume(void* handle, float volume) {
    static_cast<Loop*>(handle)->volume = volume;
    g_sound_log.push_back("volume " + std::to_string(static_cast<Loop*>(handle)->sound));
}
void place(void* handle, const float*) {
    g_sound_log.push_back("place " + std::to_string(static_cast<Loop*>(handle)->sound));
}
void stop(korv3::VehicleRecord*, void* handle) {
    static_cast<Loop*>(handle)->playing = false;
    g_sound_log.push_back("stop " + std::to_string(static_cast<Loop*>(handle)->sound));
}

// Calls the sound loops directly and not through mech_update, with callbacks that log each sound
// call. Sound 0 is the engine, 1 the water and 2 the limp.
class LoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_loops.clear();
        // Room for 64 loops up front: a reallocation would leave the handles held by the record
        // pointing at freed memory.
        g_loops.reserve(64);
        g_sound_log.clear();
        korv3::mech_player_refs() = korv3::MechPlayerRefs{};
        korv3::mech_callback_table().play_sound = &start_loop;
        korv3::mech_callback_table().sound_step = &fade_loop;
        korv3::vehicle_frame_callbacks().loop_volume = &set_volume;
        korv3::vehicle_frame_callbacks().loop_position = &place;
        korv3::heat_calls().sound_stop = &stop;
        korv3::mech_motion_callbacks().vehicle_position = [](korv3::VehicleRecord*) -> const float* {
            static const float p[3] = {};
            return p;
        };
        v.mech_motion.kind_flags |= korv3::kMechHasSounds;
        // Sets the wading mark: 0.35 of the height, so 3.5 for the tests below.
        v.block.height = 10.0f;
        // The fixture owns the probe and deletes it in TearDown; the record just points to it.
        probe = korv3::GroundProbe::create(&v, 2.0f, 12.0f);
        v.ground = probe;
    }
    void TearDown() override {
        delete probe;
        v.ground = nullptr;
        korv3::mech_callback_table() = korv3::MechCallbackTable{};
        korv3::vehicle_frame_callbacks() = korv3::VehicleFrameCallbacks{};
        korv3::mech_motion_callbacks() = korv3::MechMotionCallbacks{};
        korv3::heat_calls() = korv3::HeatCalls{};
        korv3::mech_player_refs() = korv3::MechPlayerRefs{};
    }
    // The water under the left or right ski's middle column.
    void water(int side, float level) { probe->water_level[side * 3 + 1] = level; }
    // One step of the loops. The log is emptied first, so the result holds that step's calls
    // alone.
    std::vector<std::string> run() {
        g_sound_log.clear();
        korv3::mech_sound_loops(&v);
        return g_sound_log;
    }
    korv3::VehicleRecord v;
    korv3::GroundProbe* probe = nullptr;
};

using Log = std::vector<std::string>;

// The step that starts a loop places it but does not set its volume, as the start already carried
// one. From the next step on the volume is set each time.
TEST_F(LoopTest, OnLandTheEngineLoopStartsThenFollowsTheThrottle) {
    EXPECT_EQ(run(), (Log{"start 0", "place 0"}));
    EXPECT_EQ(run(), (Log{"volume 0", "place 0"}));
}

TEST_F(LoopTest, WaterAboveTheMarkFadesTheEngineFirstAndStartsTheWaterLoopALaterStep) {
    run();
    water(1, 3.6f);  // 0.35 x 10 = 3.5
    // The fade returns null at once, which empties the engine's slot, but the water loop still has
    // to wait for the next step.
    EXPECT_EQ(run(), (Log{"fade 0"})) << "nothing else for the two loops that step";
    EXPECT_EQ(v.sounds[0], nullptr);
    EXPECT_EQ(run(), (Log{"start 1", "place 1"}));
    EXPECT_EQ(run(), (Log{"volume 1", "place 1"}));
}

// The comparison is strict: a level of exactly 3.5 still counts as land.
TEST_F(LoopTest, WaterAtTheMarkIsNotWading) {
    water(0, 3.5f);
    EXPECT_EQ(run(), (Log{"start 0", "place 0"}));
}

TEST_F(LoopTest, BackOnLandTheEngineStartsWhileTheWaterLoopFadesOverTheNextSteps) {
    water(0, 5.0f);
    run();
    ASSERT_NE(v.sounds[1], nullptr);
    water(0, 0.0f);
    // The way back is not the mirror of wading in: here the new loop starts first and the old one
    // fades afterwards, so both exist for a step.
    EXPECT_EQ(run(), (Log{"start 0", "place 0"})) << "the water loop keeps playing this step";
    ASSERT_NE(v.sounds[1], nullptr);
    EXPECT_EQ(run(), (Log{"fade 1"})) << "the engine's volume waits for the fade";
    EXPECT_EQ(run(), (Log{"volume 0", "place 0"}));
}

TEST_F(LoopTest, TheLimpLoopPlaysWhileLimpingAndStopsWhenStanding) {
    run();
    v.limp = 1;
    // Unlike the other two loops, the limp loop is not placed in the step that starts it.
    EXPECT_EQ(run(), (Log{"volume 0", "place 0", "start 2"}));
    EXPECT_EQ(run(), (Log{"volume 0", "place 0", "volume 2", "place 2"}));
    // A negative value means no limp, and the loop is stopped at once instead of faded.
    v.limp = -1;
    EXPECT_EQ(run(), (Log{"volume 0", "place 0", "stop 2"}));
    EXPECT_EQ(v.sounds[2], nullptr);
}

TEST_F(LoopTest, AMechWithoutLoopsStopsThemLimpWaterEngine) {
    water(0, 5.0f);
    // 0 counts as limping too, so the limp loop is playing next to the water loop when the flag is
    // taken away.
    v.limp = 0;
    run();
    run();
    v.mech_motion.kind_flags &= ~korv3::kMechHasSounds;
    // Both loops are cut without a fade, the limp first. The engine never started in the water, so
    // there is no stop for it.
    EXPECT_EQ(run(), (Log{"stop 2", "stop 1"}));
    EXPECT_EQ(v.sounds[0], nullptr);
    EXPECT_EQ(v.sounds[1], nullptr);
}

TEST_F(LoopTest, TheVolumeRisesFromTheFloorWithTheThrottle) {
    korv3::mech_player_refs().engine_volume_floor = 0.4f;
    korv3::MechControls controls;
    // The size of the throttle counts and not its direction. Half throttle covers half the way
    // from the floor to 1: 0.4 + 0.5 x 0.6 = 0.7.
    controls.throttle = -0.5f;
    v.controls = &controls;
    run();
    // The volume was passed when the loop started, so the local controls can be taken off the
    // record before the check.
    v.controls = nullptr;
    ASSERT_FALSE(g_loops.empty());
    EXPECT_FLOAT_EQ(g_loops.front().volume, 0.7f);
}

}  // namespace
