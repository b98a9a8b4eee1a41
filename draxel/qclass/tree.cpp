/*
 * Keeps the links between nodes as two matching arrays, the parent's children and the child's
 * parents, and changes them by routes chosen from the parent's class. The plain routes end in
 * node_link_child and node_unlink_child, which edit both sides, mark the parent for update and
 * adjust the tree-valid flag of a child that gains or loses a second parent. Action callbacks sit
 * in lists numbered by priority, so callback, priority and list entry have to change together.
 * Deletion breaks links first, then releases the node or puts it on the delete queue. Status calls
 * return 0 for done, and deletion stops at the first other answer.
 */
#include "draxel/qclass/tree.h"

#include <algorithm>
#include <cstring>

#include "draxel/qclass/class_steps.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/world.h"
#include "draxel/qerror/qerr.h"

namespace qcls {

namespace {

constexpr char kSrcSwitch[] = "qClass\\Switch";
constexpr char kSrcAnimate[] = "qClass\\Animate";

// Relies on the class numbers running without a gap from camera to switch; a new class outside
// that range would be refused by removal and deletion.
bool known_class(std::uint32_t type) {
    return type >= kClassCamera && type <= kClassSwitch;
}

int null_node() {
    qerr::report(1024, kSrcClass, 0, kNullNode);
    return 5;
}

// Appends to an exact-size array: a new array one longer.
void append(Node**& array, std::int32_t& count, Node* node) {
    // count is the valid length, not the size of the allocation, which stays longer after
    // remove_first. The old array must come from new[] or be null; with count 0 it is not read.
    Node** grown = new Node*[static_cast<std::size_t>(count) + 1];
    if (count > 0) std::memcpy(grown, array, sizeof(Node*) * static_cast<std::size_t>(count));
    grown[count] = node;
    delete[] array;
    array = grown;
    count += 1;
}

// Removes the first occurrence, shifting the rest down in place.
bool remove_first(Node** array, std::int32_t& count, const Node* node) {
    // One call takes out one link: removing A from [A, B, A] leaves [B, A] with count 2.
    for (std::int32_t i = 0; i < count; ++i) {
        if (array[i] != node) continue;
        for (std::int32_t k = i + 1; k < count; ++k) array[k - 1] = array[k];
        count -= 1;
        return true;
    }
    return false;
}

// Differs from the old game: displays and lods answer done when asked to
// remove a child they do not list, so a link that only one side held (a
// damaged world file gives such) was asked for again without end. A removal
// that answers done but leaves the link drops this side of it.
int remove_every_child(Node* node) {
    // Index 0 is taken anew each round because a removal shifts the rest down. A non-zero answer
    // ends the loop with the remaining children still linked.
    while (node->child_count > 0) {
        const std::int32_t before = node->child_count;
        if (int r = node_remove_child(node, node->children[0]); r != 0) return r;
        if (node->child_count == before) remove_first(node->children, node->child_count, node->children[0]);
    }
    return 0;
}

// Goes through the parent's own removal route, so that its class can do its part and it is marked
// for update. The count check works as in remove_every_child, here for the parents side.
int remove_from_every_parent(Node* node) {
    while (node->parent_count > 0) {
        const std::int32_t before = node->parent_count;
        if (int r = node_remove_child(node->parents[0], node); r != 0) return r;
        if (node->parent_count == before) remove_first(node->parents, node->parent_count, node->parents[0]);
    }
    return 0;
}

// Expects a light or a sound, as other classes would be read as sounds. The world count is kept
// apart from the parents array, so a node without parents can still be held.
bool held_by_world(Node* node) {
    if (node->class_type == kClassLight) {
        const LightData* l = light_data(node);
        return l != nullptr && l->world_count > 0;
    }
    const SoundData* s = sound_data(node);
    return s != nullptr && s->world_count > 0;
}

int class_delete(Node* node) {
    ClassSteps& steps = class_steps(node->class_type);
    return steps.delete_node ? steps.delete_node(node) : node_delete_plain(node);
}

// Touches the list just when the callback goes from null to set or back. Replacing one callback by
// another keeps the node's entry and its place, whichever end was asked for.
int set_callback(Node* node, ActionCallback callback, bool at_back) {
    if (node == nullptr) return null_node();
    // The priority is used as the list number, so it must be below kActionLists before a list is
    // touched.
    if (node->action_priority >= kActionLists) {
        qerr::reportf(1024, kSrcClass, 0, "ERROR setting action callback; priority = %d",
                      static_cast<int>(node->action_priority));
        return 1;
    }
    const int list = static_cast<int>(node->action_priority);
    if (node->action != nullptr && callback == nullptr) {
        list_mark_removed(list, node);
    } else if (node->action == nullptr && callback != nullptr) {
        if (at_back) {
            list_push_back(list, node);
        } else {
            list_push_front(list, node);
        }
    }
    node->action = callback;
    return 0;
}

}  // namespace

// Returns 5 for a null node or missing switch data and 1 for a refused link; otherwise the class's
// own route decides. A node cannot be its own child.
int node_add_child(Node* parent, Node* child) {
    if (parent == nullptr || child == nullptr) return null_node();
    if (parent == child) return 1;
    switch (parent->class_type) {
        case kClassCamera:
        case kClassWorld: {
            ClassSteps& steps = class_steps(parent->class_type);
            // A class step, when registered, replaces the plain link altogether.
            return steps.add_child ? steps.add_child(parent, child) : node_link_child(parent, child);
        }
        case kClassObject3d:
            return object3d_add_child(parent, child);
        case kClassSequence:
            report_old(1, kSrcClass, 1971,
                       " ERROR: Please use dedicated function gwSequenceAddChild() for node: %s\n",
                       parent->name);
            return 1;
        case kClassSwitch:
            if (parent->class_data == nullptr) {
                qerr::report(1024, kSrcSwitch, 0, kNullData);
                return 5;
            }
            return node_link_child(parent, child);
        case kClassWindow:
        case kClassDisplay:
        case kClassLod:
        case kClassAnimate:
        case kClassLight:
        case kClassSound:
            return node_link_child(parent, child);
        default:
            report_old(1, kSrcClass, 1995, " ERROR: Unrecognized node class type for node: %s\n",
                       parent->name);
            return 1;
    }
}

// Expects two valid nodes and does not look for an existing link: adding a pair twice gives two
// entries on both sides, which take two removals.
int node_link_child(Node* parent, Node* child) {
    append(parent->children, parent->child_count, child);
    append(child->parents, child->parent_count, parent);
    // With two links the subtree can be reached by more than one path, so the flag is cleared for
    // the child and what lies below it. Two links from the same parent count as well.
    if (child->parent_count > 1) node_set_tree_valid(child, 0);
    parent->update_flags |= kChildrenChanged;
    node_mark_update(parent);
    return 0;
}

int node_remove_child(Node* parent, Node* child) {
    if (parent == nullptr || child == nullptr) return null_node();
    // Tested before the switch, so its default case just gets known classes that have no special
    // route.
    if (!known_class(parent->class_type)) {
        report_old(1, kSrcClass, 2164, " ERROR: Unrecognized node class type for node: %s\n", parent->name);
        return 1;
    }
    switch (parent->class_type) {
        case kClassWorld: {
            ClassSteps& steps = class_steps(kClassWorld);
            return steps.remove_child ? steps.remove_child(parent, child) : node_unlink_child(parent, child);
        }
        case kClassObject3d:
            return object3d_remove_child(parent, child);
        case kClassLod:
            // The result is dropped: a child that is not listed is still reported, but the caller
            // gets 0. That is why remove_every_child compares counts instead of trusting the
            // answer.
            node_unlink_child(parent, child);
            return 0;
        case kClassSequence:
            return sequence_remove_child(parent, child);
        case kClassAnimate:
            if (parent->class_data == nullptr) {
                qerr::report(1024, kSrcAnimate, 0, kNullData);
                return 5;
            }
            return node_unlink_child(parent, child);
        case kClassSwitch:
            if (parent->class_data == nullptr) {
                qerr::report(1024, kSrcSwitch, 0, kNullData);
                return 5;
            }
            return node_unlink_child(parent, child);
        case kClassDisplay:
            node_unlink_child(parent, child);
            return 0;
        default:
            return node_unlink_child(parent, child);
    }
}

int node_unlink_child(Node* parent, Node* child) {
    // The parent's array decides. If the child is not in it, nothing changes on either side.
    if (!remove_first(parent->children, parent->child_count, child)) {
        qerr::reportf(512, kSrcClass, 0, "ERROR deleting child node %s from parent node %s", child->name,
                      parent->name);
        return 1;
    }
    remove_first(child->parents, child->parent_count, parent);
    if (child->parent_count == 1 && (parent->flags & kTreeValid)) node_set_tree_valid(child, 1);
    parent->update_flags |= kChildrenChanged;
    node_mark_update(parent);
    return 0;
}

// Clearing runs through the whole subtree, while setting stops at a node with several parents and
// leaves what is below it alone. The recursion needs links without loops.
int node_set_tree_valid(Node* node, int set) {
    if (node == nullptr) return 1;
    if (set != 0) {
        if (node->parent_count > 1) return 0;
        node->flags |= kTreeValid;
    } else {
        node->flags &= ~kTreeValid;
    }
    for (std::int32_t i = 0; i < node->child_count; ++i) node_set_tree_valid(node->children[i], set);
    return 0;
}

Node* node_first_parent(Node* node) {
    return node != nullptr && node->parent_count > 0 && node->parents != nullptr ? node->parents[0] : nullptr;
}

// Climbs while the way up is unique. A node without parents is its own root; a second parent
// anywhere on the way gives null and a report.
Node* node_root(Node* node) {
    while (node != nullptr) {
        if (node->parent_count == 0) return node;
        if (node->parent_count > 1) {
            qerr::reportf(512, kSrcClass, 0, "Error getting root node; Multiple parents found.\n  Node: %s\n",
                          node->name);
            return nullptr;
        }
        node = node->parents[0];
    }
    return nullptr;
}

// Searches children from last to first, while node_find goes from first to last, so the two can
// return different nodes when a name occurs twice. A null node gives null without a report here.
Node* node_find_in_tree(Node* node, const char* name) {
    if (node == nullptr) return nullptr;
    if (std::strcmp(node->name, name) == 0) return node;
    for (std::int32_t i = node->child_count - 1; i >= 0; --i) {
        if (Node* found = node_find_in_tree(node->children[i], name)) return found;
    }
    return nullptr;
}

Node* node_find(Node* node, const char* name) {
    if (node == nullptr) {
        null_node();
        return nullptr;
    }
    if (std::strcmp(node->name, name) == 0) return node;
    for (std::int32_t i = 0; i < node->child_count; ++i) {
        if (Node* found = node_find(node->children[i], name)) return found;
    }
    return nullptr;
}

Node* node_find_prefix(Node* node, const char* prefix) {
    if (node == nullptr || prefix == nullptr) return nullptr;
    // Bounded by the name field: a name from a world file need not end in it.
    const std::size_t length = std::strlen(prefix);
    const char* name_end = std::find(node->name, node->name + kNameSize, '\0');
    // The length test comes first and keeps memcmp inside the name: for "cam01", the prefix "cam"
    // passes with 3 against 5, and "camera" fails with 6 before a byte is compared.
    if (length <= static_cast<std::size_t>(name_end - node->name) &&
        std::memcmp(node->name, prefix, length) == 0)
        return node;
    for (std::int32_t i = 0; i < node->child_count; ++i) {
        if (Node* found = node_find_prefix(node->children[i], prefix)) return found;
    }
    return nullptr;
}

// Visits a node before its children. Just the answer 1 from the visitor stops the walk; other
// values are ignored. The node's children are read after the visitor returns, so the visitor must
// not free the node it is given.
int node_visit_tree(Node* node, int (*visitor)(Node*)) {
    if (visitor(node) == 1) return 1;
    for (std::int32_t i = node->child_count - 1; i >= 0; --i) {
        if (node_visit_tree(node->children[i], visitor) != 0) return 1;
    }
    return 0;
}

int node_set_action_callback(Node* node, ActionCallback callback) {
    return set_callback(node, callback, false);
}

int node_append_action_callback(Node* node, ActionCallback callback) {
    return set_callback(node, callback, true);
}

// The old entry is marked through the old priority, so this has to happen before the new one is
// stored. The node joins the front of its new list, even if it was first appended at the back.
int node_set_action_priority(Node* node, std::uint32_t priority) {
    if (node == nullptr) return null_node();
    if (node->action != nullptr) {
        if (node->action_priority < kActionLists)
            list_mark_removed(static_cast<int>(node->action_priority), node);
        // A priority of kActionLists or more is still stored: the node keeps its callback but is
        // in no list, and set_callback refuses it until the priority is lowered.
        if (priority < kActionLists) list_push_front(static_cast<int>(priority), node);
    }
    node->action_priority = priority;
    return 0;
}

// Refuses a node that still has parents, since their children arrays would keep pointing at it.
// Null gives 5 without a report.
int node_delete(Node* node) {
    if (node == nullptr) return 5;
    if (node->parent_count > 0) return 1;
    if (!known_class(node->class_type)) {
        qerr::reportf(1024, kSrcClass, 0, "ERROR: Unrecognized node class type for node: %s\n", node->name);
        return 1;
    }
    switch (node->class_type) {
        case kClassWorld:
        case kClassLight:
        case kClassSound:
            return class_delete(node);
        case kClassAnimate:
            return animate_delete(node);
        default:
            return node_delete_plain(node);
    }
}

// Does not test for parents; that is left to the callers. After a 0 the node may already be
// released, so the pointer must not be used again.
int node_delete_plain(Node* node) {
    if (node == nullptr) return null_node();
    node->flags &= ~kNeedsUpdate;
    // The update entry is marked before the release, so that the list does not lead to a node that
    // is gone.
    if (node->update_entry) list_entry_mark_removed(kListUpdate, node->update_entry);
    if (*lists_active() != 0) {
        lists_remove_node(node);
        // An answer of 1 from the flush means the node cannot be released yet, so it goes to the
        // delete queue instead.
        if (lists_flush() == 1) return delete_queue_add(node);
    }
    node_release(node);
    return 0;
}

// Deletes the node and those descendants that lose their last parent; a child shared with another
// parent is just unlinked. A failure part way leaves the links already cut as they are.
int node_delete_tree(Node* node) {
    if (node == nullptr || node->parent_count > 0) return 1;
    while (node->child_count > 0) {
        Node* child = node->children[0];
        if (int r = node_remove_child(node, child); r != 0) return r;
        // A child listed twice still has one parent link after the first round, and is deleted in
        // the second.
        if (child->parent_count == 0) {
            if (int r = node_delete_tree(child); r != 0) return r;
        }
    }
    if (int r = node_clear_model(node); r != 0) return r;
    return node_delete(node);
}

}  // namespace qcls

