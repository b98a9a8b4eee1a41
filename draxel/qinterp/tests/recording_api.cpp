/*
 * Replaces the interpreter's engine table with entries that write their calls as lines of text and
 * give canned answers, so a test can run script commands and compare the log. Nodes and models
 * live in two file-wide deques that the lookup entries scan, beside the shared log, the printed
 * lines and the read_qbd answer. Installing starts with a reset, so nodes, models and the answer
 * have to be set up after it. A later reset ends the life of those nodes and models and binds the
 * game's table again.
 */
#include "draxel/qinterp/tests/recording_api.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>

#include "draxel/qinterp/globals.h"
#include "draxel/qinterp/scroll.h"

namespace qinterp_test {
namespace {

// A deque keeps its elements in place as it grows, so pointers from make_node() hold until reset()
// clears it; a vector would move the nodes.
std::deque<qcls::Node> g_nodes;
std::deque<qmod::Model> g_models;
int g_read_qbd = 0;
// Only compared, not dereferenced here: the log can tell the slot handed out by texture_add from
// null and from other pointers.
qimg::TextureSlot* const kSlot = reinterpret_cast<qimg::TextureSlot*>(std::uintptr_t{0x5107});

std::string arg(const char* t) {
    return t != nullptr ? t : "(null)";
}
std::string arg(qcls::Node* n) {
    return n != nullptr ? std::string(n->name) : "null";
}
std::string arg(qmod::Model* m) {
    return m != nullptr ? "model" : "null";
}
std::string arg(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
    return buf;
}
std::string arg(int i) {
    return std::to_string(i);
}
std::string arg(qimg::TextureSlot* s) {
    return s == kSlot ? "slot" : (s == nullptr ? "null" : "other");
}

template <typename... A>
void rec(const char* name, A... args) {
    std::string line = std::string(name) + "(";
    // Cleared after the first append, so the separator stands only between arguments; the fold
    // runs them left to right. With no arguments the line is "name()".
    bool first = true;
    ((line += (first ? "" : ", ") + arg(args), first = false), ...);
    calls().push_back(line + ")");
}

// The entry's name is both the log text and the choice of class: the 'l' of "light_create" makes a
// light. The node has an empty name until set_name gives it one.
qcls::Node* create(const char* kind) {
    rec(kind);
    return make_node("", kind[0] == 'l' ? qcls::kClassLight : qcls::kClassObject3d);
}

}  // namespace

std::vector<std::string>& calls() {
    static std::vector<std::string> v;
    return v;
}

std::vector<std::string>& printed() {
    static std::vector<std::string> v;
    return v;
}

void capture_print(const char* format, va_list args) {
    char buf[2048];
    // Text beyond 2047 characters is cut, and one print makes one element however many line ends
    // it has.
    std::vsnprintf(buf, sizeof buf, format, args);
    printed().emplace_back(buf);
}

qcls::Node* make_node(const char* name, std::uint32_t node_class) {
    qcls::Node& n = g_nodes.emplace_back();
    // Tests rely on a new node having no model, action or children until they set them.
    std::memset(&n, 0, sizeof n);
    std::snprintf(n.name, sizeof n.name, "%s", name);
    n.class_type = node_class;
    return &n;
}

qmod::Model* make_model() {
    qmod::Model& m = g_models.emplace_back();
    std::memset(&m, 0, sizeof m);
    return &m;
}

int& read_qbd_answer() {
    return g_read_qbd;
}

void install_recording_api() {
    // Has to come first: it binds the game's table, which the empty one below then replaces.
    // Entries not assigned after that stay empty.
    reset();
    qint::EngineApi& api = qint::engine();
    api = qint::EngineApi{};
    api.find_node = [](int list, const char* name) -> qcls::Node* {
        rec("find_node", list, name);
        // The list number is only logged; among nodes with the same name the first one made wins.
        for (qcls::Node& n : g_nodes)
            if (name != nullptr && std::strcmp(n.name, name) == 0) return &n;
        return nullptr;
    };
    api.find_in_tree = [](qcls::Node* root, const char* name) -> qcls::Node* {
        rec("find_in_tree", root, name);
        // Looks through all nodes, not just those below root, so tests need not link a tree.
        for (qcls::Node& n : g_nodes)
            if (std::strcmp(n.name, name) == 0) return &n;
        return nullptr;
    };
    api.set_name = [](qcls::Node* n, const char* t) {
        rec("set_name", n, t);
        if (n != nullptr) std::snprintf(n->name, sizeof n->name, "%s", t);
        return 0;
    };
    api.set_active = [](qcls::Node* n, int on) { return rec("set_active", n, on), 0; };
    api.add_child = [](qcls::Node* a, qcls::Node* b) { return rec("add_child", a, b), 0; };
    api.delete_child = [](qcls::Node* a, qcls::Node* b) { return rec("delete_child", a, b), 0; };
    // Only logs: the node stays in g_nodes and can still be found until reset().
    api.free_node = [](qcls::Node* n) { return rec("free_node", n), 1; };
    api.get_model = [](qcls::Node* n, qmod::Model** out) {
        rec("get_model", n);
        // A null node answers 5 and leaves *out alone, while a node without a model answers 0 with
        // a null model.
        if (n == nullptr) return 5;
        if (out != nullptr) *out = n->model;
        return 0;
    };
    // n->model keeps its value, so get_model goes on giving the old model.
    api.set_model = [](qcls::Node* n, qmod::Model* m) { return rec("set_model", n, m), 0; };
    api.set_action_callback = [](qcls::Node* n, qint::NodeAction a) {
        rec("set_action_callback", n,
            a == &qint::scroll_step ? "scroll_step"
                                    : (a == &qint::scroll_always_step ? "scroll_always_step" : "?"));
        if (n != nullptr) n->action = a;
        return 0;
    };
    api.camera_set_rotate = [](qcls::Node* n, float a, float b, float c) {
        return rec("camera_set_rotate", n, a, b, c), 0;
    };
    api.camera_set_fov = [](qcls::Node* n, float a, float b) { return rec("camera_set_fov", n, a, b), 0; };
    api.camera_get_clip = [](qcls::Node* n, float* a, float* b) {
        rec("camera_get_clip", n);
        *a = 1.5f;
        *b = 900.0f;
        return 0;
    };
    api.camera_set_clip = [](qcls::Node* n, float a, float b) { return rec("camera_set_clip", n, a, b), 0; };
    api.object3d_create = [] { return create("object3d_create"); };
    api.light_create = [] { return create("light_create"); };
    api.light_set_ambient = [](qcls::Node* n, float v) { return rec("light_set_ambient", n, v), 0; };
    api.light_set_color = [](qcls::Node* n, float a, float b, float c) {
        return rec("light_set_color", n, a, b, c), 0;
    };
    api.light_set_orientation = [](qcls::Node* n, float a, float b, float c) {
        return rec("light_set_orientation", n, a, b, c), 0;
    };
    api.light_set_static = [](qcls::Node* n, int on) { return rec("light_set_static", n, on), 0; };
    api.lod_add_child = [](qcls::Node* a, qcls::Node* b) { return rec("lod_add_child", a, b), 0; };
    api.object3d_rotate = [](qcls::Node* n, float a, float b, float c) {
        return rec("object3d_rotate", n, a, b, c), 0;
    };
    api.world_set_fog_type = [](qcls::Node* n, int mode) { return rec("world_set_fog_type", n, mode), 0; };
    api.world_set_fog_color = [](qcls::Node* n, float a, float b, float c) {
        return rec("world_set_fog_color", n, a, b, c), 0;
    };
    api.world_set_fog_density = [](qcls::Node* n, float v) { return rec("world_set_fog_density", n, v), 0; };
    api.world_set_fog_range = [](qcls::Node* n, float a, float b) {
        return rec("world_set_fog_range", n, a, b), 0;
    };
    api.world_get_fog_range = [](qcls::Node* n, float* a, float* b) {
        rec("world_get_fog_range", n);
        *a = 10.0f;
        *b = 20.0f;
        return 0;
    };
    api.texture_add = [](const char* t) { return rec("texture_add", t), kSlot; };
    api.lens_flare_texture = [](int i, qimg::TextureSlot* s) { return rec("lens_flare_texture", i, s), 0; };
    api.clouds_on = [](int on) { return rec("clouds_on", on), 0; };
    api.clouds_heading = [](float v) { return rec("clouds_heading", v), 0; };
    api.model_new = [] { return rec("model_new"), make_model(); };
    api.model_set_facade = [](qmod::Model* m, int mode) { return rec("model_set_facade", m, mode), 0; };
    api.model_set_scroll = [](qmod::Model* m, int on, float u, float v) {
        return rec("model_set_scroll", m, on, u, v), 0;
    };
    api.scroll_textures = [](qmod::Model* m) { return rec("scroll_textures", m), 0; };
    api.polygon_add = [](qmod::Model* m, int vc, float* v, int, float* uv, int, void*, void*, int material,
                         int, int, void*, int) {
        // v[3 * (vc - 1)] is the first coordinate of the last vertex: index 9 for four vertices,
        // and index 0 when vc is 0. Logging it shows what the far end of the array holds.
        rec("polygon_add", m, vc, v[3 * (vc > 0 ? vc - 1 : 0)], uv[0], material);
        return 0;
    };
    api.read_qbd = [](const char* t) { return rec("read_qbd", t), g_read_qbd; };
    api.delete_file = [](const char* t) { return rec("delete_file", t), 0; };
    // The first letter picks the answer: 'x' gives 2, anything else, null too, gives 17.
    api.make_dir = [](const char* t) { return rec("make_dir", t), t != nullptr && t[0] == 'x' ? 2 : 17; };
    api.print = [](const char* t) { return rec("print", t), 0; };
    api.rdr_add_path = &qint::return_zero_text;
}

void reset() {
    korv3::bind_engine_api();
    calls().clear();
    printed().clear();
    g_nodes.clear();
    g_models.clear();
    g_read_qbd = 0;
    qint::skipped_calls().clear();
    qint::interp_globals() = qint::InterpGlobals{};
}

std::string joined_calls() {
    std::string out;
    for (const std::string& c : calls()) out += c + "\n";
    // Skipped calls come after the whole log as totals, so their place among the calls is not
    // shown.
    for (const auto& [name, count] : qint::skipped_calls())
        out += "skip " + name + " x" + std::to_string(count) + "\n";
    return out;
}

}  // namespace qinterp_test
