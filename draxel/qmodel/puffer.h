#pragma once
// Particle puffers: the game's host table through which the puffer module
// gets the scene node whose per-frame action is the puffers' tick, the global
// wind that drifts their puffs, and the tick's start, stop and wind.
//
// The emitters themselves (their records and setters, emission, the puffs'
// motion and drawing) come with the puffers' effects; until then no puffer or
// puff exists and a tick moves only the wind.
//
// Main thread only.

#include <cstdint>

namespace qcls {
struct Node;
}

namespace qmod {

// A node's per-frame action.
using NodeAction = void (*)(qcls::Node* node);

// The host context first, handed to every function, then the functions in
// their order. The last two may stay empty: the scene's own world angles and
// position are used then.
struct PufferHost {
    void* host = nullptr;
    qcls::Node* (*create)(void* host, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) = nullptr;
    std::int32_t (*set_priority)(void* host, qcls::Node* node, std::uint32_t priority) = nullptr;
    std::int32_t (*set_action)(void* host, qcls::Node* node, NodeAction action) = nullptr;
    std::int32_t (*release)(void* host, qcls::Node* node) = nullptr;
    std::int32_t (*world_angles)(void* host, qcls::Node* node, float* out) = nullptr;
    std::int32_t (*world_position)(void* host, qcls::Node* node, float* out) = nullptr;
};
static_assert(sizeof(PufferHost) == 7 * sizeof(void*));

PufferHost& puffer_host();

// The wind: a heading and speed that wander at random, added to the global
// wind velocity that the world environment gives.
struct PufferWind {
    float vector[3] = {};
    float heading = 0.0f;  // radians, kept in [0, 2 pi) by the wander
    float speed = 0.0f;
    float global[3] = {};
    float max_speed = 0.0f;
    float random_angvel = 0.0f;  // radians a second
    float random_accel = 0.0f;
};

PufferWind& puffer_wind();
// The tick node, or none while the puffers are stopped or could not start.
qcls::Node* puffer_tick_node();

// The world environment's wind values.
void puffer_wind_velocity(const float* velocity);
void puffer_wind_max_speed(float speed);
void puffer_wind_random_accel(float accel);
void puffer_wind_random_angvel(float radians);

// Makes the tick node through the host when there is none (the three values
// go to the host's creation) at action priority 5 with the tick as its action,
// then calms the wind: its random steps, maximum speed, vector and global
// velocity become 0 (heading and speed stay).
void puffers_start(std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
// Takes the tick node's action off and releases it through the host.
void puffers_stop();

// The action of the tick node (the node itself is not used), with the game
// clock's frame step: the wind's wander, then every puffer's emission and
// every puff's motion.
void puffers_tick(qcls::Node* tick_node);

}  // namespace qmod
