// Sound groups: reading SOUND_GROUPS, weighted picks, chains with delays,
// solo steps, passes, play counts, recycling, and unloading a bank under a
// playing group.

#include "draxel/qsnd/tests/sound_fixtures.h"

namespace {

using qsndtest::good_wave;
using qsndtest::SoundTest;

// Feeds SOUND_GROUPS text through the real configuration reader and watches the resulting plays on
// a recording output. A test first calls configure_groups, which also loads bank b with its sounds
// s1, s2 and s3. It then starts a group by name and steps time with frames, because starting a
// group makes no sound until the next update. What was heard is counted by plays_of from the
// recorded calls, and the rest is read directly from the module's shared state. The group and bank
// lookups need that configuration to have run.
class SoundGroups : public SoundTest {
protected:
    void SetUp() override {
        // The base set-up comes first because it resets the module, points the game folder at the
        // temporary one and runs init. Quality stays at 0 here, and the bank's waves then come
        // from soundsH.qbd.
        SoundTest::SetUp();
        write_archive("soundsH.qbd",
                      {{"a.wav", good_wave()}, {"b.wav", good_wave()}, {"c.wav", good_wave()}});
    }

    // Wraps the given group rows in a complete sounds.qrd, so a test states just the groups it is
    // about. A failing ASSERT returns from this helper alone, not from the test that called it.
    void configure_groups(const std::string& groups) {
        ASSERT_EQ(
            configure(
                "SYNTAX 2 SETS ( b ( (s1 \"a.wav\") (s2 \"b.wav\") (s3 \"c.wav\") ) )\nSOUND_GROUPS (\n" +
                groups + "\n)"),
            1);
        ASSERT_EQ(qsnd::load_bank("b"), 1);
        // Loading the bank may leave calls in the recording; dropping them lets the tests count
        // from zero.
        out.clear_calls();
    }

    qsnd::Group* group(const char* name) {
        qsnd::Group* g = qsnd::find_group(name);
        EXPECT_NE(g, nullptr) << name;
        return g;
    }

    // How many times the sound's own buffer (or any of its copies) was started.
    std::size_t plays_of(const char* sound) {
        // The index follows the order of the SETS text in configure_groups: s1 is 0, s2 is 1 and
        // any other name is taken as 2.
        const qsnd::Sound& s = sound_of("b", std::string(sound) == "s1"   ? 0
                                             : std::string(sound) == "s2" ? 1
                                                                          : 2);
        // The space after the number closes the prefix, so that buffer 1 does not also count the
        // calls of buffer 12.
        std::size_t n = out.calls_of("play " + std::to_string(s.first.buffer) + " ").size();
        // A sound that is started while it still plays gets a copy with a buffer of its own, so
        // the copies have to be added to the first instance's count.
        for (const auto& more : s.more)
            n += out.calls_of("play " + std::to_string(more->buffer) + " ").size();
        return n;
    }

