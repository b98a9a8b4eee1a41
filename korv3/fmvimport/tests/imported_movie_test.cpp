#include "korv3/fmvimport/imported_movie.h"
#include "korv3/fmvimport/mpeg1_decoder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "draxel/qpaths/mounts.h"
#include "testing/testing.h"

namespace fs = std::filesystem;

namespace {

const char* const kVideoLine = "video vids cvid 0 0 0 0 1 15 0 20 0 0 0 0 0 64 48\n";
const char* const kVideoFormat = "videof 28 00 00 00 40 00 00 00 30 00 00 00\n";

TEST(FmvHeader, ValidOnlyWithAWholeVideoLineAndItsFormat) {
    const struct {
        const char* name;
        std::string text;
        bool valid;
    } cases[] = {
        {"whole", std::string("; comment\nfmv 1\navih 1 2 3 4 5\n") + kVideoLine + kVideoFormat, true},
        {"no videof", kVideoLine, false},
        {"empty videof", std::string(kVideoLine) + "videof\n", false},
        {"short video line", std::string("video vids cvid 0 0 0 0 1 15 0 20 0 0 0 0 0 64\n") + kVideoFormat, false},
        {"a word for a number", std::string("video vids cvid 0 0 0 0 1 15 0 x 0 0 0 0 0 64 48\n") + kVideoFormat,
         false},
        {"not hexadecimal", std::string(kVideoLine) + "videof 28 zz\n", false},
        {"audio only", "audio auds - 0 0 0 0 1 8000 0 0 0 0 1 0 0 0 0\naudiof 01 00\n", false},
        {"a later line replaces", std::string(kVideoLine) + "videof\n" + kVideoFormat, true},
    };
    for (const auto& c : cases) {
        korv3::FmvHeader h;
        EXPECT_EQ(korv3::fmv_header_read(c.text, h), c.valid) << c.name;
        kv3test::save_seed("fuzz_fmv_header", c.name, c.text);
    }
}

TEST(FmvHeader, FieldsFourCcsKeysAndLowBytes) {
    korv3::FmvHeader h;
    ASSERT_TRUE(korv3::fmv_header_read(
        "video vids M_s 7 70000 65537 3 2 30 4 20 9 8 1 -1 -2 64 48\n"
        "videof 28 1ff 0\n"
        "audio auds - 0 0 0 0 1 8000 0 99 0 0 1 0 0 0\n"  // one field short: no audio
        "keys 3 0 15\nkeys 1 30\n",
        h));
    EXPECT_EQ(h.video_info.type, platform::kStreamTypeVideo);
    EXPECT_EQ(h.video_info.handler, 0x0073204Du);  // "M s" and a zero byte
    EXPECT_EQ(h.video_info.flags, 7u);
    EXPECT_EQ(h.video_info.priority, 70000 & 0xFFFF);
    EXPECT_EQ(h.video_info.language, 1);
    EXPECT_EQ(h.video_info.initial_frames, 3u);
    EXPECT_EQ(h.video_info.scale, 2u);
    EXPECT_EQ(h.video_info.rate, 30u);
    EXPECT_EQ(h.video_info.start, 4u);
    EXPECT_EQ(h.video_info.length, 20u);
    EXPECT_EQ(h.video_info.sample_size, 1u);
    EXPECT_EQ(h.video_info.frame_left, -1);
    EXPECT_EQ(h.video_info.frame_top, -2);
    EXPECT_EQ(h.video_info.frame_bottom, 48);
    EXPECT_EQ(h.video_info.caps, 0u);
    EXPECT_EQ(h.video_format, (std::vector<std::uint8_t>{0x28, 0xFF, 0x00}));
    EXPECT_FALSE(h.has_audio);
    EXPECT_EQ(h.key_frames, (std::vector<std::int32_t>{0, 15, 30}));
}

korv3::ImportedMovie movie_with_keys(std::vector<std::int32_t> keys) {
    korv3::ImportedMovie m;
    m.key_frames = std::move(keys);
    return m;
}

TEST(ImportedMovie, KeyFrameSearches) {
    const korv3::ImportedMovie m = movie_with_keys({0, 15, 30});
    const struct {
        std::int32_t position, flags, found;
    } cases[] = {
        {20, 0x14, 15}, {20, 0x10, 30}, {31, 0x10, -1}, {20, 0, 20}, {15, 0x14, 15},
        {15, 0x10, 15}, {-1, 0x14, -1}, {-1, 0x10, 0},  {99, 0x04, 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m.find_sample(c.position, c.flags), c.found) << c.position << " " << c.flags;
    EXPECT_EQ(movie_with_keys({}).find_sample(3, 0x10), -1);
    EXPECT_EQ(movie_with_keys({}).find_sample(3, 0x14), -1);
}

TEST(ImportedMovie, SoundReadsFillWithSilence) {
    const struct {
        const char* name;
        std::uint16_t bits;
        std::uint32_t sample_size;
        std::int32_t start, count, bytes;
        std::string expected;
    } cases[] = {
        {"8-bit past the end", 8, 1, 3, 4, 4, "de\x80\x80"},
        {"8-bit beyond", 8, 1, 9, 2, 3, "\x80\x80\x80"},
        {"16-bit past the end", 16, 2, 2, 2, 4, std::string("e\0\0\0", 4)},
        {"16-bit blocks", 16, 2, 1, 1, 4, std::string("cd\0\0", 4)},
        {"count limits", 8, 1, 0, 2, 4, "ab\x80\x80"},
        {"negative start", 8, 1, -3, 2, 2, "ab"},
        {"no sample size", 8, 0, 1, 1, 1, "b"},
    };
    for (const auto& c : cases) {
        korv3::ImportedMovie m;
        m.sound = {'a', 'b', 'c', 'd', 'e'};
        m.audio_info.sample_size = c.sample_size;
        m.audio_format.assign(16, 0);
        m.audio_format[14] = static_cast<std::uint8_t>(c.bits);
        std::string out(static_cast<std::size_t>(c.bytes), '?');
        EXPECT_EQ(m.read(c.start, c.count, out.data(), c.bytes), 0);
        EXPECT_EQ(out, c.expected) << c.name;
    }
    korv3::ImportedMovie m;
    EXPECT_EQ(m.read(0, 1, nullptr, 4), 0);
}

TEST(ImportedMovie, WavDataChunk) {
    const std::string data = "data" + std::string("\x03\0\0\0", 4) + "xyz";
    const struct {
        const char* name;
        std::string bytes;
        std::string sound;
    } cases[] = {
        {"short", "RIFF\0\0\0\0WAVE", ""},
        {"plain", std::string("RIFF\0\0\0\0WAVE", 12) + "fmt " + std::string("\x01\0\0\0", 4) + "A" + std::string(1, '\0') + data,
         "xyz"},
        {"cut", std::string("RIFF\0\0\0\0WAVE", 12) + "data" + std::string("\x10\0\0\0", 4) + "abcd", "abcd"},
        {"none", std::string("RIFF\0\0\0\0WAVE", 12) + "LIST" + std::string("\x04\0\0\0", 4) + "abcd", ""},
        {"huge chunk", std::string("RIFF\0\0\0\0WAVE", 12) + "fmt " + std::string("\xff\xff\xff\xff", 4) + data, ""},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> got = korv3::wav_data_chunk(c.bytes);
        EXPECT_EQ(std::string(got.begin(), got.end()), c.sound) << c.name;
        kv3test::save_seed("fuzz_wav_chunks", c.name, c.bytes);
    }
}

bool have_ffmpeg() {
    static const bool found = std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") == 0;
    return found;
}

// An imported movie whose picture N is flat grey with luma 16 + 4N, so the
// picture a frame shows can be told from its colour; 20 frames, 40 pictures.
struct GreyMovie {
    kv3test::TempDir dir;
    std::string base = (dir / "video" / "grey").string();
    bool made = false;
    GreyMovie() {
        fs::create_directories(dir / "video");
        kv3test::write_file(base + ".fmv", std::string("fmv 1\n") + kVideoLine + kVideoFormat +
                                               "audio auds - 0 0 0 0 1 8000 0 8 0 0 1 0 0 0 0\n"
                                               "audiof 01 00 01 00 40 1f 00 00 40 1f 00 00 01 00 08 00\n"
                                               "keys 2 0 15\n");
        kv3test::write_file(base + ".wav", std::string("RIFF\0\0\0\0WAVE", 12) + "data" +
                                               std::string("\x04\0\0\0", 4) + "wxyz");
        made = kv3test::run("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                            "\"color=c=black:size=64x48:rate=30,format=yuv420p,geq=lum='16+N*4':cb=128:cr=128\" "
                            "-frames:v 40 -c:v mpeg1video -bf 0 -g 30 -q:v 2 -f mpeg1video '" +
                            base + ".m1v'") == 0;
    }
};

// The green channel of the first pixel, read in 8 bits.
int grey_of(korv3::ImportedMovie& m, std::int32_t frame) {
    m.read(frame, 1, nullptr, 0);
    std::uint16_t pixels[64 * 48] = {};
    if (m.decode_frame(pixels, 64, 48, 128, 0, 0x00FF, 0) != 0) return -1;
    return pixels[0];
}

TEST(ImportedMovie, FramesAreEveryOtherPictureAndGoingBackRewinds) {
    if (!have_ffmpeg()) GTEST_SKIP() << "the ffmpeg program makes this fixture";
    GreyMovie g;
    ASSERT_TRUE(g.made);
    auto m = korv3::ImportedMovie::open(g.base, korv3::kImportedVideo);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->video_info.length, 20u);
    std::uint16_t pixels[4] = {};
    EXPECT_EQ(m->decode_frame(pixels, 1, 1, 2, 0xF800, 0x07E0, 0x1F), -1);  // nothing read yet

    // Picture N has luma 16 + 4N: green (4N * 255 / 219) in full range.
    const auto near = [](int got, int picture) { return std::abs(got - picture * 4 * 255 / 219) <= 3; };
    const struct {
        std::int32_t frame;
        std::int32_t decoded_after;
        std::int32_t picture;
    } steps[] = {
        {9, 19, 18},   // decodes pictures 0..18
        {10, 21, 20},  // two more
        {10, 21, 20},  // the same picture again
        {9, 19, 18},   // going back rewinds
        {5, 11, 10},
        {19, 39, 38},
        {25, 40, 39},  // past the end: the stream's last picture
    };
    for (const auto& s : steps) {
        const int got = grey_of(*m, s.frame);
        EXPECT_TRUE(near(got, s.picture)) << "frame " << s.frame << " gave " << got;
        EXPECT_EQ(m->pictures_decoded, s.decoded_after) << "frame " << s.frame;
    }
    // Masks: all zero clears; a 5-bit mask takes the top bits.
    std::uint16_t two[2] = {0xFFFF, 0xFFFF};
    m->read(19, 1, nullptr, 0);
    EXPECT_EQ(m->decode_frame(two, 1, 1, 2, 0, 0, 0), 0);
    EXPECT_EQ(two[0], 0);
    EXPECT_EQ(two[1], 0xFFFF);  // one column only
    EXPECT_EQ(m->decode_frame(two, 1, 1, 2, 0xF800, 0x07E0, 0x001F), 0);
    const int v = 19 * 8 * 255 / 219;
    EXPECT_NEAR(two[0] >> 11, v >> 3, 1);
    EXPECT_NEAR((two[0] >> 5) & 63, v >> 2, 1);
}

TEST(ImportedMovie, OpensAndScans) {
    if (!have_ffmpeg()) GTEST_SKIP() << "the ffmpeg program makes this fixture";
    GreyMovie g;
    ASSERT_TRUE(g.made);
    EXPECT_FALSE(korv3::ImportedMovie::open("", korv3::kImportedVideo));
    EXPECT_FALSE(korv3::ImportedMovie::open(g.base, 0x12345678));
    auto sound = korv3::ImportedMovie::open(g.base, korv3::kImportedAudio);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->sound, (std::vector<std::uint8_t>{'w', 'x', 'y', 'z'}));
    EXPECT_FALSE(sound->decoder);

