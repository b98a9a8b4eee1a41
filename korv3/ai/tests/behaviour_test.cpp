/*
 * Builds small editable nets in memory, compiles them with compile_behaviour_net and checks the
 * table of behaviours that results. The compiled net is stored in the fake source that was read,
 * and the fixture looks behaviours up in it by table place, so a test has to fill in its records
 * and compile before it looks anything up. Places are not node numbers: a node's steps sit between
 * its own node step and the next node's. Other tests build steps by hand to check link editing and
 * conditions. Valves and the edit net hooks are shared by the whole process, so the fixture resets
 * them around each test.
 */
#include "korv3/ai/behaviour.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "korv3/ai/valve.h"

namespace {

using namespace korv3::ai;

// An editable net as the compiler reads it: a table of node records.
class FakeEditNet : public EditNetSource {
public:
    std::int32_t version() const override { return version_; }
    std::int32_t net_number() const override { return 10050; }
    std::int32_t node_count() const override { return static_cast<std::int32_t>(nodes_.size()); }
    // An empty optional reads as a null record. The index is not checked, so it must lie in 0 to
    // node_count() - 1.
    const NodeRecord* node(std::int32_t i) const override {
        const auto& n = nodes_[static_cast<std::size_t>(i)];
        return n ? &*n : nullptr;
    }
    // Handed out by reference, so the compiler can read the previous net and put the new one in
    // its place.
    std::unique_ptr<CompiledNet>& compiled() override { return compiled_; }

    // A placed node numbered by its place.
    NodeRecord& placed(std::vector<std::int32_t> links, float x = 0) {
        NodeRecord r;
        r.number = static_cast<std::int32_t>(nodes_.size());
        r.links = std::move(links);
        r.x = x;
        nodes_.emplace_back(r);
        // Fill in the returned record before adding another node: the vector may move its elements
        // when it grows, which leaves earlier references dangling.
        return *nodes_.back();
    }
    // A kind 1 record also takes its number from its place, but its links name the two ends of a
    // link: {0, 1} puts this record's steps on node 0's links to node 1.
    NodeRecord& link_node(std::vector<std::int32_t> links) {
        NodeRecord r;
        r.kind = 1;
        r.number = static_cast<std::int32_t>(nodes_.size());
        r.links = std::move(links);
        nodes_.emplace_back(r);
        return *nodes_.back();
    }

