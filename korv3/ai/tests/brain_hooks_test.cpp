/*
 * Tests BrainHooks, the interface through which the AI reaches its surroundings, and the nets and
 * behaviours its own bodies hand out. The first tests call default implementations on a subclass
 * that records each unported report, then compare labels and raw argument bits with tables. The
 * next ones use RecordingBrainHooks, whose per-entity records must exist before a slot can answer
 * from them. The last group checks identity, numbering and lifetime of nets kept in a process-wide
 * registry. Hooks and the AI flag are global too, so a test that changes them puts them back
 * before its local objects die.
 */
#include "korv3/ai/brain_hooks.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "korv3/ai/ai_nets.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/tests/recording_brain_hooks.h"

namespace {

using korv3::ai::BrainHooks;
using korv3::ai::EntityHandle;

// Keeps every report the defaults make through slot 1.
class Reports : public BrainHooks {
public:
    // One report. The two vectors run in parallel: entry i of texts belongs to entry i of values,
    // and an argument without text gets an empty string so that the indexes stay aligned.
    struct Seen {
        std::string label;
        std::vector<std::uint32_t> values;
        std::vector<std::string> texts;
    };
    std::vector<Seen> seen;
    // Returned by each report. Tests change it to see which defaults derive their own result from
    // the report's answer, as game_mode does, and which ignore it.
    std::int64_t answer = 0;

    // Copies the label and texts into strings, so a record stays usable after the call whatever
    // the lifetime of the caller's pointers. With no arguments the loop does not run and both
    // vectors stay empty, which is what the {} rows below expect.
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        Seen s{name, {}, {}};
        for (std::size_t i = 0; i < args.size(); ++i) {
            s.values.push_back(args[i].value);
            s.texts.push_back(args[i].text != nullptr ? args[i].text : "");
        }
        seen.push_back(s);
        return answer;
    }
};

// Reports carry floats as their raw 32-bit pattern, not converted to an integer: 1.0f arrives as
// 0x3F800000, not as 1. Expected rows therefore wrap their floats in this, and the comparison is
// exact to the bit.
std::uint32_t bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

// Makes one call per slot on a single recorder and compares by position, so the calls and the
// expected rows must stay in the same order. A call added in one place needs its row at the same
// place in the other.
TEST(BrainHooks, ReportingDefaultsPackTheOldCallsArguments) {
    Reports r;
    const float point[3] = {1.0f, 2.0f, 3.0f};
    r.mech_handle(0x100001);
    r.aim_attacker_at(0x100001, 0x100002);
    // The three arguments are dropped: the matching row holds no values. The next call is the
    // reverse case, taking no argument but reporting the constant 0x605ae0.
    r.player_turns_hostile(7, 8, 9);
    r.field_bases_up();
    r.set_shut_down(0x100003, 1);
    // Shares its label, 0x004b0bc0, with set_aim_point below. The values tell the two apart:
    // clearing reports the handle and a 0, setting reports the handle and three coordinates.
    r.clear_aim_point(0x100004);
    r.fire_for(0x100004, 2.5f);
    // The 1 in this call's row is supplied by the default itself, since the caller passes the
    // handle alone.
    r.center_torso(0x100005);
    r.set_push(0x100006, 1.0f, 2.0f, 3.0f);
    // Points are flattened into three values rather than reported as an address. The trailing 0
    // does not reach the report, so the row has four values: the handle and the bits of 1, 2 and
    // 3.
    r.aim_toward(0x100007, point, 0);
    r.set_aim_point(0x100008, point);
    r.place(0x100009, point, 0.5f);
    // Both points are flattened one after the other and followed by the 4, giving seven values.
    // The output pointer is not reported and may be null here, so the default has to test it
    // before writing.
    r.line_of_sight(point, point, 4, nullptr);
    // Only the handle is reported; the 1 and 2 are left out.
    r.weapon_call5(0x10000a, 1, 2);

    struct Row {
        const char* label;
        std::vector<std::uint32_t> values;
    };
    const std::vector<Row> expected = {
        {"vehicle.vt+0x50", {0x100001}},
        {"attacker.ictl.vt+0x98", {0x100001, 0x100002}},
        {"0x004d5dc0", {}},
        {"0x0045a000", {0x605ae0}},
        {"0x0041cc30", {0x100003, 1}},
        {"0x004b0bc0", {0x100004, 0}},
        {"0x004b0a70", {0x100004, bits(2.5f)}},
        {"0x00465a00", {0x100005, 1}},
        {"vehicle+0x3c=", {0x100006, bits(1.0f), bits(2.0f), bits(3.0f)}},
        {"vehicle.vt+0x154", {0x100007, bits(1.0f), bits(2.0f), bits(3.0f)}},
        {"0x004b0bc0", {0x100008, bits(1.0f), bits(2.0f), bits(3.0f)}},
        {"vehicle.vt+0xdc", {0x100009, bits(1.0f), bits(2.0f), bits(3.0f), bits(0.5f)}},
        {"0x004eed90", {bits(1.0f), bits(2.0f), bits(3.0f), bits(1.0f), bits(2.0f), bits(3.0f), 4}},
        {"weapon.vt+0x14", {0x10000a}},
    };
    // Has to be an ASSERT: the loop indexes r.seen by the size of the expected table, so with too
    // few reports it would read past the end.
    ASSERT_EQ(r.seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(r.seen[i].label, expected[i].label);
        EXPECT_EQ(r.seen[i].values, expected[i].values);
    }
}

