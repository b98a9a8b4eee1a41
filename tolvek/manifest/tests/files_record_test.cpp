// The files record: the writer's bytes and order, the reader's acceptance
// table, and the check of a folder against its record.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/regular_file.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/manifest/files_record.h"

namespace {

namespace fs = std::filesystem;
using tolvek::FileSum;

// The tests compare against digests of the very text they wrote, so they pin which bytes are
// hashed and leave the algorithm itself to sha256_text.
std::string sha(const std::string& s) {
    return tolvek::sha256_text(s.data(), s.size());
}

// Keeps one file fault in force for a scope. The destructor sets an empty function rather than the
// earlier one, so two of these must not be nested, and the object needs a name: a temporary would
// clear the fault at once.
struct Faults {
    explicit Faults(platform::FileFault f) { platform::set_file_fault(std::move(f)); }
    ~Faults() { platform::set_file_fault({}); }
};

// Runs the writer over a folder of look-alike names, leftovers and links, then over the same
// folder under other names, with files left out, and over an empty folder.
TEST(FilesRecord, TheWriterListsSortsAndSkips) {
    kv3test::TempDir dir;
    const fs::path g = dir / "game";
    kv3test::write_file(g / "b.txt", "b");
    kv3test::write_file(g / "a/z.txt", "z");
    // Tells byte order of the whole relative name from an order taken folder by folder: "." is
    // 0x2E and "/" is 0x2F, so a.b comes before a/z.txt.
    kv3test::write_file(g / "a.b", "dot");
    // Needs a file system that tells case apart. Where it does not, this would overwrite b.txt and
    // the six expected lines could not come out.
    kv3test::write_file(g / "B.txt", "upper");
    kv3test::write_file(g / "Virirod-files.sha256", "case differs: listed");
    kv3test::write_file(g / "sub/virirod-files.sha256", "in a subfolder: listed");
    kv3test::write_file(g / "virirod-files.sha256.part", "left by an earlier write");
    kv3test::write_file(dir / "outside/o.txt", "o");
    // One link to a file and one to a folder: neither link.txt nor anything under linked may show
    // up in the record or in the total.
    fs::create_symlink(g / "b.txt", g / "link.txt");
    fs::create_directory_symlink(dir / "outside", g / "linked");

    std::string error;
    std::vector<std::string> heard;
    ASSERT_TRUE(tolvek::write_manifest(
        g.string(), {},
        [&](std::int32_t d, std::int32_t t, const std::string& n) {
            heard.push_back(std::to_string(d) + "/" + std::to_string(t) + " " + n);
            return true;
        },
        &error))
        << error;
    // Capitals come first in byte order (B is 0x42, V is 0x56, a is 0x61). A look-alike of the
    // record's name is an ordinary file when its case differs or it lies in a subfolder.
    const std::string expected = sha("upper") + "  B.txt\n" + sha("case differs: listed") +
                                 "  Virirod-files.sha256\n" + sha("dot") + "  a.b\n" + sha("z") +
                                 "  a/z.txt\n" + sha("b") + "  b.txt\n" + sha("in a subfolder: listed") +
                                 "  sub/virirod-files.sha256\n";
    const std::string first = kv3test::read_file(g / "virirod-files.sha256");
    EXPECT_EQ(first, expected);
    // The total is 6 because the leftover part file and the two links are dropped before counting,
    // not skipped while counting.
    EXPECT_EQ(heard.back(), "6/6 sub/virirod-files.sha256");
    // The folder now holds its own record. Equal bytes on the second write show that the record
    // does not list itself; an empty progress function is accepted too.
    ASSERT_TRUE(tolvek::write_manifest(g.string(), {}, {}, &error));
    EXPECT_EQ(kv3test::read_file(g / "virirod-files.sha256"), first);
    // The same folder named another way (through a link to it, with "." and
    // ".." parts, a slash at the end, relative to the working folder) names
    // each file the same.
    fs::create_directory_symlink(g, dir / "to-game");
    // The working folder belongs to the whole process, so it is kept here and put back after the
    // relative names have been tried.
    const fs::path here = fs::current_path();
    fs::current_path(dir.path());
    for (const std::string& named : {(dir / "to-game").string(), (dir / "outside/../game/.").string(),
                                     g.string() + "/", std::string("game"), std::string("./to-game/")}) {
        ASSERT_TRUE(tolvek::write_manifest(named, {}, {}, &error)) << named << ": " << error;
        EXPECT_EQ(kv3test::read_file(g / "virirod-files.sha256"), first) << named;
    }
    fs::current_path(here);

    // Left out: no line, no report; the total still counts them.
    heard.clear();
    // The entry without a sum drops both B.txt and b.txt, since names match in any case. The z.txt
    // entry carries the digest of other bytes, so a/z.txt stays: 6 files less 2 make 4 progress
    // calls.
    ASSERT_TRUE(tolvek::write_manifest(
        g.string(), {{"B.TXT", ""}, {"z.txt", sha("not z")}},
        [&](std::int32_t d, std::int32_t t, const std::string& n) {
            heard.push_back(std::to_string(d) + "/" + std::to_string(t) + " " + n);
            return true;
        },
        &error));
    EXPECT_EQ(heard.front(), "1/6 Virirod-files.sha256");
    EXPECT_EQ(heard.back(), "4/6 sub/virirod-files.sha256");  // B.TXT names b.txt too
    // The two spaces before and the line feed after make this match a whole name, not the end of a
    // longer one.
    EXPECT_EQ(kv3test::read_file(g / "virirod-files.sha256").find("  B.txt\n"), std::string::npos);

    // An empty folder is a success with an empty record, and progress is not called at all, so a
    // caller cannot count on hearing even one item.
    fs::create_directories(dir / "empty");
    int calls = 0;
    ASSERT_TRUE(
        tolvek::write_manifest((dir / "empty").string(), {}, [&](auto...) { return ++calls, true; }, &error));
    EXPECT_EQ(kv3test::read_file(dir / "empty/virirod-files.sha256"), "");
    EXPECT_EQ(calls, 0);
}

// Whatever step fails, the record from before must still be there with its old bytes, and the
// caller must be able to tell a stop from an error.
TEST(FilesRecord, TheWriterFailsWithoutHarm) {
    kv3test::TempDir dir;
    const fs::path g = dir / "game";
    kv3test::write_file(g / "a.txt", "a");
    kv3test::write_file(g / "virirod-files.sha256", "old record\n");
    std::string error;
    // Starts true so that the first failure, which is no stop, proves the writer clears it.
    bool stopped = true;

    EXPECT_FALSE(tolvek::write_manifest((dir / "missing").string(), {}, {}, &error, &stopped));
    // What follows the colon is not compared, as it may differ between systems.
    EXPECT_TRUE(error.starts_with("Could not list " + (dir / "missing").string() + ": ")) << error;
    EXPECT_FALSE(stopped);

    EXPECT_FALSE(tolvek::write_manifest(
        g.string(), {}, [](auto...) { return false; }, &error, &stopped));
    EXPECT_EQ(error, "cancelled");
    EXPECT_TRUE(stopped);

    // One pass for each step of the replacement: making the part file, writing it, and renaming it
    // over the record. All three give the same sentence, which names the record and not the part
    // file.
    for (platform::FileOp op :
         {platform::FileOp::make_file, platform::FileOp::write, platform::FileOp::rename}) {
        // Fails every operation of the chosen kind, whatever its path, and lasts for one pass of
        // the loop.
        Faults faults([op](platform::FileOp o, const fs::path&) { return o == op; });
        EXPECT_FALSE(tolvek::write_manifest(g.string(), {}, {}, &error));
        EXPECT_EQ(error, "Could not write " + g.string() + "/virirod-files.sha256");
        EXPECT_FALSE(fs::exists(g / "virirod-files.sha256.part"));
    }
    // Still the old bytes after a stop and three failed writes: the record changes by the final
    // rename and by nothing before it.
    EXPECT_EQ(kv3test::read_file(g / "virirod-files.sha256"), "old record\n");
}

// Each row is one text with the verdict and the list it must give. Refused rows expect an empty
// list, even where good lines came before the bad one.
TEST(FilesRecord, WhatTheReaderAccepts) {
    const std::string h(64, 'a');
    // The reader turns capital digits into small ones, so a line written with this sum is expected
    // back with h.
    const std::string H(64, 'A');
    // The "63 digits" row is still 64 characters long, 63 of them hexadecimal and then a "g", so a
    // check of the length alone would let it through. The "66 bytes" row is 64 digits and two
    // spaces with no name behind them.
    const struct {
        const char* what;
        std::string text;
        bool ok;
        std::vector<FileSum> sums;
    } cases[] = {
        {"empty", "", true, {}},
        {"the writer's form", h + "  a/b.txt\n", true, {{h, "a/b.txt"}}},
        {"star, capitals, CR LF, no final LF, blank lines",
         "\n" + H + " *x y.txt\r\n\r\n" + h + "  z",
         true,
         {{h, "x y.txt"}, {h, "z"}}},
        {"66 bytes: no name", h + "  \n", false, {}},
        {"a comment", "# made by hand\n" + h + "  a\n", false, {}},
        {"one space", h + " a\n", false, {}},
        {"63 digits", h.substr(1) + "g  a\n", false, {}},
        {"absolute", h + "  /etc/passwd\n", false, {}},
        {"dot part", h + "  ./a\n", false, {}},
        {"double slash", h + "  a//b\n", false, {}},
        {"backslash", h + "  a\\b\n", false, {}},
        {"colon", h + "  c:a\n", false, {}},
        {"dot dot", h + "  a/../../b\n", false, {}},
        {"final slash", h + "  a/\n", false, {}},
        {"a bad line after good ones", h + "  a\n" + h + "  ../b\n", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kv3test::save_seed("fuzz_files_record", c.what, c.text);
        // Filled beforehand, so that a reader that only appended, or returned early on a refusal,
        // would leave the stale entry and fail the size check.
        std::vector<FileSum> out{{"stale", "stale"}};
        EXPECT_EQ(tolvek::read_manifest(c.text, out), c.ok);
        // Must end the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(out.size(), c.sums.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].sha256, c.sums[i].sha256);
            EXPECT_EQ(out[i].name, c.sums[i].name);
        }
    }
}

// Five files go into the record and are then left alone, edited, removed or replaced. Each outcome
// must land in its own list or count.
TEST(FilesRecord, CheckingAFolder) {
    kv3test::TempDir dir;
    const fs::path g = dir / "game";
    // Every file holds its own name as its contents, so no two share a digest.
    for (const char* name :
         {"same.txt", "changed.txt", "gone.txt", "now-a-folder.txt", "settings.ini", "skip.dat"})
        kv3test::write_file(g / name, name);
    std::string error;
    ASSERT_TRUE(tolvek::write_manifest(g.string(), {{"skip.dat", ""}}, {}, &error));
    kv3test::write_file(g / "changed.txt", "edited");
    fs::remove(g / "gone.txt");
    fs::remove(g / "now-a-folder.txt");
    // A folder standing where a file was recorded counts as missing, not as changed.
    fs::create_directories(g / "now-a-folder.txt");
    // Appears in no list below: the check goes through the record's entries and does not look for
    // strays, which is the task of files_record_check.
    kv3test::write_file(g / "new.txt", "not in the record");

    std::vector<std::string> heard;
    tolvek::FilesCheck c =
        tolvek::check_files(g.string(), {{"skip.dat", ""}},
                            [&](std::int32_t d, std::int32_t t, const std::string& n) {
                                heard.push_back(std::to_string(d) + "/" + std::to_string(t) + " " + n);
                                return true;
                            },
                            {{"settings.ini", ""}});
    EXPECT_TRUE(c.has_record);
    EXPECT_FALSE(c.cancelled);
    // Only same.txt counts. With two missing, one changed and settings.ini passed over, that makes
    // up the five entries.
    EXPECT_EQ(c.as_installed, 1);
    EXPECT_EQ(c.missing, (std::vector<std::string>{"gone.txt", "now-a-folder.txt"}));
    EXPECT_EQ(c.changed, (std::vector<std::string>{"changed.txt"}));
    EXPECT_EQ(c.message, "");
    EXPECT_EQ(heard.size(), 5u);  // settings.ini heard of, not counted
    EXPECT_EQ(heard.back(), "5/5 settings.ini");

    // Stopped at the second entry: what was handled stays, the last one included.
    c = tolvek::check_files(g.string(), {}, [](std::int32_t d, auto...) { return d < 2; }, {});
    // The entries come in the record's order: changed.txt is 1 and gone.txt is 2, where progress
    // returns false. now-a-folder.txt would be third and is therefore not among the missing.
    EXPECT_TRUE(c.cancelled);
    EXPECT_EQ(c.changed, (std::vector<std::string>{"changed.txt"}));
    EXPECT_EQ(c.missing, (std::vector<std::string>{"gone.txt"}));

    // An empty record is a valid one that lists nothing, so this check reports no trouble;
    // files_record_check sets no_record for the same file.
    kv3test::write_file(g / "virirod-files.sha256", "");
    c = tolvek::check_files(g.string(), {}, {}, {});
    EXPECT_TRUE(c.has_record);
    EXPECT_EQ(c.as_installed, 0);
    EXPECT_EQ(c.message, "");

    kv3test::write_file(g / "virirod-files.sha256", "nonsense\n");
    c = tolvek::check_files(g.string(), {}, {}, {});
    EXPECT_EQ(c.message, g.string() + "/virirod-files.sha256 is not a list of files and their sums");

    // A folder in the record's place is treated as having no record, without a message, unlike a
    // record that opens but cannot be understood.
    fs::remove(g / "virirod-files.sha256");
    fs::create_directories(g / "virirod-files.sha256");
    c = tolvek::check_files(g.string(), {}, {}, {});
    EXPECT_FALSE(c.has_record);
    EXPECT_EQ(c.message, "");
}

// The part between "tolvek-" and ".txt" may be empty, but the hyphen must be there and ".txt" must
// end the name. The record's own name is not a kit name, so code that walks a folder has to pass
// over it separately.
TEST(FilesRecord, KitFileNames) {
    for (const char* name : {".DS_Store", "virirod-game.txt", "virirod-games.txt", "virirod-game-folder.txt",
                             "tolvek-move-part.txt", "tolvek-.txt"})
        EXPECT_TRUE(tolvek::is_kit_file_name(name)) << name;
    for (const char* name : {".ds_store", "Virirod-games.txt", "tolvek-x.txt.bak", "tolvek.txt",
                             "x-tolvek-a.txt", "virirod-files.sha256"})
        EXPECT_FALSE(tolvek::is_kit_file_name(name)) << name;
}

// Takes one folder from no record, through useless ones, to a good one, and follows which files
// are then reported as strays.
TEST(FilesRecord, WhatTheRecordDoesNotList) {
    kv3test::TempDir dir;
    const fs::path f = dir / "game";
    const std::string sum(64, 'a');
    kv3test::write_file(f / "kv3", "p");
    kv3test::write_file(f / "lib" / "a.so", "a");
    kv3test::write_file(f / "install" / "any.qbd", "own name");
    kv3test::write_file(f / "tolvek-move-part.txt", "kit");
    kv3test::write_file(f / "sub" / "tolvek-x.txt", "kit names count at the top only");
    // The two flags start with the opposite of what is expected, so the call has to set both.
    bool no_record = false;
    bool unreadable = true;
    EXPECT_TRUE(tolvek::files_record_check(f.string(), {"install"}, 5, no_record, unreadable).empty());
    EXPECT_TRUE(no_record);
    EXPECT_FALSE(unreadable);
    kv3test::write_file(f / "virirod-files.sha256", "");
    tolvek::files_record_check(f.string(), {"install"}, 5, no_record, unreadable);
    EXPECT_TRUE(no_record);  // a record that lists no file
    kv3test::write_file(f / "virirod-files.sha256", "not a record\n");
    tolvek::files_record_check(f.string(), {"install"}, 5, no_record, unreadable);
    EXPECT_TRUE(no_record);

    // The sums are made up and match neither file, yet nothing is reported for them: this check
    // compares names and leaves contents to check_files.
    kv3test::write_file(f / "virirod-files.sha256", sum + "  kv3\n" + sum + "  lib/a.so\n");
    auto names = tolvek::files_record_check(f.string(), {"install"}, 5, no_record, unreadable);
    EXPECT_FALSE(no_record);
    // install/any.qbd is covered by the extra name and tolvek-move-part.txt by the kit's names,
    // which do not count below the top folder.
    EXPECT_EQ(names, (std::vector<std::string>{"sub/tolvek-x.txt"}));
    kv3test::write_file(f / "lib" / "b.so", "b");
    // There are two strays now, lib/b.so and sub/tolvek-x.txt, with a limit of one. Just the
    // number is compared, since which of them comes first is not promised.
    names = tolvek::files_record_check(f.string(), {"install"}, 1, no_record, unreadable);
    EXPECT_EQ(names.size(), 1u);
    names = tolvek::files_record_check(f.string(), {"install", "sub"}, 5, no_record, unreadable);
    EXPECT_EQ(names, (std::vector<std::string>{"lib/b.so"}));
    // The byte 0xFF occurs in no UTF-8 text, so the entry has no name to report and is told
    // through the unreadable flag instead.
    kv3test::write_file(f / "a\xff", "x");
    tolvek::files_record_check(f.string(), {"install", "sub"}, 5, no_record, unreadable);
    EXPECT_TRUE(unreadable);
}

// The names the check lets pass without the record naming them, and the ones
// it reports although they look alike.
TEST(FilesRecord, TheCheckPassesOverTheKitsNamesOnly) {
    kv3test::TempDir dir;
    const fs::path f = dir / "game";
    const std::string sum(64, 'a');
    kv3test::write_file(f / "virirod-files.sha256", sum + "  kv3\n" + sum + "  data/a.qbd\n");
    kv3test::write_file(f / "kv3", "p");
    kv3test::write_file(f / "data" / "a.qbd", "a");
    struct Case {
        const char* name;
        bool reported;
    };
    // The rules differ by name: .DS_Store passes in a subfolder too, portable.txt passes in any
    // case but at the top only, and "tolvek-*.txt" needs the top folder and the exact case.
    // Recorded names are compared by exact case, folder part included.
    const Case cases[] = {
        {".DS_Store", false},         {"data/.DS_Store", false},   {"tolvek-updates.txt", false},
        {"virirod-games.txt", false}, {"virirod-game.txt", false}, {"virirod-game-folder.txt", false},
        {"PORTABLE.TXT", false},      {"Portable.txt", false},     {"tolvek-x.TXT", true},
        {"data/tolvek-x.txt", true},  {"data/portable.txt", true}, {"DATA/a.qbd", true},
        {"data/A.qbd", true},         {"virirod-other.txt", true},
    };
    for (const Case& c : cases) {
        kv3test::write_file(f / c.name, "x");
        bool no_record = true;
        bool unreadable = true;
        const auto names = tolvek::files_record_check(f.string(), {}, 5, no_record, unreadable);
        EXPECT_FALSE(no_record) << c.name;
        EXPECT_FALSE(unreadable) << c.name;
        // A reported row must give exactly its own name, so anything left over from an earlier row
        // would fail here as well.
        EXPECT_EQ(names, c.reported ? std::vector<std::string>{c.name} : std::vector<std::string>{})
            << c.name;
        // Removes the file but not its folder: after the DATA/a.qbd row an empty DATA stays
        // behind, and the later rows show that an empty folder is no stray.
        fs::remove(f / c.name);
    }
}

// Links lead to files outside the folder, which must not be reported, and more strays than the
// limit must give exactly the limit.
TEST(FilesRecord, TheCheckFollowsNoLinkAndStopsAtTheLimit) {
    kv3test::TempDir dir;
    const fs::path f = dir / "game";
    const std::string sum(64, 'a');
    kv3test::write_file(f / "virirod-files.sha256", sum + "  kv3\n");
    kv3test::write_file(f / "kv3", "p");
    for (int i = 0; i < 5; ++i) kv3test::write_file(dir / "elsewhere" / ("f" + std::to_string(i)), "x");
    fs::create_directory_symlink(dir / "elsewhere", f / "linked");
    fs::create_symlink(dir / "elsewhere" / "f0", f / "file-link");
    bool no_record = true;
    bool unreadable = true;
    EXPECT_TRUE(tolvek::files_record_check(f.string(), {}, 5, no_record, unreadable).empty());
    // Passing over a link is not a failure to read, so the flag must come back false although it
    // went in true.
    EXPECT_FALSE(unreadable);

    for (int i = 0; i < 5; ++i) kv3test::write_file(f / "kept" / ("k" + std::to_string(i)), "x");
    // Names under an extra folder do not use up the limit: five files there give an empty list,
    // not three names.
    EXPECT_TRUE(tolvek::files_record_check(f.string(), {"kept"}, 3, no_record, unreadable).empty());
    const auto names = tolvek::files_record_check(f.string(), {}, 3, no_record, unreadable);
    EXPECT_EQ(names.size(), 3u);
    for (const auto& n : names) EXPECT_TRUE(n.starts_with("kept/")) << n;
}

// An entry whose name cannot be told must not end the walk or hide strays that can be named.
TEST(FilesRecord, AnUnnamableEntryIsPassedOverAndTheWalkGoesOn) {
    kv3test::TempDir dir;
    const fs::path f = dir / "game";
    const std::string sum(64, 'a');
    kv3test::write_file(f / "virirod-files.sha256", sum + "  kv3\n");
    kv3test::write_file(f / "kv3", "p");
    // Here the folder itself cannot be named, so the file inside, though its own name is plain, is
    // not reported on systems with byte names.
    kv3test::write_file(f / "b\xff" / "inside", "x");
    kv3test::write_file(f / "a\xfe", "x");
    kv3test::write_file(f / "zz", "stray");
    bool no_record = true;
    bool unreadable = false;
    const auto names = tolvek::files_record_check(f.string(), {}, 5, no_record, unreadable);
    EXPECT_FALSE(no_record);
#ifdef _WIN32
    // Windows names its files in UTF-16, where each byte was a letter of the
    // code page it was written in: every name reads, and each is a stray.
    EXPECT_FALSE(unreadable);
    // The bytes 0xFE and 0xFF became the letters U+00FE and U+00FF, which are C3 BE and C3 BF in
    // UTF-8.
    EXPECT_EQ(names, (std::vector<std::string>{"a\xc3\xbe", "b\xc3\xbf/inside", "zz"}));
#else
    EXPECT_TRUE(unreadable);
    EXPECT_EQ(names, (std::vector<std::string>{"zz"}));
#endif
}

}  // namespace

