/*
 * Unpacks one bzip2 stream, either from memory into a vector or from an input function to an
 * output function in pieces. Both public functions check the first header bytes and give a bit
 * reader to one shared loop, which reads a marker, unpacks a block or checks the end, and goes
 * round again. A block passes through Huffman decoding, run and move-to-front expansion, the
 * inverse transform and a last run-length stage. One Decoder keeps what lasts from block to block:
 * the reader's place, the output counted against the cap and the running checksum. A failing step
 * leaves its reason there for the loop to report.
 */
#include "tolvek/bzip2/bzip2.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace tolvek {

namespace {

constexpr std::uint64_t kBlockMagic = 0x314159265359ull;
constexpr std::uint64_t kEndMagic = 0x177245385090ull;
constexpr int kMaxGroups = 6;
constexpr int kMaxAlphabet = 258;
constexpr int kMaxCodeLength = 20;
constexpr int kGroupSize = 50;
// Keeps the run arithmetic within 32 bits: 25 symbols add up to at most 2 * (2^25 - 1) =
// 67,108,862.
constexpr int kMaxRunSymbols = 25;

// Bits go most significant first here, so a byte enters at the top of the register and shifts
// left, unlike the reflected CRC of zip. Entry 1 starts as 0x01000000, reaches the top bit after
// seven shifts and becomes 0x04C11DB7 on the eighth.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<std::uint32_t, 256> kCrc = make_crc_table();

// Bits most significant first; reading past the end gives zeros and sets `ended`.
// The bytes are a range in memory or come in pieces from an input function.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t length) : data_(data), length_(length) {}
    // The input function is kept by pointer and must outlive the reader.
    explicit BitReader(const Bzip2Input* input) : input_(input), piece_(kInputPiece) {}

    // Takes up to 32 bits. Bytes are fetched only when the bits asked for need them, so `ended`
    // means that bits were really missing. With the byte 0xB4 (10110100), bits(3) gives 5 and
    // bits(2) after it gives 2. Bits already used stay above count_ and are masked off.
    std::uint32_t bits(int n) {
        while (count_ < n) {
            std::uint64_t byte = 0;
            if (pos_ < length_ || refill()) {
                byte = data_[pos_++];
            } else {
                ended = true;
            }
            buffer_ = (buffer_ << 8) | byte;
            count_ += 8;
        }
        count_ -= n;
        return static_cast<std::uint32_t>((buffer_ >> count_) & ((std::uint64_t{1} << n) - 1));
    }
    bool bit() { return bits(1) != 0; }

    bool ended = false;

private:
    static constexpr std::size_t kInputPiece = 65536;

    // An answer of 0, or of more than the piece can hold, ends the input for good: the function is
    // not called again.
    bool refill() {
        if (!input_ || input_done_) return false;
        const std::size_t got = (*input_)(piece_.data(), piece_.size());
        if (got == 0 || got > piece_.size()) {
            input_done_ = true;
            return false;
        }
        data_ = piece_.data();
        length_ = got;
        pos_ = 0;
        return true;
    }

    // In piece mode this points into piece_. Moving the reader takes the vector's storage along
    // and keeps the pointer good; a copy would still point into the storage of the reader it was
    // copied from.
    const std::uint8_t* data_ = nullptr;
    std::size_t length_ = 0;
    std::size_t pos_ = 0;
    std::uint64_t buffer_ = 0;
    int count_ = 0;
    const Bzip2Input* input_ = nullptr;
    bool input_done_ = false;
    std::vector<std::uint8_t> piece_;
};

// A canonical Huffman table in the layout of limits per code length.
struct Table {
    std::array<std::int32_t, kMaxCodeLength + 2> limit{};
    std::array<std::int32_t, kMaxCodeLength + 2> base{};
    std::array<std::int32_t, kMaxAlphabet> perm{};
    int min_length = 0;
    int max_length = 0;

