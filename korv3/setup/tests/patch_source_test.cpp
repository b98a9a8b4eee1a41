// Gathering the 1.2 patch's files from folders, ZIPs, programs and installer
// cabinets, and the patch step's sentences.
#include <gtest/gtest.h>

#include <filesystem>

#include "korv3/setup/disc_setup.h"
#include "korv3/setup/patch_source.h"
#include "korv3/setup/tests/setup_fixtures.h"
#include "platform/os/regular_file.h"
#include "testing/testing.h"
#include "tolvek/disc/tests/cab_writer.h"
#include "tolvek/sources/tests/source_fixtures.h"
#include "tolvek/staging/faults.h"

namespace {

namespace fs = std::filesystem;
using setuptest::known;

// One item for each known file, with its 1.2 contents. The prefix is joined to the name as it is,
// so one that means a folder must end in a slash, as "Patch/" does.
std::vector<sourcetest::Item> patch_items(const std::string& prefix = "") {
    std::vector<sourcetest::Item> items;
    for (const setuptest::Known& k : known()) items.push_back({prefix + k.name, k.v12});
    return items;
}

// Writes the same items as loose files, so the folder tests and the archive tests gather identical
// contents.
void patch_folder(const fs::path& at, const std::string& prefix = "") {
    for (const sourcetest::Item& item : patch_items(prefix)) kv3test::write_file(at / item.name, item.data);
}

// Compares each file whole, so a right name with wrong contents fails. Files beyond the known ones
// are not looked for.
void expect_patch_in(const fs::path& folder) {
    for (const setuptest::Known& k : known()) EXPECT_EQ(kv3test::read_file(folder / k.name), k.v12) << k.name;
}

// A name belongs to a row when its last two parts are the row's folder and file, in any case.
// xqbd/reader.qbd ends in the right letters, but xqbd is another folder, so it gives -1.
TEST(PatchSource, TheNameRule) {
    setuptest::Rows rows;
    korv3::PatchScan scan;
    int count = 0;
    // A scan used by itself gets its table and row count by hand. The row numbers below are places
    // in this table.
    scan.table = korv3::known_game_files(&count);
    scan.row_count = count;
    const std::pair<const char*, int> cases[] = {
        {"qbd/reader.qbd", 0},     {"QBD/Reader.QBD", 0},   {"patch/qbd/reader.qbd", 0},
        {"a/b/QBD/INTERP.qbd", 1}, {"reader.qbd", -1},      {"xqbd/reader.qbd", -1},
        {"qbd/reader.qbd/", -1},   {"qbd\\reader.qbd", -1}, {"", -1}};
    for (const auto& [name, row] : cases) EXPECT_EQ(korv3::patch_file_index(scan, name), row) << name;
}

// take gets the bytes by reference: a file taken leaves the caller's buffer empty, a file refused
// leaves it as it was. The tests read the buffer for this as well as the taken list.
TEST(PatchSource, TakeTestsSizeThenChecksumThenDigest) {
    setuptest::Rows rows;
    korv3::PatchScan scan;
    int count = 0;
    scan.table = korv3::known_game_files(&count);
    scan.row_count = count;
    std::vector<std::uint8_t> v10(known()[0].v10.begin(), known()[0].v10.end());
    scan.take("qbd/reader.qbd", v10);
    EXPECT_TRUE(scan.taken.empty());
    EXPECT_FALSE(v10.empty());  // not taken: the bytes stay with the caller
    // Same size as 1.2's, other bytes.
    std::string same_size = known()[0].v12;
    // Flipping one bit keeps the length, so the size test passes and the refusal has to come from
    // the contents.
    same_size[0] ^= 1;
    std::vector<std::uint8_t> other(same_size.begin(), same_size.end());
    scan.take("qbd/reader.qbd", other);
    EXPECT_TRUE(scan.taken.empty());
    std::vector<std::uint8_t> v12(known()[0].v12.begin(), known()[0].v12.end());
    scan.take("x/qbd/reader.qbd", v12);
    ASSERT_EQ(scan.taken.size(), 1u);
    EXPECT_TRUE(v12.empty());
    // A new copy is needed, because the take that succeeded emptied v12.
    std::vector<std::uint8_t> again(known()[0].v12.begin(), known()[0].v12.end());
    scan.take("qbd/reader.qbd", again);
    EXPECT_FALSE(again.empty());  // a row is taken once
}

TEST(PatchSource, AFolderWithThePatchOneFolderDown) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    patch_folder(dir / "src/Unpacked");
    kv3test::write_file(dir / "dest/old.txt", "an earlier patch12's leftover");
    const korv3::PatchFiles r = korv3::gather_patch12_files((dir / "src").string(), (dir / "dest").string());
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.found, 3);
    EXPECT_EQ(r.notes, std::vector<std::string>{(dir / "src").string() + ": folder, 3 of the 3 found"});
    expect_patch_in(dir / "dest");
    EXPECT_FALSE(fs::exists(dir / "dest/old.txt"));  // replaced whole
    // Neither working folder may be left after a gathering that succeeded.
    EXPECT_FALSE(fs::exists(dir / "dest.new"));
    EXPECT_FALSE(fs::exists(dir / "dest/.tolvek-stage"));
}

