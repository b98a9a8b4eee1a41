// Playing, stepping, stopping and resetting effect animations.

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/anim_events.h"
#include "draxel/qeffect/tests/anim_fixture.h"

namespace anim_test {
namespace {

using qeff::AnimEntry;

// Same helper as the one in the load tests. Both live in unnamed namespaces, so the two
// definitions do not clash when the tests are linked together.
Definition def(const std::string& name, const std::string& root) {
    Definition d;
    d.name = name;
    d.anim_name = root;
    return d;
}

// Picks the calls of one sequence out of the log shared by all, keeping their order. The
// comparison is by address, so the sequences of two instances of the same definition are told
// apart.
std::vector<TimedCall> calls_of(const qeff::AnimSequence* s) {
    std::vector<TimedCall> out;
    for (const TimedCall& c : timed_calls())
        if (c.sequence == s) out.push_back(c);
    return out;
}

class AnimRun : public Anim {};

// The whole road: one definition on two objects as a chain, timed events, a
// dormant sequence called by the main one, the stop and the reset.
TEST_F(AnimRun, OneDefinitionRunsOnTwoObjectsAsAChainThenStopsAndResets) {
    qcls::Node* a = object("crane_a");
    qcls::Node* b = object("crane_b");
    File f;
    Definition d = def("lift", "crane_a");
    d.reset_time = 0.5f;
    d.flags = qeff::kAnimAutoResetStates;
    d.objects = {"crane_a"};
    d.reset_events = {timed_event(0.2f)};
    // The main sequence needs 0.25 + 0.25 = 0.5 seconds of its own. The call between the timed
    // events starts sequence 1, which would otherwise stay dormant.
    d.sequences = {Sequence{"main", 0, {timed_event(0.25f), call_sequence(1), timed_event(0.25f)}},
                   Sequence{"extra", qeff::kSeqDormant, {timed_event(0.1f)}}};
    f.definitions = {d};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("lift");
    qeff::anim_set_owner(e, record_owner, nullptr);
    qcls::object3d_set_translate(a, 1, 2, 3);

    // The first play is on the definition's own root and uses the entry itself. The next one names
    // another node while this entry is running, so it gets a copy, linked behind it through next.
    AnimEntry* on_a = qeff::anim_play_dir(e, a, 0, 0, 0);
    ASSERT_EQ(on_a, e);
    AnimEntry* on_b = qeff::anim_play_dir(e, b, 0, 0, 0);
    ASSERT_NE(on_b, nullptr);
    ASSERT_NE(on_b, e);
    EXPECT_EQ(e->next.get(), on_b);
    EXPECT_EQ(on_b->root, b);
    EXPECT_EQ(on_b->state, qeff::kStateRunning);
    // Asked again on either object while running: refused.
    EXPECT_EQ(qeff::anim_play_dir(e, a, 0, 0, 0), nullptr);
    EXPECT_EQ(qeff::anim_play_dir(e, b, 0, 0, 0), nullptr);
    // A refused play must not leave a third instance behind in the chain.
    EXPECT_EQ(e->next->next, nullptr);

    // The dormant sequence waits until the main one calls it.
    frames(1, 0.2f);
    EXPECT_EQ(e->sequences[1].state, qeff::kSeqDormant);
    EXPECT_TRUE(calls_of(&e->sequences[1]).empty());
    // Moves the crane while the animation runs, so that the reset has something to undo. The final
    // checks expect 1 and 3 again, not 9.
    qcls::object3d_set_translate(a, 9, 9, 9);
    // The first timed event ends, the call starts the dormant one, which runs
    // in the same frame and is dormant again after its end.
    frames(1, 0.2f);
    // At 0.4 seconds the first event has used 0.25, which leaves 0.15 of this frame, enough for
    // the 0.1 second event of the sequence just called.
    EXPECT_EQ(calls_of(&e->sequences[1]).size(), 1u);
    EXPECT_EQ(e->sequences[1].state, qeff::kSeqDormant);
    // The main sequence is inside its last event: 0.4 of its 0.5 seconds have passed.
    EXPECT_EQ(e->sequences[0].state, qeff::kSeqInside);
    // Two more frames bring the total to 0.8 seconds, past the 0.5 the main sequence needs, but
    // not far enough for the reset time of 0.5 to have run out as well.
    frames(2, 0.2f);
    // Both instances are done: stopped, waiting for the reset time.
    EXPECT_EQ(owner_ids(), (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(e->sequences[0].state, qeff::kSeqDone);
    EXPECT_TRUE(calls_of(&e->reset_sequence).empty());
    // Another 0.8 seconds cover whatever is left of the 0.5 second wait and the 0.2 second reset
    // event, so both instances come back to ready.
    frames(4, 0.2f);
    EXPECT_FALSE(calls_of(&e->reset_sequence).empty());
    EXPECT_FALSE(calls_of(&on_b->reset_sequence).empty());
    EXPECT_EQ(e->state, qeff::kStateReady);
    EXPECT_EQ(on_b->state, qeff::kStateReady);
    // The node state saved at the play is back.
    float x, y, z;
    qcls::object3d_get_translate(a, &x, &y, &z);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(z, 3);
}

TEST_F(AnimRun, TwoQuarterSecondEventsInFrameSteps0f4EndTheSecond0f1IntoTheSecondFrame) {
    object("pad");
    File f;
    Definition d = def("pulse", "pad");
    d.sequences = {Sequence{"main", 0, {timed_event(0.25f), timed_event(0.25f)}}};
    f.definitions = {d};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("pulse");
    // Without a node the animation plays on the root it was bound to at load.
    ASSERT_NE(qeff::anim_play_dir(e, nullptr, 0, 0, 0), nullptr);
    frames(2, 0.4f);
    const std::vector<TimedCall>& c = timed_calls();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].frame, 1);
    EXPECT_FLOAT_EQ(c[0].applied, 0.25f);
    // A result of 2 means the event is finished and the next one may use the rest of the frame; 1
    // means it needs more time and goes on in the next frame.
    EXPECT_EQ(c[0].result, 2);
    EXPECT_EQ(c[1].frame, 1);
    // The offset is counted in bytes from the start of the sequence, so the second event begins
    // where the first one's 112 bytes end.
    EXPECT_EQ(c[1].offset, 112);
    // The frame gave 0.4 and the first event took 0.25, so 0.15 is left for this one. The value
    // comes from a subtraction of floats, hence the tolerance.
    EXPECT_NEAR(c[1].applied, 0.15f, 1e-6);
    EXPECT_EQ(c[1].result, 1);
    EXPECT_EQ(c[2].frame, 2);
    // The event had 0.15 of its 0.25 seconds, so it takes only 0.1 from the second frame and
    // leaves 0.4 - 0.1 = 0.3 unused.
    EXPECT_NEAR(c[2].applied, 0.1f, 1e-6);
    EXPECT_EQ(c[2].result, 2);
    EXPECT_NEAR(qeff::anim_table().frame_time_left, 0.3f, 1e-6);
}

TEST_F(AnimRun, AResetTimeOfMinus99RefusesEveryActivationOnceRunOrEnded) {
    qcls::Node* a = object("vault_a");
    qcls::Node* b = object("vault_b");
    File f;
    Definition d = def("seal", "vault_a");
    // A value around -99 makes the animation a single-use one. The -1 of the next test also ends
    // without a reset but can be activated again.
    d.reset_time = -99.05f;
    d.sequences = {Sequence{"main", 0, {timed_event(0.1f)}}};
    f.definitions = {d};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("seal");
    ASSERT_EQ(qeff::anim_play_dir(e, a, 0, 0, 0), e);
    // Even another object is refused while the first is running, where an ordinary definition
    // would get a copy for it.
    EXPECT_EQ(qeff::anim_play_dir(e, b, 0, 0, 0), nullptr);
    frames(1, 0.2f);
    EXPECT_EQ(e->state, qeff::kStateEnded);
    EXPECT_EQ(qeff::anim_play_dir(e, a, 0, 0, 0), nullptr);
    EXPECT_EQ(qeff::anim_play_dir(e, b, 0, 0, 0), nullptr);
}

TEST_F(AnimRun, ANegativeResetTimeEndsWithoutTheResetUntilAnActivationResetsFirst) {
    object("hangar");
    File f;
    Definition d = def("doors", "hangar");
    d.reset_time = -1;
    d.flags = qeff::kAnimResetOnActivation;
    // The entry starts out ready, so the first play has nothing to reset, and the reset events
    // seen later can only come from the second one.
    d.state = qeff::kStateReady;
    d.reset_events = {timed_event(0.05f)};
    d.sequences = {Sequence{"main", 0, {timed_event(0.1f)}}};
    f.definitions = {d};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("doors");
    ASSERT_NE(qeff::anim_play_dir(e, nullptr, 0, 0, 0), nullptr);
    frames(1, 0.2f);
    EXPECT_EQ(e->state, qeff::kStateEnded);
    // With a negative reset time the entry goes to ended and its reset events are left alone.
    EXPECT_TRUE(calls_of(&e->reset_sequence).empty());
    ASSERT_NE(qeff::anim_play_dir(e, nullptr, 0, 0, 0), nullptr);
    // No frame was stepped since the play, so the reset event ran inside the play call, before the
    // animation started over.
    EXPECT_EQ(calls_of(&e->reset_sequence).size(), 1u);
    EXPECT_EQ(e->state, qeff::kStateRunning);
}

TEST_F(AnimRun, StoppingAtOnceResetsRegardlessOfTheResetTime) {
    object("fan");
    File f;
    Definition d = def("spin", "fan");
    d.reset_time = 100;
    d.sequences = {Sequence{"main", 0, {timed_event(50.0f)}}};
    f.definitions = {d};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("spin");
    ASSERT_NE(qeff::anim_play_dir(e, nullptr, 0, 0, 0), nullptr);
    frames(1, 0.1f);
    // An ordinary stop only begins the wait for the reset time. The state stays running meanwhile,
    // so running does not mean that events are still being played.
    qeff::anim_stop(e);
    EXPECT_EQ(e->state, qeff::kStateRunning);  // waiting for its reset time
    frames(3, 0.1f);
    EXPECT_EQ(e->state, qeff::kStateRunning);
    // The argument 1 asks for the reset at once, although almost all of the 100 seconds are still
    // to go.
    qeff::anim_stop_all(1);
    EXPECT_EQ(e->state, qeff::kStateReady);
    // The flag holds only for the duration of the call. Left at 1, it would make later ordinary
    // stops skip their reset time too.
    EXPECT_EQ(qeff::anim_table().stop_at_once, 0);
}

TEST_F(AnimRun, ADormantSequenceDoesNotHoldTheAnimationOpen) {
    object("lamp");
    File f;
    Definition d = def("glow", "lamp");
    d.sequences = {Sequence{"main", 0, {timed_event(0.1f)}},
                   Sequence{"spare", qeff::kSeqDormant, {timed_event(0.1f)}}};
    f.definitions = {d};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("glow");
    ASSERT_NE(qeff::anim_play_dir(e, nullptr, 0, 0, 0), nullptr);
    frames(1, 0.2f);
    // The main sequence is over after 0.1 of the 0.2 seconds. The dormant one never runs, so
    // waiting for it would keep the animation running forever.
    EXPECT_EQ(e->state, qeff::kStateReady);
    EXPECT_EQ(e->sequences[1].state, qeff::kSeqDormant);
    EXPECT_TRUE(calls_of(&e->sequences[1]).empty());
}

// What the sequence step does with each result of an operation.
int g_moves = 0;
// Sends the sequence back to its first event and answers 0, counting how often it was called.
int op_loop(AnimEntry*, qeff::AnimSequence* s, std::uint8_t*) {
    ++g_moves;
    s->current = 0;
    return 0;
}

TEST_F(AnimRun, AResultOf0GoesOnAtTheMovedEventAndALoopsEndsTheFrame) {
    object("sign");
    qeff::anim_event_ops().ops[qeff::kEvLoop] = op_loop;
    File f;
    Definition d = def("blink", "sign");
    // The first event is 48 bytes long, so the timed event starts at offset 48, the value the
    // replaced operation writes into current.
    d.sequences = {Sequence{"main", 0, {event(qeff::kEvStopSequence, 48), timed_event(0.1f)}}};
    f.definitions = {d};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("blink");
    // An operation that moves the current event itself to the timed one.
    qeff::anim_event_ops().ops[qeff::kEvStopSequence] = [](AnimEntry*, qeff::AnimSequence* s, std::uint8_t*) {
        ++g_moves;
        s->current = 48;
        return 0;
    };
    g_moves = 0;
    ASSERT_NE(qeff::anim_play_dir(e, nullptr, 0, 0, 0), nullptr);
    frames(1, 0.05f);
    // One call shows that a 0 continues from the new current. Had the step stayed on the old
    // event, the operation would have been called again.
    EXPECT_EQ(g_moves, 1);
    ASSERT_EQ(timed_calls().size(), 1u);  // reached in the same frame
    EXPECT_EQ(timed_calls()[0].offset, 48);

    // A Loop answering 0 ends the frame: it runs once a frame.
    anim_test::File g;
    Definition l = def("loop", "sign");
    // The loop event is the only one and jumps to itself. If its 0 were handled like that of other
    // kinds, the step would go round within one frame without end.
    l.sequences = {Sequence{"main", 0, {event(qeff::kEvLoop, 20)}}};
    g.definitions = {l};
    ASSERT_EQ(load(g), 0);
    g_moves = 0;
    ASSERT_NE(qeff::anim_play_dir(qeff::anim_by_name("loop"), nullptr, 0, 0, 0), nullptr);
    frames(3, 0.05f);
    // Three frames, three calls: one per frame, however short the frame is.
    EXPECT_EQ(g_moves, 3);
}

TEST_F(AnimRun, ARefusedKindOrAnUnknownStartModeBreaksTheEntry) {
    object("pylon");
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        // The checks below count the reports and look at them by position, so each pass has to
        // begin with an empty list.
        scene_test::reports().clear();
        File f;
        Definition d = def("arc", "pylon");
        // The first pass uses a kind that is refused. The second uses an accepted kind whose start
        // mode, the third argument, is 7, which is not a known one.
        d.sequences = {
            Sequence{"main", 0, {which == 0 ? event(qeff::kEvRefused, 12) : event(qeff::kEvEndif, 12, 7)}}};
        f.definitions = {d};
        ASSERT_EQ(load(f), 0);
        AnimEntry* e = qeff::anim_by_name("arc");
        ASSERT_NE(qeff::anim_play_dir(e, nullptr, 0, 0, 0), nullptr);
        frames(1, 0.1f);
        EXPECT_EQ(e->state, qeff::kStateBroken);
        // First comes the report on what is wrong with the event, then the general one from the
        // sequence step that gave up.
        ASSERT_EQ(scene_test::reports().size(), 2u);
        EXPECT_EQ(scene_test::reports()[0].message, which == 0 ? "Invalid Sequence Event.\n  Animation: arc\n"
                                                               : "Invalid Start Time.\n  Animation: arc\n");
        EXPECT_EQ(scene_test::reports()[1].message, "Animation sequence error.");
        EXPECT_EQ(scene_test::reports()[1].line, 6271);
        // Broken for good: found by no lookup.
        EXPECT_EQ(qeff::anim_by_name("arc"), nullptr);
        // A pointer kept from before the failure does not help either: the state is checked at the
        // play, not only in the lookup.
        EXPECT_EQ(qeff::anim_play_dir(e, nullptr, 0, 0, 0), nullptr);
    }
}

TEST_F(AnimRun, TheExecutionChecksSleepTheAnimationOnTheStaggerCycle) {
    qcls::Node* n = object("beacon");
    File f;
    Definition d = def("ranged", "beacon");
    d.flags = qeff::kAnimByRange;
    d.range_min = 0;
    // The range is compared with squared distances, so the limit lies 10 units away. The far point
    // at 50 gives 2500 and is outside, the near one at 1 gives 1 and is inside.
    d.range_max = 100;  // squared
    d.sequences = {Sequence{"main", 0, {timed_event(10.0f)}}};
    f.definitions = {d};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("ranged");
    ASSERT_NE(qeff::anim_play_dir(e, nullptr, 0, 0, 0), nullptr);
    // No reference position yet: nothing runs, nothing sleeps.
    frames(1, 0.1f);
    EXPECT_TRUE(timed_calls().empty());
    EXPECT_EQ(e->skip_count, 0);
    const float far[3] = {50, 0, 0};
    qeff::anim_set_reference(far);
    // Sets the shared counter near its end, so that the next two sleeps cover both an ordinary
    // step and the wrap.
    qeff::anim_table().stagger = 9;
    frames(1, 0.1f);
    // The entry takes the counter's value as the number of frames to sleep, and the counter then
    // moves on. Animations put to sleep in the same frame thus wake in different ones.
    EXPECT_EQ(e->skip_count, 9);
    EXPECT_EQ(qeff::anim_table().stagger, 10);
    const float near[3] = {1, 0, 0};
    qeff::anim_set_reference(near);
    // The position is in range again at once, but the nine frames have to be slept through first;
    // the range is checked anew only in the tenth, where the event runs.
    frames(9, 0.1f);
    EXPECT_TRUE(timed_calls().empty());
    frames(1, 0.1f);
    EXPECT_EQ(timed_calls().size(), 1u);
    // The counter wraps from 10 to 1.
    qeff::anim_set_reference(far);
    frames(1, 0.1f);
    EXPECT_EQ(e->skip_count, 10);
    EXPECT_EQ(qeff::anim_table().stagger, 1);
    (void)n;
}

TEST_F(AnimRun, InvalidatingAndRevalidatingMoveTheStates) {
    object("gate");
    File f;
    Definition d = def("open", "gate");
    d.reset_time = 5;
    d.sequences = {Sequence{"main", 0, {timed_event(10.0f)}}};
    f.definitions = {d};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("open");
    qeff::anim_invalidate(e);
    EXPECT_EQ(e->state, qeff::kStateInvalid);
    // An invalid entry refuses to play, though it has kept its place in the table and its
    // bindings.
    EXPECT_EQ(qeff::anim_play_dir(e, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(qeff::anim_revalidate(e, nullptr), 0);
    EXPECT_EQ(e->state, qeff::kStateReady);
    ASSERT_NE(qeff::anim_play_dir(e, nullptr, 0, 0, 0), nullptr);
    qeff::anim_invalidate(e);
    // Invalidating a running animation gives a state of its own, which remembers that a stop is
    // still due. It does not become plain invalid until it has been stopped.
    EXPECT_EQ(e->state, qeff::kStateInvalidRunning);
    EXPECT_EQ(qeff::anim_play_dir(e, nullptr, 0, 0, 0), nullptr);
    qeff::anim_stop_all(1);
    // The stop at once skips the 5 seconds of reset time and ends in invalid, not ready, so the
    // entry cannot be played by accident afterwards.
    EXPECT_EQ(e->state, qeff::kStateInvalid);
}

TEST_F(AnimRun, AnObjectPrerequisiteHoldsByTheNodesActiveFlag) {
    qcls::Node* sw = object("switch");
    object("door");
    File f;
    Definition d = def("open", "door");
    d.prereq_min = 1;
    d.prereqs = {Prereq{1, qeff::kPrereqObject, 1, "switch"}};
    d.sequences = {Sequence{"main", 0, {timed_event(1.0f)}}};
    f.definitions = {d};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("open");
    // The flag is changed after the load and decides the very next play, so the prerequisite is
    // tested at each play and not once when binding.
    gwNodeSetActive(sw, 0);
    EXPECT_EQ(qeff::anim_play_dir(e, nullptr, 0, 0, 0), nullptr);
    gwNodeSetActive(sw, 1);
    EXPECT_EQ(qeff::anim_play_dir(e, nullptr, 0, 0, 0), e);
}

TEST_F(AnimRun, APlayPutsAFreeRootIntoTheWorldAtItsPlaceAndTheResetTakesItOut) {
    // Created without a parent. The load still finds it by name, so a root does not have to be
    // part of the world to be bound.
    qcls::Node* free_root = qcls::object3d_create();
    qcls::node_set_name(free_root, "debris");
    File f;
    Definition d = def("burst", "debris");
    d.sequences = {Sequence{"main", 0, {timed_event(0.1f)}}};
    f.definitions = {d};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("burst");
    const float at[3] = {4, 5, 6}, turn[3] = {0, 1, 0}, dir[3] = {0, 0, 1};
    ASSERT_EQ(qeff::anim_play_at(e, nullptr, at, turn, dir), e);
    EXPECT_TRUE(e->flags & qeff::kAnimRootInWorld);
    EXPECT_TRUE(e->flags & qeff::kAnimHasDirection);
    // The play attached the node to the world and noted that in kAnimRootInWorld; the reset uses
    // the pairing to take out only what a play put in.
    EXPECT_EQ(qcls::node_root(free_root), world_);
    float x, y, z;
    qcls::object3d_get_translate(free_root, &x, &y, &z);
    EXPECT_EQ(y, 5);
    // One frame of 0.2 seconds finishes the 0.1 second event and the reset after it, so the flag
    // is gone and the node has no parent again.
    frames(1, 0.2f);
    EXPECT_EQ(e->state, qeff::kStateReady);
    EXPECT_FALSE(e->flags & qeff::kAnimRootInWorld);
    EXPECT_EQ(free_root->parent_count, 0);
}

// One hit on a fresh animation with a health of 10 and a threshold of 2, and what should be left
// of it.
struct HitCase {
    const char* what;
    float damage;
    bool frozen;
    float health_after;
    bool plays;
};

bool g_frozen = false;
float g_fraction = -1;
int g_destroyed = 0;

TEST_F(AnimRun, HitsDrainTheHealthAboveTheThresholdAndPlayAtZero) {
    object("tank");
    qeff::anim_game_calls().weapon_freezes = [](const void*) { return g_frozen; };
    qeff::anim_game_calls().set_health_fraction = [](float v) { g_fraction = v; };
    qeff::anim_game_calls().report_destroyed = [] { ++g_destroyed; };
    // Only the damage above the threshold counts. A hit of 2 takes nothing, 6 takes 4 and leaves
    // 6, and 12 takes 10, which brings the health to 0 and starts the animation. A freezing weapon
    // takes nothing, however large its damage.
    const HitCase cases[] = {
        {"below the threshold", 2, false, 10, false},
        {"above it", 6, false, 6, false},
        {"a freezing weapon", 50, true, 10, false},
        {"enough", 12, false, 0, true},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.what);
        File f;
        Definition d = def("blast", "tank");
        d.activation = qeff::kActWeaponHit;
        d.health = 10;
        d.threshold = 2;
        d.sequences = {Sequence{"main", 0, {timed_event(1.0f)}}};
        f.definitions = {d};
        ASSERT_EQ(load(f), 0);
        AnimEntry* e = qeff::anim_by_name("blast");
        g_frozen = c.frozen;
        g_fraction = -1;
        g_destroyed = 0;
        int weapon_definition = 0;
        EXPECT_EQ(qeff::qEffAnimApplyDestroyDamage(e, &weapon_definition, c.damage), 0);
        EXPECT_FLOAT_EQ(e->current_health, c.health_after);
        EXPECT_EQ(e->state == qeff::kStateRunning, c.plays);
        EXPECT_EQ(g_destroyed, c.plays ? 1 : 0);
        if (!c.plays && !c.frozen && c.damage > 2) {
            // The fraction is the health left over the full health, 6 / 10. Hits that take nothing
            // are not checked for it.
            EXPECT_FLOAT_EQ(g_fraction, 0.6f);
        }
    }
    // The collision callback answers the health left.
    File f;
    Definition d = def("crush", "tank");
    d.health = 4;
    d.threshold = 1;
    d.sequences = {Sequence{"main", 0, {timed_event(1.0f)}}};
    f.definitions = {d};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("crush");
    // The threshold is taken off here as well: 4 - (3 - 1) = 2 is left, and the next hit gives 2 -
    // (4 - 1) = -1. The answer is not held at 0, so a caller has to test for zero or less.
    EXPECT_FLOAT_EQ(qeff::qEffAnimApplyCollideDamage(e, 3), 2);
    EXPECT_FLOAT_EQ(qeff::qEffAnimApplyCollideDamage(e, 4), -1);
    EXPECT_EQ(e->state, qeff::kStateRunning);
}

TEST_F(AnimRun, CallbackIdsAreListedInSequenceAndEventOrder) {
    object("panel");
    File f;
    Definition d = def("talk", "panel");
    d.flags = qeff::kAnimHasCallbacks;
    Bytes c1 = event(qeff::kEvCallback, 16);
    // The id is a 32-bit number at offset 12 of the 16-byte event.
    put<std::int32_t>(c1, 12, 7);
    Bytes c2 = event(qeff::kEvCallback, 16);
    put<std::int32_t>(c2, 12, 9);
    Bytes c3 = event(qeff::kEvCallback, 16);
    put<std::int32_t>(c3, 12, 11);
    // A timed event stands between the first two callbacks, and the third is in another sequence.
    // The ids are listed by walking over the events without playing anything, so no frame has to
    // pass.
    d.sequences = {Sequence{"a", 0, {c1, timed_event(1.0f), c2}}, Sequence{"b", 0, {c3}}};
    f.definitions = {d};
    ASSERT_EQ(load(f), 0);
    AnimEntry* e = qeff::anim_by_name("talk");
    qeff::anim_callback_ids(e, record_owner, nullptr);
    EXPECT_EQ(owner_ids(), (std::vector<std::int32_t>{7, 9, 11}));
    // Null starts the search at the beginning of the table and null as the answer ends it, so the
    // result can be passed back in to go through all the entries.
    EXPECT_EQ(qeff::anim_next_with_callbacks(nullptr), e);
    EXPECT_EQ(qeff::anim_next_with_callbacks(e), nullptr);
}

}  // namespace
}  // namespace anim_test

