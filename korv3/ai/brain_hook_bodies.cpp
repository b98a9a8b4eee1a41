// The brain hooks' bodies that act on a brain: its radio, fire plan, route,
// repair decision, attack run and avoidance frame.
#include "draxel/qsnd/sound_play.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"

namespace korv3::ai {

std::int32_t BrainHooks::repair_check(Brain* brain, std::int32_t, std::int32_t) {
    return brain != nullptr && brain->repair_order(nullptr) ? 1 : 0;
}

RadioSet* BrainHooks::play_voice(Brain* brain, std::int32_t index) {
    RadioSet* radio = brain != nullptr ? brain->radio.get() : nullptr;
    if (radio == nullptr || index < 0 || index >= kRadioMessageCount) return radio;
    if (VoiceHook hook = voice_hook()) hook(brain, index);
    // The sound service holds a sound back until its repeat interval has
    // passed, so calls made every frame are heard only now and then.
    qsnd::play_limited_plain(radio->sounds[static_cast<std::size_t>(index)], 1.0f);
    return radio;
}

void BrainHooks::fire_plan_reset(Brain* brain) {
    if (brain != nullptr) brain->fire_plan.reset();
}

void BrainHooks::fire_plan_step(Brain* brain, float dt) {
    if (brain != nullptr) brain->fire_plan.update(dt);
}

// The chosen plan, owned by the caller, as its FirePlan; null when none.
void* BrainHooks::volley_plan(Brain* brain, std::int32_t, std::int32_t) {
    return static_cast<FirePlan*>(choose_volley(brain).release());
}

// The contact is the object; the word is the weapon.
void BrainHooks::fire_plan_aim(Brain* brain, void* object, std::int32_t word) {
    if (brain == nullptr || brain->fire_plan.aim_error == nullptr) return;
    brain->fire_plan.aim_error->start(brain, static_cast<const Contact*>(object),
                                      static_cast<EntityHandle>(word));
}

// The contact is the target; a is the weapon and b the weapon system.
void BrainHooks::fire_plan_lead(Brain* brain, float dt, void* target, std::int32_t a, std::int32_t b) {
    if (brain == nullptr || brain->fire_plan.aim_error == nullptr) return;
    brain->fire_plan.aim_error->step(brain, dt, static_cast<const Contact*>(target),
                                     static_cast<EntityHandle>(a), static_cast<EntityHandle>(b));
}

// Stacks the attack run's frames (end, rearm, return) under the fight.
std::int32_t BrainHooks::attack_run(Brain* brain, qnet::Object* net) {
    return brain != nullptr && brain->start_attack(net) ? 1 : 0;
}

void BrainHooks::net_step(Brain* brain, float dt) {
    if (brain != nullptr) brain->avoid_update(dt);
}

Behaviour* BrainHooks::path_advance(Brain* brain, Behaviour* node) {
    return brain != nullptr ? route_next(brain->route, node) : nullptr;
}

}  // namespace korv3::ai
