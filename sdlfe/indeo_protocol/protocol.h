#pragma once
// The request and reply records spoken with the codec helper over its standard
// input and output: fixed layouts, little-endian, each followed by its payload.
// Pure functions, so that what the helper sends can be checked without a helper.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace indeo {

// The operations; their numbers are what crosses the pipe.
enum class HelperOp : std::uint32_t {
    hello = 1,
    open = 2,
    format = 3,
    info = 4,
    length = 5,
    read = 6,
    find = 7,
    decompress = 8,
    release = 9,
    quit = 10,
};

// The name of op 1..10 as the timing lines print it; "" for any other.
const char* helper_op_name(std::uint32_t op);

// The codec argument of "--serve" (and "--check") that has the helper decode
// with its libavcodec back end: no codec library is loaded, so none is needed.
inline constexpr const char* kLibavcodecCodec = "libavcodec";

// The most payload bytes one request or reply may carry.
inline constexpr std::uint32_t kHelperPayloadLimit = 0x4000000;
// The most streams the helper keeps open at once. A movie is its video and
// its sound, with the shape scan's copy of the video and a dialog's
// background movie beside it; an open beyond this fails as any open does.
inline constexpr std::size_t kHelperMaxStreams = 16;
// The most bytes of a video stream's compressed frame the helper keeps from
// a read to its decode (the game asks 4 MiB at most); a read asking more is
// refused as out of memory.
inline constexpr std::uint32_t kHelperFrameLimit = 8u << 20;

inline constexpr std::size_t kHelperRequestSize = 28;
inline constexpr std::size_t kHelperReplySize = 8;

// The 28 bytes before a request's payload.
struct HelperRequest {
    std::uint32_t op = 0;
    std::uint32_t handle = 0;  // 0 when the op has none
    std::uint32_t argument2 = 0;
    std::uint32_t argument3 = 0;
    std::uint32_t argument4 = 0;
    std::uint32_t reserved = 0;  // always 0
    std::uint32_t payload_length = 0;
};

// The 8 bytes before a reply's payload.
struct HelperReply {
    std::int32_t result = 0;
    std::uint32_t payload_length = 0;
};

std::array<std::uint8_t, kHelperRequestSize> encode_request(const HelperRequest& request);
HelperReply decode_reply_header(std::span<const std::uint8_t, kHelperReplySize> bytes);

// The bytes of one decoded picture as a bitmap info header (at least 40 bytes)
// describes it: rows of bit count x width bits rounded up to whole bytes and
// then to a multiple of 4, times the absolute height. 0 for a shorter header;
// never more than the payload limit + 1 (anything above the limit is refused
// alike, and the sum cannot overflow).
std::uint64_t bitmap_bytes(std::span<const std::uint8_t> header);

// The most payload bytes a correct helper answers to `request` (whose payload
// is `request_payload`): the reply to open is a 4-byte handle, to info the
// 140-byte record, to read at most the buffer size asked for, to decompress
// at most the picture the output header describes, to length, find, release,
// quit and unknown ops nothing; hello's text and the format bytes are bounded
// only by the payload limit. A larger announcement means the helper is not
// speaking the protocol: the reply is not read, so that a broken helper can
// never make the client allocate more than a picture's worth.
std::uint32_t reply_payload_cap(const HelperRequest& request, std::span<const std::uint8_t> request_payload);

// Whether a reply announcing `reply.payload_length` bytes may be read: not
// above `cap` nor the payload limit.
bool reply_length_allowed(const HelperReply& reply, std::uint32_t cap);

enum class ReplyStatus {
    complete,       // header and the whole announced payload
    short_header,   // fewer than 8 bytes
    oversized,      // the announced payload is above the cap
    short_payload,  // the payload ends early
};

struct ParsedReply {
    ReplyStatus status = ReplyStatus::short_header;
    HelperReply header;
    std::span<const std::uint8_t> payload;  // within the given bytes; empty unless complete
    std::size_t consumed = 0;               // bytes of `bytes` the reply took when complete
};

// Reads one reply from the front of `bytes` as the client reads it from the
// pipe, refusing announcements above `cap`.
ParsedReply parse_reply(std::span<const std::uint8_t> bytes, std::uint32_t cap);

// The new handle in a reply to open: the u32 of a 4-byte payload when the
// result is 0; else 0.
std::int32_t open_reply_handle(std::int32_t result, std::span<const std::uint8_t> payload);

// Copies min(payload size, room) bytes to `to` (nothing when `to` is null or
// `room` is not positive); returns the count.
std::size_t copy_payload(std::span<const std::uint8_t> payload, void* to, std::int64_t room);

}  // namespace indeo
