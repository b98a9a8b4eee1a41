#pragma once
// Playing and stopping sounds: up to eight copies of a sound at once, linear
// volumes in hundredths of a decibel, the queue of sounds that play one after
// another, cue points, minimum delays, held instances, snapshots for a pause,
// and the per-frame step.

#include <cstdint>

#include "draxel/qsnd/sound_3d.h"
#include "draxel/qsnd/sound_state.h"

namespace qsnd {

std::int32_t volume_to_db(float volume);

InstanceHead* play(Playable* sound, float volume);
InstanceHead* play_at(Playable* sound, const float* position, float volume, const float* velocity);
Instance* start(Sound* sound, const float* position, float volume, const float* velocity,
                std::int32_t offset);
std::int32_t stop(InstanceHead* instance);
std::int32_t is_playing(InstanceHead* instance);

InstanceHead* play_limited(Playable* sound, const float* position, float volume, const float* velocity,
                           float fade_target);
InstanceHead* play_limited_plain(Playable* sound, float volume);
InstanceHead* play_limited_at(Playable* const* sounds, std::int32_t index, float volume,
                              const float* position, const float* velocity);

std::int32_t reserve_instance(InstanceHead* instance);
std::int32_t unreserve_instance(InstanceHead* instance);
void set_cue_callback(Playable* sound, CueCallback callback);
SoundExtra* extra_of(Playable* sound);
std::int32_t set_pitch(InstanceHead* instance, float fraction);
std::int32_t set_instance_volume(InstanceHead* instance, float volume);

// The per-frame step; `run_clock` advances the sound clock and the queue.
void update(std::int32_t ignored, std::int32_t run_clock);

void clear_queue(std::int32_t stop_playing);
void unqueue_sound(Sound* sound);
// Empties the queue without stopping what plays, and stops every group.
void stop_all();
// Stops the ambient sound (the flag is the old call's and changes nothing).
// This module starts no ambient sound: a mission's sounds are its banks',
// groups' and 3D sources', which their own stops end, so there is nothing
// here to stop.
void ambient_stop(std::int32_t flag);

Snapshot* snapshot_playing();
std::int32_t stop_snapshot(Snapshot* snapshot);
std::int32_t resume_snapshot(Snapshot* snapshot);
std::int32_t free_snapshot(Snapshot* snapshot);

}  // namespace qsnd
