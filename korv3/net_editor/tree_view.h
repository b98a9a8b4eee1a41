#pragma once
// The net editor's " Tree View": a snapshot of the scene tree of the world the
// camera looks at, its nodes and then the nodes of each area cell, shown in
// the editor window "Tree". Main thread only.

#include <memory>

#include "upgrades/editor/editor_form.h"

namespace qcls {
struct Node;
}

namespace korv3 {

EditorForm& tree_view_form();
std::unique_ptr<FormTreeNode>& tree_view_root();

void open_tree_view();
void close_tree_view();
FormTreeNode world_tree(qcls::Node* world);
FormTreeNode node_tree(qcls::Node* node, int depth);

}  // namespace korv3
