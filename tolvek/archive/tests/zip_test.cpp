/*
 * Builds zip archives and raw deflate streams byte by byte, or has the zip and python3 commands
 * make them, and checks how the reader lists, unpacks and refuses them. Tables of Item and Layout
 * values go through make_zip, which packs data with Deflater; OpenZip writes the bytes to a
 * temporary file and opens it, and the tests compare names, fields, contents and exact error
 * texts. The stream tests hand Deflater output straight to the inflate functions. The generated
 * data depends only on fixed seeds, so a test may build the same bytes twice and compare. An
 * opened zip is given back with zip_close, which OpenZip does in its destructor.
 */
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "testing/testing.h"
#include "tolvek/archive/zip.h"

// Under AddressSanitizer an allocation sized from an untrusted field (gigabytes
// for a zip of a few bytes) ends the test instead of passing unnoticed.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    // The sanitizer runtime finds this function by its exact name, so it needs C linkage and has
    // to stay outside the anonymous namespace below. Fixtures must keep every single allocation
    // under 256 MB.
    return "max_allocation_size_mb=256";
}
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string as_text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}
std::uint32_t crc_of(const std::string& s) {
    return tolvek::zip_crc32(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// ---- A small raw-deflate writer for fixtures: fixed Huffman codes, literals,
// and runs of one byte as matches at distance 1 (enough for real zip bombs).
class Deflater {
public:
    // Greedy: each run of equal bytes becomes one literal and then matches that copy it. A run of
    // 260 gives a literal and left = 259; taking 258 would leave 1, too short for a match, so len
    // becomes 256 and a match of 3 ends the run.
    static std::string deflate(const std::string& data) {
        Deflater d;
        // Header fields go in low bit first, so these two calls put the bits 1, 1, 0 into the
        // first byte.
        d.bits(1, 1);  // final block
        d.bits(1, 2);  // fixed Huffman codes
        std::size_t i = 0;
        while (i < data.size()) {
            std::size_t run = 1;
            while (i + run < data.size() && data[i + run] == data[i]) ++run;
            // The literal has to come first: a match at distance 1 copies the byte just before it.
            d.literal(static_cast<std::uint8_t>(data[i]));
            std::size_t left = run - 1;
            while (left >= 3) {
                std::size_t len = std::min<std::size_t>(left, 258);
                if (left - len > 0 && left - len < 3) len = left - 3;  // leave a matchable rest
                d.match(len);
                left -= len;
            }
            while (left-- > 0) d.literal(static_cast<std::uint8_t>(data[i]));
            i += run;
        }
        return d.finish();
    }

    // A match at distance 1 before any output: reaches before the stream's start.
    static std::string reference_before_start() {
        // The same header as in deflate, but with no literal ahead of the match, so the copy has
        // no byte to refer to.
        Deflater d;
        d.bits(1, 1);
        d.bits(1, 2);
        d.match(3);
        return d.finish();
    }

private:
    // Ends the only block and writes out the last partial byte. Its unused high bits are zero,
    // because acc_ is cleared after each full byte. Nothing may be added to the stream after this.
    std::string finish() {
        code(0, 7);  // end of block (symbol 256)
        if (nbits_ > 0) out_ += static_cast<char>(acc_);
        return out_;
    }
    // Appends the low n bits of v, lowest first, filling each output byte from its lowest bit up.
    // Between calls nbits_ stays in 0 to 7 and acc_ holds just the bits not yet written.
    void bits(std::uint32_t v, int n) {
        for (int k = 0; k < n; ++k) {
            acc_ |= ((v >> k) & 1u) << nbits_;
            if (++nbits_ == 8) {
                out_ += static_cast<char>(acc_);
                acc_ = 0;
                nbits_ = 0;
            }
        }
    }
    // Huffman codes go most significant bit first.
    void code(std::uint32_t c, int n) {
        for (int k = n - 1; k >= 0; --k) bits((c >> k) & 1u, 1);
    }
    // Fixed code table of deflate for literals (0 to 255), end of block (256) and match lengths
    // (257 and up). The code lengths differ by range: 'A' is 65, so it is written as 0x30 + 65 =
    // 0x71 in 8 bits, while a byte of 144 or more costs 9 bits.
    void symbol(int s) {
        if (s < 144) {
            code(0x30 + s, 8);
        } else if (s < 256) {
            code(0x190 + (s - 144), 9);
        } else if (s < 280) {
            code(s - 256, 7);
        } else {
            code(0xC0 + (s - 280), 8);
        }
    }
    void literal(std::uint8_t b) { symbol(b); }
    // Writes a copy of len bytes; len must be 3 to 258, since a smaller one would run the search
    // below index 0. For 256 the search stops at base 227 (i = 27), giving symbol 284 and the
    // rest, 256 - 227 = 29, in 5 extra bits.
    void match(std::size_t len) {
        static const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        // Searching from the top finds the largest base that is not above len. Length 258 has an
        // entry of its own without extra bits.
        int i = 28;
        while (base[i] > static_cast<int>(len)) --i;
        symbol(257 + i);
        bits(static_cast<std::uint32_t>(len - base[i]), extra[i]);
        // Distance codes have 5 bits in a fixed block, and code 0 takes no extra bits, so the
        // match ends here.
        code(0, 5);  // distance code 0: distance 1
    }
    std::string out_;
    std::uint32_t acc_ = 0;
    int nbits_ = 0;
};

// ---- A zip writer driven by tables; every field the reader looks at can be
// overridden to make damaged or unusual zips.
struct Item {
    std::string name;
    std::string data;
    // The number also goes into the headers. An item with method 12 thus announces 12 and carries
    // its data unpacked.
    std::uint16_t method = 8;                // 8: data is deflated by Deflater; anything else: stored as is
    // crc and size are still computed from data when this is set, so headers and written bytes can
    // be made to disagree.
    std::optional<std::string> packed = {};  // the bytes written instead of the packed data
    // crc, packed_size and size replace the computed value in both the local header and the
    // directory record, so the two copies agree with each other. offset goes into the directory
    // record alone; where the item really lies does not change.
    std::optional<std::uint32_t> crc = {}, packed_size = {}, size = {}, offset = {};
    // Kept apart because the two headers of one entry may have extra fields of different length,
    // and the packed data starts after the local one.
    std::string local_extra = {}, central_extra = {};
    std::optional<std::uint32_t> local_signature = {};
};

struct Layout {
    // Written in this order, both as local entries and as directory records.
    std::vector<Item> items = {};
    std::string prefix = {};  // bytes in front (a self-extracting program); offsets ignore it
    std::string comment = {};
    // Replaces both entry counts of the end record, while the directory still holds a record for
    // each item.
    std::optional<std::uint16_t> count = {};
    std::optional<std::uint32_t> dir_offset = {};
    std::optional<std::uint32_t> dir_size = {};
    std::string trailing = {};       // bytes after the comment that the end record does not announce
    // Only the stated length grows; no byte is added to the name, so the record claims more than
    // the directory holds.
    std::size_t name_len_bonus = 0;  // added to the last directory record's name length
    // Used for the last directory record only; the ones before keep the proper signature.
    std::optional<std::uint32_t> dir_signature = {};
};

// Zip fields are little-endian: the low byte goes first. Bits above the 16th are dropped, so a
// longer length or size wraps.
void put16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// Collects local entries in body and directory records in dir, then joins them with the end record
// behind. Stated offsets count from the start of body, so a prefix leaves them too small by its
// own length.
std::string make_zip(const Layout& z) {
    std::string body, dir;
    for (std::size_t i = 0; i < z.items.size(); ++i) {
        const Item& it = z.items[i];
        const std::string packed = it.packed        ? *it.packed
                                   : it.method == 8 ? Deflater::deflate(it.data)
                                                    : it.data;
        const std::uint32_t crc = it.crc.value_or(crc_of(it.data));
        const std::uint32_t psize = it.packed_size.value_or(static_cast<std::uint32_t>(packed.size()));
        const std::uint32_t usize = it.size.value_or(static_cast<std::uint32_t>(it.data.size()));
        // Has to be taken before the local header is appended, while body still ends where this
        // entry starts.
        const std::uint32_t offset = it.offset.value_or(static_cast<std::uint32_t>(body.size()));

        // The fixed part of a local header is 30 bytes, followed by name, extra field and packed
        // data. Tests that compute positions rely on this.
        put32(body, it.local_signature.value_or(0x04034B50));
        put16(body, 20);
        put16(body, 0);
        put16(body, it.method);
        put32(body, 0);  // time and date
        put32(body, crc);
        put32(body, psize);
        put32(body, usize);
        put16(body, static_cast<std::uint32_t>(it.name.size()));
        put16(body, static_cast<std::uint32_t>(it.local_extra.size()));
        body += it.name + it.local_extra + packed;

        // The fixed part of a directory record is 46 bytes. Method, CRC and both sizes repeat the
        // values of the local header.
        put32(dir, i + 1 == z.items.size() ? z.dir_signature.value_or(0x02014B50) : 0x02014B50);
        put16(dir, 20);
        put16(dir, 20);
        put16(dir, 0);
        put16(dir, it.method);
        put32(dir, 0);
        put32(dir, crc);
        put32(dir, psize);
        put32(dir, usize);
        std::size_t name_len = it.name.size() + (i + 1 == z.items.size() ? z.name_len_bonus : 0);
        put16(dir, static_cast<std::uint32_t>(name_len));
        put16(dir, static_cast<std::uint32_t>(it.central_extra.size()));
        put16(dir, 0);  // comment
        // Disk number, internal attributes and external attributes, all zero.
        put16(dir, 0);
        put16(dir, 0);
        put32(dir, 0);
        put32(dir, offset);
        dir += it.name + it.central_extra;
    }
    std::string end;
    // The end record is 22 bytes when there is no comment. Several tests count on that length.
    put32(end, 0x06054B50);
    put16(end, 0);
    put16(end, 0);
    put16(end, z.count.value_or(static_cast<std::uint16_t>(z.items.size())));
    put16(end, z.count.value_or(static_cast<std::uint16_t>(z.items.size())));
    put32(end, z.dir_size.value_or(static_cast<std::uint32_t>(dir.size())));
    put32(end, z.dir_offset.value_or(static_cast<std::uint32_t>(body.size())));
    // Counts the comment alone; trailing bytes stay unannounced, which pushes the end record
    // further from the end of the file than its comment explains.
    put16(end, static_cast<std::uint32_t>(z.comment.size()));
    return z.prefix + body + dir + end + z.comment + z.trailing;
}

// A zip on disk, opened; closed on the way out.
class OpenZip {
public:
    // Writes the bytes to a file of its own and opens that. With a seed name the bytes are also
    // saved as a seed for fuzz_zip; an empty name skips this. Whether the zip opened is left in ok
    // for the test to check, as many cases expect a refusal.
    OpenZip(const std::string& bytes, const std::string& seed_name) {
        kv3test::write_file(dir_ / "t.zip", bytes);
        if (!seed_name.empty()) {
            std::string file_name = seed_name;
            for (char& c : file_name) {
                // Case titles serve as seed names, so "open-21 bytes" becomes "open-21-bytes". The
                // cast is needed because isalnum is undefined for negative char values.
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
            }
            kv3test::save_seed("fuzz_zip", file_name, bytes);
        }
        ok = tolvek::zip_open(zip, dir_ / "t.zip");
    }
    // Opens a file that lies elsewhere; dir_ then stays unused.
    explicit OpenZip(const fs::path& path) { ok = tolvek::zip_open(zip, path); }
    // The destructor's body runs before the members are destroyed, so the zip is closed while dir_
    // still exists.
    ~OpenZip() { tolvek::zip_close(zip); }

    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const auto& e : zip.entries) n.push_back(e.name);
        return n;
    }
    // Returns the first entry with this name, or null. The pointer goes into zip.entries and lasts
    // only as long as that vector is left unchanged.
    const tolvek::ZipEntry* find(const std::string& name) const {
        for (const auto& e : zip.entries) {
            if (e.name == name) return &e;
        }
        return nullptr;
    }
    // The entry's bytes, or "ERROR <text>".
    std::string read(const std::string& name) {
        const tolvek::ZipEntry* e = find(name);
        // A text without the "ERROR " prefix, so an entry that was never listed cannot be taken
        // for one that failed to read.
        if (!e) return "MISSING";
        Bytes out;
        std::string error;
        if (!tolvek::zip_read_entry(zip, *e, out, error)) return "ERROR " + error;
        // Each successful read through this helper also checks that no error text was left behind.
        EXPECT_TRUE(error.empty());
        return as_text(out);
    }

    tolvek::ZipFile zip;
    bool ok = false;

private:
    kv3test::TempDir dir_;
};

