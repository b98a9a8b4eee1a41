/*
 * Computes MD5 over data that arrives in pieces of any size. update compresses whole 64-byte
 * blocks into the four-word state and keeps the remainder in `block`; final pads that remainder,
 * appends the message length and writes the state out as 16 bytes. Between updates `fill` stays
 * below 64 and counts the bytes waiting in `block`. An Md5 serves one message: final does not set
 * the state or the total back.
 */
#include "tolvek/digest/md5.h"

#include <cstring>

#include "tolvek/digest/file_pieces.h"

namespace tolvek {

namespace {

// Entry i is the whole part of 2^32 * |sin(i + 1)|, with i + 1 in radians: sin(1) is about
// 0.84147, which gives 0xd76aa478. The position in the table is the step number.
constexpr std::uint32_t kSine[64] = {
    0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu, 0xf57c0fafu, 0x4787c62au, 0xa8304613u, 0xfd469501u,
    0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu, 0x6b901122u, 0xfd987193u, 0xa679438eu, 0x49b40821u,
    0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau, 0xd62f105du, 0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u,
    0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu, 0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au,
    0xfffa3942u, 0x8771f681u, 0x6d9d6122u, 0xfde5380cu, 0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u,
    0x289b7ec6u, 0xeaa127fau, 0xd4ef3085u, 0x04881d05u, 0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u,
    0xf4292244u, 0x432aff97u, 0xab9423a7u, 0xfc93a039u, 0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
    0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u, 0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu, 0xeb86d391u,
};

// Holds for n from 1 to 31, as n = 0 would shift by 32, which is undefined; the steps use 4 to 23.
// For example, rotl(0x80000001, 4) is 0x18.
constexpr std::uint32_t rotl(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// One step: a = b + ((a + fn(b, c, d) + word + constant) <<< shift). The
// steps are written out with their word index, constant and shift as
// compile-time values, so that the compiler keeps the state in registers and
// turns each shift into one rotate instruction. Each step adds first what does
// not depend on b (the word, the constant and the part of the round's
// function made of c and d alone), so that only a few operations wait on the
// step before: the second round's function is (b & d) + (c & ~d), its two
// terms having no bit in common.
enum class Round { kF, kG, kH, kI };

template <Round R, int Word, int Step, int Shift>
[[gnu::always_inline]] inline void step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                        const std::uint32_t m[16]) {
    a += m[Word] + kSine[Step];
    if constexpr (R == Round::kF) {
        // Chooses bit by bit: c's bit where b has 1, d's bit where b has 0, without needing ~b.
        a += d ^ (b & (c ^ d));
    } else if constexpr (R == Round::kG) {
        // Here d chooses: b's bit where d has 1, c's where it has 0.
        a += c & ~d;
        a += b & d;
    } else if constexpr (R == Round::kH) {
        a += b ^ (c ^ d);
    } else {
        a += c ^ (b | ~d);
    }
    a = b + rotl(a, Shift);
}

constexpr Round round_f = Round::kF;
constexpr Round round_g = Round::kG;
constexpr Round round_h = Round::kH;
constexpr Round round_i = Round::kI;

void compress(std::uint32_t s[4], const std::uint8_t block[64]) {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* p = block + 4 * i;
        // Assembled byte by byte, low byte first, so the result is the same on any processor and
        // `block` needs no alignment: 01 02 03 04 becomes 0x04030201.
        m[i] = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
               (std::uint32_t{p[3]} << 24);
    }
    std::uint32_t a = s[0], b = s[1], c = s[2], d = s[3];

    // The arguments turn by one place per step, so the word just computed plays b in the next step
    // and no values need moving. This round takes the message words in order.
    step<round_f, 0, 0, 7>(a, b, c, d, m);
    step<round_f, 1, 1, 12>(d, a, b, c, m);
    step<round_f, 2, 2, 17>(c, d, a, b, m);
    step<round_f, 3, 3, 22>(b, c, d, a, m);
    step<round_f, 4, 4, 7>(a, b, c, d, m);
    step<round_f, 5, 5, 12>(d, a, b, c, m);
    step<round_f, 6, 6, 17>(c, d, a, b, m);
    step<round_f, 7, 7, 22>(b, c, d, a, m);
    step<round_f, 8, 8, 7>(a, b, c, d, m);
    step<round_f, 9, 9, 12>(d, a, b, c, m);
    step<round_f, 10, 10, 17>(c, d, a, b, m);
    step<round_f, 11, 11, 22>(b, c, d, a, m);
    step<round_f, 12, 12, 7>(a, b, c, d, m);
    step<round_f, 13, 13, 12>(d, a, b, c, m);
    step<round_f, 14, 14, 17>(c, d, a, b, m);
    step<round_f, 15, 15, 22>(b, c, d, a, m);

    // Step i takes word (5i + 1) mod 16: step 17 gives 86 mod 16 = 6.
    step<round_g, 1, 16, 5>(a, b, c, d, m);
    step<round_g, 6, 17, 9>(d, a, b, c, m);
    step<round_g, 11, 18, 14>(c, d, a, b, m);
    step<round_g, 0, 19, 20>(b, c, d, a, m);
    step<round_g, 5, 20, 5>(a, b, c, d, m);
    step<round_g, 10, 21, 9>(d, a, b, c, m);
    step<round_g, 15, 22, 14>(c, d, a, b, m);
    step<round_g, 4, 23, 20>(b, c, d, a, m);
    step<round_g, 9, 24, 5>(a, b, c, d, m);
    step<round_g, 14, 25, 9>(d, a, b, c, m);
    step<round_g, 3, 26, 14>(c, d, a, b, m);
    step<round_g, 8, 27, 20>(b, c, d, a, m);
    step<round_g, 13, 28, 5>(a, b, c, d, m);
    step<round_g, 2, 29, 9>(d, a, b, c, m);
    step<round_g, 7, 30, 14>(c, d, a, b, m);
    step<round_g, 12, 31, 20>(b, c, d, a, m);

