/*
 * Drives a SilentSoundOutput through its public calls and checks ids, result codes, buffer
 * contents and play positions. Time comes from a clock moved by hand, so an expected position is
 * an exact byte count and no test has to wait. Buffers are made and positions read mostly through
 * two helpers that also check the result codes. Several tests that do not depend on time pass a
 * null clock. Where a clock is used it is declared before the output, because the output does not
 * own it and must be destroyed first.
 */
#include "platform/silent/silent_sound_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

using platform::kSoundControlUnavailable;
using platform::kSoundInvalidArg;
using platform::kSoundOk;
using platform::PcmFormat;
using platform::SilentSoundOutput;
using platform::SoundBufferDesc;

// A clock the test moves by hand.
class HandClock final : public platform::Clock {
public:
    // Starts at 0 and is 64 bits wide, while a buffer keeps its start time in 32 bits; a test can
    // therefore push it past the 32-bit wrap.
    std::uint64_t ms = 0;
    std::uint64_t ticks_ms() override { return ms; }
    // Moves the time on instead of blocking, so code that waits on this clock returns at once.
    void delay(std::uint32_t step) override { ms += step; }
    // Derived from the same count so the two readings agree: 5 ms reads as 5000000 ns.
    std::uint64_t ticks_ns() override { return ms * 1000000; }
};

// One byte per frame and 44100 bytes a second, so 500 ms is 22050 bytes and no position needs
// rounding to a frame.
constexpr PcmFormat kMono8{1, 1, 44100, 44100, 1, 8};
// Four bytes per frame (2 channels x 16 bits), 22050 x 4 = 88200 bytes a second; offsets that are
// not multiples of 4 show the rounding.
constexpr PcmFormat kStereo16{1, 2, 22050, 88200, 4, 16};

// Creates a buffer and returns its id. The check is EXPECT because ASSERT returns without a value
// and cannot be used in a function that returns one. A failed call that leaves `id` alone gives
// -1, which matches no expected id.
std::int32_t make(SilentSoundOutput& out, std::uint32_t flags, std::uint32_t bytes, const PcmFormat* format) {
    std::int32_t id = -1;
    EXPECT_EQ(out.create_buffer(SoundBufferDesc{flags, bytes, format}, id), kSoundOk);
    return id;
}

// Reads both cursors, which must agree since nothing is buffered ahead of what is heard. Both
// start at -1, so if neither is written they still match, but the returned -1 fails the caller's
// comparison. An unknown id passes here too, with position 0.
std::int32_t position(SilentSoundOutput& out, std::int32_t id) {
    std::int32_t play = -1;
    std::int32_t write = -1;
    EXPECT_EQ(out.get_position(id, &play, &write), kSoundOk);
    EXPECT_EQ(play, write);
    return play;
}

// The ids are literal, so the order of the calls matters: 1, 2, the duplicate 3, then 4 although 3
// was released, and 5 although `close` dropped every buffer.
TEST(SilentSoundOutput, IdsStartAtOneAndAreNeverReused) {
    HandClock clock;
    SilentSoundOutput out(&clock);
    EXPECT_EQ(make(out, 0, 10, &kMono8), 1);
    EXPECT_EQ(make(out, 0, 10, nullptr), 2);
    std::int32_t dup = 0;
    ASSERT_EQ(out.duplicate_buffer(1, dup), kSoundOk);
    EXPECT_EQ(dup, 3);
    out.release_buffer(3);
    EXPECT_EQ(make(out, 0, 10, &kMono8), 4);
    out.close();
    // Starts at 7 to show that a refused `get_status` still writes 0.
    std::int32_t status = 7;
    EXPECT_EQ(out.get_status(1, status), kSoundInvalidArg);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(make(out, 0, 10, &kMono8), 5);
    // A failed duplicate uses no id.
    EXPECT_EQ(out.duplicate_buffer(99, dup), kSoundInvalidArg);
    EXPECT_EQ(make(out, 0, 10, &kMono8), 6);
}

TEST(SilentSoundOutput, CreationKeepsFormatAndZeroFillsData) {
    SilentSoundOutput out(nullptr);
    const std::int32_t id = make(out, 0, 16, &kStereo16);
    PcmFormat format{};
    ASSERT_EQ(out.get_format(id, format), kSoundOk);
    // Comparing raw bytes is sound because the six fields fill all 16 bytes of PcmFormat and leave
    // no padding.
    EXPECT_EQ(std::memcmp(&format, &kStereo16, sizeof format), 0);
    void* first = nullptr;
    std::uint32_t first_length = 0;
    ASSERT_EQ(out.lock(id, 0, 16, first, first_length, nullptr, nullptr), kSoundOk);
    ASSERT_EQ(first_length, 16u);
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(static_cast<std::uint8_t*>(first)[i], 0) << i;
    }
    // Without a format given the format is all zero; set_format fills it.
    const std::int32_t bare = make(out, 0, 4, nullptr);
    // `format` still holds the stereo values read above, so the zeros show that the call overwrote
    // them.
    ASSERT_EQ(out.get_format(bare, format), kSoundOk);
    EXPECT_EQ(format.samples_per_sec, 0u);
    EXPECT_EQ(format.format_tag, 0);
    ASSERT_EQ(out.set_format(bare, kMono8), kSoundOk);
    ASSERT_EQ(out.get_format(bare, format), kSoundOk);
    EXPECT_EQ(std::memcmp(&format, &kMono8, sizeof format), 0);
}

