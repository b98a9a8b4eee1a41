/*
 * Drives the save archive through real files in temporary folders: callbacks are registered,
 * `qsave::save` writes a file, and the file is read back through `qsave::load` or entry by entry
 * through `qutl::Archive`. Save callbacks take their rows from an `Items` and load callbacks
 * append what they receive to a `Log`; both are reached through the `user` pointer given at
 * registration, so they must live as long as saves and loads may run. Damaged and odd files come
 * from `build_qbd`, which can write records that `save` would not. The save state is one per
 * process, so a guard object creates it and ends it again, leaving no sections behind for the next
 * test.
 */
#include "draxel/qsave/save_archive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qarchive/archive.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

// Any allocation the size of a lying length word fails the tests loudly.
extern "C" const char* __asan_default_options() {
    // AddressSanitizer finds this function by its name when it starts, hence the C linkage. The
    // limit of 256 MB is far above the largest payload used here (200000 bytes) and far below a
    // false size such as 0xfffffff0, which is almost 4 GB.
    return "max_allocation_size_mb=256";
}

namespace {

namespace fs = std::filesystem;
using kv3test::build_qbd;
using kv3test::QbdOptions;
using kv3test::QbdRow;

constexpr const char* kSeedTarget = "fuzz_save";

// One load callback call as the section saw it.
struct Call {
    // The strings own their bytes, because the name, item and data pointers a callback receives do
    // not outlast the load in a usable form.
    std::string section;
    std::string item;
    std::string bytes;
    // Lets whole vectors of calls be compared at once, so a wrong order fails as well as wrong
    // bytes.
    bool operator==(const Call&) const = default;
};

// GoogleTest prints a failed comparison through this operator. It gives the size in place of the
// bytes, since payloads run to 70000 bytes and may hold NULs.
std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << "{" << c.section << ", \"" << c.item << "\", " << c.bytes.size() << " bytes}";
}

// Calls and buffer pointers seen by every load callback of a test.
struct Log {
    std::vector<Call> calls;
    // Kept for comparing addresses only. The memory behind them is overwritten by the next entry
    // and freed at shutdown, so they must not be read through.
    std::vector<const void*> buffers;
};

// `user` must be a `Log`. The item points into a local name buffer of the load loop and the data
// into the reused load buffer, so both are copied here.
void record(qsave::Section& section, const char* item, const void* data, std::uint32_t length, void* user) {
    auto* log = static_cast<Log*>(user);
    // The explicit length keeps embedded NULs and gives an empty string for an entry of zero
    // bytes.
    log->calls.push_back({section.name, item, std::string(static_cast<const char*>(data), length)});
    log->buffers.push_back(data);
}

// Items a section writes when saved: (item, bytes) pairs.
struct Items {
    // A vector, not a map, because the order of the rows is the order of the entries in the
    // archive.
    std::vector<std::pair<std::string, std::string>> rows;
    // Used on loading alone; it may stay null when the section has no load callback.
    Log* log = nullptr;
};

