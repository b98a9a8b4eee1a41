// Files read ahead on a thread of their own: each comes whole, in the list's
// order, as the whole-file readers give it, however far ahead the thread may
// read, and the reader can be let go at any point.

#include "platform/os/read_ahead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;   // file under the fixture; "" for a folder
    std::string bytes;  // what the file holds
    bool write;         // false: nothing there
    platform::ReadWhole want;
};

// Each outcome a whole-file read has, with a cap of 10 bytes.
std::vector<Case> cases() {
    return {
        {"a.bin", "abc", true, platform::ReadWhole::ok},
        {"missing.bin", "", false, platform::ReadWhole::missing},
        {"", "", false, platform::ReadWhole::failed},
        {"big.bin", std::string(11, 'x'), true, platform::ReadWhole::too_large},
        {"empty.bin", "", true, platform::ReadWhole::ok},
        {"cap.bin", std::string(10, 'y'), true, platform::ReadWhole::ok},
        {"a-again.bin", "abc", true, platform::ReadWhole::ok},
    };
}

std::vector<std::string> make_files(const kv3test::TempDir& tmp, const std::vector<Case>& list) {
    std::vector<std::string> paths;
    for (const Case& c : list) {
        const fs::path path = std::string(c.name).empty() ? tmp / "folder" : tmp / c.name;
        if (std::string(c.name).empty()) fs::create_directories(path);
        if (c.write) kv3test::write_file(path, c.bytes);
        paths.push_back(path.string());
    }
    return paths;
}

TEST(ReadAhead, EachFileComesWholeInTheListsOrderHoweverFarAheadItReads) {
    kv3test::TempDir tmp;
    const std::vector<Case> list = cases();
    const std::vector<std::string> paths = make_files(tmp, list);
    for (const std::size_t ahead : {std::size_t{1}, std::size_t{8} << 20}) {
        for (const unsigned readers : {1u, 3u}) {
            for (const std::string kind : {"", "a test file"}) {
                SCOPED_TRACE("ahead " + std::to_string(ahead) + ", " + std::to_string(readers) +
                             " readers, kind '" + kind + "'");
                testing::internal::CaptureStdout();
                {
                    platform::ReadAhead files(paths, 10, kind, ahead, readers);
                    std::string bytes = "left from before";
                    for (const Case& c : list) {
                        EXPECT_EQ(files.next(bytes), c.want) << c.name;
                        const bool kept = c.want == platform::ReadWhole::ok;
                        EXPECT_EQ(bytes, kept ? c.bytes : std::string()) << c.name;
                    }
                    EXPECT_EQ(files.next(bytes), platform::ReadWhole::missing) << "past the list's end";
                    EXPECT_TRUE(bytes.empty());
                }
                const std::string told = testing::internal::GetCapturedStdout();
                // Without a kind nothing is told (the next test holds the telling).
                if (kind.empty()) {
                    EXPECT_EQ(told, "");
                }
            }
        }
    }
}

TEST(ReadAhead, AFileTooLargeIsToldOnceWhenAKindIsGiven) {
    kv3test::TempDir tmp;
    kv3test::write_file(tmp / "big.bin", std::string(11, 'x'));
    kv3test::write_file(tmp / "small.bin", "s");
    const std::vector<std::string> paths = {(tmp / "big.bin").string(), (tmp / "small.bin").string(),
                                            (tmp / "big.bin").string()};
    testing::internal::CaptureStdout();
    {
        platform::ReadAhead files(paths, 10, "a test file", 1);
        std::string bytes;
        EXPECT_EQ(files.next(bytes), platform::ReadWhole::too_large);
        EXPECT_EQ(files.next(bytes), platform::ReadWhole::ok);
        EXPECT_EQ(files.next(bytes), platform::ReadWhole::too_large);
    }
    const std::string told = testing::internal::GetCapturedStdout();
    EXPECT_EQ(told, platform::too_large_line((tmp / "big.bin").string(), 10, "a test file") + "\n");
}

// Many files, threads allowed one byte or a few files ahead and buffers
// handed back: every file still comes whole and in order.
TEST(ReadAhead, ManyFilesWithTheirBuffersGivenBackComeInOrder) {
    kv3test::TempDir tmp;
    std::vector<std::string> paths;
    for (int i = 0; i < 300; ++i) {
        const fs::path path = tmp / ("f" + std::to_string(i));
        kv3test::write_file(
            path, std::string(static_cast<std::size_t>(i % 7) * 100, static_cast<char>('a' + i % 26)));
        paths.push_back(path.string());
    }
    for (const auto& [ahead, readers] :
         {std::pair<std::size_t, unsigned>{1, 1}, {1, 4}, {2000, 4}, {1 << 20, 2}}) {
        platform::ReadAhead files(paths, 1 << 20, "", ahead, readers);
        for (int i = 0; i < 300; ++i) {
            std::string bytes;
            ASSERT_EQ(files.next(bytes), platform::ReadWhole::ok) << i << ", " << readers << " readers";
            ASSERT_EQ(bytes,
                      std::string(static_cast<std::size_t>(i % 7) * 100, static_cast<char>('a' + i % 26)))
                << i << ", " << readers << " readers";
            files.give_back(std::move(bytes));
        }
    }
}

// Let go after none, some or all of its files: it ends without waiting on a
// file nobody takes.
TEST(ReadAhead, ItCanBeLetGoBeforeItsFilesAreTaken) {
    kv3test::TempDir tmp;
    std::vector<std::string> paths;
    for (int i = 0; i < 50; ++i) {
        const fs::path path = tmp / ("f" + std::to_string(i));
        kv3test::write_file(path, std::string(1000, 'z'));
        paths.push_back(path.string());
    }
    for (const int take : {0, 1, 3, 49, 50}) {
        platform::ReadAhead files(paths, 1 << 20, "", 1, take % 2 == 0 ? 1 : 3);
        std::string bytes;
        for (int i = 0; i < take; ++i) EXPECT_EQ(files.next(bytes), platform::ReadWhole::ok) << take;
    }
}

// A list of one is read when it is asked for, into a buffer handed back.
TEST(ReadAhead, AListOfOneIsReadIntoABufferGivenBack) {
    kv3test::TempDir tmp;
    kv3test::write_file(tmp / "one", "one");
    platform::ReadAhead files({(tmp / "one").string()}, 100, "");
    std::string buffer;
    buffer.reserve(4096);
    const char* room = buffer.data();
    files.give_back(std::move(buffer));
    std::string bytes;
    EXPECT_EQ(files.next(bytes), platform::ReadWhole::ok);
    EXPECT_EQ(bytes, "one");
    EXPECT_EQ(bytes.data(), room);
}

}  // namespace