    // Lengths must lie in 1 to kMaxCodeLength, as they index the arrays; block() checks that
    // first. Lengths 1, 2, 2 give perm 0, 1, 2 with limit[1] = 0, base[1] = 0, limit[2] = 3 and
    // base[2] = -1. The bits 10 exceed limit[1] after one bit, then 2 <= 3 gives perm[2 - 1],
    // symbol 1.
    void build(const std::uint8_t* lengths, int alphabet) {
        min_length = 32;
        max_length = 0;
        for (int i = 0; i < alphabet; ++i) {
            min_length = std::min<int>(min_length, lengths[i]);
            max_length = std::max<int>(max_length, lengths[i]);
        }
        int p = 0;
        for (int len = min_length; len <= max_length; ++len)
            for (int s = 0; s < alphabet; ++s)
                if (lengths[s] == len) perm[p++] = s;
        std::array<std::int32_t, kMaxCodeLength + 2> count{};
        for (int i = 0; i < alphabet; ++i) ++count[lengths[i]];
        std::int32_t code = 0;
        std::int32_t index = 0;
        for (int len = 1; len <= kMaxCodeLength; ++len) {
            // base: how far a code of this length lies from its symbol's
            // place in perm; limit: the last code of this length.
            base[len] = index - code;
            code += count[len];
            index += count[len];
            limit[len] = code - 1;
            code <<= 1;
        }
    }

    // The symbol, or -1 for a code that fits none.
    int decode(BitReader& in) const {
        // No code is shorter than min_length, so that many bits can be taken at once; after that
        // one bit is added for each longer length.
        int len = min_length;
        std::int32_t code = static_cast<std::int32_t>(in.bits(len));
        while (len <= max_length) {
            if (code <= limit[len]) {
                const std::int32_t at = code + base[len];
                return at >= 0 && at < kMaxAlphabet ? perm[at] : -1;
            }
            ++len;
            code = (code << 1) | static_cast<std::int32_t>(in.bit());
        }
        return -1;
    }
};

// Output waits in `out`; with an output function it is handed on in pieces of
// about kOutputPiece bytes, so only one piece is held at a time.
constexpr std::size_t kOutputPiece = 65536;

// The state of one stream. `tt` and `selectors` are kept between blocks so that their storage is
// used again, and `out` belongs to the caller. Handed bytes and waiting bytes together never
// exceed `cap`, which keeps the subtraction in room() from wrapping.
struct Decoder {
    Decoder(BitReader reader, std::uint64_t most, std::vector<std::uint8_t>& into, const Bzip2Output* to)
        : in(std::move(reader)), cap(most), out(into), output(to) {}

    BitReader in;
    std::uint64_t cap;
    std::vector<std::uint8_t>& out;
    const Bzip2Output* output;
    std::uint64_t handed = 0;  // bytes already given to the output function
    std::uint32_t block_limit = 0;
    std::uint32_t stream_crc = 0;
    std::vector<std::uint32_t> tt;
    std::vector<std::uint8_t> selectors;
    const char* failure = nullptr;

    bool fail(const char* why) {
        failure = why;
        return false;
    }

    bool block();
    bool emit(std::uint32_t origin, std::uint32_t count, std::uint32_t& crc);

    // Makes room in the transform's array for `n` entries. It grows with the
    // block, by doubling up to the stream's block size, instead of taking the
    // whole block size (up to 3.6 MB) for every block however short.
    void reserve_entries(std::uint32_t n) {
        // The callers have already held `n` to block_limit. With 4096 entries and a need for 4097,
        // the array grows to 8192.
        if (n <= tt.size()) return;
        const std::size_t doubled = std::max<std::size_t>(tt.size() * 2, 4096);
        tt.resize(std::max<std::size_t>(n, std::min<std::size_t>(doubled, block_limit)));
    }

    // Bytes that may still be added before the cap.
    std::uint64_t room() const { return cap - handed - out.size(); }