// Reads the rows at the moment of saving, so a test can change them between two saves without
// registering the section again. An empty string still passes a non-null pointer with length 0,
// which adds an entry without bytes.
void write_items(qsave::Section& section, void* user) {
    for (const auto& [item, bytes] : static_cast<Items*>(user)->rows)
        section.write(item.c_str(), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// A section has one `user` pointer for both callbacks. Here it is an `Items`, so the log is taken
// out of it before `record`, which expects a `Log`, can be used.
void load_items(qsave::Section& section, const char* item, const void* data, std::uint32_t length,
                void* user) {
    record(section, item, data, length, static_cast<Items*>(user)->log);
}

// Points TMPDIR at a folder of the test (and makes `tmpfile` fail, so that the
// named temporary files are used) until the object goes away.
class NamedTempFiles {
public:
    explicit NamedTempFiles(const std::filesystem::path& folder) {
        // The value is copied, since the pointer from `getenv` may no longer hold it after
        // `setenv`.
        if (const char* old = std::getenv("TMPDIR")) saved_ = old;
        // Tells an unset variable from one set to an empty string, which `saved_` alone cannot do;
        // the destructor needs the difference to restore the environment exactly.
        had_ = std::getenv("TMPDIR") != nullptr;
        set(folder);
        // A null result makes `temp_file` take its second route, `open_entry_temp_file`. The
        // lambda captures nothing, so it converts to the plain function pointer that is expected.
        qsave::set_tmpfile_for_tests([]() -> std::FILE* { return nullptr; });
    }
    ~NamedTempFiles() {
        qsave::set_tmpfile_for_tests(nullptr);
        if (had_)
            setenv("TMPDIR", saved_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // A copy would restore the environment a second time, perhaps while the other object is still
    // in use.
    NamedTempFiles(const NamedTempFiles&) = delete;
    NamedTempFiles& operator=(const NamedTempFiles&) = delete;
    // Affects files made after the call; those already open keep the path they were made with.
    void set(const std::filesystem::path& folder) { setenv("TMPDIR", folder.string().c_str(), 1); }

private:
    std::string saved_;
    bool had_ = false;
};

// The save state for one test, shut down whatever the outcome.
struct SaveState {
    SaveState() { qsave::init(); }
    // `shutdown` calls no callback, so it does not matter that logs and items declared after this
    // object are already gone when it runs.
    ~SaveState() {
        qsave::shutdown();
        // The replacement function is held outside the save state and survives `shutdown`, so it
        // is reset separately.
        qsave::set_tmpfile_for_tests(nullptr);
    }
    SaveState(const SaveState&) = delete;
    SaveState& operator=(const SaveState&) = delete;
};

// The entries of an archive file, in index order.
std::vector<QbdRow> entries_of(const std::string& path) {
    // Uses an archive record of its own instead of the save state's. Nothing is split or skipped
    // on this route, so the header entry and the stored names are seen as they are.
    qutl::Archive a;
    a.init();
    std::vector<QbdRow> rows;
    if (a.open(path.c_str())) {
        for (std::int32_t i = 0; i < a.count; ++i) {
            std::uint32_t size = 0;
            // A null buffer asks for the size alone; the second call then reads into a string of
            // exactly that size.
            a.read_entry(i, nullptr, &size);
            std::string bytes(size, '\0');
            // `read_entry` takes the buffer's capacity through this variable and may write to it,
            // so it gets a copy.
            std::uint32_t room = size;
            EXPECT_EQ(a.read_entry(i, bytes.data(), &room), 0u);
            // A name that fills all 64 bytes has no NUL after it, so the length must be bounded.
            rows.push_back({std::string(a.index[i].name, strnlen(a.index[i].name, 64)), bytes});
        }
    }
    // Also reached when the open failed. The result is then empty, which the callers' checks on
    // the number of rows catch.
    a.destroy();
    return rows;
}

// `header(8, 7)` gives the bytes 08 00 00 00 07 00 00 00. A first word other than 8 makes a header
// that `load` treats as having the number -1.
std::string header(std::int32_t first, std::int32_t number) {
    std::string out;
    kv3test::put_i32(out, first);
    kv3test::put_i32(out, number);
    return out;
}

// Writes bytes to a file in `dir`, keeps them as a fuzz seed and returns the path.
std::string put(const kv3test::TempDir& dir, const std::string& name, const std::string& bytes) {
    kv3test::write_file(dir / name, bytes);
    kv3test::save_seed(kSeedTarget, name, bytes);
    return (dir / name).string();
}

TEST(SaveArchive, RoundTripWritesSectionsInOrderAndLoadsThemBack) {
    SaveState state;
    kv3test::TempDir dir;
    Log log;
    // More than 65535 bytes, so a length cut to 16 bits anywhere on the way would show.
    const std::string big(70000, 'w');
    Items weapons{{{"WeaponData", big}}, &log};
    // The length 3 is needed because the text starts with a NUL; without it the string would be
    // empty.
    Items mods{{{"identity", "mod-a"}, {"entry", std::string("\0\1\2", 3)}}, &log};
    Items anim{{{"Anim0001", "frames"}, {"Anim0002", ""}}, &log};
    // Registered out of order; saved by order, equal orders in registration order.
    qsave::register_section("Weapons", write_items, load_items, 1000, &weapons);
    qsave::register_section("Mods", write_items, load_items, 1, &mods);
    qsave::register_section("Anim", write_items, load_items, 52, &anim);

    const std::string path = (dir / "game.sav").string();
    ASSERT_TRUE(qsave::save(path.c_str(), 7));
    const std::vector<QbdRow> rows = entries_of(path);
    // Orders 1, 52 and 1000 put Mods, Anim and Weapons after the header, whatever the order of
    // registration. `Anim0002` must appear although it has no bytes.
    const std::vector<std::pair<std::string, std::string>> expected_rows = {
        {"qSaveHeader", header(8, 7)}, {"Mods/identity", "mod-a"}, {"Mods/entry", std::string("\0\1\2", 3)},
        {"Anim/Anim0001", "frames"},   {"Anim/Anim0002", ""},      {"Weapons/WeaponData", big},
    };
    ASSERT_EQ(rows.size(), expected_rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].name, expected_rows[k].first) << k;
        EXPECT_EQ(rows[k].bytes, expected_rows[k].second) << k;
    }
    kv3test::save_seed(kSeedTarget, "round-trip.sav", kv3test::read_file(path));

    // With 7, `load` opens the file once to compare the header's number and again to read it; with
    // -1 it skips the first pass. Both must deliver the same calls, without one for the header.
    for (std::int32_t expected : {7, -1}) {
        log.calls.clear();
        ASSERT_TRUE(qsave::load(path.c_str(), expected)) << expected;
        const std::vector<Call> want = {{"Mods", "identity", "mod-a"},
                                        {"Mods", "entry", std::string("\0\1\2", 3)},
                                        {"Anim", "Anim0001", "frames"},
                                        {"Anim", "Anim0002", ""},
                                        {"Weapons", "WeaponData", big}};
        EXPECT_EQ(log.calls, want) << expected;
    }
}

TEST(SaveArchive, WrongSaveNumberIsRefusedWithoutAnyCallback) {
    SaveState state;
    kv3test::TempDir dir;
    Log log;
    Items mods{{{"identity", "x"}}, &log};
    qsave::register_section("Mods", write_items, load_items, 1, &mods);
    const std::string path = (dir / "four.sav").string();
    ASSERT_TRUE(qsave::save(path.c_str(), 4));

    EXPECT_FALSE(qsave::load(path.c_str(), 3));
    EXPECT_TRUE(log.calls.empty());
    // The same file loads once the number is not compared, so the refusal above came from 3
    // against 4 and not from the file.
    EXPECT_TRUE(qsave::load(path.c_str(), -1));
    EXPECT_EQ(log.calls, (std::vector<Call>{{"Mods", "identity", "x"}}));
}

// Entry names as a damaged or hand-made save may hold them, and the item each
// reaches its section as (or nothing when skipped).
TEST(SaveArchive, EntryNamesAreSplitIntoSectionAndItem) {
    SaveState state;
    kv3test::TempDir dir;
    Log log;
    qsave::register_section("Mods", nullptr, record, 1, &log);
    const std::string long_item(59, 'i');  // "Mods/" + 59 fills the 64-byte field with no NUL
    // The expected items follow `split_name`. "//Mods/lead" loses its leading slashes; "Mods/a/b"
    // is split at the first slash and keeps "a/b"; "Mods/entry and more" ends at the first blank
    // of the item. "Mods /blank" names a section "Mods " with the blank included, which nobody
    // registered, and "Mods" has no slash to split at.
    struct Row {
        std::string name;
        const char* item;  // null: skipped
    } table[] = {
        {"Mods/identity", "identity"},
        {"Mods/ identity", "identity"},
        {"Mods/\t identity", "identity"},
        {"Mods/entry and more", "entry"},
        {"//Mods/lead", "lead"},
        {"Mods/a/b", "a/b"},
        {"Mods/", ""},
        {"Mods", nullptr},
        {"mods/case", nullptr},
        {"Gone/item", nullptr},
        {"Mods /blank", nullptr},
        {"qSaveHeader", nullptr},
        {"", nullptr},
        {"Mods/" + long_item + "tail", long_item.c_str()},
    };
    std::vector<QbdRow> rows;
    std::vector<Call> want;
    for (const Row& r : table) {
        // The bytes repeat the full name, so each call can be traced to its row even where several
        // names give the same item, such as "Mods/identity" and "Mods/ identity".
        rows.push_back({r.name, "<" + r.name + ">"});
        if (r.item) want.push_back({"Mods", r.item, "<" + r.name + ">"});
    }
    const std::string path = put(dir, "names.sav", build_qbd(rows));
    // The number must go unchecked: the row named "qSaveHeader" holds 13 bytes here, not 8, so it
    // counts as no header.
    ASSERT_TRUE(qsave::load(path.c_str(), -1));
    EXPECT_EQ(log.calls, want);
}

// Saves cut short or altered: whether the load is accepted, and what reaches
// the sections. Nothing may be read outside the file (the sanitizers watch).
TEST(SaveArchive, DamagedSavesAreRefusedOrSkippedSafely) {
    SaveState state;
    kv3test::TempDir dir;
    Log log;
    qsave::register_section("Mods", nullptr, record, 1, &log);

    // The payloads take 8 and 6 bytes, so the data ends at 14. The item's record has offset 8 and
    // size 6 and ends exactly there, which is allowed; size 7 would end at 15 and is refused.
    const std::vector<QbdRow> good_rows = {{"qSaveHeader", header(8, 5)}, {"Mods/identity", "abcdef"}};
    const std::string good = build_qbd(good_rows);
    const std::vector<Call> all = {{"Mods", "identity", "abcdef"}};
    const std::vector<Call> none;
    // Offset of the "Mods/identity" record's size field within `good`.
    const std::size_t data_bytes = 8 + 6;

    // `expected` is the number passed to `load`, `loads` the answer it must give, and `calls` what
    // must reach the section.
    struct Case {
        const char* name;
        std::string bytes;
        std::int32_t expected;
        bool loads;
        std::vector<Call> calls;
    };
    std::string bad_footer = good;
    // Changes the first byte of the 8-byte footer that ends the archive.
    bad_footer[bad_footer.size() - 8] = 2;
    std::string reserved = good;
    // The index starts at byte 14. Two 4-byte numbers and the 64-byte name of the first record
    // follow, so this is byte 86, the first one past that name.
    reserved[data_bytes + 8 + 64] = 'x';  // reserved bytes are never read
    // Some accepted rows are less obvious. An overlapping record is allowed as long as it stays
    // inside the data: offset 0 with size 6 delivers the first six header bytes as the item.
    // "QSAVEHEADER" is still found as the header, as the lookup ignores case; the load loop's
    // exact comparison does not skip it, but without a slash it reaches no section.
    std::vector<Case> table = {
        {"intact", good, 5, true, all},
        {"empty", "", -1, false, none},
        {"footer-only", build_qbd({}), -1, true, none},
        {"cut-by-one", good.substr(0, good.size() - 1), -1, false, none},
        {"cut-in-index", good.substr(0, good.size() - 100), -1, false, none},
        {"cut-to-data", good.substr(0, data_bytes), -1, false, none},
        {"footer-version", bad_footer, -1, false, none},
        {"count-too-large", build_qbd(good_rows, QbdOptions{}.with_count(1000)), -1, false, none},
        {"count-negative", build_qbd(good_rows, QbdOptions{}.with_count(-1)), -1, false, none},
        {"reserved-bytes", reserved, 5, true, all},
        // A record outside the data means a cut or altered save: refused whole, whatever the header says.
        {"item-size-past-data", build_qbd(good_rows, QbdOptions{}.with_record(1, std::nullopt, 7)), 5, false,
         none},
        {"item-size-huge", build_qbd(good_rows, QbdOptions{}.with_record(1, std::nullopt, 0xfffffff0u)), 5,
         false, none},
        {"item-offset-negative", build_qbd(good_rows, QbdOptions{}.with_record(1, -4, std::nullopt)), 5,
         false, none},
        {"item-offset-past-data", build_qbd(good_rows, QbdOptions{}.with_record(1, 0x7ffffff0, std::nullopt)),
         5, false, none},
        {"item-size-past-data-unchecked", build_qbd(good_rows, QbdOptions{}.with_record(1, std::nullopt, 7)),
         -1, false, none},
        {"item-overlaps-header",
         build_qbd(good_rows, QbdOptions{}.with_record(1, 0, 6)),
         5,
         true,
         {{"Mods", "identity", header(8, 5).substr(0, 6)}}},
        {"header-missing", build_qbd({{"Mods/identity", "abcdef"}}), 5, false, none},
        {"header-missing-unchecked", build_qbd({{"Mods/identity", "abcdef"}}), -1, true, all},
        {"header-short", build_qbd({{"qSaveHeader", header(8, 5).substr(0, 7)}, good_rows[1]}), 5, false,
         none},
        {"header-long", build_qbd({{"qSaveHeader", header(8, 5) + "x"}, good_rows[1]}), 5, false, none},
        {"header-first-word", build_qbd({{"qSaveHeader", header(9, 5)}, good_rows[1]}), 5, false, none},
        {"header-outside-data", build_qbd(good_rows, QbdOptions{}.with_record(0, 1000, std::nullopt)), 5,
         false, none},
        {"header-number-altered", build_qbd({{"qSaveHeader", header(8, 6)}, good_rows[1]}), 5, false, none},
        {"header-bad-but-unchecked", build_qbd({{"qSaveHeader", header(9, 5)}, good_rows[1]}), -1, true, all},
        // A first word of 8 and the number -1: the same as a refused header.
        {"header-number-minus-one", build_qbd({{"qSaveHeader", header(8, -1)}, good_rows[1]}), -1, true, all},
        {"header-name-case", build_qbd({{"QSAVEHEADER", header(8, 5)}, good_rows[1]}), 5, true, all},
        {"garbage-prefix", build_qbd(good_rows, QbdOptions{}.with_prefix("junk")), 5, true, all},
    };
    for (const Case& c : table) {
        log.calls.clear();
        const std::string path = put(dir, std::string(c.name) + ".sav", c.bytes);
        // GoogleTest allows one capture of standard error at a time, so each pass must end its
        // capture before the next begins.
        testing::internal::CaptureStderr();
        EXPECT_EQ(qsave::load(path.c_str(), c.expected), c.loads) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.calls, c.calls) << c.name;
        // The refused "item-" cases have an intact header, so they get past the number check and
        // fail at the records, where the message is printed. The prefix alone would also match
        // "item-overlaps-header", which loads.
        if (std::string_view(c.name).substr(0, 5) == "item-" && !c.loads) {
            EXPECT_EQ(err, "kv3: the saved game " + path +
                               " is damaged (a record lies outside its data): not loaded\n")
                << c.name;
        }
    }
    // With -1 the only open fails; with 5 the earlier open for the header does. Both routes must
    // answer false.
    EXPECT_FALSE(qsave::load((dir / "missing.sav").string().c_str(), -1));
    EXPECT_FALSE(qsave::load((dir / "missing.sav").string().c_str(), 5));
}

// Every prefix of a real save is refused or loads only whole entries.
TEST(SaveArchive, EveryTruncationOfASaveIsRefused) {
    SaveState state;
    kv3test::TempDir dir;
    Log log;
    Items mods{{{"identity", "abc"}, {"entry", std::string(300, 'e')}}, &log};
    qsave::register_section("Mods", write_items, load_items, 1, &mods);
    const std::string path = (dir / "whole.sav").string();
    ASSERT_TRUE(qsave::save(path.c_str(), 2));
    const std::string whole = kv3test::read_file(path);
    const std::string cut_path = (dir / "cut.sav").string();
    // Stops one byte short of the full size, since the whole file would load. The number is left
    // unchecked, so each refusal has to come from the archive's structure and not from the header.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        kv3test::write_file(cut_path, whole.substr(0, n));
        log.calls.clear();
        EXPECT_FALSE(qsave::load(cut_path.c_str(), -1)) << n;
        EXPECT_TRUE(log.calls.empty()) << n;
    }
}

