#pragma once
// The land mines of the loaded world: points that explode with one weapon
// when a vehicle comes within a radius. Read from "landmines.qrd" when a
// mission loads, tested whenever a vehicle's frame changes, and read by the
// HUD for the radar. One module state for the program; main thread only.

#include <cstddef>
#include <cstdint>

namespace qrdr {
struct Node;
}

namespace korv3 {

struct WeaponDefinition;

struct LandMine {
    std::int32_t active = 1;
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
static_assert(sizeof(LandMine) == 16);

// The shot that a mine fires: aimed at the mine, its height kept.
struct MineShot {
    float target[3] = {0.0f, 0.0f, 0.0f};
    float direction[4] = {-1.0f, 1.0f, 1.0f, 1.0f};
};

// Where a mine went off, with its weight.
struct MineHit {
    float point[3] = {0.0f, 0.0f, 0.0f};
    float weight = 0.0f;
};

// Optional entries; an empty one means the reader's or the weapon code's own
// step. Only the ground test has no such step: without it no effect is fired.
struct LandmineCalls {
    qrdr::Node* (*load)(const char* file, const char* key) = nullptr;
    void (*free_tree)(qrdr::Node* tree) = nullptr;
    WeaponDefinition* (*find_weapon)(const char* name) = nullptr;
    // 0 when the world's point query ran for the point.
    std::int32_t (*ground_test)(float x, float y, float z) = nullptr;
    void (*fire_effect)(WeaponDefinition* weapon, MineShot* shot, MineHit* hit) = nullptr;
    bool (*damage_test)(WeaponDefinition* weapon, MineHit* hit, std::int32_t count) = nullptr;
    void (*apply_damage)(WeaponDefinition* weapon, MineHit* hit) = nullptr;
};
LandmineCalls& landmine_calls();

// Reads the mines of `key` from `file` (the key is given twice, as the
// loader takes it). A missing file answers true and changes nothing; a file
// without a usable weapon answers false and loads no mines.
bool landmines_load(const char* file, const char* key, const char* key_again);

// True when a mine within the radius of the position exploded.
bool landmines_check(const float* position);

// Forgets the mines, the weapon and the radius: what a mission load or unload
// does before anything else.
void landmines_clear();

std::size_t landmine_count();
// The mine at `index`, or null past the end.
const LandMine* landmine_at(std::size_t index);
float landmine_radius();
float landmine_radius_sq();
WeaponDefinition* landmine_weapon();

}  // namespace korv3
