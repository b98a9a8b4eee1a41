#pragma once
// A mech configuration: one way of fitting out a chassis (items, armour and
// its spread over the body, engine, heat sinks, internal structure), with the
// rules that decide whether it may be used, its mass and critical-space
// arithmetic, its binary record and checksum, and the compact remote record
// sent to the other players.
//
// Body locations: 1 centre torso, 2 left arm, 3 right arm, 4 left leg, 5 right
// leg, 6 head, 7 left torso, 8 right torso, with 12, 12, 12, 6, 6, 6, 12, 12
// critical spaces (78 in all). Armour places 0-10: centre, left and right
// torso fronts, their rears (partners 0-3, 1-4, 2-5), head, arms, legs.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "korv3/mechconfig/config_item.h"
#include "korv3/mechtables/mass_rule.h"

namespace korv3 {

class MechConfig {
public:
    MechConfig(std::int32_t chassis, const char* name);
    MechConfig(const MechConfig&) = delete;
    MechConfig& operator=(const MechConfig&) = delete;
    // Tells the freed-object watch (config_item.h).
    ~MechConfig();

    // ---- Items.
    ConfigItem* add_copy(const ConfigItem* item, std::int32_t n);
    ConfigItem* add_equipment(std::int32_t type, std::int32_t variant, std::int32_t n);
    ConfigItem* add_ammo(std::int32_t type, std::int32_t n);
    // True when the item was destroyed because no unit was left.
    bool remove_count(ConfigItem* item, std::int32_t n);
    ConfigItem* find_equal(const ConfigItem* item) const;

    // ---- Counts and settings.
    std::int32_t heat_sink_items() const;
    std::int32_t jump_jet_items() const;
    std::int32_t weapon_count() const;
    std::int32_t equipment_count(std::int32_t type, std::int32_t variant) const;
    std::int32_t max_jump_jets() const;
    std::int32_t set_engine_rating(std::int32_t rating);
    std::int32_t ferro_spaces() const;
    std::int32_t endo_spaces() const;
    std::int32_t engine_spaces() const;
    std::int32_t free_spaces() const;
    void update_spaces();
    // Part 0 engine, 1 heat sinks, 2 jump jets, 3 structure, 4 armour,
    // 5 weapons, 6 ammunition, 7 other equipment, 8 the chassis mass; -1 the
    // total.
    double mass(std::int32_t part) const;
    // Parts 0-7 as the mass rule weighs them (the structure left to it).
    LoadoutMass mass_parts() const;
    void distribute_armor();
    bool is_valid(bool check_checksum) const;
    // The rules of is_valid without its free pass for chassis 7 and without
    // the checksum: what a configuration from another player must meet.
    bool fits_rules() const;

    // ---- Records.
    std::uint32_t write(std::FILE* file);
    bool read(std::FILE* file);
    std::uint32_t checksum() const;
    std::vector<std::uint32_t> to_remote() const;
    static std::unique_ptr<MechConfig> from_remote(const std::uint32_t* words, std::size_t count);

    ItemList items;
    std::int32_t chassis = -1;
    std::string name;  // empty: no name
    std::uint8_t user_made = 0;
    std::uint8_t reserved_byte = 0;
    std::uint8_t hidden = 0;
    std::uint8_t changed = 0;
    std::uint8_t endo_steel = 0;
    std::int32_t engine_index = 0;
    std::uint8_t xl = 0;
    float armor_tons = 0.0f;
    std::int32_t armor_tech = 3;
    std::uint8_t ferro = 0;
    std::int32_t armor[11] = {};
    std::int32_t heat_sink_tech = 3;
    std::int32_t heat_sinks = 10;
    std::uint8_t double_sinks = 0;
    std::int32_t reserved[2] = {};
    float motion[4] = {1.2566368579864502f, 0.5f, 1.2999999523162842f, 3.0f};
    std::int32_t stored_checksum = 0;
    std::int32_t free_total = 0;
    std::int32_t free[9] = {};  // by body location 1-8

private:
    ConfigItem* append(std::unique_ptr<ConfigItem> item);
};

struct ConfigCopyOptions {
    // Called with the copy before its spaces are recomputed.
    void (*callback)(MechConfig& copy, void* user) = nullptr;
    void* user = nullptr;
};

std::unique_ptr<MechConfig> config_copy(const char* name, const MechConfig& source);
std::unique_ptr<MechConfig> config_copy_with(const char* name, const MechConfig& source,
                                             const ConfigCopyOptions* options);
// A configuration for chassis -1 read from the file; null when the name or
// file is null or the read gives false.
std::unique_ptr<MechConfig> config_read_new(const char* name, std::FILE* file);

// The most items a remote record may make (a configuration's 78 critical
// spaces and its few items that take none are far below it).
inline constexpr std::size_t kMaxRemoteItems = 256;

}  // namespace korv3
