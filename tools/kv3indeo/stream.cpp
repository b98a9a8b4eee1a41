/*
 * Opening copies the stream's info and format into the record, and each decode then works from
 * those copies and the pending frame. The decompressor is made on the first decode and kept in the
 * record, so later frames reuse it, and a new begin is needed only when the output format changes.
 * Teardown runs in the opposite direction: a begun decompression is ended, its instance closed,
 * and then the buffers are dropped.
 */
#include "tools/kv3indeo/stream.h"

#include <algorithm>
#include <cstdlib>

#include "sdlfe/indeo_protocol/protocol.h"
#include "tools/kv3indeo/codec.h"
#include "tools/kv3indeo/driver_records.h"

namespace indeo {

namespace {

constexpr std::size_t kBitmapHeader = 40;

std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool refused(std::uintptr_t instance) {
    return instance == 0 || instance == 0xFFFF0000u;
}

}  // namespace

StreamRecord::~StreamRecord() {
    release_stream(*this);
}

// On failure only `stream` has changed, to null; the info and format keep what they held before.
bool open_stream(StreamRecord& record, const std::string& path, std::uint32_t type,
                 const SourceOpener& opener) {
    record.stream = AviStream::open(opener(path), type);
    if (!record.stream) return false;
    record.stream_info = record.stream->info();
    record.stream_format = record.stream->format();
    return true;
}

// A header of 24 bits, width 5 and height -6 gives 15 bytes a row, (15 + 3) / 4 * 4 = 16 after
// rounding, and 16 * 6 = 96 in all.
std::uint64_t image_bytes(std::span<const std::uint8_t> format) {
    if (format.size() < kBitmapHeader) return 0;
    const std::uint32_t width = get32(&format[4]);
    const auto height = static_cast<std::int32_t>(get32(&format[8]));
    const std::uint32_t bits = static_cast<std::uint32_t>(format[14]) | static_cast<std::uint32_t>(format[15])
                                                                            << 8;
    // The product is taken unsigned, as the old helper took it; counted in 64
    // bits so that it cannot wrap.
    const std::uint64_t row = (std::uint64_t{bits} * width / 8 + 3) / 4 * 4;
    // The height is widened before its sign is dropped, because -2147483648 has no positive 32-bit
    // counterpart.
    return row * static_cast<std::uint64_t>(std::llabs(std::int64_t{height}));
}

// Zeroing the instance makes a second call do nothing.
void end_decompressor(Decompressor& d) {
    if (d.instance == 0 || !d.codec) return;
    if (d.began) d.codec->end(d.instance);
    d.began = false;
    d.codec->close(d.instance);
    d.instance = 0;
}

void release_stream(StreamRecord& record) {
    if (record.decompressor) {
        end_decompressor(*record.decompressor);
        record.decompressor.reset();
    }
    record.stream.reset();
    record.stream_format.clear();
    record.pending.clear();
    record.pending_size = 0;
    record.out_format.clear();
    record.image.clear();
}

std::int32_t decode_frame(Codec* codec, StreamRecord& record, std::uint32_t flags,
                          std::span<const std::uint8_t> out_format) {
    if (record.stream_format.size() < kBitmapHeader || out_format.size() < kBitmapHeader)
        return kIcErrBadFormat;
    // Differs from the old game: the picture's size is counted in 64 bits and
    // one above what a reply may carry is refused before anything is
    // allocated or sent to the codec.
    const std::uint64_t bytes = image_bytes(out_format);
    // This test comes before the codec's, so an oversized picture gives kIcErrMemory even without
    // a codec.
    if (bytes > kHelperPayloadLimit) return kIcErrMemory;
    if (!codec) return kIcErrUnsupported;

    if (!record.decompressor) {
        auto d = std::make_unique<Decompressor>();
        d->codec = codec;
        std::uint32_t handler = get32(&record.stream_info[4]);
        d->instance = codec->open(handler);
        if (refused(d->instance)) d->instance = codec->open(kFccIv50);
        // The record has no decompressor yet at this point, so the next frame tries both opens
        // again.
        if (refused(d->instance)) return kIcErrUnsupported;
        record.decompressor = std::move(d);
    }
    Decompressor& d = *record.decompressor;
    // The codec may write to the format it is given; it gets a copy.
    std::vector<std::uint8_t> out(out_format.begin(), out_format.end());
    const bool same = d.began && record.out_format.size() == out.size() &&
                      std::equal(out.begin(), out.end(), record.out_format.begin());
    if (!same) {
        if (d.began) d.codec->end(d.instance);
        // Cleared before query and begin: if either fails, the next call cannot take the format as
        // already begun and goes through both again.
        d.began = false;
        if (const std::int32_t r = d.codec->query(d.instance, record.stream_format, out); r != 0) return r;
        if (const std::int32_t r = d.codec->begin(d.instance, record.stream_format, out); r != 0) return r;
        d.began = true;
        // The caller's bytes are kept, not `out`, which query or begin may have altered.
        record.out_format.assign(out_format.begin(), out_format.end());
    }
    record.image.resize(static_cast<std::size_t>(bytes));
    const std::uint32_t size = record.pending_size;
    // The frame's size goes in low byte first: 0x1234 is stored as 34 12 00 00.
    for (int i = 0; i < 4; ++i)
        record.stream_format[20 + i] = static_cast<std::uint8_t>(size >> (8 * i));  // biSizeImage
    std::vector<std::uint8_t>& fmt = record.out_format;
    return d.codec->decompress(
        d.instance, flags, record.stream_format,
        std::span<std::uint8_t>(record.pending.data(), std::min<std::size_t>(record.pending.size(), size)),
        fmt, record.image);
}

}  // namespace indeo
