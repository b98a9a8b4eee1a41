/*
 * Drives SdlSoundOutput through its public calls and checks the result codes, the stored state and
 * the exact floats it mixes. The usual path is make for a buffer, fill to copy samples in through
 * a lock, play, then mixed, which calls mix for a chosen number of frames, so a test decides how
 * far playback moves. Samples, positions and levels are then compared with values worked out by
 * hand. Each test builds its own output, so ids start at 1 and no buffer is shared between tests.
 * Most of the arithmetic relies on the default output rate being 44,100 Hz.
 */
#include "sdlfe/sound/sound_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

using platform::kSoundControlUnavailable;
using platform::kSoundInvalidArg;
using platform::kSoundOk;
using platform::PcmFormat;
using platform::SoundBufferDesc;
using sdlfe::SdlSoundOutput;

// A buffer made with these flags takes volume, pan and frequency calls; one made with 0 answers
// them with kSoundControlUnavailable, as ResultCodes checks.
constexpr std::uint32_t kAllControls = 0x20 | 0x40 | 0x80;
// The fields are format tag, channels, frames a second, bytes a second, bytes a frame and bits a
// sample. Bytes a second is the rate times the frame size: for kStereo16, 44100 x 4 = 176400.
constexpr PcmFormat kMono8{1, 1, 44100, 44100, 1, 8};
constexpr PcmFormat kMono16{1, 1, 44100, 88200, 2, 16};
constexpr PcmFormat kStereo16{1, 2, 44100, 176400, 4, 16};

// Uses EXPECT, not ASSERT, because a fatal gtest assertion can only return from a void function. A
// failed creation is recorded and the test goes on with whatever id holds.
std::int32_t make(SdlSoundOutput& out, std::uint32_t flags, std::uint32_t bytes, const PcmFormat& format) {
    std::int32_t id = -1;
    EXPECT_EQ(out.create_buffer(SoundBufferDesc{flags, bytes, &format}, id), kSoundOk);
    return id;
}

// Copies bytes into the whole buffer through a lock, as the game fills one.
void fill(SdlSoundOutput& out, std::int32_t id, const std::vector<std::uint8_t>& bytes) {
    void* first = nullptr;
    std::uint32_t length = 0;
    // A lock of the whole buffer from offset 0 cannot wrap, so the second piece is not asked for.
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(out.lock(id, 0, static_cast<std::uint32_t>(bytes.size()), first, length, nullptr, nullptr),
              kSoundOk);
    // Checked before the copy, since memcpy writes bytes.size() bytes whatever length the lock
    // granted.
    ASSERT_EQ(length, bytes.size());
    std::memcpy(first, bytes.data(), bytes.size());
    ASSERT_EQ(out.unlock(id, first, length, nullptr, 0), kSoundOk);
}

// Writes the low byte first whatever the host's byte order. Going through uint16_t keeps the bit
// pattern: -8192 is 0xE000 and becomes the bytes 00 E0.
std::vector<std::uint8_t> pcm16(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> bytes;
    for (const std::int16_t s : samples) {
        const auto u = static_cast<std::uint16_t>(s);
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return bytes;
}

// A sine of `period` samples at an amplitude of `amplitude` / 32768.
std::vector<std::int16_t> sine(std::size_t count, double period, double amplitude) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The rounded value must fit 16 bits, so the amplitude has to stay at or below 32767; the
        // tests use 24000 and 20000.
        samples[i] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / period)));
    }
    return samples;
}

// The output is interleaved stereo, left then right, hence two floats a frame. It starts at zero
// because mix adds to what the buffer already holds.
std::vector<float> mixed(SdlSoundOutput& out, std::size_t frames) {
    std::vector<float> buffer(2 * frames, 0.0f);
    out.mix(buffer.data(), frames);
    return buffer;
}

// The tests expect 0 for a stopped buffer, 1 for one playing once and 5 for one looping. The start
// value -1 shows up if the call writes nothing.
std::int32_t status_of(SdlSoundOutput& out, std::int32_t id) {
    std::int32_t status = -1;
    EXPECT_EQ(out.get_status(id, status), kSoundOk);
    return status;
}

std::int32_t position_of(SdlSoundOutput& out, std::int32_t id) {
    std::int32_t play = -1;
    // Differs from the start value of play, so a call that wrote neither output would fail the
    // equality check below. The position is in bytes, not frames.
    std::int32_t write = -2;
    EXPECT_EQ(out.get_position(id, &play, &write), kSoundOk);
    EXPECT_EQ(play, write);
    return play;
}

// Sign changes of one channel (0 left, 1 right), zeros skipped.
int zero_crossings(const std::vector<float>& stereo, int channel) {
    int crossings = 0;
    int last = 0;
    for (std::size_t i = channel; i < stereo.size(); i += 2) {
        const int sign = stereo[i] > 0 ? 1 : stereo[i] < 0 ? -1 : 0;
        if (sign != 0) {
            // The comparison adds 0 or 1. While last is still 0 nothing is counted, so the first
            // nonzero sample is no crossing: 0, 0.5, 0, -0.5 gives one.
            crossings += last != 0 && sign != last;
            last = sign;
        }
    }
    return crossings;
}

