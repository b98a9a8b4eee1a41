#pragma once
// Sound banks: loading a bank's sounds from the quality archives, the loose
// files of the SOUND_PATH folders or a substitute the data fixes offer,
// unloading them, and finding sounds by name.

#include <cstdint>
#include <string>

#include "draxel/qsnd/sound_state.h"

namespace qsnd {

// What the data fixes offer for a missing sound: another entry of the same
// archive, and seconds to cut from the end of its samples.
struct SoundSubstitute {
    std::string name;
    float cut = 0.0f;
};
using SubstituteHook = bool (*)(const char* file, SoundSubstitute* substitute);

// The three quality archives, high to low.
inline constexpr const char* kQualityArchives[3] = {"soundsH.qbd", "soundsM.qbd", "soundsL.qbd"};

std::int32_t load_bank(const char* name);
std::int32_t load_bank_sounds(Bank* bank);
std::int32_t unload_bank(const char* name);
std::int32_t release_bank(Bank* bank);
// The game's selection of a sound set by name when it is done with it (the
// mission's own set, "<world><mission block>", at the mission's unload): the
// set's sounds give up their buffers until the set is loaded again. 1 when the
// set was loaded; 0 for no name, a name no set has, or a set not loaded.
std::int32_t select_set(const char* name);
Bank* find_bank(const char* name);
void free_banks(ExtrasFreer freer);
Bank* bank_at(std::int32_t index);
std::int32_t bank_count();

Playable* find_sound(const char* name);
Sound* find_in_bank(const Bank* bank, const char* name);
// A sound's or group's name, else none.
const char* name_of(const Playable* sound);

void set_substitute_hook(SubstituteHook hook);
SubstituteHook substitute_hook();

// The game path of the file's base name in the last SOUND_PATH folder that
// has it, or empty.
std::string find_on_sound_path(const char* file);

}  // namespace qsnd
