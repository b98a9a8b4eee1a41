#include "korv3/ai/radio.h"

#include <cstdio>

#include "korv3/ai/brain_hooks.h"

namespace korv3::ai {

const char* const RadioSet::kKeys[kRadioMessageCount] = {
    "call_help", "last_shot", "confirm_order", "confirm_refit", "disregard_order", "disengages_order",
    "ejecting",  "engaging",  "friendly_fire", "low_ammo",      "out_of_ammo",     "nuke",
    "follow",    "stop",      "repairs",       "objective"};

std::string RadioSet::sound_name(const char* tag, std::int32_t index) {
    if (index < 0 || index >= kRadioMessageCount) return {};
    // The old name buffer holds 32 bytes: a long tag cuts the key off, and a
    // tag of 30 characters or more leaves every message the same name.
    char name[32];
    std::snprintf(name, sizeof name, "%s_%s", tag != nullptr ? tag : "", kKeys[index]);
    return name;
}

void RadioSet::fill(const char* tag) {
    BrainHooks* hooks = brain_hooks();
    for (std::int32_t i = 0; i < kRadioMessageCount; ++i)
        sounds[static_cast<std::size_t>(i)] = hooks->find_sound(sound_name(tag, i).c_str());
}

}  // namespace korv3::ai
