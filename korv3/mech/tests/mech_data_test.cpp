// The chassis data: made once and counted, its motions, bands, falls, damage
// names and soils, and its failures.

#include "korv3/mech/mech_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "korv3/mech/tests/mech_fixture.h"
#include "korv3/mechanim/mech_anim.h"
#include "korv3/mechanim/motion_archive.h"
#include "korv3/mechanim/tests/motion_writer.h"
#include "korv3/mechdef/mech_definition.h"

namespace {

using DataTest = mechtest::World;

// Each find that returns the record takes one reference, whichever flag is passed, so the two
// finds here need two releases. After the second one d points at freed memory and must not be
// read.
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
    // The tests rely on fixed slots: 3 is the step, 4 the walk and 5 the trot, for the motions and
    // the bands alike.
    for (int k = 0; k <= 6; ++k) EXPECT_NE(d->motions[static_cast<std::size_t>(k)], nullptr) << k;
    // The walk's "trans" (0.2, 0.6) keeps its max; its min is forced to 0.02.
    EXPECT_FLOAT_EQ(d->bands[4][0], 0.02f);
    EXPECT_FLOAT_EQ(d->bands[4][1], 0.6f);
    // The fixture's definition gives a trans pair to the walk alone, so these maxima for slots 2
    // and 3 come from somewhere other than the definition text.
    EXPECT_FLOAT_EQ(d->bands[2][1], 0.01f);
    EXPECT_FLOAT_EQ(d->bands[3][1], 0.05f);
    // The message reads errors[0] only when the expectation fails, which is just when there is an
    // element to read.
    EXPECT_TRUE(data_hooks.errors.empty()) << data_hooks.errors[0];
    for (int k = 1; k <= 8; ++k) EXPECT_NE(d->actions[static_cast<std::size_t>(k)], nullptr) << k;
    // Slot 7 runs at 15 frames per second when its own motion is in the archive. With that motion
    // left out, a later test finds 20 in the same slot.
    EXPECT_FLOAT_EQ(d->actions[7]->frames_per_second, 15.0f);
    EXPECT_FLOAT_EQ(d->actions[2]->frames_per_second, 20.0f);
    // Switch distances are stored squared, so 95 becomes 9025. The detail scale multiplies the
    // distance before the squaring: a scale of 2 gives 190 and so 36100, four times the stored
    // value, and it reaches a record that is already loaded.
    EXPECT_FLOAT_EQ(d->switch_distances[0], 95.0f * 95.0f);
    EXPECT_FLOAT_EQ(d->switch_distances[1], 85.0f * 85.0f);
    korv3::mech_data_set_detail_scale(2.0f);
    EXPECT_FLOAT_EQ(d->switch_distances[0], 190.0f * 190.0f);
    // The scale is set for no particular record and TearDown makes no call to set it, so it is put
    // back here to keep it from reaching later tests.
    korv3::mech_data_set_detail_scale(1.0f);
    ASSERT_NE(d->soils, nullptr);
    EXPECT_FLOAT_EQ(d->soils->factors[2], 0.9f);
    EXPECT_FLOAT_EQ(d->soils->factors[3], 1.0f);
    korv3::mech_data_release(d);
    korv3::mech_data_release(d);
    EXPECT_TRUE(korv3::mech_data_list().empty()) << "the last holder frees it";
}

