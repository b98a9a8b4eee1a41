#include <cstring>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/class_steps.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"

namespace {

using namespace qcls;
using scene_test::reports;

class Lists : public scene_test::Scene {
protected:
    void SetUp() override {
        Scene::SetUp();
        calls().clear();
        order().clear();
    }
    static std::map<Node*, int>& calls() {
        static std::map<Node*, int> m;
        return m;
    }
    static std::vector<Node*>& order() {
        static std::vector<Node*> v;
        return v;
    }
    static void count(Node* n) {
        ++calls()[n];
        order().push_back(n);
    }
    static bool on_list(int list, const Node* n) {
        for (ListEntry* e = list_head(list); e; e = e->next) {
            if (e->node == n && e->removed == 0) return true;
        }
        return false;
    }
};

// Unlinks itself from its parents and deletes itself.
void delete_self(Node* n) {
    ++(*static_cast<int*>(n->owner));
    while (n->parent_count > 0) node_remove_child(n->parents[0], n);
    EXPECT_EQ(node_delete(n), 0);
    // Marked on every list at once, released only by the flush after the walk.
    EXPECT_EQ(n->flags & kOnUpdateList, 0u);
    EXPECT_NE(n->class_data, nullptr);
}

TEST_F(Lists, ATreeOf2501NodesDeletesItselfInOneActionPass) {
    int calls = 0;
    Node* root = object3d_create();
    std::vector<Node*> all{root};
    for (int c = 0; c < 50; ++c) {
        Node* child = object3d_create();
        node_add_child(root, child);
        all.push_back(child);
        for (int g = 0; g < 49; ++g) {
            Node* grandchild = object3d_create();
            node_add_child(child, grandchild);
            all.push_back(grandchild);
        }
    }
    ASSERT_EQ(all.size(), 2501u);
    Node* last = all.back();
    EXPECT_EQ(node_index_of(last), 2500);
    EXPECT_EQ(last, &node_pool().pages[1][0]);
    for (Node* n : all) {
        n->owner = &calls;
        node_set_action_callback(n, delete_self);  // at the front: the leaves run first
    }
    scene_update();  // bring the new tree up to date first
    ASSERT_EQ(node_used(), 2501);
    actions_run();
    EXPECT_EQ(calls, 2501);
    EXPECT_EQ(node_used(), 0);
    EXPECT_EQ(list_head(1), nullptr);
    EXPECT_EQ(list_head(kListAll), nullptr);
    EXPECT_EQ(list_head(kListUpdate), nullptr);
    for (Node* n : all) EXPECT_EQ(n->class_data, nullptr);
    EXPECT_TRUE(reports().empty());
}

TEST_F(Lists, APriorityMovedMidPassRunsLaterThatFrame) {
    static Node* b = nullptr;
    Node* a = node_alloc();
    b = node_alloc();
    node_set_action_priority(a, 0);
    node_set_action_priority(b, 0);
    node_set_action_callback(b, count);
    node_set_action_callback(a, [](Node* self) {
        count(self);
        node_set_action_priority(b, 3);
    });
    actions_run();
    ASSERT_EQ(order().size(), 2u);
    EXPECT_EQ(order()[0], a);
    EXPECT_EQ(order()[1], b);
    EXPECT_TRUE(on_list(3, b));
    EXPECT_FALSE(on_list(0, b));
    EXPECT_EQ(list_count(0), 1);  // the marked entry went with the flush
}

TEST_F(Lists, AWalkSeesEntriesAddedAtTheBackNotAtTheFront) {
    static Node* back = nullptr;
    static Node* front = nullptr;
    Node* a = node_alloc();
    back = node_alloc();
    front = node_alloc();
    node_set_action_callback(a, [](Node* self) {
        count(self);
        if (calls()[self] == 1) {
            node_append_action_callback(back, count);
            node_set_action_callback(front, count);
        }
    });
    actions_run();
    EXPECT_EQ(calls()[back], 1);
    EXPECT_EQ(calls()[front], 0);
    actions_run();
    EXPECT_EQ(calls()[front], 1);
    EXPECT_EQ(calls()[back], 2);
}

TEST_F(Lists, ClearedCallbacksAndInactiveNodes) {
    Node* cleared = node_alloc();
    Node* idle = node_alloc();
    node_set_action_callback(cleared, count);
    node_set_action_callback(idle, count);
    idle->flags &= ~kActive;
    node_set_action_callback(cleared, nullptr);
    EXPECT_EQ(list_count(1), 2);  // marked, still linked until a flush
    EXPECT_EQ(lists()[1].pending, 1);
    actions_run();
    EXPECT_EQ(calls()[cleared], 0);
    EXPECT_EQ(calls()[idle], 0);
    EXPECT_EQ(list_count(1), 1);
    EXPECT_TRUE(on_list(1, idle));
}

TEST_F(Lists, AnEntryWhoseNodeLostItsCallbackIsMarkedByTheWalk) {
    Node* n = node_alloc();
    node_set_action_callback(n, count);
    n->action = nullptr;  // behind the list's back
    actions_run();
    EXPECT_EQ(list_head(1)->removed, 1);
    EXPECT_EQ(lists()[1].pending, 0);  // left for a later flush of that list
    list_flush_one(1);
    EXPECT_EQ(list_head(1), nullptr);
}

TEST_F(Lists, FlushingWithNothingPendingReleasesTheQueue) {
    Node* n = node_alloc();
    list_flush_one(kListAll);
    lists_remove_node(n);
    list_flush_one(kListAll);
    delete_queue_add(n);
    ASSERT_EQ(node_used(), 1);
    EXPECT_EQ(lists_flush(), 0);
    EXPECT_EQ(node_used(), 0);
}

TEST_F(Lists, ListsAreFlushedInTheirOrderThenTheQueue) {
    // Freed entries go to the front of the free chain, so the entries handed out
    // after a flush come back in the reverse of the order they were freed.
    Node* b = node_alloc();
    Node* a = node_alloc();  // list 6: a's entry, then b's
    std::vector<ListEntry*> freed{list_head(kListAll), list_head(kListAll)->next};
    for (int list : {0, 3, 8, 13, 15, 11, 12}) {  // the flush order, list 6 aside
        list_push_back(list, a);
        freed.push_back(list_head(list));
    }
    for (int list : {12, 11, 15, 13, 8, 3, 0, 6}) list_mark_removed(list, a);
    list_mark_removed(kListAll, b);
    delete_queue_add(b);
    const std::int32_t used = node_used();
    EXPECT_EQ(lists_flush(), 0);
    EXPECT_EQ(node_used(), used - 1);  // b released after the lists
    ListEntry* queue_entry = list_entry_alloc();
    for (ListEntry* e : freed) EXPECT_NE(queue_entry, e);
    for (auto it = freed.rbegin(); it != freed.rend(); ++it) EXPECT_EQ(list_entry_alloc(), *it);
}

TEST_F(Lists, EntriesMarkedOutOfTheListsOrderAreFreedInTheListsOrder) {
    // The list holds c, a, b (c pushed at the front); marking b, c, a and
    // flushing frees c, a, b, so the free chain hands back b, a, c.
    Node* a = node_alloc();
    Node* b = node_alloc();
    Node* c = node_alloc();
    list_push_back(0, a);
    list_push_back(0, b);
    list_push_front(0, c);
    ListEntry* ec = list_head(0);
    ListEntry* ea = ec->next;
    ListEntry* eb = ea->next;
    ASSERT_EQ(ec->node, c);
    ASSERT_EQ(ea->node, a);
    ASSERT_EQ(eb->node, b);
    for (Node* n : {b, c, a}) list_mark_removed(0, n);
    list_mark_removed(0, b);  // marked twice, freed once
    list_flush_one(0);
    EXPECT_EQ(list_head(0), nullptr);
    EXPECT_EQ(list_entry_alloc(), eb);
    EXPECT_EQ(list_entry_alloc(), ea);
    EXPECT_EQ(list_entry_alloc(), ec);
}

TEST_F(Lists, AnEntryTakenBackBeforeTheFlushStaysLinked) {
    Node* n = object3d_create();
    update_pass();
    node_mark_update(n);
    ListEntry* e = n->update_entry;
    ASSERT_NE(e, nullptr);
    list_mark_removed(kListUpdate, n);  // needs update: kept
    e->removed = 1;                     // marked behind the list's back ...
    list_entry_mark_removed(kListUpdate, e);
    node_mark_update(n);  // ... and taken back
    list_flush_one(kListUpdate);
    EXPECT_EQ(list_head(kListUpdate), e);
    EXPECT_EQ(e->removed, 0);
    update_pass();
    EXPECT_EQ(list_head(kListUpdate), nullptr);
    EXPECT_EQ(n->flags & (kOnUpdateList | kNeedsUpdate), 0u);
}

TEST_F(Lists, TheUpdatePassOverManyNodesEmptiesTheUpdateList) {
    std::vector<Node*> nodes;
    for (int i = 0; i < 6000; ++i) nodes.push_back(object3d_create());
    update_pass();
    EXPECT_EQ(list_head(kListUpdate), nullptr);
    for (Node* n : nodes) {
        EXPECT_EQ(n->flags & (kOnUpdateList | kNeedsUpdate), 0u);
        EXPECT_EQ(n->update_entry, nullptr);
    }
    EXPECT_EQ(list_count(kListAll), 6000);
}

TEST_F(Lists, AFlushDuringAWalkIsRefused) {
    Node* n = object3d_create();
    {
        WalkGuard guard;
        EXPECT_EQ(flush_allowed(), 0);
        EXPECT_EQ(node_delete(n), 0);
        EXPECT_EQ(lists_flush(), 1);
        EXPECT_EQ(node_used(), 1);
        EXPECT_EQ(list_count(kListAll), 1);
    }
    EXPECT_EQ(flush_allowed(), 1);
    EXPECT_EQ(node_used(), 0);
    EXPECT_EQ(list_count(kListAll), 0);
}

TEST_F(Lists, LookUpsAndIterators) {
    Node* a = named(node_alloc(), "alpha");
    Node* b = named(node_alloc(), "beta");
    Node* a2 = named(node_alloc(), "alpha");
    // List 6 holds them newest first.
    EXPECT_EQ(list_find(kListAll, "alpha"), a2);
    EXPECT_EQ(list_find(kListAll, "gamma"), nullptr);
    EXPECT_EQ(list_next_named("alpha", kListAll), nullptr);
    EXPECT_EQ(list_next_named(nullptr, kListAll), a2);
    EXPECT_EQ(list_next_named(nullptr, kListAll), a);
    EXPECT_EQ(list_next_named(nullptr, kListAll), nullptr);
    static Node* wanted = nullptr;
    wanted = b;
    int data = 1;
    EXPECT_EQ(list_next_matching(&data, kListAll, nullptr), nullptr);
    EXPECT_EQ(list_next_matching(nullptr, kListAll, [](Node* n) { return n == wanted ? 0x100 | 1 : 0x100; }),
              b);
    EXPECT_EQ(list_next_matching(nullptr, kListAll, [](Node*) { return 1; }), a);
}

TEST_F(Lists, RemovalOnTheUpdateListKeepsNodesThatStillNeedUpdate) {
    Node* n = object3d_create();
    ASSERT_NE(n->flags & kOnUpdateList, 0u);
    ASSERT_NE(n->flags & kNeedsUpdate, 0u);
    EXPECT_EQ(list_mark_removed(kListUpdate, n), 0);
    EXPECT_NE(n->update_entry, nullptr);
    n->flags &= ~kNeedsUpdate;
    list_mark_removed(kListUpdate, n);
    EXPECT_EQ(n->update_entry, nullptr);
    EXPECT_EQ(n->flags & (kOnUpdateList | kNeedsUpdate), 0u);
    EXPECT_EQ(list_mark_removed(kListCamera, n), 1);  // an empty list
}

TEST_F(Lists, TheUpdatePassBringsNodesAndTheirAncestorsUpToDate) {
    Node* parent = object3d_create();
    Node* child = object3d_create();
    node_add_child(parent, child);
    update_pass();
    EXPECT_EQ(list_head(kListUpdate), nullptr);
    EXPECT_EQ(parent->flags & (kOnUpdateList | kNeedsUpdate), 0u);
    object3d_set_translate(child, 1, 2, 3);
    // The parent sits behind the child as a placeholder.
    ASSERT_NE(list_head(kListUpdate), nullptr);
    EXPECT_EQ(list_head(kListUpdate)->node, child);
    EXPECT_NE(parent->flags & kOnUpdateList, 0u);
    EXPECT_EQ(parent->flags & kNeedsUpdate, 0u);
    update_pass();
    EXPECT_EQ(list_head(kListUpdate), nullptr);
    EXPECT_EQ(child->flags & (kOnUpdateList | kNeedsUpdate), 0u);
    EXPECT_EQ(object3d_data(child)->flags & kObjChanged, 0u);
}

TEST_F(Lists, TheActionPassCallsTheSceneUpdateAfterEachPriority) {
    static int updates = 0;
    updates = 0;
    scene_callbacks().scene_update = [](void*) { ++updates; };
    Node* a = node_alloc();
    Node* b = node_alloc();
    node_set_action_callback(a, count);
    node_set_action_priority(b, 4);
    node_set_action_callback(b, count);
    actions_run();
    EXPECT_EQ(updates, 2);
}

TEST_F(Lists, InsertingOnTheUpdateListStampsMovingNodes) {
    class_state().frame_counter = 5000;
    class_state().moving_horizon = 100;
    Node* n = node_alloc();
    n->moving_until = 6000;  // still moving: the horizon stays
    node_mark_update(n);
    EXPECT_EQ(class_state().moving_horizon, 100);
    Node* m = node_alloc();
    m->moving_until = 4999;
    node_mark_update(m);
    EXPECT_EQ(class_state().moving_horizon, 5160);
    EXPECT_EQ(m->moving_until, 5160);
}

TEST_F(Lists, ResetDeletesEveryNode) {
    Node* root = object3d_create();
    for (int i = 0; i < 5; ++i) node_add_child(root, object3d_create());
    node_set_action_callback(root, count);
    ASSERT_EQ(node_used(), 6);
    EXPECT_EQ(lists_reset(), 0);
    EXPECT_EQ(node_used(), 0);
    for (int n = 0; n < kListCount; ++n) EXPECT_EQ(list_head(n), nullptr);
    EXPECT_EQ(*lists_active(), 1);
    EXPECT_EQ(flush_allowed(), 1);
    EXPECT_GT(node_capacity(), 0);
    static int hooks = 0;
    hooks = 0;
    set_scene_reset_hook([] { ++hooks; });
    scene_reset();
    set_scene_reset_hook(nullptr);
    EXPECT_EQ(node_capacity(), 0);
    EXPECT_EQ(node_pool().free_head, -1);
    EXPECT_EQ(hooks, 1);
}

TEST_F(Lists, UnknownClassesAreReportedWhenLeavingTheLists) {
    Node* n = node_alloc();
    n->class_type = 0;
    lists_remove_node(n);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].kind, 3u);
    EXPECT_EQ(reports()[0].message,
              "qClass\\List: Line 2388: Unknown class type while deleting node from lists.\n");
    EXPECT_FALSE(on_list(kListAll, n));
}

}  // namespace
