/*
 * Starts, stops and queries sounds on the platform output, and passes group handles on to the
 * group code. play and play_at scale the volume, then call start or queue a request; update
 * advances fades, fires cues, starts queued requests one at a time and steps the groups. Limited
 * plays test a minimum delay first, and snapshots record playing instances so they can be stopped
 * and resumed. The clock, queue and cue tracking sit in the shared sound state, which follows one
 * queued instance and one cue sound at a time. Returned instances stay owned by their sound or
 * group list.
 */
#include "draxel/qsnd/sound_play.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "draxel/qerror/qerr.h"
#include "draxel/qsnd/sound_3d.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_groups.h"
#include "draxel/qsnd/sound_wave.h"
#include "draxel/qutil/compat.h"
#include "draxel/switches/switches.h"

namespace qsnd {

namespace {

constexpr const char* kPlaySource = "qsnd_play";
constexpr std::uint32_t kReadError = 512;
// The pause on the queue's clock between the end of one queued sound and the start of the next.
constexpr float kQueueGap = 0.5f;
// A sound plays at most this many copies at once: its own buffer and 7 duplicates.
constexpr std::size_t kMostDuplicates = 7;

std::int32_t id_of(const Instance* instance) {
    return static_cast<std::int32_t>(instance->buffer);
}

// The output's playing bit for the instance's buffer; false on any failure.
bool output_playing(const Instance* instance) {
    platform::SoundOutput* out = output();
    std::int32_t status = 0;
    // Asks without reporting or restoring, unlike is_playing. A failed query counts as idle, so
    // choose_instance may hand that instance out.
    if (out == nullptr || out->get_status(id_of(instance), status) != 0) return false;
    return (status & platform::kSoundStatusPlaying) != 0;
}

// Restores a lost buffer; false after reporting a failing step.
bool restore_if_lost(Instance* instance, std::int32_t status_line, std::int32_t restore_line) {
    platform::SoundOutput* out = output();
    std::int32_t status = 0;
    if (!sound_error_name(out->get_status(id_of(instance), status), kPlaySource, status_line)) return false;
    if (buffer_lost(status) && !sound_error_name(out->restore(id_of(instance)), kPlaySource, restore_line))
        return false;
    return true;
}

// Looks for an idle instance that is not held: the sound's own buffer first, then the duplicates,
// then a new duplicate while there is room. The output must exist, which start checks before
// calling.
Instance* choose_instance(Sound* sound) {
    Instance* first = &sound->first;
    if (sound->first.buffer == 0) return first;
    if (first->held == 0 && !output_playing(first)) return first;
    for (const std::unique_ptr<Instance>& more : sound->more) {
        if (more->held == 0 && !output_playing(more.get())) return more.get();
    }
    if (sound->more.size() < kMostDuplicates) {
        std::int32_t id = 0;
        platform::SoundOutput* out = output();
        if (out->duplicate_buffer(id_of(first), id) != 0 || id == 0) return first;
        auto copy = std::make_unique<Instance>();
        copy->buffer = static_cast<std::uint32_t>(id);
        copy->sound = sound;
        // Instances are held by pointer, so handles given out earlier stay valid when the vector
        // grows.
        sound->more.push_back(std::move(copy));
        return sound->more.back().get();
    }
    // With all copies busy or held, the first buffer is used again, so the sound on it restarts
    // and its earlier handle now refers to the new play.
    return first;
}

// Sounds and groups without a record of their own share this one, including its next allowed time.
SoundExtra& default_extra() {
    static SoundExtra record;
    return record;
}

}  // namespace

// Each halving of the volume takes off 1000: 0.5 gives -1000 and 0.25 gives -2000. The lower limit
// is 1/1024, where the formula itself reaches -10000. Taking off 0.5 before the cast rounds a
// negative value to the nearest whole number: 0.7 gives about -514.57, then -515.07, then -515.
std::int32_t volume_to_db(float volume) {
    if (std::isnan(volume) || volume >= 1.0f) return 0;
    if (volume <= 0.0009765625f) return -10000;
    const float db = static_cast<float>(1000.0 * std::log2(static_cast<double>(volume)));
    return static_cast<std::int32_t>(db - 0.5f);
}

InstanceHead* play(Playable* sound, float volume) {
    if (!sound_on() || sound == nullptr) return nullptr;
    if (sound->kind == kKindGroup) return play_group(static_cast<Group*>(sound), 0, volume, nullptr, nullptr);
    return play_at(sound, nullptr, volume, nullptr);
}

// Null does not always mean failure: a sound with the queue flag is only noted here and started
// later by update, so its caller gets no handle.
InstanceHead* play_at(Playable* playable, const float* position, float volume, const float* velocity) {
    if (!sound_on() || playable == nullptr) return nullptr;
    if (playable->kind == kKindGroup)
        return play_group(static_cast<Group*>(playable), 1, volume, position, velocity);
    if (playable->kind != kKindSound) return nullptr;
    auto* sound = static_cast<Sound*>(playable);
    if ((sound->flags & kLoaded) == 0) return nullptr;
    sound->cue_start_offset = 0.0f;
    // The level is fixed now, so a later change of master volume does not reach a request already
    // in the queue.
    volume = volume * sound->volume * master_volume();
    if ((sound->flags & kQueue) == 0) return start(sound, position, volume, velocity, 0);
    SoundState& s = sound_state();
    // run_queue waits for the current sound to end, so a looped one would hold back the requests
    // after it. This is only reported; the request is still queued.
    if (sound->flags & kLooped) {
        qerr::reportf(kReadError, kPlaySource, 869, "%s: queued sound is also looped.",
                      sound->name != nullptr ? sound->name : "(null)");
    }
    QueuedPlay request;
    request.sound = sound;
    request.volume = volume;
    if (position != nullptr) {
        request.has_position = 1;
        std::copy(position, position + 3, request.position);
    }
    if (velocity != nullptr) {
        request.has_velocity = 1;
        std::copy(velocity, velocity + 3, request.velocity);
    }
    // With a lifetime of 5 at clock 18, the request is dropped if its turn has not come before 23.
    request.expiry = sound->queue_lifetime + s.clock;
    // run_queue also takes from the front, so the newest request plays first.
    s.queue.push_front(request);
    return nullptr;
}

// Sets up the buffer fully before playing it: restore, volume or 3D placement, then start
// position. A failure in one of these steps gives null, except that a looped sound goes on when
// update_3d returns 0.
Instance* start(Sound* sound, const float* position, float volume, const float* velocity,
                std::int32_t offset) {
    const std::int32_t db = volume_to_db(volume);
    platform::SoundOutput* out = output();
    if (sound == nullptr || sound->kind != kKindSound || out == nullptr) return nullptr;
    Instance* instance = choose_instance(sound);
    instance->kind = kKindSound;
    instance->sound = sound;
    if (!restore_if_lost(instance, 682, 686)) return nullptr;
    // The wanted level is kept even when the output is muted and gets -10000 instead.
    instance->volume = db;
    if (position == nullptr) {
        if (!sound_error_name(out->set_volume(id_of(instance), is_muted() ? -10000 : db), kPlaySource, 695))
            return nullptr;
    } else if (update_3d(instance, position, velocity, 0) == 0 && (sound->flags & kLooped) == 0) {
        return nullptr;
    }
    if (!sound_error_name(out->set_position(id_of(instance), static_cast<std::uint32_t>(offset)), kPlaySource,
                          705))
        return nullptr;
    SoundState& s = sound_state();
    // Turns cue offsets into absolute times: a cue at 2.0 in a sound started at real time 10 with
    // a start offset of 0.5 is due at 11.5. A newly started sound with cues takes the place of the
    // one followed before.
    if (sound->cue_entries != 0 && sound->cue_callback) {
        for (std::size_t i = 0; i < sound->cue_times.size() && i < sound->cue_play_times.size(); ++i)
            sound->cue_play_times[i] = sound->cue_times[i] + s.real_time - sound->cue_start_offset;
        s.cue_sound = sound;
        s.cue_instance = instance;
    }
    (void)sound_error_name(
        out->play(id_of(instance), (sound->flags & kLooped) ? platform::kSoundPlayLooping : 0), kPlaySource,
        720);
    // The instance is returned even if the play call failed, which has only been reported.
    return instance;
}

// For a sound, -1 means there was nothing to stop and 0 that a stop was tried; for a group, the
// result is stop_group's 1 or 0.
std::int32_t stop(InstanceHead* head) {
    if (!sound_on() || head == nullptr) return -1;
    if (head->kind == kKindGroup) return stop_group(static_cast<GroupInstance*>(head));
    auto* instance = static_cast<Instance*>(head);
    SoundState& s = sound_state();
    // Compares sounds, not instances, so stopping one copy ends the cues for the whole sound.
    if (instance->sound != nullptr && instance->sound == s.cue_sound) {
        s.cue_index = 0;
        s.cue_sound = nullptr;
    }
    if (instance->buffer == 0) return -1;
    if (!restore_if_lost(instance, 1016, 1020)) return 0;
    (void)sound_error_name(output()->stop(id_of(instance)), kPlaySource, 1024);
    return 0;
}

// Three results: 1 playing, 0 not playing or a failed step, -1 when sound is off or the handle is
// null. Callers compare with 0 or 1, since -1 would pass as true.
std::int32_t is_playing(InstanceHead* head) {
    if (!sound_on() || head == nullptr) return -1;
    if (head->kind == kKindGroup) return group_is_playing(static_cast<GroupInstance*>(head));
    auto* instance = static_cast<Instance*>(head);
    if (!restore_if_lost(instance, 955, 959)) return 0;
    std::int32_t status = 0;
    if (!sound_error_name(output()->get_status(id_of(instance), status), kPlaySource, 964)) return 0;
    return (status & platform::kSoundStatusPlaying) != 0 ? 1 : 0;
}

namespace {

// The minimum-delay test of the limited plays; true when the play may go on.
bool delay_allows(Playable* sound) {
    SoundExtra* extra = extra_of(sound);
    SoundExtra& record = extra != nullptr ? *extra : default_extra();
    const float now = mission_time();
    if (now < record.next_allowed) return false;
    // The delay is booked before the play is tried, so a play that then fails uses it up too. With
    // a delay of 3 at time 10, a call at 12 is refused and one at 13 passes.
    if (record.min_delay > 0.0f) record.next_allowed = now + record.min_delay;
    return true;
}

}  // namespace

InstanceHead* play_limited(Playable* sound, const float* position, float volume, const float* velocity,
                           float fade_target) {
    if (sound == nullptr || !delay_allows(sound)) return nullptr;
    return play_at_faded(sound, position, volume, velocity, fade_target, 0);
}

InstanceHead* play_limited_plain(Playable* sound, float volume) {
    if (sound == nullptr || !delay_allows(sound)) return nullptr;
    return play(sound, volume);
}

// Only a negative index is caught, so the caller must keep it below the array's length. A null
// entry gives null.
InstanceHead* play_limited_at(Playable* const* sounds, std::int32_t index, float volume,
                              const float* position, const float* velocity) {
    if (sounds == nullptr || index < 0) return nullptr;
    return play_limited(sounds[index], position, volume, velocity, -1.0f);
}

// A held sound instance is passed over when choose_instance looks for an idle one, though the
// first buffer can still be taken as a last resort. Holds are not counted: a second call returns
// 0, and one release ends the hold.
std::int32_t reserve_instance(InstanceHead* instance) {
    if (instance == nullptr || instance->held != 0) return 0;
    instance->held = 1;
    return 1;
}

std::int32_t unreserve_instance(InstanceHead* instance) {
    if (instance == nullptr || instance->held == 0) return 0;
    instance->held = 0;
    return 1;
}

void set_cue_callback(Playable* sound, CueCallback callback) {
    if (sound != nullptr && sound->kind == kKindSound)
        static_cast<Sound*>(sound)->cue_callback = std::move(callback);
}

SoundExtra* extra_of(Playable* sound) {
    if (sound == nullptr) return nullptr;
    if (sound->kind == kKindSound) return static_cast<Sound*>(sound)->extra;
    if (sound->kind == kKindGroup) return static_cast<Group*>(sound)->extra;
    return nullptr;
}

std::int32_t set_pitch(InstanceHead* head, float fraction) {
    if (head == nullptr || head->kind != kKindSound) return -1;
    auto* instance = static_cast<Instance*>(head);
    const Sound* sound = instance->sound;
    if (sound == nullptr || sound->kind != kKindSound || instance->buffer == 0 || output() == nullptr)
        return -1;
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    // Moves between the sound's two frequency limits and drops the fraction: with limits of 11025
    // and 22050, 0.5 gives 16537.
    const auto frequency = static_cast<std::uint32_t>(
        fraction * (sound->frequency_upper - sound->frequency_lower) + sound->frequency_lower);
    return sound_error_name(output()->set_frequency(id_of(instance), frequency), "qsnd_parm", 218);
}

std::int32_t set_instance_volume(InstanceHead* head, float volume) {
    if (head == nullptr || head->kind != kKindSound) return 0;
    auto* instance = static_cast<Instance*>(head);
    // Unlike play_at, this does not multiply in the sound's own volume. The call below passes no
    // volume, so the level is stored first.
    instance->volume = volume_to_db(volume * master_volume());
    return update_3d(instance, nullptr, nullptr, 0);
}

namespace {

void run_cues() {
    SoundState& s = sound_state();
    Sound* sound = s.cue_sound;
    const std::vector<float>& times = sound->cue_play_times;
    // Past the end of the times the due time counts as 0, so the callback runs on the next update.
    const float t = s.cue_index < times.size() ? times[s.cue_index] : 0.0f;
    if (t > s.real_time) return;
    if (sound->cue_callback) sound->cue_callback(s.cue_index, sound, sound->cue_entries);
    // The callback may stop the sound, and stop clears cue_sound, so it has to be checked again.
    if (s.cue_sound == nullptr) return;
    // At most one cue fires per update. The callback also runs with the index equal to
    // cue_entries, and only then does the tracking end.
    if (s.cue_index >= s.cue_sound->cue_entries) {
        s.cue_index = 0;
        s.cue_limit = 999;
        s.cue_sound = nullptr;
    } else if (s.cue_index < s.cue_limit) {
        ++s.cue_index;
    } else {
        (void)stop(s.cue_instance);
        s.cue_limit = 999;
    }
}

void run_queue() {
    SoundState& s = sound_state();
    // Nothing new starts while the current queued sound plays. If its end is noticed at clock 20,
    // the next may start from 20.5.
    if (s.queued_instance != nullptr) {
        if (is_playing(s.queued_instance) == 0) {
            s.queued_instance = nullptr;
            s.next_queue_time = s.clock + kQueueGap;
        }
        return;
    }
    if (s.clock < s.next_queue_time) return;
    while (!s.queue.empty()) {
        // The request is copied because pop_front destroys it. An expired request or one that
        // fails to start is gone for good, and the loop tries the next.
        const QueuedPlay request = s.queue.front();
        s.queue.pop_front();
        if (!(request.expiry > s.clock)) continue;
        Instance* started =
            start(request.sound, request.has_position ? request.position : nullptr, request.volume,
                  request.has_velocity ? request.velocity : nullptr, request.start_offset);
        if (started != nullptr) {
            s.queued_instance = started;
            break;
        }
    }
}

}  // namespace

void update(std::int32_t, std::int32_t run_clock) {
    SoundState& s = sound_state();
    update_fades(s.frame_step);
    if (s.cue_sound != nullptr) {
        if (s.cue_sound->cue_play_times.empty()) {
            s.cue_index = 0;
            s.cue_limit = 999;
            s.cue_sound = nullptr;
            return;
        }
        run_cues();
    }
    // With run_clock at 0 the queue stands still and its requests do not age, while fades, cues
    // and groups go on.
    if (run_clock != 0) {
        s.clock += s.frame_step;
        run_queue();
    }
    update_groups();
}

// With stop_playing at 0 the current sound plays on but is no longer followed, so a new request
// can start over it.
void clear_queue(std::int32_t stop_playing) {
    SoundState& s = sound_state();
    if (stop_playing != 0 && s.queued_instance != nullptr && is_playing(s.queued_instance) == 1) {
        (void)stop(s.queued_instance);
        s.next_queue_time = s.clock + kQueueGap;
    }
    s.queued_instance = nullptr;
    s.queue.clear();
}

// Queued requests hold plain pointers to their sound, so this drops them along with the followed
// instance when it belongs to that sound or to none.
void unqueue_sound(Sound* sound) {
    SoundState& s = sound_state();
    if (s.queued_instance != nullptr &&
        (s.queued_instance->sound == sound || s.queued_instance->sound == nullptr))
        s.queued_instance = nullptr;
    s.queue.remove_if([&](const QueuedPlay& request) { return request.sound == sound; });
}

// Covers the queued requests and the groups; sounds started on their own, outside a group, play
// on.
void stop_all() {
    if (!sound_on()) return;
    sound_state().queue.clear();
    stop_all_groups();
}

void ambient_stop(std::int32_t) {}

// The caller owns the snapshot and hands it to free_snapshot. Its entries are plain pointers into
// the banks, so it can be used only while those sounds exist.
Snapshot* snapshot_playing() {
    auto* snapshot = new Snapshot;
    snapshot->master_volume = master_volume();
    for (const std::unique_ptr<Bank>& bank : sound_state().banks) {
        for (Sound& sound : bank->sounds) {
            if (sound.first.buffer != 0 && output_playing(&sound.first))
                snapshot->entries.push_back({&sound.first, &sound});
            for (const std::unique_ptr<Instance>& more : sound.more) {
                if (more->buffer != 0 && output_playing(more.get()))
                    snapshot->entries.push_back({more.get(), &sound});
            }
        }
    }
    return snapshot;
}

// Keeps the entries, so the same snapshot can be passed to resume_snapshot afterwards.
std::int32_t stop_snapshot(Snapshot* snapshot) {
    if (snapshot == nullptr) return 1;
    for (const Snapshot::Entry& entry : snapshot->entries) {
        if (entry.instance != nullptr && is_playing(entry.instance) == 1) (void)stop(entry.instance);
    }
    return 1;
}

namespace {

// Sets no start position, unlike start, and adds the change to the stored level so that later
// changes build on it.
void resume_one(Instance* instance, std::int32_t delta, std::uint32_t looped) {
    platform::SoundOutput* out = output();
    if (delta != 0) {
        instance->volume += delta;
        (void)sound_error_name(out->set_volume(id_of(instance), instance->volume), kPlaySource, 1422);
    }
    (void)sound_error_name(out->play(id_of(instance), looped), kPlaySource, 1437);
}

}  // namespace

std::int32_t resume_snapshot(Snapshot* snapshot) {
    if (snapshot == nullptr || output() == nullptr) return 1;
    // The change in master volume since the snapshot, as a step in output level: from 0.75 down to
    // 0.5 gives -2500, which takes an instance at -1000 to -3500.
    const auto delta = static_cast<std::int32_t>(
        compat::trunc_to_i64((master_volume() - snapshot->master_volume) * 10000.0f));
    if (korv3::fixes_switch()) {
        // Each instance is resumed once, even if it is listed twice, since a second round would
        // add the volume change again. The looping flag is read from the sound the instance
        // belongs to now.
        std::vector<const Instance*> done;
        for (const Snapshot::Entry& entry : snapshot->entries) {
            Instance* instance = entry.instance;
            if (instance == nullptr || instance->buffer == 0) continue;
            if (std::find(done.begin(), done.end(), instance) != done.end()) continue;
            done.push_back(instance);
            const Sound* sound = instance->sound;
            resume_one(instance, delta,
                       sound != nullptr && (sound->flags & kLooped) ? platform::kSoundPlayLooping : 0);
        }
        return 1;
    }
    for (const Snapshot::Entry& entry : snapshot->entries) {
        Sound* sound = entry.sound;
        if (sound == nullptr || sound->first.buffer == 0) continue;
        const std::uint32_t looped = (sound->flags & kLooped) ? platform::kSoundPlayLooping : 0;
        resume_one(&sound->first, delta, looped);
        for (const std::unique_ptr<Instance>& more : sound->more) {
            if (more->volume != 0) resume_one(more.get(), delta, looped);
        }
    }
    return 1;
}

std::int32_t free_snapshot(Snapshot* snapshot) {
    delete snapshot;
    return 1;
}

}  // namespace qsnd
