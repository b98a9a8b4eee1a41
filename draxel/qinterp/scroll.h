#pragma once
// Texture scrolling behind the interpreter's scroll commands, and the two
// node listings (PrintTree, NodeDump).
//
// A scrolling node moves its model's texture coordinates as its own per-frame
// action; nodes that must scroll always are kept in one list that the
// per-frame action of one shared node named "ScrollAlways" walks. The mission
// code clears the listed models' marks after a load and empties the list at
// unload (scroll_frame).

#include <vector>

#include "draxel/qinterp/engine_api.h"
#include "draxel/qinterp/interp.h"

namespace qint {

bool scroll_on(Node* node, float u, float v, bool always);
void scroll_off(Node* node);
void scroll_step(Node* node);
void scroll_always_step(Node* node);
// false: after a mission load, the listed models' scrolled-this-frame marks
// are cleared; true: at unload, the list is emptied and the always-scroll
// node forgotten.
void scroll_frame(bool reset);

// The always-scroll list and its node (for tests and the reset).
std::vector<Node*>& scroll_always_list();
Node*& scroll_always_node();
// Empties the list and forgets the node (the API table's binding does it).
void scroll_reset_lists();

void print_tree(Interp& interp, Node* node, int indent);
void dump_node(Interp& interp, Node* node);

}  // namespace qint