TEST(SdlSoundOutput, BadFormatsAreRefusedWithoutUsingAnId) {
    struct Case {
        const char* what;
        // The format is held by value, so a null pointer needs its own marker; the format in that
        // row is not passed on.
        bool null_format;
        PcmFormat format;
    };
    // The other fields agree with the bad one where they can: the 24-bit row has 3 bytes a frame
    // and 22050 x 3 = 66150 bytes a second.
    const Case cases[] = {
        {"null format", true, kMono8},
        {"format tag 2", false, {2, 1, 22050, 22050, 1, 8}},
        {"24 bits", false, {1, 1, 22050, 66150, 3, 24}},
        {"3 channels", false, {1, 3, 22050, 66150, 3, 8}},
        {"0 samples a second", false, {1, 1, 0, 0, 1, 8}},
        {"0 channels", false, {1, 0, 22050, 0, 1, 8}},
    };
    SdlSoundOutput out;
    for (const Case& c : cases) {
        // A value no call would hand out here, so the check below proves that a refused creation
        // leaves the output alone.
        std::int32_t id = 1234;
        EXPECT_EQ(out.create_buffer(SoundBufferDesc{0, 100, c.null_format ? nullptr : &c.format}, id),
                  kSoundInvalidArg)
            << c.what;
        EXPECT_EQ(id, 1234) << c.what;
    }
    // The first good buffer still gets id 1, so the six refusals used up none.
    EXPECT_EQ(make(out, 0, 100, kMono8), 1);
}

TEST(SdlSoundOutput, IdsGrowByOneAcrossDuplicatesAndClose) {
    SdlSoundOutput out;
    EXPECT_EQ(make(out, 0, 8, kMono8), 1);
    // A primary buffer (flag 0x1) is created with no bytes and takes an id from the same counter.
    EXPECT_EQ(make(out, 0x1, 0, kMono8), 2);
    std::int32_t dup = 0;
    ASSERT_EQ(out.duplicate_buffer(1, dup), kSoundOk);
    EXPECT_EQ(dup, 3);
    // Closing drops the buffers but not the counter. The next id is 4, so an old id held by a
    // caller cannot come to mean a new buffer.
    out.close();
    std::int32_t status = 0;
    EXPECT_EQ(out.get_status(1, status), kSoundInvalidArg);
    EXPECT_EQ(make(out, 0, 8, kMono8), 4);
}

TEST(SdlSoundOutput, NewBuffersHoldSilence) {
    SdlSoundOutput out;
    const std::int32_t eight = make(out, 0, 64, kMono8);
    const std::int32_t sixteen = make(out, 0, 64, kStereo16);
    // Silence depends on the sample size: 8-bit PCM is unsigned around 0x80, 16-bit is signed
    // around 0. An 8-bit buffer cleared to zero would play as (0 - 128) / 128 = -1.
    for (const auto& [id, byte] : {std::pair{eight, 0x80}, std::pair{sixteen, 0}}) {
        void* first = nullptr;
        std::uint32_t length = 0;
        ASSERT_EQ(out.lock(id, 0, 64, first, length, nullptr, nullptr), kSoundOk);
        for (std::uint32_t i = 0; i < length; ++i) {
            ASSERT_EQ(static_cast<std::uint8_t*>(first)[i], byte) << id << " " << i;
        }
        ASSERT_EQ(out.play(id, 1), kSoundOk);
    }
    // 100 frames run past the end of both loops, 64 frames of mono and 16 of stereo, so the wrap
    // is covered too.
    for (const float f : mixed(out, 100)) {
        EXPECT_EQ(f, 0.0f);
    }
}

TEST(SdlSoundOutput, FreshBufferState) {
    SdlSoundOutput out;
    const PcmFormat format{1, 2, 11025, 44100, 4, 16};
    const std::int32_t id = make(out, kAllControls | 0x10000, 400, format);
    PcmFormat got{};
    ASSERT_EQ(out.get_format(id, got), kSoundOk);
    EXPECT_EQ(std::memcmp(&got, &format, sizeof got), 0);
    EXPECT_EQ(status_of(out, id), 0);
    EXPECT_EQ(position_of(out, id), 0);
    // Starts outside the volume range of -10000 to 0, so the 0 below must have been written by the
    // call.
    std::int32_t volume = 1;
    ASSERT_EQ(out.get_volume(id, volume), kSoundOk);
    EXPECT_EQ(volume, 0);
    std::uint32_t frequency = 0;
    ASSERT_EQ(out.get_frequency(id, frequency), kSoundOk);
    EXPECT_EQ(frequency, 11025u);
    // A non-primary buffer takes no format.
    EXPECT_EQ(out.set_format(id, kMono8), kSoundInvalidArg);
}