    // Runs frames of `step` seconds, ending every play after each frame when `end_plays`.
    void frames(int n, float step, bool end_plays = true) {
        // Plays are ended after the update, not before it, so the module notices the end one frame
        // later. Expected frame counts in the tests include that extra frame.
        for (int i = 0; i < n; ++i) {
            frame(step);
            if (end_plays) out.end_all_plays();
        }
    }
};

TEST_F(SoundGroups, ReadingTheKeysOfGroupsAndMembers) {
    configure_groups(R"(
  (first DELAY_REPEAT 1.5 DELAY_TERMINATION 2 DYNAMIC_WEIGHTS 3 REPEAT 2.9 PLAY_SOLO (s1 WEIGHT 30 DELAY_PLAY 0.5) (s2 WEIGHT 70 PLAY_SOLO))
  (chain ((s1 PLAY_COUNT 2.0) (s2 DELAY_PLAY 1) (s3 PLAY_COUNT 2.7)))
  (counted PLAY_COUNT 3 (s1) (s2 PLAY_COUNT 1))
  (first (s3))
  (uneven (s1 WEIGHT 10) (s2))
)");
    // Groups are put at the front as they are read: of two with one name the later one is found.
    qsnd::Group* first = group("first");
    ASSERT_EQ(first->members.size(), 1u);
    EXPECT_STREQ(first->members[0].sound_name, "s3");
    qsnd::Group* older = nullptr;
    // find_group gives the later of the two groups, so the earlier one can be reached just by
    // walking the list.
    for (const auto& g : qsnd::sound_state().groups) {
        if (std::string(g->name) == "first" && g.get() != first) older = g.get();
    }
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->kind, qsnd::kKindGroup);
    EXPECT_FLOAT_EQ(older->delay_repeat, 1.5f);
    EXPECT_FLOAT_EQ(older->delay_termination, 2.0f);
    EXPECT_EQ(older->dynamic_weights, 1);
    // The value 3 in the text ends up as a factor of 1.0, while the flag that turns dynamic
    // weights on is kept apart from it.
    EXPECT_FLOAT_EQ(older->dynamic_factor, 1.0f);
    // The fraction is dropped: 2.9 gives 2, not 3.
    EXPECT_EQ(older->repeat, 2);
    EXPECT_EQ(older->solo, 1);
    ASSERT_EQ(older->members.size(), 2u);
    EXPECT_FLOAT_EQ(older->members[0].weight, 30.0f);
    EXPECT_FLOAT_EQ(older->members[0].delay, 0.5f);
    // -1 marks a member that has no play count of its own and got none from its group.
    EXPECT_EQ(older->members[0].play_count, -1);
    EXPECT_EQ(older->members[1].solo, 1);

    // A member list nested first is merged into its member; the others chain on.
    qsnd::Group* chain = group("chain");
    // The three nested steps make one member to pick. The later steps hang off it through next and
    // are not candidates themselves.
    ASSERT_EQ(chain->members.size(), 1u);
    const qsnd::GroupMember* step = &chain->members[0];
    struct Step {
        const char* name;
        std::int16_t count;
        float delay;
    };
    // PLAY_COUNT 2.0 gives 1 and 2.7 gives 2.
    const Step steps[] = {{"s1", 1, 0.0f}, {"s2", -1, 1.0f}, {"s3", 2, 0.0f}};
    for (const Step& s : steps) {
        ASSERT_NE(step, nullptr) << s.name;
        EXPECT_STREQ(step->sound_name, s.name);
        EXPECT_EQ(step->play_count, s.count) << s.name;
        // The remaining plays start out equal to the count, including the -1 of a member without
        // one.
        EXPECT_EQ(step->plays_left, s.count) << s.name;
        EXPECT_FLOAT_EQ(step->delay, s.delay) << s.name;
        step = step->next.get();
    }
    EXPECT_EQ(step, nullptr);

    // The group's PLAY_COUNT goes to the members without their own.
    qsnd::Group* counted = group("counted");
    // The whole-number tokens 3 and 1 keep their value here, unlike the 2.0 in the chain above.
    EXPECT_EQ(counted->members[0].play_count, 3);
    EXPECT_EQ(counted->members[1].play_count, 1);

    // A member without a weight makes every member weigh 100 / n.
    qsnd::Group* uneven = group("uneven");
    // Two members give 100 / 2 = 50 each, and the 10 written for s1 is replaced.
    EXPECT_FLOAT_EQ(uneven->members[0].weight, 50.0f);
    EXPECT_FLOAT_EQ(uneven->members[1].weight, 50.0f);
    // Group names are compared with their case, so "First" does not find "first".
    EXPECT_EQ(qsnd::find_group("First"), nullptr);
}

