/*
 * Tests how a brain keeps its vehicle clear of another one, and how manoeuvre states end or give
 * way on the behaviour stack. The Station fixture fills the brain's avoid_frame by hand, first the
 * part and then the state; the tests move the vehicles through the hooks, call update, and read
 * the throttle and the state's mode. The manoeuvre test makes a fresh brain for each case and
 * works through push_behaviour and finish. In both, the hooks are installed before the brain is
 * built and removed after it is gone.
 */
#include <gtest/gtest.h>

#include <cmath>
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
constexpr EntityHandle kOther = 0x100002;
constexpr EntityHandle kPlayer = 0x100009;
constexpr float kPi = 3.14159265f;

struct Station : ::testing::Test {
    kv3test::WorldHooks hooks;
    kv3test::FakeBrainControls controls;
    // Takes references to the two members above, so it has to be declared after them.
    kv3test::FakeVehicle vehicle{hooks, controls, kSelf};
    std::unique_ptr<Brain> brain;

    void SetUp() override {
        set_brain_hooks(&hooks);
        brain_flag() = 1;
        controls.handle = kSelf;
        hooks.answers["is_alive"] = 1;
        hooks.answers["player_vehicle_handle"] = kPlayer;
        hooks.entity(kPlayer);
        hooks.entity(kOther);
        AiParams p;
        p.net_number = 4321;
        brain = std::make_unique<Brain>(nullptr, p);
        brain->controls = &controls;
    }
    void TearDown() override {
        // The brain is a member and would otherwise outlive TearDown, running its destructor after
        // the hooks were removed.
        brain.reset();
        brain_flag() = 0;
        set_brain_hooks(nullptr);
    }
    // The avoidance frame keeps clear of `owner`: its state, or null.
    BehaviourState* station_for(EntityHandle owner) {
        Frame& f = brain->avoid_frame;
        // The old state goes first, while the part it was made with still exists.
        f.state.reset();
        VehicleNet* net = hooks.vehicle_net_of(owner);
        // The part must be in the frame before make_state, because the station state learns from
        // it which vehicle to avoid; without a net it is not made at all.
        f.part = net->make_part(f);
        f.state = net->table[5]->as_behaviour()->make_state(f);
        // The frame keeps ownership. The pointer is good until the next call or until the state
        // removes itself.
        return f.state.get();
    }
    void place_other(float x, float z) {
        hooks.entity(kOther).position[0] = x;
        hooks.entity(kOther).position[2] = z;
    }
};

// Goes through who yields to whom. Two squad members ignore each other, and a squad member ignores
// the player. A field base gets the hold state towards a vehicle that is not a base, and nothing
// towards another base.
TEST_F(Station, WhoKeepsClearOfWhom) {
    struct Case {
        bool self_squad, other_squad, self_base, other_base;
        EntityHandle owner;
        const char* made;  // "station", "hold" or "none"
    };
    const Case cases[] = {
        {false, false, false, false, kOther, "station"}, {true, false, false, false, kOther, "station"},
        {true, true, false, false, kOther, "none"},      {true, false, false, false, kPlayer, "none"},
        {false, false, false, false, kPlayer, "station"}, {false, false, true, false, kOther, "hold"},
        {false, false, true, true, kOther, "none"},
    };
    for (const Case& c : cases) {
        // Both flags and both base answers are rewritten for each case, since the hooks and brain
        // are shared by the whole table.
        hooks.entity(kSelf).record.flags = c.self_squad ? 0x10 : 0;
        hooks.entity(kOther).record.flags = c.other_squad ? 0x10 : 0;
        hooks.answers["is_field_base(0x100001)"] = c.self_base ? 1 : 0;
        hooks.answers["is_field_base(0x100002)"] = c.other_base ? 1 : 0;
        BehaviourState* s = station_for(c.owner);
        // Null has to be ruled out first, because typeid of a dereferenced null pointer throws.
        const std::string made = s == nullptr                                     ? "none"
                                 : typeid(*s) == typeid(StationHoldState) ? "hold"
                                                                                  : "station";
        EXPECT_EQ(made, c.made);
    }
}

// Moves the other vehicle outwards through the state's distances. Backing starts inside near,
// 13.5, but ends only beyond 15, so a vehicle hovering around 13.5 does not make the throttle
// flicker. Past far, 33, the state is dropped.
TEST_F(Station, BacksAwayWhileNearInFrontThenLetsGo) {
    vehicle.place(0, 0, 0.0f);  // facing +z
    place_other(0, 10);
    auto* s = dynamic_cast<StationState*>(station_for(kOther));
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->near, 13.5f);
    EXPECT_NEAR(s->far, 33.0f, 1e-4f);
    s->update(0.05f);
    EXPECT_EQ(s->mode, 1);
    EXPECT_EQ(controls.throttle_value, -1.0f);
    place_other(0, 14.5f);  // still within 15 and in front: keeps backing
    // A value the state would not write itself: seeing -1 afterwards proves that this update set
    // the throttle again.
    controls.throttle_value = 0.3f;
    s->update(0.05f);
    EXPECT_EQ(s->mode, 1);
    EXPECT_EQ(controls.throttle_value, -1.0f);
    place_other(0, 20);  // beyond 15: re-entry, nothing to correct
    controls.throttle_value = 0.3f;
    s->update(0.05f);
    EXPECT_EQ(s->mode, 0);
    // In mode 0 the update leaves the throttle as it found it.
    EXPECT_EQ(controls.throttle_value, 0.3f);
    place_other(0, 34);
    s->update(0.05f);
    // The state has removed itself from the frame and is destroyed, so the check reads the frame
    // and must not touch s.
    EXPECT_EQ(brain->avoid_frame.state, nullptr);
}

