#pragma once
// The player folder (korv3/player/): the player module above the engine's
// facade, whose slots it calls, and above the AI, which links the engine's
// core.
//
// The player module as far as it populates a mission: the player's scene node
// with its once-a-step action, the nominal gravity of "player.qrd", the
// vehicles of the mission's vehicle records (AI mechs, ground vehicles, field
// bases), the launch of the player's own mech, and the module's report lines.
// It works over the landed mech build, vehicle and registry modules of the
// wired engine.
//
// Main thread only.

#include <cstdint>
#include <string>

namespace qcls {
struct Node;
}
namespace qrdr {
struct Node;
}
namespace korv3::ai {
class AivRecord;
}

namespace korv3 {

struct BasicVehicle;
class GameEngine;
struct EngineLink;
class VehicleControls;
struct VehicleRecord;

inline constexpr float kDefaultNominalGravity = 60.0f;
// The old identifier of the player module's per-frame action.
inline constexpr std::uint32_t kPlayerFrameAction = 0x4A1160;

// The player's scene node; null when there is none.
qcls::Node* player_node();

// "kv3: report %#x player:%d %s\n" with level 512 and the old line, unless the
// engine is quiet; the text is cut at 511 bytes. Gives the text formatted.
std::string player_report(std::int32_t line, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The report's line as it is written.
std::string player_report_line(std::int32_t line, const std::string& text);

// What a mission vehicle record becomes.
enum class EntryKind { kNothing, kMech, kNetVehicle, kBasicVehicle };
// By its name, its mech index (-1 none), its type word's stock mech index,
// whether its net has a behaviour, its sub-type and whether its type word has
// a node in "vehicle.qrd".
EntryKind entry_kind(const char* name, std::int32_t mech_index, std::int32_t type_mech_index,
                     bool net_has_behaviour, const char* sub_type, bool type_has_node);

// Every step goes through the player hooks (korv3/mission/player_hooks.def).
//
// The mission load's player creation: the player node, the gravity and, when
// `create` and the game kind is not 2 or 3, the records' vehicles. Gives the
// number of vehicles made.
std::int32_t create_mission_vehicles(bool create);
// An AI mech of the record at its place; null on failure (reported).
// It drives by the behaviour of that handle (a lancemate's: the player's
// vehicle net); 0 takes the behaviour of the record's own net, which must exist.
VehicleRecord* create_ai_mech(const char* type, const char* name, std::int32_t mech_index,
                              const ai::AivRecord& record, std::uint32_t behaviour = 0);
// The same, giving the mech's player-hooks handle (0 on failure).
std::uint32_t create_ai_mech_handle(const char* type, const char* name, std::int32_t mech_index,
                                    const ai::AivRecord& record, std::uint32_t behaviour = 0);
// The handle of the player's vehicle net, which the player's lancemates
// follow (made on first use); 0 without a player's vehicle.
std::uint32_t player_own_net();
// A ground vehicle, or a mobile field base when the type is "mobilehq", of
// the record at its place, on its own controls, set up from its type's node
// in "vehicle.qrd" (null: none) and registered. False, reported, when it
// cannot be made; `out_vehicle` (may be null) takes the vehicle or null.
bool create_basic_vehicle(const qrdr::Node* type_node, const ai::AivRecord& record, const char* type,
                          const char* name, BasicVehicle** out_vehicle);
// A basic vehicle driven by AI vehicle controls when the record's net has a
// behaviour, else by none given; false without a type node or when the
// vehicle cannot be made (the controls are then destroyed).
bool create_net_vehicle(const qrdr::Node* type_node, const char* type, const char* name,
                        const ai::AivRecord& record);
// One vehicle record of aiv.qrd made as the mission's load makes it: a mech,
// a net vehicle or a basic vehicle, by its name and its type's node in
// `types` ("vehicle.qrd", null: none). True when it was made.
bool make_aiv_vehicle(const qrdr::Node* types, const ai::AivRecord& record, const char* record_name);
// The mission unload: the player node's action goes and the node with it.
void release_player_node();

// The player module's action once a game step: the player's time step, then
// the camera's update last.
void player_frame_action(qcls::Node* node);

// The camera's view of the vehicles (their pose, the ground under the
// camera, their mode lists) and the player hooks' frame length: filled while
// an engine is wired.
void fill_player_calls(bool on);
// The mission's camera binding: the camera control over the camera node;
// the unload's release drops it.
void bind_camera_control(qcls::Node* camera);
void release_camera_control();

// The camera follows the vehicle in its current mode's id (the tether when
// the vehicle has no mode of that id) and is placed at once.
void camera_follow_vehicle(VehicleRecord* vehicle);
// The camera's next mode in the followed mech's list (after the last, the
// first); its id, -1 without a followed mech with modes.
std::int32_t camera_cycle_next();

// GameEngine::launch_player: the player's mech from the record "player".
bool launch_player_mech();

// The player module's wiring (a game module wiring, registered by the
// program): with a link it fills the player's calls, the mission hooks'
// player entries and the wired engine's launch; with null it takes them back.
void wire_player_module(const EngineLink* link);

// The Instant Action enemy groups: 20 rows of six (mech index, stock
// configuration number) pairs; a pair of mech -1 is empty.
struct IaEnemyPair {
    std::int32_t mech;
    std::int32_t config;
};
using IaEnemyGroup = IaEnemyPair[6];
// Row n for n below 20, else null.
const IaEnemyGroup* ia_enemy_group(std::int32_t n);

// A wave of Instant Action: true when the game kind is 2 and the Instant
// Action game exists (also when nothing could be placed).
bool place_instant_action_units(bool first_wave);
// The wave over a game: the units given a mech; a wave that places none says so.
// The game is the Instant Action game's handle through the player hooks.
std::int32_t place_instant_action_wave(std::uint32_t game, bool first_wave);

}  // namespace korv3
