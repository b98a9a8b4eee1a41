/*
 * Tests how one pending video frame becomes a bitmap, and how the codec that does it is found and
 * loaded. Most cases build a small AVI in memory, open it as a stream record, put their own
 * pending bytes in it and call decode_frame with a wanted output format. What the codec was asked
 * is then read from a list of strings, from a log written by a fake driver library, or from the
 * pixels of a real libavcodec decode. The record holds the opened codec handle between calls, so
 * the codec has to outlive it. Variables set in the environment steer the fake library and reach
 * the whole process, so they are unset again after use.
 */
#include "tools/kv3indeo/stream.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sdlfe/indeo_protocol/protocol.h"
#include "testing/testing.h"
#include "tools/kv3indeo/codec.h"
#include "tools/kv3indeo/driver_records.h"
#include "tools/kv3indeo/tests/avi_writer.h"

namespace {

using kv3indeo_test::AviSpec;
using kv3indeo_test::Bytes;

// A codec that writes down every step it is asked for.
class RecordingCodec final : public indeo::Codec {
public:
    std::vector<std::string> calls;
    // The one handler that open takes. Setting it to 0 makes it refuse both handlers that
    // decode_frame tries.
    std::uint32_t accepts = kv3indeo_test::fcc("IV50");
    std::int32_t query_result = 0;
    std::uint32_t size_seen = 0;

    std::uintptr_t open(std::uint32_t handler) override {
        // Takes the code's four bytes in memory order, so a little-endian code reads as its text,
        // such as "XVID".
        calls.push_back("open " + std::string(reinterpret_cast<const char*>(&handler), 4));
        // A nonzero handle means opened; 0 is a refusal, which sends decode_frame on to its next
        // handler.
        return handler == accepts ? 7 : 0;
    }
    void close(std::uintptr_t) override { calls.push_back("close"); }
    std::intptr_t get_info(std::uintptr_t, std::span<std::uint8_t, 568>) override { return 0; }
    std::int32_t query(std::uintptr_t, std::span<std::uint8_t>, std::span<std::uint8_t>) override {
        calls.push_back("query");
        return query_result;
    }
    std::int32_t begin(std::uintptr_t, std::span<std::uint8_t>, std::span<std::uint8_t>) override {
        calls.push_back("begin");
        return 0;
    }
    std::int32_t end(std::uintptr_t) override {
        calls.push_back("end");
        return 0;
    }
    std::int32_t decompress(std::uintptr_t, std::uint32_t, std::span<std::uint8_t> in_format,
                            std::span<std::uint8_t>, std::span<std::uint8_t>,
                            std::span<std::uint8_t> out) override {
        // Bytes 20 to 23 of a BITMAPINFOHEADER are its image size, low byte first. The low three
        // are enough for the 77 set by record_of.
        size_seen = static_cast<std::uint32_t>(in_format[20] | in_format[21] << 8 | in_format[22] << 16);
        // Logs the length of the output buffer, which shows that decode_frame sized it from the
        // output format: 8 pixels of 16 bits in 6 rows give 96.
        calls.push_back("decompress " + std::to_string(out.size()));
        return 0;
    }
};

// Opens the AVI from memory whatever path is asked for, then overwrites the pending frame. A
// failed open is reported but does not stop the caller, since EXPECT_TRUE lets the function go on.
std::unique_ptr<indeo::StreamRecord> record_of(const AviSpec& spec) {
    auto r = std::make_unique<indeo::StreamRecord>();
    const Bytes file = kv3indeo_test::write_avi(spec);
    EXPECT_TRUE(indeo::open_stream(*r, "movie.avi", indeo::kStreamVideo,
                                   [&](const std::string&) { return indeo::memory_source(file); }));
    // The buffer is deliberately longer than the frame size: a codec told 100 instead of 77 would
    // show that the buffer's length was used.
    r->pending.assign(100, 1);
    r->pending_size = 77;
    return r;
}

AviSpec spec_with(const char* handler) {
    AviSpec s;
    s.handler = handler;
    s.frames.push_back(Bytes(96, 0));
    return s;
}

std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
    return out;
}

