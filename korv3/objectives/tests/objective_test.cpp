/*
 * Tests single objectives and groups by calling test() or update() against
 * RecordingObjectiveHooks, whose maps play the world and whose log keeps cues, messages, valve
 * writes and refreshes in order. An objective judges its condition from the hooks; on first
 * becoming met it runs its effects, and from then on it stays met without repeating them. Groups
 * count their met children against a goal and remember the best count so far. In the fake the
 * player's vehicle is entity 100, so most world state is keyed by that number.
 */
#include "korv3/objectives/objective.h"

#include <gtest/gtest.h>

#include <cmath>

#include "korv3/objectives/tests/recording_objective_hooks.h"

namespace korv3 {
namespace {

using testing::RecordingObjectiveHooks;
using Log = std::vector<std::string>;

// The store holds one base, so a test can tell which store reached the player by looking up its
// mech number with find_base. The caller owns the result and hands it to an objective.
std::unique_ptr<Store> store_with_base(std::int32_t mech) {
    auto s = std::make_unique<Store>(0);
    s->add_base(mech);
    return s;
}

TEST(ObjectiveMet, BecomesMetStepRunsInOrder) {
    RecordingObjectiveHooks hooks;
    hooks.nodes["gate"] = 7;
    hooks.active_nodes[7] = true;
    NodeChangeObjective o;
    o.node = 7;
    o.wanted_active = true;
    o.sound = 55;
    o.desc = "Open the gate\nThen wait";
    o.salvage = store_with_base(2);
    // Both entries watch node 7 and differ in the state they want. The node is active, so the
    // store with base 3 is given and the one with base 4 is not.
    o.cond_salvage.push_back({7, true, store_with_base(3)});
    o.cond_salvage.push_back({7, false, store_with_base(4)});
    o.valve_to_set = 901;
    o.value_to_set = 6;
    ASSERT_TRUE(o.test(hooks));
    ASSERT_EQ(hooks.log.size(), 7u);
    EXPECT_EQ(hooks.log[0], "cue 55 1.0");
    EXPECT_EQ(hooks.log[1], "message 611 Open the gate");
    EXPECT_EQ(hooks.log[2], "line Then wait");
    // rfind with position 0 is a prefix test: the message number is checked and the text after it
    // is left open.
    EXPECT_EQ(hooks.log[3].rfind("message 612 ", 0), 0u);  // the salvage
    EXPECT_EQ(hooks.log[4].rfind("message 612 ", 0), 0u);  // the matching conditional entry only
    EXPECT_EQ(hooks.log[5], "valve 901=6");
    EXPECT_EQ(hooks.log[6], "refresh 200");
    // Salvage and the matching conditional store reach the salvage store; the
    // stores are consumed.
    EXPECT_NE(hooks.salvage.find_base(2), nullptr);
    EXPECT_NE(hooks.salvage.find_base(3), nullptr);
    EXPECT_EQ(hooks.salvage.find_base(4), nullptr);
    EXPECT_EQ(o.salvage, nullptr);
    EXPECT_TRUE(o.cond_salvage.empty());
    // Met is sticky: a later test gives nothing again.
    hooks.log.clear();
    // The condition no longer holds, yet test() still returns true, because a met objective is not
    // judged again.
    hooks.active_nodes[7] = false;
    EXPECT_TRUE(o.test(hooks));
    EXPECT_TRUE(hooks.log.empty());
}

// The objective becomes met while there is no player's vehicle, so its effects are skipped. They
// are not kept for later: when the vehicle exists at the second test, the objective is already met
// and still gives nothing.
TEST(ObjectiveMet, NothingIsGivenWithoutThePlayersVehicleEver) {
    RecordingObjectiveHooks hooks;
    // Handle 0 means that there is no player's vehicle.
    hooks.player = 0;
    hooks.entities["tank"] = 5;
    DestroyObjective o;
    o.entity_name = "tank";
    o.sound = 3;
    o.desc = "Kill it";
    o.salvage = store_with_base(1);
    o.valve_to_set = 901;
    EXPECT_TRUE(o.test(hooks));  // not alive in the fake
    EXPECT_TRUE(hooks.log.empty());
    EXPECT_EQ(hooks.salvage.count(), 0);
    hooks.player = 100;
    EXPECT_TRUE(o.test(hooks));
    EXPECT_TRUE(hooks.log.empty());
    EXPECT_EQ(hooks.salvage.count(), 0);
}

TEST(ObjectiveMet, DescriptionLinesSkipEmptyOnes) {
    struct Case {
        const char* desc;
        Log expected;
    };
    // The first non-empty line goes out as message 611 and later ones as plain lines.
    // "\n\nFirst\n\nSecond" thus gives two entries before the refresh, while a text with no
    // non-empty line still sends 611, with a null text.
    const Case cases[] = {
        {"\n\nFirst\n\nSecond", {"message 611 First", "line Second", "refresh 200"}},
        {"\n\n", {"message 611 <null>", "refresh 200"}},
        {"", {"message 611 <null>", "refresh 200"}},
        {"One", {"message 611 One", "refresh 200"}},
    };
    for (const auto& c : cases) {
        RecordingObjectiveHooks hooks;
        TimeLimitObjective o;
        o.desc = c.desc;
        hooks.time = 1;
        EXPECT_TRUE(o.test(hooks));
        EXPECT_EQ(hooks.log, c.expected) << '"' << c.desc << '"';
    }
}

TEST(ObjectiveMet, InvisibleObjectiveStillCuesGivesAndSetsItsValve) {
    RecordingObjectiveHooks hooks;
    TimeLimitObjective o;
    // Being invisible drops the message and the refresh, but not the cue, the salvage or the
    // valve. The valve receives 1 because value_to_set is left at its default.
    o.visible = false;
    o.sound = 9;
    o.desc = "hidden";
    o.salvage = store_with_base(1);
    o.valve_to_set = 901;
    hooks.time = 5;
    EXPECT_TRUE(o.test(hooks));
    EXPECT_EQ(hooks.log, (Log{"cue 9 1.0", "valve 901=1"}));
    EXPECT_NE(hooks.salvage.find_base(1), nullptr);
}

TEST(ObjectiveMet, SilentObjectiveRequestsNoCueAndOtherHudGetsNoRefresh) {
    RecordingObjectiveHooks hooks;
    // The refresh is sent only if the shown HUD belongs to the player's vehicle, 100; here it
    // belongs to 101.
    hooks.hud_vehicle_handle = 101;  // the camera shows another vehicle's cockpit
    TimeLimitObjective o;
    o.silent = true;
    o.sound = 9;
    hooks.time = 5;
    EXPECT_TRUE(o.test(hooks));
    EXPECT_TRUE(hooks.log.empty());
}

TEST(ObjectiveTest, ReachAreaIsStrictlyInsideInThreeDimensions) {
    struct Case {
        testing::Vec3 player;
        bool met;
    };
    // Worked squares against 25: (3, 0, 4) gives 9 + 16 = 25, which is not less; 3.99 gives about
    // 24.92, which is. (0, 5, 0) would be at distance 0 if height were ignored.
    const Case cases[] = {
        {{3, 0, 4}, false},     // exactly on the radius 5
        {{3, 0, 3.99f}, true},  // just inside
        {{0, 5, 0}, false},     // height counts
        {{0, 4.9f, 0}, true},
    };
    for (const auto& c : cases) {
        RecordingObjectiveHooks hooks;
        hooks.positions[100] = c.player;
        ReachAreaObjective o;
        o.radius = 5;
        // The comparison uses radius_squared, so a test that builds the objective by hand has to
        // set it; the next test sets it without radius.
        o.radius_squared = 25;
        EXPECT_EQ(o.test(hooks), c.met) << c.player.x << "," << c.player.y << "," << c.player.z;
    }
}

TEST(ObjectiveTest, ReachAreaFollowsItsNodeAndPrefersTheNav) {
    RecordingObjectiveHooks hooks;
    hooks.positions[100] = {50, 0, 0};
    hooks.node_positions[7] = {49, 0, 0};
    ReachAreaObjective by_node;
    by_node.node = 7;
    by_node.radius_squared = 4;
    // The player at 50 and the node at 49 are 1 apart, and 1 is below 4. The test also copies the
    // node's position into point, which the next line checks.
    EXPECT_TRUE(by_node.test(hooks));
    EXPECT_FLOAT_EQ(by_node.point[0], 49);

    hooks.nav_positions[3] = {0, 0, 0};
    ReachAreaObjective by_nav;
    by_nav.nav = 3;
    by_nav.node = 7;
    by_nav.radius_squared = 4;
    // The nav lies at the origin, 50 away, so the squared distance 2500 fails against 4. The node
    // would have passed, which shows that the nav wins when both are set.
    EXPECT_FALSE(by_nav.test(hooks));
}

TEST(ObjectiveTest, ReachVelocityComparisons) {
    struct Case {
        std::int32_t comparison;
        float speed;
        bool met;
    };
    // Read from the rows, 0 and 3 mean above, 1 means at least, 2 and 4 mean at most, and 5 means
    // below. The values 6, -1 and 99 lie outside that range and behave like 1 in these rows.
    const Case cases[] = {
        {0, 10, false},     {0, 10.5f, true}, {1, 10, true}, {1, 9.9f, false},  {2, 10, true},
        {2, 10.01f, false}, {3, 10, false},   {3, 11, true}, {4, 10, true},     {4, 10.1f, false},
        {5, 10, false},     {5, 9, true},     {6, 10, true}, {-1, 9.9f, false}, {99, 10.1f, true},
    };
    for (const auto& c : cases) {
        RecordingObjectiveHooks hooks;
        hooks.speed = c.speed;
        ReachVelocityObjective o;
        o.comparison = c.comparison;
        o.velocity = 10;
        EXPECT_EQ(o.test(hooks), c.met) << c.comparison << " " << c.speed;
    }
}

TEST(ObjectiveTest, TestsThatNeedThePlayersHudWaitWhileItIsNotShown) {
    RecordingObjectiveHooks hooks;
    hooks.speed = 100;
    // The speed is already high enough; the objective waits because the HUD belongs to vehicle 5,
    // not 100. It is not marked met meanwhile, so the second test can succeed.
    hooks.hud_vehicle_handle = 5;
    ReachVelocityObjective o;
    EXPECT_FALSE(o.test(hooks));
    hooks.hud_vehicle_handle = 100;
    EXPECT_TRUE(o.test(hooks));
}

TEST(ObjectiveTest, ViewObjectUsesHorizontalCosine) {
    // The entity lies straight ahead at heading 0 (toward -z); height is ignored.
    struct Case {
        float heading_degrees;
        float target_height;
        bool met;
    };
    // The limit lies between the cosines of 11 degrees (about 0.982) and 12 degrees (about 0.978).
    // A target 500 up and 100 away would be some 79 degrees off if height counted, yet it is met.
    const Case cases[] = {
        {0, 0, true}, {0, 500, true}, {11, 0, true}, {12, 0, false}, {180, 0, false},
    };
    for (const auto& c : cases) {
        RecordingObjectiveHooks hooks;
        hooks.entities["tower"] = 5;
        hooks.positions[100] = {0, 0, 0};
        hooks.positions[5] = {0, c.target_height, -100};
        hooks.heading = c.heading_degrees * 3.14159265f / 180.0f;
        FacingObjective o(kObjViewObject);
        o.entity_name = "tower";
        EXPECT_EQ(o.test(hooks), c.met) << c.heading_degrees;
    }
}

TEST(ObjectiveTest, FaceObjectUsesTheVehiclesFacingUnnormalised) {
    RecordingObjectiveHooks hooks;
    hooks.entities["tower"] = 5;
    hooks.positions[5] = {10, 0, 0};
    // The target lies along +x, so the product with the facing is 0.5. Normalising the facing
    // first would give 1 and meet the objective too early for this test.
    hooks.facings[100] = {0.5f, 0, 0};  // short: 0.5 is not above 0.98
    FacingObjective o(kObjFaceObject);
    o.entity_name = "tower";
    EXPECT_FALSE(o.test(hooks));
    hooks.facings[100] = {1, 0, 0};
    EXPECT_TRUE(o.test(hooks));
    EXPECT_FALSE(o.desc.has_value());  // facing objectives never take message 3552
}

TEST(ObjectiveTest, DestroyFindsItsEntityAndTakesItsShownName) {
    RecordingObjectiveHooks hooks;
    hooks.entities["tank"] = 5;
    hooks.alive[5] = true;
    hooks.display_names[5] = "Hauler";
    DestroyObjective o;
    o.entity_name = "tank";
    o.desc = "from the file";
    EXPECT_FALSE(o.test(hooks));
    // The entity's shown name replaces the desc on the first test, even though the objective is
    // not met by it.
    EXPECT_EQ(o.desc, "msg3552(Hauler)");
    hooks.alive[5] = false;
    EXPECT_TRUE(o.test(hooks));
}

TEST(ObjectiveTest, DestroyWhoseNameFindsNothingIsMetAndToldOnce) {
    RecordingObjectiveHooks hooks;
    // Two objectives share one unknown name, and the whole of stderr must be a single line. The
    // memory of told names therefore reaches beyond one objective, so the name here should be used
    // by no other test.
    DestroyObjective a;
    a.entity_name = "no_such_unit_zz";
    DestroyObjective b;
    b.entity_name = "no_such_unit_zz";
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(a.test(hooks));
    EXPECT_TRUE(b.test(hooks));
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line = "kv3: objective: no entity named \"no_such_unit_zz\"; counted as destroyed\n";
    EXPECT_EQ(err, line);
}

TEST(ObjectiveTest, TargetAimHeatWeaponsAndInputs) {
    RecordingObjectiveHooks hooks;
    hooks.entities["tank"] = 5;
    TargetObjective target;
    target.entity_name = "tank";
    target.part = 3;
    hooks.target = 5;
    hooks.part = 2;
    // The right entity is targeted but the wrong part, 2 instead of 3; both have to match.
    EXPECT_FALSE(target.test(hooks));
    hooks.part = 3;
    EXPECT_TRUE(target.test(hooks));

    AimAtObjective aim;
    aim.node = 40;
    hooks.aim = 42;
    // The aimed node need not be the wanted one: the test climbs the parents. From 42 it reaches
    // 41 and stops, and once 41 has parent 40 the climb reaches the wanted node.
    hooks.parents[42] = 41;
    EXPECT_FALSE(aim.test(hooks));
    hooks.parents[41] = 40;
    EXPECT_TRUE(aim.test(hooks));

    HeatWarningObjective heat;
    EXPECT_FALSE(heat.test(hooks));
    hooks.heat[100] = true;
    EXPECT_TRUE(heat.test(hooks));

    WeaponObjective fire(kObjWeaponFire), select(kObjWeaponSelect), grp(kObjWeaponGroupSelect);
    fire.value = 4;
    select.value = 4;
    grp.value = 2;
    hooks.fired = 4;
    hooks.weapon = 4;
    // Weapon and group are separate states: weapon 4 is selected while the group is still 1, so
    // the group objective waits for 2.
    hooks.group = 1;
    EXPECT_TRUE(fire.test(hooks));
    EXPECT_TRUE(select.test(hooks));
    EXPECT_FALSE(grp.test(hooks));
    hooks.group = 2;
    EXPECT_TRUE(grp.test(hooks));

    // The user command tries key, then joystick, then mouse; only bit 0 counts.
    InputObjective command(kObjUserCommand);
    command.input = 30;
    command.joystick_button = 2;
    command.mouse_button = 1;
    // State 2 has bit 0 clear, so the key does not count as down. Mouse state 3 has bit 0 set and
    // meets the command, though neither the key nor the joystick button does.
    hooks.key_states[30] = 2;
    EXPECT_FALSE(command.test(hooks));
    hooks.mouse_states[1] = 3;
    EXPECT_TRUE(command.test(hooks));

    InputObjective no_button(kObjJoystickPress);
    hooks.joystick_states[0] = 1;
    EXPECT_FALSE(no_button.test(hooks));  // button 0 is none
}

TEST(ObjectiveGroupTest, GoalCountAndAll) {
    // Goal 0 asks for all three children, goal 2 for two of them. With keys 1 and 3 down the count
    // is 2, so only the second goal is reached; key 2 then satisfies both.
    for (std::int32_t goal : {0, 2}) {
        RecordingObjectiveHooks hooks;
        ObjectiveGroup g;
        g.goal_count = goal;
        for (std::int32_t key : {1, 2, 3}) {
            auto k = std::make_unique<InputObjective>(kObjKeyPress);
            k->input = key;
            g.children.push_back(std::move(k));
        }
        hooks.key_states[1] = 1;
        EXPECT_FALSE(g.update(hooks, true));
        hooks.key_states[3] = 1;
        EXPECT_EQ(g.update(hooks, true), goal == 2) << goal;
        hooks.key_states[2] = 1;
        EXPECT_TRUE(g.update(hooks, true));
    }
}

TEST(ObjectiveGroupTest, BestGrowsWithACueAndSimultaneousForgets) {
    RecordingObjectiveHooks hooks;
    ObjectiveGroup g;
    g.simultaneous = true;
    for (std::int32_t key : {1, 2}) {
        auto k = std::make_unique<InputObjective>(kObjKeyPress);
        k->input = key;
        k->visible = false;  // the log then shows only the group's own steps
        g.children.push_back(std::move(k));
    }
    hooks.key_states[1] = 1;
    EXPECT_FALSE(g.update(hooks, true));
    EXPECT_EQ(g.best, 1);
    EXPECT_EQ(hooks.log, (Log{"cue 0 0.0"}));
    EXPECT_FALSE(g.children[0]->met);  // forgotten: both must be met in one update
    hooks.key_states[1] = 0;
    hooks.key_states[2] = 1;
    EXPECT_FALSE(g.update(hooks, true));
    // The count is 1 again, now from key 2, and best is already 1. A cue is requested only when
    // the count exceeds best, so the log does not grow.
    EXPECT_EQ(hooks.log.size(), 1u);  // one again is no better
    hooks.key_states[1] = 1;
    EXPECT_TRUE(g.update(hooks, false));
    EXPECT_EQ(g.best, 2);
    EXPECT_EQ(hooks.log.back(), "refresh 200");
}

// The default object reports every operation by its label and answers 0.
class CountingHooks : public ObjectiveHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs) override {
        labels.emplace_back(name);
        return 0;
    }
    std::vector<std::string> labels;
};

