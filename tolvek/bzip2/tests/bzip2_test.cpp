/*
 * Compresses generated bytes with libbzip2, hands the streams whole or damaged to the decoder, and
 * compares the answer with the input or with an exact sentence. The helpers fold a decoding into
 * one value: decode_message gives "ok" or the refusal, and decode_in_pieces gathers what the
 * piecewise form handed on. The damage is done at bit positions that follow from the bzip2 layout,
 * so compress, end_marker_bit and flip have to agree on how bits are numbered. Caps are often
 * exactly the input's size, which tests the limit itself.
 */
#include "tolvek/bzip2/bzip2.h"

#include <bzlib.h>

#include <algorithm>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The buffer is the input plus 1% plus 600 bytes, libbzip2's own bound for output that must fit:
// 2000 bytes get 2620. The call replaces `size` with the true length, and the buffer is cut to
// that.
Bytes compress(const Bytes& input, int level) {
    unsigned int size = static_cast<unsigned int>(input.size() + input.size() / 100 + 600);
    Bytes out(size);
    // The library takes a non-const source pointer but does not write through it, so the
    // const_cast leaves `input` as it was.
    const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                            const_cast<char*>(reinterpret_cast<const char*>(input.data())),
                                            static_cast<unsigned int>(input.size()), level, 0, 30);
    EXPECT_EQ(rc, BZ_OK);
    out.resize(size);
    return out;
}

// Text-like bytes with long runs and repeats, so every stage has work.
Bytes sample(std::size_t size, unsigned seed) {
    // The generator starts from the given seed alone, so a failing test meets the same bytes again
    // on the next run.
    std::mt19937 rng(seed);
    Bytes out;
    const std::string words[] = {"mech ", "pilot ", "korv ", "armour ", "\n"};
    while (out.size() < size) {
        const unsigned pick = rng() % 7;
        // Five picks of seven choose a word, and `pick` is its index, so this bound must stay
        // equal to the length of `words`.
        if (pick < 5) {
            out.insert(out.end(), words[pick].begin(), words[pick].end());
        } else if (pick == 5) {
            out.insert(out.end(), 1 + rng() % 300, static_cast<std::uint8_t>(rng()));
        } else {
            out.push_back(static_cast<std::uint8_t>(rng()));
        }
    }
    // The last word or run may overshoot; the cut makes the size exact, which callers rely on when
    // they use it as the cap.
    out.resize(size);
    return out;
}

std::string decode_message(const Bytes& stream, std::size_t cap, Bytes* out = nullptr) {
    // Starts with three bytes in it, so that the check for an empty output shows the decoder
    // cleared the vector and did not merely leave it alone.
    Bytes got = {1, 2, 3};
    std::string message;
    const bool ok = tolvek::decode_bzip2(stream.data(), stream.size(), cap, got, &message);
    if (out) *out = got;
    if (!ok) {
        EXPECT_TRUE(got.empty());
    }
    return ok ? "ok" : message;
}

// The bit position of the 48-bit end-of-stream marker.
std::size_t end_marker_bit(const Bytes& s) {
    // Blocks are packed by bits, so the marker can begin at any bit of a byte. After it come a
    // 32-bit checksum and the padding, so its last possible start is 80 bits before the end: bit
    // 720 in a stream of 100 bytes. The search runs backwards from there, and needs a stream of at
    // least 10 bytes because the subtraction is unsigned.
    for (std::size_t bit = s.size() * 8 - 80; bit > 0; --bit) {
        std::uint64_t v = 0;
        for (int k = 0; k < 48; ++k) {
            const std::size_t b = bit + k;
            v = (v << 1) | ((s[b / 8] >> (7 - b % 8)) & 1);
        }
        if (v == 0x177245385090ull) return bit;
    }
    // Bit 0 belongs to the stream's header and cannot be the marker, so 0 serves as "not found".
    return 0;
}

