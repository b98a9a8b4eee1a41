#pragma once
// The vehicle unit: the registry of vehicles that the hooks test before they
// touch an entity (the live set, the list in registration order, the waynets
// loaded through it; the stealth vehicle is the stealth module's own record,
// korv3::current_stealth_vehicle), the copy of the engine link its
// hook objects report and name objects through, the vehicle callbacks the
// mechs' contact step uses, the field bases' refusal, and the installation of
// the unit's eight hook objects.
//
// The engine's library cannot link this unit (it lies above the AI and the
// vehicle modules): the program that links both hands install_vehicle_hooks
// to the engine wiring (set_vehicle_unit_wiring).
//
// Main thread only.

#include <cstdint>
#include <set>
#include <vector>

#include "draxel/qgame/unported.h"
#include "korv3/calls/call_tables.h"

namespace qcls {
struct Node;
}

namespace korv3::ai {
struct EditNetHooks;
class Brain;
class CompiledNet;
}  // namespace korv3::ai

namespace korv3 {

struct BasicVehicle;

struct VehicleRegistry {
    // Membership is the only test that a pointer is a vehicle of the unit; a
    // lookup never reads a pointer that is not a member.
    std::set<const void*> live_entities;
    // Registration order; a vehicle registered twice is listed twice.
    std::vector<BasicVehicle*> vehicle_list;
    std::set<const void*> known_waynets;
    std::vector<ai::Brain*> rebind_list;
};
namespace detail {
extern VehicleRegistry g_vehicle_registry;
extern EngineLink g_vehicle_host;
}  // namespace detail
// Inline, as are the host link and the membership test below: the brain
// hooks reach them for every handle they resolve.
inline VehicleRegistry& vehicle_registry() {
    return detail::g_vehicle_registry;
}

// The unit's copy of the engine link; all null before installation and after
// clearing.
inline EngineLink& vehicle_host() {
    return detail::g_vehicle_host;
}
// Host entry 1 (the report of an old routine); 0 when unset.
std::int64_t vehicle_host_report(const char* label, qgame::UnportedArgs args);
// Host entry 10: forgets the object's handle; nothing when unset.
void vehicle_host_drop(void* object);

// False for null; true for a registered vehicle.
inline bool is_live_entity(const void* pointer) {
    return pointer != nullptr && detail::g_vehicle_registry.live_entities.contains(pointer);
}

// Frees a registered vehicle (or the stealth vehicle) and forgets it; false,
// with nothing done, for null or an unknown pointer.
bool free_vehicle(BasicVehicle* vehicle);
// Empties the registry but keeps the stealth vehicle registered.
void reset_vehicles();

// The AI brains in play: those of the listed vehicles' AI vehicle controls.
std::vector<ai::Brain*> brains_in_play();
// The net compiler's net-replaced notice, called twice around a rebuild:
// (old, null) unwinds every brain running on the old net and keeps it; (old,
// new) starts the kept brains on the new net and forgets them.
void rebind_brains(ai::CompiledNet* old_net, ai::CompiledNet* new_net);

// The net editor's point notice: with a world, the point's height becomes
// the surface chosen among those found from 10 above it (reach 10); else the
// point stays.
void drop_point_to_ground(float* point);

// Why the field bases cannot serve `mech` now, or null when they can.
const char* field_base_refusal(const void* mech);

// ---- Vehicle services for the other hooks.
struct VehicleInfo {
    qcls::Node* node = nullptr;  // a node's name is its first field
    bool has_parts = false;
    bool ai_controls = false;
    bool driver = false;
    std::uint8_t alive = 0;
    float health = 0;
    float top_health = 0;
    std::int32_t dynamics_kind = -1;
    std::int32_t support_points = 0;
    std::int32_t collision_points = 0;
    std::uint32_t own_team = 0;
    bool field_base = false;
    std::int32_t bays = 0;
    std::int32_t index = -1;
    float repair = 0;
    float position[3] = {0, 0, 0};
};
// Fills the record; false, with the record untouched, for null or an
// unregistered vehicle.
bool vehicle_info(const void* vehicle, VehicleInfo& out);
// A registered vehicle whose field-base flag is set.
bool is_field_base(const void* entity);
// The mask of the old entity offset code (192 own, 196 friends, 200 foes): a
// given in value is stored first, then the mask copied out; false for any
// other code, with nothing changed.
bool team_word(BasicVehicle* vehicle, std::int32_t code, std::uint32_t* out, const std::uint32_t* in);
// The first listed vehicle whose node's name equals the name; null for none.
BasicVehicle* vehicle_by_name(const char* name);
// The vehicle list in order without the stealth vehicle.
std::vector<BasicVehicle*> vehicles_but_stealth();
// The record's name text, "" for null.
const char* name_text(const qcls::Node* record);

// ---- Waynets. The engine keeps the current waynet; its wiring hands over
// the accessors (korv3::waynet_access, beside the engine link). Without them,
// or without a current waynet, every query answers its empty value.
class Waynet;
Waynet* current_waynet_get();
bool is_known_waynet(const void* object);
// Builds the waynet through the waynet hooks and keeps it once among the
// known waynets; null when the build fails.
Waynet* load_waynet(const char* name);
// Deletes a known waynet; false for anything else (a second unload too).
bool unload_waynet(void* object);
// The waypoint keys: 55 the next point, 54 the previous one (both wrap), any
// other the point nearest the mech. False without a current waynet or when it
// is neither a known waynet nor the field base's.
bool waynet_command(std::int32_t command, void* mech);

// The world position of the entity's scene node: a registered vehicle's
// through the vehicle hooks, a mech's from its root node (an object3d with
// its data, its matrix rebuilt first when it is out of date). False, with
// `out` untouched, for null, anything else or a node of no such kind.
bool entity_world_position(void* entity, float* out);

// ---- The vehicle callbacks (entries 18 to 26 of korv3::vehicle_callbacks).
// An unknown entity is reported once as "0x004237c0 entity" and treated as
// absent.
bool vehicle_is_down(void* entity);
void* vehicle_of_entity(void* entity);
void* vehicle_controls_of(void* entity);
std::uint32_t vehicle_base_team(void* entity);
bool vehicle_hurt(void* entity, float amount);
float* controls_first_vector(void* entity);
float* controls_second_vector(void* entity);
float controls_push_factor(void* entity);
void vehicle_matrix_of(void* entity);

// ---- The vehicle editor's hooks: the vehicle AI editor lists the mission's
// vehicles and mechs, reads and changes their team masks and moves them. Its
// defaults are plain values (no report slot).
struct EditableEntity {
    const char* name = nullptr;
    void* entity = nullptr;
};
class VehicleEditorHooks {
public:
    virtual ~VehicleEditorHooks() = default;
    virtual std::vector<EditableEntity> editable_entities() { return {}; }
    virtual void* brain_member(void* /*entity*/) { return nullptr; }
    virtual void set_teams(void* /*entity*/, std::uint32_t /*own*/, std::uint32_t /*friends*/,
                           std::uint32_t /*foes*/) {}
    virtual std::uint32_t player_friends() { return 0; }
    virtual std::uint32_t player_foes() { return 0; }
    virtual bool has_player() { return player_friends() != 0 || player_foes() != 0; }
    virtual void* app_call(std::int32_t /*index*/, std::int32_t /*value*/) { return nullptr; }
    virtual void* loadout_list(void* /*entity*/) { return nullptr; }
    virtual void move_entity(void* /*entity*/, void* /*net*/, const float* /*point*/, float /*heading*/) {}
};
// Never null; installing null puts the default instance back.
VehicleEditorHooks* vehicle_editor_hooks();
void set_vehicle_editor_hooks(VehicleEditorHooks* hooks);

// With a link: copies it, makes the unit's eight Wired hook objects current,
// fills the vehicle callbacks 18 to 26 and the net compiler's notices
// (korv3::ai::edit_net_hooks). With null: clears the copy, puts the eight
// defaults back and clears only the arranged-node notice; the callbacks and
// the other notices stay set. Returns the notice table.
ai::EditNetHooks* install_vehicle_hooks(const EngineLink* link);

// ---- The unit's answers to hooks that lie below it: the brain hooks'
// field-base questions (WiredBrainHooks) and the engine's mission-hook calls
// (korv3::vehicle_unit_calls: the station markers, the station call, the
// mission's waynet). With a link they are installed, with null the brain
// hooks' default comes back and the calls are cleared.
void install_vehicle_unit_calls(const EngineLink* link);
// The mission hooks' station call: true, with nothing done, for the field
// base's waynet; true after a known waynet checked the entity's arrival;
// false for anything else.
bool waynet_station_call(Waynet* waynet, void* entity);

}  // namespace korv3
