/*
 * Turns requests to the codec helper into their 28 wire bytes and takes replies apart, checking
 * the announced size before a payload is handed on. reply_payload_cap() works out from a request
 * how much its answer may carry, and parse_reply() applies that cap through
 * reply_length_allowed(). A complete payload can then go to open_reply_handle() or copy_payload().
 * Nothing here keeps state or does I/O, and a parsed payload is a view into the caller's buffer,
 * so that buffer must outlive it.
 */
#include "sdlfe/indeo_protocol/protocol.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace indeo {

namespace {

// Shifting byte by byte fixes the order whatever the host's own: 0x01020304 is stored as 04 03 02
// 01.
void put_u32(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
    at[2] = static_cast<std::uint8_t>(v >> 16);
    at[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t get_u32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The answer to open: one u32 handle.
constexpr std::uint32_t kOpenReplyBytes = 4;
// The answer to info: the stream's 140-byte record.
constexpr std::uint32_t kInfoReplyBytes = 140;
// The fields of a bitmap info header that size a picture.
constexpr std::size_t kBitmapHeaderBytes = 40;

}  // namespace

const char* helper_op_name(std::uint32_t op) {
    static constexpr const char* kNames[] = {"",     "hello", "open",       "format",  "info", "length",
                                             "read", "find",  "decompress", "release", "quit"};
    // The bound check covers large op numbers; 0 passes it and gets the empty first entry.
    return op < std::size(kNames) ? kNames[op] : "";
}

std::array<std::uint8_t, kHelperRequestSize> encode_request(const HelperRequest& request) {
    std::array<std::uint8_t, kHelperRequestSize> out{};
    put_u32(&out[0], request.op);
    put_u32(&out[4], request.handle);
    put_u32(&out[8], request.argument2);
    put_u32(&out[12], request.argument3);
    put_u32(&out[16], request.argument4);
    put_u32(&out[20], request.reserved);
    put_u32(&out[24], request.payload_length);
    return out;
}

HelperReply decode_reply_header(std::span<const std::uint8_t, kHelperReplySize> bytes) {
    HelperReply reply;
    reply.result = static_cast<std::int32_t>(get_u32(&bytes[0]));
    reply.payload_length = get_u32(&bytes[4]);
    return reply;
}

std::uint64_t bitmap_bytes(std::span<const std::uint8_t> header) {
    if (header.size() < kBitmapHeaderBytes) return 0;
    // The fields are signed, so they are read as 32 bits and then widened; llabs can then take
    // even -2^31.
    const std::int64_t width = static_cast<std::int32_t>(get_u32(&header[4]));
    const std::int64_t height = static_cast<std::int32_t>(get_u32(&header[8]));
    const std::uint64_t bit_count = static_cast<std::uint64_t>(header[14]) | header[15] << 8;
    // |width| < 2^31 and bit_count < 2^16: the row fits easily in 64 bits.
    const std::uint64_t row_bits = bit_count * static_cast<std::uint64_t>(std::llabs(width));
    // Width 5 at 24 bits is 120 bits, 15 bytes, padded to 16.
    const std::uint64_t row = ((row_bits + 7) / 8 + 3) / 4 * 4;
    const std::uint64_t rows = static_cast<std::uint64_t>(std::llabs(height));
    constexpr std::uint64_t kTooBig = std::uint64_t{kHelperPayloadLimit} + 1;
    if (row == 0 || rows == 0) return 0;
    // Dividing instead of multiplying keeps the test free of overflow. With rows of 16384 bytes
    // the quotient is 4096: 4096 rows give exactly the limit, 4097 return kTooBig.
    if (row > kTooBig || rows > kTooBig / row) return kTooBig;
    return std::min(row * rows, kTooBig);
}

std::uint32_t reply_payload_cap(const HelperRequest& request, std::span<const std::uint8_t> request_payload) {
    switch (static_cast<HelperOp>(request.op)) {
        case HelperOp::hello:
        case HelperOp::format:
            return kHelperPayloadLimit;
        case HelperOp::open:
            return kOpenReplyBytes;
        case HelperOp::info:
            return kInfoReplyBytes;
        case HelperOp::read:
            return std::min(request.argument4, kHelperPayloadLimit);
        case HelperOp::decompress:
            return static_cast<std::uint32_t>(
                std::min<std::uint64_t>(bitmap_bytes(request_payload), kHelperPayloadLimit));
        case HelperOp::length:
        case HelperOp::find:
        case HelperOp::release:
        case HelperOp::quit:
            break;
    }
    // Ops outside the enum match no case and land here too.
    return 0;
}

bool reply_length_allowed(const HelperReply& reply, std::uint32_t cap) {
    return reply.payload_length <= std::min(cap, kHelperPayloadLimit);
}

ParsedReply parse_reply(std::span<const std::uint8_t> bytes, std::uint32_t cap) {
    ParsedReply parsed;
    if (bytes.size() < kHelperReplySize) return parsed;
    parsed.header = decode_reply_header(bytes.first<kHelperReplySize>());
    // The size is judged before the bytes at hand are counted, so an excessive announcement is
    // reported as oversized even when its payload is missing.
    if (!reply_length_allowed(parsed.header, cap)) {
        parsed.status = ReplyStatus::oversized;
        return parsed;
    }
    const std::span<const std::uint8_t> rest = bytes.subspan(kHelperReplySize);
    if (rest.size() < parsed.header.payload_length) {
        parsed.status = ReplyStatus::short_payload;
        return parsed;
    }
    parsed.status = ReplyStatus::complete;
    parsed.payload = rest.first(parsed.header.payload_length);
    parsed.consumed = kHelperReplySize + parsed.header.payload_length;
    return parsed;
}

std::int32_t open_reply_handle(std::int32_t result, std::span<const std::uint8_t> payload) {
    if (result != 0 || payload.size() != kOpenReplyBytes) return 0;
    return static_cast<std::int32_t>(get_u32(payload.data()));
}

std::size_t copy_payload(std::span<const std::uint8_t> payload, void* to, std::int64_t room) {
    if (!to || room <= 0 || payload.empty()) return 0;
    // The minimum is taken in 64 bits, so a large room is not cut down before the comparison.
    const std::size_t n = std::min<std::uint64_t>(payload.size(), static_cast<std::uint64_t>(room));
    std::memcpy(to, payload.data(), n);
    return n;
}

}  // namespace indeo
