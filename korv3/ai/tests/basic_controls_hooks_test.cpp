// The basic controls hooks' own object: a recording subclass takes the
// reports of the old routines, the Net105 chain is made of empty nets read
// from a bare reader list, and the controls are a recording subclass.

#include "korv3/ai/basic_controls_hooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "draxel/qreader/node.h"
#include "draxel/qutil/game_rand.h"
#include "korv3/ai/net105.h"
#include "korv3/veh_basic/vehicle_controls.h"

namespace {

using korv3::BasicControlsHooks;

struct Report {
    std::string label;
    std::vector<std::uint32_t> words;
    std::vector<std::string> texts;
    bool operator==(const Report&) const = default;
};

// Takes every report; its identity (slot 2) can be shifted, which shows that
// the reports pack what slot 2 gives for the objects.
struct Recording : BasicControlsHooks {
    std::int64_t unported(const char* label, qgame::UnportedArgs args) override {
        Report r{label, {}, {}};
        for (const qgame::UnportedArg* a = args.begin; a != args.end; ++a) {
            r.words.push_back(a->value);
            r.texts.push_back(a->text != nullptr ? a->text : "");
        }
        reports.push_back(r);
        return answer;
    }
    std::uint32_t identity(std::uint32_t value) override { return value + shift; }
    std::vector<Report> reports;
    std::int64_t answer = 0;
    std::uint32_t shift = 0;
};

// The reporting slots: each reports its label with what slot 2 gives for its
// objects (here the object plus 0x10), the values it passes as they are, and
// the constants the old call passed; a text goes as itself.
TEST(BasicControlsHooks, EachReportingSlotReportsItsRoutineWithTheIdentitysValues) {
    struct Case {
        const char* label;
        std::function<void(BasicControlsHooks&)> call;
        std::vector<std::uint32_t> words;
    };
    const std::vector<Case> cases = {
        {"0x005a85e0", [](BasicControlsHooks& h) { EXPECT_EQ(h.entity_position(1), 0); }, {0x11}},
        {"0x004d51d0", [](BasicControlsHooks& h) { EXPECT_EQ(h.nearest_station(1, 2), 0); }, {0x11, 0x12}},
        {"element.vt+0x80", [](BasicControlsHooks& h) { EXPECT_EQ(h.element_call_80(3), 0); }, {0x13}},
        {"node+0x2c", [](BasicControlsHooks& h) { EXPECT_EQ(h.node_field_2c(4), 0u); }, {0x14}},
        {"0x004f9d60", [](BasicControlsHooks& h) { EXPECT_EQ(h.find_in_tree(5, "gun"), 0); }, {0x15, 0}},
        {"0x004eb750", [](BasicControlsHooks& h) { h.set_box_hits(6, 7); }, {0x16, 7}},
        {"0x004eb620", [](BasicControlsHooks& h) { h.set_node_setting(8, -1); }, {0x18, 0xffffffffu}},
        {"0x005569e0", [](BasicControlsHooks& h) { EXPECT_EQ(h.find_value(1, 2), 0); }, {0x11, 0x12}},
        {"0x005a8630", [](BasicControlsHooks& h) { EXPECT_EQ(h.centroid_position(9), 0); }, {0x19}},
        {"entity+0x08", [](BasicControlsHooks& h) { EXPECT_FALSE(h.is_alive(1)); }, {0x11}},
        {"entity+0x30", [](BasicControlsHooks& h) { EXPECT_EQ(h.entity_field_30(2), 0); }, {0x12}},
        {"entity matrix", [](BasicControlsHooks& h) { h.entity_matrix(3); }, {0x13}},
        {"0x0051dfa0 centroids",
         [](BasicControlsHooks& h) { EXPECT_EQ(h.centroid_distance(1, 2), 0.0f); },
         {0x11, 0x12}},
        {"def+0x6c", [](BasicControlsHooks& h) { EXPECT_EQ(h.definition_word(4), 0u); }, {0x14}},
        {"0x004d5980", [](BasicControlsHooks& h) { EXPECT_FALSE(h.can_see(1, 2)); }, {0x11, 0x12, 0}},
        {"0x004a0910", [](BasicControlsHooks& h) { EXPECT_EQ(h.old_distance(1, 2), 0.0f); }, {0x11, 0x12, 2}},
        {"0x004a0100", [](BasicControlsHooks& h) { h.old_4a0100(5); }, {0x15}},
        {"0x00581230", [](BasicControlsHooks& h) { h.start_beam(6, 3); }, {0x16, 3}},
        {"[0x0060991c]", [](BasicControlsHooks& h) { EXPECT_EQ(h.mission_time(), 0.0f); }, {}},
        // Slot 15 is slot 6 again.
        {"0x005a85e0", [](BasicControlsHooks& h) { EXPECT_EQ(h.position_of(7), 0); }, {0x17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Recording h;
        h.shift = 0x10;
        c.call(h);
        ASSERT_EQ(h.reports.size(), 1u);
        EXPECT_EQ(h.reports[0].label, c.label);
        EXPECT_EQ(h.reports[0].words, c.words);
    }
    Recording h;
    h.find_in_tree(1, "gun");
    EXPECT_EQ(h.reports.at(0).texts, (std::vector<std::string>{"", "gun"}));
}

// The set's own object is its implementation: its report is the base's,
// which logs nothing and answers 0, so its reporting slots answer 0 too.
TEST(BasicControlsHooks, TheOwnObjectIsTheCurrentImplementationAndAnswersZero) {
    BasicControlsHooks* h = korv3::basic_controls_hooks();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h, korv3::basic_controls_hooks());
    EXPECT_EQ(h->identity(0x1234), 0x1234u);
    EXPECT_EQ(h->entity_position(5), 0);
    EXPECT_FALSE(h->is_alive(5));
    EXPECT_EQ(h->mission_time(), 0.0f);
}

// Slot 24 is false only when both lists are empty (and for no record).
TEST(BasicControlsHooks, TheListsTestIsFalseOnlyWhenBothListsAreEmpty) {
    int a = 0;
    struct Case {
        std::size_t first;
        std::size_t second;
        bool answer;
    };
    for (const Case& c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 1, true}, Case{2, 3, true}}) {
        korv3::ControlsLists lists;
        lists.first.assign(c.first, &a);
        lists.second.assign(c.second, &a);
        EXPECT_EQ(korv3::basic_controls_hooks()->has_entries(&lists), c.answer) << c.first << " " << c.second;
    }
    EXPECT_FALSE(korv3::basic_controls_hooks()->has_entries(nullptr));
}

