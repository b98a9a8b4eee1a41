#pragma once
// The engine's calls/ folder: the call tables through which the modules without a
// hook interface reach the game. The lowest of the engine's folders: it includes no other.
//
// The engine call tables: plain records of optional function pointers through
// which the rebuilt engine modules and the ported modules without a hook
// interface reach the rest of the game. The module that owns a table calls
// through its entries; the game side fills them when an engine is wired and
// clears them when it is unwired. An empty entry makes the caller fall back on
// its own behaviour (answer 0 or null, skip the step, or use its own function).
//
// Each table is one static record reached through its accessor. Its entries
// are listed once, in storage order, in a .def file of calls/ (one a table):
//
//   KV3_CALL_ENTRY(slot, name, result, (parameters))
//   KV3_CALL_SLOT(slot)               (becomes slot_<n>, not yet given a signature)
//   KV3_CALL_VALUE(slot, name, type)  (a pointer-sized value, not a function)
//
// Every entry is pointer-sized; the slot numbers are checked against the
// storage order when this module is built. A callback never owns what it is
// given; one that answers a pointer to a small record keeps that record in a
// static of its own, which its next call overwrites. Everything here runs on
// the main thread; nothing is locked.

#include <cstdint>

#include "draxel/qclass/camera_callbacks.h"
#include "draxel/qgame/unported.h"

namespace qrdr {
struct Node;
}
namespace qeff {
struct PlayRecord;
}

namespace korv3 {

// An entry whose signature the module that calls it gives when that module is
// ported; until then nothing fills or calls it.
using UntypedCall = void (*)();

// The record that the engine wiring builds for one engine and hands to the
// game's wiring: the engine, then functions that take it as their first
// argument. Twelve pointer-sized entries.
struct EngineLink {
    qgame::Unported* engine = nullptr;  // 0
    // 1: the engine's report of an old routine (its slot 1); takes the
    // argument list as the pair of its begin and end.
    std::int64_t (*unported)(qgame::Unported* engine, const char* name, qgame::UnportedArgs args) = nullptr;
    std::uint32_t (*old_read)(qgame::Unported* engine, std::uint32_t address) = nullptr;                // 2
    void (*old_write)(qgame::Unported* engine, std::uint32_t address, std::uint32_t value) = nullptr;   // 3
    void (*old_write8)(qgame::Unported* engine, std::uint32_t address, std::uint32_t value) = nullptr;  // 4
    // 5: the object of a handle; null for 0 or an unknown handle.
    void* (*object_for_handle)(qgame::Unported* engine, std::uint32_t handle) = nullptr;
    // 6: the handle of an object, given on first use.
    std::uint32_t (*handle_for)(qgame::Unported* engine, void* object) = nullptr;
    // 7: a virtual call on an old object (its handle or old address, the
    // method's offset in the old table, the arguments).
    std::uint32_t (*old_call)(qgame::Unported* engine, std::uint32_t object, std::uint32_t offset,
                              qgame::UnportedArgs args) = nullptr;
    std::uint32_t (*current_game)(qgame::Unported* engine) = nullptr;       // 8: old global 0x60861C
    std::uint32_t (*old_global_5f4c8c)(qgame::Unported* engine) = nullptr;  // 9
    void (*drop_handle)(qgame::Unported* engine, void* object) = nullptr;   // 10: forgets an object's handle
    // 11: a message box of kind 0: the title's and the body's text numbers and
    // a text put into the body.
    std::uint32_t (*message_box)(qgame::Unported* engine, std::uint32_t title, std::uint32_t body,
                                 const char* value) = nullptr;
};
static_assert(sizeof(EngineLink) == 12 * sizeof(void*));

// The engine's current waynet and the multiplayer-game flag, as the engine
// wiring hands them to the waynet and field-base hooks: the current waynet
// (the object of the mission state's waynet handle; null when none), its
// setter (stores the waynet's handle, 0 for null) and whether the current
// multiplayer game has its flag set. All empty while no engine is wired; an
// empty entry answers null or false and does nothing.
class Waynet;
class WaynetPoint;
struct BasicVehicle;
class VehicleControls;
struct WaynetAccess {
    Waynet* (*current)() = nullptr;
    void (*set_current)(Waynet* waynet) = nullptr;
    bool (*multiplayer_flag)() = nullptr;
};
WaynetAccess& waynet_access();

// What the engine's mission hooks ask of the vehicle unit, which lies above
// the engine: the vehicle unit's wiring fills it and clears it. An empty
// entry leaves the hook's report.
struct VehicleUnitCalls {
    // The field base's station markers along the waynet; their count.
    std::int32_t (*place_stations)(Waynet* waynet) = nullptr;
    // The station call on the waynet for the entity; false when the waynet
    // is none of the unit's.
    bool (*station_call)(Waynet* waynet, void* entity) = nullptr;
    // Builds the waynet of the name and keeps it among the known waynets;
    // null when the build fails.
    Waynet* (*load_waynet)(const char* name) = nullptr;
    // Deletes a known waynet; false for any other object.
    bool (*unload_waynet)(Waynet* waynet) = nullptr;
    // The waynet's nav point with the label; null for none.
    WaynetPoint* (*nav_by_label)(Waynet* waynet, const char* label) = nullptr;
    // The position of a nav point of the waynet; false, with nothing
    // written, when the point is none of that waynet's (it is looked for,
    // never read, so a point that has gone is harmless).
    bool (*nav_position)(Waynet* waynet, const void* nav, float out[3]) = nullptr;
    // How many nav points the waynet has.
    std::int32_t (*nav_count)(Waynet* waynet) = nullptr;

