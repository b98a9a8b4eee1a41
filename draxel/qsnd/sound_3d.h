#pragma once
// Positional sound and volume fades. Playing instances are placed against the
// listener (the camera): their distance sets the volume, their side the pan
// and, for moving sources that ask for it, their speed along the line to the
// listener the pitch. Fades move an instance's volume towards a target at 25
// decibels a second and may stop it at the end. The camera hands the listener
// and reads the speed of sound through its call table each time it moves.
//
// Main thread only.

#include <cstdint>

namespace qsnd {

struct InstanceHead;
struct Instance;
struct Playable;

// Rows: four rows of three floats (the right axis first, the position last),
// or none to keep the stored ones; velocity: three floats, or none likewise.
// The listener counts as set from the first call on. Answers 1.
int set_listener(const float* rows, const float* velocity);

float speed_of_sound();
// Stores the speed and its reciprocal.
void set_speed_of_sound(float speed);

// Places the instance: a given position and velocity are kept in it; with a
// listener set the distance lowers the volume (600 hundredths of a decibel
// for each range minimum beyond the first) and the side gives the pan, and
// `doppler` shifts the frequency by the speed along the line to the listener.
// 1 applied, 0 beyond the sound's range (silenced) or when the volume could
// not be set, -1 for a group instance or an instance without buffer.
std::int32_t update_3d(InstanceHead* instance, const float* position, const float* velocity,
                       std::int32_t doppler);

// Fades the instance from its output volume towards `target` (linear, times
// the sound's volume and the master volume). Answers the instance, or none
// when it will be stopped at the end (or there is none).
InstanceHead* fade_to(InstanceHead* instance, std::int32_t stop_at_end, float target);

// play_at, then a fade to `target` unless the target is -1.0 or equals the
// volume. Answers the play's instance.
InstanceHead* play_at_faded(Playable* sound, const float* position, float volume, const float* velocity,
                            float target, std::int32_t stop_at_end);

// Moves every fade on by `step` seconds.
void update_fades(float step);

// Stops every fading instance and frees every fade record.
void stop_fades();

// Drops the fades of an instance whose buffer is going.
void forget_fades(const Instance* instance);

}  // namespace qsnd