// Slot 14 answers the third word of the entry; outside the table 0.0.
TEST(BasicControlsHooks, TheEntryFloatIsTheThirdWordOfTheIndexedEntry) {
    korv3::ControlsEntryTable table;
    table.entries = {{1, 2, 0.5f, 4}, {5, 6, -3.25f, 8}};
    BasicControlsHooks* h = korv3::basic_controls_hooks();
    EXPECT_EQ(h->entry_float(&table, 0), 0.5f);
    EXPECT_EQ(h->entry_float(&table, 1), -3.25f);
    EXPECT_EQ(h->entry_float(&table, 2), 0.0f);
    EXPECT_EQ(h->entry_float(&table, -1), 0.0f);
    EXPECT_EQ(h->entry_float(nullptr, 0), 0.0f);
}

// Slot 31: the direction from b to a, unit on the ground with the height
// difference kept; the gap less the radius but at least half of it; the side
// and that side turned by +-45 radians (not degrees); nothing for no record.
TEST(BasicControlsHooks, TheSpacingRecordFollowsTheTwoPointsAndTheRadius) {
    struct Case {
        float a[3];
        float b[3];
        float radius;
        float direction[3];
        float gap;
    };
    const Case cases[] = {
        {{3, 5, 4}, {0, 1, 0}, 2.0f, {0.6f, 4.0f, 0.8f}, 3.0f},
        {{1, 0, 0}, {0, 0, 0}, 4.0f, {1.0f, 0.0f, 0.0f}, 2.0f},  // at least half the radius
        {{0, 7, 0}, {0, 2, 0}, 2.0f, {0.0f, 5.0f, 0.0f}, 1.0f},  // straight above: no ground direction
    };
    for (const Case& c : cases) {
        korv3::SpacingRecord r;
        korv3::basic_controls_hooks()->fill_spacing(&r, c.a, c.b, c.radius);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(r.direction[i], c.direction[i]) << i;
        EXPECT_FLOAT_EQ(r.gap, c.gap);
        EXPECT_FLOAT_EQ(r.side[0], -c.direction[2]);
        EXPECT_FLOAT_EQ(r.side[1], 0.0f);
        EXPECT_FLOAT_EQ(r.side[2], c.direction[0]);
        const float s = std::sin(45.0f);
        const float k = std::cos(45.0f);
        // rotate_about_y: x' = z s + x c, z' = z c - x s.
        EXPECT_NEAR(r.left[0], r.side[2] * s + r.side[0] * k, 1e-6f);
        EXPECT_NEAR(r.left[2], r.side[2] * k - r.side[0] * s, 1e-6f);
        EXPECT_NEAR(r.right[0], -r.side[2] * s + r.side[0] * k, 1e-6f);
        EXPECT_NEAR(r.right[2], r.side[2] * k + r.side[0] * s, 1e-6f);
        EXPECT_FLOAT_EQ(r.radius, c.radius);
    }
    const float a[3] = {1, 0, 0};
    korv3::basic_controls_hooks()->fill_spacing(nullptr, a, a, 1.0f);  // leaves everything alone
}