    std::vector<korv3::MovieFrameScan> scans;
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(korv3::imported_movie_scan(g.base, scans, w, h, {}));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(scans.size(), 20u);
    int asked = 0;
    EXPECT_FALSE(korv3::imported_movie_scan(g.base, scans, w, h, [&] { return ++asked < 5; }));

    // A size outside 1..4096 is refused before anything is decoded.
    kv3test::write_file(g.base + ".fmv", std::string(kVideoLine) + "videof 28 00 00 00 00 00 00 00 30 00 00 00\n");
    EXPECT_FALSE(korv3::imported_movie_scan(g.base, scans, w, h, {}));
    EXPECT_TRUE(scans.empty());

    // No audio line: no sound stream. No pictures: no video stream.
    kv3test::write_file(g.base + ".fmv", std::string(kVideoLine) + kVideoFormat);
    EXPECT_FALSE(korv3::ImportedMovie::open(g.base, korv3::kImportedAudio));
    fs::remove(g.base + ".m1v");
    EXPECT_FALSE(korv3::ImportedMovie::open(g.base, korv3::kImportedVideo));
}

// A converted movie's file that is a fifo is passed over at once with one
// line naming it (reading it would wait for a writer for good): the
// pictures, the header, the sound.
TEST(ImportedMovie, AFifoInPlaceOfAFileIsPassedOverWithALine) {
    if (!have_ffmpeg()) GTEST_SKIP() << "the ffmpeg program makes this fixture";
    GreyMovie g;
    ASSERT_TRUE(g.made);
    const struct {
        const char* ext;
        std::uint32_t type;
    } cases[] = {{".m1v", korv3::kImportedVideo}, {".fmv", korv3::kImportedVideo}, {".wav", korv3::kImportedAudio}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        const std::string path = g.base + c.ext;
        const std::string kept = kv3test::read_file(path);
        fs::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        testing::internal::CaptureStdout();
        auto m = korv3::ImportedMovie::open(g.base, c.type);
        const std::string out = testing::internal::GetCapturedStdout();
        // The sound's movie opens, silent; the others do not.
        EXPECT_EQ(m != nullptr, c.type == korv3::kImportedAudio);
        if (m) {
            EXPECT_TRUE(m->sound.empty());
        }
        EXPECT_EQ(out, "kv3: movie " + path + " is no regular file (a fifo, a socket or a device): passed over\n");
        fs::remove(path);
        kv3test::write_file(path, kept);
    }
}

