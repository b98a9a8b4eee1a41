// The old game's folders: recognised, their release told from invented rows
// of the known-files table, indexed, and an import's staging folder dropped.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "draxel/qarchive/archive.h"
#include "korv3/gamedata/data_version.h"
#include "korv3/mods/add/old_game_folders.h"
#include "korv3/mods/tests/mod_add_fixtures.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

// The checksum for the invented rows, started from 0. It has to be the same one the version check
// takes of a file, or no row would match.
std::uint32_t crc(const std::string& s) {
    return qutl::crc32(0, s.data(), s.size());
}

TEST(OldGameFolder, Recognised) {
    kv3test::TempDir tmp;
    // The names match in any case, and an empty qbd folder is enough.
    modadd::make_tree(tmp / "yes", {{"KORV3.EXE", "MZ"}, modadd::folder("QBD")});
    // The kind of each entry counts as well as its name: a folder called korv3.exe or a plain file
    // called qbd does not make a game folder.
    modadd::make_tree(tmp / "exe-folder", {modadd::folder("korv3.exe"), modadd::folder("qbd")});
    modadd::make_tree(tmp / "qbd-file", {{"korv3.exe", "MZ"}, {"qbd", "x"}});
    EXPECT_TRUE(korv3::is_old_game_folder((tmp / "yes").string()));
    EXPECT_FALSE(korv3::is_old_game_folder((tmp / "exe-folder").string()));
    EXPECT_FALSE(korv3::is_old_game_folder((tmp / "qbd-file").string()));
    EXPECT_FALSE(korv3::is_old_game_folder((tmp / "none").string()));
}

TEST(OldGameFolder, VersionFromInjectedRows) {
    const std::string r10 = "reader ten", r12 = "reader twelve!", i12 = "interp 12";
    static std::string names[] = {"qbd/reader.qbd", "qbd/interp.qbd"};
    // A row holds the path, then size and checksum for release 1.0, then the same pair for 1.2. A
    // size and checksum of 0 mean that the release lacks the file.
    const korv3::KnownFile rows[] = {
        {names[0].c_str(), static_cast<std::uint32_t>(r10.size()), crc(r10),
         static_cast<std::uint32_t>(r12.size()), crc(r12), "", nullptr},
        // Only in release 1.2.
        {names[1].c_str(), 0, 0, static_cast<std::uint32_t>(i12.size()), crc(i12), "", nullptr},
    };
    korv3::set_known_game_files(rows, 2);
    struct Case {
        std::vector<modadd::Item> items;
        std::string version;
    };
    // All the known files found must agree on one release. In the third case reader.qbd is of 1.0
    // but interp.qbd exists only in 1.2, so no version is given. "ten bytes!" has the 10 bytes of
    // the 1.0 reader, so only its checksum tells it apart.
    const Case cases[] = {
        {{{"QBD/Reader.qbd", r10}}, "1.0"},
        {{{"qbd/reader.qbd", r12}, {"qbd/interp.qbd", i12}}, "1.2"},
        {{{"qbd/reader.qbd", r10}, {"qbd/interp.qbd", i12}}, ""},
        {{{"qbd/reader.qbd", "ten bytes!"}}, ""},  // a 1.0 size with other bytes
        {{{"qbd/reader.qbd", "no size of either"}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        kv3test::TempDir tmp;
        modadd::make_tree(tmp.path(), c.items);
        EXPECT_EQ(korv3::old_game_version(tmp.path().string()), c.version);
    }
    // A file of neither release's size is not read at all.
    kv3test::TempDir big;
    // The file is 1048576 bytes long, while the rows know sizes of 10 and 14, so the size alone
    // rules it out. The limit below, 65536 bytes, leaves room for other small reads.
    kv3test::write_file(big / "qbd" / "reader.qbd", std::string(1 << 20, 'x'));
    const long long read =
        kv3test::bytes_read_by([&] { EXPECT_EQ(korv3::old_game_version(big.path().string()), ""); });
    // A negative count is no measurement, so the limit is then left unchecked.
    if (read >= 0) {
        EXPECT_LT(read, 1 << 16);
    }
    // The rows are local to this test, so the table is taken away before they go out of scope.
    korv3::set_known_game_files(nullptr, 0);
}

TEST(OldGameFolder, IndexSkipsLinks) {
    kv3test::TempDir tmp;
    modadd::make_tree(tmp / "f", {{"Maps/One.qrd", "1"},
                                  {"x/a.txt", "a"},
                                  modadd::link("linked", "x"),
                                  modadd::link("file-link", "x/a.txt")});
    std::int32_t skipped = 0;
    std::vector<std::string> folders;
    const auto index = korv3::index_folder_files((tmp / "f").string(), &skipped, &folders);
    // Both links are counted, but only the one to a folder is listed by name. Were it followed,
    // x/a.txt would turn up a second time as linked/a.txt and the index would hold more than two
    // files.
    EXPECT_EQ(skipped, 2);
    EXPECT_EQ(folders, std::vector<std::string>{"linked"});
    ASSERT_EQ(index.size(), 2u);
    // The keys are in lower case and in order, so "maps/one.qrd" comes before "x/a.txt".
    EXPECT_EQ(index.begin()->first, "maps/one.qrd");
}

TEST(OldGameFolder, DropStaging) {
    kv3test::TempDir tmp;
    // The marker file kv3-mod-staging.txt is what allows the folder to be deleted. With its only
    // import gone, mod-import goes too.
    modadd::make_tree(tmp / "mod-import" / "import-1", {{"kv3-mod-staging.txt", "m"}, {"files/a", "a"}});
    korv3::ImportComparison c{(tmp / "mod-import" / "import-1").string(),
                              (tmp / "mod-import" / "import-1" / "files").string()};
    c.drop_staging();
    EXPECT_FALSE(fs::exists(tmp / "mod-import"));
    EXPECT_TRUE(c.staging.empty() && c.folder.empty());

    modadd::make_tree(tmp / "mod-import" / "import-2", {{"files/a", "a"}});  // lost its marker
    korv3::ImportComparison d{(tmp / "mod-import" / "import-2").string(), "x"};
    // Without the marker nothing on the disk is touched, but both paths are cleared all the same,
    // so the object no longer points at the folder.
    d.drop_staging();
    EXPECT_TRUE(fs::exists(tmp / "mod-import" / "import-2" / "files" / "a"));
    EXPECT_TRUE(d.staging.empty() && d.folder.empty());
}

}  // namespace
