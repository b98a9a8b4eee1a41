// Reads any bytes as what the codec helper answers to one kind of request,
// reply after reply, as the client reads its pipe: the input is the op (1
// byte), the request's argument 4 (4 bytes), the length of the request's
// payload (1 byte) and that payload, then the reply bytes. Checks that a reply
// is only taken within the bounds the request allows and that its payload is
// used within the caller's buffers.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/video_for_windows.h"
#include "sdlfe/indeo_protocol/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    indeo::HelperRequest request;
    request.op = data[0];
    request.argument4 = static_cast<std::uint32_t>(data[1]) | static_cast<std::uint32_t>(data[2]) << 8 |
                        static_cast<std::uint32_t>(data[3]) << 16 | static_cast<std::uint32_t>(data[4]) << 24;
    const std::size_t request_length = data[5];
    if (size - 6 < request_length) return 0;
    const std::span<const std::uint8_t> request_payload(data + 6, request_length);
    request.payload_length = static_cast<std::uint32_t>(request_length);
    std::span<const std::uint8_t> replies(data + 6 + request_length, size - 6 - request_length);

    const std::uint32_t cap = indeo::reply_payload_cap(request, request_payload);
    if (cap > indeo::kHelperPayloadLimit) __builtin_trap();
    if (request.op == 8 && cap > indeo::bitmap_bytes(request_payload)) __builtin_trap();

    // The caller's buffer for read and decompress, bounded so the fuzzer
    // stays small; the copy must never pass it.
    std::vector<std::uint8_t> buffer(request.argument4 & 0xFFFF);
    platform::AviStreamInfo record{};
    while (!replies.empty()) {
        const indeo::ParsedReply reply = indeo::parse_reply(replies, cap);
        if (reply.status != indeo::ReplyStatus::complete) {
            if (!reply.payload.empty() || reply.consumed != 0) __builtin_trap();
            break;
        }
        if (reply.payload.size() > cap || reply.consumed > replies.size()) __builtin_trap();
        if (reply.payload.data() != replies.data() + indeo::kHelperReplySize) __builtin_trap();
        switch (static_cast<indeo::HelperOp>(request.op)) {
            case indeo::HelperOp::open:
                if (indeo::open_reply_handle(reply.header.result, reply.payload) != 0 &&
                    reply.payload.size() != 4) {
                    __builtin_trap();
                }
                break;
            case indeo::HelperOp::info:
                indeo::copy_payload(reply.payload, &record, sizeof record);
                break;
            default:
                if (indeo::copy_payload(reply.payload, buffer.data(),
                                        static_cast<std::int64_t>(buffer.size())) > buffer.size()) {
                    __builtin_trap();
                }
                break;
        }
        replies = replies.subspan(reply.consumed);
    }
    return 0;
}
