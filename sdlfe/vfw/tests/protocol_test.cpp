/*
 * Exercises the byte-level half of the helper protocol on plain buffers, with no process or pipe
 * involved. A request is encoded to bytes, a reply header is decoded, the request then sets an
 * upper bound on the reply's payload, and the parser splits that payload off. Most tests walk a
 * table whose rows hold the input next to the expected outcome. The parse test also stores its
 * inputs as seeds named fuzz_vfw_reply, so the layout built by fuzz_input has to stay in step with
 * what that target reads.
 */
#include "sdlfe/indeo_protocol/protocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sdlfe/vfw/tests/fake_streams.h"
#include "testing/testing.h"

namespace {

using indeo::HelperReply;
using indeo::HelperRequest;
using indeo::ReplyStatus;

// Copies by iterator range, so zero bytes inside the string survive.
std::vector<std::uint8_t> bytes_of(const std::string& s) {
    return {s.begin(), s.end()};
}

// Shifts instead of copying memory, so the result doesn't depend on the host's byte order:
// 0x01020304 gives 04 03 02 01.
std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// The announced length is separate from the payload so that a test can make them disagree:
// reply_bytes(0, 5, "abc") is 11 bytes long and announces 5.
std::string reply_bytes(std::int32_t result, std::uint32_t announced, const std::string& payload) {
    return le32(static_cast<std::uint32_t>(result)) + le32(announced) + payload;
}

// The fuzz target's input: op, argument 4, the request's payload (at most
// 255 bytes) and then the helper's reply bytes.
std::string fuzz_input(std::uint8_t op, std::uint32_t argument4,
                       const std::vector<std::uint8_t>& request_payload, const std::string& replies) {
    std::string s(1, static_cast<char>(op));
    s += le32(argument4);
    // The length takes one byte. A payload of 256 bytes would write 0 here and no longer match the
    // bytes that follow.
    s += static_cast<char>(request_payload.size());
    s.append(request_payload.begin(), request_payload.end());
    return s + replies;
}

TEST(VfwProtocol, RequestLayoutIsLittleEndianWithAZeroWordBeforeTheLength) {
    HelperRequest r;
    r.op = 8;
    r.handle = 3;
    r.argument2 = 0x11223344;
    r.argument3 = 5;
    r.argument4 = 0xFFFFFFFE;
    r.payload_length = 40;
    const auto out = indeo::encode_request(r);
    // The explicit 28 is needed because the literal contains zero bytes; without it the string
    // would end after the first \x08. The 28 bytes are seven 32-bit words, and the zero word sits
    // between argument 4 and the length.
    const std::string expected =
        std::string("\x08\0\0\0\x03\0\0\0\x44\x33\x22\x11\x05\0\0\0\xfe\xff\xff\xff\0\0\0\0\x28\0\0\0", 28);
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);
}

TEST(VfwProtocol, ReplyHeaderDecodesASignedResultAndTheLength) {
    const std::vector<std::uint8_t> raw =
        bytes_of(reply_bytes(static_cast<std::int32_t>(0x8004406Fu), 0x01020304, ""));
    // The span's extent of 8 is part of its type, so the caller must supply exactly a whole
    // header. An empty payload makes raw just that long.
    const HelperReply r = indeo::decode_reply_header(std::span<const std::uint8_t, 8>(raw.data(), 8));
    EXPECT_EQ(r.result, static_cast<std::int32_t>(0x8004406Fu));
    EXPECT_LT(r.result, 0);
    EXPECT_EQ(r.payload_length, 0x01020304u);
}

TEST(VfwProtocol, BitmapBytesFollowTheRowRounding) {
    struct Case {
        std::int32_t width, height;
        std::uint16_t bits;
        std::size_t header_size;
        std::uint64_t expected;
    };
    // Stands for every size above the limit, however large: 4096 x 4097 x 32 would be 67125248
    // bytes but is reported as the limit plus one. The ull suffix keeps the sum in 64 bits.
    constexpr std::uint64_t kTooBig = indeo::kHelperPayloadLimit + 1ull;
    const Case cases[] = {
        {160, -120, 24, 40, 480 * 120},                 // the movie's top-down 24-bit picture
        {160, 120, 24, 40, 480 * 120},                  // bottom-up: the same size
        {161, 2, 24, 40, 484 * 2},                      // 483 bytes rounded up to 484
        {3, 1, 4, 40, 4},                               // 12 bits: 2 bytes, then 4
        {33, 1, 1, 40, 8},                              // 33 bits take 5 bytes, then 8
        {640, 480, 16, 64, 1280 * 480},                 // a longer header with colour masks
        {-160, 120, 24, 40, 480 * 120},                 // negative width is bounded by its size
        {160, 120, 24, 39, 0},                          // too short to describe a picture
        {0, 120, 24, 40, 0},                            // empty picture
        {160, 0, 24, 40, 0},                            //
        {160, 120, 0, 40, 0},                           //
        {0x7FFFFFFF, 0x7FFFFFFF, 0xFFFF, 40, kTooBig},  // no overflow
        {INT32_MIN, INT32_MIN, 32, 40, kTooBig},        // |INT32_MIN| still counted
        {4096, 4096, 32, 40, 64ull * 1024 * 1024},      // exactly the limit
        {4096, 4097, 32, 40, kTooBig},                  // one row above it
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> h = fakevfw::bitmap_header(c.width, c.height, c.bits, 0);
        // Cuts or pads the header without touching the fields before the cut: 39 drops the last
        // byte, 64 appends zeros.
        h.resize(c.header_size, 0);
        EXPECT_EQ(indeo::bitmap_bytes(h), c.expected) << c.width << " x " << c.height << " x " << c.bits;
    }
}