TEST(SaveArchive, UnregisteredAndDuplicateSectionsAndLongNames) {
    SaveState state;
    kv3test::TempDir dir;
    Log first;
    Log second;
    const std::string long_item(70, 'L');
    Items weapons{{{"WeaponData", "w"}}, &first};
    Items old{{{"item", "o"}}, &first};
    Items dup{{{"other", "d"}}, &second};
    qsave::register_section("Weapons", write_items, load_items, 1000, &weapons);
    qsave::register_section("Weapons", write_items, load_items, 1, &dup);  // ignored: first callbacks kept
    qsave::register_section("Old", write_items, load_items, 5, &old);
    qsave::register_section("Anim", nullptr, nullptr, 52, nullptr);  // no callbacks: nothing written or read
    qsave::register_section(nullptr, write_items, load_items, 0, &dup);
    // "RunningAnim/" has 12 characters, so with 70 more the name is 82 long. Formatting cuts it to
    // 79 and the name field to 64, which leaves 52 of the item's letters.
    Items longer{{{long_item, "long"}}, &first};
    qsave::register_section("RunningAnim", write_items, load_items, 51, &longer);
    const std::string path = (dir / "s.sav").string();
    ASSERT_TRUE(qsave::save(path.c_str(), 1));
    const std::vector<QbdRow> rows = entries_of(path);
    // The header and three sections: Anim has no save callback and the null name was refused.
    // Weapons comes last, so it kept order 1000 and did not take the 1 of the second registration.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].name, "Old/item");
    // "%s/%s" cut to the 64-byte name field.
    EXPECT_EQ(rows[2].name, ("RunningAnim/" + long_item).substr(0, 64));
    EXPECT_EQ(rows[3].name, "Weapons/WeaponData");

    // A fresh state without the "Old" section: its entry is skipped without a word.
    qsave::shutdown();
    // The new state has no sections, so the same names can be registered again with other
    // callbacks. The guard at the top of the test ends this state too.
    qsave::init();
    qsave::register_section("Weapons", nullptr, record, 1000, &second);
    qsave::register_section("RunningAnim", nullptr, record, 51, &second);
    ASSERT_TRUE(qsave::load(path.c_str(), 1));
    EXPECT_EQ(second.calls, (std::vector<Call>{{"RunningAnim", long_item.substr(0, 64 - 12), "long"},
                                               {"Weapons", "WeaponData", "w"}}));
    EXPECT_TRUE(first.calls.empty());
}

