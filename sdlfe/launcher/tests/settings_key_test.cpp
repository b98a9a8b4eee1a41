/*
 * Checks how the launcher's settings functions write and read keys in kv3.cfg, byte for byte, and
 * checks the CRC-32 beside them. The file tests work in a fresh temporary folder: they put a known
 * kv3.cfg there or leave it out, call the function with that folder, then compare the raw file or
 * the value read back. The file fault used by one test stays set until it is cleared, so that test
 * has to clear it itself.
 */
#include "sdlfe/launcher/settings_key.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "korv3/config/kv3cfg.h"
#include "platform/os/regular_file.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// before and after are whole file contents, so a changed line end fails a case just as a changed
// value does.
struct WriteCase {
    const char* name;
    const char* before;  // nullptr: no file
    const char* key;
    const char* value;
    const char* after;
};

TEST(SettingsKey, WritePutsTheKeyFirstAndKeepsTheOtherLinesAndTheLineEnd) {
    // A missing or empty file, or one without a line end, gets CR LF. Otherwise the first line's
    // end is used for the new line and for an unended last line: "a=1\nb=2" with k=v becomes
    // "k=v\na=1\nb=2\n". The other lines keep their own ends, even mixed ones. A line belongs to
    // the key only when the text before "=" matches in case and spaces.
    const WriteCase cases[] = {
        {"missing file", nullptr, "install", "/g", "install=/g\r\n"},
        {"empty file", "", "install", "/g", "install=/g\r\n"},
        {"one line without LF", "a=1", "install", "/g", "install=/g\r\na=1\r\n"},
        {"LF file", "a=1\nb=2\n", "install", "/g", "install=/g\na=1\nb=2\n"},
        {"first line CR LF wins", "a=1\r\nb=2\n", "k", "v", "k=v\r\na=1\r\nb=2\n"},
        {"first line LF wins", "a=1\nb=2\r\n", "k", "v", "k=v\na=1\nb=2\r\n"},
        {"empty first line is LF", "\nb=2\r\n", "k", "v", "k=v\n\nb=2\r\n"},
        {"every line of the key goes", "a=1\ninstall=X\nb=2\ninstall=Y\n", "install", "Z",
         "install=Z\na=1\nb=2\n"},
        {"last line gets the line end", "a=1\nb=2", "k", "v", "k=v\na=1\nb=2\n"},
        {"other case and spaces stay", "Install=A\n install=B\ninstalled=C\n", "install", "D",
         "install=D\nInstall=A\n install=B\ninstalled=C\n"},
        {"value bytes unchanged", "a=1\n", "k", " caf\xE9 ", "k= caf\xE9 \na=1\n"},
        {"empty value", "a=1\n", "install", "", "install=\na=1\n"},
    };
    for (const WriteCase& c : cases) {
        kv3test::TempDir dir;
        // The null check keeps "missing file" apart from "empty file", which does create a file of
        // zero bytes.
        if (c.before) kv3test::write_file(dir / "kv3.cfg", c.before);
        EXPECT_TRUE(sdlfe::write_settings_key(dir.path().string(), c.key, c.value)) << c.name;
        EXPECT_EQ(kv3test::read_file(dir / "kv3.cfg"), c.after) << c.name;
        EXPECT_FALSE(fs::exists(dir / "kv3.cfg.tmp")) << c.name;
        // The fuzz target reads the value's length from the first byte and the value from the end.
        if (c.before)
            kv3test::save_seed(
                "fuzz_launcher_settings", c.name,
                std::string(1, static_cast<char>(std::strlen(c.value) << 2)) + c.before + c.value);
    }
}

TEST(SettingsKey, LineBreaksAndAnEmptyFolderAreRefusedWithTheFileUntouched) {
    // A line break in the key or value would split the setting into two lines. The key "k=x" with
    // "v" would give "k=x=v", the same bytes as key "k" with value "x=v".
    const std::pair<const char*, const char*> refused[] = {
        {"k", "a\nb"}, {"k", "a\rb"}, {"k\n", "v"}, {"k\r", "v"}, {"", "v"}, {"k=x", "v"},
    };
    for (const auto& [key, value] : refused) {
        kv3test::TempDir dir;
        kv3test::write_file(dir / "kv3.cfg", "a=1\r\nk=old\r\n");
        EXPECT_FALSE(sdlfe::write_settings_key(dir.path().string(), key, value)) << key << "|" << value;
        EXPECT_EQ(kv3test::read_file(dir / "kv3.cfg"), "a=1\r\nk=old\r\n");
    }
    // An empty folder joined to the file name would mean the current directory. A kv3.cfg may
    // already be there, so the test compares its presence before and after instead of expecting
    // none.
    const fs::path cwd_file = fs::current_path() / "kv3.cfg";
    const bool had = fs::exists(cwd_file);
    EXPECT_FALSE(sdlfe::write_settings_key("", "k", "v"));
    EXPECT_EQ(fs::exists(cwd_file), had);
}

