#include "korv3/mission_wiring/program_objective_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qin/command_map.h"
#include "draxel/qin/default_commands.h"
#include "draxel/qin/input_state.h"
#include "draxel/qin/keyboard.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"
#include "draxel/qutil/fill_by_hand.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/entity_facts.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/valve.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/ai_records/entity_record.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/mission/mission_objectives.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/hud/hud.h"
#include "korv3/hud/hud_lists.h"
#include "korv3/hud/hud_panels.h"
#include "korv3/hud/message_panel.h"
#include "korv3/hud_wiring/hud_wiring.h"
#include "korv3/mech/mech_heat.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mission/mission.h"
#include "korv3/objectives/objective_hooks.h"
#include "korv3/objectives/objectives.h"
#include "korv3/options/detail_options.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/vehicle_unit/vehicle_services.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "korv3/vehicle_unit/waynet_queries.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {

namespace {

constexpr std::size_t kMessageWithMax = 63;
constexpr std::size_t kMessageNumberMax = 255;
constexpr std::size_t kReportMax = 512;
// The old global of the HUD's owner record; the vehicle the HUD shows is its word at 0x64.
constexpr std::uint32_t kHudOwnerPointer = 0x5F4C8C;
constexpr std::uint32_t kHudVehicleOffset = 0x64;

std::string cut(std::string text, std::size_t most) {
    if (text.size() > most) text.resize(most);
    return text;
}

class WiredObjectiveHooks final : public ObjectiveHooks {
public:
    GameEngine* engine = nullptr;

    qcls::Node* node_of(std::uint32_t handle) const {
        return engine != nullptr ? engine->object_for_handle<qcls::Node>(handle) : nullptr;
    }
    static ActionGame* action_game() {
        PilotFile* pilot = current_pilot();
        Game* g = pilot != nullptr ? pilot->current : nullptr;
        return g != nullptr && g->kind() == 2 ? dynamic_cast<ActionGame*>(g) : nullptr;
    }
    std::uint32_t handle_of(qcls::Node* node) const {
        return engine != nullptr && node != nullptr ? engine->handle_for(node) : 0;
    }

    // The mech of the handle; null for anything that is no mech.
    VehicleRecord* mech_of(std::uint32_t handle) const {
        VehicleRecord* v = engine != nullptr ? engine->object_for_handle<VehicleRecord>(handle) : nullptr;
        return v != nullptr && v->type == EntityType::mech ? v : nullptr;
    }
    WeaponGroups* weapons_of(std::uint32_t handle) const {
        return engine != nullptr ? engine->object_for_handle<WeaponGroups>(handle) : nullptr;
    }

    // ---- The training's aim, heat and weapon objectives: what the player's
    // mech aims at, its heat warning and its weapon set's selection.
    std::int32_t targeted_part(std::uint32_t vehicle) override {
        const VehicleRecord* mech = mech_of(vehicle);
        return mech != nullptr ? mech->chosen_part : -1;
    }
    bool heat_warning(std::uint32_t vehicle) override {
        const VehicleRecord* mech = mech_of(vehicle);
        return mech != nullptr && heat_warning_stage(mech->heat_state) != 0;
    }
    std::uint32_t vehicle_weapons(std::uint32_t vehicle) override {
        VehicleRecord* v = engine != nullptr ? engine->object_for_handle<VehicleRecord>(vehicle) : nullptr;
        return v != nullptr && v->weapon_groups != nullptr ? engine->handle_for(v->weapon_groups) : 0;
    }
    // The selected weapon's kind; -1 for no set or no selected weapon.
    std::int32_t selected_weapon(std::uint32_t weapons) override {
        const WeaponGroups* set = weapons_of(weapons);
        const Weapon* weapon = set != nullptr ? set->current_weapon() : nullptr;
        return weapon != nullptr ? weapon->weapon_index : -1;
    }
    std::int32_t selected_group(std::uint32_t weapons) override {
        const WeaponGroups* set = weapons_of(weapons);
        return set != nullptr ? set->selected : -1;
    }