// XVID is refused, so IV50 follows. The second decode has the same output format and adds only a
// decompress; the height of 7 rows then forces end, query and begin on the same handle, with 16 *
// 7 = 112 bytes of output. Releasing the record ends the decompression before it closes the
// handle.
TEST(DecodeFrame, OpensWithTheStreamsHandlerThenIv50AndBeginsOncePerFormat) {
    RecordingCodec codec;
    auto r = record_of(spec_with("XVID"));
    const Bytes out = kv3indeo_test::bitmap_header(8, -6, 16, 0);
    Bytes taller = kv3indeo_test::bitmap_header(8, -7, 16, 0);
    EXPECT_EQ(indeo::decode_frame(&codec, *r, 0, out), 0);
    EXPECT_EQ(indeo::decode_frame(&codec, *r, 0, out), 0);
    EXPECT_EQ(codec.size_seen, 77u) << "the size field carries the pending frame's bytes";
    EXPECT_EQ(indeo::decode_frame(&codec, *r, 0, taller), 0);
    indeo::release_stream(*r);
    EXPECT_EQ(joined(codec.calls),
              "open XVID, open IV50, query, begin, decompress 96, decompress 96, end, query, begin, "
              "decompress 112, "
              "end, close");
}

TEST(DecodeFrame, RefusalsAndTheirResults) {
    const Bytes out = kv3indeo_test::bitmap_header(8, -6, 16, 0);
    {
        // Never begun: closed without an end; a refused query is asked again.
        RecordingCodec codec;
        codec.query_result = -2;
        auto r = record_of(spec_with("IV50"));
        EXPECT_EQ(indeo::decode_frame(&codec, *r, 0, out), -2);
        // The handle from the first call is kept, so no second open is logged, but the refused
        // format is not remembered as begun.
        EXPECT_EQ(indeo::decode_frame(&codec, *r, 0, out), -2);
        indeo::release_stream(*r);
        EXPECT_EQ(joined(codec.calls), "open IV50, query, query, close");
    }
    {
        // Both handlers refused: -1, and the next decode tries anew.
        RecordingCodec codec;
        codec.accepts = 0;
        auto r = record_of(spec_with("IV41"));
        EXPECT_EQ(indeo::decode_frame(&codec, *r, 0, out), -1);
        EXPECT_EQ(indeo::decode_frame(&codec, *r, 0, out), -1);
        EXPECT_EQ(joined(codec.calls), "open IV41, open IV50, open IV41, open IV50");
    }
    {
        RecordingCodec codec;
        auto r = record_of(spec_with("IV50"));
        // One byte short of the 40-byte bitmap header.
        EXPECT_EQ(indeo::decode_frame(&codec, *r, 0, Bytes(39, 0)), -2) << "short output format";
        EXPECT_EQ(indeo::decode_frame(nullptr, *r, 0, out), -1) << "no codec";
        // Differs from the old game: a picture above the reply limit.
        EXPECT_EQ(
            indeo::decode_frame(&codec, *r, 0, kv3indeo_test::bitmap_header(0x7FFFFFFF, 0x7FFFFFFF, 32, 0)),
            -3);
        // Comes last because it spoils the record for further decodes.
        r->stream_format.resize(39);
        EXPECT_EQ(indeo::decode_frame(&codec, *r, 0, out), -2) << "short stream format";
        // The refusals above are decided before the codec is touched: not even an open is logged.
        EXPECT_TRUE(codec.calls.empty()) << joined(codec.calls);
    }
}

// Rows are padded to 4 bytes and the height's sign is dropped: 3 pixels of 24 bits take 9 bytes,
// padded to 12, and 3 of 16 bits take 6, padded to 8, so two rows make 16. The last case comes
// just under 2 to the 64th and would be wrong if a step were done in 32 bits.
TEST(DecodeFrame, ImageSizes) {
    struct Case {
        std::int32_t w, h;
        std::uint16_t bits;
        std::uint64_t bytes;
    } cases[] = {{320, -240, 16, 153600},
                 {3, 1, 24, 12},
                 {3, -2, 16, 16},
                 {640, 480, 16, 614400},
                 {0x7FFFFFFF, -0x7FFFFFFF, 32, 0x1FFFFFFFCull * 0x7FFFFFFFull}};
    for (const Case& c : cases)
        EXPECT_EQ(indeo::image_bytes(kv3indeo_test::bitmap_header(c.w, c.h, c.bits, 0)), c.bytes)
            << c.w << "x" << c.h;
}

