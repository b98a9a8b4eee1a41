#pragma once
// The game's sound output on SDL: every sound buffer lives in memory, and one
// SDL audio stream's callback mixes all the playing ones into 32-bit float
// stereo at a fixed mixing rate, with their volumes, pans and frequencies. The
// main thread (every operation) and SDL's audio thread (the callback) share the
// buffers under one mutex.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sound_output.h"

struct SDL_AudioStream;

namespace sdlfe {

class SdlSoundOutput final : public platform::SoundOutput {
public:
    // The start-up mixes at 44100 Hz. Nothing is opened until `open`.
    explicit SdlSoundOutput(std::int32_t mixing_rate = 44100);
    // Closes as `close` does.
    ~SdlSoundOutput() override;
    SdlSoundOutput(const SdlSoundOutput&) = delete;
    SdlSoundOutput& operator=(const SdlSoundOutput&) = delete;

    std::int32_t open(const void* device, void* out_object, void* outer) override;
    void close() override;
    std::int32_t set_cooperative_level(void* window, std::int32_t level) override;
    std::int32_t speaker_config(std::int32_t& config) override;
    std::int32_t create_buffer(const platform::SoundBufferDesc& desc, std::int32_t& id) override;
    std::int32_t duplicate_buffer(std::int32_t id, std::int32_t& new_id) override;
    void release_buffer(std::int32_t id) override;
    std::int32_t get_format(std::int32_t id, platform::PcmFormat& format) override;
    std::int32_t set_format(std::int32_t id, const platform::PcmFormat& format) override;
    std::int32_t get_status(std::int32_t id, std::int32_t& status) override;
    std::int32_t restore(std::int32_t id) override;
    std::int32_t lock(std::int32_t id, std::uint32_t offset, std::uint32_t bytes, void*& first,
                      std::uint32_t& first_length, void** second, std::uint32_t* second_length) override;
    std::int32_t unlock(std::int32_t id, void* first, std::uint32_t first_length, void* second,
                        std::uint32_t second_length) override;
    std::int32_t play(std::int32_t id, std::uint32_t flags) override;
    std::int32_t stop(std::int32_t id) override;
    std::int32_t set_position(std::int32_t id, std::uint32_t offset) override;
    std::int32_t get_position(std::int32_t id, std::int32_t* play, std::int32_t* write) override;
    std::int32_t get_volume(std::int32_t id, std::int32_t& volume) override;
    std::int32_t set_volume(std::int32_t id, std::int32_t volume) override;
    std::int32_t set_pan(std::int32_t id, std::int32_t pan) override;
    std::int32_t get_frequency(std::int32_t id, std::uint32_t& frequency) override;
    std::int32_t set_frequency(std::int32_t id, std::uint32_t frequency) override;

    // The mixing step: adds `frames` stereo frames of every playing buffer to
    // `out` (2 x frames floats), advances their positions and clamps every
    // float of `out` to -1..1. Takes the mutex.
    void mix(float* out, std::size_t frames);
    // What SDL's audio thread calls when `stream` wants `wanted_bytes` more
    // bytes: mixes that many whole frames and puts them into the stream.
    void audio_callback(SDL_AudioStream* stream, int wanted_bytes);

    // The window's focus. While it is false only the buffers created with
    // kSoundGlobalFocus are heard; the others go on advancing in silence.
    void set_focus(bool has_focus) { focus_.store(has_focus); }
    bool focus() const { return focus_.load(); }

    std::int32_t mixing_rate() const { return mixing_rate_; }

private:
    struct Buffer {
        std::uint32_t flags = 0;
        // None for the primary buffer; shared by duplicates.
        std::shared_ptr<std::vector<std::uint8_t>> data;
        platform::PcmFormat format{1, 1, 22050, 22050, 1, 8};
        bool playing = false;
        bool looping = false;
        double position = 0;  // in sample frames
        std::int32_t volume = 0;
        std::int32_t pan = 0;
        std::uint32_t frequency = 0;
    };

    Buffer* find(std::int32_t id);
    // The buffer `id` into `buffer` when it was created with the `control`
    // flag: kSoundOk, else kSoundInvalidArg (no such buffer) or
    // kSoundControlUnavailable. The caller holds the mutex.
    std::int32_t find_controlled(std::int32_t id, std::uint32_t control, Buffer*& buffer);
    void mix_locked(float* out, std::size_t frames);

    std::mutex mutex_;
    std::map<std::int32_t, Buffer> buffers_;
    std::int32_t next_id_ = 1;
    SDL_AudioStream* stream_ = nullptr;
    std::int32_t mixing_rate_;
    std::vector<float> mix_buffer_;
    std::atomic<bool> focus_{true};
};

}  // namespace sdlfe
