// The libavcodec back end: serves the driver's steps with FFmpeg's decoders,
// chosen by the stream's handler, and converts each picture to the output
// format the caller asked for (16 bits with colour masks or 5-5-5, 24 or 32
// bits, rows top first or bottom first).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "tools/kv3indeo/codec.h"
#include "tools/kv3indeo/driver_records.h"

namespace indeo {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitFields = 3;

// Reads byte by byte, lowest first, so the result depends on neither host byte order nor
// alignment. Each byte is widened before shifting because a top byte of 0x80 or more would
// overflow a signed int at `<< 24`.
std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Folds only ASCII a to z, one byte at a time, so "iv50" and "IV50" give the same key. Digits and
// other bytes pass through unchanged.
std::uint32_t upper_fourcc(std::uint32_t f) {
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned c = (f >> (8 * i)) & 0xFF;
        if (c >= 'a' && c <= 'z') c -= 32;
        out |= c << (8 * i);
    }
    return out;
}

// Packs the first character into the lowest byte, the order get32 reads, so "IV50" becomes
// 0x30355649. The array length of 5 admits only four characters plus the terminator.
constexpr std::uint32_t fcc(const char (&s)[5]) {
    return static_cast<std::uint32_t>(s[0]) | static_cast<std::uint32_t>(s[1]) << 8 |
           static_cast<std::uint32_t>(s[2]) << 16 | static_cast<std::uint32_t>(s[3]) << 24;
}

// The handlers served and their decoders. "MPNG" (PNG frames) is here so that
// the path can be tested with frames FFmpeg itself encodes: no Indeo sample
// can be made.
struct HandlerRow {
    std::uint32_t handler;
    AVCodecID codec;
};
constexpr HandlerRow kHandlers[] = {
    {fcc("IV50"), AV_CODEC_ID_INDEO5}, {fcc("IV41"), AV_CODEC_ID_INDEO4}, {fcc("IV31"), AV_CODEC_ID_INDEO3},
    {fcc("IV32"), AV_CODEC_ID_INDEO3}, {fcc("MPNG"), AV_CODEC_ID_PNG},
};

// The caller's output format once checked. The masks, in red, green, blue order, are set only for
// 16 bits; the stride is in bytes.
struct OutputShape {
    int width = 0;
    int height = 0;  // absolute
    bool bottom_up = false;
    int bits = 0;
    std::uint32_t masks[3] = {};
    std::size_t stride = 0;
};

// The output formats served; false for any other.
bool output_shape(std::span<const std::uint8_t> f, OutputShape& o) {
    if (f.size() < 40) return false;
    const auto w = static_cast<std::int32_t>(get32(&f[4]));
    const auto h = static_cast<std::int32_t>(get32(&f[8]));
    const std::uint32_t compression = get32(&f[16]);
    o.bits = get16(&f[14]);
    // INT32_MIN is turned away before std::abs, which cannot represent its magnitude. The 16384
    // limit keeps stride times height within 2^30 bytes at 32 bits.
    if (w <= 0 || h == 0 || h == INT32_MIN || w > 16384 || std::abs(h) > 16384) return false;
    o.width = w;
    o.height = std::abs(h);
    o.bottom_up = h > 0;
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, and (15 + 3) /
    // 4 * 4 gives 16.
    o.stride = (static_cast<std::size_t>(o.bits) * static_cast<std::size_t>(w) / 8 + 3) / 4 * 4;
    if (o.bits == 16) {
        if (compression == kBiBitFields) {
            if (f.size() < 52) return false;
            for (int i = 0; i < 3; ++i) o.masks[i] = get32(&f[40 + 4 * i]);
            for (std::uint32_t m : o.masks) {
                // Each mask one run of 1 to 8 bits within the pixel.
                const std::uint32_t run = m == 0 ? 0 : m >> std::countr_zero(m);
                // With trailing zeros shifted out, a solid run is one less than a power of two, so
                // run & (run + 1) is 0. 0x07E0 becomes 0x3F and passes; 0x0500 becomes 5, and 5 &
                // 6 is 4, so it is refused. Zero is handled apart because shifting by its 32
                // trailing zeros would be undefined.
                if (m == 0 || m > 0xFFFF || std::popcount(m) > 8 || (run & (run + 1)) != 0) {
                    return false;
                }
            }
            return true;
        }
        if (compression != kBiRgb) return false;
        o.masks[0] = 0x7C00;
        o.masks[1] = 0x03E0;
        o.masks[2] = 0x001F;
        return true;
    }
    return (o.bits == 24 || o.bits == 32) && compression == kBiRgb;
}

