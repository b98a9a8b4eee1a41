/*
 * Answers whether a command counts as pressed, from the time, a seed and where the player's and
 * the remote vehicles stand. soak_command gathers those positions afresh at each call and hands
 * them to soak_decide, which keeps its standstill checks in the memory passed to it.
 * soak_place_near works apart from that and moves the player to a given distance from the nearest
 * live remote. Both use g_memory, which soak_reset clears.
 */
#include "korv3/engine/soak_drive.h"

#include <algorithm>
#include <cmath>

#include "korv3/engine/vehicle_life.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/net/remote_entities.h"

namespace korv3 {

namespace {

constexpr std::int32_t kTurnLeft = 2;
constexpr std::int32_t kTurnRight = 3;
constexpr std::int32_t kFire = 61;
constexpr std::int32_t kAlwaysPressed = 24;
constexpr double kCheckEvery = 3.0;
constexpr float kStoodStill = 3.0f;
constexpr double kTurnFor = 5.0;
constexpr double kTurnPressFor = 1.5;
constexpr float kApproachBeyond = 120.0f;
constexpr float kFireWithin = 400.0f;
constexpr std::uint32_t kDeadState = 10;

SoakMemory g_memory;

// The ground-plane position of a record's root matrix (its fourth row).
bool ground_position(const VehicleRecord* v, float& x, float& z) {
    if (v == nullptr || v->transform == nullptr) return false;
    x = v->transform[9];
    z = v->transform[11];
    return true;
}

}  // namespace

bool soak_decide(std::int32_t command, double t, std::uint32_t seed, const SoakView& view, SoakMemory& m) {
    if (command == kAlwaysPressed) return true;
    if (command != kTurnLeft && command != kTurnRight && command != kFire) return false;

    // A run started again (an earlier time) forgets the checks. The time is
    // compared with when the check ran, not with the check time that a
    // turning period moves to its end, or each turn would end at its next call.
    if (t < m.checked_at) {
        m.last_check = -1.0;
        m.turn_end = -1.0;
        m.checked_at = -1.0;
    }
    // When several commands are asked at one time t, the first makes the check and the others see
    // its result, as t - last_check is then 0. A player found under 3 units from its last checked
    // place at t = 10 turns until 15; last_check becomes 15 too, so the next check waits until
    // after 18.
    if (t >= m.turn_end && (m.last_check < 0.0 || t - m.last_check > kCheckEvery)) {
        if (m.last_check >= 0.0 && std::hypot(view.x - m.checked_x, view.z - m.checked_z) < kStoodStill)
            m.turn_end = t + kTurnFor;
        m.checked_x = view.x;
        m.checked_z = view.z;
        m.checked_at = t;
        m.last_check = std::max(t, m.turn_end);
    }
    if (t < m.turn_end) {
        const bool pressing = t - (m.turn_end - kTurnFor) < kTurnPressFor;
        // Odd seeds turn left and even ones right, only in the first 1.5 of the five seconds; fire
        // stays released throughout.
        if (command == kTurnLeft) return pressing && (seed % 2) == 1;
        if (command == kTurnRight) return pressing && (seed % 2) == 0;
        return false;
    }

    const SoakRemote* nearest = nullptr;
    float d = 0.0f;
    for (const SoakRemote& r : view.remotes) {
        if (r.leaving) continue;
        const float dist = std::hypot(r.x - view.x, r.z - view.z);
        if (nearest == nullptr || dist < d) {
            nearest = &r;
            d = dist;
        }
    }
    if (nearest != nullptr && d > kApproachBeyond) {
        const float dx = nearest->x - view.x;
        const float dz = nearest->z - view.z;
        const float facing = std::sqrt(view.fz * view.fz + view.fx * view.fx);
        // u is the cosine of the angle between the facing and the remote on the ground; the sign
        // of v gives the side. Facing (fx, fz) = (0, 1) with the remote at dx = 200, dz = 0 gives
        // u = 0 and v = 200, so left is pressed. A zero facing gives 0 for both, which presses
        // right.
        const float u = facing > 0.0f ? (view.fz * dz + view.fx * dx) / d / facing : 0.0f;
        const float v = view.fz * dx - view.fx * dz;
        if (command == kTurnRight) return v <= 0.0f && u < 0.99f;
        if (command == kTurnLeft) return v > 0.0f && u < 0.99f;
        return u > 0.95f && d < kFireWithin;
    }

    // With no remote, or one within 120 units, turning follows a ten-second cycle shifted by the
    // seed: seed 9 at t = 6 gives w = 8, right, and at t = 9 gives w = 1, left.
    const double w = std::fmod(static_cast<double>(seed % 7) + t, 10.0);
    if (command == kTurnRight) return w >= 7.0;
    if (command == kTurnLeft) return w < 3.0;
    return nearest != nullptr && std::fmod(t + static_cast<double>(seed % 3), 7.0) < 2.0;
}

bool soak_command(std::int32_t command, double seconds, std::uint32_t seed) {
    SoakView view;
    if (const VehicleRecord* player = mech_player_refs().vehicle; ground_position(player, view.x, view.z)) {
        view.fx = player->forward[0];
        view.fz = player->forward[2];
    }
    for (void* entity : remote_entity_registry().remote_entities) {
        const auto* remote = static_cast<const VehicleRecord*>(entity);
        SoakRemote r;
        if (!ground_position(remote, r.x, r.z)) continue;
        // A remote player's mech that is no longer live is on its way out.
        r.leaving = remote->alive == 0;
        view.remotes.push_back(r);
    }
    return soak_decide(command, seconds, seed, view, g_memory);
}

bool soak_place_near(float distance) {
    VehicleRecord* player = mech_player_refs().vehicle;
    if (!is_mech(player) || player->alive == 0 || player->motion_state == kDeadState) return false;
    float px = 0.0f;
    float pz = 0.0f;
    if (!ground_position(player, px, pz)) return false;
    const VehicleRecord* nearest = nullptr;
    float d = 0.0f;
    for (void* entity : remote_entity_registry().remote_entities) {
        const auto* remote = static_cast<const VehicleRecord*>(entity);
        float x = 0.0f;
        float z = 0.0f;
        if (remote->alive == 0 || !ground_position(remote, x, z)) continue;
        const float dist = std::hypot(px - x, pz - z);
        if (nearest == nullptr || dist < d) {
            nearest = remote;
            d = dist;
        }
    }
    if (nearest == nullptr) return false;
    const float* at = &nearest->transform[9];
    float* dir = g_memory.approach;
    // The direction is kept until soak_reset, so later calls use the same side wherever the player
    // has moved. A player 30 and 40 units off in x and z gives (0.6, 0.8), and a distance of 100
    // places it 60 and 80 off.
    if (dir[0] == 0.0f && dir[1] == 0.0f) {
        const float length = d > 0.01f ? d : 1.0f;
        dir[0] = (px - at[0]) / length;
        dir[1] = (pz - at[2]) / length;
    }
    const float offset[2] = {dir[0] * distance, dir[1] * distance};
    const float place[3] = {at[0] + offset[0], at[1], at[2] + offset[1]};
    player->place(place, std::atan2(offset[0], offset[1]));
    return true;
}

void soak_reset() {
    g_memory = SoakMemory{};
}

}  // namespace korv3
