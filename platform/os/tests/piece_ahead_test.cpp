// A piece of a file read ahead on a thread of its own: exactly the bytes a
// plain read at the same offset gives (a short piece at the file's end), the
// stream's position untouched, the reader safe to let go, or the stream to
// close, with a piece in flight, and the piece's work beside the caller
// never holding it up.

#include "platform/os/piece_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "testing/testing.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// 1000 bytes that differ at every offset a test reads from.
std::string pattern() {
    std::string bytes(1000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
    return bytes;
}

// The pattern's 1000 bytes in a file, open for reading.
class PieceAheadOnAFile : public ::testing::Test {
protected:
    void SetUp() override {
        kv3test::write_file(tmp / "data.bin", bytes);
        file = std::fopen((tmp / "data.bin").string().c_str(), "rb");
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override {
        if (file != nullptr) std::fclose(file);
    }

    kv3test::TempDir tmp;
    const std::string bytes = pattern();
    std::FILE* file = nullptr;
};

struct Piece {
    long long offset;
    std::size_t size;
    std::size_t head;
    std::size_t want;  // the bytes the file holds there
};

TEST_F(PieceAheadOnAFile, APieceHoldsTheFilesBytesAtItsOffsetAndTheStreamStaysWhereItWas) {
    ASSERT_EQ(std::fseek(file, 123, SEEK_SET), 0);

    const Piece pieces[] = {
        {0, 256, 0, 256},     // the start
        {256, 256, 16, 256},  // the next, with room before it
        {900, 256, 4, 100},   // the last, short: the file ends
        {1000, 64, 0, 0},     // at the end: nothing
        {5000, 64, 0, 0},     // past the end
        {999, 1, 8, 1},
    };
    platform::PieceAhead ahead;
    platform::PieceBuffer room;
    for (const Piece& p : pieces) {
        SCOPED_TRACE("offset " + std::to_string(p.offset));
        ASSERT_TRUE(ahead.ask(file, p.offset, p.size, p.head, room));
        EXPECT_TRUE(ahead.asked());
        EXPECT_EQ(ahead.offset(), p.offset);
        std::size_t got = 99;
        room = ahead.take(got);
        EXPECT_FALSE(ahead.asked());
        ASSERT_EQ(got, p.want);
        ASSERT_GE(room.capacity(), p.head + p.size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(room.data()) + p.head, got),
                  bytes.substr(static_cast<std::size_t>(std::min<long long>(p.offset, 1000)), p.want));
    }
    EXPECT_EQ(std::ftell(file), 123);
    EXPECT_EQ(std::fgetc(file), static_cast<unsigned char>(bytes[123]));
}

// A piece dropped, or asked over, is never handed out: the next piece taken
// holds its own bytes, read into the buffer the dropped one had.
TEST(PieceAhead, APieceDroppedOrAskedOverIsNeverTakenAndItsBufferServesTheNext) {
    kv3test::TempDir tmp;
    const std::string bytes(3 << 20, 'a');
    std::string file_bytes = bytes;
    for (std::size_t i = 1 << 20; i < file_bytes.size(); ++i) file_bytes[i] = 'b';
    kv3test::write_file(tmp / "data.bin", file_bytes);
    std::FILE* file = std::fopen((tmp / "data.bin").string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    platform::PieceAhead ahead;
    for (int round = 0; round < 10; ++round) {
        platform::PieceBuffer room;
        ASSERT_TRUE(ahead.ask(file, 0, 1 << 20, 0, room));
        EXPECT_EQ(room.capacity(), 0u) << "the buffer goes with the piece";
        if (round % 2 == 0) {
            ahead.drop();
            EXPECT_FALSE(ahead.asked());
        }
        // Asked over the one before (dropped or not), and with no buffer of its own.
        ASSERT_TRUE(ahead.ask(file, 2 << 20, 1 << 20, 0, room));
        EXPECT_EQ(room.capacity(), 0u);
        std::size_t got = 0;
        const platform::PieceBuffer piece = ahead.take(got);
        ASSERT_EQ(got, std::size_t{1} << 20);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(piece.data()), got), std::string(got, 'b'));
        EXPECT_GE(piece.capacity(), got);
    }
    // Nothing asked: nothing to take.
    std::size_t got = 99;
    EXPECT_EQ(ahead.take(got).capacity(), 0u);
    EXPECT_EQ(got, 0u);
    std::fclose(file);
}