TEST(SdlSoundOutput, PrimaryBuffer) {
    // A rate other than the default shows that the primary buffer's format follows the output:
    // 48000 x 4 = 192000 bytes a second.
    SdlSoundOutput out(48000);
    // The size and the mono format passed here have no effect on a primary buffer; get_format
    // below reports 16-bit stereo at the output's rate.
    const std::int32_t id = make(out, 0x1 | 0x20 | 0x80, 1000, kMono8);
    PcmFormat got{};
    ASSERT_EQ(out.get_format(id, got), kSoundOk);
    const PcmFormat expected{1, 2, 48000, 192000, 4, 16};
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
    std::uint32_t frequency = 0;
    ASSERT_EQ(out.get_frequency(id, frequency), kSoundOk);
    EXPECT_EQ(frequency, 48000u);
    // It has no data: no lock, no position, no duplicate; it takes a format.
    void* first = nullptr;
    std::uint32_t length = 0;
    // Even a lock of 0 bytes is refused here, while a buffer with data accepts one, as the next
    // test shows.
    EXPECT_EQ(out.lock(id, 0, 0, first, length, nullptr, nullptr), kSoundInvalidArg);
    EXPECT_EQ(out.set_position(id, 0), kSoundInvalidArg);
    std::int32_t dup = 0;
    EXPECT_EQ(out.duplicate_buffer(id, dup), kSoundInvalidArg);
    ASSERT_EQ(out.set_format(id, kMono16), kSoundOk);
    ASSERT_EQ(out.get_format(id, got), kSoundOk);
    EXPECT_EQ(std::memcmp(&got, &kMono16, sizeof got), 0);
    // Playing it is allowed and mixes nothing.
    ASSERT_EQ(out.play(id, 1), kSoundOk);
    // The status reads as looping although the buffer adds nothing to the mix.
    EXPECT_EQ(status_of(out, id), 5);
    for (const float f : mixed(out, 16)) {
        EXPECT_EQ(f, 0.0f);
    }
}

TEST(SdlSoundOutput, LockPiecesWrapRoundTheEnd) {
    SdlSoundOutput out;
    const std::int32_t id = make(out, 0, 1000, kMono8);
    void* base = nullptr;
    std::uint32_t base_length = 0;
    // Gives the address of the samples, against which the pieces of the later locks are compared.
    // No unlock comes in between: further locks succeed while this one is held.
    ASSERT_EQ(out.lock(id, 0, 1000, base, base_length, nullptr, nullptr), kSoundOk);
    auto* bytes = static_cast<std::uint8_t*>(base);
    struct Case {
        std::uint32_t offset, size;
        std::int32_t result;
        std::uint32_t first_length;
        bool second;
        std::uint32_t second_length;
    };
    // The first piece runs to the end of the buffer at most, and the rest starts again at byte 0:
    // 200 bytes from 900 give 100 + 100. An offset equal to the size is allowed and leaves the
    // first piece empty, so 1000 from 1000 lands wholly in the second. An offset or size above
    // 1000 is refused.
    const Case cases[] = {
        {900, 200, kSoundOk, 100, true, 100},     {1000, 0, kSoundOk, 0, false, 0},
        {0, 1000, kSoundOk, 1000, false, 0},      {1000, 1000, kSoundOk, 0, true, 1000},
        {1, 1000, kSoundOk, 999, true, 1},        {500, 500, kSoundOk, 500, false, 0},
        {1001, 0, kSoundInvalidArg, 0, false, 0}, {0, 1001, kSoundInvalidArg, 0, false, 0},
    };
    for (const Case& c : cases) {
        void* first = nullptr;
        std::uint32_t first_length = 99;
        // Starts as a non-null pointer, so a lock that does not wrap has to write null itself to
        // pass.
        void* second = &base;
        std::uint32_t second_length = 99;
        ASSERT_EQ(out.lock(id, c.offset, c.size, first, first_length, &second, &second_length), c.result)
            << c.offset << "+" << c.size;
        if (c.result != kSoundOk) {
            continue;
        }
        // Holds for an empty first piece as well: at offset 1000 the pointer is one past the last
        // byte.
        EXPECT_EQ(first, bytes + c.offset) << c.offset << "+" << c.size;
        EXPECT_EQ(first_length, c.first_length) << c.offset << "+" << c.size;
        EXPECT_EQ(second, c.second ? bytes : nullptr) << c.offset << "+" << c.size;
        EXPECT_EQ(second_length, c.second_length) << c.offset << "+" << c.size;
    }

    // Writes through both pieces land in the samples and are heard in order.
    void* first = nullptr;
    std::uint32_t first_length = 0;
    void* second = nullptr;
    std::uint32_t second_length = 0;
    ASSERT_EQ(out.lock(id, 998, 4, first, first_length, &second, &second_length), kSoundOk);
    // Four bytes from 998 split into two and two, which is the length of each string. As samples,
    // 0xC0 is (192 - 128) / 128 = 0.5 and 0x40 is -0.5.
    std::memcpy(first, "\xC0\x40", first_length);
    std::memcpy(second, "\xA0\x60", second_length);
    ASSERT_EQ(out.unlock(id, first, first_length, second, second_length), kSoundOk);
    ASSERT_EQ(out.set_position(id, 998), kSoundOk);
    // Looping is needed to hear the second piece: playback starts at byte 998, reaches the end
    // after two frames and goes on at byte 0.
    ASSERT_EQ(out.play(id, 1), kSoundOk);
    const std::vector<float> heard = mixed(out, 4);
    const float expected[] = {64 / 128.0f, -64 / 128.0f, 32 / 128.0f, -32 / 128.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(heard[2 * i], expected[i]) << i;
        EXPECT_EQ(heard[2 * i + 1], expected[i]) << i;
    }
    // The second outputs may be left out when the caller does not want them.
    EXPECT_EQ(out.lock(id, 900, 200, first, first_length, nullptr, nullptr), kSoundOk);
    EXPECT_EQ(first_length, 100u);
}