// The cap depends on the op first. Op 6 takes argument 4, clipped to the payload limit, and op 8
// works out the picture size from the bitmap header in the request's payload, here 480 x 120 =
// 57600. Op numbers outside 1 to 10 get 0, so a reply to them may carry no payload.
TEST(VfwProtocol, ReplyCapsAreWhatACorrectHelperCanAnswer) {
    const std::vector<std::uint8_t> frame = fakevfw::bitmap_header(160, -120, 24, 0);
    const std::vector<std::uint8_t> short_header(39, 0);
    struct Case {
        std::uint32_t op;
        std::uint32_t argument4;
        const std::vector<std::uint8_t>* payload;
        std::uint32_t cap;
    };
    const Case cases[] = {
        {1, 0, nullptr, indeo::kHelperPayloadLimit},
        {2, 0, nullptr, 4},
        {3, 0, nullptr, indeo::kHelperPayloadLimit},
        {4, 0, nullptr, 140},
        {5, 0, nullptr, 0},
        {6, 4096, nullptr, 4096},
        {6, 0xFFFFFFFF, nullptr, indeo::kHelperPayloadLimit},
        {6, 0, nullptr, 0},
        {7, 0, nullptr, 0},
        {8, 0, &frame, 480 * 120},
        {8, 0, &short_header, 0},
        {8, 0, nullptr, 0},
        {9, 0, nullptr, 0},
        {10, 0, nullptr, 0},
        {0, 0, nullptr, 0},
        {11, 0, nullptr, 0},
        {0x80000001u, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        HelperRequest r;
        r.op = c.op;
        r.argument4 = c.argument4;
        // A null pointer in the table becomes an empty span, which is how op 8 without a header is
        // tested.
        const std::span<const std::uint8_t> payload =
            c.payload ? std::span<const std::uint8_t>(*c.payload) : std::span<const std::uint8_t>();
        EXPECT_EQ(indeo::reply_payload_cap(r, payload), c.cap)
            << "op " << c.op << " argument 4 " << c.argument4;
    }
}

// The size check comes before the check for missing bytes: "huge" has 3 of its 4294967295 bytes
// and is oversized, not short. A cap above the payload limit doesn't raise that limit. Consumed is
// 8 plus the payload for a complete reply and 0 otherwise, so "trailing" consumes 10 and leaves
// XYZ for the next reply.
TEST(VfwProtocol, ParseReplyTakesExactlyTheAnnouncedBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::uint32_t cap;
        ReplyStatus status;
        std::string payload;
        std::size_t consumed;
    };
    const Case cases[] = {
        {"empty", "", 100, ReplyStatus::short_header, "", 0},
        {"seven", std::string(7, '\0'), 100, ReplyStatus::short_header, "", 0},
        {"no-payload", reply_bytes(-1, 0, ""), 0, ReplyStatus::complete, "", 8},
        {"handle", reply_bytes(0, 4, le32(7)), 4, ReplyStatus::complete, std::string("\x07\0\0\0", 4), 12},
        {"trailing", reply_bytes(0, 2, "abXYZ"), 10, ReplyStatus::complete, "ab", 10},
        {"short-payload", reply_bytes(0, 5, "abc"), 10, ReplyStatus::short_payload, "", 0},
        {"over-cap", reply_bytes(0, 5, "abcde"), 4, ReplyStatus::oversized, "", 0},
        {"payload-for-none", reply_bytes(7, 1, "x"), 0, ReplyStatus::oversized, "", 0},
        {"huge", reply_bytes(0, 0xFFFFFFFF, "abc"), 0xFFFFFFFF, ReplyStatus::oversized, "", 0},
        {"limit+1", reply_bytes(0, indeo::kHelperPayloadLimit + 1, ""), 0xFFFFFFFF, ReplyStatus::oversized,
         "", 0},
        {"limit", reply_bytes(0, indeo::kHelperPayloadLimit, "abc"), 0xFFFFFFFF, ReplyStatus::short_payload,
         "", 0},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> raw = bytes_of(c.bytes);
        const indeo::ParsedReply p = indeo::parse_reply(raw, c.cap);
        EXPECT_EQ(p.status, c.status) << c.name;
        EXPECT_EQ(std::string(p.payload.begin(), p.payload.end()), c.payload) << c.name;
        EXPECT_EQ(p.consumed, c.consumed) << c.name;
        // The payload is a view into raw, not a copy, so raw must outlive it. Empty payloads are
        // skipped because their pointer carries no meaning.
        if (!p.payload.empty()) {
            EXPECT_GE(p.payload.data(), raw.data()) << c.name;
            EXPECT_LE(p.payload.data() + p.payload.size(), raw.data() + raw.size()) << c.name;
        }
        // Op 6 is used because its cap comes from argument 4, so the seed carries the row's own
        // cap.
        kv3test::save_seed("fuzz_vfw_reply", c.name, fuzz_input(6, c.cap, {}, c.bytes));
    }
    // Seeds for the ops whose answers are interpreted further.
    const std::vector<std::uint8_t> frame = fakevfw::bitmap_header(16, -2, 24, 0);
    // A 16 x 2 picture of 24 bits has rows of 48 bytes, hence the 96 announced. A second reply
    // without payload follows, so the seed covers two replies in a row.
    kv3test::save_seed(
        "fuzz_vfw_reply", "decompress",
        fuzz_input(8, 0, frame, reply_bytes(0, 96, std::string(96, 'p')) + reply_bytes(-2, 0, "")));
    const std::vector<std::uint8_t> info = fakevfw::stream_info(fakevfw::kVids, "movie.avi");
    kv3test::save_seed("fuzz_vfw_reply", "info",
                       fuzz_input(4, 0, {}, reply_bytes(0, 140, std::string(info.begin(), info.end()))));
    kv3test::save_seed("fuzz_vfw_reply", "open", fuzz_input(2, 0, {}, reply_bytes(0, 4, le32(3))));
    // The 19 counts the text alone, with no terminating zero.
    kv3test::save_seed("fuzz_vfw_reply", "hello",
                       fuzz_input(1, 0, {}, reply_bytes(1, 19, "Indeo 5 from ir50.d")));
}

