/*
 * Drives the helper's request loop in one process, with no pipes: requests are encoded into one
 * block of bytes, served from memory, and the collected output is parsed back into answers. Nearly
 * every test goes through run, which sets up the same small movie and a load error, and expects
 * serve to return 0. Answers come in the order of the requests, so a test finds each by its index,
 * and a missing answer at the end tells that the loop stopped. Runs given a seed name also save
 * their input for the fuzz target.
 */
#include "tools/kv3indeo/serve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "sdlfe/indeo_protocol/protocol.h"
#include "testing/testing.h"
#include "tools/kv3indeo/codec.h"
#include "tools/kv3indeo/tests/avi_writer.h"

namespace {

using kv3indeo_test::Bytes;

// Requests from memory; a declared payload past the bytes given reads as
// zeros up to `virtual_zeros` more bytes (so a 64 MiB payload costs nothing
// here), then the input ends.
class MemoryIo final : public indeo::ServeIo {
public:
    explicit MemoryIo(Bytes in, std::size_t virtual_zeros = 0) : in_(std::move(in)), zeros_(virtual_zeros) {}
    // Gives fewer than n bytes only when both the real bytes and the zeros are used up, which is
    // the end of the input. With 4 real bytes and 10 zeros left, a read of 8 gives 4 of each and
    // leaves 6 zeros. at_ never passes the size, so the subtraction cannot wrap.
    std::size_t read(void* to, std::size_t n) override {
        const std::size_t real = std::min(n, in_.size() - at_);
        if (real) std::memcpy(to, in_.data() + at_, real);
        at_ += real;
        const std::size_t more = std::min(n - real, zeros_);
        std::memset(static_cast<std::uint8_t*>(to) + real, 0, more);
        zeros_ -= more;
        return real + more;
    }
    // Never fails, so in these tests the loop ends through its input alone.
    bool write(const void* from, std::size_t n) override {
        const auto* p = static_cast<const std::uint8_t*>(from);
        out.insert(out.end(), p, p + n);
        return true;
    }
    Bytes out;

private:
    Bytes in_;
    std::size_t at_ = 0;
    std::size_t zeros_;
};

Bytes request(std::uint32_t op, std::uint32_t handle = 0, std::uint32_t p1 = 0, std::uint32_t p2 = 0,
              std::uint32_t p3 = 0, const Bytes& payload = {}, std::uint32_t declared = 0xFFFFFFFF) {
    indeo::HelperRequest r;
    r.op = op;
    r.handle = handle;
    r.argument2 = p1;
    r.argument3 = p2;
    r.argument4 = p3;
    // 0xFFFFFFFF stands for the payload's real size. Another value makes a header that promises
    // more than follows, as the tests of cut-off and oversized payloads need.
    r.payload_length = declared == 0xFFFFFFFF ? static_cast<std::uint32_t>(payload.size()) : declared;
    const auto h = indeo::encode_request(r);
    Bytes b(h.size() + payload.size());
    std::copy(h.begin(), h.end(), b.begin());
    std::copy(payload.begin(), payload.end(), b.begin() + static_cast<std::ptrdiff_t>(h.size()));
    return b;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

struct Answer {
    std::int32_t result;
    Bytes payload;
};

std::vector<Answer> replies(const Bytes& out) {
    std::vector<Answer> v;
    std::span<const std::uint8_t> rest(out);
    while (!rest.empty()) {
        const auto p = indeo::parse_reply(rest, indeo::kHelperPayloadLimit);
        EXPECT_EQ(p.status, indeo::ReplyStatus::complete);
        // Without a complete reply there is no length to go on by, so the rest is left unparsed;
        // the EXPECT above has already marked the test as failed.
        if (p.status != indeo::ReplyStatus::complete) break;
        // The parsed payload may refer to `out`, so the answer takes a copy of its own.
        v.push_back({p.header.result, Bytes(p.payload.begin(), p.payload.end())});
        rest = rest.subspan(p.consumed);
    }
    return v;
}

Bytes movie() {
    kv3indeo_test::AviSpec s;
    for (int i = 0; i < 3; ++i) s.frames.push_back(kv3indeo_test::raw565_frame(8, 6, i));
    // Two sound chunks, 6 bytes of 1 and 10 bytes of 2, so that a read can cross from one to the
    // other at byte 6 and run out at byte 16.
    s.sound = {Bytes(6, 1), Bytes(10, 2)};
    return kv3indeo_test::write_avi(s);
}

// Serves `input` with the movie at every path but "" and "missing.avi".
std::vector<Answer> run(const Bytes& input, indeo::Codec* codec = nullptr, const char* seed = nullptr,
                        std::size_t zeros = 0) {
    if (seed) {
        // The fuzz target's input: the movie's length, the movie, the requests.
        const Bytes file = movie();
        Bytes framed;
        kv3indeo_test::put32(framed, static_cast<std::uint32_t>(file.size()));
        framed.insert(framed.end(), file.begin(), file.end());
        framed.insert(framed.end(), input.begin(), input.end());
        kv3test::save_seed("fuzz_indeo_serve", seed, kv3test::bytes(framed));
    }
    // The virtual zeros are not part of a saved seed, so a run that uses them passes no seed name.
    MemoryIo io(input, zeros);
    indeo::ServeSetup setup;
    // A null codec stands for one that did not load. The path and the error are both set in every
    // run, and which of them the hello reports depends on the codec alone.
    setup.codec = codec;
    setup.codec_path = "C:\\KV3\\Ir50_32.dll";
    setup.load_error = "LoadLibrary Ir50_32.dll failed, error 2";
    const Bytes file = movie();
    // Holds its own copy of the movie, and every open gets a separate source.
    setup.opener = [file](const std::string& path) -> std::unique_ptr<indeo::ByteSource> {
        if (path.empty() || path == "missing.avi") return nullptr;
        return indeo::memory_source(file);
    };
    // Zero is expected however the input ends: at a quit, between two requests, or in the middle
    // of one.
    EXPECT_EQ(indeo::serve(io, setup), 0);
    return replies(io.out);
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The stream types "vids" and "auds", with the first character in the lowest byte.
constexpr std::uint32_t kVids = 0x73646976u, kAuds = 0x73647561u;

TEST(Serve, HelloSaysWhetherTheCodecLoaded) {
    auto codec = indeo::avcodec_codec();
    auto loaded = run(request(1), codec.get(), "hello");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].result, 1);
    EXPECT_EQ(loaded[0].payload, text("Indeo 5 from C:\\KV3\\Ir50_32.dll"));
    auto failed = run(request(1));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].result, -1);
    EXPECT_EQ(failed[0].payload, text("LoadLibrary Ir50_32.dll failed, error 2"));
}