TEST(PatchSource, TheWalksDepthAndEntryLimits) {
    setuptest::Rows rows;
    for (int depth : {7, 8}) {
        SCOPED_TRACE(depth);
        kv3test::TempDir dir;
        // The files lie `depth` folders below the chosen one, their own "qbd" included.
        std::string deep;
        // One folder fewer than depth is made, because qbd itself is the last. Depth 7 gives d0 to
        // d5 and then qbd, which the walk still reaches; depth 8 adds d6 and puts the files out of
        // reach.
        for (int i = 0; i < depth - 1; ++i) deep += "d" + std::to_string(i) + "/";
        patch_folder(dir / "src", deep);
        const korv3::PatchFiles r =
            korv3::gather_patch12_files((dir / "src").string(), (dir / "dest").string());
        EXPECT_EQ(r.found, depth == 7 ? 3 : 0) << r.message;
    }
}

TEST(PatchSource, TheWalkLooksAt20000EntriesAtMost) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    // Every entry is a ".zip" that is none, so each one looked at leaves a note.
    for (int i = 0; i < 20005; ++i) kv3test::write_file(dir / "src" / (std::to_string(i) + ".zip"), "junk");
    const korv3::PatchFiles r = korv3::gather_patch12_files((dir / "src").string(), (dir / "dest").string());
    // 20000 notes from the files looked at and one closing note for the folder make 20001. Without
    // the limit the 20005 files would give 20006.
    EXPECT_EQ(r.notes.size(), 20001u);
    EXPECT_EQ(r.notes.back(), (dir / "src").string() + ": folder, 0 of the 3 found");
}

