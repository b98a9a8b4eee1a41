/*
 * Checks how outside names are brought into one relative form, and the questions about folders
 * that go with it: whether a path lies inside one, whether its volume has room, and where the temp
 * folder is. The name cases are text only, while the containment cases need real folders and a
 * link. Room is tested with a replaced volume query, which stays set until an empty function is
 * passed, and the temp folder by changing the environment for one scope.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "testing/testing.h"
#include "tolvek/files/safe_relative.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

TEST(SafeRelative, Forms) {
    struct Case {
        std::string_view text;
        std::string_view safe;
    };
    // A refused text and one whose parts were all dropped both give "", so a caller cannot tell
    // ".." from "." by the result. In "./a//b/" the "." and two empty parts go, which leaves
    // "a/b". Characters such as '*' and '?' pass here although check_windows_name refuses them.
    const Case cases[] = {
        {"a\\b\\c", "a/b/c"},
        {"./a//b/", "a/b"},
        {"a/./b/.", "a/b"},
        {"a/b", "a/b"},
        {".", ""},
        {"./", ""},
        {"//", ""},
        {"", ""},
        {"/a", ""},
        {"\\a", ""},
        {"\\\\server\\share", ""},
        {"a/../b", ""},
        {"..", ""},
        {"a/..", ""},
        {"C:/x", ""},
        {"C:x", ""},
        {"a:b", ""},
        {"a\tb", ""},
        {"a\nb", ""},
        {"a\0b"sv, ""},
        {"a\x7f", ""},
        {"..a/.a", "..a/.a"},
        {"Gr\xc3\xbc\xc3\x9f"
         "e/\xe2\x82\xac.txt",
         "Gr\xc3\xbc\xc3\x9f"
         "e/\xe2\x82\xac.txt"},
        {"a b/c*?<>|\"", "a b/c*?<>|\""},
        // The mended part rule: what Windows would trim or open as a device.
        {"a/.../b", ""},
        {"a/ /b", ""},
        {"a. ", ""},
        {"a/b.", ""},
        {"a/b ", ""},
        {"CON", ""},
        {"con.txt", ""},
        {"dir/Aux.tar.gz", ""},
        {"nul", ""},
        {"PRN.", ""},
        {"COM1", ""},
        {"lpt9.x", ""},
        {"com0", "com0"},
        {"lpt10", "lpt10"},
        {"console.txt", "console.txt"},
        {"a.b", "a.b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tolvek::safe_relative(std::string(c.text)), c.safe) << '"' << std::string(c.text) << '"';
    }
}

TEST(SafeRelative, IsSafe) {
    // A text that could be made safe still fails when it is not in that form already: "a/b/" would
    // become "a/b", so it answers false.
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"a/b", true}, {"a/b/", false}, {"a\\b", false}, {"./a", false},
        {"a//b", false}, {"a/./b", false}, {"a", true}, {"CON", false},
    };
    for (const auto& [text, safe] : cases) EXPECT_EQ(tolvek::is_safe_relative(text), safe) << text;
}

TEST(SafeRelative, RelativeInside) {
    kv3test::TempDir dir;
    const std::string g = (dir / "g").string();
    fs::create_directories(dir / "g" / "real");
    fs::create_directory_symlink(dir / "g" / "real", dir / "link-in");
    // g + "x" begins with the folder's text but is a sibling. ".." is worked out before comparing,
    // so "/sub/../x" stays inside and "/../x" does not, although neither path exists.
    const std::pair<std::string, bool> cases[] = {
        {g, false},
        {g + "/", false},
        {g + "/sub", true},
        {g + "x", false},
        {dir.path().string(), false},
        {"/", false},
        {g + "/sub/../x", true},
        {g + "/../x", false},
        {(dir / "link-in" / "new").string(), true},  // resolved through the link
    };
    for (const auto& [path, inside] : cases) EXPECT_EQ(tolvek::relative_inside(g, path), inside) << path;
}

TEST(SafeRelative, HasRoom) {
    struct Case {
        bool known;
        std::uint64_t available;
        std::uint64_t bytes;
        bool room;
    };
    const std::uint64_t big = 1000000000;
    // Room needs bytes plus the reserve to be no more than what is available. With 1000000000
    // available, 932891136 bytes and the reserve of 67108864 fit exactly, and one byte more does
    // not. The last two rows cannot be judged, so they answer true even with 0 available.
    const Case cases[] = {
        {true, 1000, 0, false},
        {true, tolvek::kRoomReserve, 0, true},
        {true, big, big - tolvek::kRoomReserve, true},
        {true, big, big - tolvek::kRoomReserve + 1, false},
        {true, 0, std::uint64_t{1} << 63, true},
        {false, 0, 5, true},
    };
    for (const Case& c : cases) {
        tolvek::set_space_query([&](const std::string&, std::uint64_t& available) {
            available = c.available;
            return c.known;
        });
        // 7 is a marker: the two counts are written only when room is refused, and must still be 7
        // otherwise.
        std::uint64_t needed = 7;
        std::uint64_t available = 7;
        EXPECT_EQ(tolvek::has_room("/x", c.bytes, &needed, &available), c.room) << c.bytes;
        if (c.room) {
            EXPECT_EQ(needed, 7u);
            EXPECT_EQ(available, 7u);
        } else {
            EXPECT_EQ(needed, c.bytes + tolvek::kRoomReserve);
            EXPECT_EQ(available, c.available);
        }
    }
    // Puts the system's query back for the check below. The query left from the loop refers to a
    // `c` that no longer exists.
    tolvek::set_space_query({});
    // The real volume of the temp folder can take a few bytes.
    EXPECT_TRUE(tolvek::has_room(fs::temp_directory_path().string(), 1, nullptr, nullptr));
}

TEST(SafeRelative, TempFolder) {
    std::string error = "untouched";
    const std::string temp = tolvek::temp_folder(&error);
    EXPECT_EQ(temp, fs::temp_directory_path().string());
    // Success leaves the caller's error text alone, so it tells nothing by itself; the returned
    // folder does.
    EXPECT_EQ(error, "untouched");
    kv3test::TempDir dir;
    {
        // The system's temporary folder named where it is not: TMPDIR on POSIX,
        // TMP (then TEMP) on Windows.
        kv3test::ScopedEnv tmpdir("TMPDIR", dir / "missing");
        kv3test::ScopedEnv tmp("TMP", dir / "missing");
        kv3test::ScopedEnv temp_env("TEMP", dir / "missing");
        EXPECT_EQ(tolvek::temp_folder(&error), "");
        EXPECT_EQ(error, "this computer has no temp folder");
        EXPECT_EQ(tolvek::temp_folder(nullptr), "");
    }
    // The variables are back after the scope, and the folder is found again. The answer follows
    // the environment at each call and is not kept from an earlier one.
    EXPECT_EQ(tolvek::temp_folder(nullptr), temp);
}

}  // namespace