    std::int32_t version_ = 106;
    std::vector<std::optional<NodeRecord>> nodes_;
    std::unique_ptr<CompiledNet> compiled_;
};

class BehaviourTest : public ::testing::Test {
protected:
    void SetUp() override {
        valves_reset();
        edit_net_hooks() = EditNetHooks{};
    }
    void TearDown() override {
        edit_net_hooks() = EditNetHooks{};
        valves_reset();
    }
    CompiledNet* compile() { return compile_behaviour_net(edit_); }
    // Needs a successful compile first, and a place inside the table. With one step on each of
    // three links, node 0 fills places 0 to 3 and node 1 is at place 4.
    Behaviour* at(std::int32_t place) { return compiled()->table[static_cast<std::size_t>(place)]->as_behaviour(); }
    CompiledNet* compiled() { return edit_.compiled_.get(); }
    FakeEditNet edit_;
};

// Follows link 0 from the given behaviour and lists the kinds, ending with the first node step
// after the start. The start is exempt from that stop, so a walk may begin at a node step; the
// limit ends a walk round a loop of steps.
std::vector<std::uint32_t> chain_kinds(Behaviour* from, int most = 16) {
    std::vector<std::uint32_t> kinds;
    Behaviour* b = from;
    for (int i = 0; i < most && b != nullptr && b != null_behaviour(); ++i) {
        kinds.push_back(b->kind);
        if (i > 0 && dynamic_cast<NodeStep*>(b) != nullptr) break;
        b = b->link(0);
    }
    return kinds;
}

TEST_F(BehaviourTest, SharedBehavioursAreMadeOnce) {
    std::vector<Behaviour*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element, so the call to default_behaviour() is all they compete
    // for. A set of size 1 means all eight got the same pointer.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[static_cast<std::size_t>(i)] = default_behaviour(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<Behaviour*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(default_behaviour()->kind, kDefaultKind);
    EXPECT_EQ(null_behaviour()->kind, kNullKind);
    // The null behaviour answers with itself, so code that follows a missing element stays on a
    // valid object instead of reaching a null pointer.
    EXPECT_EQ(null_behaviour()->missing_element(5), null_behaviour());
    EXPECT_EQ(null_behaviour()->link_count(), 0);
}

// speed, wait_time and gate on two links: node step, speed, wait_time, gate,
// then the target's node step; 1 + 2 x 3 places.
TEST_F(BehaviourTest, StepChainOrderAndPlaces) {
    NodeRecord& n0 = edit_.placed({1, 2});
    n0.speed_on = 1;
    n0.speed = 7.5f;
    n0.wait_time_on = 1;
    n0.gate = "alpha";
    edit_.placed({});
    edit_.placed({});
    ASSERT_NE(compile(), nullptr);
    ASSERT_EQ(compiled()->table.size(), 7u + 1u + 1u);
    Behaviour* node = at(0);
    ASSERT_EQ(node->kind, kNodeKind);
    ASSERT_EQ(node->link_count(), 2);
    for (int link = 0; link < 2; ++link) {
        EXPECT_EQ(chain_kinds(node->link(link)),
                  (std::vector<std::uint32_t>{kSpeedKind, kWaitTimeKind, kGateKind, kNodeKind}));
    }
    EXPECT_EQ(static_cast<ValueStep*>(node->link(0))->value, 7.5f);
    // Speed, then wait_time, then gate on the second link. Node 0 fills places 0 to 6 and node 1
    // place 7, so the second target is at place 8.
    Behaviour* gate = node->link(1)->link(0)->link(0);
    EXPECT_EQ(gate->link(0), at(8));  // the second target's node step
}

TEST_F(BehaviourTest, ValveStepsExpectOneOnTheLastLinkOnly) {
    Valve* v = valve_get("v");
    NodeRecord& n0 = edit_.placed({1, 1, 1});
    n0.valve_value = 1;
    n0.valve = v;
    edit_.placed({});
    ASSERT_NE(compile(), nullptr);
    std::vector<std::int32_t> expected;
    for (int link = 0; link < 3; ++link) expected.push_back(static_cast<ValveStep*>(at(0)->link(link))->expected);
    EXPECT_EQ(expected, (std::vector<std::int32_t>{0, 0, 1}));
    ValveStep* last = static_cast<ValveStep*>(at(0)->link(2));
    // The condition reads the valve when it is asked, not when the net is compiled: the same step
    // turns true once the valve is set to 1.
    EXPECT_FALSE(last->condition(nullptr, nullptr));
    v->set(1);
    EXPECT_TRUE(last->condition(nullptr, nullptr));
}

TEST_F(BehaviourTest, ScanEntriesAndCanLeave) {
    NodeRecord& n0 = edit_.placed({1});
    n0.scan_hit[0] = 1;
    n0.scan_time[0] = 1;
    n0.scan_time[1] = 5;
    n0.can_leave_on = 1;
    // can_leave_on asks for the step and the value 0 picks its kind. The step comes ahead of the
    // scan step in the chain.
    n0.can_leave = 0;
    edit_.placed({});
    ASSERT_NE(compile(), nullptr);
    auto* leave = static_cast<ScanStep*>(at(0)->link(0));
    EXPECT_EQ(leave->kind, kCanLeaveZeroKind);
    ASSERT_EQ(leave->entries.size(), 1u);
    EXPECT_EQ(leave->entries[0].setting, kCanLeaveOff);
    auto* scan = static_cast<ScanStep*>(leave->link(0));
    EXPECT_EQ(scan->kind, kScanKind);
    // Three scan fields were set but two entries come out, so fields and entries do not match one
    // to one.
    ASSERT_EQ(scan->entries.size(), 2u);
    EXPECT_EQ(scan->entries[0].setting, 0x4D9C50);
    EXPECT_EQ(scan->entries[1].setting, 0x4D9C60);
}

TEST_F(BehaviourTest, NodeStepKinds) {
    NodeRecord& deploy = edit_.placed({});
    deploy.deploy_given = true;
    // Both kinds are asked for on this record, and deploy wins. None of these nodes has links, so
    // each takes one place and place equals node number.
    deploy.mcbwait_given = true;
    deploy.deploy_item5 = 1;
    deploy.aux_name = "dock";
    NodeRecord& wait = edit_.placed({});
    wait.mcbwait_given = true;
    wait.mcbwait_item3 = 2.5f;
    NodeRecord& backup = edit_.placed({});
    backup.backup = true;
    backup.aux_name = "ignored";
    edit_.placed({});
    ASSERT_NE(compile(), nullptr);
    EXPECT_EQ(at(0)->kind, kDeployNodeKind);
    EXPECT_STREQ(at(0)->name(), "dock");
    EXPECT_EQ(static_cast<DeployNode*>(at(0))->deploy_target, at(1));
    EXPECT_EQ(at(1)->kind, kMcbWaitNodeKind);
    EXPECT_EQ(static_cast<McbWaitNode*>(at(1))->value, 2.5f);
    EXPECT_EQ(at(1)->name(), nullptr);
    EXPECT_EQ(at(2)->kind, kBackupNodeKind);
    EXPECT_EQ(at(2)->name(), nullptr);
    EXPECT_EQ(at(3)->kind, kNodeKind);
}

TEST_F(BehaviourTest, LinksToMissingNodesDropAndStepsDangle) {
    NodeRecord& n0 = edit_.placed({1, 7, -4});
    n0.speed_on = 1;
    edit_.placed({});
    ASSERT_NE(compile(), nullptr);
    Behaviour* node = at(0);
    EXPECT_EQ(node->link_count(), 1);  // trailing links without a node are dropped
    // The steps made for them stay in their places and dangle.
    ASSERT_EQ(at(2)->kind, kSpeedKind);
    EXPECT_EQ(static_cast<Step*>(at(2))->dangling, 1);
    EXPECT_EQ(static_cast<Step*>(at(2))->next, null_behaviour());
    EXPECT_EQ(static_cast<Step*>(at(1))->dangling, 0);
    // Three links with one step each give node 0 the places 0 to 3, which puts node 1 at place 4.
    EXPECT_EQ(static_cast<Step*>(at(1))->next, at(4));

    FakeEditNet plain;
    plain.placed({1, 7});
    plain.placed({});
    ASSERT_NE(compile_behaviour_net(plain), nullptr);
    EXPECT_EQ(plain.compiled_->table[0]->as_behaviour()->link_count(), 1);
}

// Mend: the slot map was indexed by node numbers from entry names.
TEST_F(BehaviourTest, NodeNumbersOutsideTheTableAreDropped) {
    edit_.placed({2000000000});
    NodeRecord& far = edit_.placed({0});
    far.number = 2000000000;
    NodeRecord& negative = edit_.placed({0});
    negative.number = -5;
    ASSERT_NE(compile(), nullptr);
    // The far node does have a record, so it is its number, outside the three-record table, that
    // drops both it and node 0's link to it.
    EXPECT_EQ(compiled()->table.size(), 1u);
    EXPECT_EQ(at(0)->link_count(), 0);
}

TEST_F(BehaviourTest, LinkNodesAddTheirStepsAndOverrunsStaySafe) {
    NodeRecord& n0 = edit_.placed({1, 1});
    (void)n0;
    edit_.placed({});
    NodeRecord& l = edit_.link_node({0, 1});
    l.speed_on = 1;
    l.shunt = true;
    // Counted: 1 + 2 x 0 + 1 x 2 places for node 0; the same target twice
    // makes 4 link-node steps, two of them past the counted places.
    ASSERT_NE(compile(), nullptr);
    // Three places for node 0 and one for node 1. The link node takes no place of its own, and the
    // table does not grow for the extra steps.
    EXPECT_EQ(compiled()->table.size(), 4u);
    EXPECT_EQ(chain_kinds(at(0)->link(0)), (std::vector<std::uint32_t>{kSpeedKind, kShuntKind, kNodeKind}));
}

TEST_F(BehaviourTest, NodeStepTargets) {
    const float at0[3] = {0, 0, 0};
    const std::int32_t a[] = {3, -1, -1};
    const std::int32_t b[] = {-1, 4};
    const std::int32_t c[] = {-1, -1};
    EXPECT_EQ(NodeStep(kNodeKind, at0, a, 3).targets, std::vector<std::int32_t>{3});
    // Only trailing -1 entries are trimmed. A leading one stays, so that 4 keeps its index 1.
    EXPECT_EQ(NodeStep(kNodeKind, at0, b, 2).targets, (std::vector<std::int32_t>{-1, 4}));
    EXPECT_TRUE(NodeStep(kNodeKind, at0, c, 2).targets.empty());
}

TEST_F(BehaviourTest, LinkEditing) {
    const float p[3] = {1, 2, 3};
    NodeStep a(kNodeKind, p, nullptr, 0), b(kNodeKind, p, nullptr, 0);
    Step step(kShuntKind);
    EXPECT_TRUE(step.add_link(&a));
    EXPECT_FALSE(step.add_link(&b));  // next already real
    EXPECT_FALSE(step.remove_link(&b));
    EXPECT_TRUE(step.has_link(&a));
    float out[3];
    // A step has no position of its own here; the 3 comes from the node it leads to.
    step.position_or_default(out);
    EXPECT_EQ(out[2], 3.0f);
    EXPECT_TRUE(step.remove_link(&a));
    EXPECT_EQ(step.next, null_behaviour());

    a.resolved = 1;
    EXPECT_TRUE(a.add_link(&b));
    EXPECT_FALSE(a.add_link(&b));
    EXPECT_EQ(a.index_of_link(&b), 0);
    EXPECT_TRUE(a.remove_link(&b));
    // Removing a node's link leaves a null link in its slot, so the indexes of other links would
    // not shift. The next add reuses that slot, and the size stays 1.
    EXPECT_EQ(a.link(0), null_behaviour());
    EXPECT_TRUE(a.add_link(&b));  // takes the null link back
    EXPECT_EQ(a.links.size(), 1u);
    EXPECT_FALSE(a.set_link(&b, 5));

    NetNode placeholder;
    placeholder.placeholder = true;
    // The step's next is null again by now, so it is the placeholder flag that causes the refusal.
    EXPECT_FALSE(step.add_link(&placeholder));
}

TEST_F(BehaviourTest, Conditions) {
    GateStep gate("alpha");
    // The second value decides the jump condition below: 0 fails it, 1 passes. Gates compare the
    // name with case, and a null name on either side never matches.
    VehicleFacts alpha{"alpha", 1}, upper{"Alpha", 1}, nameless{nullptr, 1}, none{"alpha", 0};
    EXPECT_TRUE(gate.condition(&alpha, nullptr));
    EXPECT_FALSE(gate.condition(&upper, nullptr));
    EXPECT_FALSE(gate.condition(&nameless, nullptr));
    EXPECT_FALSE(gate.condition(nullptr, nullptr));
    EXPECT_FALSE(GateStep(nullptr).condition(&alpha, nullptr));
    ValueStep jump(kJumpKind, 10), speed(kSpeedKind, 1);
    EXPECT_FALSE(jump.condition(&none, nullptr));
    EXPECT_FALSE(jump.condition(nullptr, nullptr));
    EXPECT_TRUE(jump.condition(&alpha, nullptr));
    EXPECT_TRUE(speed.condition(nullptr, nullptr));
    Valve* u = valve_get("u");
    // One matching entry is enough. The entry without a valve does not count as a match, even
    // though it expects 0.
    UnionStep any({{nullptr, 0}, {u, 2}});
    EXPECT_FALSE(any.condition(nullptr, nullptr));
    u->set(2);
    EXPECT_TRUE(any.condition(nullptr, nullptr));
    EXPECT_FALSE(ValveStep(nullptr, 0).condition(nullptr, nullptr));
}

TEST_F(BehaviourTest, OtherVersionsAreNotCompiledAndReplacementIsTold) {
    // Static so that the captureless hook lambda can reach it, and cleared because it outlives a
    // single run of the test.
    static std::vector<std::pair<CompiledNet*, CompiledNet*>> told;
    told.clear();
    edit_net_hooks().net_replaced = [](CompiledNet* old_net, CompiledNet* new_net) { told.emplace_back(old_net, new_net); };
    static int arranged = 0;
    arranged = 0;
    edit_net_hooks().arranged_node = [](const NodeRecord*, const float*) { ++arranged; };
    edit_net_hooks().place_node = [](float* position) { position[1] = 9; };
    NodeRecord& n = edit_.placed({});
    n.arrange_given = true;
    CompiledNet* first = compile();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(arranged, 1);
    float pos[3];
    ASSERT_TRUE(at(0)->position(pos));
    EXPECT_EQ(pos[1], 9.0f);
    CompiledNet* second = compile();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0], std::make_pair(static_cast<CompiledNet*>(nullptr), first));
    // A recompile first reports the old net as going with nothing in its place, then reports the
    // new one: three calls for two compiles.
    EXPECT_EQ(told[1], std::make_pair(first, static_cast<CompiledNet*>(nullptr)));
    EXPECT_EQ(told[2].second, second);
    edit_.version_ = 107;
    EXPECT_EQ(compile(), nullptr);
    // A refused version returns null but leaves the last good net in place.
    EXPECT_EQ(compiled(), second);
}

}  // namespace