TEST(PatchSource, ZipsProgramsAndCabinets) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    const std::string zip = sourcetest::archive_bytes(patch_items("Patch/"));
    std::vector<cabtest::Entry> cab_files;
    for (const setuptest::Known& k : known()) {
        // A cabinet entry keeps folder and file name apart, so qbd/reader.qbd is split into "qbd"
        // and "reader.qbd".
        const fs::path p(k.name);
        cab_files.push_back({p.parent_path().string(), p.filename().string(), k.v12});
    }
    const cabtest::Pair pair = cabtest::make_pair(cab_files);
    const std::string hdr(pair.hdr.begin(), pair.hdr.end()), cab(pair.cab.begin(), pair.cab.end());

    struct Case {
        const char* what;
        // The functions hold zip, hdr and cab by reference, so they can be called only while this
        // test's locals live.
        std::function<std::string(const fs::path&)> make;  // answers the source
        int found;
        std::vector<std::string> notes;  // "$S" the source
        std::string message_end;
    } cases[] = {
        {"a ZIP",
         [&](const fs::path& d) {
             // The ending .bin says nothing of a ZIP: a source chosen directly is told by its
             // contents, not by its name.
             kv3test::write_file(d / "p.bin", zip);
             return (d / "p.bin").string();
         },
         3,
         {"$S: ZIP, 3 entries, 3 taken in all"},
         ""},
        {"a self-extracting program",
         [&](const fs::path& d) {
             // The stub in front shifts the whole ZIP further into the file, and its entries must
             // still be found.
             kv3test::write_file(d / "p.exe", "MZ a stub program\n" + zip);
             return (d / "p.exe").string();
         },
         3,
         {"$S: ZIP, 3 entries, 3 taken in all"},
         ""},
        {"a program holding no ZIP",
         [&](const fs::path& d) {
             // Starts like the program above but has no ZIP behind the first bytes. Its note
             // differs from the one for plain text below.
             kv3test::write_file(d / "p.exe", "MZ nothing");
             return (d / "p.exe").string();
         },
         0,
         {"$S: not a ZIP"},
         "(0 of 3)"},
        {"a header and a cabinet in other case, in a ZIP",
         [&](const fs::path& d) {
             // Header and cabinet are paired without regard to case, folder names included, so
             // Disk1 and disk1 count as one. The ZIP has 2 entries and yet 3 are taken, because
             // the second number counts the files out of the cabinet.
             kv3test::write_file(d / "p.zip", sourcetest::archive_bytes(
                                                  {{"Disk1/DATA1.HDR", hdr}, {"disk1/Data1.Cab", cab}}));
             return (d / "p.zip").string();
         },
         3,
         {"$S: Disk1/DATA1.HDR: InstallShield cabinet, 3 files, 3 taken",
          "$S: ZIP, 2 entries, 3 taken in all"},
         ""},
        {"a header without its cabinet in a ZIP",
         [&](const fs::path& d) {
             // The note gives the header's name as the ZIP spells it and names the cabinet that
             // was looked for.
             kv3test::write_file(d / "p.zip", sourcetest::archive_bytes({{"Disk1/data1.hdr", hdr}}));
             return (d / "p.zip").string();
         },
         0,
         {"$S: Disk1/data1.hdr without its data1.cab", "$S: ZIP, 1 entries, 0 taken in all"},
         "(0 of 3)"},
        {"a header alone, its cabinet in capitals beside it",
         [&](const fs::path& d) {
             // A header chosen directly may be called something other than data1.hdr. The cabinet
             // beside it must still be data1.cab, in any case.
             kv3test::write_file(d / "setup.hdr", hdr);
             kv3test::write_file(d / "DATA1.CAB", cab);
             return (d / "setup.hdr").string();
         },
         3,
         {"$S: InstallShield cabinet, 3 files, 3 taken"},
         ""},
        {"a header with no cabinet",
         [&](const fs::path& d) {
             kv3test::write_file(d / "data1.hdr", hdr);
             return (d / "data1.hdr").string();
         },
         0,
         {"$S: no data1.cab beside it"},
         "(0 of 3)"},
        {"a short file",
         [&](const fs::path& d) {
             // Two bytes are too few to judge the file by, even though a ZIP begins with them. It
             // gets the same note as a file that does not exist.
             kv3test::write_file(d / "x", "PK");
             return (d / "x").string();
         },
         0,
         {"$S: cannot be read"},
         "(0 of 3)"},
        {"a missing file",
         [&](const fs::path& d) { return (d / "nothing").string(); },
         0,
         {"$S: cannot be read"},
         "(0 of 3)"},
        {"text",
         [&](const fs::path& d) {
             // Five bytes are enough to judge the file by, and they fit none of the kinds, so the
             // note is another one.
             kv3test::write_file(d / "x.txt", "hello");
             return (d / "x.txt").string();
         },
         0,
         {"$S: not a ZIP, a folder or a data1.hdr"},
         "(0 of 3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kv3test::TempDir d;
        const std::string source = c.make(d.path());
        // The missing file has nothing to read and is left out of the seeds. The count goes into
        // the seed's name because file names repeat: p.exe is found with 3 and with 0, and becomes
        // p.exe3 and p.exe0.
        if (fs::is_regular_file(source))
            kv3test::save_seed("fuzz_patch_source",
                               fs::path(source).filename().string() + std::to_string(c.found),
                               kv3test::read_file(source));
        const korv3::PatchFiles r = korv3::gather_patch12_files(source, (d / "dest").string());
        EXPECT_EQ(r.found, c.found);
        // Ok means that the whole set was found; a part of it is a failure.
        EXPECT_EQ(r.ok, c.found == 3);
        std::vector<std::string> notes = c.notes;
        // Each expected note must hold "$S", since the source lies in a temporary folder whose
        // path is not known when the cases are written.
        for (std::string& n : notes) n.replace(n.find("$S"), 2, source);
        EXPECT_EQ(r.notes, notes);
        if (c.found == 3) {
            expect_patch_in(d / "dest");
        } else {
            EXPECT_EQ(r.message, "the patch's 1.2 files not found in " + source + " " + c.message_end);
            // A failed gathering must not leave a destination that could pass for a patch folder.
            EXPECT_FALSE(fs::exists(d / "dest"));
        }
    }
}

