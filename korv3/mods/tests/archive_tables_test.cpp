// Archives read whole, their tables, entries files and the archive names they
// change, reader archive paths, a mod's reader folder, and entries laid over
// an archive image.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "korv3/mods/archive_tables.h"
#include "draxel/qpaths/mounts.h"
#include "testing/mod_tree.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using kv3test::build_qbd;
using kv3test::QbdOptions;

// Built from the whole range and not from a C string, so zero bytes inside an archive are kept and
// compared.
std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}
std::vector<std::uint8_t> bytes(const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// The names are given out of alphabetical order, so a reader that sorted them would fail. The rows
// also cover a name of 64 characters, which must come back whole, and an entry of no bytes, which
// must still be listed.
TEST(ReadArchiveEntries, ReadsEveryEntryInIndexOrder) {
    kv3test::TempDir dir;
    const std::string name64(64, 'n');
    const std::string qbd = build_qbd({{"b.qrd", "BB"}, {name64, "long"}, {"a.qrd", ""}});
    kv3test::write_file(dir / "x.qbd", qbd);
    kv3test::save_seed("fuzz_apply_changed_entries", "three", qbd);
    // An entry from an earlier read: the size of 3 below, where appending would give 4, shows that
    // the list is replaced.
    std::vector<korv3::ArchiveEntry> entries{{"stale", {}}};
    ASSERT_TRUE(korv3::read_archive_entries((dir / "x.qbd").string(), entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "b.qrd");
    EXPECT_EQ(text(entries[0].data), "BB");
    EXPECT_EQ(entries[1].name, name64);
    EXPECT_EQ(text(entries[1].data), "long");
    EXPECT_EQ(entries[2].name, "a.qrd");
    EXPECT_TRUE(entries[2].data.empty());
    EXPECT_EQ(korv3::read_archive_table((dir / "x.qbd").string()),
              (std::vector<std::string>{"b.qrd", name64, "a.qrd"}));
}

// The names alone need none of the entries' bytes: the table of an archive of
// eight mebibytes is read from its index, the bytes left where they lie.
TEST(ReadArchiveTable, ReadsTheIndexAndNoneOfTheEntriesBytes) {
    kv3test::TempDir dir;
    std::vector<kv3test::QbdRow> rows;
    // Eight entries of 1,048,576 bytes each, every one filled with its own letter.
    for (int i = 0; i < 8; ++i)
        rows.push_back({"e" + std::to_string(i) + ".qrd",
                        std::string(std::size_t{1} << 20, static_cast<char>('a' + i))});
    kv3test::write_file(dir / "big.qbd", build_qbd(rows));
    std::vector<std::string> names;
    const long long read =
        kv3test::bytes_read_by([&] { names = korv3::read_archive_table((dir / "big.qbd").string()); });
    // A negative count means there is nothing to judge by, so the test is skipped before the names
    // are compared.
    if (read < 0) GTEST_SKIP() << "the system does not count the bytes read";
    EXPECT_EQ(names, (std::vector<std::string>{"e0.qrd", "e1.qrd", "e2.qrd", "e3.qrd", "e4.qrd", "e5.qrd",
                                               "e6.qrd", "e7.qrd"}));
    // 65,536 bytes is a 128th of the entries' 8,388,608, so reading even one entry whole would
    // exceed the bound sixteen times over.
    EXPECT_LT(read, 64 * 1024);
}

TEST(ReadArchiveEntries, ArchivesThatDoNotReadLeaveNothing) {
    kv3test::TempDir dir;
    const std::vector<kv3test::QbdRow> rows = {{"a.qrd", "AAAA"}, {"b.qrd", "BBBB"}};
    // Only the return value differs between the cases. An archive with no entries is a success
    // with an empty list, which a caller can tell from a failure by the return value alone.
    struct Case {
        const char* name;
        std::string bytes;
        bool reads;
    };
    // Each broken case spoils one thing: a file of 7 bytes, another version, a count of 50 over
    // two rows, or one record's place. In past_end the record starts at 4 and is size - 3 long, so
    // it ends at size + 1.
    const Case cases[] = {
        {"empty", build_qbd({}), true},
        {"short", "1234567", false},
        {"version", build_qbd(rows, QbdOptions{}.with_version(2)), false},
        {"index_too_big", build_qbd(rows, QbdOptions{}.with_count(50)), false},
        // Runs one byte past the end of the file.
        {"past_end",
         build_qbd(rows,
                   QbdOptions{}.with_record(1, 4, static_cast<std::uint32_t>(build_qbd(rows).size() - 3))),
         false},
        {"negative_offset", build_qbd(rows, QbdOptions{}.with_record(0, -1, std::nullopt)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kv3test::write_file(dir / c.name, c.bytes);
        // The stale entry must be gone after a failure as well, so that a caller who ignores the
        // result cannot take old entries for this archive's.
        std::vector<korv3::ArchiveEntry> entries{{"stale", {}}};
        EXPECT_EQ(korv3::read_archive_entries((dir / c.name).string(), entries), c.reads);
        EXPECT_TRUE(entries.empty());
        EXPECT_TRUE(korv3::read_archive_table((dir / c.name).string()).empty());
    }
    std::vector<korv3::ArchiveEntry> entries;
    EXPECT_FALSE(korv3::read_archive_entries((dir / "missing").string(), entries));
}

// Both folders hold a here.qbd with a different entry, so the name that comes back tells which one
// was opened: the mounted game folder's or the current folder's.
TEST(ReadArchiveEntries, ARelativePathIsTheCallersOwnNotAGamePath) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "game" / "here.qbd", build_qbd({{"game.qrd", "g"}}));
    kv3test::write_file(dir / "cwd" / "here.qbd", build_qbd({{"mine.qrd", "m"}}));
    korv3::install_game_paths();
    // The mount list outlives the test, so it is saved here and put back before the check.
    const korv3::Mounts saved = korv3::mount_list();
    korv3::add_mount((dir / "game").string());
    const fs::path was = fs::current_path();
    fs::current_path(dir / "cwd");
    const std::vector<std::string> names = korv3::read_archive_table("here.qbd");
    // The current folder belongs to the whole process, so it is restored straight after the one
    // read that needs it.
    fs::current_path(was);
    korv3::set_mount_list(saved);
    EXPECT_EQ(names, std::vector<std::string>{"mine.qrd"});
}

// The reads lift the refusal of outside paths for their own thread only: the
// main thread's game paths stay refused while a worker reads archives.
TEST(ReadArchiveEntries, AWorkerReadsWhileTheMainThreadStaysConfined) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "a.qbd", build_qbd({{"x.qrd", "x"}}));
    korv3::install_game_paths();
    const korv3::Mounts saved = korv3::mount_list();
    korv3::set_confined(true);
    std::atomic<bool> done{false};
    // A plain int is enough: the worker alone writes it, and this thread reads it only after join.
    int reads = 0;
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            std::vector<korv3::ArchiveEntry> entries;
            if (korv3::read_archive_entries((dir / "a.qbd").string(), entries) && entries.size() == 1)
                ++reads;
        }
        done = true;
    });
    int checks = 0;
    int let_through = 0;
    // At least one check, even when a loaded machine lets the worker finish
    // before this thread runs again.
    do {
        // Failures are counted here and checked once after the join, so a breach gives one failed
        // check and not one for each pass, and the worker is joined whatever happens.
        if (!korv3::refuses_escape("../x") || !korv3::confined_here()) ++let_through;
        ++checks;
    } while (!done.load());
    worker.join();
    EXPECT_EQ(reads, 200);
    EXPECT_GT(checks, 0);
    EXPECT_EQ(let_through, 0);
    // The full path the worker read is still refused as a game path here.
    EXPECT_EQ(korv3::find_game_file((dir / "a.qbd").string()), "");
    korv3::set_mount_list(saved);
}