TEST_F(Station, APassByTooCloseSteersAsideForEightUpdates) {
    vehicle.place(0, 0, kPi / 2);  // facing +x, the other ahead and to the left
    // The distance is the root of 12 * 12 + 8 * 8, about 14.4, which is outside near at 13.5. It
    // is the course along +x, passing 8 to the side, that calls for steering.
    place_other(12, 8);
    hooks.velocities[kSelf] = {10, 0, 0};
    auto* s = dynamic_cast<StationState*>(station_for(kOther));
    ASSERT_NE(s, nullptr);
    s->update(0.05f);
    EXPECT_EQ(s->hold, 8);
    EXPECT_EQ(controls.throttle_value, 1.0f);
    EXPECT_NE(controls.turn_value, 0.0f);
    // Then no longer closing: it holds straight on for eight updates.
    hooks.velocities[kSelf] = {0, 0, 0};
    int held = 0;
    for (int i = 0; i < 12; ++i) {
        // Reset before each update, so that a 1.0 counts only when this update wrote it. Of the
        // twelve updates, eight hold and the last four leave 0.25.
        controls.throttle_value = 0.25f;
        s->update(0.05f);
        held += controls.throttle_value == 1.0f ? 1 : 0;
    }
    EXPECT_EQ(held, 8);
}

}  // namespace

namespace {

// Keeps each jump thrust the state asks for, zeros included.
struct JetControls : kv3test::FakeBrainControls {
    std::vector<float> jumps;
    void set_jump_thrust(float x) override { jumps.push_back(x); }
};

TEST(Manoeuvre, JumpsOnlyOfTheJumpKindWithCapacity) {
    struct Case {
        std::uint32_t kind;
        std::int32_t capacity;
        bool jumps;
    };
    // Thrust needs both the jump kind and a capacity; each of the first two cases lacks one of
    // them.
    const Case cases[] = {{kManoeuvreScanKind, 1, false}, {kManoeuvreJumpKind, 0, false}, {kManoeuvreJumpKind, 1, true}};
    for (const Case& c : cases) {
        kv3test::WorldHooks hooks;
        set_brain_hooks(&hooks);
        brain_flag() = 1;
        hooks.jump_capacity = c.capacity;
        hooks.answer_float("motion_value", 0.8f);  // a full jet
        JetControls controls;
        controls.handle = kSelf;
        AiParams p;
        p.net_number = 4321;
        {
            // The scope destroys the brain while the hooks are still installed.
            Brain brain(nullptr, p);
            brain.controls = &controls;
            brain.push_behaviour(nullptr, c.kind == kManoeuvreScanKind ? manoeuvre_behaviour(0)
                                                                       : manoeuvre_behaviour(1));
            auto* m = dynamic_cast<ManoeuvreState*>(brain.top_state());
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(brain.manoeuvre_count, 1);
            EXPECT_GE(m->until, 10.0f);
            // The end time is at most 20, so the loop up to 25 is sure to pass it.
            EXPECT_LE(m->until, 20.0f);
            // Nothing to face: braked in phase 1 until the time is up.
            for (float t = 0; t < 25.0f && brain.top_state() == m; t += 0.5f) {
                hooks.now = t;
                m->update(0.5f);
                // The update may end the manoeuvre and destroy m, so m is compared with the top
                // state before it is read again.
                if (brain.top_state() == m) {
                    EXPECT_EQ(m->phase, 1);
                }
            }
            EXPECT_EQ(brain.manoeuvre_count, 0);
            // Thrust is set even when no jump happens, as zero, so the log's length proves nothing
            // and the values have to be looked at.
            ASSERT_FALSE(controls.jumps.empty());
            bool jumped = false;
            for (float j : controls.jumps) jumped = jumped || j > 0.0f;
            EXPECT_EQ(jumped, c.jumps);
            // A push over a manoeuvre leaves the after-manoeuvre state, which
            // ends when it is resumed.
            brain.push_behaviour(nullptr, manoeuvre_behaviour(1));
            brain.push_behaviour(nullptr, stand_behaviour());
            EXPECT_EQ(brain.manoeuvre_count, 0);
            // The frame just below the top is the one whose manoeuvre was interrupted.
            EXPECT_EQ(typeid(*brain.frames[brain.frames.size() - 2].state), typeid(AfterManoeuvreState));
            const std::size_t frames = brain.frames.size();
            brain.top()->finish();
            // Two frames go: finish removes the stand state, and the after-manoeuvre state it
            // uncovers ends at once.
            EXPECT_EQ(brain.frames.size(), frames - 2);
        }
        brain_flag() = 0;
        set_brain_hooks(nullptr);
    }
}

}  // namespace