TEST(SaveArchive, TwoSavesAreIndependentAndTheLoadBufferKeepsItsLargestSize) {
    SaveState state;
    kv3test::TempDir dir;
    Log log;
    Items mods{{{"big", std::string(5000, 'b')}}, &log};
    qsave::register_section("Mods", write_items, load_items, 1, &mods);
    const std::string big_path = (dir / "big.sav").string();
    ASSERT_TRUE(qsave::save(big_path.c_str(), 1));
    // The section stays registered; `write_items` finds the new rows through the same pointer.
    mods.rows = {{"small", "s"}};
    const std::string small_path = (dir / "small.sav").string();
    ASSERT_TRUE(qsave::save(small_path.c_str(), 2));
    EXPECT_EQ(entries_of(big_path).size(), 2u);
    EXPECT_EQ(entries_of(small_path).size(), 2u);
    EXPECT_EQ(entries_of(small_path)[1].name, "Mods/small");

    // The sizes are 5000, 1 and 5000 bytes. The first load grows the buffer to 5000, and that
    // capacity covers the other two. Starting with the small file would have the buffer replaced
    // at the next load.
    ASSERT_TRUE(qsave::load(big_path.c_str(), 1));
    ASSERT_TRUE(qsave::load(small_path.c_str(), 2));
    ASSERT_TRUE(qsave::load(big_path.c_str(), 1));
    ASSERT_EQ(log.calls.size(), 3u);
    EXPECT_EQ(log.calls[1], (Call{"Mods", "small", "s"}));
    EXPECT_EQ(log.calls[2].bytes, std::string(5000, 'b'));
    // The buffer grown for the large entry serves the later ones without being replaced.
    EXPECT_EQ(log.buffers[1], log.buffers[0]);
    EXPECT_EQ(log.buffers[2], log.buffers[0]);
}

