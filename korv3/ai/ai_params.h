#pragma once
// The AI parameters of one vehicle: how far it sees and attacks, how long it
// engages and when it gives up, how it manoeuvres, the net it starts on, its
// team, its radio voice, and conditions that switch valves. The mission's
// vehicle file fills one record per vehicle; every brain copies its record
// and changes a few fields of its own copy at run time.
//
// Ranges are held squared and the heading in radians (the working units);
// the vehicle file and the editors use plain distances and degrees, to which
// `normalize` converts and from which `to_working_units` converts back.

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "korv3/ai/ai_target.h"

namespace korv3::ai {

class BrainControls;
class Region;
class Valve;

// Bits of AiParamBlock::flags.
inline constexpr std::uint8_t kLeashTest = 0x01;
inline constexpr std::uint8_t kTimeLimitTest = 0x02;
inline constexpr std::uint8_t kLowHealthTest = 0x04;
inline constexpr std::uint8_t kHealthLossTest = 0x08;
inline constexpr std::uint8_t kP12FlagA = 0x10;
inline constexpr std::uint8_t kP12FlagB = 0x20;
inline constexpr std::uint8_t kP13Flag = 0x40;
inline constexpr std::uint8_t kCanConfigure = 0x80;

// The parameter block: copied as a whole, compared field by field.
struct AiParamBlock {
    std::int32_t net_number = 0;
    float start_position[3] = {0.0f, 0.0f, 0.0f};
    float start_heading = 0.0f;
    std::int32_t team = 0;
    float activation_range = 250000.0f;  // squared
    float attack_range = 10000.0f;       // squared
    float leash_range = 40000.0f;        // squared
    float arrive_distance = 50.0f;
    float near_distance = 42.0f;
    float params_7 = 200.0f;
    float fire_delay_a = 2.0f;
    float fire_delay_b = 1.0f;
    std::int32_t attack_enabled = 0;
    std::int32_t movement_kind = 0;
    float circle_radius = 50.0f;
    float circle_band = 50.0f;
    float engagement_time = 20.0f;
    float low_health_level = 0.1f;
    std::int32_t inert = 0;
    float rearm_delay = 30.0f;
    std::int32_t rearm_delay_on = 0;
    std::int32_t rearm_stop = 0;
    float scan_time_min = 5.0f;
    float scan_time_max = 15.0f;
    float manoeuvre_time_min = 10.0f;
    float manoeuvre_time_max = 20.0f;
    float station_far = 900.0f;  // squared
    float station_near = 15.0f;
    float jump_height = 50.0f;
    std::int32_t avoid_on = 1;
    float cruise_throttle = 1.0f;
    std::int32_t always_active = 0;
    std::int32_t wake_on_player = 1;
    float p4_value_3 = 0.2f;
    float circle_throttle = 1.0f;
    std::int32_t scan_aim = 1;
    std::int32_t scan_hit = 1;
    std::int32_t scan_time = 1;
    std::int32_t manoeuvre_kind = 0;
    float scan_aim_interval = 4.0f;
    float fire_interval = 4.0f;
    float scan_hit_interval = 4.0f;
    float health_loss_limit = 0.5f;
    float p10_value = 1.0f;
    std::int32_t p10_flag = 0;
    float p11_value = 0.5f;
    std::int32_t chassis = -1;
    std::int32_t skin = 0;
    std::uint8_t flags = kLeashTest | kP13Flag | kCanConfigure;  // 0xC1
    std::uint8_t squad_flags = 0x02;
    std::uint8_t spare[2] = {0, 0};
};

// Bits of ParamCondition::mode.
inline constexpr std::uint8_t kConditionAlways = 0x01;
inline constexpr std::uint8_t kConditionInvert = 0x02;
inline constexpr std::uint8_t kConditionAmmo = 0x04;
inline constexpr std::uint8_t kConditionHit = 0x08;
inline constexpr std::uint8_t kConditionHealth = 0x10;
inline constexpr std::uint8_t kConditionHeat = 0x20;
inline constexpr std::uint8_t kConditionSight = 0x40;
inline constexpr std::uint8_t kConditionNear = 0x80;
// Bits of ParamCondition::region_mode.
inline constexpr std::uint8_t kRegionInside = 0x01;
inline constexpr std::uint8_t kRegionOutside = 0x02;

// One condition: when it fires it switches its valve.
struct ParamCondition {
    float ammo_level = 0.0f;
    float health_level = 0.0f;
    float heat_level = 0.0f;
    float sight_range = 0.0f;  // squared
    float near_range = 0.0f;   // squared
    Region* region = nullptr;
    std::uint8_t mode = kConditionAlways;
    std::uint8_t region_mode = 0;
    std::uint8_t spare = 0;
    Valve* valve = nullptr;
};

using ConditionList = std::list<ParamCondition>;

// The nearest hostile contact of a vehicle, looked up once a frame on first
// need and shared by the brain's steps.
struct ContactCache {
    bool looked_up = false;
    Contact* contact = nullptr;

    Contact* get(EntityHandle self);
    void forget() { looked_up = false, contact = nullptr; }
};

// The fields of the block are the record's own (`params.attack_range`).
class AiParams : public AiParamBlock {
public:
    AiParams() = default;
    AiParams(const AiParams& other);
    AiParams& operator=(const AiParams& other);
    virtual ~AiParams() = default;

    // The block = defaults, team 2, no conditions, no texts.
    void reset();
    // Working units to the plain units of files and editors, and back.
    void normalize();
    void to_working_units();
    // Evaluates the conditions in list order (once a frame from the brain).
    void check_conditions(BrainControls& controls, EntityHandle self, ContactCache& cache);

    bool block_equal(const AiParams& other) const;
    bool conditions_equal(const AiParams& other) const;
    // Both present and equal.
    static bool text_equal(const std::optional<std::string>& a, const std::optional<std::string>& b);
    // "stealth" 0, "player" 1, any other name or none 2.
    static std::int32_t team_of_name(const char* name);
    // The packed team word of a team kind: 0 gives 1, 1 gives 2, any other 0.
    static std::uint32_t team_word(std::int32_t kind);

    AiParamBlock& block() { return *this; }
    const AiParamBlock& block() const { return *this; }

    // A word outside the block: zeroed, never copied or compared.
    std::uint32_t spare_word = 0;
    std::unique_ptr<ConditionList> conditions;
    std::optional<std::string> pilot;
    std::optional<std::string> sound_tag;
};

}  // namespace korv3::ai
