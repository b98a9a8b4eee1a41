#pragma once
// The sound module's state record, the device record through which it reaches
// the platform's sound output, and its start and end. The engine facade fills
// the device record and starts the module at application start; the banks,
// the sound configuration, playing sounds, groups and fades join this record
// with the parts of the module that use them.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/sound_output.h"

namespace qrdr {
struct Node;
}

namespace qsnd {

struct SoundExtra;
// Gives each sound's or group's extra record back to its owner.
using ExtrasFreer = void (*)(void* record, SoundExtra* extra);

// Written by the engine facade before init; every function may be empty, and
// the module then skips that step.
struct SoundDevice {
    platform::SoundOutput* output = nullptr;
    // The live value of a named setting ("SoundLOD", "MuteSound": 32-bit whole
    // numbers; "SoundVolume": a 32-bit float), or null.
    std::function<void*(const char* name)> setting;
    // Called with the configuration's CD_TRACKS value while it is read.
    std::function<void(const qrdr::Node* tracks)> cd_tracks;
    // Called when the output is closed.
    std::function<void(ExtrasFreer freer)> shutdown;
};

// The 16-byte PCM format record.
struct PrimaryFormat {
    std::uint16_t format_tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t samples_per_second = 22050;
    std::uint32_t bytes_per_second = 22050;
    std::uint16_t block_align = 1;
    std::uint16_t bits = 8;
};

struct LevelFormat {
    std::int32_t rate = 0;
    std::int32_t bits = 0;
    std::int32_t channels = 0;
};

struct SoundState {
    std::int32_t started = 0;
    // Sound is on while started and configured are both set.
    std::int32_t configured = 0;
    std::uint32_t window = 0;
    std::uint32_t primary_buffer = 0;
    std::uint8_t primary_ready = 0;
    PrimaryFormat primary_format;
    std::uint8_t level_present[3] = {};
    LevelFormat level_formats[3];
    std::int32_t current_level = -1;
    std::uint16_t device_caps = 0;
    // The configuration entry's root, kept until shutdown.
    qrdr::Node* configuration = nullptr;
    // SOUND_PATH: folders separated by ";".
    std::string sound_path;
    std::uint8_t sound_path_set = 0;
    // The live settings, or the state's own values when there is no setting.
    std::int32_t* quality = nullptr;
    std::int32_t* mute = nullptr;
    std::int32_t muted = 0;
    float own_master_volume = 1.0f;
    float* master_volume = nullptr;
    std::int32_t own_quality = 0;
    std::int32_t own_mute = 0;
    // The one sound whose cues are delivered.
    void* cue_sound = nullptr;
    void* cue_instance = nullptr;
    std::uint32_t cue_index = 0;
    std::uint32_t cue_limit = 999;
    // The sound clock in seconds.
    float clock = 0.0f;
    float next_queue_time = 0.0f;
    // The use of the quality archives when sounds load.
    std::int32_t use_archives = 1;
    float speed_of_sound = 343.0f;
    float speed_of_sound_reciprocal = 1.0f / 343.0f;
};

SoundState& sound_state();
SoundDevice& sound_device();

// Starts the module: 1, or 0 when it was started already. Takes the settings'
// live values through the device's lookup.
std::int32_t init(std::uint32_t window);

// Closes the output while sound is on: the device's shutdown hook with the
// freer, the primary buffer and every other buffer released; configured is
// cleared. 1, or 0 when sound was not on.
std::int32_t close(ExtrasFreer freer);

// Frees what the module holds and forgets the sound path and the primary
// buffer's formats; the module stays started. Always 1.
std::int32_t shutdown();

// Sets whether sounds load from the quality archives; answers the state.
SoundState& set_use_archives(std::int32_t flag);

// Started and the muted copy above 0.
bool is_muted();

// Writes the live master volume (or the state's own).
void set_master_volume(float volume);

}  // namespace qsnd
