#pragma once
// A copy of a 3D object node tree: each node a new 3D object with the
// source's head and transform, sharing the source's model. With
// `keep_owner` the owner tags are copied too; with `keep_action` the action
// callback. Nodes of other classes are left out with their subtrees.

namespace qcls {
struct Node;
}

namespace korv3 {

qcls::Node* node_tree_copy(qcls::Node* source, bool keep_owner, bool keep_action);

}  // namespace korv3
