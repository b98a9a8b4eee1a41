// The body parts: binding and owner tags, the foot's toes, shadow and sole,
// armour and damage, the two-bone leg solve, ground contact, the feet's
// wakes, and the made body standing on the height field.

#include "korv3/mech/mech_parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/tests/mech_fixture.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechtables/mech_tables.h"

namespace {

using PartsTest = mechtest::World;

// Makes a loose object3d node with the given name and hangs it under parent, if there is one. The
// parts are bound by node name, so these strings and the parent links are the whole model a test
// needs.
qcls::Node* named(const char* name, qcls::Node* parent = nullptr) {
    qcls::Node* n = qcls::object3d_create();
    qcls::node_set_name(n, name);
    if (parent != nullptr) qcls::object3d_add_child(parent, n);
    return n;
}

// The build hooks with a foot box of the given lower bound.
class BoxHooks : public mechtest::RecordingBuild {
public:
    // Read at each node_box call, so a test may change it after the hooks are registered and
    // before the next foot is made.
    float bottom = 0.0f;
    // Fills six floats, the three lower bounds and then the three upper ones. The node is ignored,
    // so whichever node is measured gets the same box, and the sole height depends on bottom
    // alone.
    std::int32_t node_box(qcls::Node*, float* out) override {
        const float box[6] = {-1.0f, bottom, -1.0f, 1.0f, 1.0f, 1.0f};
        std::memcpy(out, box, sizeof box);
        return 0;
    }
};

// Each case builds a one-foot vehicle from scratch, makes the foot, and checks what was read from
// the names of the node's children and from its box.
TEST_F(PartsTest, AFootTakesItsToesShadowAndSoleFromItsNode) {
    struct Case {
        std::vector<const char*> children;
        float bottom;
        // Counts the children named for this side's toes. In the first case toe03 has no side
        // letter, so the count is 2. In the second, ltoe01 and ltoe03 also give 2, but the second
        // slot stands for ltoe02 and stays null, so code that walks the counted toes must accept a
        // null slot.
        std::int32_t toes;
        std::vector<const char*> toe_names;  // null: not found
        const char* shadow;
        // The depth of the box below the node's origin, and 0 when the box does not reach below
        // it: a lower bound of -0.4 gives 0.4, and 0.3 gives 0.
        float sole;
    };
    const Case cases[] = {
        {{"ltoe01", "ltoe02", "lshadowx", "toe03"}, -0.4f, 2, {"ltoe01", "ltoe02"}, nullptr, 0.4f},
        {{"ltoe01", "ltoe03"}, 0.3f, 2, {"ltoe01", nullptr}, nullptr, 0.0f},
        {{"lshadow"}, -0.4f, 0, {}, "lshadow", 0.4f},
    };
    BoxHooks hooks;
    korv3::set_mech_build_hooks(&hooks);
    for (const Case& c : cases) {
        hooks.bottom = c.bottom;
        korv3::VehicleRecord v;
        v.trees[0] = named("root");
        qcls::Node* foot_node = named("lfoot", v.trees[0]);
        std::vector<qcls::Node*> kids;
        for (const char* k : c.children) kids.push_back(named(k, foot_node));
        // The children have to hang under the foot node before this call, because the toes, the
        // shadow and the sole are all looked up while the foot is made.
        korv3::Foot* foot = korv3::make_foot(&v, korv3::PartDescription{nullptr, 13});
        ASSERT_EQ(foot->node, foot_node);
        EXPECT_FLOAT_EQ(foot->sole_height, c.sole);
        EXPECT_EQ(foot->side_letter, 'l');
        EXPECT_EQ(foot->toe_counts[0], c.toes);
        EXPECT_EQ(foot->toe_counts[1], 0);
        // The counts are kept per model in toe_counts, while toe_count is the one in use. It stays
        // 0 after the making and takes toe_counts[0] at select_model(0) below.
        EXPECT_EQ(foot->toe_count, 0) << "until a model is selected";
        ASSERT_EQ(foot->toes.size(), c.toe_names.size());
        for (std::size_t i = 0; i < c.toe_names.size(); ++i) {
            if (c.toe_names[i] == nullptr) {
                EXPECT_EQ(foot->toes[i], nullptr);
            } else {
                ASSERT_NE(foot->toes[i], nullptr);
                EXPECT_STREQ(foot->toes[i]->name, c.toe_names[i]);
            }
        }
        for (qcls::Node* k : kids) {
            // The name lshadowx begins like a shadow's name but must stay active, which a prefix
            // comparison in the binding would get wrong.
            const bool is_shadow = c.shadow != nullptr && std::strcmp(k->name, c.shadow) == 0;
            EXPECT_EQ((k->flags & qcls::kActive) == 0, is_shadow)
                << k->name << ": only the whole name is the shadow";
            if (is_shadow) {
                float x, y, z;
                qcls::object3d_get_translate(k, &x, &y, &z);
                // The shadow is lowered to the bottom of the sole, so a sole height of 0.4 puts it
                // at y = -0.4 under the foot node.
                EXPECT_FLOAT_EQ(y, -c.sole);
            }
        }
        // State 3 is that of a foot standing on the ground, so a new foot starts planted before
        // any ground test has run.
        EXPECT_EQ(foot->contact_state, 3);
        foot->select_model(0);
        EXPECT_EQ(foot->toe_count, c.toes);
        korv3::part_release_delete(foot);
    }
}

// Two trees hold a node with the same name: the one in trees[0] becomes the part's node, the one
// in trees[1] its simple_node. The test follows that pair through binding, lookup, destruction and
// release.
TEST_F(PartsTest, BindingFindsNodesByTypeNameAndTagsTheirSubtrees) {
    korv3::VehicleRecord v;
    v.trees[0] = named("root");
    qcls::Node* calf = named("lcalf", v.trees[0]);
    qcls::Node* under = named("anything", calf);
    v.trees[1] = named("root1");
    qcls::Node* simple = named("lcalf", v.trees[1]);
    // The three descriptions are for the leg itself, its calf and its foot. Only the calf has
    // nodes here, so the leg has to cope with a missing thigh and still bind its calf.
    korv3::Leg* leg = korv3::make_leg(&v, {nullptr, 4}, {nullptr, 11}, {nullptr, 13});
    ASSERT_NE(leg->calf, nullptr);
    EXPECT_EQ(leg->calf->node, calf);
    EXPECT_EQ(leg->calf->simple_node, simple);
    EXPECT_EQ(leg->calf->type, 11);
    // The node called anything matches no part name and is tagged only because it lies under the
    // calf. A tagged node thus leads back to its part through owner, and to the part's type
    // through owner_bits.
    for (qcls::Node* n : {calf, under, simple}) {
        EXPECT_EQ(n->owner, leg->calf) << n->name;
        EXPECT_EQ(n->owner_bits, 11u) << n->name;
    }
    EXPECT_EQ(leg->node, nullptr) << "no lthigh node";
    // Without its node a leg gives up its type, 4 becoming -1, and refuses to attach, yet the
    // object and its bound calf stay usable.
    EXPECT_EQ(leg->type, -1);
    EXPECT_FALSE(leg->attach());
    EXPECT_FLOAT_EQ(leg->calf->armour_scale_value, 100.0f);
    EXPECT_FLOAT_EQ(leg->calf->structure_value, 0.0f) << "nothing until the armour is loaded";
    // Making a leg does not enter it in the vehicle. The lookups by type go through legs[], so
    // they are asked after this line.
    v.legs[0] = leg;
    EXPECT_EQ(v.part(11), leg->calf);
    EXPECT_EQ(v.part(13), leg->foot);
    EXPECT_EQ(v.part(12), nullptr) << "no right leg";
    EXPECT_EQ(v.calf(0), leg->calf);
    EXPECT_EQ(v.part(16), nullptr);
    // A destroyed part hides the other tree's node and stays where it is.
    static qcls::Node* hidden = nullptr;
    // The callback has no captures, so it reports through a static. It notes only nodes being
    // switched off, which leaves the last one hidden to compare.
    korv3::detail_callbacks().set_active = [](qcls::Node* n, std::int32_t on) {
        if (on == 0) hidden = n;
    };
    leg->calf->destroyed = 1;
    // Model 1 is asked for, but on a destroyed part the node of trees[1] is switched off and the
    // part keeps its node from trees[0].
    leg->calf->select_model(1);
    EXPECT_EQ(hidden, simple);
    EXPECT_EQ(leg->calf->node, calf);
    // v outlives the leg, so the slot is emptied before the release and no pointer to the freed
    // leg is left in the vehicle.
    v.legs[0] = nullptr;
    // The release takes the tags off both models: no node names the freed
    // part (the simple model once kept naming it).
    korv3::part_release_calls().clear_owner_tags = [](qcls::Node* n) {
        (void)qcls::node_visit_tree(n, [](qcls::Node* m) {
            // Both fields are cleared together, and the 0 returned lets the walk go on to the
            // children, so that the node under the calf loses its tag as well.
            m->owner = nullptr;
            m->owner_bits = 0;
            return 0;
        });
    };
    korv3::part_release_delete(leg);
    korv3::part_release_calls().clear_owner_tags = nullptr;
    for (qcls::Node* n : {calf, under, simple}) {
        EXPECT_EQ(n->owner, nullptr) << n->name;
        EXPECT_EQ(n->owner_bits, 0u) << n->name;
    }
}

// Armour and structure are kept as fractions, 1 being whole, and the loaded values turn into
// scales for damage. The test checks the scales first, since the hits after them work on the same
// body.
TEST_F(PartsTest, ArmourPlacesScalesAndDamage) {
    korv3::set_mech_body_build(mechtest::build_body);
    static int controls;
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &controls, 0, "m");
    ASSERT_NE(v, nullptr);
    const std::int32_t values[11] = {10, 20, 25, 40, 50, 0, 30, 60, 80, 100, 200};  // places 15..25
    // The expected scale is 1 / (value * 0.01). The torso takes the first six values, one for each
    // face, then come the head, the two arms and the two legs: the head's 30 gives 1 / 0.3, the
    // second leg's 200 gives 1 / 2.
    struct Case {
        korv3::MechPart* part;
        float armour_scale;
        std::int32_t location;
    };
    const Case cases[] = {{v->torso, 1.0f / 0.1f, 1},   {v->head, 1.0f / 0.3f, -1},
                          {v->arms[0], 1.0f / 0.6f, 3}, {v->arms[1], 1.0f / 0.8f, 3},
                          {v->legs[0], 1.0f / 1.0f, 4}, {v->legs[1], 1.0f / 2.0f, 4}};
    for (const Case& c : cases) {
        ASSERT_TRUE(c.part->load_armour(values));
        EXPECT_FLOAT_EQ(c.part->armour_scale(0), c.armour_scale) << c.part->type;
        // A location of -1 marks the head, which has a fixed 3 points, so its scale is 1 / 0.03.
        // The others ask the table, and 0 points must give 1 rather than a division by zero.
        const std::int32_t points = c.location < 0 ? 3 : korv3::internal_points(0, c.location);
        EXPECT_FLOAT_EQ(c.part->structure_scale(0), points != 0 ? 1.0f / (points * 0.01f) : 1.0f)
            << c.part->type;
        EXPECT_FLOAT_EQ(c.part->armour(0), 1.0f);
        EXPECT_FLOAT_EQ(c.part->structure(0), 1.0f);
    }
    EXPECT_FLOAT_EQ(v->torso->armour_scale(1), 1.0f / 0.2f);
    // Face 5 takes the sixth value, which is 0. The scale is then 100, the same as for a value of
    // 1, so it stays finite.
    EXPECT_FLOAT_EQ(v->torso->armour_scale(5), 100.0f) << "a value of 0";
    // A part given no values reports failure instead of reading through the null pointer.
    EXPECT_FALSE(v->hip->load_armour(nullptr));

