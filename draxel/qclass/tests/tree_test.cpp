/*
 * Checks how nodes are linked into trees, searched, switched on and off, and deleted. Cases build
 * small trees from the fixture's node makers, call one tree function and compare its return code,
 * the nodes' counts and flags, and the messages the fixture collects in reports(). That message
 * list is shared state that grows through a case, so it is cleared before a count or an empty list
 * is checked. node_link_child and node_unlink_child edit the links directly, while node_add_child
 * and node_remove_child also check the classes and report refusals.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/class_steps.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/tree.h"

namespace {

using namespace qcls;
using scene_test::reports;

// Adds nothing to the scene fixture; the separate type gives these cases their own suite name.
class Tree : public scene_test::Scene {};

// The two refusals differ: adding a node to itself answers 1 in silence, while a null child
// answers 5 and leaves a message. Neither may change the parent's child count.
TEST_F(Tree, ANodeIsNotItsOwnChild) {
    Node* n = object3d_create();
    EXPECT_EQ(node_add_child(n, n), 1);
    EXPECT_EQ(n->child_count, 0);
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(node_add_child(n, nullptr), 5);
    EXPECT_EQ(reports().back().message, "Null node pointer.");
}

TEST_F(Tree, OldStyleMessagesGoThroughTheOldErrorModule) {
    Node* seq = named(node_of<SequenceData>(kClassSequence), "seq");
    Node* empty = named(node_alloc(), "blank");
    Node* child = node_alloc();
    struct Case {
        // Lets one loop drive both adding and removing, which share a signature and both answer 1
        // here.
        int (*op)(Node*, Node*);
        Node* parent;
        std::string message;
    };
    const Case cases[] = {
        {node_add_child, seq,
         "qClass\\Class: Line 1971: ERROR: Please use dedicated function gwSequenceAddChild() for node: "
         "seq\n"},
        {node_add_child, empty,
         "qClass\\Class: Line 1995: ERROR: Unrecognized node class type for node: blank\n"},
        {node_remove_child, empty,
         "qClass\\Class: Line 2164: ERROR: Unrecognized node class type for node: blank\n"},
    };
    for (const Case& c : cases) {
        reports().clear();
        EXPECT_EQ(c.op(c.parent, child), 1);
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0].kind, 1u);
        EXPECT_EQ(reports()[0].source, "qError\\qerr_old");
        EXPECT_EQ(reports()[0].line, 35);
        EXPECT_EQ(reports()[0].message, c.message);
    }
    EXPECT_EQ(seq->child_count, 0);
}

// kTreeValid means a single path leads up to a root. With p1 and p2 both holding child, the flag
// falls on child and on grandchild, although grandchild itself still has one parent, and node_root
// gives null with a report. Removing the second link must set the flag again through the whole
// subtree.
TEST_F(Tree, ASecondParentClearsTreeValidBelowAndUnlinkingRestoresIt) {
    Node* p1 = object3d_create();
    Node* p2 = object3d_create();
    Node* child = object3d_create();
    Node* grandchild = object3d_create();
    node_add_child(child, grandchild);
    node_add_child(p1, child);
    ASSERT_NE(grandchild->flags & kTreeValid, 0u);
    node_add_child(p2, child);
    EXPECT_EQ(child->flags & kTreeValid, 0u);
    EXPECT_EQ(grandchild->flags & kTreeValid, 0u);
    EXPECT_EQ(node_root(grandchild), nullptr);
    EXPECT_EQ(reports().back().message,
              "Error getting root node; Multiple parents found.\n  Node: Default_node_name\n");
    EXPECT_EQ(reports().back().kind, 512u);
    EXPECT_EQ(node_remove_child(p2, child), 0);
    EXPECT_NE(child->flags & kTreeValid, 0u);
    EXPECT_NE(grandchild->flags & kTreeValid, 0u);
    EXPECT_EQ(node_root(grandchild), p1);
    // The parent that lost the child is marked as well, so that a later update can work out its
    // bounds without that child.
    EXPECT_NE(p2->update_flags & kChildrenChanged, 0u);
    EXPECT_NE(p2->flags & kNeedsUpdate, 0u);
}

// Setting the flag walks down from root but may not pass shared, because other also holds it. So
// root gains the flag while shared and below stay clear, even though below has a single parent. A
// null node answers 1.
TEST_F(Tree, SettingTreeValidStopsAtANodeWithTwoParents) {
    Node* root = object3d_create();
    Node* other = object3d_create();
    Node* shared = object3d_create();
    Node* below = object3d_create();
    node_add_child(root, shared);
    node_add_child(other, shared);
    node_add_child(shared, below);
    node_set_tree_valid(root, 0);
    EXPECT_EQ(below->flags & kTreeValid, 0u);
    node_set_tree_valid(root, 1);
    EXPECT_NE(root->flags & kTreeValid, 0u);
    EXPECT_EQ(shared->flags & kTreeValid, 0u);
    EXPECT_EQ(below->flags & kTreeValid, 0u);
    EXPECT_EQ(node_set_tree_valid(nullptr, 1), 1);
}

// A plain object answers 1 for a child it does not hold, whereas a display and a lod answer 0. The
// message is the same for all three, so a 0 from node_remove_child does not prove that a link was
// taken away.
TEST_F(Tree, RemovingAMissingChildIsReportedButDisplaysAndLodsSayDone) {
    Node* child = named(node_alloc(), "kid");
    struct Case {
        Node* parent;
        int result;
    };
    Node* obj = named(object3d_create(), "obj");
    Node* display = named(node_of<DisplayData>(kClassDisplay), "disp");
    Node* lod = named(lod_create(), "lod");
    const Case cases[] = {{obj, 1}, {display, 0}, {lod, 0}};
    for (const Case& c : cases) {
        reports().clear();
        EXPECT_EQ(node_remove_child(c.parent, child), c.result);
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0].message,
                  std::string("ERROR deleting child node kid from parent node ") + c.parent->name);
        EXPECT_EQ(reports()[0].kind, 512u);
    }
}

// The call has to return although removing the child through its parent says done and leaves
// parent_count at 1. A loop that waited for that count to fall, trusting the 0, would never
// finish.
TEST_F(Tree, DeletingANodeWhoseParentDoesNotListItEnds) {
    // A link held only on the child's side, as a damaged world file gives it:
    // the display and the lod answer done without removing anything.
    for (Node* parent : {node_of<DisplayData>(kClassDisplay), lod_create()}) {
        Node* child = object3d_create();
        node_link_child(parent, child);
        // Drops the parent's side of the link only; the child still names the parent.
        parent->child_count = 0;
        ASSERT_EQ(child->parent_count, 1);
        EXPECT_EQ(_gwListDeleteANode(child), 0);
    }
}

// The list goes from a, b, a to b, a: the first match is taken and the later entries close up in
// order. Every link counts as a parent entry of its own, so a goes from two entries to one.
TEST_F(Tree, ChildrenMayRepeatAndUnlinkTakesTheFirst) {
    Node* parent = object3d_create();
    Node* a = node_alloc();
    Node* b = node_alloc();
    node_link_child(parent, a);
    node_link_child(parent, b);
    node_link_child(parent, a);
    ASSERT_EQ(parent->child_count, 3);
    node_unlink_child(parent, a);
    ASSERT_EQ(parent->child_count, 2);
    EXPECT_EQ(parent->children[0], b);
    EXPECT_EQ(parent->children[1], a);
    EXPECT_EQ(a->parent_count, 1);
}

// With two children of the same name, node_find gives the one added first and node_find_in_tree
// the one added last, so the two cannot be exchanged where names repeat. Matching is by exact
// case. node_find also reports a null root.
TEST_F(Tree, FindingByNameSearchesInOppositeOrders) {
    Node* root = named(object3d_create(), "root");
    Node* first = named(object3d_create(), "twin");
    Node* second = named(object3d_create(), "twin");
    node_add_child(root, first);
    node_add_child(root, second);
    EXPECT_EQ(node_find(root, "twin"), first);
    EXPECT_EQ(node_find_in_tree(root, "twin"), second);
    EXPECT_EQ(node_find(root, "Twin"), nullptr);
    EXPECT_EQ(node_find_in_tree(nullptr, "x"), nullptr);
    reports().clear();
    EXPECT_EQ(node_find(nullptr, "x"), nullptr);
    EXPECT_EQ(reports().size(), 1u);
}

// The tree is root with hull, turret and gun_mount below it; hull holds hull_left, which holds
// track, and turret holds gun_barrel. An empty prefix matches the first node visited, the root
// itself, while a prefix longer than a name never matches it.
TEST_F(Tree, FindingByPrefixIsDepthFirstAndPreOrder) {
    Node* root = named(object3d_create(), "root");
    Node* a = named(object3d_create(), "hull");
    Node* a1 = named(object3d_create(), "hull_left");
    Node* a2 = named(object3d_create(), "track");
    Node* b = named(object3d_create(), "turret");
    Node* b1 = named(object3d_create(), "gun_barrel");
    Node* c = named(object3d_create(), "gun_mount");
    node_add_child(root, a);
    node_add_child(a, a1);
    node_add_child(a1, a2);
    node_add_child(root, b);
    node_add_child(b, b1);
    node_add_child(root, c);
    // Only the first child of the root's second child and a later sibling
    // match: the grandchild comes first, after the whole first subtree.
    EXPECT_EQ(node_find_prefix(root, "gun"), b1);
    EXPECT_EQ(node_find_prefix(root, "hull_"), a1);
    EXPECT_EQ(node_find_prefix(root, "hull"), a) << "a node before its children";
    EXPECT_EQ(node_find_prefix(root, "tr"), a2) << "the first subtree before the next sibling";
    EXPECT_EQ(node_find_prefix(root, ""), root);
    EXPECT_EQ(node_find_prefix(root, "Gun"), nullptr);
    EXPECT_EQ(node_find_prefix(root, "gun_barrel_long"), nullptr);
    EXPECT_EQ(node_find_prefix(nullptr, "gun"), nullptr);
    EXPECT_EQ(node_find_prefix(root, nullptr), nullptr);
    // A name that fills its whole field is compared within it.
    std::memset(a2->name, 'x', kNameSize);
    // The name now has no terminating zero, so the comparison must stop at kNameSize by itself. A
    // prefix of exactly that length matches, and one character more cannot.
    EXPECT_EQ(node_find_prefix(root, std::string(kNameSize, 'x').c_str()), a2);
    EXPECT_EQ(node_find_prefix(root, std::string(kNameSize + 1, 'x').c_str()), nullptr);
    // A missing child entry finds nothing and the search goes on.
    Node* kept = root->children[0];
    // The child count stays as it was, so the search meets the null entry first and must step over
    // it to reach turret. The pointer is put back afterwards so that the tree is whole again.
    root->children[0] = nullptr;
    EXPECT_EQ(node_find_prefix(root, "gun"), b1);
    root->children[0] = kept;
}

// A sequence is refused with 3 and a null node with 5. For an object, 2 is accepted with 0 but
// does not set kActive; the flag is clear beforehand, and only the following call with 1 raises
// it.
TEST_F(Tree, ActivityByClass) {
    Node* seq = named(node_of<SequenceData>(kClassSequence), "s");
    Node* obj = object3d_create();
    EXPECT_EQ(gwNodeSetActive(seq, 1), 3);
    EXPECT_EQ(reports().back().message,
              "gwNodeSetActive(): Unrecognized node class type:  node = s class_type = 7\n");
    EXPECT_EQ(gwNodeSetActive(obj, 0), 0);
    EXPECT_EQ(obj->flags & kActive, 0u);
    EXPECT_EQ(gwNodeSetActive(obj, 2), 0);
    EXPECT_EQ(obj->flags & kActive, 0u);
    EXPECT_EQ(gwNodeSetActive(obj, 1), 0);
    EXPECT_NE(obj->flags & kActive, 0u);
    EXPECT_EQ(gwNodeSetActive(nullptr, 1), 5);
}

TEST_F(Tree, LightAndSoundActivityGoThroughTheirClassSteps) {
    // Static because a lambda without captures can reach a local variable only if it is static.
    static std::uint32_t seen = 0;
    class_steps(kClassSound).set_active = [](Node*, std::uint32_t a) {
        seen = a;
        return 0;
    };
    Node* sound = node_alloc();
    sound->class_type = kClassSound;
    EXPECT_EQ(gwNodeSetActive(sound, 0), 0);
    EXPECT_EQ(seen, 0u);
    // The installed step answers 0 without touching the node, so a flag that is still set shows
    // that the step replaces the default write instead of adding to it.
    EXPECT_NE(sound->flags & kActive, 0u);  // the class step decides
    Node* light = node_alloc();
    light->class_type = kClassLight;
    EXPECT_EQ(gwNodeSetActive(light, 0), 0);  // no step: the flag itself
    EXPECT_EQ(light->flags & kActive, 0u);
}

// Only its address matters: it is the callback that must be refused.
void noop(Node*) {}

// The two setters check at different times. Priority 7 is stored with success, and the fault shows
// only when a callback is set: that call answers 1, reports the priority and leaves action null.
TEST_F(Tree, APriorityPastFiveIsKeptButRefusesCallbacks) {
    Node* n = node_alloc();
    EXPECT_EQ(node_set_action_priority(n, 7), 0);
    EXPECT_EQ(n->action_priority, 7u);
    EXPECT_EQ(node_set_action_callback(n, noop), 1);
    EXPECT_EQ(n->action, nullptr);
    EXPECT_EQ(reports().back().message, "ERROR setting action callback; priority = 7");
    EXPECT_EQ(reports().back().kind, 1024u);
}

// A node that still has a parent answers 1, a null node 5, and a root whose class is not known 1
// with a message.
TEST_F(Tree, DeletingNeedsARoot) {
    Node* parent = object3d_create();
    Node* child = object3d_create();
    node_add_child(parent, child);
    EXPECT_EQ(node_delete(child), 1);
    EXPECT_EQ(node_delete(nullptr), 5);
    Node* blank = named(node_alloc(), "blank");
    EXPECT_EQ(node_delete(blank), 1);
    EXPECT_EQ(reports().back().message, "ERROR: Unrecognized node class type for node: blank\n");
}

// Builds ten nodes: the root is index 0, its children are 1, 4 and 7, and each child's two leaves
// follow it directly.
TEST_F(Tree, DeleteTreeReleasesChildrenBeforeParents) {
    Node* root = object3d_create();
    std::vector<Node*> nodes{root};
    for (int i = 0; i < 3; ++i) {
        Node* child = object3d_create();
        node_add_child(root, child);
        nodes.push_back(child);
        for (int k = 0; k < 2; ++k) {
            Node* leaf = object3d_create();
            node_add_child(child, leaf);
            nodes.push_back(leaf);
        }
    }
    ASSERT_EQ(node_used(), 10);
    EXPECT_EQ(node_delete_tree(root), 0);
    EXPECT_EQ(node_used(), 0);
    // Slots come back last released first: the release order was each leaf,
    // then its parent, and the root last.
    const int order[] = {0, 7, 9, 8, 4, 6, 5, 1, 3, 2};
    // Allocation hands back the latest released slot first, so reading the order backwards gives
    // the releases: 2, 3, 1, then 5, 6, 4, then 8, 9, 7 and finally 0.
    for (int i : order) EXPECT_EQ(node_alloc(), nodes[static_cast<std::size_t>(i)]) << i;
}

// Deleting the lod cuts its links on both sides but frees only the lod: parent and child remain,
// hence two nodes in use. A camera under a parent answers 1, and an unknown class answers 3.
TEST_F(Tree, DeleteANodeTakesEverythingAttached) {
    Node* parent = object3d_create();
    Node* lod = lod_create();
    Node* child = object3d_create();
    node_add_child(parent, lod);
    node_add_child(lod, child);
    EXPECT_EQ(_gwListDeleteANode(lod), 0);
    EXPECT_EQ(parent->child_count, 0);
    EXPECT_EQ(child->parent_count, 0);
    EXPECT_EQ(node_used(), 2);
    Node* cam = node_alloc();
    cam->class_type = kClassCamera;
    node_add_child(parent, cam);
    EXPECT_EQ(_gwListDeleteANode(cam), 1);  // cameras keep their parents
    Node* blank = named(node_alloc(), "b");
    blank->class_type = 42;
    EXPECT_EQ(_gwListDeleteANode(blank), 3);
    EXPECT_EQ(reports().back().message,
              "_gwListDeleteANode(): Unrecognized node class type:node = b ptr = 0x00000000 class_type = 42");
    *lists_active() = 0;
    reports().clear();
    // With the lists switched off the answer is still 3, but nothing is reported.
    EXPECT_EQ(_gwListDeleteANode(blank), 3);
    EXPECT_TRUE(reports().empty());
    *lists_active() = 1;
    blank->class_type = 0;
}

}  // namespace