// Covers the defaults one at a time, each on a fresh recorder. Requiring exactly one report per
// call also catches a default that reports twice or calls another reporting default on its way.
TEST(BrainHooks, EachReportingDefaultReportsItsOldCallsLabel) {
    constexpr EntityHandle h = 0x100001;
    struct Row {
        const char* label;
        // A plain function pointer, so the lambdas in the table may capture nothing. They can
        // still use h because it is constexpr.
        void (*call)(BrainHooks&);
        std::vector<std::uint32_t> values;
    };
    // The label and what is reported with it, for every default that reports.
    const std::vector<Row> rows = {
        {"entity.vt+0x40.vt+0x140.ictl.vt+0x70", [](BrainHooks& r) { r.entity_controls_query(h); }, {h}},
        {"0x0047a780", [](BrainHooks& r) { r.field_base_take_mech(h); }, {h}},
        {"[0x0060b544]", [](BrainHooks& r) { r.has_field_base_net(); }, {}},
        {"0x0058b060 on [0x0060b544]",
         [](BrainHooks& r) {
             // Left uninitialised since it only receives the result. Output pointers do not appear
             // among the reported values, which is why this row expects an empty list. What gets
             // written is checked in the next test.
             float q[3];
             r.field_base_position(q);
         },
         {}},
        {"[0x0060b4d0]", [](BrainHooks& r) { r.field_bases_called(); }, {}},
        {"[0x0060b4cc]", [](BrainHooks& r) { r.field_base_docked(); }, {}},
        {"[0x0060991c]", [](BrainHooks& r) { r.mission_time(); }, {}},
        {"vehicle.vt+0x98", [](BrainHooks& r) { r.health(h); }, {h}},
        {"0x005a85e0",
         [](BrainHooks& r) {
             float q[3];
             r.position(h, q);
         },
         {h}},
        {"[0x0060861c]+0x6c", [](BrainHooks& r) { r.game_mode(); }, {}},
        {"[0x0060861c]+0x14", [](BrainHooks& r) { r.player_vehicle_handle(); }, {}},
        {"vehicle.vt+0xa0", [](BrainHooks& r) { r.is_shut_down(h); }, {h}},
        {"vehicle+0xa4", [](BrainHooks& r) { r.range_squared(h); }, {h}},
        {"[0x006099c0]++", [](BrainHooks& r) { r.count_old_event(); }, {}},
        {"[0x00608e54]", [](BrainHooks& r) { r.option_value_a(); }, {}},
        {"0x004b4ed0",
         [](BrainHooks& r) {
             float l;
             r.ammo_level(h, &l);
         },
         {h}},
        {"entity+0x24",
         [](BrainHooks& r) {
             float a, b;
             r.ground_position(h, &a, &b);
         },
         {h}},
        {"vehicle.vt+0x9c", [](BrainHooks& r) { r.heat(h); }, {h}},
        {"vehicle+0xd4", [](BrainHooks& r) { r.weapon_set_handle(h); }, {h}},
        {"0x004b04c0", [](BrainHooks& r) { r.selected_weapon_handle(h); }, {h}},
        {"0x004b4ba0", [](BrainHooks& r) { r.weapon_ready(h); }, {h}},
        {"weapon+0x30", [](BrainHooks& r) { r.weapon_value(h); }, {h}},
        {"0x004b4c90", [](BrainHooks& r) { r.weapon_reload(h); }, {h}},
        {"entity+0x08", [](BrainHooks& r) { r.is_alive(h); }, {h}},
        {"vehicle.vt+0x8c", [](BrainHooks& r) { r.can_aim_at(h, nullptr); }, {h}},
        {"vehicle.vt+0x150", [](BrainHooks& r) { r.aimed_within(h, 0.5f); }, {h, bits(0.5f)}},
        {"0x004b1860", [](BrainHooks& r) { r.fire_solution(h, nullptr); }, {h}},
        {"0x0041d130", [](BrainHooks& r) { r.reset_centroid(h); }, {h}},
        {"wm+0x28", [](BrainHooks& r) { r.mount_element_handle(h); }, {h}},
        {"0x004ed530",
         [](BrainHooks& r) {
             float q[3];
             r.mount_position(h, q);
         },
         {h}},
        {"def+0x2c", [](BrainHooks& r) { r.definition_float(h); }, {h}},
        {"def+0x6c", [](BrainHooks& r) { r.definition_word(h); }, {h}},
        {"0x005a8630",
         [](BrainHooks& r) {
             float q[3];
             r.centroid_position(h, q);
         },
         {h}},
        {"vehicle.vt+0xc",
         [](BrainHooks& r) {
             float q[3];
             r.velocity(h, q);
         },
         {h}},
        {"vehicle+0xc",
         [](BrainHooks& r) {
             float q[9];
             r.orientation(h, q);
         },
         {h}},
        {"vehicle.vt+0x90",
         [](BrainHooks& r) {
             // The input direction is null while the output is real, so the default must cope with
             // a missing direction and still make its report.
             float q[3];
             r.clamp_aim(h, nullptr, q);
         },
         {h}},
        {"entity+0x04", [](BrainHooks& r) { r.node_handle(h); }, {h}},
        {"entity+0x14", [](BrainHooks& r) { r.target_node_handle(h); }, {h}},
        {"node+0x84",
         [](BrainHooks& r) {
             float q[3];
             r.node_position(h, q);
         },
         {h}},
        {"0x004eb710", [](BrainHooks& r) { r.node_intersects(h); }, {h}},
        {"0x004eb6d0", [](BrainHooks& r) { r.set_node_intersects(h, 1); }, {h, 1}},
        {"[0x00608e58]", [](BrainHooks& r) { r.option_value_b(); }, {}},
        {"mech+0x3e4/+0x3b8", [](BrainHooks& r) { r.has_damage_marks(h); }, {h}},
        {"vehicle.vt+0x118", [](BrainHooks& r) { r.speed_for_throttle(h, 0.5f); }, {h, bits(0.5f)}},
        {"vehicle.vt+0x120", [](BrainHooks& r) { r.throttle_for_speed(h, 0.5f); }, {h, bits(0.5f)}},
        {"vehicle.vt+0x12c", [](BrainHooks& r) { r.speed_fraction(h, 0.5f); }, {h, bits(0.5f)}},
        {"vehicle.vt+0xf4", [](BrainHooks& r) { r.is_field_base(h); }, {h}},
        {"vehicle.vt+0x114", [](BrainHooks& r) { r.current_speed(h); }, {h}},
        {"vehicle+0x40", [](BrainHooks& r) { r.push_y(h); }, {h}},
        {"vehicle+0x44", [](BrainHooks& r) { r.push_z(h); }, {h}},
        {"vehicle.vt+0x144", [](BrainHooks& r) { r.motion_state(h); }, {h}},
        {"vehicle.vt+0x148", [](BrainHooks& r) { r.motion_value(h); }, {h}},
        {"0x0041d940",
         [](BrainHooks& r) {
             // Both handles are reported, the asking entity first and the other one second, but
             // not the output array.
             float q[3];
             r.predict_position(h, 0x100002, q);
         },
         {h, 0x100002}},
        {"[0x005e5d34]", [](BrainHooks& r) { r.world_value(); }, {}},
        {"0x004c3000",
         [](BrainHooks& r) {
             float q[3];
             r.limit_path(h, nullptr, q);
         },
         {h}},
        {"vehicle.vt+0x50", [](BrainHooks& r) { r.describe(h, nullptr); }, {h}},
        {"owner.vt+0xec", [](BrainHooks& r) { r.owner_object(nullptr); }, {}},
        {"0x00402510", [](BrainHooks& r) { r.brain_detached(nullptr); }, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Reports r;
        row.call(r);
        // Stops the row before seen[0] is read when the default made no report.
        ASSERT_EQ(r.seen.size(), 1u);
        EXPECT_EQ(r.seen[0].label, row.label);
        EXPECT_EQ(r.seen[0].values, row.values);
    }
    // A reference's handle goes with the sensed-handle reports.
    korv3::ai::Contact c{};
    // The key is the only non-zero field, so a report of 0x100003 shows that the handle comes from
    // it and not from another field or from the contact's address.
    c.key = 0x100003;
    // Both slots have the same signature, which lets the braced list deduce one member pointer
    // type, and both report under the same label.
    for (auto call : {&BrainHooks::sensed_handle, &BrainHooks::valid_target_handle}) {
        Reports r;
        (r.*call)(&c);
        ASSERT_EQ(r.seen.size(), 1u);
        EXPECT_EQ(r.seen[0].label, "0x004e6fe0");
        EXPECT_EQ(r.seen[0].values, std::vector<std::uint32_t>{0x100003});
    }
}

// Output arguments must be written whatever the report answers, because callers read them without
// a check. Most outputs start with a value the default would not produce, so that an unwritten one
// shows up.
TEST(BrainHooks, OwnDefaultsFillTheirOutputsOnEveryPath) {
    Reports r;
    r.answer = 1;  // what an implementation's report might answer
    // Starts at 9 so that the zeros below prove a write. The array then serves as a valid point
    // for the later calls.
    float p[3] = {9, 9, 9};
    r.position(0x100001, p);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[2], 0.0f);
    float m[9];
    r.orientation(0x100001, m);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], identity[i]) << i;
    // Starts at 0 because the default writes 1.0; any other start than 1.0 would do.
    float level = 0.0f;
    r.ammo_level(0x100001, &level);
    EXPECT_EQ(level, 1.0f);
    float x = 5, z = 5;
    r.ground_position(0x100001, &x, &z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(z, 0.0f);
    // The expected -256 is 0xFFFFFF00 as a 32-bit pattern: the low byte is zero and the 24 bits
    // above it are set.
    std::int32_t word = 0;
    r.team_word(0x100001, &word);
    EXPECT_EQ(word, -256);
    // The default does no clamping: it passes the direction through, so 0.5 and -0.5 come out as
    // they went in.
    const float dir[3] = {0.5f, 0.0f, -0.5f};
    float out[3];
    r.clamp_aim(0x100001, dir, out);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[2], -0.5f);
    std::uint8_t flag = 7;
    r.line_of_sight(p, p, 0, &flag);
    EXPECT_EQ(flag, 0);
    float base[3] = {4, 4, 4};
    // The result is false although the report answers 1, and the position is zeroed all the same,
    // so a caller that ignores the result reads defined numbers.
    EXPECT_TRUE(r.field_base_position(base) == false);
    EXPECT_EQ(base[1], 0.0f);
    // The game mode answers the report's result minus one.
    r.answer = 0;
    // A report answering 0 thus gives -1, and the answer 1 used above would have given 0.
    EXPECT_EQ(r.game_mode(), -1);

    // Defaults that answer without a report.
    const std::size_t reports = r.seen.size();
    // The count is taken before this group and compared after it, so a report from any call in
    // between fails the test, whichever call made it.
    r.show_message("hello");
    r.lance_order(nullptr, 3, nullptr, 1);
    r.lance_order_unheard(3, "nobody");
    EXPECT_EQ(r.field_base_refusal(0x100001), nullptr);
    EXPECT_EQ(r.target_of(0x100001), nullptr);
    // The defaults know no objects, so even a non-null pointer gets handle 0. same_handle and
    // same_object, in contrast, return their argument unchanged.
    EXPECT_EQ(r.handle_for(&r), 0u);
    EXPECT_EQ(r.same_handle(0x100005), 0x100005u);
    EXPECT_EQ(r.same_object(&r), &r);
    std::uint32_t mask = 0;
    EXPECT_FALSE(r.player_friend_mask(&mask));
    EXPECT_FALSE(r.point_is_clear(p, p));
    EXPECT_EQ(r.seen.size(), reports);
}