// The ending .entries is cut off ignoring case, what is left keeps its spelling, and it must
// itself end in .qbd with the dot. So ".qbd.entries" gives ".qbd", while "qbd.entries" leaves
// "qbd" and gives nothing.
TEST(ArchiveOfEntriesFile, TheArchiveAsWritten) {
    EXPECT_EQ(korv3::archive_of_entries_file("qbd/Reader.QBD.ENTRIES"), "qbd/Reader.QBD");
    EXPECT_EQ(korv3::archive_of_entries_file("qbd/c1/readerm3.qbd.entries"), "qbd/c1/readerm3.qbd");
    EXPECT_EQ(korv3::archive_of_entries_file("reader.qbd.entries.bak"), "");
    EXPECT_EQ(korv3::archive_of_entries_file(".entries"), "");
    EXPECT_EQ(korv3::archive_of_entries_file(".qbd.entries"), ".qbd");
    EXPECT_EQ(korv3::archive_of_entries_file("qbd.entries"), "");
}

// Case and the kind of slash do not matter. The path must start at qbd, with at most one folder
// between it and the file, and the file name must begin with "reader" and end in .qbd. What stands
// between is not checked, as readerx.qbd shows.
TEST(IsReaderArchive, TheGamesReaderArchivesOnly) {
    struct Case {
        const char* path;
        bool reader;
    };
    const Case cases[] = {
        {"qbd/reader.qbd", true},   {"QBD\\c3\\READERMP4.QBD", true},  {"qbd/c1/readerm3.qbd", true},
        {"qbd/mechlib.qbd", false}, {"qbd/a/b/reader.qbd", false},     {"mods/qbd/reader.qbd", false},
        {"qbd/read.qbd", false},    {"qbd/reader.qbd.entries", false}, {"qbd/", false},
        {"qbd/reader.qrd", false},  {"qbd/c1/readerx.qbd", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(korv3::is_reader_archive(c.path), c.reader);
    }
}

// Any plain file counts, not archives alone, as B.txt shows. Left out are the file a level too
// deep, the one beside the reader folder, and both links. The answer keeps the folder's spelling
// and is in byte order, so "B" comes before "c" and "c" before "r".
TEST(ListReaderFiles, TwoLevelsOfTheReaderFolderWithoutLinks) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    tree.file("m", "QBD/reader.qbd.entries", "e")
        .file("m", "QBD/c1/readerm3.qbd", "r")
        .file("m", "QBD/c1/deep/readerm4.qbd", "d")
        .file("m", "QBD/B.txt", "b")
        .file("m", "top.txt", "t");
    kv3test::write_file(dir / "outside" / "reader.qbd", "o");
    fs::create_directory_symlink(dir / "outside", tree.mod("m") / "QBD" / "linked");
    fs::create_symlink(dir / "outside" / "reader.qbd", tree.mod("m") / "QBD" / "c1" / "linked.qbd");
    EXPECT_EQ(korv3::list_reader_files(tree.mod("m").string()),
              (std::vector<std::string>{"QBD/B.txt", "QBD/c1/readerm3.qbd", "QBD/reader.qbd.entries"}));
    // This folder has a reader.qbd directly in it but no qbd folder, so there is nothing to list.
    EXPECT_TRUE(korv3::list_reader_files((dir / "outside").string()).empty());
}

