#include "tools/kv3indeo/avi_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/testing.h"
#include "tools/kv3indeo/tests/avi_writer.h"

namespace {

using indeo::AviStream;
using kv3indeo_test::AviSpec;
using kv3indeo_test::Bytes;
using kv3indeo_test::Index;

std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<std::uint32_t>(p[3]) << 24;
}

std::unique_ptr<AviStream> open_bytes(const Bytes& b, std::uint32_t type) {
    return AviStream::open(indeo::memory_source(b), type);
}

AviSpec five_frames() {
    AviSpec s;
    for (int i = 0; i < 5; ++i)
        s.frames.push_back(Bytes(static_cast<std::size_t>(10 + i), static_cast<std::uint8_t>(i)));
    s.keys = {true, false, false, true, false};
    return s;
}

TEST(AviFile, FramesReadTheSameWhateverTheIndexForm) {
    struct Case {
        const char* name;
        Index index;
        bool rec;
    } cases[] = {{"relative", Index::relative, false},
                 {"absolute", Index::absolute, false},
                 {"no-index", Index::none, false},
                 {"rec-lists", Index::relative, true}};
    for (const Case& c : cases) {
        AviSpec s = five_frames();
        s.index = c.index;
        s.rec_lists = c.rec;
        const Bytes file = kv3indeo_test::write_avi(s);
        kv3test::save_seed("fuzz_indeo_avi", c.name, kv3test::bytes(file));
        auto v = open_bytes(file, indeo::kStreamVideo);
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(v->length(), 5) << c.name;
        for (int i = 0; i < 5; ++i) {
            std::int64_t bytes = -1, samples = -1;
            // Without a buffer: the size only.
            EXPECT_EQ(v->read(i, 1, nullptr, 0, &bytes, &samples), 0);
            EXPECT_EQ(bytes, 10 + i) << c.name;
            EXPECT_EQ(samples, 1);
            Bytes got(static_cast<std::size_t>(bytes));
            EXPECT_EQ(v->read(i, 1, got.data(), bytes, &bytes, nullptr), 0);
            EXPECT_EQ(got, s.frames[static_cast<std::size_t>(i)]) << c.name << " frame " << i;
        }
        // Without an index every frame counts as a key frame.
        const bool indexed = c.index != Index::none;
        EXPECT_EQ(v->find_sample(2, indeo::kFindPrev | indeo::kFindKey), indexed ? 0 : 2) << c.name;
    }
}

TEST(AviFile, InfoRecordComesFromTheStreamHeader) {
    AviSpec s = five_frames();
    s.scale = 100;
    s.rate = 1500;
    s.video_name = "Intro video";
    s.frame_rect[2] = 8;
    s.frame_rect[3] = -6;
    auto v = open_bytes(kv3indeo_test::write_avi(s), indeo::kStreamVideo);
    ASSERT_TRUE(v);
    const auto& r = v->info();
    EXPECT_EQ(u32(&r[0]), indeo::kStreamVideo);
    EXPECT_EQ(u32(&r[4]), kv3indeo_test::fcc("IV50"));
    EXPECT_EQ(u32(&r[12]), 1u);        // can be read
    EXPECT_EQ(r[16] | r[17] << 8, 3);  // priority
    EXPECT_EQ(r[18] | r[19] << 8, 9);  // language
    EXPECT_EQ(u32(&r[20]), 100u);
    EXPECT_EQ(u32(&r[24]), 1500u);
    EXPECT_EQ(u32(&r[32]), 5u);
    EXPECT_EQ(u32(&r[36]), 2u);  // initial frames
    EXPECT_EQ(u32(&r[40]), 4096u);
    EXPECT_EQ(u32(&r[44]), 7500u);
    EXPECT_EQ(u32(&r[48]), 0u);
    EXPECT_EQ(static_cast<std::int32_t>(u32(&r[60])), 8);
    EXPECT_EQ(static_cast<std::int32_t>(u32(&r[64])), -6);  // the 16-bit rectangle widened with its sign
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[76])), "Intro video");
    ASSERT_EQ(v->format().size(), 40u);
    EXPECT_EQ(u32(&v->format()[4]), 8u);
}