// A module loader whose libraries have no symbols.
class EmptyLoader final : public indeo::ModuleLoader {
    class Empty final : public indeo::Module {
        void* symbol(const char*) override { return nullptr; }
    };

public:
    // Succeeds for whatever path it gets, so a failure in load_codec must come from the missing
    // entry point and not from loading.
    std::unique_ptr<indeo::Module> load(const std::string&, std::uint32_t&) override {
        return std::make_unique<Empty>();
    }
};

TEST(LoadCodec, ErrorTextsAndTheFallBack) {
    kv3test::TempDir dir;
    std::string error;
    const std::string missing = (dir / "Ir50_32.dll").string();
    EXPECT_FALSE(indeo::load_codec(missing, error));
    EXPECT_EQ(error, "LoadLibrary " + missing + " failed, error 2");

    EmptyLoader empty;
    EXPECT_FALSE(indeo::load_codec("x.so", error, empty));
    EXPECT_EQ(error, "no DriverProc in the codec");

    // The fake library reads this as the step to refuse. It is unset right after the load because
    // later tests use the same library.
    setenv("KV3_FAKE_CODEC_REFUSE", "load", 1);
    EXPECT_FALSE(indeo::load_codec(KV3_FAKE_CODEC, error));
    unsetenv("KV3_FAKE_CODEC_REFUSE");
    EXPECT_EQ(error, "the codec refused DRV_LOAD");

    // A file there that is no library of this system: the libavcodec back end.
    kv3test::write_file(missing, "MZ not a library here");
    // Despite its name, the path now has a file, written just above; that alone turns the earlier
    // error 2 into a working codec.
    auto codec = indeo::load_codec(missing, error);
    ASSERT_TRUE(codec);
    // Success also clears the text left by the failed load before it.
    EXPECT_EQ(error, "");
    EXPECT_NE(codec->open(kv3indeo_test::fcc("IV50")), 0u);
    // Lower case is accepted too, so the back end compares handlers without regard to case.
    EXPECT_NE(codec->open(kv3indeo_test::fcc("iv41")), 0u);
    EXPECT_NE(codec->open(kv3indeo_test::fcc("IV32")), 0u);
    EXPECT_EQ(codec->open(kv3indeo_test::fcc("XVID")), 0u);

    // A fifo or a device as the codec is refused at once, never handed to the
    // system's loader, which would wait on it for good.
    kv3test::make_fifo(dir / "pipe.dll");
    for (const std::string& path : {(dir / "pipe.dll").string(), std::string("/dev/zero")}) {
        EXPECT_FALSE(indeo::load_codec(path, error)) << path;
        EXPECT_EQ(error, "LoadLibrary " + path + " failed, error 22") << path;
    }
}

// The libavcodec back end asked for by name: no file is looked at and the
// loader is never asked (this one would give a library without DriverProc).
TEST(LoadCodec, TheBuiltInDecoderByNameLoadsNothing) {
    EmptyLoader empty;
    std::string error = "left over";
    auto codec = indeo::load_codec(indeo::kLibavcodecCodec, error, empty);
    ASSERT_TRUE(codec) << error;
    EXPECT_EQ(error, "");
    EXPECT_NE(codec->open(kv3indeo_test::fcc("IV50")), 0u);
    EXPECT_EQ(codec->open(kv3indeo_test::fcc("XVID")), 0u);
}