TEST(SettingsKey, AFailedWriteKeepsTheOldFileWhole) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "kv3.cfg", "a=1\ninstall=/old\n");
    // Only the rename fails, so the old file must still hold its full text and no temporary file
    // may stay behind.
    platform::set_file_fault(
        [](platform::FileOp op, const fs::path&) { return op == platform::FileOp::rename; });
    // EXPECT rather than ASSERT, because a fatal failure would return before the fault is cleared
    // on the next line.
    EXPECT_FALSE(sdlfe::write_settings_key(dir.path().string(), "install", "/new"));
    platform::set_file_fault({});
    EXPECT_EQ(kv3test::read_file(dir / "kv3.cfg"), "a=1\ninstall=/old\n");
    EXPECT_FALSE(fs::exists(dir / "kv3.cfg.tmp"));
}

// An empty want covers both a key that is absent and a key whose value is empty; the reader gives
// the same answer for both.
struct ReadCase {
    const char* file;
    const char* key;
    const char* want;
};

TEST(SettingsKey, ReadTakesTheFirstLineOfTheKeyExactly) {
    // The line end taken off is LF with at most one CR before it, so "/a\r\r\n" reads as "/a\r".
    // Trailing spaces belong to the value, and a last line without LF still counts.
    const ReadCase cases[] = {
        {"install=/a\ninstall=/b\n", "install", "/a"},
        {"Install=/a\ninstall=/b\n", "install", "/b"},
        {" install=/a\ninstalled=/b\n", "install", ""},
        {"install=/a \r\n", "install", "/a "},
        {"install=/a\r\r\n", "install", "/a\r"},
        {"a=1\r\ninstall=/last", "install", "/last"},
        {"install=\nx=1\n", "install", ""},
        {"", "install", ""},
        {"k=caf\xC3\xA9\n", "k", "caf\xC3\xA9"},
    };
    for (const ReadCase& c : cases) {
        kv3test::TempDir dir;
        kv3test::write_file(dir / "kv3.cfg", c.file);
        EXPECT_EQ(sdlfe::read_settings_key(dir.path().string(), c.key), c.want) << c.file;
    }
    kv3test::TempDir empty;
    EXPECT_EQ(sdlfe::read_settings_key(empty.path().string(), "install"), "");
    EXPECT_EQ(sdlfe::read_settings_key("", "install"), "");
}

TEST(SettingsKey, WhatIsWrittenIsReadBack) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "kv3.cfg", "games_x=/a\r\nother=1\r\n");
    ASSERT_TRUE(sdlfe::write_settings_key(dir.path().string(), "games_x", "/b c"));
    EXPECT_EQ(sdlfe::read_settings_key(dir.path().string(), "games_x"), "/b c");
    // The untouched line ends in CR LF, so this also shows that the CR does not end up in the
    // value.
    EXPECT_EQ(sdlfe::read_settings_key(dir.path().string(), "other"), "1");
}

TEST(SettingsKey, InstallIsSavedAbsoluteAndNormal) {
    kv3test::TempDir dir;
    const std::string d = dir.path().string();
    // The path is cleaned by its text: "/games/../games//kv3/./data" loses "..", the double slash
    // and ".". A relative path is taken from the current directory, but an empty one stays empty
    // and does not turn into that directory.
    const std::pair<std::string, std::string> cases[] = {
        {"/games/../games//kv3/./data", "/games/kv3/data"},
        {"rel/../kv3", (fs::current_path() / "kv3").string()},
        {"", ""},
    };
    // The cases share one folder, so each save must replace the install line of the one before; a
    // leftover line would fail the whole-file comparison.
    for (const auto& [given, stored] : cases) {
        ASSERT_TRUE(sdlfe::save_install_setting(d, given)) << given;
        EXPECT_EQ(kv3test::read_file(dir / "kv3.cfg"), "install=" + stored + "\r\n") << given;
    }
}

// Each write changes one line of a file that all four threads share. If two writes overlapped, one
// could put back a copy without the other's key. A thread's own writes run in order, so its key
// must end at 19.
TEST(SettingsKey, WritersOnSeveralThreadsKeepEveryKey) {
    kv3test::TempDir dir;
    const std::string d = dir.path().string();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run; d can be a
        // reference since it outlives the joins.
        threads.emplace_back([&d, t] {
            for (int i = 0; i < 20; ++i)
                sdlfe::write_settings_key(d, "k" + std::to_string(t), std::to_string(i));
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(sdlfe::read_settings_key(d, "k" + std::to_string(t)), "19");
}

TEST(SettingsKey, Crc32IsTheUnreflectedOne) {
    // Starting from 0, the single byte 0x01 is shifted up until its bit falls out once, which
    // leaves the polynomial 0x04C11DB7 itself. A reflected CRC would give another value.
    const std::pair<std::string, std::uint32_t> cases[] = {
        {"", 0u},
        {"abc", 0x2C17398Cu},
        {std::string(1, '\x01'), 0x04C11DB7u},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(sdlfe::checksum_crc32(0, text.data(), text.size()), want) << text;
    // Continuing from a start value is the same as one run.
    const std::uint32_t part = sdlfe::checksum_crc32(0, "ab", 2);
    EXPECT_EQ(sdlfe::checksum_crc32(part, "c", 1), 0x2C17398Cu);
}

}  // namespace