TEST(AviFile, SoundReadsSpanChunks) {
    AviSpec s = five_frames();
    for (int c = 0; c < 3; ++c) {
        Bytes chunk;
        for (int i = 0; i < 6 + 2 * c; ++i) chunk.push_back(static_cast<std::uint8_t>(c * 40 + i));
        s.sound.push_back(chunk);
    }
    Bytes all;
    for (const Bytes& c : s.sound) all.insert(all.end(), c.begin(), c.end());
    const Bytes file = kv3indeo_test::write_avi(s);
    kv3test::save_seed("fuzz_indeo_avi", "sound", kv3test::bytes(file));
    auto a = open_bytes(file, indeo::kStreamAudio);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->length(), static_cast<std::int32_t>(all.size() / 2));
    EXPECT_EQ(u32(&a->info()[48]), 2u);
    // Samples 2..9: the end of chunk 0, all of chunk 1, the start of chunk 2.
    Bytes got(16, 0xEE);
    std::int64_t bytes = 0, samples = 0;
    EXPECT_EQ(a->read(2, 8, got.data(), 16, &bytes, &samples), 0);
    EXPECT_EQ(bytes, 16);
    EXPECT_EQ(samples, 8);
    EXPECT_EQ(got, Bytes(all.begin() + 4, all.begin() + 20));
    // A buffer smaller than asked takes the whole samples that fit.
    EXPECT_EQ(a->read(0, 100, got.data(), 5, &bytes, &samples), 0);
    EXPECT_EQ(samples, 2);
    // The count is cut at the stream's end; without a buffer only the sizes come.
    EXPECT_EQ(a->read(a->length() - 1, 10, nullptr, 0, &bytes, &samples), 0);
    EXPECT_EQ(bytes, 2);
}

TEST(AviFile, FindKeyFramesBothWays) {
    auto v = open_bytes(kv3indeo_test::write_avi(five_frames()), indeo::kStreamVideo);
    ASSERT_TRUE(v);
    struct Case {
        std::int32_t position, flags, expected;
    } cases[] = {
        {0, indeo::kFindPrev | indeo::kFindKey, 0},    {2, indeo::kFindPrev | indeo::kFindKey, 0},
        {3, indeo::kFindPrev | indeo::kFindKey, 3},    {4, indeo::kFindPrev | indeo::kFindKey, 3},
        {1, indeo::kFindNext | indeo::kFindKey, 3},    {4, indeo::kFindNext | indeo::kFindKey, -1},
        {-1, indeo::kFindPrev | indeo::kFindKey, -1},  {9, indeo::kFindPrev | indeo::kFindKey, 3},
        {2, indeo::kFindPrev | indeo::kFindAny, 2},    {3, indeo::kFindNext | indeo::kFindFormat, -1},
        {3, indeo::kFindPrev | indeo::kFindFormat, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(v->find_sample(c.position, c.flags), c.expected) << c.position << " " << c.flags;
}

// A movie far into a file of more than 4 GiB, sparse so that it costs no disk:
// a JUNK chunk of 3 GiB before the movie data list, and a hole after the RIFF
// up to the file's last bytes. The source tells the file's whole size, the
// frames and the index are found past 2^31 and the last bytes read where they
// are, on every system (a 32-bit file size or offset would lose them).
TEST(AviFile, AMoviePastTwoGigabytesInAFileOverFourIsReadWhole) {
    constexpr std::uint64_t kJunk = std::uint64_t{3} << 30;
    const Bytes avi = kv3indeo_test::write_avi(five_frames());
    const std::string text = kv3test::bytes(avi);
    const std::size_t movi_list = text.find("movi") - 8;
    std::string head = text.substr(0, movi_list) + "JUNK";
    Bytes sizes;
    kv3indeo_test::put32(sizes, static_cast<std::uint32_t>(kJunk));
    kv3indeo_test::put32(sizes, static_cast<std::uint32_t>(u32(&avi[4]) + 8 + kJunk));  // the RIFF's
    head += std::string(sizes.begin(), sizes.begin() + 4);
    head.replace(4, 4, std::string(sizes.begin() + 4, sizes.end()));
    kv3test::TempDir dir;
    const std::filesystem::path path = dir / "far.avi";
    kv3test::write_file(path, head);
    kv3test::append_after_hole(path, kJunk, text.substr(movi_list));
    kv3test::append_after_hole(path, std::uint64_t{3} << 29, "TAIL");
    const std::uint64_t size = std::filesystem::file_size(path);
    ASSERT_GT(size, std::uint64_t{9} << 29);

    auto source = indeo::open_file_source(path.string());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->size(), size);
    char tail[4] = {};
    ASSERT_TRUE(source->read_at(size - 4, tail, 4));
    EXPECT_EQ(std::string(tail, 4), "TAIL");
    auto v = AviStream::open(std::move(source), indeo::kStreamVideo);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->length(), 5);
    const AviSpec s = five_frames();
    for (int i = 0; i < 5; ++i) {
        Bytes got(static_cast<std::size_t>(10 + i));
        std::int64_t bytes = -1;
        EXPECT_EQ(v->read(i, 1, got.data(), static_cast<std::int64_t>(got.size()), &bytes, nullptr), 0);
        EXPECT_EQ(got, s.frames[static_cast<std::size_t>(i)]) << "frame " << i;
    }
    // The key frames are the index's, so the index was found.
    EXPECT_EQ(v->find_sample(2, indeo::kFindPrev | indeo::kFindKey), 0);
    EXPECT_EQ(v->find_sample(1, indeo::kFindNext | indeo::kFindKey), 3);
}

