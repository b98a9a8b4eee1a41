#pragma once
// The data all mechs of one chassis share: its two model trees, its motions
// with the speed band of each gait, its falls, canned effects, sounds, damage
// effect names, the sounds and effects of its feet on each soil, its camera
// list and its cockpit HUD. One counted record per chassis, listed module-wide
// until the last holder drops it or the mission ends. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qgame/hook_form.h"

namespace qcls {
struct Node;
}
namespace qrdr {
struct Node;
}

namespace korv3 {

class MechDefinition;
class MechAnim;
class MechAction;
struct MechData;

inline constexpr const char* kMechDataSource = "C:\\Morvane\\Korv3\\mech_data";
// The sounds of one chassis's shared record (the mechs' common sounds are
// the sound module's own table).
inline constexpr int kChassisSoundCount = 25;
inline constexpr int kMotionCount = 13;
inline constexpr int kFallCount = 9;
inline constexpr int kSoilCount = 11;
inline constexpr float kLimpSpeed = 13.0f;

// The canned effects by index.
inline constexpr std::int32_t kCannedEject = 0;
inline constexpr std::int32_t kCannedJumpJets = 1;
inline constexpr std::int32_t kCannedNarc = 2;

struct CannedEffect {
    void* effect = nullptr;
    float offset[3] = {0.0f, 0.0f, 0.0f};
    qcls::Node* node = nullptr;
};

struct SoilRecord {
    std::array<void*, kSoilCount> sounds{};
    std::array<void*, kSoilCount> effects{};
    std::array<float, kSoilCount> factors{};
};

// The holder of the cockpit model (or an empty node).
struct HudCage {
    qcls::Node* node = nullptr;
};

struct MechData {
    MechData();
    ~MechData();
    MechData(const MechData&) = delete;
    MechData& operator=(const MechData&) = delete;

    float switch_distances[2] = {0.0f, 0.0f};
    std::int32_t references = 0;
    std::int32_t chassis = -1;
    std::string key;
    qcls::Node* build_tree = nullptr;
    qcls::Node* trees[2] = {nullptr, nullptr};
    std::uint8_t usable = 0;
    std::uint8_t reported = 0;
    void* cameras = nullptr;
    std::array<void*, kChassisSoundCount> sounds{};
    std::array<std::unique_ptr<MechAnim>, kMotionCount> motions;
    float bands[kMotionCount][2] = {};
    std::array<std::unique_ptr<MechAction>, kFallCount> actions;
    CannedEffect canned[3];
    float limp_speed = kLimpSpeed;
    std::unique_ptr<SoilRecord> soils;
    void* part_effects[4][3] = {};
    void* wreck_effects[14] = {};
    void* hud = nullptr;
    std::unique_ptr<HudCage> hud_cage;
    // The models hung on a mech of the chassis; the first goes under the
    // torso (`Torso::mount_model`).
    std::vector<qcls::Node*> mounts;
};

// ---- The hooks.
class MechDataHooks : public qgame::Unported {
public:
    constexpr MechDataHooks() = default;
#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/mech/mech_data_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};
void set_mech_data_hooks(MechDataHooks* hooks);
MechDataHooks* mech_data_hooks();

// ---- Records.
MechData* mech_data_find(std::int32_t chassis, bool make);
MechData* mech_data_new(std::int32_t chassis);
bool mech_data_setup(MechData& data);
void mech_data_free(MechData* data);
// Drops one reference; the record is freed when none is left.
void mech_data_release(MechData* data);
void mech_data_free_all();
void mech_data_free_effect_nodes();
void mech_data_reload_effects();
void mech_data_set_detail_scale(float scale);
// Every listed record (each chassis at most once).
const std::vector<MechData*>& mech_data_list();

void mech_sounds_load(MechData& data);
void mech_damage_names_load(MechData& data);
void mech_soils_load(MechData& data);
const char* soil_name(std::int32_t soil);
void mech_motions_load(MechData& data);
bool mech_motion_load(MechData& data, const qrdr::Node* motion_node, std::int32_t number);
bool mech_fall_load(MechData& data, std::int32_t number);
void mech_hud_cage_make(MechData& data, std::int32_t a, std::int32_t b);
// Plays the record's canned effect of the index and answers the effect's play
// result (null for an index out of range). Without a node the canned node is
// copied (nothing plays when there is none to copy) and the copy is listed
// for deletion at the end of the mission. The effect plays at the canned
// offset plus the given offset (none: zero), where a given offset also moves
// the node, with the rotation (none: zero).
void* canned_effect_play(MechData& data, std::int32_t index, qcls::Node* node, const float* offset,
                         const float* rotation);

float top_speed(std::int32_t engine, float mass);
float lab_speed(std::int32_t engine, float mass, bool running);
float speed_bands(const MechData& data, float* out, float scale);
std::unique_ptr<MechAnim> motion_copy_of(const MechData& data, std::int32_t number);
std::unique_ptr<MechAction> fall_copy_of(const MechData& data, std::int32_t number);

// The music's output and its replay, filled by the sound wiring; empty
// entries skip their step.
struct MusicCalls {
    void (*stop)() = nullptr;
    void (*play_last)() = nullptr;
    void (*set_volume)(std::uint16_t left, std::uint16_t right) = nullptr;
};
MusicCalls& music_calls();
void music_volume_set(std::uint16_t left, std::uint16_t right);

// The default speed bands and the motion and fall names.
extern const char* const kMotionNames[kMotionCount];
extern const char* const kFallNames[kFallCount];
extern const char* const kMechSoundNames[kChassisSoundCount];

}  // namespace korv3
