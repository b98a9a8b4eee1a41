#include "tools/kv3import/convert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

extern "C" {
#include <libavutil/frame.h>
}

#include "korv3/fmvimport/mpeg1_decoder.h"
#include "testing/testing.h"
#include "tools/kv3import/frames_out.h"
#include "tools/kv3import/movie_header.h"
#include "tools/kv3import/tests/avi_writer.h"
#include "tools/kv3import/tests/ffmpeg_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string write_avi(const kv3test::TempDir& dir, const std::string& name, const kv3test::AviSpec& spec) {
    const std::string path = (dir / name).string();
    kv3test::write_file(path, kv3test::avi_bytes(spec));
    return path;
}

// The luma of every picture of an MPEG-1 file, in order.
std::vector<std::string> pictures_of(const std::string& m1v) {
    std::vector<std::string> out;
    auto d = korv3::Mpeg1Decoder::open(m1v);
    if (!d) return out;
    korv3::Mpeg1Picture p;
    while (d->next_picture(p)) {
        std::string luma;
        for (int y = 0; y < p.height; ++y)
            luma.append(reinterpret_cast<const char*>(p.planes[0] + y * p.strides[0]), static_cast<std::size_t>(p.width));
        out.push_back(luma);
    }
    return out;
}

double mean(const std::string& luma) {
    double sum = 0;
    for (const char c : luma) sum += static_cast<unsigned char>(c);
    return luma.empty() ? 0 : sum / static_cast<double>(luma.size());
}

TEST(WriteM1v, EveryPictureTwiceAndTheLastRepeatedPastTheSourcesEnd) {
    kv3test::TempDir dir;
    const std::string avi = write_avi(dir, "m.avi", kv3test::tiny_movie(6, true));
    const struct {
        std::uint32_t frames;
        std::size_t pictures;
    } cases[] = {{6, 12}, {3, 6}, {10, 20}, {0, 0}};
    for (const auto& c : cases) {
        const std::string out = (dir / ("m" + std::to_string(c.frames) + ".m1v")).string();
        std::string error;
        ASSERT_TRUE(kv3import::write_m1v(avi, out, c.frames, error)) << error;
        const std::vector<std::string> pictures = pictures_of(out);
        ASSERT_EQ(pictures.size(), c.pictures) << c.frames;
        for (std::size_t i = 0; i + 1 < pictures.size(); i += 2)
            EXPECT_NEAR(mean(pictures[i]), mean(pictures[i + 1]), 1.0) << c.frames << " " << i;
        if (c.frames == 10) {  // pictures 12..19 repeat the sixth frame
            for (std::size_t i = 12; i < 20; ++i) EXPECT_NEAR(mean(pictures[i]), mean(pictures[10]), 1.0) << i;
        }
    }
}

TEST(WriteM1v, PacketsThatDecodeToNothingGiveBlackPictures) {
    kv3test::TempDir dir;
    kv3test::AviSpec a = kv3test::tiny_movie(4, false);
    // Too short for a picture: the decoder gives nothing for either.
    a.chunks[0].data = "short";
    a.chunks[1].data = "short";
    const std::string avi = write_avi(dir, "m.avi", a);
    std::vector<double> luma;
    std::vector<double> chroma;
    std::string error;
    ASSERT_TRUE(kv3import::convert_movie(
        avi, 4, [](std::int32_t w, std::int32_t h) { return w == 64 && h == 48; },
        [&](const AVFrame& p) {
            luma.push_back(p.data[0][0] + p.data[0][47 * p.linesize[0]]);
            chroma.push_back(p.data[1][0] + p.data[2][0]);
            return true;
        },
        error))
        << error;
    ASSERT_EQ(luma.size(), 4u);
    EXPECT_EQ(luma[0], 32);   // luma 16 twice
    EXPECT_EQ(chroma[0], 256);  // chroma 128 twice
    EXPECT_EQ(luma[1], 32);
    EXPECT_NE(luma[2], 32);
}