using qcls::Node;

// Lights and sounds use their class step if there is one and otherwise fall through to the plain
// flag. Values other than 0 and 1 leave the flag as it was and still return 0.
int gwNodeSetActive(Node* node, std::uint32_t active) {
    if (node == nullptr) return qcls::null_node();
    switch (node->class_type) {
        case qcls::kClassLight:
        case qcls::kClassSound: {
            qcls::ClassSteps& steps = qcls::class_steps(node->class_type);
            if (steps.set_active) return steps.set_active(node, active);
            [[fallthrough]];
        }
        case qcls::kClassCamera:
        case qcls::kClassWorld:
        case qcls::kClassObject3d:
        case qcls::kClassLod:
            if (active == 1) {
                node->flags |= qcls::kActive;
            } else if (active == 0) {
                node->flags &= ~qcls::kActive;
            }
            return 0;
        default:
            qerr::reportf(1024, qcls::kSrcClass, 0,
                          "gwNodeSetActive(): Unrecognized node class type:  node = %s class_type = %d\n",
                          node->name, static_cast<int>(node->class_type));
            return 3;
    }
}

// Deletes a node together with its links, in an order set by its class. Steps done before a
// failure are not undone, so a refused node may already have lost its model and children.
int _gwListDeleteANode(Node* node) {
    using namespace qcls;
    if (node == nullptr) return null_node();
    if (int r = node_clear_model(node); r != 0) return r;
    // Checked before class_steps is asked for this class; the report is made just while the lists
    // are active.
    if (!known_class(node->class_type)) {
        if (*lists_active() != 0) {
            qerr::reportf(
                1024, kSrcClass, 0,
                "_gwListDeleteANode(): Unrecognized node class type:node = %s ptr = 0x%08x class_type = %d",
                node->name, 0u, static_cast<int>(node->class_type));
        }
        return 3;
    }
    ClassSteps& steps = class_steps(node->class_type);
    switch (node->class_type) {
        case kClassWorld:
            // A registered delete_attached step takes over the whole sequence below it.
            if (steps.delete_attached) return steps.delete_attached(node);
            if (int r = world_release_members(node); r != 0) return r;
            if (int r = remove_every_child(node); r != 0) return r;
            if (int r = world_unfile_cells(node); r != 0) return r;
            // Parents are not cut for a world, so one that still has a parent is refused with 1,
            // after its members, children and cells have been let go.
            return node->parent_count > 0 ? 1 : class_delete(node);
        case kClassObject3d:
        case kClassLod:
            if (int r = remove_every_child(node); r != 0) return r;
            // Objects and lods are taken off their parents here, unlike worlds, animates and the
            // default classes, which are refused while they have one.
            if (int r = remove_from_every_parent(node); r != 0) return r;
            return node_delete_plain(node);
        case kClassAnimate:
            if (int r = remove_every_child(node); r != 0) return r;
            return node->parent_count > 0 ? 1 : animate_delete(node);
        case kClassLight:
        case kClassSound:
            if (steps.delete_attached) return steps.delete_attached(node);
            if (int r = remove_every_child(node); r != 0) return r;
            if (int r = remove_from_every_parent(node); r != 0) return r;
            // Still held by a world: refused without the class delete's
            // report; the world's own deletion lets it go for the next walk.
            if (held_by_world(node)) return 1;
            return class_delete(node);
        default:
            if (int r = remove_every_child(node); r != 0) return r;
            // The parent test stands here because node_delete_plain makes none.
            return node->parent_count > 0 ? 1 : node_delete_plain(node);
    }
}