TEST(Serve, HandlesCountFromOneAndAFailedOpenUsesNone) {
    const auto r =
        run(cat({request(2, 0, kVids, 0, 0, text("a.avi")), request(2, 0, kVids, 0, 0, text("missing.avi")),
                 request(2, 0, kVids, 0, 0, {}), request(2, 0, kAuds, 0, 0, text("b.avi"))}),
            nullptr, "opens");
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].result, 0);
    // The new handle is the payload, four bytes with the lowest first; the result only says that
    // the open succeeded.
    EXPECT_EQ(r[0].payload, (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(r[1].result, static_cast<std::int32_t>(0x8004406Fu));
    EXPECT_TRUE(r[1].payload.empty());
    EXPECT_EQ(r[2].result, static_cast<std::int32_t>(0x8004406Fu)) << "an empty path";
    // Two opens failed in between and used no number, so this is handle 2.
    EXPECT_EQ(r[3].payload, (Bytes{2, 0, 0, 0}));
}

TEST(Serve, EveryOpOnAStream) {
    const Bytes out = kv3indeo_test::bitmap_header(8, -6, 16, 0);
    auto codec = indeo::avcodec_codec();
    const auto r = run(cat({
                           request(2, 0, kVids, 0, 0, text("a.avi")),  // 1
                           request(2, 0, kAuds, 0, 0, text("a.avi")),  // 2
                           request(3, 1),                              // format
                           request(4, 1),                              // info
                           request(5, 1),                              // length
                           request(6, 1, 1, 1, 200),                   // read video: no payload
                           request(6, 2, 0, 100, 4096),                // read sound: the whole buffer
                           request(6, 2, 0, 1, 0),                     // read without a buffer
                           request(7, 1, 2, 0x14),                     // find
                           request(8, 1, 0, 0, 0, Bytes(12, 0)),       // decompress, short format: -2
                           request(9, 1),                              // release
                           request(3, 1),                              // format of a released handle
                           request(11),                                // unknown op
                           request(10),                                // quit
                           request(1),                                 // never read
                       }),
                       codec.get(), "ops");
    // One answer fewer than the 15 requests: the quit is answered and ends the loop, and the hello
    // behind it is never read.
    ASSERT_EQ(r.size(), 14u);
    EXPECT_EQ(r[2].result, 0);
    EXPECT_EQ(r[2].payload, kv3indeo_test::bitmap_header(8, 6, 16, kv3indeo_test::fcc("IV50")));
    // The size of the stream information record in its one-byte text form, with a name of 64
    // characters. It starts with the stream's type, hence the 'v'.
    ASSERT_EQ(r[3].payload.size(), 140u);
    EXPECT_EQ(r[3].payload[0], 'v');
    EXPECT_EQ(r[4].result, 3);
    EXPECT_EQ(r[5].result, 0);
    EXPECT_TRUE(r[5].payload.empty());
    // The payload is as long as the buffer asked for, although the stream holds only 16 bytes:
    // bytes 0 to 5 are 1, bytes 6 to 15 are 2, and the rest is zero.
    ASSERT_EQ(r[6].payload.size(), 4096u);
    EXPECT_EQ(r[6].payload[0], 1);
    EXPECT_EQ(r[6].payload[6], 2) << "the read spans the two sound chunks";
    EXPECT_EQ(r[6].payload[16], 0) << "the unread tail is zero";
    EXPECT_TRUE(r[7].payload.empty());
    EXPECT_EQ(r[8].result, 0);
    // 12 bytes are too few for a bitmap header.
    EXPECT_EQ(r[9].result, -2);
    EXPECT_EQ(r[10].result, 0);
    EXPECT_EQ(r[11].result, -1);
    // Once released, the handle answers as one that was never opened.
    EXPECT_EQ(r[12].result, -1);
    EXPECT_EQ(r[13].result, 0);
    EXPECT_TRUE(r[13].payload.empty());
}

TEST(Serve, UnknownHandlesAnswerByOp) {
    const auto r = run(cat({request(3, 9), request(4, 9), request(5, 9), request(6, 9), request(7, 9),
                            request(8, 9, 0, 0, 0, Bytes(40, 0)), request(9, 9), request(0)}),
                       nullptr, "unknown");
    std::vector<std::int32_t> results;
    for (const Answer& a : r) results.push_back(a.result);
    // In the order of the requests: length and release answer 0 for a handle that does not exist,
    // decompress -8 and the others -1. The last is no handle's fault: op 0 is unknown.
    EXPECT_EQ(results, (std::vector<std::int32_t>{-1, -1, 0, -1, -1, -8, 0, -1}));
}

TEST(Serve, DecompressWithoutACodecAndOversizedAsks) {
    const Bytes out = kv3indeo_test::bitmap_header(8, -6, 16, 0);
    // 65536 x 65536 x 4 bytes is 16 GiB. In 32 bits that product wraps to 0, so the size has to be
    // worked out in a wider type to be refused.
    const Bytes huge = kv3indeo_test::bitmap_header(0x10000, -0x10000, 32, 0);
    const auto r =
        run(cat({request(2, 0, kVids, 0, 0, text("a.avi")), request(6, 1, 0, 1, 96),
                 request(8, 1, 0, 0, 0, out), request(6, 1, 0, 1, 0x4000001), request(8, 1, 0, 0, 0, huge)}),
            nullptr, "oversized");
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[2].result, -1) << "no codec";
    // Differs from the old game: neither is allocated.
    EXPECT_EQ(r[3].result, static_cast<std::int32_t>(0x80044067u));
    EXPECT_TRUE(r[3].payload.empty());
    // There is no codec in this run either, yet the answer is -3 and not -1: the size is judged
    // before the codec is looked for.
    EXPECT_EQ(r[4].result, -3);
}

