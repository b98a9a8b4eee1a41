/*
 * Checks the two steps that give an imported movie its sound: writing a header's audio format and
 * sound bytes as a WAV, and decoding a compact copy's sound file into the PCM that the header's
 * format record describes. The WAV test fills a MovieHeader by hand, while the decoding tests put
 * only a format record in it and look at the sound bytes or the error text that come back. The
 * successful decodes need the ffmpeg program, whose ramp fixture makes every expected sample
 * computable.
 */
#include "tools/kv3import/movie_sound.h"

#include <gtest/gtest.h>

#include "testing/testing.h"
#include "tools/kv3import/tests/avi_writer.h"
#include "tools/kv3import/tests/ffmpeg_fixture.h"

namespace {

using kv3import::MovieHeader;

// The RIFF size is 20 (the WAVE mark and two chunk headers) plus both lengths rounded up to even:
// F 17 and S 5 give 20 + 18 + 6 = 44.
TEST(MovieWav, LayoutPadsFormatAndSoundToEvenLengths) {
    const struct {
        std::size_t f, s;
        std::uint32_t riff_size;
    } cases[] = {
        {18, 0, 38}, {17, 0, 38}, {18, 5, 44}, {17, 5, 44}, {16, 4, 40}, {0, 0, 20},
    };
    for (const auto& c : cases) {
        MovieHeader h;
        h.audio.format.assign(c.f, 0xAB);
        h.sound.assign(c.s, 0x5A);
        const std::string w = kv3import::wav_bytes(h);
        SCOPED_TRACE(testing::Message() << "F " << c.f << " S " << c.s);
        EXPECT_EQ(w.substr(0, 4), "RIFF");
        EXPECT_EQ(w.substr(4, 4), kv3test::le32(c.riff_size));
        EXPECT_EQ(w.size(), c.riff_size + 8);
        EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
        // The chunk's own size field keeps the unpadded length, 17 for F 17, although the RIFF
        // size counts the pad byte.
        EXPECT_EQ(w.substr(16, 4), kv3test::le32(static_cast<std::uint32_t>(c.f)));
        const std::size_t data = 20 + c.f + c.f % 2;
        if (c.f % 2) {
            EXPECT_EQ(w[data - 1], '\0');
        }
        EXPECT_EQ(w.substr(data, 4), "data");
        EXPECT_EQ(w.substr(data + 4, 4), kv3test::le32(static_cast<std::uint32_t>(c.s)));
        EXPECT_EQ(w.substr(data + 8, c.s), std::string(c.s, 0x5A));
        kv3test::save_seed("fuzz_wav_chunks", "wav-f" + std::to_string(c.f) + "-s" + std::to_string(c.s), w);
    }
}

// Builds an 18-byte format record with the bit depth at offset 14. Divisions round down: 12-bit
// mono gets a block size of 1.
std::string pcm_format(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    return kv3test::le16(tag) + kv3test::le16(channels) + kv3test::le32(rate) +
           kv3test::le32(rate * channels * bits / 8) + kv3test::le16(static_cast<std::uint16_t>(channels * bits / 8)) +
           kv3test::le16(bits) + kv3test::le16(0);
}

MovieHeader with_format(const std::string& format) {
    MovieHeader h;
    h.has_audio = true;
    h.audio.format.assign(format.begin(), format.end());
    return h;
}

// No case's file exists, so getting the format error shows that the record is judged before the
// file is opened. The 15-byte record ends inside the bit depth field.
TEST(CompactSound, RefusesFormatsThatAreNotEightOrSixteenBitPcm) {
    const struct {
        const char* name;
        std::string format;
    } cases[] = {
        {"12 bits", pcm_format(1, 1, 8000, 12)},
        {"short record", pcm_format(1, 1, 8000, 16).substr(0, 15)},
        {"tag 2", pcm_format(2, 1, 8000, 16)},
    };
    for (const auto& c : cases) {
        MovieHeader h = with_format(c.format);
        std::string error;
        EXPECT_FALSE(kv3import::decode_compact_sound(h, "/nonexistent.flac", error)) << c.name;
        EXPECT_EQ(error, "its sound is not 8- or 16-bit PCM") << c.name;
    }
    // A valid record gets past the format check, so here the missing file is what fails.
    MovieHeader h = with_format(pcm_format(1, 1, 8000, 16));
    std::string error;
    EXPECT_FALSE(kv3import::decode_compact_sound(h, "/nonexistent/intro.flac", error));
    EXPECT_EQ(error, "cannot open its sound");
}

TEST(CompactSound, DecodesFlacToTheHeadersPcmAndChecksRateAndChannels) {
    if (!kv3test::have_ffmpeg()) GTEST_SKIP() << "the ffmpeg program makes this fixture";
    kv3test::TempDir dir;
    // A rising ramp: every 16-bit sample is known, so the bytes can be checked.
    const std::string s16 = (dir / "s16.flac").string(), s32 = (dir / "s32.flac").string(),
                      f32 = (dir / "f32.flac").string();
    ASSERT_TRUE(kv3test::ffmpeg_sound(s16, "s16", "flac"));
    ASSERT_TRUE(kv3test::ffmpeg_sound(s32, "s32", "flac"));
    // Despite its name this file is a WAV, since ffmpeg_sound forces that container for pcm_
    // codecs.
    ASSERT_TRUE(kv3test::ffmpeg_sound(f32, "flt", "pcm_f32le"));

    const struct {
        const char* name;
        std::string file;
        std::string format;
        bool ok;
        const char* error;
    } cases[] = {
        {"16 from s16", s16, pcm_format(1, 1, 8000, 16), true, ""},
        {"8 from s16", s16, pcm_format(1, 1, 8000, 8), true, ""},
        {"8 from s32", s32, pcm_format(1, 1, 8000, 8), true, ""},
        {"16 from s32", s32, pcm_format(1, 1, 8000, 16), true, ""},
        {"floats", f32, pcm_format(1, 1, 8000, 16), false, "its sound decodes to an unexpected format"},
        {"rate differs", s16, pcm_format(1, 1, 11025, 16), false, "its sound decodes to an unexpected format"},
        {"channels differ", s16, pcm_format(1, 2, 8000, 16), false, "its sound decodes to an unexpected format"},
    };
    std::vector<std::uint8_t> sixteen;
    for (const auto& c : cases) {
        MovieHeader h = with_format(c.format);
        std::string error;
        EXPECT_EQ(kv3import::decode_compact_sound(h, c.file, error), c.ok) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        if (!c.ok) continue;
        // Offset 14 is the low byte of the record's bit depth.
        const bool eight = c.format[14] == 8;
        ASSERT_EQ(h.sound.size(), eight ? 800u : 1600u) << c.name;
        // For i under 400 the unsigned i * 64 - 25600 wraps around; the 16-bit cast brings back
        // the negative sample.
        for (std::size_t i = 0; i < 800; ++i) {
            // The fixture's samples: i * 64 - 25600 (16-bit).
            const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(i * 64 - 25600));
            if (eight) {
                // Eight-bit WAV samples are unsigned around 128, and the low byte is dropped
                // without rounding: sample 0 is 0x9C00, so 156 - 128 = 28.
                ASSERT_EQ(h.sound[i], static_cast<std::uint8_t>((v >> 8) - 128)) << c.name << " " << i;
            } else {
                // Sixteen-bit samples are stored low byte first: sample 1 is 0x9C40, stored as 40
                // 9C.
                ASSERT_EQ(h.sound[2 * i] | h.sound[2 * i + 1] << 8, v) << c.name << " " << i;
            }
        }
    }
}

}  // namespace
