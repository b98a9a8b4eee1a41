/*
 * Places playing sounds around a listener and runs volume fades. update_3d turns the stored
 * listener and a sound's position into pan, volume and, on request, a Doppler-shifted frequency.
 * Fades sit in a list that update_fades steps through, and finished ones move to a free list for
 * fade_to to use again. Both parts write the volume of the same output buffer, in hundredths of a
 * decibel from -10000 (silent) to 0 (full).
 */
#include "draxel/qsnd/sound_3d.h"

#include <algorithm>
#include <cstring>

#include "draxel/qsnd/sound_play.h"
#include "draxel/qsnd/sound_state.h"
#include "draxel/qsnd/sound_wave.h"
#include "draxel/qutil/math3d.h"
#include "draxel/switches/switches.h"

namespace qsnd {

namespace {

constexpr std::int32_t kSilent = -10000;
// Hundredths of a decibel a second.
constexpr float kFadeRate = 2500.0f;
// The pan of a source straight along the listener's right axis.
constexpr float kPanScale = 1600.0f;
// Hundredths of a decibel lost for each range minimum beyond the first.
constexpr float kDropPerRange = -600.0f;

std::int32_t id_of(const Instance* instance) {
    return static_cast<std::int32_t>(instance->buffer);
}

float dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

// The rows are twelve floats as used here: the first three are the right axis, and those from
// index 9 are the listener's position. A null argument keeps the earlier values, yet the listener
// still counts as set.
int set_listener(const float* rows, const float* velocity) {
    SoundState& s = sound_state();
    if (rows != nullptr) std::memcpy(s.listener, rows, sizeof s.listener);
    if (velocity != nullptr) std::memcpy(s.listener_velocity, velocity, sizeof s.listener_velocity);
    s.listener_set = 1;
    return 1;
}

float speed_of_sound() {
    return sound_state().speed_of_sound;
}

// The reciprocal is stored alongside so that the Doppler step can multiply; the two must change
// together, and the speed must not be zero.
void set_speed_of_sound(float speed) {
    SoundState& s = sound_state();
    s.speed_of_sound = speed;
    s.speed_of_sound_reciprocal = 1.0f / speed;
}

// Returns -1 for a null head, a group or a sound that has no buffer or output, 1 for a positioned
// sound made without the 3D flag, 0 when the source is beyond its maximum range, and otherwise the
// result of setting the volume.
std::int32_t update_3d(InstanceHead* head, const float* position, const float* velocity,
                       std::int32_t doppler) {
    if (head == nullptr || head->kind != kKindSound) return -1;
    auto* instance = static_cast<Instance*>(head);
    platform::SoundOutput* out = output();
    const Sound* sound = instance->sound;
    const bool is_3d = sound != nullptr && (sound->flags & k3D) != 0;
    // A muted sound starts at -10000; the distance loss can push it lower, and the snap further
    // down brings it back to -10000.
    std::int32_t volume = is_muted() ? kSilent : instance->volume;
    if (position != nullptr && !is_3d) {
        // A sound made without the 3D flag cannot be placed: it plays centred.
        if (korv3::fixes_switch() && instance->buffer != 0 && out != nullptr) {
            (void)out->set_pan(id_of(instance), 0);
            (void)out->set_volume(id_of(instance), volume);
        }
        return 1;
    }
    if (instance->buffer == 0 || out == nullptr) return -1;
    SoundState& s = sound_state();
    std::int32_t pan = 0;
    // Without a new position the last stored one is used, so a sound that stands still is still
    // updated when the listener moves.
    if (s.listener_set != 0 && sound != nullptr && (position != nullptr || instance->has_position != 0)) {
        if (position != nullptr) {
            std::copy(position, position + 3, instance->position);
            instance->has_position = 1;
        }
        if (velocity != nullptr) std::copy(velocity, velocity + 3, instance->velocity);
        const float* here = &s.listener[9];
        const float d[3] = {instance->position[0] - here[0], instance->position[1] - here[1],
                            instance->position[2] - here[2]};
        const float e = dot(d, d);
        // A source exactly at the listener has no direction: the pan stays centred, and taking the
        // minimum range as distance gives no loss and avoids a division by zero.
        float dist = sound->range_min;
        if (e != 0.0f) {
            dist = math3d::asqrt(e);
            // The dot product over the distance is the cosine of the angle to the right axis. An
            // offset of (3, 0, 4) with right axis (1, 0, 0) gives 3 / 5 * 1600, about 960.
            pan = static_cast<std::int32_t>(dot(d, &s.listener[0]) / dist * kPanScale);
        }
        if (dist > sound->range_max) {
            (void)out->set_volume(id_of(instance), kSilent);
            return 0;
        }
        if (!(dist < sound->range_min)) {
            // With a minimum range of 10 and a distance of 25, the loss is (2.5 - 1) * -600 =
            // -900, or 9 decibels.
            volume += static_cast<std::int32_t>((dist / sound->range_min - 1.0f) * kDropPerRange);
            if (volume < -9999) volume = kSilent;
        }
        if (doppler != 0) {
            std::uint32_t frequency = 0;
            (void)out->get_frequency(id_of(instance), frequency);
            const float relative[3] = {instance->velocity[0] - s.listener_velocity[0],
                                       instance->velocity[1] - s.listener_velocity[1],
                                       instance->velocity[2] - s.listener_velocity[2]};
            // The speed along the line from listener to source, positive when they move apart,
            // which lowers the frequency: 34 units a second at a sound speed of 340 turns 22050
            // into about 19845.
            const float rel = dot(d, relative) / dist;
            double shifted =
                (1.0 - static_cast<double>(rel) * static_cast<double>(s.speed_of_sound_reciprocal)) *
                static_cast<double>(frequency);
            // Unless the exact switch is on, the value is rounded to single precision first, which
            // can change the whole number it is cut to.
            if (!korv3::exact_float_switch()) shifted = static_cast<double>(static_cast<float>(shifted));
            (void)out->set_frequency(id_of(instance),
                                     static_cast<std::uint32_t>(static_cast<std::int64_t>(shifted)));
        }
    }
    (void)out->set_pan(id_of(instance), pan);
    return sound_error_name(out->set_volume(id_of(instance), volume), "qsnd_3d", 356);
}

InstanceHead* fade_to(InstanceHead* head, std::int32_t stop_at_end, float target) {
    if (head == nullptr) return nullptr;
    if (head->kind != kKindSound) {
        // Differs from the old game: a group's play has no buffer to fade; it
        // read one from the wrong record. A fade that would stop it stops it now.
        if (stop_at_end != 0) (void)stop(head);
        return stop_at_end != 0 ? nullptr : head;
    }
    auto* instance = static_cast<Instance*>(head);
    SoundState& s = sound_state();
    Fade fade;
    const float sound_volume = instance->sound != nullptr ? instance->sound->volume : 1.0f;
    // The target is a linear factor; it is combined with the sound's own and the master volume
    // before conversion, so it is on the same scale as the level read back from the output.
    fade.target = static_cast<float>(volume_to_db(sound_volume * target * master_volume()));
    std::int32_t now = 0;
    if (platform::SoundOutput* out = output(); out != nullptr && instance->buffer != 0)
        (void)out->get_volume(id_of(instance), now);
    fade.current = static_cast<float>(now);
    fade.instance = instance;
    fade.stop_at_end = stop_at_end;
    if (!s.free_fades.empty()) {
        // Fills a spent node and moves it across, which needs no allocation.
        s.free_fades.front() = fade;
        s.fades.splice(s.fades.end(), s.free_fades, s.free_fades.begin());
    } else {
        s.fades.push_back(fade);
    }
    // A fade that ends in a stop hands back null, so the caller keeps no pointer to an instance
    // that will be stopped later.
    return stop_at_end != 0 ? nullptr : instance;
}

InstanceHead* play_at_faded(Playable* sound, const float* position, float volume, const float* velocity,
                            float target, std::int32_t stop_at_end) {
    InstanceHead* result = play_at(sound, position, volume, velocity);
    // A target of -1 means no fade, and a target equal to the starting volume needs none.
    if (result != nullptr && target != volume && target != -1.0f && result->kind == kKindSound)
        (void)fade_to(result, stop_at_end, target);
    return result;
}

// The step is in seconds: 0.1 moves a level by 250.
void update_fades(float step) {
    SoundState& s = sound_state();
    for (auto it = s.fades.begin(); it != s.fades.end();) {
        Fade& fade = *it;
        const float direction = fade.current > fade.target ? -1.0f : 1.0f;
        fade.current += step * direction * kFadeRate;
        bool finished = false;
        // A step may jump past the target: from -1000 towards -1200, a step of 0.1 lands on -1250.
        // With the switch on, that counts as arrival and the level is set to -1200; otherwise the
        // level has to equal the target exactly.
        if (korv3::fixes_switch() &&
            (direction < 0.0f ? fade.current <= fade.target : fade.current >= fade.target)) {
            fade.current = std::clamp(fade.target, -10000.0f, 0.0f);
            finished = true;
        } else {
            fade.current = std::clamp(fade.current, -10000.0f, 0.0f);
            finished = fade.current == fade.target;
        }
        Instance* instance = fade.instance;
        if (platform::SoundOutput* out = output(); out != nullptr && instance->buffer != 0)
            (void)out->set_volume(id_of(instance), static_cast<std::int32_t>(fade.current));
        // The iterator moves on before the node is spliced to the other list; otherwise the loop
        // would carry on in the free list.
        auto here = it++;
        if (!finished) continue;
        const std::int32_t stop_it = fade.stop_at_end;
        s.free_fades.splice(s.free_fades.end(), s.fades, here);
        if (stop_it != 0) (void)stop(instance);
    }
}

void stop_fades() {
    SoundState& s = sound_state();
    for (Fade& fade : s.fades) (void)stop(fade.instance);
    s.fades.clear();
    s.free_fades.clear();
}

// Fades hold plain pointers, so an instance's fades must be dropped before it goes away, or
// update_fades would use a dead one.
void forget_fades(const Instance* instance) {
    SoundState& s = sound_state();
    for (auto it = s.fades.begin(); it != s.fades.end();) {
        auto here = it++;
        if (here->instance == instance) s.free_fades.splice(s.free_fades.end(), s.fades, here);
    }
}

}  // namespace qsnd
