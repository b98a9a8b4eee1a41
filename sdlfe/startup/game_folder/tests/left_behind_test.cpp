// Copies left behind by a move: the record's lines, the order of the tests a
// pair meets with their messages, what the clearing removes (only files equal
// in size and SHA-256, folders only when empty, never through a link), and the
// note that tells each waiting folder once.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/regular_file.h"
#include "sdlfe/startup/game_folder/left_behind.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Accepts each pair, so tests that pass it get beyond the check on whose folder it is and reach
// the later checks and the clearing itself.
const sdlfe::BelongsToGame kAll = [](const fs::path&, const fs::path&) { return true; };

// Gives "(none)" when there is no record file, so a test can tell a missing record from an empty
// one. The error_code form of exists keeps a failed lookup from throwing.
std::string record(const fs::path& settings) {
    std::error_code ec;
    if (!fs::exists(settings / sdlfe::kLeftBehindFile, ec)) return "(none)";
    return kv3test::read_file(settings / sdlfe::kLeftBehindFile);
}

TEST(LeftBehind, RecordLines) {
    // A line splits at its first tab, so "x\ty\tz" gives x and "y\tz". A line without a tab, or
    // with nothing before it, is dropped, while an empty second half is kept: "w\t\r\n" loses its
    // CR and gives w and "". The last line counts without a newline.
    const std::string text = "a\tb\nno tab\n\tc\r\n\nx\ty\tz\r\nw\t\r\nlast\tone";
    const std::vector<std::pair<std::string, std::string>> want{
        {"a", "b"}, {"x", "y\tz"}, {"w", ""}, {"last", "one"}};
    EXPECT_EQ(sdlfe::parse_left_behind(text), want);
    kv3test::save_seed("fuzz_left_behind", "record", text);
    // Just one CR before the newline belongs to the line end: "two\r\r\n" yields "two\r". The
    // blank line is dropped.
    EXPECT_EQ(sdlfe::parse_said("one\r\n\ntwo\r\r\nthree"), (Lines{"one", "two\r", "three"}));
    kv3test::save_seed("fuzz_left_behind", "said", "one\r\n\ntwo\r\r\nthree");
}

TEST(LeftBehind, TestsInOrderWithTheirMessages) {
    kv3test::TempDir dir;
    const fs::path w = dir / "w";
    fs::create_directories(w);
    fs::create_directories(dir / "copy");
    fs::create_directories(dir / "kept");
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    const std::string d = dir.path().string();
    // Malformed lines vanish without a word; the caller's pair for "kept"
    // wins over the record's.
    kv3test::write_file(w / sdlfe::kLeftBehindFile, "no tab here\n\tlead\n" + d + "/kept\t" + d + "/other\n");
    // Decides by the last name of the left-behind folder alone, so "foreign" is the one pair
    // turned away here.
    const sdlfe::BelongsToGame belongs = [&](const fs::path& from, const fs::path&) {
        return from.filename() != "foreign";
    };
    // Each pair ends at a different check, and the order shows in the ones that could meet two.
    // "foreign" and "copy/in" were never created, yet they are reported as not belonging and as
    // nested, not as removed like "gone". So both checks must come before the look at whether the
    // folder still exists.
    const std::vector<sdlfe::LeftBehindPair> pairs{
        {dir / "kept", dir / "nowhere"}, {dir / "foreign", dir / "copy"}, {dir / "copy" / "in", dir / "copy"},
        {dir / "gone", dir / "copy"},    {dir / "link", dir / "copy"},
    };
    Lines messages;
    const std::vector<fs::path> gone = sdlfe::clear_left_behind(w.string(), pairs, belongs, messages);
    EXPECT_EQ(messages,
              (Lines{
                  "left behind by a move: " + d + "/kept still holds its files (the copy's folder " + d +
                      "/nowhere is not there): tried again at the next start",
                  "a left-behind line not for this game's places, dropped (nothing removed): " + d +
                      "/foreign -> " + d + "/copy",
                  "a left-behind line whose two folders are one, or one holds the other, dropped (nothing "
                  "removed): " +
                      d + "/copy/in -> " + d + "/copy",
                  "left behind by a move, now removed: " + d + "/gone",
                  "left behind by a move: " + d + "/link still holds " + d +
                      "/link (a link): tried again at the next start",
              }));
    // A folder that was already absent counts as cleared and is returned. The two dropped pairs
    // are in neither this result nor the record, so they are not tried again.
    EXPECT_EQ(gone, std::vector<fs::path>{dir / "gone"});
    // Pairs still waiting are written back in the order they were met, one per line. The line for
    // "kept" now names "nowhere", replacing the "other" that the record held before.
    EXPECT_EQ(record(w), d + "/kept\t" + d + "/nowhere\n" + d + "/link\t" + d + "/copy\n");
    // The left-behind folder was itself a link, and its target must survive.
    EXPECT_TRUE(fs::exists(dir / "real"));
}