TEST(SaveArchive, NothingHappensWithoutASaveState) {
    kv3test::TempDir dir;
    const std::string path = (dir / "none.sav").string();
    // The null `user` would be dereferenced by `write_items` if this registration had any effect
    // and a save ran.
    qsave::register_section("Mods", write_items, nullptr, 1, nullptr);
    EXPECT_FALSE(qsave::save(path.c_str(), 1));
    EXPECT_FALSE(fs::exists(path));
    // The file is well formed, so the refusal of the load can come only from the absent state.
    kv3test::write_file(path, build_qbd({{"qSaveHeader", header(8, 1)}}));
    EXPECT_FALSE(qsave::load(path.c_str(), -1));
    EXPECT_EQ(qsave::temp_file(), nullptr);
    EXPECT_EQ(qsave::data_to_temp_file("x", 1), nullptr);
    qsave::close_temp_files();
    qsave::shutdown();
}

TEST(SaveArchive, FailedWritesAreReportedAsFailures) {
    SaveState state;
    kv3test::TempDir dir;
    Items mods{{{"identity", std::string(100000, 'x')}}, nullptr};
    qsave::register_section("Mods", write_items, nullptr, 1, &mods);
    EXPECT_FALSE(qsave::save((dir / "no-such-folder" / "a.sav").string().c_str(), 1));
    // On Linux this device opens normally but writes to it fail for lack of space, so the failure
    // comes after the archive was created. The check is left out where the device does not exist.
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(qsave::save("/dev/full", 1));
    }
    // A section that hands over a null buffer with a length.
    struct Bad {
        static void save(qsave::Section& s, void*) { s.write("bad", nullptr, 4); }
    };
    // The Mods section is still registered and writes normally before this one, so the false
    // result comes from the null buffer.
    qsave::register_section("Bad", Bad::save, nullptr, 2, nullptr);
    EXPECT_FALSE(qsave::save((dir / "bad.sav").string().c_str(), 1));
}

