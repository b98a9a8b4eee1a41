#pragma once
// A mech leg's wake in water: a node under the world that follows the foot and
// plays one of three effect animations (slow, middle, fast) by the mech's
// speed. Main thread only.

#include <cstdint>

namespace qcls {
struct Node;
}
namespace qeff {
struct AnimEntry;
}

namespace korv3 {

// The effect operations a wake uses. An installed entry replaces the effect
// module's own (lookup by name, play following a node, stop).
struct WakeAnimCalls {
    qeff::AnimEntry* (*by_name)(const char* name) = nullptr;
    qeff::AnimEntry* (*play_following)(qeff::AnimEntry* definition, qcls::Node* node) = nullptr;
    void (*stop)(qeff::AnimEntry* animation) = nullptr;
};
WakeAnimCalls& wake_anim_calls();

struct Wake {
    qcls::Node* node = nullptr;
    // Slow, middle and fast.
    qeff::AnimEntry* effects[3] = {nullptr, nullptr, nullptr};
    qeff::AnimEntry* running = nullptr;
    // -1 before the first update and after a stop.
    std::int32_t step = -1;

    // Plays the animation of the speed's step (wake_step); nothing while the
    // step stays the same. Nothing for a null wake.
    static void update(Wake* wake, float speed);
    // Stops the running animation; the node goes inactive and the step back
    // to -1. Nothing for a null wake.
    static void stop(Wake* wake);
};

// 2 when |speed| is at least 0.5, 1 when at least 0.2, else 0.
std::int32_t wake_step(float speed);

// A wake with a "wake_node" object3d under the world and the three named
// effects (a name that no effect has leaves that step silent); null without a
// world.
Wake* wake_new(qcls::Node* world, const char* slow, const char* middle, const char* fast);
// Takes the node out of the world (when given), stops the animation and
// deletes the node and the wake. Nothing for a null wake.
void wake_free(Wake* wake, qcls::Node* world);

}  // namespace korv3
