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

#include "korv3/ai_records/ai_param_block.h"
#include "korv3/ai_records/ai_target.h"

namespace korv3::ai {

class BrainControls;
class Region;
class Valve;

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