TEST(PieceAhead, TheStreamClosedOrTheReaderLetGoWithAPieceInFlight) {
    kv3test::TempDir tmp;
    const std::string bytes(4 << 20, 'k');
    kv3test::write_file(tmp / "big.bin", bytes);
    kv3test::write_file(tmp / "other.bin", std::string(4 << 20, 'o'));
    {
        std::FILE* file = std::fopen((tmp / "big.bin").string().c_str(), "rb");
        ASSERT_NE(file, nullptr);
        platform::PieceAhead ahead;
        platform::PieceBuffer room;
        ASSERT_TRUE(ahead.ask(file, 0, bytes.size(), 0, room));
        // The stream's descriptor number goes to another file: the piece is
        // still read from the file it was asked of.
        std::fclose(file);
        std::FILE* other = std::fopen((tmp / "other.bin").string().c_str(), "rb");
        ASSERT_NE(other, nullptr);
        std::size_t got = 0;
        const platform::PieceBuffer piece = ahead.take(got);
        ASSERT_EQ(got, bytes.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(piece.data()), got), bytes);
        std::fclose(other);
    }
    for (int round = 0; round < 20; ++round) {
        std::FILE* file = std::fopen((tmp / "big.bin").string().c_str(), "rb");
        ASSERT_NE(file, nullptr);
        {
            platform::PieceAhead ahead;
            platform::PieceBuffer room;
            ASSERT_TRUE(ahead.ask(file, round * 1000, bytes.size(), 0, room));
        }  // let go at once: the read in flight ends on its own, or is not made
        std::fclose(file);
    }
}

// A piece taken briefly, without waiting for a read not yet begun or one the
// thread was stopped in, is the whole piece or nothing, and the piece after
// it is read as asked either way.
TEST_F(PieceAheadOnAFile, APieceTakenBrieflyIsWholeOrNothing) {
    platform::PieceAhead ahead;
    platform::PieceBuffer room;
    for (int round = 0; round < 200; ++round) {
        const long long offset = round % 900;
        ASSERT_TRUE(ahead.ask(file, offset, 100, 8, room));
        std::size_t got = 99;
        room = ahead.take(got, platform::PieceAhead::Wait::briefly);
        EXPECT_FALSE(ahead.asked());
        ASSERT_TRUE(got == 0 || got == 100) << got;
        if (got == 100) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(room.data()) + 8, got),
                      bytes.substr(static_cast<std::size_t>(offset), 100));
        }
    }
}

// The bytes a work is given, how often it ran, and the steps it made.
struct Seen {
    std::string bytes;
    std::atomic<int> runs{0};
    std::atomic<int> steps{0};
    std::atomic<int> ends{0};          // the runs over
    std::atomic<bool> let_end{false};  // the test's: the work may end now
};

