/*
 * Keeps sound buffers in a map keyed by id and mixes the playing ones when SDL asks for more
 * sound. Operations such as play and set_volume only edit a buffer's state under the mutex. SDL's
 * audio thread comes in through stream_wants_data and audio_callback to mix_locked, which reads
 * that state and advances the positions. find, find_controlled and mix_locked expect the mutex to
 * be held already; it is not recursive, so they must not take it. Buffers may be created before
 * open, and close drops them.
 */
#include "sdlfe/sound/sound_output.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace sdlfe {
namespace {

using platform::kSoundControlUnavailable;
using platform::kSoundInvalidArg;
using platform::kSoundNoDriver;
using platform::kSoundOk;

// The limit is for the whole process, since the counter in audio_callback is static.
constexpr int kTracedCallbacks = 60;

// Being set is enough: an empty value turns the trace on as well.
bool movie_trace_on() {
    return std::getenv("KV3_MOVIE_TRACE") != nullptr;
}

// self is the raw pointer that open gave to SDL, so the object has to outlive the stream.
void SDLCALL stream_wants_data(void* self, SDL_AudioStream* stream, int additional_amount, int) {
    static_cast<SdlSoundOutput*>(self)->audio_callback(stream, additional_amount);
}

// Never returns 0, so callers can divide by the result.
std::uint32_t block_of(const platform::PcmFormat& format) {
    return format.block_align != 0 ? format.block_align : 1;
}

// Whole sample frames in `bytes` of data. A frame is read from its first
// `need` bytes; when the format's block align is smaller than that, the last
// frames would reach past the data, so they are left out.
std::uint64_t frames_in(std::uint64_t bytes, std::uint32_t block, std::uint32_t need) {
    // A whole block holds a whole frame here, and an incomplete block at the end is not counted.
    if (block >= need) {
        return bytes / block;
    }
    // Differs from the old game: a block align too small for the samples would read past the buffer.
    return bytes < need ? 0 : (bytes - need) / block + 1;
}

// Scales a sample to -1..1. 8-bit data is unsigned around 128, so 0 gives -1 and 255 gives
// 127/128; 16-bit data is signed, so -32768 gives -1.
float sample_at(const std::uint8_t* p, bool sixteen) {
    if (sixteen) {
        // Put together byte by byte as little-endian, so neither the host's byte order nor the
        // alignment of p matters.
        const auto raw = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
        return static_cast<float>(static_cast<std::int16_t>(raw)) / 32768.0f;
    }
    return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
}

// 10^(hundredths of a decibel / 2000): the amplitude factor.
float attenuation(std::int32_t hundredths) {
    // 0 gives 1 and -2000 gives 0.1.
    return static_cast<float>(std::pow(10.0, static_cast<double>(hundredths) / 2000.0));
}

}  // namespace

// A rate of zero or less falls back to 44100, because the mixer divides by it.
SdlSoundOutput::SdlSoundOutput(std::int32_t mixing_rate)
    : mixing_rate_(mixing_rate > 0 ? mixing_rate : 44100) {}

SdlSoundOutput::~SdlSoundOutput() {
    // The stream must be gone before the members are, as its callback uses the mutex and the
    // buffers.
    SdlSoundOutput::close();
}

// The pointer stays valid until that buffer is erased, since std::map does not move its elements
// on an insert. Use it only while the mutex is held.
SdlSoundOutput::Buffer* SdlSoundOutput::find(std::int32_t id) {
    const auto it = buffers_.find(id);
    return it == buffers_.end() ? nullptr : &it->second;
}

// buffer is null only for an unknown id; when just the control is missing it still points to the
// buffer found.
std::int32_t SdlSoundOutput::find_controlled(std::int32_t id, std::uint32_t control, Buffer*& buffer) {
    buffer = find(id);
    if (!buffer) {
        return kSoundInvalidArg;
    }
    if (!(buffer->flags & control)) {
        return kSoundControlUnavailable;
    }
    return kSoundOk;
}

