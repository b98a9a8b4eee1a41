/*
 * Answers a client's requests one at a time: a fixed header is read, then its payload, then the
 * operation runs and one reply goes back before the next header. Open streams live in a table
 * under the handles given out, and later requests name them by handle. For video, a read leaves
 * the frame in the stream's record, and the picture comes back through a separate decompress
 * request. The loop ends on quit, a short read or an oversized length; other failures are reported
 * in the reply.
 */
#include "tools/kv3indeo/serve.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "sdlfe/indeo_protocol/protocol.h"
#include "tools/kv3indeo/codec.h"
#include "tools/kv3indeo/driver_records.h"

namespace indeo {

namespace {

// Little-endian whatever the host: bytes 78 56 34 12 give 0x12345678. The casts come before the
// shifts because a promoted byte shifted by 24 could reach the sign bit of int.
std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The payload is read in steps of this size, so that a length announced but
// not sent never costs more memory than the bytes that came.
constexpr std::size_t kReadStep = 1u << 20;

// The payload is a view, not a copy: the bytes behind it must live until send has run, which is
// why serve keeps its buffers outside the switch.
struct Reply {
    std::int32_t result = 0;
    std::span<const std::uint8_t> payload;
};

void send(ServeIo& io, const Reply& reply) {
    std::uint8_t header[kHelperReplySize];
    const auto result = static_cast<std::uint32_t>(reply.result);
    const auto length = static_cast<std::uint32_t>(reply.payload.size());
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<std::uint8_t>(result >> (8 * i));
        header[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    // A failed write is not reported: the next request is read all the same.
    if (io.write(header, sizeof header) && !reply.payload.empty())
        io.write(reply.payload.data(), reply.payload.size());
    io.flush();
}

// Reads exactly `n` payload bytes into `buffer` (which keeps its room).
bool read_payload(ServeIo& io, std::vector<std::uint8_t>& buffer, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const std::size_t step = std::min(kReadStep, n - done);
        // The buffer only grows, so after a long request it may be larger than n. For n of 2.5 MiB
        // the steps are 1, 1 and 0.5 MiB; if the client stops after the first, an empty buffer has
        // grown to 2 MiB.
        if (buffer.size() < done + step) buffer.resize(done + step);
        if (io.read(buffer.data() + done, step) != step) return false;
        done += step;
    }
    return true;
}

}  // namespace

int serve(ServeIo& io, const ServeSetup& setup) {
    std::map<std::uint32_t, std::unique_ptr<StreamRecord>> table;
    std::uint32_t next_handle = 1;
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> scratch;
    const std::string hello_text = "Indeo 5 from " + setup.codec_path;

    for (;;) {
        std::uint8_t h[kHelperRequestSize];
        if (io.read(h, sizeof h) != sizeof h) break;
        const std::uint32_t op = get32(h);
        const std::uint32_t handle = get32(h + 4);
        const std::uint32_t param1 = get32(h + 8);
        const std::uint32_t param2 = get32(h + 12);
        const std::uint32_t param3 = get32(h + 16);
        const std::uint32_t length = get32(h + 24);
        // Without taking in the payload the next header could not be found, so this ends serving
        // instead of answering with an error.
        if (length > kHelperPayloadLimit) break;
        if (!read_payload(io, payload, length)) break;
        // Bounded by length because payload may still hold the tail of an earlier, longer request.
        const std::span<const std::uint8_t> body(payload.data(), length);

        const auto found = table.find(handle);
        StreamRecord* record = found == table.end() ? nullptr : found->second.get();
        Reply reply;
        switch (static_cast<HelperOp>(op)) {
            case HelperOp::hello:
                if (setup.codec) {
                    reply.result = 1;
                    reply.payload = {reinterpret_cast<const std::uint8_t*>(hello_text.data()),
                                     hello_text.size()};
                } else {
                    reply.result = -1;
                    reply.payload = {reinterpret_cast<const std::uint8_t*>(setup.load_error.data()),
                                     setup.load_error.size()};
                }
                break;
            case HelperOp::open: {
                const std::string path(body.begin(), body.end());
                // Differs from the old game: the streams a client may hold
                // open are bounded, each keeping a frame and a picture.
                if (table.size() >= kHelperMaxStreams) {
                    reply.result = kAviErrFileOpen;
                    break;
                }
                auto fresh = std::make_unique<StreamRecord>();
                if (open_stream(*fresh, path, param1, setup.opener)) {
                    // The first handle is 1, and a failed open uses up no number. The reply
                    // carries the handle low byte first: 258 goes out as 02 01 00 00.
                    table[next_handle] = std::move(fresh);
                    scratch.assign(4, 0);
                    for (int i = 0; i < 4; ++i)
                        scratch[i] = static_cast<std::uint8_t>(next_handle >> (8 * i));
                    ++next_handle;
                    reply.payload = scratch;
                } else {
                    reply.result = kAviErrFileOpen;
                }
                break;
            }
            case HelperOp::format:
                if (!record) {
                    reply.result = -1;
                } else {
                    reply.payload = record->stream->format();
                }
                break;
            case HelperOp::info:
                if (!record) {
                    reply.result = -1;
                } else {
                    reply.payload = record->stream_info;
                }
                break;
            case HelperOp::length:
                // An unknown handle gives 0 here, the same as an empty stream, where the
                // neighbouring operations give -1.
                reply.result = record ? record->stream->length() : 0;
                break;
            case HelperOp::read: {
                if (!record) {
                    reply.result = -1;
                    break;
                }
                // Differs from the old game: a buffer above what a reply may
                // carry is refused before it is allocated.
                const bool video = get32(record->stream_info.data()) == kStreamVideo;
                if (param3 > kHelperPayloadLimit || (video && param3 > kHelperFrameLimit)) {
                    reply.result = kAviErrMemory;
                    break;
                }
                // Zero-filled so that the part the stream does not write is defined: a non-video
                // reply sends all param3 bytes, not just the number read.
                std::vector<std::uint8_t> buffer(param3, 0);
                std::int64_t bytes = 0;
                reply.result =
                    record->stream->read(static_cast<std::int32_t>(param1), static_cast<std::int32_t>(param2),
                                         param3 ? buffer.data() : nullptr, param3, &bytes, nullptr);
                // A video reply has only the result; the bytes stay in the record, replacing the
                // frame held before. With a 4096-byte buffer, a reported 5000 is stored as 4096
                // and a negative count as 0.
                if (video) {
                    // Differs from the old game: the size the codec is told
                    // never exceeds the bytes the frame buffer holds.
                    record->pending_size = static_cast<std::uint32_t>(
                        std::clamp<std::int64_t>(bytes, 0, static_cast<std::int64_t>(buffer.size())));
                    record->pending = std::move(buffer);
                } else {
                    // Moved out because buffer ends with this case, before the reply is sent.
                    scratch = std::move(buffer);
                    reply.payload = scratch;
                }
                break;
            }
            case HelperOp::find:
                reply.result = record ? record->stream->find_sample(static_cast<std::int32_t>(param1),
                                                                    static_cast<std::int32_t>(param2))
                                      : -1;
                break;
            case HelperOp::decompress:
                if (!record) {
                    reply.result = kIcErrBadHandle;
                    break;
                }
                reply.result = decode_frame(setup.codec, *record, param1, body);
                if (reply.result == 0) {
                    // The picture is needed only for its reply: it is let go
                    // once sent, so that no open stream holds one.
                    send(io, Reply{0, record->image});
                    std::vector<std::uint8_t>().swap(record->image);
                    // The reply has gone out already; going on to the common send would give the
                    // client a second one.
                    continue;
                }
                break;
            case HelperOp::release:
                if (found != table.end()) table.erase(found);
                break;
            case HelperOp::quit:
                send(io, reply);
                return 0;
            default:
                // The payload has been consumed by now, so an unknown operation can be refused and
                // the next request still lines up.
                reply.result = -1;
                break;
        }
        send(io, reply);
    }
    // Reached when the input ends or a length is over the limit; streams still open are destroyed
    // with the table.
    return 0;
}

}  // namespace indeo
