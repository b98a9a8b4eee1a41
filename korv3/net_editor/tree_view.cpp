/*
 * Copies node names and node pointers into a FormTreeNode tree, keeps it in a function-local
 * static and points the form's one tree field at it. A non-null root means that a tree is already
 * built, so scene changes appear only after closing and opening again. The field holds a raw
 * pointer into the root, so the two must be replaced together.
 */
#include "korv3/net_editor/tree_view.h"

#include <cstdio>
#include <cstring>

#include "draxel/qclass/node.h"
#include "draxel/qclass/world.h"
#include "korv3/net_editor/net_editor.h"
#include "upgrades/editor/editor_hooks.h"

namespace korv3 {

namespace {

// Levels shown below the world (or below a node listed under an area).
constexpr int kDeepest = 64;

}  // namespace

EditorForm& tree_view_form() {
    static EditorForm form;
    return form;
}

std::unique_ptr<FormTreeNode>& tree_view_root() {
    static std::unique_ptr<FormTreeNode> root;
    return root;
}

FormTreeNode node_tree(qcls::Node* node, int depth) {
    FormTreeNode entry;
    // The length is bounded by the array, so a name that fills it without a closing zero is still
    // read correctly.
    entry.text.assign(node->name, strnlen(node->name, sizeof node->name));
    entry.node = node;
    // The depth limit also ends the recursion when child links form a loop.
    if (depth < kDeepest && node->children != nullptr) {
        for (std::int32_t i = 0; i < node->child_count; ++i) {
            qcls::Node* child = node->children[i];
            if (child != nullptr) entry.children.push_back(node_tree(child, depth + 1));
        }
    }
    return entry;
}

FormTreeNode world_tree(qcls::Node* world) {
    FormTreeNode root = node_tree(world, 0);
    const auto* data = static_cast<const qcls::WorldData*>(world->class_data);
    if (data == nullptr || data->grid == nullptr) return root;
    for (std::int32_t r = 0; r < data->rows; ++r) {
        for (std::int32_t c = 0; c < data->columns; ++c) {
            FormTreeNode area;
            char text[64];
            std::snprintf(text, sizeof text, "area %d %d", r, c);
            area.text = text;
            const qcls::Cell* row = data->grid[r];
            if (row != nullptr) {
                const qcls::Cell& cell = row[c];
                for (std::int32_t k = 0; k < cell.node_count; ++k) {
                    if (cell.nodes == nullptr) break;
                    // Depth starts again at 0, so a node under an area shows as many levels as the
                    // world does.
                    if (cell.nodes[k] != nullptr) area.children.push_back(node_tree(cell.nodes[k], 0));
                }
            }
            // Empty cells are added too, so every grid position has its entry.
            root.children.push_back(std::move(area));
        }
    }
    return root;
}

void open_tree_view() {
    if (*net_edited() == nullptr) return;
    EditorForm& form = tree_view_form();
    if (tree_view_root() != nullptr) {
        editor_window_open(&form);
        return;
    }
    qcls::Node* world = editor_hooks()->camera_world();
    if (world == nullptr) {
        editor_status("no world to show");
        return;
    }
    tree_view_root() = std::make_unique<FormTreeNode>(world_tree(world));
    // The form is static and still holds the fields and buttons of the last opening; replacing it
    // whole keeps them from piling up.
    EditorForm fresh;
    form = std::move(fresh);
    form.title = "Tree";
    form.modal = false;
    FormField row;
    row.label = "##tree";
    row.kind = FormField::kTree;
    row.page = -1;
    row.tree = tree_view_root().get();
    form.fields.push_back(std::move(row));
    form.buttons.push_back(FormButton{"OK", [] { close_tree_view(); }});
    form.buttons.push_back(FormButton{"Cancel", [] { close_tree_view(); }});
    editor_window_open(&form);
}

void close_tree_view() {
    // The window closes before the tree that its field points to is freed.
    editor_window_close(&tree_view_form());
    tree_view_root().reset();
}

}  // namespace korv3
