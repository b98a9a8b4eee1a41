#pragma once
// The basic vehicle: the game object of a non-mech vehicle (its record, scene
// node, controls and weapons), its creation from a node or a template copy,
// placing, zone, hits and death, and the engine sound list that lets one
// vehicle at a time play each engine sound. Everything outside goes through
// the current VehBasicHooks.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "draxel/qgame/hook_form.h"
#include "draxel/qreader/node.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/ground_pick/distance_pick.h"
#include "korv3/veh_basic/vehicle_controls.h"

namespace korv3 {

struct EngineSound;
struct CameraMode;
struct CameraModes;

// The surfaces that a point location in the world found, nearest first: each
// one's height, zone word (a count and up to three zone ids) and the kind of
// the scene node hit (0 when none was).
inline constexpr std::int32_t kLocateResults = 24;
struct LocateResults {
    std::int32_t count = 0;
    float heights[kLocateResults] = {};
    std::uint8_t zones[kLocateResults][4] = {};
    std::int32_t kinds[kLocateResults] = {};
};

// The distance pick over the first `count` located surfaces; kind 1 is water.
float pick_by_distance(const LocateResults& results, float a, float b, std::int32_t& index,
                       std::int32_t skip_kind1, std::int32_t& in_band, float& kind1_value);

// The basic vehicle's record: the entity header and the vehicle's own fields.
struct BasicVehicle : EntityHeader {
    qcls::Node* node = nullptr;
    std::uint8_t alive = 1;
    std::uint8_t second_flag = 1;
    float position[3] = {0, 0, 0};
    std::uint8_t zones[4] = {0, 0, 0, 0};
    void* weapons = nullptr;
    void* contact = nullptr;
    std::uint32_t cleared = 0;
    VehicleControls* controls = nullptr;  // owned
    EngineSound* engine_sound = nullptr;
    qeff::AnimEntry* motion_anim = nullptr;
    qeff::AnimEntry* motion_effect = nullptr;
    void* layer = nullptr;

    // ---- Motion (korv3/veh_basic/veh_motion.h).
    std::uint8_t kind = 0;         // 1: a mobile field base
    std::uint8_t update_flag = 0;  // the per-step update runs
    // Rows side, up, back, position.
    float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    float forward[3] = {0, 0, -1};
    float heading_dir[2] = {0, -1};
    float orientation[4] = {1, 0, 0, 0};  // w, x, y, z
    float velocity[3] = {0, 0, 0};
    float speed3[3] = {0, 0, 0};  // side, vertical, longitudinal
    std::uint8_t surface[4] = {0, 0, 0, 0};
    float motion_effect_until = 0;
};

// A bump that another module noted against the vehicle (its `contact`): two
// frame stamps, two flags, the contact's normal, point and distance.
struct BumpReport {
    std::uint32_t stamps[2] = {0, 0};
    std::uint8_t flags[2] = {0, 0};
    float normal[3] = {0, 0, 0};
    float point[3] = {0, 0, 0};
    float distance = 0;
};

// What the release of a vehicle asks of the AI's target code, which lies
// above this module: the entity header's target slots and attached object,
// and its candidate list. The wiring fills it; an empty entry is skipped.
struct VehicleEntityRelease {
    void (*release_entity)(BasicVehicle* vehicle) = nullptr;
    void (*free_candidates)(BasicVehicle* vehicle) = nullptr;
};
VehicleEntityRelease& vehicle_entity_release();

// The vehicle type code of the new-object note.
inline constexpr std::int32_t kBasicVehicleType = 252;

class VehBasicHooks : public qgame::Unported {
public:
    constexpr VehBasicHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/veh_basic/veh_basic_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};

VehBasicHooks* veh_basic_hooks();
void set_veh_basic_hooks(VehBasicHooks* hooks);

BasicVehicle* veh_basic_create(VehicleControls* controls, const char* type, const char* node_name,
                               const char* second);
void veh_basic_attach_controls(BasicVehicle* vehicle, VehicleControls* controls, qcls::Node* node);
void veh_basic_read_sounds(BasicVehicle* vehicle, const qrdr::Node* block, const char* name,
                           std::int32_t flag);
void veh_basic_place(BasicVehicle* vehicle, const float* position, float heading);
std::int32_t veh_basic_take_hit(BasicVehicle* vehicle, WeaponDefinition* weapon, float damage);
void veh_basic_hit_zone_damage(BasicVehicle* vehicle, WeaponDefinition* weapon, std::int32_t zone,
                               float damage);
void veh_basic_die(BasicVehicle* vehicle, std::int32_t a, std::int32_t b);
// Gives back everything the vehicle holds (engine sound, controls, node,
// motion effect, weapons, bump report, targets) and unregisters it; the
// record itself stays.
void veh_basic_release(BasicVehicle* vehicle);
// Releases the vehicle, frees its candidate list and deletes the record.
void veh_basic_free(BasicVehicle* vehicle);
// The zone list from the ground under the vehicle, and the node's zone id.
void veh_basic_update_zone(BasicVehicle* vehicle);
// Clears the drive's motion, sets its gravity and puts the collision points
// around the vehicle's world position, then updates the zone.
void veh_basic_reset_motion(BasicVehicle* vehicle, float gravity);
void veh_basic_show_damage_tint(BasicVehicle* vehicle, bool on);
// The direction turned by the vehicle's orientation (3x3, row after row),
// within the gun's pitch limits.
bool veh_basic_in_gun_limits(BasicVehicle* vehicle, const float* direction, const float* orientation);
// Four developer lines: the vehicle's state, its place and heading, its zones
// and the camera's.
void veh_basic_debug_report(BasicVehicle* vehicle);
// Hands the vehicle the vehicle camera mode of the camera's current mode id;
// nothing when no vehicle mode has that id.
void veh_basic_set_camera_mode(BasicVehicle* vehicle);
void load_veh_hud_icons();
void free_veh_hud_icons();
// Ally, enemy, other.
const std::uint32_t* veh_hud_icons();

// The engine sound list (at most 64 sounds).
struct EngineSound {
    EngineSound** owner = nullptr;
    void* sound = nullptr;
    void* playing = nullptr;
};
inline constexpr std::size_t kEngineSoundLimit = 64;
inline constexpr const char* kVehBasicSource = "C:\\morvane\\Korv3\\veh_basic";
inline constexpr std::int32_t kLineSoundListFull = 856;

EngineSound* engine_sound_find(const char* name);
std::int32_t engine_sound_play(EngineSound** slot, const float* position, const float* velocity,
                               std::int32_t flag);
void engine_sound_release(EngineSound** slot);
void engine_sounds_stop_all();
std::size_t engine_sound_count();

// Weapon flag bits the hits read.
inline constexpr std::uint32_t kImpactBit = 0x400000;
inline constexpr std::uint32_t kFreezeBit = 0x400;

}  // namespace korv3
