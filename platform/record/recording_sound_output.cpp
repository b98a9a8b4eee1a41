/*
 * Logs sound calls as short text lines and then passes them to an inner output, so that the calls
 * can be looked up afterwards. Each logged call goes through note, which also looks up whether a
 * failure code was set with fail for the line's first word; in most methods such a code is
 * returned in place of the inner call. The helpers that end plays or read state talk to the inner
 * output directly, leaving the log untouched and ignoring set failures. live_ holds the ids of
 * buffers created and not yet released.
 */
#include "platform/record/recording_sound_output.h"

#include <cstdio>

namespace platform {

namespace {

// Takes 64 bits so that signed and unsigned 32-bit arguments both print with their true value:
// 0xffffffff appears as 4294967295, not -1.
std::string line(const char* name, std::int64_t a) {
    return std::string(name) + " " + std::to_string(a);
}

std::string line(const char* name, std::int64_t a, std::int64_t b) {
    return line(name, a) + " " + std::to_string(b);
}

}  // namespace

RecordingSoundOutput::RecordingSoundOutput() : inner_(nullptr) {}

RecordingSoundOutput::~RecordingSoundOutput() = default;

// Matches the start of the line as plain text, so "play 1" also finds "play 12 0"; a trailing
// space, "play 1 ", limits it to one id. An empty prefix returns the whole log.
std::vector<std::string> RecordingSoundOutput::calls_of(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : calls_) {
        if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
    }
    return out;
}

// The name is the first word of the logged line, which is not always the method's name: set_volume
// goes by "volume" and speaker_config by "caps". The code applies to each later call of that name
// until it is set to 0.
void RecordingSoundOutput::fail(const std::string& name, std::int32_t code) {
    if (code == 0) {
        failures_.erase(name);
    } else {
        failures_[name] = code;
    }
}

void RecordingSoundOutput::end_play(std::int32_t id) {
    (void)inner_.stop(id);
}

void RecordingSoundOutput::end_all_plays() {
    // Stopping through inner_ leaves live_ unchanged, so the loop can walk the map while it works.
    for (const auto& [id, alive] : live_) (void)inner_.stop(id);
}

std::int32_t RecordingSoundOutput::status_of(std::int32_t id) {
    // Stays 0 when the inner output does not fill it in.
    std::int32_t status = 0;
    (void)inner_.get_status(id, status);
    return status;
}

std::int32_t RecordingSoundOutput::volume_of(std::int32_t id) {
    std::int32_t volume = 0;
    (void)inner_.get_volume(id, volume);
    return volume;
}

std::vector<std::uint8_t> RecordingSoundOutput::bytes_of(std::int32_t id) {
    void* first = nullptr;
    std::uint32_t length = 0;
    // A refused lock gives an empty result. Otherwise the bytes are copied out, so the caller's
    // vector does not follow later changes to the buffer.
    if (inner_.lock(id, 0, 0xffffffffu, first, length, nullptr, nullptr) != kSoundOk) return {};
    const auto* p = static_cast<const std::uint8_t*>(first);
    return std::vector<std::uint8_t>(p, p + length);
}

std::int32_t RecordingSoundOutput::note(const std::string& text) {
    // Logged before the failure is looked up, so refused calls appear in the log too.
    calls_.push_back(text);
    // A line without a space, such as "open", is its own name, because substr then takes the whole
    // text.
    const std::string name = text.substr(0, text.find(' '));
    const auto it = failures_.find(name);
    return it == failures_.end() ? kSoundOk : it->second;
}

std::int32_t RecordingSoundOutput::open(const void* device, void* out_object, void* outer) {
    // The pattern used by most methods here: a nonzero code ends the call before the inner output
    // sees it. It relies on kSoundOk being 0.
    if (const std::int32_t code = note("open")) return code;
    return inner_.open(device, out_object, outer);
}

void RecordingSoundOutput::close() {
    (void)note("close");
    // The code from note is dropped because there is no result to return it in; the close is
    // carried out even when a failure is set for it.
    live_.clear();
    inner_.close();
}

std::int32_t RecordingSoundOutput::set_cooperative_level(void* window, std::int32_t level) {
    if (const std::int32_t code = note(line("cooperative", level))) return code;
    return inner_.set_cooperative_level(window, level);
}

std::int32_t RecordingSoundOutput::speaker_config(std::int32_t& config) {
    if (const std::int32_t code = note("caps")) return code;
    return inner_.speaker_config(config);
}

std::int32_t RecordingSoundOutput::create_buffer(const SoundBufferDesc& desc, std::int32_t& id) {
    // Room enough for "0x", eight hex digits and the terminator, 11 characters at most.
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(desc.flags));
    if (const std::int32_t code = note(std::string("create ") + flags + " " + std::to_string(desc.bytes)))
        return code;
    // A primary buffer may come without a format. Others need the expected tag, 8 or 16 bits, one
    // or two channels and a rate above 0. The check follows note, so a rejected description is
    // still logged and a set failure code takes precedence over kSoundInvalidArg.
    if ((desc.flags & kSoundPrimaryBuffer) == 0) {
        const PcmFormat* f = desc.format;
        if (f == nullptr || f->format_tag != kPcmFormatTag ||
            (f->bits_per_sample != 8 && f->bits_per_sample != 16) || (f->channels != 1 && f->channels != 2) ||
            f->samples_per_sec == 0)
            return kSoundInvalidArg;
    }
    const std::int32_t code = inner_.create_buffer(desc, id);
    if (code == kSoundOk) live_[id] = true;
    return code;
}