// Opening again while a stream exists succeeds and changes nothing. After a failure stream_ is
// null, so a later call tries afresh.
std::int32_t SdlSoundOutput::open(const void*, void*, void*) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (stream_) {
        return kSoundOk;
    }
    if (!SDL_WasInit(SDL_INIT_AUDIO) && !SDL_InitSubSystem(SDL_INIT_AUDIO)) {
        return kSoundNoDriver;
    }
    // This is the format the callback delivers; SDL converts it to whatever the device uses.
    const SDL_AudioSpec spec{SDL_AUDIO_F32, 2, mixing_rate_};
    stream_ = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, stream_wants_data, this);
    if (!stream_) {
        return kSoundNoDriver;
    }
    // The device's format is read before the stream runs: once it runs, SDL's
    // audio thread holds the device while our callback waits for the mutex.
    const bool trace = movie_trace_on();
    SDL_AudioSpec device{};
    int period = 0;
    if (trace) {
        SDL_GetAudioDeviceFormat(SDL_GetAudioStreamDevice(stream_), &device, &period);
    }
    // SDL opens such a stream paused, so the callback does not run before this call.
    SDL_ResumeAudioStreamDevice(stream_);
    if (trace) {
        std::printf(
            "kv3: movie trace: sound device %d Hz, %d channels, %d sample frames a period; mixing at %d Hz\n",
            device.freq, device.channels, period, mixing_rate_);
    }
    return kSoundOk;
}

// Taking the pointer out under the mutex lets a second close find null and destroy nothing. The
// buffers go last, once the callback of that stream can no longer run. next_id_ is not reset, so
// an id from before the close does not come to name a newer buffer.
void SdlSoundOutput::close() {
    SDL_AudioStream* stream = nullptr;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stream = std::exchange(stream_, nullptr);
    }
    // Outside the mutex: destroying waits for a running callback, which may be
    // waiting for the mutex.
    if (stream) {
        SDL_DestroyAudioStream(stream);
    }
    std::lock_guard<std::mutex> hold(mutex_);
    buffers_.clear();
}

// Accepted without effect; neither argument is read.
std::int32_t SdlSoundOutput::set_cooperative_level(void*, std::int32_t) {
    std::lock_guard<std::mutex> hold(mutex_);
    return kSoundOk;
}

std::int32_t SdlSoundOutput::speaker_config(std::int32_t& config) {
    std::lock_guard<std::mutex> hold(mutex_);
    config = platform::kSoundSpeakerConfig;
    return kSoundOk;
}

// id is written only on success; a rejected format uses up no id.
std::int32_t SdlSoundOutput::create_buffer(const platform::SoundBufferDesc& desc, std::int32_t& id) {
    std::lock_guard<std::mutex> hold(mutex_);
    Buffer buffer;
    // The primary buffer gets no data and only describes the output: 2 channels of 16 bits make 4
    // bytes a frame, so 44100 Hz gives 176400 bytes a second.
    if (desc.flags & platform::kSoundPrimaryBuffer) {
        const auto rate = static_cast<std::uint32_t>(mixing_rate_);
        buffer.format = platform::PcmFormat{platform::kPcmFormatTag, 2, rate, 4 * rate, 4, 16};
        buffer.frequency = rate;
    } else {
        const platform::PcmFormat* format = desc.format;
        // The block align is taken as it comes: block_of and frames_in cope with 0 and with values
        // too small for the samples.
        if (!format || format->format_tag != platform::kPcmFormatTag ||
            (format->bits_per_sample != 8 && format->bits_per_sample != 16) ||
            (format->channels != 1 && format->channels != 2) || format->samples_per_sec == 0) {
            return kSoundInvalidArg;
        }
        buffer.format = *format;
        // A size of 0 leaves data null. Such a buffer exists, but lock, set_position and
        // duplicate_buffer refuse it and the mixer passes over it.
        if (desc.bytes != 0) {
            // 8-bit samples are unsigned, so their silence is the midpoint 0x80, which sample_at
            // turns into 0.
            const std::uint8_t silence = format->bits_per_sample == 8 ? 0x80 : 0;
            buffer.data = std::make_shared<std::vector<std::uint8_t>>(desc.bytes, silence);
        }
        buffer.frequency = format->samples_per_sec;
    }
    buffer.flags = desc.flags;
    id = next_id_++;
    buffers_.insert_or_assign(id, std::move(buffer));
    return kSoundOk;
}

// The duplicate shares the samples, so a write through lock on one is heard in both. Its settings
// are copied but from then on separate, and it starts stopped at position 0.
std::int32_t SdlSoundOutput::duplicate_buffer(std::int32_t id, std::int32_t& new_id) {
    std::lock_guard<std::mutex> hold(mutex_);
    const Buffer* source = find(id);
    if (!source || !source->data) {
        return kSoundInvalidArg;
    }
    Buffer copy;
    copy.flags = source->flags;
    copy.data = source->data;
    copy.format = source->format;
    copy.looping = source->looping;
    copy.volume = source->volume;
    copy.pan = source->pan;
    copy.frequency = source->frequency;
    new_id = next_id_++;
    buffers_.insert_or_assign(new_id, std::move(copy));
    return kSoundOk;
}