    // A hit on the left rear face: its armour goes down, and the left part's
    // structure never below the smaller of the left faces' armour.
    v->torso->set_armour(0.3f, 1);
    v->torso->apply_damage(0.05f, 4);
    EXPECT_LT(v->torso->armour(4), 1.0f);
    EXPECT_GE(v->torso->structure(4), std::min(v->torso->armour(1), v->torso->armour(4)));
    EXPECT_FLOAT_EQ(v->torso->structure(1), v->torso->structure(4)) << "faces 1 and 4 share the left part";
    // No criticals: the structure never falls below 0.01.
    v->no_criticals = 1;
    // The hits are repeated because the armour takes damage before the structure is worn down.
    // Twenty of them go far past both, so what remains is the floor, and the leg must not count as
    // destroyed.
    for (int i = 0; i < 20; ++i) v->legs[0]->apply_damage(50.0f, 0);
    EXPECT_FLOAT_EQ(v->legs[0]->structure(0), 0.01f);
    EXPECT_EQ(v->legs[0]->destroyed, 0);
    // A section other than 0 of another part changes nothing.
    v->damage_dirty = 0;
    // The flag was cleared just before, since the hits above may have set it. The head has a
    // single section: writing section 1 leaves both the structure and the flag alone, while
    // section 0 changes the structure and raises the flag.
    v->head->set_structure(0.2f, 1);
    EXPECT_FLOAT_EQ(v->head->structure(0), 1.0f);
    EXPECT_EQ(v->damage_dirty, 0);
    v->head->set_structure(0.5f, 0);
    EXPECT_EQ(v->damage_dirty, 1);
    korv3::VehicleRecord::free(v);
}

