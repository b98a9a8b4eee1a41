#include "draxel/qclass/entry_temp_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "testing/testing.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(std::FILE* f) {
    std::string out;
    char block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) out.append(block, got);
    return out;
}

TEST(EntryTempFile, HoldsTheBytesFromItsStartWhileItLives) {
    std::string bytes(70000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    std::string path;
    {
        korv3::EntryTempFile t(bytes.data(), bytes.size());
        ASSERT_NE(t.file, nullptr);
        path = t.path;
        const std::string name = fs::path(path).filename().string();
        EXPECT_EQ(name.rfind("kv3-entry-", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
        EXPECT_EQ(fs::path(path).parent_path(), fs::temp_directory_path());
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);  // the owner's alone
        EXPECT_EQ(read_all(t.file), bytes);
        // Opened again by its path, as the readers that want a name do.
        std::FILE* again = std::fopen(path.c_str(), "rb");
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(read_all(again), bytes);
        std::fclose(again);
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(EntryTempFile, NoBytesGiveAnEmptyScratchFileAndNamesNeverRepeat) {
    korv3::EntryTempFile a(nullptr, 0);
    korv3::EntryTempFile b(std::string_view{});
    ASSERT_NE(a.file, nullptr);
    ASSERT_NE(b.file, nullptr);
    EXPECT_NE(a.path, b.path);
    EXPECT_EQ(std::fgetc(a.file), EOF);
    ASSERT_GE(std::fputs("scratch", a.file), 0);
    std::rewind(a.file);
    EXPECT_EQ(read_all(a.file), "scratch");
}

TEST(EntryTempFile, WithoutATemporaryFolderThereIsNoFile) {
    kv3test::TempDir dir;
    const kv3test::ScopedEnv tmp("TMPDIR", (dir / "gone").string().c_str());
    korv3::EntryTempFile t("bytes");
    EXPECT_EQ(t.file, nullptr);
    EXPECT_EQ(t.path, "");
}

}  // namespace
