#pragma once
// Target and trap records: the world objects that can be targeted and damaged
// ("targets.qrd") and the mission's traps ("traps.qrd"), one record an entry:
// health, destroy animation, aimed and centre nodes, the shown name, radar,
// HUD, reticle and zoom flags, height, and valves to set as health falls.

#include <cstdint>
#include <vector>

#include "korv3/ai/rdr_file.h"

namespace korv3::ai {

struct HealthStep {
    Valve* valve = nullptr;
    std::int32_t value = 0;
    float threshold = 0;
};

// Flag bits of a target record.
inline constexpr std::uint8_t kTargetHealthGiven = 0x01;
inline constexpr std::uint8_t kTargetAnimRoot = 0x02;
inline constexpr std::uint8_t kTargetRadar = 0x04;
inline constexpr std::uint8_t kTargetDisplay = 0x08;
inline constexpr std::uint8_t kTargetReticle = 0x10;
inline constexpr std::uint8_t kTargetZoom = 0x20;

struct TargetRecord {
    std::int32_t kind = 2;
    const char* name = nullptr;  // the text table's text, or the key in the loaded file
    float health = 100.0f;
    const char* destroy_animation = nullptr;  // texts point into the loaded file
    const char* target_node = nullptr;
    const char* centroid_node = nullptr;
    float target_offset[3] = {0, 0, 0};
    float centroid_offset[3] = {0, 0, 0};
    std::vector<HealthStep> health_steps;
    float height = 0;
    std::uint8_t flags = kTargetReticle | kTargetZoom;

    void free_list() { health_steps.clear(); }
};

RecordFile& targets_file();
RecordFile& traps_file();

// Resets the record and reads one entry's value into it; null for a null value.
TargetRecord* read_target_record(TargetRecord* record, const qrdr::Node* value, const char* name);

}  // namespace korv3::ai
