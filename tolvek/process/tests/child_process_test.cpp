/*
 * Tests the handle walk on made-up snapshots and the piped start on real children. The walk is
 * driven by a fake query that scripts the system's answers, so buffer growth and failures can be
 * counted. The real child, KV3_FD_LISTER, prints the descriptors it finds open and then its input,
 * which shows what it was handed. Tests that replace the inheritance stopper put the system's
 * marking back, as it is shared by the whole process.
 */
#include "tolvek/process/child_process.h"

#include <atomic>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace {

using tolvek::kStatusInfoLengthMismatch;

// One snapshot as the system lays it out: the count, a reserved word, then
// five words a handle (value, two counts, access and type, attributes).
struct FakeHandle {
    std::uint64_t value;
    std::uint32_t attributes;
};

// Handle i starts at word 2 + 5i, so the second one is at word 7. Nothing here checks the size:
// the first query offers 65536 bytes, or 8192 words, far more than these cases fill.
void fill(std::uint64_t* words, const std::vector<FakeHandle>& handles) {
    words[0] = handles.size();
    for (std::size_t i = 0; i < handles.size(); ++i) {
        std::uint64_t* entry = words + 2 + i * 5;
        entry[0] = handles[i].value;
        entry[4] = handles[i].attributes;
    }
}