// Slots backed by records answer from the entity's record, and fall back to 0 or null for a handle
// without one. The first check has to come before h.entity(0x100001), which makes the record.
TEST(BrainHooks, RecordSlotsReachTheImplementationsRecords) {
    kv3test::RecordingBrainHooks h;
    // Without a record the range reports its old field and answers 0.
    EXPECT_EQ(h.range_squared(0x100001), 0.0f);
    EXPECT_EQ(h.text(), "");  // the recording hooks keep the default report
    auto& e = h.entity(0x100001);
    e.record.range_sq = 250.0f;
    // Two bits are set so that the check on target_flag shows the whole value coming back, not a
    // single masked bit reduced to 0 or 1.
    e.record.flags = 0x18;
    EXPECT_EQ(h.range_squared(0x100001), 250.0f);
    EXPECT_EQ(h.target_flag(0x100001), 0x18);
    EXPECT_EQ(h.target_flag(0x100002), 0);
    // The address of the record's own list is returned, not a copy, so later changes to the
    // contacts are seen through it.
    EXPECT_EQ(h.record_list(0x100001), &e.record.contacts);
    EXPECT_EQ(h.record_list(0), nullptr);

    korv3::ai::Contact c{};
    // The result tells whether a record was there to change, not whether a target is now set:
    // clearing with null also answers 1, while 0x100009, which has no record, answers 0.
    EXPECT_EQ(h.set_target(0x100001, &c), 1);
    EXPECT_EQ(e.record.target, &c);
    EXPECT_EQ(h.set_target(0x100001, nullptr), 1);
    EXPECT_EQ(e.record.target, nullptr);
    EXPECT_EQ(h.set_target(0x100009, &c), 0);
}