TEST(LoadCodec, TheFakeLibraryLogsTheDriverMessages) {
    kv3test::TempDir dir;
    const std::string log = (dir / "codec.log").string();
    // Set before load_codec, since DRV_LOAD and DRV_ENABLE are sent while the library is being
    // loaded.
    setenv("KV3_FAKE_CODEC_LOG", log.c_str(), 1);
    std::string error;
    auto codec = indeo::load_codec(KV3_FAKE_CODEC, error);
    ASSERT_TRUE(codec) << error;
    {
        // The record lives in its own block: its destruction sends the end and close messages,
        // which must be in the log before it is read below. The codec is still alive at that
        // point.
        auto r = record_of(spec_with("XVID"));
        const Bytes out = kv3indeo_test::bitmap_header(8, -6, 16, 0);
        r->pending = kv3indeo_test::raw565_frame(8, 6, 0);
        r->pending_size = 96;
        EXPECT_EQ(indeo::decode_frame(codec.get(), *r, 0, out), 0);
        // The flag is what makes the log say "delta" here, where the first call gave "key".
        EXPECT_EQ(indeo::decode_frame(codec.get(), *r, indeo::kIcDecompressNotKeyFrame, out), 0);
        // Rows of 16 bytes, top first: the source exactly.
        EXPECT_EQ(r->image, r->pending);
    }
    unsetenv("KV3_FAKE_CODEC_LOG");
    const std::string text = kv3test::read_file(log);
    // The opening messages are matched as one unbroken run, so their order counts; the later ones
    // are only looked for one by one.
    EXPECT_NE(text.find("DRV_LOAD\nDRV_ENABLE\nDRV_OPEN XVID refused\nDRV_OPEN IV50 "), std::string::npos)
        << text;
    for (const char* line : {"ICM_DECOMPRESS_QUERY", "ICM_DECOMPRESS_BEGIN", " key\n", " delta\n",
                             "ICM_DECOMPRESS_END", "DRV_CLOSE"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

// PNG frames, which FFmpeg encodes itself, through the libavcodec back end.
Bytes png_frame(int w, int h, const Bytes& rgb) {
    const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!enc) return {};
    AVCodecContext* ctx = avcodec_alloc_context3(enc);
    ctx->width = w;
    ctx->height = h;
    ctx->pix_fmt = AV_PIX_FMT_RGB24;
    // A video encoder does not open without a time base; the value has no effect on the pixels.
    ctx->time_base = {1, 15};
    Bytes out;
    if (avcodec_open2(ctx, enc, nullptr) == 0) {
        AVFrame* f = av_frame_alloc();
        f->width = w;
        f->height = h;
        f->format = AV_PIX_FMT_RGB24;
        // Allocates from the format, width and height, which therefore have to be set first.
        av_frame_get_buffer(f, 0);
        // Copied row by row because FFmpeg may pad its rows beyond w * 3 bytes.
        for (int y = 0; y < h; ++y)
            std::copy_n(&rgb[static_cast<std::size_t>(y * w * 3)], w * 3, f->data[0] + y * f->linesize[0]);
        AVPacket* p = av_packet_alloc();
        if (avcodec_send_frame(ctx, f) == 0 && avcodec_receive_packet(ctx, p) == 0)
            out.assign(p->data, p->data + p->size);
        av_packet_free(&p);
        av_frame_free(&f);
    }
    avcodec_free_context(&ctx);
    return out;
}

TEST(AvCodecBackEnd, DecodesToTheAskedFormat) {
    // An odd width, so that the output rows need padding in both depths.
    constexpr int w = 5, h = 3;
    Bytes rgb;
    // Sums wrap at 256 and differ between channels, so swapped colours or pixels show up: pixel 0
    // is 0, 90, 180 and pixel 6 is 222, 56, 146.
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c) rgb.push_back(static_cast<std::uint8_t>(i * 37 + c * 90));
    const Bytes png = png_frame(w, h, rgb);
    ASSERT_FALSE(png.empty());
    AviSpec s;
    s.handler = "MPNG";
    s.width = w;
    s.height = h;
    s.frames = {png};
    const auto px = [&](int x, int y) { return &rgb[static_cast<std::size_t>((y * w + x) * 3)]; };
    // Compression 3 means that colour masks follow the header, here for 5-6-5 bits. With
    // compression 0, 16 bits mean 5-5-5. A negative height asks for the top row first.
    struct Case {
        const char* name;
        std::int32_t height;
        std::uint16_t bits;
        std::uint32_t compression;
        std::vector<std::uint32_t> masks;
    } cases[] = {{"565 top first", -h, 16, 3, {0xF800, 0x07E0, 0x001F}},
                 {"555 bottom first", h, 16, 0, {}},
                 {"24 bits", -h, 24, 0, {}}};
    auto codec = indeo::avcodec_codec();
    for (const Case& c : cases) {
        auto r = record_of(s);
        // record_of filled the pending frame with its own bytes, so the PNG has to be put in
        // afterwards.
        r->pending = png;
        r->pending_size = static_cast<std::uint32_t>(png.size());
        Bytes out = kv3indeo_test::bitmap_header(w, c.height, c.bits, c.compression);
        for (std::uint32_t m : c.masks) kv3indeo_test::put32(out, m);
        ASSERT_EQ(indeo::decode_frame(codec.get(), *r, 0, out), 0) << c.name;
        // Row length rounded up to 4 bytes: 5 pixels of 16 bits give 10, so 12; of 24 bits give
        // 15, so 16.
        const std::size_t stride = (static_cast<std::size_t>(c.bits) * w / 8 + 3) / 4 * 4;
        for (int y = 0; y < h; ++y) {
            // In a bottom-first image, source row 0 is the last stored row, 2 of 0 to 2.
            const int row = c.height < 0 ? y : h - 1 - y;
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = &r->image[static_cast<std::size_t>(row) * stride];
                const std::uint8_t* want = px(x, y);
                if (c.bits == 24) {
                    // Bitmaps of 24 bits store blue, green, red, the reverse of the source order.
                    EXPECT_EQ(p[3 * x], want[2]) << c.name;
                    EXPECT_EQ(p[3 * x + 1], want[1]) << c.name;
                    EXPECT_EQ(p[3 * x + 2], want[0]) << c.name;
                } else {
                    const unsigned v = p[2 * x] | p[2 * x + 1] << 8;
                    // Low bits are cut off, not rounded. Pixel 0 (0, 90, 180) gives 22 << 5 | 22 =
                    // 726 as 5-6-5 and 11 << 5 | 22 = 374 as 5-5-5.
                    const unsigned expected = c.compression == 3
                                                  ? (want[0] >> 3) << 11 | (want[1] >> 2) << 5 | want[2] >> 3
                                                  : (want[0] >> 3) << 10 | (want[1] >> 3) << 5 | want[2] >> 3;
                    EXPECT_EQ(v, expected) << c.name << " at " << x << "," << y;
                }
            }
        }
    }
}

}  // namespace