// The solve needs only the two bone lengths, the knee's direction and a target, so a bare leg
// without vehicle or nodes will do. With bones of 3 and 1, the reach runs from 3 - 1 = 2 to 3 + 1
// = 4.
TEST(LegSolve, OutOfReachBothWaysStretchesStraightAndTheReverseKneeBendsTheOtherWay) {
    korv3::Leg leg;
    leg.thigh = 3.0f;
    leg.shin = 1.0f;
    struct Case {
        float target[3];
        bool reverse;
        bool straight;
        // The pitch is 0 straight down and negative when the target lies forward: 8 down and 8
        // forward gives atan2(-8, 8), about -0.785.
        float pitch;
    };
    const Case cases[] = {
        {{0, -10, 0}, false, true, 0.0f},                    // beyond thigh + shin, straight down
        {{0, -1, 0}, false, true, 0.0f},                     // closer than thigh - shin
        {{0, -8, 8}, false, true, std::atan2(-8.0f, 8.0f)},  // beyond, forward and down
    };
    for (const Case& c : cases) {
        leg.reverse_knee = c.reverse;
        ASSERT_TRUE(leg.solve(c.target));
        EXPECT_FLOAT_EQ(leg.knee_angle, 0.0f) << c.target[1];
        EXPECT_NEAR(leg.thigh_pitch, c.pitch, 1e-5f) << c.target[1];
    }
    // A distance of 3 lies inside the reach of 2 to 4, so the knee has to bend. The same target is
    // solved twice, and reversing the knee may change only the sign of its angle.
    const float bent[3] = {0.0f, -3.0f, 0.0f};
    leg.reverse_knee = 0;
    leg.solve(bent);
    const float forward = leg.knee_angle;
    leg.reverse_knee = 1;
    leg.solve(bent);
    EXPECT_LT(forward, 0.0f);
    EXPECT_FLOAT_EQ(leg.knee_angle, -forward);
}

