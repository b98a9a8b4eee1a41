/*
 * Turns one parsed entry into a TargetRecord and owns the two record files, targets and traps. The
 * record is emptied first, then each key found in the entry overrides a default, so a missing key
 * leaves its default standing. Valves named by the health steps are looked up while reading, and a
 * step whose valve is not found is left out.
 */
#include "korv3/ai/target_record.h"

#include "draxel/qerror/qerr.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "korv3/ai/valve.h"
#include "korv3/weapon/weapon_values.h"

namespace korv3::ai {

using namespace korv3::weapon_values;
using qrdr::Node;

// Built on the first call; every caller shares the one instance.
RecordFile& targets_file() {
    static RecordFile file("targets");
    return file;
}

RecordFile& traps_file() {
    static RecordFile file("traps");
    return file;
}

namespace {

// A key whose value is not a list counts as missing.
const Node* list_key(const Node* value, const char* key) {
    const Node* v = qrdr::find_value(value, key);
    return v != nullptr && v->type == qrdr::kList ? v : nullptr;
}

// Writes only what it finds. The name is kept as a pointer, so its text must outlive the record.
void read_node_and_offset(const Node* value, const char* key, const char** node, float offset[3]) {
    const Node* l = list_key(value, key);
    if (l == nullptr) return;
    if (const char* t = text_of(item(l, 1))) *node = t;
    if (list_count(l) >= 3) qrdr::node_vec3(item(l, 2), offset);
}

}  // namespace

TargetRecord* read_target_record(TargetRecord* r, const Node* value, const char* name) {
    if (r == nullptr) return nullptr;
    // The old list must be freed before the assignment below overwrites it. A null value thus
    // still empties the record, though the answer is null; a value that is no list answers the
    // emptied record.
    r->free_list();
    *r = TargetRecord{};
    if (value == nullptr) return nullptr;
    if (value->type != qrdr::kList) return r;
    if (list_count(value) >= 2) r->kind = raw_word(item(value, 1));

    if (const Node* l = list_key(value, "health")) {
        // Marks that the key was there, so a given health of 0 can be told from none given.
        r->flags |= kTargetHealthGiven;
        r->health = raw_float_or_zero(item(l, 1));
    }
    // The key's presence is enough; its value is not looked at.
    if (qrdr::find_value(value, "translate_to_anim_root") != nullptr) r->flags |= kTargetAnimRoot;
    if (const Node* l = list_key(value, "destroy_anim")) r->destroy_animation = text_of(item(l, 1));
    read_node_and_offset(value, "target", &r->target_node, r->target_offset);
    read_node_and_offset(value, "centroid", &r->centroid_node, r->centroid_offset);
    if (const Node* l = list_key(value, "name")) {
        if (const char* key = text_of(item(l, 1))) r->name = translate_name(key);
    }
    const struct {
        const char* key;
        std::uint8_t bit;
    } flags[] = {{"radar", kTargetRadar},
                 {"display", kTargetDisplay},
                 {"reticule_select", kTargetReticle},
                 {"zoom_select", kTargetZoom}};
    for (const auto& f : flags) {
        const Node* l = list_key(value, f.key);
        std::int32_t on = 0;
        // Three outcomes: true sets the bit, false clears it, and a missing or unreadable value
        // keeps the default.
        if (l != nullptr && qrdr::node_bool(item(l, 1), &on)) {
            r->flags = static_cast<std::uint8_t>(on != 0 ? (r->flags | f.bit) : (r->flags & ~f.bit));
        }
    }
    if (const Node* h = qrdr::find_value(value, "height")) qrdr::node_float(h, &r->height);
    if (const Node* l = list_key(value, "health_below")) {
        const std::int32_t items = list_count(l) - 1;
        // Steps come in threes after item 0: valve, word, number. A list of 7 items gives i = 1
        // and 4, so two steps.
        for (std::int32_t i = 1; i <= items; i += 3) {
            const char* valve_name = text_of(item(l, i));
            Valve* valve = valve_get(valve_name);
            if (valve == nullptr) {
                qerr::reportf(512, "C:\\morvane\\Korv3\\QRdrAiv", 1516, "%s: %s: could not find a valve named \"%s\"",
                              name != nullptr ? name : "(null)", "health_below",
                              valve_name != nullptr ? valve_name : "(null)");
                continue;
            }
            r->health_steps.push_back({valve, raw_word(item(l, i + 1)), raw_float_or_zero(item(l, i + 2))});
        }
    }
    return r;
}

}  // namespace korv3::ai