// Zero doubles as "no handle". The result must be exactly 0, so a positive 1 with a well-formed
// handle is refused too, and the payload must be exactly four bytes, neither three nor five.
TEST(VfwProtocol, OpenTakesTheHandleOnlyFromASuccessWithFourBytes) {
    struct Case {
        std::int32_t result;
        std::string payload;
        std::int32_t handle;
    };
    const Case cases[] = {
        {0, le32(1), 1},
        {0, le32(0x01020304), 0x01020304},
        {static_cast<std::int32_t>(0x8004406Fu), le32(5), 0},
        {0, "", 0},
        {0, "abc", 0},
        {0, le32(2) + "x", 0},
        {1, le32(2), 0},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> p = bytes_of(c.payload);
        EXPECT_EQ(indeo::open_reply_handle(c.result, p), c.handle) << c.result << " " << c.payload.size();
    }
}

TEST(VfwProtocol, CopyPayloadCopiesAtMostTheRoom) {
    const std::vector<std::uint8_t> payload = bytes_of("abcdef");
    struct Case {
        std::int64_t room;
        bool null_target;
        std::size_t copied;
    };
    const Case cases[] = {{10, false, 6}, {6, false, 6},  {4, false, 4},
                          {0, false, 0},  {-3, false, 0}, {10, true, 0}};
    for (const Case& c : cases) {
        // The target is longer than the payload, so the dots left behind show where copying
        // stopped: room 4 gives "abcd....". A room of 10 exceeds these 8 bytes, but the payload
        // ends the copy after 6.
        std::string target(8, '.');
        const std::size_t n = indeo::copy_payload(payload, c.null_target ? nullptr : target.data(), c.room);
        EXPECT_EQ(n, c.copied) << c.room;
        if (!c.null_target) {
            EXPECT_EQ(target, std::string("abcdef").substr(0, n) + std::string(8 - n, '.'));
        }
    }
    std::string target(4, '.');
    EXPECT_EQ(indeo::copy_payload({}, target.data(), 4), 0u);
    EXPECT_EQ(target, "....");
}

TEST(VfwProtocol, OpNamesAreTheTimingLinesNames) {
    const char* names[] = {"",     "hello", "open",       "format",  "info", "length",
                           "read", "find",  "decompress", "release", "quit"};
    // The op is the index into the table, so the order of the names matters. Op 0 and ops past the
    // last name give an empty string, not null.
    for (std::uint32_t op = 0; op <= 10; ++op) EXPECT_STREQ(indeo::helper_op_name(op), names[op]) << op;
    EXPECT_STREQ(indeo::helper_op_name(11), "");
    EXPECT_STREQ(indeo::helper_op_name(0xFFFFFFFF), "");
}

}  // namespace