namespace anim_test {
namespace {

// One call to the hit registration callbacks, in the order they were made.
struct Registration {
    const qeff::AnimEntry* entry;
    qcls::Node* node;
    int what;  // 0 weapon, 1 weapon with notify, 2 collision
};
std::vector<Registration> g_registrations;

TEST_F(AnimRun, TheWorldStartMakesOwnNodesRegistersHitsResetsAndPlaysTheStartupOnes) {
    qcls::Node* tower = object("tower");
    object("wall");
    qcls::Node* original = object("statue");
    g_registrations.clear();
    qeff::anim_game_calls().set_weapon_hit = [](qeff::AnimEntry* e, qcls::Node* n, bool notify) {
        g_registrations.push_back({e, n, notify ? 1 : 0});
    };
    qeff::anim_game_calls().set_collide_hit = [](qeff::AnimEntry* e, qcls::Node* n) {
        g_registrations.push_back({e, n, 2});
    };
    // Static, because a lambda used as a plain function pointer can reach it without a capture. It
    // is cleared by hand, since it would keep its value if the test were run again in the same
    // process.
    static qcls::Node* s_copy = nullptr;
    s_copy = nullptr;
    qeff::anim_callbacks().copy_node_tree = [](qcls::Node* n) {
        s_copy = qcls::object3d_create();
        qcls::node_set_name(s_copy, n->name);
        return s_copy;
    };
    File f;
    Definition hit = def("collapse", "tower");
    // This activation covers both ways of being hit, so the one definition has to be registered
    // twice. The proximity flag set with it is what turns the first registration into one with
    // notify.
    hit.activation = qeff::kActWeaponOrCollideHit;
    hit.flags = qeff::kAnimProximityDamage;
    hit.priority = 3;
    Definition start = def("smoke", "wall");
    start.activation = qeff::kActOnStartup;
    start.sequences = {Sequence{"main", 0, {timed_event(5.0f)}}};
    Definition reset = def("closed", "wall");
    reset.flags = qeff::kAnimResetOnActivation;
    // Loaded as not yet reset, so the world start has to run the reset sequence before the entry
    // becomes ready. Its event takes no time and can finish at once.
    reset.state = qeff::kStateNotReset;
    reset.reset_events = {timed_event(0.0f)};
    Definition copied = def("spin", "statue");
    copied.flags = qeff::kAnimCopyTree;
    Definition broken = def("bad", "wall");
    broken.state = qeff::kStateBroken;
    f.definitions = {hit, start, reset, copied, broken};
    const std::string path = to_temp_file(write(f).bytes);
    qeff::anim_enable(1);
    qeff::anim_set_file(path.c_str());
    // No load is called before this: the world start reads the file itself.
    ASSERT_EQ(qeff::anim_world_start(), 0);
    EXPECT_EQ(qeff::anim_table().loaded, 1);

    qeff::AnimEntry* e = qeff::anim_by_name("collapse");
    ASSERT_NE(e->own_node, nullptr);
    // The node made for the entry is named after the animation with an underscore in front, and
    // takes over its priority.
    EXPECT_STREQ(e->own_node->name, "_collapse");
    EXPECT_EQ(e->own_node->action_priority, 3u);
    ASSERT_EQ(g_registrations.size(), 2u);
    EXPECT_EQ(g_registrations[0].node, tower);
    EXPECT_EQ(g_registrations[0].what, 1);
    EXPECT_EQ(g_registrations[1].what, 2);
    EXPECT_EQ(qeff::anim_by_name("smoke")->state, qeff::kStateRunning);
    EXPECT_EQ(qeff::anim_by_name("closed")->state, qeff::kStateReady);
    qeff::AnimEntry* spin = qeff::anim_by_name("spin");
    EXPECT_EQ(spin->root, s_copy);
    EXPECT_NE(spin->root, original);
    EXPECT_TRUE(spin->flags & qeff::kAnimOwnTree);
    // The request to copy is cleared once it has been met, and the other flag records that the
    // tree belongs to the entry.
    EXPECT_FALSE(spin->flags & qeff::kAnimCopyTree);
    bool corrupt = false;
    // Other definitions may have been reported as well, so the whole list is searched instead of
    // one fixed position.
    for (const auto& r : scene_test::reports())
        if (r.message == "Corrupt animation loaded: bad\n" && r.line == 13717) corrupt = true;
    EXPECT_TRUE(corrupt);
    // Once a world: a second start does nothing.
    qeff::anim_stop_all(1);
    ASSERT_EQ(qeff::anim_world_start(), 0);
    EXPECT_EQ(qeff::anim_by_name("smoke")->state, qeff::kStateReady);
    // The start-up pass of the bulk reset plays it again.
    qeff::anim_reset_all(1);
    EXPECT_EQ(qeff::anim_by_name("smoke")->state, qeff::kStateRunning);
}

TEST_F(AnimRun, StoppingForANodeAndDroppingOwnTreeCopies) {
    qcls::Node* a = object("barrel_a");
    qcls::Node* b = object("barrel_b");
    qeff::anim_callbacks().copy_node_tree = [](qcls::Node* n) {
        qcls::Node* c = qcls::object3d_create();
        qcls::node_set_name(c, n->name);
        return c;
    };
    File f;
    Definition d = def("roll", "barrel_a");
    // A negative reset time makes a stop end in kStateEnded at once, with no frames needed to wait
    // for a reset.
    d.reset_time = -1;
    d.objects = {"barrel_a"};
    d.sequences = {Sequence{"main", 0, {timed_event(5.0f)}}};
    f.definitions = {d};
    ASSERT_EQ(load(f), 0);
    qeff::AnimEntry* e = qeff::anim_by_name("roll");
    ASSERT_EQ(qeff::anim_play_dir(e, a, 0, 0, 0), e);
    qeff::AnimEntry* on_b = qeff::anim_play_dir(e, b, 0, 0, 0);
    ASSERT_NE(on_b, nullptr);
    EXPECT_EQ(qeff::anim_stop_for_node(nullptr, 1, 0), -1);
    // Only the instance on this node is stopped; the one on barrel_a in the same chain runs on.
    EXPECT_EQ(qeff::anim_stop_for_node(b, 1, 1), 0);
    EXPECT_EQ(on_b->state, qeff::kStateEnded);
    EXPECT_EQ(e->state, qeff::kStateRunning);
    // A copy with a tree of its own (no root given) is dropped with it.
    qeff::AnimEntry* own = qeff::anim_copy(e, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->flags & qeff::kAnimOwnTree);
    EXPECT_EQ(on_b->next.get(), own);
    // Only the copy that owns its tree goes. The instance on barrel_b was given an existing node
    // as its root and stays in the chain, so pointers to it remain valid while own must not be
    // used any more.
    qeff::anim_drop_copies();
    EXPECT_EQ(on_b->next, nullptr);
    EXPECT_EQ(e->next.get(), on_b);
}

TEST_F(AnimRun, ZoneListsAreTakenOnlyWhenTheirCountMatches) {
    struct Case {
        std::vector<std::uint8_t> list;
        bool taken;
    };
    // The first byte is the count and 255 ends a list that does not fill the four bytes. {2, 4, 7,
    // 255} has its two zones, {2, 4, 255, 0} ends after one, and {3, 1, 2, 3} is full and needs no
    // end mark. A count of 0 is not taken.
    const Case cases[] = {
        {{2, 4, 7, 255}, true},  {{1, 9, 255, 0}, true}, {{2, 4, 255, 0}, false},
        {{0, 255, 0, 0}, false}, {{3, 1, 2, 3}, true},
    };
    for (const Case& c : cases) {
        // Cleared for each case, since a refused list changes nothing and would otherwise show the
        // result of the case before.
        qeff::anim_table().zones_known = 0;
        qeff::anim_table().visible_zones = 0;
        qeff::anim_set_zones(c.list.data());
        EXPECT_EQ(qeff::anim_table().zones_known, c.taken ? 1 : 0) << int(c.list[0]);
        if (c.taken) {
            std::uint32_t word;
            // The table keeps the four bytes as one word. Copying them here in the same way makes
            // the comparison independent of the byte order.
            std::memcpy(&word, c.list.data(), 4);
            EXPECT_EQ(qeff::anim_table().visible_zones, word);
        }
    }
}

}  // namespace
}  // namespace anim_test

