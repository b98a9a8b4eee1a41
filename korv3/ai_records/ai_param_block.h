#pragma once
// The parameter block of one vehicle's AI parameters: the plain record that the
// mission's vehicle file fills and a brain copies whole. The mission's vehicle
// names and the engine's entity queries read it below the AI, so it stands
// apart from the AI's behaviour (korv3/ai/ai_params.h builds on it).

#include <cstdint>

namespace korv3::ai {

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

}  // namespace korv3::ai
