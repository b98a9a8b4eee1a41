#include "draxel/qinterp/scroll.h"

#include "draxel/qclass/node.h"
#include "draxel/qinterp/globals.h"
#include "draxel/qmodel/model.h"
#include "upgrades/switches/switches.h"

namespace qint {
namespace {

Model* model_of(Node* node) {
    Model* model = nullptr;
    call_engine("e.get_model", engine().get_model, node, &model);
    return model;
}

}  // namespace

std::vector<Node*>& scroll_always_list() {
    static std::vector<Node*> list;
    return list;
}

Node*& scroll_always_node() {
    static Node* node = nullptr;
    return node;
}

void scroll_reset_lists() {
    scroll_always_list().clear();
    scroll_always_node() = nullptr;
}

bool scroll_on(Node* node, float u, float v, bool always) {
    if (node == nullptr) return false;
    Model* model = model_of(node);
    if (model == nullptr) return false;
    EngineApi& api = engine();
    call_engine("e.model_set_scroll", api.model_set_scroll, model, 1, u, v);
    if (!always) {
        call_engine("e.set_action_callback", api.set_action_callback, node, &scroll_step);
        return true;
    }
    Node*& shared = scroll_always_node();
    if (shared == nullptr) {
        shared = call_engine("e.object3d_create", api.object3d_create);
        if (shared != nullptr) {
            call_engine("e.set_name", api.set_name, shared, "ScrollAlways");
            call_engine("e.set_action_callback", api.set_action_callback, shared, &scroll_always_step);
        }
    }
    scroll_always_list().push_back(node);
    return true;
}

// Kept as the old game had it: it asks for the model and changes nothing, so
// a node goes on scrolling after "off".
void scroll_off(Node* node) {
    call_engine("e.get_model", engine().get_model, node, static_cast<Model**>(nullptr));
}

void scroll_step(Node* node) {
    call_engine("e.scroll_textures", engine().scroll_textures, model_of(node));
}

void scroll_always_step(Node*) {
    // A copy: an entry may add to the list while it is walked.
    const std::vector<Node*> nodes = scroll_always_list();
    for (Node* node : nodes) scroll_step(node);
}

void scroll_frame(bool reset) {
    if (!reset) {
        for (Node* node : scroll_always_list()) {
            if (node != nullptr && node->model != nullptr) node->model->scroll_stamp = 0;
        }
        return;
    }
    if (korv3::fixes_switch()) {
        InterpGlobals& g = interp_globals();
        g.color_model = nullptr;
        g.cycle_model = nullptr;
        g.model_answer = nullptr;
    }
    scroll_reset_lists();
}

void print_tree(Interp& interp, Node* node, int indent) {
    if (node == nullptr) return;
    print(interp, "%*s%.*s", indent, " ", static_cast<int>(qcls::kNameSize), node->name);
    if (node->children == nullptr) return;
    for (std::int32_t i = 0; i < node->child_count; ++i) print_tree(interp, node->children[i], indent + 2);
}

void dump_node(Interp& interp, Node* node) {
    if (node == nullptr) {
        print(interp, "no node to dump");
        return;
    }
    print(interp, "node %.*s", static_cast<int>(qcls::kNameSize), node->name);
    // The camera's listing waits for the camera class; until then no node is dumpable.
    print(interp, "node not currently dumpable");
}

}  // namespace qint
