/*
 * Answers the ObjectiveHooks queries from public fields, so a test sets those fields, runs the
 * objectives against the object and then compares what was recorded. Queries leave the fields as
 * they are, except that asking for a valve by name creates it on first use. Announcements pass
 * through note() into log, while released reader trees are counted in the separate frees list.
 * Writing a valve does two jobs: it appends a line and stores the value that later reads return.
 * The private helpers share one rule: a missing key yields zero or false and adds no entry.
 */
#pragma once
// A scriptable world for the objectives: lookups answer from maps the test
// fills, and every announcement (cues, messages, valves, HUD refreshes,
// reports) is recorded as one line of text in call order.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "draxel/qreader/node.h"
#include "korv3/mechconfig/store.h"
#include "korv3/objectives/objective_hooks.h"

namespace korv3::testing {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

class RecordingObjectiveHooks : public ObjectiveHooks {
public:
    // ---- The world.
    std::map<std::string, qrdr::Node*> files;  // not owned; load_reader hands them out
    // For entities, navs, nodes and sounds an unknown name answers 0, so an entry stored as 0
    // looks the same as a missing one. The lookups for commands and keys answer -1 instead, which
    // leaves 0 usable as a real number there.
    std::map<std::string, std::uint32_t> entities, navs, nodes, valves, sounds, commands, keys;
    std::map<std::pair<std::uint32_t, std::string>, std::uint32_t> child_nodes;
    // An id that is missing here reads as false, so a test has to mark an entity alive or a node
    // active itself.
    std::map<std::uint32_t, bool> alive, active_nodes, enemies, targets_registered, heat;
    std::map<std::uint32_t, bool> ai_active;
    std::map<std::uint32_t, std::string> display_names;
    std::map<std::uint32_t, std::int32_t> valve_values;
    std::map<std::uint32_t, Vec3> positions, node_positions, nav_positions, facings;
    std::map<std::uint32_t, std::uint32_t> parents;
    std::map<std::int32_t, std::uint32_t> key_states, joystick_states, mouse_states;
    std::map<std::int32_t, std::string> messages;
    std::vector<std::uint32_t> live;
    std::int32_t kind = 1, mode = 0, wave = 0;
    // player_vehicle() and hud_vehicle() answer from separate fields that merely start equal:
    // changing player alone leaves the HUD's vehicle at 100.
    std::uint32_t player = 100, hud_of_player = 200, hud_vehicle_handle = 100;
    std::uint32_t mech = 300, target = 0, weapons = 400, aim = 0;
    // hud_weapon_fired() compares its argument with fired, so while fired stays at -1 every weapon
    // number from 0 up answers false.
    std::int32_t part = -1, weapon = -1, group = -1, fired = -1;
    std::int32_t command_key_code = -1, command_joystick = 0, command_mouse = 0;
    float speed = 0, time = 0, pitch = 0, heading = 0;
    Store salvage{0};

    // ---- What happened.
    std::vector<std::string> log;
    std::vector<std::string> frees;