    // The mission's ground vehicles and field bases, made by the player
    // module from the vehicle records. A mobile field base (`field_base`)
    // or a ground vehicle built and registered from the model of its type
    // (controls or null: the vehicle's own); null when no node can be had.
    BasicVehicle* (*create_vehicle)(VehicleControls* controls, const char* type, const char* name,
                                    bool field_base) = nullptr;
    // Its setup from its type's `common_mode` value, its name and net number.
    void (*load_vehicle)(BasicVehicle* vehicle, const qrdr::Node* settings, const char* name,
                         std::int32_t net) = nullptr;
    // Its controls' drive from its body node and the type's settings.
    // Answers the drive's reading (its destroy animation).
    const void* (*setup_dynamics)(BasicVehicle* vehicle, const qrdr::Node* settings, const char* name,
                                  const char* type) = nullptr;
    // Its drive stopped with the controls' gravity and its collision points
    // put around it (the mounts recomputed from the vehicle); its hit
    // callback and target notice; its position taken from its nodes.
    void (*refresh_mounts)(BasicVehicle* vehicle) = nullptr;
    void (*start_vehicle)(BasicVehicle* vehicle) = nullptr;
    void (*sync_vehicle)(BasicVehicle* vehicle) = nullptr;

    // The field bases' frame of the mission step, and the end of a field
    // base call when the mission unloads.
    void (*field_bases_step)(float frame_time) = nullptr;
    void (*field_base_call_done)() = nullptr;
    // The field bases' radio sounds, effect and dock sequence set up afresh
    // for the mission being loaded.
    void (*field_bases_init)() = nullptr;