TEST(SdlSoundOutput, ResultCodes) {
    SdlSoundOutput out;
    const std::int32_t bare = make(out, 0, 100, kMono8);
    const std::int32_t full = make(out, kAllControls, 100, kMono8);
    // Creation with 0 bytes succeeds, and so do the controls, but calls that need samples are
    // refused: lock, set_position and duplicate_buffer.
    const std::int32_t empty = make(out, kAllControls, 0, kMono8);
    const std::int32_t unknown = 77;
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    PcmFormat format{};
    void* first = nullptr;
    struct Case {
        const char* what;
        std::int32_t result;
        std::int32_t expected;
    };
    // The calls run in the order of the rows while the array is being built, before any result is
    // checked. They share i32, u32 and the three buffers, so a new row can change the state that
    // later rows and the checks after the loop start from.
    const Case cases[] = {
        {"duplicate unknown", out.duplicate_buffer(unknown, i32), kSoundInvalidArg},
        {"duplicate without data", out.duplicate_buffer(empty, i32), kSoundInvalidArg},
        {"get_format unknown", out.get_format(unknown, format), kSoundInvalidArg},
        {"set_format unknown", out.set_format(unknown, kMono8), kSoundInvalidArg},
        {"get_status unknown", out.get_status(unknown, i32), kSoundInvalidArg},
        {"restore", out.restore(bare), kSoundOk},
        {"restore unknown", out.restore(unknown), kSoundInvalidArg},
        {"lock unknown", out.lock(unknown, 0, 0, first, u32, nullptr, nullptr), kSoundInvalidArg},
        {"lock without data", out.lock(empty, 0, 0, first, u32, nullptr, nullptr), kSoundInvalidArg},
        {"unlock unknown", out.unlock(unknown, nullptr, 0, nullptr, 0), kSoundInvalidArg},
        {"play unknown", out.play(unknown, 0), kSoundInvalidArg},
        {"stop unknown", out.stop(unknown), kSoundInvalidArg},
        {"set_position unknown", out.set_position(unknown, 0), kSoundInvalidArg},
        {"set_position without data", out.set_position(empty, 0), kSoundInvalidArg},
        {"get_position unknown", out.get_position(unknown, nullptr, nullptr), kSoundInvalidArg},
        {"get_volume unknown", out.get_volume(unknown, i32), kSoundInvalidArg},
        {"set_volume unknown", out.set_volume(unknown, 0), kSoundInvalidArg},
        {"set_pan unknown", out.set_pan(unknown, 0), kSoundInvalidArg},
        {"get_frequency unknown", out.get_frequency(unknown, u32), kSoundInvalidArg},
        {"set_frequency unknown", out.set_frequency(unknown, 0), kSoundInvalidArg},
        {"get_volume uncontrolled", out.get_volume(bare, i32), kSoundControlUnavailable},
        {"set_volume uncontrolled", out.set_volume(bare, -100), kSoundControlUnavailable},
        {"set_pan uncontrolled", out.set_pan(bare, 0), kSoundControlUnavailable},
        {"get_frequency uncontrolled", out.get_frequency(bare, u32), kSoundControlUnavailable},
        {"set_frequency uncontrolled", out.set_frequency(bare, 22050), kSoundControlUnavailable},
        // The control is asked before the range.
        {"set_volume uncontrolled out of range", out.set_volume(bare, 5), kSoundControlUnavailable},
        {"set_volume 1", out.set_volume(full, 1), kSoundInvalidArg},
        {"set_volume -10001", out.set_volume(full, -10001), kSoundInvalidArg},
        {"set_volume -10000", out.set_volume(full, -10000), kSoundOk},
        {"set_volume 0", out.set_volume(full, 0), kSoundOk},
        {"set_pan 10001", out.set_pan(full, 10001), kSoundInvalidArg},
        {"set_pan -10001", out.set_pan(full, -10001), kSoundInvalidArg},
        {"set_pan 10000", out.set_pan(full, 10000), kSoundOk},
        {"set_pan -10000", out.set_pan(full, -10000), kSoundOk},
        {"set_frequency 50", out.set_frequency(full, 50), kSoundInvalidArg},
        {"set_frequency 99", out.set_frequency(full, 99), kSoundInvalidArg},
        {"set_frequency 100", out.set_frequency(full, 100), kSoundOk},
        {"set_frequency 100000", out.set_frequency(full, 100000), kSoundOk},
        {"set_frequency 100001", out.set_frequency(full, 100001), kSoundInvalidArg},
        {"set_cooperative_level", out.set_cooperative_level(nullptr, 2), kSoundOk},
        {"speaker_config", out.speaker_config(i32), kSoundOk},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
    // The table compares result codes only, so the call is repeated here to look at the value it
    // writes.
    ASSERT_EQ(out.speaker_config(i32), kSoundOk);
    EXPECT_EQ(i32, 8);
    // A refused value leaves the old one.
    ASSERT_EQ(out.set_volume(full, -2500), kSoundOk);
    ASSERT_EQ(out.set_volume(full, 1), kSoundInvalidArg);
    ASSERT_EQ(out.get_volume(full, i32), kSoundOk);
    EXPECT_EQ(i32, -2500);
    // Frequency 0 goes back to the format's rate.
    ASSERT_EQ(out.set_frequency(full, 8000), kSoundOk);
    // Of the values below 100 only 0 is accepted, as the request for the format's own rate; 50 is
    // refused and 8000 stays.
    ASSERT_EQ(out.set_frequency(full, 50), kSoundInvalidArg);
    ASSERT_EQ(out.get_frequency(full, u32), kSoundOk);
    EXPECT_EQ(u32, 8000u);
    ASSERT_EQ(out.set_frequency(full, 0), kSoundOk);
    ASSERT_EQ(out.get_frequency(full, u32), kSoundOk);
    EXPECT_EQ(u32, 44100u);
}

// A sine heard at a volume and a pan: each channel is the sample times
// 10^(volume / 2000), the side away from the pan further times
// 10^(-|pan| / 2000), the fully silenced ends exactly 0.
TEST(SdlSoundOutput, VolumeAndPanLaw) {
    struct Case {
        std::int32_t volume, pan;
        double left, right;
    };
    // 10^(-3000 / 2000), about 0.0316 or -30 dB.
    const double m15 = std::pow(10.0, -1.5);
    // For volume -2000 and pan 2000, the volume scales both sides by 10^-1 = 0.1 and the pan to
    // the right scales the left by 0.1 again, giving 0.01 and 0.1. At 9999 the far side still has
    // a gain of about 0.00001; only 10000 makes it exactly 0.
    const Case cases[] = {
        {0, 0, 1, 1},
        {0, -3000, 1, m15},
        {0, 3000, m15, 1},
        {0, 10000, 0, 1},
        {0, -10000, 1, 0},
        {0, 9999, std::pow(10.0, -9999 / 2000.0), 1},
        {-600, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)},
        {-2000, 2000, 0.01, 0.1},
        {-2000, -1000, 0.1, 0.1 * std::pow(10.0, -0.5)},
        {-9999, 0, std::pow(10.0, -9999 / 2000.0), std::pow(10.0, -9999 / 2000.0)},
        {-10000, 0, 0, 0},
    };
    const std::vector<std::int16_t> wave = sine(441, 100.0, 24000.0);
    for (const Case& c : cases) {
        // A new output for each case keeps the buffer of the case before out of the mix.
        SdlSoundOutput out;
        // 441 frames of 2 bytes, the same number that is mixed, so each output frame lines up with
        // one sample of the wave.
        const std::int32_t id = make(out, kAllControls, 2 * 441, kMono16);
        fill(out, id, pcm16(wave));
        ASSERT_EQ(out.set_volume(id, c.volume), kSoundOk);
        ASSERT_EQ(out.set_pan(id, c.pan), kSoundOk);
        ASSERT_EQ(out.play(id, 0), kSoundOk);
        const std::vector<float> heard = mixed(out, 441);
        double left_energy = 0;
        double right_energy = 0;
        double source_energy = 0;
        for (std::size_t i = 0; i < 441; ++i) {
            const double s = wave[i] / 32768.0;
            ASSERT_NEAR(heard[2 * i], s * c.left, 1e-6) << c.volume << "/" << c.pan << " frame " << i;
            ASSERT_NEAR(heard[2 * i + 1], s * c.right, 1e-6) << c.volume << "/" << c.pan << " frame " << i;
            left_energy += heard[2 * i] * heard[2 * i];
            right_energy += heard[2 * i + 1] * heard[2 * i + 1];
            source_energy += s * s;
        }
        // The levels in decibels, as a listener would measure them.
        if (c.left > 0) {
            // Energy goes with the square of the gain, hence 10 on one side and 20 on the other: a
            // gain of 0.1 is an energy ratio of 0.01, and both come to -20 dB. Unlike the fixed
            // 1e-6 above, this check stays strict for very quiet channels.
            EXPECT_NEAR(10 * std::log10(left_energy / source_energy), 20 * std::log10(c.left), 0.01);
        } else {
            // A gain of 0 has no finite logarithm, so silence is checked as an exact zero.
            EXPECT_EQ(left_energy, 0.0);
        }
        if (c.right > 0) {
            EXPECT_NEAR(10 * std::log10(right_energy / source_energy), 20 * std::log10(c.right), 0.01);
        } else {
            EXPECT_EQ(right_energy, 0.0);
        }
    }
}