TEST(AviFile, ReadErrorsAndBadFiles) {
    const Bytes good = kv3indeo_test::write_avi(five_frames());
    auto v = open_bytes(good, indeo::kStreamVideo);
    ASSERT_TRUE(v);
    Bytes small(3);
    std::int64_t bytes = 0;
    EXPECT_EQ(v->read(0, 1, small.data(), 3, &bytes, nullptr), indeo::kAviErrBufferTooSmall);
    EXPECT_EQ(bytes, 10);
    EXPECT_EQ(v->read(5, 1, nullptr, 0, &bytes, nullptr), indeo::kAviErrBadParam);
    EXPECT_EQ(v->read(-1, 1, nullptr, 0, &bytes, nullptr), indeo::kAviErrBadParam);
    EXPECT_FALSE(open_bytes(good, indeo::kStreamAudio)) << "no sound stream";

    Bytes not_riff = good;
    not_riff[0] = 'X';
    Bytes not_avi = good;
    not_avi[8] = 'W';
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    // An index entry pointing past the end is left out; the frames before it stay.
    Bytes bad_entry = good;
    bad_entry[bad_entry.size() - 8] = 0xFF;
    bad_entry[bad_entry.size() - 7] = 0xFF;
    bad_entry[bad_entry.size() - 6] = 0xFF;
    kv3test::save_seed("fuzz_indeo_avi", "bad-entry", kv3test::bytes(bad_entry));
    EXPECT_FALSE(open_bytes(not_riff, indeo::kStreamVideo));
    EXPECT_FALSE(open_bytes(not_avi, indeo::kStreamVideo));
    EXPECT_FALSE(open_bytes(Bytes{}, indeo::kStreamVideo));
    if (auto c = open_bytes(cut, indeo::kStreamVideo)) {
        EXPECT_LT(c->length(), 5);
    }
    auto b = open_bytes(bad_entry, indeo::kStreamVideo);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->length(), 4);
    EXPECT_FALSE(indeo::open_file_source(std::string("movie.avi\0x", 11)));
}

}  // namespace