// An unknown id is ignored. The samples are freed when the last buffer sharing them goes.
void SdlSoundOutput::release_buffer(std::int32_t id) {
    std::lock_guard<std::mutex> hold(mutex_);
    buffers_.erase(id);
}

std::int32_t SdlSoundOutput::get_format(std::int32_t id, platform::PcmFormat& format) {
    std::lock_guard<std::mutex> hold(mutex_);
    const Buffer* buffer = find(id);
    if (!buffer) {
        return kSoundInvalidArg;
    }
    format = buffer->format;
    return kSoundOk;
}

std::int32_t SdlSoundOutput::set_format(std::int32_t id, const platform::PcmFormat& format) {
    std::lock_guard<std::mutex> hold(mutex_);
    Buffer* buffer = find(id);
    // Only the primary buffer takes a format, and it does not change what the
    // device plays.
    if (!buffer || !(buffer->flags & platform::kSoundPrimaryBuffer)) {
        return kSoundInvalidArg;
    }
    buffer->format = format;
    return kSoundOk;
}

std::int32_t SdlSoundOutput::get_status(std::int32_t id, std::int32_t& status) {
    std::lock_guard<std::mutex> hold(mutex_);
    const Buffer* buffer = find(id);
    if (!buffer) {
        return kSoundInvalidArg;
    }
    // stop leaves looping as it was, so it is reported only while the buffer plays.
    status = buffer->playing
                 ? platform::kSoundStatusPlaying | (buffer->looping ? platform::kSoundStatusLooping : 0)
                 : 0;
    return kSoundOk;
}

// The samples live in ordinary memory and cannot be lost, so only the id is checked.
std::int32_t SdlSoundOutput::restore(std::int32_t id) {
    std::lock_guard<std::mutex> hold(mutex_);
    return find(id) ? kSoundOk : kSoundInvalidArg;
}

// Treats the data as a ring and hands out up to two parts. In 256 bytes, offset 200 with 100 bytes
// gives 56 bytes from 200 and then 44 from the start. The pointers lead straight into the samples,
// which duplicates share. The second pair may be null when the caller expects no wrap.
std::int32_t SdlSoundOutput::lock(std::int32_t id, std::uint32_t offset, std::uint32_t bytes, void*& first,
                                  std::uint32_t& first_length, void** second, std::uint32_t* second_length) {
    std::lock_guard<std::mutex> hold(mutex_);
    Buffer* buffer = find(id);
    if (!buffer || !buffer->data) {
        return kSoundInvalidArg;
    }
    std::vector<std::uint8_t>& data = *buffer->data;
    const std::size_t n = data.size();
    if (offset > n || bytes > n) {
        return kSoundInvalidArg;
    }
    // An offset equal to the size is allowed: the first part is then empty and the whole request
    // wraps to the start.
    const std::size_t to_end = n - offset;
    first = data.data() + offset;
    first_length = static_cast<std::uint32_t>(std::min<std::size_t>(to_end, bytes));
    const bool wraps = to_end < bytes;
    if (second) {
        *second = wraps ? data.data() : nullptr;
    }
    if (second_length) {
        *second_length = wraps ? bytes - first_length : 0;
    }
    return kSoundOk;
}

// Nothing is copied back, because the caller wrote into the samples themselves.
std::int32_t SdlSoundOutput::unlock(std::int32_t id, void*, std::uint32_t, void*, std::uint32_t) {
    std::lock_guard<std::mutex> hold(mutex_);
    return find(id) ? kSoundOk : kSoundInvalidArg;
}

// The position is kept, so playing after a stop resumes there; set_position(id, 0) is what
// rewinds. The looping choice is replaced on each call.
std::int32_t SdlSoundOutput::play(std::int32_t id, std::uint32_t flags) {
    std::lock_guard<std::mutex> hold(mutex_);
    Buffer* buffer = find(id);
    if (!buffer) {
        return kSoundInvalidArg;
    }
    buffer->playing = true;
    buffer->looping = (flags & platform::kSoundPlayLooping) != 0;
    return kSoundOk;
}

std::int32_t SdlSoundOutput::stop(std::int32_t id) {
    std::lock_guard<std::mutex> hold(mutex_);
    Buffer* buffer = find(id);
    if (!buffer) {
        return kSoundInvalidArg;
    }
    buffer->playing = false;
    return kSoundOk;
}

