// The shared records of the setup steps and the install record's two forms.
#include <gtest/gtest.h>

#include <filesystem>

#include "korv3/setup/install_record.h"
#include "korv3/setup/setup_steps.h"
#include "testing/testing.h"

namespace {

using namespace korv3::setup;

TEST(SetupSteps, MbText) {
    // Rounds to the nearest megabyte: 524287 bytes are one short of half and give 0, 524288 give
    // 1, and 1572864 (1.5 MB) give 2. The largest value catches a sum that wraps, since adding
    // half a megabyte to it before dividing would end at 0 MB.
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {{0, "0 MB"},           {524287, "0 MB"},        {524288, "1 MB"},
                 {1572864, "2 MB"},     {1073741824, "1024 MB"}, {~std::uint64_t{0}, "17592186044416 MB"}};
    for (const auto& c : cases) EXPECT_EQ(mb_text(c.bytes), c.text) << c.bytes;
}

TEST(SetupSteps, ForwardOnly) {
    // With no callback behind it, the wrapper must still be callable and answer true, which means
    // carry on.
    EXPECT_TRUE(forward_only({})(Progress{"x", 0.5, ""}));
    int calls = 0;
    const ProgressFn stop = [&](const Progress& p) {
        ++calls;
        return p.label != "stop";
    };
    const ProgressFn f = forward_only(stop);
    EXPECT_TRUE(f(Progress{"go", 0.1, ""}));
    EXPECT_FALSE(f(Progress{"stop", 0.2, ""}));
    // Both reports rise in fraction, so both must reach the inner callback, and its false must
    // come back unchanged.
    EXPECT_EQ(calls, 2);
    const Result fresh;
    EXPECT_FALSE(fresh.ok || fresh.cancelled);
    EXPECT_EQ(fresh.files + fresh.movies + fresh.tracks, 0);
    EXPECT_EQ(fresh.bytes, 0u);
}

TEST(InstallRecord, BothFormsByteForByte) {
    EXPECT_EQ(korv3::disc_install_record("/media/cd", "1.2", 31, 9, false),
              "Installed by kv3 --install-from (docs/assets.md, Installing from the disc).\n"
              "source=/media/cd\nversion=1.2\nfiles=31\nmovies=9\n");
    // The last argument adds the game= line. A movie count of 0 is still written out.
    EXPECT_EQ(korv3::disc_install_record("D:\\", "1.0", 40, 0, true),
              "Installed by kv3 --install-from (docs/assets.md, Installing from the disc).\n"
              "source=D:\\\nversion=1.0\nfiles=40\nmovies=0\ngame=Varrow's Reach\n");
    EXPECT_EQ(korv3::source_install_record("/home/a/KV3", 120, false, ""),
              "Installed by kv3 from /home/a/KV3 (docs/setup-sources.md).\nfiles=120\n");
    // A compact copy with an empty name keeps its compact= line, so the flag decides and not the
    // name.
    EXPECT_EQ(korv3::source_install_record("c.zip", 7, true, ""),
              "Installed by kv3 from c.zip (docs/setup-sources.md).\nfiles=7\ncompact=\n");
}

TEST(InstallRecord, OnlyOurOwnRecordMarksAFolder) {
    namespace fs = std::filesystem;
    kv3test::TempDir dir;
    std::string error;
    // Nothing has created "ours" yet, so writing the record has to create the folder too.
    ASSERT_TRUE(korv3::write_install_record((dir / "ours").string(), korv3::disc_install_record("s", "1.0", 1, 0, false),
                                            &error));
    EXPECT_EQ(kv3test::read_file(dir / "ours/kv3-install.txt"),
              korv3::disc_install_record("s", "1.0", 1, 0, false));
    fs::create_directories(dir / "folder/kv3-install.txt");
    kv3test::write_file(dir / "other/kv3-install.txt", "my notes\n");
    fs::create_directories(dir / "link");
    fs::create_symlink(dir / "ours/kv3-install.txt", dir / "link/kv3-install.txt");
    EXPECT_TRUE(korv3::holds_install_record((dir / "ours").string()));
    // "folder" has a directory where the record should be, and "other" has a file with a foreign
    // text. "link" leads to a genuine record and must still be refused, so the check may not
    // simply follow links.
    for (const char* name : {"folder", "other", "link", "missing"})
        EXPECT_FALSE(korv3::holds_install_record((dir / name).string())) << name;
}

}  // namespace
