#include "draxel/qarchive/archive.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/open_counter.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"

// Any allocation the size of a lying length word (hundreds of MiB or more) fails the tests loudly.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256"; }

namespace {

namespace fs = std::filesystem;
using kv3test::build_qbd;
using kv3test::QbdOptions;
using kv3test::QbdRow;

constexpr const char* kSeedTarget = "fuzz_qbd";

// An archive record that is destroyed whatever the test's outcome.
struct Held {
    qutl::Archive a;
    Held() { a.init(); }
    ~Held() { a.destroy(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

// Writes the bytes to a file in `dir`, saves them as a fuzz seed and returns the path.
std::string put(const kv3test::TempDir& dir, const std::string& name, const std::string& bytes) {
    fs::path p = dir / name;
    kv3test::write_file(p, bytes);
    kv3test::save_seed(kSeedTarget, name, bytes);
    return p.string();
}

std::string entry_bytes(qutl::Archive& a, std::int32_t i) {
    std::uint32_t size = 0;
    std::uint32_t first = a.read_entry(i, nullptr, &size);
    EXPECT_EQ(first, size ? qutl::kArchiveBufferTooSmall : 0u);
    std::string out(size, '\0');
    std::uint32_t room = size;
    EXPECT_EQ(a.read_entry(i, out.data(), &room), 0u);
    EXPECT_EQ(room, size);
    return out;
}

std::string name64(char fill) {
    return std::string(64, fill);
}

const std::vector<QbdRow> kTwoRows = {{"aiv.qrd", "first entry bytes"}, {"Mission.QRD", "second"}};

// ---- Opening and the footer.

TEST(ArchiveOpen, FootersAndIndexSizes) {
    kv3test::TempDir dir;
    std::string ten(10, 'd');
    std::string big(148, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        bool opens;
        std::int32_t count;
    };
    std::string seven = build_qbd({}).substr(1);
    std::string overflow_count;
    kv3test::put_qbd_footer(overflow_count, 1, 0x7fffffff);
    std::string exact_index;  // an index with data of length 0
    kv3test::put_qbd_record(exact_index, 0, 0, "empty");
    kv3test::put_qbd_footer(exact_index, 1, 1);
    const std::vector<Case> cases = {
        {"empty-footer", build_qbd({}), true, 0},
        {"seven-bytes", seven, false, 0},
        {"zero-bytes", "", false, 0},
        {"version-2", build_qbd({}, QbdOptions{}.with_version(2)), false, 0},
        {"version-0", build_qbd({{"a", ten}}, QbdOptions{}.with_version(0)), false, 0},
        {"negative-count", build_qbd({{"a", ten}}, QbdOptions{}.with_count(-1)), false, 0},
        {"count-one-too-many", build_qbd({{"a", ten}}, QbdOptions{}.with_count(2)), false, 0},
        {"count-huge", overflow_count, false, 0},
        {"count-min", build_qbd({}, QbdOptions{}.with_count(INT32_MIN)), false, 0},
        {"index-exactly-fits", exact_index, true, 1},
        {"two-rows", build_qbd(kTwoRows), true, 2},
        // One record too many still fits when the data is large enough: the index then starts inside
        // the data and its first record is made of entry bytes.
        {"count-reaches-into-data", build_qbd({{"a", big}}, QbdOptions{}.with_count(2)), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = put(dir, std::string(c.name) + ".qbd", c.bytes);
        Held h;
        EXPECT_EQ(h.a.open(path.c_str()), c.opens);
        ASSERT_NE(h.a.path, nullptr);
        EXPECT_STREQ(h.a.path, path.c_str());
        EXPECT_EQ(h.a.count, c.count);
        if (c.opens) {
            EXPECT_NE(h.a.index, nullptr);
            EXPECT_GT(h.a.capacity, h.a.count);
            EXPECT_EQ(std::ftell(h.a.file), 0);
            EXPECT_EQ(h.a.data_end(), static_cast<std::int32_t>(c.bytes.size()) - 148 * c.count - 8);
        }
    }
}

TEST(ArchiveOpen, MissingFileKeepsNoPath) {
    kv3test::TempDir dir;
    Held h;
    EXPECT_FALSE(h.a.open((dir / "absent.qbd").string().c_str()));
    EXPECT_EQ(h.a.file, nullptr);
    EXPECT_EQ(h.a.path, nullptr);
    EXPECT_FALSE(h.a.read_index());
    EXPECT_EQ(h.a.data_end(), 0);
}

TEST(ArchiveOpen, RefusedIndexLeavesPathUntilDestroy) {
    kv3test::TempDir dir;
    std::string path = put(dir, "v2.qbd", build_qbd(kTwoRows, QbdOptions{}.with_version(2)));
    qutl::Archive a;
    a.init();
    EXPECT_FALSE(a.open(path.c_str()));
    EXPECT_NE(a.file, nullptr);
    EXPECT_EQ(a.index, nullptr);
    EXPECT_TRUE(a.close());
    // Without an index array the path copy stays until destroy.
    EXPECT_EQ(a.file, nullptr);
    ASSERT_NE(a.path, nullptr);
    EXPECT_STREQ(a.path, path.c_str());
    a.destroy();
    EXPECT_EQ(a.path, nullptr);
}

TEST(ArchiveOpen, ReadIndexIsBoundedByTheFileNotTheCount) {
    // 1000 records really in the file: the index array holds what the file holds and no more.
    kv3test::TempDir dir;
    std::vector<QbdRow> rows;
    for (int i = 0; i < 1000; ++i)
        rows.push_back({"e" + std::to_string(i), std::string(1, char('a' + i % 26))});
    std::string path = put(dir, "many.qbd", build_qbd(rows));
    Held h;
    ASSERT_TRUE(h.a.open(path.c_str()));
    EXPECT_EQ(h.a.count, 1000);
    EXPECT_GE(h.a.capacity, 1001);
    EXPECT_EQ(h.a.find_entry("E999"), 999);
    EXPECT_EQ(entry_bytes(h.a, 999), std::string(1, char('a' + 999 % 26)));
}

TEST(ArchiveOpen, DataEndKeepsThePosition) {
    kv3test::TempDir dir;
    std::string bytes = build_qbd(kTwoRows);
    std::string path = put(dir, "two.qbd", bytes);
    Held h;
    ASSERT_TRUE(h.a.open(path.c_str()));
    ASSERT_EQ(std::fseek(h.a.file, 5, SEEK_SET), 0);
    EXPECT_EQ(h.a.data_end(), static_cast<std::int32_t>(kTwoRows[0].bytes.size() + kTwoRows[1].bytes.size()));
    EXPECT_EQ(std::ftell(h.a.file), 5);
}

// ---- Finding entries.

TEST(ArchiveFind, NamesMatchIgnoringAsciiCaseOnly) {
    kv3test::TempDir dir;
    const std::vector<QbdRow> rows = {
        {"aiv.qrd", "1"},
        {"dup.qrd", "2"},
        {"DUP.QRD", "3"},
        {"[x]@", "4"},
        {"\xe9t\xe9", "5"},
        {name64('n'), "6"},
        {name64('k') + "tail", "7"},
    };
    std::string path = put(dir, "names.qbd", build_qbd(rows, QbdOptions{}.with_reserved_fill('n')));
    Held h;
    ASSERT_TRUE(h.a.open(path.c_str()));
    struct Case {
        std::string key;
        std::int32_t found;
    };
    const std::vector<Case> cases = {
        {"aiv.qrd", 0},
        {"AIV.QRD", 0},
        {"AiV.qRd", 0},
        {"aiv", -1},
        {"aiv.qrdx", -1},
        {"", -1},
        {"dup.qrd", 1},  // the first of two records with the same name
        {"Dup.Qrd", 1},
        {"[x]@", 3},
        {"{x}`", -1},       // '[' ']' '@' are not capitals of '{' '}' '`'
        {"\xc9T\xc9", -1},  // letters outside A-Z are not folded
        {"\xe9T\xe9", 4},
        {name64('n'), 5},  // 64 characters, no NUL in the field, reserved bytes not read
        {name64('N'), 5},
        {name64('n').substr(0, 63), -1},
        {name64('n') + "n", -1},
        {name64('k'), 6},  // a longer name was cut to 64 bytes
        {name64('k') + "tail", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(h.a.find_entry(c.key.c_str()), c.found) << c.key;
    EXPECT_EQ(h.a.find_entry(nullptr), -1);
}

// ---- Reading entries.

TEST(ArchiveRead, TwoCallUseAndCapacity) {
    kv3test::TempDir dir;
    const std::vector<QbdRow> rows = {{"a", "alpha"}, {"empty", ""}, {"b", "bravo bytes"}};
    std::string path = put(dir, "read.qbd", build_qbd(rows));
    Held h;
    ASSERT_TRUE(h.a.open(path.c_str()));

    std::uint32_t size = 0;
    EXPECT_EQ(h.a.read_entry(2, nullptr, &size), qutl::kArchiveBufferTooSmall);
    EXPECT_EQ(size, 11u);
    std::string buffer(size, '?');
    EXPECT_EQ(h.a.read_entry(2, buffer.data(), &size), 0u);
    EXPECT_EQ(buffer, "bravo bytes");

    // A capacity one short returns 65538 with the size, and reads nothing.
    char small[16];
    std::memset(small, '?', sizeof small);
    size = 10;
    EXPECT_EQ(h.a.read_entry(2, small, &size), 65538u);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(small[0], '?');

    // A null buffer with enough capacity: 0, the size, no read and no seek.
    ASSERT_EQ(std::fseek(h.a.file, 3, SEEK_SET), 0);
    size = 100;
    EXPECT_EQ(h.a.read_entry(0, nullptr, &size), 0u);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::ftell(h.a.file), 3);

    // A larger buffer reads only the entry.
    size = sizeof small;
    std::memset(small, '?', sizeof small);
    EXPECT_EQ(h.a.read_entry(0, small, &size), 0u);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::string(small, 6), "alpha?");

    // An empty entry with capacity 0.
    size = 0;
    EXPECT_EQ(h.a.read_entry(1, nullptr, &size), 0u);
    EXPECT_EQ(size, 0u);
}

TEST(ArchiveRead, BadIndexChangesNothing) {
    kv3test::TempDir dir;
    std::string path = put(dir, "bad-index.qbd", build_qbd(kTwoRows));
    Held h;
    ASSERT_TRUE(h.a.open(path.c_str()));
    for (std::int32_t i : {-1, 2, 3, INT32_MAX, INT32_MIN}) {
        std::uint32_t size = 77;
        char buffer[4] = {'?', '?', '?', '?'};
        EXPECT_EQ(h.a.read_entry(i, buffer, &size), 65537u) << i;
        EXPECT_EQ(size, 77u);
        EXPECT_EQ(buffer[0], '?');
        EXPECT_EQ(h.a.seek_entry(i, &size), nullptr) << i;
        EXPECT_EQ(size, 77u);
    }
    // A record with no index at all.
    qutl::Archive empty;
    empty.init();
    std::uint32_t size = 5;
    EXPECT_EQ(empty.read_entry(0, nullptr, &size), 65537u);
    EXPECT_EQ(empty.seek_entry(0, &size), nullptr);
    EXPECT_EQ(empty.find_entry("a"), -1);
    EXPECT_EQ(size, 5u);
}

TEST(ArchiveRead, SeekEntryPositionsTheFile) {
    kv3test::TempDir dir;
    std::string path = put(dir, "seek.qbd", build_qbd(kTwoRows, QbdOptions{}.with_prefix("junk")));
    Held h;
    ASSERT_TRUE(h.a.open(path.c_str()));
    std::uint32_t size = 0;
    std::FILE* f = h.a.seek_entry(1, &size);
    ASSERT_EQ(f, h.a.file);
    EXPECT_EQ(size, 6u);
    char buffer[6];
    ASSERT_EQ(std::fread(buffer, 1, 6, f), 6u);
    EXPECT_EQ(std::string(buffer, 6), "second");
    // Without a size pointer.
    ASSERT_EQ(h.a.seek_entry(0, nullptr), h.a.file);
    EXPECT_EQ(std::ftell(h.a.file), 4);
}

// Records whose bytes lie outside the data stay listed but cannot be read.
TEST(ArchiveRead, RecordsOutsideTheDataAreRefused) {
    kv3test::TempDir dir;
    const std::vector<QbdRow> rows = {{"one", "0123456789"}, {"two", "abcdef"}};
    const std::int32_t data = 16;  // the data end
    struct Case {
        const char* name;
        std::optional<std::int32_t> offset;
        std::optional<std::uint32_t> size;
        bool readable;
    };
    const std::vector<Case> cases = {
        {"as-written", std::nullopt, std::nullopt, true},
        {"top-bit-offset", std::int32_t(0x80000000u), std::nullopt, false},
        {"offset-minus-one", -1, std::nullopt, false},
        {"ends-at-data-end", 10, 6, true},
        {"one-past-data-end", 11, 6, false},
        {"into-the-index", data - 2, 4, false},
        {"offset-at-data-end-empty", data, 0, true},
        {"offset-past-data-end-empty", data + 1, 0, false},
        {"huge-size", 0, 0xffffffffu, false},
        {"size-wraps-int32", 10, 0x7ffffff8u, false},
        {"offset-max", INT32_MAX, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = put(dir, std::string(c.name) + ".qbd",
                               build_qbd(rows, QbdOptions{}.with_record(1, c.offset, c.size)));
        Held h;
        ASSERT_TRUE(h.a.open(path.c_str()));
        ASSERT_EQ(h.a.data_end(), data);
        EXPECT_EQ(h.a.find_entry("TWO"), 1);
        ASSERT_EQ(std::fseek(h.a.file, 2, SEEK_SET), 0);
        std::uint32_t size = 1234;
        std::FILE* f = h.a.seek_entry(1, &size);
        std::uint32_t room = 1234;
        std::uint32_t result = h.a.read_entry(1, nullptr, &room);
        if (c.readable) {
            EXPECT_EQ(f, h.a.file);
            EXPECT_EQ(size, c.size.value_or(6));
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(room, size);
        } else {
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(size, 1234u);
            EXPECT_EQ(result, 65537u);
            EXPECT_EQ(room, 1234u);
            EXPECT_EQ(std::ftell(h.a.file), 2);  // not moved
        }
        // The sound record beside it is untouched.
        EXPECT_EQ(entry_bytes(h.a, 0), "0123456789");
    }
}

TEST(ArchiveRead, RecordMadeOfEntryBytesIsRefused) {
    // Footer count one too large over 148 bytes of 'x': record 0 is read from the data, its offset
    // 0x78787878 lies far beyond the data.
    kv3test::TempDir dir;
    std::string path = put(dir, "garbage-record.qbd",
                           build_qbd({{"real", std::string(148, 'x')}}, QbdOptions{}.with_count(2)));
    Held h;
    ASSERT_TRUE(h.a.open(path.c_str()));
    ASSERT_EQ(h.a.count, 2);
    EXPECT_EQ(h.a.data_end(), 0);
    EXPECT_EQ(h.a.seek_entry(0, nullptr), nullptr);
    EXPECT_EQ(h.a.find_entry("real"), 1);
    std::uint32_t size = 0;
    EXPECT_EQ(h.a.read_entry(1, nullptr, &size), 65537u);  // its 148 bytes now lie past the data end
    EXPECT_EQ(h.a.find_entry(name64('x').c_str()), 0);
}

// ---- Creating archives.

std::uint32_t write_via_writer(std::FILE* file, void* user) {
    const auto* text = static_cast<const std::string*>(user);
    return static_cast<std::uint32_t>(std::fwrite(text->data(), 1, text->size(), file));
}

TEST(ArchiveCreate, LayoutMatchesTheTable) {
    kv3test::TempDir dir;
    const std::vector<QbdRow> rows = {
        {"aiv.qrd", "first entry"},           {"empty", ""},
        {"made-by-writer", "writer's bytes"}, {name64('L'), "sixty-four"},
        {name64('C') + "cut", "long name"},
    };
    std::string path = (dir / "made.qbd").string();
    {
        Held h;
        ASSERT_TRUE(h.a.create(path.c_str()));
        EXPECT_STREQ(h.a.path, path.c_str());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i == 2) {
                std::string bytes = rows[i].bytes;
                EXPECT_TRUE(h.a.add_entry_with(rows[i].name.c_str(), write_via_writer, &bytes));
            } else {
                EXPECT_TRUE(h.a.add_entry(rows[i].name.c_str(), rows[i].bytes.data(),
                                          static_cast<std::uint32_t>(rows[i].bytes.size())));
            }
        }
        EXPECT_EQ(h.a.count, 5);
        EXPECT_EQ(h.a.index_dirty, 1);
        // Entries can be read back while the archive is still being written.
        EXPECT_EQ(entry_bytes(h.a, 2), "writer's bytes");
        EXPECT_TRUE(h.a.close());
        EXPECT_EQ(h.a.write_failed, 0);
        EXPECT_EQ(h.a.file, nullptr);
        EXPECT_EQ(h.a.path, nullptr);
        EXPECT_EQ(h.a.index, nullptr);
        EXPECT_EQ(h.a.count, 0);
        EXPECT_EQ(h.a.capacity, 0);
        EXPECT_EQ(h.a.index_dirty, 0);
    }
    std::string written = kv3test::read_file(path);
    EXPECT_EQ(written, build_qbd(rows));
    kv3test::save_seed(kSeedTarget, "made.qbd", written);

    Held h;
    ASSERT_TRUE(h.a.open(path.c_str()));
    ASSERT_EQ(h.a.count, 5);
    EXPECT_EQ(h.a.find_entry("AIV.qrd"), 0);
    EXPECT_EQ(h.a.find_entry("MADE-BY-WRITER"), 2);
    EXPECT_EQ(h.a.find_entry(name64('L').c_str()), 3);
    EXPECT_EQ(h.a.find_entry(name64('c').c_str()), 4);
    for (std::int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(entry_bytes(h.a, i), rows[static_cast<std::size_t>(i)].bytes);
}

TEST(ArchiveCreate, TwoEntriesGiveExactBytes) {
    kv3test::TempDir dir;
    std::string path = (dir / "two.qbd").string();
    {
        Held h;
        ASSERT_TRUE(h.a.create(path.c_str()));
        h.a.add_entry("one", "AB", 2);
        h.a.add_entry("two", "CDE", 3);
        h.a.close();
    }
    std::string expect = "ABCDE";
    kv3test::put_qbd_record(expect, 0, 2, "one");
    kv3test::put_qbd_record(expect, 2, 3, "two");
    expect += std::string("\x01\0\0\0\x02\0\0\0", 8);
    EXPECT_EQ(kv3test::read_file(path), expect);
    ASSERT_EQ(expect.size(), 5u + 2 * 148 + 8);
}

// An archive written into a file its caller owns (the temporary file of a
// replacement): the same bytes, flushed at close, and the file stays open for
// the caller to close.
TEST(ArchiveCreate, IntoACallersFileWhichStaysOpen) {
    kv3test::TempDir dir;
    const std::string path = (dir / "into.qbd").string();
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    {
        Held h;
        EXPECT_FALSE(h.a.create_in(nullptr, "none.qbd"));
        ASSERT_TRUE(h.a.create_in(f, "into.qbd"));
        EXPECT_STREQ(h.a.path, "into.qbd");
        h.a.add_entry("one", "AB", 2);
        h.a.add_entry("two", "CDE", 3);
        EXPECT_EQ(entry_bytes(h.a, 1), "CDE");
        EXPECT_TRUE(h.a.close());
        EXPECT_EQ(h.a.write_failed, 0);
        EXPECT_EQ(h.a.file, nullptr);
        EXPECT_EQ(h.a.borrowed_file, 0);
    }
    std::string expect = "ABCDE";
    kv3test::put_qbd_record(expect, 0, 2, "one");
    kv3test::put_qbd_record(expect, 2, 3, "two");
    expect += std::string("\x01\0\0\0\x02\0\0\0", 8);
    EXPECT_EQ(kv3test::read_file(path), expect);
    EXPECT_EQ(std::ftell(f), static_cast<long>(expect.size()));  // still open
    EXPECT_EQ(std::fclose(f), 0);
}

TEST(ArchiveCreate, ReadOnlyArchiveIsNeverRewritten) {
    kv3test::TempDir dir;
    std::string bytes = build_qbd(kTwoRows, QbdOptions{}.with_reserved_fill('r'));
    std::string path = put(dir, "read-only.qbd", bytes);
    {
        Held h;
        ASSERT_TRUE(h.a.open(path.c_str()));
        EXPECT_EQ(entry_bytes(h.a, 0), kTwoRows[0].bytes);
        EXPECT_TRUE(h.a.close());
        EXPECT_EQ(h.a.path, nullptr);
        EXPECT_EQ(h.a.write_failed, 0);
    }
    EXPECT_EQ(kv3test::read_file(path), bytes);
}

TEST(ArchiveCreate, CreateTruncatesAndCloseTwiceIsHarmless) {
    kv3test::TempDir dir;
    std::string path = put(dir, "old.qbd", build_qbd(kTwoRows));
    Held h;
    ASSERT_TRUE(h.a.create(path.c_str()));
    EXPECT_TRUE(h.a.close());
    EXPECT_TRUE(h.a.close());
    // Nothing was added: no index was written, so the empty file is refused later.
    EXPECT_EQ(kv3test::read_file(path), "");
    EXPECT_FALSE(h.a.open(path.c_str()));
    Held other;
    EXPECT_FALSE(other.a.create((dir / "no-such-folder" / "x.qbd").string().c_str()));
    EXPECT_EQ(other.a.path, nullptr);
}

TEST(ArchiveCreate, FailedWritesAreFlagged) {
    // An archive opened for reading cannot take entries: the writes fail.
    kv3test::TempDir dir;
    std::string path = put(dir, "ro.qbd", build_qbd(kTwoRows));
    {
        Held h;
        ASSERT_TRUE(h.a.open(path.c_str()));
        EXPECT_TRUE(h.a.add_entry("new", "xyz", 3));
        EXPECT_EQ(h.a.write_failed, 1);
        EXPECT_TRUE(h.a.close());
        EXPECT_EQ(h.a.write_failed, 1);
    }
    EXPECT_EQ(kv3test::read_file(path), build_qbd(kTwoRows));

    // A full device: the buffered bytes fail when the index is written and the file closed.
    if (fs::exists("/dev/full")) {
        Held h;
        ASSERT_TRUE(h.a.create("/dev/full"));
        h.a.add_entry("a", "bytes", 5);
        EXPECT_TRUE(h.a.close());
        EXPECT_EQ(h.a.write_failed, 1);
    }

    // Adding without a file, or with a null writer or null data, is refused.
    qutl::Archive a;
    a.init();
    EXPECT_FALSE(a.add_entry("a", "b", 1));
    EXPECT_EQ(a.write_failed, 1);
    a.destroy();
    Held h;
    ASSERT_TRUE(h.a.create((dir / "refusals.qbd").string().c_str()));
    EXPECT_FALSE(h.a.add_entry_with("a", nullptr, nullptr));
    EXPECT_FALSE(h.a.add_entry("a", nullptr, 3));
    EXPECT_TRUE(h.a.add_entry("empty", nullptr, 0));
    EXPECT_EQ(h.a.count, 1);
}

// The 2 GiB limit, shown with sparse files: nothing near 2 GiB is really written.
TEST(ArchiveCreate, GrowthPastTwoGibIsRefused) {
    kv3test::TempDir dir;
    std::string path = (dir / "big.qbd").string();
    const std::int64_t limit = qutl::kArchiveMaxFileSize;
    const std::int64_t start = limit - 148 - 8 - 10;  // room for exactly one 10-byte entry
    {
        Held h;
        ASSERT_TRUE(h.a.create(path.c_str()));
        ASSERT_EQ(std::fseek(h.a.file, static_cast<long>(start - 1), SEEK_SET), 0);
        ASSERT_EQ(std::fputc('z', h.a.file), 'z');

        // Eleven bytes would pass the limit once the index and footer are written.
        EXPECT_FALSE(h.a.add_entry("eleven", "0123456789A", 11));
        EXPECT_EQ(h.a.count, 0);
        EXPECT_EQ(h.a.write_failed, 1);
        h.a.write_failed = 0;

        // A writer that goes too far has its bytes cut off again.
        std::string eleven = "0123456789A";
        EXPECT_FALSE(h.a.add_entry_with("eleven", write_via_writer, &eleven));
        EXPECT_EQ(h.a.count, 0);
        EXPECT_EQ(h.a.write_failed, 1);
        h.a.write_failed = 0;
        std::fflush(h.a.file);
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(path)), start);

        EXPECT_TRUE(h.a.add_entry("ten", "0123456789", 10));
        // Even an empty entry no longer fits: it needs another record.
        EXPECT_FALSE(h.a.add_entry("empty", nullptr, 0));
        std::string none;
        EXPECT_FALSE(h.a.add_entry_with("empty", write_via_writer, &none));
        EXPECT_EQ(h.a.count, 1);
        h.a.write_failed = 0;
        EXPECT_TRUE(h.a.close());
        EXPECT_EQ(h.a.write_failed, 0);
    }
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(path)), limit);
    Held h;
    ASSERT_TRUE(h.a.open(path.c_str()));
    EXPECT_EQ(h.a.find_entry("ten"), 0);
    EXPECT_EQ(entry_bytes(h.a, 0), "0123456789");
    EXPECT_EQ(h.a.data_end(), limit - 148 - 8);
}

TEST(ArchiveOpen, FileOverTwoGibIsRefused) {
    kv3test::TempDir dir;
    std::string path = (dir / "huge.qbd").string();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fseek(f, static_cast<long>(qutl::kArchiveMaxFileSize + 1 - 8), SEEK_SET), 0);
        std::string footer;
        kv3test::put_qbd_footer(footer, 1, 0);
        ASSERT_EQ(std::fwrite(footer.data(), 1, 8, f), 8u);
        std::fclose(f);
    }
    Held h;
    EXPECT_FALSE(h.a.open(path.c_str()));
}

