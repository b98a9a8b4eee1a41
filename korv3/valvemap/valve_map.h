#pragma once
// The valve map: a Markdown document, one per mission, that lists every valve
// of the mission with its start value, what sets it, what reads it and what
// its change does. The model is filled by the sources in a fixed order (the
// valve file, the vehicle records' triggers, the targets' health triggers, the
// AI nets, the objectives, the effect animations, the field bases, and last
// the live valve registry), then rendered as one text and written to
// DIR/NAME.md by the run's valve-map step. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

namespace valve_map {

// What the map knows of one valve.
struct ValveEntry {
    bool in_registry = false;      // the valve was in the registry when the map was collected
    bool has_value = false;        // a valve file record gave it a value
    std::int32_t start = 0;        // that value
    std::int32_t first_frame = 0;  // the registry's value at the collection
    std::vector<std::string> set_by;
    std::vector<std::string> read_by;
    std::vector<std::string> does;

    // The start shown: the file's value, else 0.
    std::int32_t shown_start() const { return has_value ? start : 0; }
};

// The model of one valve map. `valves` is ordered byte-wise (unsigned bytes,
// then the shorter name first), which is std::string's own order.
struct Builder {
    std::string mission;
    std::int32_t mission_number = 0;
    std::map<std::string, ValveEntry> valves;
    std::vector<std::string> files{"valves.qrd", "aiv.qrd", "targets.qrd"};
    std::int32_t vlist_entries = 0;
    std::int32_t valve_records = 0;
    std::int32_t objective_links = 0;
    std::int32_t net_links = 0;
    std::int32_t animation_links = 0;
    std::int32_t target_triggers = 0;

    // The entry of the name, made empty when missing. Names are used unchanged.
    ValveEntry& entry(const std::string& name) { return valves[name]; }
};

// The text in backticks; nothing inside is escaped.
std::string code_span(std::string_view text);
// "[name](#anchor)": a link to the valve's section.
std::string valve_link(std::string_view name);
// "to " and the signed decimal.
std::string to_value(std::int32_t n);
// The distance whose square is given ("%g"; below 0 or not a number as 0).
std::string distance_text(float squared);
// "- line\n" for each line.
std::string bullet_list(const std::vector<std::string>& lines);
// "%g" of a float widened to double.
std::string g_text(double value);
// Adds "place: text" to the readers of the named valve and counts a net link;
// nothing for a null name.
void add_net_reader(Builder& builder, const std::string& place, const char* name, const std::string& text);
// A name as it is written in the index rows and the headings: the characters
// that end a table cell, a link text or a heading early, or open a code span
// or a tag (\ ` [ ] < > |), get a backslash, and control bytes are written as
// \xNN, so that no name breaks its row, its heading or the lines after it.
std::string markdown_name(std::string_view name);

}  // namespace valve_map

// The whole document.
std::string write_valve_map(const valve_map::Builder& builder);

// The sources with their own files, in the collector's order of calling.
void valve_map_valves(valve_map::Builder& builder);
void valve_map_conditions(valve_map::Builder& builder);
void valve_map_targets(valve_map::Builder& builder);
void valve_map_steps(valve_map::Builder& builder);
void valve_map_objectives(valve_map::Builder& builder);

// An animation owner record as the valve map sees it: the record's identity
// (what an animation holds as its owner data) and the second number, the
// owner's object handle (0 for none).
struct AnimOwner {
    const void* record = nullptr;
    std::uint32_t handle = 0;
};
// The source of the animation owner list; none (the default) walks the
// game's own owner links.
using AnimOwnerListSource = std::vector<AnimOwner> (*)();
void set_anim_owner_list_source(AnimOwnerListSource source);
std::vector<AnimOwner> anim_owner_list();

// Resolves an object handle to the name of the object it names; null for a
// handle it does not know or an object without a name.
using ObjectResolver = std::function<const char*(std::uint32_t handle)>;

// Fills the model of one mission's map from its files and the live game.
valve_map::Builder collect_valve_map(const std::string& mission, std::int32_t mission_number,
                                     const ObjectResolver& resolve);

// What the valve-map step did: the path, whether the file is in place, and
// the report line it printed (with its line break).
struct ValveMapReport {
    std::string path;
    bool written = false;
    std::string line;
};

// The valve-map step of a run: collects, renders and writes DIR + "/" + NAME
// + ".md" (the folder made first), and prints the report line on standard
// output.
ValveMapReport valve_map_step(const std::string& mission, const std::string& folder,
                              std::int32_t mission_number, const ObjectResolver& resolve);

}  // namespace korv3
