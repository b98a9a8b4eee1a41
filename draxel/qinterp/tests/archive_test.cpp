// The compiled script archive: lookup, the repairs and the broken archives.

#include <sys/stat.h>
#include <utime.h>

#include "draxel/qinterp/tests/fixture.h"
#include "testing/interp_archive_writer.h"

namespace qinterp_test {
namespace {

using kv3test::InterpScript;

// Turns compiled scripts on after the base set-up, so that run_script looks in an archive before
// the loose files. Each archive a test writes is also saved as a seed for the archive fuzzer.
class ArchiveTest : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        qint::interp_globals().compiled_scripts = 1;
    }
    void write_archive(const std::string& bytes, const char* where = "qbd/interp.qbd") {
        kv3test::write_file(data_ / where, bytes);
        kv3test::save_seed("fuzz_interp_archive", where, bytes);
    }
    // Sets the access and modification times together. A failed assertion here leaves only this
    // helper, not the test that called it.
    static void set_time(const std::filesystem::path& path, std::uint32_t time) {
        utimbuf t{static_cast<time_t>(time), static_cast<time_t>(time)};
        ASSERT_EQ(::utime(path.c_str(), &t), 0);
    }
};

// The outer script asks for "Second.scr" while the entry is "second.scr", so the lookup ignores
// case. Macros set outside are visible in the nested script: %ANG% becomes 45 and reaches the
// engine as 0.785398185 radians. The nested calls come before the outer texture_add, and the block
// under the undefined NOPE leaves no call.
TEST_F(ArchiveTest, ArchiveScriptsRunNestedAndExpandMacros) {
    write_archive(kv3test::build_interp_archive({
        {"mission.scr",
         {{"set", "SIDE", "red"},
          {"set", "ANG", "45"},
          {"set", "WANT", "true"},
          {"ifdef", "WANT"},
          {"source", "Second.scr"},
          {"endif"},
          {"ifdef", "NOPE"},
          {"TextureAdd", "wrong"},
          {"endif"},
          {"TextureAdd", "%SIDE%.tga"}}},
        {"second.scr", {{"NewObject3D", "%SIDE%_tank"}, {"Object3DRotate", "90", "%ANG%", "0"}, {}}},
    }));
    EXPECT_TRUE(qint::run_script(interp, "mission.scr"));
    EXPECT_EQ(joined_calls(),
              "object3d_create()\nset_name(, red_tank)\n"
              "object3d_rotate(red_tank, 1.57079637, 0.785398185, 0)\n"
              "texture_add(red.tga)\n");
    // No loose file was opened, so both scripts came from the archive. The checks below also show
    // that the reader state is put back after the run.
    EXPECT_EQ(interp.scripts_opened, 0);
    EXPECT_EQ(interp.archive_count, 2);
    EXPECT_EQ(interp.archive_path, (data_ / "qbd/interp.qbd").string());
    EXPECT_EQ(printed_text(), "");
    EXPECT_FALSE(interp.archive_mode);
    EXPECT_EQ(interp.reader, nullptr);
}