// The index is held whole in memory: a count beyond the cap is refused from
// the footer alone, even where the file could hold that many records (a 2 GiB
// file holds 14 million). A count at the cap opens.
TEST(ArchiveOpen, IndexCountsBeyondTheCapAreRefusedBeforeTheIndexIsRead) {
    kv3test::TempDir dir;
    const std::string too_many =
        "is damaged (its footer counts more than 262144 index records, the most an archive may hold)";
    struct Case {
        const char* name;
        std::int64_t records;
        std::uint64_t size;
        const char* refusal;  // null: opens
    };
    const std::int64_t cap = qutl::kArchiveMaxRecords;
    const Case cases[] = {
        {"fourteen-million.qbd", 14000000, static_cast<std::uint64_t>(qutl::kArchiveMaxFileSize),
         too_many.c_str()},
        {"one-past-the-cap.qbd", cap + 1, static_cast<std::uint64_t>((cap + 1) * 148 + 8), too_many.c_str()},
        {"at-the-cap.qbd", cap, static_cast<std::uint64_t>(cap * 148 + 8), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string footer;
        kv3test::put_qbd_footer(footer, 1, static_cast<std::int32_t>(c.records));
        const fs::path path = dir / c.name;
        kv3test::write_sparse_file(path, "", c.size - 8);
        {
            std::FILE* f = std::fopen(path.c_str(), "ab");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(footer.data(), 1, footer.size(), f), footer.size());
            std::fclose(f);
        }
        Held h;
        EXPECT_EQ(h.a.open(path.c_str()), c.refusal == nullptr);
        EXPECT_EQ(h.a.refusal ? std::string(h.a.refusal) : std::string(), c.refusal ? c.refusal : "");
        if (!c.refusal) {
            EXPECT_EQ(h.a.count, cap);
        }
    }
}

