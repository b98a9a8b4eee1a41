// The mod check's file sources: a folder, a zip's entry list, a zip's map of
// lower-cased names.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "korv3/mods/check/file_sources.h"
#include "testing/testing.h"

namespace {

TEST(FileSources, AFolderSourceAppendsTheNameToItsBase) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "anim" / "metadata.json", std::string("{\"a\":1}\0\r\n", 10));
    const korv3::FileSource source = korv3::read_from_folder((dir / "anim").string() + "/");
    EXPECT_EQ(source("metadata.json"), std::string("{\"a\":1}\0\r\n", 10));
    EXPECT_EQ(source("missing.json"), "");
    EXPECT_EQ(source(""), "");
}

TEST(FileSources, ZipSourcesMatchLowerCasedNames) {
    kv3test::TempDir dir;
    ASSERT_EQ(kv3test::run("cd '" + dir.path().string() +
                           "' && printf one > META.JSON && mkdir -p sub && printf two > sub/x.json"
                           " && zip -q m.zip META.JSON sub/x.json"),
              0);
    tolvek::ZipFile zip;
    ASSERT_TRUE(tolvek::zip_open(zip, dir / "m.zip"));
    const korv3::FileSource list = korv3::read_from_zip_list(zip, zip.entries);
    EXPECT_EQ(list("meta.json"), "one");
    // The list source lowers the stored names only: the name asked for is taken as given.
    EXPECT_EQ(list("META.JSON"), "");
    EXPECT_EQ(list("sub/x.json"), "two");
    std::map<std::string, tolvek::ZipEntry> by_name;
    for (const tolvek::ZipEntry& e : zip.entries) {
        std::string lower = e.name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        by_name.emplace(lower, e);
    }
    const korv3::FileSource map = korv3::read_from_zip_map(zip, by_name);
    EXPECT_EQ(map("META.json"), "one");
    EXPECT_EQ(map("x.json"), "");
    tolvek::zip_close(zip);
}

}  // namespace
