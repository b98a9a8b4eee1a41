// Reading at an offset: through the descriptor on POSIX, through the stream's
// own seek on Windows and for a stream with no descriptor, past 4 GiB alike.

#include "draxel/qutil/stdio_nolock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/os/regular_file.h"

namespace {

constexpr long long kFar = 5LL * 1024 * 1024 * 1024 + 3;  // past what a 32-bit offset holds

}  // namespace

TEST(ReadAt, ReadsAtOffsetsPastFourGibibytes) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "kv3_read_at_far.bin";
    {
        std::FILE* out = std::fopen(path.string().c_str(), "wb");
        ASSERT_NE(out, nullptr);
        // A sparse file: the bytes written at the start and far out, nothing between.
        ASSERT_EQ(std::fwrite("head", 1, 4, out), 4u);
        ASSERT_TRUE(platform::seek_file(out, kFar));
        ASSERT_EQ(std::fwrite("far!", 1, 4, out), 4u);
        ASSERT_EQ(std::fclose(out), 0);
    }
    std::FILE* file = std::fopen(path.string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    struct Case {
        long long offset;
        std::size_t size;
        std::string wanted;
    };
    for (const Case& c : {Case{0, 4, "head"}, Case{kFar, 4, "far!"}, Case{kFar + 2, 8, "r!"}, Case{kFar + 4, 4, ""},
                          Case{kFar - 2, 4, std::string("\0\0fa", 4)}, Case{-1, 4, ""}}) {
        char buffer[16] = {};
        const std::size_t got = compat::read_at(file, c.offset, buffer, c.size);
        EXPECT_EQ(std::string(buffer, got), c.wanted) << "at " << c.offset;
    }
    std::fclose(file);
    std::filesystem::remove(path);
}

#if !defined(_WIN32)
TEST(ReadAt, AStreamWithoutADescriptorIsReadThroughItsSeek) {
    char bytes[] = "0123456789";
    std::FILE* memory = fmemopen(bytes, 10, "rb");
    ASSERT_NE(memory, nullptr);
    char buffer[8] = {};
    EXPECT_EQ(compat::read_at(memory, 6, buffer, 8), 4u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(compat::read_at(memory, -1, buffer, 8), 0u);
    std::fclose(memory);
}
#endif
