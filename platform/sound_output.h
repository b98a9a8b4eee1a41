#pragma once
// The sound output as the rebuilt engine's sound code and the movie player use
// it, in the terms they were written against: sound buffers named by integer
// ids, created from a PCM wave format and a size, filled through locks,
// started, stopped, positioned and given a volume (hundredths of a decibel), a
// pan (-10000 left only .. 10000 right only) and a frequency, answering with the
// old sound library's 32-bit result codes.

#include <cstdint>

namespace platform {

// Result codes (the old sound library's values).
inline constexpr std::int32_t kSoundOk = 0;
inline constexpr std::int32_t kSoundInvalidArg = static_cast<std::int32_t>(0x80070057u);
// The buffer was created without the control the operation needs.
inline constexpr std::int32_t kSoundControlUnavailable = static_cast<std::int32_t>(0x8878001Eu);
// No audio device could be opened.
inline constexpr std::int32_t kSoundNoDriver = static_cast<std::int32_t>(0x88780078u);

// Buffer capability flags; other bits are kept and ignored.
inline constexpr std::uint32_t kSoundPrimaryBuffer = 0x1;
inline constexpr std::uint32_t kSoundCtrlFrequency = 0x20;
inline constexpr std::uint32_t kSoundCtrlPan = 0x40;
inline constexpr std::uint32_t kSoundCtrlVolume = 0x80;
// Keeps sounding while the game window does not have the focus.
inline constexpr std::uint32_t kSoundGlobalFocus = 0x8000;

// The flag of `play` that makes a buffer loop.
inline constexpr std::uint32_t kSoundPlayLooping = 0x1;

// Bits of `get_status`.
inline constexpr std::int32_t kSoundStatusPlaying = 1;
inline constexpr std::int32_t kSoundStatusLooping = 4;

// Speaker configuration that `speaker_config` reports.
inline constexpr std::int32_t kSoundSpeakerConfig = 8;

// Volume and pan limits.
inline constexpr std::int32_t kSoundVolumeMin = -10000;
inline constexpr std::int32_t kSoundVolumeMax = 0;
inline constexpr std::int32_t kSoundPanLeft = -10000;
inline constexpr std::int32_t kSoundPanRight = 10000;

// The PCM wave format header (16 bytes).
struct PcmFormat {
    std::uint16_t format_tag;         // 1 = PCM
    std::uint16_t channels;           //
    std::uint32_t samples_per_sec;    //
    std::uint32_t avg_bytes_per_sec;  //
    std::uint16_t block_align;        // bytes per sample frame
    std::uint16_t bits_per_sample;    //
};
static_assert(sizeof(PcmFormat) == 16);

inline constexpr std::uint16_t kPcmFormatTag = 1;

// What `create_buffer` is given.
struct SoundBufferDesc {
    std::uint32_t flags = 0;
    std::uint32_t bytes = 0;            // the buffer's size
    const PcmFormat* format = nullptr;  // may be null
};

class SoundOutput {
public:
    // Operation 0.
    virtual ~SoundOutput() = default;
    // 1: opens the device; the arguments are those of the old device creation
    // call and are not used.
    virtual std::int32_t open(const void* device, void* out_object, void* outer) = 0;
    // 2: closes the device and releases every buffer.
    virtual void close() = 0;
    // 3.
    virtual std::int32_t set_cooperative_level(void* window, std::int32_t level) = 0;
    // 4.
    virtual std::int32_t speaker_config(std::int32_t& config) = 0;
    // 5.
    virtual std::int32_t create_buffer(const SoundBufferDesc& desc, std::int32_t& id) = 0;
    // 6.
    virtual std::int32_t duplicate_buffer(std::int32_t id, std::int32_t& new_id) = 0;
    // 7.
    virtual void release_buffer(std::int32_t id) = 0;
    // 8.
    virtual std::int32_t get_format(std::int32_t id, PcmFormat& format) = 0;
    // 9.
    virtual std::int32_t set_format(std::int32_t id, const PcmFormat& format) = 0;
    // 10: kSoundStatusPlaying, plus kSoundStatusLooping, while playing.
    virtual std::int32_t get_status(std::int32_t id, std::int32_t& status) = 0;
    // 11.
    virtual std::int32_t restore(std::int32_t id) = 0;
    // 12: the bytes offset .. offset + bytes of the buffer, wrapping round its
    // end: the first piece up to the end, the second (null when none) from its
    // start. Writes through the pieces change the samples at once.
    virtual std::int32_t lock(std::int32_t id, std::uint32_t offset, std::uint32_t bytes, void*& first,
                              std::uint32_t& first_length, void** second, std::uint32_t* second_length) = 0;
    // 13.
    virtual std::int32_t unlock(std::int32_t id, void* first, std::uint32_t first_length, void* second,
                                std::uint32_t second_length) = 0;
    // 14.
    virtual std::int32_t play(std::int32_t id, std::uint32_t flags) = 0;
    // 15.
    virtual std::int32_t stop(std::int32_t id) = 0;
    // 16.
    virtual std::int32_t set_position(std::int32_t id, std::uint32_t offset) = 0;
    // 17: byte offsets; either output may be null.
    virtual std::int32_t get_position(std::int32_t id, std::int32_t* play, std::int32_t* write) = 0;
    // 18.
    virtual std::int32_t get_volume(std::int32_t id, std::int32_t& volume) = 0;
    // 19.
    virtual std::int32_t set_volume(std::int32_t id, std::int32_t volume) = 0;
    // 20.
    virtual std::int32_t set_pan(std::int32_t id, std::int32_t pan) = 0;
    // 21.
    virtual std::int32_t get_frequency(std::int32_t id, std::uint32_t& frequency) = 0;
    // 22.
    virtual std::int32_t set_frequency(std::int32_t id, std::uint32_t frequency) = 0;

protected:
    SoundOutput() = default;
    SoundOutput(const SoundOutput&) = default;
    SoundOutput& operator=(const SoundOutput&) = default;
};

}  // namespace platform