// The controls' body set-up and start reach the controls' own operations.
TEST(BasicControlsHooks, TheControlsSetUpAndStartReachTheControls) {
    struct Controls : korv3::VehicleControls {
        void setup_body() override { calls.push_back("setup"); }
        void start(const qrdr::Node* block) override {
            calls.push_back(block == &node ? "start block" : "start");
        }
        std::vector<std::string> calls;
        qrdr::Node node{};
    } controls;
    BasicControlsHooks* h = korv3::basic_controls_hooks();
    h->setup_body(&controls);
    h->start_controls(&controls, &controls.node);
    h->setup_body(nullptr);
    h->start_controls(nullptr, nullptr);
    EXPECT_EQ(controls.calls, (std::vector<std::string>{"setup", "start block"}));
}

// Slot 28 is the game's next random number.
TEST(BasicControlsHooks, TheRandomNumberIsTheGamesNext) {
    const korv3::RandomState kept = korv3::random_state();
    korv3::random_state() = korv3::RandomState{};
    const int first = korv3::game_rand();
    const int second = korv3::game_rand();
    korv3::random_state() = korv3::RandomState{};
    EXPECT_EQ(korv3::basic_controls_hooks()->random(), first);
    EXPECT_EQ(korv3::basic_controls_hooks()->random(), second);
    korv3::random_state() = kept;
}

// Empty Net105 nets of given numbers, read from a bare list.
korv3::ai::Net105* empty_net(std::int32_t number) {
    static qrdr::Node items[2] = {{qrdr::kWhole, {1}}, {qrdr::kNone, {0}}};
    qrdr::Node root{};
    root.type = qrdr::kList;
    root.value.list = items;
    return korv3::ai::Net105::read(&root, "net", number);
}

// Slot 5 finds a net by its number along the chain; slot 30 hangs an extra
// node with a zeroed first block on the record's net; slot 29 frees a node's
// blocks and erases it from the first net that holds it.
TEST(BasicControlsHooks, NetsAreFoundByNumberAndTakeAndLoseExtraNodes) {
    korv3::ai::Net105* a = empty_net(4);
    korv3::ai::Net105* b = empty_net(9);
    korv3::ai::Net105* c = empty_net(9);
    BasicControlsHooks* h = korv3::basic_controls_hooks();
    EXPECT_EQ(h->net_by_number(4), a);
    EXPECT_EQ(h->net_by_number(9), b) << "the first of the chain";
    EXPECT_EQ(h->net_by_number(5), nullptr);

    const korv3::ControlsNet on_b{b};
    korv3::ai::Net105Node* first = h->add_net_node(&on_b);
    korv3::ai::Net105Node* second = h->add_net_node(&on_b);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(b->extra_nodes.size(), 2u);
    ASSERT_NE(first->segments[0], nullptr);
    for (std::uint8_t byte : *first->segments[0]) EXPECT_EQ(byte, 0);
    EXPECT_EQ(first->segments[1], nullptr);
    EXPECT_EQ(first->number, -1);
    const korv3::ControlsNet none{nullptr};
    EXPECT_EQ(h->add_net_node(&none), nullptr);
    EXPECT_EQ(h->add_net_node(nullptr), nullptr);

    h->delete_net_node(first);
    ASSERT_EQ(b->extra_nodes.size(), 1u);
    EXPECT_EQ(b->extra_nodes[0].get(), second) << "the later node moves down";
    // A node that no net's extras hold keeps its place; its blocks are freed.
    korv3::ai::Net105Node loose;
    loose.segments[2] = std::make_unique<korv3::ai::Net105Node::Segment>();
    h->delete_net_node(&loose);
    EXPECT_EQ(loose.segments[2], nullptr);
    EXPECT_EQ(b->extra_nodes.size(), 1u);
    h->delete_net_node(nullptr);
    delete a;
    delete b;
    delete c;
}

}  // namespace