TEST(LeftBehind, RepeatMeansAWholeFolderNotAnEnding) {
    // A folder whose text ends another kept folder's is not a repeat of it.
    kv3test::TempDir dir;
    const fs::path w = dir / "w";
    fs::create_directories(w);
    fs::create_directories(dir / "y" / "x");
    fs::create_directories(dir / "x");
    // Neither pair's copy folder exists, so nothing can be compared or removed. Both pairs stay
    // waiting, and each must leave its own message and its own record line.
    const std::vector<sdlfe::LeftBehindPair> pairs{{dir / "y" / "x", dir / "none"},
                                                   {dir / "x", dir / "none"}};
    Lines messages;
    sdlfe::clear_left_behind(w.string(), pairs, kAll, messages);
    EXPECT_EQ(messages.size(), 2u);
    const std::string d = dir.path().string();
    EXPECT_EQ(record(w), d + "/y/x\t" + d + "/none\n" + d + "/x\t" + d + "/none\n");
}

TEST(LeftBehind, ClearsEqualFilesOnly) {
    kv3test::TempDir dir;
    const fs::path from = dir / "w" / "install";
    const fs::path to = dir / "game" / "install";
    // Files equal to the copy's, in nested folders.
    for (const char* name : {"qbd/reader.qbd", "a/b/c.txt", "top.txt"}) {
        kv3test::write_file(from / name, std::string("same ") + name);
        kv3test::write_file(to / name, std::string("same ") + name);
    }
    Lines messages;
    // With a counterpart for each file, the nested folders empty out and go too, up to the install
    // folder itself. No pair is left waiting, so no record file remains.
    auto gone = sdlfe::clear_left_behind((dir / "w").string(), {{from, to}}, kAll, messages);
    EXPECT_EQ(gone, std::vector<fs::path>{from});
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(record(dir / "w"), "(none)");

    // One differing file (same size, other bytes), one of another size and
    // one without a counterpart: the rest goes, they and their folders stay.
    for (const char* name :
         {"qbd/reader.qbd", "a/b/c.txt", "top.txt", "x/odd.txt", "y/big.txt", "z/own.sav"}) {
        // The first call removed the whole source folder, so it is built again here. The copy
        // still holds its three equal files from the first round.
        kv3test::write_file(from / name, std::string("same ") + name);
    }
    // Both texts are 14 bytes long and differ only in the case of "same", so size alone can't tell
    // them apart and the digest has to.
    kv3test::write_file(to / "x" / "odd.txt", "SAME x/odd.txt");
    kv3test::write_file(to / "y" / "big.txt", "same y/big.txt, longer");
    messages.clear();
    gone = sdlfe::clear_left_behind((dir / "w").string(), {{from, to}}, kAll, messages);
    EXPECT_TRUE(gone.empty());
    EXPECT_FALSE(fs::exists(from / "qbd"));
    EXPECT_FALSE(fs::exists(from / "a"));
    EXPECT_FALSE(fs::exists(from / "top.txt"));
    EXPECT_TRUE(fs::exists(from / "x" / "odd.txt"));
    EXPECT_TRUE(fs::exists(from / "y" / "big.txt"));
    EXPECT_TRUE(fs::exists(from / "z" / "own.sav"));
    ASSERT_EQ(messages.size(), 1u);
    // Three files stay, but a pair gets one message naming one path inside the folder. Only the
    // start is compared, which leaves open which of the three is named.
    EXPECT_EQ(messages[0].rfind(
                  "left behind by a move: " + from.string() + " still holds " + from.string() + "/", 0),
              0u)
        << messages[0];
    EXPECT_EQ(record(dir / "w"), from.string() + "\t" + to.string() + "\n");
}

TEST(LeftBehind, SizesAreComparedBeforeAnyDigest) {
    kv3test::TempDir dir;
    const fs::path from = dir / "w" / "install";
    const fs::path to = dir / "game" / "install";
    // The sizes differ by one byte, 1000000 against 999999, and the shared part is identical. Only
    // the size rules out a match, which needs no file contents.
    kv3test::write_file(from / "big.bin", std::string(1000000, 'x'));
    kv3test::write_file(to / "big.bin", std::string(999999, 'x'));
    Lines messages;
    const long long read = kv3test::bytes_read_by([&] {
        sdlfe::clear_left_behind((dir / "w").string(), {{from, to}}, kAll, messages);
    });
    // A negative count means the system gives no figure, so the limit below would pass without
    // proving anything.
    if (read < 0) GTEST_SKIP() << "this system does not count the bytes read";
    // Hashing either file would read about a million bytes. The limit of 100000 leaves room for
    // small reads such as the record, but not for a digest of one of them.
    EXPECT_LT(read, 100000);
    EXPECT_TRUE(fs::exists(from / "big.bin"));
}