    // Without an output function everything stays in `out` and `handed` remains 0. Moving the
    // count from `out` to `handed` leaves room() unchanged.
    bool hand_on() {
        if (!output || out.empty()) return true;
        if (!(*output)(out.data(), out.size())) return fail("the unpacked bytes were not taken");
        handed += out.size();
        out.clear();
        return true;
    }
};

// Unpacks one block whose marker has just been read and folds its checksum into the stream's. On
// false, `failure` says why.
bool Decoder::block() {
    const std::uint32_t stored_crc = in.bits(32);
    if (in.bit()) return fail(in.ended ? "a bzip2 block uses no bytes" : "a randomised bzip2 block (not read)");
    const std::uint32_t origin = in.bits(24);

    // The byte map.
    std::array<std::uint8_t, 256> seq_to_byte{};
    int used = 0;
    // Sixteen bits tell which groups of 16 byte values occur, and only those groups have a mask of
    // their own. Group bit 6 with member bit 1 stands for byte 6 * 16 + 1 = 97.
    const std::uint32_t groups = in.bits(16);
    for (int g = 0; g < 16; ++g) {
        if (!(groups & (0x8000u >> g))) continue;
        const std::uint32_t members = in.bits(16);
        for (int k = 0; k < 16; ++k)
            if (members & (0x8000u >> k)) seq_to_byte[used++] = static_cast<std::uint8_t>(g * 16 + k);
    }
    if (in.ended || used == 0) return fail("a bzip2 block uses no bytes");
    // Symbols 0 and 1 spell runs, the last symbol ends the block, and the rest are move-to-front
    // positions from 1 up. With 3 used bytes, symbols 2 and 3 are positions 1 and 2, and 4 is the
    // end.
    const int alphabet = used + 2;

    const int tables = static_cast<int>(in.bits(3));
    const int selector_count = static_cast<int>(in.bits(15));
    if (in.ended || tables < 2 || tables > kMaxGroups || selector_count < 1)
        return fail("a bzip2 block's tables are wrong");

    // Selectors are themselves move-to-front coded, each as a count of one bits closed by a zero.
    // With the order 0, 1, 2, the bits 110 pick table 2 and leave 2, 0, 1.
    selectors.assign(static_cast<std::size_t>(selector_count), 0);
    std::array<std::uint8_t, kMaxGroups> order{0, 1, 2, 3, 4, 5};
    for (int i = 0; i < selector_count; ++i) {
        int j = 0;
        while (in.bit()) {
            if (in.ended) return fail("a bzip2 block's code lengths are wrong");
            if (++j >= tables) return fail("a bzip2 block's selectors are wrong");
        }
        const std::uint8_t t = order[j];
        for (; j > 0; --j) order[j] = order[j - 1];
        order[0] = t;
        selectors[i] = t;
    }
    if (in.ended) return fail("a bzip2 block's code lengths are wrong");

    std::array<Table, kMaxGroups> coding;
    for (int t = 0; t < tables; ++t) {
        std::array<std::uint8_t, kMaxAlphabet> lengths{};
        int current = static_cast<int>(in.bits(5));
        for (int s = 0; s < alphabet; ++s) {
            for (;;) {
                // Checked before every step, so a length is in range when it is stored. Each
                // symbol starts from the length of the one before: from 5, the bits 1, 0, 0 go up
                // one and stop at 6.
                if (current < 1 || current > kMaxCodeLength || in.ended)
                    return fail("a bzip2 block's code lengths are wrong");
                if (!in.bit()) break;
                current += in.bit() ? -1 : 1;
            }
            lengths[s] = static_cast<std::uint8_t>(current);
        }
        coding[t].build(lengths.data(), alphabet);
    }

    // The coded data: move-to-front positions and runs.
    std::array<std::uint8_t, 256> mtf{};
    for (int i = 0; i < 256; ++i) mtf[i] = static_cast<std::uint8_t>(i);
    std::array<std::uint32_t, 256> counts{};
    const int end_of_block = alphabet - 1;
    std::uint32_t length = 0;
    std::uint32_t run = 0;
    std::uint32_t weight = 1;
    int run_symbols = 0;
    int selector = 0;
    int left_in_group = 0;
    const Table* table = nullptr;
    for (;;) {
        // One selector serves 50 symbols, with run symbols and the end symbol counted among them.
        if (left_in_group == 0) {
            if (selector >= selector_count) return fail("a bzip2 block runs past its selectors");
            table = &coding[selectors[selector++]];
            left_in_group = kGroupSize;
        }
        --left_in_group;
        const int symbol = table->decode(in);
        // Zeros read past the end can still decode to a good symbol, so `ended` has to be asked as
        // well.
        if (in.ended || symbol < 0 || symbol >= alphabet) return fail("a bzip2 block's data is wrong");
        if (symbol <= 1) {
            if (++run_symbols > kMaxRunSymbols) return fail("a bzip2 block's run is too long");
            // Runs are written in digits worth 1 or 2 times a doubling weight, lowest first.
            // Symbols 1 then 0 give 2 + 2 = 4 copies.
            run += weight << symbol;
            weight <<= 1;
            continue;
        }
        // A pending run is written before the end symbol is acted on, or a run closing the block
        // would be lost. It repeats the front byte, which does not move. `length` never passes
        // block_limit, so the subtraction cannot wrap.
        if (run_symbols > 0) {
            if (run > block_limit - length) return fail("a bzip2 block is larger than its stream allows");
            const std::uint8_t byte = seq_to_byte[mtf[0]];
            counts[byte] += run;
            reserve_entries(length + run);
            // Plain assignment also clears the upper 24 bits left by an earlier block, into which
            // the inverse transform later ORs its links.
            for (std::uint32_t k = 0; k < run; ++k) tt[length++] = byte;
            run = 0;
            weight = 1;
            run_symbols = 0;
        }
        if (symbol == end_of_block) break;
        if (length >= block_limit) return fail("a bzip2 block is larger than its stream allows");
        const int position = symbol - 1;
        const std::uint8_t moved = mtf[position];
        std::memmove(mtf.data() + 1, mtf.data(), static_cast<std::size_t>(position));
        mtf[0] = moved;
        const std::uint8_t byte = seq_to_byte[moved];
        ++counts[byte];
        reserve_entries(length + 1);
        tt[length++] = byte;
    }
    // This also refuses a block with no data, since no origin is below 0.
    if (origin >= length) return fail("a bzip2 block's start is outside it");

    // The inverse transform: each entry's upper 24 bits point at the next.
    std::array<std::uint32_t, 256> start{};
    std::uint32_t sum = 0;
    for (int b = 0; b < 256; ++b) {
        start[b] = sum;
        sum += counts[b];
    }
    // For the entries b, a with origin 0, a starts at 0 and b at 1, so entry 0 links to 1 and
    // entry 1 to 0. Following the links from tt[0] >> 8 = 1 gives a, then b. The OR leaves the low
    // byte alone, so later entries still read their own byte.
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t b = static_cast<std::uint8_t>(tt[i] & 0xFF);
        tt[start[b]++] |= i << 8;
    }
    std::uint32_t crc = 0xFFFFFFFFu;
    if (!emit(tt[origin] >> 8, length, crc)) return false;
    crc = ~crc;
    if (crc != stored_crc) return fail("a bzip2 block's checksum is wrong");
    // The stream's checksum is turned left by one bit before each block's is mixed in, so the
    // order of blocks counts.
    stream_crc = ((stream_crc << 1) | (stream_crc >> 31)) ^ crc;
    return true;
}