// Each case sets the state and the last clearance by hand, moves the foot and runs one ground
// test.
TEST_F(PartsTest, ContactStatesFollowTheClearance) {
    korv3::VehicleRecord v;
    v.trees[0] = named("root");
    qcls::Node* foot_node = named("lfoot", v.trees[0]);
    auto* probe = new mechtest::FieldProbe;
    v.ground = probe;
    v.detail_bits = -1;
    korv3::Foot* foot = korv3::make_foot(&v, {nullptr, 13});
    struct Case {
        // A planted foot (3) lifts to 0 above 0.2, so 0.21 lifts it and exactly 0.2 does not. An
        // airborne foot (0) touches down to 1 only at 0.2 or lower and while sinking: from 0.3 to
        // 0.2 it does, from 0.1 to 0.2 it is rising and stays at 0. State 2 is not changed by
        // height.
        std::int32_t state;
        float previous, height;  // the foot's height over flat ground at 0
        std::int32_t after;
    };
    const Case cases[] = {{3, 0.0f, 0.21f, 0}, {3, 0.0f, 0.2f, 3},  {0, 0.3f, 0.2f, 1},
                          {0, 0.1f, 0.2f, 0},  {0, 0.3f, 0.25f, 0}, {2, 0.0f, 5.0f, 2}};
    for (const Case& c : cases) {
        foot->contact_state = c.state;
        // The ground test moves this value to previous_clearance before it stores the new one. The
        // pair tells sinking from rising, so the order must be kept.
        foot->clearance = c.previous;
        qcls::object3d_set_translate(foot_node, -1.0f, c.height, 0.0f);
        EXPECT_NEAR(foot->ground_contact(), c.height, 1e-6f);
        EXPECT_EQ(foot->contact_state, c.after) << c.state << " " << c.previous << " -> " << c.height;
        EXPECT_FLOAT_EQ(foot->previous_clearance, c.previous);
    }
    // In water the level comes from the probe; a foot above it is not in it.
    probe->ground = mechtest::Ground::water;
    qcls::object3d_set_translate(foot_node, -1.0f, 0.5f, 0.0f);
    foot->ground_contact();
    EXPECT_EQ(foot->in_water, 1);
    EXPECT_FLOAT_EQ(foot->water_level, 1.0f);
    // The depth is the water level less the foot's height: 1.0 - 0.5 = 0.5. At 1.5 the foot is
    // above the level and no longer counts as in the water.
    EXPECT_FLOAT_EQ(foot->water_depth, 0.5f);
    qcls::object3d_set_translate(foot_node, -1.0f, 1.5f, 0.0f);
    foot->ground_contact();
    EXPECT_EQ(foot->in_water, 0);
    korv3::part_release_delete(foot);
    // The foot goes first, then the probe, and v.ground is cleared before v itself is destroyed at
    // the end of the scope.
    delete probe;
    v.ground = nullptr;
}

