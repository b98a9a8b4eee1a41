#include "tolvek/digest/fnv1a.h"

#include <algorithm>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define KV3_FNV_PLANES 1
#endif

namespace tolvek {

namespace {

// The prime's low byte: the low byte of a fold is a chain of its own,
// low = ((low XOR byte) * 0xb3) mod 256.
constexpr unsigned kPrimeLow = kFnv1aPrime & 0xffu;

std::uint8_t low_byte_by_bytes(unsigned low, const unsigned char* p, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) low = ((low ^ p[i]) * kPrimeLow) & 0xffu;
    return static_cast<std::uint8_t>(low);
}

#if defined(KV3_FNV_PLANES)

bool processor_has_planes() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & (1u << 1)) == 0) return false;  // PCLMULQDQ
    return __builtin_cpu_supports("avx2") != 0;
}

const bool g_processor_planes = processor_has_planes();

// Bytes are taken 64 at a time as eight 64-bit planes: bit n of plane k is
// bit k of byte n. A round takes up to 64 such blocks.
constexpr int kBlocks = 64;
constexpr std::size_t kBlockBytes = 64;
using Planes = std::uint64_t[8][kBlocks];

template <int Shift>
__attribute__((target("avx2"))) inline std::uint64_t plane_bits(__m256i low, __m256i high) {
    // A 16-bit shift brings bit (7 - Shift) of each byte to its top bit.
    const auto a = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(low, Shift)));
    const auto b = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(high, Shift)));
    return a | (std::uint64_t{b} << 32);
}

__attribute__((target("avx2"))) void to_planes(const unsigned char* p, int blocks, Planes& planes) {
    for (int j = 0; j < blocks; ++j, p += kBlockBytes) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const auto a = static_cast<std::uint32_t>(_mm256_movemask_epi8(low));
        const auto b = static_cast<std::uint32_t>(_mm256_movemask_epi8(high));
        planes[7][j] = a | (std::uint64_t{b} << 32);
        planes[6][j] = plane_bits<1>(low, high);
        planes[5][j] = plane_bits<2>(low, high);
        planes[4][j] = plane_bits<3>(low, high);
        planes[3][j] = plane_bits<4>(low, high);
        planes[2][j] = plane_bits<5>(low, high);
        planes[1][j] = plane_bits<6>(low, high);
        planes[0][j] = plane_bits<7>(low, high);
    }
}

// Bit n of the result is the XOR of bits 0 to n: x times the all-ones
// polynomial, carry-less.
__attribute__((target("pclmul"))) inline std::uint64_t prefix_xor(std::uint64_t x) {
    const __m128i product =
        _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(x)), _mm_set1_epi64x(-1), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}

inline void full_add(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t& sum,
                     std::uint64_t& carry) {
    const std::uint64_t t = a ^ b;
    sum = t ^ c;
    carry = (a & b) | (c & t);
}

// One bit plane of the low byte over a block. With y = low XOR byte, the
// next low byte is y * 0xb3 mod 256, whose bit k is y's bit k XOR `t`, what
// the bits below add there (the partial products and their carries, known
// from the planes below). So the plane of low bits is a running XOR of
// (byte bit XOR t) from the bit `carry` it starts with; returns y's plane and
// leaves in `carry` the bit the next block starts with.
__attribute__((target("pclmul"))) inline std::uint64_t plane_step(std::uint64_t byte_bits, std::uint64_t t,
                                                                  unsigned& carry) {
    const std::uint64_t running = prefix_xor(byte_bits ^ t);
    const std::uint64_t low = (running << 1) ^ (std::uint64_t{0} - carry);
    carry ^= static_cast<unsigned>(running >> 63);
    return low ^ byte_bits;
}