    // The world's stealth vehicle: new stealth controls (owned by whoever
    // builds the vehicle from them), the vehicle built from them and kept
    // as the stealth vehicle, and the one kept now (null for none).
    VehicleControls* (*stealth_controls_new)() = nullptr;
    BasicVehicle* (*stealth_vehicle_set)(VehicleControls* controls) = nullptr;
    BasicVehicle* (*stealth_vehicle)() = nullptr;
    // The stealth vehicle's step while the view is its own (the editor's free
    // camera): its controls read the keys and the mouse, its reticle follows
    // the mouse and aims, it moves, and its overlay is refreshed and drawn.
    void (*stealth_frame)(BasicVehicle* vehicle, float step) = nullptr;
};
VehicleUnitCalls& vehicle_unit_calls();

// The copy of the link that the game's call-table entries read: the game's
// wiring copies the link here whole, and its unwiring clears it. An entry that
// needs a link entry that is null answers 0 or null and does nothing else.
EngineLink& game_link();

// The object of a handle through the link copy's entry 5; null for handle 0
// or while that entry is empty.
void* game_link_object(std::uint32_t handle);
// The handle of an object through its entry 6; 0 for a null object or while
// that entry is empty.
std::uint32_t game_link_handle(void* object);

// Puts its reporting default into each entry of a fixed list that is still
// empty; filled entries keep what they hold. Run at mission start and at the
// start of every mission step, always after the game's wiring, so the wiring's
// callbacks stay and an entry that something cleared gets its default back. A
// default ignores its arguments, reports its label through the link's report
// with an empty argument list (nothing while no engine is linked) and, where
// the entry has a result, answers 0.
void fill_default_calls();

// The multiplayer table's reset: clears every entry but the ten that the
// session's own wiring sets and that outlive both the reset and the unwiring
// (slots 28, 30, 37, 47 to 52 and 57).
void clear_net_callbacks();

// The tables' part of the game's unwiring: clears the link copy and the
// tables that the wiring owns whole (mech motion, vehicle, mech simulation,
// part node, mech callback and node matrix tables) and resets the multiplayer
// table. Single entries that the wiring set in other tables are cleared by the
// wiring steps that set them; defaults filled there stay.
void unwire_call_tables();

}  // namespace korv3

namespace qcls {
struct DiHit;
struct DiResults;
}  // namespace qcls

namespace qmath {
struct Matrix43;
}  // namespace qmath

namespace korv3 {

// What the weapon, shot and projectile tables speak of; the weapon module
// defines them (korv3/weapon/shot.h, korv3/weapon/weapon.h).
struct Shot;
struct WeaponDefinition;
struct Weapon;
// The hits are the intersection database's records.
using HitRecord = ::qcls::DiHit;
using HitList = ::qcls::DiResults;
struct HitBlock;
struct Placement;
struct GroundRecord;
struct FirepointList;
struct AirstrikeLock;
// What the body parts' and the vehicle record's tables speak of (korv3/mech).
struct VehicleRecord;
struct EntityRecord;
class MechPart;
struct SkinInstance;
struct SurfaceHits;
struct SegmentHits;
struct BodyContact;
struct JoystickState;
struct JoystickCalibration;
struct MouseState;
class MechControls;
class MechDefinition;
class MotionClip;
// A sound-owner record of the mech code's sounds, as the mech part table's
// entry 47 sets it: its 32-bit level word, 256 at full volume.
struct MechSoundOwner {
    std::int32_t level = 0;
};
inline constexpr std::int32_t kFullSoundLevel = 256;
// A waypoint list's pointer and count, as the squad menu reads them
// (korv3/engine/entries/squad_menu_entries.h).
struct WaypointList;

// A scene node's block word: no block, the mark of a shot's own node, or a
// hit-callback block. A tagged value, so the mark is never read as a block.
struct BlockWord {
    enum class Kind : std::uint8_t { none, shot_mark, block };
    Kind kind = Kind::none;
    HitBlock* block = nullptr;
    static BlockWord mark() { return {Kind::shot_mark, nullptr}; }
    static BlockWord of(HitBlock* b) { return b != nullptr ? BlockWord{Kind::block, b} : BlockWord{}; }
    bool operator==(const BlockWord&) const = default;
};

}  // namespace korv3

#define KV3_CALL_ENTRY(SLOT, NAME, R, PARAMS) R(*NAME) PARAMS = nullptr;
#define KV3_CALL_SLOT(SLOT) ::korv3::UntypedCall slot_##SLOT = nullptr;
#define KV3_CALL_VALUE(SLOT, NAME, T) T NAME = 0;