TEST_F(SoundGroups, WithTheFixesOffAGroupsPlayCountIsAName) {
    // The switch acts while the text is read, so it has to be changed before configure_groups. The
    // base set-up puts it back to its default for the next test.
    korv3::switches().fixes = 0;
    configure_groups("(PLAY_COUNT 3 kept (s1)) (named PLAY_COUNT 3 (s2))");
    // Here the bare word PLAY_COUNT is taken for the name and then replaced by the later word
    // kept. In the second group the order is reversed, so PLAY_COUNT replaces named. The 3 is
    // passed over both times.
    qsnd::Group* kept = group("kept");
    EXPECT_EQ(kept->members[0].play_count, -1);
    qsnd::Group* named = group("PLAY_COUNT");
    EXPECT_STREQ(named->members[0].sound_name, "s2");
    EXPECT_EQ(qsnd::find_group("named"), nullptr);
}

TEST_F(SoundGroups, AValueOfTheWrongTypeIsReportedAndLeavesTheField) {
    configure_groups(
        "(bad DELAY_REPEAT x REPEAT (1) (s1 WEIGHT w DELAY_PLAY 2)) (DELAY_TERMINATION y late (s1))");
    // The reports come in reading order. The last one shows (null) because its bad value stands
    // before the group's name, which is not known yet at that point.
    EXPECT_EQ(qsndtest::report_texts(),
              (std::vector<std::string>{"Error loading DELAY_REPEAT for sound group (bad)",
                                        "Error loading REPEAT for sound group (bad)",
                                        "Error loading WEIGHT for sound group (bad)",
                                        "Error loading DELAY_TERMINATION for sound group ((null))"}));
    EXPECT_EQ(qsndtest::reports()[0].source, "qsnd_grp");
    // The module reports a fixed line number with each message, and these checks compare it
    // literally.
    EXPECT_EQ(qsndtest::reports()[0].line, 424);
    EXPECT_EQ(qsndtest::reports()[2].line, 310);
    qsnd::Group* bad = group("bad");
    EXPECT_FLOAT_EQ(bad->delay_repeat, 0.0f);
    // A bad WEIGHT does not end the member: the DELAY_PLAY after it is still read.
    EXPECT_FLOAT_EQ(bad->members[0].delay, 2.0f);
    EXPECT_NE(qsnd::find_group("late"), nullptr);
}