std::int32_t SdlSoundOutput::set_position(std::int32_t id, std::uint32_t offset) {
    std::lock_guard<std::mutex> hold(mutex_);
    Buffer* buffer = find(id);
    if (!buffer || !buffer->data) {
        return kSoundInvalidArg;
    }
    // The integer division rounds down to a whole frame: offset 10 with a block of 4 gives frame
    // 2. An offset past the end is accepted, and the mixer wraps it or stops the buffer.
    buffer->position = static_cast<double>(offset / block_of(buffer->format));
    return kSoundOk;
}

std::int32_t SdlSoundOutput::get_position(std::int32_t id, std::int32_t* play_out, std::int32_t* write_out) {
    std::lock_guard<std::mutex> hold(mutex_);
    const Buffer* buffer = find(id);
    if (!buffer) {
        return kSoundInvalidArg;
    }
    // The fraction is dropped before the change to bytes: position 2.75 with a block of 4 reports
    // 8. Both outputs get this same value, and either may be null.
    const auto frame = static_cast<std::uint64_t>(buffer->position);
    const auto bytes =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(frame * block_of(buffer->format)));
    if (play_out) {
        *play_out = bytes;
    }
    if (write_out) {
        *write_out = bytes;
    }
    return kSoundOk;
}

std::int32_t SdlSoundOutput::get_volume(std::int32_t id, std::int32_t& volume) {
    std::lock_guard<std::mutex> hold(mutex_);
    Buffer* buffer = nullptr;
    if (const std::int32_t r = find_controlled(id, platform::kSoundCtrlVolume, buffer); r != kSoundOk) {
        return r;
    }
    volume = buffer->volume;
    return kSoundOk;
}

std::int32_t SdlSoundOutput::set_volume(std::int32_t id, std::int32_t volume) {
    std::lock_guard<std::mutex> hold(mutex_);
    Buffer* buffer = nullptr;
    if (const std::int32_t r = find_controlled(id, platform::kSoundCtrlVolume, buffer); r != kSoundOk) {
        return r;
    }
    // Values outside the limits are refused, not clamped, and the old volume stays.
    if (volume < platform::kSoundVolumeMin || volume > platform::kSoundVolumeMax) {
        return kSoundInvalidArg;
    }
    buffer->volume = volume;
    return kSoundOk;
}

std::int32_t SdlSoundOutput::set_pan(std::int32_t id, std::int32_t pan) {
    std::lock_guard<std::mutex> hold(mutex_);
    Buffer* buffer = nullptr;
    if (const std::int32_t r = find_controlled(id, platform::kSoundCtrlPan, buffer); r != kSoundOk) {
        return r;
    }
    if (pan < platform::kSoundPanLeft || pan > platform::kSoundPanRight) {
        return kSoundInvalidArg;
    }
    buffer->pan = pan;
    return kSoundOk;
}

std::int32_t SdlSoundOutput::get_frequency(std::int32_t id, std::uint32_t& frequency) {
    std::lock_guard<std::mutex> hold(mutex_);
    Buffer* buffer = nullptr;
    if (const std::int32_t r = find_controlled(id, platform::kSoundCtrlFrequency, buffer); r != kSoundOk) {
        return r;
    }
    frequency = buffer->frequency;
    return kSoundOk;
}

std::int32_t SdlSoundOutput::set_frequency(std::int32_t id, std::uint32_t frequency) {
    std::lock_guard<std::mutex> hold(mutex_);
    Buffer* buffer = nullptr;
    if (const std::int32_t r = find_controlled(id, platform::kSoundCtrlFrequency, buffer); r != kSoundOk) {
        return r;
    }
    // 0 passes the range check because it asks for the format's own rate.
    if (frequency != 0 && (frequency < 100 || frequency > 100000)) {
        return kSoundInvalidArg;
    }
    buffer->frequency = frequency != 0 ? frequency : buffer->format.samples_per_sec;
    return kSoundOk;
}

// For callers that do not hold the mutex. audio_callback goes to mix_locked directly, as it
// already holds it.
void SdlSoundOutput::mix(float* out, std::size_t frames) {
    std::lock_guard<std::mutex> hold(mutex_);
    mix_locked(out, frames);
}

