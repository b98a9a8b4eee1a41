#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <typeinfo>

#include "korv3/ai/ai_nets.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/tests/fake_vehicle_world.h"
#include "korv3/ai/valve.h"

namespace {

using namespace korv3::ai;

constexpr EntityHandle kSelf = 0x100001;

struct AttackRun : ::testing::Test {
    kv3test::WorldHooks hooks;
    kv3test::FakeBrainControls controls;
    kv3test::FakeVehicle vehicle{hooks, controls, kSelf};
    CompiledNet* net = nullptr;

    void SetUp() override {
        set_brain_hooks(&hooks);
        brain_flag() = 1;
        controls.handle = kSelf;
        net = new CompiledNet(55, 1);
        const float at[3] = {0, 0, 0};
        const std::int32_t none[1] = {-1};
        net->table.push_back(new NodeStep(kNodeKind, at, none, 0));
    }
    void TearDown() override {
        brain_flag() = 0;
        set_brain_hooks(nullptr);
        delete net;
    }
    std::unique_ptr<Brain> make() {
        AiParams p;
        p.net_number = 55;
        auto brain = std::make_unique<Brain>(nullptr, p);
        brain->controls = &controls;
        return brain;
    }
    // The fight above the run finishes.
    static void fight_ends(Brain& brain) {
        brain.push_behaviour(nullptr, stand_behaviour());
        brain.top()->finish();
    }
};

TEST_F(AttackRun, FramesUnwindThroughReturnRearmAndEnd) {
    vehicle.place(200, 0, 0.0f);
    auto brain = make();
    const std::int32_t live = hooks.live_allocations;
    brain->params.rearm_delay_on = 1;
    brain->params.attack_enabled = 1;
    hooks.now = 100.0f;
    ASSERT_TRUE(brain->start_attack(net));
    ASSERT_EQ(brain->frames.size(), 4u);
    EXPECT_EQ(hooks.live_allocations, live + 1);
    EXPECT_EQ(hooks.count("object_created(28)"), 1u);
    AiNet* attack_net = brain->top_net();
    EXPECT_EQ(typeid(*attack_net), typeid(AttackNet));
    EXPECT_FALSE(attack_net->kind_flag());  // no second attack from here
    EXPECT_EQ(attack_net->number, 300);
    EXPECT_EQ(typeid(*brain->top_state()), typeid(AttackReturnState));
    EXPECT_EQ(typeid(*brain->frames[1].state), typeid(AttackEndState));
    EXPECT_EQ(brain->frames[0].part->net(), net);
    // The leash centre is where the vehicle stood.
    ASSERT_NE(brain->home, nullptr);
    EXPECT_EQ(brain->home[0], 200.0f);

    fight_ends(*brain);
    auto* back = dynamic_cast<AttackReturnState*>(brain->top_state());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->return_point[0], 0.0f);
    // Drive back: slowed by the stop rule, the run ends under 50 units out.
    bool slowed = false;
    int frames = 0;
    while (brain->frames.size() == 4u && frames++ < 2000) {
        brain->top_state()->update(0.05f);
        vehicle.step(0.05f);
        slowed = slowed || (controls.throttle_value > 0.0f && controls.throttle_value < 1.0f);
    }
    ASSERT_EQ(brain->frames.size(), 1u);
    const float d = vehicle.distance_to(0, 0);
    EXPECT_LT(d, 50.0f);
    EXPECT_GT(d, 40.0f);
    EXPECT_TRUE(slowed);
    ASSERT_FALSE(hooks.stop_distances.empty());
    // The first stop asked for plans to stand 46 units out.
    EXPECT_NEAR(hooks.stop_distances.front(), 200.0f - 46.0f, 0.5f);
    EXPECT_EQ(controls.throttle_value, 0.0f);
    // Rearmed: attacks off until now + the rearm delay; the net is gone.
    EXPECT_EQ(brain->params.attack_enabled, 0);
    EXPECT_EQ(brain->activation_time, 130.0f);
    EXPECT_EQ(hooks.live_allocations, live);
    EXPECT_EQ(qnet::find_net(300), nullptr);
    EXPECT_EQ(brain->top_net(), net);
    EXPECT_EQ(brain->home, nullptr);
    EXPECT_EQ(brain->engage_until, FLT_MAX);
}

