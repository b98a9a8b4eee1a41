#include "korv3/engine/drive/soak_drive.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "draxel/qclass/update.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entries/squad_menu_entries.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/net/message_layer.h"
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
constexpr float kStagedKillWithin = 300.0f;
constexpr std::int32_t kHeadPart = 6;
constexpr float kFatalDamage = 1000000.0f;

SoakMemory g_memory;

// The ground-plane position of a record's root matrix (its fourth row).
bool ground_position(const VehicleRecord* v, float& x, float& z) {
    if (v == nullptr || v->transform == nullptr) return false;
    x = v->transform[9];
    z = v->transform[11];
    return true;
}

bool live_player_mech(const VehicleRecord* v) {
    return is_mech(v) && v->alive != 0 && v->motion_state != kDeadState;
}

// The nearest remote entity that is not leaving (its alive flag cleared) and
// its distance on the ground plane; null when there is none.
VehicleRecord* nearest_remote(float px, float pz, float& d) {
    VehicleRecord* nearest = nullptr;
    for (void* entity : remote_entity_registry().remote_entities) {
        auto* remote = static_cast<VehicleRecord*>(entity);
        float x = 0.0f;
        float z = 0.0f;
        if (remote->alive == 0 || !ground_position(remote, x, z)) continue;
        const float dist = std::hypot(px - x, pz - z);
        if (nearest == nullptr || dist < d) {
            nearest = remote;
            d = dist;
        }
    }
    return nearest;
}

// The remote entity kept as the mark while it is still listed and lives, and
// its ground distance; null otherwise.
const VehicleRecord* kept_target(const void* kept, float px, float pz, float& d) {
    if (kept == nullptr) return nullptr;
    for (void* entity : remote_entity_registry().remote_entities) {
        if (entity != kept) continue;
        const auto* remote = static_cast<const VehicleRecord*>(entity);
        float x = 0.0f;
        float z = 0.0f;
        if (remote->alive == 0 || remote->motion_state == kDeadState || !ground_position(remote, x, z))
            return nullptr;
        d = std::hypot(px - x, pz - z);
        return remote;
    }
    return nullptr;
}

void append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& out, const char* format, ...) {
    char piece[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    if (n > 0) out.append(piece, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof piece - 1));
}

// A mech's place (its root matrix's translation row; zeros without one).
void place_of(const VehicleRecord* v, float* p) {
    p[0] = p[1] = p[2] = 0.0f;
    if (v != nullptr && v->transform != nullptr) std::copy(v->transform + 9, v->transform + 12, p);
}

// " gait %d arms a1 a2 a1 a2": the gait being played and each arm's two aim
// angles (zeros for an arm that is gone).
void append_gait_and_arms(std::string& out, const VehicleRecord* v) {
    const Arm* left = v->arms[0];
    const Arm* right = v->arms[1];
    append(out, " gait %d arms %.4f %.4f %.4f %.4f", static_cast<int>(v->mech_motion.gait),
           static_cast<double>(left != nullptr ? left->a1 : 0.0f),
           static_cast<double>(left != nullptr ? left->a2 : 0.0f),
           static_cast<double>(right != nullptr ? right->a1 : 0.0f),
           static_cast<double>(right != nullptr ? right->a2 : 0.0f));
}

void append_top(std::string& out, const VehicleRecord* v) {
    append(out, " top %.2f", static_cast<double>(v->torso != nullptr ? v->torso->yaw : 0.0f));
}