// No buffer is made here: `restore` and `unlock` accept an id that does not exist, unlike `play`
// or `lock`, which refuse one.
TEST(SilentSoundOutput, FixedAnswers) {
    SilentSoundOutput out(nullptr);
    EXPECT_EQ(out.open(nullptr, nullptr, nullptr), kSoundOk);
    EXPECT_EQ(out.set_cooperative_level(nullptr, 2), kSoundOk);
    std::int32_t config = 0;
    EXPECT_EQ(out.speaker_config(config), kSoundOk);
    EXPECT_EQ(config, 8);
    EXPECT_EQ(out.restore(42), kSoundOk);
    EXPECT_EQ(out.unlock(42, nullptr, 0, nullptr, 0), kSoundOk);
}

// A lock is cut at the end of the data and does not wrap to the start: 200 bytes from offset 900
// of 1000 give 100. An offset equal to the size is accepted with length 0; one past it is refused.
TEST(SilentSoundOutput, LockGivesOnePieceWithinTheData) {
    SilentSoundOutput out(nullptr);
    const std::int32_t id = make(out, 0, 1000, &kMono8);
    struct Case {
        std::uint32_t offset, bytes;
        std::int32_t result;
        std::uint32_t first_length;
    };
    const Case cases[] = {
        {0, 1000, kSoundOk, 1000}, {900, 200, kSoundOk, 100},      {1000, 0, kSoundOk, 0},
        {1000, 50, kSoundOk, 0},   {1001, 0, kSoundInvalidArg, 0}, {0, 5000, kSoundOk, 1000},
    };
    // A lock of zero bytes at offset 0 yields the address of the data, against which the later
    // pieces are measured. It has to stay the same from lock to lock.
    void* base = nullptr;
    std::uint32_t base_length = 0;
    ASSERT_EQ(out.lock(id, 0, 0, base, base_length, nullptr, nullptr), kSoundOk);
    for (const Case& c : cases) {
        void* first = nullptr;
        std::uint32_t first_length = 99;
        // Preset to a non-null pointer and a length of 99, so the checks below show that the lock
        // cleared both.
        void* second = &first;
        std::uint32_t second_length = 99;
        ASSERT_EQ(out.lock(id, c.offset, c.bytes, first, first_length, &second, &second_length), c.result)
            << c.offset << " " << c.bytes;
        // The outputs of a refused lock are left unchecked; the 0 length in that row of the table
        // is not used.
        if (c.result != kSoundOk) {
            continue;
        }
        EXPECT_EQ(first, static_cast<std::uint8_t*>(base) + c.offset);
        EXPECT_EQ(first_length, c.first_length);
        EXPECT_EQ(second, nullptr);
        EXPECT_EQ(second_length, 0u);
    }
    void* first = nullptr;
    std::uint32_t first_length = 0;
    EXPECT_EQ(out.lock(77, 0, 1, first, first_length, nullptr, nullptr), kSoundInvalidArg);
}

// The buffer lasts exactly one second. At 1000 ms the position is 44100 mod 44100 = 0, and at 1250
// ms it is 55125 - 44100 = 11025. The clock starts at 5000, so the first position is 0 only if
// `play` notes its start time. Status 5 is playing (1) plus looping (4).
TEST(SilentSoundOutput, LoopingPositionWrapsWithTheClock) {
    HandClock clock;
    clock.ms = 5000;
    SilentSoundOutput out(&clock);
    const std::int32_t id = make(out, 0, 44100, &kMono8);
    ASSERT_EQ(out.play(id, 1), kSoundOk);
    EXPECT_EQ(position(out, id), 0);
    clock.ms += 500;
    EXPECT_EQ(position(out, id), 22050);
    clock.ms += 500;
    EXPECT_EQ(position(out, id), 0);
    clock.ms += 250;
    EXPECT_EQ(position(out, id), 11025);
    std::int32_t status = 0;
    ASSERT_EQ(out.get_status(id, status), kSoundOk);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(out.play_count(), 1u);
}