// Every refusal says why, for the log line that names the file; a file that
// opens says nothing.
TEST(ArchiveOpen, RefusalsSayWhy) {
    kv3test::TempDir dir;
    const std::string whole = build_qbd(kTwoRows);
    const std::string footer_count =
        "is damaged (its footer counts more index records than the file holds; cut short?)";
    const std::string no_footer = "is damaged or no archive (it does not end in an archive's footer)";
    struct Case {
        const char* name;
        std::string bytes;
        std::string refusal;  // empty: opens
    };
    const Case cases[] = {
        {"whole", whole, ""},
        {"nul-filled", std::string(4096, '\0'), no_footer},
        {"cut-in-the-index", whole.substr(0, whole.size() - 100) + whole.substr(whole.size() - 8),
         footer_count},
        {"cut-before-the-footer", whole.substr(0, whole.size() - 3), no_footer},
        {"three-bytes", whole.substr(0, 3), "is too short for an archive (it lacks the 8-byte footer)"},
        {"empty", "", "is too short for an archive (it lacks the 8-byte footer)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = put(dir, std::string(c.name) + ".qbd", c.bytes);
        Held h;
        EXPECT_EQ(h.a.open(path.c_str()), c.refusal.empty());
        EXPECT_EQ(h.a.refusal ? std::string(h.a.refusal) : std::string(), c.refusal);
    }

    // Nothing that is no regular file is opened, and a sparse file past 2 GiB
    // is refused by its size without a byte of it read.
    fs::create_directory(dir / "folder.qbd");
    ASSERT_EQ(::mkfifo((dir / "fifo.qbd").c_str(), 0600), 0);
    {
        std::FILE* f = std::fopen((dir / "sparse.qbd").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        fs::resize_file(dir / "sparse.qbd", std::uintmax_t{1} << 31);
    }
    const std::pair<const char*, std::string> others[] = {
        {"missing.qbd", qutl::kArchiveNotOpened},
        {"folder.qbd", qutl::kArchiveNotOpened},
        {"fifo.qbd", qutl::kArchiveNotOpened},
        {"sparse.qbd", "is larger than an archive can be (2 GiB), so it is damaged"},
    };
    for (const auto& [name, refusal] : others) {
        SCOPED_TRACE(name);
        Held h;
        EXPECT_FALSE(h.a.open((dir / name).c_str()));
        ASSERT_NE(h.a.refusal, nullptr);
        EXPECT_EQ(std::string(h.a.refusal), refusal);
    }
    // A later open that succeeds clears the refusal.
    Held h;
    EXPECT_FALSE(h.a.open((dir / "fifo.qbd").c_str()));
    h.a.destroy();
    h.a.init();
    EXPECT_TRUE(h.a.open(put(dir, "again.qbd", whole).c_str()));
    EXPECT_EQ(h.a.refusal, nullptr);
}

// An archive read already (a mod's file that was hashed) has its index read
// from its bytes: the same records, data end and refusals as its file gives.
TEST(ArchiveOpen, IndexOfBytesInMemoryIsTheFilesIndex) {
    kv3test::TempDir dir;
    const std::string whole = build_qbd(kTwoRows);
    std::string too_many = whole;
    const std::uint32_t over = (1u << 18) + 1;
    std::memcpy(too_many.data() + too_many.size() - 4, &over, 4);
    const std::pair<const char*, std::string> cases[] = {
        {"whole", whole},
        {"no-entries", build_qbd({})},
        {"nul-filled", std::string(4096, '\0')},
        {"cut-in-the-index", whole.substr(0, whole.size() - 100) + whole.substr(whole.size() - 8)},
        {"cut-before-the-footer", whole.substr(0, whole.size() - 3)},
        {"count-over-the-cap", too_many},
        {"three-bytes", whole.substr(0, 3)},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        Held h;
        const bool opens = h.a.open(put(dir, std::string(name) + ".qbd", bytes).c_str());
        std::vector<qutl::ArchiveEntry> records{qutl::ArchiveEntry{}};
        std::int64_t limit = -1;
        const char* refusal = "unset";
        const bool read = qutl::read_index_of_bytes(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                    bytes.size(), records, &limit, &refusal);
        ASSERT_EQ(read, opens);
        EXPECT_EQ(refusal ? std::string(refusal) : std::string(),
                  h.a.refusal ? std::string(h.a.refusal) : std::string());
        if (!opens) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        EXPECT_EQ(limit, h.a.data_limit);
        ASSERT_EQ(records.size(), static_cast<std::size_t>(h.a.count));
        for (std::int32_t i = 0; i < h.a.count; ++i)
            EXPECT_EQ(std::memcmp(&records[static_cast<std::size_t>(i)], &h.a.index[i], sizeof records[0]), 0);
    }
}

// ---- The game-file opener.

struct OpenerLog {
    std::string folder;
    std::vector<std::string> calls;
};
OpenerLog* g_opener_log = nullptr;

std::FILE* test_opener(const char* path, const char* mode) {
    g_opener_log->calls.push_back(std::string(path) + "|" + mode);
    return std::fopen((g_opener_log->folder + "/" + path).c_str(), mode);
}

TEST(ArchiveOpener, ArchivesOpenThroughTheInstalledOpener) {
    kv3test::TempDir dir;
    OpenerLog log{dir.path().string(), {}};
    g_opener_log = &log;
    qutl::set_game_file_opener(test_opener);
    {
        Held h;
        ASSERT_TRUE(h.a.create("made.qbd"));
        h.a.add_entry("x", "y", 1);
        h.a.close();
        ASSERT_TRUE(h.a.open("made.qbd"));
        EXPECT_STREQ(h.a.path, "made.qbd");
        EXPECT_EQ(entry_bytes(h.a, 0), "y");
    }
    std::FILE* f = qutl::open_game_file("made.qbd", "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"made.qbd|w+b", "made.qbd|rb", "made.qbd|rb"}));

    // Null restores plain fopen of the path as given.
    qutl::set_game_file_opener(nullptr);
    g_opener_log = nullptr;
    EXPECT_EQ(qutl::open_game_file("made.qbd", "rb"), nullptr);
    f = qutl::open_game_file((dir / "made.qbd").string().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(qutl::open_game_file(nullptr, "rb"), nullptr);
    EXPECT_EQ(log.calls.size(), 3u);
}

// ---- Counted texts.

std::FILE* file_with(const kv3test::TempDir& dir, const std::string& name, const std::string& bytes) {
    fs::path p = dir / name;
    kv3test::write_file(p, bytes);
    return std::fopen(p.string().c_str(), "rb");
}

TEST(CountedText, ReadClampsToTheFile) {
    kv3test::TempDir dir;
    auto counted = [](std::int32_t length, const std::string& rest) {
        std::string b;
        kv3test::put_i32(b, length);
        return b + rest;
    };
    struct Case {
        const char* name;
        std::string bytes;
        long start;
        std::string text;
        std::uint32_t consumed;
    };
    const std::vector<Case> cases = {
        {"exact", counted(3, "abc"), 0, "abc", 7},
        {"shorter-than-rest", counted(2, "abc"), 0, "ab", 6},
        {"longer-than-rest", counted(10, "abc"), 0, "abc", 7},
        {"lying-length", counted(0x7fffffff, "abc"), 0, "abc", 7},
        {"negative", counted(-5, "abc"), 0, "", 4},
        {"int-min", counted(INT32_MIN, "abc"), 0, "", 4},
        {"zero", counted(0, "abc"), 0, "", 4},
        {"embedded-nul", counted(4, std::string("a\0bc", 4)), 0, "a", 8},
        {"word-incomplete", std::string("\x03\x00", 2), 0, "", 2},
        {"at-the-end", counted(3, "abc"), 7, "", 0},
        {"from-the-middle", "xx" + counted(1, "q"), 2, "q", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* f = file_with(dir, c.name, c.bytes);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fseek(f, c.start, SEEK_SET), 0);
        char* text = nullptr;
        EXPECT_EQ(qutl::read_counted_text(f, &text), c.consumed);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text.c_str());
        EXPECT_EQ(std::ftell(f), c.start + static_cast<long>(c.consumed));
        std::free(text);
        // Without a place for the text the bytes are still consumed.
        ASSERT_EQ(std::fseek(f, c.start, SEEK_SET), 0);
        EXPECT_EQ(qutl::read_counted_text(f, nullptr), c.consumed);
        std::fclose(f);
        kv3test::save_seed(kSeedTarget, std::string("counted-") + c.name, c.bytes);
    }
}

TEST(CountedText, UnmeasurableStreamIsReadAsItArrives) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string bytes;
    kv3test::put_i32(bytes, 0x7fffffff);
    bytes += std::string(70000, 'p');  // more than one reading step
    std::thread feeder([&] {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(fds[1]);
    });
    std::FILE* f = fdopen(fds[0], "rb");
    ASSERT_NE(f, nullptr);
    char* text = nullptr;
    EXPECT_EQ(qutl::read_counted_text(f, &text), 70004u);
    feeder.join();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), std::string(70000, 'p'));
    std::free(text);
    std::fclose(f);
}