// A header that claims more frames than the pictures hold plays and scans
// what they hold (the 40 pictures: 20 frames); a claim below it is kept.
TEST(ImportedMovie, TheLengthIsWhatThePicturesHold) {
    if (!have_ffmpeg()) GTEST_SKIP() << "the ffmpeg program makes this fixture";
    GreyMovie g;
    ASSERT_TRUE(g.made);
    const struct {
        const char* claimed;
        std::uint32_t length;
        bool said;
    } cases[] = {{"2147483647", 20, true}, {"4294967295", 20, true}, {"1000000", 20, true}, {"21", 20, true},
                 {"20", 20, false}, {"7", 7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claimed);
        kv3test::write_file(g.base + ".fmv", std::string("video vids cvid 0 0 0 0 1 15 0 ") + c.claimed +
                                                 " 0 0 0 0 0 64 48\n" + kVideoFormat);
        testing::internal::CaptureStdout();
        auto m = korv3::ImportedMovie::open(g.base, korv3::kImportedVideo);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->video_info.length, c.length);
        EXPECT_EQ(out.find(std::string("its header claims ") + c.claimed + " frames, its pictures hold 20") !=
                      std::string::npos,
                  c.said)
            << out;
        std::vector<korv3::MovieFrameScan> scans;
        std::int32_t w = 0, h = 0;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(korv3::imported_movie_scan(g.base, scans, w, h, {}));
        (void)testing::internal::GetCapturedStdout();
        EXPECT_EQ(scans.size(), c.length);
    }
}