// The kind of a contact is worked out from the asker's masks and the other's side bit. Side 0x2 is
// in friends and 0x4 in hostiles; 0x8 is in neither mask and so counts as neutral.
TEST(BrainHooks, MatchingReferenceTakesTheNearestContactOfTheKind) {
    kv3test::RecordingBrainHooks h;
    auto& self = h.entity(1);
    self.record.friends = 0x2;
    self.record.hostiles = 0x4;
    h.entity(2).record.side = 0x2;  // friend
    h.entity(3).record.side = 0x4;  // foe
    h.entity(4).record.side = 0x8;  // neutral
    // The last numbers, 1, 4 and 9, set the distances. With kContactAny all three qualify and the
    // friend, at 1, wins.
    korv3::ai::Contact to_friend{1, 2, 2, 1.0f}, to_foe{1, 3, 3, 4.0f}, to_neutral{1, 4, 4, 9.0f};
    self.record.contacts = {&to_friend, &to_foe, &to_neutral};

    struct Case {
        std::int32_t kind;
        korv3::ai::Contact* expected;
    };
    for (const Case& c :
         {Case{korv3::ai::kContactFriend, &to_friend}, Case{korv3::ai::kContactFoe, &to_foe},
          Case{korv3::ai::kContactNeutral, &to_neutral}, Case{korv3::ai::kContactAny, &to_friend}}) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(h.matching_reference(1, c.kind), c.expected);
    }
    // With only a friend in the list, asking for a foe gives null rather than the nearest contact
    // of another kind. Entity 7 has no record and also gives null.
    self.record.contacts = {&to_friend};
    EXPECT_EQ(h.matching_reference(1, korv3::ai::kContactFoe), nullptr);
    EXPECT_EQ(h.matching_reference(7, korv3::ai::kContactAny), nullptr);
}

