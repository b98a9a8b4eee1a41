/*
 * Scrolls model textures through node action callbacks and prints node listings. scroll_on hands
 * the scroll values to the node's model, then either makes scroll_step the node's own action or
 * adds the node to a list that scroll_always_step walks from one shared node. The list and the
 * shared node are statics holding plain pointers, so they outlive a mission and must be dropped
 * through scroll_frame(true) or scroll_reset_lists when its nodes go away. The listings only read
 * nodes and send their text through the interpreter's print.
 */
#include "draxel/qinterp/scroll.h"

#include <cstdio>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/node.h"
#include "draxel/qinterp/globals.h"
#include "draxel/qmodel/model.h"
#include "draxel/switches/switches.h"

namespace qint {
namespace {

// The result starts as null, so it stays null when the engine entry is skipped and nothing is
// written to it.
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

// Returns false, with nothing changed, when there is no node or the node has no model.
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
    // Made on first need and shared by later calls. If creation gives null, the node below is
    // still listed and the next call tries again.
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

// The argument is the shared node itself, which is not needed: the nodes to scroll come from the
// list.
void scroll_always_step(Node*) {
    // A copy: an entry may add to the list while it is walked.
    const std::vector<Node*> nodes = scroll_always_list();
    for (Node* node : nodes) scroll_step(node);
}

// With false, the marks of the listed models are zeroed and the list stays as it is; with true,
// the list is emptied and no model is touched.
void scroll_frame(bool reset) {
    if (!reset) {
        for (Node* node : scroll_always_list()) {
            if (node != nullptr && node->model != nullptr) node->model->scroll_stamp = 0;
        }
        return;
    }
    // These globals keep model pointers from one command to the next. They are cleared only with
    // the fixes switch on, while the list is reset either way.
    if (korv3::fixes_switch()) {
        InterpGlobals& g = interp_globals();
        g.color_model = nullptr;
        g.cycle_model = nullptr;
        g.model_answer = nullptr;
    }
    scroll_reset_lists();
}

// Prints a parent before its children, each level two columns deeper. The width applies to a
// single space, so indent 0 still prints one space, indent 2 prints two and indent 4 prints four.
// The precision bounds the name to its field.
void print_tree(Interp& interp, Node* node, int indent) {
    if (node == nullptr) return;
    print(interp, "%*s%.*s", indent, " ", static_cast<int>(qcls::kNameSize), node->name);
    if (node->children == nullptr) return;
    for (std::int32_t i = 0; i < node->child_count; ++i) print_tree(interp, node->children[i], indent + 2);
}

namespace {

const char* name_or_none(const Node* node) {
    return node != nullptr ? node->name : "none";
}

void print_triple(Interp& interp, const char* label, const float* v) {
    print(interp, "%s = %.1f %.1f %.1f", label, static_cast<double>(v[0]), static_cast<double>(v[1]),
          static_cast<double>(v[2]));
}

void print_matrix(Interp& interp, const char* label, const float* m) {
    double d[12];
    for (int i = 0; i < 12; ++i) d[i] = static_cast<double>(m[i]);
    print(interp, "%s = [ %.1f %.1f %.1f ][ %.1f %.1f %.1f ][ %.1f %.1f %.1f ][ %.1f %.1f %.1f ]", label,
          d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
}

void print_pair(Interp& interp, const char* format, const float* v) {
    print(interp, format, static_cast<double>(v[0]), static_cast<double>(v[1]));
}

}  // namespace

// Prints the full listing for a camera with class data; other nodes get their name and a refusal.
// The labels are not the field names: "horizon" shows follow and "stride" shows pyramid_stale.
void dump_node(Interp& interp, Node* node) {
    if (node == nullptr) {
        print(interp, "no node to dump");
        return;
    }
    print(interp, "node %.*s", static_cast<int>(qcls::kNameSize), node->name);
    if (node->class_type != qcls::kClassCamera || node->class_data == nullptr) {
        print(interp, "node not currently dumpable");
        return;
    }
    // The cast relies on the class check above, because class_data itself carries no type.
    const auto& c = *static_cast<const qcls::CameraData*>(node->class_data);
    print(interp, "world = %s", name_or_none(c.world));
    print(interp, "window = %s", name_or_none(c.window));
    print(interp, "horizon = %s", name_or_none(c.follow));
    print(interp, "horizonXZ = %s", name_or_none(c.ground_follow));
    print_triple(interp, "translate", c.translation);
    print_triple(interp, "rotate", c.rotation);
    print_triple(interp, "world_translate", c.world_position);
    print_triple(interp, "world_rotate", c.world_angles);
    print_matrix(interp, "mtw_matrix", c.world_matrix);
    print_matrix(interp, "matrix", c.local_matrix);
    print_triple(interp, "view_vector", c.forward);
    print(interp, "near_far = %.1f %.1f", static_cast<double>(c.clip_near), static_cast<double>(c.clip_far));
    print_triple(interp, "near_clip_view_vector", c.near_centre);
    print_triple(interp, "far_clip_view_vector", c.far_centre);
    print(interp, "lod_multiplier = %.2f", static_cast<double>(c.lod_scale));
    print(interp, "inverse_lod_multiplier_squared = %.2f", static_cast<double>(c.lod_factor));
    print_pair(interp, "zoom_factor: h=%.2f, v=%.2f", c.zoom);
    print_pair(interp, "base_fov: h=%.2f, v=%.2f", c.fov);
    print_pair(interp, "h_fov: h=%.2f, v=%.2f", c.effective_fov);
    print_pair(interp, "half_fov: h=%.2f v=%.2f", c.half_fov);
    print(interp, "stride = %d", static_cast<int>(c.pyramid_stale));
    print(interp, "%s = %s", "zone_set", c.zones_given != 0 ? "true" : "false");
    char line[1024];
    // At most three ids are printed, whatever the count byte says, so the text stays far below the
    // buffer size and the remaining size cannot underflow. Zones of 2, 5, 9 give "zone = [ 5 9 ]".
    int at = std::snprintf(line, sizeof line, "%s = [ ", "zone");
    // The first byte counts the zone ids that follow it.
    for (int i = 0; i < 3 && i < c.zones[0]; ++i)
        at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%d ", c.zones[1 + i]);
    std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "]");
    print(interp, "%s", line);
}

}  // namespace qint
