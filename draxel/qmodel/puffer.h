#pragma once
// Particle puffers: the game's host table through which the puffer module
// gets the scene node whose per-frame action is the puffers' tick, and the
// tick itself.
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

// The action of the tick node (the node itself is not used): the wind's
// wander, every puffer's emission and every puff's motion.
void puffers_tick(qcls::Node* tick_node);

}  // namespace qmod