// A sum kept as a file was written is recorded while the file is still that
// file (the kept text stands in the record, so nothing read it); a file put
// in its place since, or changed in size, is read again.
TEST(FilesRecord, AKeptSumStandsOnlyForTheFileItWasTakenOf) {
    kv3test::TempDir dir;
    const fs::path g = dir / "game";
    kv3test::write_file(g / "kept.bin", "as written");
    kv3test::write_file(g / "replaced.bin", "first bytes");
    kv3test::write_file(g / "grown.bin", "short");
    // The digest of none of these files, so finding it in the record proves that the kept sum was
    // used, and finding a real digest proves that the file was read.
    const std::string stand_in(64, 'a');
    tolvek::WrittenSums written;
    for (const char* name : {"kept.bin", "replaced.bin", "grown.bin"}) {
        tolvek::WrittenSum sum{stand_in, std::nullopt, {}};
        // The stamps must be taken before the files are touched below; taken later, they would fit
        // the new files and the false sums would be recorded for them.
        ASSERT_TRUE(tolvek::stamp_written((g / name).string(), sum)) << name;
        written[name] = sum;
    }
    // Another file renamed over it: another inode, though the size is the same.
    kv3test::write_file(g / "other.tmp", "other bytes");
    // "first bytes" and "other bytes" are both 11 long, so the size alone would not show the
    // exchange.
    fs::rename(g / "other.tmp", g / "replaced.bin");
    {
        // Appending keeps the same file and inode while the size goes from 5 to 14 bytes.
        std::FILE* f = std::fopen((g / "grown.bin").string().c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs(" and more", f);
        std::fclose(f);
    }
    std::string error;
    ASSERT_TRUE(tolvek::write_manifest(g.string(), {}, {}, &error, nullptr, &written)) << error;
    EXPECT_EQ(kv3test::read_file(g / "virirod-files.sha256"),
              sha("short and more") + "  grown.bin\n" + stand_in + "  kept.bin\n" + sha("other bytes") +
                  "  replaced.bin\n");
    // A name without a kept sum and a null map both give null, which sends the caller to read the
    // file.
    EXPECT_EQ(tolvek::still_written(&written, "missing.bin", (g / "missing.bin").string()), nullptr);
    EXPECT_EQ(tolvek::still_written(nullptr, "kept.bin", (g / "kept.bin").string()), nullptr);
}