// Inside a folder the walk goes by names, unlike for a source chosen directly: setup.exe holds the
// whole patch and still gets no note. The three notes are one for each .zip, in any case, and one
// for the folder.
TEST(PatchSource, InAFolderOnlyZipNamesAndHeaderNamesAreOpened) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    const std::string zip = sourcetest::archive_bytes(patch_items());
    kv3test::write_file(dir / "src/patch.ZIP", zip);
    kv3test::write_file(dir / "src/setup.exe", "MZ" + zip);
    kv3test::write_file(dir / "src/inner.zip", sourcetest::archive_bytes({{"outer.zip", zip}}));
    const korv3::PatchFiles r = korv3::gather_patch12_files((dir / "src").string(), (dir / "dest").string());
    EXPECT_TRUE(r.ok) << r.message;
    ASSERT_EQ(r.notes.size(), 3u);
    EXPECT_EQ(r.notes.back(), (dir / "src").string() + ": folder, 3 of the 3 found");
    // The ZIP inside a ZIP yields nothing of its own.
    for (const std::string& note : r.notes) {
        // The note is looked for by its start, so the test does not depend on which ZIP the walk
        // meets first.
        if (note.starts_with((dir / "src/inner.zip").string())) {
            EXPECT_EQ(note, (dir / "src/inner.zip").string() + ": ZIP, 1 entries, 0 taken in all");
        }
    }
}

// A candidate is looked at by its size first: one that is not the size of its
// row's 1.2 file is never read or inflated, however large it claims to be.
TEST(PatchSource, CandidatesAreWantedByTheirSizeBeforeTheyAreRead) {
    setuptest::Rows rows;
    korv3::PatchScan scan;
    int count = 0;
    scan.table = korv3::known_game_files(&count);
    scan.row_count = count;
    const std::uint64_t size12 = known()[0].v12.size();
    EXPECT_TRUE(scan.wants("patch/qbd/reader.qbd", size12));
    EXPECT_FALSE(scan.wants("patch/qbd/reader.qbd", size12 + 1));
    // 3 GiB, worked out in 64 bits because 3 << 30 does not fit a 32-bit int.
    EXPECT_FALSE(scan.wants("patch/qbd/reader.qbd", std::uint64_t{3} << 30));
    EXPECT_FALSE(scan.wants("readme.txt", 10));
    std::vector<std::uint8_t> v12(known()[0].v12.begin(), known()[0].v12.end());
    scan.take("qbd/reader.qbd", v12);
    EXPECT_FALSE(scan.wants("qbd/reader.qbd", size12));  // taken already

    // A folder's file of gigabytes under a row's name costs no reading.
    kv3test::TempDir dir;
    patch_folder(dir / "src");
    kv3test::write_sparse_file(dir / "src/more/qbd/mech_engine_np.wav", "RIFF", std::uint64_t{3} << 30);
    // Leaves the 3 GiB file as the sole candidate for its row, so the 2 found below show that it
    // was refused.
    fs::remove(dir / "src/qbd/mech_engine_np.wav");
    korv3::PatchFiles r;
    const long long read = kv3test::bytes_read_by(
        [&] { r = korv3::gather_patch12_files((dir / "src").string(), (dir / "dest").string()); });
    EXPECT_EQ(r.found, 2);
    // A negative count is not compared. Otherwise the limit is 1 MiB, far below the 3 GiB that
    // reading the large file would cost.
    if (read >= 0) {
        EXPECT_LT(read, 1 << 20);
    }
}

