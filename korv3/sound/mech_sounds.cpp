/*
 * Keeps two parallel tables under one index: the sound found by name, and the instance its last
 * play returned. Loading fills the first table, playing reads it and writes the second, and
 * stopping acts on the second and clears it. The found pointers are refreshed only by loading, so
 * that has to run again after a bank is loaded.
 */
#include "korv3/sound/mech_sounds.h"

#include <array>

#include "draxel/qsnd/sound_3d.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_play.h"

namespace korv3 {

namespace {

// The position is the index callers pass, so the order must not change: 12 has to stay
// mech_acquirelock. Too few names would still compile and leave null pointers at the end.
constexpr const char* kNames[kMechSoundCount] = {
    "mech_missilelock",    "damaged",
    "destroyed",           "mech_chit_main",
    "mech_chit_head",      "mech_chit_ltorso",
    "mech_chit_torso",     "mech_chit_rtorso",
    "mech_chit_larm",      "mech_chit_rarm",
    "mech_chit_lleg",      "mech_chit_rleg",
    "mech_acquirelock",    "mech_low_ammo",
    "mech_no_ammo",        "ammo_explosion",
    "ammo_jettison",       "mech_flush_coolant",
    "coolant_depleted",    "ecm_engaged",
    "single_fire_engaged", "group_fire_engaged",
    "linked_fire_engaged", "mech_friendly_fire",
    "snd_gyro_overload",   "snd_gyro_ok",
    "mech_heat_critical",  "masc_engaged",
    "tc_online",           "mech_traitor",
};

// No fade for the plays.
constexpr float kNoFade = -1.0f;

std::array<qsnd::Playable*, kMechSoundCount> g_sounds{};
std::array<qsnd::InstanceHead*, kMechSoundCount> g_instances{};

bool valid(std::int32_t index) {
    return index >= 0 && index < kMechSoundCount;
}

}  // namespace

const char* mech_sound_name(std::int32_t index) {
    return valid(index) ? kNames[index] : nullptr;
}

void mech_sounds_load() {
    for (std::int32_t i = 0; i < kMechSoundCount; ++i) g_sounds[i] = qsnd::find_sound(kNames[i]);
}

qsnd::InstanceHead* mech_sound_play(std::int32_t index, float volume) {
    // Differs from the old game: an index outside the table is refused instead of read past it.
    if (!valid(index)) return nullptr;
    // The result replaces the kept instance even when the play is refused, so the entry then holds
    // none.
    g_instances[index] = qsnd::play_limited(g_sounds[index], nullptr, volume, nullptr, kNoFade);
    return g_instances[index];
}

void mech_sound_stop(std::int32_t index, bool fade_out) {
    if (!valid(index) || g_sounds[index] == nullptr) return;
    if (fade_out) {
        (void)qsnd::fade_to(g_instances[index], 1, 0.0f);
    } else {
        (void)qsnd::stop(g_instances[index]);
    }
    // Cleared for a fade too: the instance plays on until it is silent, but the entry no longer
    // refers to it.
    g_instances[index] = nullptr;
}

qsnd::InstanceHead* mech_sound_instance(std::int32_t index) {
    return valid(index) ? g_instances[index] : nullptr;
}

qsnd::Playable* mech_sound(std::int32_t index) {
    return valid(index) ? g_sounds[index] : nullptr;
}

void mech_sounds_forget(const qsnd::InstanceHead* instance) {
    // Matching is by address over the whole table, so no entry keeps a pointer to the freed
    // instance.
    for (qsnd::InstanceHead*& held : g_instances) {
        if (held == instance) held = nullptr;
    }
}

}  // namespace korv3