// The final run-length stage over the transform's output, into `out`.
bool Decoder::emit(std::uint32_t position, std::uint32_t count, std::uint32_t& crc) {
    // Run state starts anew with every block. No byte equals -1, so the first byte always opens a
    // new run.
    int last = -1;
    int same = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t entry = tt[position];
        const std::uint8_t byte = static_cast<std::uint8_t>(entry & 0xFF);
        position = entry >> 8;
        // Four a's and a 3 make seven a's; a count of 0 adds none. The reset afterwards makes a
        // following a the first of a new run.
        if (same == 4) {
            // The byte after four equal ones counts further copies.
            if (byte > room()) return fail("the bzip2 stream unpacks to more than its declared size");
            const std::uint8_t repeated = static_cast<std::uint8_t>(last);
            for (int k = 0; k < byte; ++k) crc = (crc << 8) ^ kCrc[(crc >> 24) ^ repeated];
            // These copies may take `out` up to 255 bytes past a full piece; the next single byte
            // hands it on.
            out.insert(out.end(), byte, repeated);
            same = 0;
            last = -1;
            continue;
        }
        if (room() == 0) return fail("the bzip2 stream unpacks to more than its declared size");
        out.push_back(byte);
        if (output && out.size() >= kOutputPiece && !hand_on()) return false;
        crc = (crc << 8) ^ kCrc[(crc >> 24) ^ byte];
        if (byte == last) {
            ++same;
        } else {
            last = byte;
            same = 1;
        }
    }
    return true;
}

}  // namespace