// After 2700 ms the count would be 119070, but without looping it is held at the size, 44100, one
// past the last byte. Reaching the end does not clear the playing bit: the status is still 1.
TEST(SilentSoundOutput, OnceThroughStopsAtTheEnd) {
    HandClock clock;
    SilentSoundOutput out(&clock);
    const std::int32_t id = make(out, 0, 44100, &kMono8);
    ASSERT_EQ(out.play(id, 0), kSoundOk);
    clock.ms += 700;
    EXPECT_EQ(position(out, id), 30870);
    clock.ms += 2000;
    EXPECT_EQ(position(out, id), 44100);
    std::int32_t status = 0;
    ASSERT_EQ(out.get_status(id, status), kSoundOk);
    EXPECT_EQ(status, 1);
}

TEST(SilentSoundOutput, PositionsRoundDownToWholeFramesAndSurviveTheClockWrap) {
    HandClock clock;
    clock.ms = 0xFFFFFF00u;  // 256 ms before the 32-bit count wraps
    SilentSoundOutput out(&clock);
    // Four seconds of sound, so the 1001 ms played below stay clear of the end.
    const std::int32_t id = make(out, 0, 88200 * 4, &kStereo16);
    ASSERT_EQ(out.set_position(id, 6), kSoundOk);
    EXPECT_EQ(position(out, id), 4);  // not playing: the start position, rounded to a frame
    ASSERT_EQ(out.play(id, 0), kSoundOk);
    // The low 32 bits go from 0xFFFFFF00 to 745; subtracted as unsigned 32-bit numbers they still
    // give 1001 elapsed.
    clock.ms += 1001;  // past the wrap of the 32-bit milliseconds
    // 6 + 1001 x 88200 / 1000 = 6 + 88288 = 88294, rounded down to 4 bytes.
    EXPECT_EQ(position(out, id), 88292);
}

TEST(SilentSoundOutput, SetPositionRestartsTheTiming) {
    HandClock clock;
    SilentSoundOutput out(&clock);
    const std::int32_t id = make(out, 0, 44100, &kMono8);
    ASSERT_EQ(out.play(id, 1), kSoundOk);
    clock.ms += 300;
    // Moving a playing buffer drops the 300 ms already played. If they still counted, the read 100
    // ms later would give 1000 + 17640 instead of 5410.
    ASSERT_EQ(out.set_position(id, 1000), kSoundOk);
    EXPECT_EQ(position(out, id), 1000);
    clock.ms += 100;
    EXPECT_EQ(position(out, id), 1000 + 4410);
    // Stopped: the position falls back to where it last started.
    ASSERT_EQ(out.stop(id), kSoundOk);
    EXPECT_EQ(position(out, id), 1000);
    // An unknown id is ignored and answers 0.
    EXPECT_EQ(out.set_position(55, 10), kSoundOk);
}

// The missing clock outweighs the stored position: it was set to 50 and still reads 0.
TEST(SilentSoundOutput, PositionIsZeroWithoutClockDataOrBuffer) {
    SilentSoundOutput no_clock(nullptr);
    const std::int32_t id = make(no_clock, 0, 100, &kMono8);
    ASSERT_EQ(no_clock.set_position(id, 50), kSoundOk);
    ASSERT_EQ(no_clock.play(id, 0), kSoundOk);
    EXPECT_EQ(position(no_clock, id), 0);

    HandClock clock;
    SilentSoundOutput out(&clock);
    const std::int32_t empty = make(out, 0, 0, &kMono8);
    // Looping is the case that matters for an empty buffer, since wrapping takes a remainder by
    // the size.
    ASSERT_EQ(out.play(empty, 1), kSoundOk);
    clock.ms += 100;
    EXPECT_EQ(position(out, empty), 0);  // no division by an empty size
    EXPECT_EQ(position(out, 1234), 0);
    // Null outputs are allowed.
    EXPECT_EQ(out.get_position(empty, nullptr, nullptr), kSoundOk);
}