// A patch's header and cabinet are read only up to what each may hold; a
// cabinet inflating past it is refused by its stated size, never inflated.
TEST(PatchSource, HeaderAndCabinetAreCappedBeforeTheyAreRead) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    // One byte over the limit: 67108864 + 1 is the 67108865 in the note below.
    const std::string cab_bomb(korv3::kMaxPatchCabinetBytes + 1, '\0');
    kv3test::write_file(dir / "bomb.zip",
                        sourcetest::archive_bytes({{"data1.hdr", "ISc(header"}, {"data1.cab", cab_bomb}}));
    const korv3::PatchFiles zipped =
        korv3::gather_patch12_files((dir / "bomb.zip").string(), (dir / "dest").string());
    EXPECT_FALSE(zipped.ok);
    ASSERT_FALSE(zipped.notes.empty());
    EXPECT_EQ(zipped.notes[0],
              (dir / "bomb.zip").string() +
                  ": data1.cab: inflates to 67108865 bytes, more than the 67108864 it may hold");

    // The same refusal for loose files. The size is the file's own here, not one stated in a ZIP,
    // so the note says "larger than" and names the cabinet as the disk spells it.
    kv3test::write_file(dir / "folder/data1.hdr", "ISc(header");
    kv3test::write_sparse_file(dir / "folder/DATA1.CAB", "", std::uint64_t{3} << 30);
    korv3::PatchFiles r;
    const long long read = kv3test::bytes_read_by([&] {
        r = korv3::gather_patch12_files((dir / "folder/data1.hdr").string(), (dir / "dest").string());
    });
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(r.notes.empty());
    EXPECT_EQ(r.notes[0],
              (dir / "folder/DATA1.CAB").string() + ": larger than the 67108864 bytes it may hold");
    if (read >= 0) {
        EXPECT_LT(read, 1 << 20);
    }
}

// Without the 1.2 files' fingerprints no file can be taken, so none is read.
TEST(PatchSource, WithoutFingerprintsNothingOfThePatchIsRead) {
    kv3test::TempDir dir;
    // The row has a name and numbers but null in its last two fields, which leaves it without the
    // fingerprints a file is taken by.
    const korv3::KnownFile bare[] = {{"qbd/reader.qbd", 10, 1, 12, 2, nullptr, nullptr}};
    korv3::set_known_game_files(bare, 1);
    kv3test::write_sparse_file(dir / "src/qbd/reader.qbd", "", 12);
    kv3test::write_sparse_file(dir / "src/sounds/huge.wav", "RIFF", std::uint64_t{3} << 30);
    korv3::PatchFiles r;
    testing::internal::CaptureStdout();
    const long long read = kv3test::bytes_read_by(
        [&] { r = korv3::gather_patch12_files((dir / "src").string(), (dir / "dest").string()); });
    testing::internal::GetCapturedStdout();
    // The table is put back before the checks, so the tests after this one do not meet the bare
    // row.
    korv3::set_known_game_files(nullptr, 0);
    EXPECT_FALSE(r.ok);
    // One note stands for the whole source, with no line for either of its files.
    EXPECT_EQ(r.notes, std::vector<std::string>{(dir / "src").string() +
                                                ": not read, no file of it could be recognised"});
    if (read >= 0) {
        EXPECT_LT(read, 1 << 20);
    }
}

