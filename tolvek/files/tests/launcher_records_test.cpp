/*
 * Checks the key=value text records shared with a launcher: reading one value, finding an install
 * record in the folders above a program, and writing the link file that tells where a program is.
 * The two kinds of record meet in write_program_link_for, which searches above the program first
 * and writes nothing when an install record is found there. The searches run on real nested
 * folders, and their steps build on the files left by the steps before them.
 */
#include "tolvek/files/launcher_records.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/regular_file.h"
#include "testing/testing.h"
#include "tolvek/files/kit_paths.h"

namespace fs = std::filesystem;

namespace {

// A key must start its line and match whole and in exact case, so " tag=", "#tag=", "TAG=" and
// "tags=" are passed over. The value runs from the first '=' to the line's end and loses one '\r'
// at most: "tag=a=b\r\r\n" gives "a=b\r". An absent key and an empty value both read as "".
TEST(RecordValue, FirstMatchWins) {
    const struct {
        const char* text;
        const char* key;
        const char* value;
    } cases[] = {
        {"# c\ntag=\ntag=v2\n", "tag", ""},  // the first line of a key wins, even an empty one
        {"tag=v1\r\nfile=x\r\n", "tag", "v1"},
        {"file=x\ntag=v1 \n", "tag", "v1 "},
        {" tag=v1\n", "tag", ""},
        {"#tag=v1\n", "tag", ""},
        {"TAG=v1\n", "tag", ""},
        {"tags=v1\ntag=v2", "tag", "v2"},
        {"tag", "tag", ""},
        {"tag=a=b\r\r\n", "tag", "a=b\r"},
        {"", "tag", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tolvek::record_value(c.text, c.key), c.value) << c.text;
        // The pointer difference is the row's index, which gives each saved text a name of its
        // own, from value_0 on.
        kv3test::save_seed("fuzz_launcher_records", "value_" + std::to_string(&c - cases), c.text);
    }
}

TEST(InstallRecordSearch, EightFoldersFromTheOneHoldingThePath) {
    kv3test::TempDir dir;
    fs::path deep = dir.path();
    // Builds the chain d1/d2/.../d9, with the program's file placed in d9.
    for (int i = 1; i <= 9; ++i) deep /= "d" + std::to_string(i);
    fs::create_directories(deep);
    const std::string program = (deep / "kv3").string();
    kv3test::write_file(deep / "kv3", "");
    EXPECT_TRUE(tolvek::find_launcher_install_record(program).empty());

    // d2 is the eighth folder looked at (d9 first): found.
    kv3test::write_file(dir / "d1/d2/virirod-game.txt", "game=kv3\ntag=v1.2.0\n");
    EXPECT_EQ(tolvek::find_launcher_install_record(program),
              fs::weakly_canonical(dir / "d1/d2/virirod-game.txt"));
    EXPECT_EQ(tolvek::launcher_install_tag(program), "v1.2.0");
    // Must go before the next case, or this record would still be found and the one in d1 would
    // prove nothing.
    fs::remove(dir / "d1/d2/virirod-game.txt");

    // d1 would be the ninth: not found.
    kv3test::write_file(dir / "d1/virirod-game.txt", "game=kv3\n");
    EXPECT_FALSE(tolvek::launcher_installed(program));
    EXPECT_EQ(tolvek::launcher_install_tag(program), "");

    // A folder of the record's name is passed over; the search goes on above.
    fs::create_directories(deep / "virirod-game.txt");
    // The record lies in d8, just above the folder that bears its name in d9. It also wins over
    // the one still in d1, as the nearest is met first, and its first tag line gives the answer.
    kv3test::write_file(dir / "d1/d2/d3/d4/d5/d6/d7/d8/virirod-game.txt", "tag=v9\ntag=v8\n");
    EXPECT_EQ(tolvek::find_launcher_install_record(program),
              fs::weakly_canonical(dir / "d1/d2/d3/d4/d5/d6/d7/d8/virirod-game.txt"));
    EXPECT_EQ(tolvek::launcher_install_tag(program), "v9");

    // The given path itself is never the folder looked in.
    EXPECT_FALSE(tolvek::launcher_installed((dir / "d1").string()));
    // "d1/x" does not exist, yet the search starts in its parent d1, where the earlier record
    // still lies. The path "d1" itself starts one folder higher and misses it.
    EXPECT_TRUE(tolvek::launcher_installed((dir / "d1/x").string()));
    EXPECT_FALSE(tolvek::launcher_installed("/"));
}

TEST(ProgramLink, WrittenOnceRewrittenWhenMovedNeverInALauncherFolder) {
    kv3test::TempDir dir;
    const std::string data = (dir / "data").string();
    fs::create_directories(data);
    const std::string program = (dir / "a/kv3").string();
    const fs::path link = dir / "data/virirod-program.txt";
    const std::string expected =
        "# Where this game is, for the Vornhold launcher (it links a copy installed without it).\n"
        "game=kv3\nprogram=" +
        program + "\nversion=v1.11.0\n";
    kv3test::save_seed("fuzz_launcher_records", "program_link", expected);

    EXPECT_TRUE(tolvek::write_program_link_for(data, "kv3", "v1.11.0", program));
    EXPECT_EQ(kv3test::read_file(link), expected);
    const auto first = fs::last_write_time(link);
    // Set back an hour so that a second write would show; two writes close together could
    // otherwise carry the same time.
    fs::last_write_time(link, first - std::chrono::hours(1));
    EXPECT_TRUE(tolvek::write_program_link_for(data, "kv3", "v1.11.0", program));
    EXPECT_EQ(fs::last_write_time(link), first - std::chrono::hours(1));  // not written again

    const std::string moved = (dir / "b/kv3").string();
    // Only the program's path differs from the stored link, and that is enough to have it
    // rewritten.
    EXPECT_TRUE(tolvek::write_program_link_for(data, "kv3", "v1.11.0", moved));
    const tolvek::ProgramLink back = tolvek::read_program_link(data);
    EXPECT_EQ(back.game, "kv3");
    EXPECT_EQ(back.program, moved);
    EXPECT_EQ(back.version, "v1.11.0");
    EXPECT_FALSE(fs::exists(dir / "data/virirod-program.txt.new"));

    // A copy inside a launcher-installed folder writes nothing.
    kv3test::write_file(dir / "c/virirod-game.txt", "game=kv3\n");
    // The record is one folder above the program's own, so the whole upward search counts. The new
    // version would have changed the link had it been written.
    EXPECT_FALSE(tolvek::write_program_link_for(data, "kv3", "v1.12.0", (dir / "c/bin/kv3").string()));
    EXPECT_EQ(tolvek::read_program_link(data).program, moved);

    // The data folder, the game and the program must each be given; one empty text is enough for a
    // refusal.
    EXPECT_FALSE(tolvek::write_program_link_for("", "kv3", "v1", program));
    EXPECT_FALSE(tolvek::write_program_link_for(data, "", "v1", program));
    EXPECT_FALSE(tolvek::write_program_link_for(data, "kv3", "v1", ""));
    EXPECT_FALSE(tolvek::write_program_link("", "kv3", "v1"));
    const tolvek::ProgramLink none = tolvek::read_program_link("");
    EXPECT_TRUE(none.game.empty() && none.program.empty() && none.version.empty());
    // A folder that is not there reads as a link with empty fields, not as an error.
    EXPECT_TRUE(tolvek::read_program_link((dir / "missing").string()).program.empty());
}

// Differs from the old game: a failed write leaves the old link whole.
TEST(ProgramLink, AFailedRenameKeepsTheOldLink) {
    kv3test::TempDir dir;
    const std::string data = dir.path().string();
    kv3test::write_file(dir / "virirod-program.txt", "old\n");
    platform::set_file_fault(
        [](platform::FileOp op, const fs::path&) { return op == platform::FileOp::rename; });
    EXPECT_FALSE(tolvek::write_program_link_for(data, "kv3", "v1.11.0", "/x/kv3"));
    // EXPECT_ does not leave the test when it fails, so this line is still reached and the fault
    // does not carry over to later tests.
    platform::set_file_fault({});
    EXPECT_EQ(kv3test::read_file(dir / "virirod-program.txt"), "old\n");
    EXPECT_FALSE(fs::exists(dir / "virirod-program.txt.new"));
}

TEST(BaseFolder, TheProgramsFolderWithItsSeparator) {
    const std::string base = tolvek::base_folder();
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(base.back(), static_cast<char>(fs::path::preferred_separator));
    // Because the folder ends in its separator, a file name can be appended directly; with the
    // program's own name this gives back its full path.
    EXPECT_EQ(base + fs::path(tolvek::program_path()).filename().string(), tolvek::program_path());
}

}  // namespace