// Callbacks that write outside a save, save or load again, or register sections
// while running do not disturb the operation in progress.
TEST(SaveArchive, CallbacksCannotDisturbTheRunningOperation) {
    SaveState state;
    kv3test::TempDir dir;
    // Member functions of a local struct cannot use the ordinary local variables of the test, so
    // what they share with it is static. Statics outlive the test, hence the `clear` before use.
    static std::string path;
    path = (dir / "nested.sav").string();
    static std::vector<bool> nested;
    nested.clear();
    struct Cb {
        static void save(qsave::Section& s, void*) {
            // Both calls are turned away by the busy flag. A nested save would otherwise recreate
            // the very file that is being written.
            nested.push_back(qsave::save(path.c_str(), 9));
            nested.push_back(qsave::load(path.c_str(), -1));
            // The list of sections may be reallocated here, but each section has its own
            // allocation, so `s` stays valid. `save` took the number of sections before its loop,
            // so the new one waits for the next save.
            qsave::register_section("Late", Cb::save, nullptr, 0, nullptr);
            qsave::shutdown();  // refused while saving
            s.write("item", "abc", 3);
        }
        static void load(qsave::Section& s, const char*, const void*, std::uint32_t, void*) {
            s.write("during-load", "zz", 2);  // ignored: no save is running
            // Without the busy flag this would load the same file from within its own callback
            // without end.
            nested.push_back(qsave::load(path.c_str(), -1));
        }
    };
    qsave::register_section("Mods", Cb::save, Cb::load, 1, nullptr);
    ASSERT_TRUE(qsave::save(path.c_str(), 3));
    // One pair of answers means that the callback ran once, so "Late", which shares it, was not
    // saved in this run.
    EXPECT_EQ(nested, (std::vector<bool>{false, false}));
    std::vector<QbdRow> rows = entries_of(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].name, "Mods/item");

    nested.clear();
    ASSERT_TRUE(qsave::load(path.c_str(), 3));
    EXPECT_EQ(nested, std::vector<bool>{false});
    EXPECT_EQ(entries_of(path).size(), 2u);
    // The late section is saved from the next save on, first by its order.
    nested.clear();
    // Order 0 now sorts "Late" before "Mods". Its callback registers "Late" once more, which is
    // ignored as a duplicate.
    ASSERT_TRUE(qsave::save(path.c_str(), 4));
    rows = entries_of(path);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].name, "Late/item");
}

