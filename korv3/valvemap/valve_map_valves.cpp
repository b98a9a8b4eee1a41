// The valve file's records: start values, computed valves and the reactions
// each valve's change runs, with a line on the valve that an update or a
// delayed update acts on.

#include <optional>
#include <string>

#include "korv3/ai/valve_file.h"
#include "korv3/valvemap/valve_map.h"

namespace korv3 {

namespace {

using valve_map::Builder;
using valve_map::code_span;
using valve_map::g_text;
using valve_map::to_value;
using valve_map::valve_link;
using valve_map::ValveEntry;

// The number's bits are shown as unsigned, so -1 reads 4294967295 and not a negative number.
std::string unsigned_text(std::int32_t n) {
    return std::to_string(static_cast<std::uint32_t>(n));
}

// Writes both sides of a computed valve: its own set_by line lists the members, and each member
// gets a read_by line that points back. The four kinds are tested separately, so a record with two
// of them on gets two lines and its members two each. With none on, nothing is added.
void computed(Builder& b, ValveEntry& e, const std::string& name, const std::string& place,
              const korv3::ai::ValveDef& d) {
    const struct {
        bool on;
        const char* word;
    } kinds[] = {{d.any_nonzero, "any member nonzero"},
                 {d.any_zero, "any member zero"},
                 {d.all_nonzero, "all members nonzero"},
                 {d.all_zero, "all members zero"}};
    for (const auto& kind : kinds) {
        if (!kind.on) continue;
        std::string members;
        for (const std::optional<std::string>& m : d.namelist) {
            // Empty places in the name list are skipped. The comma depends on whether text has
            // already been written, not on the position, so a skipped place leaves no stray comma.
            if (!m) continue;
            if (!members.empty()) members += ", ";
            members += valve_link(*m);
            b.entry(*m).read_by.push_back("valves.qrd: " + valve_link(name) + "'s condition (" + kind.word +
                                          ")");
        }
        e.set_by.push_back(place + ": its value is computed, " + kind.word + " of " + members +
                           " (a set is ignored; a member's change fires its reactions)");
    }
}

// Turns each reaction that the record gives into one line, opened by the value that triggers it.
// The checks are independent and their order is the order of the lines. Links to other valves are
// not handled here, as they need lines on the other valve too.
void reactions(std::vector<std::string>& does, const korv3::ai::ValveDef& d) {
    if (d.sound_name) {
        does.push_back(to_value(d.sound_trigger) + ": plays sound " + code_span(*d.sound_name) +
                       (d.sound_once ? " (once)" : ""));
    }
    if (d.animation_name) {
        does.push_back(to_value(d.animation_trigger) + ": runs animation " + code_span(*d.animation_name) +
                       (d.animation_once ? " (once)" : ""));
    }
    // The table holds references into d, so the four switches share one loop without being copied.
    const struct {
        const char* key;
        const korv3::ai::ValveDef::VehicleSwitch& s;
    } scans[] = {{"scan_aim", d.scan_aim},
                 {"scan_hit", d.scan_hit},
                 {"scan_time", d.scan_time},
                 {"canleave", d.can_leave}};
    for (const auto& scan : scans) {
        if (!scan.s.vehicle) continue;
        does.push_back(to_value(scan.s.trigger) + ": " + scan.key + " " + (scan.s.on ? "on" : "off") +
                       " for " + code_span(*scan.s.vehicle));
    }
    if (d.shutdown.vehicle) {
        does.push_back(to_value(d.shutdown.trigger) + ": " +
                       (d.shutdown.on ? "powers down " : "wakes (powers up) ") +
                       code_span(*d.shutdown.vehicle));
    }
    if (d.destroy_name)
        does.push_back(to_value(d.destroy_trigger) + ": destroys " + code_span(*d.destroy_name));
    if (d.team_name) {
        does.push_back(to_value(d.team_trigger) + ": puts " + code_span(*d.team_name) + " on team " +
                       unsigned_text(d.teams));
    }
    if (d.attack_name) {
        does.push_back(to_value(d.attack_trigger) + ": attack strategy " + unsigned_text(d.strategy) +
                       " for " + code_span(*d.attack_name));
    }
    if (d.teleport_name) {
        does.push_back(to_value(d.teleport_trigger) + ": teleports " + code_span(*d.teleport_name) + " to (" +
                       g_text(d.point[0]) + " " + g_text(d.point[1]) + " " + g_text(d.point[2]) + "), yaw " +
                       g_text(d.yaw));
    }
    if (d.reset_given)
        does.push_back(to_value(d.reset_trigger) + ": missionreset (never made: the game only reports it)");
    if (d.abort_given) does.push_back(to_value(d.abort_trigger) + ": the mission is lost (missionabort)");
    if (d.complete_given) {
        does.push_back(to_value(d.complete_trigger) + ": missioncomplete (does nothing in the game)");
    }
}

void one_record(Builder& b, const std::string& name, std::int32_t position, const korv3::ai::ValveDef& d) {
    ++b.valve_records;
    // This reference is used again after computed and the update and delay steps have asked b for
    // other entries, so entry must hand out references that stay good while entries are added.
    ValveEntry& e = b.entry(name);
    const std::string place = "valves.qrd record " + std::to_string(position) + " (" + code_span(name) + ")";
    // Without a given value, has_value and start are left as they are, so the map can tell a start
    // value of 0 from none at all.
    if (d.value_given) {
        e.has_value = true;
        e.start = d.value;
    }
    computed(b, e, name, place, d);
    reactions(e.does, d);
    // An update is written on both valves: here as something this valve does, and on the target as
    // something that acts on it. The target's line says its value stays, since it stands among
    // lines that do set it.
    if (d.update_name) {
        e.does.push_back("any change: fires " + valve_link(*d.update_name) +
                         "'s reactions (update), whatever its value");
        b.entry(*d.update_name)
            .set_by.push_back(place + ": fired by " + valve_link(name) +
                              "'s update on any change (its reactions run; its value is not changed)");
    }
    // A delayed update does carry the value over. If "a" names "b" with a delay of 2, a's line
    // says it sets b to a's value 2 s later, and b's line says the same from its side. The delay
    // is turned into text once so both lines agree.
    if (d.delay_name) {
        const std::string delay = g_text(d.delay);
        e.does.push_back("any change: sets " + valve_link(*d.delay_name) + " to " + name + "'s value " +
                         delay + " s later (delayupdate)");
        b.entry(*d.delay_name)
            .set_by.push_back(place + ": " + delay + " s after " + valve_link(name) + " changes, to " + name +
                              "'s value (delayupdate)");
    }
}

}  // namespace

// Goes through the file between acquire and release, handing each def to one_record.
void valve_map_valves(Builder& b) {
    korv3::ai::ValveFile& file = korv3::ai::valve_file();
    (void)file.acquire();
    const std::int32_t count = file.entry_count();
    for (std::int32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        const korv3::ai::ValveDef* d = file.def_at(i, &name);
        if (d == nullptr || name == nullptr) continue;
        // The def is the file's one buffer: used whole before the next position.
        one_record(b, name, i + 1, *d);
    }
    file.release();
}

}  // namespace korv3
