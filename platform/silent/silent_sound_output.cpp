/*
 * Imitates a sound device without producing sound: buffers are blocks of memory in a map keyed by
 * id, and playback is just a flag, a start time and a byte offset. Nothing advances between calls;
 * play and set_position stamp the clock, and get_position works out from that stamp how far the
 * sound would have got. Ids come from a counter shared by create_buffer and duplicate_buffer. An
 * unknown id gives kSoundInvalidArg where a buffer's data or settings are needed, while
 * release_buffer, set_position and get_position accept it quietly.
 */
#include "platform/silent/silent_sound_output.h"

#include <algorithm>

namespace platform {

SilentSoundOutput::SilentSoundOutput(Clock* clock_) : clock(clock_) {}

SilentSoundOutput::~SilentSoundOutput() = default;

// The result points at the map's own entry, so writes through it change the stored buffer. It must
// not be used after release_buffer or close has removed that entry.
SilentSoundOutput::SilentBuffer* SilentSoundOutput::find(std::int32_t id) {
    const auto it = buffers.find(id);
    return it == buffers.end() ? nullptr : &it->second;
}

// The session clock as the old game read time: 32 bits of milliseconds, so
// that differences stay right across the wrap.
std::uint32_t SilentSoundOutput::now_ms() const {
    // Without a clock the time stands at 0, and get_position reports 0 whatever was played.
    return clock ? static_cast<std::uint32_t>(clock->ticks_ms()) : 0;
}

std::int32_t SilentSoundOutput::open(const void*, void*, void*) {
    return kSoundOk;
}

void SilentSoundOutput::close() {
    // The id counter is left alone, so buffers made after a close get fresh ids.
    buffers.clear();
}

std::int32_t SilentSoundOutput::set_cooperative_level(void*, std::int32_t) {
    return kSoundOk;
}

std::int32_t SilentSoundOutput::speaker_config(std::int32_t& config) {
    config = kSoundSpeakerConfig;
    return kSoundOk;
}

std::int32_t SilentSoundOutput::create_buffer(const SoundBufferDesc& desc, std::int32_t& id) {
    SilentBuffer buffer;
    buffer.flags = desc.flags;
    // The bytes are needed even though they are never heard: lock hands out a pointer into them,
    // and get_position wraps or stops at their count.
    buffer.data.resize(desc.bytes);
    if (desc.format) {
        buffer.format = *desc.format;
    }
    id = next_id++;
    buffers.emplace(id, std::move(buffer));
    return kSoundOk;
}

std::int32_t SilentSoundOutput::duplicate_buffer(std::int32_t id, std::int32_t& new_id) {
    const SilentBuffer* source = find(id);
    if (!source) {
        return kSoundInvalidArg;
    }
    SilentBuffer copy = *source;
    // The copy takes the source's settings and its last set offset, but starts out stopped even
    // when the source is playing.
    copy.playing = false;
    new_id = next_id++;
    buffers.emplace(new_id, std::move(copy));
    return kSoundOk;
}

void SilentSoundOutput::release_buffer(std::int32_t id) {
    buffers.erase(id);
}

std::int32_t SilentSoundOutput::get_format(std::int32_t id, PcmFormat& format) {
    const SilentBuffer* buffer = find(id);
    if (!buffer) {
        return kSoundInvalidArg;
    }
    format = buffer->format;
    return kSoundOk;
}

std::int32_t SilentSoundOutput::set_format(std::int32_t id, const PcmFormat& format) {
    SilentBuffer* buffer = find(id);
    if (!buffer) {
        return kSoundInvalidArg;
    }
    buffer->format = format;
    return kSoundOk;
}

std::int32_t SilentSoundOutput::get_status(std::int32_t id, std::int32_t& status) {
    const SilentBuffer* buffer = find(id);
    if (!buffer) {
        status = 0;
        return kSoundInvalidArg;
    }
    // stop leaves the looping flag set, so the looping bit is given only together with the playing
    // bit.
    status = buffer->playing ? kSoundStatusPlaying | (buffer->looping ? kSoundStatusLooping : 0) : 0;
    return kSoundOk;
}

std::int32_t SilentSoundOutput::restore(std::int32_t) {
    return kSoundOk;
}

std::int32_t SilentSoundOutput::lock(std::int32_t id, std::uint32_t offset, std::uint32_t bytes, void*& first,
                                     std::uint32_t& first_length, void** second,
                                     std::uint32_t* second_length) {
    SilentBuffer* buffer = find(id);
    if (!buffer || offset > buffer->data.size()) {
        return kSoundInvalidArg;
    }
    // The check above keeps this subtraction from wrapping below zero; an offset equal to the size
    // passes and gives a length of 0. The region is cut at the buffer's end and never continues at
    // its start: with 1000 bytes, offset 900 and 200 wanted, first_length is 100 and the second
    // part is empty.
    const std::size_t left = buffer->data.size() - offset;
    first = buffer->data.data() + offset;
    first_length = static_cast<std::uint32_t>(std::min<std::size_t>(bytes, left));
    if (second) {
        *second = nullptr;
    }
    if (second_length) {
        *second_length = 0;
    }
    return kSoundOk;
}

std::int32_t SilentSoundOutput::unlock(std::int32_t, void*, std::uint32_t, void*, std::uint32_t) {
    return kSoundOk;
}

std::int32_t SilentSoundOutput::play(std::int32_t id, std::uint32_t flags) {
    SilentBuffer* buffer = find(id);
    if (!buffer) {
        return kSoundInvalidArg;
    }
    buffer->playing = true;
    buffer->looping = (flags & kSoundPlayLooping) != 0;
    // Progress counts from the offset last set, as position itself is not changed here.
    buffer->start_ms = now_ms();
    ++plays;
    return kSoundOk;
}

std::int32_t SilentSoundOutput::stop(std::int32_t id) {
    SilentBuffer* buffer = find(id);
    if (!buffer) {
        return kSoundInvalidArg;
    }
    buffer->playing = false;
    return kSoundOk;
}

std::int32_t SilentSoundOutput::set_position(std::int32_t id, std::uint32_t offset) {
    SilentBuffer* buffer = find(id);
    if (!buffer) {
        return kSoundOk;
    }
    buffer->position = offset;
    // Without a new stamp, a playing buffer would have the time played before the move added to
    // the new offset.
    buffer->start_ms = now_ms();
    return kSoundOk;
}

std::int32_t SilentSoundOutput::get_position(std::int32_t id, std::int32_t* play_out,
                                             std::int32_t* write_out) {
    // Zeroed first, so that the early return below still leaves defined results.
    if (play_out) {
        *play_out = 0;
    }
    if (write_out) {
        *write_out = 0;
    }
    const SilentBuffer* buffer = find(id);
    if (!buffer || !clock || buffer->data.empty()) {
        return kSoundOk;
    }
    std::uint64_t p = buffer->position;
    if (buffer->playing) {
        // Unsigned subtraction stays right across the wrap: a start of 0xFFFFFF00 and a present
        // time of 0x100 give 512 ms.
        const std::uint32_t elapsed = now_ms() - buffer->start_ms;
        // Widened before multiplying, because 30000 ms at 176400 bytes a second already passes 32
        // bits.
        p += static_cast<std::uint64_t>(elapsed) * buffer->format.avg_bytes_per_sec / 1000;
    }
    const std::uint64_t size = buffer->data.size();
    // The size cannot be 0 here, since empty buffers returned above. With 1000 bytes and p at
    // 2500, a looping buffer gives 500 and any other stays at the end, 1000.
    p = buffer->looping ? p % size : std::min(p, size);
    // Rounds down to a whole sample block, so 503 with blocks of 4 becomes 500. The test also
    // keeps a block size of 0 out of the modulo.
    if (buffer->format.block_align > 1) {
        p -= p % buffer->format.block_align;
    }
    if (play_out) {
        *play_out = static_cast<std::int32_t>(p);
    }
    if (write_out) {
        *write_out = static_cast<std::int32_t>(p);
    }
    return kSoundOk;
}

std::int32_t SilentSoundOutput::get_volume(std::int32_t id, std::int32_t& volume) {
    const SilentBuffer* buffer = find(id);
    if (!buffer) {
        return kSoundInvalidArg;
    }
    volume = buffer->volume;
    return kSoundOk;
}

std::int32_t SilentSoundOutput::set_volume(std::int32_t id, std::int32_t volume) {
    SilentBuffer* buffer = find(id);
    if (!buffer) {
        return kSoundInvalidArg;
    }
    // Either flag is enough to allow the change; get_volume asks for neither.
    if (!(buffer->flags & (kSoundCtrlVolume | kSoundPrimaryBuffer))) {
        return kSoundControlUnavailable;
    }
    buffer->volume = volume;
    return kSoundOk;
}

std::int32_t SilentSoundOutput::set_pan(std::int32_t id, std::int32_t) {
    const SilentBuffer* buffer = find(id);
    if (!buffer) {
        return kSoundInvalidArg;
    }
    // Nothing is heard, so the pan is not kept.
    return (buffer->flags & kSoundCtrlPan) ? kSoundOk : kSoundControlUnavailable;
}

std::int32_t SilentSoundOutput::get_frequency(std::int32_t id, std::uint32_t& frequency) {
    const SilentBuffer* buffer = find(id);
    if (!buffer) {
        return kSoundInvalidArg;
    }
    if (!(buffer->flags & kSoundCtrlFrequency)) {
        return kSoundControlUnavailable;
    }
    // A stored 0 means no rate of its own, so the format's rate is reported; set_frequency with 0
    // brings that back.
    frequency = buffer->frequency != 0 ? static_cast<std::uint32_t>(buffer->frequency)
                                       : buffer->format.samples_per_sec;
    return kSoundOk;
}

std::int32_t SilentSoundOutput::set_frequency(std::int32_t id, std::uint32_t frequency) {
    SilentBuffer* buffer = find(id);
    if (!buffer) {
        return kSoundInvalidArg;
    }
    if (!(buffer->flags & kSoundCtrlFrequency)) {
        return kSoundControlUnavailable;
    }
    buffer->frequency = static_cast<std::int32_t>(frequency);
    return kSoundOk;
}

}  // namespace platform