TEST(PatchSource, ADamagedEntryAndTwoCandidatesForARow) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    // The 1.0 file first, the 1.2 file later: the later one is taken.
    std::vector<sourcetest::Item> items = {{"old/qbd/reader.qbd", known()[0].v10}};
    for (const sourcetest::Item& item : patch_items()) items.push_back(item);
    std::string zip = sourcetest::archive_bytes(items, "zip", true);
    kv3test::write_file(dir / "good.zip", zip);
    korv3::PatchFiles r = korv3::gather_patch12_files((dir / "good.zip").string(), (dir / "dest").string());
    EXPECT_TRUE(r.ok) << r.message;

    // A stored entry whose bytes are damaged: its CRC fails.
    const std::string& v12 = known()[1].v12;
    const std::size_t at = zip.find(v12);
    // The search finds the contents because the entry lies in the ZIP uncompressed. If it were
    // packed, the test would stop here and not damage some other byte.
    ASSERT_NE(at, std::string::npos);
    // One bit changes and no length does, so the ZIP still opens and its other entries can be
    // read.
    zip[at] ^= 0x20;
    kv3test::write_file(dir / "bad.zip", zip);
    // Goes to the same destination as the good gathering, so there is an earlier patch folder for
    // the failure to spare.
    r = korv3::gather_patch12_files((dir / "bad.zip").string(), (dir / "dest").string());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.found, 2);
    // After the count the sentence goes on to name the file that could not be had.
    EXPECT_TRUE(r.message.starts_with("the patch's 1.2 files not found in " + (dir / "bad.zip").string() +
                                      " (2 of 3); qbd/interp.qbd"))
        << r.message;
    // The four entries are the 1.0 reader, which is not wanted, and the three patch files, of
    // which the damaged one is not taken.
    EXPECT_EQ(r.notes.back(), (dir / "bad.zip").string() + ": ZIP, 4 entries, 2 taken in all");
    expect_patch_in(dir / "dest");  // the earlier gathering's folder stays
}

TEST(PatchSource, FailedWritesAndRenamesKeepTheEarlierFolder) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    patch_folder(dir / "src");
    kv3test::write_file(dir / "dest/earlier.txt", "the earlier patch folder");

    // Fails the rename that gives interp.qbd its name and no other operation, so the gathering
    // breaks while it is writing its files.
    platform::set_file_fault([](platform::FileOp op, const fs::path& path) {
        return op == platform::FileOp::rename && path.filename() == "interp.qbd";
    });
    korv3::PatchFiles r = korv3::gather_patch12_files((dir / "src").string(), (dir / "dest").string());
    // An empty function clears the fault, so the second half of the test meets its own fault
    // alone.
    platform::set_file_fault({});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.starts_with("cannot write ")) << r.message;
    EXPECT_TRUE(r.message.ends_with("interp.qbd")) << r.message;
    EXPECT_EQ(kv3test::read_file(dir / "dest/earlier.txt"), "the earlier patch folder");
    EXPECT_FALSE(fs::exists(dir / "dest/.tolvek-stage"));

    tolvek::StagingFaults faults;
    // Breaks at a later point than the first fault: the files are written, and the move of the
    // finished qbd folder out of the stage fails. An empty error_code lets the other moves
    // through.
    faults.move = [](const fs::path& from, const fs::path&) {
        return from.filename() == "qbd" ? std::make_error_code(std::errc::io_error) : std::error_code();
    };
    tolvek::set_staging_faults(faults);
    r = korv3::gather_patch12_files((dir / "src").string(), (dir / "dest").string());
    tolvek::set_staging_faults({});
    EXPECT_FALSE(r.ok);
    // The text after the last colon is left unchecked, as the wording of a system error differs
    // between platforms.
    EXPECT_TRUE(r.message.starts_with("cannot rename " + (dir / "dest/.tolvek-stage").string() + " to " +
                                      (dir / "dest").string() + ": "))
        << r.message;
    // Differs from the old game: the earlier folder is still what the game reads.
    EXPECT_EQ(kv3test::read_file(dir / "dest/earlier.txt"), "the earlier patch folder");
}

