/*
 * Runs the repair order against a simulated vehicle and scripted hook answers. take_order puts a
 * RepairState on top of the brain's frames, and updates take it through its phases: turning (2),
 * driving to a staging point (3), arrival there (4), creeping in (5), waiting for a base (6) and
 * repair (7), after which the frame is popped. Some tests put a state into phase 6 by hand to skip
 * the drive. The mech's shut-down flag, brain->repairing and params.avoid_on outlive the state, so
 * the tests check that they are put back when it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <typeinfo>

#include "draxel/switches/switches.h"
#include "korv3/ai/ai_nets.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/tests/fake_vehicle_world.h"
#include "korv3/ai/valve.h"

namespace {

using namespace korv3::ai;

// Starts each test in a world where a repair order is accepted, with the base at the origin. Tests
// then take single answers away or move the base.
struct Repair : kv3test::BrainOnWorld {
    void SetUp() override {
        BrainOnWorld::SetUp();
        hooks.answers["field_bases_up"] = 1;
        hooks.answers["field_base_take_mech"] = 1;
        hooks.answers["has_field_base_net"] = 1;
        hooks.answers["mech_handle"] = kSelf;
        hooks.base_point = {{0.0f, 0.0f, 0.0f}};
    }
    // Gives null once the top frame holds another kind of state, which is how the tests notice the
    // end of a repair. Fetch the state again after an update, since it may be destroyed there.
    RepairState* repair_of(Brain& brain) { return dynamic_cast<RepairState*>(brain.top_state()); }
};

TEST_F(Repair, StagesOnTheNearestOfThreeSides) {
    struct Case {
        float degrees;      // direction from the mech to the repair point
        float side_degrees;  // the side the staging point lies on
    };
    // The sides lie at 0, 120 and 240 degrees. 50 is nearer to 0 than to 120 (50 against 70), 70
    // is nearer to 120, and -70 is nearer to -120, the same side as 240. 180 is 60 away from both
    // 120 and 240 and must give 240.
    const Case cases[] = {{0, 0}, {50, 0}, {70, 120}, {180, 240}, {-70, -120}};
    const float r[3] = {100, 3, 200};
    auto brain = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const float a = c.degrees * 3.14159265f / 180.0f;
        // Puts the mech 100 units back from the point along the given direction: for 0 degrees it
        // stands at x 100, z 100, with the point at z 200.
        vehicle.place(r[0] - 100 * std::sin(a), r[2] - 100 * std::cos(a), 0);
        RepairState state(&brain->frames.back(), RepairBehaviour(), r);
        // The staging point lies 40 units from the repair point on the chosen side and keeps its
        // height: for side 0 it is (100, 3, 160).
        const float s = c.side_degrees * 3.14159265f / 180.0f;
        EXPECT_NEAR(state.staging_point[0], r[0] - 40 * std::sin(s), 1e-3f);
        EXPECT_EQ(state.staging_point[1], 3.0f);
        EXPECT_NEAR(state.staging_point[2], r[2] - 40 * std::cos(s), 1e-3f);
        EXPECT_EQ(state.phase, 1);
        EXPECT_EQ(state.repair_point_ref, state.repair_point);
    }
    RepairState none(&brain->frames.back(), RepairBehaviour(3, 2.5f), nullptr);
    EXPECT_EQ(none.phase, 0);
    EXPECT_EQ(none.repair_point_ref, nullptr);
    EXPECT_EQ(none.own_behaviour.flags, 1u);
    EXPECT_EQ(none.behaviour()->kind, kRepairKind);
}

TEST_F(Repair, OrderRefusalsAndTheSecondOrder) {
    struct Case {
        const char* missing;  // the answer set to 0
        bool accepted;
    };
    const Case cases[] = {{"", true},
                          {"field_bases_up", false},
                          {"field_base_take_mech", false},
                          {"has_field_base_net", false},
                          {"mech_handle", false},
                          {"field_base_position", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        // Answers persist between cases, so all are set again first; otherwise an earlier refusal
        // would hide the one under test.
        hooks.answers["field_bases_up"] = 1;
        hooks.answers["field_base_take_mech"] = 1;
        hooks.answers["has_field_base_net"] = 1;
        hooks.answers["mech_handle"] = kSelf;
        hooks.base_point = {{0.0f, 0.0f, 0.0f}};
        // The position is an optional point, not an entry in answers, so it is taken away with
        // reset.
        if (std::string(c.missing) == "field_base_position") {
            hooks.base_point.reset();
        } else if (c.missing[0] != '\0') {
            hooks.answers[c.missing] = 0;
        }
        auto brain = make();
        EXPECT_EQ(brain->take_order(7, nullptr), c.accepted);
        // An accepted order adds one frame above the brain's first; a refused one must leave the
        // frames as they were.
        EXPECT_EQ(brain->frames.size(), c.accepted ? 2u : 1u);
    }
    hooks.base_point = {{0.0f, 0.0f, 0.0f}};
    // The second order is accepted either way. With fixes on it adds no frame (still 2); with
    // fixes off it stacks another one (3).
    for (std::uint8_t fixes : {1, 0}) {
        korv3::switches().fixes = fixes;
        auto brain = make();
        ASSERT_TRUE(brain->take_order(12, nullptr));
        ASSERT_NE(repair_of(*brain), nullptr);
        EXPECT_TRUE(brain->take_order(12, nullptr));
        EXPECT_EQ(brain->frames.size(), fixes != 0 ? 2u : 3u);
    }
}

TEST_F(Repair, DrivesToTheBaseWaitsIsRepairedAndGoesOn) {
    // The mech starts 150 units from the base and already faces it, so the first phase recorded is
    // 3, without a turning phase.
    vehicle.place(0, -150, 0.0f);
    hooks.answers["field_bases_called"] = 1;
    hooks.answers["field_base_docked"] = 0;
    auto brain = make();
    brain->params.avoid_on = 1;
    ASSERT_TRUE(brain->take_order(7, nullptr));
    RepairState* state = repair_of(*brain);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->staging_point[2], -40.0f);
    std::vector<std::int32_t> phases;
    float staged_at = -1, waited_from = -1;
    const float dt = 0.05f;
    // Runs up to an absolute time on hooks.now, or until the repair state is gone. Each step moves
    // the brain, then the vehicle, then the clock. The recorded phases carry over between calls,
    // and a phase is noted only when it differs from the last one.
    auto run = [&](float until) {
        while (hooks.now < until && repair_of(*brain) != nullptr) {
            brain->update(controls, dt);
            vehicle.step(dt);
            hooks.now += dt;
            RepairState* s = repair_of(*brain);
            if (s == nullptr) break;
            if (phases.empty() || phases.back() != s->phase) phases.push_back(s->phase);
            if (s->phase == 4 && staged_at < 0) staged_at = vehicle.distance_to(0, -40);
            if (s->phase == 6 && waited_from < 0) waited_from = hooks.now;
        }
    };
    run(120.0f);
    ASSERT_NE(repair_of(*brain), nullptr);
    // Waits on the point while the bases are called and none has docked.
    EXPECT_EQ(repair_of(*brain)->phase, 6);
    // The creep (phase 5) may end within the frame that reaches the point.
    ASSERT_GE(phases.size(), 3u);
    EXPECT_EQ(phases[0], 3);
    EXPECT_EQ(phases[1], 4);
    EXPECT_EQ(phases.back(), 6);
    EXPECT_GE(staged_at, 0.0f);
    EXPECT_LT(staged_at, 6.0f);
    EXPECT_LT(vehicle.distance_to(0, 0), 3.0f);
    EXPECT_EQ(brain->params.avoid_on, 0);
    // Lines are counted by their whole text, and handles of 0x10000 or more are recorded in hex,
    // so the string must match that form.
    EXPECT_EQ(hooks.count("set_shut_down(0x100001, 1)"), 0u);
    // A base docks: the mech shuts down and is repaired for 30 s.
    hooks.answers["field_base_docked"] = 1;
    const float docked = hooks.now;
    // One second short of the 30 the repair must still run, and one second past it the frame must
    // be gone, which leaves room for the 0.05 s steps.
    run(docked + 29.0f);
    ASSERT_NE(repair_of(*brain), nullptr);
    EXPECT_EQ(repair_of(*brain)->phase, 7);
    EXPECT_EQ(brain->repairing, 1);
    EXPECT_EQ(hooks.count("set_shut_down(0x100001, 1)"), 1u);
    EXPECT_TRUE(hooks.shut[kSelf]);
    run(docked + 31.0f);
    EXPECT_EQ(repair_of(*brain), nullptr);
    EXPECT_EQ(brain->frames.size(), 1u);
    EXPECT_FALSE(hooks.shut[kSelf]);
    EXPECT_EQ(brain->repairing, 0);
    EXPECT_EQ(brain->params.avoid_on, 1);
    EXPECT_EQ(hooks.count("set_shut_down(0x100001, 0)"), 1u);
}

TEST_F(Repair, EndsWithoutCalledBasesOrWhenPushedOff) {
    struct Case {
        bool called;
        float push;  // how far the mech is pushed off once repaired
        bool ends;
    };
    // A push of 11 units is tolerated and one of 13 ends the repair, so the limit lies between
    // them. The first case ends before any push.
    const Case cases[] = {{false, 0, true}, {true, 0, false}, {true, 11.0f, false}, {true, 13.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.push);
        auto brain = make();
        hooks.answers["field_bases_called"] = c.called ? 1 : 0;
        hooks.answers["field_base_docked"] = 1;
        vehicle.place(0, 0, 0);
        const float r[3] = {0, 0, 0};
        // Builds the frame by hand and starts it in the waiting phase, so that a single update
        // decides between ending and repairing.
        brain->push_behaviour_here(nullptr);
        brain->frames.back().state = std::make_unique<RepairState>(&brain->frames.back(), RepairBehaviour(), r);
        repair_of(*brain)->phase = 6;
        repair_of(*brain)->update(0.05f);
        // The frame is already popped here, so repair_of would give null in the checks below.
        if (!c.called) {
            EXPECT_EQ(brain->frames.size(), 1u);
            continue;
        }
        ASSERT_EQ(repair_of(*brain)->phase, 7);
        vehicle.place(c.push, 0, 0);
        repair_of(*brain)->update(0.05f);
        EXPECT_EQ(brain->frames.size(), c.ends ? 1u : 2u);
        hooks.shut.clear();
    }
}

TEST_F(Repair, DestroyedDuringTheRepairStartsTheMechAgain) {
    auto brain = make();
    brain->params.avoid_on = 1;
    hooks.answers["field_bases_called"] = 1;
    hooks.answers["field_base_docked"] = 1;
    vehicle.place(0, 0, 0);
    const float r[3] = {0, 0, 0};
    brain->push_behaviour_here(nullptr);
    brain->frames.back().state = std::make_unique<RepairState>(&brain->frames.back(), RepairBehaviour(), r);
    RepairState* s = repair_of(*brain);
    s->phase = 6;
    // The approach, which would save avoid_on and set it to 0, is skipped, so both values are set
    // by hand.
    s->avoid_was = 1;
    brain->params.avoid_on = 0;
    s->update(0.05f);
    ASSERT_EQ(s->phase, 7);
    EXPECT_TRUE(hooks.shut[kSelf]);
    // Popping the frame destroys the state in the middle of the repair. It has to start the mech
    // and restore the settings on its way out, as no later update will do it. s must not be used
    // from here on.
    brain->pop_frame();
    EXPECT_FALSE(hooks.shut[kSelf]);
    EXPECT_EQ(brain->repairing, 0);
    EXPECT_EQ(brain->params.avoid_on, 1);
}

TEST_F(Repair, ALimitedWayKeepsTurningTowardTheLimitPoint) {
    vehicle.place(0, -150, 0.0f);
    // The base at x = 100 puts the staging point at (100, -40), beyond the limit at x = 50.
    hooks.limit_x = 50.0f;
    hooks.base_point = {{100.0f, 0.0f, 0.0f}};
    auto brain = make();
    ASSERT_TRUE(brain->take_order(7, nullptr));
    // The vehicle is not stepped, so its heading stays the same and each update must remain in
    // phase 2. The positive turn value checked afterwards is the turn toward +x.
    for (int i = 0; i < 5; ++i) {
        repair_of(*brain)->update(0.05f);
        EXPECT_EQ(repair_of(*brain)->phase, 2);
    }
    EXPECT_GT(controls.turn_value, 0.0f);
}

}  // namespace
