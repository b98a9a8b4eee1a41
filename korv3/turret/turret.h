#pragma once
// The mission's turrets: fixed gun emplacements built from the turret
// definition file over the world's named nodes, one record a turret. Each game
// step a live turret searches for a target on its share of the 30 Hz ticks,
// turns its turning part and gun toward the target within its limits, and
// fires its weapon in bursts; a hit callback takes damage and shuts it down
// with its destroy animation. Everything outside goes through the current
// TurretHooks (korv3/turret/turret_hooks.h), by 32-bit handles (0 none).
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "draxel/qreader/node.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/turret/turret_hooks.h"

namespace korv3::tur {

// The kinds of yaw limit a turret aims within.
enum class YawKind : std::int32_t { kFixed = 0, kNarrow = 1, kWide = 2, kFull = 3 };

struct AimLimits {
    YawKind kind = YawKind::kFull;
    float sin_min = 0, cos_min = 0, sin_max = 0, cos_max = 0;
    float first[3] = {0, 0, 0};
    float second[3] = {0, 0, 0};
};

// Line numbers of the turret reports.
inline constexpr std::int32_t kLineNoHitCallback = 545;
inline constexpr std::int32_t kLineNoDestroyAnim = 550;
inline constexpr std::int32_t kLineReadFailed = 1159;

// Animation commands a turret answers.
inline constexpr std::int32_t kCommandWake = 50;
inline constexpr std::int32_t kCommandSleep = 51;
inline constexpr std::int32_t kCommandDestroy = 52;

struct Turret : ::korv3::EntityHeader {
    using AimLimits = ::korv3::tur::AimLimits;

    std::uint32_t entity = 0;
    std::uint32_t node = 0;
    std::uint8_t alive = 0;
    std::uint32_t target_node = 0;
    std::uint32_t centroid_node = 0;
    std::uint8_t zones[4] = {0, 0, 0, 0};
    std::uint32_t last_attacker = 0;
    std::int32_t serial = 0;
    std::uint32_t healthy = 0;
    float position[3] = {0, 0, 0};
    std::uint32_t deactivate_node = 0;
    std::uint32_t yaw_part = 0;
    std::uint32_t yaw_part_matrix = 0;
    std::uint32_t gun = 0;
    float firepoint_offset[2][3] = {{0, 0, 0}, {0, 0, 0}};
    std::uint32_t gun_matrix = 0;
    float aim[3] = {0, 0, 0};
    std::uint32_t effect_node = 0;
    float effect_time = 0;
    std::uint8_t has_ams = 0;
    std::uint8_t ams_has_target = 0;
    AntiMissile* ams = nullptr;  // owned
    std::uint32_t weapon = 0;
    std::int32_t ammo = 50;
    float detection_range = 200.0f;
    std::uint8_t on_target = 0;
    std::int32_t firepoint_index = 0;
    std::int32_t parts_kind = 0;
    std::uint32_t firepoint[2] = {0, 0};
    float fire_direction[3] = {0, 0, -1};
    float muzzle[3] = {0, 0, 0};
    float extra_vector[3] = {0, 0, 0};
    float fire_rate = 1.0f;
    float next_fire_time = 1.0f;
    float burst_end = 0;
    float burst_length = 0;
    float burst_pause = 0;
    std::uint32_t beam = 0;
    std::uint8_t beam_on = 0;
    // Handed with every shot: a flag, the target, the aim point and a word 0.
    std::int32_t target_flag = 0;
    std::uint32_t target_entity = 0;
    std::uint32_t aim_point = 0;
    std::uint32_t target_last = 0;
    std::int64_t last_tick = -1;
    float yaw_min = -6.2831855f;
    float yaw_max = 6.2831855f;
    AimLimits limits;
    std::uint32_t destroy_anim = 0;
    float health = 1.0f;
    float damage_factor = 1.0f;
    std::uint8_t has_target = 0;
    std::vector<std::uint32_t> wakeup_anims;
    std::vector<std::uint32_t> onfire_anims;
    std::vector<std::uint32_t> aux_anims;
    std::vector<std::uint32_t> sleep_anims;
    std::uint8_t idle = 0;
    std::uint32_t fire_sound = 0;
    // Differs from the old game: set once the destroy animation has been
    // started, so a dead turret's later steps do not start it again.
    std::uint8_t destroy_played = 0;

    static Turret* setup(Turret* record, std::uint32_t entity, std::uint32_t node,
                         std::uint32_t default_destroy, const qrdr::Node* block);
    static void read_definition(Turret* record, std::uint32_t default_destroy, const qrdr::Node* block);
    static void release(Turret* record);

    static void update(Turret* record);
    static bool find_target(Turret* record, std::uint32_t player);
    static bool aim_at(Turret* record, std::uint32_t aim_point);
    static void set_aim_limits(AimLimits* limits, float a, float b, float c, float d);
    static void lift_direction(float v[3], float s);
    static std::int32_t take_damage(Turret* record, float damage);
    static void shut_down(Turret* record, bool destroyed);
    static void on_command(Turret* record, std::int32_t value, std::int32_t code);
    static void show_damage_tint(Turret* record, bool on);
    static bool zone_sees_player(Turret* record);
    static bool contact_in_range(Turret* record);
};

// The approximate square root of the aiming: the float whose bit pattern is
// the argument's shifted right by one (arithmetically) plus 0x1FC00000.
float approx_sqrt(float v);

// Builds the mission's turrets from the definition file; true when the file
// could be loaded. `flag` goes to each turret's zone set-up.
bool build_turrets(const char* file, std::int32_t flag);
// The mission's turrets, in creation order.
std::vector<Turret*>& turret_list();
// 0 ally, 1 enemy, 2 other; 0 for any other index.
std::uint32_t hud_icon(std::int32_t index);
// Frees the HUD icons and the loaded definition file.
void release_turret_build();
// The number of turrets made (the next serial) and the search rotation.
std::uint32_t& turret_counter();
std::uint32_t& search_rotation();
// A list nothing adds to: its walkers see no entries.
std::vector<const char*>& turret_tick_lists();

}  // namespace korv3::tur
