// A piece of a file read ahead on a thread of its own: exactly the bytes a
// plain read at the same offset gives (a short piece at the file's end), the
// stream's position untouched, and the reader safe to let go, or the stream to
// close, with a piece in flight.

#include "platform/os/piece_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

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

struct Piece {
    long long offset;
    std::size_t size;
    std::size_t head;
    std::size_t want;  // the bytes the file holds there
};

TEST(PieceAhead, APieceHoldsTheFilesBytesAtItsOffsetAndTheStreamStaysWhereItWas) {
    kv3test::TempDir tmp;
    const std::string bytes = pattern();
    kv3test::write_file(tmp / "data.bin", bytes);
    std::FILE* file = std::fopen((tmp / "data.bin").string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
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
        ASSERT_GE(room.capacity, p.head + p.size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(room.bytes.get()) + p.head, got),
                  bytes.substr(static_cast<std::size_t>(std::min<long long>(p.offset, 1000)), p.want));
    }
    EXPECT_EQ(std::ftell(file), 123);
    EXPECT_EQ(std::fgetc(file), static_cast<unsigned char>(bytes[123]));
    std::fclose(file);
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
        EXPECT_EQ(room.capacity, 0u) << "the buffer goes with the piece";
        if (round % 2 == 0) {
            ahead.drop();
            EXPECT_FALSE(ahead.asked());
        }
        // Asked over the one before (dropped or not), and with no buffer of its own.
        ASSERT_TRUE(ahead.ask(file, 2 << 20, 1 << 20, 0, room));
        EXPECT_EQ(room.capacity, 0u);
        std::size_t got = 0;
        const platform::PieceBuffer piece = ahead.take(got);
        ASSERT_EQ(got, std::size_t{1} << 20);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(piece.bytes.get()), got), std::string(got, 'b'));
        EXPECT_GE(piece.capacity, got);
    }
    // Nothing asked: nothing to take.
    std::size_t got = 99;
    EXPECT_EQ(ahead.take(got).capacity, 0u);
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
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(piece.bytes.get()), got), bytes);
        std::fclose(other);
    }
    for (int round = 0; round < 20; ++round) {
        std::FILE* file = std::fopen((tmp / "big.bin").string().c_str(), "rb");
        ASSERT_NE(file, nullptr);
        {
            platform::PieceAhead ahead;
            platform::PieceBuffer room;
            ASSERT_TRUE(ahead.ask(file, round * 1000, bytes.size(), 0, room));
        }  // let go at once: the read in flight is waited for, or not made
        std::fclose(file);
    }
}

// A piece taken without waiting for a read not yet begun is the whole piece
// or nothing, and the piece after it is read as asked either way.
TEST(PieceAhead, APieceTakenWithoutWaitingForItsBeginningIsWholeOrNothing) {
    kv3test::TempDir tmp;
    const std::string bytes = pattern();
    kv3test::write_file(tmp / "data.bin", bytes);
    std::FILE* file = std::fopen((tmp / "data.bin").string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    platform::PieceAhead ahead;
    platform::PieceBuffer room;
    for (int round = 0; round < 200; ++round) {
        const long long offset = round % 900;
        ASSERT_TRUE(ahead.ask(file, offset, 100, 8, room));
        std::size_t got = 99;
        room = ahead.take(got, true);
        EXPECT_FALSE(ahead.asked());
        ASSERT_TRUE(got == 0 || got == 100) << got;
        if (got == 100) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(room.bytes.get()) + 8, got),
                      bytes.substr(static_cast<std::size_t>(offset), 100));
        }
    }
    std::fclose(file);
}

