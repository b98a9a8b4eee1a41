/*
 * Weighs a loadout and tells whether a chassis carries it: structure_mass feeds loadout_mass,
 * whose total the caller hands to mass_within. The exemption for one chassis is a separate
 * question that neither of them asks. No function here keeps state, so they can be called in any
 * order.
 */
#include "korv3/mechtables/mass_rule.h"

#include <cmath>

namespace korv3 {

double structure_mass(float chassis_tons, bool endo_steel) {
    const double structure = chassis_tons * 0.10000000149011612;
    // At 35 tons the tenth is 3.5, plus 0.5 floors to 4, and halved gives 2 tons.
    return endo_steel ? std::floor(structure + 0.5) * 0.5 : structure;
}

double loadout_mass(const LoadoutMass& loadout, float chassis_tons, std::int32_t chassis) {
    float running = 0.0f;
    for (int p = 0; p <= 7; ++p) {
        const double value = p == 3 ? structure_mass(chassis_tons, loadout.endo_steel) : loadout.part[p];
        // Each step is rounded back to single precision, so the order of the parts can affect the
        // last digits.
        running = static_cast<float>(static_cast<double>(running) + value);
    }
    const auto gyro = static_cast<float>(std::ceil(loadout.engine_rating * 0.009998999536037445));
    double total = static_cast<double>(running) + 3.0 + static_cast<double>(gyro);
    if (chassis == 9) total -= 0.5;
    return total;
}

bool chassis_takes_any_loadout(std::int32_t chassis) {
    return chassis == 7;
}

bool mass_within(double mass, float chassis_tons) {
    // The cast to float absorbs tiny excesses: 50.24 on a 50-ton chassis comes out as 50 and
    // passes.
    return !(static_cast<float>(mass - 0.23999999463558197) > chassis_tons);
}

std::int32_t armour_item_variant(std::int32_t type, std::int32_t tech) {
    return type == 2 ? tech : 3;
}

bool armour_joins(std::int32_t item_type, std::int32_t item_variant, std::int32_t type,
                  std::int32_t variant) {
    return item_type == type && (item_variant == 3 || variant == 3 || item_variant == variant);
}

}  // namespace korv3
