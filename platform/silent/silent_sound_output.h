#pragma once
// The sound output of a game run without sound: it keeps sound buffers with
// the same ids, contents and result codes as the real output and plays
// nothing. A playing buffer's position advances with a clock as if it were
// heard, so that the game's waits on sounds (movies, voice lines) take as long
// as with sound.

#include <cstdint>
#include <map>
#include <vector>

#include "platform/clock.h"
#include "platform/sound_output.h"

namespace platform {

class SilentSoundOutput final : public SoundOutput {
public:
    // `clock` (not owned, may be null) times the play positions; without one
    // every position reads 0.
    explicit SilentSoundOutput(Clock* clock);
    ~SilentSoundOutput() override;
    SilentSoundOutput(const SilentSoundOutput&) = delete;
    SilentSoundOutput& operator=(const SilentSoundOutput&) = delete;

    std::int32_t open(const void* device, void* out_object, void* outer) override;
    void close() override;
    std::int32_t set_cooperative_level(void* window, std::int32_t level) override;
    std::int32_t speaker_config(std::int32_t& config) override;
    std::int32_t create_buffer(const SoundBufferDesc& desc, std::int32_t& id) override;
    std::int32_t duplicate_buffer(std::int32_t id, std::int32_t& new_id) override;
    void release_buffer(std::int32_t id) override;
    std::int32_t get_format(std::int32_t id, PcmFormat& format) override;
    std::int32_t set_format(std::int32_t id, const PcmFormat& format) override;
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

    // Play calls so far (statistics only).
    std::uint32_t play_count() const { return plays; }

private:
    struct SilentBuffer {
        std::uint32_t flags = 0;
        std::vector<std::uint8_t> data;
        PcmFormat format{};
        bool playing = false;
        bool looping = false;
        std::int32_t volume = 0;
        std::int32_t frequency = 0;  // 0: the format's samples per second
        std::uint32_t position = 0;  // byte offset where play started
        std::uint32_t start_ms = 0;  // the clock's milliseconds when play or the position started
    };

    SilentBuffer* find(std::int32_t id);
    std::uint32_t now_ms() const;

    std::int32_t next_id = 1;
    std::uint32_t plays = 0;
    Clock* clock;
    std::map<std::int32_t, SilentBuffer> buffers;
};

}  // namespace platform
