#include "sdlfe/music/music_decoder.h"

#include <gtest/gtest.h>
#if defined(__linux__)
#include <dlfcn.h>
#endif

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sdlfe/music/tests/tracks.h"
#include "testing/testing.h"

namespace {

using sdlfe::DecodedFormat;
using sdlfe::MusicDecoder;

struct Decoded {
    std::vector<std::size_t> chunks;
    std::string bytes;
};

// Decodes a file to its end, as the stream's callback does, noting each chunk.
Decoded decode_all(MusicDecoder& d) {
    Decoded out;
    for (int guard = 0; guard < 100000; ++guard) {
        const std::size_t n = d.decode();
        if (n == 0) break;
        EXPECT_LE(n, d.buffer_size());
        out.chunks.push_back(n);
        out.bytes.append(reinterpret_cast<const char*>(d.buffer()), n);
        if (d.at_end() || d.failed()) break;
    }
    return out;
}

struct TrackCase {
    const char* name;
    const char* file;
    const char* sox_format;
    double seconds;
    DecodedFormat::Sample sample;
    int channels;
    int rate;
    long min_frames;  // the exact count when equal to max_frames
    long max_frames;
};

// mp3 keeps its encoder's padding (libsndfile does not trim it), so its count
// is only bounded: at least the tone, at most a few frames of 1152 more.
const TrackCase kTracks[] = {
    {"wav16_stereo", "t.wav", "-r 44100 -c 2 -b 16", 0.5, DecodedFormat::Sample::s16, 2, 44100, 22050, 22050},
    {"wav16_mono", "m.wav", "-r 22050 -c 1 -b 16", 0.25, DecodedFormat::Sample::s16, 1, 22050, 5512, 5512},
    {"wav8", "b.wav", "-r 8000 -c 1 -b 8", 0.5, DecodedFormat::Sample::s16, 1, 8000, 4000, 4000},
    {"wav_float", "f.wav", "-r 44100 -c 2 -e floating-point -b 32", 0.1, DecodedFormat::Sample::f32, 2, 44100,
     4410, 4410},
    {"wav24", "w24.wav", "-r 48000 -c 2 -b 24", 0.1, DecodedFormat::Sample::f32, 2, 48000, 4800, 4800},
    {"flac16", "t.flac", "-r 44100 -c 2 -b 16", 0.5, DecodedFormat::Sample::s16, 2, 44100, 22050, 22050},
    {"flac24", "t24.flac", "-r 44100 -c 2 -b 24", 0.5, DecodedFormat::Sample::f32, 2, 44100, 22050, 22050},
    {"ogg", "t.ogg", "-r 44100 -c 2", 0.5, DecodedFormat::Sample::f32, 2, 44100, 22050, 22050},
    {"mp3", "t.mp3", "-r 44100 -c 2", 0.5, DecodedFormat::Sample::f32, 2, 44100, 22050, 22050 + 4 * 1152},
};

TEST(MusicDecoder, DecodesEachKindInFullChunksWithItsFormat) {
    kv3test::TempDir dir;
    for (const TrackCase& c : kTracks) {
        SCOPED_TRACE(c.name);
        const auto path = music_test::make_track(dir / c.file, c.sox_format, c.seconds);
        std::string error;
        auto d = MusicDecoder::open(path.string(), MusicDecoder::kBufferSize, error);
        ASSERT_TRUE(d) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(d->buffer_size(), 65536u);
        EXPECT_EQ(d->format().sample, c.sample);
        EXPECT_EQ(d->format().channels, c.channels);
        EXPECT_EQ(d->format().rate, c.rate);
        const std::size_t frame = d->format().bytes_per_frame();
        EXPECT_EQ(frame,
                  static_cast<std::size_t>(c.channels) * (c.sample == DecodedFormat::Sample::s16 ? 2 : 4));

        const Decoded all = decode_all(*d);
        EXPECT_TRUE(d->at_end());
        EXPECT_FALSE(d->failed());
        ASSERT_FALSE(all.chunks.empty());
        // Every chunk but the last fills the buffer with whole frames.
        const std::size_t full = 65536 - 65536 % frame;
        for (std::size_t i = 0; i + 1 < all.chunks.size(); ++i) EXPECT_EQ(all.chunks[i], full) << i;
        EXPECT_LT(all.chunks.back(), full);
        EXPECT_EQ(all.bytes.size() % frame, 0u);
        const long frames = static_cast<long>(all.bytes.size() / frame);
        EXPECT_GE(frames, c.min_frames);
        EXPECT_LE(frames, c.max_frames);
        // Past the end nothing more comes.
        EXPECT_EQ(d->decode(), 0u);
        EXPECT_TRUE(d->at_end());
    }
}

TEST(MusicDecoder, DeliversTheFilesSamplesUnchanged) {
    kv3test::TempDir dir;
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 3000; ++i) {
        samples.push_back(static_cast<std::int16_t>(i * 7 - 10000));
        samples.push_back(static_cast<std::int16_t>(-i * 11 + 32767 - 5));
    }
    samples.push_back(-32768);
    samples.push_back(32767);
    kv3test::write_file(dir / "k.wav", music_test::wav16(samples, 2, 11025));
    std::string error;
    auto d = MusicDecoder::open((dir / "k.wav").string(), MusicDecoder::kBufferSize, error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->format().sample, DecodedFormat::Sample::s16);
    EXPECT_EQ(d->format().rate, 11025);
    const Decoded all = decode_all(*d);
    ASSERT_EQ(all.bytes.size(), samples.size() * 2);
    std::vector<std::int16_t> got(samples.size());
    std::memcpy(got.data(), all.bytes.data(), all.bytes.size());
    EXPECT_EQ(got, samples);
}