TEST(ObjectiveHooksTest, DefaultsReportAndLeaveObjectivesUnmetButDestroy) {
    CountingHooks hooks;
    float p[3] = {1, 2, 3};
    hooks.entity_position(1, p);
    // The array started as 1, 2, 3, so a sum of 0 shows that the default writes the position
    // rather than leaving the caller's values.
    EXPECT_EQ(p[0] + p[1] + p[2], 0.0f);
    TimeLimitObjective t;
    t.limit = -1;  // time 0 > -1: met, but no player's vehicle means nothing is given
    EXPECT_TRUE(t.test(hooks));
    DestroyObjective d;
    // The default answers 0 to the question whether the entity lives, and a destroy objective
    // takes that as met; the node change below reads the same 0 as inactive and stays unmet.
    EXPECT_TRUE(d.test(hooks));
    NodeChangeObjective n;
    n.wanted_active = true;
    EXPECT_FALSE(n.test(hooks));
    // The position call comes first in this test, so its label has to be the first one recorded.
    EXPECT_EQ(hooks.labels.front(), "objective.entity_position");
    EXPECT_NE(std::find(hooks.labels.begin(), hooks.labels.end(), "objective.player_vehicle"),
              hooks.labels.end());
}

}  // namespace
}  // namespace korv3