// There is a hooks object even when none was installed, so code may use brain_hooks() without a
// null test. Installing null brings back that same object, and it must happen before h goes out of
// scope or the global pointer would dangle.
TEST(BrainHooks, InstallingNullPutsTheDefaultBack) {
    BrainHooks* fallback = korv3::ai::brain_hooks();
    ASSERT_NE(fallback, nullptr);
    kv3test::RecordingBrainHooks h;
    korv3::ai::set_brain_hooks(&h);
    EXPECT_EQ(korv3::ai::brain_hooks(), &h);
    korv3::ai::set_brain_hooks(nullptr);
    EXPECT_EQ(korv3::ai::brain_hooks(), fallback);
}

TEST(BrainHooks, BrainFlagIsTheAiRunningByte) {
    BrainHooks h;
    korv3::ai::brain_flag() = 0;
    EXPECT_EQ(h.brain_flag(), 0);
    korv3::ai::brain_flag() = 1;
    EXPECT_EQ(h.brain_flag(), 1);
    // The flag is one process-wide byte, so it is put back to 0 for the tests that run after this
    // one.
    korv3::ai::brain_flag() = 0;
}

// ---- The AI's own bodies.

TEST(BrainHooksAi, StaticManoeuvreBehavioursByChoice) {
    BrainHooks h;
    struct Case {
        std::int32_t choice;
        std::uint32_t kind;
    };
    // Only choice 0 gives the 0x5BCBB0 behaviour. The values 5 and -1 stand for out-of-range
    // input: they get the same kind as 1 instead of null or a failure.
    for (const Case& c : {Case{0, 0x5BCBB0}, Case{1, 0x5BCAF8}, Case{5, 0x5BCAF8}, Case{-1, 0x5BCAF8}}) {
        SCOPED_TRACE(c.choice);
        korv3::ai::Behaviour* b = h.static_behaviour(c.choice);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->kind, c.kind);
        EXPECT_EQ(h.static_behaviour(c.choice), b);  // made once
    }
    EXPECT_EQ(h.default_behaviour(), korv3::ai::default_behaviour());
}

