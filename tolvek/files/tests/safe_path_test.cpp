/*
 * Checks the two steps by which a name from outside, such as an archive entry, becomes a path
 * below a chosen folder. is_safe_relative_path judges the text alone, while safe_join also looks
 * at what already stands on disk below the base and hands out the joined path. The disk cases
 * therefore build links, a pipe and plain files first, then ask for names that run into them.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/testing.h"
#include "tolvek/files/safe_path.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

TEST(SafePath, LexicalCheck) {
    struct Case {
        std::string_view name;
        bool safe;
    };
    // Both slashes part a name on every system, so "..\x" is refused like "../x". Empty and "."
    // parts are allowed, but something must remain besides them: "./a" passes, "./" does not.
    // Device names are refused in any letter case, in folders too, and with an ending:
    // "Lpt9.dat/x" fails, while "com0", "com10" and "console" are ordinary names. The "sv" suffix
    // keeps the zero bytes; without it "a\0b" would shrink to "a" and pass.
    const Case cases[] = {
        {"a.txt", true},
        {"maps/desert/map.json", true},
        {"maps\\desert\\map.json", true},
        {"Gr\xc3\xbc\xc3\x9f"
         "e/\xe2\x82\xac.txt",
         true},
        {"a..b/c.d", true},  // dots inside a name are harmless
        {"a..b/c..", false},  // a trailing dot is trimmed by Windows
        {"a/b ", false},
        {"CON", false},
        {"maps/nul.txt", false},
        {"Lpt9.dat/x", false},
        {"com0", true},
        {"console", true},
        {"com10", true},
        {".hidden", true},
        {"..a", true},
        {"a b/c d", true},
        {"./a", true},
        {"a/./b", true},
        {"a//b", true},
        {"a\\\\b", true},
        {"folder/", true},
        {"folder\\", true},
        {"", false},
        {".", false},
        {"./", false},
        {"././/", false},
        {"/etc/passwd", false},
        {"/", false},
        {"\\windows\\system32", false},
        {"\\\\server\\share\\x", false},
        {"//server/share/x", false},
        {"C:\\game\\x", false},
        {"C:x", false},
        {"c:/x", false},
        {"file.txt:stream", false},
        {"file.txt::$DATA", false},
        {"..", false},
        {"../x", false},
        {"..\\x", false},
        {"a/../../x", false},
        {"a\\..\\..\\x", false},
        {"a/..", false},
        {"a/../b", false},  // no way back up, even one that stays inside
        {"...", false},
        {"a/.../b", false},
        {".. /x", false},
        {"a/. ./b", false},
        {" ", false},
        {"a\0b"sv, false},
        {"a.txt\0"sv, false},
        {"\0"sv, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tolvek::is_safe_relative_path(c.name), c.safe) << '"' << std::string(c.name) << '"';
    }
}

// Links and other things planted earlier in the target folder: an archive must
// not be able to write through them.
TEST(SafePath, JoinRefusesLinks) {
    kv3test::TempDir dir;
    const fs::path base = dir / "base";
    const fs::path outside = dir / "outside";
    fs::create_directories(base / "real" / "dir");
    fs::create_directories(outside);
    kv3test::write_file(outside / "victim.txt", "keep");
    kv3test::write_file(base / "afile", "plain");
    fs::create_directory_symlink(outside, base / "link");
    fs::create_directory_symlink(base / "real", base / "inner-link");
    fs::create_symlink(outside / "victim.txt", base / "real" / "file-link");
    // A link whose target is missing looks like a free name to a check that follows links, yet a
    // file created through it would appear at the target, outside the base.
    fs::create_symlink(dir / "nowhere", base / "dangling");
    ASSERT_EQ(mkfifo((base / "pipe").c_str(), 0600), 0);

    struct Case {
        std::string_view name;
        bool ok;
        std::string_view joined;  // relative to base, when ok
    };
    // Parts that do not exist yet are fine, so "real/new/deeper/x" passes. Those that do exist
    // must be real folders up to the last part, which may also be a plain file: "afile" is
    // accepted, "afile/x" is not.
    const Case cases[] = {
        {"new/file.txt", true, "new/file.txt"},
        {"real/dir/x", true, "real/dir/x"},
        {"real/dir", true, "real/dir"},
        {"real", true, "real"},
        {"afile", true, "afile"},
        {"./real//dir/./x/", true, "real/dir/x"},
        {"real\\dir\\x", true, "real/dir/x"},
        {"real/new/deeper/x", true, "real/new/deeper/x"},
        {"link", false, ""},
        {"link/victim.txt", false, ""},
        {"link\\victim.txt", false, ""},
        {"inner-link/dir/x", false, ""},  // any link, even one that points back inside
        {"real/file-link", false, ""},
        {"dangling", false, ""},
        {"dangling/x", false, ""},
        {"pipe", false, ""},
        {"afile/x", false, ""},
        {"../outside/victim.txt", false, ""},
        {"/tmp/x", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        // Filled beforehand to show that a refusal empties the path, so a caller who misses the
        // false answer is not left with an old one.
        fs::path out = "stale";
        EXPECT_EQ(tolvek::safe_join(base, c.name, out), c.ok);
        if (c.ok) {
            // The joined path is tidied as well: "./real//dir/./x/" comes out as "real/dir/x"
            // below the base.
            EXPECT_EQ(out, base / fs::path(c.joined));
        } else {
            EXPECT_TRUE(out.empty());
        }
    }
    EXPECT_EQ(kv3test::read_file(outside / "victim.txt"), "keep");
}

// The base folder is the caller's own and may itself be reached through a link.
TEST(SafePath, BaseMayBeALink) {
    kv3test::TempDir dir;
    fs::create_directories(dir / "real" / "sub");
    fs::create_directory_symlink(dir / "real", dir / "base-link");
    fs::path out;
    // Links are refused only in the parts below the base. The result keeps the base as it was
    // given, with "base-link" in it and not the resolved "real".
    ASSERT_TRUE(tolvek::safe_join(dir / "base-link", "sub/x", out));
    EXPECT_EQ(out, dir / "base-link" / "sub" / "x");
}

}  // namespace
