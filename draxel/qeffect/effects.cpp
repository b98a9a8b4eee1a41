/*
 * Turns a world's effects script into a table of records and plays those records at positions by
 * making or reusing copies of their scene nodes. effects_read fills g_table, and effect_trigger
 * and effect_index answer from it only while its loaded flag is set. A trigger takes a matching
 * instance from the idle list or copies the effect's node, then places the copy by its distance
 * from the camera and files it under the copy's handle. effect_finished uses that handle to put
 * the instance back on the idle list. The instances vector owns the records, while idle and
 * by_copy merely point into them.
 */
#include "draxel/qeffect/effects.h"

#include <algorithm>
#include <cstring>

#include "draxel/qeffect/anim.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"

namespace qeff {

namespace {

#define KV3_HOOK_TABLE "draxel/qeffect/effect_hooks.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 29, "the effect hooks have 31 operations: the two of the base and 29 rows");

constinit EffectHooks g_default_hooks;
constinit qgame::HookSlot<EffectHooks> g_hooks{&g_default_hooks};
EffectCallbacks g_callbacks;
EffectTable g_table;

// Differs from the old game: the report hands `print` a format with exactly
// the two values it passes (the old format named four).
constexpr char kNoNodeFormat[] = "Failed to find node (%s) for (%s)\n";

// Searches depth first, the node itself before its children, and returns the first effect object
// met, or 0. The depth limit ends the descent on a very deep or circular tree: a node at depth 64
// is still asked, one at 65 is not.
std::uint32_t find_effect_object(EffectHooks* h, std::uint32_t node, int depth) {
    if (node == 0 || depth > 64) return 0;
    if (const std::uint32_t object = h->effect_object(node)) return object;
    const std::int32_t n = h->child_count(node);
    for (std::int32_t i = 0; i < n; ++i)
        if (std::uint32_t found = find_effect_object(h, h->child_at(node, i), depth + 1)) return found;
    return 0;
}

// Element 0 of a list holds its length with itself included, so a stored 4 means three items, at
// positions 1 to 3. A null node, another type or an empty list gives 0, which lets callers loop
// without testing first.
std::int32_t list_items(const qrdr::Node* list) {
    if (list == nullptr || list->type != qrdr::kList || list->value.list == nullptr) return 0;
    const std::int32_t c = list->value.list[0].value.i;
    return c > 1 ? c - 1 : 0;
}

}  // namespace

// KV3_HOOK_OWN expands to nothing in this pass, so a hook listed that way gets no generated
// default and needs a body written by hand, as the ones below have.
KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(EffectHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "draxel/qeffect/effect_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
KV3_HOOK_DEFAULTS_END

qrdr::Node* EffectHooks::read_file(const char* path) {
    return qrdr::load_entry(path);
}

void EffectHooks::camera_position(std::uint32_t camera, float* out) {
    qgame::Report<void>{this, kLabel_camera_position}(camera);
    for (int i = 0; i < 3; ++i) {
        // The three reads are made even when `out` is null, so the sequence of reports does not
        // depend on the caller.
        const float v = qgame::Report<float>{this, "@camera"}();
        if (out) out[i] = v;
    }
}

EffectHooks* effect_hooks() {
    return g_hooks.get();
}
void set_effect_hooks(EffectHooks* hooks) {
    g_hooks.install(hooks);
}
EffectCallbacks& effect_callbacks() {
    return g_callbacks;
}
EffectTable& effect_table() {
    return g_table;
}

int effects_read(const char* path, std::uint32_t world, std::uint32_t camera) {
    // A second read without a reset or unload between is a successful no-op, even for another
    // path. A failed read returns before the table is touched, so an earlier root stays in place.
    if (g_table.loaded) return 0;
    EffectHooks* h = effect_hooks();
    qrdr::Node* root = path ? h->read_file(path) : nullptr;
    if (root == nullptr) {
        if (g_callbacks.error) g_callbacks.error(path ? path : "");
        return -1;
    }
    if (g_table.root) qrdr::free_node(g_table.root);
    g_table.root = root;
    const qrdr::Node* list = qrdr::find_value(root, "EFFECTS");
    const std::int32_t n = list_items(list);
    g_table.effects.assign(static_cast<std::size_t>(n), EffectRecord{});
    g_table.world = world;
    g_table.camera = camera;
    for (std::int32_t i = 0; i < n; ++i) {
        EffectRecord& r = g_table.effects[static_cast<std::size_t>(i)];
        const qrdr::Node* element = &list->value.list[i + 1];
        if (element->type == qrdr::kList && list_items(element) >= 1 &&
            element->value.list[1].type == qrdr::kText && element->value.list[1].value.text)
            r.node_name = element->value.list[1].value.text;
        if (const char* name = qrdr::get_text(element, "NAME")) r.name = name;
        // A record whose node or object is not found stays in the table with index -1. Positions
        // in `effects` therefore still match the script's order, which effect_index relies on.
        r.node = h->find_node(r.node_name.c_str());
        if (r.node == 0) {
            h->print(kNoNodeFormat, r.node_name.c_str(), r.name.c_str());
            continue;
        }
        r.object = find_effect_object(h, r.node, 0);
        if (r.object == 0) {
            h->no_effect_object(r.node);
            continue;
        }
        h->node_setting_a(r.node, 0);
        h->node_setting_b(r.node, 0);
        h->node_switch(r.node, 0);
        r.index = i;
        h->effect_enable(r.object, 1);
        const qrdr::Node* maps = qrdr::find_value(element, "MAPS");
        const std::int32_t map_count = list_items(maps);
        h->set_map_count(r.object, map_count);
        float speed = 0;
        qrdr::get_float(element, "SPEED", &speed);
        h->set_speed(r.object, speed);
        // Three cases: no LOOPING leaves the object's setting alone, the exact text ON sets 1, and
        // other content sets 0.
        if (const qrdr::Node* looping = qrdr::find_value(element, "LOOPING")) {
            const bool on = looping->type == qrdr::kText && looping->value.text &&
                            std::strcmp(looping->value.text, "ON") == 0;
            h->set_looping(r.object, on ? 1 : 0);
        }
        // `maps` may be null here, but then map_count is 0 and the loop body is not entered. Items
        // start at 1 because element 0 is the length.
        for (std::int32_t m = 1; m <= map_count; ++m) {
            const qrdr::Node& map = maps->value.list[m];
            if (map.type == qrdr::kText && map.value.text) h->add_map(r.object, h->find_map(map.value.text));
        }
    }
    h->effects_loaded();
    g_table.idle.clear();
    g_table.loaded = true;
    return 0;
}

std::int32_t effect_index(const char* name) {
    if (!g_table.loaded || name == nullptr) return -1;
    // The comparison is exact, and with duplicate names the first in script order is answered.
    for (std::size_t i = 0; i < g_table.effects.size(); ++i)
        if (g_table.effects[i].name == name) return static_cast<std::int32_t>(i);
    return -1;
}

void effect_trigger(std::int32_t index, const float* position) {
    static const float origin[3] = {0, 0, 0};
    if (position == nullptr) position = origin;
    // The callback runs before the index is checked, so it also hears of triggers that place
    // nothing, such as index -1.
    if (g_callbacks.trigger) g_callbacks.trigger(index, position);
    if (index < 0 || !g_table.loaded || static_cast<std::size_t>(index) >= g_table.effects.size()) return;
    EffectHooks* h = effect_hooks();
    const EffectRecord& effect = g_table.effects[static_cast<std::size_t>(index)];
    EffectRecord* inst = nullptr;
    for (auto it = g_table.idle.begin(); it != g_table.idle.end(); ++it) {
        if ((*it)->index == effect.index && (*it)->name == effect.name) {
            inst = *it;
            g_table.idle.erase(it);
            ++g_table.reused;
            break;
        }
    }
    if (inst == nullptr) {
        ++g_table.made;
        if (effect.node == 0) return;
        // The record is a heap object of its own, so its address holds when `instances` grows. The
        // idle list and by_copy depend on that.
        auto made = std::make_unique<EffectRecord>(effect);
        made->flags = 1;
        const std::uint32_t copy = h->copy_node(effect.node, effect.index, effect.flags);
        if (copy == 0) return;
        made->flags |= 2;
        made->node = copy;
        made->object = find_effect_object(h, copy, 0);
        if (made->object == 0) return;
        inst = made.get();
        g_table.instances.push_back(std::move(made));
    }
    // A reused instance still carries the scaled values of its last placement, so the defaults are
    // put back before scaling again.
    std::copy(std::begin(kPlacementDefaults), std::end(kPlacementDefaults), inst->place);
    float camera[3] = {0, 0, 0};
    h->camera_position(g_table.camera, camera);
    const float dx = position[0] - camera[0], dy = position[1] - camera[1], dz = position[2] - camera[2];
    // This is the squared distance, and the near and far limits are squared too: 56.25 is 7.5
    // squared and 1600 is 40 squared. At distance 20, d is 400, so the size becomes 5 * 400 / 1600
    // = 1.25. Below the near limit the effect is neither started nor attached.
    const float d = static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy +
                                       static_cast<double>(dz) * dz);
    if (d < inst->place[kPlaceNear]) {
        inst->place[kPlaceSize] = 0;
        inst->place[0] = 0;
        inst->place[7] = 0;
    } else {
        if (d < inst->place[kPlaceFar]) {
            inst->place[kPlaceSize] *= d / inst->place[kPlaceFar];
            inst->place[1] *= d / inst->place[kPlaceFar];
        }
        h->set_size(inst->node, inst->place[kPlaceSize]);
        h->set_position(inst->node, position[0], position[1], position[2]);
        h->effect_start(inst->object);
        h->attach(g_table.world, inst->node);
        ++g_table.placed;
    }
    h->node_switch(inst->node, 1);
    g_table.by_copy[inst->node] = inst;
    h->node_visible(inst->node, 1);
}

// Differs from the old game: an instance whose effect has ended goes to the
// idle list, so the next trigger of its effect reuses it instead of copying
// the node again.
void effect_finished(std::uint32_t node_copy) {
    auto it = g_table.by_copy.find(node_copy);
    if (it == g_table.by_copy.end()) return;
    // A second report for the same copy must not list it twice, or two triggers could take the
    // same instance.
    if (std::find(g_table.idle.begin(), g_table.idle.end(), it->second) == g_table.idle.end())
        g_table.idle.push_back(it->second);
}

void effect_lists_reset() {
    g_table.idle.clear();
    g_table.by_copy.clear();
}

void effects_reset() {
    // The script tree in `root` is kept here; the next successful effects_read frees it before
    // storing its own.
    g_table.effects.clear();
    g_table.loaded = false;
    g_table.made = g_table.reused = g_table.placed = 0;
    register_save_sections();
}

void effects_unload() {
    if (g_table.root) qrdr::free_node(g_table.root);
    g_table.root = nullptr;
    EffectHooks* h = effect_hooks();
    // The copies are deleted while the records still exist, since the idle list points into
    // `instances`, cleared further down.
    for (EffectRecord* r : g_table.idle)
        if (r->flags & 2) h->delete_node(r->node);
    g_table.idle.clear();
    g_table.by_copy.clear();
    g_table.instances.clear();
    g_table.effects.clear();
    g_table.loaded = false;
    g_table.made = g_table.reused = g_table.placed = 0;
    register_save_sections();
}

void effects_unload_all() {
    effects_unload();
    anim_unload_if_loaded();
}

}  // namespace qeff