TEST(ChildProcess, SnapshotWalk) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> statuses;  // one a query; the last repeats
        std::uint32_t needed;
        std::vector<FakeHandle> handles;
        int result;
        std::vector<std::uint64_t> cleared;
        std::vector<std::uint32_t> sizes;  // bytes given to each query
    };
    const std::uint32_t first = 65536;
    // The next buffer has a quarter of the needed bytes, plus one, as 8-byte words: 100000 / 4 + 1
    // = 25001 words, or 200008 bytes, about twice the need. When the need is below the current
    // size, that size is used instead: 65536 gives 131080.
    const std::uint32_t grown = (100000 / 4 + 1) * 8;
    // The value 2 in the attributes is the inherit mark: 2 and 3 carry it and are cleared, 0 and
    // 0x10 do not and are left alone.
    const Case cases[] = {
        {"no handles", {0}, 0, {}, 0, {}, {first}},
        {"inheritable ones only", {0}, 0, {{4, 2}, {8, 0}, {12, 3}, {16, 0x10}}, 2, {4, 12}, {first}},
        {"one mismatch grows the buffer", {kStatusInfoLengthMismatch, 0}, 100000, {{4, 2}}, 1, {4}, {first, grown}},
        {"a smaller need still doubles", {kStatusInfoLengthMismatch, 0}, 10, {{4, 2}}, 1, {4},
         {first, (first / 4 + 1) * 8}},
        {"eight mismatches", {kStatusInfoLengthMismatch}, 0, {{4, 2}}, -1, {}, {}},
        {"the query fails", {static_cast<std::int32_t>(0xC0000022u)}, 0, {{4, 2}}, -1, {}, {first}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t call = 0;
        std::vector<std::uint32_t> sizes;
        const auto query = [&](std::uint64_t* words, std::uint32_t bytes, std::uint32_t& needed) {
            // The walk must hand in zero each time, also after a mismatch has filled it.
            EXPECT_EQ(needed, 0u);
            sizes.push_back(bytes);
            // The index stops at the last status, so a single mismatch in the list stands for one
            // on every query.
            const std::int32_t status = c.statuses[std::min(call++, c.statuses.size() - 1)];
            if (status == kStatusInfoLengthMismatch) needed = c.needed;
            if (status == 0) fill(words, c.handles);
            return status;
        };
        std::vector<std::uint64_t> cleared;
        const int result = tolvek::clear_inherit_marks(query, [&](std::uint64_t handle) {
            cleared.push_back(handle);
            return handle != 99;
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(cleared, c.cleared);
        if (c.result >= 0) {
            EXPECT_EQ(sizes, c.sizes);
        }
        if (c.result < 0 && c.statuses[0] == kStatusInfoLengthMismatch) {
            // The walk gives up after eight queries instead of growing its buffer forever.
            EXPECT_EQ(sizes.size(), 8u);
        }
    }
    // An empty query function must give the failure result and not be called.
    EXPECT_EQ(tolvek::clear_inherit_marks({}, [](std::uint64_t) { return true; }), -1);
}

TEST(ChildProcess, AFailedClearIsNotCounted) {
    const auto query = [](std::uint64_t* words, std::uint32_t, std::uint32_t&) {
        fill(words, {{99, 2}, {5, 2}});
        return std::int32_t{0};
    };
    // Handle 99 refuses and handle 5 is cleared: the walk goes on after a refusal, and the result
    // counts successes only.
    EXPECT_EQ(tolvek::clear_inherit_marks(query, [](std::uint64_t h) { return h != 99; }), 1);
}

TEST(ChildProcess, AHandleCountBeyondTheBufferStopsAtItsEnd) {
    const auto query = [](std::uint64_t* words, std::uint32_t, std::uint32_t&) {
        // Claims more handles than any buffer could hold, so the walk has to be bounded by its
        // buffer and not by this count.
        words[0] = ~std::uint64_t{0};
        return std::int32_t{0};
    };
    EXPECT_EQ(tolvek::clear_inherit_marks(query, [](std::uint64_t) { return true; }), 0);
}

std::string read_to_end(tolvek::ChildProcess* child) {
    std::string text;
    // Smaller than the child's first line, so the text has to be put together from several reads.
    char buffer[7];
    while (const std::uint64_t n = tolvek::read_piped_output(child, buffer, sizeof buffer)) text.append(buffer, n);
    return text;
}

TEST(ChildProcess, PipedStartAndBlockingRead) {
    std::string reason;
    // Starts true to show that a successful marking sets it to false.
    bool marks_failed = true;
    auto child = tolvek::start_piped({KV3_FD_LISTER}, &reason, &marks_failed);
    ASSERT_TRUE(child) << reason;
    EXPECT_FALSE(marks_failed);
    platform::os::PipeStatus status{};
    const std::string input = "some bytes for the child";
    ASSERT_EQ(child->write(input.data(), input.size(), status), input.size());
    // Must come before reading to the end: a child still waiting for input would keep its output
    // open, and the read would block.
    child->close_input();
    EXPECT_EQ(read_to_end(child.get()), "fds 0 1 2\n" + input);
    EXPECT_TRUE(child->wait(true, nullptr));
    char byte = 0;
    EXPECT_EQ(tolvek::read_child_output(nullptr, &byte, 1), 0u);
}

TEST(ChildProcess, AFailedMarkingIsTold) {
    tolvek::set_inheritance_stopper([] { return -1; });
    bool marks_failed = false;
    auto child = tolvek::start_piped_process({KV3_FD_LISTER}, nullptr, &marks_failed);
    // Put back before the first ASSERT, so that a failed start cannot leave the replacement to
    // later tests.
    tolvek::set_inheritance_stopper({});
    ASSERT_TRUE(child);
    EXPECT_TRUE(marks_failed);
    child->close_input();
    // The child closes what it was given all the same.
    EXPECT_EQ(read_to_end(child.get()), "fds 0 1 2\n");
    EXPECT_TRUE(child->wait(true, nullptr));
}

TEST(ChildProcess, StartsTakeTurns) {
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    // Counts how many callers are inside at once and keeps the highest number in `most`. A failed
    // exchange reloads `seen`, so a higher number set by another thread is not overwritten.
    tolvek::set_inheritance_stopper([&] {
        const int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Stretches the stay inside, giving the other threads time to enter if nothing held them
        // back.
        for (int i = 0; i < 1000; ++i) std::this_thread::yield();
        --inside;
        return 0;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            auto child = tolvek::start_piped({KV3_FD_LISTER}, nullptr);
            if (child) {
                child->close_input();
                read_to_end(child.get());
                child->wait(true, nullptr);
            }
        });
    }
    // All threads must be done before the stopper is replaced and the counters go, because the
    // function holds references to both counters.
    for (std::thread& t : threads) t.join();
    tolvek::set_inheritance_stopper({});
    EXPECT_EQ(most.load(), 1);
}

// The system's own words and code: on Windows a program whose folder is not
// there is a path not found.
TEST(ChildProcess, AMissingProgramGivesTheReason) {
    std::string reason;
    EXPECT_FALSE(tolvek::start_piped({"/no/such/helper"}, &reason));
#ifdef _WIN32
    EXPECT_EQ(reason, "Path not found (3)");
#else
    // The reason is the system's text with its error number in brackets; ENOENT is 2.
    EXPECT_EQ(reason, "No such file or directory (2)");
#endif
}

}  // namespace
