/*
 * Keeps the module's single state record and single device record, starts and ends the module, and
 * makes every holder of an instance let go of it before its memory goes. init sets the state to
 * idle values and points the settings at live values or at fields of the state; sound stays off
 * until configured is set as well. Group instances and snapshots enter themselves in lists of live
 * objects when built and leave them when destroyed, and the release functions walk those lists.
 * Ending runs from users to resources: hook, groups, banks, buffers, output.
 */
#include "draxel/qsnd/sound_state.h"

#include <algorithm>
#include <cstdint>

#include "draxel/qreader/node.h"
#include "draxel/qsnd/cd_music.h"
#include "draxel/qsnd/sound_3d.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_groups.h"
#include "draxel/qsnd/sound_play.h"

namespace qsnd {

namespace {

// The device record outlives the state: the state's group instances tell it
// of their end, at the process's end too.
SoundDevice g_device;
SoundState g_state;

constexpr std::uint32_t kCdLowFlags = 0x3;
constexpr std::int32_t kPlayOneTrack = 2;

const float* g_mission_time = nullptr;

// Every group instance and snapshot alive, so that a released sound instance
// can be taken out of each of them, wherever their lists are held.
std::vector<GroupInstance*>& live_group_instances() {
    static std::vector<GroupInstance*> live;
    return live;
}
std::vector<Snapshot*>& live_snapshots() {
    static std::vector<Snapshot*> live;
    return live;
}

template <typename T>
void forget(std::vector<T*>& list, T* item) {
    // Takes out every copy of the pointer and keeps the order of the rest; an item that is not in
    // the list changes nothing.
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// The setting's live value through the device's lookup, else null.
void* live_setting(const char* name) {
    // Calling an empty std::function throws, so the lookup is tested first.
    return g_device.setting ? g_device.setting(name) : nullptr;
}

}  // namespace

GroupInstance::GroupInstance() {
    kind = kKindGroup;
    live_group_instances().push_back(this);
}
// Leaves the live list first, so the walk in forget_in_groups no longer meets this object. Another
// group instance may hold this one as the copy of a member group, which is why the playing lists
// are searched too.
GroupInstance::~GroupInstance() {
    forget(live_group_instances(), this);
    forget_in_groups(this);
    if (g_state.finished_group == this) g_state.finished_group = nullptr;
    if (g_device.instance_released) g_device.instance_released(this);
}
Snapshot::Snapshot() {
    live_snapshots().push_back(this);
}
Snapshot::~Snapshot() {
    forget(live_snapshots(), this);
}

// Compares addresses only, so it serves sound instances and group instances alike and never reads
// through the pointer.
void forget_in_groups(const InstanceHead* instance) {
    for (GroupInstance* group : live_group_instances()) {
        auto& playing = group->playing;
        playing.erase(std::remove(playing.begin(), playing.end(), instance), playing.end());
    }
}

// Cuts every pointer into a group's records while leaving the instances themselves alive and
// listed. Clearing playing drops the pointers without stopping the sounds.
void orphan_group_instances() {
    for (GroupInstance* instance : live_group_instances()) {
        instance->group = nullptr;
        instance->step = nullptr;
        instance->playing.clear();
        instance->state = 4;
    }
}

SoundState& sound_state() {
    return g_state;
}

SoundDevice& sound_device() {
    return g_device;
}

platform::SoundOutput* output() {
    return g_device.output;
}

bool sound_on() {
    return g_state.started != 0 && g_state.configured != 0;
}

std::int32_t init(std::uint32_t window) {
    SoundState& s = g_state;
    if (s.started != 0) return 0;
    s.started = 1;
    s.configured = 0;
    s.primary_buffer = 0;
    s.primary_ready = 0;
    for (std::uint8_t& present : s.level_present) present = 0;
    s.current_level = -1;
    s.clock = 0.0f;
    CdState& cd = cd_state();
    // Clears the two lowest bits and keeps the others: flags of 0x7 become 0x4.
    cd.flags &= ~kCdLowFlags;
    cd.play_mode = kPlayOneTrack;
    s.next_queue_time = 0.0f;
    s.sound_path.clear();
    s.sound_path_set = 0;
    s.window = window;

    // The fallbacks are zeroed before the lookups because muted is read through whichever pointer
    // is chosen.
    s.own_quality = 0;
    s.own_mute = 0;
    s.quality = static_cast<std::int32_t*>(live_setting("SoundLOD"));
    if (s.quality == nullptr) s.quality = &s.own_quality;
    s.mute = static_cast<std::int32_t*>(live_setting("MuteSound"));
    if (s.mute == nullptr) s.mute = &s.own_mute;
    s.muted = *s.mute;
    s.master_volume = static_cast<float*>(live_setting("SoundVolume"));
    if (s.master_volume == nullptr) {
        s.own_master_volume = 1.0f;
        s.master_volume = &s.own_master_volume;
    }

    s.cue_sound = nullptr;
    s.cue_instance = nullptr;
    s.cue_index = 0;
    s.cue_limit = 999;
    s.queue.clear();
    s.queued_instance = nullptr;
    return 1;
}

std::int32_t close(ExtrasFreer freer) {
    if (!sound_on()) return 0;
    // The hook runs while groups, banks and output still exist. Buffers are given back through the
    // output, so the output closes last.
    if (g_device.shutdown) g_device.shutdown(freer);
    (void)free_groups(freer);
    free_banks(freer);
    if (g_device.output != nullptr) {
        if (g_state.primary_buffer != 0)
            g_device.output->release_buffer(static_cast<std::int32_t>(g_state.primary_buffer));
        g_device.output->close();
    }
    g_state.primary_buffer = 0;
    g_state.configured = 0;
    return 1;
}

std::int32_t shutdown() {
    SoundState& s = g_state;
    s.queued_instance = nullptr;
    s.queue.clear();
    (void)free_groups(nullptr);
    (void)close(nullptr);
    // close does nothing when sound is off, so the hook and the banks are handled here again.
    // After a close that did its work, the hook runs a second time and has to accept that.
    if (g_device.shutdown) g_device.shutdown(nullptr);
    free_banks(nullptr);
    stop_fades();
    // Names of sounds and groups point into this tree, so it goes only after both are freed.
    qrdr::free_node(s.configuration);
    s.configuration = nullptr;
    s.sound_path.clear();
    s.sound_path_set = 0;
    s.primary_ready = 0;
    for (std::uint8_t& present : s.level_present) present = 0;
    s.current_level = -1;
    return 1;
}

SoundState& set_use_archives(std::int32_t flag) {
    g_state.use_archives = flag;
    return g_state;
}

bool is_muted() {
    return g_state.started != 0 && g_state.muted > 0;
}

void set_master_volume(float volume) {
    SoundState& s = g_state;
    // The pointer is null until init has run; a value set before then lands in the state's own
    // field, which init puts back to 1 when there is no setting.
    if (s.master_volume != nullptr) {
        *s.master_volume = volume;
    } else {
        s.own_master_volume = volume;
    }
}

float master_volume() {
    const SoundState& s = g_state;
    return s.master_volume != nullptr ? *s.master_volume : s.own_master_volume;
}

void set_frame_time(float frame_step, float real_time) {
    g_state.frame_step = frame_step;
    g_state.real_time = real_time;
}

void set_mission_time(const float* time) {
    // Keeps the address, not the value, so the float must stay alive until another pointer or null
    // replaces it.
    g_mission_time = time;
}

float mission_time() {
    return g_mission_time != nullptr ? *g_mission_time : 0.0f;
}

// Differs from the old game: unloading a bank freed instances that group
// instances, the queue, the cue, snapshots and the engine's handles still held.
void instance_released(Instance* instance) {
    if (instance == nullptr) return;
    SoundState& s = g_state;
    forget_in_groups(instance);
    // Differs from the old game: a fade of a freed instance went on setting the volume of its freed buffer.
    forget_fades(instance);
    if (s.queued_instance == instance) s.queued_instance = nullptr;
    // Puts the cue fields back to the idle values init gives them.
    if (s.cue_instance == instance) {
        s.cue_instance = nullptr;
        s.cue_sound = nullptr;
        s.cue_index = 0;
        s.cue_limit = 999;
    }
    for (Snapshot* snapshot : live_snapshots()) {
        for (Snapshot::Entry& entry : snapshot->entries) {
            // The entry is blanked rather than erased, so the snapshot keeps its length and
            // readers meet null pointers.
            if (entry.instance == instance) entry = Snapshot::Entry{};
        }
    }
    if (g_device.instance_released) g_device.instance_released(instance);
}

}  // namespace qsnd