// Bytes of a stream that hold start codes and no picture: bare picture start
// codes, and picture headers of a real type that no slice follows.
std::string bare_start_codes(std::size_t bytes) {
    std::string out;
    out.reserve(bytes);
    while (out.size() < bytes) out.append("\0\0\1\0", 4);
    return out;
}
std::string headers_without_slices(std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out.append("\0\0\1\0\0\x08\xff\xf8", 8);
    return out;
}

constexpr std::size_t kMib = std::size_t{1} << 20;

// The grey movie and its pictures' stream, for the tests that put other bytes
// around its pictures.
class GreyPictures : public testing::Test {
protected:
    void SetUp() override {
        if (!have_ffmpeg()) GTEST_SKIP() << "the ffmpeg program makes this fixture";
        ASSERT_TRUE(g.made);
        pictures = kv3test::read_file(g.base + ".m1v");
    }
    GreyMovie g;
    std::string pictures;
};

// A movie's length is its pictures, not its start codes: each counts once its
// header and a slice of its data are there, wherever the reads of the file cut
// it, and the count stops at what the caller needs.
TEST_F(GreyPictures, PicturesAreCountedNotStartCodes) {
    const struct {
        const char* name;
        std::string bytes;
        std::uint64_t enough;
        std::uint64_t count;
    } cases[] = {
        {"the 40 pictures", pictures, UINT64_MAX, 40},
        {"16 MiB of bare start codes after them", pictures + bare_start_codes(16 * kMib), UINT64_MAX, 40},
        {"16 MiB of bare start codes", bare_start_codes(16 * kMib), UINT64_MAX, 0},
        {"picture headers with no slice", headers_without_slices(kMib), UINT64_MAX, 0},
        {"headers with no slice between the pictures", headers_without_slices(kMib) + pictures, UINT64_MAX, 40},
        // The pictures 1 MiB, a whole number of the scan's reads, less one to three bytes in: a
        // start code cut between two reads.
        {"cut 1 byte into a start code", std::string(kMib - 1, '\xff') + pictures, UINT64_MAX, 40},
        {"cut 2 bytes in", std::string(kMib - 2, '\xff') + pictures, UINT64_MAX, 40},
        {"cut 3 bytes in", std::string(kMib - 3, '\xff') + pictures, UINT64_MAX, 40},
        {"cut in a picture header", std::string(kMib - 5, '\xff') + pictures, UINT64_MAX, 40},
        {"enough at 7", pictures, 7, 7},
        {"empty", "", UINT64_MAX, 0},
    };
    kv3test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / "s.m1v";
        kv3test::write_file(path, c.bytes);
        std::FILE* file = std::fopen(path.string().c_str(), "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(korv3::count_pictures(file, c.enough), c.count);
        std::fclose(file);
    }
    kv3test::save_seed("fuzz_m1v_pictures", "pictures and bare start codes", pictures + bare_start_codes(256));
}