TEST_F(SoundGroups, PassesByRepeat) {
    configure_groups(
        "(once (s1)) (thrice REPEAT 2 DELAY_REPEAT 0.5 (s1)) (ending DELAY_TERMINATION 1.0 (s1)) "
        "(forever REPEAT -1 (s1))");
    struct Case {
        const char* name;
        std::size_t plays;
        int frames_to_end;  // frames of 0.1 s until the instance is recycled, 0 for never
    };
    // The first frame starts the sound and the second finds it ended, which makes 2 for "once".
    // Each further pass of "thrice" adds 5 frames of delay and 1 to see the end, so 2 + 2 * 6 = 14
    // frames and three plays. "ending" adds a second of waiting, 2 + 10 = 12.
    const Case cases[] = {{"once", 1, 2}, {"thrice", 3, 14}, {"ending", 1, 12}, {"forever", 40, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All the cases play s1, so the calls of the case before must not be counted again.
        out.clear_calls();
        qsnd::InstanceHead* playing = qsnd::play(group(c.name), 1.0f);
        ASSERT_NE(playing, nullptr);
        int frame_count = 0;
        // The bound of 40 frames ends the loop for the group that repeats forever.
        while (qsnd::is_playing(playing) == 1 && frame_count < 40) {
            frames(1, 0.1f);
            ++frame_count;
        }
        if (c.frames_to_end == 0) {
            EXPECT_EQ(qsnd::is_playing(playing), 1);
            // Stopping a running group answers 1, and after two more frames the handle no longer
            // counts as playing. A second stop then finds nothing to do and answers 0.
            EXPECT_EQ(qsnd::stop(playing), 1);
            frames(2, 0.1f);
            EXPECT_EQ(qsnd::is_playing(playing), 0);
            EXPECT_EQ(qsnd::stop(playing), 0);
        } else {
            EXPECT_EQ(frame_count, c.frames_to_end);
            EXPECT_EQ(plays_of("s1"), c.plays);
        }
    }
}

TEST_F(SoundGroups, ASoloGroupIsRefusedWhileItRunsEvenBetweenPasses) {
    configure_groups("(solo PLAY_SOLO REPEAT 1 DELAY_REPEAT 5.0 (s1))");
    qsnd::InstanceHead* playing = qsnd::play(group("solo"), 1.0f);
    ASSERT_NE(playing, nullptr);
    frames(3, 0.1f);
    // After three frames the first pass is over and the 5 second delay has begun. State 2 is that
    // wait between passes, and it still counts as playing, which is why the second play is
    // refused.
    EXPECT_EQ(qsnd::sound_state().playing_groups->front()->state, 2);
    EXPECT_EQ(qsnd::is_playing(playing), 1);
    EXPECT_EQ(qsnd::play(group("solo"), 1.0f), nullptr);
    qsnd::stop_all_groups();
    // These frames let the stopped instance finish, after which the solo group can be started
    // again.
    frames(2, 0.1f);
    EXPECT_NE(qsnd::play(group("solo"), 1.0f), nullptr);
}

TEST_F(SoundGroups, ANullStepWithADelayPausesTheChain) {
    configure_groups("(pause (s1 (NULL DELAY_PLAY 1.0) (s2)))");
    ASSERT_NE(qsnd::play(group("pause"), 1.0f), nullptr);
    frames(1, 0.25f);
    EXPECT_EQ(plays_of("s1"), 1u);
    // The first frame started s1 at 0.25 s, so the 1.0 s pause ends at 1.25 s, the fifth frame.
    // These three frames reach just 1.0 s. Steps of 0.25 are exact in binary, so rounding cannot
    // move the result by a frame.
    frames(3, 0.25f);
    EXPECT_EQ(plays_of("s2"), 0u);
    frames(1, 0.25f);
    EXPECT_EQ(plays_of("s2"), 1u);
}

TEST_F(SoundGroups, ASoloStepWaitsForTheSoundsBeforeIt) {
    configure_groups("(wait (s1 (s2 PLAY_SOLO)))");
    ASSERT_NE(qsnd::play(group("wait"), 1.0f), nullptr);
    // The plays are left running on purpose: s1 must still sound for the solo step to have
    // something to wait for.
    frames(3, 0.1f, false);
    EXPECT_EQ(plays_of("s1"), 1u);
    EXPECT_EQ(plays_of("s2"), 0u);
    out.end_all_plays();
    frames(1, 0.1f, false);
    EXPECT_EQ(plays_of("s2"), 1u);
}

TEST_F(SoundGroups, APlayCountSpendsAMemberUntilTheGroupsAreStopped) {
    configure_groups("(pc (s1 PLAY_COUNT 1))");
    ASSERT_NE(qsnd::play(group("pc"), 1.0f), nullptr);
    frames(3, 0.1f);
    EXPECT_EQ(plays_of("s1"), 1u);
    // Every member spent: the instance ends at once.
    qsnd::InstanceHead* spent = qsnd::play(group("pc"), 1.0f);
    ASSERT_NE(spent, nullptr);
    // The play is accepted and returns a handle, but with no member left to pick the instance is
    // already in its end state, 4. The count is kept by the group's member, so a new instance does
    // not renew it.
    EXPECT_EQ(static_cast<qsnd::GroupInstance*>(spent)->state, 4);
    frames(3, 0.1f);
    EXPECT_EQ(plays_of("s1"), 1u);
    // Stopping all the groups also gives the members their plays back, which the next play shows
    // by sounding s1 a second time.
    qsnd::stop_all_groups();
    ASSERT_NE(qsnd::play(group("pc"), 1.0f), nullptr);
    frames(1, 0.1f);
    EXPECT_EQ(plays_of("s1"), 2u);
}

TEST_F(SoundGroups, DynamicWeightsMoveAwayFromThePick) {
    configure_groups("(dyn DYNAMIC_WEIGHTS 0.5 (s1 WEIGHT 50) (s2 WEIGHT 50))");
    qsnd::Group* dyn = group("dyn");
    qsnd::GroupMember* picked = qsnd::pick_member(dyn);
    ASSERT_NE(picked, nullptr);
    // The pick is random, so the test works out which member was left over instead of assuming
    // one.
    qsnd::GroupMember* other = picked == &dyn->members[0] ? &dyn->members[1] : &dyn->members[0];
    // The numbers fit halving the picked weight, 50 to 25, and scaling 25 and 50 by 100 / 75 so
    // that they add up to 100 again.
    EXPECT_NEAR(picked->weight, 100.0f / 3.0f, 1e-3);
    EXPECT_NEAR(other->weight, 200.0f / 3.0f, 1e-3);
}

TEST_F(SoundGroups, PicksFollowTheWeights) {
    configure_groups("(w (s1 WEIGHT 90) (s2 WEIGHT 10))");
    qsnd::Group* w = group("w");
    int first = 0;
    // About 900 of the 1000 picks should be the first member. The standard deviation is about 9.5,
    // so the limits of 850 and 950 lie more than five deviations away.
    for (int i = 0; i < 1000; ++i) first += qsnd::pick_member(w) == &w->members[0] ? 1 : 0;
    EXPECT_GT(first, 850);
    EXPECT_LT(first, 950);
}

TEST_F(SoundGroups, OneInstanceIsRecycledAFrame) {
    // A NULL step without a delay makes no sound, so g1 and g2 are finished after their first
    // frame and differ from each other just in when they are recycled.
    configure_groups("(g1 (NULL)) (g2 (NULL)) (g3 (s1))");
    qsnd::InstanceHead* a = qsnd::play(group("g1"), 1.0f);
    qsnd::InstanceHead* b = qsnd::play(group("g2"), 1.0f);
    frames(1, 0.1f);
    // Both instances are still listed after the frame in which they ran; each of the next two
    // frames moves one to the free list.
    EXPECT_EQ(qsnd::sound_state().playing_groups->size(), 2u);
    frames(1, 0.1f);
    EXPECT_EQ(qsnd::sound_state().playing_groups->size(), 1u);
    EXPECT_EQ(qsnd::sound_state().free_group_instances->size(), 1u);
    frames(1, 0.1f);
    EXPECT_TRUE(qsnd::sound_state().playing_groups->empty());
    EXPECT_EQ(qsnd::sound_state().finished_count, 2);
    // The next play reuses a recycled instance.
    qsnd::InstanceHead* c = qsnd::play(group("g3"), 1.0f);
    EXPECT_TRUE(c == a || c == b);
    // A reused instance must point to its new group and not to the one it played before.
    EXPECT_EQ(static_cast<qsnd::GroupInstance*>(c)->group, group("g3"));
}

TEST_F(SoundGroups, APositionalGroupPlaysItsSoundsWhereItIs) {
    configure_groups("(at (s1))");
    const float where[3] = {1.0f, 2.0f, 3.0f};
    qsnd::InstanceHead* playing = qsnd::play_at(group("at"), where, 0.5f, nullptr);
    ASSERT_NE(playing, nullptr);
    auto* g = static_cast<qsnd::GroupInstance*>(playing);
    EXPECT_EQ(g->has_position, 1);
    EXPECT_FLOAT_EQ(g->position[2], 3.0f);
    EXPECT_FLOAT_EQ(g->volume, 0.5f);
    // The sound is left playing so that the group still lists its instance when it is examined
    // below.
    frames(1, 0.1f, false);
    ASSERT_EQ(g->playing.size(), 1u);
    // The group's volume of 0.5 reaches the sound it started: -1000 hundredths of a decibel.
    EXPECT_EQ(static_cast<qsnd::Instance*>(g->playing[0])->volume, -1000);
}

TEST_F(SoundGroups, DetachedGroupsWaitAndComeBack) {
    configure_groups("(loop REPEAT -1 (s1))");
    qsnd::InstanceHead* playing = qsnd::play(group("loop"), 1.0f);
    std::unique_ptr<qsnd::GroupList> detached = qsnd::detach_groups();
    ASSERT_EQ(detached->size(), 1u);
    // Five frames would be enough to start s1 if the detached list were still updated.
    frames(5, 0.1f);
    EXPECT_EQ(plays_of("s1"), 0u);
    EXPECT_EQ(qsnd::is_playing(playing), 0);
    // Ownership of the list moves back to the module here. The instance counts as playing again at
    // once, but its sound waits for the next update.
    EXPECT_EQ(qsnd::attach_groups(std::move(detached)), 1);
    EXPECT_EQ(qsnd::is_playing(playing), 1);
    frames(1, 0.1f);
    EXPECT_EQ(plays_of("s1"), 1u);
    // Freeing a detached list frees its instances without stopping their sounds.
    EXPECT_EQ(qsnd::free_group_list(qsnd::detach_groups()), 1);
}

// A group's play is handed to the game by handle too: the engine is told
// before its memory goes, wherever its list is held, and only then.
TEST_F(SoundGroups, TheEngineIsToldOfEveryGroupPlayWhoseMemoryGoes) {
    configure_groups("(g (s1))\n(h (s2))");
    // The addresses are kept for comparison and must not be followed, since the instances are
    // freed after the callback returns.
    std::vector<const qsnd::InstanceHead*> released;
    qsnd::sound_device().instance_released = [&](qsnd::InstanceHead* i) { released.push_back(i); };
    const qsnd::InstanceHead* first = qsnd::play(group("g"), 1.0f);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->kind, qsnd::kKindGroup);
    std::unique_ptr<qsnd::GroupList> detached = qsnd::detach_groups();
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(qsnd::free_group_list(std::move(detached)), 1);
    EXPECT_EQ(released, std::vector<const qsnd::InstanceHead*>{first}) << "a detached list freed";

    const qsnd::InstanceHead* second = qsnd::play(group("h"), 1.0f);
    ASSERT_NE(second, nullptr);
    frames(3, 0.1f);
    EXPECT_EQ(released.size(), 1u) << "an ended play is kept for the next one, not freed";
    // This frees the recycled instance on the free list too, so the second handle is reported now
    // and not when its play ended.
    EXPECT_EQ(qsnd::free_groups(nullptr), 1);
    EXPECT_EQ(released, (std::vector<const qsnd::InstanceHead*>{first, second})) << "the groups freed";
    // The callback refers to a local vector. It is removed here because the tear-down shuts the
    // module down after that vector is gone.
    qsnd::sound_device().instance_released = nullptr;
}

