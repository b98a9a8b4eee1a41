/*
 * Checks the AI parameter record in three parts: its stored values (defaults, reset, unit
 * conversion, team names), its comparisons and copies, and the conditions that switch valves. The
 * value tests work on plain records, while the condition tests install recording hooks, arm a
 * valve, run check_conditions once and read the valve and the hook calls afterwards. The current
 * brain hooks are global, so a test that installs its own must set them back to null before they
 * go out of scope. Most cases sit in tables whose rows name themselves in a failure through
 * SCOPED_TRACE.
 */
#include "korv3/ai/ai_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "korv3/ai/tests/fake_brain_controls.h"
#include "korv3/ai/tests/recording_brain_hooks.h"
#include "korv3/ai/valve.h"

namespace {

using korv3::ai::AiParams;
using korv3::ai::ParamCondition;

TEST(AiParams, DefaultsAndReset) {
    AiParams p;
    // Ranges are held squared in working units, so 250000 stands for a distance of 500 and 10000
    // for 100.
    EXPECT_EQ(p.activation_range, 250000.0f);
    EXPECT_EQ(p.attack_range, 10000.0f);
    EXPECT_EQ(p.leash_range, 40000.0f);
    EXPECT_EQ(p.station_far, 900.0f);
    EXPECT_EQ(p.flags, 0xC1);
    EXPECT_EQ(p.squad_flags, 0x02);
    EXPECT_EQ(p.chassis, -1);
    EXPECT_EQ(p.avoid_on, 1);
    EXPECT_EQ(p.wake_on_player, 1);
    EXPECT_EQ(p.scan_aim, 1);
    EXPECT_EQ(p.low_health_level, 0.1f);
    EXPECT_EQ(p.team, 0);
    EXPECT_EQ(p.conditions, nullptr);
    EXPECT_FALSE(p.pilot.has_value());

    // Changes one field of each sort, a number, the optional texts and the owned list, so that
    // reset is seen to restore or drop all of them.
    p.team = 1;
    p.attack_range = 7.0f;
    p.pilot = "Scout";
    p.sound_tag = "lm1";
    p.conditions = std::make_unique<korv3::ai::ConditionList>(1);
    p.reset();
    // The defaults block holds team 0, but a reset record is on team 2.
    EXPECT_EQ(p.team, 2);
    EXPECT_EQ(p.attack_range, 10000.0f);
    EXPECT_EQ(p.conditions, nullptr);
    EXPECT_FALSE(p.pilot.has_value());
    EXPECT_FALSE(p.sound_tag.has_value());
}

TEST(AiParams, UnitsRoundTrip) {
    AiParams p;
    p.start_heading = 1.5707963f;
    p.conditions = std::make_unique<korv3::ai::ConditionList>(1);
    p.conditions->front().near_range = 400.0f;
    p.conditions->front().sight_range = 2500.0f;
    // Normalize takes the root of the squared ranges and turns the heading from radians to
    // degrees, in the conditions as well: 400 becomes 20 and 2500 becomes 50.
    p.normalize();
    EXPECT_EQ(p.activation_range, 500.0f);
    EXPECT_EQ(p.attack_range, 100.0f);
    EXPECT_EQ(p.leash_range, 200.0f);
    EXPECT_EQ(p.station_far, 30.0f);
    EXPECT_NEAR(p.start_heading, 90.0f, 1e-4);
    EXPECT_EQ(p.conditions->front().near_range, 20.0f);
    EXPECT_EQ(p.conditions->front().sight_range, 50.0f);
    // Plain distances that are not squared stay as they are.
    EXPECT_EQ(p.arrive_distance, 50.0f);

    p.to_working_units();
    // Perfect squares survive the root and the squaring exactly, so these are compared for
    // equality; the heading goes through a factor and gets a tolerance.
    EXPECT_EQ(p.activation_range, 250000.0f);
    EXPECT_EQ(p.attack_range, 10000.0f);
    EXPECT_EQ(p.leash_range, 40000.0f);
    EXPECT_EQ(p.station_far, 900.0f);
    EXPECT_NEAR(p.start_heading, 1.5707963f, 1e-6);
    EXPECT_EQ(p.conditions->front().near_range, 400.0f);

    // A range that is no perfect square comes back up to rounding.
    p.leash_range = 12345.0f;
    p.normalize();
    p.to_working_units();
    EXPECT_NEAR(p.leash_range, 12345.0f, 0.01f);
}

TEST(AiParams, TeamsByNameAndTeamWords) {
    struct Name {
        const char* name;
        std::int32_t team;
    };
    // Names are case-sensitive, and whatever isn't recognised, empty and null included, falls to
    // team 2. "Player" is there to pin the case rule.
    for (const Name& n : {Name{"stealth", 0}, Name{"player", 1}, Name{"tank", 2}, Name{"", 2}, Name{nullptr, 2},
                          Name{"Player", 2}}) {
        // A null name can't be streamed as text, so the trace gets a placeholder.
        SCOPED_TRACE(n.name != nullptr ? n.name : "(none)");
        EXPECT_EQ(AiParams::team_of_name(n.name), n.team);
    }
    // Teams 0 and 1 map to the words 1 and 2. Others, negative ones included, give 0.
    EXPECT_EQ(AiParams::team_word(0), 1u);
    EXPECT_EQ(AiParams::team_word(1), 2u);
    EXPECT_EQ(AiParams::team_word(2), 0u);
    EXPECT_EQ(AiParams::team_word(-1), 0u);
}

TEST(AiParams, BlockEquality) {
    struct Case {
        const char* what;
        // The change gets both records because some rules show only when the two sides hold
        // particular values; rows that alter one side compare it with the defaults.
        void (*change)(AiParams&, AiParams&);
        bool equal;
    };
    const Case cases[] = {
        {"defaults", [](AiParams&, AiParams&) {}, true},
        {"a float field", [](AiParams& a, AiParams&) { a.engagement_time = 21.0f; }, false},
        {"an integer field", [](AiParams& a, AiParams&) { a.skin = 3; }, false},
        {"the last position word", [](AiParams& a, AiParams&) { a.start_position[2] = 1.0f; }, false},
        {"NaN equals anything",
         [](AiParams& a, AiParams& b) {
             // A NaN is neither less nor greater than another number, and the comparison treats
             // that as no difference. The row pins this, so a rewrite with a plain == would fail
             // here.
             a.jump_height = std::numeric_limits<float>::quiet_NaN();
             b.jump_height = 3.0f;
         },
         true},
        {"a flag bit", [](AiParams& a, AiParams&) { a.flags ^= korv3::ai::kP12FlagB; }, false},
        {"squad bit 0 with bit 1 set", [](AiParams& a, AiParams&) { a.squad_flags = 0x03; }, true},
        {"squad bit 0 with bit 1 clear",
         [](AiParams& a, AiParams& b) {
             // The default has squad bit 1 set, which hides bit 0: 0x03 equals 0x02. Both sides
             // clear bit 1 here, and then 0x01 and 0x00 do differ.
             a.squad_flags = 0x01;
             b.squad_flags = 0x00;
         },
         false},
        {"squad bit 1", [](AiParams& a, AiParams&) { a.squad_flags = 0x00; }, false},
        {"squad upper bits", [](AiParams& a, AiParams&) { a.squad_flags = 0x82; }, true},
        {"the spare bytes", [](AiParams& a, AiParams&) { a.spare[0] = 9; }, true},
        {"the word outside the block", [](AiParams& a, AiParams&) { a.spare_word = 9; }, true},
        {"the texts", [](AiParams& a, AiParams&) { a.pilot = "x"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AiParams a, b;
        c.change(a, b);
        // Asked both ways round, since the answer must not depend on which side holds the NaN or
        // the squad bits.
        EXPECT_EQ(a.block_equal(b), c.equal);
        EXPECT_EQ(b.block_equal(a), c.equal);
    }
}

TEST(AiParams, ConditionEquality) {
    korv3::ai::Valve v1("one"), v2("two");
    // Builds a fresh list on each call, so two equal results have different addresses and equality
    // has to come from the contents.
    auto one = [&](ParamCondition c) {
        auto list = std::make_unique<korv3::ai::ConditionList>();
        list->push_back(c);
        return list;
    };
    ParamCondition base;
    base.valve = &v1;
    // The base sets bits that the rows then change: mode 0x05 drops bit 0x80 and is unequal. In
    // the region mode the low two bits count, so 0x03 differs from 0x01 while 0x05 does not.
    base.mode = 0x85;
    base.region_mode = 0x01;

    AiParams a, b;
    EXPECT_TRUE(a.conditions_equal(b));  // both none
    a.conditions = one(base);
    EXPECT_FALSE(a.conditions_equal(b));
    EXPECT_FALSE(b.conditions_equal(a));
    // Comparing a record with itself covers the case where both sides hold the very same list.
    EXPECT_TRUE(a.conditions_equal(a));  // the same list

    struct Case {
        const char* what;
        void (*change)(ParamCondition&, korv3::ai::Valve*);
        bool equal;
    };
    const Case cases[] = {
        {"same", [](ParamCondition&, korv3::ai::Valve*) {}, true},
        {"valve", [](ParamCondition& c, korv3::ai::Valve* other) { c.valve = other; }, false},
        {"mode", [](ParamCondition& c, korv3::ai::Valve*) { c.mode = 0x05; }, false},
        {"heat", [](ParamCondition& c, korv3::ai::Valve*) { c.heat_level = 0.5f; }, false},
        {"near", [](ParamCondition& c, korv3::ai::Valve*) { c.near_range = 4.0f; }, false},
        {"region bits", [](ParamCondition& c, korv3::ai::Valve*) { c.region_mode = 0x03; }, false},
        {"region upper bits", [](ParamCondition& c, korv3::ai::Valve*) { c.region_mode = 0x05; }, true},
        {"region", [](ParamCondition& c, korv3::ai::Valve*) { c.region = reinterpret_cast<korv3::ai::Region*>(&c); },
         false},
        {"spare byte", [](ParamCondition& c, korv3::ai::Valve*) { c.spare = 1; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from a new copy of the base, so one row's change can't leak into the
        // next.
        ParamCondition changed = base;
        c.change(changed, &v2);
        b.conditions = one(changed);
        EXPECT_EQ(a.conditions_equal(b), c.equal);
    }
    b.conditions = one(base);
    // The first entries match here, so the extra one at the end has to make the difference.
    b.conditions->push_back(base);
    EXPECT_FALSE(a.conditions_equal(b));  // lengths differ
}

TEST(AiParams, CopiesAreDeepAndKeepTheOuterWord) {
    korv3::ai::Valve v("v");
    AiParams a;
    // The spare word lies outside what is copied: the copy constructor leaves it 0, and assignment
    // keeps the target's own value, 3 further down.
    a.spare_word = 77;
    a.team = 5;
    a.pilot = "Scout One";
    a.sound_tag = "lm2";
    a.conditions = std::make_unique<korv3::ai::ConditionList>(2);
    a.conditions->front().valve = &v;

    AiParams b(a);
    EXPECT_EQ(b.spare_word, 0u);
    EXPECT_EQ(b.team, 5);
    ASSERT_NE(b.conditions, nullptr);
    // A shared list would be changed through both records and, being owned by each, freed twice;
    // the copy must have its own.
    EXPECT_NE(b.conditions.get(), a.conditions.get());
    EXPECT_EQ(b.conditions->size(), 2u);
    EXPECT_TRUE(AiParams::text_equal(a.pilot, b.pilot));
    EXPECT_TRUE(b.conditions_equal(a));

    // Assignment: the list follows the source; a source without entries drops it.
    AiParams c;
    c.spare_word = 3;
    // Starts longer than the source, so the assignment has to shrink the list from five entries to
    // two and not merely overwrite the front.
    c.conditions = std::make_unique<korv3::ai::ConditionList>(5);
    c = a;
    EXPECT_EQ(c.spare_word, 3u);
    EXPECT_EQ(c.conditions->size(), 2u);
    AiParams empty;
    // An allocated list with no entries is not the same as no list, yet assigning from it leaves
    // the target with none.
    empty.conditions = std::make_unique<korv3::ai::ConditionList>();
    c = empty;
    EXPECT_EQ(c.conditions, nullptr);
    EXPECT_FALSE(c.pilot.has_value());

    // Two absent texts do not count as equal, so text_equal also means that both texts are there.
    EXPECT_FALSE(AiParams::text_equal(std::nullopt, std::nullopt));
    EXPECT_FALSE(AiParams::text_equal(std::string("a"), std::nullopt));
    EXPECT_FALSE(AiParams::text_equal(std::string("a"), std::string("b")));
}

// Hooks whose region answers are scripted.
class RegionHooks : public kv3test::RecordingBrainHooks {
public:
    std::int32_t inside = 0;
    // Ignores the region pointer, which lets the test pass a made-up address, and logs the call so
    // that it appears in the recorded text beside the base class's calls.
    std::int32_t region_test(korv3::ai::Region*, const float*) override {
        lines.push_back("region_test()");
        return inside;
    }
};

TEST(AiParams, ConditionsFireInOrderAndSwitchTheirValve) {
    // Runs one condition per row and checks both the valve and the exact hook calls, so a change
    // in the order of the tests or a needless query fails too. As the rows show, mode bit 0x02
    // inverts the valve, 0x04 asks for ammo, 0x08 a hit, 0x10 health, 0x20 heat, 0x40 sight and
    // 0x80 nearness.
    constexpr korv3::ai::EntityHandle kSelf = 0x100001, kFoe = 0x100002;
    auto* region = reinterpret_cast<korv3::ai::Region*>(0x10);
    struct Case {
        const char* what;
        std::uint8_t mode;
        std::uint8_t region_mode;
        bool with_region;
        bool hit;
        bool foe_near;  // a hostile contact at squared distance 100
        std::int32_t inside;
        std::int32_t valve_before;
        bool fires;
        const char* calls;
        // Last and with a default, so that just the row needing a cooler value has to give it. The
        // default equals the condition's level of 0.5, which is enough to fire.
        float heat = 0.5f;
    };
    // In the row with mode 0x39 no test passes: there is no hit, heat 0.25 is under 0.5, and
    // health 0.5 is above 0.25. Because a pass would end the tests early, this row shows their
    // full order.
    const Case cases[] = {
        {"no test never fires", 0x01, 0, false, true, true, 0, 1, false, ""},
        {"hit", 0x09, 0, false, true, false, 0, 1, true, ""},
        {"not hit, heat then health asked", 0x39, 0, false, false, false, 0, 1, false,
         "heat(0x100001)\nhealth(0x100001)\n", 0.25f},
        {"heat at the level", 0x21, 0, false, false, false, 0, 1, true, "heat(0x100001)\n"},
        {"ammo without an answer and a level below 1", 0x05, 0, false, false, false, 0, 1, false, ""},
        {"near", 0x81, 0, false, false, true, 0, 1, true, ""},
        {"near but farther", 0x81, 0, false, false, false, 0, 1, false, ""},
        {"sight sees", 0x41, 0, false, false, true, 0, 1, true,
         // The sight test: both nodes left out of the segment and put back.
         "target_node_handle(0x100002)\nnode_handle(0x100001)\nnode_handle(0x100002)\nnode_intersects(0)\n"
         "node_intersects(0)\nset_node_intersects(0, 0)\nset_node_intersects(0, 0)\n"
         "target_node_handle(0x100001)\nset_node_intersects(0, 0)\nset_node_intersects(0, 0)\n"},
        {"region inside", 0x01, 0x01, true, false, false, 1, 1, true, "region_test()\n"},
        {"region inside but outside asked", 0x01, 0x02, true, false, false, 1, 1, false, "region_test()\n"},
        {"region outside", 0x01, 0x02, true, false, false, 0, 1, true, "region_test()\n"},
        {"region both: always, no test", 0x01, 0x03, true, false, false, 0, 1, true, ""},
        {"region mode 0", 0x01, 0x00, true, false, false, 1, 1, false, ""},
        {"a region mode without a region", 0x01, 0x03, false, false, false, 1, 1, false, ""},
        {"disarmed: valve already 0", 0x09, 0, false, true, false, 0, 0, false, ""},
        {"invert: armed at 0, sets 1", 0x0B, 0, false, true, false, 0, 0, true, ""},
        {"invert: disarmed at 1", 0x0B, 0, false, true, false, 0, 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegionHooks h;
        korv3::ai::set_brain_hooks(&h);
        h.answer_float("heat(0x100001)", c.heat);
        h.answer_float("health(0x100001)", 0.5f);
        auto& self = h.entity(kSelf);
        // The foe's side shares bit 0x4 with this mask, which makes it hostile and so a contact
        // that the near and sight tests can find.
        self.record.hostiles = 0x4;
        h.entity(kFoe).record.side = 0x4;
        // Contact distances are squared like the ranges: 100 lies within the 400 set below and
        // 10000 does not.
        korv3::ai::Contact foe{kSelf, kFoe, kFoe, c.foe_near ? 100.0f : 10000.0f};
        self.record.contacts = {&foe};
        h.inside = c.inside;

        korv3::ai::Valve valve("switch");
        // A plain condition is armed while its valve is non-zero and an inverted one while it is
        // zero. A row whose valve starts in the other state expects no change and no hook calls.
        valve.set(c.valve_before);
        AiParams p;
        p.conditions = std::make_unique<korv3::ai::ConditionList>(1);
        ParamCondition& cond = p.conditions->front();
        cond.valve = &valve;
        cond.mode = c.mode;
        cond.region_mode = c.region_mode;
        cond.region = c.with_region ? region : nullptr;
        // Heat fires at or above its level, while health and ammo fire at or below theirs.
        cond.heat_level = 0.5f;
        cond.health_level = 0.25f;
        cond.ammo_level = 0.5f;
        cond.near_range = 400.0f;
        cond.sight_range = 400.0f;

        kv3test::FakeBrainControls controls;
        controls.hit = c.hit;
        korv3::ai::ContactCache cache;
        p.check_conditions(controls, kSelf, cache);
        const bool invert = (c.mode & 0x02) != 0;
        // Firing moves the valve to the state in which its condition is disarmed, so it can't fire
        // again until something sets the valve back.
        const std::int32_t fired_value = invert ? 1 : 0;
        if (c.fires) {
            EXPECT_EQ(valve.value(), fired_value);
        } else {
            EXPECT_EQ(valve.value(), c.valve_before);
        }
        EXPECT_EQ(h.text(), c.calls);
        // The hooks object dies at the end of this pass, so the global pointer must not outlive
        // it.
        korv3::ai::set_brain_hooks(nullptr);
    }
}

TEST(AiParams, AmmoConditionWithAndWithoutAnAnswer) {
    struct Case {
        bool answered;
        float level;       // the answer's level
        float threshold;   // the condition's
        bool fires;
    };
    // Ammo equal to the threshold fires and 0.31 against 0.3 does not. Without an answer the level
    // counts as full, 1.0, so a threshold of 1.0 fires and 0.99 does not.
    for (const Case& c : {Case{true, 0.3f, 0.3f, true}, Case{true, 0.31f, 0.3f, false}, Case{false, 0, 1.0f, true},
                          Case{false, 0, 0.99f, false}}) {
        SCOPED_TRACE(c.threshold);
        class AmmoHooks : public kv3test::RecordingBrainHooks {
        public:
            bool answered = false;
            float level = 0;
            // The output is left untouched when there is no answer, so the code under test has to
            // supply its own level.
            bool ammo_level(korv3::ai::EntityHandle, float* out) override {
                if (answered) *out = level;
                return answered;
            }
        } h;
        h.answered = c.answered;
        h.level = c.level;
        korv3::ai::set_brain_hooks(&h);
        korv3::ai::Valve valve("v");
        valve.set(1);
        AiParams p;
        p.conditions = std::make_unique<korv3::ai::ConditionList>(1);
        p.conditions->front().valve = &valve;
        p.conditions->front().mode = 0x05;
        p.conditions->front().ammo_level = c.threshold;
        kv3test::FakeBrainControls controls;
        korv3::ai::ContactCache cache;
        p.check_conditions(controls, 1, cache);
        // The valve starts at 1 and the mode, 0x05, is not inverted, so a value of 0 means the
        // condition fired.
        EXPECT_EQ(valve.value() == 0, c.fires);
        korv3::ai::set_brain_hooks(nullptr);
    }
}

TEST(AiParams, TheNearestContactIsLookedUpOnceForAllConditions) {
    class CountingHooks : public kv3test::RecordingBrainHooks {
    public:
        int lookups = 0;
        // Counts the lookup and passes it on, so the behaviour stays that of the recording hooks.
        korv3::ai::Contact* matching_reference(korv3::ai::EntityHandle h, std::int32_t kind) override {
            ++lookups;
            return RecordingBrainHooks::matching_reference(h, kind);
        }
    } h;
    korv3::ai::set_brain_hooks(&h);
    korv3::ai::Valve a("a"), b("b");
    // Both valves must be armed, as a disarmed condition makes no query and the count would then
    // prove nothing.
    a.set(1);
    b.set(1);
    AiParams p;
    p.conditions = std::make_unique<korv3::ai::ConditionList>(2);
    p.conditions->front().valve = &a;
    // Nearness (0x80) and sight (0x40) both need the nearest contact, so without the shared cache
    // the count would be 2.
    p.conditions->front().mode = 0x81;
    p.conditions->back().valve = &b;
    p.conditions->back().mode = 0x41;
    kv3test::FakeBrainControls controls;
    korv3::ai::ContactCache cache;
    p.check_conditions(controls, 1, cache);
    // No contact is set up for handle 1, so the cache must also remember that a lookup was made
    // and not just a contact that was found.
    EXPECT_EQ(h.lookups, 1);
    korv3::ai::set_brain_hooks(nullptr);
}

}  // namespace