// Three bytes are cut off the last record, so the line it announces runs past the script's end.
// The line before it has already run, and run_script still reports true.
TEST_F(ArchiveTest, ARecordPastItsScriptsEndStopsTheScriptThere) {
    std::string cut = kv3test::interp_record({"TextureAdd", "two"});
    cut.resize(cut.size() - 3);
    write_archive(kv3test::build_interp_archive({
        {"a.scr", {{"TextureAdd", "one"}}, 0, {}, cut},
        {"b.scr", {{"TextureAdd", "b"}}},
    }));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(qint::run_script(interp, "a.scr"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kv3: " + (data_ / "qbd/interp.qbd").string() +
                  ": script a.scr is broken (a line past its end), read up to it\n");
    EXPECT_EQ(joined_calls(), "texture_add(one)\n");
    EXPECT_TRUE(interp.archive.broken);
    // The next script of the archive reads as usual.
    calls().clear();
    EXPECT_TRUE(qint::run_script(interp, "b.scr"));
    EXPECT_EQ(joined_calls(), "texture_add(b)\n");
}

// The offset 5 does not point at script data, so the entry is refused and the loose file is tried
// instead. There is no loose a.scr here, hence the false result, yet the attempt counts as one
// opened script.
TEST_F(ArchiveTest, AnOffsetOutsideTheDataFallsBackOnTheLooseFile) {
    write_archive(kv3test::build_interp_archive({{"a.scr", {{"TextureAdd", "archived"}}, 0, 5u, {}}}));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(qint::run_script(interp, "a.scr"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kv3: " + (data_ / "qbd/interp.qbd").string() +
                  ": script a.scr is broken (its offset past the file), not read\n");
    EXPECT_EQ(interp.scripts_opened, 1);
}

// Puts four odd records in a row behind an empty first line: one that claims more tokens than it
// holds, one with more tokens than are kept, a zero length, and a line that must not be reached.
TEST_F(ArchiveTest, RecordsWithManyNoOrBadTokens) {
    std::string tail = kv3test::interp_record({"TextureAdd", "x"}, 40u);  // claims 40 tokens
    tail += kv3test::interp_record(
        {"TextureAdd", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q"});
    std::string zero;
    kv3test::put_u32(zero, 0);
    write_archive(kv3test::build_interp_archive({
        {"a.scr", {{}}, 0, {}, tail + zero + kv3test::interp_record({"TextureAdd", "never"})},
    }));
    EXPECT_TRUE(qint::run_script(interp, "a.scr"));
    // 40 tokens claimed: 16 taken, those past the strings are empty; 17 tokens: 16 kept; a zero length ends.
    EXPECT_EQ(joined_calls(), "texture_add(x)\ntexture_add(a)\n");
    EXPECT_EQ(interp.argc, 0u);
}

// Each case spoils the archive in one way and expects the loose script to run in its place, with
// run_script still returning true.
TEST_F(ArchiveTest, BrokenArchivesAreNotUsed) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<InterpScript> scripts{{"a.scr", {{"TextureAdd", "archived"}}}};
    std::string short_table = kv3test::build_interp_archive(scripts);
    short_table.resize(12 + 100);
    const Case cases[] = {
        {"magic", kv3test::build_interp_archive(scripts, {0x08971118, 7, {}})},
        {"version", kv3test::build_interp_archive(scripts, {0x08971119, 6, {}})},
        {"count too large", kv3test::build_interp_archive(scripts, {0x08971119, 7, 0x100000u})},
        {"short entry table", short_table},
        {"no entries", kv3test::build_interp_archive({})},
        {"empty file", ""},
    };
    kv3test::write_file(data_ / "a.scr", "TextureAdd loose\n");
    // The time is pinned because a loose file whose time differs from its entry's is by itself
    // enough to reject an archive.
    set_time(data_ / "a.scr", 0);
    for (const Case& c : cases) {
        // Starts each case afresh, so that what was decided about the previous archive at the same
        // path does not carry over.
        qint::interp_init(interp, "interp.qbd", ".;qbd");
        calls().clear();
        write_archive(c.bytes);
        EXPECT_TRUE(qint::run_script(interp, "a.scr")) << c.what;
        EXPECT_EQ(joined_calls(), "texture_add(loose)\n") << c.what;
    }
}

// The entry's time is 1000, and the loose file takes 999, 1000 and 1001 in turn. The order
// matters: the first run leaves no archive open, the second opens it, and the third needs it open
// already. There is no interp_init between the runs, so a rejected archive is looked at again on
// the next one.
TEST_F(ArchiveTest, SourceTimesDecideBetweenTheArchiveAndTheLooseFile) {
    write_archive(kv3test::build_interp_archive({{"a.scr", {{"TextureAdd", "archived"}}, 1000}}));
    // A loose file whose time differs from its entry's rejects the whole archive.
    kv3test::write_file(data_ / "a.scr", "TextureAdd loose\n");
    set_time(data_ / "a.scr", 999);
    EXPECT_TRUE(qint::run_script(interp, "a.scr"));
    EXPECT_EQ(joined_calls(), "texture_add(loose)\n");
    EXPECT_EQ(interp.archive.file, nullptr);

    // The same time: the archive is used.
    calls().clear();
    set_time(data_ / "a.scr", 1000);
    EXPECT_TRUE(qint::run_script(interp, "a.scr"));
    EXPECT_EQ(joined_calls(), "texture_add(archived)\n");
    ASSERT_NE(interp.archive.file, nullptr);

    // The loose file changed after the archive was opened: the newer file wins.
    calls().clear();
    set_time(data_ / "a.scr", 1001);
    EXPECT_TRUE(qint::run_script(interp, "A.SCR"));
    EXPECT_EQ(joined_calls(), "texture_add(loose)\n");
}

// Both archives stay on disk throughout, and the script's texture name tells which one was read.
// The second path has an empty element, a missing folder and a trailing backslash. It still finds
// "sub", so the empty element does not stand for the data folder, where "top" would be found. In
// the last run the path leads nowhere and the archive's own name is tried as a path.
TEST_F(ArchiveTest, TheArchiveIsFoundAlongTheSearchPathThenByItsOwnName) {
    write_archive(kv3test::build_interp_archive({{"a.scr", {{"TextureAdd", "top"}}}}), "interp.qbd");
    write_archive(kv3test::build_interp_archive({{"a.scr", {{"TextureAdd", "sub"}}}}), "qbd/interp.qbd");
    EXPECT_TRUE(qint::run_script(interp, "a.scr"));
    EXPECT_EQ(joined_calls(), "texture_add(top)\n");

    qint::interp_init(interp, "interp.qbd", ";nowhere;qbd\\");
    calls().clear();
    EXPECT_TRUE(qint::run_script(interp, "a.scr"));
    EXPECT_EQ(joined_calls(), "texture_add(sub)\n");

    qint::interp_init(interp, "qbd/interp.qbd", "nowhere");
    calls().clear();
    EXPECT_TRUE(qint::run_script(interp, "a.scr"));
    EXPECT_EQ(joined_calls(), "texture_add(sub)\n");
}

}  // namespace
}  // namespace qinterp_test

namespace qinterp_test {
namespace {

// Opening a FIFO for reading normally blocks until a writer appears, so a plain open would hang
// here. The archive must be passed over and the loose script run.
TEST_F(ArchiveTest, AFifoInPlaceOfTheArchiveIsNotOpened) {
    kv3test::make_fifo(data_ / "interp.qbd");
    kv3test::write_file(data_ / "a.scr", "TextureAdd loose\n");
    EXPECT_TRUE(qint::run_script(interp, "a.scr"));
    EXPECT_EQ(joined_calls(), "texture_add(loose)\n");
    EXPECT_EQ(interp.archive.file, nullptr);
}

}  // namespace
}  // namespace qinterp_test