// A net is made on the first request for an entity that has a record and kept for later requests.
// Without a record nothing is made and the answer is null, so the entity() call must come between
// the two.
TEST(BrainHooksAi, VehicleNetIsMadeOncePerEntityRecord) {
    kv3test::RecordingBrainHooks h;
    korv3::ai::set_brain_hooks(&h);
    EXPECT_EQ(h.vehicle_net_of(0x100001), nullptr);  // no record
    h.entity(0x100001);
    korv3::ai::VehicleNet* net = h.vehicle_net_of(0x100001);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(h.vehicle_net_of(0x100001), net);
    EXPECT_EQ(net->owner, 0x100001u);
    ASSERT_EQ(net->table.size(), 7u);
    const std::uint32_t kinds[7] = {0x5CAA38, 0x5CCAA8, 0x5CA980, 0x5CA8C8, 0x5BCAF8, 0x5CA810, 0x5CA758};
    // The order of the table is part of the contract: attack_part_of and return_behaviour_of pick
    // their behaviour by position, slots 0 and 1.
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(net->table[i]->as_behaviour()->kind, kinds[i]) << i;
    // Seven node notices, then the net's own with the size 32.
    EXPECT_EQ(h.lines.back(), "object_created(32)");
    EXPECT_EQ(h.live_allocations, 8);
    EXPECT_FALSE(net->kind_flag());  // no attack from a vehicle net
    korv3::ai::set_brain_hooks(nullptr);
}

// Both lookups first require the net to be a vehicle net, then take a fixed slot of its table.
// Each remaining block breaks one condition: the net's type, the table's length or the kind of the
// first node.
TEST(BrainHooksAi, CombatAndFightBehavioursOnlyOfVehicleNets) {
    BrainHooks h;
    korv3::ai::VehicleNet vehicle(0x100001);
    EXPECT_EQ(h.attack_part_of(&vehicle), vehicle.table[0]->as_behaviour());
    EXPECT_EQ(h.return_behaviour_of(&vehicle), vehicle.table[1]->as_behaviour());

    // A compiled net whose nodes have the same kinds is no vehicle net.
    korv3::ai::CompiledNet plain(42, 2);
    plain.table.push_back(new korv3::ai::Behaviour(korv3::ai::kFollowKind));
    plain.table.push_back(new korv3::ai::Behaviour(korv3::ai::kFightKind));
    EXPECT_EQ(h.attack_part_of(&plain), nullptr);
    EXPECT_EQ(h.return_behaviour_of(&plain), nullptr);
    EXPECT_EQ(h.attack_part_of(nullptr), nullptr);

    // A vehicle net left with a single node has no fight behaviour.
    korv3::ai::VehicleNet single(0x100002);
    // The table holds raw pointers, so nodes 1 to 6 are deleted by hand, and the resize right
    // after drops the dangling entries before anything walks the table again.
    for (std::size_t i = 1; i < single.table.size(); ++i) delete single.table[i];
    single.table.resize(1);
    EXPECT_EQ(h.return_behaviour_of(&single), nullptr);
    EXPECT_NE(h.attack_part_of(&single), nullptr);
    // A first node of no combat kind gives none.
    korv3::ai::VehicleNet odd(0x100003);
    delete odd.table[0];
    // The slot is refilled at once after the delete, so the net does not keep a freed pointer.
    // Being a vehicle net is not enough: the kind of node 0 is tested too.
    odd.table[0] = new korv3::ai::Behaviour(korv3::ai::kManoeuvreJumpKind);
    EXPECT_EQ(h.attack_part_of(&odd), nullptr);
}