    // ---- The player's HUD: its speed reading, what its reticle aims at and
    // the weapons its list shows.
    Hud* hud_of(std::uint32_t handle) const {
        return engine != nullptr ? engine->object_for_handle<Hud>(handle) : nullptr;
    }
    float hud_speed(std::uint32_t hud) override {
        const Hud* h = hud_of(hud);
        return h != nullptr ? h->gauges.speed : 0.0f;
    }
    std::uint32_t hud_aim_node(std::uint32_t hud) override {
        const Hud* h = hud_of(hud);
        return h != nullptr ? handle_of(static_cast<qcls::Node*>(h->reticle.crosshair_entity)) : 0;
    }
    // The first shown line of the weapon list that holds a weapon of that kind.
    bool hud_weapon_fired(std::uint32_t hud, std::int32_t weapon) override {
        const Hud* h = hud_of(hud);
        if (h == nullptr) return false;
        for (const auto& line : h->weapons.lines) {
            if (line == nullptr || (line->flags & qtwod::kHidden) != 0 || line->weapon == nullptr) continue;
            if (line->weapon->weapon_index == weapon) return true;
        }
        return false;
    }
    // ---- The target objective: the mech's current target reference and the
    // entity that reference names (as the brain hooks read a reference).
    std::uint32_t vehicle_mech(std::uint32_t vehicle) override {
        const VehicleRecord* mech = mech_of(vehicle);
        return mech != nullptr && mech->block.target != nullptr ? engine->handle_for(mech->block.target) : 0;
    }
    std::uint32_t mech_target(std::uint32_t mech) override {
        const ai::Contact* reference =
            engine != nullptr ? engine->object_for_handle<ai::Contact>(mech) : nullptr;
        return reference != nullptr ? ai::brain_hooks()->valid_target_handle(reference) : 0;
    }
    // ---- Nav points: the named waypoints of the current waynet, which the
    // area objectives watch and whose place they reach.
    WaynetPoint* nav_of(std::uint32_t handle) const {
        return engine != nullptr ? engine->object_for_handle<WaynetPoint>(handle) : nullptr;
    }
    std::uint32_t nav_by_name(const char* name) override {
        WaynetPoint* point = name != nullptr && engine != nullptr ? find_waypoint(name) : nullptr;
        return point != nullptr ? engine->handle_for(point) : 0;
    }
    void show_nav(std::uint32_t nav, bool on) override {
        if (WaynetPoint* point = nav_of(nav)) mark_on_waynet(point, on);
    }
    void nav_position(std::uint32_t nav, float* out) override {
        if (out == nullptr) return;
        out[0] = out[1] = out[2] = 0.0f;
        const auto position = vehicle_unit_calls().nav_position;
        const auto current = waynet_access().current;
        WaynetPoint* point = nav_of(nav);
        Waynet* net = current != nullptr ? current() : nullptr;
        if (point != nullptr && position != nullptr && net != nullptr) (void)position(net, point, out);
    }

    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        return engine != nullptr ? engine->unported(name, args) : 0;
    }
    qrdr::Node* load_reader(const char* file) override { return file != nullptr ? qrdr::load_entry(file) : nullptr; }
    void free_reader(qrdr::Node* root) override {
        if (root != nullptr) qrdr::free_node(root);
    }
    const char* translate(const char* key) override { return key != nullptr ? qloc::translate(key) : nullptr; }
    const char* message(std::int32_t number) override {
        const char* text = engine != nullptr ? engine->text_of_id(number) : nullptr;
        return text != nullptr ? text : "";
    }
    std::string message_with(std::int32_t number, const char* text) override {
        std::string out;
        qloc::format_text(out, number, text);
        return cut(std::move(out), kMessageWithMax);
    }
    std::uint32_t sound_by_name(const char* name) override {
        return name != nullptr && engine != nullptr ? engine->find_sound(name) : 0;
    }
    std::uint32_t entity_by_name(const char* name) override { return find_entity(name); }
    std::uint32_t node_by_name(const char* name) override {
        if (name == nullptr) return 0;
        return handle_of(qcls::list_find(qcls::kListAll, name));
    }
    std::uint32_t child_node_by_name(std::uint32_t node, const char* name) override {
        qcls::Node* n = node_of(node);
        if (n == nullptr || name == nullptr) return 0;
        return handle_of(qcls::node_find(n, name));
    }
    bool node_active(std::uint32_t node) override {
        const qcls::Node* n = node_of(node);
        return n != nullptr && (n->flags & qcls::kActive) != 0;
    }
    std::uint32_t node_parent(std::uint32_t node) override {
        const qcls::Node* n = node_of(node);
        return n != nullptr && n->parent_count >= 1 ? handle_of(n->parents[0]) : 0;
    }
    void node_position(std::uint32_t node, float* out) override {
        if (out == nullptr) return;
        out[0] = out[1] = out[2] = 0.0f;
        if (qcls::Node* n = node_of(node)) qcls::node_world_position(n, out);
    }
    std::int32_t game_kind() override { return engine != nullptr ? engine->current_game_kind() : -1; }
    // Only in a training game: its objective sets go.
    void clear_objective_sets() override {
        if (training_game_current()) korv3::clear_objective_sets(training_objective_sets());
    }
    void report(std::uint32_t level, std::int32_t line, const char* format, const char* text,
                std::int32_t value) override {
        std::fprintf(stderr, "%s\n", objective_report_line(level, line, format, text, value).c_str());
    }
    std::uint32_t player_vehicle() override {
        return engine != nullptr ? player_vehicle_handle(game_link()) : 0u;
    }
    void request_cue(std::uint32_t sound, float priority) override {
        queue_cue(static_cast<std::int32_t>(sound), priority);
    }
    Store* salvage_store() override { return &korv3::salvage_store(); }
    std::string message_number(std::int32_t number, bool with_value, std::int32_t value) override {
        std::string out;
        if (with_value) {
            qloc::format_text(out, number, std::to_string(value).c_str());
        } else {
            const char* text = engine != nullptr ? engine->text_of_id(number) : nullptr;
            out = text != nullptr ? text : "";
        }
        return cut(std::move(out), kMessageNumberMax);
    }
    std::int32_t command_key(std::int32_t command) override { return qin::command_key(command); }
    std::int32_t command_joystick_button(std::int32_t command) override { return qin::command_button(command); }
    std::int32_t command_mouse_button(std::int32_t command) override { return qin::command_mouse_button(command); }
    std::int32_t key_by_name(const char* name) override { return qin::key_code_by_name(name); }
    std::uint32_t key_state(std::int32_t key) override { return qin::key_state(key); }
    std::uint32_t joystick_button_state(std::int32_t button) override {
        return static_cast<std::uint32_t>(qin::joystick_button(button));
    }
    std::uint32_t mouse_button_state(std::int32_t button) override {
        return static_cast<std::uint32_t>(qin::mouse_button(button));
    }
    // ---- The mission's entities, valves and HUD (the AI's and the HUD's modules).
    ai::Valve* valve_of(std::uint32_t handle) const {
        return engine != nullptr ? engine->object_for_handle<ai::Valve>(handle) : nullptr;
    }
    static bool sensed(std::uint32_t entity) {
        const auto& list = ai::sensor_entities();
        return std::find(list.begin(), list.end(), entity) != list.end();
    }
    void* object_of(std::uint32_t handle) const {
        return engine != nullptr && handle != 0 ? engine->object_of_any_handle(handle) : nullptr;
    }
    // The record of the mission entity a handle names, whatever type the
    // handle was given for: a target record, a named entity or the player's vehicle.
    EntityRecord* mission_record(std::uint32_t handle) const {
        void* object = object_of(handle);
        if (object == nullptr) return nullptr;
        for (EntityRecord* r : target_list()) {
            if (r == object) return r;
        }
        std::int32_t count = 0;
        const NamedEntity* named = named_entities(&count);
        for (std::int32_t i = 0; i < count; ++i) {
            if (named[i].entity == object) return named[i].entity;
        }
        VehicleRecord* player = mech_player_refs().vehicle;
        return player != nullptr && player == object ? player : nullptr;
    }
    // What the destroy objectives compare with the state they wait for: a
    // mission entity's own alive flag (a target record's also counts it done),
    // a registered vehicle's, else whether the sensors still list the handle.
    bool entity_alive(std::uint32_t entity) override {
        if (const EntityRecord* r = mission_record(entity)) return entity_record_alive(r);
        if (void* object = object_of(entity); object != nullptr && is_live_entity(object))
            return vehicle_alive(static_cast<const BasicVehicle*>(object));
        return sensed(entity);
    }
    // The target records show their own text; others their entity's name.
    const char* entity_display_name(std::uint32_t entity) override {
        const EntityRecord* r = mission_record(entity);
        if (r == nullptr || r->type == EntityType::target) return nullptr;
        const char* name = korv3::entity_name(entity);
        return name != nullptr && *name != '\0' ? name : nullptr;
    }
    std::uint32_t valve_by_name(const char* name) override {
        ai::Valve* valve = name != nullptr ? ai::valve_get(name) : nullptr;
        return valve != nullptr && engine != nullptr ? engine->handle_for(valve) : 0;
    }
    void set_valve(std::uint32_t valve, std::int32_t value) override {
        if (ai::Valve* v = valve_of(valve)) v->set(value);
    }
    std::int32_t valve_value(std::uint32_t valve) override {
        const ai::Valve* v = valve_of(valve);
        return v != nullptr ? v->value() : 0;
    }
    // The HUD's message panel (nothing while there is none); each line also
    // goes to the log, so that an unattended run shows what the player read.
    void show_message(float seconds, std::int32_t number, const char* text) override {
        std::string line;
        qloc::format_text(line, number, text);
        log_message(line);
        hud_game_text(seconds, number, text);
    }
    void show_line(float seconds, const char* text) override {
        log_message(text != nullptr ? text : "");
        if (message_text_box() != nullptr) hud_message(seconds, "%s", text != nullptr ? text : "");
    }
    static void log_message(std::string line) {
        if (line.empty()) return;
        std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
        std::printf("kv3: message: %s\n", line.c_str());
        std::fflush(stdout);
    }
    std::uint32_t hud_vehicle() override {
        if (engine == nullptr) return 0;
        return engine->old_read32(engine->old_read32(kHudOwnerPointer) + kHudVehicleOffset);
    }
    std::uint32_t vehicle_hud(std::uint32_t vehicle) override {
        VehicleRecord* v = engine != nullptr ? engine->object_for_handle<VehicleRecord>(vehicle) : nullptr;
        Hud* hud = v != nullptr ? hud_of_entity(v) : nullptr;
        return hud != nullptr && engine != nullptr ? engine->handle_for(hud) : 0;
    }
    void refresh_objectives(std::uint32_t hud) override {
        if (Hud* h = engine != nullptr ? engine->object_for_handle<Hud>(hud) : nullptr) hud_refresh_objectives(h);
    }
    // The way the entity faces across the ground: its node's heading and
    // pitch turned into a direction, as the facing objective reads the view's.
    void entity_facing(std::uint32_t entity, float* out) override {
        if (out == nullptr) return;
        out[0] = out[1] = out[2] = 0.0f;
        qcls::Node* node = entity_scene_node(entity, 0);
        float angles[3] = {0.0f, 0.0f, 0.0f};
        if (node == nullptr || qcls::node_world_angles(node, angles) != 0) return;
        const float pitch = angles[0], heading = angles[1];
        out[0] = std::sin(heading) * -std::cos(pitch);
        out[2] = -std::cos(pitch) * std::cos(heading);
    }
    // The angles of the camera the view follows (pitch, heading, roll); zeros
    // without one.
    void view_angles(float* out) override {
        if (out == nullptr) return;
        out[0] = out[1] = out[2] = 0.0f;
        qcls::Node* camera =
            engine != nullptr ? engine->object_for_handle<qcls::Node>(static_cast<std::uint32_t>(camera_handle()))
                              : nullptr;
        if (const qcls::CameraData* data = camera != nullptr ? qcls::camera_data(camera) : nullptr)
            std::copy(data->world_angles, data->world_angles + 3, out);
    }
    void entity_position(std::uint32_t entity, float* out) override {
        if (out == nullptr) return;
        out[0] = out[1] = out[2] = 0.0f;
        if (qcls::Node* node = entity_scene_node(entity, 0)) qcls::node_world_position(node, out);
    }
    // The sensors' entities, in their order.
    std::vector<std::uint32_t> live_entities() override {
        const auto& list = ai::sensor_entities();
        return std::vector<std::uint32_t>(list.begin(), list.end());
    }
    bool entity_active(std::uint32_t entity) override { return ai::brain_hooks()->is_alive(entity); }
    // The entity's own team shares a bit with the teams the player's vehicle is hostile to.
    bool is_player_enemy(std::uint32_t entity) override {
        ai::BrainHooks* brains = ai::brain_hooks();
        const ai::AiTarget* own = brains->target_of(entity);
        const ai::AiTarget* player = brains->target_of(player_vehicle());
        return own != nullptr && player != nullptr && (own->side & player->hostiles) != 0;
    }
    bool is_mission_target(std::uint32_t entity) override {
        const EntityRecord* r = mission_record(entity);
        return r != nullptr && r->type == EntityType::target;
    }
    std::int32_t command_by_name(const char* name) override {
        return name != nullptr ? qin::command_index(name) : -1;
    }
    float game_time() override { return mech_player_refs().clock; }
    // In an Instant Action game its mode and wave; otherwise reported by the
    // old record's offsets as not carried out.
    std::int32_t action_mode() override {
        if (const ActionGame* a = action_game()) return a->mode;
        return static_cast<std::int32_t>(unported("ia+0x44", qgame::UnportedArgs{}));
    }
    std::int32_t action_wave() override {
        if (const ActionGame* a = action_game()) return a->wave;
        return static_cast<std::int32_t>(unported("ia+0x6c", qgame::UnportedArgs{}));
    }
};

WiredObjectiveHooks& wired() {
    static WiredObjectiveHooks hooks;
    return hooks;
}

}  // namespace

ObjectiveHooks& program_objective_hooks(GameEngine* engine) {
    wired().engine = engine;
    return wired();
}

std::string objective_report_line(std::uint32_t level, std::int32_t line, const char* format, const char* text,
                                  std::int32_t value) {
    // Differs from the old game: the format may carry names from the
    // objectives file, so it is filled here by hand instead of by the C
    // library: "%s" takes the text, "%d" the value, "%%" is one "%", and
    // nothing else is read as a conversion.
    const std::string message = qutil::fill_by_hand(format, {text}, value, kReportMax);
    char head[64];
    std::snprintf(head, sizeof head, "kv3: report %#x mech_objective.cpp:%d ", level, line);
    return std::string(head) + message;
}

}  // namespace korv3