// Keeps the channel's top bits and moves them under the mask. For 200 and mask 0x7C00 the width is
// 5 and the shift 10: 200 >> 3 is 25, giving 0x6400. The mask must hold 1 to 8 bits, as
// output_shape ensures, or the right shift count would go negative.
std::uint32_t pack_channel(std::uint8_t value, std::uint32_t mask) {
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    return (static_cast<std::uint32_t>(value) >> (8 - width)) << shift;
}

// Writes an RGB24 picture (rows top first) into `out` as `o` describes.
void pack(const std::uint8_t* rgb, int rgb_stride, const OutputShape& o, std::span<std::uint8_t> out) {
    for (int y = 0; y < o.height; ++y) {
        const std::uint8_t* src = rgb + static_cast<std::ptrdiff_t>(y) * rgb_stride;
        // For bottom-up output the first source row lands last: with height 240, row 0 goes to row
        // 239.
        const int out_row = o.bottom_up ? o.height - 1 - y : y;
        std::uint8_t* dst = out.data() + static_cast<std::size_t>(out_row) * o.stride;
        for (int x = 0; x < o.width; ++x) {
            const std::uint8_t r = src[3 * x], g = src[3 * x + 1], b = src[3 * x + 2];
            if (o.bits == 16) {
                const std::uint32_t p =
                    pack_channel(r, o.masks[0]) | pack_channel(g, o.masks[1]) | pack_channel(b, o.masks[2]);
                dst[2 * x] = static_cast<std::uint8_t>(p);
                dst[2 * x + 1] = static_cast<std::uint8_t>(p >> 8);
            } else {
                const int n = o.bits / 8;
                dst[n * x] = b;
                dst[n * x + 1] = g;
                dst[n * x + 2] = r;
                if (n == 4) dst[n * x + 3] = 0;
            }
        }
    }
}

// One opened stream. It owns the raw FFmpeg pointers, which stay null until begin, and a null
// `context` is how decompress recognises a stream that has not begun.
struct Instance {
    std::uint32_t handler = 0;
    AVCodecID codec = AV_CODEC_ID_NONE;
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> rgb;

    // May be called repeatedly or before anything is allocated: the three FFmpeg free functions
    // take the pointer's address and null it, while sws_freeContext does not, hence the explicit
    // reset.
    void end() {
        avcodec_free_context(&context);
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(scaler);
        scaler = nullptr;
    }
    ~Instance() { end(); }
};

