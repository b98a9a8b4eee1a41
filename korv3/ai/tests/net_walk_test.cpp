// AI vehicles on tiny nets built in code: link weights through valve, gate,
// jump and union steps, the link choice, the simple step states, jump timing,
// and a fake vehicle that integrates throttle and turn walking a 4-node net.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "korv3/ai/ai_nets.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/states.h"
#include "korv3/ai/tests/recording_brain_hooks.h"
#include "korv3/ai/valve.h"

namespace {

using namespace korv3::ai;

// Exercises the net behaviours with no game behind them: Hooks answers the brain's questions from
// a FakeVehicle, and the behaviours send throttle, turn and thrust back through BrainControls. The
// step tests put one state in a frame and call update by hand, with the clock held in hooks.now.
// The walk tests loop instead: set the clock, call brain->update, look at the top state, then
// car.integrate. The installed hooks, the brain flag and the valves are shared by the whole
// process, so NetWalkTest sets them up and clears them around each test. States refer to
// behaviours that the net owns, so a TinyNet must outlive its brain.
constexpr EntityHandle kSelf = 0x100001;

// A vehicle that integrates its inputs: turn 1 is 1.5 rad/s toward +x from
// +z, throttle 1 is 10 units/s; the jets lift with 12 units/s^2 against 4.
class FakeVehicle : public BrainControls {
public:
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float yaw = 0.0f;
    float vy = 0.0f;
    // Signed speed along the heading in units/s. On the ground it is rewritten from the throttle;
    // in flight it carries over and changes only through the air thrust.
    float forward = 0.0f;
    float throttle_value = 0.0f, turn_value = 0.0f, jump = 0.0f, air = 0.0f;

    EntityHandle vehicle() override { return kSelf; }
    void stop() override { throttle_value = turn_value = jump = air = 0.0f; }
    void drive(float) override {}
    bool recently_hit() override { return false; }
    void set_trigger(std::int32_t) override {}
    // Reads the sign of the throttle, which on the ground is also the direction of motion, because
    // integrate sets the speed from it without lag.
    bool reversing() override { return throttle_value < 0.0f; }
    float throttle() override { return throttle_value; }
    void set_throttle(float v) override { throttle_value = v; }
    void set_turn(float v) override { turn_value = v; }
    void set_jump_thrust(float v) override { jump = v; }
    void set_air_thrust(float v) override { air = v; }
    float turn() override { return turn_value; }
    bool manoeuvre_check() override { return false; }
    EntityHandle last_attacker() override { return 0; }

    // Compares with exactly zero, which works because integrate clamps a landing to y = 0.
    // Hooks::motion_state reports this value to the brain.
    bool airborne() const { return y > 0.0f; }
    // Advances one tick, with velocities updated before the positions that use them. The factors
    // 10 and 4 must agree with Hooks::speed_for_throttle and Hooks::world_value, or the brain
    // plans with a different vehicle from the one that moves.
    void integrate(float dt) {
        yaw += turn_value * 1.5f * dt;
        // In the take-off tick y is still 0, so jump thrust alone already counts as flight.
        // Otherwise the forward speed would be reset from the throttle just as the vehicle leaves
        // the ground.
        if (airborne() || jump > 0.0f) {
            forward += air * 4.0f * dt;
        } else {
            forward = throttle_value * 10.0f;
        }
        x += std::sin(yaw) * forward * dt;
        z += std::cos(yaw) * forward * dt;
        // With full thrust and dt 0.05, vy gains (12 - 4) * 0.05 = 0.4 and y then gains 0.02.
        // Without thrust on the ground vy becomes -0.2 and y -0.01, which the clamp below puts
        // back to zero.
        vy += (12.0f * jump - 4.0f) * dt;
        y += vy * dt;
        // Clearing vy as well keeps the fall from building up while the vehicle stands, which
        // would otherwise eat into the next jump.
        if (y <= 0.0f) {
            y = 0.0f;
            vy = 0.0f;
        }
    }
};

// Answers the brain's queries about kSelf from the car and leaves other entities' positions to the
// recording base. Tests script the rest through the public fields: gate name, jump capacity and
// random numbers.
class Hooks : public kv3test::RecordingBrainHooks {
public:
    // Not owned. While it is null the queries fall back to fixed answers, such as a +z heading and
    // zero speed.
    FakeVehicle* car = nullptr;
    // The vehicle's name as describe reports it, compared by gate steps. It may be null, which the
    // link weight test uses for a vehicle that has none.
    const char* gate_name = "tank";
    // Jump capacity as describe reports it; at the default of 0 a link through a jump step has no
    // weight.
    std::int32_t capacity = 0;
    std::vector<std::int32_t> randoms;
    // Counts every call to random(), including those past the end of the scripted list, so a test
    // can prove that a choice needed no random number.
    std::int32_t random_calls = 0;
    std::vector<std::string> jets;
    bool has_formation = false;

    Hooks() {
        quiet.insert({"speed_for_throttle", "throttle_for_speed", "world_value", "push_z", "push_y",
                      "motion_state", "is_shut_down", "count_old_event"});
    }

