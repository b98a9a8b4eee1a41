// The collector of the valve map and the run's valve-map step: the target
// records' health triggers, the objectives, the effect animations whose
// callback events set valves, the field bases' valves and the registry pass,
// after the sources with files of their own.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "draxel/qclass/node.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "korv3/ai/anim_owner_links.h"
#include "korv3/ai/target_record.h"
#include "korv3/ai/valve.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/valvemap/valve_map.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

using valve_map::Builder;
using valve_map::code_span;
using valve_map::g_text;

// While this is null, anim_owner_list builds its list from anim_owner_links(); once set, the
// source's answer replaces that list entirely.
AnimOwnerListSource g_owner_source = nullptr;

// Objective lists nested deeper than this are left out.
constexpr int kMostObjectiveDepth = 64;

// ---- Objectives.

struct ObjectiveVisit {
    Builder& b;
    // One visit object serves all four groups of the mission's block, so the depth message appears
    // at most once per collection, not once per group.
    bool depth_told = false;
};

// There is no bounds check: i must be below list_count(list), and index 0 is the count cell, so
// real items start at 1.
const qrdr::Node* item(const qrdr::Node* list, std::int32_t i) {
    return &list->value.list[i];
}

// The first cell of a list holds its length, counting that cell itself, so a list of two items
// answers 3. Null, a node of another type and a list without storage all answer 0, which lets
// callers skip their own checks.
std::int32_t list_count(const qrdr::Node* list) {
    return list != nullptr && list->type == qrdr::kList && list->value.list != nullptr
               ? list->value.list[0].value.i
               : 0;
}

const char* text_of(const qrdr::Node* node) {
    return node != nullptr && node->type == qrdr::kText ? node->value.text : nullptr;
}

// Walks one list of kind and objective pairs, adds a line for each valve an objective waits on or
// sets, and calls itself for nested lists. The label grows with each level, so a nested
// objective's line shows the whole path down to it. A missing group arrives here as null and adds
// nothing.
void visit_objectives(ObjectiveVisit& v, const qrdr::Node* node, const std::string& label, int depth) {
    if (node == nullptr || node->type != qrdr::kList) return;
    // Groups start at depth 1, so lists at depth 64 are still read and one at depth 65 is turned
    // away here.
    if (depth > kMostObjectiveDepth) {
        // Differs from the old game: the nesting stops at 64 lists (told once),
        // where a deep enough file made the old visitor run out of stack.
        if (!v.depth_told) {
            std::fprintf(
                stderr,
                "kv3: valve map: objectives.qrd nests obj_list deeper than %d; the deeper lists are left "
                "out\n",
                kMostObjectiveDepth);
            v.depth_told = true;
        }
        return;
    }
    // The count cell is taken off before halving. A length of 5 gives 2 pairs, at items 1 and 2
    // and items 3 and 4; a length of 4 gives 1 pair and the odd last item is left unread. A length
    // of 0 gives -1 / 2, which C++ rounds to 0, so the loop does not run.
    const std::int32_t pairs = (list_count(node) - 1) / 2;
    for (std::int32_t k = 0; k < pairs; ++k) {
        const char* kind = text_of(item(node, 2 * k + 1));
        if (kind == nullptr) continue;
        // These keys describe the list that holds them and are not objectives, so their values
        // must not be looked into as if they were.
        if (std::strcmp(kind, "desc") == 0 || std::strcmp(kind, "sound") == 0 ||
            std::strcmp(kind, "silent") == 0 || std::strcmp(kind, "visible") == 0) {
            continue;
        }
        const qrdr::Node* objective = item(node, 2 * k + 2);
        const char* desc_text = qrdr::get_text(objective, "desc");
        const char* nav_text = qrdr::get_text(objective, "nav");
        const std::string desc = desc_text != nullptr ? desc_text : "";
        const std::string nav = nav_text != nullptr ? nav_text : "";
        // The map line needs something to tell apart objectives of the same kind, so the
        // description and nav name are added when they are there. Missing and empty texts are
        // treated alike, which avoids empty brackets.
        std::string own = label + " > " + code_span(kind);
        if (!desc.empty() && !nav.empty()) {
            own += " (" + code_span(desc) + ", nav " + code_span(nav) + ")";
        } else if (!desc.empty()) {
            own += " (" + code_span(desc) + ")";
        } else if (!nav.empty()) {
            own += " (nav " + code_span(nav) + ")";
        }
        if (std::strcmp(kind, "valve_change") == 0) {
            const char* valve = qrdr::get_text(objective, "valve");
            // The objective waits for 1 unless get_int stores another number; its result is
            // dropped because the default already covers a missing key.
            std::int32_t value = 1;
            (void)qrdr::get_int(objective, "value", &value);
            if (valve != nullptr && *valve != '\0') {
                ++v.b.objective_links;
                v.b.entry(valve).read_by.push_back("objectives.qrd " + own + ": done when the valve is " +
                                                   std::to_string(value));
            }
        }
        const qrdr::Node* set = qrdr::find_in_list(objective, "set_valve", 1);
        // A length above 2 means the count cell plus at least two items, so items 1 and 2 may be
        // read. Their types are tested as well, since the text is used as the valve's name and the
        // whole number as its new value.
        if (set != nullptr && list_count(set) > 2 && item(set, 1)->type == qrdr::kText &&
            item(set, 2)->type == qrdr::kWhole) {
            ++v.b.objective_links;
            v.b.entry(text_of(item(set, 1)))
                .set_by.push_back("objectives.qrd " + own + ": to " + std::to_string(item(set, 2)->value.i) +
                                  " when the objective is done (set_valve)");
        }
        // Passing own as the label keeps the parents' names in the nested lines. A null from
        // find_value ends at the first check of the called visit.
        if (std::strcmp(kind, "obj_list") == 0)
            visit_objectives(v, qrdr::find_value(objective, "list"), own, depth + 1);
    }
}