TEST(SdlSoundOutput, StereoChannelsStayApart) {
    SdlSoundOutput out;
    const std::int32_t id = make(out, 0, 8, kStereo16);
    // Two frames, left sample first. Samples are divided by 32768, so -32768 reaches -1 exactly
    // while 32767 stays just below 1; these quotients are exact in a float, which allows
    // EXPECT_EQ.
    fill(out, id, pcm16({16384, -8192, -32768, 32767}));
    ASSERT_EQ(out.play(id, 0), kSoundOk);
    const std::vector<float> heard = mixed(out, 2);
    EXPECT_EQ(heard[0], 0.5f);
    EXPECT_EQ(heard[1], -0.25f);
    EXPECT_EQ(heard[2], -1.0f);
    EXPECT_EQ(heard[3], 32767 / 32768.0f);
}

// A 22,050 Hz buffer played at 44,100 Hz advances half a frame per output
// frame: every sample is heard twice and the pitch stays what it was.
TEST(SdlSoundOutput, FrequencyResamplesWithoutInterpolation) {
    const PcmFormat slow{1, 1, 22050, 44100, 2, 16};
    const std::vector<std::int16_t> wave = sine(22050, 50.0, 20000.0);  // 441 Hz at 22,050 Hz
    SdlSoundOutput out;
    const std::int32_t id = make(out, kAllControls, 2 * 22050, slow);
    fill(out, id, pcm16(wave));
    ASSERT_EQ(out.play(id, 1), kSoundOk);
    const std::vector<float> heard = mixed(out, 4410);  // 0.1 s
    for (std::size_t i = 0; i < 4410; ++i) {
        // The integer division picks the sample: output frames 0 and 1 take sample 0, frames 2 and
        // 3 take sample 1. Blending neighbours would break the exact match at odd frames.
        ASSERT_EQ(heard[2 * i], wave[i / 2] / 32768.0f) << i;
    }
    // 441 Hz for 0.1 s: 44.1 periods, two crossings each.
    EXPECT_NEAR(zero_crossings(heard, 0), 88, 1);
    // 4410 output frames at half a step are 2205 source frames of 2 bytes each.
    EXPECT_EQ(position_of(out, id), 2205 * 2);

    // At 44,100 Hz the same samples go by twice as fast: an octave up.
    ASSERT_EQ(out.set_frequency(id, 44100), kSoundOk);
    ASSERT_EQ(out.set_position(id, 0), kSoundOk);
    EXPECT_NEAR(zero_crossings(mixed(out, 4410), 0), 176, 1);
    // And at 11,025 Hz an octave down.
    ASSERT_EQ(out.set_frequency(id, 11025), kSoundOk);
    ASSERT_EQ(out.set_position(id, 0), kSoundOk);
    EXPECT_NEAR(zero_crossings(mixed(out, 4410), 0), 44, 1);
    EXPECT_EQ(position_of(out, id), 1102 * 2);  // 4410 x 0.25 = 1102.5 frames
}

