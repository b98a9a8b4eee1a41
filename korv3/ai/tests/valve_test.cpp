/*
 * Exercises valves, the reactions hung on them, conditions computed from other valves, and delays
 * that set a valve later. Listeners write what they heard to one static log, so a test can check
 * the order of calls as well as the values left behind. Time is never read from a clock: each test
 * passes its own times to tick_timed_reactions. The valve store, the log and the fixes switch are
 * shared by all tests, so SetUp puts them in a known state first.
 */
#include "korv3/ai/valve.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "draxel/switches/switches.h"

namespace {

using namespace korv3::ai;

std::vector<std::string>& heard() {
    static std::vector<std::string> h;
    return h;
}

// A listener that records the valve it heard and runs an action.
class Listener : public Reaction {
public:
    // The action may be left out; an empty std::function throws when called, so react tests it
    // first.
    Listener(std::string tag, std::function<void(Valve&)> action = {}) : tag_(std::move(tag)), action_(std::move(action)) {}
    void react(Valve& valve) override {
        // The entry is logged before the action runs, so an outer listener's entry comes ahead of
        // those its action causes.
        heard().push_back(tag_ + ":" + valve.name() + "=" + std::to_string(valve.value()));
        if (action_) action_(valve);
    }

private:
    std::string tag_;
    std::function<void(Valve&)> action_;
};

class ValveTest : public ::testing::Test {
protected:
    void SetUp() override {
        valves_reset();
        heard().clear();
        // Two tests set this to 0 and TearDown does not put it back, so each test has to start
        // from 1 here.
        korv3::switches().fixes = 1;
    }
    void TearDown() override { valves_reset(); }
};

TEST_F(ValveTest, ValvesAreMadeOnceByExactName) {
    Valve* a = valve_get("Door");
    EXPECT_EQ(valve_get("Door"), a);
    // Names are case-sensitive, and a failed find makes no valve: the count below is still 1 after
    // this and the null name.
    EXPECT_EQ(valve_find("door"), nullptr);
    EXPECT_EQ(valve_get(nullptr), nullptr);
    EXPECT_EQ(a->value(), 0);
    EXPECT_EQ(valves().size(), 1u);
}

TEST_F(ValveTest, SettingTheSameValueRunsNothing) {
    Valve* a = valve_get("a");
    add_reaction(a->listener(), std::make_unique<Listener>("L"));
    // A new valve holds 0, so this is no change. set returns the value held before: 0 for the
    // change to 5, then 5 for the change to 6.
    EXPECT_EQ(a->set(0), 0);
    EXPECT_TRUE(heard().empty());
    EXPECT_EQ(a->set(5), 0);
    EXPECT_EQ(a->set(6), 5);
    EXPECT_EQ(heard(), (std::vector<std::string>{"L:a=5", "L:a=6"}));
}

// A sets B, B sets A back to another value: each listener runs once, inside the first.
TEST_F(ValveTest, ChainABARunsEachListenerOnce) {
    Valve* a = valve_get("A");
    Valve* b = valve_get("B");
    add_reaction(a->listener(), std::make_unique<Listener>("LA", [b](Valve&) { b->set(1); }));
    add_reaction(b->listener(), std::make_unique<Listener>("LB", [a](Valve&) { a->set(2); }));
    // A becomes 1 and LA sets B to 1; LB then sets A to 2 while A is still busy. That inner set
    // stores the 2 but does not run LA again, which is what ends the loop.
    a->set(1);
    EXPECT_EQ(heard(), (std::vector<std::string>{"LA:A=1", "LB:B=1"}));
    EXPECT_EQ(a->value(), 2);
    EXPECT_FALSE(a->busy());
    EXPECT_FALSE(b->busy());
}

TEST_F(ValveTest, SeveralReactionsShareOneComposite) {
    Valve* a = valve_get("a");
    add_reaction(a->listener(), std::make_unique<Listener>("1"));
    add_reaction(a->listener(), std::make_unique<Listener>("2"));
    add_reaction(a->listener(), std::make_unique<Listener>("3"));
    ASSERT_NE(a->listener()->as_composite(), nullptr);
    EXPECT_EQ(a->listener()->as_composite()->count(), 3u);
    // notify runs the listeners without a change of value, in the order they were added.
    a->notify();
    EXPECT_EQ(heard(), (std::vector<std::string>{"1:a=0", "2:a=0", "3:a=0"}));
}

TEST_F(ValveTest, ConditionKinds) {
    // With no members the two "any" kinds give 0 and the two "all" kinds give 1. A negative member
    // counts as non-zero, as in {2, -1}.
    struct Case {
        ConditionKind kind;
        std::vector<std::int32_t> members;
        std::int32_t value;
    } cases[] = {
        {ConditionKind::kAnyNonZero, {}, 0}, {ConditionKind::kAnyZero, {}, 0},
        {ConditionKind::kAllNonZero, {}, 1}, {ConditionKind::kAllZero, {}, 1},
        {ConditionKind::kAnyZero, {1, 0}, 1}, {ConditionKind::kAnyZero, {1, 1}, 0},
        {ConditionKind::kAnyNonZero, {0, 3}, 1}, {ConditionKind::kAllNonZero, {2, 0}, 0},
        {ConditionKind::kAllNonZero, {2, -1}, 1}, {ConditionKind::kAllZero, {0, 0}, 1},
        {ConditionKind::kAllZero, {0, 7}, 0},
    };
    // Counts on across the cases, so no two of them share a member valve.
    int n = 0;
    for (const Case& c : cases) {
        std::vector<Valve*> members;
        for (std::int32_t v : c.members) {
            Valve* m = valve_get(("m" + std::to_string(n++)).c_str());
            m->set(v);
            members.push_back(m);
        }
        Condition condition(c.kind, members);
        // The number printed is the count of member valves made so far, not the row: the fifth
        // row, the first with members, prints 2.
        EXPECT_EQ(condition.get(), c.value) << static_cast<int>(c.kind) << " case " << n;
        EXPECT_FALSE(condition.settable());
    }
}

TEST_F(ValveTest, ConditionsThatReachThemselvesEnd) {
    // a = any open of {a, b}; c = all closed of {d}, d = all closed of {c}.
    Valve* a = valve_get("a");
    Valve* b = valve_get("b");
    // a is a member of its own condition. While b is 0 the inner read of a adds nothing, so a is
    // 0; with b at 1 it is 1.
    a->set_holder(std::make_unique<Condition>(ConditionKind::kAnyNonZero, std::vector<Valve*>{a, b}));
    EXPECT_EQ(a->value(), 0);
    b->set(1);
    EXPECT_EQ(a->value(), 1);
    Valve* c = valve_get("c");
    Valve* d = valve_get("d");
    c->set_holder(std::make_unique<Condition>(ConditionKind::kAllZero, std::vector<Valve*>{d}));
    d->set_holder(std::make_unique<Condition>(ConditionKind::kAllZero, std::vector<Valve*>{c}));
    // Reading c meets c again inside d: that inner c counts as closed, so d is
    // open and c closed; the same holds the other way round.
    EXPECT_EQ(c->value(), 0);
    EXPECT_EQ(d->value(), 0);
}

TEST_F(ValveTest, ConditionValveIgnoresSetsButRunsItsListener) {
    Valve* m = valve_get("m");
    Valve* c = valve_get("c");
    c->set_holder(std::make_unique<Condition>(ConditionKind::kAllNonZero, std::vector<Valve*>{m}));
    add_reaction(c->listener(), std::make_unique<Listener>("C"));
    EXPECT_EQ(c->value(), 0);
    // The 5 is dropped, yet the listener runs and hears the computed value, 0.
    EXPECT_EQ(c->set(5), 0);
    EXPECT_EQ(c->value(), 0);
    EXPECT_EQ(heard(), (std::vector<std::string>{"C:c=0"}));
    // Changing the member is enough: c gives 1 on the next read without being set.
    m->set(1);
    EXPECT_EQ(c->value(), 1);
}

TEST_F(ValveTest, DelaysFireOnlyAfterTheirDueTime) {
    Valve* v = valve_get("v");
    Valve* w = valve_get("w");
    add_timed_reaction(std::make_unique<DelayTimer>(v, 12.0f, 1));
    add_timed_reaction(std::make_unique<DelayTimer>(w, 13.0f, 4));
    // A tick at exactly the due time, 12.0, does not fire the delay; the one at 12.5 does.
    tick_timed_reactions(12.0f);
    EXPECT_EQ(v->value(), 0);
    tick_timed_reactions(12.5f);
    EXPECT_EQ(v->value(), 1);
    ASSERT_NE(timed_reactions(), nullptr);
    // The fired delay is gone, and the one left still sits in a composite. Once that fires too,
    // the root itself becomes null.
    EXPECT_EQ(timed_reactions()->as_composite()->count(), 1u);
    tick_timed_reactions(13.01f);
    EXPECT_EQ(w->value(), 4);
    EXPECT_EQ(timed_reactions(), nullptr);
}

// Mend: a delay started by a delay that fires waits beside the walk; the
// fixes switch keeps or drops it as before.
TEST_F(ValveTest, DelayStartedByAFiringDelay) {
    for (int fixes : {1, 0}) {
        SCOPED_TRACE(fixes);
        // Drops the valves of the pass before, so both must be fetched again below and start at 0.
        valves_reset();
        korv3::switches().fixes = static_cast<std::uint8_t>(fixes);
        Valve* first = valve_get("first");
        Valve* second = valve_get("second");
        add_reaction(first->listener(), std::make_unique<Listener>("F", [second](Valve&) {
                         add_timed_reaction(std::make_unique<DelayTimer>(second, 20.0f, 9));
                     }));
        add_timed_reaction(std::make_unique<DelayTimer>(first, 10.0f, 1));
        // Only one delay waits here, so the root is the timer itself and no composite. It fires
        // and its listener adds the delay due at 20; with fixes at 1 the tick at 21 sets second to
        // 9, with 0 it is lost and second stays 0.
        tick_timed_reactions(11.0f);
        EXPECT_EQ(first->value(), 1);
        tick_timed_reactions(21.0f);
        EXPECT_EQ(second->value(), fixes ? 9 : 0);
        EXPECT_EQ(timed_reactions(), nullptr);
    }
}

TEST_F(ValveTest, DelayAddedUnderAPolledCompositeIsKept) {
    korv3::switches().fixes = 0;
    Valve* first = valve_get("first");
    Valve* other = valve_get("other");
    Valve* second = valve_get("second");
    add_reaction(first->listener(), std::make_unique<Listener>("F", [second](Valve&) {
                     add_timed_reaction(std::make_unique<DelayTimer>(second, 20.0f, 9));
                 }));
    add_timed_reaction(std::make_unique<DelayTimer>(first, 10.0f, 1));
    // This second delay makes the root a composite, and being due at 30 it is still waiting at
    // both ticks. The delay added during the first tick therefore survives even with fixes at 0.
    add_timed_reaction(std::make_unique<DelayTimer>(other, 30.0f, 1));
    tick_timed_reactions(11.0f);
    tick_timed_reactions(21.0f);
    EXPECT_EQ(second->value(), 9);
}

TEST_F(ValveTest, ResetDropsDelaysAndValves) {
    add_timed_reaction(std::make_unique<DelayTimer>(valve_get("v"), 1.0f, 1));
    valves_reset();
    EXPECT_EQ(timed_reactions(), nullptr);
    EXPECT_TRUE(valves().empty());
}

TEST_F(ValveTest, Anchor) {
    // Letters become lower case, and the underscore and the space each become a dash after the
    // "v-" prefix.
    EXPECT_EQ(valve_anchor("Door_2 Open"), "v-door-2-open");
    EXPECT_EQ(valve_anchor(""), "v-");
    // The hex escape ends before x, which is no hex digit, so the name is two bytes; the one
    // outside ASCII becomes a single dash.
    EXPECT_EQ(valve_anchor("\xE9x"), "v--x");
}

}  // namespace
