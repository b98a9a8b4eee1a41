/*
 * Checks the node pool and the basic operations on nodes. Slots come in pages of 2500; a released
 * slot goes to the head of a free list that runs through pool_link, and a separate walk finds the
 * slots that may hold class data. Allocation fills in a default head and puts the node at the
 * front of the list of all nodes. Release is refused while a child, a parent or a model is linked,
 * so links must be undone first. The operations that check their node answer 5 for null and 3 for
 * a wrong class, and leave a report.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/tree.h"
#include "draxel/qmodel/model.h"
#include "draxel/switches/switches.h"

namespace {

using namespace qcls;
using scene_test::reports;

class Pool : public scene_test::Scene {};

TEST_F(Pool, The2501stNodeOpensASecondPage) {
    Node* last = nullptr;
    // Index 2500 is the first that does not fit the first page: 2500 / 2500 gives page 1, slot 0.
    // Serials start at 1, so this node's serial is 2501.
    for (int i = 0; i < 2501; ++i) last = node_alloc();
    EXPECT_EQ(node_capacity(), 5000);
    EXPECT_EQ(node_used(), 2501);
    EXPECT_EQ(node_index_of(last), 2500);
    EXPECT_EQ(node_pool().page_count, 2);
    EXPECT_EQ(last, &node_pool().pages[1][0]);
    EXPECT_EQ(node_by_index(2500), last);
    EXPECT_EQ(last->serial, 2501);
}

TEST_F(Pool, AFreshNodeHasTheDocumentedHead) {
    // The first node is there to show that the serial goes up by one and that a later node goes in
    // front of it on the list.
    Node* first = node_alloc();
    Node* n = node_alloc();
    EXPECT_STREQ(n->name, "Default_node_name");
    // The whole word is compared, so a changed default in a single bit shows up.
    EXPECT_EQ(n->flags, 0x0108001Cu);
    EXPECT_EQ(n->action_priority, 1u);
    EXPECT_EQ(n->zone_id, 255);
    // A node filed in the first cell has 0 in both fields, so -1 cannot be mistaken for a cell.
    EXPECT_EQ(n->cell_x, -1);
    EXPECT_EQ(n->cell_z, -1);
    EXPECT_EQ(n->parent_count, 0);
    EXPECT_EQ(n->child_count, 0);
    EXPECT_EQ(n->class_data, nullptr);
    EXPECT_EQ(n->serial, first->serial + 1);
    // On list 6 at the front.
    EXPECT_EQ(list_head(kListAll)->node, n);
    EXPECT_EQ(list_count(kListAll), 2);
}

TEST_F(Pool, TheHeadIsAFileFormat) {
    // The head's bytes as a world file holds them: a few fields at their offsets.
    Node* n = node_alloc();
    // Four different bytes in each value, so a wrong offset or byte order cannot match by chance.
    // Little-endian storage puts the lowest byte first: 0x11223344 is held as 44 33 22 11.
    n->index = 0x11223344;
    n->moving_until = 0x55667788;
    n->pool_link = 0x01FFFFFF;
    unsigned char head[kNodeHeadSize];
    std::memcpy(head, n, sizeof head);
    const unsigned char index[4] = {0x44, 0x33, 0x22, 0x11};
    const unsigned char moving[4] = {0x88, 0x77, 0x66, 0x55};
    const unsigned char link[4] = {0xFF, 0xFF, 0xFF, 0x01};
    EXPECT_EQ(std::memcmp(head + 60, index, 4), 0);
    EXPECT_EQ(std::memcmp(head + 196, moving, 4), 0);
    // The world file tests write to the same offset, 208, to damage a slot's link, so moving this
    // field breaks them and existing files.
    EXPECT_EQ(std::memcmp(head + 208, link, 4), 0);
    // 18 bytes are the 17 characters and the terminating zero.
    EXPECT_EQ(std::memcmp(head, "Default_node_name", 18), 0);
}

TEST_F(Pool, ReleaseRefusesLinkedNodesAndChangesNothing) {
    static qmod::Model model;  // outlives the test: the scene's reset after it clears the models
    // A static object keeps its contents when the test is repeated in one process, so it is set
    // back to empty here.
    model = qmod::Model{};
    struct Case {
        const char* what;
        void (*link)(Node*, Node*, qmod::Model*);
    };
    // One case for each kind of link that must hold a node in the pool. The parent case is the
    // child case seen from the other end: n is the child.
    const Case cases[] = {
        {"child", [](Node* n, Node* other, qmod::Model*) { node_link_child(n, other); }},
        {"parent", [](Node* n, Node* other, qmod::Model*) { node_link_child(other, n); }},
        {"model", [](Node* n, Node*, qmod::Model* m) { node_set_model(n, m); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* n = node_alloc();
        Node* other = node_alloc();
        c.link(n, other, &model);
        // Taken after the links are made, because allocating the two nodes changes both values.
        const int used = node_used();
        const std::int32_t free_head = node_pool().free_head;
        EXPECT_EQ(node_release(n), 1);
        EXPECT_EQ(node_used(), used);
        EXPECT_EQ(node_pool().free_head, free_head);
    }
    // Null is no slot to release: it leaves a report of kind 1024 and the test goes on.
    node_release(nullptr);
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports().back().message, "Null node pointer.");
    EXPECT_EQ(reports().back().kind, 1024u);
}

TEST_F(Pool, AReleasedSlotIsReusedFirstWithItsLoadedBit) {
    node_alloc();
    Node* a = node_alloc();
    Node* b = node_alloc();
    // The loaded bit shares the word with the free link. It has to survive both the release, which
    // writes the link, and the next allocation, which resets the rest of the head.
    a->pool_link |= kLinkLoaded;
    ASSERT_EQ(node_release(a), 0);
    ASSERT_EQ(node_release(b), 0);
    // The free list is a stack: a goes on first and b on top of it, so b is handed out before a.
    EXPECT_EQ(node_alloc(), b);  // last released, first reused
    Node* again = node_alloc();
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->pool_link & kLinkTopMask, kLinkLoaded);
    EXPECT_STREQ(again->name, "Default_node_name");
}

TEST_F(Pool, InUseIsFalseForFreeSlotsAndOutsideThePool) {
    // Without a page there is nothing to look at, and the answer must still be false.
    EXPECT_FALSE(node_in_use(0));  // no pool yet
    Node* a = node_alloc();
    Node* b = node_alloc();
    const std::int32_t ia = node_index_of(a), ib = node_index_of(b);
    EXPECT_TRUE(node_in_use(ia));
    EXPECT_TRUE(node_in_use(ib));
    // This slot lies inside the page but was not handed out, so being within the capacity is not
    // enough to count as in use.
    EXPECT_FALSE(node_in_use(ib + 1));  // never given
    ASSERT_EQ(node_release(a), 0);
    EXPECT_FALSE(node_in_use(ia));
    EXPECT_TRUE(node_in_use(ib));
    EXPECT_FALSE(node_in_use(-1));
    // The capacity is the first index past the last slot.
    EXPECT_FALSE(node_in_use(node_capacity()));
}

// The slots that may hold class data, as a walk of them finds them.
std::vector<std::int32_t> class_slots() {
    std::vector<std::int32_t> slots;
    // The start index is itself looked at, so the walk goes on from i + 1; starting again from i
    // would return the same slot for ever. A negative answer ends it.
    for (std::int32_t i = node_next_class_slot(0); i >= 0; i = node_next_class_slot(i + 1))
        slots.push_back(i);
    return slots;
}

// The walk of the slots that may hold class data finds every node in use,
// with class data or without, over both pages and across the 64-slot words,
// leaves out the slots released without class data and those never handed
// out, and finds nothing once the scene is emptied.
TEST_F(Pool, TheClassSlotsAreTheNodesInUseAndNoReleasedOne) {
    EXPECT_EQ(node_next_class_slot(0), -1);  // no pool yet
    std::vector<Node*> nodes;
    // 2500 nodes fill the first page and 100 go to the second. Every third is an object3d with
    // class data, and some of those are released below, such as number 63.
    for (int i = 0; i < 2600; ++i) nodes.push_back(i % 3 == 0 ? object3d_create() : node_alloc());
    std::vector<std::int32_t> kept;
    for (int i = 0; i < 2600; ++i) {
        // Released: a run across a word's end, every seventh, the last of the first page.
        const bool release = (i >= 60 && i < 130) || i % 7 == 0 || i == 2499;
        if (release) {
            ASSERT_EQ(node_release(nodes[static_cast<std::size_t>(i)]), 0) << i;
        } else {
            kept.push_back(node_index_of(nodes[static_cast<std::size_t>(i)]));
        }
    }
    // The walk gives slots in rising order, while kept is in order of creation; sorting lets the
    // two be compared without relying on the order in which slots are handed out.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(class_slots(), kept);
    // Slot 2499 was released and ends the first page, so the walk has to step over to the second.
    EXPECT_EQ(node_next_class_slot(2499), 2500);
    // A negative start is treated as the beginning. Slot 0 was released, being a multiple of
    // seven, so the first hit comes after it.
    EXPECT_EQ(node_next_class_slot(-5), kept.front());
    EXPECT_EQ(node_next_class_slot(node_capacity()), -1);
    scene_reset();
    EXPECT_EQ(node_next_class_slot(0), -1);
    // After the reset the pool starts over: the next node gets slot 0, and no mark of the 2600
    // earlier ones remains.
    node_alloc();
    EXPECT_EQ(class_slots(), std::vector<std::int32_t>{0});
}

TEST_F(Pool, FreeIndexChainsTheSlotKeepingItsTopByte) {
    // Adds a page without handing out a node, so that the free list can be looked at by itself.
    node_pool_grow();
    Node* n = node_by_index(7);
    // The top byte is given a recognisable value and the link below it is zero, so both parts of
    // the result can be read off. If the old head were 3, the word would become 0xA5000003.
    n->pool_link = 0xA5000000;
    const std::int32_t head = node_pool().free_head;
    node_free_index(7);
    EXPECT_EQ(node_pool().free_head, 7);
    EXPECT_EQ(n->pool_link, 0xA5000000u | static_cast<std::uint32_t>(head));
}

TEST_F(Pool, ByIndexRefusesIndicesOutsideThePool) {
    node_pool_grow();
    EXPECT_EQ(node_by_index(-1), nullptr);
    EXPECT_EQ(node_by_index(2499), &node_pool().pages[0][2499]);
    // The notice about an index past the pool goes to standard output, so it is caught here and
    // counted by its line ends.
    testing::internal::CaptureStdout();
    EXPECT_EQ(node_by_index(2500), nullptr);
    EXPECT_EQ(node_by_index(90000), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    // One notice for the run, however often it happens (another test may have had it).
    EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 1);
    // An empty text is accepted too, since the single notice may have been used up earlier in the
    // run.
    if (!out.empty()) {
        EXPECT_THAT(out, testing::StartsWith("kv3: "));
    }
}

TEST_F(Pool, NamesAreCutAt34Characters) {
    Node* n = node_alloc();
    // 35 characters are kept whole; from 36 on the name is cut to 34 and not to 35. So the 34 b's
    // followed by "cd" lose both last letters, although one would have fitted.
    const std::string n35(35, 'a');
    ASSERT_EQ(node_set_name(n, n35.c_str()), 0);
    EXPECT_EQ(std::string(n->name), n35);
    const std::string n36 = std::string(34, 'b') + "cd";
    node_set_name(n, n36.c_str());
    EXPECT_EQ(std::string(n->name), std::string(34, 'b'));
    node_set_name(n, (std::string(100, 'c')).c_str());
    EXPECT_EQ(std::string(n->name), std::string(34, 'c'));
    EXPECT_EQ(node_set_name(nullptr, "x"), 5);
}

TEST_F(Pool, TheClassCheckReportsAtItsThreeLines) {
    // Here an int serves as the class data: the check needs a pointer that is not null and does
    // not look at what it points to.
    Node* camera = node_of<int>(kClassCamera);
    Node* bare = node_alloc();
    // The class number is the wanted one, so the missing class data is the sole reason for the
    // refusal.
    bare->class_type = kClassObject3d;
    struct Case {
        Node* node;
        int result;
        std::int32_t line;
        const char* message;
    };
    // The checks run in this order, and each reports at the given line plus its place: 100 for the
    // null node, 101 for missing data, 102 for the wrong class.
    const Case cases[] = {
        {nullptr, 5, 100, "Null node pointer."},
        {bare, 5, 101, "Null class data pointer"},
        {camera, 3, 102, "Bad Class Found.\n Wanted (5)\n Found (1)"},
    };
    for (const Case& c : cases) {
        reports().clear();
        EXPECT_EQ(node_check_class(c.node, kClassObject3d, "qClass\\Object3d", 100), c.result);
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0].kind, 1024u);
        EXPECT_EQ(reports()[0].source, "qClass\\Object3d");
        EXPECT_EQ(reports()[0].line, c.line);
        EXPECT_EQ(reports()[0].message, c.message);
    }
    reports().clear();
    // A node that passes must add no report, as callers run this check on ordinary nodes.
    EXPECT_EQ(node_check_class(camera, kClassCamera, "qClass\\Camera", 10), 0);
    EXPECT_TRUE(reports().empty());
    // The int is deleted through its own type and taken off the node, which otherwise would leave
    // the scene a camera record that is not one.
    delete static_cast<int*>(camera->class_data);
    camera->class_data = nullptr;
}

TEST_F(Pool, FlagSettersSetAndClearTheirBit) {
    struct Case {
        int (*set)(Node*, int);
        std::uint32_t bit;
    };
    const Case cases[] = {
        {node_set_altitude_surface, kAltitudeSurface},
        {node_set_intersect, kIntersectSurface},
        {node_set_intersect_bbox, kIntersectBbox},
        {node_set_proximity, kProximity},
        {node_set_landmark, kLandmark},
        {node_set_can_modify, kCanModify},
        {node_set_clip_to, kClipTo},
        {node_set_overwrite, kOverride},
    };
    Node* n = node_alloc();
    for (const Case& c : cases) {
        // 7 stands for any value other than zero: the setter turns it into its one bit, and zero
        // clears that bit.
        EXPECT_EQ(c.set(n, 7), 0);
        EXPECT_NE(n->flags & c.bit, 0u);
        EXPECT_EQ(c.set(n, 0), 0);
        EXPECT_EQ(n->flags & c.bit, 0u);
        reports().clear();
        EXPECT_EQ(c.set(nullptr, 1), 5);
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0].message, "Null node pointer.");
    }
    // The zone check is only ever cleared.
    ASSERT_NE(n->flags & kIdZoneCheck, 0u);
    node_set_zone_check(n, 0);
    EXPECT_EQ(n->flags & kIdZoneCheck, 0u);
    node_set_zone_check(n, 1);
    EXPECT_EQ(n->flags & kIdZoneCheck, 0u);
    // Starts at 9 to show that the getter writes, and the result must be 1 and not the value of
    // the flag's bit.
    std::uint32_t alt = 9;
    node_set_altitude_surface(n, 1);
    EXPECT_EQ(node_get_altitude_surface(n, &alt), 0);
    EXPECT_EQ(alt, 1u);
    // The zone is kept in one byte, so 0x1234 loses its upper half and 0x34 remains.
    node_set_zone(n, 0x1234);
    EXPECT_EQ(n->zone_id, 0x34);
    // The mode has two bits, at 0x18 in the update flags. 7 is cut to 3; without the mask, 7 << 3
    // = 0x38 would also set the bit above them.
    node_set_update_mode(n, 7);
    EXPECT_EQ(node_get_update_mode(n), 3u);
    EXPECT_EQ(n->update_flags & ~0x18u, 0u);
    EXPECT_EQ(node_get_update_mode(nullptr), 0u);
}

TEST_F(Pool, TheFrameCounterFollowsTheFixedClock) {
    // The two counters differ, so the result tells which one was read.
    class_state().frame_counter = 10;
    class_state().second_frame_counter = 20;
    struct Case {
        std::uint8_t fixes, fixed_clock;
        std::uint32_t expected;
    };
    // The second counter is used when both switches are on; with either one off the ordinary
    // counter stays in charge.
    const Case cases[] = {{1, 1, 20}, {1, 0, 10}, {0, 1, 10}, {0, 0, 10}};
    for (const Case& c : cases) {
        korv3::switches().fixes = c.fixes;
        korv3::switches().fixed_clock = c.fixed_clock;
        EXPECT_EQ(frame_counter(), c.expected);
    }
}

TEST_F(Pool, LightChangesWaitForTheHold) {
    class_state().frame_counter = 500;
    class_state().light_hold = 1;
    lights_changed();
    // While the hold is set, the change does not move the stamp to the current frame.
    EXPECT_EQ(class_state().light_stamp, 1u);
    class_state().light_hold = 0;
    lights_changed();
    // The stamp is the frame counter plus one: 500 + 1.
    EXPECT_EQ(class_state().light_stamp, 501u);
}

TEST_F(Pool, ModelsAreCountedAndFreedWithTheirLastUser) {
    qmod::models_reset();
    qmod::Model& model = *qmod::model_alloc();
    model.vertex_count = 2;
    // Two vertices, (-1, 0, 2) and (3, 4, 5). The box holds the three smallest values and then the
    // three largest, so its first entry is -1 and its last is 5.
    model.points = new float[6]{-1, 0, 2, 3, 4, 5};
    // Taken while the model is in use, to be compared with the head of the free list after each
    // user lets go.
    const std::int32_t index = qmod::model_index_of(&model);
    Node* a = node_alloc();
    Node* b = node_alloc();
    node_set_model(a, &model);
    node_set_model(b, &model);
    EXPECT_EQ(model.parent_count, 2);
    EXPECT_NE(a->flags & kBboxModel, 0u);
    EXPECT_EQ(a->model_bbox[0], -1.0f);
    EXPECT_EQ(a->model_bbox[5], 5.0f);
    EXPECT_NE(a->update_flags & kModelChanged, 0u);
    EXPECT_NE(a->flags & kNeedsUpdate, 0u);
    EXPECT_EQ(node_clear_model(a), 0);
    // b still uses the model, so its slot must not be on offer for another model yet.
    EXPECT_NE(qmod::model_table().free_head, index);
    EXPECT_EQ(a->flags & kBboxModel, 0u);
    EXPECT_EQ(node_clear_model(b), 0);
    // The slot itself stays in the table after it is freed, so the model can still be read here;
    // its point array is what has been released.
    EXPECT_EQ(model.parent_count, 0);
    EXPECT_EQ(qmod::model_table().free_head, index);  // freed: back at the head of the free list
    EXPECT_EQ(model.points, nullptr);
    EXPECT_EQ(node_clear_model(b), 0);  // nothing to clear
}

TEST_F(Pool, TheCylindricalFacadeVisitorLooksAtTheModel) {
    qmod::Model facade{};
    facade.model_type = qmod::kModelFacade;
    qmod::Model spherical = facade;
    // Both models have the facade type and differ in facade_mode alone, so the visitor has to look
    // at both fields.
    spherical.facade_mode = 1;
    Node* root = node_alloc();
    Node* child = node_alloc();
    node_link_child(root, child);
    // A visitor's 0 lets the walk go on and becomes the result if no node answers otherwise; the 1
    // further down comes from the child, below the root.
    EXPECT_EQ(node_visit_tree(root, node_is_cylindrical_facade), 0);
    node_set_model(child, &spherical);
    EXPECT_EQ(node_visit_tree(root, node_is_cylindrical_facade), 0);
    node_set_model(child, &facade);
    EXPECT_EQ(node_visit_tree(root, node_is_cylindrical_facade), 1);
    // The models are local variables, so the node must let go of the last one before they go out
    // of scope and the scene is emptied.
    node_set_model(child, nullptr);
}

TEST_F(Pool, OwnersAreSetOnTheSubtreeAndClearedOnlyWhereTheyMatch) {
    Node* root = node_alloc();
    Node* mid = node_alloc();
    Node* leaf = node_alloc();
    node_link_child(root, mid);
    node_link_child(mid, leaf);
    int owner = 0, other = 0;
    // The owner, the bits and the flag are given to the root and to both levels below it.
    node_tree_set_owner(root, &owner, 0x30, kLosIgnore);
    for (Node* n : {root, mid, leaf}) {
        EXPECT_EQ(n->owner, &owner);
        EXPECT_EQ(n->owner_bits, 0x30u);
        EXPECT_NE(n->flags & kLosIgnore, 0u);
    }
    // The middle node changes hands, so clearing for the first owner must pass over it and still
    // go on to its child.
    mid->owner = &other;
    node_tree_clear_owner(root, &owner, 0x10, kLosIgnore);
    EXPECT_EQ(root->owner, nullptr);
    // Just the bits named in the call are taken away: 0x30 without 0x10 leaves 0x20.
    EXPECT_EQ(root->owner_bits, 0x20u);
    EXPECT_EQ(mid->owner, &other);
    EXPECT_NE(mid->flags & kLosIgnore, 0u);
    EXPECT_EQ(leaf->owner, nullptr);  // visited below a node of another owner
    EXPECT_EQ(leaf->flags & kLosIgnore, 0u);
}

TEST_F(Pool, MarkingMovedStampsTheSubtree) {
    Node* root = node_alloc();
    Node* child = node_alloc();
    node_link_child(root, child);
    // Set to something other than zero, so that the reset to 0 can be seen.
    root->lit_stamp = child->lit_stamp = 9;
    class_state().moving_horizon = 1234;
    node_mark_moving(root);
    EXPECT_EQ(child->lit_stamp, 0u);
    EXPECT_EQ(child->moving_until, 1234);
    EXPECT_EQ(root->moving_until, 1234);
}

using PoolDeathTest = Pool;

TEST_F(PoolDeathTest, FatalWritesItsTwoLinesAndFails) {
    // In this style the child process starts the test program afresh instead of continuing a fork
    // of it, so threads already running cannot upset it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process has to end through an ordinary exit with code 1, not a signal, although the text
    // says ABORT. The text is matched as a regular expression against standard error.
    EXPECT_EXIT(fatal("Draxel node resource failure: restarting your game usually solves this."),
                testing::ExitedWithCode(1),
                "Draxel node resource failure: restarting your game usually solves this.\nABORT.  Shutting "
                "down...\n");
}

}  // namespace
