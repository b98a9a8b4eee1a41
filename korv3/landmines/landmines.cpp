/*
 * Reads mines from a reader tree into one shared state and sets them off when a position comes
 * near. A load settles the weapon first, then the radius, then appends the mines of the asked key.
 * A check walks the list and hands each active mine in range to the explosion step, which fires
 * the effect, applies the damage and marks the mine spent. Empty entries for loading, freeing or
 * finding a weapon fall back on the reader and weapon code. Loads add to the list, so
 * landmines_clear has to run first for a fresh one.
 */
#include "korv3/landmines/landmines.h"

#include <cstdio>
#include <vector>

#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/shot_types.h"
#include "korv3/weapon/weapon_file.h"

namespace korv3 {
namespace {

constexpr float kDefaultRadius = 20.0f;
// Mines are tested against the ground this far above them.
constexpr float kGroundTestRise = 50.0f;

// One weapon and one radius serve the whole list, mines of earlier loads included. radius_sq has
// to change together with radius, because the check compares squares only. The weapon is borrowed
// and is not freed here.
struct State {
    std::vector<LandMine> mines;
    WeaponDefinition* weapon = nullptr;
    float radius = kDefaultRadius;
    float radius_sq = kDefaultRadius * kDefaultRadius;
    MineShot shot;
    MineHit hit;
};

State& state() {
    static State s;
    return s;
}

void log_line(const char* file, const char* what) {
    std::printf("kv3: %s: %s\n", file != nullptr ? file : "", what);
    std::fflush(stdout);
}

// The first item of a list value, or null.
const qrdr::Node* first_item(const qrdr::Node* value) {
    if (value == nullptr || value->type != qrdr::kList || value->value.list == nullptr) return nullptr;
    // Slot 0 holds the number of slots, itself included: an empty list has 1 there, a list with
    // one item has 2.
    if (value->value.list[0].value.i < 2) return nullptr;
    return &value->value.list[1];
}

void free_tree(qrdr::Node* tree) {
    if (landmine_calls().free_tree != nullptr) {
        landmine_calls().free_tree(tree);
    } else {
        qrdr::free_node(tree);
    }
}

void explode(State& s, LandMine& mine) {
    LandmineCalls& calls = landmine_calls();
    s.hit.point[0] = mine.x;
    s.hit.point[1] = mine.y;
    s.hit.point[2] = mine.z;
    s.hit.weight = 1.0f;
    // The ground test gates the effect alone; without it, or on a nonzero answer, the damage step
    // below still runs. A mine at height 2 is tested at height 52.
    if (calls.ground_test != nullptr && calls.ground_test(mine.x, mine.y + kGroundTestRise, mine.z) == 0) {
        // target[1] is not written: a mine at (1, 2, 3) gives the target (1, 0, 3), while the hit
        // point keeps the 2.
        s.shot.target[0] = mine.x;
        s.shot.target[2] = mine.z;
        if (calls.fire_effect != nullptr) {
            calls.fire_effect(s.weapon, &s.shot, &s.hit);
        } else if (s.weapon != nullptr) {
            weapon_explode_at(s.weapon, s.hit.point);
        }
    }
    if (s.weapon != nullptr && s.weapon->damage > 0.0f) {
        HitRecord record;
        for (int i = 0; i < 3; ++i) record.point[i] = s.hit.point[i];
        const bool passes =
            calls.damage_test != nullptr ? calls.damage_test(s.weapon, &s.hit, 1) : record.node != nullptr;
        if (passes) {
            if (calls.apply_damage != nullptr) {
                calls.apply_damage(s.weapon, &s.hit);
            } else {
                shot_damage_object(s.weapon, nullptr, s.hit.point, &record, s.weapon->damage, nullptr);
            }
        }
    }
    // A spent mine stays in the list, so indexes do not shift and the count does not drop.
    mine.active = 0;
}

}  // namespace

LandmineCalls& landmine_calls() {
    static LandmineCalls calls;
    return calls;
}

void landmines_clear() {
    State& s = state();
    s.mines.clear();
    s.weapon = nullptr;
    s.radius = kDefaultRadius;
    s.radius_sq = kDefaultRadius * kDefaultRadius;
}

bool landmines_load(const char* file, const char* key, const char*) {
    LandmineCalls& calls = landmine_calls();
    qrdr::Node* tree = calls.load != nullptr ? calls.load(file, key) : qrdr::load_entry(file);
    if (tree == nullptr) return true;
    State& s = state();

    // The weapon is settled before the state is touched, so a load that fails on it leaves earlier
    // mines, weapon and radius as they were.
    const qrdr::Node* name = first_item(qrdr::find_value(tree, "weapon"));
    if (name == nullptr || name->type != qrdr::kText || name->value.text == nullptr) {
        log_line(file, "no weapon named; no mines loaded");
        free_tree(tree);
        return false;
    }
    WeaponDefinition* weapon = calls.find_weapon != nullptr ? calls.find_weapon(name->value.text)
                                                            : weapon_definition_by_name(name->value.text);
    if (weapon == nullptr) {
        log_line(file, "the mines' weapon is not known; no mines loaded");
        free_tree(tree);
        return false;
    }
    s.weapon = weapon;

    const qrdr::Node* radius = first_item(qrdr::find_value(tree, "radius"));
    // A whole number is not a kDecimal: radius (5) gives the default 20, radius (5.0) gives 5 with
    // a square of 25. A load without a usable radius also puts an earlier one back to the default.
    if (radius != nullptr && radius->type == qrdr::kDecimal) {
        s.radius = radius->value.f;
    } else {
        s.radius = kDefaultRadius;
    }
    s.radius_sq = s.radius * s.radius;

    const qrdr::Node* list = key != nullptr ? qrdr::find_value(tree, key) : nullptr;
    std::int32_t skipped = 0;
    if (list != nullptr && list->type == qrdr::kList && list->value.list != nullptr) {
        const std::int32_t count = list->value.list[0].value.i;
        for (std::int32_t i = 1; i < count; ++i) {
            const qrdr::Node& item = list->value.list[i];
            const qrdr::Node* v = item.type == qrdr::kList ? item.value.list : nullptr;
            // Four slots are the count and three coordinates. The count is tested first, so v[1]
            // to v[3] are read only when the list has them.
            const bool three = v != nullptr && v[0].value.i == 4 && v[1].type == qrdr::kDecimal &&
                               v[2].type == qrdr::kDecimal && v[3].type == qrdr::kDecimal;
            if (!three) {
                ++skipped;
                continue;
            }
            s.mines.push_back(LandMine{1, v[1].value.f, v[2].value.f, v[3].value.f});
        }
    }
    if (skipped != 0) {
        char text[96];
        std::snprintf(text, sizeof text, "%d mine item(s) skipped: not three decimals",
                      static_cast<int>(skipped));
        log_line(file, text);
    }
    free_tree(tree);
    return true;
}

bool landmines_check(const float* position) {
    if (position == nullptr) return false;
    State& s = state();
    bool exploded = false;
    // The loop goes on after an explosion, so one position can set off several mines. Entries
    // called from explode must not load or clear mines, as that would invalidate the iteration.
    for (LandMine& mine : s.mines) {
        if (mine.active == 0) continue;
        const float dx = position[0] - mine.x, dy = position[1] - mine.y, dz = position[2] - mine.z;
        if (dx * dx + dy * dy + dz * dz < s.radius_sq) {
            explode(s, mine);
            exploded = true;
        }
    }
    return exploded;
}

std::size_t landmine_count() {
    return state().mines.size();
}

// The pointer goes into the vector, so it holds only until the next load or clear.
const LandMine* landmine_at(std::size_t index) {
    const State& s = state();
    return index < s.mines.size() ? &s.mines[index] : nullptr;
}

float landmine_radius() {
    return state().radius;
}

float landmine_radius_sq() {
    return state().radius_sq;
}

WeaponDefinition* landmine_weapon() {
    return state().weapon;
}

}  // namespace korv3
