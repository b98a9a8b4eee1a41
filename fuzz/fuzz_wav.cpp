// Fuzzes the sound module's wave reading: the chunk walk, the check that
// refuses broken files, and, for what passes, the buffer with its cue points
// made on the silent output, then released. The input's length chooses the
// sound's flags, so the seeds are plain wave files.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "draxel/qsnd/sound_state.h"
#include "draxel/qsnd/sound_wave.h"
#include "platform/silent/silent_sound_output.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The check prints its refusals.
    (void)std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::uint32_t kFlags[] = {0, qsnd::k3D, qsnd::kFrequency | qsnd::kLooped,
                                               qsnd::kPurgeable, qsnd::kHardware | qsnd::k3D};
    platform::SilentSoundOutput output(nullptr);
    qsnd::sound_device().output = &output;
    qsnd::Sample sample;
    sample.name = "fuzz.wav";
    sample.bytes.assign(data, data + size);
    (void)sample.parse();
    if (sample.check("fuzz") != 0) {
        qsnd::Sound sound;
        sound.flags = kFlags[size % std::size(kFlags)];
        if (qsnd::create_buffer(&sound, sample) != 0) {
            // Cue entries must agree with the lists they count.
            if (sound.cue_entries != sound.cue_times.size() && sound.cue_entries != 0) __builtin_trap();
        }
        (void)qsnd::release_buffers(&sound);
    }
    qsnd::sound_device().output = nullptr;
    return 0;
}
