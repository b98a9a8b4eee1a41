#pragma once
// The entity module: its wiring (the program's sensor, animation-owner and
// entity-fact hooks installed while an engine is wired), and the small entity
// functions that go from a handle to an entity's record, scene node, position,
// life and name for the hooks, the engine's callbacks and the test drivers.
// Objects and handles are turned into each other only through the wired
// engine's typed handle table. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qgame/unported.h"

namespace qcls {
struct Node;
}

namespace korv3 {

struct EngineLink;
struct EntityHeader;
struct EntityRecord;
struct WeaponDefinition;
namespace ai {
class Brain;
}

// The engine's game text by id.
using GameTextEntry = const char* (*)(qgame::Unported* engine, std::int32_t id);

// With a link: keeps the engine and its entries and installs the program's
// sensor, animation-owner and entity-fact hooks; with null: clears them and
// puts the three defaults back.
void wire_entity_module(const EngineLink* link, GameTextEntry game_text);
// The mech icons the radar asked for, handed back to the current 2D host (made
// again at their next use); the session's end calls it while its host stands.
void release_entity_icons();

// The entities that a module above this one keeps in its own records (the
// vehicle unit's ground vehicles and field bases): for a handle of one of
// them, its header, its life and its scene node (0 its body, 1 its second
// node). Filled by that module's wiring and cleared by its unwiring; an empty
// entry, or a handle the module does not know, answers null or false.
struct VehicleEntityCalls {
    EntityHeader* (*header)(std::uint32_t handle) = nullptr;
    bool (*alive)(std::uint32_t handle) = nullptr;
    qcls::Node* (*scene_node)(std::uint32_t handle, int which) = nullptr;
    // The brain that drives the vehicle (null without AI controls) and the
    // handle of its controls (0 for none).
    ai::Brain* (*brain)(std::uint32_t handle) = nullptr;
    std::uint32_t (*controls)(std::uint32_t handle) = nullptr;
    // The vehicle's engine sound played at the point, and given up once its
    // contacts were cleared.
    void (*engine_sound)(std::uint32_t handle, const float* point) = nullptr;
    void (*contacts_cleared)(std::uint32_t handle) = nullptr;
};
VehicleEntityCalls& vehicle_entity_calls();

// The same for the mission's turrets, which the turret module keeps: a
// turret's header, whether it is alive, whether it is awake (its sensors
// reach the player's contact) and its scene node.
// What the brain hooks read of a mission entity (a live turret): the handles
// of its node, its centroid node and its target node (0 when it has none),
// its life and whether it is shut down (asleep).
struct MissionEntity {
    std::uint32_t node = 0;
    std::uint32_t centroid_node = 0;
    std::uint32_t target_node = 0;
    bool alive = false;
    bool shut_down = false;
};

struct TurretEntityCalls {
    EntityHeader* (*header)(std::uint32_t handle) = nullptr;
    bool (*alive)(std::uint32_t handle) = nullptr;
    bool (*awake)(std::uint32_t handle) = nullptr;
    qcls::Node* (*scene_node)(std::uint32_t handle, int which) = nullptr;
    // The mission entity of a handle into the record, while it is still live
    // (false, the record untouched, for any other handle).
    bool (*mission_entity)(std::uint32_t handle, MissionEntity* out) = nullptr;
};
namespace detail {
extern TurretEntityCalls g_turret_entity_calls;
}
// Inline: the brain hooks ask it for every handle they resolve.
inline TurretEntityCalls& turret_entity_calls() {
    return detail::g_turret_entity_calls;
}

// The mission's live target records, in list order (filled by the target code).
std::vector<EntityRecord*>& target_list();

// The entity record a handle names; null for 0, an unwired engine or another object.
EntityRecord* entity_record(std::uint32_t handle);
// The handle of an entity record (0 for null or an unwired engine).
std::uint32_t entity_handle(EntityRecord* record);
// The entity's first (0) or second (1) scene node, or null; a vehicle of the
// module above answers through its calls.
qcls::Node* entity_scene_node(std::uint32_t handle, int which);
// Mech: alive and not destroyed; vehicle and turret: alive; target record:
// alive and not done; a vehicle of the module above: its calls' answer;
// anything else false.
bool entity_alive(std::uint32_t handle);
// The same test on the record itself; false for null.
bool entity_record_alive(const EntityRecord* record);

struct ListedEntity {
    std::uint32_t handle = 0;
    const char* kind = "";
    std::string name;
};
// The live entities hostile to the player, for the test drivers; empty
// without a player vehicle.
std::vector<ListedEntity> list_entities();

// The ground height at (x, z): the highest hit not above the maximum, or the
// default when there is none.
float ground_height(float x, float z, float default_height, float maximum_height);
// Moves the player's vehicle to `distance` from the node, toward where it
// stood, when it is farther than 1.5 × distance, facing the node; with
// `keep_low` the ground is looked for no higher than 10 above the node. True
// whenever both exist.
bool move_player_near(qcls::Node* node, float distance, bool keep_low);
// The same at any distance, the ground looked for no higher than 10 above the
// node: the player stands exactly `distance` from it.
bool hold_player_near(qcls::Node* node, float distance);
// move_player_near (no height limit) for the first sensed entity whose first
// scene node has the name; false when none has.
bool move_player_near_named(const char* name, float distance);
// Places the player's vehicle at the point on the ground there, heading 0.
bool put_player_at(const float* point);
// Places the player's vehicle at the mean of the points of the loaded AI
// region of that name, on the ground there at any height, heading 0; false
// without the region, its points or the player.
bool put_player_in_region(const char* name);
// Turns the player's vehicle where it stands to face the point; false when it
// stands on it (horizontally within 0.001).
bool turn_player_toward(const float* point);
// The position of the first sensed entity whose first scene node has the name.
bool entity_position_by_name(const char* name, float* point);

// The named scene nodes that the mission's standing buildings (targets with
// damage stages whose fall has not played) still wait for: each node a fall
// requires in a state it is not in yet, once, in target order.
std::vector<qcls::Node*> building_fall_nodes();
// The first node entry of the mission's AI nets that sets the valve to the
// value (a deploy node or a valve assignment); its place (a link entry's: its
// first linked node's) into `point`. False when there is none.
bool valve_net_link(const char* valve, std::int32_t value, float* point);
// Only the link entries of that search: the place of the file's node that the
// first link entry setting the valve to the value lists first.
bool valve_node_position(const char* valve, std::int32_t value, float* point);

// ---- Hits for the test drivers, through the weapons' own damage path.

// The first loaded weapon definition, in load order, that is no beam and
// gives no impact values, has its keys record (not a marker's), no impact
// filter of its own and deals more than 1.0 damage; null when none does.
WeaponDefinition* first_usable_weapon();
// The weapon type numbers an entity carries, one a weapon (a mech's from its
// configuration, a vehicle's from its weapon set); empty for anything else.
std::vector<std::int32_t> entity_weapon_list(std::uint32_t handle);
// The live mechs and vehicles of the sensed entities other than the vehicle
// and those it already has a contact for, in list order.
std::vector<EntityRecord*> other_live_vehicles(const EntityRecord* vehicle);
// One hit of the weapon on the first node of the node's subtree (at most 16
// levels deep) that takes hits, from 30 units toward the player at that
// node's height (along +x when the player stands on it); true when it was
// applied (node, struck node, player and weapon all there).
bool test_shot_at(qcls::Node* node, WeaponDefinition* weapon);
// test_shot_at on the entity's damage node (its main scene node when it has
// none); true when the hit was applied and the entity is no longer alive after it.
bool entity_seen_destroyed(std::uint32_t handle, WeaponDefinition* weapon);

}  // namespace korv3

namespace korv3::ai {

// Whether the AI's entity lookup knows the handle: an entity record of the
// wired engine (a mech, vehicle, turret or target record) or the squad
// menu's current command marker. False for 0 or an unwired engine.
bool entity_known(std::uint32_t handle);

}  // namespace korv3::ai