// The folder is listed in no defined order, so callers compare the number of names or look at them
// one by one.
std::vector<std::string> entry_files(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

TEST(SaveArchive, WriteFileAddsAWholeFileAndClosesTheTemporaryFiles) {
    SaveState state;
    kv3test::TempDir dir;
    // Separate from the folder of the archive, so that the counts of files below see temporary
    // files alone.
    kv3test::TempDir temp_folder;
    static fs::path temps;
    temps = temp_folder.path();
    NamedTempFiles named(temps);
    struct Cb {
        static void save(qsave::Section& s, void*) {
            std::FILE* f = qsave::temp_file();
            ASSERT_NE(f, nullptr);
            std::fputs("state written by an old module", f);  // left unflushed, position at the end
            std::FILE* other = qsave::temp_file();
            ASSERT_NE(other, nullptr);
            EXPECT_EQ(entry_files(temps).size(), 2u);
            // Copies from the start of the file whatever its position, then closes `other` as well
            // as `f`; neither may be used afterwards.
            s.write_file(f, "FileState");
            // Every temporary file handed out is closed (and, made by name, removed).
            EXPECT_TRUE(entry_files(temps).empty());
            // A null file adds no entry, as the count of three rows below confirms, but the
            // temporary files would still be closed.
            s.write_file(nullptr, "Nothing");
            std::FILE* large = qsave::temp_file();
            ASSERT_NE(large, nullptr);
            // Copying goes in chunks of 65536 bytes, so this takes three full chunks and a rest of
            // 3392. The marked byte at 123456 lies in the second chunk and would move if a chunk
            // were lost or doubled.
            std::string bytes(200000, 'q');
            bytes[123456] = 'Z';
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), large), bytes.size());
            s.write_file(large, "Large");
            EXPECT_TRUE(entry_files(temps).empty());
        }
    };
    qsave::register_section("Weapons", Cb::save, nullptr, 1000, nullptr);
    const std::string path = (dir / "files.sav").string();
    ASSERT_TRUE(qsave::save(path.c_str(), 1));
    const std::vector<QbdRow> rows = entries_of(path);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].name, "Weapons/FileState");
    EXPECT_EQ(rows[1].bytes, "state written by an old module");
    EXPECT_EQ(rows[2].name, "Weapons/Large");
    ASSERT_EQ(rows[2].bytes.size(), 200000u);
    EXPECT_EQ(rows[2].bytes[123456], 'Z');
}