// Steps until halted, `most` of them, or until the test lets it end; each
// takes a while.
platform::PieceAhead::Work work_on(Seen& seen, int most, bool wait_to_be_let = false) {
    return [&seen, most, wait_to_be_let](const unsigned char* b, std::size_t got,
                                         const platform::PieceAhead::Halt& halt) {
        seen.bytes.assign(reinterpret_cast<const char*>(b), got);
        seen.runs.fetch_add(1);
        while (seen.steps.load() < most && !halt.now() && !(wait_to_be_let && seen.let_end.load())) {
            seen.steps.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        seen.ends.fetch_add(1);
    };
}

// A piece's work runs on the thread once the piece is read, on exactly its
// bytes, and goes on beside the caller after the take (or is waited for to
// its end when asked to). A drop ends it before the next piece is read, and a
// piece with nothing read, or not begun when taken briefly, runs no work.
TEST_F(PieceAheadOnAFile, APiecesWorkSeesItsBytesAndEndsWhenThePieceIsDropped) {
    platform::PieceAhead ahead;
    platform::PieceBuffer room;
    using Wait = platform::PieceAhead::Wait;

    {
        SCOPED_TRACE("taken with its work");
        Seen seen;
        ASSERT_TRUE(ahead.ask(file, 100, 300, 16, room, work_on(seen, 20)));
        std::size_t got = 0;
        room = ahead.take(got, Wait::for_work);
        ASSERT_EQ(got, 300u);
        EXPECT_EQ(seen.runs.load(), 1);
        EXPECT_EQ(seen.bytes, bytes.substr(100, 300));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(room.data()) + 16, got), seen.bytes);
        EXPECT_EQ(seen.steps.load(), 20) << "let run to its end";
        EXPECT_TRUE(room.own());
    }
    {
        SCOPED_TRACE("dropped, then another asked");
        Seen dropped;
        Seen next;
        ASSERT_TRUE(ahead.ask(file, 0, 500, 0, room, work_on(dropped, 1 << 30)));
        ASSERT_TRUE(kv3test::wait_until([&] { return dropped.steps.load() > 0; }));
        ahead.drop();
        ASSERT_TRUE(ahead.ask(file, 500, 500, 0, room, work_on(next, 3)));
        std::size_t got = 0;
        room = ahead.take(got, Wait::for_work);
        EXPECT_EQ(next.bytes, bytes.substr(500));
        EXPECT_EQ(next.steps.load(), 3);
        // The dropped piece's work ended before this one was read.
        ASSERT_EQ(dropped.ends.load(), 1);
        EXPECT_LT(dropped.steps.load(), 1 << 30);
    }
    {
        SCOPED_TRACE("nothing read there");
        Seen seen;
        ASSERT_TRUE(ahead.ask(file, 5000, 100, 0, room, work_on(seen, 3)));
        std::size_t got = 99;
        room = ahead.take(got, Wait::for_work);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(seen.runs.load(), 0);
    }
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("taken briefly");
        Seen seen;
        ASSERT_TRUE(ahead.ask(file, round % 900, 100, 0, room, work_on(seen, 0)));
        std::size_t got = 99;
        room = ahead.take(got, Wait::briefly);
        // Read or not, the work runs only on a piece read before it was taken.
        if (got == 0) {
            // A read given up may still be under way: asked over, it is over.
            ASSERT_TRUE(ahead.ask(file, 0, 10, 0, room));
            room = ahead.take(got, Wait::for_work);
            EXPECT_EQ(seen.runs.load(), 0);
        } else {
            ASSERT_TRUE(kv3test::wait_until([&] { return seen.ends.load() == 1; }));
            EXPECT_EQ(seen.bytes, bytes.substr(static_cast<std::size_t>(round % 900), 100));
            // Through with the piece before the next is asked: a work that
            // ends as a later piece is asked is run again after that piece's
            // read, and this one's `seen` goes with the round.
            ASSERT_TRUE(kv3test::wait_until([&] { return room.own(); }));
        }
    }
}