// The streams open at once are bounded: the seventeenth open fails as any
// open does, and a release makes room again. A video read keeps its frame,
// so one asking more than the frame limit is refused before it is made; one
// at the limit is taken.
TEST(Serve, OpenStreamsAndTheirFramesAreBounded) {
    Bytes in;
    // The <= makes one open more than the limit.
    for (std::size_t i = 0; i <= indeo::kHelperMaxStreams; ++i)
        in = cat({in, request(2, 0, kVids, 0, 0, text("a.avi"))});
    in = cat({in, request(9, 3), request(2, 0, kVids, 0, 0, text("a.avi")),
              request(6, 1, 0, 1, indeo::kHelperFrameLimit + 1),
              request(6, 1, 0, 1, indeo::kHelperFrameLimit)});
    const auto r = run(in, nullptr, "bounds");
    // The limit's opens, then the one too many, the release, the open after it and the two reads.
    ASSERT_EQ(r.size(), indeo::kHelperMaxStreams + 5);
    for (std::size_t i = 0; i < indeo::kHelperMaxStreams; ++i) EXPECT_EQ(r[i].result, 0) << i;
    const std::size_t over = indeo::kHelperMaxStreams;
    EXPECT_EQ(r[over].result, static_cast<std::int32_t>(0x8004406Fu));
    EXPECT_TRUE(r[over].payload.empty());
    EXPECT_EQ(r[over + 1].result, 0) << "the release";
    EXPECT_EQ(r[over + 2].result, 0) << "an open after the release";
    // The refused open used no number and the released 3 is not given out again, so after 16 comes
    // 17.
    EXPECT_EQ(r[over + 2].payload, (Bytes{17, 0, 0, 0}));
    EXPECT_EQ(r[over + 3].result, static_cast<std::int32_t>(0x80044067u));
    EXPECT_EQ(r[over + 4].result, 0);
    EXPECT_TRUE(r[over + 4].payload.empty());
}

TEST(Serve, TheEndsOfTheLoop) {
    // A length above the limit ends without a reply; the limit itself is read.
    EXPECT_TRUE(run(cat({request(11, 0, 0, 0, 0, {}, 0x4000001), request(1)})).empty());
    // All 64 MiB are read from MemoryIo's zeros, and only then is the unknown op answered with -1.
    const auto at_limit = run(request(11, 0, 0, 0, 0, {}, 0x4000000), nullptr, nullptr, 0x4000000);
    ASSERT_EQ(at_limit.size(), 1u);
    EXPECT_EQ(at_limit[0].result, -1);
    // A short payload or a short header: no reply.
    EXPECT_TRUE(run(request(2, 0, kVids, 0, 0, {}, 10)).empty());
    EXPECT_TRUE(run(Bytes(27, 0)).empty());
    // A payload given to an op without one is read and ignored.
    const auto r = run(cat({request(5, 0, 0, 0, 0, text("ignored")), request(10)}));
    // Two answers show that the 7 bytes were consumed: left in the input, they would have been
    // taken for the start of the quit's header.
    ASSERT_EQ(r.size(), 2u);
}

}  // namespace
