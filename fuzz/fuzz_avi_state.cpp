// Plays a movie whose stream formats, infos, lengths, key frames and sound
// positions come from the input, through a host that checks every buffer the
// playback record hands it against the sizes the record claims.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "draxel/qfmv/avi_state.h"
#include "draxel/qfmv/host.h"
#include "platform/video_for_windows.h"

namespace {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return v;
    }
    void fill(std::uint8_t* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) out[i] = byte();
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class FuzzHost : public qfmv::Host {
public:
    explicit FuzzHost(Bytes& in) : in_(in) {
        for (int s = 0; s < 2; ++s) {
            opens_[s] = in_.byte() % 4 != 0;
            format_size_[s] = static_cast<std::int32_t>(in_.byte()) * (in_.byte() % 3 == 0 ? 8 : 1);
            format_[s].resize(static_cast<std::size_t>(format_size_[s]));
            in_.fill(format_[s].data(), format_[s].size());
            in_.fill(info_[s], sizeof info_[s]);
            keep_small(format_[s], info_[s]);
            // Short streams: a far frame is caught up by decoding every frame before it.
            length_[s] = static_cast<std::int32_t>(in_.u32() % 512);
        }
    }
    std::int32_t stream_open(std::int32_t* stream, const char*, std::int32_t type) override {
        const int s = type == 0x73646976 ? 0 : 1;
        *stream = opens_[s] ? s + 1 : 0;
        return opens_[s] ? 0 : -1;
    }
    std::int32_t stream_format(std::int32_t stream, void* format, std::int32_t* size) override {
        const int s = stream - 1;
        if (s < 0 || s > 1) __builtin_trap();
        if (format == nullptr) {
            *size = format_size_[s];
        } else {
            std::memcpy(format, format_[s].data(), static_cast<std::size_t>(std::min(*size, format_size_[s])));
        }
        return 0;
    }
    std::int32_t stream_length(std::int32_t stream) override { return length_[stream == 1 ? 0 : 1]; }
    std::int32_t stream_info(std::int32_t stream, void* info, std::int32_t size) override {
        if (size < 140) __builtin_trap();
        std::memcpy(info, info_[stream == 1 ? 0 : 1], 140);
        return 0;
    }
    std::int32_t stream_read(std::int32_t, std::int32_t, std::int32_t, void* buffer, std::int32_t size) override {
        if (buffer != nullptr && size > 0) touch(buffer, static_cast<std::size_t>(size));
        return in_.byte() == 0xFF ? -1 : 0;
    }
    std::int32_t find_sample(std::int32_t, std::int32_t, std::int32_t) override {
        return static_cast<std::int32_t>(in_.u32());
    }
    std::int32_t codec_locate(std::int32_t, std::int32_t, const void*, const qfmv::BitmapInfoHeader*,
                              std::int32_t) override {
        return 1;
    }
    std::int32_t decompress(std::int32_t, std::int32_t, const qfmv::BitmapInfoHeader*, const void*,
                            const qfmv::BitmapInfoHeader* output, void* pixels) override {
        // What a codec writes: the output's image size.
        if (output != nullptr && pixels != nullptr) touch(pixels, output->image_size);
        return in_.byte() == 0xFE ? -1 : 0;
    }
    std::uint16_t screen_bits() override { return 16; }
    std::int32_t create_sound_buffer(const void*, const void* data, std::int32_t bytes) override {
        if (bytes < 0) __builtin_trap();
        sound_.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + bytes);
        return 9;
    }
    std::int32_t lock_sound_buffer(std::int32_t, std::int32_t offset, std::int32_t bytes, void** part1,
                                   std::int32_t* bytes1, void** part2, std::int32_t* bytes2) override {
        *part1 = *part2 = nullptr;
        *bytes1 = *bytes2 = 0;
        if (offset < 0 || bytes < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(bytes) > sound_.size())
            return 0;
        *part1 = sound_.data() + offset;
        *bytes1 = bytes;
        return 1;
    }
    std::int32_t sound_position(std::int32_t) override {
        return sound_.empty() ? 0 : static_cast<std::int32_t>(in_.u32() % sound_.size());
    }

private:
    // A write of `size` bytes at `buffer`, as far as the sanitizer can tell: a
    // buffer is one piece, so its first and last bytes are the ones that can
    // fall outside it (filling it all made each catch-up cost megabytes).
    static void touch(void* buffer, std::size_t size) {
        if (size == 0) return;
        volatile std::uint8_t* bytes = static_cast<std::uint8_t*>(buffer);
        bytes[0] = 0x5A;
        bytes[size - 1] = 0x5A;
    }

    // The picture, the frame buffer and the sound buffer are sized from the
    // format and the info. Their caps are the unit tests' (they make buffers
    // of megabytes); here one picture side may be large but not both, and the
    // suggested buffer sizes, the bits per pixel and the sound's block stay
    // small, so that an input costs kilobytes, not the 32 MB picture and 4 MB
    // buffers.
    static void keep_small(std::vector<std::uint8_t>& format, std::uint8_t* info) {
        const auto get = [](const std::uint8_t* at) {
            std::uint32_t v = 0;
            std::memcpy(&v, at, 4);
            return v;
        };
        const auto put = [](std::uint8_t* at, std::uint32_t v) { std::memcpy(at, &v, 4); };
        if (format.size() >= 12) {
            const auto width = static_cast<std::int32_t>(get(format.data() + 4));
            const auto height = static_cast<std::int32_t>(get(format.data() + 8));
            const auto big = [](std::int32_t side) { return side > 64 || side < -64; };
            if (big(width) && big(height)) put(format.data() + 8, static_cast<std::uint32_t>(height % 64));
        }
        // The bits per pixel size the frame buffer when the info suggests none.
        if (format.size() >= 16) {
            format[14] %= 33;
            format[15] = 0;
        }
        constexpr std::size_t suggested = offsetof(platform::AviStreamInfo, suggested_buffer_size);
        constexpr std::size_t block = offsetof(platform::AviStreamInfo, sample_size);
        put(info + suggested, get(info + suggested) % (1u << 18));
        put(info + block, get(info + block) % 1024u);
    }

    Bytes& in_;
    bool opens_[2] = {};
    std::int32_t format_size_[2] = {};
    std::vector<std::uint8_t> format_[2];
    std::uint8_t info_[2][sizeof(platform::AviStreamInfo)] = {};
    std::int32_t length_[2] = {};
    std::vector<std::uint8_t> sound_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    Bytes in(data, size);
    FuzzHost host(in);
    qfmv::set_host(&host);
    {
        qfmv::AviState record;
        qfmv::avi_state_init(&record, "movie.avi", (in.byte() & 1) != 0);
        if (record.video_ready != 0 && record.pixels.size() * 2 < record.picture.bytes) __builtin_trap();
        for (int i = 0; i < 40; ++i) {
            const std::int32_t frame = static_cast<std::int32_t>(in.u32());
            (void)qfmv::avi_frame(&record, (i & 1) ? -1 : frame);
            if (record.sound_on != 0) (void)qfmv::avi_sound_clock(&record);
        }
        qfmv::avi_state_release(&record);
    }
    qfmv::set_host(nullptr);
    return 0;
}