TEST(BrainHooksAi, BuiltinAndFormationNetsAreHeldAndRemade) {
    BrainHooks h;
    korv3::ai::BuiltinNet* builtin = h.builtin_net();
    ASSERT_NE(builtin, nullptr);
    EXPECT_EQ(h.builtin_net(), builtin);
    EXPECT_GE(builtin->number, 10000);
    EXPECT_LT(builtin->number, 10100);
    ASSERT_EQ(builtin->table.size(), 1u);
    // The single entry is the shared default behaviour itself, not a copy made for this net. The
    // formation net does the same with the shared stand behaviour.
    EXPECT_EQ(builtin->table[0], korv3::ai::default_behaviour());
    EXPECT_EQ(h.net_by_number(builtin->number), builtin);

    korv3::ai::FormationNet* formation = h.formation_net();
    ASSERT_NE(formation, nullptr);
    EXPECT_EQ(h.formation_net(), formation);
    EXPECT_NE(formation->number, builtin->number);
    ASSERT_EQ(formation->table.size(), 1u);
    EXPECT_EQ(formation->table[0], korv3::ai::stand_behaviour());

    // The mission's net clearing keeps both.
    qnet::clear_nets();
    EXPECT_EQ(h.builtin_net(), builtin);
    EXPECT_EQ(h.formation_net(), formation);

    // Once the registry no longer answers the held net for its number, a new
    // one is made.
    const std::int32_t number = builtin->number;
    // The number was copied first because builtin dangles from here on. Deleting a net gives its
    // number back to the registry, which is why the replacement gets the same one. Addresses are
    // not compared, as the allocator may reuse the old block.
    delete builtin;
    korv3::ai::BuiltinNet* again = h.builtin_net();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->number, number);
    EXPECT_EQ(h.builtin_net(), again);
    delete formation;
    EXPECT_NE(h.formation_net(), nullptr);
}

TEST(BrainHooksAi, VehicleNetNumbersNeverMinusOne) {
    // 300 first.
    {
        // The inner scope matters: leaving it frees 300 and 301, so that the loop below can take
        // the whole range 300 to 399 itself.
        korv3::ai::VehicleNet first(1);
        EXPECT_EQ(first.number, 300);
        korv3::ai::VehicleNet second(2);
        EXPECT_EQ(second.number, 301);
    }
    // With 300..399 all taken a new vehicle net takes a number of the spare
    // range below 10000, so the mission's net clearing removes it.
    std::vector<korv3::ai::CompiledNet*> taken;
    for (int n = 300; n < 400; ++n) taken.push_back(new korv3::ai::CompiledNet(n, 0));
    // Capturing spans both constructions. The log must equal one line, so the second net, 9001,
    // must not print the message again.
    testing::internal::CaptureStderr();
    auto* late = new korv3::ai::VehicleNet(3);
    auto* later = new korv3::ai::VehicleNet(4);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(late->number, 9000);
    EXPECT_EQ(later->number, 9001);
    EXPECT_EQ(log, "kv3: vehicle nets 300-399 are all taken; new vehicle nets are numbered from 9000\n");
    // Clears both ranges, as the two lookups show for 9000 and 300. The raw pointers kept above
    // must not be used after this call.
    qnet::clear_nets();
    EXPECT_EQ(qnet::find_net(9000), nullptr);
    EXPECT_EQ(qnet::find_net(300), nullptr);
}

TEST(BrainHooksAi, NearestNodeOfANet) {
    BrainHooks h;
    korv3::ai::CompiledNet net(43, 2);
    const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    const std::int32_t none[1] = {-1};
    net.table.push_back(new korv3::ai::NodeStep(korv3::ai::kNodeKind, a, none, 0));
    net.table.push_back(new korv3::ai::NodeStep(korv3::ai::kNodeKind, b, none, 0));
    // Squared distances are 64 + 1 = 65 to the first node and 4 + 1 = 5 to the second, so the
    // second node is nearest.
    const float near_b[3] = {8, 0, 1};
    EXPECT_EQ(h.nearest_node(&net, near_b), net.table[1]);
    EXPECT_EQ(h.nearest_node(nullptr, near_b), nullptr);
}

}  // namespace
