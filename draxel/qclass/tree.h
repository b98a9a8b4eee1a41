#pragma once
// The node tree: children and parents, roots and names, activity, action
// callbacks and their priorities, and deletion of single nodes, subtrees and
// nodes with everything attached to them.
//
// Children and parents arrays are exact-size; a node may appear more than once
// among another's children. Every change of a node's children marks the parent
// for update, so that its bounds are recomputed.

#include <cstdint>

#include "draxel/qclass/node.h"

namespace qcls {

int node_add_child(Node* parent, Node* child);
int node_link_child(Node* parent, Node* child);
int node_remove_child(Node* parent, Node* child);
int node_unlink_child(Node* parent, Node* child);
int node_set_tree_valid(Node* node, int set);
Node* node_root(Node* node);
// The node's first parent; null for a null node or one without parents.
Node* node_first_parent(Node* node);
Node* node_find_in_tree(Node* node, const char* name);
Node* node_find(Node* node, const char* name);
// The first node, depth first with a node before its children, whose name
// begins with `prefix` (an empty prefix matches the node itself); none for
// a null node or prefix.
Node* node_find_prefix(Node* node, const char* prefix);
int node_visit_tree(Node* node, int (*visitor)(Node*));
int node_set_action_callback(Node* node, ActionCallback callback);
int node_append_action_callback(Node* node, ActionCallback callback);
int node_set_action_priority(Node* node, std::uint32_t priority);
int node_delete(Node* node);
int node_delete_plain(Node* node);
int node_delete_tree(Node* node);

}  // namespace qcls

int gwNodeSetActive(qcls::Node* node, std::uint32_t active);
int _gwListDeleteANode(qcls::Node* node);