std::int32_t RecordingSoundOutput::duplicate_buffer(std::int32_t id, std::int32_t& new_id) {
    // Runs before the logging, unlike the other calls, because the line includes the new id:
    // "duplicate 3 4", or "duplicate 3 0" when the inner call failed.
    const std::int32_t code = inner_.duplicate_buffer(id, new_id);
    const std::int32_t failure = note(line("duplicate", id, code == kSoundOk ? new_id : 0));
    if (failure != kSoundOk) {
        // The copy already exists when a set failure is found, so it is released again. Going
        // through inner_ keeps a "release" line the caller never asked for out of the log.
        if (code == kSoundOk) inner_.release_buffer(new_id);
        return failure;
    }
    if (code == kSoundOk) live_[new_id] = true;
    return code;
}

void RecordingSoundOutput::release_buffer(std::int32_t id) {
    (void)note(line("release", id));
    // From here on end_all_plays no longer reaches this id.
    live_.erase(id);
    inner_.release_buffer(id);
}

std::int32_t RecordingSoundOutput::get_format(std::int32_t id, PcmFormat& format) {
    if (const std::int32_t code = note(line("get_format", id))) return code;
    return inner_.get_format(id, format);
}

std::int32_t RecordingSoundOutput::set_format(std::int32_t id, const PcmFormat& format) {
    if (const std::int32_t code =
            note("format " + std::to_string(id) + " " + std::to_string(format.samples_per_sec) + "/" +
                 std::to_string(format.bits_per_sample) + "/" + std::to_string(format.channels)))
        return code;
    return inner_.set_format(id, format);
}

std::int32_t RecordingSoundOutput::get_status(std::int32_t id, std::int32_t& status) {
    if (const std::int32_t code = note(line("status", id))) return code;
    return inner_.get_status(id, status);
}

std::int32_t RecordingSoundOutput::restore(std::int32_t id) {
    if (const std::int32_t code = note(line("restore", id))) return code;
    return inner_.restore(id);
}

std::int32_t RecordingSoundOutput::lock(std::int32_t id, std::uint32_t offset, std::uint32_t bytes,
                                        void*& first, std::uint32_t& first_length, void** second,
                                        std::uint32_t* second_length) {
    if (const std::int32_t code =
            note("lock " + std::to_string(id) + " " + std::to_string(offset) + " " + std::to_string(bytes)))
        return code;
    return inner_.lock(id, offset, bytes, first, first_length, second, second_length);
}

std::int32_t RecordingSoundOutput::unlock(std::int32_t id, void* first, std::uint32_t first_length,
                                          void* second, std::uint32_t second_length) {
    // Only the id is logged; the pointers and lengths go to the inner output alone.
    if (const std::int32_t code = note(line("unlock", id))) return code;
    return inner_.unlock(id, first, first_length, second, second_length);
}

std::int32_t RecordingSoundOutput::play(std::int32_t id, std::uint32_t flags) {
    if (const std::int32_t code = note(line("play", id, flags))) return code;
    return inner_.play(id, flags);
}

std::int32_t RecordingSoundOutput::stop(std::int32_t id) {
    if (const std::int32_t code = note(line("stop", id))) return code;
    return inner_.stop(id);
}

std::int32_t RecordingSoundOutput::set_position(std::int32_t id, std::uint32_t offset) {
    // Logged as "position", while the query below is "get_position", so failures for the two can
    // be set separately. Volume and frequency are split the same way.
    if (const std::int32_t code = note(line("position", id, offset))) return code;
    return inner_.set_position(id, offset);
}

std::int32_t RecordingSoundOutput::get_position(std::int32_t id, std::int32_t* play_at, std::int32_t* write) {
    if (const std::int32_t code = note(line("get_position", id))) return code;
    return inner_.get_position(id, play_at, write);
}

std::int32_t RecordingSoundOutput::get_volume(std::int32_t id, std::int32_t& volume) {
    if (const std::int32_t code = note(line("get_volume", id))) return code;
    return inner_.get_volume(id, volume);
}

std::int32_t RecordingSoundOutput::set_volume(std::int32_t id, std::int32_t volume) {
    if (const std::int32_t code = note(line("volume", id, volume))) return code;
    return inner_.set_volume(id, volume);
}

std::int32_t RecordingSoundOutput::set_pan(std::int32_t id, std::int32_t pan) {
    if (const std::int32_t code = note(line("pan", id, pan))) return code;
    return inner_.set_pan(id, pan);
}

std::int32_t RecordingSoundOutput::get_frequency(std::int32_t id, std::uint32_t& frequency) {
    if (const std::int32_t code = note(line("get_frequency", id))) return code;
    return inner_.get_frequency(id, frequency);
}

std::int32_t RecordingSoundOutput::set_frequency(std::int32_t id, std::uint32_t frequency) {
    if (const std::int32_t code = note(line("frequency", id, frequency))) return code;
    return inner_.set_frequency(id, frequency);
}

}  // namespace platform
