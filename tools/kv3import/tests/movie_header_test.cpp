#include "tools/kv3import/movie_header.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/testing.h"
#include "tools/kv3import/tests/avi_writer.h"

namespace {

namespace fs = std::filesystem;
using kv3import::MovieHeader;
using kv3test::AviIndex;
using kv3test::AviSpec;

AviSpec small(AviIndex index) {
    AviSpec a;
    a.index = index;
    a.width = 2;
    a.height = 2;
    a.total_frames = 3;
    kv3test::AviStreamSpec v;
    v.handler = "cvid";
    v.length = 3;
    v.format = kv3test::bitmap_info(2, 2);
    kv3test::AviStreamSpec s;
    s.type = "auds";
    s.rate = 8000;
    s.sample_size = 1;
    s.format = kv3test::wave_format_u8(1, 8000);
    a.streams = {v, s};
    a.chunks = {{"00dc", "AAA", true}, {"01wb", "xyz", false}, {"00dc", "BB", false},
                {"01wb", "q", false},  {"00db", "CCCC", true}};
    return a;
}

MovieHeader read_ok(const std::string& bytes) {
    MovieHeader h;
    std::string error;
    EXPECT_TRUE(kv3import::read_avi_bytes(bytes, h, error)) << error;
    return h;
}

TEST(AviHeader, RejectsWhatIsNoAviMovie) {
    AviSpec wave = small(AviIndex::from_movi);
    wave.riff_type = "WAVE";
    AviSpec sound_only = small(AviIndex::from_movi);
    sound_only.streams.erase(sound_only.streams.begin());
    const std::string whole = kv3test::avi_bytes(small(AviIndex::from_movi));
    const struct {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"empty", "", "not an AVI"},
        {"eleven bytes", whole.substr(0, 11), "not an AVI"},
        {"a RIFF of type WAVE", kv3test::avi_bytes(wave), "not an AVI"},
        {"no RIFF mark", "RIFX" + whole.substr(4), "not an AVI"},
        {"only a sound stream", kv3test::avi_bytes(sound_only), "no video stream"},
        {"headers only", whole.substr(0, 12), "no video stream"},
    };
    for (const auto& c : cases) {
        MovieHeader h;
        std::string error;
        EXPECT_FALSE(kv3import::read_avi_bytes(c.bytes, h, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        kv3test::save_seed("fuzz_avi_header", c.name, c.bytes);
    }
}

TEST(AviHeader, ReadsHeadersKeysAndSoundWithEitherIndexBase) {
    for (const AviIndex index : {AviIndex::from_movi, AviIndex::from_file_start}) {
        const std::string bytes = kv3test::avi_bytes(small(index));
        kv3test::save_seed("fuzz_avi_header", index == AviIndex::from_movi ? "movi" : "file", bytes);
        const MovieHeader h = read_ok(bytes);
        EXPECT_EQ(h.width, 2u);
        EXPECT_EQ(h.total_frames, 3u);
        EXPECT_EQ(h.video.type, "vids");
        EXPECT_EQ(h.video.handler, "cvid");
        EXPECT_EQ(h.video.length, 3u);
        EXPECT_EQ(h.video.format.size(), 40u);
        EXPECT_TRUE(h.has_audio);
        EXPECT_EQ(h.audio.rate, 8000u);
        EXPECT_EQ(h.audio.format.size(), 18u);
        // Video chunks are counted by "db" and "dc" alike; sound joins in
        // index order across odd-sized, padded chunks.
        EXPECT_EQ(h.keys, (std::vector<std::uint32_t>{0, 2}));
        EXPECT_EQ(h.video_chunk_count, 3);
        EXPECT_EQ(std::string(h.sound.begin(), h.sound.end()), "xyzq");
    }
}

// A movie's file is read as far as its RIFF reaches: gigabytes of padding after
// it cost no reading, and a header-like chunk there is no part of the movie.
TEST(AviHeader, NothingAfterTheRiffIsRead) {
    kv3test::TempDir tmp;
    const std::string whole = kv3test::avi_bytes(small(AviIndex::from_movi));
    std::string stray = "avih";
    const std::string fields(56, '\x7f');
    stray += std::string("\x38\0\0\0", 4) + fields;
    kv3test::write_file(tmp / "stray.avi", whole + stray);
    kv3test::write_sparse_file(tmp / "padded.avi", whole, std::uint64_t{3} << 30);
    kv3test::write_file(tmp / "cut.avi", whole.substr(0, whole.size() - 10));
    for (const char* name : {"stray.avi", "padded.avi"}) {
        SCOPED_TRACE(name);
        MovieHeader h;
        std::string error;
        bool ok = false;
        const long long read =
            kv3test::bytes_read_by([&] { ok = kv3import::read_avi_header((tmp / name).string(), h, error); });
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(h.width, 2u);
        EXPECT_EQ(h.total_frames, 3u);
        EXPECT_EQ(std::string(h.sound.begin(), h.sound.end()), "xyzq");
        if (read >= 0) {
            EXPECT_LE(read, static_cast<long long>(whole.size()) + 65536);
        }
    }
    // A RIFF cut short is read to the file's end, as before.
    MovieHeader h;
    std::string error;
    EXPECT_TRUE(kv3import::read_avi_header((tmp / "cut.avi").string(), h, error)) << error;
    EXPECT_EQ(h.width, 2u);
}

// A RIFF that says it holds gigabytes (padding inside it, or a chunk that
// claims them) is walked chunk by chunk: only the headers, the index and the
// sound chunks it names are read, never the padding, and the movie read is the
// one read without it.
TEST(AviHeader, PaddingInsideTheRiffIsPassedOverUnread) {
    kv3test::TempDir tmp;
    const std::string whole = kv3test::avi_bytes(small(AviIndex::from_movi));
    const MovieHeader plain = read_ok(whole);
    for (const kv3test::AviPadding padding : kv3test::kAviPaddings) {
        SCOPED_TRACE(kv3test::padding_name(padding));
        const fs::path path = tmp / "padded.avi";
        kv3test::write_padded_avi(path, whole, padding, std::uint64_t{3} << 30);
        MovieHeader h;
        std::string error;
        bool ok = false;
        const long long read =
            kv3test::bytes_read_by([&] { ok = kv3import::read_avi_header(path.string(), h, error); });
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(kv3import::fmv_text(h), kv3import::fmv_text(plain));
        EXPECT_EQ(h.sound, plain.sound);
        EXPECT_EQ(h.movi_video_chunks, plain.movi_video_chunks);
        EXPECT_EQ(h.video_chunk_count, plain.video_chunk_count);
        // The movie's own bytes and a little of the padding where it starts
        // and where the index lies. Wine counts no reads (-1): there only the
        // movie is checked, since the Windows side reads a hole's zeros
        // (platform::next_data_offset finds no holes there), slower but alike.
        if (read >= 0) {
            EXPECT_LE(read, static_cast<long long>(whole.size()) + 65536);
        }
        // The same bytes in memory give the same movie.
        if (padding == kv3test::AviPadding::junk_chunk) {
            std::string in_memory = whole;
            in_memory.replace(4, 4, kv3test::le32(static_cast<std::uint32_t>(whole.size() + 8 + 1000 - 8)));
            in_memory += "JUNK" + kv3test::le32(1000) + std::string(1000, '\0');
            EXPECT_EQ(kv3import::fmv_text(read_ok(in_memory)), kv3import::fmv_text(plain));
        }
        fs::remove(path);
    }
}

TEST(AviHeader, WithoutIndexHasNoKeysAndNoSound) {
    const MovieHeader h = read_ok(kv3test::avi_bytes(small(AviIndex::none)));
    EXPECT_TRUE(h.keys.empty());
    EXPECT_TRUE(h.sound.empty());
    EXPECT_TRUE(h.has_audio);
    EXPECT_NE(kv3import::fmv_text(h).find("\nkeys 0\n"), std::string::npos);
}

TEST(AviHeader, CutFilesNeverReadOutsideAndIndexEntriesOutsideAddNoSound) {
    const std::string whole = kv3test::avi_bytes(small(AviIndex::from_movi));
    // Every cut of the file either reads or fails cleanly (the sanitizers
    // watch the reads).
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        MovieHeader h;
        std::string error;
        kv3import::read_avi_bytes(whole.substr(0, n), h, error);
        EXPECT_LE(h.sound.size(), 4u);
    }
    // An index entry whose length runs past the file's end adds nothing.
    AviSpec a = small(AviIndex::from_movi);
    std::string bytes = kv3test::avi_bytes(a);
    const std::size_t idx = bytes.rfind("idx1");
    // Second entry (01wb): its length field at entry start + 12.
    const std::size_t length_at = idx + 8 + 16 + 12;
    bytes.replace(length_at, 4, kv3test::le32(0x7FFFFFF0u));
    const MovieHeader h = read_ok(bytes);
    EXPECT_EQ(std::string(h.sound.begin(), h.sound.end()), "q");
    // A huge strf size takes the format up to the file's end.
    AviSpec big = small(AviIndex::none);
    std::string b2 = kv3test::avi_bytes(big);
    const std::size_t strf = b2.find("strf");
    b2.replace(strf + 4, 4, kv3test::le32(0xFFFFFFF0u));
    MovieHeader h2;
    std::string error;
    kv3import::read_avi_bytes(b2, h2, error);
    EXPECT_EQ(h2.video.format.size(), b2.size() - (strf + 8));
    kv3test::save_seed("fuzz_avi_header", "huge-strf", b2);
}

TEST(AviHeader, HandlersAreWrittenPrintable) {
    const struct {
        std::string handler;
        const char* written;
    } cases[] = {
        {"", "-"},
        {std::string(4, '\0'), "-"},
        {std::string("MS\0\0", 4), "MS__"},
        {"cvid", "cvid"},
        {"a b ", "a_b_"},
        {std::string("\0abc", 4), "-"},
        // Differs from the old game: a control byte would break the line.
        {"cv\n\t", "cv__"},
        {"a\x7f\r\xe9", "a__\xe9"},
    };
    for (const auto& c : cases) EXPECT_EQ(kv3import::printable_handler(c.handler), c.written);
}

TEST(AviHeader, HeaderFileIsByteExact) {
    AviSpec a = small(AviIndex::from_movi);
    a.streams[0].handler = std::string("MS\0\0", 4);
    a.streams[0].left = -1;
    a.streams[0].bottom = 2;
    a.streams[1].format = kv3test::le16(1) + kv3test::le16(1);
    const MovieHeader h = read_ok(kv3test::avi_bytes(a));
    EXPECT_EQ(kv3import::fmv_text(h),
              "; kv3import: the AVI's stream headers (docs/fmv.md, The imported movies)\n"
              "fmv 1\n"
              "avih 66666 3 0 2 2\n"
              "video vids MS__ 0 0 0 0 1 15 0 3 0 4294967295 0 -1 0 0 2\n"
              "videof 28 00 00 00 02 00 00 00 02 00 00 00 01 00 18 00 00 00 00 00 10 00 00 00 00 00 00 00 00 "
              "00 00 00 00 00 00 00 00 00 00 00\n"
              "audio auds - 0 0 0 0 1 8000 0 0 0 4294967295 1 0 0 0 0\n"
              "audiof 01 00 01 00\n"
              "keys 2 0 2\n");
}

TEST(FmvhReader, ReadsWhatTheWriterWritesAndPassesOverStrayCharacters) {
    AviSpec a = small(AviIndex::from_movi);
    const MovieHeader h = read_ok(kv3test::avi_bytes(a));
    const std::string text = kv3import::fmv_text(h);
    kv3test::save_seed("fuzz_read_fmvh", "written", text);
    MovieHeader back;
    kv3import::read_fmvh_text(text, back);
    EXPECT_TRUE(back.has_fmv_mark);
    EXPECT_TRUE(back.has_audio);
    EXPECT_EQ(back.width, 2u);
    EXPECT_EQ(back.video.type, "vids");
    EXPECT_EQ(back.video.handler, "cvid");
    EXPECT_EQ(back.video.length, 3u);
    EXPECT_EQ(back.video.format, h.video.format);
    EXPECT_EQ(back.audio.format, h.audio.format);

    MovieHeader odd;
    kv3import::read_fmvh_text("videof 28 00 0\nvideo vids - 1 2 x 4 5\nkeys 9 9\n", odd);
    EXPECT_EQ(odd.video.format, (std::vector<std::uint8_t>{0x28, 0x00}));
    EXPECT_FALSE(odd.has_fmv_mark);
    EXPECT_EQ(odd.video.flags, 1u);
    EXPECT_EQ(odd.video.priority, 2u);
    EXPECT_EQ(odd.video.language, 0u);  // "x" does not parse: the rest stays
    EXPECT_EQ(odd.video.scale, 0u);
    EXPECT_TRUE(odd.keys.empty());
}

}  // namespace