// ---- Animations.

void take_event(qeff::AnimEntry*, void* context, std::int32_t value) {
    // The context is the std::set handed to anim_callback_ids. The set drops repeats and sorts, so
    // an animation that raises the same event several times gets one map line for it, and its
    // lines come in rising order of value.
    static_cast<std::set<std::int32_t>*>(context)->insert(value);
}

// Links each animation that has callbacks to a valve in two steps: the owner list turns the
// animation's owner_data into a handle, and resolve turns that handle into a valve name. An
// animation that fails either step is left out without a message.
void valve_map_animations(Builder& b, const ObjectResolver& resolve) {
    b.files.push_back("anim.qbd (the defs bound to valves)");
    const std::vector<AnimOwner> owners = anim_owner_list();
    for (qeff::AnimEntry* e = qeff::anim_next_with_callbacks(nullptr); e != nullptr;
         e = qeff::anim_next_with_callbacks(e)) {
        std::uint32_t handle = 0;
        for (const AnimOwner& o : owners) {
            // Owners are matched by address, not by content, so the list must hold the very
            // pointers the animations hold. Null records are passed over so that they cannot match
            // an animation without an owner.
            if (o.record != nullptr && o.record == e->owner_data) {
                handle = o.handle;
                break;
            }
        }
        // Handle 0 stands for no owner found. An empty resolver leaves out every animation, though
        // the file is still named in the map's file list.
        if (handle == 0 || !resolve) continue;
        const char* valve = resolve(handle);
        if (valve == nullptr) continue;
        std::set<std::int32_t> events;
        qeff::anim_callback_ids(e, &take_event, &events);
        // The fixed-size name fields are read to their first NUL or their end.
        const std::string node =
            e->root != nullptr ? std::string(e->root->name, strnlen(e->root->name, sizeof e->root->name))
                               : "";
        const std::string anim(e->name, strnlen(e->name, sizeof e->name));
        for (const std::int32_t value : events) {
            // Events 42 to 49 form four pairs, one pair per step up the node tree, with the even
            // value setting 0 and the odd one setting 1. Value 47 is written as 0x2f, (47 - 42) /
            // 2 gives 2 nodes up, and 47 % 2 gives 1. Values 42 and 43 would give 0 up, hence
            // their own wording.
            if (value < 42 || value > 49) continue;
            ++b.animation_links;
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned>(value));
            const std::string place = value <= 43
                                          ? std::string("its node")
                                          : "the node " + std::to_string((value - 42) / 2) + " up from it";
            std::string line = "anim.qbd " + code_span(anim);
            if (!node.empty()) line += " at node " + code_span(node);
            line += ": to " + std::to_string(value % 2) + " by its callback event (value " + hex +
                    ": the valve named after " + place + ")";
            b.entry(valve).set_by.push_back(line);
        }
    }
}

// ---- Field bases and the registry.

void valve_map_field_bases(Builder& b) {
    const FieldBases& f = field_bases();
    if (f.deploy_valve != nullptr) {
        b.entry(f.deploy_valve->name())
            .set_by.push_back(
                "the field base code: 0 at the mission start, 1 when the mobile field base is called to "
                "deploy "
                "(mech_fieldbase_dock)");
    }
    // The list may hold null places, which are skipped; each valve that is present gets its own
    // line.
    for (const ai::Valve* v : f.arrival_valves) {
        if (v == nullptr) continue;
        b.entry(v->name()).set_by.push_back(
            "the field base code: this base's own valve (named after its node): 0 at the start and when the "
            "bases "
            "are called, 1 when it arrives at its place (mech_fieldbase_dock)");
    }
}

// Marks the valves that exist in the running game and notes the value each holds at the moment of
// this pass, so first_frame depends on when in the run the map is collected.
void valve_map_registry(Builder& b) {
    for (const std::unique_ptr<ai::Valve>& v : ai::valves()) {
        if (v == nullptr) continue;
        valve_map::ValveEntry& e = b.entry(v->name());
        e.in_registry = true;
        e.first_frame = v->value();
    }
}

}  // namespace

