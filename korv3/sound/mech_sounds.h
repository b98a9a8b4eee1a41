#pragma once
// The cockpit's warning and status sounds of the player's mech: one fixed
// table of 30 sounds by index, loaded when a mission starts, played through
// the limited play (so an entry with a minimum delay is not repeated sooner)
// and stopped at once or with a fade to silence.
//
// Main thread only.

#include <cstdint>

namespace qsnd {
struct Playable;
struct InstanceHead;
}  // namespace qsnd

namespace korv3 {

inline constexpr std::int32_t kMechSoundCount = 30;

// The sound name of an index (0 to 29), else none.
const char* mech_sound_name(std::int32_t index);

// Finds every entry's sound by name; a sound that is not loaded gives none.
void mech_sounds_load();

// Plays the entry; its instance (kept as the entry's), or none.
qsnd::InstanceHead* mech_sound_play(std::int32_t index, float volume);

// Stops the entry's last instance, with a fade to silence when asked.
void mech_sound_stop(std::int32_t index, bool fade_out);

qsnd::InstanceHead* mech_sound_instance(std::int32_t index);
qsnd::Playable* mech_sound(std::int32_t index);

// Forgets an instance whose memory goes.
void mech_sounds_forget(const qsnd::InstanceHead* instance);

}  // namespace korv3
