// A small system file read whole in one read: its bytes ended with a NUL,
// cut to the room given, and nothing for a file that is not there, so that
// its callers' parsing never runs past what was read.

#include "platform/os/system_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "testing/testing.h"

namespace {

TEST(SystemFile, IsReadWholeCutToItsRoomOrNotAtAll) {
    kv3test::TempDir tmp;
    const std::string statm = (tmp.path() / "statm").string();
    kv3test::write_file(statm, "2760 912 548 1 0 301 0\n");
    const std::string empty = (tmp.path() / "empty").string();
    kv3test::write_file(empty, "");
    const std::string missing = (tmp.path() / "missing").string();

    struct Case {
        const char* what;
        const std::string& path;
        std::size_t room;
        std::size_t got;
        const char* text;  // what the room holds after, its NUL included
    };
    const Case cases[] = {
        {"whole", statm, 64, 23, "2760 912 548 1 0 301 0\n"},
        {"cut to the room, the last byte its NUL", statm, 5, 4, "2760"},
        {"room for the NUL only", statm, 1, 0, "untouched"},
        {"empty", empty, 64, 0, "untouched"},
        {"missing", missing, 64, 0, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char text[64];
        std::strcpy(text, "untouched");
        EXPECT_EQ(platform::os::read_system_file(c.path.c_str(), text, c.room), c.got);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(SystemFile, ReadsWhatTheSystemWritesOfThisProcess) {
    char text[256];
    ASSERT_GT(platform::os::read_system_file("/proc/self/statm", text, sizeof text), 0u);
    // Total and resident pages, then more counts.
    unsigned long total = 0, resident = 0;
    ASSERT_EQ(std::sscanf(text, "%lu %lu", &total, &resident), 2);
    EXPECT_GT(total, 0u);
    EXPECT_LE(resident, total);
}

}  // namespace