namespace {

// Follows a refusal through the real driver messages: decode_frame returns the driver's -2, and
// since nothing began, destroying the record sends a close without an end.
TEST(LoadCodec, ARefusedQueryIsPassedThroughAndNothingBegins) {
    kv3test::TempDir dir;
    const std::string log = (dir / "codec.log").string();
    setenv("KV3_FAKE_CODEC_LOG", log.c_str(), 1);
    setenv("KV3_FAKE_CODEC_REFUSE", "query", 1);
    std::string error;
    auto codec = indeo::load_codec(KV3_FAKE_CODEC, error);
    ASSERT_TRUE(codec) << error;
    {
        auto r = record_of(spec_with("IV50"));
        EXPECT_EQ(indeo::decode_frame(codec.get(), *r, 0, kv3indeo_test::bitmap_header(8, -6, 16, 0)), -2);
    }
    unsetenv("KV3_FAKE_CODEC_REFUSE");
    unsetenv("KV3_FAKE_CODEC_LOG");
    const std::string text = kv3test::read_file(log);
    EXPECT_NE(text.find("ICM_DECOMPRESS_QUERY"), std::string::npos) << text;
    EXPECT_EQ(text.find("ICM_DECOMPRESS_BEGIN"), std::string::npos) << text;
    EXPECT_EQ(text.find("ICM_DECOMPRESS_END"), std::string::npos) << text;
    EXPECT_NE(text.find("DRV_CLOSE"), std::string::npos) << text;
}

}  // namespace