TEST(SilentSoundOutput, DuplicateCopiesEverythingButPlaying) {
    HandClock clock;
    clock.ms = 1000;
    SilentSoundOutput out(&clock);
    // Volume and frequency control; without these bits the two setters below would be refused.
    const std::uint32_t flags = 0x80 | 0x20;
    const std::int32_t id = make(out, flags, 44100, &kMono8);
    ASSERT_EQ(out.set_volume(id, -300), kSoundOk);
    ASSERT_EQ(out.set_frequency(id, 11025), kSoundOk);
    ASSERT_EQ(out.set_position(id, 100), kSoundOk);
    ASSERT_EQ(out.play(id, 1), kSoundOk);
    void* first = nullptr;
    std::uint32_t length = 0;
    // The byte is written through this pointer and never unlocked, yet the duplicate made
    // afterwards must contain it.
    ASSERT_EQ(out.lock(id, 0, 1, first, length, nullptr, nullptr), kSoundOk);
    *static_cast<std::uint8_t*>(first) = 0x5A;
    clock.ms += 100;

    std::int32_t dup = 0;
    ASSERT_EQ(out.duplicate_buffer(id, dup), kSoundOk);
    std::int32_t status = -1;
    ASSERT_EQ(out.get_status(dup, status), kSoundOk);
    EXPECT_EQ(status, 0);
    std::int32_t volume = 0;
    ASSERT_EQ(out.get_volume(dup, volume), kSoundOk);
    EXPECT_EQ(volume, -300);
    std::uint32_t frequency = 0;
    ASSERT_EQ(out.get_frequency(dup, frequency), kSoundOk);
    EXPECT_EQ(frequency, 11025u);
    // Not playing: it reports the position where the source last started.
    EXPECT_EQ(position(out, dup), 100);
    // Played once through from there, it stops at the end.
    ASSERT_EQ(out.play(dup, 0), kSoundOk);
    // The position runs at the format's 44100 bytes a second, not at the frequency of 11025 set
    // above: 100 + 44100 = 44200, held at the size 44100. At 11025 it would read 11125.
    clock.ms += 1000;
    EXPECT_EQ(position(out, dup), 44100);
    // The data is a copy, not shared.
    void* dup_first = nullptr;
    ASSERT_EQ(out.lock(dup, 0, 1, dup_first, length, nullptr, nullptr), kSoundOk);
    EXPECT_NE(dup_first, first);
    EXPECT_EQ(*static_cast<std::uint8_t*>(dup_first), 0x5A);
    // Releasing the source first shows that the duplicate's bytes do not depend on it.
    out.release_buffer(id);
    EXPECT_EQ(*static_cast<std::uint8_t*>(dup_first), 0x5A);
}

// Setting volume, pan or frequency needs the matching flag (0x80, 0x40, 0x20). Reading the
// frequency needs its flag as well, while reading the volume does not. A primary buffer (0x1)
// takes a volume without the flag.
TEST(SilentSoundOutput, ControlsAndResultCodes) {
    SilentSoundOutput out(nullptr);
    const std::int32_t plain = make(out, 0, 10, &kMono8);
    const std::int32_t primary = make(out, 0x1, 0, nullptr);
    const std::int32_t all = make(out, 0x80 | 0x40 | 0x20, 10, &kMono8);
    std::int32_t volume = 0;
    std::uint32_t frequency = 0;
    struct Case {
        const char* what;
        std::int32_t result;
        std::int32_t expected;
    };
    // The calls run in row order while the table is being filled, before any result is compared.
    // Their effects last, so the reads after the loop find -100 on `primary` and 8000 on `all`.
    const Case cases[] = {
        {"set_volume plain", out.set_volume(plain, -100), kSoundControlUnavailable},
        {"set_volume primary", out.set_volume(primary, -100), kSoundOk},
        {"set_volume controlled", out.set_volume(all, -200), kSoundOk},
        {"get_volume plain", out.get_volume(plain, volume), kSoundOk},
        {"set_pan plain", out.set_pan(plain, 100), kSoundControlUnavailable},
        {"set_pan controlled", out.set_pan(all, 100), kSoundOk},
        {"get_frequency plain", out.get_frequency(plain, frequency), kSoundControlUnavailable},
        {"set_frequency plain", out.set_frequency(plain, 100), kSoundControlUnavailable},
        {"set_frequency controlled", out.set_frequency(all, 8000), kSoundOk},
        {"unknown get_volume", out.get_volume(9, volume), kSoundInvalidArg},
        {"unknown set_volume", out.set_volume(9, 0), kSoundInvalidArg},
        {"unknown set_pan", out.set_pan(9, 0), kSoundInvalidArg},
        {"unknown get_frequency", out.get_frequency(9, frequency), kSoundInvalidArg},
        {"unknown set_frequency", out.set_frequency(9, 0), kSoundInvalidArg},
        {"unknown play", out.play(9, 0), kSoundInvalidArg},
        {"unknown stop", out.stop(9), kSoundInvalidArg},
        {"unknown set_format", out.set_format(9, kMono8), kSoundInvalidArg},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
    ASSERT_EQ(out.get_volume(primary, volume), kSoundOk);
    EXPECT_EQ(volume, -100);
    ASSERT_EQ(out.get_frequency(all, frequency), kSoundOk);
    EXPECT_EQ(frequency, 8000u);
    // Frequency 0 reads as the format's rate.
    ASSERT_EQ(out.set_frequency(all, 0), kSoundOk);
    ASSERT_EQ(out.get_frequency(all, frequency), kSoundOk);
    EXPECT_EQ(frequency, 44100u);
    // Releasing an unknown id does nothing.
    out.release_buffer(9);
    // The refused `play` of id 9 in the table was not counted.
    EXPECT_EQ(out.play_count(), 0u);
}

}  // namespace
