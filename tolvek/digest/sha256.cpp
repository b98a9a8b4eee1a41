/*
 * Computes SHA-256 for buffers, input given in pieces, and files. Sha256::update sends whole
 * 64-byte blocks to compress_blocks and keeps the remainder in `block`; final_hex pads that
 * remainder, compresses the last one or two blocks and prints the state words as hex.
 * compress_blocks chooses at run time between the SHA instructions and the portable rounds, which
 * take and leave the state in the same form. sha256_text and sha256_file each run a fresh record
 * through update and then final_hex.
 */
#include "tolvek/digest/sha256.h"

#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define KV3_SHA256_X86 1
#endif

#include "platform/os/processor_features.h"
#include "tolvek/digest/file_pieces.h"

namespace tolvek {

namespace {

constexpr std::uint32_t kRound[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

// `n` must stay within 1 to 31: at 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
constexpr std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

#if defined(KV3_SHA256_X86)
// The processor's SHA instructions (with SSSE3 and SSE4.1 for the shuffles
// and blends around them), where it has them: the same compression several
// times faster than the portable rounds.
__attribute__((target("sha,ssse3,sse4.1"))) void compress_with_sha_instructions(std::uint32_t h[8],
                                                                                const std::uint8_t* blocks,
                                                                                std::size_t count) {
    // The message words are big-endian.
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    // The instructions keep the state as ABEF and CDGH.
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[4]));
    // Vector names read from the highest lane to the lowest. A load puts h[0] in the lowest lane,
    // hence dcba; 0xB1 swaps neighbouring lanes and 0x1B reverses all four, so that the align and
    // the blend below can join the halves AB with EF and CD with GH.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i abef_before = abef;
        const __m128i cdgh_before = cdgh;
        __m128i w[4];
        for (int group = 0; group < 16; ++group) {
            // `w` is a ring of the last 16 message words. For group 4 the slot w[0] still holds
            // W[0..3], the words 16 back, until W[16..19] replace them.
            __m128i& words = w[group & 3];
            if (group < 4) {
                words = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * group)), swap);
            } else {
                // The schedule: W[t-16] + s0(W[t-15]) + W[t-7] + s1(W[t-2]), four words at a time.
                const __m128i older = _mm_sha256msg1_epu32(w[group & 3], w[(group + 1) & 3]);
                // Taking the two newest vectors one word along gives W[t-7]: for t = 16 to 19
                // these are W[9..12].
                const __m128i seventh = _mm_alignr_epi8(w[(group + 3) & 3], w[(group + 2) & 3], 4);
                // The last two of the four new words need s1 of the first two, which are made in
                // this same step; the instruction handles that dependency itself.
                words = _mm_sha256msg2_epu32(_mm_add_epi32(older, seventh), w[(group + 3) & 3]);
            }
            __m128i message =
                _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * group])));
            // Two rounds use the low two lanes of `message` and return the new ABEF, while the old
            // ABEF serves as the new CDGH. The variables therefore swap roles here, and the second
            // call below swaps them back.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            // Brings the upper two words down for the next two rounds.
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }

    // Undoes the reordering done before the loop, so `h` is again in the order the portable rounds
    // use.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[0]), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[4]), hgfe);
}
#endif

// `count` blocks of 64 bytes, one after the other.
void compress_blocks(std::uint32_t h[8], const std::uint8_t* blocks, std::size_t count) {
#if defined(KV3_SHA256_X86)
    // The check must come before the call, since a processor without these instructions would
    // fault on them. It is made once per run of blocks.
    if (platform::os::processor_has_sha()) {
        compress_with_sha_instructions(h, blocks, count);
        return;
    }
#endif
    for (; count > 0; --count, blocks += 64) sha256_compress_portable(h, blocks);
}

}  // namespace

// Must test the same condition as compress_blocks, or the answer would not match the path taken.
bool sha256_uses_processor_instructions() {
#if defined(KV3_SHA256_X86)
    return platform::os::processor_has_sha();
#else
    return false;
#endif
}

void sha256_compress(std::uint32_t h[8], const std::uint8_t block[64]) {
    compress_blocks(h, block, 1);
}

void sha256_compress_portable(std::uint32_t h[8], const std::uint8_t block[64]) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* p = block + 4 * i;
        // Each byte is widened to unsigned 32 bits before its shift, so a high first byte cannot
        // overflow a signed int. The bytes 'a', 'b', 'c', 0x80 give 0x61626380.
        w[i] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
               std::uint32_t{p[3]};
    }
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The eighth working variable is called `k` because `h` is the state itself.
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t t1 =
            k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The shift runs from the last variable back to the first, so each value is copied before
        // it is overwritten.
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
}

void Sha256::update(const void* data, std::size_t size) {
    // Lets an empty piece come with a null pointer, which must not reach memcpy.
    if (size == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    total += size;
    // Tops up a partly filled block first, because blocks must be compressed in message order.
    // With 60 bytes held and 200 arriving, 4 complete the block, 192 go straight through as three
    // blocks and 4 are kept.
    if (fill > 0) {
        std::size_t take = 64 - static_cast<std::size_t>(fill);
        if (take > size) take = size;
        std::memcpy(block + fill, p, take);
        fill += take;
        p += take;
        size -= take;
        if (fill < 64) return;
        compress_blocks(h, block, 1);
        fill = 0;
    }
    // Whole blocks straight from the input: no copy for the bulk of a large file.
    const std::size_t whole = size / 64;
    compress_blocks(h, p, whole);
    p += 64 * whole;
    size -= 64 * whole;
    if (size > 0) std::memcpy(block, p, size);
    fill = size;
}

std::string Sha256::final_hex() {
    // The length counts the message alone, so it is taken from `total`, which the padding bytes
    // never enter.
    const std::uint64_t bits = total * 8;
    // There is room for this byte because update compresses every full block and leaves `fill` at
    // 63 or less.
    block[fill++] = 0x80;
    // The last 8 bytes of the final block are for the length. With 55 bytes held, the marker makes
    // 56 and one block is enough; with 56 it makes 57, so this block is zero-filled and compressed
    // and the length goes into another.
    if (fill > 56) {
        std::memset(block + fill, 0, 64 - fill);
        sha256_compress(h, block);
        fill = 0;
    }
    std::memset(block + fill, 0, 56 - fill);
    // The bit length is stored high byte first: for "abc" it is 24, so block[63] is 24 and the
    // seven bytes before it are zero.
    for (int i = 0; i < 8; ++i) block[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    sha256_compress(h, block);
    fill = 0;

    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(64, '0');
    for (int i = 0; i < 8; ++i) {
        // Takes each word from its top four bits down, so 0xba7816bf prints as "ba7816bf" whatever
        // the machine's byte order.
        for (int n = 0; n < 8; ++n) text[8 * i + n] = kHex[(h[i] >> (28 - 4 * n)) & 0xF];
    }
    return text;
}

std::string sha256_text(const void* data, std::size_t size) {
    Sha256 s;
    s.update(data, size);
    return s.final_hex();
}

std::string sha256_file(const std::filesystem::path& path) {
    Sha256 s;
    // On failure, pieces already hashed are dropped with the record. A readable file of zero bytes
    // is different: it gives the digest of the empty message.
    if (!digest_file_pieces(path,
                            [&](const std::uint8_t* piece, std::size_t size) { s.update(piece, size); }))
        return {};
    return s.final_hex();
}

}  // namespace tolvek