    void position(EntityHandle h, float* p) override {
        if (h == kSelf && car != nullptr) {
            p[0] = car->x, p[1] = car->y, p[2] = car->z;
            return;
        }
        RecordingBrainHooks::position(h, p);
    }
    void ground_position(EntityHandle, float* hx, float* hz) override {
        *hx = car != nullptr ? std::sin(car->yaw) : 0.0f;
        *hz = car != nullptr ? std::cos(car->yaw) : 1.0f;
    }
    // Gives a top speed of 10 units/s at setting 1, the limit that the jump planning runs into in
    // the apex wait case.
    float speed_for_throttle(EntityHandle, float setting) override { return 10.0f * setting; }
    double throttle_for_speed(EntityHandle, float) override { return 2.0; }  // the stopping distance
    float world_value() override { return 4.0f; }                            // gravity
    float push_z(EntityHandle) override { return car != nullptr ? car->forward : 0.0f; }
    bool motion_state(EntityHandle) override { return car != nullptr && car->airborne(); }
    void set_push(EntityHandle, float a, float b, float c) override {
        jets.push_back(kv3test::brain_trace_value(a) + "," + kv3test::brain_trace_value(b) + "," +
                       kv3test::brain_trace_value(c));
    }
    void describe(EntityHandle, EntityDescription* d) override {
        d->name = gate_name;
        d->count = capacity;
    }
    // Only records the request. The car is not moved, so its own yaw stays as it was after a
    // deploy node places it.
    void place(EntityHandle, const float* point, float heading) override {
        placed.push_back({point[0], point[1], point[2], heading});
    }
    std::vector<std::vector<float>> placed;
    // Null unless a test sets has_formation, which is how the shared state test gets a squad
    // without a formation net.
    FormationNet* formation_net() override { return has_formation ? BrainHooks::formation_net() : nullptr; }
    std::int32_t random() override {
        // The post-increment makes the first call read entry 0. When the script runs out the
        // answer is 0, which picks the first of the weighted links.
        const std::size_t k = static_cast<std::size_t>(random_calls++);
        return k < randoms.size() ? randoms[k] : 0;
    }
};

// A net built in code; the net owns its nodes and steps.
struct TinyNet {
    CompiledNet* net;
    explicit TinyNet(std::int32_t number) : net(new CompiledNet(number, 16)) {}
    ~TinyNet() { delete net; }

    // The height comes last and defaults to the ground, so the argument order is x, z, y while the
    // stored position is x, y, z.
    NodeStep* node(float x, float z, float y = 0.0f) {
        const float at[3] = {x, y, z};
        auto* n = new NodeStep(kNodeKind, at, nullptr, 0);
        // Set by hand because these nodes are filled in directly with pointers to their links.
        n->resolved = 1;
        net->table.push_back(n);
        return n;
    }
    template <class S>
    S* step(S* s, Behaviour* next) {
        // A step has one successor, held in next, unlike a node with its list of links. Calls can
        // be nested to build a chain, since the inner step is created first and returned as the
        // outer one's successor.
        s->next = next;
        net->table.push_back(s);
        return s;
    }
    static void link(NodeStep* from, Behaviour* to) { from->links.push_back(to); }
};

class NetWalkTest : public testing::Test {
protected:
    Hooks hooks;
    FakeVehicle car;

    // The hooks have to be installed before a brain is made, so derived fixtures call this first.
    void SetUp() override {
        hooks.car = &car;
        set_brain_hooks(&hooks);
        brain_flag() = 1;
    }
    void TearDown() override {
        brain_flag() = 0;
        set_brain_hooks(nullptr);
        // Valves are found by name in a common registry. Clearing it keeps a value set in one test
        // from opening a link in the next.
        valves_clear();
    }
    // Parameters with avoidance, scanning and attack off, so that only the net steers the vehicle.
    // Tests that need one of these switch it on in brain->params afterwards.
    static AiParams quiet_params() {
        AiParams p;
        p.always_active = 1;
        p.avoid_on = 0;
        p.scan_hit = 0;
        p.scan_time = 0;
        p.attack_enabled = 0;
        return p;
    }
};

TEST_F(NetWalkTest, LinkWeightsPassOnlyWhereTheStepsTestHolds) {
    TinyNet t(9101);
    NodeStep* from = t.node(0.0f, 0.0f);
    NodeStep* to = t.node(0.0f, 10.0f);
    Valve* open = valve_get("walk_open");
    open->set(3);
    // The first pair fails, as walk_shut is not set to 1, and the second holds. The union is
    // expected to pass, so one matching pair is enough.
    std::vector<ValvePair> pairs = {{valve_get("walk_shut"), 1}, {open, 3}};
    std::vector<ValvePair> no_pairs = {{valve_get("walk_shut"), 1}};
    struct Case {
        const char* what;
        Behaviour* link;
        const char* gate_name;
        std::int32_t capacity;
        float weight;
    };
    // A step contributes no weight of its own: if its test holds, the weight and the aim come from
    // the node at the end of the chain, and one failing test makes the whole link 0. The "tanks"
    // gate shows that names must match in full, not just by prefix.
    const std::vector<Case> cases = {
        {"node", to, "tank", 0, kNodeLinkWeight},
        {"plain step", t.step(new Step(kSoundKind), to), "tank", 0, kNodeLinkWeight},
        {"valve holds the value", t.step(new ValveStep(open, 3), to), "tank", 0, kNodeLinkWeight},
        {"valve differs", t.step(new ValveStep(open, 4), to), "tank", 0, 0.0f},
        {"no valve", t.step(new ValveStep(nullptr, 0), to), "tank", 0, 0.0f},
        {"jump with capacity", t.step(new ValueStep(kJumpKind, 3.0f), to), "tank", 1, kNodeLinkWeight},
        {"jump without capacity", t.step(new ValueStep(kJumpKind, 3.0f), to), "tank", 0, 0.0f},
        {"speed step", t.step(new ValueStep(kSpeedKind, 0.5f), to), "tank", 0, kNodeLinkWeight},
        {"gate of the vehicle's name", t.step(new GateStep("tank"), to), "tank", 0, kNodeLinkWeight},
        {"gate of another name", t.step(new GateStep("tanks"), to), "tank", 0, 0.0f},
        {"gate without a name", t.step(new GateStep(nullptr), to), "tank", 0, 0.0f},
        {"vehicle without a gate name", t.step(new GateStep("tank"), to), nullptr, 0, 0.0f},
        {"union with a matching pair", t.step(new UnionStep(pairs), to), "tank", 0, kNodeLinkWeight},
        {"union without", t.step(new UnionStep(no_pairs), to), "tank", 0, 0.0f},
        {"step to nowhere", t.step(new Step(kSoundKind), null_behaviour()), "tank", 0, 0.0f},
        {"two steps", t.step(new ValveStep(open, 3), t.step(new GateStep("tank"), to)), "tank", 0,
         kNodeLinkWeight},
    };
    auto brain = std::make_unique<Brain>(t.net, quiet_params());
    // Set directly because link_weight is called without brain->update, which is what hands over
    // the controls in the walk tests.
    brain->controls = &car;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hooks.gate_name = c.gate_name;
        hooks.capacity = c.capacity;
        AimRecord aim;
        from->position(aim.origin);
        EXPECT_EQ(c.link->link_weight(*brain, from, aim), c.weight);
        // The aim is only checked for a passable link. From z = 0 to the node at z = 10 that gives
        // distance 10 along +z, however many steps lie between.
        if (c.weight > 0.0f) {
            EXPECT_EQ(aim.state, 0.0f);
            EXPECT_EQ(aim.distance, 10.0f);
            EXPECT_EQ(aim.direction[2], 1.0f);
        }
    }
}