namespace {

// Reads markers and blocks until the end marker and decodes nothing after it. On failure `out` is
// emptied and its memory released, but pieces already handed on stay with the receiver, so only a
// true result confirms them.
bool decode(BitReader in, std::uint8_t digit, std::uint64_t cap, std::vector<std::uint8_t>& out,
            const Bzip2Output* output, std::uint64_t* produced, std::string* message) {
    auto refuse = [&](const char* why) {
        out.clear();
        out.shrink_to_fit();
        if (message) *message = why;
        return false;
    };
    if (digit < '1' || digit > '9') return refuse("not a bzip2 stream");
    Decoder d(std::move(in), cap, out, output);
    // A digit of 9 gives 900,000 entries, below 2^24, so every position fits the upper 24 bits of
    // a `tt` entry.
    d.block_limit = static_cast<std::uint32_t>(digit - '0') * 100000u;
    for (;;) {
        const std::uint64_t marker = (std::uint64_t{d.in.bits(24)} << 24) | d.in.bits(24);
        if (d.in.ended) return refuse("the bzip2 stream ends early");
        if (marker == kEndMagic) {
            const std::uint32_t stored = d.in.bits(32);
            if (d.in.ended || stored != d.stream_crc) return refuse("the bzip2 stream's checksum is wrong");
            // The last, partly filled piece goes out only after the stream's checksum has matched.
            if (!d.hand_on()) return refuse(d.failure);
            if (produced) *produced = d.handed + out.size();
            return true;
        }
        if (marker != kBlockMagic) return refuse("a bzip2 block does not start as one");
        if (!d.block()) return refuse(d.failure);
    }
}

}  // namespace

bool decode_bzip2(const std::uint8_t* data, std::size_t length, std::size_t cap, std::vector<std::uint8_t>& out,
                  std::string* message) {
    out.clear();
    if (!data || length < 4 || data[0] != 'B' || data[1] != 'Z' || data[2] != 'h') {
        if (message) *message = "not a bzip2 stream";
        return false;
    }
    return decode(BitReader(data + 4, length - 4), data[3], cap, out, nullptr, nullptr, message);
}

// The header is read through the same reader as the blocks, since the input may deliver it in
// parts of any length. `*produced` stays 0 unless the whole stream succeeds.
bool decode_bzip2_pieces(const Bzip2Input& input, std::uint64_t cap, const Bzip2Output& output,
                         std::uint64_t* produced, std::string* message) {
    if (produced) *produced = 0;
    BitReader in(&input);
    std::uint8_t head[4];
    for (std::uint8_t& b : head) b = static_cast<std::uint8_t>(in.bits(8));
    if (in.ended || head[0] != 'B' || head[1] != 'Z' || head[2] != 'h') {
        if (message) *message = "not a bzip2 stream";
        return false;
    }
    std::vector<std::uint8_t> piece;
    return decode(std::move(in), head[3], cap, piece, &output, produced, message);
}

}  // namespace tolvek