// Adds to what out already contains, so the caller has to fill it first, with zeros for a plain
// mix.
void SdlSoundOutput::mix_locked(float* out, std::size_t frames) {
    // Read once, so a change of focus cannot split this block.
    const bool in_focus = focus_.load();
    for (auto& entry : buffers_) {
        Buffer& buffer = entry.second;
        if (!buffer.playing || !buffer.data || (buffer.flags & platform::kSoundPrimaryBuffer)) {
            continue;
        }
        const std::vector<std::uint8_t>& data = *buffer.data;
        const std::uint32_t block = block_of(buffer.format);
        const bool sixteen = buffer.format.bits_per_sample == 16;
        const bool stereo = buffer.format.channels == 2;
        const std::uint32_t sample_bytes = sixteen ? 2 : 1;
        const std::uint64_t length = frames_in(data.size(), block, sample_bytes * (stereo ? 2 : 1));
        // Too little data for even one frame. Stopping here also keeps a zero length away from the
        // fmod below.
        if (length == 0) {
            buffer.playing = false;
            continue;
        }

        // The lowest volume is made true silence, where attenuation would still leave a small
        // factor.
        float gain = 0.0f;
        if (in_focus || (buffer.flags & platform::kSoundGlobalFocus)) {
            gain = buffer.volume > platform::kSoundVolumeMin ? attenuation(buffer.volume) : 0.0f;
        }
        float left_gain = gain;
        float right_gain = gain;
        // Pan only turns down the far side. Short of the limit, a pan of 2000 multiplies the left
        // by 0.1 and leaves the right alone; at the limit the left is silent.
        if (buffer.pan > 0) {
            left_gain = buffer.pan < platform::kSoundPanRight ? gain * attenuation(-buffer.pan) : 0.0f;
        } else if (buffer.pan < 0) {
            right_gain = buffer.pan > platform::kSoundPanLeft ? gain * attenuation(buffer.pan) : 0.0f;
        }
        // Source frames per output frame: 22050 Hz mixed at 44100 gives 0.5, so a frame is used
        // twice. Nothing is interpolated; the fraction builds up in position.
        const double step = static_cast<double>(buffer.frequency) / static_cast<double>(mixing_rate_);
        const auto whole = static_cast<double>(length);

        for (std::size_t i = 0; i < frames; ++i) {
            auto k = static_cast<std::uint64_t>(buffer.position);
            // Tested before the read, so k is always inside the data. A buffer that has run out
            // goes back to 0, and the next play starts from the beginning.
            if (k >= length) {
                if (!buffer.looping) {
                    buffer.playing = false;
                    buffer.position = 0;
                    break;
                }
                // Keeps the overshoot so that loops stay in time: with 100 frames, 100.5 becomes
                // 0.5. It also brings back a position several lengths past the end.
                buffer.position = std::fmod(buffer.position, whole);
                k = static_cast<std::uint64_t>(buffer.position);
            }
            const std::uint8_t* frame = data.data() + k * block;
            const float left = sample_at(frame, sixteen);
            const float right = stereo ? sample_at(frame + sample_bytes, sixteen) : left;
            out[2 * i] += left * left_gain;
            out[2 * i + 1] += right * right_gain;
            buffer.position += step;
        }
    }
    // Clamped after the summing, so loud buffers that cancel each other out are not distorted on
    // the way.
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }
}

void SdlSoundOutput::audio_callback(SDL_AudioStream* stream, int wanted_bytes) {
    // A stereo frame is two 4-byte floats, 8 bytes; less than that, or a negative count, puts
    // nothing.
    if (wanted_bytes < 8) {
        return;
    }
    const auto frames = static_cast<std::size_t>(wanted_bytes / 8);

    // Read at the first callback and then kept for the process, whereas open looks at the
    // environment each time it opens a stream.
    static const bool trace = movie_trace_on();
    if (trace) {
        static std::atomic<int> traced{0};
        // 0 stands for no earlier callback, in which case the printed gap is 0.0.
        static std::atomic<std::uint64_t> last_ns{0};
        const std::uint64_t now = SDL_GetTicksNS();
        const std::uint64_t previous = last_ns.exchange(now);
        if (traced.fetch_add(1) < kTracedCallbacks) {
            const double since = previous != 0 ? static_cast<double>(now - previous) / 1e6 : 0.0;
            std::printf(
                "kv3: movie trace: sound callback %d frames (%.1f ms of sound), %.1f ms after the last\n",
                static_cast<int>(frames), static_cast<double>(frames) * 1000.0 / mixing_rate_, since);
        }
    }

    // Held through the put as well, since mix_buffer_ is shared state too.
    std::lock_guard<std::mutex> hold(mutex_);
    // Zeroed because mix_locked adds to it. With nothing playing, these zeros are still put, as
    // silence.
    mix_buffer_.assign(2 * frames, 0.0f);
    mix_locked(mix_buffer_.data(), frames);
    SDL_PutAudioStreamData(stream, mix_buffer_.data(), static_cast<int>(frames * 8));
}

}  // namespace sdlfe