TEST_F(NetWalkTest, AimingWithinAUnitTakesTheFallbackHeading) {
    struct Case {
        float target_x;
        float heading[2];
        float distance;
        float direction_x, direction_z;
    };
    // At 3 units the direction comes from the target itself. At 0.5 units it comes from the
    // heading instead, with {0, 2} normalised to {0, 1} while the distance stays 0.5.
    const std::vector<Case> cases = {
        {3.0f, {0.0f, 1.0f}, 3.0f, 1.0f, 0.0f},
        {0.5f, {0.0f, 2.0f}, 0.5f, 0.0f, 1.0f},
        {0.0f, {0.0f, 0.0f}, 0.1f, 0.0f, 1.0f},  // no heading: +z, at least 0.1
    };
    for (const Case& c : cases) {
        AimRecord aim;
        const float target[3] = {c.target_x, 0.0f, 0.0f};
        aim.aim(target, c.heading);
        EXPECT_EQ(aim.state, 0.0f);
        EXPECT_FLOAT_EQ(aim.distance, c.distance);
        EXPECT_FLOAT_EQ(aim.direction[0], c.direction_x);
        EXPECT_FLOAT_EQ(aim.direction[2], c.direction_z);
        // For the target at x = 0.5 the origin becomes (0.5, -0.5) in x and z, so that origin,
        // direction and distance still agree with one another.
        if (c.distance < 1.0f) {
            // The origin is moved behind the target along the heading.
            EXPECT_FLOAT_EQ(aim.origin[0], c.target_x);
            EXPECT_FLOAT_EQ(aim.origin[2], -c.distance);
        }
    }
}