// The take does not wait for the work: the bytes stay the piece's while the
// work goes on, a buffer still worked on and handed back as room is not read
// into, and a later piece's read halts the work, which then runs again on the
// same bytes.
TEST_F(PieceAheadOnAFile, AWorkGoesOnBesideTheCallerAndYieldsToTheNextRead) {
    platform::PieceAhead ahead;
    platform::PieceBuffer room;

    Seen seen;
    ASSERT_TRUE(ahead.ask(file, 0, 400, 0, room, work_on(seen, 1 << 30, true)));
    std::size_t got = 0;
    platform::PieceBuffer first = ahead.take(got);
    ASSERT_EQ(got, 400u);
    ASSERT_TRUE(kv3test::wait_until([&] { return seen.steps.load() > 0; }));
    EXPECT_FALSE(first.own()) << "lent while its work goes on";
    const unsigned char* first_bytes = first.data();

    // Its buffer handed back while the work goes on: the next piece goes elsewhere.
    ASSERT_TRUE(ahead.ask(file, 500, 400, 0, first));
    platform::PieceBuffer second = ahead.take(got);
    ASSERT_EQ(got, 400u);
    EXPECT_NE(second.data(), first_bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second.data()), got), bytes.substr(500, 400));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first_bytes), 400), bytes.substr(0, 400));
    // The read of the second halted the work; it ran again after it.
    ASSERT_TRUE(kv3test::wait_until([&] { return seen.runs.load() == 2; }));
    EXPECT_EQ(seen.bytes, bytes.substr(0, 400));
    const int steps = seen.steps.load();
    ASSERT_TRUE(kv3test::wait_until([&] { return seen.steps.load() > steps; })) << "at work again";
    // Reserved while lent: new room, the old bytes left to the work.
    first.reserve(100);
    EXPECT_NE(first.data(), first_bytes);
    EXPECT_TRUE(first.own());
    seen.let_end.store(true);
    ASSERT_TRUE(kv3test::wait_until([&] { return seen.ends.load() == 2; }));
}

// A reader let go of waits neither for its work nor for its thread: a busy
// system may not give the thread a processor for a long while, even to see
// that it is to stop. The work, which here looks at nothing but the test,
// still ends on the thread, with its bytes.
TEST_F(PieceAheadOnAFile, AReaderLetGoOfDoesNotWaitForItsThread) {
    Seen seen;
    {
        platform::PieceAhead ahead;
        platform::PieceBuffer room;
        ASSERT_TRUE(
            ahead.ask(file, 0, 300, 0, room,
                      [&seen](const unsigned char* b, std::size_t got, const platform::PieceAhead::Halt&) {
                          seen.bytes.assign(reinterpret_cast<const char*>(b), got);
                          seen.runs.fetch_add(1);
                          while (!seen.let_end.load())
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          seen.ends.fetch_add(1);
                      }));
        std::size_t got = 0;
        room = ahead.take(got);
        ASSERT_EQ(got, 300u);
        ASSERT_TRUE(kv3test::wait_until([&] { return seen.runs.load() == 1; }));
    }
    EXPECT_EQ(seen.ends.load(), 0);
    seen.let_end.store(true);
    ASSERT_TRUE(kv3test::wait_until([&] { return seen.ends.load() == 1; }));
    EXPECT_EQ(seen.bytes, bytes.substr(0, 300));
}

// A stream with no file under it to read at an offset.
std::FILE* stream_of_no_file() {
    static char text[] = "in memory";
#ifdef _WIN32
    // Windows has no stream over memory (the tests' fmemopen makes a file); a pipe has no file either.
    int ends[2];
    if (_pipe(ends, 64, _O_BINARY) != 0) return nullptr;
    const int wrote = _write(ends[1], text, sizeof text - 1);
    _close(ends[1]);
    if (wrote != static_cast<int>(sizeof text - 1)) {
        _close(ends[0]);
        return nullptr;
    }
    return _fdopen(ends[0], "rb");
#else
    return fmemopen(text, sizeof text - 1, "rb");
#endif
}

TEST(PieceAhead, AStreamWithNoDescriptorIsNotReadAhead) {
    std::FILE* memory = stream_of_no_file();
    ASSERT_NE(memory, nullptr);
    platform::PieceAhead ahead;
    platform::PieceBuffer room;
    room.reserve(10);
    EXPECT_FALSE(ahead.ask(memory, 0, 4, 0, room));
    EXPECT_FALSE(ahead.asked());
    EXPECT_EQ(room.capacity(), 10u) << "the buffer stays with the caller";
    std::fclose(memory);
#ifdef _WIN32
    // Nor a device: it has no offsets to read at.
    std::FILE* device = _wfopen(L"NUL", L"rb");
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(ahead.ask(device, 0, 4, 0, room));
    std::fclose(device);
#endif
}

