/*
 * Builds small scene graphs from local nodes, snapshots them as FormTreeNode trees and checks
 * texts, order and depth, then drives the shared tree window through opening, reopening and
 * closing. The fixture installs a hooks object whose world a test can set. The form, the root, the
 * edited net and the window list outlive a single test, so the teardown resets them.
 */
#include "korv3/net_editor/tree_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "draxel/qclass/node.h"
#include "draxel/qclass/world.h"
#include "korv3/net_editor/net_editor.h"
#include "upgrades/editor/editor_hooks.h"
#include "upgrades/editor/editor_message.h"

namespace {

using namespace korv3;

// The node starts zeroed and at most size - 1 characters are copied, so the name always ends in a
// zero; a longer name is cut.
qcls::Node named(const char* name) {
    qcls::Node n{};
    std::strncpy(n.name, name, sizeof n.name - 1);
    return n;
}

// Gives the direct children only, in order; deeper levels are checked by calling it again on a
// child.
std::vector<std::string> texts(const FormTreeNode& entry) {
    std::vector<std::string> out;
    for (const FormTreeNode& c : entry.children) out.push_back(c.text);
    return out;
}

struct WorldHooks : EditorHooks {
    qcls::Node* camera_world() override { return world; }
    qcls::Node* world = nullptr;
};

class TreeView : public ::testing::Test {
protected:
    void SetUp() override { set_editor_hooks(&hooks); }
    // The edited net may point at a ShownNet local to the test body, which is gone by now, so the
    // pointer must not survive into the next test.
    void TearDown() override {
        close_tree_view();
        *net_edited() = nullptr;
        editor_windows().clear();
        set_editor_hooks(nullptr);
    }
    WorldHooks hooks;
};

// A 2 x 3 grid lists its cells in order after the world's children; a node in
// two cells is under both with its subtree; an empty cell is a leaf.
TEST_F(TreeView, AreasFollowTheWorldsChildrenInRowOrder) {
    qcls::Node world = named("world");
    qcls::Node house = named("house");
    qcls::Node door = named("door");
    // The null second entry, counted in child_count, checks that empty child slots are skipped:
    // house shows door alone.
    qcls::Node* house_children[] = {&door, nullptr};
    house.child_count = 2;
    house.children = house_children;
    qcls::Node* world_children[] = {&house};
    world.child_count = 1;
    world.children = world_children;

    qcls::WorldData data{};
    data.rows = 2;
    data.columns = 3;
    // Zeroed cells have no nodes and no array, which is the empty-cell case.
    qcls::Cell row0[3]{};
    qcls::Cell row1[3]{};
    qcls::Node* in_cell[] = {&house};
    row0[1].node_count = 1;
    row0[1].nodes = in_cell;
    row1[2].node_count = 1;
    row1[2].nodes = in_cell;
    row1[0].node_count = 3;  // a count without a node array is skipped
    qcls::Cell* grid[] = {row0, row1};
    data.grid = grid;
    world.class_data = &data;

    const FormTreeNode root = world_tree(&world);
    EXPECT_EQ(root.text, "world");
    EXPECT_EQ(texts(root), (std::vector<std::string>{"house", "area 0 0", "area 0 1", "area 0 2", "area 1 0",
                                                     "area 1 1", "area 1 2"}));
    EXPECT_EQ(texts(root.children[0]), (std::vector<std::string>{"door"}));
    // House is entry 0, so area r c is entry 1 + r * 3 + c: area 0 1 is entry 2 and area 1 2 is
    // entry 6.
    for (std::size_t k : {2u, 6u}) {
        ASSERT_EQ(texts(root.children[k]), (std::vector<std::string>{"house"})) << k;
        EXPECT_EQ(texts(root.children[k].children[0]), (std::vector<std::string>{"door"}));
        EXPECT_EQ(root.children[k].children[0].node, &house);
    }
    EXPECT_TRUE(root.children[1].children.empty());
    // Entry 4 is area 1 0, the cell with a count of 3 and no array.
    EXPECT_TRUE(root.children[4].children.empty());
    EXPECT_EQ(root.children[1].node, nullptr);
}

TEST_F(TreeView, AChainDeeperThan64LevelsIsCut) {
    std::vector<qcls::Node> chain(70);
    // Both vectors get their full size up front because the nodes keep addresses into them;
    // growing either one would leave those pointers stale.
    std::vector<qcls::Node*> links(70);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        chain[i] = named(("n" + std::to_string(i)).c_str());
        if (i + 1 < chain.size()) {
            links[i] = &chain[i + 1];
            chain[i].child_count = 1;
            chain[i].children = &links[i];
        }
    }
    FormTreeNode entry = world_tree(&chain[0]);
    int depth = 0;
    const FormTreeNode* at = &entry;
    while (!at->children.empty()) {
        at = &at->children[0];
        ++depth;
    }
    // The world n0 is at depth 0 and children are added while the depth is below 64, so n64 is
    // listed without children and n65 to n69 are left out.
    EXPECT_EQ(depth, 64);
    EXPECT_EQ(at->text, "n64");
}

TEST_F(TreeView, OpensOnlyWithANetAndIsNotRebuiltUntilClosed) {
    qcls::Node world = named("world");
    hooks.world = &world;
    open_tree_view();
    EXPECT_FALSE(editor_window_is_open(&tree_view_form()));
    EXPECT_EQ(tree_view_root(), nullptr);

    ShownNet shown;
    *net_edited() = &shown;
    open_tree_view();
    ASSERT_NE(tree_view_root(), nullptr);
    EXPECT_TRUE(editor_window_is_open(&tree_view_form()));
    EXPECT_EQ(tree_view_form().title, "Tree");
    // A rebuild would allocate the new root while the old one is still alive, so an equal address
    // proves that the tree was kept.
    const FormTreeNode* first = tree_view_root().get();
    open_tree_view();
    EXPECT_EQ(tree_view_root().get(), first);
    ASSERT_TRUE(tree_view_form().press("OK"));
    EXPECT_EQ(tree_view_root(), nullptr);
    EXPECT_FALSE(editor_window_is_open(&tree_view_form()));

    // The net is still set and the root is gone, so this call gets as far as asking for the world.
    hooks.world = nullptr;
    open_tree_view();
    EXPECT_EQ(editor_message_line(), "no world to show");
}

}  // namespace