TEST_F(NetWalkTest, ChoosingALinkIsBiasedAheadAndUsesNoRandomNumberForOneLink) {
    TinyNet t(9102);
    NodeStep* middle = t.node(0.0f, 0.0f);
    NodeStep* ahead = t.node(0.0f, 20.0f);
    NodeStep* back = t.node(0.0f, -20.0f);
    auto brain = std::make_unique<Brain>(t.net, quiet_params());
    brain->controls = &car;
    // The vehicle's heading for the choice. It makes the link toward +z the favoured one whenever
    // both are passable.
    const float north[2] = {0.0f, 1.0f};

    // One passable link (the other is shut) is taken without a random number.
    TinyNet::link(middle, t.step(new ValveStep(valve_get("walk_shut"), 1), ahead));
    TinyNet::link(middle, back);
    hooks.random_calls = 0;
    // The back link wins although it lies behind the heading, because the bias only weighs
    // passable links against each other and never rules one out.
    EXPECT_EQ(choose_link(*brain, middle, north, nullptr), back);
    EXPECT_EQ(hooks.random_calls, 0);
    NodeStep* lone = t.node(5.0f, 5.0f);
    TinyNet::link(lone, ahead);
    EXPECT_EQ(choose_link(*brain, lone, north, nullptr), ahead);
    TinyNet::link(lone, null_behaviour());  // a null link is never counted
    EXPECT_EQ(choose_link(*brain, lone, north, nullptr), ahead);
    EXPECT_EQ(hooks.random_calls, 0);
    NodeStep* dead_end = t.node(9.0f, 9.0f);
    TinyNet::link(dead_end, t.step(new GateStep("other"), ahead));
    // With no passable link the result is null, and the caller has to cope with that; in the walk
    // below, a node then waits and tries again.
    EXPECT_EQ(choose_link(*brain, dead_end, north, nullptr), nullptr);

    // Ahead against back: weights 1.0 : 0.01 of the node weight.
    middle->links = {ahead, back};
    std::vector<float> sums;
    struct Case {
        std::int32_t random;
        NodeStep* chosen;
    };
    // The total is 1.01 node weights, so the split lies at 1 / 1.01 = 0.9901 of the random range,
    // near 32443. The values 32400 and 32480 fall on either side of it, and 32767 checks that the
    // top of the range still gives the last link.
    const std::vector<Case> cases = {{0, ahead}, {32400, ahead}, {32480, back}, {32767, back}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.random);
        hooks.randoms = {c.random};
        hooks.random_calls = 0;
        EXPECT_EQ(choose_link(*brain, middle, north, &sums), c.chosen);
        EXPECT_EQ(hooks.random_calls, 1);
        // The sums are running totals, one for each link, so the second link's own weight is the
        // difference of the two. The vector is reused between cases, and its size shows that each
        // choice starts it afresh.
        ASSERT_EQ(sums.size(), 2u);
        EXPECT_FLOAT_EQ(sums[0], kNodeLinkWeight * 1.0f);
        EXPECT_FLOAT_EQ(sums[1] - sums[0], kNodeLinkWeight * 0.01f);
    }
}

// ---- The simple states, run in a frame of a brain.

class StepStateTest : public NetWalkTest {
protected:
    // Declared before the brain and the frame so that it is destroyed after them.
    TinyNet t{9103};
    NodeStep* home = nullptr;
    std::unique_ptr<Brain> brain;
    // A frame of the fixture's own, not one on the brain's stack. Tests of steps that push a frame
    // have to use brain->frames instead.
    Frame frame;

    void SetUp() override {
        NetWalkTest::SetUp();
        home = t.node(0.0f, 50.0f);
        brain = std::make_unique<Brain>(t.net, quiet_params());
        brain->controls = &car;
        frame.brain = brain.get();
    }
    // The state goes first, then the brain, while the hooks are still installed and the net still
    // exists.
    void TearDown() override {
        frame.state.reset();
        brain.reset();
        NetWalkTest::TearDown();
    }
    // Starts `b`'s state in the frame and runs `frames` updates at `now`.
    void run(Behaviour* b, float now, int frames = 1) {
        // The clock is set before make_state because timed states work out their times when they
        // are created.
        hooks.now = now;
        brain->state_changed = 0;
        frame.state = b->make_state(frame);
        // An update may replace frame.state with the next behaviour's state, so the loop reads it
        // again each time and stops if it is gone.
        for (int i = 0; i < frames && frame.state != nullptr; ++i) frame.state->update(0.1f);
    }
    // Compares the exact dynamic type, so a state derived from NodeState for the same node would
    // not count.
    bool runs_home() const {
        return frame.state != nullptr && frame.state->behaviour() == home &&
               typeid(*frame.state) == typeid(NodeState);
    }
};