TEST(CountedText, WriteAndReadBack) {
    kv3test::TempDir dir;
    std::string path = (dir / "texts.bin").string();
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(qutl::write_counted_text(f, nullptr), 4u);
    EXPECT_EQ(qutl::write_counted_text(f, ""), 4u);
    EXPECT_EQ(qutl::write_counted_text(f, "Pilot \xe9"), 11u);
    std::fflush(f);
    EXPECT_EQ(kv3test::read_file(path), std::string("\0\0\0\0\0\0\0\0\x07\0\0\0Pilot \xe9", 19));
    std::rewind(f);
    for (const char* expect : {"", "", "Pilot \xe9"}) {
        char* text = nullptr;
        qutl::read_counted_text(f, &text);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, expect);
        std::free(text);
    }
    std::fclose(f);
}

// ---- CRC-32.

std::uint32_t crc_bitwise(std::uint32_t crc, const std::string& bytes) {
    for (unsigned char b : bytes) {
        crc ^= static_cast<std::uint32_t>(b) << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

TEST(Crc32, KnownValues) {
    EXPECT_EQ(qutl::crc32(0, "abc", 3), 0x2C17398Cu);
    const unsigned char one = 1, all = 255, zero = 0;
    EXPECT_EQ(qutl::crc32(0, &one, 1), 0x04C11DB7u);  // table[1]
    EXPECT_EQ(qutl::crc32(0, &all, 1), 0xB1F740B4u);  // table[255]
    EXPECT_EQ(qutl::crc32(0, &zero, 1), 0u);
    EXPECT_EQ(qutl::crc32(0x12345678u, "abc", 0), 0x12345678u);
    EXPECT_EQ(qutl::crc32(0x12345678u, nullptr, 0), 0x12345678u);
}

// The lengths about the sizes the sum's wide steps take (16 and 64 bytes) and
// their ends, read from unaligned places.
TEST(Crc32, MatchesTheBitwiseDefinitionAndContinues) {
    std::mt19937 rng(1234);
    std::string data(4096 + 13, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    for (std::size_t offset : {0u, 1u, 3u, 7u}) {
        for (std::size_t length : {0u,   1u,   7u,   8u,   9u,   15u,  16u,  17u,  63u,  64u,   65u,
                                   79u,  80u,  100u, 127u, 128u, 129u, 143u, 191u, 255u, 4095u, 4096u}) {
            const std::string part = data.substr(offset, length);
            std::uint32_t start = static_cast<std::uint32_t>(rng());
            EXPECT_EQ(qutl::crc32(start, data.data() + offset, length), crc_bitwise(start, part))
                << offset << "/" << length;
            EXPECT_EQ(qutl::crc32(0, data.data() + offset, length), crc_bitwise(0, part)) << offset << "/" << length;
        }
    }
    // Runs of one byte value, where a fold that dropped a lane's high half
    // would still agree on random bytes by chance only rarely.
    for (unsigned char value : {0x00u, 0x80u, 0xFFu}) {
        const std::string same(1000, static_cast<char>(value));
        EXPECT_EQ(qutl::crc32(0xFFFFFFFFu, same.data(), same.size()), crc_bitwise(0xFFFFFFFFu, same)) << int(value);
    }
    // Continuing over two pieces gives the sum of the whole.
    std::uint32_t whole = qutl::crc32(0, data.data(), data.size());
    std::uint32_t first = qutl::crc32(0, data.data(), 1000);
    EXPECT_EQ(qutl::crc32(first, data.data() + 1000, data.size() - 1000), whole);
}

TEST(Crc32, AgreesWithCksum) {
    // POSIX cksum uses the same sum, then folds in the length and inverts: an independent check.
    kv3test::TempDir dir;
    std::string data = "The quick brown fox jumps over the lazy dog";
    kv3test::write_file(dir / "in.txt", data);
    ASSERT_EQ(
        kv3test::run("cksum < '" + (dir / "in.txt").string() + "' > '" + (dir / "out.txt").string() + "'"),
        0);
    std::uint32_t expected = static_cast<std::uint32_t>(std::stoul(kv3test::read_file(dir / "out.txt")));
    std::uint32_t crc = qutl::crc32(0, data.data(), data.size());
    for (std::size_t n = data.size(); n; n >>= 8) {
        unsigned char b = static_cast<unsigned char>(n & 0xff);
        crc = qutl::crc32(crc, &b, 1);
    }
    EXPECT_EQ(~crc, expected);
}

TEST(Crc32, SameResultFromManyThreads) {
    std::string data(10000, 'k');
    std::uint32_t expected = crc_bitwise(0, data);
    std::vector<std::uint32_t> results(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] { results[t] = qutl::crc32(0, data.data(), data.size()); });
    for (std::thread& t : threads) t.join();
    for (std::uint32_t r : results) EXPECT_EQ(r, expected);
}

}  // namespace

// ---- Files read once.

#if defined(__linux__)
namespace {

// A file last written an hour ago: its stamp is settled, so what a read of it
// works out is kept.
void write_aged(const fs::path& path, const std::string& bytes) {
    kv3test::write_file(path, bytes);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

qutl::FileFingerprint read_through(const fs::path& path, std::string* bytes = nullptr) {
    qutl::FileFingerprint print;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) return print;
    EXPECT_TRUE(qutl::read_file_through(file, print, [bytes](const unsigned char* piece, std::size_t n) {
        if (bytes) bytes->append(reinterpret_cast<const char*>(piece), n);
    }));
    std::fclose(file);
    return print;
}

std::vector<std::string> entry_names(const qutl::Archive& a) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < a.count; ++i)
        names.emplace_back(a.index[i].name, strnlen(a.index[i].name, 64));
    return names;
}

}  // namespace

