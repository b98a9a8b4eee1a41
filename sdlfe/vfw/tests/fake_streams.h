#pragma once
// The synthetic streams the test helper serves, shared with the tests that
// check what comes back: a 160 x 120, 24-bit video stream of 10 frames and a
// 16-bit stereo sound stream, whose bytes are made by the formulas below.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fakevfw {

constexpr std::int32_t kWidth = 160;
constexpr std::int32_t kHeight = 120;
constexpr std::uint16_t kBits = 24;
constexpr std::int32_t kVideoLength = 10;
constexpr std::int32_t kAudioLength = 22050;
constexpr std::uint32_t kAudioSampleBytes = 4;
constexpr std::uint32_t kVids = 0x73646976u;
constexpr std::uint32_t kAuds = 0x73647561u;
constexpr std::uint32_t kIv50 = 0x30355649u;  // "IV50"
// The read result for a buffer too small for the samples asked for.
constexpr std::int32_t kBufferTooSmall = static_cast<std::int32_t>(0x80044074u);
// The fake codec's error for a decompress before any read.
constexpr std::int32_t kNoFrame = -100;

inline void put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}
inline void put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint16_t x) {
    v[at] = static_cast<std::uint8_t>(x);
    v[at + 1] = static_cast<std::uint8_t>(x >> 8);
}

// A 40-byte bitmap info header.
inline std::vector<std::uint8_t> bitmap_header(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                               std::uint32_t compression) {
    std::vector<std::uint8_t> h(40, 0);
    put32(h, 0, 40);
    put32(h, 4, static_cast<std::uint32_t>(width));
    put32(h, 8, static_cast<std::uint32_t>(height));
    put16(h, 12, 1);
    put16(h, 14, bits);
    put32(h, 16, compression);
    return h;
}

inline std::vector<std::uint8_t> video_format() {
    return bitmap_header(kWidth, kHeight, kBits, kIv50);
}

// An 18-byte wave format: PCM, 2 channels, 22050 Hz, 16 bits.
inline std::vector<std::uint8_t> audio_format() {
    std::vector<std::uint8_t> f(18, 0);
    put16(f, 0, 1);
    put16(f, 2, 2);
    put32(f, 4, 22050);
    put32(f, 8, 22050 * kAudioSampleBytes);
    put16(f, 12, kAudioSampleBytes);
    put16(f, 14, 16);
    return f;
}

// The 140-byte stream record.
inline std::vector<std::uint8_t> stream_info(std::uint32_t type, const std::string& name) {
    std::vector<std::uint8_t> r(140, 0);
    const bool video = type == kVids;
    put32(r, 0, type);
    put32(r, 4, video ? kIv50 : 0);
    put32(r, 20, video ? 1 : kAudioSampleBytes);
    put32(r, 24, video ? 15 : 22050 * kAudioSampleBytes);
    put32(r, 32, static_cast<std::uint32_t>(video ? kVideoLength : kAudioLength));
    put32(r, 48, video ? 0 : kAudioSampleBytes);
    if (video) {
        put32(r, 60, static_cast<std::uint32_t>(kWidth));
        put32(r, 64, static_cast<std::uint32_t>(kHeight));
    }
    std::memcpy(&r[76], name.data(), name.size() < 63 ? name.size() : 63);
    return r;
}

// Byte i of the sound read from sample `first`.
inline std::uint8_t audio_byte(std::uint32_t first, std::size_t i) {
    return static_cast<std::uint8_t>(first * 3 + i * 7);
}

// Byte i of the picture decoded from the frame read at `frame` with `flags`.
inline std::uint8_t pixel_byte(std::uint32_t frame, std::uint32_t flags, std::size_t i) {
    return static_cast<std::uint8_t>((frame * 31 + flags + i * 5) % 251);
}

// Key frames every 5 samples.
inline std::int32_t find_result(std::int32_t position) {
    return position - position % 5;
}

}  // namespace fakevfw
