// The AVI playback record: its output format, the sound's double buffer and
// clock, the catch-up in hurry mode and what avi_frame answers.

#include "draxel/qfmv/avi_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_movie_host.h"
#include "testing/testing.h"

namespace {

using qfmvtest::FakeMovieHost;

// Opens a movie on a fake host for one test. The host has to be installed before the record is set
// up and stay installed until the release, since both call it; then the default goes back, so that
// no pointer to this dying object is kept.
struct Opened {
    FakeMovieHost host;
    qfmv::AviState avi;
    explicit Opened(const qfmvtest::FakeMovie& movie, bool streamed = true) {
        host.movie = movie;
        host.files = {"m.avi"};
        qfmv::set_host(&host);
        qfmv::avi_state_init(&avi, "m.avi", streamed);
    }
    ~Opened() {
        qfmv::avi_state_release(&avi);
        qfmv::set_host(nullptr);
    }
};

// Copied with memcpy, because the bytes carry no promise of 32-bit alignment.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The width of 641 is chosen to be uneven: rows are padded to 644 pixels, the next multiple of 4,
// so the image size is 644 x 48 x 2 = 61,824 bytes. Width and pitch must stay apart, or each row
// would start 3 pixels off.
TEST(AviState, OpensSoundFirstThenVideoAndBuildsTheOutputFormat) {
    qfmvtest::FakeMovie movie;
    movie.has_sound = true;
    movie.width = 641;
    movie.height = 48;
    Opened o(movie);
    const std::string calls = o.host.joined();
    EXPECT_LT(calls.find("stream_open(m.avi,auds)"), calls.find("stream_open(m.avi,vids)"));
    const auto& out = o.avi.out_format;
    ASSERT_EQ(out.size(), 108u);
    EXPECT_EQ(u32(out, 0), 108u);
    EXPECT_EQ(u32(out, 4), 641u);
    EXPECT_EQ(static_cast<std::int32_t>(u32(out, 8)), -48) << "top row first";
    EXPECT_EQ(out[14], 16);
    EXPECT_EQ(u32(out, 16), 3u) << "bit fields";
    EXPECT_EQ(u32(out, 20), 644u * 48u * 2u);
    EXPECT_EQ(u32(out, 40), 0xF800u);
    EXPECT_EQ(u32(out, 44), 0x07E0u);
    EXPECT_EQ(u32(out, 48), 0x001Fu);
    EXPECT_EQ(u32(out, 52), 0u);
    EXPECT_EQ(o.avi.video_ready, 1);
    EXPECT_EQ(o.avi.fps, 15u);
    EXPECT_EQ(o.avi.frame_ms, 67u);
    EXPECT_EQ(o.avi.picture.width, 641);
    EXPECT_EQ(o.avi.picture.pitch, 644) << "the decoder's padded row, so a 641-wide movie does not shear";
    EXPECT_EQ(o.avi.pixels.size(), 644u * 48u + 1u);
}

// A block is 2 bytes, so each half of 22,050 bytes holds 11,025 blocks, half a second at 22,050
// Hz. Opening fills only the first half; the second is filled on the first clock call after the
// sound has started.
TEST(AviState, StreamedSoundUsesADoubleBufferRefilledOneHalfACall) {
    qfmvtest::FakeMovie movie;
    movie.has_sound = true;
    Opened o(movie);
    EXPECT_NE(o.host.joined().find("read_sound(0,11025,22050) create_sound_buffer(44100)"), std::string::npos);
    EXPECT_EQ(o.avi.blocks_read, 11025u);
    EXPECT_EQ(o.avi.second_due, 1);
    o.host.clear();
    EXPECT_EQ(qfmv::avi_sound_clock(&o.avi), 0) << "the first call starts the sound";
    EXPECT_EQ(o.host.joined(), "play_sound(8,1.0)");
    o.host.clear();
    o.host.position = 400;
    EXPECT_EQ(qfmv::avi_sound_clock(&o.avi), 0);
    EXPECT_EQ(o.host.joined(), "lock(22050,22050) read_sound(11025,11025,22050) unlock");
    o.host.clear();
    o.host.position = 22050;
    // 22,050 bytes are 11,025 blocks or 0.5 seconds, and 0.5 x 15 = 7.5 is cut to 7. The position
    // is exactly at the middle, which does not yet set off a refill.
    EXPECT_EQ(qfmv::avi_sound_clock(&o.avi), 7) << "11,025 blocks at 22,050 Hz and 15 a second";
    EXPECT_TRUE(o.host.calls.empty());
    // Just past the middle the first half has been played out, so it takes the next blocks, from
    // 22,050 on.
    o.host.position = 22052;
    EXPECT_EQ(qfmv::avi_sound_clock(&o.avi), 7);
    EXPECT_EQ(o.host.joined(), "lock(0,22050) read_sound(22050,11025,22050) unlock") << "only the first half";
    o.host.clear();
    EXPECT_EQ(qfmv::avi_sound_clock(&o.avi), 7);
    EXPECT_TRUE(o.host.calls.empty()) << "never two refills for one crossing";
    o.host.position = 10;  // wrapped: the second half again
    // The position has wrapped, so one whole buffer of 22,050 blocks is behind it, plus 5 blocks
    // for the 10 bytes: just over 1 second, frame 15.
    EXPECT_EQ(qfmv::avi_sound_clock(&o.avi), 15);
    EXPECT_EQ(o.host.joined(), "lock(22050,22050) read_sound(33075,11025,22050) unlock");
}

TEST(AviState, TheSoundClockNeverWrapsBelowFrameZero) {
    qfmvtest::FakeMovie movie;
    movie.has_sound = true;
    Opened o(movie);
    qfmv::avi_sound_clock(&o.avi);
    // Byte 30,000 lies in the second half, which starts at 22,050, while only the first half's
    // blocks have been read.
    o.host.position = 30000;  // past the middle before the second half was refilled
    EXPECT_EQ(qfmv::avi_sound_clock(&o.avi), 0) << "computed signed: no wrapped giant frame";
}

TEST(AviState, WholeSoundGivesNoClockAndTheCallersFrameLeads) {
    qfmvtest::FakeMovie movie;
    movie.has_sound = true;
    movie.sound_length = 1000;
    Opened o(movie, false);
    EXPECT_NE(o.host.joined().find("read_sound(0,1000,2000) create_sound_buffer(2000)"), std::string::npos);
    EXPECT_EQ(qfmv::avi_sound_clock(&o.avi), 0);
    // The first call only started the sound. From the second on, -1 says there is no clock, so
    // avi_frame shows the 4 it is given and answers 5.
    EXPECT_EQ(qfmv::avi_sound_clock(&o.avi), -1);
    EXPECT_EQ(qfmv::avi_frame(&o.avi, 4), 5);
    EXPECT_EQ(o.avi.shown_frame, 4);
}

// With a key frame only every 20, the jump from 1 to 11 has no key frame to restart from, so the
// frames between must all be decoded. Those before the target carry the extra top bit 80000000;
// the target does not, as it is the one to be shown.
TEST(AviState, CatchUpDecodesMissedFramesInHurryMode) {
    qfmvtest::FakeMovie movie;
    movie.key_every = 20;
    movie.frames = 50;
    Opened o(movie);
    // Keeps the read calls out of the log, so the expected strings list decodes alone.
    o.host.quiet = {"read_"};
    o.host.clear();
    EXPECT_EQ(qfmv::avi_frame(&o.avi, 0), 1);
    EXPECT_EQ(o.host.joined(), "decode(0,0)");
    o.host.clear();
    EXPECT_EQ(qfmv::avi_frame(&o.avi, 1), 2);
    EXPECT_EQ(o.host.joined(), "decode(1,8000000)") << "just that frame";
    o.host.clear();
    EXPECT_EQ(qfmv::avi_frame(&o.avi, 11), 12);
    EXPECT_EQ(o.host.joined(),
              "decode(1,88000000) decode(2,88000000) decode(3,88000000) decode(4,88000000) decode(5,88000000) "
              "decode(6,88000000) decode(7,88000000) decode(8,88000000) decode(9,88000000) decode(10,88000000) "
              "decode(11,8000000)");
    EXPECT_EQ(o.avi.shown_frame, 11);
    EXPECT_EQ(o.avi.pixels[0], 11);
}

// Five frames are numbered 0 to 4, so 5 is already past the end. After frame 4 the current frame
// is 0 again, which is why -1 then answers 1.
TEST(AviState, FramesAtOrPastTheEndDecodeNothing) {
    qfmvtest::FakeMovie movie;
    movie.frames = 5;
    Opened o(movie);
    o.host.clear();
    EXPECT_EQ(qfmv::avi_frame(&o.avi, 5), 0);
    EXPECT_EQ(qfmv::avi_frame(&o.avi, 9), 0);
    EXPECT_TRUE(o.host.calls.empty());
    EXPECT_EQ(qfmv::avi_frame(&o.avi, 4), 0) << "the last frame: next is 0";
    EXPECT_EQ(o.avi.shown_frame, 4);
    EXPECT_EQ(qfmv::avi_frame(&o.avi, -1), 1) << "-1: the current frame";
}

TEST(AviState, AMissingMovieShowsNothingAndEnds) {
    FakeMovieHost host;
    qfmv::set_host(&host);
    qfmv::AviState avi;
    qfmv::avi_state_init(&avi, nullptr, true);
    EXPECT_EQ(avi.video_ready, 0);
    EXPECT_EQ(avi.sound_on, 0);
    // The null path shows up as the empty text before the comma, and avi_exit follows at once
    // because the video stream did not open.
    EXPECT_NE(host.joined().find("stream_open(,vids) avi_exit"), std::string::npos);
    EXPECT_EQ(qfmv::avi_frame(&avi, -1), 0);
    qfmv::avi_state_release(&avi);
    qfmv::set_host(nullptr);
}

// Both suggested sizes are close to 4 GiB and must come down to kAviBufferCap, 4,194,304 bytes.
// Each side of 100,000 is cut to 4096, the negative height by its magnitude.
TEST(AviState, HeaderSizesAreCappedBeforeAllocating) {
    qfmvtest::FakeMovie movie;
    movie.has_sound = true;
    movie.suggested = 0xFFFFFFF0u;
    movie.sound_suggested = 0xFFFFFFF0u;
    movie.width = 100000;
    movie.height = -100000;
    Opened o(movie);
    EXPECT_EQ(o.avi.frame_bytes, qfmv::kAviBufferCap);
    EXPECT_EQ(o.avi.half_bytes, qfmv::kAviBufferCap);
    EXPECT_EQ(o.avi.width, qfmv::kAviMaxSide);
    EXPECT_EQ(o.avi.height, qfmv::kAviMaxSide);
}

// A negative height is a top-down picture: its magnitude is the height, also
// for the most negative one, which has no 32-bit magnitude.
TEST(AviState, ANegativeHeightCountsByItsMagnitudeWithinTheCap) {
    const struct {
        std::int32_t in;
        std::int32_t height;
    } cases[] = {
        {6, 6}, {-6, 6}, {0, 0}, {-qfmv::kAviMaxSide, qfmv::kAviMaxSide},
        {INT32_MIN, qfmv::kAviMaxSide}, {INT32_MAX, qfmv::kAviMaxSide},
    };
    for (const auto& c : cases) {
        // Names the height in a failure message, since all cases share the same check.
        SCOPED_TRACE(c.in);
        qfmvtest::FakeMovie movie;
        movie.width = 8;
        movie.height = c.in;
        Opened o(movie);
        EXPECT_EQ(o.avi.height, c.height);
    }
}

// Checks nothing itself: it writes two starting inputs for the fuzz target. The strings are built
// with explicit lengths because they contain zero bytes, at which a plain literal would be cut
// short.
TEST(AviState, FuzzSeeds) {
    // The fuzz target's input: per stream (video, sound) an open byte, a
    // format size and its bytes, 140 info bytes and a length; then the rest.
    std::string video = std::string("\x01\x28\x01", 3) + std::string(40, '\0') + std::string(140, '\0') +
                        std::string("\x1e\0\0\0", 4);
    // The 40 format bytes start at 3, after the three leading bytes, and the info bytes at 43 = 3
    // + 40; the second number in each index is the field's offset within its part.
    video[3 + 4] = 8;  // width 8
    video[3 + 8] = 6;  // height 6
    video[43 + 24] = 1;  // scale 1
    video[43 + 28] = 15;  // rate 15
    const std::string sound = std::string("\x01\x10\x01", 3) + std::string(16, '\x02') + std::string(140, '\x01') +
                              std::string("\x40\0\0\0", 4);
    kv3test::save_seed("fuzz_avi_state", "movie", video + sound + std::string(64, '\x03'));
    // The zeros after the video make the sound's open byte 0, so this seed covers a movie without
    // sound.
    kv3test::save_seed("fuzz_avi_state", "no_sound", video + std::string(200, '\0'));
    SUCCEED();
}

// The sound is closed before the video, each stream after what was built on it, and avi_exit comes
// last. The fixture's destructor releases the same record again, so a second release must be
// accepted.
TEST(AviState, ReleaseClosesWhatWasOpened) {
    qfmvtest::FakeMovie movie;
    movie.has_sound = true;
    Opened o(movie);
    o.host.clear();
    qfmv::avi_state_release(&o.avi);
    EXPECT_EQ(o.host.joined(),
              "release_sound_buffer(8) stream_release(2) codec_message(400e) codec_close stream_release(1) avi_exit");
}

}  // namespace
