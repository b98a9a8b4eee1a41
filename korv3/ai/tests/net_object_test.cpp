/*
 * Checks the registry that nets enter on construction, and the lookups a CompiledNet does over its
 * table. Ownership splits at number 10000: clear_nets deletes the nets below it, while those from
 * 10000 up belong to the test, either in nets_ or on the stack. Tests that mix the two depend on
 * this split to free each net exactly once.
 */
#include "korv3/ai/net_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "korv3/ai/behaviour.h"

namespace {

using korv3::ai::CompiledNet;
using korv3::ai::NodeStep;

class NetTest : public ::testing::Test {
protected:
    // The registry goes first and skips what nets_ owns; the unique pointers then free the rest.
    void TearDown() override {
        qnet::clear_nets();
        nets_.clear();
    }
    // Pass 10000 or more. A lower number would be deleted by clear_nets and again by nets_.
    qnet::Object* make(std::int32_t number) {
        nets_.push_back(std::make_unique<CompiledNet>(number, 0));
        return nets_.back().get();
    }
    std::vector<std::unique_ptr<qnet::Object>> nets_;  // 10000 and up: owned here
};

TEST_F(NetTest, FreeNetNumber) {
    // A free preferred number is given even outside the range, as 5 is for 400 to 500. A negative
    // one is never given. When a taken number lies within the range the search goes on upward from
    // it, so 450 with 450 and 451 taken gives 452; otherwise it starts at low.
    struct Case {
        std::vector<std::int32_t> taken;
        std::int32_t preferred, low, high;
        std::optional<std::int32_t> answer;
    } cases[] = {
        {{}, 5, 400, 500, 5},
        {{5}, 5, 400, 500, 400},
        {{5, 400, 401}, 5, 400, 500, 402},
        {{}, -3, 300, 400, 300},
        {{300}, -3, 300, 400, 301},
        {{450, 451}, 450, 400, 500, 452},
        {{}, 1, 1, 100, 1},
    };
    for (const Case& c : cases) {
        for (std::int32_t n : c.taken) new CompiledNet(n, 0);  // mission nets: freed by clear_nets
        EXPECT_EQ(qnet::free_net_number(c.preferred, c.low, c.high), c.answer) << c.preferred;
        qnet::clear_nets();
    }
}

// Mend: a full range gives no number instead of -1 taken as a number.
TEST_F(NetTest, FullRangesAreRefused) {
    for (std::int32_t n = 400; n < 500; ++n) new CompiledNet(n, 0);
    EXPECT_EQ(qnet::free_net_number(400, 400, 500), std::nullopt);
    qnet::clear_nets();
    for (std::int32_t n = 450; n < 500; ++n) new CompiledNet(n, 0);
    EXPECT_EQ(qnet::free_net_number(450, 400, 500), std::nullopt);  // 400 to 449 not tried
    EXPECT_EQ(qnet::free_net_number(-1, 400, 500), 400);
    qnet::clear_nets();
    // The range 5 to 5 holds no number, but the preferred 7 is free and needs no search.
    EXPECT_EQ(qnet::free_net_number(7, 5, 5), 7);
    new CompiledNet(5, 0);
    EXPECT_EQ(qnet::free_net_number(5, 5, 5), std::nullopt);  // an empty range ends at once
}

TEST_F(NetTest, ClearNetsKeepsTenThousandAndUp) {
    qnet::Object* region = make(10000);
    new CompiledNet(5, 0);
    // The highest number that clear_nets still deletes.
    new CompiledNet(9999, 0);
    EXPECT_NE(qnet::find_net(5), nullptr);
    qnet::clear_nets();
    EXPECT_EQ(qnet::find_net(10000), region);
    EXPECT_EQ(qnet::find_net(5), nullptr);
    EXPECT_EQ(qnet::find_net(9999), nullptr);
    EXPECT_EQ(qnet::net_list().size(), 1u);
    // Destroying a net takes it out of the registry, so no stale entry is left behind.
    nets_.clear();
    EXPECT_TRUE(qnet::net_list().empty());
}

TEST_F(NetTest, SameNumberFindsTheOldest) {
    qnet::Object* a = make(10001);
    make(10001);
    EXPECT_EQ(qnet::find_net(10001), a);
    // A net that was given no name makes one from its number.
    EXPECT_STREQ(static_cast<CompiledNet*>(a)->name(), "net_10001");
}

TEST_F(NetTest, NodeAtIndexOfAndTheSharedNullBehaviour) {
    CompiledNet empty(10002, 4);
    // With an empty table the answer is null; with a filled one, an index out of range gives the
    // null behaviour instead.
    EXPECT_EQ(empty.node_at(0), nullptr);
    EXPECT_EQ(empty.index_of(nullptr), -1);
    CompiledNet net(10003, 3);
    const float at[3] = {0, 0, 0};
    auto* node = new NodeStep(korv3::ai::kNodeKind, at, nullptr, 0);
    // The table owns the node from here on.
    net.table = {node, korv3::ai::null_behaviour(), korv3::ai::null_behaviour()};
    EXPECT_EQ(net.node_at(0), node);
    EXPECT_EQ(net.node_at(-1), korv3::ai::null_behaviour());
    EXPECT_EQ(net.node_at(3), korv3::ai::null_behaviour());
    // The null behaviour stands at places 1 and 2, and the first match wins.
    EXPECT_EQ(net.index_of(korv3::ai::null_behaviour()), 1);
    EXPECT_EQ(net.index_of(node), 0);
    // The destructor deletes the node and none of the shared behaviours.
}

TEST_F(NetTest, NearestNodeFirstOfEquals) {
    CompiledNet net(10004, 0);
    const float a[3] = {1, 0, 0}, b[3] = {-1, 0, 0}, c[3] = {5, 0, 0};
    auto* first = new NodeStep(korv3::ai::kNodeKind, a, nullptr, 0);
    auto* second = new NodeStep(korv3::ai::kNodeKind, b, nullptr, 0);
    // The nodes at places 3 and 4 are both at distance 1 and the one at place 2 is at 5, so the
    // earlier of the two wins. The null behaviour and the null entry in front have no position and
    // must be skipped.
    net.table = {korv3::ai::null_behaviour(), nullptr, new NodeStep(korv3::ai::kNodeKind, c, nullptr, 0), first, second};
    const float origin[3] = {0, 0, 0};
    EXPECT_EQ(net.nearest_node(origin), first);
    CompiledNet no_positions(10005, 0);
    no_positions.table = {korv3::ai::default_behaviour(), korv3::ai::null_behaviour()};
    // When no entry has a position, the first entry is the fallback.
    EXPECT_EQ(no_positions.nearest_node(origin), korv3::ai::default_behaviour());
    CompiledNet empty(10006, 0);
    EXPECT_EQ(empty.nearest_node(origin), nullptr);
}

TEST_F(NetTest, LockSearchTogglesOnceAndClearsMarks) {
    CompiledNet net(10007, 0);
    const float at[3] = {0, 0, 0};
    auto* node = new NodeStep(korv3::ai::kNodeKind, at, nullptr, 0);
    // Locking clears the lowest bit and keeps the others, so 3 becomes 2. The null entry in the
    // table must not stop it.
    node->mark = 3;
    net.table = {node, nullptr};
    EXPECT_TRUE(net.lock_search(true));
    EXPECT_EQ(node->mark, 2);
    // Asking for the state the net is already in changes nothing and returns false.
    EXPECT_FALSE(net.lock_search(true));
    EXPECT_TRUE(net.lock_search(false));
    EXPECT_FALSE(net.lock_search(false));
}

TEST_F(NetTest, Normalize) {
    float v[3] = {3, 0, 4};
    // The return value is the old length, sqrt(9 + 16) = 5, and each component is divided by it: 4
    // / 5 = 0.8.
    EXPECT_EQ(korv3::ai::normalize(v), 5.0f);
    EXPECT_FLOAT_EQ(v[2], 0.8f);
    float zero[3] = {0, 0, 0};
    // A zero vector has no direction; it stays as it is, with no division by its length.
    EXPECT_EQ(korv3::ai::normalize(zero), 0.0f);
    EXPECT_EQ(zero[0], 0.0f);
}

}  // namespace
