#pragma once
// The numbers behind the mech lab's construction rules that no definition file
// holds: the engine table (ratings 10 to 400 in steps of 5, standard and XL),
// each equipment's tons and slots per tech side, and a weapon's tons, slots
// and tons per shot as the weapons table gives them.

#include <cstdint>

namespace korv3 {

// ---- Engines: table index i is the rating 10 + 5 x i (0-78).

struct Engine {
    std::uint32_t index = 0;
    bool xl = false;
};

std::uint32_t engine_index(std::int32_t rating);  // rating held to 10-400
std::int32_t engine_rating(std::uint32_t index);  // 0 past 78
std::int32_t engine_rating(Engine engine);
// The standard engine's tons; an XL engine's rounded up to a whole ton and
// halved; 0 past 78.
float engine_weight(std::uint32_t index, bool xl);
float engine_weight(Engine engine);

// ---- Equipment: tech side 1 is clan, every other value the other side.

float equipment_weight(std::int32_t index, std::int32_t tech);
std::int32_t equipment_slots(std::int32_t index, std::int32_t tech);

// ---- Weapons, from the weapons table's lab record of the weapon's key.

// What the weapons table knows of a weapon for the lab: its MASS block's
// "clan" and "sphere" pairs and the tons of one shot (0 without ammunition).
struct WeaponLabRecord {
    float clan_tons = 0;
    std::int32_t clan_slots = 0;
    float sphere_tons = 0;
    std::int32_t sphere_slots = 0;
    float shot_tons = 0;
};

// The weapons table's lookup by key (null when it has no such record). The
// weapons module installs it when its table is loaded; null empties the slot.
using WeaponLabLookup = const WeaponLabRecord* (*)(const char* key);
void set_weapon_lab_lookup(WeaponLabLookup lookup);

// 0 when the index is not a weapon or the table has no record of its key.
float weapon_weight(std::int32_t index, std::int32_t tech);
std::int32_t weapon_slots(std::int32_t index, std::int32_t tech);
float ammo_weight(std::int32_t index);

}  // namespace korv3
