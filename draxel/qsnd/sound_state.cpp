#include "draxel/qsnd/sound_state.h"

#include "draxel/qsnd/cd_music.h"

namespace qsnd {

namespace {

SoundState g_state;
SoundDevice g_device;

constexpr std::uint32_t kCdLowFlags = 0x3;
constexpr std::int32_t kPlayOneTrack = 2;

// The setting's live value through the device's lookup, else null.
void* live_setting(const char* name) {
    return g_device.setting ? g_device.setting(name) : nullptr;
}

// Only while both started and configured.
bool sound_on() {
    return g_state.started != 0 && g_state.configured != 0;
}

}  // namespace

SoundState& sound_state() {
    return g_state;
}

SoundDevice& sound_device() {
    return g_device;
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
    cd.flags &= ~kCdLowFlags;
    cd.play_mode = kPlayOneTrack;
    s.next_queue_time = 0.0f;
    s.sound_path.clear();
    s.sound_path_set = 0;
    s.window = window;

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
    // The sound queue starts empty once it exists.
    return 1;
}

std::int32_t close(ExtrasFreer freer) {
    if (!sound_on()) return 0;
    if (g_device.shutdown) g_device.shutdown(freer);
    // The groups and banks are freed here once they exist.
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
    // The queue, the groups, the banks and the fades are freed here once they exist.
    (void)close(nullptr);
    if (g_device.shutdown) g_device.shutdown(nullptr);
    // The configuration entry is freed here once the configuration reader keeps one.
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
    if (s.master_volume != nullptr) {
        *s.master_volume = volume;
    } else {
        s.own_master_volume = volume;
    }
}

}  // namespace qsnd