TEST(WriteM1v, ErrorsBeforeTheFirstPicture) {
    kv3test::TempDir dir;
    const std::string avi = write_avi(dir, "m.avi", kv3test::tiny_movie(2, false));
    kv3test::AviSpec unknown = kv3test::tiny_movie(2, false);
    unknown.streams[0].handler = "ZQZQ";
    unknown.streams[0].format.replace(16, 4, "ZQZQ");
    const std::string unknown_avi = write_avi(dir, "u.avi", unknown);
    std::string wav = (dir / "s.wav").string();
    kv3test::write_file(wav, "RIFF" + kv3test::le32(4 + 8 + 18 + 8 + 2) + "WAVE" +
                                 kv3test::riff_chunk("fmt ", kv3test::wave_format_u8(1, 8000)) +
                                 kv3test::riff_chunk("data", "\x80\x80"));
    const struct {
        const char* name;
        std::string source, output;
        const char* error;
    } cases[] = {
        {"missing source", (dir / "none.avi").string(), (dir / "a.m1v").string(), "cannot open"},
        {"sound only", wav, (dir / "b.m1v").string(), "no video"},
        {"unknown codec", unknown_avi, (dir / "c.m1v").string(), "no decoder for its video (none)"},
        {"output folder missing", avi, (dir / "no" / "d.m1v").string(), "cannot write"},
        // Differs from the old game: a write that fails fails the movie.
        {"device full", avi, "/dev/full", "cannot write"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(kv3import::write_m1v(c.source, c.output, 2, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// A short mark of every picture convert_movie hands over for `frames`: its
// size and a hash of its luma, which pictures of other colours do not share.
std::vector<std::string> converted_marks(const std::string& source, std::uint32_t frames,
                                         std::string& error) {
    std::vector<std::string> out;
    const auto on_frame = [&](const AVFrame& f) {
        std::string luma;
        for (int y = 0; y < f.height; ++y)
            luma.append(reinterpret_cast<const char*>(f.data[0] + y * f.linesize[0]),
                        static_cast<std::size_t>(f.width));
        out.push_back(std::to_string(f.width) + "x" + std::to_string(f.height) + " " +
                      std::to_string(std::hash<std::string>{}(luma)));
        return true;
    };
    if (!kv3import::convert_movie(
            source, frames, [](std::int32_t, std::int32_t) { return true; }, on_frame, error))
        out.clear();
    return out;
}

// A movie far into a file of more than 4 GiB, sparse so that it costs no disk:
// a JUNK chunk of 3 GiB opens its movie data list, so that every chunk and the
// index lie past 2^31, and a hole after its RIFF leads to the file's last
// bytes. It converts as the movie alone does, and its header reads as the
// movie's: the reads, seeks and sizes go through 64-bit offsets on every system.
TEST(ConvertMovie, AMoviePastTwoGigabytesInAFileOverFourConvertsAsTheMovieItHolds) {
    constexpr std::uint32_t kJunk = std::uint32_t{3} << 30;
    kv3test::TempDir dir;
    const kv3test::AviSpec spec = kv3test::tiny_movie(3, true);
    const std::string plain = write_avi(dir, "plain.avi", spec);
    std::string avi = kv3test::avi_bytes(spec);
    const std::size_t movi = avi.find("movi");
    const std::size_t idx1 = avi.rfind("idx1");
    ASSERT_EQ(avi.compare(movi - 8, 4, "LIST"), 0);
    const auto add_to = [&avi](std::size_t at, std::uint32_t more) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(avi[at + static_cast<std::size_t>(i)]);
        avi.replace(at, 4, kv3test::le32(v + more));
    };
    add_to(4, 8 + kJunk);         // the RIFF
    add_to(movi - 4, 8 + kJunk);  // the movie data list
    for (std::size_t e = idx1 + 8; e + 16 <= avi.size(); e += 16) add_to(e + 8, 8 + kJunk);
    const fs::path far = dir / "far.avi";
    // The JUNK chunk opens with what reads as a picture of its own: a reader
    // that cannot pass over the chunk (a seek past 2^31 failed) takes it.
    const std::string stray = kv3test::riff_chunk("00dc", kv3test::raw_picture(64, 48, 7));
    kv3test::write_file(far, avi.substr(0, movi + 4) + "JUNK" + kv3test::le32(kJunk) + stray);
    kv3test::append_after_hole(far, kJunk - stray.size(), avi.substr(movi + 4));
    kv3test::append_after_hole(far, std::uint64_t{3} << 29, "TAIL");
    ASSERT_GT(fs::file_size(far), std::uint64_t{9} << 29);

    std::string error;
    const std::vector<std::string> expected = converted_marks(plain, 3, error);
    ASSERT_EQ(expected.size(), 3u) << error;
    EXPECT_EQ(converted_marks(far.string(), 3, error), expected) << error;
    kv3import::MovieHeader want, got;
    ASSERT_TRUE(kv3import::read_avi_header(plain, want, error)) << error;
    ASSERT_TRUE(kv3import::read_avi_header(far.string(), got, error)) << error;
    EXPECT_EQ(got.total_frames, 3u);
    EXPECT_EQ(got.keys, want.keys);
    EXPECT_EQ(got.sound, want.sound);
}

TEST(FramesOut, WritesEveryPictureOnceWithHalvedChromaRows) {
    kv3test::TempDir dir;
    const struct {
        std::int32_t height;
        std::size_t chroma_rows;
    } cases[] = {{48, 24}, {5, 2}, {1, 0}};
    for (const auto& c : cases) {
        kv3test::AviSpec a = kv3test::tiny_movie(3, false);
        for (auto& chunk : a.chunks) chunk.data = kv3test::raw_picture(64, c.height, 1);
        a.streams[0].format = kv3test::bitmap_info(64, c.height);
        a.height = static_cast<std::uint32_t>(c.height);
        const std::string avi = write_avi(dir, "h.avi", a);
        const std::string out = (dir / "h.y4m").string();
        std::string error;
        ASSERT_TRUE(kv3import::write_y4m(avi, out, 3, 15, 1, error)) << error;
        const std::string y4m = kv3test::read_file(out);
        const std::string header =
            "YUV4MPEG2 W64 H" + std::to_string(c.height) + " F15:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n";
        EXPECT_EQ(y4m.substr(0, header.size()), header);
        const std::size_t frame = 6 + 64 * static_cast<std::size_t>(c.height) + 2 * 32 * c.chroma_rows;
        EXPECT_EQ(y4m.size(), header.size() + 3 * frame) << c.height;
        EXPECT_EQ(y4m.substr(header.size() + frame, 6), "FRAME\n");
    }
    std::string error;
    const std::string avi = write_avi(dir, "ok.avi", kv3test::tiny_movie(1, false));
    EXPECT_FALSE(kv3import::write_y4m(avi, (dir / "no" / "x.y4m").string(), 1, 15, 1, error));
    EXPECT_EQ(error, "cannot write");
    // A fifo named as the output is neither opened (it would wait for a
    // reader for good) nor replaced.
    kv3test::make_fifo(dir / "fifo.y4m");
    error.clear();
    EXPECT_FALSE(kv3import::write_y4m(avi, (dir / "fifo.y4m").string(), 1, 15, 1, error));
    EXPECT_EQ(error, "cannot write");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "fifo.y4m")));
    EXPECT_FALSE(fs::exists(dir / "fifo.y4m.part"));
}

TEST(WriteM1v, ConvertsTheFixturesCodecs) {
    if (!kv3test::have_ffmpeg()) GTEST_SKIP() << "the ffmpeg program makes these fixtures";
    kv3test::TempDir dir;
    for (const char* codec : {"msvideo1", "cinepak", "rawvideo", "libvpx"}) {
        const std::string ext = std::string(codec) == "libvpx" ? ".webm" : ".avi";
        const std::string src = (dir / (std::string(codec) + ext)).string();
        ASSERT_TRUE(kv3test::ffmpeg_movie(src, 15, codec, ext == ".avi" ? "pcm_u8" : "")) << codec;
        const std::string out = (dir / (std::string(codec) + ".m1v")).string();
        std::string error;
        ASSERT_TRUE(kv3import::write_m1v(src, out, 15, error)) << codec << ": " << error;
        EXPECT_EQ(pictures_of(out).size(), 30u) << codec;
    }
}

}  // namespace
