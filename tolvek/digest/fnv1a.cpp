#include "tolvek/digest/fnv1a.h"

#include <algorithm>
#include <type_traits>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define KV3_FNV_PLANES 1
#endif

#include "platform/os/processor_features.h"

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

bool processor_planes() {
    return platform::os::processor_has_avx2() && platform::os::processor_has_clmul();
}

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

// The passes below run over one block at a time (a 64-bit word) and over four
// at once (AVX2 lanes), with the same column arithmetic for both.
struct Four {
    __m256i v;
};

#define KV3_PLANES_TARGET __attribute__((target("avx2,pclmul")))

KV3_PLANES_TARGET inline Four operator^(Four a, Four b) {
    return {_mm256_xor_si256(a.v, b.v)};
}
KV3_PLANES_TARGET inline Four operator&(Four a, Four b) {
    return {_mm256_and_si256(a.v, b.v)};
}
KV3_PLANES_TARGET inline Four operator|(Four a, Four b) {
    return {_mm256_or_si256(a.v, b.v)};
}

template <class V>
KV3_PLANES_TARGET inline V load(const std::uint64_t* at) {
    if constexpr (std::is_same_v<V, Four>) {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at))};
    } else {
        return *at;
    }
}

template <class V>
KV3_PLANES_TARGET inline void store(std::uint64_t* at, V value) {
    if constexpr (std::is_same_v<V, Four>) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), value.v);
    } else {
        *at = value;
    }
}

template <class V>
KV3_PLANES_TARGET inline V zero() {
    if constexpr (std::is_same_v<V, Four>) {
        return {_mm256_setzero_si256()};
    } else {
        return 0;
    }
}

template <class V>
KV3_PLANES_TARGET inline void full_add(V a, V b, V c, V& sum, V& carry) {
    const V t = a ^ b;
    sum = t ^ c;
    carry = (a & b) | (c & t);
}

// One bit plane of the low byte over a block. With y = low XOR byte, the
// next low byte is y * 0xb3 mod 256, whose bit k is y's bit k XOR `t`, what
// the bits below add there (the partial products and their carries, known
// from the planes below). So the plane of low bits is a running XOR of
// (byte bit XOR t) from the bit `carry` it starts with; returns y's plane and
// leaves in `carry` the bit the next block starts with.
KV3_PLANES_TARGET inline std::uint64_t plane_step(std::uint64_t byte_bits, std::uint64_t t, unsigned& carry) {
    const std::uint64_t running = prefix_xor(byte_bits ^ t);
    const std::uint64_t low = (running << 1) ^ (std::uint64_t{0} - carry);
    carry ^= static_cast<unsigned>(running >> 63);
    return low ^ byte_bits;
}

// The same for four blocks in a row: each lane's running XOR by shifts, and
// the bits the lanes start with from the ones before them.
KV3_PLANES_TARGET inline Four plane_step(Four byte_bits, Four t, unsigned& carry) {
    alignas(32) static const std::uint64_t kLanes[16][4] = {{0, 0, 0, 0},
                                                            {~0ull, 0, 0, 0},
                                                            {0, ~0ull, 0, 0},
                                                            {~0ull, ~0ull, 0, 0},
                                                            {0, 0, ~0ull, 0},
                                                            {~0ull, 0, ~0ull, 0},
                                                            {0, ~0ull, ~0ull, 0},
                                                            {~0ull, ~0ull, ~0ull, 0},
                                                            {0, 0, 0, ~0ull},
                                                            {~0ull, 0, 0, ~0ull},
                                                            {0, ~0ull, 0, ~0ull},
                                                            {~0ull, ~0ull, 0, ~0ull},
                                                            {0, 0, ~0ull, ~0ull},
                                                            {~0ull, 0, ~0ull, ~0ull},
                                                            {0, ~0ull, ~0ull, ~0ull},
                                                            {~0ull, ~0ull, ~0ull, ~0ull}};
    __m256i x = _mm256_xor_si256(byte_bits.v, t.v);
    x = _mm256_xor_si256(x, _mm256_slli_epi64(x, 1));
    x = _mm256_xor_si256(x, _mm256_slli_epi64(x, 2));
    x = _mm256_xor_si256(x, _mm256_slli_epi64(x, 4));
    x = _mm256_xor_si256(x, _mm256_slli_epi64(x, 8));
    x = _mm256_xor_si256(x, _mm256_slli_epi64(x, 16));
    x = _mm256_xor_si256(x, _mm256_slli_epi64(x, 32));
    // Each lane's parity (its top bit), then the parities of the lanes before
    // each: lane i starts with the carry XOR lanes 0 to i-1.
    const auto parity = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(x)));
    unsigned before = parity ^ (parity << 1);
    before ^= before << 2;
    const unsigned starts = ((before << 1) & 0xfu) ^ (carry != 0 ? 0xfu : 0u);
    carry ^= (before >> 3) & 1u;
    const __m256i low = _mm256_xor_si256(_mm256_slli_epi64(x, 1),
                                         _mm256_load_si256(reinterpret_cast<const __m256i*>(kLanes[starts])));
    return {_mm256_xor_si256(low, byte_bits.v)};
}

