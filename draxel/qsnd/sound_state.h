#pragma once
// The sound module's state record, the device record through which it reaches
// the platform's sound output, the records of banks, sounds, instances and
// groups, and the module's start and end. The engine facade fills the device
// record and starts the module at application start.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound_output.h"

namespace qrdr {
struct Node;
}

namespace qsnd {

struct SoundExtra;
struct Instance;
struct InstanceHead;
// Gives each sound's or group's extra record back to its owner.
using ExtrasFreer = void (*)(void* record, SoundExtra* extra);
// Makes the extra record of a sound or group from its reader node, or none.
using ExtrasReader = SoundExtra* (*)(void* record, const qrdr::Node* node);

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
    // Told of every sound instance and group instance just before its memory
    // goes (its bank was unloaded, its groups freed or the module closed), so
    // that handles to it can be dropped.
    std::function<void(InstanceHead* instance)> instance_released;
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
static_assert(sizeof(PrimaryFormat) == 16);

inline platform::PcmFormat to_pcm(const PrimaryFormat& f) {
    return platform::PcmFormat{f.format_tag,       f.channels,    f.samples_per_second,
                               f.bytes_per_second, f.block_align, f.bits};
}
inline PrimaryFormat from_pcm(const platform::PcmFormat& f) {
    return PrimaryFormat{f.format_tag,        f.channels,    f.samples_per_sec,
                         f.avg_bytes_per_sec, f.block_align, f.bits_per_sample};
}

struct LevelFormat {
    std::int32_t rate = 0;
    std::int32_t bits = 0;
    std::int32_t channels = 0;
};

// Flags of a sound.
inline constexpr std::uint32_t kLooped = 0x1;
inline constexpr std::uint32_t kPurgeable = 0x2;
inline constexpr std::uint32_t k3D = 0x4;
inline constexpr std::uint32_t kLoaded = 0x8;
inline constexpr std::uint32_t kVoice = 0x10;
inline constexpr std::uint32_t kFrequency = 0x20;
inline constexpr std::uint32_t kHardware = 0x40;
inline constexpr std::uint32_t kStream = 0x100;
inline constexpr std::uint32_t kQueue = 0x200;

// Kinds: what a pointer found by name, or handed back by a play, really is.
inline constexpr std::int32_t kKindSound = 0;
inline constexpr std::int32_t kKindGroup = 1;

// The common head of a sound and a group.
struct Playable {
    std::int32_t kind = kKindSound;
};

// The common head of a sound instance and a group instance.
struct InstanceHead {
    std::int32_t held = 0;
    std::int32_t kind = kKindSound;
};

struct Sound;

// One playing copy of a sound's buffer.
struct Instance : InstanceHead {
    std::uint32_t buffer = 0;
    float position[3] = {};
    float velocity[3] = {};
    // Hundredths of a decibel: 0 full, -10000 silent.
    std::int32_t volume = 0;
    std::int32_t has_position = 0;
    Sound* sound = nullptr;
};

struct SoundExtra {
    std::string subtitle;
    bool has_subtitle = false;
    float min_delay = 0.0f;
    float next_allowed = 0.0f;
};

using CueCallback = std::function<void(std::uint32_t index, Sound* sound, std::uint32_t entries)>;

struct Sound : Playable {
    // Point into the configuration entry.
    const char* file = nullptr;
    const char* name = nullptr;
    std::uint32_t flags = 0;
    float queue_lifetime = 5.0f;
    float volume = 1.0f;
    float range_min = 50.0f;
    float range_max = 400.0f;
    float frequency_upper = 90000.0f;
    float frequency_lower = 20000.0f;
    CueCallback cue_callback;
    float cue_start_offset = 0.0f;
    std::uint32_t cue_entries = 0;
    std::vector<float> cue_times;
    std::vector<float> cue_play_times;
    std::vector<std::int32_t> cue_offsets;
    Instance first;
    // At most 7, made on demand while playing.
    std::vector<std::unique_ptr<Instance>> more;
    SoundExtra* extra = nullptr;
};

struct Bank {
    std::string name;
    std::vector<Sound> sounds;
    std::int32_t loaded = 0;
    // Not owned; an empty slot for a name not found.
    std::vector<Bank*> sub_banks;
};

struct QueuedPlay {
    Sound* sound = nullptr;
    float volume = 0.0f;
    std::uint8_t has_position = 0;
    std::uint8_t has_velocity = 0;
    float position[3] = {};
    float velocity[3] = {};
    std::int32_t start_offset = 0;
    float expiry = 0.0f;
};

struct GroupMember {
    std::int16_t play_count = -1;
    std::int16_t plays_left = -1;
    float delay = 0.0f;
    float weight = 0.0f;
    std::int32_t solo = 0;
    const char* sound_name = nullptr;
    Playable* sound = nullptr;
    std::unique_ptr<GroupMember> next;
};

struct Group : Playable {
    Group() { kind = kKindGroup; }
    const char* name = nullptr;
    std::int32_t dynamic_weights = 0;
    std::int32_t solo = 0;
    float dynamic_factor = 0.0f;
    std::int16_t repeat = 0;
    float delay_repeat = 0.0f;
    float delay_termination = 0.0f;
    std::vector<GroupMember> members;
    SoundExtra* extra = nullptr;
};

struct GroupInstance : InstanceHead {
    GroupInstance();
    ~GroupInstance();
    GroupInstance(const GroupInstance&) = delete;
    GroupInstance& operator=(const GroupInstance&) = delete;
    std::int32_t has_position = 0;
    float position[3] = {};
    float velocity[3] = {};
    float volume = 0.0f;
    float timer = 0.0f;
    std::int32_t passes = 0;
    GroupMember* step = nullptr;
    std::int32_t solo = 0;
    // Sound instances, or group instances of member groups.
    std::vector<InstanceHead*> playing;
    std::int32_t state = 0;
    Group* group = nullptr;
};

using GroupList = std::list<std::unique_ptr<GroupInstance>>;

// A volume fade of one instance, in hundredths of a decibel.
struct Fade {
    float target = 0.0f;
    float current = 0.0f;
    Instance* instance = nullptr;
    std::int32_t stop_at_end = 0;
};

// The master volume at the moment it was taken, and every instance then playing.
struct Snapshot {
    Snapshot();
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    float master_volume = 1.0f;
    struct Entry {
        Instance* instance = nullptr;
        Sound* sound = nullptr;
    };
    std::vector<Entry> entries;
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
    // The configuration entry's root, kept until shutdown: the names of the
    // sounds and groups point into it.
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
    Sound* cue_sound = nullptr;
    Instance* cue_instance = nullptr;
    std::uint32_t cue_index = 0;
    std::uint32_t cue_limit = 999;
    // The sound clock in seconds.
    float clock = 0.0f;
    // What the engine hands in each frame: the frame step of the game clock
    // and the running total of real time, both in seconds.
    float frame_step = 0.0f;
    float real_time = 0.0f;
    // Requests are added at the front and taken from the front.
    std::list<QueuedPlay> queue;
    Instance* queued_instance = nullptr;
    float next_queue_time = 0.0f;
    // Groups, their playing instances and the recycled ones.
    std::uint8_t groups_ready = 0;
    std::list<std::unique_ptr<Group>> groups;
    std::unique_ptr<GroupList> playing_groups;
    std::unique_ptr<GroupList> free_group_instances;
    GroupInstance* finished_group = nullptr;
    std::int32_t finished_count = 0;
    // In the order SETS names them.
    std::vector<std::unique_ptr<Bank>> banks;
    // The use of the quality archives when sounds load.
    std::int32_t use_archives = 1;
    float speed_of_sound = 343.0f;
    float speed_of_sound_reciprocal = 1.0f / 343.0f;
    // The listener is set by the camera; until then positional plays are centred.
    std::int32_t listener_set = 0;
    // Four rows of three: the listener's right axis first, its position last;
    // the middle two rows are kept but not read.
    float listener[12] = {};
    float listener_velocity[3] = {};
    // Running fades in starting order, and finished records kept for reuse.
    std::list<Fade> fades;
    std::list<Fade> free_fades;
};

SoundState& sound_state();
SoundDevice& sound_device();

// Starts the module: 1, or 0 when it was started already. Takes the settings'
// live values through the device's lookup.
std::int32_t init(std::uint32_t window);

// Closes the output while sound is on: the device's shutdown hook with the
// freer, the groups and banks freed, the primary buffer and every other buffer
// released; configured is cleared. 1, or 0 when sound was not on.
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

// The live master volume.
float master_volume();

// Started and configured.
bool sound_on();

// The engine's frame step and real-time total (seconds), handed in before the
// per-frame step; the module cannot read the game clock itself.
void set_frame_time(float frame_step, float real_time);

// The mission time (seconds) that minimum delays are measured against: the
// mission code points this at the mech player record's field. Null points it
// back at a zero of the module's own.
void set_mission_time(const float* time);
float mission_time();

// Every holder of the instance forgets it: group instances' playing lists,
// the queued and cue instance, snapshots and the engine's handles. Run just
// before an instance's buffer and memory go.
void instance_released(Instance* instance);

// The output, or null.
platform::SoundOutput* output();

}  // namespace qsnd