// Each case writes its own motion archive, loads chassis 0 from it and compares both the result
// and the text on stderr. Absent and damaged motions are judged differently: a missing trot is
// accepted, while a trot cut short makes the chassis unusable.
TEST_F(DataTest, AMissingOrBrokenRequiredMotionMakesTheChassisUnusable) {
    struct Case {
        std::vector<std::string> left_out;
        bool broken;  // the step entry is there but cut short
        bool usable;
        // An empty line means that no "cannot be used" text may appear at all.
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
        // There is one record per chassis, so without this the find below would hand back the
        // previous case's record and never look at the new archive.
        korv3::mech_data_free_all();
        write_motions(c.left_out);
        if (c.broken) {
            korv3::motions_close();
            std::vector<std::pair<std::string, std::string>> entries;
            // This archive replaces the one write_motions has just made and holds none of the fall
            // motions. The line looked for is still the one about the trot.
            for (const char* name : {"stand", "step", "walk", "run", "limp"})
                entries.emplace_back(key + "_" + name, mechtest::motion(1.0f));
            std::string cut = mechtest::motion(1.0f);
            // Half of the bytes are dropped but the entry keeps its name, so it is found in the
            // archive and fails only when its content is read.
            cut.resize(cut.size() / 2);
            entries.emplace_back(key + "_trot", cut);
            ASSERT_TRUE(kv3test::write_archive((dir / "qbd" / "motion.qbd").string(), entries));
        }
        // Calls pile up in the hooks across cases, so they are cleared for the check on the
        // message to see this load alone.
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
        // For a usable chassis this second find takes a second reference, which is why two
        // releases follow. An unusable one gives null again and there is nothing to release.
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

// Loads a step whose right foot runs two frames ahead of the walk's and checks that the load has
// turned it to match. The same motion taken straight from the archive serves as the
// counterexample.
TEST_F(DataTest, TheStepIsPutInPhaseWithTheWalk) {
    // The shift is baked into the motion bytes, so it has to be set before the archive is written
    // again. The archive from SetUp was made before this line.
    step_shift = 2;
    write_motions({});
    korv3::MechData* d = korv3::mech_data_find(0, true);
    ASSERT_NE(d, nullptr);
    // Seeks a motion to its own first phase and gives the key it lands on, so that two motions can
    // be compared by key number.
    auto key_at_phase = [](korv3::MechAnim& m) {
        m.set_speed(1.0f);
        m.seek(m.phases[0], true);
        return m.first_key;
    };
    // Keys apart on the 60-frame loop, either way round.
    auto apart = [](std::int32_t a, std::int32_t b) {
        // Distance round the loop: keys 58 and 1 differ by 57, and the smaller of 57 and 3 is 3.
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
    // A motion created directly has not been through the chassis load, so its phases have to be
    // found before key_at_phase reads phases[0].
    korv3::find_walk_phases(*unturned);
    EXPECT_GT(apart(key_at_phase(*unturned), walk_key), 6);
    korv3::mech_data_release(d);
}

TEST_F(DataTest, BandChecksReportAndTheLoadGoesOn) {
    // The text is parsed when the load asks for the entry, so changing it before the find is
    // enough. Only the trot gets a trans pair, with its first number above its second.
    dfn() = "version 2\nanimations (motion (trot (trans (0.5 0.4))))\nconfigurations (first ())\n";
    korv3::MechData* d = korv3::mech_data_find(0, true);
    ASSERT_NE(d, nullptr);
    const std::vector<std::string> want = {
        "512 795 AnimTransition ( " + key + " ): [trot]  min = 0.500 > max = 0.400",
        "512 800 AnimTransition ( " + key + " ): [walk max = 0.450] < [trot max = 0.500]",
        "512 800 AnimTransition ( " + key + " ): [trot max = 0.400] < [run max = 0.750]"};
    // Comparing whole vectors pins the order of the three messages as well as their text, and lets
    // no further error pass unnoticed.
    EXPECT_EQ(data_hooks.errors, want);
    EXPECT_FLOAT_EQ(d->bands[5][0], 0.5f) << "the bands stay as they are";
    korv3::mech_data_release(d);
}

// Both collapse slots take the backward fall when only collapser is left out, even though
// collapsel is still in the archive.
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
    // The size is tested before values[2] is read, because calls with fewer arguments are recorded
    // in the same list.
    for (const mechtest::Call& c : data_hooks.calls)
        if (c.label == "0x004ac150" && c.values.size() >= 3 && c.values[2] == 3885) told = true;
    EXPECT_FALSE(told) << "the definition's error is the one word said";
    data_hooks.calls.clear();
    // Unlike the find, which gives null for a chassis that cannot be used, this returns the record
    // itself with usable at 0. The fixture's library holds a single tree, the one for chassis 0.
    korv3::MechData* none = korv3::mech_data_new(1);
    ASSERT_EQ(none->usable, 0);
    ASSERT_FALSE(data_hooks.calls.empty());
    EXPECT_EQ(data_hooks.calls[0].label, "0x004ac150");
    EXPECT_EQ(data_hooks.calls[0].values[2], 3884u) << "chassis 1 has no model in the library";
}

// In multiplayer, chassis 0 with the key k0 asks for k0_mdisable and k0_lthigh_mdestroy, while
// chassis 7 still asks for k7_disable and k7_lthigh_destroy.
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
        // A bare local record is enough here: only its chassis number and key are filled in, and
        // no library or definition is loaded.
        korv3::MechData d;
        d.chassis = c.chassis;
        d.key = "k" + std::to_string(c.chassis);
        data_hooks.multiplayer = c.multiplayer;
        data_hooks.effects.clear();
        korv3::mech_damage_names_load(d);
        char disable[64], thigh[64];
        std::snprintf(disable, sizeof disable, c.disable, d.key.c_str());
        std::snprintf(thigh, sizeof thigh, c.thigh, d.key.c_str());
        // Guards the reads of the first and last elements below. Only those two places are fixed;
        // the thigh's name may stand anywhere in the list.
        ASSERT_GE(data_hooks.effects.size(), 5u);
        EXPECT_EQ(data_hooks.effects[0], disable);
        EXPECT_NE(std::find(data_hooks.effects.begin(), data_hooks.effects.end(), std::string(thigh)),
                  data_hooks.effects.end());
        EXPECT_EQ(data_hooks.effects.back(), "cpit_effects_explosion");
    }
    EXPECT_STREQ(korv3::soil_name(11), "unknown");
    EXPECT_STREQ(korv3::soil_name(10), "noslip");
}

