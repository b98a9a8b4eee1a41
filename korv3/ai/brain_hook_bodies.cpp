// The brain hooks' bodies that act on a brain: its radio, fire plan, route,
// repair decision, attack run and avoidance frame.
#include "korv3/ai/brain_hooks.h"

namespace korv3::ai {

std::int32_t BrainHooks::repair_check(Brain*, std::int32_t, std::int32_t) {
    return 0;
}

RadioSet* BrainHooks::play_voice(Brain*, std::int32_t) {
    return nullptr;
}

void BrainHooks::fire_plan_reset(Brain*) {}

void BrainHooks::fire_plan_step(Brain*, float) {}

void* BrainHooks::volley_plan(Brain*, std::int32_t, std::int32_t) {
    return nullptr;
}

void BrainHooks::fire_plan_aim(Brain*, void*, std::int32_t) {}

void BrainHooks::fire_plan_lead(Brain*, float, void*, std::int32_t, std::int32_t) {}

std::int32_t BrainHooks::attack_run(Brain*, qnet::Object*) {
    return 0;
}

void BrainHooks::net_step(Brain*, float) {}

Behaviour* BrainHooks::path_advance(Brain*, Behaviour*) {
    return nullptr;
}

}  // namespace korv3::ai
