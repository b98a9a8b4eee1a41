// Wave files and buffers: the chunk walk, the refusals of broken files, the
// buffer's controls, cue points, output error names and stream buffers.

#include "draxel/qsnd/tests/sound_fixtures.h"

namespace {

using qsndtest::Chunk;
using qsndtest::cue;
using qsndtest::data;
using qsndtest::fmt;
using qsndtest::Format;
using qsndtest::SoundTest;
using qsndtest::wave;

class SoundWaves : public SoundTest {
protected:
    // A configuration of one bank "b" with one sound "s" from "s.wav", with `keys`.
    void one_sound(const std::string& keys = "") {
        // A failed ASSERT in this helper ends only the helper, not the test that called it. `keys`
        // goes inside the sound's own parentheses, after the file name.
        ASSERT_EQ(configure("SYNTAX 2 SETS ( b ( (s \"s.wav\" " + keys + ") ) )"), 1);
    }

    // The result of parse is dropped on purpose: the callers also pass bytes that are no proper
    // wave and look at the fields afterwards. The name is set because the reports about a sample
    // quote it.
    qsnd::Sample sample_of(const std::string& bytes) {
        qsnd::Sample sample;
        sample.name = "s.wav";
        sample.bytes.assign(bytes.begin(), bytes.end());
        sample.parse();
        return sample;
    }
};

struct Broken {
    const char* name;
    std::string bytes;
    const char* reason;
};

// Each row spoils one thing. The first declares 11 data bytes and holds 10; the second declares 3
// cue points and holds 2. The rows for 0 channels and 0 bits give a block alignment of 1, so that
// the alignment is not zero as well. 9 channels, 384001 samples a second and 33 bits each lie one
// past the values accepted in TheLimitsOfAGoodFormat.
std::vector<Broken> broken_waves() {
    return {
        {"data claims more", wave({fmt({}), Chunk{"data", std::string(10, 'x'), 11u}}),
         "its samples past its end"},
        {"cue points past the end", wave({fmt({}), data(10), cue({0, 5}, 3u)}),
         "its cue points past its end"},
        {"0 channels", wave({fmt(Format{.channels = 0, .block_align = 1}), data(10)}), "its format"},
        {"9 channels", wave({fmt({.channels = 9}), data(18)}), "its format"},
        {"384001 samples a second", wave({fmt({.rate = 384001}), data(10)}), "its format"},
        {"0 bits", wave({fmt(Format{.bits = 0, .block_align = 1}), data(10)}), "its format"},
        {"33 bits", wave({fmt({.bits = 33}), data(10)}), "its format"},
        {"0 bytes a second", wave({fmt({.bytes_per_second = 0u}), data(10)}), "its format"},
        {"block align 0", wave({fmt({.block_align = std::uint16_t{0}}), data(10)}), "its format"},
    };
}

TEST_F(SoundWaves, EveryBrokenWaveIsRefusedWithItsReasonAndLeavesTheSoundUnloaded) {
    for (const Broken& b : broken_waves()) {
        SCOPED_TRACE(b.name);
        (void)qsnd::shutdown();
        // shutdown leaves the module marked as started, so without a fresh state the init below
        // would answer 0 from the second round on.
        qsnd::sound_state() = qsnd::SoundState{};
        ASSERT_EQ(qsnd::init(0), 1);
        write_archive("soundsM.qbd", {{"s.wav", b.bytes}});
        // Quality 1 goes with the soundsM.qbd archive written above; the tests that leave quality
        // alone write soundsH.qbd instead.
        quality = 1;
        one_sound();
        kv3test::save_seed("fuzz_wav", b.name, b.bytes);
        // The capture starts after the configuration is read, so the text compared below holds
        // only what load_bank prints.
        testing::internal::CaptureStdout();
        // One broken sound does not fail its bank: load_bank still answers 1, and the refusal
        // shows only in the printed line, the missing kLoaded flag and the failed lookup by name.
        ASSERT_EQ(qsnd::load_bank("b"), 1);
        const std::string printed = testing::internal::GetCapturedStdout();
        // The place is the archive's game path.
        EXPECT_EQ(printed,
                  std::string("kv3: soundsM.qbd: sound s.wav is broken (") + b.reason + "), not read\n");
        // 0x80 is what a sound without control flags is created with, so an empty list means the
        // refusal came before the output was asked for a buffer.
        EXPECT_TRUE(out.calls_of("create 0x80").empty());
        EXPECT_EQ(sound_of("b", 0).flags & qsnd::kLoaded, 0u);
        EXPECT_EQ(qsnd::find_sound("s"), nullptr);
    }
}

// Two separate limits apply. Sample::check accepts up to 8 channels, 32 bits and 384000 samples a
// second, while the output is stricter; a sample can pass the first and still get no buffer.
TEST_F(SoundWaves, TheLimitsOfAGoodFormat) {
    struct Case {
        const char* name;
        Format format;
        bool output_takes_it;
    };
    const Case cases[] = {
        {"384000 samples a second", {.rate = 384000}, true},
        {"8 channels", {.channels = 8}, false},
        {"32 bits", {.bits = 32}, false},
        {"16-bit stereo", {.channels = 2, .bits = 16}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qsnd::Sample sample = sample_of(wave({fmt(c.format), data(64)}));
        EXPECT_EQ(sample.check("here"), 1);
        qsnd::Sound sound;
        // The reports pile up across calls, so they are cleared for each case before the exact
        // list is compared.
        qsndtest::reports().clear();
        EXPECT_EQ(qsnd::create_buffer(&sound, sample), c.output_takes_it ? 1 : 0);
        if (!c.output_takes_it) {
            // The output wants 1 or 2 channels of 8 or 16 bits.
            EXPECT_EQ(qsndtest::report_texts(),
                      (std::vector<std::string>{"Error creating sound buffer ( s.wav )",
                                                "DirectSound Error [DSERR_INVALIDPARAM]"}));
        }
        (void)qsnd::release_buffers(&sound);
    }
}

// The walk steps from chunk to chunk, bounded by both the RIFF size and the real bytes. It keeps
// the first fmt chunk and the first data chunk that isn't empty, in either order, and stops at a
// fmt chunk that is too short.
TEST_F(SoundWaves, TheChunkWalk) {
    struct Case {
        const char* name;
        std::string bytes;
        std::uint8_t has_format;
        std::uint32_t data_size;
        std::uint64_t data_offset;
        std::uint32_t cue_count;
    };
    // The junk chunk takes 8 bytes of header, 3 of content and 1 of padding. With the 12-byte RIFF
    // header, 24 bytes of fmt and the 8-byte data header, the samples start at 12 + 12 + 24 + 8 =
    // 56.
    const std::string odd = wave({Chunk{"junk", "abc"}, fmt({}), data(4)});
    // Offsets count from the start of the file to the first sample byte. fmt then data gives 12 +
    // 24 + 8 = 44, an empty data chunk between them adds 8 for 52, and a second fmt adds 24 for
    // 68. Two cue points take 8 + 4 + 2 * 24 = 60 bytes, giving 104. A RIFF size of 28 covers 8 +
    // 28 = 36 bytes, which ends right after fmt, so the format is found but no data.
    const Case cases[] = {
        {"fmt, data", wave({fmt({}), data(6)}), 1, 6, 44, 0},
        // The odd chunk is padded to an even length, so the walk still finds the next ones.
        {"odd padding", odd, 1, 4, 56, 0},
        {"an empty first data chunk", wave({fmt({}), data(0), data(5, 'y')}), 1, 5, 52, 0},
        {"two data chunks: the first kept", wave({data(3), data(5)}), 0, 3, 20, 0},
        {"a fmt chunk below 14 bytes ends the walk", wave({Chunk{"fmt ", std::string(12, '\0')}, data(5)}), 0,
         0, 0, 0},
        {"only the first fmt counts", wave({fmt({}), fmt({.channels = 0}), data(2)}), 1, 2, 68, 0},
        {"cue points", wave({fmt({}), cue({1, 2}), data(2)}), 1, 2, 104, 2},
        {"not RIFF", wave({fmt({}), data(2)}, std::nullopt, "RIFX"), 0, 0, 0, 0},
        {"not WAVE", wave({fmt({}), data(2)}, std::nullopt, "RIFF", "AVI "), 0, 0, 0, 0},
        {"RIFF size below 5", wave({fmt({}), data(2)}, 4u), 0, 0, 0, 0},
        {"shorter than 12 bytes", "RIFF", 0, 0, 0, 0},
        // The RIFF size bounds the walk.
        {"RIFF size ends before data", wave({fmt({}), data(2)}, 28u), 1, 0, 0, 0},
        // A RIFF size far past the bytes: the walk stops at their end.
        {"a huge RIFF size", wave({fmt({}), data(2)}, 0xfffffff0u), 1, 2, 44, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kv3test::save_seed("fuzz_wav", c.name, c.bytes);
        const qsnd::Sample sample = sample_of(c.bytes);
        // read is 1 even for the rows that are not waves at all: it tells that there were bytes to
        // look at, not that they made sense. Only the empty sample below makes parse answer 0.
        EXPECT_EQ(sample.read, 1);
        EXPECT_EQ(sample.has_format, c.has_format);
        EXPECT_EQ(sample.data_size, c.data_size);
        EXPECT_EQ(sample.data_offset, c.data_offset);
        EXPECT_EQ(sample.cue_count, c.cue_count);
    }
    qsnd::Sample empty;
    EXPECT_EQ(empty.parse(), 0);
}

// Text without a RIFF header is not treated as a broken wave. It has no format and goes on to the
// output, which refuses it, so the failure arrives as two reports instead of a printed line.
TEST_F(SoundWaves, AFileThatIsNotAWaveMakesNoBuffer) {
    write_archive("soundsH.qbd", {{"s.wav", "just some bytes"}});
    one_sound();
    ASSERT_EQ(qsnd::load_bank("b"), 1);
    EXPECT_EQ(sound_of("b", 0).flags & qsnd::kLoaded, 0u);
    ASSERT_EQ(qsndtest::reports().size(), 2u);
    EXPECT_EQ(qsndtest::reports()[0].kind, 512u);
    EXPECT_EQ(qsndtest::reports()[0].source, "qsnd_create");
    // The line is part of the report's content, a fixed number that goes with the source name, so
    // it has to stay the same when the reporting code moves.
    EXPECT_EQ(qsndtest::reports()[0].line, 281);
    EXPECT_EQ(qsndtest::reports()[0].message, "Error creating sound buffer ( s.wav )");
    EXPECT_EQ(qsndtest::reports()[1].kind, 1024u);
    EXPECT_EQ(qsndtest::reports()[1].line, 282);
    EXPECT_EQ(qsndtest::reports()[1].message, "DirectSound Error [DSERR_INVALIDPARAM]");
}

TEST_F(SoundWaves, TheSamplesAreCopiedIntoTheBufferFromTheSecondDataChunk) {
    write_archive("soundsH.qbd", {{"s.wav", wave({fmt({}), data(0), data(5, 'y')})}});
    one_sound();
    ASSERT_EQ(qsnd::load_bank("b"), 1);
    const qsnd::Sound& s = sound_of("b", 0);
    ASSERT_NE(s.first.buffer, 0u);
    // Five bytes of 'y' show that the empty first data chunk was passed over and the second one
    // was copied whole.
    EXPECT_EQ(out.bytes_of(static_cast<std::int32_t>(s.first.buffer)), std::vector<std::uint8_t>(5, 'y'));
    // After the copy the play position is set back to the start.
    EXPECT_EQ(out.calls_of("position ").back(), "position " + std::to_string(s.first.buffer) + " 0");
}

TEST_F(SoundWaves, CuePointsBecomeTimesAndByteOffsets) {
    // Stereo at 16 bits makes 4 bytes a frame, so 22050 frames a second are 88200 bytes a second
    // and the data lasts 2 seconds. Cue positions count frames: 22050 becomes 1.0 second and byte
    // 88200.
    const std::string bytes =
        wave({fmt({.channels = 2, .rate = 22050, .bits = 16}), cue({0, 22050}), data(88200 * 2)});
    kv3test::save_seed("fuzz_wav", "cues", bytes);
    qsnd::Sample sample = sample_of(bytes);
    ASSERT_EQ(sample.check("here"), 1);
    qsnd::Sound sound;
    // The callback is set beforehand so that its removal by create_buffer can be seen at the end.
    sound.cue_callback = [](std::uint32_t, qsnd::Sound*, std::uint32_t) {};
    ASSERT_EQ(qsnd::create_buffer(&sound, sample), 1);
    // Two cue points give three entries: the last one marks the end of the sound, with the time
    // 2.0 and the byte offset 0.
    EXPECT_EQ(sound.cue_entries, 3u);
    EXPECT_EQ(sound.cue_times, (std::vector<float>{0.0f, 1.0f, 2.0f}));
    EXPECT_EQ(sound.cue_offsets, (std::vector<std::int32_t>{0, 88200, 0}));
    EXPECT_EQ(sound.cue_play_times.size(), 3u);
    // Reading the cues removes the callback.
    EXPECT_FALSE(sound.cue_callback);
    (void)qsnd::release_buffers(&sound);

    qsnd::Sound plain;
    qsnd::Sample no_cues = sample_of(qsndtest::good_wave());
    // Without cue points no end entry is added either, so the count stays 0 rather than 1.
    EXPECT_EQ(qsnd::read_cues(&plain, no_cues), 0);
    EXPECT_EQ(plain.cue_entries, 0u);
}

TEST_F(SoundWaves, TheBufferGetsTheControlsTheFlagsAskFor) {
    struct Case {
        std::uint32_t flags;
        const char* create;
    };
    // Every buffer has 0x80. k3D adds 0x40, kFrequency 0x20 and kStream 0x10000. kHardware alone
    // adds 0x2, but together with kPurgeable the result is 0x8 without the 0x2. The 10 is the
    // number of data bytes.
    const Case cases[] = {
        {0, "create 0x80 10"},
        {qsnd::k3D, "create 0xc0 10"},
        {qsnd::kFrequency, "create 0xa0 10"},
        {qsnd::kPurgeable | qsnd::kHardware, "create 0x88 10"},
        {qsnd::kHardware, "create 0x82 10"},
        {qsnd::kStream | qsnd::kLooped, "create 0x10080 10"},
        // Flags that ask for no control.
        {qsnd::kLooped | qsnd::kVoice | qsnd::kQueue, "create 0x80 10"},
    };
    for (const Case& c : cases) {
        qsnd::Sound sound;
        // 0x80 is put into the sound's own flags to show that create_buffer takes it out again and
        // leaves the other flags as they were.
        sound.flags = c.flags | 0x80;
        // Clearing the log makes entry 0 the create call of this case and not of an earlier one.
        out.clear_calls();
        ASSERT_EQ(qsnd::create_buffer(&sound, sample_of(qsndtest::good_wave(10))), 1);
        EXPECT_EQ(out.calls_of("create ").at(0), c.create);
        // The made buffer's flag is not a sound flag.
        EXPECT_EQ(sound.flags, c.flags);
        (void)qsnd::release_buffers(&sound);
    }
    qsnd::Group group;
    EXPECT_EQ(qsnd::create_buffer(reinterpret_cast<qsnd::Sound*>(&group), sample_of(qsndtest::good_wave())),
              0);
}

TEST_F(SoundWaves, TheOutputsErrorCodesByName) {
    struct Row {
        std::uint32_t code;
        const char* name;
    };
    // The codes have to match exactly: 0x88780097 is one above DSERR_BUFFERLOST and has no name. A
    // code of 1 has no failure bit, yet it is reported too, because only 0 counts as success.
    const Row rows[] = {
        {0x80004001u, "DSERR_UNSUPPORTED"},
        {0x80004005u, "DSERR_GENERIC"},
        {0x80040110u, "DSERR_NOAGGREGATION"},
        {0x8007000Eu, "DSERR_OUTOFMEMORY"},
        {0x80070057u, "DSERR_INVALIDPARAM"},
        {0x8878000Au, "DSERR_ALLOCATED"},
        {0x8878001Eu, "DSERR_CONTROLUNAVAIL"},
        {0x88780032u, "DSERR_INVALIDCALL"},
        {0x88780046u, "DSERR_PRIOLEVELNEEDED"},
        {0x88780064u, "DSERR_BADFORMAT"},
        {0x88780078u, "DSERR_NODRIVER"},
        {0x88780082u, "DSERR_ALREADYINITIALIZED"},
        {0x88780096u, "DSERR_BUFFERLOST"},
        {0x887800A0u, "DSERR_OTHERAPPHASPRIO"},
        {0x88780097u, "UNKNOWN"},
        {1u, "UNKNOWN"},
    };
    for (const Row& row : rows) {
        qsndtest::reports().clear();
        // The source and line come from the caller and go into the report unchanged; the answer is
        // 0 for an error, so callers can pass it on as their own failure.
        EXPECT_EQ(qsnd::sound_error_name(static_cast<std::int32_t>(row.code), "src", 7), 0);
        ASSERT_EQ(qsndtest::reports().size(), 1u);
        EXPECT_EQ(qsndtest::reports()[0].kind, 1024u);
        EXPECT_EQ(qsndtest::reports()[0].source, "src");
        EXPECT_EQ(qsndtest::reports()[0].line, 7);
        EXPECT_EQ(qsndtest::reports()[0].message, std::string("DirectSound Error [") + row.name + "]");
    }
    qsndtest::reports().clear();
    EXPECT_EQ(qsnd::sound_error_name(0, "src", 7), 1);
    EXPECT_TRUE(qsndtest::reports().empty());
}

TEST_F(SoundWaves, AFrequencyChangeNeedsTheFrequencyFlag) {
    write_archive("soundsH.qbd", {{"s.wav", qsndtest::good_wave()}});
    one_sound("3D");
    ASSERT_EQ(qsnd::load_bank("b"), 1);
    qsnd::InstanceHead* playing = qsnd::play(qsnd::find_sound("s"), 1.0f);
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(qsnd::set_pitch(playing, 0.5f), 0);
    ASSERT_FALSE(qsndtest::reports().empty());
    EXPECT_EQ(qsndtest::reports().back().message, "DirectSound Error [DSERR_CONTROLUNAVAIL]");
    EXPECT_EQ(qsndtest::reports().back().source, "qsnd_parm");
    EXPECT_EQ(qsndtest::reports().back().line, 218);

    // The controls are fixed when a buffer is created, so setting the flag does nothing for the
    // existing one. The bank is unloaded and loaded again to get a buffer made with frequency
    // control.
    sound_of("b", 0).flags |= qsnd::kFrequency;
    (void)qsnd::unload_bank("b");
    ASSERT_EQ(qsnd::load_bank("b"), 1);
    playing = qsnd::play(qsnd::find_sound("s"), 1.0f);
    const std::string id = std::to_string(static_cast<qsnd::Instance*>(playing)->buffer);
    struct Case {
        float fraction;
        const char* frequency;
    };
    // The fraction runs from 20000 to 90000: 0.5 gives 20000 + 0.5 * 70000 = 55000. Values outside
    // 0 to 1 are held at the ends, so -1 gives 20000 and 2 gives 90000.
    const Case cases[] = {{0.5f, "55000"}, {-1.0f, "20000"}, {2.0f, "90000"}};
    for (const Case& c : cases) {
        EXPECT_EQ(qsnd::set_pitch(playing, c.fraction), 1);
        EXPECT_EQ(out.calls_of("frequency ").back(), "frequency " + id + " " + c.frequency);
    }
}

TEST_F(SoundWaves, ReleasingFreesEveryBufferOfTheSound) {
    write_archive("soundsH.qbd", {{"s.wav", qsndtest::good_wave()}});
    one_sound();
    ASSERT_EQ(qsnd::load_bank("b"), 1);
    const std::size_t before = out.buffer_count();
    qsnd::Playable* s = qsnd::find_sound("s");
    for (int i = 0; i < 3; ++i) ASSERT_NE(qsnd::play(s, 1.0f), nullptr);
    // The count taken before already includes the buffer made on loading. The first play uses that
    // one and the other two each need a new one, hence + 2; releasing frees all three, hence - 1.
    EXPECT_EQ(out.buffer_count(), before + 2);
    qsnd::Sound& sound = sound_of("b", 0);
    EXPECT_EQ(qsnd::release_buffers(&sound), 1);
    EXPECT_EQ(out.buffer_count(), before - 1);
    EXPECT_TRUE(sound.more.empty());
    EXPECT_EQ(sound.first.buffer, 0u);
    EXPECT_EQ(sound.flags & qsnd::kLoaded, 0u);
    EXPECT_EQ(qsnd::release_buffers(nullptr), 0);
}

TEST_F(SoundWaves, StreamBuffersHoldTheirDataAndNeedAFormat) {
    // A configuration without any bank is enough here, as stream buffers belong to no bank.
    ASSERT_EQ(configure("SYNTAX 2"), 1);
    const qsnd::PrimaryFormat format{1, 1, 8000, 8000, 1, 8};
    const std::string bytes = "abcdefgh";
    qsnd::Sound* stream = qsnd::create_stream_buffer(&format, bytes.data(), 8);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->flags, qsnd::kLooped | qsnd::kStream | qsnd::kLoaded);
    EXPECT_EQ(out.calls_of("create ").back(), "create 0x10080 8");
    // Differs from the old game: the data handed in is in the buffer.
    EXPECT_EQ(out.bytes_of(static_cast<std::int32_t>(stream->first.buffer)),
              std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    void* first = nullptr;
    void* second = nullptr;
    std::uint32_t first_size = 0;
    std::uint32_t second_size = 0;
    // Bytes 2 to 5 lie inside the 8-byte buffer, so the first part covers all 4 of them. The
    // second part is for a range that runs past the end and goes on at the start.
    ASSERT_EQ(qsnd::lock_stream(stream, 2, 4, &first, &first_size, &second, &second_size), 1);
    EXPECT_EQ(first_size, 4u);
    EXPECT_EQ(qsnd::unlock_stream(stream, first, first_size, second, second_size), 1);
    EXPECT_EQ(qsnd::stream_position(stream), 0);
    qsnd::free_stream_buffer(stream);

    // Without a format the output refuses the buffer.
    EXPECT_EQ(qsnd::create_stream_buffer(nullptr, nullptr, 8), nullptr);
    // Without data it holds silence.
    qsnd::Sound* quiet = qsnd::create_stream_buffer(&format, nullptr, 4);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(out.bytes_of(static_cast<std::int32_t>(quiet->first.buffer)).size(), 4u);
    qsnd::free_stream_buffer(quiet);
}

TEST_F(SoundWaves, LooseFilesAreTestedUnderTheirFoundPath) {
    // With no archive written, the sound is found as a loose file under SOUND_PATH. The message
    // names it twice: the path on disk as the place, and the sound with its configured folder and
    // a backslash.
    write("sfx/s.wav", wave({fmt({.channels = 0}), data(4)}));
    ASSERT_EQ(configure("SYNTAX 2 SOUND_PATH \"sfx\" SETS ( b ( (s \"s.wav\") ) )"), 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(qsnd::load_bank("b"), 1);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "kv3: " + (dir / "sfx/s.wav").string() + ": sound sfx\\s.wav is broken (its format), not read\n");
    qsnd::Sample missing;
    missing.name = "nowhere.wav";
    EXPECT_EQ(missing.load_file(), 0);
}

}  // namespace