TEST(SdlSoundOutput, LoopingWrapsAndOnceThroughStops) {
    const std::vector<std::uint8_t> ramp = {0x90, 0xA0, 0xB0, 0xC0};
    // The expected level of a looped frame: the index wraps at 4, and 0x90 gives (144 - 128) / 128
    // = 0.125.
    const auto level = [&](std::size_t frame) { return (ramp[frame % 4] - 128) / 128.0f; };
    SdlSoundOutput out;
    const std::int32_t loop = make(out, 0, 4, kMono8);
    const std::int32_t once = make(out, 0, 4, kMono8);
    fill(out, loop, ramp);
    ASSERT_EQ(out.play(loop, 1), kSoundOk);
    std::vector<float> heard = mixed(out, 10);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(heard[2 * i], level(i)) << i;
    }
    EXPECT_EQ(status_of(out, loop), 5);
    // Ten frames over a loop of four end at 10 mod 4 = 2, and a mono 8-bit frame is one byte.
    EXPECT_EQ(position_of(out, loop), 2);
    // Without this the loop would be added to the second buffer in the next mix.
    ASSERT_EQ(out.stop(loop), kSoundOk);

    fill(out, once, ramp);
    // Starting at frame 1 leaves three frames, so heard frames 0 to 2 are ramp values 1 to 3 and
    // the other seven are silent.
    ASSERT_EQ(out.set_position(once, 1), kSoundOk);
    ASSERT_EQ(out.play(once, 0), kSoundOk);
    EXPECT_EQ(status_of(out, once), 1);
    heard = mixed(out, 10);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(heard[2 * i], i < 3 ? level(i + 1) : 0.0f) << i;
    }
    EXPECT_EQ(status_of(out, once), 0);
    // Running out rewinds to 0, whereas stop keeps the position, as
    // StopKeepsThePositionAndPlayResumes shows.
    EXPECT_EQ(position_of(out, once), 0);
}

TEST(SdlSoundOutput, LoopingFromFarPastTheEndWrapsInOneStep) {
    SdlSoundOutput out;
    const std::int32_t id = make(out, 0, 4, kMono8);
    fill(out, id, {0x90, 0xA0, 0xB0, 0xC0});
    // A position past the end is accepted, and 4000000002 mod 4 = 2 makes 0xB0 the first sample
    // heard. Wrapping by taking off one length at a time would need a billion rounds.
    ASSERT_EQ(out.set_position(id, 4000000002u), kSoundOk);
    ASSERT_EQ(out.play(id, 1), kSoundOk);
    const std::vector<float> heard = mixed(out, 3);
    EXPECT_EQ(heard[0], (0xB0 - 128) / 128.0f);
    EXPECT_EQ(heard[2], (0xC0 - 128) / 128.0f);
    EXPECT_EQ(heard[4], (0x90 - 128) / 128.0f);
    // Three frames on from 2 is 5, which wraps to 1.
    EXPECT_EQ(position_of(out, id), 1);
}