// A whole read leaves the file's fingerprint and its index, so that the
// archive's open reads nothing of the file; rewritten (with the same size and
// the same time put back), it is read again and the new index is taken.
TEST(FilesReadOnce, AWholeReadLeavesTheFingerprintAndTheIndex) {
    kv3test::TempDir dir;
    const fs::path path = dir / "reader.qbd";
    // More than one piece of the read, with an index larger than one piece.
    std::vector<QbdRow> rows;
    for (int i = 0; i < 600; ++i)
        rows.push_back({"entry" + std::to_string(i) + ".qrd", std::string(300, char('a' + i % 26))});
    const std::string bytes = build_qbd(rows);
    write_aged(path, bytes);
    const fs::file_time_type aged = fs::last_write_time(path);

    std::string taken;
    const qutl::FileFingerprint print = read_through(path, &taken);
    EXPECT_EQ(taken, bytes);
    EXPECT_EQ(print.size, bytes.size());
    EXPECT_EQ(print.crc, qutl::crc32(0, bytes.data(), bytes.size()));
    qutl::FileFingerprint kept;
    ASSERT_TRUE(qutl::kept_fingerprint(path.string(), kept));
    EXPECT_EQ(kept.size, print.size);
    EXPECT_EQ(kept.crc, print.crc);

    kv3test::OpenCounter reads(IN_ACCESS);
    reads.watch(dir.path());
    {
        qutl::Archive a;
        a.init();
        ASSERT_TRUE(a.open(path.c_str()));
        EXPECT_EQ(reads.take()[(dir / "reader.qbd").string()], 0) << "the index was read again";
        ASSERT_EQ(a.count, 600);
        EXPECT_EQ(a.find_entry("entry599.qrd"), 599);
        EXPECT_EQ(a.data_limit, static_cast<std::int64_t>(600 * 300));
        std::string entry(300, '\0');
        std::uint32_t size = 300;
        ASSERT_EQ(a.read_entry(27, entry.data(), &size), 0u);
        EXPECT_EQ(entry, std::string(300, 'b'));
        a.destroy();
    }

    // The same size and time: only the file's status time tells the change.
    std::vector<QbdRow> changed = rows;
    changed[0].name = "other000.qrd";
    const std::string other = build_qbd(changed);
    ASSERT_EQ(other.size(), bytes.size());
    kv3test::write_file(path, other);
    fs::last_write_time(path, aged);
    EXPECT_FALSE(qutl::kept_fingerprint(path.string(), kept));
    reads.take();
    qutl::Archive a;
    a.init();
    ASSERT_TRUE(a.open(path.c_str()));
    EXPECT_GT(reads.take()[(dir / "reader.qbd").string()], 0) << "the changed file's index was not read";
    EXPECT_EQ(entry_names(a).front(), "other000.qrd");
    a.destroy();
    EXPECT_EQ(read_through(path).crc, qutl::crc32(0, other.data(), other.size()));
}