namespace anim_test {
namespace {

TEST_F(AnimRun, ACopyUnderARootWithoutTheAnimRootIsRefusedAndFreesOnlyItsOwnTree) {
    qcls::Node* base = object("base");
    object("arm", base);
    qcls::Node* bare = object("bare");
    static int s_copies = 0;
    s_copies = 0;
    // The copy is a single node without children, so the arm the definition needs can never be
    // found under it. Each call is counted to show when a tree was really copied.
    qeff::anim_callbacks().copy_node_tree = [](qcls::Node*) {
        ++s_copies;
        qcls::Node* c = qcls::object3d_create();
        qcls::node_set_name(c, "copy");
        return c;
    };
    File f;
    Definition d = def("swing", "base");
    d.anim_root_name = "arm";
    f.definitions = {d};
    ASSERT_EQ(load(f), 0);
    qeff::AnimEntry* e = qeff::anim_by_name("swing");
    scene_test::reports().clear();
    // A root handed in by the caller is searched as it is. It has no arm, so the copy is refused
    // with a report, and bare itself is left to its owner.
    EXPECT_EQ(qeff::anim_copy(e, bare), nullptr);
    ASSERT_EQ(scene_test::reports().size(), 1u);
    EXPECT_EQ(scene_test::reports()[0].line, 11739);
    EXPECT_EQ(qeff::anim_copy(e, nullptr), nullptr);  // the tree's copy has no arm either
    // One tree copy for two refusals: only the call without a root made one, and that is the tree
    // the failed copy has to free.
    EXPECT_EQ(s_copies, 1);
    // The definition and its tree are untouched.
    EXPECT_EQ(e->next, nullptr);
    EXPECT_EQ(e->root, base);
    EXPECT_STREQ(e->anim_root->name, "arm");
    // Looks the arm up again from the base, which shows that cleaning up after the failures did
    // not reach into the original tree.
    EXPECT_EQ(qcls::node_find_in_tree(base, "arm"), e->anim_root);
}

}  // namespace
}  // namespace anim_test
