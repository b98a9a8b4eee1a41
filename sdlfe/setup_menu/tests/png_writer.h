/*
 * Builds a complete PNG in memory from a callback that supplies the samples. make_png lays out the
 * scanlines, wraps them in a zlib stream and hands the pieces to png_chunk, which frames them with
 * a length and the checksum from png_crc. Output is only appended, so the order of the calls is
 * the order of the bytes.
 */
#pragma once
// A small PNG writer for the tests: RGBA at 8 or 16 bits a channel, the image
// data in stored (uncompressed) deflate blocks.

#include <cstdint>
#include <string>
#include <vector>

namespace tolvek::sdl::test {

// Leaves out the final inversion, which png_chunk applies; a returned value can thus be passed
// back in as crc to go on over more data.
inline std::uint32_t png_crc(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0xffffffffu) {
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, which applies
        // the polynomial without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc;
}

inline void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

inline void png_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
    put_be32(out, static_cast<std::uint32_t>(body.size()));
    // The checksum covers the four type letters and the body but not the length, so these two are
    // joined first.
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put_be32(out, png_crc(typed.data(), typed.size()) ^ 0xffffffffu);
}

// `pixel(x, y, channel)` gives a sample (0..255 at 8 bits, 0..65535 at 16).
template <typename F>
std::vector<std::uint8_t> make_png(std::uint32_t w, std::uint32_t h, int depth, F pixel) {
    std::vector<std::uint8_t> raw;
    for (std::uint32_t y = 0; y < h; ++y) {
        // Filter type 0 opens the row: its samples are stored as they are.
        raw.push_back(0);
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                const std::uint32_t v = pixel(x, y, c);
                if (depth == 16) raw.push_back(static_cast<std::uint8_t>(v >> 8));
                raw.push_back(static_cast<std::uint8_t>(v));
            }
    }
    std::vector<std::uint8_t> z{0x78, 0x01};
    std::size_t at = 0;
    // Runs at least once, so empty data still yields a final block. A stored block holds at most
    // 65535 bytes: 70000 bytes become blocks of 65535 and 4465, and only the second is marked
    // final.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 of the uncompressed bytes, which ends the zlib stream.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put_be32(z, b << 16 | a);
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> ihdr;
    put_be32(ihdr, w);
    put_be32(ihdr, h);
    // Colour type 6 is RGBA; the zeros are deflate, the standard filter set and no interlacing.
    ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(depth), 6, 0, 0, 0});
    png_chunk(out, "IHDR", ihdr);
    png_chunk(out, "IDAT", z);
    png_chunk(out, "IEND", {});
    return out;
}

}  // namespace tolvek::sdl::test