// Listed again, the reader folder tells what was added and removed since,
// a file put where a subfolder was among them.
TEST(ListReaderFiles, SeesWhatChangedSinceTheLastListing) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    tree.file("m", "qbd/reader.qbd", "r").file("m", "qbd/c1/readerm1.qbd", "1");
    const std::string mod = tree.mod("m").string();
    EXPECT_EQ(korv3::list_reader_files(mod), (std::vector<std::string>{"qbd/c1/readerm1.qbd", "qbd/reader.qbd"}));
    // The subfolder has to go first, since a file cannot take the name of a folder that is there.
    // A listing that remembered c1 as a folder would then miss the file.
    fs::remove_all(tree.mod("m") / "qbd" / "c1");
    kv3test::write_file(tree.mod("m") / "qbd" / "c1", "now a file");
    kv3test::write_file(tree.mod("m") / "qbd" / "c2" / "readerm2.qbd", "2");
    EXPECT_EQ(korv3::list_reader_files(mod),
              (std::vector<std::string>{"qbd/c1", "qbd/c2/readerm2.qbd", "qbd/reader.qbd"}));
    fs::remove_all(tree.mod("m") / "qbd");
    EXPECT_TRUE(korv3::list_reader_files(mod).empty());
}

// HUD.QRD replaces hud.qrd because names match ignoring case, and the entry keeps the image's
// spelling and its first place. extra.qrd matches nothing and goes to the end.
TEST(ApplyChangedEntries, ReplacesInPlaceAndAppendsNewNames) {
    kv3test::TempDir dir;
    const std::string changes = build_qbd({{"HUD.QRD", "new hud"}, {"extra.qrd", "more"}});
    kv3test::write_file(dir / "r.qbd.entries", changes);
    kv3test::save_seed("fuzz_apply_changed_entries", "changes", changes);
    const std::string image = build_qbd({{"hud.qrd", "old"}, {"keep.qrd", "kept"}});
    std::int32_t laid = 5;
    std::string reason = "untouched";
    const std::vector<std::uint8_t> out =
        korv3::apply_changed_entries(bytes(image), (dir / "r.qbd.entries").string(), &laid, &reason);
    EXPECT_EQ(text(out), build_qbd({{"hud.qrd", "new hud"}, {"keep.qrd", "kept"}, {"extra.qrd", "more"}}));
    // The count is added to and not set: 5 before the call and two entries laid give 7, so one
    // counter can run over several calls.
    EXPECT_EQ(laid, 7);
    EXPECT_EQ(reason, "untouched");
}

// A failure gives back an empty image, a reason naming the side at fault, and a counter left as it
// was.
TEST(ApplyChangedEntries, FailuresSayWhichSideDoesNotRead) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "one.entries", build_qbd({{"a.qrd", "x"}}));
    kv3test::write_file(dir / "none.entries", build_qbd({}));
    std::int32_t laid = 0;
    std::string reason;
    EXPECT_TRUE(korv3::apply_changed_entries(bytes(build_qbd({})), (dir / "missing").string(), &laid, &reason)
                    .empty());
    EXPECT_EQ(reason, "its changed entries do not read");
    const std::string broken = build_qbd({{"a.qrd", "x"}}, QbdOptions{}.with_version(7));
    EXPECT_TRUE(
        korv3::apply_changed_entries(bytes(broken), (dir / "one.entries").string(), &laid, &reason).empty());
    EXPECT_EQ(reason, "the game's own archive does not read (its table)");
    EXPECT_EQ(laid, 0);
    // No entries: any image back unchanged, the count as it was.
    reason.clear();
    EXPECT_EQ(
        text(korv3::apply_changed_entries(bytes(broken), (dir / "none.entries").string(), &laid, &reason)),
        broken);
    EXPECT_EQ(laid, 0);
    EXPECT_EQ(reason, "");
    // Without a counter or a reason.
    EXPECT_TRUE(korv3::apply_changed_entries(bytes(broken), (dir / "one.entries").string(), nullptr, nullptr)
                    .empty());
}

}  // namespace