// When the C library cannot make a temporary file, named ones in the system's
// temporary folder stand in and are removed when closed.
TEST(SaveArchive, NamedTemporaryFilesStandInWhenTmpfileFails) {
    SaveState state;
    kv3test::TempDir dir;
    NamedTempFiles named(dir.path());

    std::FILE* a = qsave::temp_file();
    std::FILE* b = qsave::data_to_temp_file("saved bytes", 11);
    // Null data is accepted when the length is 0 and gives an empty file.
    std::FILE* empty = qsave::data_to_temp_file(nullptr, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(empty, nullptr);
    std::vector<std::string> names = entry_files(dir.path());
    EXPECT_EQ(names.size(), 3u);
    for (const std::string& n : names) {
        EXPECT_EQ(n.rfind("kv3-entry-", 0), 0u) << n;
        EXPECT_EQ(n.substr(n.size() - 4), ".tmp") << n;
    }
    // Opened for reading and writing; the data file is rewound.
    char got[16] = {};
    // Asks for 16 bytes and gets 11. The buffer started as zeros, so the text is terminated
    // without further work.
    EXPECT_EQ(std::fread(got, 1, sizeof got, b), 11u);
    EXPECT_EQ(std::string(got), "saved bytes");
    ASSERT_GE(std::fputs("more", a), 0);
    // C requires a repositioning between writing to and reading from the same stream.
    std::rewind(a);
    EXPECT_EQ(std::fread(got, 1, sizeof got, a), 4u);
    // The buffer still holds the end of the earlier text ("mored bytes"), so the length must be
    // given.
    EXPECT_EQ(std::string(got, 4), "more");
    EXPECT_EQ(std::fgetc(empty), EOF);

    qsave::close_temp_files();
    EXPECT_TRUE(entry_files(dir.path()).empty());
    // With no folder to make them in, there is no temporary file at all.
    named.set(dir / "missing");
    EXPECT_EQ(qsave::temp_file(), nullptr);
    EXPECT_EQ(qsave::data_to_temp_file("x", 1), nullptr);
}

TEST(SaveArchive, DataToTempFileGivesTheBytesBack) {
    SaveState state;
    std::string bytes(100000, '\0');
    // Multiplying by 7, an odd number, runs through all 256 byte values before repeating, so NULs
    // and line ends are covered; for k = 37 the product 259 is stored as 3.
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(k * 7);
    std::FILE* f = qsave::data_to_temp_file(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ASSERT_NE(f, nullptr);
    // One byte more than was written, so that a file with surplus bytes would make the count
    // differ.
    std::string back(bytes.size() + 1, '\0');
    EXPECT_EQ(std::fread(back.data(), 1, back.size(), f), bytes.size());
    back.resize(bytes.size());
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(qsave::data_to_temp_file(nullptr, 4), nullptr);
    qsave::close_temp_files();
}

}  // namespace

namespace {

// The registry's rules as the engine modules meet them at their start: the
// mods' record registered twice keeps its first callbacks, the sections are
// saved by ascending key, and a registry that has ended takes no more.
TEST(SaveRegistry, KeysOrderTheSectionsAndTheFirstModsRegistrationStays) {
    kv3test::TempDir dir;
    Log log;
    Log second;
    Items weapons{{{"WeaponData", "w"}}, &log};
    Items mods{{{"identity", "m"}}, &log};
    Items other_mods{{{"identity", "other"}}, &second};
    Items anim{{{"Anim0001", "a"}}, &log};
    {
        // Lives in an inner block so that the state ends before the registration that follows it.
        SaveState state;
        qsave::register_section("Weapons", write_items, load_items, 1000, &weapons);
        qsave::register_section("Mods", write_items, load_items, 1, &mods);
        qsave::register_section("AnimActivation", write_items, load_items, 50, &anim);
        qsave::register_section("Mods", write_items, load_items, 2000, &other_mods);
        const std::string path = (dir / "order.sav").string();
        ASSERT_TRUE(qsave::save(path.c_str(), 3));
        std::vector<std::string> names;
        for (const QbdRow& row : entries_of(path)) names.push_back(row.name);
        // Mods comes first, so it kept order 1; with the 2000 of the second registration it would
        // stand after Weapons.
        EXPECT_EQ(names, (std::vector<std::string>{"qSaveHeader", "Mods/identity", "AnimActivation/Anim0001",
                                                   "Weapons/WeaponData"}));
    }
    // After the shutdown (the state's end) a registration changes nothing, and
    // a new registry starts empty.
    qsave::register_section("Mods", write_items, load_items, 1, &other_mods);
    SaveState fresh;
    const std::string path = (dir / "empty.sav").string();
    ASSERT_TRUE(qsave::save(path.c_str(), 1));
    // Just the header: neither the sections of the ended state nor the registration made between
    // the two states carried over.
    EXPECT_EQ(entries_of(path).size(), 1u);
    EXPECT_TRUE(second.calls.empty());
}

}  // namespace