TEST(SdlSoundOutput, StopKeepsThePositionAndPlayResumes) {
    SdlSoundOutput out;
    const std::int32_t id = make(out, 0, 40, kStereo16);  // 10 frames
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 10; ++i) {
        // Left and right carry the frame number with opposite signs, so a heard value tells which
        // frame it came from.
        samples.push_back(static_cast<std::int16_t>(1000 * (i + 1)));
        samples.push_back(static_cast<std::int16_t>(-1000 * (i + 1)));
    }
    fill(out, id, pcm16(samples));
    // Byte 7 lies inside frame 1: the position is whole frames.
    ASSERT_EQ(out.set_position(id, 7), kSoundOk);
    EXPECT_EQ(position_of(out, id), 4);
    ASSERT_EQ(out.play(id, 0), kSoundOk);
    mixed(out, 3);
    // Frame 1 plus three mixed frames is frame 4, at byte 4 x 4 = 16.
    EXPECT_EQ(position_of(out, id), 16);
    ASSERT_EQ(out.stop(id), kSoundOk);
    EXPECT_EQ(status_of(out, id), 0);
    // Mixing goes on while the buffer is stopped, to show that the position holds still and not
    // just that nothing is heard.
    for (const float f : mixed(out, 5)) {
        EXPECT_EQ(f, 0.0f);
    }
    EXPECT_EQ(position_of(out, id), 16);
    ASSERT_EQ(out.play(id, 0), kSoundOk);
    const std::vector<float> heard = mixed(out, 1);
    // Frame 4 holds 1000 x 5, so playback resumes exactly where it stopped.
    EXPECT_EQ(heard[0], 5000 / 32768.0f);
    EXPECT_EQ(heard[1], -5000 / 32768.0f);
    // Either output may be null.
    std::int32_t play = -1;
    EXPECT_EQ(out.get_position(id, &play, nullptr), kSoundOk);
    EXPECT_EQ(play, 20);
    EXPECT_EQ(out.get_position(id, nullptr, nullptr), kSoundOk);
}

TEST(SdlSoundOutput, DuplicatesShareTheSamples) {
    SdlSoundOutput out;
    const std::int32_t id = make(out, kAllControls | 0x8000, 4, kMono8);
    fill(out, id, {0xC0, 0xC0, 0xC0, 0xC0});
    ASSERT_EQ(out.set_volume(id, -2000), kSoundOk);
    ASSERT_EQ(out.set_pan(id, 2000), kSoundOk);
    ASSERT_EQ(out.set_frequency(id, 22050), kSoundOk);
    ASSERT_EQ(out.set_position(id, 2), kSoundOk);
    ASSERT_EQ(out.play(id, 1), kSoundOk);

    std::int32_t dup = 0;
    ASSERT_EQ(out.duplicate_buffer(id, dup), kSoundOk);
    // The original is looping from byte 2 at this point, but the copy starts stopped at 0. Volume,
    // frequency and format are taken over, and the levels heard below show that the pan is too.
    EXPECT_EQ(status_of(out, dup), 0);
    EXPECT_EQ(position_of(out, dup), 0);
    std::int32_t volume = 0;
    ASSERT_EQ(out.get_volume(dup, volume), kSoundOk);
    EXPECT_EQ(volume, -2000);
    std::uint32_t frequency = 0;
    ASSERT_EQ(out.get_frequency(dup, frequency), kSoundOk);
    EXPECT_EQ(frequency, 22050u);
    PcmFormat format{};
    ASSERT_EQ(out.get_format(dup, format), kSoundOk);
    EXPECT_EQ(std::memcmp(&format, &kMono8, sizeof format), 0);

    // The same bytes: a write through one is heard through the other, also
    // after the first buffer is gone.
    void* original = nullptr;
    void* copy = nullptr;
    std::uint32_t length = 0;
    ASSERT_EQ(out.lock(id, 0, 4, original, length, nullptr, nullptr), kSoundOk);
    ASSERT_EQ(out.lock(dup, 0, 4, copy, length, nullptr, nullptr), kSoundOk);
    EXPECT_EQ(original, copy);
    // Released before the write, so the samples must outlive the buffer that created them. It also
    // takes the looping original out of the mix, which leaves the duplicate alone in the levels
    // below.
    out.release_buffer(id);
    std::memset(copy, 0xFF, 4);
    ASSERT_EQ(out.play(dup, 0), kSoundOk);
    const std::vector<float> heard = mixed(out, 2);
    // 0xFF is 127 / 128. Volume -2000 gives 0.1 on both sides, and the pan of 2000 gives the left
    // another 0.1.
    EXPECT_NEAR(heard[0], 127 / 128.0 * 0.01, 1e-7);  // volume -20 dB, pan 20 dB more on the left
    EXPECT_NEAR(heard[1], 127 / 128.0 * 0.1, 1e-7);
    // Its frequency came along: half a frame per output frame.
    EXPECT_EQ(position_of(out, dup), 1);
}