// A converted movie whose stream is start codes with no picture data is not
// played, said in one line; one whose pictures are followed by 16 MiB of them
// plays its pictures' frames, however many its header claims, and shows its
// last picture at once past them.
TEST_F(GreyPictures, AStreamOfStartCodesPlaysItsPicturesAlone) {
    const struct {
        const char* name;
        std::string m1v;
        const char* claimed;
        bool opens;
        std::uint32_t length;
        std::string said;
    } cases[] = {
        {"start codes alone", bare_start_codes(16 * kMib), "2097160", false, 0,
         "kv3: movie " + g.base + ": its pictures' stream holds no picture: it is not played\n"},
        {"headers without slices", headers_without_slices(kMib), "20", false, 0,
         "kv3: movie " + g.base + ": its pictures' stream holds no picture: it is not played\n"},
        {"the pictures and 16 MiB of start codes", pictures + bare_start_codes(16 * kMib), "2097160", true, 20,
         "kv3: movie " + g.base + ": its header claims 2097160 frames, its pictures hold 20: it plays 20\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kv3test::write_file(g.base + ".m1v", c.m1v);
        kv3test::write_file(g.base + ".fmv", std::string("video vids cvid 0 0 0 0 1 15 0 ") + c.claimed +
                                                 " 0 0 0 0 0 64 48\n" + kVideoFormat);
        testing::internal::CaptureStdout();
        auto m = korv3::ImportedMovie::open(g.base, korv3::kImportedVideo);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said);
        ASSERT_EQ(m != nullptr, c.opens);
        if (!m) continue;
        EXPECT_EQ(m->video_info.length, c.length);
        EXPECT_NEAR(grey_of(*m, 19), 38 * 4 * 255 / 219, 3);
        // Past the length: the last picture, with no picture decoded beyond it.
        EXPECT_NEAR(grey_of(*m, 1000000), 39 * 4 * 255 / 219, 3);
        EXPECT_EQ(m->pictures_decoded, 40);
    }
}

