// The AI nets' node keys that read or set valves: the valve step, the deploy
// node, the field-base wait, the valve union and the valve assignment.

#include <string>

#include "korv3/ai/rdr_file.h"
#include "korv3/ai/valve.h"
#include "korv3/valvemap/valve_map.h"

namespace korv3 {

namespace {

using valve_map::add_net_reader;
using valve_map::Builder;
using valve_map::code_span;
using valve_map::g_text;
using valve_map::valve_link;

// A valve that counts: present and named.
const char* counting(const korv3::ai::Valve* valve) {
    // The pointer borrows the text behind name(), so it must be used while the valve lives and
    // keeps its name. A missing valve gives null.
    return valve != nullptr ? valve->name().c_str() : nullptr;
}

std::string byte_text(std::uint8_t value) {
    return std::to_string(static_cast<unsigned>(value));
}

// Looks at each of the node's valve keys in turn. The keys don't exclude each other, so one node
// can add lines to several valves, or several lines to one valve. The text w names the node and
// opens the lines built here.
void one_node(Builder& b, const std::string& w, const korv3::ai::NodeRecord& r) {
    if (const char* v = counting(r.valve)) {
        // A given third item is the value the links wait for. Without it the wanted value depends
        // on the link, so the text spells out the rule in place of a number.
        const std::string x = r.valve_has_third ? std::to_string(r.valve_third)
                                                : "1 on the node's last link and 0 on the others";
        add_net_reader(b, w, v,
                       "its links let a pilot by only while the valve holds " + x +
                           (r.valve_value == 0 ? " (the step is off: its first item 0)" : ""));
    }
    // A deploy node involves up to three valves: the fixed "mcbdeploy", a guard that must not hold
    // item 4, and one that the holding pilot sets to item 2. With items 1 and 0, the line on the
    // set valve reads "to 1", while mcbdeploy is 1 and the guard is not 0.
    if (r.deploy_given) {
        const std::string l = valve_link("mcbdeploy");
        const char* guard = counting(r.deploy_second);
        const std::string g = guard != nullptr ? valve_link(guard) : "(none)";
        if (const char* set = counting(r.deploy_first)) {
            ++b.net_links;
            b.entry(set).set_by.push_back(w + ": to " + byte_text(r.deploy_item2) +
                                          " by a pilot holding on this deploy node (while " + l +
                                          " is 1 and " + g + " is not " + byte_text(r.deploy_item4) + ")");
        }
        // The guard may be null here, and so may the valves of the wait and the union below, so
        // add_net_reader has to accept a null name.
        add_net_reader(b, w, guard,
                       "deploy node: a pilot holds here while " + l + " is 1 and this valve is not " +
                           byte_text(r.deploy_item4));
        b.entry("mcbdeploy").read_by.push_back(w + ": deploy node (the pilot holds here only while it is 1)");
    }
    if (r.mcbwait_given) {
        add_net_reader(b, w, counting(r.mcbwait_valve),
                       "mcbwait: the pilot waits here until " + g_text(r.mcbwait_item3) +
                           " s of game time or until the valve holds " + byte_text(r.mcbwait_item2));
    }
    if (r.valve_union) {
        for (const korv3::ai::ValvePair& p : *r.valve_union) {
            add_net_reader(
                b, w, counting(p.valve),
                "valve union (count " + std::to_string(p.value) + "): the way finder's choice of link");
        }
    }
    // Unlike the keys above, this one sets a valve, so the line goes to set_by and net_links is
    // counted here directly.
    if (r.valve_assign) {
        if (const char* v = counting(r.valve_assign->valve)) {
            ++b.net_links;
            b.entry(v).set_by.push_back(w + ": to " + std::to_string(r.valve_assign->value) +
                                        " when a pilot takes its links (valve_assign)");
        }
    }
}

}  // namespace

void valve_map_steps(Builder& b) {
    using namespace korv3::ai;
    visit_net_files([&b](std::int32_t n, NetFile& net) {
        const std::string section = net_section_name(n);
        b.files.push_back(section + ".qrd");
        const std::int32_t count = net.entry_count();
        for (std::int32_t i = 0; i < count; ++i) {
            const char* entry = nullptr;
            // The record may be the file's scratch record: used whole before the next.
            const NodeRecord* record = net.net_at(i, &entry);
            if (record == nullptr) continue;
            // An entry without a name shows as "?", so its valve links still reach the map.
            std::string w = code_span(section + " " + (entry != nullptr ? entry : "?"));
            if (record->aux_name) w += " (" + code_span(*record->aux_name) + ")";
            one_node(b, w, *record);
        }
        return true;
    });
}

}  // namespace korv3