// An archive opened again and again has its index read at most twice: the
// second open of the same unchanged file keeps a copy, which the later opens
// take without reading the file; a file opened once keeps none.
TEST(FilesReadOnce, AnArchiveOpenedAgainIsReadAtMostTwice) {
    kv3test::TempDir dir;
    const fs::path path = dir / "again.qbd";
    std::vector<QbdRow> rows;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("unit" + std::to_string(i) + ".qrd");
        rows.push_back({names.back(), std::string(20, 'x')});
    }
    write_aged(path, build_qbd(rows));
    kv3test::OpenCounter reads(IN_ACCESS);
    reads.watch(dir.path());
    for (int open = 1; open <= 4; ++open) {
        qutl::Archive a;
        a.init();
        ASSERT_TRUE(a.open(path.c_str()));
        const int read = reads.take()[path.string()];
        if (open <= 2)
            EXPECT_GT(read, 0) << "open " << open << " took an index it had not read twice";
        else
            EXPECT_EQ(read, 0) << "open " << open << " read the index again";
        EXPECT_EQ(entry_names(a), names);
        EXPECT_EQ(a.data_limit, 40 * 20);
        a.destroy();
    }
}

// A file changed within the file system's clock step is read again each
// time: a change made now could leave its stamp as it is.
TEST(FilesReadOnce, AFileChangedJustNowIsNotKept) {
    kv3test::TempDir dir;
    const fs::path path = dir / "fresh.qbd";
    const std::string bytes = build_qbd({{"a.qrd", "abc"}});
    kv3test::write_file(path, bytes);
    EXPECT_EQ(read_through(path).crc, qutl::crc32(0, bytes.data(), bytes.size()));
    qutl::FileFingerprint kept;
    EXPECT_FALSE(qutl::kept_fingerprint(path.string(), kept));
    kv3test::OpenCounter reads(IN_ACCESS);
    reads.watch(dir.path());
    qutl::Archive a;
    a.init();
    ASSERT_TRUE(a.open(path.c_str()));
    EXPECT_GT(reads.take()[path.string()], 0);
    EXPECT_EQ(a.count, 1);
    a.destroy();
    // Not an archive: the fingerprint is kept, no index is.
    write_aged(dir / "plain.bin", "no archive at all");
    EXPECT_EQ(read_through(dir / "plain.bin").size, 17u);
    EXPECT_TRUE(qutl::kept_fingerprint((dir / "plain.bin").string(), kept));
    qutl::Archive b;
    b.init();
    EXPECT_FALSE(b.open((dir / "plain.bin").c_str()));
    EXPECT_STREQ(b.refusal, "is damaged or no archive (it does not end in an archive's footer)");
    b.destroy();
}
#endif