// A foot's wake as the wake entries see it: one record, whether it runs, and
// every call made with it.
struct WakeLog {
    // Only the address matters: it serves as the wake's handle, and the entries compare against it
    // to notice a foreign pointer.
    int record = 0;
    bool running = false;
    std::vector<std::string> calls;
};
// Global because the entries are lambdas without captures and have no other way to reach the log.
WakeLog g_wake;

// Swaps recording entries into three shared call tables for the length of a scope. The members
// copy the tables before the constructor's body changes them, and the destructor puts the copies
// back, even when a failed assertion leaves the test early.
struct WakeEntries {
    korv3::PartNodeCalls node = korv3::part_node_calls();
    korv3::MechPartCallbacks part = korv3::mech_part_callbacks();
    korv3::PartReleaseCalls release = korv3::part_release_calls();
    WakeEntries() {
        g_wake = WakeLog{};
        korv3::PartNodeCalls& n = korv3::part_node_calls();
        n.wake_new = [] {
            g_wake.calls.emplace_back("new");
            return static_cast<void*>(&g_wake.record);
        };
        n.wake_running = [](void* w) {
            EXPECT_EQ(w, &g_wake.record);
            return g_wake.running ? 1 : 0;
        };
        n.wake_free = [](void* w) { g_wake.calls.emplace_back(w == &g_wake.record ? "free" : "free other"); };
        // Only the speed is logged. std::to_string writes six decimals, hence texts such as "steer
        // -0.250000" in the expected calls.
        n.wake_update = [](void*, float speed, std::int32_t, std::int32_t) {
            g_wake.calls.emplace_back("steer " + std::to_string(speed));
        };
        n.wake_move = [](void*, float x, float y, float z) {
            g_wake.calls.emplace_back("move " + std::to_string(x) + " " + std::to_string(y) + " " +
                                      std::to_string(z));
            return 0;
        };
        korv3::mech_part_callbacks().wake_stop = [](void* w) {
            g_wake.calls.emplace_back(w == &g_wake.record ? "stop" : "stop other");
        };
        // A wake is no effect: its release never goes to the effect stop.
        korv3::part_release_calls().stop_effect = [](void*) { g_wake.calls.emplace_back("effect stop"); };
    }
    ~WakeEntries() {
        korv3::part_node_calls() = node;
        korv3::mech_part_callbacks() = part;
        korv3::part_release_calls() = release;
    }
};