// A canned effect plays at its offset plus the given one; a given offset also moves the given node.
// Without a node the canned node is copied (it stays where it is); nothing plays without one to copy.
TEST_F(DataTest, ACannedEffectPlaysAtItsOffsetPlusTheGivenOne) {
    // Only the addresses of these two matter. One is the effect that must reach the hook, the
    // other is what the hook returns and canned_effect_play must pass back.
    int effect = 0;
    int playing = 0;
    data_hooks.played = &playing;
    korv3::MechData d;
    qcls::Node* canned = qcls::object3d_create();
    qcls::Node* given = qcls::object3d_create();
    ASSERT_NE(canned, nullptr);
    ASSERT_NE(given, nullptr);
    // Only this slot gets a node. The eject slot stays without one, which is what makes the case
    // with nothing to copy refuse to play.
    d.canned[korv3::kCannedJumpJets] = {&effect, {1.0f, 2.0f, 3.0f}, canned};
    const float offset[3] = {10.0f, 20.0f, 30.0f};
    const float turn[3] = {0.0f, 1.5f, 0.0f};
    using V = std::vector<float>;
    struct Case {
        const char* name;
        std::int32_t index;
        qcls::Node* node;
        const float* offset;
        const float* rotation;
        bool plays;
        V at;
        V rotation_given;
        V given_at;  // where the given node stands after
    };
    const Case cases[] = {
        {"index below", -1, given, offset, nullptr, false, {}, {}, {0, 0, 0}},
        {"index past", 3, given, offset, nullptr, false, {}, {}, {0, 0, 0}},
        {"no canned node to copy", korv3::kCannedEject, nullptr, offset, nullptr, false, {}, {}, {0, 0, 0}},
        {"a copy, offset",
         korv3::kCannedJumpJets,
         nullptr,
         offset,
         nullptr,
         true,
         {11, 22, 33},
         {0, 0, 0},
         {0, 0, 0}},
        {"a copy, turned",
         korv3::kCannedJumpJets,
         nullptr,
         nullptr,
         turn,
         true,
         {1, 2, 3},
         {0, 1.5f, 0},
         {0, 0, 0}},
        {"the node given, no offset",
         korv3::kCannedJumpJets,
         given,
         nullptr,
         nullptr,
         true,
         {1, 2, 3},
         {0, 0, 0},
         {0, 0, 0}},
        {"the node given, offset",
         korv3::kCannedJumpJets,
         given,
         offset,
         nullptr,
         true,
         {11, 22, 33},
         {0, 0, 0},
         {11, 22, 33}},
    };
    for (const Case& c : cases) {
        data_hooks.plays.clear();
        EXPECT_EQ(korv3::canned_effect_play(d, c.index, c.node, c.offset, c.rotation),
                  c.plays ? &playing : nullptr)
            << c.name;
        // This has to stop the test on a mismatch, since plays[0] is read next.
        ASSERT_EQ(data_hooks.plays.size(), c.plays ? 1u : 0u) << c.name;
        if (c.plays) {
            EXPECT_EQ(data_hooks.plays[0].effect, &effect) << c.name;
            EXPECT_EQ(data_hooks.plays[0].position, c.at) << c.name;
            EXPECT_EQ(data_hooks.plays[0].rotation, c.rotation_given) << c.name;
        }
        for (qcls::Node* node : {given, canned}) {
            // The odd starting value makes a position that was never written show up as a failure,
            // as the expected one is often zero.
            float at[3] = {-1.0f, -1.0f, -1.0f};
            qcls::node_world_position(node, at);
            // The parentheses round V{0, 0, 0} are needed because the preprocessor would otherwise
            // split the macro's arguments at the commas inside the braces.
            EXPECT_EQ(V(at, at + 3), node == given ? c.given_at : (V{0, 0, 0})) << c.name;
        }
        // A given offset moves this node, so it goes back to the origin for the next case to start
        // from zero.
        qcls::object3d_set_translate(given, 0.0f, 0.0f, 0.0f);
    }
    korv3::mech_data_free_effect_nodes();
    qcls::node_delete_tree(canned);
    qcls::node_delete_tree(given);
}