// Differs from the old game: unloading a bank freed instances that a playing
// group, a snapshot, the queue and the engine's handles still pointed to.
TEST_F(SoundGroups, UnloadingABankUnderAPlayingGroupAndASnapshotIsSafe) {
    configure_groups("(g REPEAT -1 (s1) (s2))");
    std::vector<qsnd::InstanceHead*> released;
    qsnd::sound_device().instance_released = [&](qsnd::InstanceHead* i) { released.push_back(i); };
    qsnd::InstanceHead* playing = qsnd::play(group("g"), 1.0f);
    // Several copies of s1 so that duplicates (freed memory) are in the group's list.
    for (int i = 0; i < 3; ++i) ASSERT_NE(qsnd::play(&sound_of("b", 0), 1.0f), nullptr);
    // The plays are not ended, so the three direct plays and the one started by the group are all
    // still there for the snapshot: at least four entries.
    frames(4, 0.1f, false);
    auto* g = static_cast<qsnd::GroupInstance*>(playing);
    ASSERT_FALSE(g->playing.empty());
    qsnd::Snapshot* snapshot = qsnd::snapshot_playing();
    ASSERT_GE(snapshot->entries.size(), 4u);
    std::vector<qsnd::Instance*> held;
    // The pointers are copied before the unload because it sets the snapshot's entries to null.
    for (const auto& e : snapshot->entries) held.push_back(e.instance);

    ASSERT_EQ(qsnd::unload_bank("b"), 1);
    EXPECT_TRUE(g->playing.empty());
    for (const auto& e : snapshot->entries) EXPECT_EQ(e.instance, nullptr);
    // The engine was told of every instance held, so its handles can go.
    for (qsnd::Instance* i : held) EXPECT_NE(std::find(released.begin(), released.end(), i), released.end());

    // Everything that walked the old pointers runs on empty lists now.
    EXPECT_EQ(qsnd::stop_snapshot(snapshot), 1);
    EXPECT_EQ(qsnd::resume_snapshot(snapshot), 1);
    // Resuming takes a different path with the switch off, and that path has to cope with the null
    // entries as well.
    korv3::switches().fixes = 0;
    EXPECT_EQ(qsnd::resume_snapshot(snapshot), 1);
    korv3::switches().fixes = 1;
    frames(5, 0.1f);
    // The group itself outlives its bank: with REPEAT -1 it keeps running although its sounds
    // cannot be played.
    EXPECT_EQ(qsnd::is_playing(playing), 1);
    EXPECT_EQ(qsnd::free_snapshot(snapshot), 1);
    EXPECT_EQ(qsnd::stop(playing), 1);
    frames(2, 0.1f);
    // Loaded again, the group plays again.
    ASSERT_EQ(qsnd::load_bank("b"), 1);
    out.clear_calls();
    ASSERT_NE(qsnd::play(group("g"), 1.0f), nullptr);
    frames(1, 0.1f);
    // Either member may be picked, so just the sum of the two counts is certain.
    EXPECT_EQ(plays_of("s1") + plays_of("s2"), 1u);
    qsnd::sound_device().instance_released = nullptr;
}