    qrdr::Node* load_reader(const char* file) override {
        auto it = files.find(file ? file : "");
        return it == files.end() ? nullptr : it->second;
    }
    // Nothing is freed here: the trees in files stay with the test, and the same root can be
    // loaded again afterwards. The call is kept out of log, so it does not shift the expected
    // sequence of announcements.
    void free_reader(qrdr::Node* root) override { frees.push_back(root ? "root" : "null"); }
    const char* translate(const char* key) override { return key; }
    // The text belongs to the entry in messages, so the pointer holds until the test changes or
    // erases that entry. An unknown number gives an empty string, whereas entity_display_name()
    // gives null for an unknown entity.
    const char* message(std::int32_t number) override {
        auto it = messages.find(number);
        return it == messages.end() ? "" : it->second.c_str();
    }
    // Builds a marker without consulting messages: number 12 with "Alpha" gives "msg12(Alpha)",
    // and a null text gives "msg12()".
    std::string message_with(std::int32_t number, const char* text) override {
        return "msg" + std::to_string(number) + "(" + (text ? text : "") + ")";
    }
    std::uint32_t sound_by_name(const char* name) override { return find(sounds, name); }
    // The name "player" is matched before the map, so an entry of that name in entities is never
    // reached.
    std::uint32_t entity_by_name(const char* name) override {
        if (name && std::string(name) == "player") return player;
        return find(entities, name);
    }
    bool entity_alive(std::uint32_t e) override { return get(alive, e); }
    const char* entity_display_name(std::uint32_t e) override {
        auto it = display_names.find(e);
        return it == display_names.end() ? nullptr : it->second.c_str();
    }
    std::uint32_t nav_by_name(const char* name) override { return find(navs, name); }
    // The flag prints as a digit: switching nav 5 on records "show_nav 5 1".
    void show_nav(std::uint32_t nav, bool on) override {
        note("show_nav " + std::to_string(nav) + " " + std::to_string(on));
    }
    std::uint32_t node_by_name(const char* name) override { return find(nodes, name); }
    // Both the parent handle and the name must match, so the same child name can lead to different
    // nodes under different parents.
    std::uint32_t child_node_by_name(std::uint32_t node, const char* name) override {
        auto it = child_nodes.find({node, name ? name : ""});
        return it == child_nodes.end() ? 0 : it->second;
    }
    // A new name gets 900 plus the number of valves known before it: the first is 900, the second
    // 901. A known name keeps its handle, including one the test filled in, and null answers 0
    // without creating anything.
    std::uint32_t valve_by_name(const char* name) override {
        if (!name) return 0;
        auto [it, made] = valves.try_emplace(name, 900 + static_cast<std::uint32_t>(valves.size()));
        return it->second;
    }
    // Stores the value before logging it, so valve_value() sees the write. A test that presets
    // valve_values directly leaves no line in log.
    void set_valve(std::uint32_t valve, std::int32_t value) override {
        valve_values[valve] = value;
        note("valve " + std::to_string(valve) + "=" + std::to_string(value));
    }
    std::int32_t game_kind() override { return kind; }
    void clear_objective_sets() override { note("clear_objective_sets"); }
    void report(std::uint32_t level, std::int32_t line, const char* format, const char* text,
                std::int32_t) override {
        char buf[512];
        std::snprintf(buf, sizeof buf, format ? format : "", text ? text : "");
        char head[64];
        std::snprintf(head, sizeof head, "report %#x %d ", level, line);
        note(head + std::string(buf));
    }
    std::uint32_t player_vehicle() override { return player; }
    // The priority is rounded to one decimal, so sound 7 at 1.26 records "cue 7 1.3", and smaller
    // differences do not show in log.
    void request_cue(std::uint32_t sound, float priority) override {
        char buf[64];
        std::snprintf(buf, sizeof buf, "cue %u %.1f", sound, priority);
        note(buf);
    }
    // The leading float is dropped. A null text is written as "<null>", so it can be told from an
    // empty one, while show_line() records both alike.
    void show_message(float, std::int32_t number, const char* text) override {
        note("message " + std::to_string(number) + " " + (text ? text : "<null>"));
    }
    void show_line(float, const char* text) override { note(std::string("line ") + (text ? text : "")); }
    // Hands out the member itself, so changes made through the pointer are visible to the test in
    // salvage.
    Store* salvage_store() override { return &salvage; }
    bool node_active(std::uint32_t node) override { return get(active_nodes, node); }
    std::uint32_t hud_vehicle() override { return hud_vehicle_handle; }
    std::uint32_t vehicle_hud(std::uint32_t v) override { return v == player ? hud_of_player : 0; }
    void refresh_objectives(std::uint32_t hud) override { note("refresh " + std::to_string(hud)); }
    std::int32_t valve_value(std::uint32_t valve) override {
        auto it = valve_values.find(valve);
        return it == valve_values.end() ? 0 : it->second;
    }
    void entity_position(std::uint32_t e, float* out) override { put(positions, e, out); }
    void node_position(std::uint32_t n, float* out) override { put(node_positions, n, out); }
    void nav_position(std::uint32_t n, float* out) override { put(nav_positions, n, out); }
    std::int32_t action_mode() override { return mode; }
    std::int32_t action_wave() override { return wave; }
    // Number 12 with value 3 gives "msg12(3)"; without with_value the value is ignored and the
    // result is "msg12".
    std::string message_number(std::int32_t number, bool with_value, std::int32_t value) override {
        return "msg" + std::to_string(number) + (with_value ? "(" + std::to_string(value) + ")" : "");
    }
    std::vector<std::uint32_t> live_entities() override { return live; }
    bool entity_active(std::uint32_t e) override { return get(ai_active, e); }
    bool is_player_enemy(std::uint32_t e) override { return get(enemies, e); }
    bool is_mission_target(std::uint32_t e) override { return get(targets_registered, e); }
    std::int32_t command_by_name(const char* name) override {
        auto it = commands.find(name ? name : "");
        return it == commands.end() ? -1 : static_cast<std::int32_t>(it->second);
    }
    std::int32_t command_key(std::int32_t) override { return command_key_code; }
    std::int32_t command_joystick_button(std::int32_t) override { return command_joystick; }
    std::int32_t command_mouse_button(std::int32_t) override { return command_mouse; }
    std::int32_t key_by_name(const char* name) override {
        auto it = keys.find(name ? name : "");
        return it == keys.end() ? -1 : static_cast<std::int32_t>(it->second);
    }
    float hud_speed(std::uint32_t) override { return speed; }
    std::uint32_t hud_aim_node(std::uint32_t) override { return aim; }
    std::uint32_t node_parent(std::uint32_t n) override { return find_u(parents, n); }
    std::uint32_t vehicle_mech(std::uint32_t) override { return mech; }
    std::uint32_t mech_target(std::uint32_t) override { return target; }
    std::int32_t targeted_part(std::uint32_t) override { return part; }
    void entity_facing(std::uint32_t e, float* out) override { put(facings, e, out); }
    bool heat_warning(std::uint32_t v) override { return get(heat, v); }
    std::uint32_t vehicle_weapons(std::uint32_t) override { return weapons; }
    std::int32_t selected_weapon(std::uint32_t) override { return weapon; }
    std::int32_t selected_group(std::uint32_t) override { return group; }
    bool hud_weapon_fired(std::uint32_t, std::int32_t w) override { return w == fired; }
    float game_time() override { return time; }
    void view_angles(float* out) override {
        out[0] = pitch;
        out[1] = heading;
        out[2] = 0;
    }
    std::uint32_t key_state(std::int32_t key) override { return find_u(key_states, key); }
    std::uint32_t joystick_button_state(std::int32_t b) override { return find_u(joystick_states, b); }
    std::uint32_t mouse_button_state(std::int32_t b) override { return find_u(mouse_states, b); }

    void note(std::string line) { log.push_back(std::move(line)); }

private:
    static std::uint32_t find(const std::map<std::string, std::uint32_t>& m, const char* name) {
        if (!name) return 0;
        auto it = m.find(name);
        return it == m.end() ? 0 : it->second;
    }
    // K is deduced from the map and from the key alike, so the two must have exactly the same
    // type: signed for input codes, unsigned for handles.
    template <class K>
    static std::uint32_t find_u(const std::map<K, std::uint32_t>& m, K k) {
        auto it = m.find(k);
        return it == m.end() ? 0 : it->second;
    }
    static bool get(const std::map<std::uint32_t, bool>& m, std::uint32_t k) {
        auto it = m.find(k);
        return it != m.end() && it->second;
    }
    // Fills all three floats in either case: a key without an entry gives the origin, so the
    // caller never reads leftover values.
    static void put(const std::map<std::uint32_t, Vec3>& m, std::uint32_t k, float* out) {
        Vec3 v;
        if (auto it = m.find(k); it != m.end()) v = it->second;
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
    }
};

}  // namespace korv3::testing