struct Columns {
    std::uint64_t y[7][kBlocks];
    std::uint64_t c[4][kBlocks];  // carries into the next column
    std::uint64_t d[4][kBlocks];  // and into the one after
};

// Plane K at block j (and the three after it for Four).
//
// 0xb3 is 1 + 2 + 16 + 32 + 128: column k of y * 0xb3 adds y's bits k, k-1,
// k-4, k-5 and k-7 and the carries into it; each plane reduces its column's
// other bits to one (`t`) with full and half adders, and hands their carries
// on, with t AND y_k, the last half adder's.
template <int K, class V>
KV3_PLANES_TARGET inline void plane(const Planes& b, Columns& s, int j, unsigned& bit) {
    const auto y = [&s, j](int k) KV3_PLANES_TARGET { return load<V>(&s.y[k][j]); };
    const auto c = [&s, j](int k) KV3_PLANES_TARGET { return load<V>(&s.c[k][j]); };
    const auto d = [&s, j](int k) KV3_PLANES_TARGET { return load<V>(&s.d[k][j]); };
    const V bits = load<V>(&b[K][j]);
    if constexpr (K == 0) {
        store(&s.y[0][j], plane_step(bits, zero<V>(), bit));
    } else if constexpr (K == 1) {
        const V t = y(0);
        const V y1 = plane_step(bits, t, bit);
        store(&s.y[1][j], y1);
        store(&s.c[0][j], t & y1);
    } else if constexpr (K == 2) {
        const V y1 = y(1), c0 = c(0);
        const V t = y1 ^ c0;
        const V y2 = plane_step(bits, t, bit);
        store(&s.d[0][j], y1 & c0);
        store(&s.y[2][j], y2);
        store(&s.d[1][j], t & y2);
    } else if constexpr (K == 3) {
        V t, c0;
        full_add(y(2), d(0), d(1), t, c0);
        const V y3 = plane_step(bits, t, bit);
        store(&s.c[0][j], c0);
        store(&s.y[3][j], y3);
        store(&s.c[1][j], t & y3);
    } else if constexpr (K == 4) {
        V sum, carry;
        full_add(y(3), y(0), c(0), sum, carry);
        const V c1 = c(1);
        const V t = sum ^ c1;
        const V y4 = plane_step(bits, t, bit);
        store(&s.d[0][j], carry);
        store(&s.d[1][j], sum & c1);
        store(&s.y[4][j], y4);
        store(&s.d[2][j], t & y4);
    } else if constexpr (K == 5) {
        V s1, s2, c0, c1;
        full_add(y(4), y(1), y(0), s1, c0);
        full_add(d(0), d(1), d(2), s2, c1);
        const V t = s1 ^ s2;
        const V y5 = plane_step(bits, t, bit);
        store(&s.c[0][j], c0);
        store(&s.c[1][j], c1);
        store(&s.c[2][j], s1 & s2);
        store(&s.y[5][j], y5);
        store(&s.c[3][j], t & y5);
    } else if constexpr (K == 6) {
        V s1, s2, t, d0, d1, d2;
        full_add(y(5), y(2), y(1), s1, d0);
        full_add(c(0), c(1), c(2), s2, d1);
        full_add(s1, s2, c(3), t, d2);
        const V y6 = plane_step(bits, t, bit);
        store(&s.d[0][j], d0);
        store(&s.d[1][j], d1);
        store(&s.d[2][j], d2);
        store(&s.y[6][j], y6);
        store(&s.d[3][j], t & y6);
    } else {
        const V t = y(6) ^ y(3) ^ y(2) ^ y(0) ^ d(0) ^ d(1) ^ d(2) ^ d(3);
        plane_step(bits, t, bit);
    }
}

// The low byte's planes over `blocks` blocks, plane by plane: the planes of a
// block hang on the planes below, but the blocks of one plane only on one
// bit each, so every plane's pass runs at the processor's full width.
template <int K>
KV3_PLANES_TARGET inline void pass(const Planes& b, Columns& s, int blocks, unsigned& bit) {
    int j = 0;
    for (; j + 4 <= blocks; j += 4) plane<K, Four>(b, s, j, bit);
    for (; j < blocks; ++j) plane<K, std::uint64_t>(b, s, j, bit);
}

KV3_PLANES_TARGET unsigned low_byte_of_planes(const Planes& b, int blocks, unsigned low) {
    Columns s;
    unsigned bit[8];
    for (int k = 0; k < 8; ++k) bit[k] = (low >> k) & 1u;
    pass<0>(b, s, blocks, bit[0]);
    pass<1>(b, s, blocks, bit[1]);
    pass<2>(b, s, blocks, bit[2]);
    pass<3>(b, s, blocks, bit[3]);
    pass<4>(b, s, blocks, bit[4]);
    pass<5>(b, s, blocks, bit[5]);
    pass<6>(b, s, blocks, bit[6]);
    pass<7>(b, s, blocks, bit[7]);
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
    if (size >= kBlockBytes && processor_planes()) return low_byte_by_planes(low, p, size);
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