    // Step i takes word (3i + 5) mod 16: step 33 gives 104 mod 16 = 8.
    step<round_h, 5, 32, 4>(a, b, c, d, m);
    step<round_h, 8, 33, 11>(d, a, b, c, m);
    step<round_h, 11, 34, 16>(c, d, a, b, m);
    step<round_h, 14, 35, 23>(b, c, d, a, m);
    step<round_h, 1, 36, 4>(a, b, c, d, m);
    step<round_h, 4, 37, 11>(d, a, b, c, m);
    step<round_h, 7, 38, 16>(c, d, a, b, m);
    step<round_h, 10, 39, 23>(b, c, d, a, m);
    step<round_h, 13, 40, 4>(a, b, c, d, m);
    step<round_h, 0, 41, 11>(d, a, b, c, m);
    step<round_h, 3, 42, 16>(c, d, a, b, m);
    step<round_h, 6, 43, 23>(b, c, d, a, m);
    step<round_h, 9, 44, 4>(a, b, c, d, m);
    step<round_h, 12, 45, 11>(d, a, b, c, m);
    step<round_h, 15, 46, 16>(c, d, a, b, m);
    step<round_h, 2, 47, 23>(b, c, d, a, m);

    // Step i takes word 7i mod 16: step 49 gives 343 mod 16 = 7.
    step<round_i, 0, 48, 6>(a, b, c, d, m);
    step<round_i, 7, 49, 10>(d, a, b, c, m);
    step<round_i, 14, 50, 15>(c, d, a, b, m);
    step<round_i, 5, 51, 21>(b, c, d, a, m);
    step<round_i, 12, 52, 6>(a, b, c, d, m);
    step<round_i, 3, 53, 10>(d, a, b, c, m);
    step<round_i, 10, 54, 15>(c, d, a, b, m);
    step<round_i, 1, 55, 21>(b, c, d, a, m);
    step<round_i, 8, 56, 6>(a, b, c, d, m);
    step<round_i, 15, 57, 10>(d, a, b, c, m);
    step<round_i, 6, 58, 15>(c, d, a, b, m);
    step<round_i, 13, 59, 21>(b, c, d, a, m);
    step<round_i, 4, 60, 6>(a, b, c, d, m);
    step<round_i, 11, 61, 10>(d, a, b, c, m);
    step<round_i, 2, 62, 15>(c, d, a, b, m);
    step<round_i, 9, 63, 21>(b, c, d, a, m);

    // Adding the state from before the block chains the blocks together; without it the steps
    // could be run backwards from the result.
    s[0] += a;
    s[1] += b;
    s[2] += c;
    s[3] += d;
}

}  // namespace

void Md5::update(const void* data, std::size_t size) {
    // Leaves before `data` is touched, so an empty piece may come with a null pointer.
    if (size == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    total += size;
    if (fill > 0) {
        // Tops up the waiting block first. With 60 bytes waiting and 100 new ones, 4 complete it,
        // 64 are compressed directly and 32 stay for later.
        const std::size_t take = size < 64 - fill ? size : 64 - fill;
        std::memcpy(block + fill, p, take);
        fill += take;
        p += take;
        size -= take;
        // Must return here: going on would reach the last line and set `fill` to 0, losing the
        // waiting bytes.
        if (fill < 64) return;
        compress(s, block);
        fill = 0;
    }
    for (; size >= 64; p += 64, size -= 64) compress(s, p);
    if (size > 0) std::memcpy(block, p, size);
    fill = size;
}

void Md5::final(std::uint8_t out[16]) {
    const std::uint64_t bits = total * 8;
    // There is room for the marker, since `fill` is at most 63 here.
    block[fill++] = 0x80;
    // The length needs the last 8 bytes of a block. A 55-byte message has `fill` at 56 and fits;
    // one of 56 bytes has 57, so this block is closed with zeros and the length goes into another.
    if (fill > 56) {
        std::memset(block + fill, 0, 64 - fill);
        compress(s, block);
        fill = 0;
    }
    std::memset(block + fill, 0, 56 - fill);
    // The bit count goes in low byte first: a 3-byte message has 24 bits, so block[56] is 0x18 and
    // the other seven are 0.
    for (int i = 0; i < 8; ++i) block[56 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    compress(s, block);
    fill = 0;
    for (int i = 0; i < 4; ++i) {
        for (int n = 0; n < 4; ++n) out[4 * i + n] = static_cast<std::uint8_t>(s[i] >> (8 * n));
    }
}

void md5(const void* data, std::size_t size, std::uint8_t out[16]) {
    Md5 m;
    m.update(data, size);
    m.final(out);
}

// An empty string means that the file could not be opened or read to its end; an empty file still
// gives 32 digits.
std::string md5_file(const std::filesystem::path& path) {
    Md5 m;
    if (!digest_file_pieces(path,
                            [&](const std::uint8_t* piece, std::size_t size) { m.update(piece, size); }))
        return {};
    std::uint8_t raw[16];
    m.final(raw);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        // The high half comes first, so the byte 0xd4 is written "d4".
        text[2 * i] = kHex[raw[i] >> 4];
        text[2 * i + 1] = kHex[raw[i] & 0xF];
    }
    return text;
}

}  // namespace tolvek