class AvCodecBackEnd final : public Codec {
public:
    // Creates only the record; the decoder itself is set up in begin. A row whose decoder this
    // FFmpeg build lacks is skipped, and 0 means no row matched.
    std::uintptr_t open(std::uint32_t handler) override {
        const std::uint32_t key = upper_fourcc(handler);
        for (const HandlerRow& row : kHandlers) {
            if (row.handler != key || !avcodec_find_decoder(row.codec)) continue;
            auto inst = std::make_unique<Instance>();
            inst->handler = handler;
            inst->codec = row.codec;
            const std::uintptr_t id = next_++;
            instances_[id] = std::move(inst);
            return id;
        }
        return 0;
    }
    // Erasing the entry destroys the Instance, whose destructor frees the decoder state. An
    // unknown id erases nothing.
    void close(std::uintptr_t instance) override { instances_.erase(instance); }
    std::intptr_t get_info(std::uintptr_t instance, std::span<std::uint8_t, 568> info) override {
        Instance* inst = find(instance);
        if (!inst) return 0;
        std::fill(info.begin(), info.end(), 0);
        put32(&info[0], kIcInfoSize);
        put32(&info[4], kFccVidc);
        put32(&info[8], inst->handler);
        // szName (16 UTF-16 units at 24) and szDescription (128 at 56).
        const char* name = avcodec_get_name(inst->codec);
        // Only the low byte of each UTF-16 unit is written; the fill above supplies the high
        // bytes. Stopping at 15 characters leaves the 16th unit as the terminator.
        for (std::size_t i = 0; name[i] && i < 15; ++i) info[24 + 2 * i] = static_cast<std::uint8_t>(name[i]);
        const char* desc = "libavcodec";
        for (std::size_t i = 0; desc[i] && i < 127; ++i)
            info[56 + 2 * i] = static_cast<std::uint8_t>(desc[i]);
        return kIcInfoSize;
    }
    // Accepts only equal picture sizes in and out. Heights are compared without sign, so either
    // side may be top first or bottom first.
    std::int32_t query(std::uintptr_t instance, std::span<std::uint8_t> in_format,
                       std::span<std::uint8_t> out_format) override {
        if (!find(instance)) return kIcErrBadHandle;
        OutputShape o;
        if (in_format.size() < 40 || !output_shape(out_format, o)) return kIcErrBadFormat;
        const auto in_w = static_cast<std::int32_t>(get32(&in_format[4]));
        const auto in_h = static_cast<std::int32_t>(get32(&in_format[8]));
        if (in_w != o.width || in_h == INT32_MIN || std::abs(in_h) != o.height) return kIcErrBadFormat;
        return 0;
    }
    std::int32_t begin(std::uintptr_t instance, std::span<std::uint8_t> in_format,
                       std::span<std::uint8_t> out_format) override {
        // Besides checking formats, a zero result from query proves that the instance exists and
        // that in_format has at least 40 bytes, which the dereference and header reads below
        // depend on.
        if (const std::int32_t r = query(instance, in_format, out_format); r != 0) return r;
        Instance& inst = *find(instance);
        // A repeated begin drops the previous decoder, so no reference pictures carry over.
        inst.end();
        const AVCodec* decoder = avcodec_find_decoder(inst.codec);
        inst.context = avcodec_alloc_context3(decoder);
        inst.frame = av_frame_alloc();
        inst.packet = av_packet_alloc();
        if (!inst.context || !inst.frame || !inst.packet) return kIcErrMemory;
        inst.context->width = static_cast<int>(get32(&in_format[4]));
        inst.context->height = std::abs(static_cast<std::int32_t>(get32(&in_format[8])));
        inst.context->codec_tag = get32(&in_format[16]);
        inst.context->bits_per_coded_sample = get16(&in_format[14]);
        // A single thread avoids the output delay of frame threading; decompress asks for a
        // picture straight after each packet.
        inst.context->thread_count = 1;
        // Codec data after the header goes to the decoder as extra data.
        if (in_format.size() > 40) {
            const std::size_t n = in_format.size() - 40;
            // The context owns this buffer and avcodec_free_context releases it, so it must come
            // from FFmpeg's allocator. The zeroed padding is there because decoders may read past
            // the end of the data.
            inst.context->extradata =
                static_cast<std::uint8_t*>(av_mallocz(n + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!inst.context->extradata) return kIcErrMemory;
            std::memcpy(inst.context->extradata, in_format.data() + 40, n);
            inst.context->extradata_size = static_cast<int>(n);
        }
        if (avcodec_open2(inst.context, decoder, nullptr) < 0) {
            // Leaves `context` null, so a later decompress reports an error instead of using an
            // unopened decoder.
            inst.end();
            return kIcErrError;
        }
        return 0;
    }
    std::int32_t end(std::uintptr_t instance) override {
        if (Instance* inst = find(instance)) inst->end();
        return 0;
    }
    // Sends one packet, takes one picture, converts it to packed RGB24 at the output size, then
    // lets pack apply the caller's pixel layout and row order. The unnamed flags argument is
    // ignored.
    std::int32_t decompress(std::uintptr_t instance, std::uint32_t, std::span<std::uint8_t> in_format,
                            std::span<std::uint8_t> in, std::span<std::uint8_t> out_format,
                            std::span<std::uint8_t> out) override {
        Instance* inst = find(instance);
        if (!inst) return kIcErrBadHandle;
        if (!inst->context) return kIcErrError;  // not begun
        OutputShape o;
        if (in_format.size() < 40 || !output_shape(out_format, o)) return kIcErrBadFormat;
        if (out.size() < o.stride * static_cast<std::size_t>(o.height)) return kIcErrBadFormat;
        // The header's image size is capped by the bytes actually supplied: a claim of 5000 with
        // 4096 present decodes 4096.
        const std::size_t size = std::min<std::size_t>(get32(&in_format[20]), in.size());
        // An empty frame repeats the picture already there.
        if (size == 0) return 0;
        // Copied so that zeroed padding follows the data, as the decoder's input requires.
        inst->input.assign(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        std::memcpy(inst->input.data(), in.data(), size);
        // Clears the previous call's fields. The packet only borrows `input`, so nothing there is
        // freed.
        av_packet_unref(inst->packet);
        inst->packet->data = inst->input.data();
        inst->packet->size = static_cast<int>(size);
        if (avcodec_send_packet(inst->context, inst->packet) < 0) return kIcErrError;
        // A decoder that wants more input before giving a picture also returns a negative value,
        // so that too is reported as a failed frame.
        if (avcodec_receive_frame(inst->context, inst->frame) < 0) return kIcErrError;
        AVFrame* f = inst->frame;
        // Reuses the scaler while sizes and pixel format stay the same; otherwise the old one is
        // freed and replaced, so the result must overwrite the stored pointer. Source dimensions
        // come from the decoded frame, which can differ from the header's.
        inst->scaler =
            sws_getCachedContext(inst->scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                 o.width, o.height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        if (!inst->scaler) return kIcErrError;
        const int rgb_stride = o.width * 3;
        inst->rgb.assign(static_cast<std::size_t>(rgb_stride) * static_cast<std::size_t>(o.height), 0);
        std::uint8_t* planes[4] = {inst->rgb.data(), nullptr, nullptr, nullptr};
        int strides[4] = {rgb_stride, 0, 0, 0};
        sws_scale(inst->scaler, f->data, f->linesize, 0, f->height, planes, strides);
        av_frame_unref(f);
        pack(inst->rgb.data(), rgb_stride, o, out);
        return 0;
    }

private:
    // The returned pointer is borrowed from the map and lasts until close erases the entry; null
    // means an unknown id.
    Instance* find(std::uintptr_t instance) {
        const auto it = instances_.find(instance);
        return it == instances_.end() ? nullptr : it->second.get();
    }

    std::map<std::uintptr_t, std::unique_ptr<Instance>> instances_;
    // Starts at 1 because open returns 0 for failure. Ids only count up, so a closed id is not
    // handed out again.
    std::uintptr_t next_ = 1;
};

}  // namespace

std::unique_ptr<Codec> avcodec_codec() {
    // The libraries' own messages stay off the helper's standard error, which
    // is the game's terminal: a frame the decoder refuses reaches the game as
    // the frame's error, which its movie line counts, and --check counts the
    // failed frames itself.
    av_log_set_level(AV_LOG_QUIET);
    return std::make_unique<AvCodecBackEnd>();
}

// Reports on the Indeo 5 decoder alone; the other handlers are checked one by one in open.
bool avcodec_has_indeo5() {
    return avcodec_find_decoder(AV_CODEC_ID_INDEO5) != nullptr;
}

}  // namespace indeo
