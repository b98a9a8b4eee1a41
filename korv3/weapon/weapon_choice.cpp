// The AI's choice of what to fire from a vehicle's weapon groups.

#include <array>
#include <limits>
#include <vector>

#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3 {

namespace {

// Picks one of n entries: index = n × random / 32768, or the only one.
std::size_t pick(std::size_t n, int (*random)()) {
    if (n <= 1 || random == nullptr) return 0;
    // Scales a draw of 0 to 32767 to an index: with n = 3, a draw of 20000 gives 60000 / 32768 =
    // 1. The line after holds a draw of 32768 to the last entry.
    const std::size_t i = n * static_cast<std::size_t>(random()) / 32768u;
    return i < n ? i : n - 1;
}

}  // namespace

// Returns 3 when all groups together fit the heat allowance, 2 for one selected group, 1 for one
// selected weapon and 0 for nothing. They are tried in that order, and a plan that does not fit
// falls through to the next.
std::int32_t WeaponGroups::ai_choose(const AiFireTarget* target, const float* distance, const float* heat,
                                     int (*random)()) {
    if (target == nullptr) return 0;
    const float h = heat != nullptr ? *heat : 0.0f;
    // The heat still allowed shrinks as the vehicle warms: 0.6 leaves 0.9 - 0.4 = 0.5. Above 1.35
    // it is negative, so even weapons that make no heat are refused.
    const float m = 0.9f - (h > 1.5f ? 1.0f : h * 0.6666667f);
    // Without a distance, no weapon of ordinary range passes the range test below, so its value
    // stays 0.
    const float r = distance != nullptr ? *distance : std::numeric_limits<float>::max();
    const float d = target->distance;

    std::array<float, kGroupCount> group_heat{};
    std::array<float, kGroupCount> group_value{};
    std::vector<Weapon*> singles;
    for (std::int32_t k = 0; k < kGroupCount; ++k) {
        const WeaponGroup& g = groups[static_cast<std::size_t>(k)];
        for (std::int32_t i = 0; i < g.count; ++i) {
            Weapon* w = g.weapons[static_cast<std::size_t>(i)];
            if (w == nullptr || w->definition == nullptr) continue;
            const WeaponDefinition* def = w->definition;
            float q = def->keys != nullptr ? def->keys->heat : 0.0f;
            if ((def->flags & 0x6u) == 0x6u) q *= d;
            float value = 0.0f;
            if (w->can_fire() && r * r >= w->min_range_sq() && r <= w->effective_range())
                value = d * w->damage_rate();
            if (value > 0.0f && ((def->flags & 0x802u) != 0 || def->velocity > 0.0f) && q <= m)
                singles.push_back(w);
            // Heat is added even for a weapon that is out of range or cannot fire now, while value
            // comes just from the usable ones. A group is therefore judged by the heat of all its
            // defined weapons.
            group_heat[static_cast<std::size_t>(k)] += q;
            group_value[static_cast<std::size_t>(k)] += value;
        }
    }

    const int x = random != nullptr ? random() : 0;
    const float p = target->all_fire_chance;
    // With a chance of 0.25, a is 8191, so draws of 0 to 8190 pass the first test. The same x
    // serves the second test too.
    const std::int32_t a = static_cast<std::int32_t>(p * 32767.0f);
    // One single-precision addition, as the old choice summed it.
    const float b_sum = static_cast<float>(a) + (1.0f - p) * 26213.0f * 32767.0f;
    const std::int64_t b = static_cast<std::int64_t>(b_sum);

    float total_heat = 0.0f;
    float total_value = 0.0f;
    for (std::size_t k = 0; k < group_heat.size(); ++k) {
        total_heat += group_heat[k];
        total_value += group_value[k];
    }
    if (x < a && m > total_heat && total_value > 0.0f) {
        fire_mode = kFireSingle;
        return 3;
    }
    if (x < b) {
        std::vector<std::int32_t> candidates;
        for (std::int32_t k = 0; k < kGroupCount; ++k)
            if (group_heat[static_cast<std::size_t>(k)] <= m &&
                group_value[static_cast<std::size_t>(k)] > 0.0f)
                candidates.push_back(k);
        if (!candidates.empty()) {
            const std::int32_t k = candidates[pick(candidates.size(), random)];
            fire_mode = kFireGroup;
            return select(k) ? 2 : 0;
        }
    }
    if (singles.empty()) return 0;
    Weapon* w = singles[pick(singles.size(), random)];
    fire_mode = kFireSingle;
    // The group must be selected before the weapon within it. A weapon outside any group has index
    // -1 and no group, which ends the choice with 0.
    if (w->group() == nullptr || !select(w->group_index)) return 0;
    w->group()->select_weapon(w);
    return 1;
}

float WeaponGroups::recycle_value() {
    WeaponGroup* g = selected_group();
    if (g == nullptr) return 0.0f;
    if (fire_mode != kFireGroup) return g->current != nullptr ? g->current->readiness() : 0.0f;
    float best = 0.0f;
    bool any = false;
    for (std::int32_t i = 0; i < g->count; ++i) {
        const Weapon* w = g->weapons[static_cast<std::size_t>(i)];
        if (w == nullptr) continue;
        const float r = w->readiness();
        // `any` lets the first reading replace the starting 0, so a group with just negative
        // readings answers with the greatest of them.
        if (!any || r > best) best = r;
        any = true;
    }
    return best;
}

bool WeaponGroups::can_fire(std::int32_t, std::int32_t) {
    WeaponGroup* g = selected_group();
    if (g == nullptr) return false;
    // A weapon's readiness test answers -1 (unlimited rounds) or its positive
    // count exactly when it can fire.
    const auto answers = [](const Weapon* w) { return w != nullptr && w->can_fire(); };
    if (fire_mode != kFireGroup) return answers(g->current);
    // In group mode one weapon able to fire is enough; an empty group answers false.
    for (std::int32_t i = 0; i < g->count; ++i)
        if (answers(g->weapons[static_cast<std::size_t>(i)])) return true;
    return false;
}

}  // namespace korv3
