#include "korv3/datafolder/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/testing.h"

namespace fs = std::filesystem;

namespace {

TEST(GameDataFolder, RecordAndRepair) {
    const tolvek::data_folder::Game& g = korv3::data_folder::game();
    EXPECT_EQ(g.title, "Korvash 3");
    EXPECT_EQ(g.settings_files, std::vector<std::string>{"kv3.cfg"});
    EXPECT_EQ(g.log_prefix, "kv3: ");
    EXPECT_EQ(g.folder_text("a\xE9"), "a\xE9");  // no repair handed in: as read
    korv3::data_folder::set_folder_text([](const std::string& s) { return "[" + s + "]"; });
    EXPECT_EQ(g.folder_text("a"), "[a]");

    kv3test::TempDir t;
    kv3test::write_file(t / "usual/data-folder.txt", (t / "data").string() + "\r\n");
    kv3test::write_file(t / "data/kv3-data-folder.txt", "");
    const tolvek::DataFolderPointer p = korv3::data_folder::read_pointer((t / "usual").string());
    EXPECT_TRUE(p.pointed);
    EXPECT_EQ(p.folder, "[" + (t / "data").string() + "]");
    EXPECT_EQ(p.problem, "");
    korv3::data_folder::set_folder_text({});
}

TEST(GameDataFolder, SettleUsesTheGamesPrefix) {
    kv3test::TempDir t;
    kv3test::write_file(t / "Virirod/Korvash 3/pilots/a", "a");
    std::FILE* out = std::tmpfile();
    const std::string folder = (t / "Vornhold/Korvash 3").string();
    EXPECT_EQ(korv3::data_folder::settle_family(folder, out, nullptr), folder);
    std::rewind(out);
    char buf[1024] = {};
    EXPECT_GT(std::fread(buf, 1, sizeof buf - 1, out), 0u);
    EXPECT_EQ(std::string(buf).rfind("kv3: the family folder: ", 0), 0u) << buf;
    std::fclose(out);
}

}  // namespace