// The mission's unload frees every numbered net, the attack nets among them,
// before the vehicles' brains go: the run's frames go with their net, and the
// end state, which drops the net when it ends, does not free it again.
TEST_F(AttackRun, AnAttackNetFreedByTheNetsSweepTakesItsFramesAndIsNotFreedAgain) {
    vehicle.place(200, 0, 0.0f);
    auto brain = make();
    brain->params.attack_enabled = 1;
    ASSERT_TRUE(brain->start_attack(net));
    ASSERT_EQ(brain->frames.size(), 4u);
    AiNet* attack_net = brain->top_net();
    ASSERT_EQ(typeid(*attack_net), typeid(AttackNet));
    delete attack_net;
    ASSERT_EQ(brain->frames.size(), 1u);
    EXPECT_EQ(brain->top_net(), net);
    EXPECT_EQ(qnet::find_net(300), nullptr);
    // The brain's teardown finds nothing of the run left.
    brain.reset();
}

TEST_F(AttackRun, RearmRuleByItsTwoFlags) {
    struct Case {
        std::int32_t stop, delay_on;
        std::int32_t enabled;
        float activation;
    };
    const Case cases[] = {
        {0, 0, 1, 7.0f},
        {1, 0, 0, FLT_MAX},
        {0, 1, 0, 50.0f + 12.0f},
        {1, 1, 0, 50.0f + 12.0f},
    };
    hooks.now = 50.0f;
    for (const Case& c : cases) {
        auto brain = make();
        brain->params.attack_enabled = 1;
        brain->params.rearm_stop = c.stop;
        brain->params.rearm_delay_on = c.delay_on;
        brain->params.rearm_delay = 12.0f;
        brain->activation_time = 7.0f;
        // No net to return to: the whole run unwinds at once.
        brain->start_attack(nullptr);
        fight_ends(*brain);
        EXPECT_EQ(brain->frames.size(), 1u);
        EXPECT_EQ(brain->params.attack_enabled, c.enabled);
        EXPECT_EQ(brain->activation_time, c.activation);
        EXPECT_NE(std::find(controls.calls.begin(), controls.calls.end(), "stop"), controls.calls.end());
    }
}

TEST_F(AttackRun, AReturnCutByTheAllowedAreaEndsOnItsFirstFrame) {
    const float at[3] = {80, 0, 0};
    const std::int32_t none[1] = {-1};
    CompiledNet far(56, 1);
    far.table.push_back(new NodeStep(kNodeKind, at, none, 0));
    vehicle.place(0, 0, 0.0f);
    hooks.limit_x = 30.0f;
    auto brain = make();
    brain->start_attack(&far);
    fight_ends(*brain);
    ASSERT_EQ(brain->frames.size(), 4u);
    brain->top_state()->update(0.05f);
    EXPECT_EQ(brain->frames.size(), 1u);
    EXPECT_EQ(hooks.count("limit_path"), 1u);
    // Pointed toward the limit point (off to +x), not yet aligned: no throttle.
    EXPECT_GT(controls.turn_value, 0.0f);
    EXPECT_EQ(controls.throttle_value, 0.0f);
}

TEST_F(AttackRun, HomeStackRelinksInAnyOrder) {
    auto brain = make();
    Frame& f = brain->frames.back();
    const float* before = brain->home;
    float engage = 5.0f;
    brain->engage_until = engage;
    AttackNet attack;
    vehicle.place(1, 0, 0);
    auto a = std::make_unique<AttackPart>(&f, &attack);
    vehicle.place(2, 0, 0);
    auto b = std::make_unique<AttackPart>(&f, &attack);
    vehicle.place(3, 0, 0);
    auto c = std::make_unique<AttackPart>(&f, &attack);
    EXPECT_EQ(brain->home, c->home);
    b.reset();  // not the current home: c now leads back to a
    EXPECT_EQ(brain->home, c->home);
    EXPECT_EQ(c->previous_home, a->home);
    c.reset();
    EXPECT_EQ(brain->home, a->home);
    EXPECT_EQ(brain->engage_until, engage);
    a.reset();
    EXPECT_EQ(brain->home, before);
    EXPECT_TRUE(brain->home_stack.empty());
    if (before == nullptr) {
        EXPECT_EQ(brain->engage_until, FLT_MAX);
    }
}

TEST_F(AttackRun, AbortedRunsFreeTheirNets) {
    const std::int32_t live = hooks.live_allocations;
    {
        auto brain = make();
        for (int i = 0; i < 150; ++i) {
            ASSERT_TRUE(brain->start_attack(net));
            EXPECT_EQ(brain->top_net()->number, 300);
            switch (i % 3) {
                case 0:
                    brain->start_net(net);
                    break;
                case 1:
                    brain->pop_to(&brain->frames[1]);
                    break;
                default:
                    while (brain->frames.size() > 1) brain->pop_frame();
                    break;
            }
            EXPECT_EQ(qnet::find_net(300), nullptr) << i;
        }
        brain->start_attack(net);
    }  // the brain's teardown drops the last one
    EXPECT_EQ(qnet::find_net(300), nullptr);
    EXPECT_EQ(hooks.live_allocations, live);
}

}  // namespace