// A piece's work runs on the thread once the piece is read, on exactly its
// bytes; what it wrote is the caller's once the piece is taken. Taking ends
// the work at its next look at the flag (or lets it run to its end when
// asked to), a drop ends it before the next piece is read, and a piece with
// nothing read, or not begun when taken, runs no work.
TEST(PieceAhead, APiecesWorkSeesItsBytesAndEndsWhenThePieceIsTakenOrDropped) {
    kv3test::TempDir tmp;
    const std::string bytes = pattern();
    kv3test::write_file(tmp / "data.bin", bytes);
    std::FILE* file = std::fopen((tmp / "data.bin").string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    platform::PieceAhead ahead;
    platform::PieceBuffer room;

    // The bytes it is given, and the steps it made before it was told to end.
    struct Seen {
        std::string bytes;
        int steps = 0;
        bool ran = false;
    };
    // Steps until told to end, or `most` of them; each takes a while.
    const auto work_on = [](Seen& seen, int most) {
        return [&seen, most](const unsigned char* b, std::size_t got, const std::atomic<bool>& enough) {
            seen.ran = true;
            seen.bytes.assign(reinterpret_cast<const char*>(b), got);
            while (seen.steps < most && !enough.load()) {
                ++seen.steps;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
    };

    {
        SCOPED_TRACE("taken whole");
        Seen seen;
        ASSERT_TRUE(ahead.ask(file, 100, 300, 16, room, work_on(seen, 20)));
        std::size_t got = 0;
        room = ahead.take(got, false, true);
        ASSERT_EQ(got, 300u);
        EXPECT_TRUE(seen.ran);
        EXPECT_EQ(seen.bytes, bytes.substr(100, 300));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(room.bytes.get()) + 16, got), seen.bytes);
        EXPECT_EQ(seen.steps, 20) << "let run to its end";
    }
    {
        SCOPED_TRACE("taken: the work told to end");
        Seen seen;
        ASSERT_TRUE(ahead.ask(file, 0, 1000, 0, room, work_on(seen, 1 << 30)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::size_t got = 0;
        room = ahead.take(got);
        ASSERT_EQ(got, 1000u);
        EXPECT_EQ(seen.bytes, bytes);
        EXPECT_LT(seen.steps, 1 << 30);
    }
    {
        SCOPED_TRACE("dropped, then another asked");
        Seen dropped;
        Seen next;
        ASSERT_TRUE(ahead.ask(file, 0, 500, 0, room, work_on(dropped, 1 << 30)));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ahead.drop();
        ASSERT_TRUE(ahead.ask(file, 500, 500, 0, room, work_on(next, 3)));
        // The dropped piece's work ended before this one was read.
        const int dropped_steps = dropped.steps;
        EXPECT_LT(dropped_steps, 1 << 30);
        std::size_t got = 0;
        room = ahead.take(got, false, true);
        EXPECT_EQ(next.bytes, bytes.substr(500));
        EXPECT_EQ(next.steps, 3);
        EXPECT_EQ(dropped.steps, dropped_steps);
    }
    {
        SCOPED_TRACE("nothing read there");
        Seen seen;
        ASSERT_TRUE(ahead.ask(file, 5000, 100, 0, room, work_on(seen, 3)));
        std::size_t got = 99;
        room = ahead.take(got);
        EXPECT_EQ(got, 0u);
        EXPECT_FALSE(seen.ran);
    }
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("taken without waiting for its beginning");
        Seen seen;
        ASSERT_TRUE(ahead.ask(file, round % 900, 100, 0, room, work_on(seen, 0)));
        std::size_t got = 99;
        room = ahead.take(got, true);
        // Read or not, the work ran only on a piece read before it was taken.
        if (got == 0) {
            EXPECT_FALSE(seen.ran);
        }
        if (seen.ran) {
            EXPECT_EQ(seen.bytes, bytes.substr(static_cast<std::size_t>(round % 900), 100));
        }
    }
    std::fclose(file);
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
    EXPECT_EQ(room.capacity, 10u) << "the buffer stays with the caller";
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
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(room.bytes.get()), 10), std::string(10, '\0'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(room.bytes.get()) + 10, 100), far_bytes);
    std::fclose(file);
}
#endif

}  // namespace