TEST(LeftBehind, LinksInsideAreNeverEntered) {
    kv3test::TempDir dir;
    const fs::path from = dir / "w" / "install";
    const fs::path to = dir / "game" / "install";
    kv3test::write_file(dir / "elsewhere" / "f.txt", "f");
    // The copy holds an equal l/f.txt, so a walk that followed the link would find a match and
    // delete the file in "elsewhere". The link itself also has to stay, and it keeps the install
    // folder from being emptied.
    kv3test::write_file(to / "l" / "f.txt", "f");
    fs::create_directories(from);
    fs::create_directory_symlink(dir / "elsewhere", from / "l");
    Lines messages;
    sdlfe::clear_left_behind((dir / "w").string(), {{from, to}}, kAll, messages);
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "f.txt"));
    EXPECT_TRUE(fs::is_symlink(from / "l"));
    EXPECT_EQ(messages, Lines{"left behind by a move: " + from.string() + " still holds " +
                              (from / "l").string() + ": tried again at the next start"});
}

TEST(LeftBehind, ARemovalThatFailsKeepsThePair) {
    kv3test::TempDir dir;
    const fs::path from = dir / "w" / "install";
    const fs::path to = dir / "game" / "install";
    kv3test::write_file(from / "a.txt", "a");
    kv3test::write_file(to / "a.txt", "a");
    // Returning true makes that operation fail. Only the removal of a.txt is hit, so the
    // comparison still finds the files equal and the failure comes at the last step.
    platform::set_file_fault([&](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::remove && p == from / "a.txt";
    });
    Lines messages;
    const auto gone = sdlfe::clear_left_behind((dir / "w").string(), {{from, to}}, kAll, messages);
    // The hook holds a reference to a local path, so it must be taken out before the test ends.
    platform::set_file_fault({});
    EXPECT_TRUE(gone.empty());
    // A file that matched but could not be removed is reported in the same words as one that
    // differs, naming the path that stayed.
    EXPECT_EQ(messages, Lines{"left behind by a move: " + from.string() + " still holds " +
                              (from / "a.txt").string() + ": tried again at the next start"});
}

TEST(LeftBehind, NoteToldOnce) {
    kv3test::TempDir dir;
    const fs::path w = dir / "w";
    fs::create_directories(w);
    const std::string said = (w / sdlfe::kLeftSaidFile).string();
    const std::string one =
        "Some of Korvash 3's earlier files in /a could not be removed yet; they will be tried again at the "
        "next start.";
    const std::string two =
        "Some of Korvash 3's earlier files in /b could not be removed yet; they will be tried again at the "
        "next start.";
    // Each folder gets a full sentence, joined by one space in the order given. The folders told
    // are then saved one per line, which is what later calls compare against.
    EXPECT_EQ(sdlfe::left_behind_note(w.string(), {"/a", "/b"}), one + " " + two);
    EXPECT_EQ(kv3test::read_file(said), "/a\n/b\n");
    // The same folders again: nothing said, the file left alone.
    bool touched = false;
    // This hook only watches: it returns false, so operations go ahead, and it notes those on
    // entries directly in the settings folder. That catches a rewrite with the same contents,
    // which reading the file back could not show.
    platform::set_file_fault([&](platform::FileOp, const fs::path& p) {
        touched = touched || p.parent_path() == w;
        return false;
    });
    EXPECT_EQ(sdlfe::left_behind_note(w.string(), {"/a", "/b"}), "");
    platform::set_file_fault({});
    EXPECT_FALSE(touched);
    EXPECT_EQ(kv3test::read_file(said), "/a\n/b\n");
    // One leaves, one comes: only the new one is told.
    EXPECT_EQ(sdlfe::left_behind_note(w.string(), {"/b", "/A"}),
              "Some of Korvash 3's earlier files in /A could not be removed yet; they will be tried again at "
              "the next start.");
    EXPECT_EQ(kv3test::read_file(said), "/b\n/A\n");
    // Nothing pending: the file goes, so a folder left again is told again.
    EXPECT_EQ(sdlfe::left_behind_note(w.string(), {}), "");
    EXPECT_FALSE(fs::exists(said));
    // "/b" was told earlier, but the saved list went with the empty call above, so it counts as
    // new again.
    EXPECT_EQ(sdlfe::left_behind_note(w.string(), {"/b"}).empty(), false);
    // Without a settings folder there is no note, even for a folder that is waiting.
    EXPECT_EQ(sdlfe::left_behind_note("", {"/b"}), "");
}

}  // namespace