// Counts bits as end_marker_bit does, from the high bit of byte 0: bit 13 is byte 1 with mask
// 0x04.
void flip(Bytes& s, std::size_t bit) {
    s[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
}

TEST(Bzip2, EveryBlockSizeDecodes) {
    // The fuzz target's seed of the smallest block size: a short stream, which
    // decodes in a tenth of the time of the long one below.
    kv3test::save_seed("fuzz_bzip2", "level1", kv3test::bytes(compress(sample(20000, 1), 1)));
    const Bytes input = sample(250000, 1);
    for (int level = 1; level <= 9; ++level) {
        const Bytes stream = compress(input, level);
        Bytes out;
        // The cap equals the input's size, so an output that exactly fills the cap has to be
        // accepted.
        EXPECT_EQ(decode_message(stream, input.size(), &out), "ok") << level;
        EXPECT_EQ(out, input) << level;
    }
}

TEST(Bzip2, RunsAndEdges) {
    // Bzip2's first stage follows four equal bytes with a count of further ones. A run of 4 is
    // thus the shortest with a count (0), 5 has the count 1, and 259 is the most that one count
    // byte can cover (4 + 255).
    const Bytes cases[] = {
        Bytes(1, 'a'),
        Bytes(4, 'a'),
        Bytes(5, 'a'),
        Bytes(259, 'b'),
        Bytes(100000, 0),
        sample(3000, 2),
    };
    for (const Bytes& input : cases) {
        Bytes out;
        EXPECT_EQ(decode_message(compress(input, 9), input.size(), &out), "ok") << input.size();
        EXPECT_EQ(out, input);
    }
}

TEST(Bzip2, EmptyStreamAndTrailingBytes) {
    // The end marker directly follows the header and the checksum is that of no blocks, so even a
    // cap of 0 is enough.
    const Bytes empty = {'B', 'Z', 'h', '9', 0x17, 0x72, 0x45, 0x38, 0x50, 0x90, 0, 0, 0, 0};
    Bytes out;
    EXPECT_EQ(decode_message(empty, 0, &out), "ok");
    EXPECT_TRUE(out.empty());
    const Bytes a = sample(5000, 3);
    Bytes two = compress(a, 9);
    const Bytes second = compress(sample(7000, 4), 9);
    two.insert(two.end(), second.begin(), second.end());
    // The cap has room for both outputs (12000 bytes), so getting `a` alone shows that the
    // decoding ended with the first stream and not at the cap.
    EXPECT_EQ(decode_message(two, 1 << 20, &out), "ok");
    EXPECT_EQ(out, a);
}

void refusals(const Bytes& input, bool seeds) {
    const Bytes good = compress(input, 9);
    const std::size_t end_bit = end_marker_bit(good);
    // A failed ASSERT leaves only this function; the loop in the calling test goes on with its
    // next size.
    ASSERT_GT(end_bit, 0u);
    struct Case {
        const char* what;
        Bytes stream;
        std::size_t cap;
        std::string message;
    };
    // Each case changes its own copy, so the damage of one does not reach the next.
    auto with = [&](auto change) {
        Bytes s = good;
        change(s);
        return s;
    };
    // The offsets follow the layout: bytes 0-3 are the header, 4-9 the block's magic, 10-13 its
    // checksum, and the high bit of byte 14 is the randomised flag. A 24-bit number comes next, so
    // the group map covers bits 137 to 152. A stream cut to 16 bytes ends at bit 127, before the
    // map, and is expected to give the same sentence as a cleared map. The cut stream checksum
    // keeps the whole end marker: with it at bit 1003, 132 bytes stay, which hold 5 checksum bits.
    const Case cases[] = {
        {"digit 0", with([](Bytes& s) { s[3] = '0'; }), 1 << 20, "not a bzip2 stream"},
        {"third letter", with([](Bytes& s) { s[2] = 'H'; }), 1 << 20, "not a bzip2 stream"},
        {"too short", Bytes{'B', 'Z', 'h'}, 1 << 20, "not a bzip2 stream"},
        {"header only", Bytes{'B', 'Z', 'h', '9', 0x31, 0x41}, 1 << 20, "the bzip2 stream ends early"},
        {"no block magic", with([](Bytes& s) { s[5] ^= 1; }), 1 << 20, "a bzip2 block does not start as one"},
        {"randomised", with([](Bytes& s) { s[14] |= 0x80; }), 1 << 20, "a randomised bzip2 block (not read)"},
        {"cap one short", good, input.size() - 1, "the bzip2 stream unpacks to more than its declared size"},
        {"block checksum", with([](Bytes& s) { s[10] ^= 0x04; }), 1 << 20, "a bzip2 block's checksum is wrong"},
        {"stream checksum", with([&](Bytes& s) { flip(s, end_bit + 48 + 5); }), 1 << 20,
         "the bzip2 stream's checksum is wrong"},
        {"stream checksum cut", with([&](Bytes& s) { s.resize((end_bit + 48 + 8) / 8); }), 1 << 20,
         "the bzip2 stream's checksum is wrong"},
        {"cut in the data", with([](Bytes& s) { s.resize(s.size() / 2); }), 1 << 20, "a bzip2 block's data is wrong"},
        {"cut in the header", with([](Bytes& s) { s.resize(16); }), 1 << 20, "a bzip2 block uses no bytes"},
        {"no bytes used", with([](Bytes& s) {
             // The 16-bit group map follows the 1 + 24 bits after the CRC.
             for (std::size_t bit = 14 * 8 + 25; bit < 14 * 8 + 41; ++bit)
                 s[bit / 8] &= static_cast<std::uint8_t>(~(0x80 >> (bit % 8)));
         }),
         1 << 20, "a bzip2 block uses no bytes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_message(c.stream, c.cap), c.message) << c.what;
        if (seeds) kv3test::save_seed("fuzz_bzip2", c.what, kv3test::bytes(c.stream));
    }
    // The undamaged stream passes at a cap one byte above the refused one, so the refusals come
    // from the changes alone.
    EXPECT_EQ(decode_message(good, input.size()), "ok");
}

TEST(Bzip2, Refusals) {
    // Each refusal over a larger and a small stream; the small ones are the fuzz
    // target's seeds (they reach every refusal at a tenth of the decoding).
    for (const std::size_t input_size : {20000u, 2000u}) {
        SCOPED_TRACE(input_size);
        refusals(sample(input_size, 5), input_size < 20000);
    }
}

// Every single flipped bit is refused or decodes to the same or other bytes
// within the cap; none crashes (the sanitizers watch).
TEST(Bzip2, FlippedBitsNeverPassTheCap) {
    const Bytes input = sample(2000, 6);
    const Bytes good = compress(input, 1);
    // Begins after the 4-byte header. A step of 3 shares no factor with 8, so within 24 bits each
    // of the eight places in a byte is hit once.
    for (std::size_t bit = 32; bit < good.size() * 8; bit += 3) {
        Bytes s = good;
        flip(s, bit);
        Bytes out;
        std::string message;
        if (tolvek::decode_bzip2(s.data(), s.size(), input.size(), out, &message)) {
            // Success is allowed, since a flipped bit may be one without effect, such as padding;
            // only the size is held to the cap.
            EXPECT_LE(out.size(), input.size());
        } else {
            EXPECT_FALSE(message.empty());
        }
    }
}

// The piecewise form: the input in pieces of any size, the output handed on in
// bounded pieces, the same bytes and the same refusals as the whole form.
struct Pieces {
    Bytes out;
    std::size_t largest = 0;
    std::string message;
    std::uint64_t produced = 0;
    bool ok = false;
};

// `step` is the most bytes one input call gives and must not be 0, which would mean the end of the
// input. `stop_after` makes the output refuse at that call: with 2 the first piece is taken and
// the second refused; 0 never refuses.
Pieces decode_in_pieces(const Bytes& stream, std::size_t step, std::uint64_t cap, std::size_t stop_after = 0) {
    Pieces p;
    std::size_t at = 0;
    std::size_t calls = 0;
    const tolvek::Bzip2Input input = [&](std::uint8_t* buffer, std::size_t capacity) {
        // Once everything is read the remaining length is 0, so the call answers 0, the sign for
        // the end of the input.
        const std::size_t n = std::min({step, capacity, stream.size() - at});
        std::copy_n(stream.data() + at, n, buffer);
        at += n;
        return n;
    };
    const tolvek::Bzip2Output output = [&](const std::uint8_t* bytes, std::size_t count) {
        if (stop_after && ++calls >= stop_after) return false;
        p.largest = std::max(p.largest, count);
        p.out.insert(p.out.end(), bytes, bytes + count);
        return true;
    };
    p.ok = tolvek::decode_bzip2_pieces(input, cap, output, &p.produced, &p.message);
    return p;
}

TEST(Bzip2, PiecesGiveTheSameBytesInBoundedPieces) {
    const Bytes input = sample(700000, 9);
    const Bytes good = compress(input, 9);
    for (std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{65536}, good.size()}) {
        // One-byte steps cost a call for each packed byte, so a long stream skips them; the small
        // stream after the loop covers that step in any case.
        if (step == 1 && good.size() > 200000) continue;
        const Pieces p = decode_in_pieces(good, step, input.size());
        ASSERT_TRUE(p.ok) << step << p.message;
        EXPECT_EQ(p.out, input) << step;
        EXPECT_EQ(p.produced, input.size()) << step;
        EXPECT_LE(p.largest, std::size_t{65536 + 255}) << step;
    }
    const Bytes small = compress(sample(3000, 2), 1);
    EXPECT_TRUE(decode_in_pieces(small, 1, 3000).ok);

    // The refusals of the whole form.
    Pieces over = decode_in_pieces(good, 4096, input.size() - 1);
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.message, "the bzip2 stream unpacks to more than its declared size");
    // The end marker, checksum and padding take at most 11 bytes, so losing 40 cuts into what
    // stands before them. No sentence is fixed here: both forms must merely give the same one.
    Bytes cut(good.begin(), good.end() - 40);
    EXPECT_EQ(decode_in_pieces(cut, 4096, input.size()).message, decode_message(cut, input.size()));
    EXPECT_EQ(decode_in_pieces(Bytes{'B', 'Z', 'h'}, 1, 10).message, "not a bzip2 stream");
    EXPECT_EQ(decode_in_pieces(Bytes{'B', 'Z', 'h', '0', 0, 0}, 1, 10).message, "not a bzip2 stream");

    // An output function that refuses stops the decoding.
    const Pieces stopped = decode_in_pieces(good, 65536, input.size(), 2);
    // With at most 65791 bytes a piece, 700000 bytes need at least 11 output calls, so the refusal
    // at the second one is sure to be reached.
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.message, "the unpacked bytes were not taken");
}

}  // namespace