TEST_F(StepStateTest, OneFrameStepsHandOverWithTheFlag) {
    Valve* v = valve_get("walk_assign");
    struct Case {
        const char* what;
        Behaviour* step;
    };
    // The gate asks for a name the vehicle does not have and still hands over. Gates are tested by
    // link_weight when the link is chosen, not again when the step runs.
    const std::vector<Case> cases = {
        {"gate", t.step(new GateStep("anything"), home)},
        {"valve", t.step(new ValveStep(v, 0), home)},
        {"assign", t.step(new AssignStep(v, 7), home)},
        {"speed", t.step(new ValueStep(kSpeedKind, 0.25f), home)},
        {"sound", t.step(new SoundStep(nullptr), home)},
        {"scan", t.step(new ScanStep(kScanKind, {}), home)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run(c.step, 1.0f);
        EXPECT_TRUE(runs_home());
        EXPECT_EQ(brain->state_changed, 1);
    }
    // Handing over is not enough: the assign and speed steps must also have left their values
    // behind, and no later case in the table overwrites them.
    EXPECT_EQ(v->value(), 7);
    EXPECT_EQ(brain->speed, 0.25f);
}

TEST_F(StepStateTest, WaitsHandOverWithoutTheFlag) {
    struct Case {
        const char* what;
        std::uint32_t kind;
        float value, start, now;
        bool handed_over;
    };
    // An interval counts from the creation of the state, so 2 s from 10 ends after 12, while an
    // until wait compares with the clock itself. Both comparisons are strict: at exactly 12 or 15
    // the state still waits.
    const std::vector<Case> cases = {
        {"interval, still waiting", kWaitIntervalKind, 2.0f, 10.0f, 12.0f, false},
        {"interval, over", kWaitIntervalKind, 2.0f, 10.0f, 12.01f, true},
        {"until, still waiting", kWaitTimeKind, 15.0f, 10.0f, 15.0f, false},
        {"until, already past", kWaitTimeKind, 5.0f, 10.0f, 10.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* wait = t.step(new ValueStep(c.kind, c.value), home);
        // Creation and update happen at different times here, which run() cannot do since it uses
        // one time for both.
        hooks.now = c.start;
        frame.state = wait->make_state(frame);
        hooks.now = c.now;
        brain->state_changed = 0;
        frame.state->update(0.1f);
        EXPECT_EQ(runs_home(), c.handed_over);
        EXPECT_EQ(brain->state_changed, 0);
    }
}

TEST_F(StepStateTest, ScanItemsSetTheParametersAndTheLaterItemWins) {
    using E = ScanStep::Entry;
    auto* scan = t.step(new ScanStep(kScanKind, {E{kScanAimOff, 0}, E{kScanHitOff, 0}, E{kScanTimeOn, 0},
                                                 E{kCanLeaveOn, 0}, E{kCanLeaveOff, 0}, E{0x123456, 0}}),
                        home);
    // Each starting value is the opposite of the expected one, so a scan step that did nothing
    // would fail every check below.
    brain->params.scan_aim = 1;
    brain->params.scan_hit = 1;
    brain->params.scan_time = 0;
    brain->params.attack_enabled = 1;
    brain->activation_time = 3.0f;
    run(scan, 1.0f);
    EXPECT_EQ(brain->params.scan_aim, 0);
    EXPECT_EQ(brain->params.scan_hit, 0);
    EXPECT_EQ(brain->params.scan_time, 1);
    EXPECT_EQ(brain->params.attack_enabled, 0);
    EXPECT_EQ(brain->activation_time, FLT_MAX);
    // The same two items in reverse order give the opposite result, which shows that the order
    // decides and not a priority of one item.
    auto* leave = t.step(new ScanStep(kCanLeaveKind, {E{kCanLeaveOff, 0}, E{kCanLeaveOn, 0}}), home);
    run(leave, 1.0f);
    EXPECT_EQ(brain->params.attack_enabled, 1);
}

TEST_F(StepStateTest, JumpTimesForLevelHigherAndLowerLandingsAndTheApexWait) {
    // Gravity value 4 gives k = -2 and d = 1/12; apex height 3.
    struct Case {
        const char* what;
        float land_y, land_z;
        float air_speed, t1, t2, t3, t4, t5;
    };
    // The apex lies 3 units above the higher of start and landing, so a landing at 0.75 needs a
    // rise of 3.75. The thrust time is sqrt(rise * d).
    const float c_hi = std::sqrt(3.75f / 12.0f);  // rise 3.75
    // Level case: sqrt(3 / 12) = 0.5 s of thrust at a net 8 units/s^2 gives 1 unit of height and
    // speed 4, and coasting for 1 s against 4 adds the other 2. The descent mirrors this, so the
    // flight takes 3 s and 6 units need an air speed of 2. In the last case 60 units at speed 10
    // take 6 s, and the missing 3 s go between t2 and t3.
    const std::vector<Case> cases = {
        {"level", 0.0f, 6.0f, 2.0f, 0.5f, 1.5f, 1.5f, 2.5f, 3.0f},
        {"higher", 0.75f, 6.0f, 6.0f / (3.0f * c_hi + 1.5f), c_hi, 3.0f * c_hi, 3.0f * c_hi,
         3.0f * c_hi + 1.0f, 3.0f * c_hi + 1.5f},
        {"lower", -0.75f, 6.0f, 6.0f / (1.5f + 3.0f * c_hi), 0.5f, 1.5f, 1.5f, 1.5f + 2.0f * c_hi,
         1.5f + 3.0f * c_hi},
        // 60 units cannot be covered at the top speed 10 in the 3 s flight:
        // 3 s at the apex.
        {"apex wait", 0.0f, 60.0f, 10.0f, 0.5f, 1.5f, 4.5f, 5.5f, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NodeStep* landing = t.node(0.0f, c.land_z, c.land_y);
        auto* jump = t.step(new ValueStep(kJumpKind, 3.0f), landing);
        hooks.now = 100.0f;
        frame.state = jump->make_state(frame);
        auto* state = dynamic_cast<JumpState*>(frame.state.get());
        ASSERT_NE(state, nullptr);
        EXPECT_NEAR(state->air_speed, c.air_speed, 1e-5f);
        // The times are absolute and start at 100, where a float is coarser than near zero, hence
        // the wider tolerance than for the air speed.
        EXPECT_NEAR(state->t1 - 100.0f, c.t1, 1e-4f);
        EXPECT_NEAR(state->t2 - 100.0f, c.t2, 1e-4f);
        EXPECT_NEAR(state->t3 - 100.0f, c.t3, 1e-4f);
        EXPECT_NEAR(state->t4 - 100.0f, c.t4, 1e-4f);
        EXPECT_NEAR(state->t5 - 100.0f, c.t5, 1e-4f);
        EXPECT_EQ(state->phase, 0);
    }
}

TEST_F(StepStateTest, TheJumpsPhasesFollowTheClockAndTheLanding) {
    NodeStep* landing = t.node(0.0f, 60.0f);
    auto* jump = t.step(new ValueStep(kJumpKind, 3.0f), landing);
    hooks.now = 0.0f;
    frame.state = jump->make_state(frame);
    auto* state = dynamic_cast<JumpState*>(frame.state.get());
    ASSERT_NE(state, nullptr);
    // Replaced by a value that differs from both full and no thrust, so the apex wait can be told
    // apart in the table.
    state->apex_thrust = 0.25f;
    // now, airborne, the phase it ends in and the jump thrust given.
    struct Step {
        float now;
        float height;
        std::int32_t phase;
        float thrust;
    };
    // Step is the local struct here and hides the net's step type for the rest of this test. The
    // times bracket t1 = 0.5 and t3 = 4.5 to show that a phase ends at its time, not after it.
    const std::vector<Step> steps = {
        {0.0f, 0.0f, 10, 1.0f},                           // 0 -> 10 at once
        {0.49f, 1.0f, 10, 1.0f},  {0.5f, 1.0f, 1, 0.0f},  // t1
        {1.5f, 3.0f, 11, 0.25f},                          // t2: jets reset, the apex wait begins
        {4.49f, 3.0f, 11, 0.25f}, {4.5f, 3.0f, 3, 0.0f},  // t3
        {5.5f, 1.0f, 4, 1.0f},                            // t4
        {6.0f, 0.5f, 6, 0.0f},                            // t5: steering ends, the landing jets
        {6.1f, 0.1f, 6, 0.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.now);
        hooks.now = s.now;
        car.y = s.height;
        frame.state->update(0.05f);
        // Guards the raw pointer: as long as the frame still holds this state it may be read in
        // the next lines.
        ASSERT_EQ(frame.state.get(), state);
        EXPECT_EQ(state->phase, s.phase);
        EXPECT_EQ(car.jump, s.thrust);
    }
    EXPECT_EQ(state->steer, 0);
    EXPECT_EQ(hooks.jets, (std::vector<std::string>{"0,0,0", "0,0,0", "0,-2,0"}));
    // The clock alone does not end the jump. Phase 6 lasts until the vehicle is down, and only
    // then does the landing node take over.
    car.y = 0.0f;
    frame.state->update(0.05f);
    EXPECT_TRUE(frame.state != nullptr && frame.state->behaviour() == landing);
}

TEST_F(StepStateTest, AFieldBaseWaitTakesLinkOneOnTheValveAndLinkZeroAfterItsTime) {
    NodeStep* gone = t.node(10.0f, 0.0f);
    const float at[3] = {0.0f, 0.0f, 0.0f};
    auto* wait = new McbWaitNode(kMcbWaitNodeKind, at, nullptr, 0);
    wait->resolved = 1;
    // The order matters: index 0 is taken when the time is up, index 1 when the valve holds the
    // flag.
    wait->links = {gone, home};
    wait->valve = valve_get("walk_mcb");
    wait->flag = 2;
    wait->value = 20.0f;
    t.net->table.push_back(wait);
    run(wait, 5.0f);
    EXPECT_EQ(frame.state->behaviour(), wait);  // the valve differs
    wait->valve->set(2);
    frame.state->update(0.1f);
    EXPECT_TRUE(runs_home());
    wait->valve->set(0);
    // The state is created at 20.5 and leaves in its first update, so value 20 is a point on the
    // clock and not a wait counted from arrival.
    run(wait, 20.5f);
    EXPECT_EQ(frame.state->behaviour(), gone);
}

TEST_F(StepStateTest, ADeployNodeReachedWhileTheDeployValveHoldsZeroGoesOnAtOnce) {
    // Set to 1 first so that the reset has something to change.
    valve_get(kDeployValveName)->set(1);
    deploy_valve_reset();
    EXPECT_EQ(valve_find(kDeployValveName)->value(), 0);
    const float at[3] = {0.0f, 0.0f, 0.0f};
    auto* deploy = new DeployNode(kDeployNodeKind, at, nullptr, 0);
    deploy->resolved = 1;
    deploy->links = {home};
    t.net->table.push_back(deploy);
    brain->params.avoid_on = 1;
    // The vehicle stands on the node; its lane is empty.
    run(deploy, 1.0f);
    // Arrived: avoidance off, the creep toward the node...
    hooks.now = 1.1f;
    // Stops as soon as another behaviour takes over, so the home node's state is not updated and
    // avoid_on is read just after the hand-over.
    for (int i = 0; i < 4 && frame.state != nullptr && frame.state->behaviour() == deploy; ++i)
        frame.state->update(0.1f);
    // ...and the deploy check lets it go on, avoidance back on.
    EXPECT_TRUE(runs_home());
    EXPECT_EQ(brain->params.avoid_on, 1);
}

TEST_F(StepStateTest, ADeployNodeAsksForTheDeployAndGoesOnWhenItHappened) {
    // Any passage straight through the node, as in the test before, is ruled out by this value.
    valve_get(kDeployValveName)->set(1);
    NodeStep* target = t.node(0.0f, -10.0f);
    const float at[3] = {0.0f, 0.0f, 0.0f};
    struct Case {
        std::int32_t start_held;  // what the start valve holds before
        std::int32_t waits_in;
    };
    // The start valve ends up holding the flag 2 in both cases. If it held 2 already the node
    // waits in phase 42 instead of 5, but it leaves on the same condition.
    for (const Case& c : std::vector<Case>{{0, 5}, {2, 42}}) {
        SCOPED_TRACE(c.start_held);
        auto* deploy = new DeployNode(kDeployNodeKind, at, nullptr, 0);
        deploy->resolved = 1;
        deploy->links = {home};
        deploy->first_valve = valve_get("walk_deploy_start");
        deploy->flag = 2;
        deploy->second_valve = valve_get("walk_deploy_done");
        deploy->value = 1;
        deploy->deploy_target = target;
        t.net->table.push_back(deploy);
        deploy->first_valve->set(c.start_held);
        deploy->second_valve->set(0);
        hooks.placed.clear();
        brain->params.avoid_on = 1;
        // On the node, facing away from the target: arrives, aligns, is placed
        // on the node facing the target and asks for the deploy.
        run(deploy, 1.0f);
        auto* state = dynamic_cast<DeployState*>(frame.state.get());
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->phase, c.waits_in);
        EXPECT_EQ(deploy->first_valve->value(), 2);
        EXPECT_EQ(brain->params.avoid_on, 0);
        ASSERT_EQ(hooks.placed.size(), 1u);
        // The target lies toward -z, half a turn from yaw 0. Both +pi and -pi describe that
        // heading, so the sign is dropped.
        EXPECT_NEAR(std::abs(hooks.placed[0][3]), 3.14159265f, 1e-6f);  // facing the target
        EXPECT_EQ(state->wanted_heading[2], 1.0f);
        // The done valve still holds 0 and not the node's value 1, so a further update must change
        // nothing.
        frame.state->update(0.1f);
        EXPECT_EQ(frame.state.get(), state);
        // The deploy happened: avoidance on again and the node's link taken.
        deploy->second_valve->set(1);
        frame.state->update(0.1f);
        EXPECT_TRUE(runs_home());
        EXPECT_EQ(brain->params.avoid_on, 1);
    }
}

TEST_F(StepStateTest, TheDefaultStateHandsOverToTheNodeNearestTheVehicle) {
    NodeStep* near_node = t.node(3.0f, 3.0f);
    car.x = 2.0f;
    car.z = 2.0f;
    // The default state finds the nearest node through the frame's net part. The node at (3, 3) is
    // about 1.4 units away and home about 48.
    frame.part = t.net->make_part(frame);
    run(default_behaviour(), 1.0f);
    ASSERT_NE(frame.state, nullptr);
    EXPECT_EQ(frame.state->behaviour(), near_node);
    EXPECT_EQ(brain->state_changed, 1);
    // Without a net part it stands.
    frame.part.reset();
    run(default_behaviour(), 1.0f);
    EXPECT_EQ(frame.state->behaviour(), default_behaviour());
}

TEST_F(StepStateTest, TheSharedStateEntersTheNetAtTheNearestNodeUnlessASquadMemberKeepsFormation) {
    NodeStep* near_node = t.node(30.0f, 0.0f);
    car.x = 28.0f;
    car.z = 1.0f;
    // A squad member in squad mode 4 without a formation net stays.
    hooks.entity(kSelf).record.flags = 0x10;
    hooks.answers["game_mode"] = 5;  // the squad mode is the answer less 1
    // Uses the brain's own bottom frame, because entering the net pushes a second frame on top of
    // it and the test counts them.
    Frame& bottom = brain->frames.front();
    bottom.state = shared_behaviour()->make_state(bottom);
    const std::size_t depth = brain->frames.size();
    bottom.state->update(0.1f);
    EXPECT_EQ(brain->frames.size(), depth);
    // Anyone else enters the net where it stands.
    hooks.entity(kSelf).record.flags = 0;
    bottom.state->update(0.1f);
    ASSERT_EQ(brain->frames.size(), depth + 1);
    EXPECT_EQ(brain->top_state()->behaviour(), near_node);
    // The first lane starts where the vehicle stands, not at the node it is heading for.
    EXPECT_EQ(brain->lane_from[0], 28.0f);
    EXPECT_EQ(brain->lane_from[2], 1.0f);
}

TEST_F(NetWalkTest, ABackupNodeIsReachedInReverseAndLeftFacingOn) {
    TinyNet t(9105);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    auto* backup = new NodeStep(kBackupNodeKind, origin, nullptr, 0);
    backup->resolved = 1;
    t.net->table.push_back(backup);
    NodeStep* beyond = t.node(0.0f, -100.0f);
    TinyNet::link(backup, beyond);
    // The vehicle stands 40 units from the node, facing it.
    car.z = 40.0f;
    // Half a turn, so the car faces -z and the node. To arrive in reverse it first has to turn its
    // back to the node.
    car.yaw = 3.14159265f;
    auto brain = std::make_unique<Brain>(t.net, quiet_params());
    // The lane to the first node starts at the car, matching its position.
    brain->lane_from[2] = 40.0f;
    bool backed = false;
    std::int32_t reached_in = -1;
    for (int tick = 0; tick < 2000; ++tick) {
        hooks.now = static_cast<float>(tick) * 0.05f;
        brain->update(car, 0.05f);
        auto* s = dynamic_cast<BackupState*>(brain->top_state());
        if (s != nullptr && s->phase == 1 && car.throttle_value < 0.0f) backed = true;
        if (s != nullptr && s->phase == 2 && reached_in < 0) reached_in = tick;
        // Leaves before integrate, so the checks below see the pose in which the node was left.
        if (brain->top_state() != nullptr && brain->top_state()->behaviour() == beyond) break;
        car.integrate(0.05f);
    }
    EXPECT_TRUE(backed);
    ASSERT_GE(reached_in, 0);
    ASSERT_EQ(brain->top_state()->behaviour(), beyond);
    // It reached the node in reverse, then turned to face along its way on.
    EXPECT_NEAR(car.z, 0.0f, 2.5f);
    // The way on leads toward -z, and a value above 0.9 means within about 26 degrees of it.
    EXPECT_GT(-std::cos(car.yaw), 0.9f);
}

// ---- The walk.

TEST_F(NetWalkTest, AFakeVehicleWalksAFourNodeNetThroughValveGateAndJumpSteps) {
    TinyNet t(9104);
    NodeStep* a = t.node(0.0f, 0.0f);
    NodeStep* b = t.node(0.0f, 40.0f);
    NodeStep* c = t.node(40.0f, 40.0f);
    NodeStep* d = t.node(46.0f, 40.0f);
    Valve* door = valve_get("walk_door");
    auto* valve_step = t.step(new ValveStep(door, 1), b);
    auto* gate_mine = t.step(new GateStep("tank"), c);
    auto* gate_other = t.step(new GateStep("scout"), a);
    auto* jump = t.step(new ValueStep(kJumpKind, 3.0f), d);
    TinyNet::link(a, valve_step);
    // Linked first but shut for a "tank", so B is left with a single passable link and needs no
    // random number.
    TinyNet::link(b, gate_other);
    TinyNet::link(b, gate_mine);
    TinyNet::link(c, jump);
    // The "scout" gate is left out on purpose of the check: if its state ever ran it would be
    // logged as "?" and break the expected order.
    const std::map<Behaviour*, std::string> names = {
        {a, "A"}, {b, "B"}, {c, "C"}, {d, "D"}, {valve_step, "valve"}, {gate_mine, "gate"}, {jump, "jump"}};

    auto brain = std::make_unique<Brain>(t.net, quiet_params());
    struct Entry {
        std::string what;
        float at;
    };
    std::vector<Entry> log;
    BehaviourState* last = nullptr;
    float c_arrived = -1.0f;
    float d_arrived = -1.0f;
    float landed_x = 0.0f;
    const float dt = 0.05f;
    for (int tick = 0; tick < 1000; ++tick) {
        // Computed from the tick count instead of added up, so rounding does not build up over the
        // walk.
        hooks.now = static_cast<float>(tick) * dt;
        if (hooks.now >= 7.0f) door->set(1);
        brain->update(car, dt);
        BehaviourState* s = brain->top_state();
        // Logs a state only when it first appears on top. A jump step gets the mark "jump!" only
        // if its state really is a JumpState.
        if (s != last && s != nullptr) {
            const auto found = names.find(s->behaviour());
            log.push_back({std::string(typeid(*s).name()).find("JumpState") != std::string::npos ? "jump!"
                           : found != names.end() ? found->second
                                                  : "?",
                           hooks.now});
            last = s;
        }
        auto* at_c = dynamic_cast<NodeState*>(s);
        // Phase 2 is the node's arrived phase. The update that reached it has already tried the
        // jump link with capacity 0, so the jets given here count only at the retry.
        if (at_c != nullptr && s->behaviour() == c && at_c->phase == 2 && c_arrived < 0.0f) {
            c_arrived = hooks.now;
            hooks.capacity = 1;  // the jets are given after the first try failed
        }
        auto* at_d = dynamic_cast<NodeState*>(s);
        // Records the car's x when D first takes over, which is the landing point; 0 means not yet
        // recorded.
        if (at_d != nullptr && s->behaviour() == d && landed_x == 0.0f) landed_x = car.x;
        if (at_d != nullptr && s->behaviour() == d && at_d->phase == 2) {
            d_arrived = hooks.now;
            break;
        }
        car.integrate(dt);
    }
    std::vector<std::string> order;
    for (const Entry& e : log) order.push_back(e.what);
    // A node hands over to its link's step at the end of a frame; the step
    // passes on to the next node in the frame after.
    ASSERT_EQ(order, (std::vector<std::string>{"A", "valve", "B", "gate", "C", "jump!", "D"}));
    // A's valve is shut until 7 s: tries at 0 and 5, taken at the try at 10.
    EXPECT_NEAR(log[1].at, 10.0f, 0.06f);
    EXPECT_NEAR(log[2].at, log[1].at + dt, 0.001f);
    // B is 40 units on at 10 units/s at most.
    EXPECT_GE(log[3].at - log[2].at, 3.95f);
    EXPECT_LT(log[3].at - log[2].at, 10.0f);
    // Without jump capacity C waits for its retry 5 s after arriving.
    ASSERT_GT(c_arrived, 0.0f);
    EXPECT_NEAR(log[5].at - c_arrived, 5.0f, 0.06f);
    // The hop lasts about the 3 s of its phases (the fake's jets lift a little
    // short of the planned apex, so it lands early) and carries the vehicle
    // toward D, whose lane takes it the rest of the way.
    EXPECT_GT(log[6].at - log[5].at, 2.4f);
    EXPECT_LT(log[6].at - log[5].at, 3.5f);
    EXPECT_GT(landed_x, 41.0f);
    ASSERT_GT(d_arrived, 0.0f);
    EXPECT_NEAR(car.x, 46.0f, 2.0f);
    EXPECT_NEAR(car.z, 40.0f, 2.0f);
    // Covers the whole walk: at each node at most one link was passable at a time.
    EXPECT_EQ(hooks.random_calls, 0);
}

}  // namespace