// The low byte's planes over `blocks` blocks, plane by plane: the planes of a
// block hang on the planes below, but the blocks of one plane only on one
// bit each, so every plane's pass runs at the processor's full width.
//
// 0xb3 is 1 + 2 + 16 + 32 + 128: column k of y * 0xb3 adds y's bits k, k-1,
// k-4, k-5 and k-7 and the carries into it; each pass reduces its column's
// other bits to one (`t`) with full and half adders, and hands their carries
// on, with t AND y_k, the last half adder's.
__attribute__((target("pclmul"))) unsigned low_byte_of_planes(const Planes& b, int blocks, unsigned low) {
    std::uint64_t y[7][kBlocks];
    std::uint64_t c[4][kBlocks];  // carries into the next column
    std::uint64_t d[4][kBlocks];  // and into the one after
    unsigned bit[8];
    for (int k = 0; k < 8; ++k) bit[k] = (low >> k) & 1u;

    for (int j = 0; j < blocks; ++j) y[0][j] = plane_step(b[0][j], 0, bit[0]);
    for (int j = 0; j < blocks; ++j) {
        const std::uint64_t t = y[0][j];
        y[1][j] = plane_step(b[1][j], t, bit[1]);
        c[0][j] = t & y[1][j];
    }
    for (int j = 0; j < blocks; ++j) {
        const std::uint64_t t = y[1][j] ^ c[0][j];
        d[0][j] = y[1][j] & c[0][j];
        y[2][j] = plane_step(b[2][j], t, bit[2]);
        d[1][j] = t & y[2][j];
    }
    for (int j = 0; j < blocks; ++j) {
        std::uint64_t t;
        full_add(y[2][j], d[0][j], d[1][j], t, c[0][j]);
        y[3][j] = plane_step(b[3][j], t, bit[3]);
        c[1][j] = t & y[3][j];
    }
    for (int j = 0; j < blocks; ++j) {
        std::uint64_t s, carry;
        full_add(y[3][j], y[0][j], c[0][j], s, carry);
        const std::uint64_t t = s ^ c[1][j];
        d[0][j] = carry;
        d[1][j] = s & c[1][j];
        y[4][j] = plane_step(b[4][j], t, bit[4]);
        d[2][j] = t & y[4][j];
    }
    for (int j = 0; j < blocks; ++j) {
        std::uint64_t s1, s2;
        full_add(y[4][j], y[1][j], y[0][j], s1, c[0][j]);
        full_add(d[0][j], d[1][j], d[2][j], s2, c[1][j]);
        c[2][j] = s1 & s2;
        const std::uint64_t t = s1 ^ s2;
        y[5][j] = plane_step(b[5][j], t, bit[5]);
        c[3][j] = t & y[5][j];
    }
    for (int j = 0; j < blocks; ++j) {
        std::uint64_t s1, s2, t;
        full_add(y[5][j], y[2][j], y[1][j], s1, d[0][j]);
        full_add(c[0][j], c[1][j], c[2][j], s2, d[1][j]);
        full_add(s1, s2, c[3][j], t, d[2][j]);
        y[6][j] = plane_step(b[6][j], t, bit[6]);
        d[3][j] = t & y[6][j];
    }
    for (int j = 0; j < blocks; ++j) {
        const std::uint64_t t = y[6][j] ^ y[3][j] ^ y[2][j] ^ y[0][j] ^ d[0][j] ^ d[1][j] ^ d[2][j] ^ d[3][j];
        plane_step(b[7][j], t, bit[7]);
    }
    unsigned out = 0;
    for (int k = 0; k < 8; ++k) out |= bit[k] << k;
    return out;
}

std::uint8_t low_byte_by_planes(unsigned low, const unsigned char* p, std::size_t size) {
    Planes planes;
    while (size >= kBlockBytes) {
        const int blocks = static_cast<int>(std::min<std::size_t>(size / kBlockBytes, kBlocks));
        to_planes(p, blocks, planes);
        low = low_byte_of_planes(planes, blocks, low);
        p += blocks * kBlockBytes;
        size -= blocks * kBlockBytes;
    }
    return low_byte_by_bytes(low, p, size);
}

#endif

}  // namespace

std::uint64_t fnv1a_fold(std::uint64_t value, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) value = (value ^ p[i]) * kFnv1aPrime;
    return value;
}

std::uint8_t fnv1a_low_byte(std::uint8_t low, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
#if defined(KV3_FNV_PLANES)
    if (size >= kBlockBytes && g_processor_planes) return low_byte_by_planes(low, p, size);
#endif
    return low_byte_by_bytes(low, p, size);
}

std::uint64_t fnv1a_prime_power(std::uint64_t count) {
    std::uint64_t result = 1;
    std::uint64_t square = kFnv1aPrime;
    for (; count != 0; count >>= 1, square *= square)
        if ((count & 1u) != 0) result *= square;
    return result;
}

std::uint64_t fnv1a_rebase(std::uint64_t value, std::uint64_t start, std::uint64_t folded,
                           std::uint64_t count) {
    return (value - start) * fnv1a_prime_power(count) + folded;
}

}  // namespace tolvek