// Takes one settings folder through success, cancelling and refusals. What comes after the first
// success must leave its patch12 whole, which the last line checks.
TEST(ApplyPatch12, ItsSentences) {
    setuptest::Rows rows;
    kv3test::TempDir dir;
    const std::string settings = (dir / "settings").string();
    kv3test::write_file(dir / "patch.zip", sourcetest::archive_bytes(patch_items()));
    std::vector<std::string> labels;
    // Returning true lets the work go on; returning false cancels it, as the function passed
    // further down does.
    const korv3::setup::ProgressFn record = [&](const korv3::setup::Progress& p) {
        labels.push_back(p.label);
        return true;
    };

    korv3::setup::Result r = korv3::setup::apply_patch12((dir / "patch.zip").string(), settings, record);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.version, "1.2");
    EXPECT_EQ(r.files, 3);
    EXPECT_EQ(r.message,
              "The 1.2 patch is applied: 3 of the game's files are now 1.2's. Your Korvash 3 folder "
              "itself was not changed.");
    EXPECT_EQ(r.details, (dir / "patch.zip").string() + ": ZIP, 3 entries, 3 taken in all\n");
    EXPECT_EQ(labels, (std::vector<std::string>{"Reading the patch", "Done"}));
    expect_patch_in(dir / "settings/patch12");
    // Twice: the same files, the same sentence, no progress function.
    EXPECT_EQ(korv3::setup::apply_patch12((dir / "patch.zip").string(), settings, {}).message, r.message);

    // Answers false to the very first report. The result is marked cancelled as well as not ok,
    // and there are no details to show.
    r = korv3::setup::apply_patch12((dir / "patch.zip").string(), settings,
                                    [](const korv3::setup::Progress&) { return false; });
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Cancelled. Nothing was changed.");
    EXPECT_TRUE(r.details.empty());

    // The patch is good, but an empty settings path leaves it no place to go, and that has its own
    // sentence.
    r = korv3::setup::apply_patch12((dir / "patch.zip").string(), "", {});
    EXPECT_EQ(r.message, "There is no settings folder to put the patch in.");

    // Despite its name, old10 gets the 1.2 files. It is used further down, once one of them has
    // been removed.
    patch_folder(dir / "old10");
    for (const setuptest::Known& k : known())
        if (!k.v10.empty()) kv3test::write_file(dir / "only10" / k.name, k.v10);
    // The 1.0 contents lie under the right names, yet none is taken, since a name without 1.2's
    // contents counts for nothing. A count of 0 gives the sentence about a wrong patch.
    r = korv3::setup::apply_patch12((dir / "only10").string(), settings, {});
    EXPECT_EQ(r.message,
              "That is not the official Korvash 3 1.2 patch (none of its files were found). Choose the "
              "patch's .zip, or the folder you unpacked it into.");
    EXPECT_EQ(r.files, 0);
    // The player's sentence leaves out the path and the count; the gathering's own message, which
    // has both, is the last line of the details.
    EXPECT_TRUE(r.details.ends_with("the patch's 1.2 files not found in " + (dir / "only10").string() +
                                    " (0 of 3)\n"));

    // With 2 of the 3 left, the patch is recognised but incomplete, which has another sentence
    // than 0. The 28 in it is not the row count of this test's table, which is 3.
    fs::remove(dir / "old10" / known()[2].name);
    r = korv3::setup::apply_patch12((dir / "old10").string(), settings, {});
    EXPECT_EQ(r.message,
              "That patch is incomplete or damaged: 2 of its 28 files were found. Nothing was changed. "
              "Try another copy of the patch.");
    expect_patch_in(dir / "settings/patch12");
}

}  // namespace