namespace korv3 {

struct NetGameRecord;

struct NetCallbacks {
#include "korv3/calls/net_callbacks.def"
};
static_assert(sizeof(NetCallbacks) == 94 * sizeof(void*));
NetCallbacks& net_callbacks();

struct WeaponCalls {
#include "korv3/calls/weapon_calls.def"
};
static_assert(sizeof(WeaponCalls) == 76 * sizeof(void*));
WeaponCalls& weapon_callbacks();

struct PartNodeCalls {
#include "korv3/calls/part_node_calls.def"
};
static_assert(sizeof(PartNodeCalls) == 24 * sizeof(void*));
PartNodeCalls& part_node_calls();

struct PartReleaseCalls {
#include "korv3/calls/part_release_calls.def"
};
static_assert(sizeof(PartReleaseCalls) == 23 * sizeof(void*));
PartReleaseCalls& part_release_calls();

struct PartTransformCalls {
#include "korv3/calls/part_transform_calls.def"
};
static_assert(sizeof(PartTransformCalls) == 2 * sizeof(void*));
PartTransformCalls& part_transform_calls();

struct DetailCallbacks {
#include "korv3/calls/detail_callbacks.def"
};
static_assert(sizeof(DetailCallbacks) == 10 * sizeof(void*));
DetailCallbacks& detail_callbacks();

struct AimCallbacks {
#include "korv3/calls/aim_callbacks.def"
};
static_assert(sizeof(AimCallbacks) == 4 * sizeof(void*));
AimCallbacks& aim_callbacks();

struct MechPartCallbacks {
#include "korv3/calls/mech_part_callbacks.def"
};
static_assert(sizeof(MechPartCallbacks) == 52 * sizeof(void*));
MechPartCallbacks& mech_part_callbacks();

// The wreck list's calls: the game kind, the network step and respawn, the
// wreck's fade on its nodes, the tally and the deletion.
struct WreckCallbacks {
#include "korv3/calls/wreck_callbacks.def"
};
static_assert(sizeof(WreckCallbacks) == 15 * sizeof(void*));
WreckCallbacks& wreck_callbacks();

// A blown-off limb's node calls.
struct PartDebrisCalls {
#include "korv3/calls/part_debris_calls.def"
};
static_assert(sizeof(PartDebrisCalls) == 19 * sizeof(void*));
PartDebrisCalls& part_debris_calls();

struct PartTreeCallbacks {
#include "korv3/calls/part_tree_callbacks.def"
};
static_assert(sizeof(PartTreeCallbacks) == 20 * sizeof(void*));
PartTreeCallbacks& part_tree_callbacks();

struct MechLifeCallbacks {
#include "korv3/calls/mech_life_callbacks.def"
};
static_assert(sizeof(MechLifeCallbacks) == 24 * sizeof(void*));
MechLifeCallbacks& mech_life_callbacks();

struct MechModelCallbacks {
#include "korv3/calls/mech_model_callbacks.def"
};
static_assert(sizeof(MechModelCallbacks) == 12 * sizeof(void*));
MechModelCallbacks& mech_model_callbacks();

struct MechHudCallbacks {
#include "korv3/calls/mech_hud_callbacks.def"
};
static_assert(sizeof(MechHudCallbacks) == 16 * sizeof(void*));
MechHudCallbacks& mech_hud_callbacks();

struct MechHudCalls {
#include "korv3/calls/mech_hud_calls.def"
};
static_assert(sizeof(MechHudCalls) == 15 * sizeof(void*));
MechHudCalls& mech_hud_calls();

struct AiNavCallbacks {
#include "korv3/calls/ai_nav_callbacks.def"
};
static_assert(sizeof(AiNavCallbacks) == 13 * sizeof(void*));
AiNavCallbacks& ai_nav_callbacks();

struct MechCallbackTable {
#include "korv3/calls/mech_callback_table.def"
};
static_assert(sizeof(MechCallbackTable) == 20 * sizeof(void*));
MechCallbackTable& mech_callback_table();

struct RemoteMessageHooks {
#include "korv3/calls/remote_message_hooks.def"
};
static_assert(sizeof(RemoteMessageHooks) == 3 * sizeof(void*));
RemoteMessageHooks& remote_message_hook15();

struct VehicleCallbacks {
#include "korv3/calls/vehicle_callbacks.def"
};
static_assert(sizeof(VehicleCallbacks) == 31 * sizeof(void*));
VehicleCallbacks& vehicle_callbacks();

struct MechSimCallbacks {
#include "korv3/calls/mech_sim_callbacks.def"
};
static_assert(sizeof(MechSimCallbacks) == 17 * sizeof(void*));
MechSimCallbacks& mech_sim_callbacks();

struct VehicleFrameCallbacks {
#include "korv3/calls/vehicle_frame_callbacks.def"
};
static_assert(sizeof(VehicleFrameCallbacks) == 28 * sizeof(void*));
VehicleFrameCallbacks& vehicle_frame_callbacks();

struct PocketCallbacks {
#include "korv3/calls/pocket_callbacks.def"
};
static_assert(sizeof(PocketCallbacks) == 18 * sizeof(void*));
PocketCallbacks& pocket_callbacks();

struct ControlsCallbacks {
#include "korv3/calls/controls_callbacks.def"
};
static_assert(sizeof(ControlsCallbacks) == 18 * sizeof(void*));
ControlsCallbacks& controls_callbacks();

struct MechMotionCallbacks {
#include "korv3/calls/mech_motion_callbacks.def"
};
static_assert(sizeof(MechMotionCallbacks) == 7 * sizeof(void*));
MechMotionCallbacks& mech_motion_callbacks();

struct MechAnimCallbacks {
#include "korv3/calls/mech_anim_callbacks.def"
};
static_assert(sizeof(MechAnimCallbacks) == 15 * sizeof(void*));
MechAnimCallbacks& mech_anim_callbacks();

struct NodeMatrixCallbacks {
#include "korv3/calls/node_matrix_callbacks.def"
};
static_assert(sizeof(NodeMatrixCallbacks) == 2 * sizeof(void*));
NodeMatrixCallbacks& node_matrix_callbacks();

struct ProjectileCallbacks {
#include "korv3/calls/projectile_callbacks.def"
};
static_assert(sizeof(ProjectileCallbacks) == 63 * sizeof(void*));
ProjectileCallbacks& projectile_callbacks();

struct ShotCallbacks {
#include "korv3/calls/shot_callbacks.def"
};
static_assert(sizeof(ShotCallbacks) == 15 * sizeof(void*));
ShotCallbacks& shot_callbacks();

struct MechStatusCallbacks {
#include "korv3/calls/mech_status_callbacks.def"
};
static_assert(sizeof(MechStatusCallbacks) == 4 * sizeof(void*));
MechStatusCallbacks& mech_status_callbacks();

struct PocketOrderCallbacks {
#include "korv3/calls/pocket_order_callbacks.def"
};
static_assert(sizeof(PocketOrderCallbacks) == 10 * sizeof(void*));
PocketOrderCallbacks& pocket_order_callbacks();

struct FrameCalls {
#include "korv3/calls/frame_calls.def"
};
static_assert(sizeof(FrameCalls) == 19 * sizeof(void*));
FrameCalls& frame_calls();

struct PocketHudCallbacks {
#include "korv3/calls/pocket_hud_callbacks.def"
};
static_assert(sizeof(PocketHudCallbacks) == 7 * sizeof(void*));
PocketHudCallbacks& pocket_hud_callbacks();

// The in-game commands' callbacks.
struct GameCommandCallbacks {
#include "korv3/calls/game_command_callbacks.def"
};
static_assert(sizeof(GameCommandCallbacks) == 21 * sizeof(void*));
GameCommandCallbacks& game_command_callbacks();

}  // namespace korv3

// Where the AI's inside/outside nets learn about the engine and the world.
namespace korv3::ai {

struct InoutCallbacks {
#include "korv3/calls/inout_callbacks.def"
};
static_assert(sizeof(InoutCallbacks) == 5 * sizeof(void*));
InoutCallbacks& inout_callbacks();

}  // namespace korv3::ai

// The decal and crater module's calls (its reader file, materials, textures,
// save restore).
namespace qdec {

struct Hooks {
#include "korv3/calls/decal_hooks.def"
};
static_assert(sizeof(Hooks) == 6 * sizeof(void*));
Hooks& hooks();

}  // namespace qdec

#undef KV3_CALL_ENTRY
#undef KV3_CALL_SLOT
#undef KV3_CALL_VALUE
