// Hits on a mech: the critical and limp tables under scripted draws, the
// torso's hit location, the damage factor, the death actions, what a hit
// tells the player's HUD and which sounds it plays, and the wreck list with
// its fades, tally and deletion.

#include "korv3/mech/mech_hits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_build.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_heat.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/tests/mech_fixture.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechanim/mech_anim.h"
#include "korv3/mechanim/motion_archive.h"
#include "korv3/mechanim/tests/motion_writer.h"

namespace {

// Only the addresses are used: build(i) gives mech i its own entry as controls, so two mechs in
// one test do not share any.
int g_controls[4];

// The scripted generator: each draw takes the next value (0 when empty).
std::deque<int>& script() {
    static std::deque<int> s;
    return s;
}
int scripted() {
    // An empty script answers 0, the lowest draw. For the critical table that is kind 0, and for a
    // limp it is below any positive chance, so a test that wants no effect must rule it out by
    // armour or chance, not by leaving the script empty.
    if (script().empty()) return 0;
    const int v = script().front();
    script().pop_front();
    return v;
}

TEST(CriticalKind, TheThresholdsHoldInDouble) {
    // The kinds are not in numeric order along the draw: 0 below 0.008, then 2 up to 0.013, 3 up
    // to 0.016, 1 up to 0.019 and 4 up to 0.02. Each mark belongs to the band that starts there.
    // Everything from 0.02 on is -1, no critical, so only about one draw in fifty gives one.
    const struct {
        float draw;
        std::int32_t kind;
    } cases[] = {
        {0.0f, 0},      {0.0079f, 0}, {0.008f, 2},  {0.0129f, 2}, {0.013f, 3}, {0.0159f, 3},
        {0.016f, 1},    {0.0189f, 1}, {0.019f, 4},  {0.0199f, 4}, {0.02f, -1}, {0.5f, -1},
        {1.0f, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(korv3::critical_kind(c.draw), c.kind) << c.draw;
}

TEST(LimpChance, IsNegativeForThePlayerAtHalfStructure) {
    // The values fit (structure - 1) x (structure - threshold). For 0.5 and 0.35 that is -0.5 x
    // 0.15 = -0.075, and no draw lies below a negative chance. With threshold 1.0 it is -0.5 x
    // -0.5 = 0.25. So a threshold below 1 rules out limping until the structure has sunk past it.
    EXPECT_LT(korv3::limp_chance(0.5f, 0.35f), 0.0f);
    EXPECT_FLOAT_EQ(korv3::limp_chance(0.5f, 1.0f), 0.25f);
    EXPECT_FLOAT_EQ(korv3::limp_chance(1.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(korv3::limp_chance(0.0f, 0.35f), 0.35f);
}

TEST(DamageRules, TheOptionByteChoosesTheSet) {
    korv3::damage_rules() = korv3::DamageRules{};
    // The default threshold 0.3 belongs to neither option set (0.4 and 0.35), so the checks after
    // each call cannot pass on values left from the start.
    EXPECT_FLOAT_EQ(korv3::damage_rules().limp_threshold, 0.3f);
    korv3::set_damage_rules(0);
    EXPECT_FLOAT_EQ(korv3::damage_rules().damage_scale, 0.0062f);
    EXPECT_FLOAT_EQ(korv3::damage_rules().leg_factor, 1.0f);
    EXPECT_FLOAT_EQ(korv3::damage_rules().limp_threshold, 0.4f);
    korv3::set_damage_rules(7);
    EXPECT_FLOAT_EQ(korv3::damage_rules().damage_scale, 0.0052f);
    EXPECT_FLOAT_EQ(korv3::damage_rules().leg_factor, 0.5f);
    EXPECT_FLOAT_EQ(korv3::damage_rules().limp_threshold, 0.35f);
    korv3::damage_rules() = korv3::DamageRules{};
}

TEST(HitSection, TheEightEdgesInTheirOrder) {
    // Sections 0, 1 and 2 are centre, left and right at the front, 3, 4 and 5 the same at the
    // rear; the front faces -z. A null matrix leaves the torso at the origin. Flank shots answer
    // with the front numbers even at z = 0.5, behind the middle. A dead side passes its hits to
    // the centre of the same face (1 to 0, 4 to 3), and a line that meets no edge answers 0.
    const struct {
        float a[3];
        float b[3];
        bool left_alive;
        bool right_alive;
        std::int32_t section;
    } cases[] = {
        {{0, 0, -5}, {0, 0, 0}, true, true, 0},          // centre front
        {{0, 0, 5}, {0, 0, 0}, true, true, 3},           // centre rear
        {{-0.6f, 0, -5}, {-0.6f, 0, 0}, true, true, 1},  // left front
        {{-0.6f, 0, 5}, {-0.6f, 0, 0}, true, true, 4},   // left rear
        {{0.6f, 0, -5}, {0.6f, 0, 0}, true, true, 2},    // right front
        {{0.6f, 0, 5}, {0.6f, 0, 0}, true, true, 5},     // right rear
        {{-5, 0, 0.5f}, {0, 0, 0.5f}, true, true, 1},    // left flank
        {{5, 0, 0.5f}, {0, 0, 0.5f}, true, true, 2},     // right flank
        {{-0.6f, 0, -5}, {-0.6f, 0, 0}, false, true, 0}, // dead left side, front
        {{-0.6f, 0, 5}, {-0.6f, 0, 0}, false, true, 3},  // dead left side, rear
        {{5, 0, 0.5f}, {0, 0, 0.5f}, true, false, 0},    // dead right side, flank
        {{-5, 0, 3}, {5, 0, 3}, true, true, 0},          // passes behind: no edge
        {{0, 0, -5}, {0, 0, -4}, true, true, 0},         // short shot, extended
    };
    for (const auto& c : cases)
        EXPECT_EQ(korv3::hit_section(1.0f, 1.0f, nullptr, c.a, c.b, c.left_alive, c.right_alive), c.section)
            << c.a[0] << "," << c.a[2] << " -> " << c.b[0] << "," << c.b[2];
}

TEST(HitSection, TheFootprintFollowsTheTorsosMatrix) {
    // Turned half a turn about y and moved to x = 10: the shot from -z now
    // meets the rear.
    const float m[12] = {-1, 0, 0, 0, 1, 0, 0, 0, -1, 10, 0, 0};
    // In the torso's own space this shot starts at x = 0, z = +5: moving back by 10 centres it and
    // the half turn flips z. That is the centre rear row of the table above, section 3.
    const float a[3] = {10, 0, -5};
    const float b[3] = {10, 0, 0};
    EXPECT_EQ(korv3::hit_section(1.0f, 1.0f, m, a, b, true, true), 3);
}

// ---- With a built mech.

class HitTest : public mechtest::World {
protected:
    // The world comes first, then the hit globals: draws come from the script instead of chance,
    // and rules, wreck callbacks and wreck list start from their defaults. The part callbacks,
    // debris calls and HUD callbacks are not reset here, so a test that sets them has to restore
    // them itself.
    void SetUp() override {
        mechtest::World::SetUp();
        korv3::set_hit_draw(&scripted);
        script().clear();
        korv3::damage_rules() = korv3::DamageRules{};
        korv3::wreck_callbacks() = korv3::WreckCallbacks{};
        korv3::wreck_list_clear();
    }
    void TearDown() override {
        // The list is emptied before anything else is taken down, so it keeps no vehicle of this
        // test for the next one.
        korv3::wreck_list_clear();
        korv3::wreck_callbacks() = korv3::WreckCallbacks{};
        korv3::set_hit_draw(nullptr);
        korv3::damage_rules() = korv3::DamageRules{};
        mechtest::World::TearDown();
    }
    // The caller owns the mech and gives it back with VehicleRecord::free. The check is an EXPECT
    // because gtest's ASSERT macros return without a value and cannot be used in a function that
    // returns one.
    korv3::VehicleRecord* build(int i = 0) {
        korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[i], 0, "m");
        EXPECT_NE(v, nullptr);
        return v;
    }
};

TEST_F(HitTest, ArmourAbove015NeverGivesACriticalAndLowArmourDoes) {
    korv3::VehicleRecord* v = build();
    // With the fixes off a heat sink critical counts as having no effect, so the switch must be on
    // for the second half of this test.
    korv3::switches().fixes = 1;
    korv3::PartShot shot;
    korv3::Head* head = v->head;
    head->set_structure(1.0f, 0);
    head->set_armour(0.5f, 0);
    const std::int32_t sinks = v->heat_sinks;
    // The lowest draw would give a critical if the table were consulted at all, so an unchanged
    // sink count proves that the armour alone kept the hit away from it.
    script() = {0};
    head->on_hit(&shot, nullptr, 10.0f, nullptr);
    EXPECT_EQ(v->heat_sinks, sinks) << "no critical above 0.15 armour";
    EXPECT_LT(head->armour(0), 0.5f) << "the damage was applied";
    head->set_armour(0.1f, 0);
    const float structure = head->structure(0);
    script() = {0};  // r = 0: a heat-sink critical
    head->on_hit(&shot, nullptr, 10.0f, nullptr);
    EXPECT_EQ(v->heat_sinks, sinks - 1);
    EXPECT_FLOAT_EQ(head->structure(0), structure) << "a critical takes no damage";
    head->set_armour(0.1f, 0);
    // Armour and draw are the same as in the hit that did give a critical, so only the shot's flag
    // can explain that the sink count now stays.
    shot.flags = 2;  // shots that never give criticals
    script() = {0};
    head->on_hit(&shot, nullptr, 10.0f, nullptr);
    EXPECT_EQ(v->heat_sinks, sinks - 1);
    korv3::VehicleRecord::free(v);
}

TEST_F(HitTest, TheHeatSinkCriticalNeverTakesEffectWithTheFixesOff) {
    korv3::VehicleRecord* v = build();
    korv3::switches().fixes = 0;
    const std::int32_t sinks = v->heat_sinks;
    // The return value says whether the critical took effect, which is separate from the count:
    // with the fixes off the answer is false although a sink has already been taken off.
    EXPECT_FALSE(v->head->critical_hit(0, 0));
    EXPECT_EQ(v->heat_sinks, sinks - 1) << "the count still goes down";
    korv3::switches().fixes = 1;
    EXPECT_TRUE(v->head->critical_hit(0, 0));
    EXPECT_FALSE(v->head->critical_hit(5, 0)) << "no kind above 4";
    korv3::VehicleRecord::free(v);
}

TEST_F(HitTest, ThePlayersLegLimpsOnlyBelowTheThreshold) {
    korv3::VehicleRecord* v = build();
    // The vehicle reference makes this mech the player's, so the limp threshold of the damage
    // rules applies, 0.3 by default.
    korv3::mech_player_refs().vehicle = v;
    korv3::PartShot shot;
    korv3::Leg* leg = v->legs[0];
    // Armour above 0.15 keeps the hit off the critical table; the structure
    // stays above the armour.
    const struct {
        float structure;
        std::int32_t limp;
    } cases[] = {{0.5f, -1}, {0.29f, 0}};
    // At structure 0.5 the chance is -0.5 x 0.2 = -0.1 and even draw 0 fails; at 0.29 it is -0.71
    // x -0.01 = 0.0071 and draw 0 limps. The limp field holds the leg's index, -1 for none, and is
    // reset for each row. Structure is written straight to the field, and the hit has damage 0, so
    // the values stay as set.
    for (const auto& c : cases) {
        v->limp = -1;
        leg->structure_value = c.structure;
        leg->set_armour(0.2f, 0);
        script() = {0, 0};  // r = 0 is below any positive chance
        leg->on_hit(&shot, nullptr, 0.0f, nullptr);
        EXPECT_EQ(v->limp, c.limp) << c.structure;
    }
    korv3::VehicleRecord::free(v);
}

TEST_F(HitTest, AnotherMechsLegLimpsByChance) {
    korv3::VehicleRecord* v = build();
    korv3::PartShot shot;
    korv3::Leg* leg = v->legs[1];
    // P = (0.5 - 1)(0.5 - 1) = 0.25.
    const struct {
        int draw;
        std::int32_t limp;
    } cases[] = {{32767 / 4 + 10, -1}, {32767 / 4 - 10, 1}};
    for (const auto& c : cases) {
        v->limp = -1;
        leg->structure_value = 0.5f;
        leg->set_armour(0.2f, 0);
        script() = {c.draw, 0};
        leg->on_hit(&shot, nullptr, 0.0f, nullptr);
        EXPECT_EQ(v->limp, c.limp) << c.draw;
    }
    korv3::VehicleRecord::free(v);
}

TEST_F(HitTest, TwoDeathsAtWalkingSpeedAlternateTheActions) {
    korv3::VehicleRecord* a = build(0);
    korv3::VehicleRecord* b = build(1);
    // The toggle is global and flips with each standing death, so it is set first; otherwise an
    // earlier death could swap 7 and 8 here.
    korv3::mech_player_refs().death_toggle = 0;
    a->torso->destroy(0, 1);
    b->torso->destroy(0, 1);
    EXPECT_EQ(a->death_action, 7);
    EXPECT_EQ(b->death_action, 8);
    EXPECT_EQ(a->motion_state, 10u);
    EXPECT_STREQ(a->root->name, "deadmech");
    EXPECT_FLOAT_EQ(a->damage_factor(), 0.0f);
    // The choice needs no built mech, only the speed along z. Running at 14 picks action 2; a
    // variant other than 0 gives action 0, no fall at all.
    korv3::VehicleRecord fast;
    fast.local_velocity[2] = 14.0f;
    EXPECT_EQ(korv3::death_choice(fast, 0).action, 2);
    fast.local_velocity[2] = -14.0f;
    EXPECT_EQ(korv3::death_choice(fast, 0).wreck_class, 2);
    EXPECT_EQ(korv3::death_choice(fast, 1).action, 0);
    korv3::VehicleRecord::free(a);
    korv3::VehicleRecord::free(b);
}

TEST_F(HitTest, KnockbackScalesByItsOwnRatio) {
    korv3::VehicleRecord v;
    v.scale_knockback(0.5f);
    // 0.5 x 0.47 = 0.235 is the first value. The others derive from a = 0.8 x 0.235 = 0.188: 80a =
    // 15.04, 5a = 0.94 and their difference 14.1, so all five scale together with the ratio.
    EXPECT_FLOAT_EQ(v.knockback[0], 0.235f);
    const float a = 0.8f * 0.235f;
    EXPECT_FLOAT_EQ(v.knockback[1], a);
    EXPECT_FLOAT_EQ(v.knockback[2], 80.0f * a);
    EXPECT_FLOAT_EQ(v.knockback[3], 5.0f * a);
    EXPECT_FLOAT_EQ(v.knockback[4], 80.0f * a - 5.0f * a);
}

// ---- The wreck list.

struct WreckLog {
    std::vector<float> opacity;
    std::vector<std::pair<std::int32_t, std::uint32_t>> notices;
    int deleted = 0;
    int hidden = 0;
};
WreckLog& log() {
    static WreckLog l;
    return l;
}

// The callbacks are plain function pointers, so their lambdas capture nothing and write to the
// function's static log, which is emptied first. Only switching off is counted as hidden.
void instant_action_calls() {
    log() = WreckLog{};
    korv3::WreckCallbacks& w = korv3::wreck_callbacks();
    w.is_instant_action = [] { return true; };
    w.set_opacity = [](void*, float value) { log().opacity.push_back(value); };
    w.set_active = [](void*, std::int32_t on) { log().hidden += on == 0 ? 1 : 0; };
    w.kill_notice = [](std::int32_t n, std::uint32_t id) { log().notices.emplace_back(n, id); };
    // Here the deletion really frees the vehicle, so after the final update the test must neither
    // touch nor free it again.
    w.vehicle_deleted = [](korv3::VehicleRecord* v) {
        ++log().deleted;
        korv3::VehicleRecord::free(v);
    };
}

TEST_F(HitTest, AnInstantActionWreckFadesFrom170sAndIsTalliedOnceAndDeleted) {
    instant_action_calls();
    korv3::VehicleRecord* v = build();
    korv3::VehicleRecord* player = build(1);
    korv3::mech_player_refs().vehicle = player;
    // The wreck's side matches the player's friends, which makes it a friendly loss; the tally for
    // it is notice 80 with the wreck's own id, 55.
    v->block.side = 2;
    player->block.friends = 2;
    v->kill_notice = 55;
    v->alive = 0;
    korv3::mech_player_refs().clock = 100.0f;
    korv3::wreck_list_add(v);
    korv3::mech_player_refs().clock = 101.0f;
    korv3::wreck_list_add(v);  // listed once, first death time kept
    ASSERT_EQ(korv3::wreck_list().size(), 1u);
    EXPECT_FLOAT_EQ(v->death_time, 100.0f);
    // Opacity is 1 until 170 s after death and then falls over ten seconds: at 175 s it is 1 -
    // 5/10 = 0.5, at 180 s it is 0. Deletion needs more than 180 s, so at exactly 180 the wreck is
    // invisible but still there.
    const struct {
        float elapsed;
        float opacity;
    } steps[] = {{100.0f, 1.0f}, {170.0f, 1.0f}, {175.0f, 0.5f}, {180.0f, 0.0f}};
    for (const auto& s : steps) {
        log().opacity.clear();
        korv3::mech_player_refs().clock = 100.0f + s.elapsed;
        korv3::wreck_list_update(1.0f / 30.0f);
        ASSERT_EQ(log().opacity.size(), 1u) << s.elapsed;
        EXPECT_NEAR(log().opacity[0], s.opacity, 1e-4f) << s.elapsed;
        EXPECT_EQ(log().deleted, 0);
    }
    // 180.5 s after the death at 100. Had the second add moved the death time to 101, only 179.5 s
    // would have passed and nothing would be deleted.
    korv3::mech_player_refs().clock = 280.5f;
    korv3::wreck_list_update(1.0f / 30.0f);
    EXPECT_EQ(log().hidden, 1);
    ASSERT_EQ(log().notices.size(), 1u);
    EXPECT_EQ(log().notices[0], std::make_pair(80, 55u));
    EXPECT_EQ(log().deleted, 1);
    EXPECT_TRUE(korv3::wreck_list().empty());
    // One more update on the empty list shows that the notice is not sent twice.
    korv3::wreck_list_update(1.0f / 30.0f);
    EXPECT_EQ(log().notices.size(), 1u);
    // The reference is dropped before the player's mech is freed, so it does not point at freed
    // memory.
    korv3::mech_player_refs().vehicle = nullptr;
    korv3::VehicleRecord::free(player);
}

TEST_F(HitTest, ADeletedListedVehicleLeavesTheList) {
    auto* a = new korv3::VehicleRecord;
    auto* b = new korv3::VehicleRecord;
    a->alive = b->alive = 0;
    korv3::wreck_list_add(a);
    korv3::wreck_list_add(b);
    // Deleting the record takes it out of the list without a call from here. The order of the rest
    // is kept, so b moves up to index 0.
    delete a;
    ASSERT_EQ(korv3::wreck_list().size(), 1u);
    EXPECT_EQ(korv3::wreck_list()[0], b);
    korv3::wreck_list_update(0.1f);  // under ASan a dangling link would fault here
    EXPECT_EQ(korv3::wreck_list().size(), 1u);
    delete b;
    EXPECT_TRUE(korv3::wreck_list().empty());
}

TEST_F(HitTest, ALiveVehicleLeavesAfterItsRunAndALongStepNeverTurnsTheSlide) {
    korv3::VehicleRecord dead;
    dead.alive = 0;
    dead.local_velocity[0] = -4.0f;
    dead.local_velocity[2] = 10.0f;
    korv3::wreck_list_add(&dead);
    // The slide is multiplied by 1 - 3 x step, held at 0 or above. A step of 1 s would give -2 and
    // send the wreck backwards; a step of 0.1 s gives 0.7, so 10 becomes 7.
    korv3::wreck_list_update(1.0f);  // 1 - 3 x 1 would flip the sign
    EXPECT_FLOAT_EQ(dead.local_velocity[2], 0.0f);
    EXPECT_FLOAT_EQ(dead.local_velocity[0], 0.0f);
    dead.local_velocity[2] = 10.0f;
    korv3::wreck_list_update(0.1f);
    EXPECT_FLOAT_EQ(dead.local_velocity[2], 7.0f);
    EXPECT_EQ(korv3::wreck_list().size(), 1u);
    // A vehicle that is alive again is dropped by the next update, which also gets this local
    // record off the list before it ends.
    dead.alive = 1;
    korv3::wreck_list_update(0.1f);
    EXPECT_TRUE(korv3::wreck_list().empty());
}

}  // namespace

namespace {

TEST_F(HitTest, LosingTheLeftTorsoTakesTheLeftArmAndTheCentreKillsTheMech) {
    korv3::VehicleRecord* v = build();
    // Section 1 is the left torso and index 0 the left arm. Losing a side costs its arm but not
    // the mech; only section 0, the centre, brings state 10.
    v->torso->set_structure(0.0f, 1);
    EXPECT_TRUE(v->arms[0]->destroyed);
    EXPECT_FALSE(v->arms[1]->destroyed);
    EXPECT_NE(v->motion_state, 10u);
    EXPECT_NE(v->state, 10u);
    v->torso->set_structure(0.0f, 0);
    EXPECT_TRUE(v->torso->destroyed);
    EXPECT_EQ(v->motion_state, 10u);
    EXPECT_EQ(v->state, 10u) << "the entity facts see the mech destroyed at once";
    // Own nodes are asked by number: 0 the root, 1 the target node, and a number past them gives
    // null.
    EXPECT_EQ(v->own_node(0), v->root);
    EXPECT_EQ(v->own_node(1), v->target_node);
    EXPECT_EQ(v->own_node(2), nullptr);
    EXPECT_EQ(v->damage_node(), v->torso->node);
    korv3::VehicleRecord::free(v);
}

// What this machine does to a copy of another machine's mech (a heavy hit,
// a head critical, a hit on a side torso) leaves its part at the least
// structure and the mech alive: only the owner's word, its part at no
// structure, destroys it here. The machine's own mech is destroyed at once.
TEST_F(HitTest, OnlyItsOwnersWordDestroysACopyOfAnotherMachinesMech) {
    struct Case {
        // Each row holds two functions because a new mech is built for each pass: hit does the
        // harm, part finds the piece to inspect on that mech.
        const char* name;
        void (*hit)(korv3::VehicleRecord*);
        korv3::MechPart* (*part)(korv3::VehicleRecord*);
        std::int32_t section;
        bool kills;  // else it takes the arm on that side
    };
    const Case cases[] = {
        {"a heavy hit on the torso",
         [](korv3::VehicleRecord* v) { v->torso->on_hit(nullptr, nullptr, 1e7f, nullptr); },
         [](korv3::VehicleRecord* v) -> korv3::MechPart* { return v->torso; }, 0, true},
        {"a heavy hit on a leg",
         [](korv3::VehicleRecord* v) { v->legs[1]->on_hit(nullptr, nullptr, 1e7f, nullptr); },
         [](korv3::VehicleRecord* v) -> korv3::MechPart* { return v->legs[1]; }, 0, true},
        {"a critical on the head", [](korv3::VehicleRecord* v) { (void)v->head->critical_hit(4, 0); },
         [](korv3::VehicleRecord* v) -> korv3::MechPart* { return v->head; }, 0, true},
        {"damage on the left torso", [](korv3::VehicleRecord* v) { v->torso->apply_damage(1e5f, 1); },
         [](korv3::VehicleRecord* v) -> korv3::MechPart* { return v->torso; }, 1, false},
    };
    int peer = 0;
    for (const Case& c : cases) {
        // Each hit runs twice on fresh mechs, first on this machine's own, where it must destroy,
        // then on a copy, where it must not.
        for (const bool copy : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (copy ? ", on a copy" : ", on this machine's mech"));
            korv3::VehicleRecord* v = build();
            ASSERT_NE(c.part(v), nullptr);
            // Set only after the build, so both passes start from the same mech.
            if (copy) v->network_peer = &peer;
            EXPECT_EQ(korv3::is_copy_of_remote(v), copy);
            c.hit(v);
            korv3::MechPart* part = c.part(v);
            // For a row that kills, the loss is the mech's death; the side torso row costs only
            // the arm on that side.
            const bool lost = c.kills ? v->motion_state == 10u : v->arms[0]->destroyed != 0;
            EXPECT_EQ(lost, !copy);
            if (copy) {
                // The copy's part stops at the least structure instead of 0. That keeps it hurt
                // but whole until the owner reports the loss.
                EXPECT_FLOAT_EQ(part->structure(c.section), korv3::kCopyLeastStructure);
                EXPECT_EQ(part->destroyed, 0);
                EXPECT_NE(v->motion_state, 10u);
                // The owner's part word: no structure left.
                part->set_structure(0.0f, c.section);
                EXPECT_EQ(c.kills ? v->motion_state == 10u : v->arms[0]->destroyed != 0, true);
            }
            // The peer is a local of this test, so the mech lets go of it before it is freed.
            v->network_peer = nullptr;
            korv3::VehicleRecord::free(v);
        }
    }
}

TEST_F(HitTest, ATorsoHitFromBehindDamagesTheRearFace) {
    korv3::VehicleRecord* v = build();
    korv3::Torso* torso = v->torso;
    // The footprint gives hit_section its edges, one unit each way, and all six faces get equal
    // armour, so any difference afterwards shows where the shot landed.
    torso->footprint[0] = 1.0f;
    torso->footprint[1] = 1.0f;
    for (int f = 0; f < 6; ++f) torso->set_armour(0.9f, f);
    korv3::PartShot shot;
    korv3::PartHitLine line;
    // The torso node's world place: the shot runs through it from +z (behind).
    float origin[3] = {0.0f, 0.0f, 0.0f};
    qcls::node_world_position(torso->node, origin);
    // Both ends start at the torso's place in the world, as the body stands above the ground and a
    // line near the world's origin would miss it. Moving one end to z + 5 makes the shot come from
    // behind, into section 3.
    for (int i = 0; i < 3; ++i) line.ends[0][i] = line.ends[1][i] = origin[i];
    line.ends[0][2] += 5.0f;
    torso->on_hit(&shot, &line, 1.0f, nullptr);
    ASSERT_EQ(v->motion_state, 1u) << "a light hit";
    EXPECT_LT(torso->armour(3), 0.9f);
    EXPECT_FLOAT_EQ(torso->armour(0), 0.9f);
    korv3::VehicleRecord::free(v);
}

}  // namespace

namespace {

TEST(BlowOffVelocity, LeftPartsGoLeftOthersRightBothSlightlyUp) {
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float still[3] = {0, 0, 0};
    const float moving[3] = {4, 0, -8};
    // The push is side x 20 along the body's x axis plus 2 upwards, and three quarters of the
    // mech's own velocity is added: 20 + 0.75 x 4 = 23 and 0.75 x -8 = -6.
    const struct {
        float side;
        const float* velocity;
        float out[3];
    } cases[] = {
        {-1.0f, still, {-20.0f, 2.0f, 0.0f}},
        {1.0f, still, {20.0f, 2.0f, 0.0f}},
        {1.0f, moving, {23.0f, 2.0f, -6.0f}},
    };
    for (const auto& c : cases) {
        float out[3];
        korv3::blow_off_velocity(c.side, identity, c.velocity, out);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out[i], c.out[i]) << c.side << " " << i;
    }
    // Turned half a turn: the left is now +x.
    const float turned[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    float out[3];
    // The x axis itself now points to -x, so side -1 gives -20 x -1 = +20: the push follows the
    // body's heading and not the world's axes.
    korv3::blow_off_velocity(-1.0f, turned, still, out);
    EXPECT_FLOAT_EQ(out[0], 20.0f);
}

// The two counters tell which way a stub was made: copied from a tree or as an empty node. With
// refuse set, both ways return null, as a failed creation would.
struct DebrisLog {
    int made_trees = 0;
    int new_nodes = 0;
    bool refuse = false;
    std::vector<std::string> reports;
};
DebrisLog& debris() {
    static DebrisLog d;
    return d;
}

void debris_calls() {
    debris() = DebrisLog{};
    // The whole table is replaced, so entries left by an earlier test cannot take part. Each test
    // puts the empty table back at its end, as the fixture does not.
    korv3::PartDebrisCalls& c = korv3::part_debris_calls();
    c = korv3::PartDebrisCalls{};
    c.make_tree = [](void*) -> void* {
        ++debris().made_trees;
        return debris().refuse ? nullptr : qcls::object3d_create();
    };
    c.new_node = []() -> void* {
        ++debris().new_nodes;
        return debris().refuse ? nullptr : qcls::object3d_create();
    };
    c.report = [](const char* text) { debris().reports.emplace_back(text); };
}

TEST_F(HitTest, AnArmDestroyedWithoutTheFlagStillLeavesAsDebrisWithAnEmptyStub) {
    debris_calls();
    korv3::VehicleRecord* v = build();
    korv3::Arm* arm = v->arms[0];
    qcls::Node* limb = arm->node;
    // The second argument is the blow-off flag. At 0 the limb still leaves, but its place is taken
    // by an empty node, not a copied stub tree, which is why only new_nodes counts up.
    arm->destroy(0, 0);
    EXPECT_EQ(debris().new_nodes, 1);
    EXPECT_EQ(debris().made_trees, 0);
    // The old limb is now in the detached list and the arm is bound to the stub. Code that kept
    // arm->node from before the destruction would therefore be moving the debris and not the arm.
    ASSERT_EQ(v->detached.size(), 1u);
    EXPECT_EQ(v->detached[0], limb);
    EXPECT_NE(arm->node, limb) << "the part is bound to its stub";
    EXPECT_TRUE(arm->destroyed);
    EXPECT_EQ(arm->hand, nullptr);
    korv3::VehicleRecord::free(v);
    korv3::part_debris_calls() = korv3::PartDebrisCalls{};
}

TEST_F(HitTest, AStubThatCannotBeMadeIsReportedAndTheLimbStays) {
    debris_calls();
    debris().refuse = true;
    korv3::VehicleRecord* v = build();
    korv3::Arm* arm = v->arms[1];
    qcls::Node* limb = arm->node;
    float velocity[3];
    std::int32_t flag = 1;
    // When no stub can be made the limb must not be cut off, or the arm would have no node left.
    // The null answer, the report and the unchanged node show that the attempt is given up before
    // anything is detached.
    EXPECT_EQ(arm->blow_off(velocity, &flag), nullptr);
    ASSERT_EQ(debris().reports.size(), 1u);
    EXPECT_EQ(debris().reports[0], "Failed to copy stub for " + key + " partId 3");
    EXPECT_EQ(arm->node, limb);
    EXPECT_TRUE(v->detached.empty());
    korv3::VehicleRecord::free(v);
    korv3::part_debris_calls() = korv3::PartDebrisCalls{};
}

TEST_F(HitTest, WithoutDebrisCallsNothingIsBlownOff) {
    korv3::part_debris_calls() = korv3::PartDebrisCalls{};
    korv3::VehicleRecord* v = build();
    qcls::Node* limb = v->arms[0]->node;
    // Even with the flag set the limb stays on: without the calls there is no way to make a stub
    // to put in its place.
    v->arms[0]->destroy(0, 1);
    EXPECT_EQ(v->arms[0]->node, limb);
    EXPECT_TRUE(v->detached.empty());
    korv3::VehicleRecord::free(v);
}

}  // namespace

namespace {

int g_respawns = 0;

TEST_F(HitTest, WithoutTheGameFlagThePlayersWreckNeverFadesAndAsksTheRespawnAgain) {
    log() = WreckLog{};
    g_respawns = 0;
    korv3::WreckCallbacks& w = korv3::wreck_callbacks();
    w.is_multiplayer = [] { return true; };
    w.multiplayer_fade = [] { return false; };
    // Refusing the respawn keeps the wreck on the list, so the next update has to ask again. Of
    // the three times, 5.0 s is too early, while 7.2 s and 9.0 s each ask once, which gives the
    // two calls.
    w.respawn = [](korv3::VehicleRecord*) {
        ++g_respawns;
        return false;
    };
    w.set_opacity = [](void*, float value) { log().opacity.push_back(value); };
    korv3::VehicleRecord player;
    player.alive = 0;
    korv3::mech_player_refs().vehicle = &player;
    korv3::mech_player_refs().clock = 0.0f;
    korv3::wreck_list_add(&player);
    for (float clock : {5.0f, 7.2f, 9.0f}) {
        korv3::mech_player_refs().clock = clock;
        korv3::wreck_list_update(1.0f / 30.0f);
    }
    EXPECT_EQ(g_respawns, 2);
    EXPECT_EQ(korv3::wreck_list().size(), 1u);
    // Only the resets' full opacity, never a fade.
    EXPECT_EQ(log().opacity, (std::vector<float>{1.0f, 1.0f}));
    // The player's record is a local, so it must leave the list and the reference before the test
    // ends.
    korv3::wreck_list_clear();
    korv3::mech_player_refs().vehicle = nullptr;
}

TEST_F(HitTest, ALimpBlendsFromTheWalk) {
    korv3::VehicleRecord* v = build();
    ASSERT_NE(v->motions[1], nullptr);
    // The argument is the leg that limps. A blend of motions 4 and 1 is put in play, compared here
    // by address. A second request for the other leg answers true but changes nothing, so the
    // first limp keeps its leg.
    EXPECT_TRUE(v->start_limp(1, false));
    EXPECT_EQ(v->limp, 1);
    ASSERT_NE(v->blend_in_play, nullptr);
    EXPECT_EQ(v->blend_in_play->first, v->motions[4].get());
    EXPECT_EQ(v->blend_in_play->second, v->motions[1].get());
    EXPECT_TRUE(v->start_limp(0, false)) << "already limping";
    EXPECT_EQ(v->limp, 1);
    korv3::VehicleRecord::free(v);
}

// ---- What a hit tells the player.

std::vector<std::string> g_feedback;
int g_hud;

class FeedbackTest : public HitTest {
protected:
    void SetUp() override {
        // The base fixture runs first, then each callback is replaced by one that writes a line.
        // Strength and peak are cut to whole numbers, so "hud 4 2 5" means side 4, strength 2.0
        // and peak 5.0.
        HitTest::SetUp();
        g_feedback.clear();
        korv3::mech_hud_callbacks().player_hud = [](korv3::VehicleRecord*, std::int32_t) -> void* {
            return &g_hud;
        };
        korv3::MechPartCallbacks& p = korv3::mech_part_callbacks();
        p.hit_feedback = [](void* hud, float strength, std::int32_t side, float peak) {
            g_feedback.push_back((hud == &g_hud ? "hud " : "other ") + std::to_string(side) + " " +
                                 std::to_string(int(strength)) + " " + std::to_string(int(peak)));
        };
        p.hud_refresh_weapons = [](void*) { g_feedback.push_back("weapon list"); };
        p.play_equipment_sound = [](std::int32_t e) -> void* {
            g_feedback.push_back("equipment " + std::to_string(e));
            return nullptr;
        };
        p.play_equipment_sound_raw = [](std::int32_t e) -> void* {
            g_feedback.push_back("sound " + std::to_string(e));
            return nullptr;
        };
        korv3::heat_calls().cockpit_sound = [](std::int32_t n) {
            g_feedback.push_back("cockpit " + std::to_string(n));
        };
    }
    void TearDown() override {
        // These tables are global and HitTest does not reset them, so they are emptied here,
        // before the base is taken down.
        korv3::mech_hud_callbacks() = korv3::MechHudCallbacks{};
        korv3::mech_part_callbacks() = korv3::MechPartCallbacks{};
        korv3::heat_calls() = korv3::HeatCalls{};
        korv3::switches().fixes = 0;
        HitTest::TearDown();
    }
};

TEST_F(FeedbackTest, TheTorsoTheHeadAndAnArmFeelAHitOfThePlayersMech) {
    korv3::VehicleRecord* v = build();
    korv3::PartShot shot;
    shot.feedback = 2.0f;
    shot.feedback_peak = 5.0f;
    const struct {
        korv3::MechPart* part;
        bool player;
        float feedback;
        std::vector<std::string> told;
    } cases[] = {
        {v->torso, true, 2.0f, {"hud 4 2 5"}},
        {v->head, true, 2.0f, {"hud 4 2 5"}},
        {v->arms[1], true, 2.0f, {"hud 3 2 5"}},
        {v->hip, true, 2.0f, {}},  // the hit body on the torso only
        {v->legs[0], true, 2.0f, {}},
        {v->torso, false, 2.0f, {}},
        {v->torso, true, 0.0f, {}},  // a weapon without feedback
    };
    for (const auto& c : cases) {
        g_feedback.clear();
        korv3::mech_player_refs().mech = c.player ? v : nullptr;
        shot.feedback = c.feedback;
        // Full armour keeps the hit off the critical table. Otherwise the empty script's draw of 0
        // would give a critical, and its sounds would join the expected line.
        c.part->set_armour(1.0f, 0);
        c.part->on_hit(&shot, nullptr, 0.0f, nullptr);
        EXPECT_EQ(g_feedback, c.told) << c.part->type << (c.player ? " player" : " other");
    }
    korv3::mech_player_refs().mech = nullptr;
    korv3::VehicleRecord::free(v);
}

TEST_F(FeedbackTest, TheDeathOfThePlayersMechClosesItsHudsZoomWindow) {
    korv3::mech_part_callbacks().zoom_close = [](void* hud) {
        g_feedback.push_back(hud == &g_hud ? "zoom closed" : "other zoom");
    };
    for (const bool player : {false, true}) {
        g_feedback.clear();
        // A new mech for each pass, since a mech that is already dead does not go through its
        // death again.
        korv3::VehicleRecord* v = build();
        korv3::mech_player_refs().mech = player ? v : nullptr;
        v->die();
        EXPECT_EQ(g_feedback, player ? std::vector<std::string>{"zoom closed"} : std::vector<std::string>{});
        korv3::mech_player_refs().mech = nullptr;
        korv3::VehicleRecord::free(v);
    }
}

// ---- The death's calls, in their order.

bool g_multiplayer;
std::int32_t g_camera;

class MechDeath : public FeedbackTest {
protected:
    void SetUp() override {
        FeedbackTest::SetUp();
        korv3::MechPartCallbacks& p = korv3::mech_part_callbacks();
        p.credit_kill = [](void* killer, void* victim) {
            g_feedback.push_back(std::string("credit ") + name_of(killer) + " for " + name_of(victim));
        };
        p.force_command = [](std::uint32_t routine, std::int32_t flag) -> std::uint32_t {
            // The routine is written in hexadecimal and followed by its flag, so the expected
            // lines can be compared as plain text.
            char text[32];
            std::snprintf(text, sizeof text, "force %X %d", routine, flag);
            g_feedback.emplace_back(text);
            return 0;
        };
        p.in_mode_3 = [] { return std::int32_t{g_multiplayer ? 1 : 0}; };
        p.net_send = [](korv3::VehicleRecord* v, std::int32_t type, void* other) -> std::int32_t {
            g_feedback.push_back(std::string("net ") + name_of(v) + " " + std::to_string(type) + " " +
                                 name_of(other));
            return 0;
        };
        p.groups_refresh = [](korv3::VehicleRecord* v) {
            g_feedback.push_back(std::string("weapons stop ") + name_of(v));
        };
        p.camera_mode_id = [] { return g_camera; };
        p.camera_set_mode = [](std::int32_t mode) { g_feedback.push_back("camera " + std::to_string(mode)); };
        p.vehicle_died = [](korv3::VehicleRecord* v) {
            g_feedback.push_back(std::string("died ") + name_of(v));
        };
        p.wake_stop = [](void* wake) {
            // The wake is opaque to the mech, so this test stores a text in it and reads it back
            // here. Any wake set while this callback is installed must therefore point to a
            // string.
            g_feedback.push_back(std::string("wake ") + static_cast<const char*>(wake));
        };
        p.zoom_close = [](void* hud) { g_feedback.push_back(hud == &g_hud ? "zoom closed" : "other zoom"); };
        p.mission_abort = [] { g_feedback.push_back("mission abort"); };
    }
    void TearDown() override {
        g_victim = g_killer = nullptr;
        korv3::mech_player_refs().vehicle = nullptr;
        korv3::mech_player_refs().mech = nullptr;
        korv3::mech_player_refs().feedback = 0;
        FeedbackTest::TearDown();
    }
    static const char* name_of(const void* v) {
        // Pointers are only compared, not followed. A vehicle other than the two known ones prints
        // "?" and so fails the comparison.
        if (v == nullptr) return "none";
        if (v == g_victim) return "victim";
        if (v == g_killer) return "killer";
        return "?";
    }
    static inline const void* g_victim = nullptr;
    static inline const void* g_killer = nullptr;
};

TEST_F(MechDeath, TheDeathTellsItsCallsInOrderForThePlayerAndForAnyOther) {
    char left_wake[] = "left";
    char right_wake[] = "right";
    const struct {
        const char* name;
        bool player;
        bool multiplayer;
        bool killer;
        std::int32_t camera;
        // The rows differ by one rule each. The credit needs a killer, while the net message goes
        // out without one and says "none". It is sent only for the player's mech in multiplayer.
        // The camera changes to 2 from mode 1 but not from mode 3. The forced commands, the zoom
        // and the abort belong to the player; weapons, died notice and wakes come for any mech.
        std::vector<std::string> told;
    } cases[] = {
        {"player, multiplayer",
         true,
         true,
         true,
         1,
         {"credit killer for victim", "force 433530 0", "force 433900 1", "force 4338D0 1",
          "net victim 19 killer", "weapons stop victim", "camera 2", "died victim", "wake left", "wake right",
          "zoom closed", "mission abort"}},
        {"player, single",
         true,
         false,
         true,
         1,
         {"credit killer for victim", "force 433530 0", "force 433900 1", "force 4338D0 1",
          "weapons stop victim", "camera 2", "died victim", "wake left", "wake right", "zoom closed",
          "mission abort"}},
        {"player, multiplayer, no killer, outside view",
         true,
         true,
         false,
         3,
         {"force 433530 0", "force 433900 1", "force 4338D0 1", "net victim 19 none", "weapons stop victim",
          "died victim", "wake left", "wake right", "zoom closed", "mission abort"}},
        {"other, multiplayer",
         false,
         true,
         true,
         1,
         {"credit killer for victim", "weapons stop victim", "died victim", "wake left", "wake right"}},
        {"other, single",
         false,
         false,
         false,
         1,
         {"weapons stop victim", "died victim", "wake left", "wake right"}},
    };
    for (const auto& c : cases) {
        g_feedback.clear();
        g_multiplayer = c.multiplayer;
        g_camera = c.camera;
        korv3::VehicleRecord* v = build(0);
        korv3::VehicleRecord* k = build(1);
        g_victim = v;
        g_killer = k;
        v->killer = c.killer ? k : nullptr;
        ASSERT_NE(v->foot(0), nullptr);
        ASSERT_NE(v->foot(1), nullptr);
        // Feet have a wake only if one was set, and the expected lines name the left one before
        // the right one.
        v->foot(0)->wake = left_wake;
        v->foot(1)->wake = right_wake;
        korv3::mech_player_refs().vehicle = c.player ? v : nullptr;
        korv3::mech_player_refs().mech = c.player ? v : nullptr;
        korv3::mech_player_refs().feedback = 1;
        v->die();
        EXPECT_EQ(g_feedback, c.told) << c.name;
        EXPECT_EQ(v->motion_state, 10) << c.name;
        // A second death changes nothing and tells nobody.
        g_feedback.clear();
        v->die();
        EXPECT_TRUE(g_feedback.empty()) << c.name;
        // The wakes point to arrays of this test and the references to mechs about to be freed, so
        // all are cleared before the two are given back.
        v->foot(0)->wake = v->foot(1)->wake = nullptr;
        korv3::mech_player_refs().vehicle = korv3::mech_player_refs().mech = nullptr;
        korv3::VehicleRecord::free(k);
        korv3::VehicleRecord::free(v);
    }
}

// A destroyed torso ends the player's mission through the abort entry, except in motion states 12
// and 13; another mech's torso, or no abort entry, ends nothing.
TEST_F(MechDeath, TorsoDestroyedAbortsThePlayersMissionOutsideStates12And13) {
    // States 11 and 14 sit on either side of the exempt pair, so a comparison that is off by one
    // would show. State 10 aborts as well, so being dead already is no exemption.
    const struct {
        const char* name;
        bool player;
        std::uint32_t state;
        bool entry;
        bool aborts;
    } cases[] = {
        {"player walking", true, 1, true, true},   {"player in state 12", true, 12, true, false},
        {"player in state 13", true, 13, true, false}, {"player dead", true, 10, true, true},
        {"player in state 11", true, 11, true, true},  {"player in state 14", true, 14, true, true},
        {"another mech", false, 1, true, false},   {"no abort entry", true, 1, false, false},
    };
    // The entry that SetUp installed is put aside so that one row can run without it, and it is
    // put back afterwards.
    const auto kept = korv3::mech_part_callbacks().mission_abort;
    for (const auto& c : cases) {
        g_feedback.clear();
        korv3::mech_part_callbacks().mission_abort = c.entry ? kept : nullptr;
        korv3::VehicleRecord v;
        v.motion_state = c.state;
        korv3::mech_player_refs().vehicle = c.player ? &v : nullptr;
        v.torso_destroyed();
        EXPECT_EQ(g_feedback, c.aborts ? std::vector<std::string>{"mission abort"} : std::vector<std::string>{})
            << c.name;
        EXPECT_EQ(v.motion_state, c.state) << c.name;
        korv3::mech_player_refs().vehicle = nullptr;
    }
    korv3::mech_part_callbacks().mission_abort = kept;
}

// A destroyed torso: the view's mark (hook bit 0) goes in every state; outside states 12 and 13 the
// chassis's eject effect plays at its canned offset from the hip's world position, and only an
// effect that played makes the hip dip by 0.75 (the vehicle table's hip entry, else the hip's own
// dip) and, for a mech that starts its own sounds (detail bit 0), puts pilot voice 10 into sound
// slot 10.
std::vector<std::string>& torso_log() {
    static std::vector<std::string> log;
    return log;
}
// Four distinct addresses, used as handles. Slot 10 starts with g_torso_kept, so its content
// afterwards tells the cases apart: unchanged means not touched, g_torso_voice means the pilot
// spoke, and null means the slot was written although no voice entry could give a sound.
int g_torso_playing = 0;
int g_torso_voice = 0;
int g_torso_kept = 0;
int g_eject = 0;

TEST_F(MechDeath, TorsoDestroyedEjectsAtTheHipDipsItAndCallsThePilot) {
    const auto kept_hip_hit = korv3::vehicle_callbacks().hip_hit;
    const auto kept_start = korv3::mech_callback_table().play_sound;
    korv3::mech_callback_table().play_sound = nullptr;  // the hip's own dip starts no landing sound
    qcls::Node* canned = qcls::object3d_create();
    qcls::Node* hip_node = qcls::object3d_create();
    ASSERT_NE(canned, nullptr);
    ASSERT_NE(hip_node, nullptr);
    korv3::MechData data;
    // The effect's offset is one unit up. With the hip at (5, 6, 7) in the world, the play is
    // expected at (5, 7, 7).
    data.canned[korv3::kCannedEject] = {&g_eject, {0.0f, 1.0f, 0.0f}, canned};
    qcls::object3d_set_translate(hip_node, 5.0f, 6.0f, 7.0f);
    using V = std::vector<float>;
    struct Case {
        const char* name;
        std::uint32_t state;
        bool data;
        bool plays;
        bool hip_entry;
        // Only bit 0 matters here: -1 has all bits set, 1 has only that one, and 28 (binary 11100)
        // has others but not it.
        std::int32_t detail;
        bool voice_entry;
        bool tried;  // the eject effect was asked for
        std::vector<std::string> log;
        float hip_offset;  // the hip's height offset after the step (crouch depth 2)
        void* slot_10;
    };
    const Case cases[] = {
        {"entry dips, pilot speaks",
         1,
         true,
         true,
         true,
         -1,
         true,
         true,
         {"hip 0.75", "voice 10"},
         0.0f,
         &g_torso_voice},
        {"own dip", 1, true, true, false, -1, true, true, {"voice 10"}, -1.5f, &g_torso_voice},
        {"no voice entry", 1, true, true, true, 1, false, true, {"hip 0.75"}, 0.0f, nullptr},
        {"no own sounds", 1, true, true, true, 28, true, true, {"hip 0.75"}, 0.0f, &g_torso_kept},
        {"nothing played", 1, true, false, true, -1, true, true, {}, 0.0f, &g_torso_kept},
        {"no chassis record", 1, false, true, true, -1, true, false, {}, 0.0f, &g_torso_kept},
        {"state 12", 12, true, true, true, -1, true, false, {}, 0.0f, &g_torso_kept},
        {"state 13", 13, true, true, true, -1, true, false, {}, 0.0f, &g_torso_kept},
        {"dead", 10, true, true, false, -1, true, true, {"voice 10"}, -1.5f, &g_torso_voice},
    };
    for (const Case& c : cases) {
        torso_log().clear();
        data_hooks.plays.clear();
        data_hooks.played = c.plays ? &g_torso_playing : nullptr;
        // The unary plus turns the lambda into a plain function pointer, which gives both arms of
        // the conditional a common type with nullptr. The text of the depth is cut to four
        // characters, "0.75".
        korv3::vehicle_callbacks().hip_hit =
            c.hip_entry ? +[](korv3::VehicleRecord*,
                              float d) { torso_log().push_back("hip " + std::to_string(d).substr(0, 4)); }
                        : nullptr;
        korv3::mech_hud_callbacks().pilot_voice =
            c.voice_entry ? +[](korv3::VehicleRecord*, std::int32_t row) -> void* {
            torso_log().push_back("voice " + std::to_string(row));
            return &g_torso_voice;
        }
        : nullptr;
        korv3::VehicleRecord v;
        korv3::Hip hip;
        hip.vehicle = &v;
        hip.node = hip_node;
        v.hip = &hip;
        // With no hip entry the hip dips by itself, 0.75 x the crouch depth 2 = 1.5 down, the -1.5
        // of the table. With the entry installed the hip's own offset stays 0, so the two ways do
        // not both run.
        v.crouch_depth = 2.0f;
        v.data = c.data ? &data : nullptr;
        v.motion_state = c.state;
        v.detail_bits = c.detail;
        v.hook_bits = 3;
        v.sounds[10] = &g_torso_kept;
        v.torso_destroyed();
        // 3 loses bit 0 and becomes 2 in every row, states 12 and 13 included, so this step comes
        // before the check of the state.
        EXPECT_EQ(v.hook_bits, 2u) << c.name;
        EXPECT_EQ(torso_log(), c.log) << c.name;
        EXPECT_EQ(hip.offset[1], c.hip_offset) << c.name;
        EXPECT_EQ(v.sounds[10], c.slot_10) << c.name;
        ASSERT_EQ(data_hooks.plays.size(), c.tried ? 1u : 0u) << c.name;
        if (c.tried) {
            EXPECT_EQ(data_hooks.plays[0].effect, &g_eject) << c.name;
            EXPECT_EQ(data_hooks.plays[0].position, (V{5.0f, 7.0f, 7.0f})) << c.name;
        }
        // Node and chassis data are shared by all rows and belong to the test, so hip and record
        // let go of them before they end.
        hip.node = nullptr;
        v.data = nullptr;
    }
    // Without a hip the effect plays at its canned offset and nothing dips.
    torso_log().clear();
    data_hooks.plays.clear();
    data_hooks.played = &g_torso_playing;
    korv3::vehicle_callbacks().hip_hit = nullptr;
    korv3::VehicleRecord lone;
    lone.data = &data;
    lone.detail_bits = 0;
    lone.torso_destroyed();
    EXPECT_TRUE(torso_log().empty());
    ASSERT_EQ(data_hooks.plays.size(), 1u);
    EXPECT_EQ(data_hooks.plays[0].position, (V{0.0f, 1.0f, 0.0f}));
    // The player's mission is aborted whether or not the effect played.
    for (const bool plays : {true, false}) {
        g_feedback.clear();
        data_hooks.played = plays ? &g_torso_playing : nullptr;
        korv3::mech_player_refs().vehicle = &lone;
        lone.torso_destroyed();
        korv3::mech_player_refs().vehicle = nullptr;
        EXPECT_EQ(g_feedback, std::vector<std::string>{"mission abort"}) << plays;
    }
    lone.data = nullptr;
    data_hooks.played = nullptr;
    korv3::mech_data_free_effect_nodes();
    // The test made these two nodes itself, so it deletes them once no record refers to them.
    qcls::node_delete_tree(canned);
    qcls::node_delete_tree(hip_node);
    korv3::vehicle_callbacks().hip_hit = kept_hip_hit;
    korv3::mech_callback_table().play_sound = kept_start;
}

// The hip's dip: lowered by the clamped impact of the crouch depth, kept within -depth..0; a mech
// that starts its own sounds (detail bit 0) takes the landing sound (mech sound 12, full volume)
// into slot 12, none without the sound start.
TEST(HipDip, LowersWithinTheDepthAndTakesTheLandingSound) {
    // Static, because the sound callback captures nothing and could not reach ordinary locals.
    // This test has no fixture either, so the table entry is saved here and restored by hand.
    static int landing = 0;
    static std::vector<std::string> starts;
    int kept = 0;
    const auto kept_start = korv3::mech_callback_table().play_sound;
    struct Case {
        const char* name;
        float before;
        float impact;
        std::int32_t detail;
        bool entry;
        float after;
        void* slot_12;
        std::vector<std::string> starts;
    };
    // The impact is held to 0..1 and multiplied by the depth 2: 0.5 lowers by 1, 3.0 counts as 1
    // and lowers by 2. From -1.5 an impact of 0.75 would reach -3 and is stopped at -2. A negative
    // impact lowers nothing, yet the landing sound still plays.
    const Case cases[] = {
        {"half", 0.0f, 0.5f, -1, true, -1.0f, &landing, {"12 1.00 -1.00"}},
        {"more than all", 0.0f, 3.0f, -1, true, -2.0f, &landing, {"12 1.00 -1.00"}},
        {"below nothing", -0.5f, -1.0f, 1, true, -0.5f, &landing, {"12 1.00 -1.00"}},
        {"kept at the depth", -1.5f, 0.75f, 1, true, -2.0f, &landing, {"12 1.00 -1.00"}},
        {"no own sounds", 0.0f, 0.5f, 28, true, -1.0f, &kept, {}},
        {"no sound start", 0.0f, 0.5f, -1, false, -1.0f, nullptr, {}},
    };
    for (const Case& c : cases) {
        starts.clear();
        korv3::mech_callback_table().play_sound =
            c.entry ? +[](korv3::VehicleRecord*, std::int32_t sound, float volume, float second) -> void* {
            char text[48];
            std::snprintf(text, sizeof text, "%d %.2f %.2f", sound, volume, second);
            starts.emplace_back(text);
            return &landing;
        }
        : nullptr;
        korv3::VehicleRecord v;
        v.crouch_depth = 2.0f;
        v.detail_bits = c.detail;
        v.sounds[12] = &kept;
        korv3::Hip hip;
        hip.vehicle = &v;
        hip.offset[1] = c.before;
        hip.dip(c.impact);
        EXPECT_FLOAT_EQ(hip.offset[1], c.after) << c.name;
        // Without own sounds the slot keeps what it held; with them but without a sound entry it
        // is overwritten with null.
        EXPECT_EQ(v.sounds[12], c.slot_12) << c.name;
        EXPECT_EQ(starts, c.starts) << c.name;
    }
    // A hip without a mech stays where it is.
    korv3::Hip lone;
    // There is no vehicle to take the crouch depth from, so the dip must return before it reads
    // one.
    lone.dip(0.5f);
    EXPECT_EQ(lone.offset[1], 0.0f);
    korv3::mech_callback_table().play_sound = kept_start;
}

// Without the died entry the controls' own last step runs; with it, they are left alone.
class FinishRecorder : public korv3::MechControls {
public:
    void finish(float) override { g_feedback.push_back("controls finish"); }
};

TEST_F(MechDeath, WithoutTheDiedEntryTheControlsTakeTheirLastStep) {
    for (const bool entry : {true, false}) {
        g_feedback.clear();
        // SetUp installed the entry, so only the second pass has to take it away. The next SetUp
        // installs it again.
        if (!entry) korv3::mech_part_callbacks().vehicle_died = nullptr;
        korv3::VehicleRecord* v = build();
        g_victim = v;
        FinishRecorder controls;
        v->controls = &controls;
        v->die();
        // Counts one line only, since the rest of the death's calls and their order are checked in
        // the test above.
        const auto told = [&](const char* what) {
            return std::count(g_feedback.begin(), g_feedback.end(), std::string(what));
        };
        EXPECT_EQ(told("died victim"), entry ? 1 : 0);
        EXPECT_EQ(told("controls finish"), entry ? 0 : 1);
        // The controls are a local of this pass, so the mech drops them before it is freed.
        v->controls = nullptr;
        korv3::VehicleRecord::free(v);
    }
}

TEST_F(FeedbackTest, CriticalsPlayTheirSoundsForThePlayersMechOnly) {
    korv3::VehicleRecord* v = build();
    const struct {
        korv3::MechPart* part;
        std::int32_t kind;
        int fixes;
        bool player;
        std::vector<std::string> told;
    } cases[] = {
        {v->head, 0, 1, true, {"equipment 9", "cockpit 3"}},
        {v->head, 0, 0, true, {}},  // the heat sink critical never takes effect
        {v->torso, 4, 1, true, {"sound 6", "cockpit 3"}},
        {v->legs[0], 4, 1, true, {"cockpit 3"}},  // the limp
        {v->torso, 4, 1, false, {}},
        {v->head, 0, 1, false, {}},
    };
    for (const auto& c : cases) {
        g_feedback.clear();
        korv3::switches().fixes = c.fixes;
        korv3::mech_player_refs().mech = c.player ? v : nullptr;
        // All rows share one mech, and the leg row must find it not limping, since a limp that is
        // already on would not start again.
        v->limp = -1;
        script() = {0};
        c.part->critical_hit(c.kind, 0);
        EXPECT_EQ(g_feedback, c.told)
            << c.part->type << " kind " << c.kind << (c.player ? " player" : " other");
    }
    korv3::mech_player_refs().mech = nullptr;
    korv3::VehicleRecord::free(v);
}

// ---- The destruction effects, through the effect service of the data hooks.

int g_effect_a;
int g_effect_stub;

TEST_F(HitTest, AnArmsDestructionPlaysItsVariantsEffectAndTheStubsWhenBlownOffWithTheFlag) {
    const struct {
        std::int32_t variant;
        std::int32_t blow;
        std::size_t effects;
    } cases[] = {{0, 1, 2}, {0, 0, 1}, {1, 0, 0}, {1, 1, 1}};
    for (const auto& c : cases) {
        // Needed in each pass, because without debris calls no arm is blown off and the stub's
        // effect could not play.
        debris_calls();
        korv3::VehicleRecord* v = build();
        ASSERT_NE(v->data, nullptr);
        // Destroy, no detach effect, the stub's.
        v->data->part_effects[0][0] = &g_effect_a;
        // Left empty on purpose: a detach effect would also play on a node and could not be told
        // from the other two in the count.
        v->data->part_effects[0][1] = nullptr;
        v->data->part_effects[0][2] = &g_effect_stub;
        // Cleared after the build, so only what the destruction itself plays is counted.
        data_hooks.calls.clear();
        v->arms[0]->destroy(c.variant, c.blow);
        std::size_t played = 0;
        for (const mechtest::Call& call : data_hooks.calls) {
            if (call.label != "qeff.anim_play_at") continue;
            ++played;
            EXPECT_EQ(call.values, (std::vector<std::uint32_t>{1, 1})) << "an effect on a node";
        }
        EXPECT_EQ(played, c.effects) << "variant " << c.variant << " blow " << c.blow;
        korv3::VehicleRecord::free(v);
        korv3::part_debris_calls() = korv3::PartDebrisCalls{};
    }
}

TEST_F(HitTest, ADeathPlaysTheWreckEffectOfItsClassOnTheRoot) {
    korv3::VehicleRecord* v = build();
    v->data->wreck_effects[1] = &g_effect_a;  // variant 1: class 1
    data_hooks.calls.clear();
    v->torso->destroy(1, 0);
    std::size_t played = 0;
    for (const mechtest::Call& call : data_hooks.calls) played += call.label == "qeff.anim_play_at" ? 1u : 0u;
    EXPECT_EQ(played, 1u);
    EXPECT_EQ(v->motion_state, korv3::kMotionDead);
    korv3::VehicleRecord::free(v);
}

// A death tells the game of itself (the death notice) and starts its fall
// (the death action) by the mech's speed, and a death of variant 1 neither.
TEST_F(HitTest, ADeathTellsItsNoticeAndStartsTheFallOfItsSpeed) {
    static std::vector<std::string> told;
    korv3::MechPartCallbacks& calls = korv3::mech_part_callbacks();
    calls.torso_destroyed = [](korv3::VehicleRecord*) { told.push_back("notice"); };
    calls.can_move = [](korv3::VehicleRecord*, std::int32_t action) {
        told.push_back("action " + std::to_string(action));
        return 1;
    };
    // The action is chosen by speed: 7 when standing, with the toggle at 0, 1 at -14 and 2 at 14.
    // The notice comes before the fall. Variant 1 is silent on both, though the mech still ends in
    // the dead state.
    const struct {
        float speed;
        std::int32_t variant;
        std::vector<std::string> said;
    } cases[] = {{0.0f, 0, {"notice", "action 7"}},
                 {-14.0f, 0, {"notice", "action 1"}},
                 {14.0f, 0, {"notice", "action 2"}},
                 {0.0f, 1, {}}};
    for (const auto& c : cases) {
        told.clear();
        // Each row starts from the same toggle; otherwise the standing death could come out as 8.
        korv3::mech_player_refs().death_toggle = 0;
        korv3::VehicleRecord* v = build();
        v->local_velocity[2] = c.speed;
        v->torso->destroy(c.variant, 1);
        EXPECT_EQ(told, c.said) << c.speed << " " << c.variant;
        EXPECT_EQ(v->motion_state, korv3::kMotionDead);
        korv3::VehicleRecord::free(v);
    }
    // HitTest leaves the part callbacks alone, so the two entries are removed here.
    calls.torso_destroyed = nullptr;
    calls.can_move = nullptr;
}

// The wreck of a mech that dies on its feet plays its collapse: the wreck
// list's step (its movement step left to the mech's own) lowers the hip to
// the collapse's height, bends the thighs as the collapse holds them and
// moves the body aside by the collapse's travel; the mech stays dead. The
// left collapse is the right one mirrored, as the chassis's falls load it.
TEST_F(HitTest, TheWreckOfAMechDyingOnItsFeetCollapsesOntoTheGround) {
    constexpr std::uint32_t kFrames = 6;
    using kv3test::MotionObject;
    const auto collapse = [] {
        MotionObject hip{"hip", {}, {}}, thigh{"lthigh", {}, {}};
        // An action stands at its last frame's key when it ends (the key
        // after it closes a loop).
        for (std::uint32_t i = 0; i <= kFrames; ++i) {
            const float s = std::min(1.0f, static_cast<float>(i) / (kFrames - 1));
            hip.positions.insert(hip.positions.end(), {2.0f * s, 6.4f - 4.4f * s, 0.0f});
            hip.rotations.insert(hip.rotations.end(), {1, 0, 0, 0});
            thigh.positions.insert(thigh.positions.end(), {-1.0f, 0.0f, 0.0f});
            // A quaternion holds the half angle, so 0.4 at full progress turns the thigh by 0.8
            // rad, the angle whose cosine is checked at the end.
            thigh.rotations.insert(thigh.rotations.end(), {std::cos(0.4f * s), std::sin(0.4f * s), 0, 0});
        }
        std::vector<MotionObject> objects = {hip, thigh, kv3test::moving("torso", kFrames, 0, 1, 0, 0, 0, 0),
                                             kv3test::moving("lfoot", kFrames, 0, -3, 0, 0, 0, 0),
                                             kv3test::moving("rfoot", kFrames, 0, -3, 0, 0, 0, 0)};
        return kv3test::motion_bytes(1.0f, kFrames, objects);
    };
    std::vector<std::pair<std::string, std::string>> entries;
    for (const char* gait : {"stand", "step", "walk", "trot", "run", "limp"})
        entries.emplace_back(key + "_" + gait, mechtest::motion(1.0f));
    for (const char* fall : {"fallf", "fallb", "landf", "landb", "getupf", "getupb", "collapsel", "collapser"})
        entries.emplace_back(key + "_" + fall,
                             std::string(fall) == "collapser" ? collapse() : mechtest::motion(0.0f));
    // The open archive is closed before its file is written anew, so the mech built below reads
    // the new motions.
    korv3::motions_close();
    ASSERT_TRUE(kv3test::write_archive((dir / "qbd" / "motion.qbd").string(), entries));
    // The death only asks this entry for its fall, so without the relay to mech_death_action no
    // collapse would start.
    korv3::mech_part_callbacks().can_move = [](korv3::VehicleRecord* v, std::int32_t action) {
        return korv3::mech_death_action(v, action) ? 1 : 0;
    };
    // Toggle 0 picks action 7, the left collapse. Only the right one has real movement in the
    // archive, so any movement seen below must come from its mirror image.
    korv3::mech_player_refs().death_toggle = 0;
    korv3::VehicleRecord* v = build();
    ASSERT_NE(v->actions[7], nullptr);
    const float thigh_before = v->legs[0]->matrix[4];
    v->torso->destroy(0, 1);
    EXPECT_EQ(v->death_action, 7);
    v->alive = 0;
    korv3::wreck_list_add(v);
    // Sixty steps of 1/30 s are two seconds, and the check on running below confirms that the
    // collapse ended within them.
    for (int frame = 0; frame < 60; ++frame) korv3::wreck_list_update(1.0f / 30.0f);
    EXPECT_EQ(v->motion_state, korv3::kMotionDead);
    EXPECT_EQ(v->mech_motion.running, 0) << "the collapse has played out";
    EXPECT_NEAR(v->hip->position[1], 2.0f, 0.05f) << "the hip lies at the collapse's height";
    // The thigh's second row (its y axis) turned by the collapse's 0.8 rad about x.
    EXPECT_NEAR(v->legs[0]->matrix[4], std::cos(0.8f), 0.01f);
    EXPECT_NE(v->legs[0]->matrix[4], thigh_before);
    float at[3] = {};
    // The written collapse moves the hip to x = +2. Mirrored, the body's root ends near -2, so a
    // sign lost in the mirroring would show as an error of 4 units.
    qcls::object3d_get_translate(v->root, &at[0], &at[1], &at[2]);
    EXPECT_NEAR(at[0], -2.0f, 0.3f) << "moved aside to the left, the right collapse mirrored";
    korv3::mech_part_callbacks().can_move = nullptr;
    korv3::VehicleRecord::free(v);
}

TEST_F(HitTest, AMechSinkingWithBothFeetInWaterSplashes) {
    const struct {
        bool left;
        bool right;
        std::int32_t variant;
        std::size_t splashes;
    } cases[] = {{true, true, 1, 1}, {true, false, 1, 0}, {true, true, 0, 0}};
    for (const auto& c : cases) {
        korv3::VehicleRecord* v = build();
        v->data->wreck_effects[8] = &g_effect_a;
        ASSERT_TRUE(v->legs[0]->foot != nullptr && v->legs[1]->foot != nullptr);
        v->legs[0]->foot->in_water = c.left ? 1 : 0;
        v->legs[1]->foot->in_water = c.right ? 1 : 0;
        v->legs[0]->foot->water_level = 2.5f;
        data_hooks.calls.clear();
        v->torso->destroy(c.variant, 0);
        std::size_t played = 0;
        // The splash is played at a position, so it is logged under another label than effects on
        // a node, and other wreck effects do not enter the count.
        for (const mechtest::Call& call : data_hooks.calls) played += call.label == "qeff.anim_play" ? 1u : 0u;
        EXPECT_EQ(played, c.splashes) << c.left << c.right << " variant " << c.variant;
        korv3::VehicleRecord::free(v);
    }
}

TEST_F(HitTest, AHitOnThePlayersHeadPlaysTheCockpitEffectOnTheCage) {
    korv3::VehicleRecord* v = build();
    korv3::PartShot shot;
    v->data->wreck_effects[5] = &g_effect_a;
    ASSERT_EQ(v->data->hud_cage, nullptr);
    v->data->hud_cage = std::make_unique<korv3::HudCage>();
    // The cage and its node are made by the test, so it deletes the node first and then the cage,
    // before the mech is freed.
    v->data->hud_cage->node = qcls::object3d_create();
    const auto count = [this] {
        std::size_t n = 0;
        for (const mechtest::Call& call : data_hooks.calls) n += call.label == "qeff.anim_play_at" ? 1u : 0u;
        return n;
    };
    v->head->set_armour(1.0f, 0);
    // The log is cleared only once. The count of 1 at the end therefore covers all three hits, and
    // the last one alone, the player's head, caused it.
    data_hooks.calls.clear();
    v->head->on_hit(&shot, nullptr, 1.0f, nullptr);
    EXPECT_EQ(count(), 0u) << "not the player's vehicle";
    korv3::mech_player_refs().vehicle = v;
    v->arms[0]->set_armour(1.0f, 0);
    v->arms[0]->on_hit(&shot, nullptr, 1.0f, nullptr);
    EXPECT_EQ(count(), 0u) << "not the head";
    v->head->on_hit(&shot, nullptr, 1.0f, nullptr);
    EXPECT_EQ(count(), 1u);
    korv3::mech_player_refs().vehicle = nullptr;
    qcls::node_delete(v->data->hud_cage->node);
    v->data->hud_cage.reset();
    korv3::VehicleRecord::free(v);
}

}  // namespace
