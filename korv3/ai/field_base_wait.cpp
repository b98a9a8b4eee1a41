/*
 * Measures how long a vehicle has kept to one spot and tells the player once when its dock point
 * is occupied. Each call of check either adds to the running count or starts a new one at the
 * present position. A long enough count leads to the blocker query, the distance test and the
 * message, whose name comes from lancemate_name.
 */
#include "korv3/ai/field_base_wait.h"

#include <cstdio>

#include "draxel/switches/switches.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/brain_hooks.h"

namespace korv3::ai {

namespace {

constexpr float kStillSeconds = 5.0f;
constexpr float kMovedSquared = 4.0f;      // 2 units
constexpr float kBlockerSquared = 900.0f;  // 30 units

float flat_distance_squared(const float* a, const float* b) {
    const float dx = a[0] - b[0];
    const float dz = a[2] - b[2];
    return dx * dx + dz * dz;
}

}  // namespace

void FieldBaseWait::check(EntityHandle vehicle, const char* name, const float* position,
                          const float* dock_point, float dt) {
    if (!korv3::small_fixes_switch() || dock_point == nullptr || told != 0 || position == nullptr) return;
    if (waited != 0 && flat_distance_squared(position, last_position) <= kMovedSquared) {
        waited += dt;
        if (waited < kStillSeconds) return;
        BrainHooks* hooks = brain_hooks();
        // What stands on the point is asked of the game: any vehicle may block
        // it, not only the player's.
        const EntityHandle blocker = hooks->field_base_blocker(vehicle, name, position);
        // The count survives both early returns here, so the game is asked again on the next step
        // while the vehicle stays put.
        if (blocker == 0) return;
        float at[3] = {0, 0, 0};
        hooks->position(blocker, at);
        if (flat_distance_squared(at, dock_point) > kBlockerSquared) return;
        const char* raw = nullptr;
        if (name == nullptr || name[0] == '\0') {
            VehicleFacts facts;
            hooks->describe(vehicle, &facts);
            raw = facts.name;
        }
        const std::string shown = lancemate_name(name, raw);
        char text[128];
        std::snprintf(text, sizeof text, "%s: waiting for the field base point to clear", shown.c_str());
        hooks->show_message(text);
        told = 1;
        return;
    }
    // last_position is set only when a count starts, so slow creep adds up: three steps of 0.8
    // units make 2.4 and start a new count. The tiny value keeps waited off 0, which means no
    // count.
    for (int k = 0; k < 3; ++k) last_position[k] = position[k];
    waited = dt > 0 ? dt : 0.000001f;
}

std::string lancemate_name(const char* name, const char* raw_name) {
    if (name != nullptr && name[0] != '\0') return name;
    if (raw_name == nullptr || raw_name[0] == '\0') return "Lancemate";
    std::string out(raw_name);
    bool word_start = true;
    for (char& c : out) {
        if (c == '_') c = ' ';
        if (word_start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // "red_fox" becomes "Red Fox".
        word_start = c == ' ';
    }
    return out;
}

}  // namespace korv3::ai
