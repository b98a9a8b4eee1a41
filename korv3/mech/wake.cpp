/*
 * Sorts a speed into one of three steps and keeps that step's effect playing on the wake's node,
 * switching only when the step changes. Effects are looked up once, at creation, and later updates
 * just index them. Lookup, play and stop each try the shared call table first, so a lookup entry
 * must be installed before wake_new to have any effect.
 */
#include "korv3/mech/wake.h"

#include <cmath>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/anim.h"

namespace korv3 {
namespace {

WakeAnimCalls g_calls;

qeff::AnimEntry* find_effect(const char* name) {
    if (name == nullptr) return nullptr;
    return g_calls.by_name != nullptr ? g_calls.by_name(name) : qeff::anim_by_name(name);
}

qeff::AnimEntry* play_following(qeff::AnimEntry* definition, qcls::Node* node) {
    if (definition == nullptr) return nullptr;
    if (g_calls.play_following != nullptr) return g_calls.play_following(definition, node);
    return qeff::anim_play_follow(definition, nullptr, node, nullptr, nullptr);
}

void stop_effect(qeff::AnimEntry* animation) {
    if (animation == nullptr) return;
    if (g_calls.stop != nullptr)
        g_calls.stop(animation);
    else
        (void)qeff::anim_stop(animation);
}

}  // namespace

WakeAnimCalls& wake_anim_calls() {
    return g_calls;
}

std::int32_t wake_step(float speed) {
    // The sign is dropped, so -0.3 gives step 1; a NaN fails both tests and gives 0.
    const float size = std::fabs(speed);
    if (size >= 0.5f) return 2;
    if (size >= 0.2f) return 1;
    return 0;
}

void Wake::stop(Wake* wake) {
    if (wake == nullptr) return;
    stop_effect(wake->running);
    wake->running = nullptr;
    wake->step = -1;
    if (wake->node != nullptr) (void)::gwNodeSetActive(wake->node, 0);
}

void Wake::update(Wake* wake, float speed) {
    if (wake == nullptr) return;
    const std::int32_t step = wake_step(speed);
    if (step == wake->step) return;
    // This sets the step to -1 and the node inactive, so activating the node and storing the new
    // step must come after it.
    stop(wake);
    if (wake->node != nullptr) (void)::gwNodeSetActive(wake->node, 1);
    wake->running = play_following(wake->effects[step], wake->node);
    // Stored even when nothing plays, so a silent step is not retried on each call.
    wake->step = step;
}

Wake* wake_new(qcls::Node* world, const char* slow, const char* middle, const char* fast) {
    if (world == nullptr) return nullptr;
    auto* wake = new Wake;
    wake->node = qcls::object3d_create();
    if (wake->node != nullptr) {
        (void)qcls::node_set_name(wake->node, "wake_node");
        (void)qcls::node_add_child(world, wake->node);
    }
    wake->effects[0] = find_effect(slow);
    wake->effects[1] = find_effect(middle);
    wake->effects[2] = find_effect(fast);
    return wake;
}

void wake_free(Wake* wake, qcls::Node* world) {
    if (wake == nullptr) return;
    if (world != nullptr && wake->node != nullptr) (void)qcls::node_remove_child(world, wake->node);
    // The animation follows the node, so it is stopped before the node is deleted.
    stop_effect(wake->running);
    wake->running = nullptr;
    if (wake->node != nullptr) (void)qcls::node_delete(wake->node);
    delete wake;
}

}  // namespace korv3