#if defined(__linux__)
// The decoder's library is not part of the start: it is loaded by the first
// track opened (and a file that is none still loads it, to say why).
TEST(MusicDecoder, ItsLibraryIsLoadedByTheFirstTrackOpened) {
    const auto loaded = [] {
        void* handle = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr) dlclose(handle);
        return handle != nullptr;
    };
    EXPECT_FALSE(loaded());
    kv3test::TempDir dir;
    kv3test::write_file(dir / "k.wav", music_test::wav16({1, 2, 3, 4}, 2, 11025));
    std::string error;
    auto d = MusicDecoder::open((dir / "k.wav").string(), MusicDecoder::kBufferSize, error);
    ASSERT_TRUE(d) << error;
    EXPECT_TRUE(loaded());
    EXPECT_EQ(decode_all(*d).bytes.size(), 8u);
}
#endif

TEST(MusicDecoder, AFileOfWholeBuffersEndsWithAnEmptyChunk) {
    kv3test::TempDir dir;
    // 2 x 16384 stereo 16-bit frames: exactly two full buffers.
    std::vector<std::int16_t> samples(2 * 16384 * 2, 100);
    kv3test::write_file(dir / "w.wav", music_test::wav16(samples, 2, 44100));
    std::string error;
    auto d = MusicDecoder::open((dir / "w.wav").string(), MusicDecoder::kBufferSize, error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->decode(), 65536u);
    EXPECT_FALSE(d->at_end());
    EXPECT_EQ(d->decode(), 65536u);
    EXPECT_FALSE(d->at_end());
    EXPECT_EQ(d->decode(), 0u);
    EXPECT_TRUE(d->at_end());
    EXPECT_FALSE(d->failed());
}

TEST(MusicDecoder, ASmallBufferHoldsWholeFramesOnly) {
    kv3test::TempDir dir;
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 10; ++i) samples.push_back(static_cast<std::int16_t>(i));
    kv3test::write_file(dir / "s.wav", music_test::wav16(samples, 2, 8000));
    std::string error;
    // 10 bytes hold two 4-byte frames.
    auto d = MusicDecoder::open((dir / "s.wav").string(), 10, error);
    ASSERT_TRUE(d) << error;
    const Decoded all = decode_all(*d);
    EXPECT_EQ(all.chunks, (std::vector<std::size_t>{8, 8, 4}));
    EXPECT_EQ(all.bytes.size(), 20u);
    // A buffer smaller than one frame cannot decode anything.
    EXPECT_FALSE(MusicDecoder::open((dir / "s.wav").string(), 3, error));
    EXPECT_NE(error, "");
}

TEST(MusicDecoder, AnEmptyTrackEndsAtOnce) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "e.wav", music_test::wav16({}, 2, 44100));
    std::string error;
    auto d = MusicDecoder::open((dir / "e.wav").string(), MusicDecoder::kBufferSize, error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->decode(), 0u);
    EXPECT_TRUE(d->at_end());
}

TEST(MusicDecoder, RefusesMissingAndForeignFiles) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "garbage.ogg", std::string(5000, '\x5a'));
    kv3test::write_file(dir / "empty.mp3", "");
    kv3test::write_file(dir / "text.wav", "RIFF is not enough");
    kv3test::make_fifo(dir / "fifo.ogg");  // refused at once, never waited on
    const char* names[] = {"missing.ogg", "garbage.ogg", "empty.mp3", "text.wav", "fifo.ogg"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(MusicDecoder::open((dir / name).string(), MusicDecoder::kBufferSize, error));
        EXPECT_NE(error, "");
    }
}

// A file cut short: wav and mp3 simply end where the data does; flac loses
// its sync, which is a decoding error. (libsndfile refuses a cut ogg when it
// opens it, and keeps some memory on that path, so ogg is left out here.)
TEST(MusicDecoder, ACutFileEndsEarlyOrFailsWithAReason) {
    kv3test::TempDir dir;
    struct Case {
        const char* name;
        bool fails;
    };
    for (const Case c : {Case{"c.wav", false}, Case{"c.mp3", false}, Case{"c.flac", true}}) {
        SCOPED_TRACE(c.name);
        const auto full = music_test::make_track(dir / (std::string("full_") + c.name), "-r 44100 -c 2", 1.0);
        const std::string bytes = kv3test::read_file(full);
        kv3test::write_file(dir / c.name, bytes.substr(0, bytes.size() / 2));
        std::string error;
        auto d = MusicDecoder::open((dir / c.name).string(), MusicDecoder::kBufferSize, error);
        ASSERT_TRUE(d) << error;
        const Decoded all = decode_all(*d);
        EXPECT_EQ(d->failed(), c.fails);
        EXPECT_EQ(d->at_end(), !c.fails);
        EXPECT_EQ(d->error().empty(), !c.fails) << d->error();
        EXPECT_GT(all.bytes.size(), 0u);
        EXPECT_LT(all.bytes.size(), 44100u * d->format().bytes_per_frame());
        EXPECT_EQ(d->decode(), 0u);
    }
}

}  // namespace