// One of the two volumes at 2048 is enough to sound, and only a change between silent and sounding
// makes a call: (2047, 2047) stops, (2048, 0) plays, (4000, 4000) adds nothing and (0, 0) stops
// again.
TEST(MusicVolume, SilentBelow2048EitherWay) {
    // Static, so that the two lambdas can reach it without a capture. It is cleared because it
    // would keep its content if the test were repeated.
    static std::vector<std::string> seen;
    seen.clear();
    korv3::music_calls().stop = [] { seen.emplace_back("stop"); };
    korv3::music_calls().play_last = [] { seen.emplace_back("play"); };
    korv3::music_volume_set(2047, 2047);
    korv3::music_volume_set(2048, 0);
    korv3::music_volume_set(4000, 4000);
    korv3::music_volume_set(0, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"stop", "play", "stop"}));
    // Leaves the music sounding again, the state the first expected stop depends on. It comes
    // before the callbacks are reset, so the play call still lands in the test's own lambda.
    korv3::music_volume_set(4000, 4000);
    korv3::music_calls() = korv3::MusicCalls{};
}

// With rating 20 and mass argument 50 the ratio is 0.4. The lab speed is then 4.32, or 6.48 with
// the flag set, and the top speed is that 6.48 times 0.2778, about 1.8.
TEST(Speeds, TopAndLabSpeedFromTheEngineRating) {
    // Engine index 2: rating 10 + 5 x 2 = 20.
    EXPECT_FLOAT_EQ(korv3::top_speed(2, 50.0f), 20.0f / 50.0f * 1.5f * 10.8f * 0.2778f);
    EXPECT_FLOAT_EQ(korv3::lab_speed(2, 50.0f, false), 20.0f / 50.0f * 10.8f);
    EXPECT_FLOAT_EQ(korv3::lab_speed(2, 50.0f, true), 20.0f / 50.0f * 1.5f * 10.8f);
}

}  // namespace