// The foot makes its wake when attached (none without the entry) and, at its
// release, stops it and frees it through the wake entries.
TEST_F(PartsTest, AFootMakesItsWakeAtAttachAndFreesItAtRelease) {
    for (const bool entry : {true, false}) {
        WakeEntries entries;
        // Removed after the recorder has installed its entries, so stop and free would still be
        // logged if a foot without a wake called them.
        if (!entry) korv3::part_node_calls().wake_new = nullptr;
        korv3::VehicleRecord v;
        v.trees[0] = named("root");
        named("lfoot", v.trees[0]);
        korv3::Foot* foot = korv3::make_foot(&v, {nullptr, 13});
        EXPECT_TRUE(foot->attach());
        // The second attach must keep the wake it has, so the log below holds a single "new".
        EXPECT_TRUE(foot->attach());
        EXPECT_EQ(foot->wake, entry ? &g_wake.record : nullptr);
        korv3::part_release_delete(foot);
        EXPECT_EQ(g_wake.calls,
                  entry ? (std::vector<std::string>{"new", "stop", "free"}) : std::vector<std::string>{})
            << "made once, stopped and freed; never an effect stop";
    }
}

// Each frame by the contact state: a planted foot in water puts its wake at
// its ground contact on the water and steers it by the throttle; on dry ground
// a playing wake stops; a lifted foot's playing wake follows the contact; a
// mech without animated feet only stops the wake.
TEST_F(PartsTest, AFootsWakeFollowsItsStepsInWater) {
    // Declared before v and therefore destroyed after it, so the recording entries stay in place
    // for as long as the vehicle exists.
    WakeEntries entries;
    korv3::VehicleRecord v;
    v.trees[0] = named("root");
    named("lfoot", v.trees[0]);
    korv3::MechControls controls;
    controls.throttle = -0.25f;
    v.controls = &controls;
    korv3::Foot* foot = korv3::make_foot(&v, {nullptr, 13});
    foot->attach();
    // The wake's place is put together from two sources: x and z from the last contact point, y
    // from the water level. That gives the move to 2, 1.5, 3 expected below.
    foot->last_contact.point[0] = 2.0f;
    foot->last_contact.point[2] = 3.0f;
    foot->water_level = 1.5f;
    struct Case {
        const char* what;
        // A detail of -1 has every bit set. Clearing 8 drops the wake calls but still lets state 2
        // go on to 3. Clearing 16 stops the wake and leaves the state as it was.
        std::int32_t detail, state;
        bool in_water, running;
        std::vector<std::string> calls;
        // One update takes 1 to 2 and 2 to 3, while 0 and 3 stay. A foot touching down therefore
        // makes no wake call until the next frame, when it is in state 2.
        std::int32_t after;
    };
    const std::string move = "move 2.000000 1.500000 3.000000";
    const std::vector<Case> cases = {
        {"planted in water", -1, 2, true, false, {move, "steer -0.250000"}, 3},
        {"planted in water, no footprints", ~8, 2, true, true, {}, 3},
        {"planted on dry ground, playing", -1, 2, false, true, {"stop"}, 3},
        {"planted on dry ground, quiet", -1, 2, false, false, {}, 3},
        {"lifted, playing", -1, 3, true, true, {move}, 3},
        {"airborne, playing", -1, 0, false, true, {move}, 0},
        {"lifted, quiet", -1, 3, true, false, {}, 3},
        {"touching down", -1, 1, true, true, {}, 2},
        {"no animated feet", ~16, 2, true, true, {"stop"}, 2},
    };
    for (const Case& c : cases) {
        // Drops the "new" logged by attach and the calls of the case before.
        g_wake.calls.clear();
        g_wake.running = c.running;
        v.detail_bits = c.detail;
        foot->contact_state = c.state;
        foot->in_water = c.in_water ? 1 : 0;
        foot->step_effect = 0;
        foot->update(0.1f);
        EXPECT_EQ(g_wake.calls, c.calls) << c.what;
        EXPECT_EQ(foot->contact_state, c.after) << c.what;
        // The size of the call list stands in for "planted in water with footprints", the one case
        // that both moves and steers. Another case with two calls would need an expectation of its
        // own.
        EXPECT_EQ(foot->step_effect, c.calls.size() == 2 ? 1 : 0) << c.what << ": the water's step effect";
    }
    // The ground test stops a playing wake once the foot is out of the water.
    auto* probe = new mechtest::FieldProbe;
    v.ground = probe;
    g_wake.calls.clear();
    // The probe still has its default dry ground here, so the ground test itself must send the
    // stop, without an update.
    g_wake.running = true;
    foot->ground_contact();
    EXPECT_EQ(g_wake.calls, std::vector<std::string>{"stop"});
    probe->ground = mechtest::Ground::water;
    g_wake.calls.clear();
    foot->ground_contact();
    EXPECT_TRUE(g_wake.calls.empty()) << "in water it keeps playing";
    // controls was declared after v and is destroyed before it, so the vehicle must let go of it
    // first.
    v.controls = nullptr;
    korv3::part_release_delete(foot);
    delete probe;
    v.ground = nullptr;
}