// " torso at H": how high the torso stands over the mech's root (0 without a
// torso node), so a log shows a mech that stands, falls or lies as a wreck.
void append_torso_height(std::string& out, const VehicleRecord* v) {
    float root[3];
    place_of(v, root);
    float at[3] = {root[0], root[1], root[2]};
    if (v->torso == nullptr || qcls::node_world_position(v->torso->node, at) != 0) at[1] = root[1];
    append(out, " torso at %.2f", static_cast<double>(at[1] - root[1]));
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
        const float u = facing > 0.0f ? (view.fz * dz + view.fx * dx) / d / facing : 0.0f;
        const float v = view.fz * dx - view.fx * dz;
        if (command == kTurnRight) return v <= 0.0f && u < 0.99f;
        if (command == kTurnLeft) return v > 0.0f && u < 0.99f;
        return u > 0.95f && d < kFireWithin;
    }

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
    if (!live_player_mech(player)) return false;
    float px = 0.0f;
    float pz = 0.0f;
    if (!ground_position(player, px, pz)) return false;
    float d = 0.0f;
    // The mech it came to stays its mark while that mech lives: the nearest
    // one changes as the mechs move, and a change mid-fight spread the fire
    // over two of them.
    const VehicleRecord* nearest = kept_target(g_memory.ahead, px, pz, d);
    if (nearest == nullptr) nearest = nearest_remote(px, pz, d);
    if (nearest == nullptr) return false;
    g_memory.ahead = nearest;
    const float* at = &nearest->transform[9];
    float* dir = g_memory.approach;
    if (dir[0] == 0.0f && dir[1] == 0.0f) {
        const float length = d > 0.01f ? d : 1.0f;
        dir[0] = (px - at[0]) / length;
        dir[1] = (pz - at[2]) / length;
    }
    const float offset[2] = {dir[0] * distance, dir[1] * distance};
    const float place[3] = {at[0] + offset[0], at[1], at[2] + offset[1]};
    player->place(place, std::atan2(offset[0], offset[1]));
    // The player holds its reticle on the mech's torso, as a player fighting
    // it would. The reticle's own point lies far ahead on the mech's forward
    // line: a side-mounted weapon's shots ran beside that line and only
    // grazed the other mech, and on its owner's machine, where each hit
    // shakes its torso, the grazing shots missed what its copy here took.
    float aim[3] = {at[0], at[1], at[2]};
    if (nearest->torso != nullptr && nearest->torso->node != nullptr)
        (void)qcls::node_world_position(nearest->torso->node, aim);
    (void)player->aim_at(aim, nullptr, false);
    return true;
}

bool soak_staged_kill() {
    VehicleRecord* player = mech_player_refs().vehicle;
    if (!live_player_mech(player)) return false;
    float px = 0.0f;
    float pz = 0.0f;
    (void)ground_position(player, px, pz);
    float d = 0.0f;
    VehicleRecord* nearest = nearest_remote(px, pz, d);
    GameEngine* engine = wired_engine();
    const std::uint32_t target =
        nearest != nullptr && d < kStagedKillWithin && engine != nullptr ? engine->handle_for(nearest) : 0;
    (void)set_target_by_handle(player, target);
    MechPart* head = player->part(kHeadPart);
    if (head == nullptr) return false;
    // The kill goes to the target, as a shot of its would give it; a kill
    // with none is the player's own.
    player->killer = target != 0 ? nearest : nullptr;
    head->on_hit(nullptr, nullptr, kFatalDamage, nullptr);
    return true;
}

std::string soak_status_line() {
    const VehicleRecord* player = mech_player_refs().vehicle;
    float p[3];
    place_of(player, p);
    std::string line;
    append(line, "me %u %.2f %.2f %.2f %d heat %.2f %x anim %d facing %.2f %.2f health %.3f",
           static_cast<unsigned>(net_local_player_id()), static_cast<double>(p[0]), static_cast<double>(p[1]),
           static_cast<double>(p[2]), live_player_mech(player) ? 1 : 0,
           static_cast<double>(player != nullptr ? player->heat : 0.0f),
           static_cast<unsigned>(player != nullptr ? player->block.side : 0u),
           player != nullptr ? static_cast<int>(player->motion_state) : 0,
           static_cast<double>(player != nullptr ? player->forward[0] : 0.0f),
           static_cast<double>(player != nullptr ? player->forward[2] : 0.0f),
           static_cast<double>(mech_health_of(const_cast<VehicleRecord*>(player))));
    if (player != nullptr) {
        append_gait_and_arms(line, player);
        append_top(line, player);
    }
    const RemoteVehicleCalls& calls = remote_vehicle_calls();
    const std::uint32_t now = clock_ms();
    for (void* entity : remote_entity_registry().remote_entities) {
        auto* remote = static_cast<VehicleRecord*>(entity);
        place_of(remote, p);
        const std::uint32_t heard = calls.heard_at_ms != nullptr ? now - calls.heard_at_ms(remote) : 0u;
        append(line, "; sees %u %.2f %.2f %.2f %d health %.3f",
               static_cast<unsigned>(calls.player_id_of != nullptr ? calls.player_id_of(remote) : 0u),
               static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2]),
               remote->alive != 0 ? 1 : 0, static_cast<double>(mech_health_of(remote)));
        append_gait_and_arms(line, remote);
        append(line, " heard %u", static_cast<unsigned>(heard));
        append_top(line, remote);
        append_torso_height(line, remote);
    }
    return line;
}

void soak_reset() {
    g_memory = SoakMemory{};
}

}  // namespace korv3