// Threads beyond any machine's processors are never to spare, whatever the
// load: a comparison turned round would start the pieces' threads exactly on
// the systems too busy to run them.
TEST(PieceAhead, MoreThreadsThanAnyMachineHasAreNeverToSpare) {
    EXPECT_FALSE(platform::processors_to_spare(1u << 20));
}

#ifndef _WIN32
// A machine that has just become busy has no processors to spare at once,
// though the run queue's average of the last minute has not caught up yet:
// threads spinning on more processors than the process may use, started a
// moment before the question. By the minute's average a quiet machine looked
// quiet for a minute more, and the pieces' threads ran beside processors all
// taken.
TEST(PieceAhead, AMachineThatHasJustBecomeBusyHasNoProcessorsToSpare) {
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<bool> stop{false};
    std::atomic<unsigned> spinning{0};
    std::vector<std::thread> busy;
    for (unsigned i = 0; i < processors + 2; ++i) {
        busy.emplace_back([&] {
            spinning.fetch_add(1);
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
    }
    kv3test::wait_until([&] { return spinning.load() == busy.size(); }, std::chrono::seconds(10));
    const bool spare = platform::processors_to_spare(2);
    stop.store(true);
    for (std::thread& t : busy) t.join();
    EXPECT_FALSE(spare);
}
#endif

#ifdef _WIN32
// A stream in text mode gives other bytes than its file holds ("\r\n" read as
// "\n"): it is not read ahead, and it is left in its mode, reading as before.
TEST(PieceAhead, AStreamInTextModeIsNotReadAheadAndKeepsItsMode) {
    kv3test::TempDir tmp;
    kv3test::write_file(tmp / "lines.txt", "one\r\ntwo\r\n");
    std::FILE* file = _wfopen((tmp / "lines.txt").wstring().c_str(), L"rt");
    ASSERT_NE(file, nullptr);
    platform::PieceAhead ahead;
    platform::PieceBuffer room;
    EXPECT_FALSE(ahead.ask(file, 0, 8, 0, room));
    EXPECT_FALSE(ahead.asked());
    char line[16] = {};
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "one\n");
    std::fclose(file);
}

// Offsets past 4 GiB, which Windows takes in two 32-bit halves: a piece there
// holds the bytes written there, not those 4 GiB before (a hole of zeros).
TEST(PieceAhead, APiecePastFourGigabytesHoldsItsOwnBytes) {
    kv3test::TempDir tmp;
    const long long far = (5LL << 30) + 12345;
    const std::string near_bytes(100, 'n');
    const std::string far_bytes = pattern().substr(0, 100);
    {
        std::FILE* out = _wfopen((tmp / "big.bin").wstring().c_str(), L"wb");
        ASSERT_NE(out, nullptr);
        // The file is sparse: only the two runs take room on the disk.
        ASSERT_EQ(_fseeki64(out, far - (4LL << 30), SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(near_bytes.data(), 1, near_bytes.size(), out), near_bytes.size());
        ASSERT_EQ(_fseeki64(out, far, SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(far_bytes.data(), 1, far_bytes.size(), out), far_bytes.size());
        ASSERT_EQ(std::fclose(out), 0);
    }
    std::FILE* file = _wfopen((tmp / "big.bin").wstring().c_str(), L"rb");
    ASSERT_NE(file, nullptr);
    platform::PieceAhead ahead;
    platform::PieceBuffer room;
    ASSERT_TRUE(ahead.ask(file, far - 10, 200, 0, room));
    std::size_t got = 0;
    room = ahead.take(got);
    ASSERT_EQ(got, 110u) << "the file ends 100 bytes past the piece's start";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(room.data()), 10), std::string(10, '\0'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(room.data()) + 10, 100), far_bytes);
    std::fclose(file);
}
#endif

}  // namespace
