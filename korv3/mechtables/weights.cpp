// Engine, equipment and weapon weights.

#include "korv3/mechtables/weights.h"

#include <cmath>

#include "korv3/mechtables/mech_tables.h"

namespace korv3 {
namespace {

// Indexed by engine_index: 79 entries reach from rating 10 to 400 because (400 - 10) / 5 is 78.
// Rating 300 is index 58, so 19.0 tons. The literal 78 in the functions below must follow any
// change of the length.
constexpr float kEngineTons[79] = {
    0.5f,  0.5f,  0.5f,  0.5f,  1.0f,  1.0f,  1.0f,  1.0f,  1.5f,  1.5f,   // 10-55
    1.5f,  2.0f,  2.0f,  2.0f,  2.5f,  2.5f,  3.0f,  3.0f,  3.0f,  3.5f,   // 60-105
    3.5f,  4.0f,  4.0f,  4.0f,  4.5f,  4.5f,  5.0f,  5.0f,  5.5f,  5.5f,   // 110-155
    6.0f,  6.0f,  6.0f,  7.0f,  7.0f,  7.5f,  7.5f,  8.0f,  8.5f,  8.5f,   // 160-205
    9.0f,  9.5f,  10.0f, 10.0f, 10.5f, 11.0f, 11.5f, 12.0f, 12.5f, 13.0f,  // 210-255
    13.5f, 14.0f, 14.5f, 15.5f, 16.0f, 16.5f, 17.5f, 18.0f, 19.0f, 19.5f,  // 260-305
    20.5f, 21.5f, 22.5f, 23.5f, 24.5f, 25.5f, 27.0f, 28.5f, 29.5f, 31.5f,  // 310-355
    33.0f, 34.5f, 36.5f, 38.5f, 41.0f, 43.5f, 46.0f, 49.0f, 52.5f,         // 360-400
};

struct EquipmentNumbers {
    float clan_tons, other_tons;
    std::int32_t clan_slots, other_slots;
};
// One row per equipment index, so the order is part of the data. Row 6 costs nothing on the clan
// side but 5 tons and 5 slots on the other. With fewer rows than kEquipmentCount the rest would
// silently be zero.
constexpr EquipmentNumbers kEquipment[kEquipmentCount] = {
    {0.5f, 0.5f, 1, 1}, {0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 0, 0}, {1.0f, 1.0f, 1, 1}, {1.0f, 1.5f, 1, 2},
    {0.0f, 0.5f, 0, 1}, {0.0f, 5.0f, 0, 5}, {0.0f, 1.0f, 0, 1}, {1.0f, 1.5f, 1, 2}, {1.0f, 1.0f, 1, 1},
    {1.0f, 1.0f, 2, 3}, {0.5f, 0.5f, 1, 1}, {2.0f, 3.0f, 3, 3}, {1.0f, 1.0f, 1, 1}, {1.0f, 1.0f, 1, 1},
};

// While this is null, every weapon weight, slot count and shot weight below reads as 0.
WeaponLabLookup g_lookup = nullptr;

// Looked up anew on each call and never kept, so the records may change between calls.
const WeaponLabRecord* lab_record(std::int32_t index) {
    return g_lookup ? g_lookup(weapon_key(index)) : nullptr;
}

}  // namespace

// The rating is clamped before the unsigned cast, and the division rounds down: 303 gives 293 / 5
// = 58, which engine_rating turns back into 300.
std::uint32_t engine_index(std::int32_t rating) {
    if (rating < 10) rating = 10;
    if (rating > 400) rating = 400;
    return static_cast<std::uint32_t>((rating - 10) / 5);
}

std::int32_t engine_rating(std::uint32_t index) {
    return index <= 78 ? 10 + 5 * static_cast<std::int32_t>(index) : 0;
}

std::int32_t engine_rating(Engine engine) {
    return engine_rating(engine.index);
}

// The rounding comes before the halving: rating 200 weighs 8.5 tons, so its XL form is 9 x 0.5 =
// 4.5, not 4.25.
float engine_weight(std::uint32_t index, bool xl) {
    if (index > 78) return 0.0f;
    const float tons = kEngineTons[index];
    return xl ? std::ceil(tons) * 0.5f : tons;
}

float engine_weight(Engine engine) {
    return engine_weight(engine.index, engine.xl);
}

float equipment_weight(std::int32_t index, std::int32_t tech) {
    if (index < 0 || index >= kEquipmentCount) return 0.0f;
    return tech == 1 ? kEquipment[index].clan_tons : kEquipment[index].other_tons;
}

std::int32_t equipment_slots(std::int32_t index, std::int32_t tech) {
    if (index < 0 || index >= kEquipmentCount) return 0;
    return tech == 1 ? kEquipment[index].clan_slots : kEquipment[index].other_slots;
}

void set_weapon_lab_lookup(WeaponLabLookup lookup) {
    g_lookup = lookup;
}

float weapon_weight(std::int32_t index, std::int32_t tech) {
    const WeaponLabRecord* r = lab_record(index);
    if (!r) return 0.0f;
    return tech == 1 ? r->clan_tons : r->sphere_tons;
}

std::int32_t weapon_slots(std::int32_t index, std::int32_t tech) {
    const WeaponLabRecord* r = lab_record(index);
    if (!r) return 0;
    return tech == 1 ? r->clan_slots : r->sphere_slots;
}

float ammo_weight(std::int32_t index) {
    const WeaponLabRecord* r = lab_record(index);
    return r ? r->shot_tons : 0.0f;
}

}  // namespace korv3
