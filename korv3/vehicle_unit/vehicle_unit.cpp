/*
 * Keeps the set of registered vehicles and the link to the host engine, and wires the vehicle
 * code's hooks and callbacks to both. A handle or entity pointer from outside is first looked up
 * in the registry and only then treated as a vehicle. The registry holds a set for that test and a
 * list for walking, which registering and forgetting change together. install_vehicle_hooks stores
 * the link that handle lookups depend on, and install_vehicle_unit_calls fills the tables through
 * which missions, sensors and the frame pass reach vehicles. Both take a null link to clear what
 * they cover.
 */
#include "korv3/vehicle_unit/vehicle_unit.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/update.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "korv3/ai/ai_vehicle_controls.h"
#include "korv3/ai/aiv_file.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/nav_world.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/targets.h"
#include "korv3/ai/waynet.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/mission/program_pilot_hooks.h"
#include "korv3/engine/vehicles/vehicle_entries.h"
#include "korv3/engine/wiring/view_hooks.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/repair/repair.h"
#include "korv3/stealth/stealth.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/veh_basic/wired_controls.h"
#include "korv3/vehicle_unit/field_base_queries.h"
#include "korv3/vehicle_unit/vehicle_services.h"
#include "korv3/vehicle_unit/wired_unit.h"

namespace korv3 {
VehicleRegistry detail::g_vehicle_registry;
EngineLink detail::g_vehicle_host;

namespace {

VehicleRegistry& g_registry = detail::g_vehicle_registry;
EngineLink& g_host = detail::g_vehicle_host;

// The fallback behind g_vehicle_editor, which is never null: set_vehicle_editor_hooks puts this
// object back when given null.
VehicleEditorHooks g_default_vehicle_editor;
VehicleEditorHooks* g_vehicle_editor = &g_default_vehicle_editor;

// The unit's hook objects; WiredControls reads its report entry from its own
// record, refreshed at each installation.
WiredVehicles g_vehicles;
WiredStealth g_stealth;
WiredEditor g_editor;
WiredVehicleEditor g_vehicle_editor_wired;
// Empty until a link is installed, because it is built from the link's engine and report entry.
// The controls hooks point into it, so they must be cleared before it is reset.
std::optional<WiredControls> g_controls;
WiredFieldBases g_field_bases;
WiredFieldCut g_field_cut;
WiredWaynets g_waynets;
WiredBrainHooks g_brain_hooks;

constexpr const char* kUnknownEntity = "0x004237c0 entity";
// Must match the constant of the same name in vehicle_services.cpp.
constexpr std::uint8_t kFieldBaseKind = 1;


// Gives 0 while no host is linked; callers treat 0 as no handle.
std::uint32_t host_handle(void* object) {
    return g_host.handle_for != nullptr ? g_host.handle_for(g_host.engine, object) : 0;
}

// The registered vehicle (or field base) a handle names; null for any other handle.
BasicVehicle* vehicle_of_handle(std::uint32_t handle) {
    if (handle == 0 || g_host.object_for_handle == nullptr) return nullptr;
    void* object = g_host.object_for_handle(g_host.engine, handle);
    // A handle can name an object that is no vehicle, such as a mech, so the registry test must
    // come before the cast.
    return is_live_entity(object) ? static_cast<BasicVehicle*>(object) : nullptr;
}

// The registered vehicle behind an entity of the callbacks: null for null,
// and for an unknown one after its report.
BasicVehicle* known_vehicle(void* entity) {
    if (entity == nullptr) return nullptr;
    if (!is_live_entity(entity)) {
        (void)vehicle_host_report(kUnknownEntity, qgame::UnportedArgs{});
        return nullptr;
    }
    return static_cast<BasicVehicle*>(entity);
}

// Takes the vehicle out of both containers and frees nothing. The pointer serves only as a key, so
// this also works after the vehicle has been released, and a second call finds nothing to remove.
void forget(BasicVehicle* vehicle) {
    g_registry.live_entities.erase(vehicle);
    std::erase(g_registry.vehicle_list, vehicle);
}

}  // namespace

// A registered vehicle answers through the current hooks and a mech through its root node. False
// leaves `out` untouched.
bool entity_world_position(void* entity, float* out) {
    if (out == nullptr) return false;
    if (is_live_entity(entity)) {
        veh_basic_hooks()->world_position(static_cast<BasicVehicle*>(entity), out);
        return true;
    }
    auto* mech = static_cast<VehicleRecord*>(entity);
    if (!is_mech(mech) || !qcls::is_object3d(mech->root)) return false;
    float at[3];
    // A result other than 0 is a failure. Reading into a local keeps a failed read from spoiling
    // the caller's point.
    if (qcls::node_world_position(mech->root, at) != 0) return false;
    std::memcpy(out, at, sizeof at);
    return true;
}

// Without a host entry the report is dropped and answers 0, so it can be called before
// installation and after clearing.
std::int64_t vehicle_host_report(const char* label, qgame::UnportedArgs args) {
    return g_host.unported != nullptr ? g_host.unported(g_host.engine, label, args) : 0;
}

void vehicle_host_drop(void* object) {
    if (g_host.drop_handle != nullptr) g_host.drop_handle(g_host.engine, object);
}

// Frees a stealth vehicle, a field base or a plain vehicle, each by its own routine. Apart from
// the stealth vehicle, a pointer that is not registered is refused, so freeing the same vehicle
// twice gives false the second time.
bool free_vehicle(BasicVehicle* vehicle) {
    if (vehicle == nullptr) return false;
    // Tested before the registry, so the stealth vehicle is released even when it is not
    // registered.
    if (vehicle == current_stealth_vehicle()) {
        // The stealth vehicle's release unregisters it through the hooks and clears the record.
        free_stealth_vehicle(vehicle);
        current_stealth_vehicle() = nullptr;
    } else {
        if (!is_live_entity(vehicle)) return false;
        if (vehicle->kind == kFieldBaseKind) {
            field_base_free(static_cast<FieldBaseVehicle*>(vehicle));
        } else {
            veh_basic_free(vehicle);
        }
    }
    // Repeats the removal for a release that has already unregistered the vehicle, which does no
    // harm. From here on the vehicle is gone and only its address is used.
    forget(vehicle);
    vehicle_host_drop(vehicle);
    return true;
}

// Empties the registry without freeing a vehicle. The stealth vehicle is put back, since it
// outlasts the clearing and must still pass the registry test. Known waynets and the brains
// waiting for a net are left alone.
void reset_vehicles() {
    // The vehicle AI editor's window and the aiv caches join with the AI editor.
    g_registry.live_entities.clear();
    g_registry.vehicle_list.clear();
    if (BasicVehicle* stealth = current_stealth_vehicle()) {
        g_registry.live_entities.insert(stealth);
        g_registry.vehicle_list.push_back(stealth);
    }
}

// Covers listed vehicles with AI controls. The pointers are borrowed from those controls, so the
// list goes stale once a vehicle is freed.
std::vector<ai::Brain*> brains_in_play() {
    // The named mechs' brains join with the mechs' AI controls.
    std::vector<ai::Brain*> out;
    for (BasicVehicle* v : g_registry.vehicle_list) {
        auto* ai_controls = dynamic_cast<ai::AiVehicleControls*>(v->controls);
        if (ai_controls != nullptr && ai_controls->brain != nullptr) out.push_back(ai_controls->brain.get());
    }
    return out;
}

// Works in two calls around the replacement of a net. The first, with a null new net, takes the
// brains off the old net and remembers those that left it; the second starts the remembered ones
// on the new net. The old net must still exist during the first call.
void rebind_brains(ai::CompiledNet* old_net, ai::CompiledNet* new_net) {
    std::vector<ai::Brain*>& kept = g_registry.rebind_list;
    if (new_net == nullptr) {
        // Brains left over from an earlier first call are dropped, so the second call restarts
        // just the latest group.
        kept.clear();
        if (old_net == nullptr) return;
        // Every brain that runs the net, an AI mech's too: a mech's brain left
        // on the old net's freed nodes would step them on the next frame.
        for (ai::Brain* brain : ai::brains_alive()) {
            if (brain->leave_net(old_net)) kept.push_back(brain);
        }
        return;
    }
    // The list holds bare pointers, so a brain remembered by the first call must still be alive
    // here.
    for (ai::Brain* brain : kept) (void)brain->start_net(new_net);
    kept.clear();
}

void drop_point_to_ground(float* point) {
    if (point == nullptr) return;
    LocateResults results;
    // The search starts 10 above the point, so a point slightly under the ground still finds it: a
    // height of 3 is searched from 13. A failed search or an empty result leaves the point where
    // it was.
    if (veh_basic_hooks()->locate_point(point[0], point[1] + 10.0f, point[2], &results) != 0) return;
    if (results.count < 1) return;
    std::int32_t pick = 0, in_band = 0;
    float kind1_value = 0.0f;
    // Only the height changes. The point's own height is the reference for choosing among the
    // surfaces found.
    point[1] = pick_by_distance(results, point[1], 10.0f, pick, 1, in_band, kind1_value);
}

// Answers the first reason that applies, or null when a call is allowed. The mission-wide reasons
// come before the one about the mech, so a mission without field bases says so even for a null
// mech.
const char* field_base_refusal(const void* mech) {
    if (waynet_module().field_base_waynet == nullptr) return "no field bases in this mission";
    if (field_bases_up() <= 0) return "no field base is up";
    if (mech == nullptr) return "no mech";
    if (field_bases().busy) return "the field bases are busy";
    if (!field_bases_called()) return "the field bases are not called (M)";
    return nullptr;
}

// ---- Vehicle services.

bool vehicle_info(const void* vehicle, VehicleInfo& out) {
    if (!is_live_entity(vehicle)) return false;
    const auto* v = static_cast<const BasicVehicle*>(vehicle);
    // Filled locally and copied out at the end, so a refused vehicle leaves the caller's record
    // untouched.
    VehicleInfo info;
    info.node = v->node;
    info.has_parts = v->node != nullptr && v->node->child_count > 0;
    info.alive = v->alive;
    info.own_team = v->side;
    // Elements 9 to 11 of the matrix hold the position, after the nine of the rotation.
    std::memcpy(info.position, &v->matrix[9], sizeof info.position);
    if (VehicleControls* c = v->controls) {
        info.ai_controls = c->is_ai_driven();
        // True when the controls point back at this same vehicle; controls can exist and yet refer
        // to another one.
        info.driver = c->vehicle == v;
        info.health = c->health;
        info.top_health = c->health_start;
        info.dynamics_kind = c->mode;
        info.support_points = c->support_count;
        info.collision_points = c->collision_count;
    }
    if (v->kind == kFieldBaseKind) {
        const auto* base = static_cast<const FieldBaseVehicle*>(v);
        info.field_base = true;
        // A bay counts when its part node exists: of three parts with one null, two are counted.
        for (const qcls::Node* part : base->parts) info.bays += part != nullptr ? 1 : 0;
        // The repair record's rate joins with the field base's repair record.
        const FieldBases& record = field_bases();
        // A base that is in none of the three slots keeps the record's default index.
        for (std::int32_t i = 0; i < 3; ++i) {
            if (record.bases[i] == base) {
                info.index = i;
                break;
            }
        }
    }
    out = info;
    return true;
}

bool is_field_base(const void* entity) {
    return is_live_entity(entity) && static_cast<const BasicVehicle*>(entity)->kind == kFieldBaseKind;
}

// Reads or writes one of three masks, chosen by code: 192 own side, 196 friends, 200 hostiles. An
// unknown code gives false and changes nothing.
bool team_word(BasicVehicle* vehicle, std::int32_t code, std::uint32_t* out, const std::uint32_t* in) {
    if (vehicle == nullptr) return false;
    std::uint32_t* mask = nullptr;
    switch (code) {
        case 192:
            mask = &vehicle->side;
            break;
        case 196:
            mask = &vehicle->friends;
            break;
        case 200:
            mask = &vehicle->hostiles;
            break;
        default:
            return false;
    }
    // The write comes before the read, so with both pointers given `out` receives the new value:
    // code 196 with an input of 5 sets friends to 5 and answers 5. With neither, the call just
    // tells whether the code is known.
    if (in != nullptr) *mask = *in;
    if (out != nullptr) *out = *mask;
    return true;
}

BasicVehicle* vehicle_by_name(const char* name) {
    if (name == nullptr) return nullptr;
    for (BasicVehicle* v : g_registry.vehicle_list) {
        if (v->node == nullptr) continue;
        // The length is bounded because a name that fills its whole field may have no terminating
        // zero.
        const std::string_view own(v->node->name, strnlen(v->node->name, qcls::kNameSize));
        if (own == name) return v;
    }
    return nullptr;
}

// Returns a copy, so a caller can free the vehicles while walking it; free_vehicle takes them out
// of the list itself.
std::vector<BasicVehicle*> vehicles_but_stealth() {
    std::vector<BasicVehicle*> out;
    for (BasicVehicle* v : g_registry.vehicle_list) {
        if (v != current_stealth_vehicle()) out.push_back(v);
    }
    return out;
}

// The text is the node's own and lasts as long as the node. A null node gives an empty string, so
// the result can be printed without a test.
const char* name_text(const qcls::Node* record) {
    return record != nullptr ? record->name : "";
}

// ---- Waynets.

Waynet* current_waynet_get() {
    return waynet_access().current != nullptr ? waynet_access().current() : nullptr;
}

// Compares the address and reads nothing through it, so a pointer to an unloaded waynet can be
// asked about.
bool is_known_waynet(const void* object) {
    return object != nullptr && g_registry.known_waynets.contains(object);
}

// A waynet that loads is noted as known, which is what lets unload_waynet delete it later and
// waynet_command act on it.
Waynet* load_waynet(const char* name) {
    Waynet* w = waynet_load(name);
    if (w != nullptr) g_registry.known_waynets.insert(w);
    return w;
}

namespace {

// The engine's nav point questions on a waynet.
WaynetPoint* waynet_nav_by_label(Waynet* waynet, const char* label) {
    return waynet != nullptr ? waynet->find_by_label(label) : nullptr;
}

bool waynet_nav_position(Waynet* waynet, const void* nav, float out[3]) {
    if (waynet == nullptr || nav == nullptr) return false;
    for (qnet::Element* e : waynet->table) {
        auto* point = dynamic_cast<WaynetPoint*>(e);
        // The given point is compared by address and never read; the position comes from the
        // matching element of this waynet. A point of another waynet gives false.
        if (point != nullptr && static_cast<const void*>(point) == nav) return point->position(out);
    }
    return false;
}

std::int32_t waynet_nav_count(Waynet* waynet) {
    if (waynet == nullptr) return 0;
    std::int32_t n = 0;
    // Elements of other types share the table, so its size would count too many.
    for (qnet::Element* e : waynet->table) n += dynamic_cast<WaynetPoint*>(e) != nullptr ? 1 : 0;
    return n;
}

}  // namespace

bool unload_waynet(void* object) {
    if (!is_known_waynet(object)) return false;
    // Taken out of the set before the delete, so a second unload of the same pointer is refused.
    g_registry.known_waynets.erase(object);
    delete static_cast<Waynet*>(object);
    return true;
}

bool waynet_command(std::int32_t command, void* mech) {
    Waynet* w = current_waynet_get();
    if (w == nullptr) return false;
    // The field base waynet is accepted by its own test because it need not be among the known
    // ones.
    if (w != waynet_module().field_base_waynet && !is_known_waynet(w)) return false;
    // 55 steps forward and 54 back; other values pick the point nearest the mech.
    if (command == 55) {
        w->next_point();
    } else if (command == 54) {
        w->previous_point();
    } else {
        float at[3] = {0, 0, 0};
        if (waynet_hooks()->position_of(mech, at)) w->select_nearest(at);
    }
    // Also true when the mech's position could not be read and the selection stayed as it was.
    return true;
}

// ---- The vehicle callbacks.

bool vehicle_is_down(void* entity) {
    const BasicVehicle* v = known_vehicle(entity);
    return v != nullptr && v->alive == 0;
}

void* vehicle_of_entity(void* entity) {
    return known_vehicle(entity);
}

void* vehicle_controls_of(void* entity) {
    const BasicVehicle* v = known_vehicle(entity);
    return v != nullptr ? v->controls : nullptr;
}

// Meant for field bases: a plain vehicle gives 0 although it has a side of its own.
std::uint32_t vehicle_base_team(void* entity) {
    const BasicVehicle* v = known_vehicle(entity);
    return v != nullptr && v->kind == kFieldBaseKind ? v->side : 0u;
}

// Both routes pass a null weapon, so this damage has no source. The result tells whether the
// damage routine answered other than 0.
bool vehicle_hurt(void* entity, float amount) {
    BasicVehicle* v = known_vehicle(entity);
    if (v == nullptr) return false;
    if (v->kind == kFieldBaseKind)
        return field_base_damage(static_cast<FieldBaseVehicle*>(v), nullptr, 0, amount) != 0;
    return veh_basic_take_hit(v, nullptr, amount) != 0;
}

// Differs from the old game: entries 23 to 25 took the controls record
// unchecked; the mechs' push hands them the entity, so they go through the
// registry to its controls instead of reading an unknown pointer.
float* controls_first_vector(void* entity) {
    BasicVehicle* v = known_vehicle(entity);
    return v != nullptr && v->controls != nullptr ? v->controls->velocity : nullptr;
}

float* controls_second_vector(void* entity) {
    BasicVehicle* v = known_vehicle(entity);
    return v != nullptr && v->controls != nullptr ? v->controls->last_velocity : nullptr;
}

float controls_push_factor(void* entity) {
    const BasicVehicle* v = known_vehicle(entity);
    return v != nullptr && v->controls != nullptr ? v->controls->mass : 0.0f;
}

void vehicle_matrix_of(void* entity) {
    (void)known_vehicle(entity);
}

// ---- The vehicle editor's hooks.

VehicleEditorHooks* vehicle_editor_hooks() {
    return g_vehicle_editor;
}

void set_vehicle_editor_hooks(VehicleEditorHooks* hooks) {
    g_vehicle_editor = hooks != nullptr ? hooks : &g_default_vehicle_editor;
}

// With a link, stores it and installs this unit's hook objects; with null, takes them down. The
// vehicle callbacks, the release entries, place_node and net_replaced stay set after clearing.
// Both ways answer the same edit-net hooks.
ai::EditNetHooks* install_vehicle_hooks(const EngineLink* link) {
    if (link != nullptr) {
        // The link is copied, so the caller's record need not outlive the call. It comes first
        // because the hooks below reach the engine through it.
        g_host = *link;
        // Built anew at each installation, so it holds the current engine and report entry; the
        // hooks are pointed at it further down.
        g_controls.emplace(ControlsCalls{link->engine, link->unported});
        set_veh_basic_hooks(&g_vehicles);
        set_stealth_hooks(&g_stealth);
        set_editor_hooks(&g_editor);
        set_vehicle_editor_hooks(&g_vehicle_editor_wired);
        set_veh_controls_hooks(&*g_controls);
        set_field_base_hooks(&g_field_bases);
        set_field_cut_hooks(&g_field_cut);
        set_waynet_hooks(&g_waynets);
        VehicleCallbacks& calls = vehicle_callbacks();
        calls.feet_pass_object = &vehicle_is_down;
        calls.object_record = &vehicle_of_entity;
        calls.object_second_record = &vehicle_controls_of;
        calls.object_team = &vehicle_base_team;
        calls.destroyed_by_impact = &vehicle_hurt;
        calls.object_position = &controls_first_vector;
        calls.object_node_position = &controls_second_vector;
        calls.object_mass = &controls_push_factor;
        calls.object_rotate = &vehicle_matrix_of;
        // A released vehicle gives back its sensor records, contacts and attached object; these
        // touch only the vehicle's own records, so they stay after the clearing too.
        vehicle_entity_release().release_entity = [](BasicVehicle* v) {
            ai::target_slots_release(v);
            release_attached_object(v);
        };
        vehicle_entity_release().free_candidates = [](BasicVehicle* v) { ai::target_slots_release(v); };
        ai::EditNetHooks& notices = ai::edit_net_hooks();
        notices.place_node = &drop_point_to_ground;
        notices.arranged_node = &mcb_waynet_add_point;
        notices.net_replaced = &rebind_brains;
        // The weapon entries tell a registered vehicle from a mech by the registry.
        live_entity_test() = &is_live_entity;
    } else {
        live_entity_test() = nullptr;
        // From here handles resolve to nothing and reports answer 0, while the registry keeps its
        // vehicles.
        g_host = EngineLink{};
        set_veh_basic_hooks(nullptr);
        set_stealth_hooks(nullptr);
        set_editor_hooks(nullptr);
        set_vehicle_editor_hooks(nullptr);
        // Cleared before the reset below, which destroys the object these hooks point to.
        set_veh_controls_hooks(nullptr);
        g_controls.reset();
        set_field_base_hooks(nullptr);
        set_field_cut_hooks(nullptr);
        set_waynet_hooks(nullptr);
        ai::edit_net_hooks().arranged_node = nullptr;
    }
    return &ai::edit_net_hooks();
}

// The link is only tested for null here. The handle lookups in these entries use the link stored
// by install_vehicle_hooks, and until that has run they find no vehicle.
void install_vehicle_unit_calls(const EngineLink* link) {
    VehicleUnitCalls& calls = vehicle_unit_calls();
    // The scene's wall test passes over the polygons of mechs and vehicles:
    // without knowing whose a hit is, every sight line to a mech ended on the
    // mech itself and counted as walled off.
    ai::nav::SceneSeams& seams = ai::nav::scene_seams();
    if (link != nullptr) {
        ai::set_brain_hooks(&g_brain_hooks);
        seams.entity_model_node = [](qcls::Node* node) { return node_owner_handle(node); };
        seams.is_mech = [](std::uint32_t h) { return mech_entity(game_link_object(h)) != nullptr; };
        seams.is_live_entity = [](std::uint32_t h) { return vehicle_of_handle(h) != nullptr; };
        calls.place_stations = &place_stations;
        calls.station_call = &waynet_station_call;
        calls.load_waynet = &load_waynet;
        calls.unload_waynet = [](Waynet* waynet) { return unload_waynet(waynet); };
        calls.nav_by_label = &waynet_nav_by_label;
        calls.nav_position = &waynet_nav_position;
        calls.nav_count = &waynet_nav_count;
        calls.create_vehicle = [](VehicleControls* controls, const char* type, const char* name,
                                  bool field_base) {
            // The kind of vehicle is fixed here, at creation. The third name is passed as null on
            // both routes.
            return field_base ? field_base_create_for(controls, type, name, nullptr)
                              : vehicle_create_for(controls, type, name, nullptr);
        };
        view_calls().stealth_overlay = [](void* object, std::int32_t value, std::int32_t second) -> void* {
            return stealth_overlay_call(object, value, second);
        };
        calls.load_vehicle = &vehicle_load;
        calls.setup_dynamics = &vehicle_dynamics_setup;
        // The two zeros are placeholders, since the reset does not read its float values.
        calls.refresh_mounts = [](BasicVehicle* vehicle) { vehicle_dynamics_reset(vehicle, 0.0f, 0.0f); };
        // The result is dropped, so a vehicle without a node or with a refused attachment goes
        // unreported and takes no hits through its node.
        calls.start_vehicle = [](BasicVehicle* vehicle) { (void)vehicle_hit_callback(vehicle); };
        calls.sync_vehicle = &vehicle_sync;
        calls.field_bases_step = [](float frame_time) { field_bases_step(frame_time, 0, 0); };
        calls.field_base_call_done = [] { field_base_call_done(0, 0, 0); };
        calls.field_bases_init = &field_bases_reset;
        // The new controls pass to the caller, which then has to see to their release.
        calls.stealth_controls_new = []() -> VehicleControls* { return new StealthControls; };
        calls.stealth_vehicle_set = &create_stealth_vehicle;
        calls.stealth_vehicle = [] { return current_stealth_vehicle(); };
        calls.stealth_frame = [](BasicVehicle* vehicle, float step) {
            // The step is handed over by address and lives only for this call, so the frame code
            // must not keep the pointer. The report follows and so shows the state after the step.
            stealth_vehicle_frame(vehicle, &step);
            vehicle_report(vehicle);
        };
        // The entity module lists and finds the registered vehicles through these.
        VehicleEntityCalls& entities = vehicle_entity_calls();
        // A vehicle converts to its header base, and null stays null, so an unknown handle needs
        // no extra test.
        entities.header = [](std::uint32_t handle) -> EntityHeader* { return vehicle_of_handle(handle); };
        entities.alive = [](std::uint32_t handle) {
            const BasicVehicle* v = vehicle_of_handle(handle);
            return v != nullptr && v->alive != 0;
        };
        // A vehicle keeps one scene node, its body.
        entities.scene_node = [](std::uint32_t handle, int which) -> qcls::Node* {
            const BasicVehicle* v = vehicle_of_handle(handle);
            // Its body serves as its second node too: the sensors place a
            // vehicle by that one (without it every vehicle sensed from the
            // world's origin and never woke).
            return v != nullptr && (which == 0 || which == 1) ? v->node : nullptr;
        };
        entities.brain = [](std::uint32_t handle) -> ai::Brain* {
            const BasicVehicle* v = vehicle_of_handle(handle);
            auto* controls = v != nullptr ? dynamic_cast<ai::AiVehicleControls*>(v->controls) : nullptr;
            return controls != nullptr ? controls->brain.get() : nullptr;
        };
        entities.controls = [](std::uint32_t handle) -> std::uint32_t {
            const BasicVehicle* v = vehicle_of_handle(handle);
            // This is the handle of the controls, not of the vehicle; 0 when the vehicle is
            // unknown or has none.
            return v != nullptr && v->controls != nullptr ? host_handle(v->controls) : 0u;
        };
        entities.engine_sound = [](std::uint32_t handle, const float* point) {
            static const float still[3] = {0, 0, 0};
            if (BasicVehicle* v = vehicle_of_handle(handle); v != nullptr && point != nullptr)
                (void)engine_sound_play(&v->engine_sound, point, still, 1);
        };
        entities.contacts_cleared = [](std::uint32_t handle) {
            // Clearing a vehicle's contacts also silences its engine.
            if (BasicVehicle* v = vehicle_of_handle(handle)) engine_sound_release(&v->engine_sound);
        };
        // The all-entities pass steps the stealth vehicle and the registered
        // vehicles by their frame step (which does nothing while one's AI is off).
        EntityUpdateSteps& steps = entity_update_steps();
        steps.stealth_vehicle = [](std::uint32_t handle, float time) {
            BasicVehicle* stealth = current_stealth_vehicle();
            // Compares the object behind the handle with the stealth vehicle and does not ask the
            // registry. The answer tells whether the handle was its own, even when the frame step
            // did nothing because its AI flag is off.
            if (stealth == nullptr || handle == 0 || g_host.object_for_handle == nullptr ||
                g_host.object_for_handle(g_host.engine, handle) != stealth)
                return false;
            vehicle_frame(stealth, time);
            return true;
        };
        steps.live_entity = [](std::uint32_t handle, float time) {
            BasicVehicle* vehicle = vehicle_of_handle(handle);
            if (vehicle == nullptr) return false;
            vehicle_frame(vehicle, time);
            return true;
        };
    } else {
        // The frame steps go first, then the remaining entries. The view calls lose just the one
        // entry set above.
        entity_update_steps().stealth_vehicle = nullptr;
        entity_update_steps().live_entity = nullptr;
        ai::set_brain_hooks(nullptr);
        seams.entity_model_node = nullptr;
        seams.is_mech = nullptr;
        seams.is_live_entity = nullptr;
        calls = VehicleUnitCalls{};
        vehicle_entity_calls() = VehicleEntityCalls{};
        view_calls().stealth_overlay = nullptr;
    }
}

// ---- The hook objects.

std::int64_t WiredVehicles::unported(const char* name, qgame::UnportedArgs args) {
    return vehicle_host_report(name, args);
}

std::int32_t WiredVehicles::note_new_object(void* object, std::int32_t) {
    // A new object can be given the address of a freed one, so a handle still held for that
    // address is dropped.
    vehicle_host_drop(object);
    return 0;
}

void WiredVehicles::prepare_type(const char* type, const char* node_name) {
    std::fprintf(out_, "kv3: vehicle %s (%s) has no AI controls: its own (0x004ae270) are not ported\n",
                 node_name != nullptr ? node_name : "?", type != nullptr ? type : "?");
}

void WiredVehicles::store_node(BasicVehicle* vehicle, qcls::Node* node) {
    if (vehicle != nullptr) vehicle->node = node;
}

// Enters the vehicle in the sensor list by handle and in the registry by pointer. There is no test
// for a repeat: a second call would list the vehicle twice, and walks over the list would visit it
// twice.
void WiredVehicles::register_vehicle(BasicVehicle* vehicle) {
    if (vehicle == nullptr) return;
    ai::sensor_entities().push_back(host_handle(vehicle));
    g_registry.live_entities.insert(vehicle);
    g_registry.vehicle_list.push_back(vehicle);
}

void WiredVehicles::unregister_vehicle(BasicVehicle* vehicle) {
    if (vehicle == nullptr) return;
    // The handle is needed to find the sensor entry, so free_vehicle drops it only after the
    // release has run.
    const std::uint32_t handle = host_handle(vehicle);
    if (handle != 0) std::erase(ai::sensor_entities(), handle);
    forget(vehicle);
}

void WiredVehicles::death_notice(BasicVehicle*) {}

void WiredVehicles::release_bump_report(void* contact) {
    // The contact must be a BumpReport made with new; deleting null does nothing.
    delete static_cast<BumpReport*>(contact);
}

void WiredVehicles::resync_vehicle(BasicVehicle* vehicle) {
    // The same test as in vehicle_sync, repeated because the hook can be called directly.
    if (vehicle == nullptr || vehicle->node == nullptr || vehicle->node->child_count <= 0) return;
    float at[3] = {0, 0, 0};
    // If the node's position cannot be read, the vehicle keeps its old one.
    if (qcls::node_world_position(vehicle->node, at) == 0) std::memcpy(vehicle->position, at, sizeof at);
}

std::int64_t WiredStealth::unported(const char* name, qgame::UnportedArgs args) {
    return vehicle_host_report(name, args);
}

void WiredStealth::register_object(std::int32_t, void* object) {
    vehicle_host_drop(object);
}

qrdr::Node* WiredStealth::load_reader_file(const char* name) {
    return qrdr::load_entry(name);
}

const qrdr::Node* WiredStealth::find_value(const qrdr::Node* node, const char* key) {
    return node != nullptr ? qrdr::find_value(node, key) : nullptr;
}

void WiredStealth::free_reader_file(qrdr::Node* node) {
    if (node != nullptr) qrdr::free_node(node);
}

// There is one record at a time. A new request deletes the previous one, so pointers handed out
// earlier become invalid.
void* WiredStealth::new_mission_vehicle() {
    delete record_;
    record_ = new ai::AivRecord;
    return record_;
}

// The member is the record whatever the caller hands back.
bool WiredStealth::mission_vehicle_lookup(void*, const char* name, float* position, float* heading) {
    // Both outputs stay untouched when there is no record or the named one fails to load. Either
    // output may be null if it is not wanted.
    if (record_ == nullptr || ai::aiv_record_load(record_, name) == nullptr) return false;
    if (position != nullptr) std::memcpy(position, record_->start_position, sizeof record_->start_position);
    if (heading != nullptr) *heading = record_->start_heading;
    return true;
}

void WiredStealth::free_mission_vehicle(void*) {
    // The argument is ignored and the member freed. Setting it to null afterwards makes a second
    // call harmless.
    delete record_;
    record_ = nullptr;
}

std::int64_t WiredEditor::unported(const char* name, qgame::UnportedArgs args) {
    return vehicle_host_report(name, args);
}

void WiredEditor::teleport(const float* point) {
    BasicVehicle* stealth = current_stealth_vehicle();
    // The heading is set to 0, so the move does not keep the direction the vehicle was facing.
    if (stealth != nullptr && point != nullptr) veh_basic_place(stealth, point, 0.0f);
}

// The vehicle editor's operations are in wired_stealth_editor.cpp.

std::int64_t WiredFieldBases::unported(const char* name, qgame::UnportedArgs args) {
    return vehicle_host_report(name, args);
}

void WiredFieldBases::note_object(std::int32_t, void* object) {
    vehicle_host_drop(object);
}

std::int32_t WiredFieldBases::engine_mode() {
    // The namespace is spelled out because the bare name would find this member and call itself
    // without end.
    return korv3::engine_mode();
}

std::int32_t WiredFieldBases::campaign_base_count() {
    return current_game_setting();
}

void WiredFieldBases::end_guidance() {
    field_base_end_guidance();
}

bool WiredFieldBases::position_of(void* entity, float* out) {
    // Registered vehicles and mechs are answered here; the base class is asked only when that
    // fails.
    return entity_world_position(entity, out) || FieldBaseHooks::position_of(entity, out);
}

void WiredFieldBases::repair(void* entity, float dt) {
    auto* mech = static_cast<VehicleRecord*>(entity);
    if (!is_mech(mech)) {
        FieldBaseHooks::repair(entity, dt);
        return;
    }
    (void)repair_mech(mech, dt);
}

void* WiredFieldBases::guidance_point() {
    McbWaynet* w = waynet_module().field_base_waynet;
    // The current point of the field base waynet, borrowed from it; null when the mission has no
    // such waynet.
    return w != nullptr ? w->node_at(w->current) : nullptr;
}

const char* WiredFieldBases::point_name(void* point) {
    auto* p = dynamic_cast<WaynetPoint*>(static_cast<qnet::Element*>(point));
    // The text belongs to the point and must not be kept after the point changes its name or goes.
    // An unnamed point gives null, not an empty string.
    return p != nullptr && p->has_name ? p->name_text.c_str() : nullptr;
}

std::int32_t WiredFieldBases::team_mask_of(void* entity) {
    // The registry test comes first, as the side can be read only from a registered vehicle; other
    // entities go to the base class.
    if (is_live_entity(entity)) return static_cast<std::int32_t>(static_cast<BasicVehicle*>(entity)->side);
    return FieldBaseHooks::team_mask_of(entity);
}

std::int64_t WiredWaynets::unported(const char* name, qgame::UnportedArgs args) {
    return vehicle_host_report(name, args);
}

Waynet* WiredWaynets::current_waynet() {
    return current_waynet_get();
}

// The marker follows the new waynet's current point.
void WiredWaynets::set_current_waynet(Waynet* waynet) {
    if (waynet_access().set_current != nullptr) waynet_access().set_current(waynet);
    // Selecting the point the waynet already has moves no choice, but it must follow the switch
    // above so that the selection acts on the new waynet.
    if (waynet != nullptr) (void)waynet->select(waynet->current);
}

// The player's mech is no registered vehicle: its node's position is read too,
// so the waypoint key that picks the point at the mech works for it.
bool WiredWaynets::position_of(void* entity, float* out) {
    return entity_world_position(entity, out) || WaynetHooks::position_of(entity, out);
}

}  // namespace korv3