TEST(SdlSoundOutput, DataShorterThanAFrameStopsTheBuffer) {
    SdlSoundOutput out;
    // A stereo 16-bit frame takes 4 bytes, so 3 bytes hold no whole frame and the mix stops the
    // buffer even though it was set to loop.
    const std::int32_t id = make(out, 0, 3, kStereo16);
    ASSERT_EQ(out.play(id, 1), kSoundOk);
    for (const float f : mixed(out, 4)) {
        EXPECT_EQ(f, 0.0f);
    }
    EXPECT_EQ(status_of(out, id), 0);
    // A buffer without data stays as it is: there is nothing to mix.
    const std::int32_t empty = make(out, 0, 0, kMono8);
    ASSERT_EQ(out.play(empty, 1), kSoundOk);
    mixed(out, 4);
    EXPECT_EQ(status_of(out, empty), 5);
}

// A block align that does not fit the samples is the caller's mistake; the
// frames are still read only from within the data.
TEST(SdlSoundOutput, OddBlockAlignsReadOnlyInsideTheData) {
    struct Case {
        std::uint16_t block_align;
        std::uint32_t bytes;
        std::int32_t frames_heard;
    };
    // 16-bit stereo needs 4 bytes a frame.
    const Case cases[] = {{0, 8, 5}, {1, 8, 5}, {2, 8, 3}, {4, 8, 2}, {6, 8, 1}, {3, 3, 0}};
    for (const Case& c : cases) {
        SdlSoundOutput out;
        const PcmFormat format{1, 2, 44100, 176400, c.block_align, 16};
        const std::int32_t id = make(out, 0, c.bytes, format);
        // Makes every sample 0x1010, which is not zero, so the frames heard can be counted by
        // their nonzero left values.
        std::vector<std::uint8_t> bytes(c.bytes, 0x10);
        fill(out, id, bytes);
        ASSERT_EQ(out.play(id, 0), kSoundOk);
        // Eight frames are more than the largest count of 5, so each buffer runs out and must end
        // up stopped.
        const std::vector<float> heard = mixed(out, 8);
        std::int32_t frames = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            frames += heard[2 * i] != 0.0f;
        }
        EXPECT_EQ(frames, c.frames_heard) << c.block_align;
        EXPECT_EQ(status_of(out, id), 0) << c.block_align;
    }
}

TEST(SdlSoundOutput, OutOfFocusOnlyGlobalBuffersAreHeard) {
    SdlSoundOutput out;
    EXPECT_TRUE(out.focus());
    const std::int32_t plain = make(out, 0, 8, kMono8);
    // The flag 0x8000 is the one difference between the two buffers, so it alone decides which is
    // heard without focus.
    const std::int32_t global = make(out, 0x8000, 8, kMono8);
    fill(out, plain, {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88});
    fill(out, global, {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40});
    ASSERT_EQ(out.play(plain, 1), kSoundOk);
    ASSERT_EQ(out.play(global, 1), kSoundOk);

    out.set_focus(false);
    std::vector<float> heard = mixed(out, 3);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(heard[2 * i], -0.5f) << i;  // the global buffer alone
    }
    EXPECT_EQ(position_of(out, plain), 3);  // advanced in silence
    EXPECT_EQ(position_of(out, global), 3);

    out.set_focus(true);
    heard = mixed(out, 1);
    // After three silent frames the plain buffer is at its fourth byte, 0x84, which adds 4 / 128.
    // Had it paused, 0x81 would add 1 / 128.
    EXPECT_EQ(heard[0], -0.5f + 4 / 128.0f);
}

TEST(SdlSoundOutput, TheMixNeverLeavesMinusOneToOne) {
    SdlSoundOutput out;
    // Below the limits the buffers add up.
    for (int i = 0; i < 3; ++i) {
        // A looped one-byte buffer is a constant level. 0xA0 is 0.25, so three of them add up to
        // 0.75.
        const std::int32_t id = make(out, 0, 1, kMono8);
        fill(out, id, {0xA0});
        ASSERT_EQ(out.play(id, 1), kSoundOk);
    }
    EXPECT_EQ(mixed(out, 1)[0], 0.75f);
    // Removes the three looping buffers, which would otherwise count in the sums below.
    out.close();
    // Twelve buffers of 0xFF add up to about 11.9 and twelve of 0x00 to -12, far beyond the limits
    // on either side.
    for (const std::uint8_t byte : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
        std::vector<std::int32_t> ids;
        for (int i = 0; i < 12; ++i) {
            const std::int32_t id = make(out, 0, 1, kMono8);
            fill(out, id, {byte});
            ASSERT_EQ(out.play(id, 1), kSoundOk);
            ids.push_back(id);
        }
        for (const float f : mixed(out, 16)) {
            EXPECT_EQ(f, byte ? 1.0f : -1.0f);
        }
        // If the 0xFF buffers went on looping, they would nearly cancel the 0x00 ones and the
        // second sum would not reach the lower limit.
        for (const std::int32_t id : ids) {
            out.release_buffer(id);
        }
    }
    // What is already in the output counts too.
    std::vector<float> loud(8, 3.0f);
    loud[1] = -7.0f;
    // No buffers are left at this point, so the limits are applied to the caller's samples even
    // when nothing is added to them.
    out.mix(loud.data(), 4);
    EXPECT_EQ(loud[0], 1.0f);
    EXPECT_EQ(loud[1], -1.0f);
}

}  // namespace
