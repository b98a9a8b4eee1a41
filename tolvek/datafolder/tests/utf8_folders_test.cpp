// Folders and files named outside the system's code page (Greek, Japanese,
// accented Latin letters), handed to the kit as the UTF-8 texts its paths
// travel as: the copy into staging, the files record written and checked,
// the data folder's move into an empty place and the C streams all reach the
// same files the fixture made through the system's own wide names. On
// Windows a narrow call would read the UTF-8 bytes in the code page instead
// and look for another name.

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/utf8_path.h"
#include "testing/testing.h"
#include "tolvek/datafolder/data_folder.h"
#include "tolvek/manifest/files_record.h"
#include "tolvek/staging/copy_folder.h"

namespace fs = std::filesystem;

namespace {

struct Names {
    const char8_t* folder;
    const char8_t* file;
};

// The fixture's own names, made as wide paths without the code under test.
fs::path named(const fs::path& base, const char8_t* name) {
    return base / fs::path(std::u8string(name));
}

std::string utf8(const char8_t* text) {
    const std::u8string s(text);
    return std::string(s.begin(), s.end());
}

class Utf8Folders : public testing::TestWithParam<Names> {};

TEST_P(Utf8Folders, TheKitReachesTheFilesNamedInUtf8) {
    const Names n = GetParam();
    kv3test::TempDir t;
    const fs::path from = named(t.path(), n.folder);
    kv3test::write_file(named(from, n.file), "pilot record");
    kv3test::write_file(named(from / "sub", n.file), "second");

    // The text is what the program holds; the path made from it is the one made from wide names.
    const std::string from_text = platform::u8text(from);
    ASSERT_GT(from_text.size(), utf8(n.folder).size());
    EXPECT_EQ(from_text.substr(from_text.size() - utf8(n.folder).size()), utf8(n.folder));
    EXPECT_EQ(platform::u8path(from_text), from);

    const std::string copy_text = from_text + "-copy";
    const tolvek::CopyResult copied = tolvek::copy_folder(from_text, copy_text, {}, {});
    ASSERT_EQ(copied.message, "");
    EXPECT_EQ(copied.files_copied, 2);
    const fs::path copy = named(t.path(), (std::u8string(n.folder) + u8"-copy").c_str());
    EXPECT_EQ(kv3test::read_file(named(copy, n.file)), "pilot record");
    EXPECT_EQ(kv3test::read_file(named(copy / "sub", n.file)), "second");

    std::string error;
    ASSERT_TRUE(tolvek::write_manifest(copy_text, {}, {}, &error)) << error;
    EXPECT_TRUE(fs::is_regular_file(copy / tolvek::kFilesRecordName));
    tolvek::FilesCheck check = tolvek::check_files(copy_text, {}, {}, {});
    EXPECT_TRUE(check.has_record);
    EXPECT_EQ(check.as_installed, 2);
    EXPECT_TRUE(check.missing.empty());
    EXPECT_TRUE(check.changed.empty());
    kv3test::write_file(named(copy, n.file), "changed");
    check = tolvek::check_files(copy_text, {}, {}, {});
    ASSERT_EQ(check.changed.size(), 1u);
    EXPECT_EQ(check.changed[0], utf8(n.file));

    const std::string moved_text = platform::u8text(named(t.path(), n.file));
    const tolvek::PlaceResult placed = tolvek::place_into_empty_folder(from_text, moved_text, {});
    EXPECT_EQ(placed.state, tolvek::PlaceResult::moved) << placed.message;
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(kv3test::read_file(named(named(t.path(), n.file), n.file)), "pilot record");

    const std::string stream_text = moved_text + "/" + utf8(n.file) + ".log";
    std::FILE* out = platform::u8fopen(stream_text, "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("line", out);
    std::fclose(out);
    EXPECT_EQ(kv3test::read_file(named(named(t.path(), n.file), (std::u8string(n.file) + u8".log").c_str())),
              "line");
}

INSTANTIATE_TEST_SUITE_P(Names, Utf8Folders,
                         testing::Values(Names{u8"Ωμέγα φάκελος", u8"σώσμα.kv3"},
                                         Names{u8"ゲームのデータ", u8"記録.kv3"},
                                         Names{u8"café Ünter", u8"pilote été.kv3"}));

}  // namespace