// Bytes that look random but depend only on n and seed. The generator wraps at 32 bits; its low
// bits repeat after short periods, so the byte is taken from bits 23 to 30.
std::string pattern(std::size_t n, std::uint32_t seed) {
    std::string s(n, '\0');
    for (auto& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 23);
    }
    return s;
}

// Text that deflates but not to nothing.
std::string prose(std::size_t n) {
    static const char* words[] = {"mech ", "armor ", "heat ", "laser ", "missile ", "jump ", "\n"};
    std::string s;
    std::uint32_t x = 7;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % 7];
    }
    s.resize(n);
    return s;
}

// ---- CRC-32 and inflate on their own.

TEST(ZipCrc32, KnownValues) {
    EXPECT_EQ(crc_of(""), 0u);
    // The usual check value published for this CRC.
    EXPECT_EQ(crc_of("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc_of("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    // One zero byte must not give 0. A CRC whose register started at zero would ignore leading
    // zero bytes.
    EXPECT_EQ(crc_of(std::string(1, '\0')), 0xD202EF8Du);
}

// Wraps inflate_to_vector for strings. A nonzero expected asks for exactly that many bytes;
// expected 0 leaves the size open, up to limit. out is overwritten on failure too, with whatever
// the call left in the vector.
bool inflate_text(const std::string& packed, std::string& out, std::size_t expected, std::size_t limit) {
    Bytes o;
    bool ok = tolvek::inflate_to_vector(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size(),
                                        o, expected, limit);
    out = as_text(o);
    return ok;
}

TEST(Inflate, ExpectedSizeAndLimit) {
    const std::string text = prose(100000);
    const std::string zeros(3000000, '\0');
    const std::string packed = Deflater::deflate(text);
    // The ratio follows from the codes: a match of 258 bytes costs 8 bits for its length and 5 for
    // its distance, and 258 * 8 / 13 is about 159.
    const std::string bomb = Deflater::deflate(zeros);  // about 160 to 1
    const std::string empty_stream = Deflater::deflate("");
    // Three header bits and seven zero bits for the end of block make 10 bits: 0x03, then 0x00.
    // This pins the bit order of the writer before the other cases depend on it.
    ASSERT_EQ(empty_stream, std::string("\x03\x00", 2));

    struct Case {
        const char* what;
        // A reference, so the checks below can tell by address which stream a case uses. The "" in
        // the last row makes a temporary that lives as long as the array, because brace
        // initialization of an aggregate extends it.
        const std::string& packed;
        // The first row succeeds with limit 0, so the limit does not apply when an exact size is
        // given. With expected 0 a limit of 0 really means no room, and only an empty stream
        // passes.
        std::size_t expected, limit;
        bool ok;
        // Looked at only in rows that succeed.
        std::size_t out_size;
    };
    const Case cases[] = {
        {"exact expected size", packed, text.size(), 0, true, text.size()},
        {"expected one less", packed, text.size() - 1, 0, false, 0},
        {"expected one more", packed, text.size() + 1, 0, false, 0},
        {"open size within limit", packed, 0, text.size(), true, text.size()},
        {"open size, limit one short", packed, 0, text.size() - 1, false, 0},
        {"bomb with open size", bomb, 0, 1 << 20, false, 0},
        {"bomb claiming gigabytes", bomb, 0xF0000000u, 0, false, 0},
        {"bomb with its true size", bomb, zeros.size(), 0, true, zeros.size()},
        {"empty stream, open size, no room", empty_stream, 0, 0, true, 0},
        {"non-empty stream, open size, no room", packed, 0, 0, false, 0},
        {"empty input", "", 0, 100, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        EXPECT_EQ(inflate_text(c.packed, out, c.expected, c.limit), c.ok);
        if (c.ok) {
            EXPECT_EQ(out.size(), c.out_size);
            if (&c.packed == &packed) {
                EXPECT_EQ(out, text);
            }
            if (&c.packed == &bomb) {
                EXPECT_EQ(out, zeros);
            }
        }
    }
}

// The open-size inflation that keeps what fits and only counts the rest.
TEST(Inflate, CountsWhatItDoesNotKeep) {
    const std::string text = prose(100000);
    const std::string zeros(3000000, '\0');
    const std::string packed = Deflater::deflate(text);
    const std::string bomb = Deflater::deflate(zeros);
    struct Case {
        const char* what;
        std::string packed;
        std::size_t limit;
        bool ok;
        std::string kept;
        // Bytes the stream produces beyond limit. For the bomb that is 3,000,000 - 1,048,576 =
        // 1,951,424, counted but not kept.
        std::uint64_t past;
    };
    const Case cases[] = {
        {"fits exactly", packed, text.size(), true, text, 0},
        {"room to spare", packed, text.size() + 50, true, text, 0},
        {"one byte over", packed, text.size() - 1, true, text.substr(0, text.size() - 1), 1},
        {"no room", packed, 0, true, "", text.size()},
        {"bomb", bomb, 1 << 20, true, zeros.substr(0, 1 << 20), zeros.size() - (1 << 20)},
        {"not deflate", std::string("\x07\x00\x00", 3), 1000, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        // A start value no case expects, so the rows with 0 show that the call writes the count
        // even when nothing is left over.
        std::uint64_t past = 99;
        EXPECT_EQ(tolvek::inflate_counting_after(reinterpret_cast<const std::uint8_t*>(c.packed.data()),
                                                 c.packed.size(), out, c.limit, &past),
                  c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(past, c.past);
        // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of text.
        EXPECT_TRUE(as_text(out) == c.kept);
    }
    // The same kept in rooms the caller gives as the output comes, after
    // bytes kept before: a room of one byte, of an odd size (the output's
    // pieces then straddle the rooms), and of more than the output.
    for (const Case& c : cases)
        for (const std::size_t room : {std::size_t{1}, std::size_t{4093}, std::size_t{1} << 22}) {
            SCOPED_TRACE(std::string(c.what) + ", rooms of " + std::to_string(room));
            // The position starts at 5 instead of 0, so the test notices if the callback is given
            // offsets counted from the start of this stream.
            constexpr std::uint64_t kBefore = 5;
            std::string kept;
            // One buffer serves as every room in turn, so its contents must be copied out before
            // it is handed over again.
            Bytes here(room);
            std::uint64_t at = kBefore;
            std::uint64_t past = 99;
            // Each room is read as the next is asked for: the bytes put in the
            // one before, no more than it had, are then there.
            std::uint64_t given_at = at;
            std::size_t given = 0;
            const bool ok = tolvek::inflate_counting_through(
                reinterpret_cast<const std::uint8_t*>(c.packed.data()), c.packed.size(), c.limit, &past, at,
                [&](std::uint64_t from, std::size_t& length) {
                    EXPECT_GE(from, given_at);
                    EXPECT_LE(from - given_at, given);
                    kept.append(reinterpret_cast<const char*>(here.data()), from - given_at);
                    given_at = from;
                    // The whole room is offered even where less remains below the limit, so
                    // keeping to the limit is left to the function under test.
                    given = length = room;
                    return here.data();
                });
            // No further request follows the last room, so its bytes are collected here from the
            // final position.
            kept.append(reinterpret_cast<const char*>(here.data()), at - given_at);
            EXPECT_EQ(ok, c.ok);
            if (!c.ok) continue;
            EXPECT_EQ(past, c.past);
            // at has moved on by the kept bytes only; those past the limit do not count.
            EXPECT_EQ(at - kBefore, c.kept.size());
            EXPECT_TRUE(kept == c.kept);
        }
    // Without a count for the rest, a stream longer than the limit fails.
    const auto through = [&](std::size_t limit) {
        // Ten bytes more than the text needs, so the failure with the smaller limit comes from the
        // limit and not from a lack of room.
        Bytes room(text.size() + 10);
        std::uint64_t at = 0;
        return tolvek::inflate_counting_through(reinterpret_cast<const std::uint8_t*>(packed.data()),
                                                packed.size(), limit, nullptr, at,
                                                [&](std::uint64_t from, std::size_t& length) {
                                                    // Hands out the whole rest of one buffer at the
                                                    // current position, so the output ends up in one
                                                    // piece.
                                                    length = room.size() - from;
                                                    return room.data() + from;
                                                });
    };
    EXPECT_TRUE(through(text.size()));
    EXPECT_FALSE(through(text.size() - 1));
}

TEST(Inflate, DamagedAndCutStreams) {
    const std::string text = prose(5000);
    const std::string packed = Deflater::deflate(text);
    std::string out;
    // Block type 3 does not exist.
    EXPECT_FALSE(inflate_text(std::string("\x07\x00\x00", 3), out, 0, 1000));
    // All bits set also reads as a final block of type 3, this time with more input behind it.
    EXPECT_FALSE(inflate_text(std::string("\xff\xff\xff\xff", 4), out, 0, 1000));
    EXPECT_FALSE(inflate_text(Deflater::reference_before_start(), out, 0, 1000));
    // A stream that stops after all of its input counts as done: the caller checks
    // the length (and a zip entry its CRC).
    const std::string cut = packed.substr(0, packed.size() / 2);
    // Succeeds because the size is open. The same cut stream fails below once the full size is
    // demanded.
    EXPECT_TRUE(inflate_text(cut, out, 0, 100000));
    EXPECT_GT(out.size(), 0u);
    EXPECT_LT(out.size(), text.size());
    // Whatever came out before the cut must be a true beginning of the text.
    EXPECT_EQ(out, text.substr(0, out.size()));
    EXPECT_FALSE(inflate_text(cut, out, text.size(), 0));
    // Bytes after the end of the stream are left alone.
    EXPECT_TRUE(inflate_text(packed + "trailing", out, text.size(), 0));
    EXPECT_EQ(out, text);
}

// Output far larger than the first room, with back-references across every
// growth of the buffer.
TEST(Inflate, GrowsRoomForLargeOutput) {
    std::string data;
    // Each round adds 997 mixed bytes and a run of 20,000 + i bytes, about 4.2 million in all. The
    // run lengths differ, so the matches do not fall at regular positions in the output.
    for (int i = 0; i < 200; ++i) data += pattern(997, 5) + std::string(20000 + i, static_cast<char>(i));
    const std::string packed = Deflater::deflate(data);
    std::string out;
    ASSERT_TRUE(inflate_text(packed, out, 0, data.size()));
    EXPECT_EQ(out, data);
    // Again with the size known in advance, the other way the function can be called.
    ASSERT_TRUE(inflate_text(packed, out, data.size(), 0));
    EXPECT_EQ(out, data);
}

// ---- Zips made by the system's tools.

struct ToolFile {
    std::string name;
    std::string data;
};

std::vector<ToolFile> tool_files() {
    // Covers CRLF line ends, text that packs well, an empty file, bytes that hardly pack and names
    // in UTF-8. The folder name is split into two literals because the e after \x9f would
    // otherwise be read as another hex digit of the escape.
    return {
        {"readme.txt", "Korvash mod readme\r\nline two\n"},
        {"data/big.json", prose(200000)},
        {"data/empty.txt", ""},
        {"data/noise.bin", pattern(40000, 3)},
        {"Gr\xc3\xbc\xc3\x9f"
         "e/na\xc3\xafve \xe2\x82\xac.json",
         "{\"utf8\": true}"},
    };
}

// Expects exactly the given files and their contents, in whatever order the tool wrote them. An
// ASSERT that fails here leaves only this function, so the caller goes on with its next zip.
void check_tool_zip(const fs::path& path, const std::vector<ToolFile>& files, const std::string& seed) {
    SCOPED_TRACE(path.filename().string());
    ASSERT_TRUE(fs::exists(path));
    kv3test::save_seed("fuzz_zip", seed, kv3test::read_file(path));
    OpenZip z(path);
    ASSERT_TRUE(z.ok);
    std::vector<std::string> names = z.names(), want;
    for (const auto& f : files) want.push_back(f.name);
    // Tools walk folders in their own order, so both lists are sorted before comparing.
    std::sort(names.begin(), names.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);  // folders are left out
    for (const auto& f : files) EXPECT_EQ(z.read(f.name), f.data) << f.name;
}

TEST(ZipTools, ZipCommand) {
    kv3test::TempDir dir;
    const auto files = tool_files();
    for (const auto& f : files) kv3test::write_file(dir / "in" / f.name, f.data);
    // Gives the zip a folder entry with no file below it, which must not show up in the listing.
    fs::create_directories(dir / "in" / "empty folder");
    // Running zip from inside the folder makes the stored names relative to it, matching the names
    // in tool_files.
    const std::string in = "cd '" + (dir / "in").string() + "' && ";
    ASSERT_EQ(kv3test::run(in + "zip -q -r ../deflated.zip ."), 0);
    ASSERT_EQ(kv3test::run(in + "zip -q -r -0 ../stored.zip ."), 0);
    // Written to a pipe: sizes and CRCs go into data descriptors after the data.
    ASSERT_EQ(kv3test::run(in + "zip -q -r -fz- - . | cat > ../streamed.zip"), 0);
    check_tool_zip(dir / "deflated.zip", files, "zip-deflated");
    check_tool_zip(dir / "stored.zip", files, "zip-stored");
    check_tool_zip(dir / "streamed.zip", files, "zip-streamed");
}

TEST(ZipTools, PythonZipfile) {
    kv3test::TempDir dir;
    const auto files = tool_files();
    for (const auto& f : files) kv3test::write_file(dir / "in" / f.name, f.data);
    // Alternate stored and deflated entries, with folder entries of their own.
    const std::string script =
        "import os, sys, zipfile\n"
        "src, dst = sys.argv[1], sys.argv[2]\n"
        "with zipfile.ZipFile(dst, 'w') as z:\n"
        "    z.writestr(zipfile.ZipInfo('data/'), b'')\n"
        "    z.writestr(zipfile.ZipInfo('other folder/'), b'')\n"
        "    for i, (root, dirs, names) in enumerate(sorted(os.walk(src))):\n"
        "        for j, n in enumerate(sorted(names)):\n"
        "            p = os.path.join(root, n)\n"
        "            kind = zipfile.ZIP_DEFLATED if (i + j) % 2 == 0 else zipfile.ZIP_STORED\n"
        "            z.write(p, os.path.relpath(p, src), compress_type=kind)\n"
        "        for n in names:\n"
        "            if n == 'empty.txt':\n"
        "                z.write(os.path.join(root, n), 'deflated-empty.txt', "
        "compress_type=zipfile.ZIP_DEFLATED)\n";
    kv3test::write_file(dir / "make.py", script);
    ASSERT_EQ(kv3test::run("python3 '" + (dir / "make.py").string() + "' '" + (dir / "in").string() + "' '" +
                           (dir / "py.zip").string() + "'"),
              0);
    auto want = files;
    want.push_back({"deflated-empty.txt", ""});
    check_tool_zip(dir / "py.zip", want, "python-zipfile");
    OpenZip z(dir / "py.zip");
    ASSERT_TRUE(z.ok);
    std::map<std::uint32_t, int> methods;
    for (const auto& e : z.zip.entries) ++methods[e.method];
    // Shows that the script really produced both methods, without which the check above would
    // cover less than it seems to.
    EXPECT_GT(methods[0], 0);
    EXPECT_GT(methods[8], 0);
    const tolvek::ZipEntry* empty = z.find("deflated-empty.txt");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->method, 8u);
    EXPECT_EQ(empty->size, 0u);
}

// ---- Zips from the table-driven writer.

TEST(ZipOpen, Listing) {
    Layout z;
    z.items = {{.name = "a.txt", .data = "alpha"},
               {.name = "folder/", .data = ""},
               {.name = "", .data = ""},
               {.name = "maps\\desert\\map.json", .data = "{}", .method = 0},
               {.name = "packed.bin", .data = "xyz", .method = 12}};
    OpenZip o(make_zip(z), "listing");
    ASSERT_TRUE(o.ok);
    // Five items give three entries: the folder and the empty name are left out, and backslashes
    // become slashes. An entry with an unknown method is still listed and fails only when it is
    // read.
    ASSERT_EQ(o.names(), (std::vector<std::string>{"a.txt", "maps/desert/map.json", "packed.bin"}));
    const auto& e = o.zip.entries[0];
    EXPECT_EQ(e.method, 8u);
    EXPECT_EQ(e.crc, crc_of("alpha"));
    EXPECT_EQ(e.size, 5u);
    // The writer gives the same stream for the same text, so packing "alpha" again yields the size
    // to expect.
    EXPECT_EQ(e.packed_size, Deflater::deflate("alpha").size());
    EXPECT_EQ(e.header_offset, 0);
    EXPECT_EQ(o.read("a.txt"), "alpha");
    EXPECT_EQ(o.read("maps/desert/map.json"), "{}");
    EXPECT_EQ(o.zip.entries[2].method, 12u);
    EXPECT_EQ(o.read("packed.bin"), "ERROR packed.bin: compressed by a method other than deflate");
    // A failed entry leaves the others readable.
    EXPECT_EQ(o.read("a.txt"), "alpha");
}

TEST(ZipOpen, WhatOpensAndWhatNot) {
    const Item one{.name = "one.txt", .data = "one"};
    const Item two{.name = "two.txt", .data = "two two"};
    struct Case {
        const char* what;
        // A function, called twice per case: once for the file and once for the listing from
        // memory. It has to return the same bytes both times.
        std::function<std::string()> bytes;
        bool opens;
        std::vector<std::string> names;
    };
    // Turns an edit of the two-item layout into a function that builds the bytes. The inner lambda
    // copies what it uses, because edit is gone once with has returned.
    auto with = [&](std::function<void(Layout&)> edit) {
        return [=] {
            Layout z;
            z.items = {one, two};
            edit(z);
            return make_zip(z);
        };
    };
    const std::string plain = make_zip(Layout{.items = {one, two}});
    // The limits come from the 22-byte end record and its comment of at most 65,535 bytes, which
    // put the record at most 65,557 bytes from the end. One byte more is still accepted: 22 +
    // 65,536 = 65,558 opens, 65,559 does not. A stated count only caps the listing: 5 lists both
    // entries, 1 lists the first.
    const Case cases[] = {
        {"empty file", [] { return std::string(); }, false, {}},
        {"21 bytes", [] { return std::string(21, 'P'); }, false, {}},
        {"no end signature", [] { return std::string(5000, 'x'); }, false, {}},
        {"end record alone", [] { return make_zip(Layout{}); }, true, {}},
        {"end record cut by one byte", [&] { return plain.substr(0, plain.size() - 1); }, false, {}},
        {"zip64 directory offset", with([](Layout& z) { z.dir_offset = 0xFFFFFFFFu; }), false, {}},
        {"directory larger than what precedes it", with([](Layout& z) { z.dir_size = 100000; }), false, {}},
        {"wrong directory signature", with([](Layout& z) { z.dir_signature = 0x02014B51; }), false, {}},
        {"name runs past the directory", with([](Layout& z) { z.name_len_bonus = 1; }), false, {}},
        {"count larger than the directory holds",
         with([](Layout& z) { z.count = 5; }),
         true,
         {"one.txt", "two.txt"}},
        {"count smaller than the directory holds", with([](Layout& z) { z.count = 1; }), true, {"one.txt"}},
        {"comment of 65,535 bytes",
         with([](Layout& z) { z.comment = std::string(65535, 'c'); }),
         true,
         {"one.txt", "two.txt"}},
        {"end record 65,558 bytes from the end",
         with([](Layout& z) { z.trailing = std::string(65536, 't'); }),
         true,
         {"one.txt", "two.txt"}},
        {"end record 65,559 bytes from the end",
         with([](Layout& z) { z.trailing = std::string(65537, 't'); }),
         false,
         {}},
        {"directory offset beyond signed 32-bit",
         with([](Layout& z) { z.dir_offset = 0x80000000u; }),
         false,
         {}},
        {"local offset beyond signed 32-bit",
         with([](Layout& z) { z.items[1].offset = 0x80000000u; }),
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenZip o(c.bytes(), std::string("open-") + c.what);
        EXPECT_EQ(o.ok, c.opens);
        if (c.opens) {
            EXPECT_EQ(o.names(), c.names);
        }
        for (const auto& n : o.names()) EXPECT_EQ(o.read(n), n == "one.txt" ? "one" : "two two");
        // The same bytes listed from memory answer alike, entry for entry.
        const std::string bytes = c.bytes();
        tolvek::ZipFile m;
        EXPECT_EQ(tolvek::zip_list_memory(m, bytes.data(), bytes.size()), c.opens);
        // Listing from memory leaves the file handle null, whether it succeeds or not.
        EXPECT_EQ(m.file, nullptr);
        if (c.opens) {
            // Stops the test here if the lengths differ, as the loop below indexes both lists.
            ASSERT_EQ(m.entries.size(), o.zip.entries.size());
            for (std::size_t i = 0; i < m.entries.size(); ++i) {
                const tolvek::ZipEntry &a = m.entries[i], &b = o.zip.entries[i];
                EXPECT_EQ(a.name, b.name);
                EXPECT_EQ(a.method, b.method);
                EXPECT_EQ(a.crc, b.crc);
                EXPECT_EQ(a.packed_size, b.packed_size);
                EXPECT_EQ(a.size, b.size);
                EXPECT_EQ(a.header_offset, b.header_offset);
            }
        }
        // Closing is also done for a listing from memory and after a refused one.
        tolvek::zip_close(m);
    }
}

// Bytes in front of the zip (a self-extracting program) move every local header.
TEST(ZipOpen, BytesInFront) {
    Layout z;
    z.items = {{.name = "a.txt", .data = prose(3000)}, {.name = "b.txt", .data = "bee", .method = 0}};
    z.prefix = pattern(100, 9);
    OpenZip o(make_zip(z), "prefix");
    ASSERT_TRUE(o.ok);
    // The writer states offset 0 for this entry, so the 100 is the reader's correction for the
    // prefix. The shift shows in the directory, which lies 100 bytes beyond its stated offset.
    EXPECT_EQ(o.zip.entries[0].header_offset, 100);
    const std::string bytes = make_zip(z);
    tolvek::ZipFile m;
    ASSERT_TRUE(tolvek::zip_list_memory(m, bytes.data(), bytes.size()));
    ASSERT_EQ(m.entries.size(), 2u);
    EXPECT_EQ(m.entries[0].header_offset, 100);
    // Listed from memory, an entry cannot be read: no file is open.
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_FALSE(tolvek::zip_read_entry(m, m.entries[0], out, error));
    EXPECT_EQ(error, "a.txt: no local header");
    tolvek::zip_close(m);
    EXPECT_EQ(o.read("a.txt"), prose(3000));
    EXPECT_EQ(o.read("b.txt"), "bee");
}

TEST(ZipRead, DamagedEntries) {
    const std::string big = prose(50000);
    struct Case {
        const char* what;
        Item item;
        std::string result;  // entry bytes, or "ERROR " and the exact text
    };
    // Each row changes one thing and leaves the other fields right. "stored size differs from
    // data" keeps the correct CRC of "abc", so its CRC text really answers the sizes 2 and 3. The
    // 4 GiB bomb packs to about 31,500 bytes, and deflate, at no more than about 1032 to 1, could
    // make only some 32.5 million bytes of them.
    const Case cases[] = {
        {"stored", {.name = "s", .data = "stored bytes", .method = 0}, "stored bytes"},
        {"deflated", {.name = "d", .data = big}, big},
        {"deflated empty", {.name = "e", .data = ""}, ""},
        {"stored empty", {.name = "e", .data = "", .method = 0}, ""},
        {"local extra field longer than the directory's",
         {.name = "x", .data = "extra", .local_extra = std::string(40, 'E'), .central_extra = "ab"},
         "extra"},
        {"stored data changed",
         {.name = "mods/m.json", .data = "original", .method = 0, .packed = "0riginal"},
         "ERROR mods/m.json: CRC does not match (a damaged download?)"},
        {"deflated data with a wrong CRC",
         {.name = "c", .data = big, .crc = 1234},
         "ERROR c: CRC does not match (a damaged download?)"},
        {"stored size differs from data",
         {.name = "z", .data = "abc", .method = 0, .size = 2},
         "ERROR z: CRC does not match (a damaged download?)"},
        {"method 12",
         {.name = "b.bz2", .data = "abc", .method = 12},
         "ERROR b.bz2: compressed by a method other than deflate"},
        {"not deflate data",
         {.name = "g", .data = "abc", .packed = std::string("\x07\x00\x00", 3)},
         "ERROR g: does not inflate"},
        {"stated size smaller than the output",
         {.name = "t", .data = big, .size = 1000},
         "ERROR t: does not inflate"},
        {"stated size larger than the output",
         {.name = "t", .data = big, .size = 60000},
         "ERROR t: does not inflate"},
        {"bomb stating 0 bytes",
         {.name = "bomb", .data = std::string(5000000, 'A'), .size = 0},
         "ERROR bomb: does not inflate"},
        {"bomb stating 4 GiB",
         {.name = "bomb", .data = std::string(5000000, 'A'), .size = 0xFFFFFFF0u},
         "ERROR bomb: claims more bytes than its packed data can inflate to"},
        {"packed size past the end of the file",
         {.name = "p", .data = big, .packed_size = 0xFFFFFFF0u},
         "ERROR p: cut short"},
        {"local header signature wrong",
         {.name = "w", .data = "abc", .local_signature = 0x04034B51},
         "ERROR w: no local header"},
        {"local header beyond the file",
         {.name = "f", .data = "abc", .offset = 1000000},
         "ERROR f: no local header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout z;
        // The offset of after.txt comes from the bytes really written, not from the sizes the
        // first item states, so it must stay readable whatever the first one claims.
        z.items = {c.item, {.name = "after.txt", .data = "still fine"}};
        OpenZip o(make_zip(z), std::string("read-") + c.what);
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.read(c.item.name), c.result);
        EXPECT_EQ(o.read("after.txt"), "still fine");
    }
}

// A caller's cap refuses an entry by its stated size before anything is
// inflated; an entry at deflate's own highest ratio still reads whole.
TEST(ZipRead, TheCallersCapAndDeflatesRatio) {
    // Deflater is not enough here: its fixed codes cost 13 bits per match. Dynamic codes can bring
    // a match of 258 bytes down to 2 bits, which is 258 * 8 / 2 = 1032 to 1.
    const std::string runs(5000000, 'A');
    // zlib's best, dynamic codes: within a few bytes of deflate's highest ratio.
    std::string packed(runs.size(), '\0');
    z_stream s{};
    // Negative window bits ask zlib for a raw stream without its header and checksum, the form a
    // zip entry holds.
    ASSERT_EQ(deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(runs.data()));
    s.avail_in = static_cast<uInt>(runs.size());
    s.next_out = reinterpret_cast<Bytef*>(packed.data());
    s.avail_out = static_cast<uInt>(packed.size());
    // One call is enough, because the output buffer is as large as the input. Z_STREAM_END
    // confirms that the stream is complete.
    ASSERT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    packed.resize(s.total_out);
    deflateEnd(&s);
    Layout z;
    // Only the packed bytes are replaced; the CRC and the size still come from runs.
    z.items = {{.name = "runs", .data = runs, .packed = packed}};
    OpenZip o(make_zip(z), "ratio");
    ASSERT_TRUE(o.ok);
    const tolvek::ZipEntry* e = o.find("runs");
    ASSERT_NE(e, nullptr);
    ASSERT_GT(std::uint64_t{e->size}, std::uint64_t{e->packed_size} * 900);  // near deflate's highest ratio
    std::vector<std::uint8_t> out;
    std::string error;
    // The last argument is the cap. A cap equal to the size lets the entry through, one byte less
    // refuses it.
    EXPECT_TRUE(tolvek::zip_read_entry(o.zip, *e, out, error, runs.size())) << error;
    EXPECT_EQ(out.size(), runs.size());
    EXPECT_FALSE(tolvek::zip_read_entry(o.zip, *e, out, error, runs.size() - 1));
    EXPECT_EQ(error, "runs: inflates to 5000000 bytes, more than the 4999999 it may hold");
}

// The packed size is measured against the file: up to its last byte the data is
// read (and here fails its check), one byte more is cut short.
TEST(ZipRead, PackedSizeAgainstFileSize) {
    Layout z;
    z.items = {{.name = "p", .data = "abc", .method = 0}};
    // The data starts after a 30-byte local header and a name of 1 byte, hence 31. The file has 34
    // + 47 + 22 = 103 bytes, so 72 reach exactly to its end and 73 do not.
    const std::uint32_t to_end = static_cast<std::uint32_t>(make_zip(z).size()) - 31;
    for (std::uint32_t packed : {to_end, to_end + 1}) {
        // Changes a header field only, so the file keeps its length and to_end stays right.
        z.items[0].packed_size = packed;
        OpenZip o(make_zip(z), "packed-size-" + std::to_string(packed - to_end));
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.read("p"), packed == to_end ? "ERROR p: CRC does not match (a damaged download?)"
                                                : "ERROR p: cut short");
    }
}

// The directory says it lies further on than it does: the local headers are
// taken as lying before the file's start and cannot be read.
TEST(ZipRead, LocalHeaderBeforeTheFile) {
    Layout z;
    z.items = {{.name = "a", .data = "abc"}};
    std::string bytes = make_zip(z);
    // The directory really starts at 36 (30 + 1 + 5 packed bytes) but is stated at 105, the length
    // of the whole file. Corrected by that difference, the entry's offset 0 turns negative.
    z.dir_offset = static_cast<std::uint32_t>(bytes.size());
    OpenZip o(make_zip(z), "negative-offset");
    // The zip still opens; the wrong offset shows only when the entry is read.
    ASSERT_TRUE(o.ok);
    EXPECT_LT(o.zip.entries[0].header_offset, 0);
    EXPECT_EQ(o.read("a"), "ERROR a: no local header");
}

TEST(ZipRead, TruncatedFile) {
    Layout z;
    z.items = {{.name = "a.txt", .data = prose(20000)}, {.name = "b.txt", .data = "bee", .method = 0}};
    const std::string whole = make_zip(z);
    // The last length removes the 22 bytes of the end record and one byte more, so no part of the
    // record is left.
    for (std::size_t keep : {std::size_t{0}, std::size_t{10}, whole.size() / 2, whole.size() - 23}) {
        OpenZip o(whole.substr(0, keep), "");
        EXPECT_FALSE(o.ok) << keep;
    }
    // The file cut after the directory was read: the entries' data is gone.
    kv3test::TempDir dir;
    kv3test::write_file(dir / "t.zip", whole);
    tolvek::ZipFile zip;
    ASSERT_TRUE(tolvek::zip_open(zip, dir / "t.zip"));
    // At 100 bytes the 35 bytes of a.txt's header and name are still there but most of its data is
    // gone, while the header of b.txt lies beyond the cut. That gives the two different errors
    // below.
    fs::resize_file(dir / "t.zip", 100);
    Bytes out;
    std::string error;
    EXPECT_FALSE(tolvek::zip_read_entry(zip, zip.entries[0], out, error));
    EXPECT_EQ(error, "a.txt: cut short");
    EXPECT_FALSE(tolvek::zip_read_entry(zip, zip.entries[1], out, error));
    EXPECT_EQ(error, "b.txt: no local header");
    tolvek::zip_close(zip);
    // Closing also clears the handle and the entries, so the object is back to an empty state.
    EXPECT_EQ(zip.file, nullptr);
    EXPECT_TRUE(zip.entries.empty());
}

TEST(ZipOpen, MissingFileAndClose) {
    kv3test::TempDir dir;
    tolvek::ZipFile zip;
    EXPECT_FALSE(tolvek::zip_open(zip, dir / "missing.zip"));
    EXPECT_EQ(zip.file, nullptr);
    // Closing after a failed open must do no harm, and the same object is then used for the next
    // open.
    tolvek::zip_close(zip);
    EXPECT_FALSE(tolvek::zip_open(zip, dir.path()));  // a folder
    tolvek::zip_close(zip);
    EXPECT_EQ(zip.file, nullptr);
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a reader
    // that did not check the file type would hang the test.
    kv3test::make_fifo(dir / "fifo.zip");
    EXPECT_FALSE(tolvek::zip_open(zip, dir / "fifo.zip"));  // refused at once, never waited on
    EXPECT_EQ(zip.file, nullptr);
}

// Sizes and offsets are signed 32-bit: a zip of 2 GiB or more is refused, one a
// byte under opens and reads (the files are sparse; only the tail is read).
TEST(ZipOpen, TwoGigabyteBoundary) {
    Layout z;
    z.items = {{.name = "a.txt", .data = "at the end"}};
    const std::string bytes = make_zip(z);
    kv3test::TempDir dir;
    // The largest signed 32-bit value, one more, and 2^32 + 256. The last would look like a file
    // of 256 bytes if its size were cut to 32 bits.
    for (std::int64_t total :
         {std::int64_t{0x7FFFFFFF}, std::int64_t{0x80000000}, std::int64_t{0x100000100}}) {
        SCOPED_TRACE(total);
        const fs::path path = dir / "big.zip";
        {
            // The inner scope closes the stream, so all bytes are in the file before its size is
            // taken and the zip is opened.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            // Seeking past the start leaves a gap that reads as zeros, so the zip ends exactly at
            // total. The gap acts like a prefix: the stated offsets are too small by its length.
            out.seekp(static_cast<std::streamoff>(total - static_cast<std::int64_t>(bytes.size())));
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            ASSERT_TRUE(out.good());
        }
        ASSERT_EQ(static_cast<std::int64_t>(fs::file_size(path)), total);
        OpenZip o(path);
        EXPECT_EQ(o.ok, total <= 0x7FFFFFFF);
        if (o.ok) {
            EXPECT_EQ(o.read("a.txt"), "at the end");
        }
        // o still has the file open at this point. On POSIX the name goes at once and the space is
        // freed when o closes it at the end of the round.
        fs::remove(path);
    }
}

}  // namespace