TEST_F(PartsTest, TheMadeBodyStandsOnFlatGroundAndStretchesOverTheStep) {
    korv3::set_mech_body_build(mechtest::build_body);
    static int controls;
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &controls, 0, "m");
    ASSERT_NE(v, nullptr);
    // The build's order: made hip, torso, head, arms, legs; attached torso,
    // hip, arms, legs (each with its calf and foot), head.
    const std::vector<std::int32_t> attach_order = {1, 15, 2, 3, 4, 11, 13, 5, 12, 14, 6};
    // The numbers are part types: 1 torso, 15 hip, 2 and 3 arms, then each leg followed by its
    // calf and foot, and 6 the head.
    std::vector<std::int32_t> got;
    for (korv3::MechPart* p : mechtest::attached()) got.push_back(p->type);
    EXPECT_EQ(got, attach_order);
    v->detail_bits = -1;
    // The height fits the bones: 3 for the thigh, 3 for the shin and 0.4 for the sole, so with
    // straight legs both feet rest at clearance 0.
    EXPECT_FLOAT_EQ(v->hip_height, 6.4f);
    EXPECT_FLOAT_EQ(v->hip->leg_spacing, 2.0f);
    EXPECT_FLOAT_EQ(v->legs[0]->thigh, 3.0f);
    EXPECT_FLOAT_EQ(v->legs[0]->shin, 3.0f);
    for (int side = 0; side < 2; ++side) {
        korv3::Foot* foot = v->foot(side);
        ASSERT_NE(foot, nullptr);
        EXPECT_FLOAT_EQ(foot->sole_height, 0.4f);
        EXPECT_NEAR(foot->ground_contact(), 0.0f, 1e-5f) << "side " << side << " stands on the flat ground";
        EXPECT_EQ(foot->contact_state, 3);
        EXPECT_FLOAT_EQ(foot->ground_normal[1], 1.0f);
    }
    EXPECT_EQ(v->foot(0)->toe_counts[0], 2);
    EXPECT_EQ(v->foot(1)->toe_counts[0], 0);
    // Over the step the right foot hangs 4 above its ground, and its leg,
    // asked to reach it, stretches straight down.
    auto* probe = static_cast<mechtest::FieldProbe*>(v->ground);
    // The step lowers the ground by 4 under the right foot only, so the two feet show that each
    // one probes at its own place.
    probe->ground = mechtest::Ground::step;
    EXPECT_NEAR(v->foot(1)->ground_contact(), 4.0f, 1e-5f);
    EXPECT_EQ(v->foot(1)->contact_state, 0) << "airborne";
    EXPECT_NEAR(v->foot(0)->ground_contact(), 0.0f, 1e-5f) << "the left foot stays on the upper ground";
    // The target is 10 below the hip, past the 3 + 3 = 6 the leg can span. The rest target further
    // down, at 5, is within it.
    const float reach[3] = {1.0f, -6.0f - 4.0f, 0.0f};
    ASSERT_TRUE(v->legs[1]->solve(reach));
    EXPECT_FLOAT_EQ(v->legs[1]->knee_angle, 0.0f);
    EXPECT_NEAR(v->legs[1]->thigh_pitch, 0.0f, 1e-6f);
    const float rest[3] = {1.0f, -5.0f, 0.0f};
    v->legs[1]->solve(rest);
    EXPECT_NE(v->legs[1]->knee_angle, 0.0f) << "within reach the knee bends";
    korv3::VehicleRecord::free(v);
}

}  // namespace

