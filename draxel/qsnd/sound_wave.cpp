/*
 * Turns WAVE data into sound buffers of the output and takes them down again. A Sample is filled
 * from a game file or an archive entry, parse finds its chunks, check refuses sizes that reach
 * past the bytes, and create_buffer then copies the samples into a new buffer and has read_cues
 * build the cue tables. Streams skip the file part: they get a looping buffer whose contents are
 * written through lock_stream and unlock_stream. release_buffers undoes both kinds and makes
 * holders forget each instance first. Apart from the functions that return a pointer, a name or a
 * position, results are 1 for success and 0 for failure.
 */
#include "draxel/qsnd/sound_wave.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "draxel/qarchive/archive.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qsnd/sound_play.h"

namespace qsnd {

namespace {

// Given as the source of error reports, together with the fixed numbers at the calls.
constexpr const char* kCreateSource = "qsnd_create";
constexpr std::uint32_t kOutputError = 1024;
constexpr std::uint32_t kReadError = 512;
// Identifiers are compared as little-endian words, so the first letter is the lowest byte: the
// bytes 52 49 46 46 read as 0x46464952.
constexpr std::uint32_t kFourCcRiff = 0x46464952;  // "RIFF"
constexpr std::uint32_t kFourCcWave = 0x45564157;  // "WAVE"
constexpr std::uint32_t kFourCcData = 0x61746164;  // "data"
constexpr std::uint32_t kFourCcFmt = 0x20746d66;   // "fmt "
constexpr std::uint32_t kFourCcCue = 0x20657563;   // "cue "
// Bytes from one cue point to the next, six 32-bit words each.
constexpr std::uint32_t kCueRecord = 24;

// The little-endian 32-bit word at `at`; 0 when it does not lie wholly in the bytes.
std::uint32_t word_at(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
    // The sum is 64 bits wide, so offsets built from 32-bit chunk sizes cannot wrap. With 12
    // bytes, offset 8 is read and offset 9 gives 0.
    if (at + 4 > bytes.size()) return 0;
    const std::uint8_t* p = bytes.data() + at;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

// The status bit of a buffer whose memory the output lost.
bool buffer_lost(std::int32_t status) {
    return (status & 0x2) != 0;
}

namespace {}  // namespace

const char* error_name(std::int32_t code) {
    struct Row {
        std::uint32_t code;
        const char* name;
    };
    static constexpr Row kNames[] = {
        {0x80004001u, "DSERR_UNSUPPORTED"},     {0x80004005u, "DSERR_GENERIC"},
        {0x80040110u, "DSERR_NOAGGREGATION"},   {0x8007000Eu, "DSERR_OUTOFMEMORY"},
        {0x80070057u, "DSERR_INVALIDPARAM"},    {0x8878000Au, "DSERR_ALLOCATED"},
        {0x8878001Eu, "DSERR_CONTROLUNAVAIL"},  {0x88780032u, "DSERR_INVALIDCALL"},
        {0x88780046u, "DSERR_PRIOLEVELNEEDED"}, {0x88780064u, "DSERR_BADFORMAT"},
        {0x88780078u, "DSERR_NODRIVER"},        {0x88780082u, "DSERR_ALREADYINITIALIZED"},
        {0x88780096u, "DSERR_BUFFERLOST"},      {0x887800A0u, "DSERR_OTHERAPPHASPRIO"},
    };
    for (const Row& row : kNames) {
        // The codes have their top bit set and arrive as negative numbers, so the comparison is
        // made unsigned: -2005401450 is 0x88780096, the lost buffer.
        if (row.code == static_cast<std::uint32_t>(code)) return row.name;
    }
    return "UNKNOWN";
}

// Turns the output's convention, 0 for success, into this module's 1 for success, so calls can be
// chained with a plain test. Any other code is reported, whatever its sign.
std::int32_t sound_error_name(std::int32_t code, const char* source, std::int32_t line) {
    if (code == 0) return 1;
    qerr::reportf(kOutputError, source, line, "DirectSound Error [%s]", error_name(code));
    return 0;
}

// Walks the chunks and notes where samples, format and cue points lie, without copying them. It
// returns 0 only when there are no bytes; data that is not a WAVE counts as read, with no format
// and no samples.
std::int32_t Sample::parse() {
    if (bytes.empty()) return 0;
    has_format = 0;
    data_offset = 0;
    data_size = 0;
    read = 1;
    if (bytes.size() < 12 || word_at(bytes, 0) != kFourCcRiff || word_at(bytes, 8) != kFourCcWave) return 1;
    const std::uint32_t riff_size = word_at(bytes, 4);
    // The stored size counts from byte 8 and includes the four bytes of "WAVE". A size of 4 puts
    // the end at 12, where the walk would begin, so there is no chunk to find.
    if (riff_size < 5) return 1;
    // Widened before the addition, so a size close to the 32-bit limit does not wrap to a small
    // end.
    const std::uint64_t end = static_cast<std::uint64_t>(riff_size) + 8;
    bool fmt_seen = false;
    // Past the bytes' end every identifier reads as 0 and matches no chunk,
    // so the walk may stop there without changing what it finds.
    for (std::uint64_t at = 12; at < end && at < bytes.size();) {
        const std::uint32_t id = word_at(bytes, at);
        const std::uint32_t size = word_at(bytes, at + 4);
        if (id == kFourCcData) {
            // The first chunk that has samples wins; an empty one is replaced by a later one. The
            // offset found is at least 20, which leaves 0 free to mean that no data chunk was met.
            if (!(data_offset != 0 && data_size != 0)) {
                data_offset = at + 8;
                data_size = size;
            }
        } else if (id == kFourCcFmt && !fmt_seen) {
            fmt_seen = true;
            // A format chunk this short ends the whole walk: chunks after it are not looked at,
            // while those found before it stay.
            if (size < 14) break;
            has_format = 1;
            // Starts from the defaults, 22050 Hz, one channel, 8 bits, which remain when the
            // sixteen bytes of the record are not all there.
            format = PrimaryFormat{};
            if (at + 8 + 16 <= bytes.size()) {
                const std::uint8_t* p = bytes.data() + at + 8;
                const auto u16 = [p](int o) { return static_cast<std::uint16_t>(p[o] | p[o + 1] << 8); };
                format.format_tag = u16(0);
                format.channels = u16(2);
                format.samples_per_second = word_at(bytes, at + 12);
                format.bytes_per_second = word_at(bytes, at + 16);
                format.block_align = u16(12);
                format.bits = u16(14);
            }
        } else if (id == kFourCcCue) {
            // The first chunk with a count above 0 wins. The count is the first word of the
            // contents, and the records follow it.
            if (cue_count == 0) {
                cue_offset = at + 12;
                cue_count = word_at(bytes, at + 8);
            }
        }
        // Chunks begin at even distances, so an odd size is followed by a pad byte: size 5 moves
        // on by 8 + 5 + 1 = 14. Even a size of 0 moves on by 8, so the walk always ends.
        at += 8 + static_cast<std::uint64_t>(size) + (size & 1u);
    }
    return 1;
}

std::int32_t Sample::load_file() {
    // A sample already read is kept and the file is not opened again.
    if (read != 0) return 1;
    if (name.empty()) return 0;
    std::FILE* file = qutl::open_game_file(name.c_str(), "rb");
    if (file == nullptr) return 0;
    std::vector<std::uint8_t> all;
    std::uint8_t chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        all.insert(all.end(), chunk, chunk + got);
        // A short read ends the loop, at the file's end or on a read error. If the bytes are cut
        // off inside the samples or cue points, check refuses them below.
        if (got < sizeof chunk) break;
    }
    std::fclose(file);
    bytes = std::move(all);
    if (!parse()) return 0;
    // Looked up only for the message check prints; the plain name stands in when no path is found.
    const std::string place = qutl::find_game_file(name.c_str());
    return check(place.empty() ? name.c_str() : place.c_str());
}

std::int32_t Sample::load_archive(qutl::Archive& archive) {
    if (read != 0) return 1;
    const std::int32_t entry = archive.find_entry(name.c_str());
    std::uint32_t size = 0;
    if (entry < 0) return 0;
    // The first call passes no buffer and is made for the size alone, so the answer that the
    // buffer is too small counts as success here. The second call fetches the bytes.
    const std::uint32_t asked = archive.read_entry(entry, nullptr, &size);
    if ((asked != 0 && asked != qutl::kArchiveBufferTooSmall) || size == 0) return 0;
    std::vector<std::uint8_t> all(size);
    if (archive.read_entry(entry, all.data(), &size) != 0) return 0;
    bytes = std::move(all);
    if (!parse()) return 0;
    return check(archive.path != nullptr ? archive.path : "a sounds archive");
}

// Guards the copying and the cue arithmetic that follow. Samples at offset 44 with size 1000 need
// 1044 bytes, and three cue points at offset 100 need 172. A format, when present, must have rates
// above 0 because read_cues divides by them.
std::int32_t Sample::check(const char* place) {
    if (read == 0) return 0;
    const char* reason = nullptr;
    const std::uint64_t size = bytes.size();
    if (data_offset != 0 && data_offset + data_size > size) {
        reason = "its samples past its end";
    } else if (cue_offset != 0 && cue_offset + static_cast<std::uint64_t>(kCueRecord) * cue_count > size) {
        reason = "its cue points past its end";
    } else if (has_format != 0 &&
               !(format.channels >= 1 && format.channels <= 8 && format.bits >= 1 && format.bits <= 32 &&
                 format.samples_per_second >= 1 && format.samples_per_second <= 384000 &&
                 format.bytes_per_second != 0 && format.block_align != 0)) {
        reason = "its format";
    }
    if (reason == nullptr) return 1;
    std::printf("kv3: %s: sound %s is broken (%s), not read\n", place, name.c_str(), reason);
    std::fflush(stdout);
    // Puts the sample back to unread and returns its memory, so no later step uses the refused
    // offsets and another load may be tried.
    read = 0;
    bytes.clear();
    bytes.shrink_to_fit();
    has_format = 0;
    data_size = 0;
    data_offset = 0;
    cue_offset = 0;
    cue_count = 0;
    return 0;
}

// Makes the buffer, fills it and links it to the sound's first instance. kLoaded is left for the
// caller to set.
std::int32_t create_buffer(Sound* sound, const Sample& sample) {
    platform::SoundOutput* out = output();
    if (sound == nullptr || sound->kind != kKindSound || out == nullptr) return 0;
    const platform::PcmFormat format = to_pcm(sample.format);
    platform::SoundBufferDesc desc;
    desc.bytes = sample.data_size;
    // Points at the local copy above, so it holds only during this function. Null tells the output
    // that the data brought no format.
    desc.format = sample.has_format != 0 ? &format : nullptr;
    desc.flags = platform::kSoundCtrlVolume;
    if (sound->flags & k3D) desc.flags |= platform::kSoundCtrlPan;
    if (sound->flags & kFrequency) desc.flags |= platform::kSoundCtrlFrequency;
    // Purgeable takes precedence: a sound with both flags does not get the hardware bit.
    if (sound->flags & kPurgeable) {
        desc.flags |= 0x8;
    } else if (sound->flags & kHardware) {
        desc.flags |= 0x2;
    }
    if (sound->flags & kStream) desc.flags |= 0x10000;
    std::int32_t id = 0;
    const std::int32_t code = out->create_buffer(desc, id);
    if (code != 0) {
        qerr::reportf(kReadError, kCreateSource, 281, "Error creating sound buffer ( %s )",
                      sample.name.c_str());
        (void)sound_error_name(code, kCreateSource, 282);
        return 0;
    }
    // Recorded before the steps that can still fail, so after a return of 0 release_buffers finds
    // the buffer and frees it.
    sound->first.buffer = static_cast<std::uint32_t>(id);
    sound->first.kind = kKindSound;
    sound->first.sound = sound;
    std::int32_t status = 0;
    if (!sound_error_name(out->get_status(id, status), kCreateSource, 306)) return 0;
    // A lost buffer has to be restored before it can be locked; restore is called only when the
    // status says so.
    if (buffer_lost(status) && !sound_error_name(out->restore(id), kCreateSource, 311)) return 0;
    void* first = nullptr;
    void* second = nullptr;
    std::uint32_t first_size = 0;
    std::uint32_t second_size = 0;
    // The output may hand back the locked range in two pieces, so both are taken and filled in
    // turn.
    if (!sound_error_name(out->lock(id, 0, sample.data_size, first, first_size, &second, &second_size),
                          kCreateSource, 321))
        return 0;
    // Without a data chunk the buffer is left as the output made it.
    if (sample.data_offset != 0) {
        const std::uint8_t* from = sample.bytes.data() + sample.data_offset;
        // Each piece is limited by its own size and by what is left. With 1000 bytes of samples
        // and a first piece of 600, a is 600 and the second piece gets at most 400, read from byte
        // 600 on.
        const std::uint32_t a = std::min(first_size, sample.data_size);
        if (first != nullptr && a != 0) std::memcpy(first, from, a);
        const std::uint32_t b = std::min(second_size, sample.data_size - a);
        if (second != nullptr && b != 0) std::memcpy(second, from + a, b);
    }
    if (!sound_error_name(out->unlock(id, first, first_size, second, second_size), kCreateSource, 334))
        return 0;
    if (!sound_error_name(out->set_position(id, 0), kCreateSource, 340)) return 0;
    (void)read_cues(sound, sample);
    sound->flags &= ~0x80u;
    return 1;
}

// Builds one entry for each cue point and one more for the end of the sound. The old tables are
// emptied first, so a sound without cue points ends with no entries at all.
std::int32_t read_cues(Sound* sound, const Sample& sample) {
    sound->cue_times.clear();
    sound->cue_play_times.clear();
    sound->cue_offsets.clear();
    sound->cue_entries = 0;
    // Creating the buffer drops the callback, so it has to be set afterwards.
    sound->cue_callback = nullptr;
    const std::uint32_t n = sample.cue_count;
    if (n == 0 || sample.cue_offset == 0) return 0;
    const PrimaryFormat& f = sample.format;
    sound->cue_times.resize(static_cast<std::size_t>(n) + 1);
    sound->cue_play_times.resize(static_cast<std::size_t>(n) + 1);
    sound->cue_offsets.resize(static_cast<std::size_t>(n) + 1);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t p =
            word_at(sample.bytes, sample.cue_offset + static_cast<std::uint64_t>(i) * kCueRecord + 4);
        // From sample position to byte offset, with whole bytes per sample: position 22050 in
        // 16-bit stereo is 22050 * 2 * 2 = 88200. At 22050 samples per second its time is 1
        // second.
        sound->cue_offsets[i] = static_cast<std::int32_t>(p * f.channels * (f.bits / 8u));
        sound->cue_times[i] = static_cast<float>(p) / static_cast<float>(f.samples_per_second);
    }
    // The closing entry holds the playing time of the whole sound: 176400 bytes at 88200 per
    // second give 2 seconds. Its byte offset stays 0 from the resize.
    sound->cue_times[n] = static_cast<float>(sample.data_size) / static_cast<float>(f.bytes_per_second);
    sound->cue_entries = n + 1;
    return 1;
}

// Frees the extra copies entirely, but only the buffer of the first instance, which is part of the
// sound itself. A repeated call finds no copies and buffer 0, so no buffer is released twice.
std::int32_t release_buffers(Sound* sound) {
    if (sound == nullptr || sound->kind != kKindSound) return 0;
    platform::SoundOutput* out = output();
    sound->cue_times.clear();
    sound->cue_play_times.clear();
    sound->cue_offsets.clear();
    for (std::unique_ptr<Instance>& more : sound->more) {
        // Holders must drop the pointer while the instance still exists; the clear after the loop
        // destroys it.
        instance_released(more.get());
        if (out != nullptr && more->buffer != 0) out->release_buffer(static_cast<std::int32_t>(more->buffer));
    }
    sound->more.clear();
    instance_released(&sound->first);
    if (sound->first.buffer != 0) {
        if (out != nullptr) out->release_buffer(static_cast<std::int32_t>(sound->first.buffer));
        sound->first.buffer = 0;
        sound->flags &= ~kLoaded;
    }
    return 1;
}

// Makes a sound that belongs to no bank; the caller owns it and gives it back through
// free_stream_buffer. With no data the buffer is made at the given size and left for lock_stream
// to fill.
Sound* create_stream_buffer(const PrimaryFormat* format, const void* data, std::uint32_t size) {
    auto stream = std::make_unique<Sound>();
    stream->flags = kLooped | kStream;
    stream->volume = 1.0f;
    Sample sample;
    if (format != nullptr) {
        sample.has_format = 1;
        sample.format = *format;
    }
    sample.data_size = size;
    if (data != nullptr && size != 0) {
        const auto* from = static_cast<const std::uint8_t*>(data);
        sample.bytes.assign(from, from + size);
        sample.data_offset = 0;
    }
    const std::int32_t made = create_buffer(stream.get(), sample);
    // A failed creation may already have recorded a buffer, which deleting the sound alone would
    // not release.
    if (made == 0) {
        (void)release_buffers(stream.get());
        return nullptr;
    }
    // Differs from the old game: the data handed in is copied in; the buffer step copies only from a
    // data offset other than 0, which a stream's never is, so the old stream started silent.
    if (data != nullptr && size != 0) {
        void* first = nullptr;
        void* second = nullptr;
        std::uint32_t first_size = 0;
        std::uint32_t second_size = 0;
        platform::SoundOutput* out = output();
        // create_buffer succeeds only with an output present, so out is not null here.
        const auto id = static_cast<std::int32_t>(stream->first.buffer);
        if (out->lock(id, 0, size, first, first_size, &second, &second_size) == 0) {
            std::memcpy(first, data, std::min(first_size, size));
            if (second != nullptr && size > first_size)
                std::memcpy(second, static_cast<const std::uint8_t*>(data) + first_size,
                            std::min(second_size, size - first_size));
            (void)out->unlock(id, first, first_size, second, second_size);
        }
    }
    stream->flags |= kLoaded;
    return stream.release();
}

// Opens part of the stream for writing; the pointers and sizes received go back to unlock_stream.
// first and first_size are required because they are written through, while second and second_size
// are passed on as given.
std::int32_t lock_stream(Sound* stream, std::uint32_t offset, std::uint32_t bytes, void** first,
                         std::uint32_t* first_size, void** second, std::uint32_t* second_size) {
    platform::SoundOutput* out = output();
    if (stream == nullptr || out == nullptr || first == nullptr || first_size == nullptr) return 0;
    return sound_error_name(out->lock(static_cast<std::int32_t>(stream->first.buffer), offset, bytes, *first,
                                      *first_size, second, second_size),
                            kCreateSource, 452);
}

std::int32_t unlock_stream(Sound* stream, void* first, std::uint32_t first_size, void* second,
                           std::uint32_t second_size) {
    platform::SoundOutput* out = output();
    if (stream == nullptr || out == nullptr) return 0;
    return sound_error_name(
        out->unlock(static_cast<std::int32_t>(stream->first.buffer), first, first_size, second, second_size),
        kCreateSource, 501);
}

// Byte position of playback. A failure also gives 0 and is not reported, so the caller cannot tell
// it from the start of the buffer.
std::int32_t stream_position(Sound* stream) {
    platform::SoundOutput* out = output();
    if (stream == nullptr || out == nullptr) return 0;
    std::int32_t play = 0;
    if (out->get_position(static_cast<std::int32_t>(stream->first.buffer), &play, nullptr) != 0) return 0;
    return play;
}

// Only for sounds from create_stream_buffer: a bank holds its sounds by value, and deleting one of
// those would corrupt the heap. Buffers go first, so holders forget the instance before its memory
// does.
void free_stream_buffer(Sound* stream) {
    if (stream == nullptr) return;
    (void)release_buffers(stream);
    delete stream;
}

}  // namespace qsnd