// Peak resident memory of the process so far, in bytes.
std::uint64_t peak_resident_bytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// A 2 GiB stream (the pictures, then zeros to the cap: a sparse file) is read
// a part at a time: its pictures play with memory of a few pictures, the
// zeros that end no picture end the stream with a line once the most a
// picture may take is passed, and a stream one byte over the cap is refused
// with its line.
TEST_F(GreyPictures, AStreamOf2GiBIsReadAPartAtATime) {
    const std::string path = g.base + ".m1v";
    fs::resize_file(path, korv3::kMaxStreamBytes);
    const std::uint64_t before = peak_resident_bytes();
    testing::internal::CaptureStdout();
    {
        auto m = korv3::ImportedMovie::open(g.base, korv3::kImportedVideo);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->video_info.length, 20u);
        for (std::int32_t frame = 0; frame < 20; ++frame)
            EXPECT_NEAR(grey_of(*m, frame), frame * 8 * 255 / 219, 3) << frame;
        // The last picture's end is looked for in the zeros.
        EXPECT_NEAR(grey_of(*m, 20), 39 * 4 * 255 / 219, 3);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "kv3: movie " + path + ": no picture ends within 16 MiB: the movie ends there\n");
    const std::uint64_t grown = peak_resident_bytes() - before;
    // The address sanitizer keeps freed blocks in quarantine (256 MiB) and
    // adds its shadow: there the bound is looser, still far under the 2 GiB
    // of a stream held whole.
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::uint64_t kMostGrown = std::uint64_t{512} << 20;
#else
    constexpr std::uint64_t kMostGrown = std::uint64_t{128} << 20;
#endif
    EXPECT_LT(grown, kMostGrown) << "the stream was held, not read a part at a time";

    fs::resize_file(path, korv3::kMaxStreamBytes + 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(korv3::ImportedMovie::open(g.base, korv3::kImportedVideo));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kv3: " + path + " is larger than 2147483648 bytes, the most a movie's pictures may hold; it is not "
                               "read\n");
}

TEST(ImportedMovie, BaseFromAScriptsName) {
    kv3test::TempDir dir;
    const korv3::Mounts saved = korv3::mount_list();
    korv3::Mounts m;
    m.write_folder = (dir / "write").string();
    m.folders = {(dir / "write").string(), (dir / "install").string()};
    korv3::set_mount_list(m);
    kv3test::write_file(dir / "write" / "video" / "intro.fmv", "x");
    kv3test::write_file(dir / "install" / "video" / "c1.fmv", "x");
    const std::string intro = (dir / "write" / "video" / "intro").string();
    const struct {
        const char* name;
        std::string base;
    } cases[] = {
        {"VIDEO\\INTRO.AVI", intro},
        {"video/intro", intro},
        {"./././video/Intro.avi", intro},
        {"video\\c1.avi", (dir / "install" / "video" / "c1").string()},
        {"video/none.avi", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(korv3::imported_movie_base(c.name), c.base) << (c.name ? c.name : "null");
    korv3::set_mount_list(saved);
}

}  // namespace