// Passing null goes back to the list built from the game's own links.
void set_anim_owner_list_source(AnimOwnerListSource source) {
    g_owner_source = source;
}

std::vector<AnimOwner> anim_owner_list() {
    if (g_owner_source != nullptr) return g_owner_source();
    // The game's own list: an animation holds its owner record's address.
    std::vector<AnimOwner> owners;
    // The loop has to bind by reference: the address stored is later compared with the animations'
    // owner_data, and the address of a copy would match none of them.
    for (const AnimOwnerLink& link : anim_owner_links())
        owners.push_back({&link, static_cast<std::uint32_t>(link.secondary)});
    return owners;
}

// Reads the target records one after another into a single TargetRecord and writes a line for each
// health step that has a valve. The file is held from acquire to release, so an early return added
// between them would also have to release it.
void valve_map_targets(Builder& b) {
    ai::RecordFile& file = ai::targets_file();
    (void)file.acquire();
    const std::int32_t count = file.entry_count();
    ai::TargetRecord record;
    for (std::int32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        const qrdr::Node* node = file.entry_node(i, &name);
        if (node == nullptr || name == nullptr) continue;
        if (ai::read_target_record(&record, node, name) == nullptr) continue;
        for (const ai::HealthStep& step : record.health_steps) {
            if (step.valve == nullptr) continue;
            ++b.target_triggers;
            std::string line = "targets.qrd " + code_span(name) + ": to " + std::to_string(step.value) +
                               " when its health falls below " + g_text(step.threshold);
            // Health at or below zero means the target is gone, so a step with threshold 0 reads
            // as falling below 0 with "(destroyed)" after it, while one with 0.5 has no such note.
            if (step.threshold <= 0.0f) line += " (destroyed)";
            line += " (health_below)";
            b.entry(step.valve->name()).set_by.push_back(line);
        }
        // The same record is filled again for the next entry, so its list is freed after each
        // successful read, once the steps' texts have been built.
        record.free_list();
    }
    file.release();
}

void valve_map_objectives(Builder& b) {
    const std::string block = "m" + std::to_string(b.mission_number);
    // Done before the load, so the map names the block it looked for even when the file or the
    // block is missing. Mission number 7 looks for block "m7".
    b.files.push_back("objectives.qrd (block " + block + ")");
    qrdr::Node* root = qrdr::load_entry("objectives.qrd");
    if (root == nullptr) return;
    if (const qrdr::Node* found = qrdr::find_value(root, block.c_str())) {
        ObjectiveVisit visit{b};
        for (const char* group : {"primary", "secondary", "final", "fail"}) {
            visit_objectives(visit, qrdr::find_value(found, group), code_span(block) + " " + group, 1);
        }
    }
    // The walk reads nodes found under root, so the tree may be freed only after all groups are
    // done.
    qrdr::free_node(root);
}

// Runs the passes one after another on a single Builder. Each pass appends to the lists of the
// valves it meets, so the call order decides the order in which a valve's lines are gathered. The
// result is returned by value, and nothing is written to disk here.
valve_map::Builder collect_valve_map(const std::string& mission, std::int32_t mission_number,
                                     const ObjectResolver& resolve) {
    Builder b;
    b.mission = mission;
    // Must be set before the passes run, because valve_map_objectives makes its block name from
    // it.
    b.mission_number = mission_number;
    valve_map_valves(b);
    valve_map_conditions(b);
    valve_map_targets(b);
    valve_map_steps(b);
    valve_map_objectives(b);
    valve_map_animations(b, resolve);
    valve_map_field_bases(b);
    valve_map_registry(b);
    return b;
}

// Collects the map, writes it and reports on it. A failed write does not stop the step: the report
// still comes back with its path and line, with written false and the line marked "(not written)".
ValveMapReport valve_map_step(const std::string& mission, const std::string& folder,
                              std::int32_t mission_number, const ObjectResolver& resolve) {
    const Builder b = collect_valve_map(mission, mission_number, resolve);
    ValveMapReport report;
    // Two separators in a row when the folder ends in one: the path is used as made.
    report.path = folder + "/" + mission + ".md";
    std::error_code ignored;
    // The error is left aside because a folder that could not be made shows up in the result of
    // the write that follows.
    std::filesystem::create_directories(platform::u8path(folder), ignored);
    // Differs from the old game: the map goes to a temporary name and is
    // renamed into place, so a failed write leaves no half map behind.
    report.written = platform::replace_file(platform::u8path(report.path), write_valve_map(b), ".saving");
    // "kv3: valve map: %s, %zu valves, %d vlist entries, %d valves.qrd records%s", built whole so that no
    // path is cut.
    report.line = "kv3: valve map: " + report.path + ", " + std::to_string(b.valves.size()) + " valves, " +
                  std::to_string(b.vlist_entries) + " vlist entries, " + std::to_string(b.valve_records) +
                  " valves.qrd records" + (report.written ? "" : " (not written)") + "\n";
    std::fputs(report.line.c_str(), stdout);
    std::fflush(stdout);
    return report;
}

}  // namespace korv3