// Differs from the old game: a group that starts itself multiplied without bound.
TEST_F(SoundGroups, AGroupThatStartsItselfStopsGrowingAtTheLimit) {
    configure_groups("(self (self (self) (self) (s1)))");
    // Each run of the chain starts the group three more times before it reaches s1, so the number
    // of instances multiplies until the limit holds it.
    ASSERT_NE(qsnd::play(group("self"), 1.0f), nullptr);
    frames(12, 0.1f, false);
    EXPECT_EQ(qsnd::sound_state().playing_groups->size(), 1024u);
    // Many starts are refused during these frames, but the message is given just once.
    EXPECT_EQ(qsndtest::report_texts(),
              (std::vector<std::string>{"sound group self refused: 1024 groups play already (told once)"}));
    qsnd::stop_all_groups();
    frames(1, 0.1f);
    // Stopped, they go back to the free list one a frame.
    EXPECT_EQ(qsnd::sound_state().playing_groups->size(), 1023u);
}

TEST_F(SoundGroups, ClosingWhileGroupsPlayFreesEverything) {
    configure_groups("(g REPEAT -1 (s1)) (h (s2))");
    (void)qsnd::play(group("g"), 1.0f);
    // One instance is held outside the module and the next play stays inside it, so closing has to
    // deal with both places.
    std::unique_ptr<qsnd::GroupList> detached = qsnd::detach_groups();
    (void)qsnd::play(group("h"), 1.0f);
    frames(1, 0.1f, false);
    EXPECT_EQ(qsnd::close(&qsnd::free_extra), 1);
    EXPECT_EQ(qsnd::bank_count(), 0);
    EXPECT_EQ(qsnd::find_group("g"), nullptr);
    EXPECT_EQ(qsnd::sound_state().groups_ready, 0);
    // No buffer may be left on the output, neither the first ones of the sounds nor copies.
    EXPECT_EQ(out.buffer_count(), 0u);
    // Differs from the old game: the detached list outlives the module's groups; its
    // instances forget them, end and are recycled when attached again.
    const qsnd::GroupInstance* kept = detached->front().get();
    EXPECT_EQ(kept->group, nullptr);
    EXPECT_EQ(kept->state, 4);
    // Closing leaves the module without a configuration, so an empty one is loaded before the list
    // is handed back.
    ASSERT_EQ(configure("SYNTAX 2"), 1);
    EXPECT_EQ(qsnd::attach_groups(std::move(detached)), 1);
    frames(2, 0.1f);
    EXPECT_TRUE(qsnd::sound_state().playing_groups->empty());
}

}  // namespace