namespace {

TEST_F(PartsTest, TheTorsoAndArmsTakeTheirLimitsFromTheDefinitionAtAttach) {
    // The text has to be in place before the vehicle is created, because the parts read their
    // limits when the build attaches them.
    dfn() =
        mechtest::dfn_text() +
        "torso_limits (90 -10 20) torso_shake (pitch_amp 10 yaw_amp 20 roll_amp 30 freq 7 "
        "damp_freq 3) recoil_bend 30 recoil_slide 0.5 recoil_twist 0.2 aim_slerp_freq 4 aim_min_pitch -30 "
        "aim_max_pitch 40 aim_min_yaw 5 aim_max_yaw 60 aim_arm_pitch_factor 0.4 aim_ignore_arms 1\n";
    korv3::set_mech_body_build(mechtest::build_body);
    static int controls;
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &controls, 0, "m");
    ASSERT_NE(v, nullptr);
    // The definition gives angles in degrees and the parts keep radians. Rates, shares and
    // distances, such as freq 7 or recoil_slide 0.5, are taken over unchanged.
    const float deg = 0.01745329251994f;
    EXPECT_FLOAT_EQ(v->torso->yaw_limit, 90 * deg);
    EXPECT_FLOAT_EQ(v->torso->pitch_down, -10 * deg);
    EXPECT_FLOAT_EQ(v->torso->pitch_up, 20 * deg);
    EXPECT_FLOAT_EQ(v->torso->wobble_gains[0], 10 * deg);
    EXPECT_FLOAT_EQ(v->torso->wobble_gains[2], 30 * deg);
    EXPECT_FLOAT_EQ(v->torso->spring_rate, 7.0f);
    EXPECT_FLOAT_EQ(v->torso->spring_damping, 3.0f);
    for (std::int32_t side : {0, 1}) {
        const korv3::Arm* arm = v->arms[side];
        EXPECT_EQ(arm->side, side);
        // The bend is kept as the sine of its angle: 30 degrees become 0.5.
        EXPECT_FLOAT_EQ(arm->kick_angle_gain, std::sin(30 * deg));
        EXPECT_FLOAT_EQ(arm->kick_push, 0.5f);
        EXPECT_FLOAT_EQ(arm->aim_rate, 4.0f);
        EXPECT_FLOAT_EQ(arm->a1_min, -30 * deg);
        EXPECT_FLOAT_EQ(arm->a2_outer, 60 * deg);
        EXPECT_FLOAT_EQ(arm->hand_share, 0.4f);
        EXPECT_EQ(arm->hand_follows, 1);
        EXPECT_FLOAT_EQ(arm->kick_gain, 1.0f);
        EXPECT_FLOAT_EQ(arm->rest_position[0], arm->position[0]) << "rest at the node's place";
    }
    korv3::VehicleRecord::free(v);
}

}  // namespace

namespace {

// The torso is put together by hand with just a vehicle, its data and a node, since mount_model
// needs no more than these.
TEST_F(PartsTest, TheMountModelHangsUnderTheTorsoAndComesOff) {
    korv3::VehicleRecord v;
    korv3::MechData data;
    v.data = &data;
    korv3::Torso torso;
    torso.vehicle = &v;
    torso.node = named("torso");
    qcls::Node* mount = named("mount");
    torso.mount_model(true);  // no mount entry: nothing
    EXPECT_EQ(torso.node->child_count, 0);
    data.mounts.push_back(mount);
    torso.mount_model(true);
    ASSERT_EQ(torso.node->child_count, 1);
    EXPECT_EQ(torso.node->children[0], mount);
    torso.mount_model(true);
    EXPECT_EQ(torso.node->child_count, 1) << "hung once";
    // Taking the mount off only unlinks it. The node lives on and stays in data.mounts, so it can
    // be hung again.
    torso.mount_model(false);
    EXPECT_EQ(torso.node->child_count, 0);
    EXPECT_EQ(mount->parent_count, 0);
    torso.node = nullptr;
    // v was declared before data and is destroyed after it, so the pointer is cleared while data
    // still exists.
    v.data = nullptr;
}

}  // namespace
