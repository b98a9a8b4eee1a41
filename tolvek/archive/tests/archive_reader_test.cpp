/*
 * Packs small trees into archives with outside tools (tar, zip, 7z, xorriso, python3), reads them
 * back through `ArchiveReader` and compares names, sizes, kinds, contents and error texts. The
 * archive bytes reach the reader by path, from memory, or through `memory_source`, whose chunk
 * size and failure point let a test choose how the stream behaves. `pack` builds the input from
 * `tree()`, `read_all` steps through a reader into a map, and `expect_tree` holds that map against
 * `tree()` again. The two stream filters, `reserved_fields_cleared` and `cooked_sectors`, are
 * tested on images built byte by byte as well as on a real ISO 9660 image. Several tests also hand
 * their input to `save_seed` under the name `fuzz_archive`.
 */
#include "tolvek/archive/archive_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <locale.h>

#include "testing/testing.h"

// Only to show what the library itself makes of an image, unfiltered.
#include <archive.h>

namespace {

namespace fs = std::filesystem;
using tolvek::ArchiveReader;
using tolvek::ByteSource;

// The reader keeps its own sector sizes inside its .cpp, so these are stated again and must agree
// with them. Their difference, 2352 - 2048 = 304, is the largest data offset `cooked_sectors`
// takes.
constexpr std::size_t kSector = 2048;
constexpr std::size_t kRawSector = 2352;

// The `i / 251` term moves each run of 251 bytes one further than the run before, so a block
// served twice or out of place shows in a comparison. With seed 1, byte 0 is 13 and byte 251 is
// (1757 + 13 + 1) % 251 = 14; without the term it would be 13 again.
std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed * 13 + i / 251) % 251);
    return s;
}

// For the shell commands handed to `run`: inside single quotes spaces and other shell signs have
// no meaning. The path itself must hold no single quote, which would end the quoting.
std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

// Serves `bytes` at most `chunk` at a time; fails with -1 once `fail_at` bytes
// have been served (when given).
ByteSource memory_source(std::string bytes, std::size_t chunk = SIZE_MAX, std::size_t fail_at = SIZE_MAX) {
    struct S {
        std::string bytes;
        std::size_t pos = 0;
    };
    // The position lives behind a shared pointer because a `ByteSource` is a `std::function` and
    // may be copied: copies of one source go on from the same place instead of each starting over.
    auto s = std::make_shared<S>();
    s->bytes = std::move(bytes);
    return [s, chunk, fail_at](void* buffer, std::size_t want) -> std::int64_t {
        // Tested before the subtraction below, which is unsigned and would wrap if `pos` were past
        // `fail_at`. With `fail_at` 0 the very first call fails.
        if (s->pos >= fail_at) return -1;
        // The smallest limit wins: the room given, the chunk, the bytes left, or the distance to
        // the failure. At the end of `bytes` this is 0, which is how a source tells its end.
        std::size_t n = std::min({want, chunk, s->bytes.size() - s->pos, fail_at - s->pos});
        if (n) std::memcpy(buffer, s->bytes.data() + s->pos, n);
        s->pos += n;
        return static_cast<std::int64_t>(n);
    };
}

// Reads a whole byte source with requests of `request` bytes.
std::string drain(const ByteSource& source, std::size_t request, bool* failed = nullptr) {
    std::string out;
    std::vector<char> buffer(request);
    for (;;) {
        std::int64_t got = source(buffer.data(), buffer.size());
        // The flag is only ever set here, so the caller must start it at false. Without a flag a
        // failing source looks like one that ended; the bytes served before the failure are
        // returned in both cases.
        if (got < 0 && failed) *failed = true;
        if (got <= 0) break;
        out.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return out;
}

// One entry as `next` described it, with the bytes that `read` then gave for it.
struct Got {
    ArchiveReader::Entry entry;
    std::string content;
};

// Steps through every entry and reads it with an odd-sized buffer, so that
// reads end in the middle of the library's blocks.
std::map<std::string, Got> read_all(ArchiveReader& reader) {
    std::map<std::string, Got> out;
    ArchiveReader::Entry e;
    // The loop ends both at the archive's end and on a failure, so a caller that must tell them
    // apart looks at `reader.error()` or at what the map holds.
    while (reader.next(e)) {
        // The entry is copied before its data is read, since `e` is filled anew by the following
        // step. The copy therefore shows what was known at the header, such as a size of -1.
        Got g{e, {}};
        char buffer[1000];
        for (;;) {
            std::int64_t n = reader.read(buffer, sizeof buffer);
            // A failed read is reported as a test failure, but the function still leaves this
            // entry and steps on, so the map can hold an entry with only part of its content.
            EXPECT_GE(n, 0) << e.name << ": " << reader.error();
            if (n <= 0) break;
            g.content.append(buffer, static_cast<std::size_t>(n));
        }
        // Tar and zip store a folder as `sub/`, while `tree()` calls it `sub`. Only the map's key
        // loses the slash; `entry.name` keeps what the reader delivered. Should two entries share
        // a key, the later one replaces the earlier.
        std::string key = e.name;
        if (e.is_folder && !key.empty() && key.back() == '/') key.pop_back();
        out[key] = g;
    }
    return out;
}

// The tree that every format test packs and reads back.
struct TreeItem {
    const char* name;
    bool is_folder;
    // Left empty for a folder.
    std::string content;
};

// Covers the cases the formats may treat differently: a folder, a folder without content, an empty
// file, whose first read already answers 0, and a file of 3000 bytes, which needs more than one
// read of the 1000-byte buffer in `read_all`. A folder is listed ahead of what lies in it.
const std::vector<TreeItem>& tree() {
    static const std::vector<TreeItem> items = {
        {"hello.txt", false, "Hello, archive\n"},
        {"sub", true, ""},
        {"sub/data.bin", false, pattern(3000, 1)},
        {"sub/empty.txt", false, ""},
        {"sub/deeper", true, ""},
    };
    return items;
}

// May run twice on the same root, as it does when one test packs two kinds: existing folders are
// no error for `create_directories`, and the files get the same content again.
void make_tree(const fs::path& root) {
    for (const auto& item : tree()) {
        if (item.is_folder)
            fs::create_directories(root / item.name);
        else
            kv3test::write_file(root / item.name, item.content);
    }
}

// ISO 9660 images hold their root folder as a record of its own, named "."; it
// is no entry and is not listed.
void expect_tree(const std::map<std::string, Got>& got, const std::string& what, bool with_root = false) {
    SCOPED_TRACE(what);
    std::vector<std::string> names;
    // A map hands out its keys in sorted order, which is why the expected names are sorted below
    // before the two lists are compared.
    for (const auto& [name, g] : got) names.push_back(name);
    std::vector<std::string> expected;
    for (const auto& item : tree()) expected.push_back(item.name);
    if (with_root) {
        // A root record that slipped through would fail the comparison of names too; this check
        // names the cause.
        EXPECT_EQ(got.count("."), 0u);
    }
    std::sort(expected.begin(), expected.end());
    // Must stop the function on a difference: `got.at` below throws for a name that is not there.
    // ASSERT leaves only this helper, so the calling test goes on.
    ASSERT_EQ(names, expected);
    for (const auto& item : tree()) {
        const Got& g = got.at(item.name);
        EXPECT_EQ(g.entry.is_folder, item.is_folder) << item.name;
        EXPECT_FALSE(g.entry.is_other) << item.name;
        // Folders are compared by kind alone; size and content are looked at for files.
        if (!item.is_folder) {
            EXPECT_EQ(g.entry.size, static_cast<std::int64_t>(item.content.size())) << item.name;
            EXPECT_EQ(g.content, item.content) << item.name;
        }
    }
}

// Writes the tree into an archive with a standard tool; returns its path.
fs::path pack(const kv3test::TempDir& dir, const std::string& kind) {
    // The source folder is the same for each kind, so one temporary folder can hold several
    // archives of the same tree, such as `tree.iso` beside `tree.zip`.
    fs::path src = dir / "src";
    make_tree(src);
    fs::path out = dir / ("tree." + kind);
    const std::string s = quoted(src), o = quoted(out);
    std::string cmd;
    // `-C` makes tar enter the folder first, so the stored names are `hello.txt` and `sub/...`,
    // relative as in `tree()`. The 7z and zip commands reach the same with `cd`.
    if (kind == "tar.gz") cmd = "tar -C " + s + " -czf " + o + " hello.txt sub";
    if (kind == "tar.xz") cmd = "tar -C " + s + " -cJf " + o + " hello.txt sub";
    if (kind == "tar.bz2") cmd = "tar -C " + s + " -cjf " + o + " hello.txt sub";
    if (kind == "7z") cmd = "cd " + s + " && 7z a -bd -y " + o + " hello.txt sub >/dev/null";
    if (kind == "zip") cmd = "cd " + s + " && zip -qr " + o + " hello.txt sub";
    // Takes the whole folder rather than named items, so the image has a root record. `-R` and
    // `-J` add the Rock Ridge and Joliet names, and `-no-pad` leaves out the padding at the end.
    if (kind == "iso") cmd = "xorriso -as mkisofs -R -J -quiet -no-pad -o " + o + " " + s + " 2>/dev/null";
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns nothing. A
    // tool that is missing or fails is reported here with its command, and the test then goes on
    // with the path.
    EXPECT_EQ(kv3test::run(cmd), 0) << cmd;
    return out;
}

std::string make_iso(const kv3test::TempDir& dir) {
    return kv3test::read_file(pack(dir, "iso"));
}

// A seed without the image's trailing zero sectors: smaller, and still the
// same structures for the fuzzer to start from.
std::string trimmed(std::string bytes) {
    // The size is compared first, so the subtraction cannot wrap on short input. An image of whole
    // sectors keeps at least 18 of them, 36,864 bytes, and so its volume descriptors in sectors 16
    // and 17. An archive of that size or less comes back unchanged.
    while (bytes.size() > 18 * kSector &&
           bytes.find_first_not_of('\0', bytes.size() - kSector) == std::string::npos)
        bytes.resize(bytes.size() - kSector);
    return bytes;
}

// The parameter is the kind given to `pack`, which is also the ending of the packed file's name.
class Formats : public testing::TestWithParam<std::string> {};

// Reads one packed tree by each way of opening that suits its kind, and expects the same entries
// from all of them.
TEST_P(Formats, ReadsNamesSizesFoldersAndContents) {
    kv3test::TempDir dir;
    fs::path file = pack(dir, GetParam());
    std::string bytes = kv3test::read_file(file);
    kv3test::save_seed("fuzz_archive", "tree." + GetParam(), trimmed(bytes));

    const bool is_iso = GetParam() == "iso";

    ArchiveReader by_path;
    // A reader with nothing open has no handle to ask and answers 0.
    EXPECT_EQ(by_path.bytes_read(), 0);
    ASSERT_TRUE(by_path.open(file.string())) << by_path.error();
    expect_tree(read_all(by_path), "open", is_iso);
    EXPECT_GT(by_path.bytes_read(), 0);
    // The count is of the packed file's own bytes, so it cannot pass the file's size, however much
    // was unpacked from them.
    EXPECT_LE(by_path.bytes_read(), static_cast<std::int64_t>(bytes.size()));

    // Small, uneven chunks from the source must not matter.
    ArchiveReader by_stream;
    ASSERT_TRUE(by_stream.open_stream(memory_source(bytes, 777))) << by_stream.error();
    if (GetParam() == "7z") {
        // The library finds a 7-Zip archive's index at its end by seeking, which a
        // byte source cannot do: the first step fails with the library's text.
        ArchiveReader::Entry e;
        EXPECT_FALSE(by_stream.next(e));
        EXPECT_NE(by_stream.error().find("seek"), std::string::npos) << by_stream.error();
    } else {
        expect_tree(read_all(by_stream), "open_stream", is_iso);
    }

    // The ISO is left out because `ArchiveKinds` has no flag for that format, so it cannot be
    // asked for in `open_memory` or named by `kinds_found`.
    if (!is_iso) {
        // From memory the library can seek as in a file: a 7-Zip archive reads too.
        using K = tolvek::ArchiveKinds;
        // The library reads straight from `bytes`, which therefore has to stay unchanged and alive
        // as long as this reader and `again` below.
        ArchiveReader in_memory;
        ASSERT_TRUE(in_memory.open_memory(bytes.data(), bytes.size(),
                                          {K::zip | K::sevenzip | K::tar, K::gzip | K::bzip2 | K::xz}))
            << in_memory.error();
        expect_tree(read_all(in_memory), "open_memory", false);

        // Once read, the archive tells the one format family and the filters
        // that took it; opened again with only those, it reads the same.
        const std::map<std::string, K> found = {{"tar.gz", {K::tar, K::gzip}},
                                                {"tar.xz", {K::tar, K::xz}},
                                                {"tar.bz2", {K::tar, K::bzip2}},
                                                {"7z", {K::sevenzip, 0}},
                                                {"zip", {K::zip, 0}}};
        // Asked only after the entries were read, as the format is settled once a header was read.
        // A plain zip or 7-Zip file has no outer compression, so its filters are 0.
        const K kinds = in_memory.kinds_found();
        EXPECT_EQ(kinds.formats, found.at(GetParam()).formats);
        EXPECT_EQ(kinds.filters, found.at(GetParam()).filters);
        ArchiveReader again;
        ASSERT_TRUE(again.open_memory(bytes.data(), bytes.size(), kinds)) << again.error();
        expect_tree(read_all(again), "open_memory with the kinds found", false);
    }

    if (is_iso) {
        // `open_iso` passes the image through `reserved_fields_cleared`. Those fields are zero
        // already in an image from xorriso, so this shows that the filter leaves an ordinary image
        // readable.
        ArchiveReader iso;
        ASSERT_TRUE(iso.open_iso(memory_source(bytes))) << iso.error();
        expect_tree(read_all(iso), "open_iso", true);
    }
}

INSTANTIATE_TEST_SUITE_P(ArchiveReader, Formats,
                         testing::Values("tar.gz", "tar.xz", "tar.bz2", "7z", "zip", "iso"),
                         [](const testing::TestParamInfo<std::string>& param_info) {
                             std::string n = param_info.param;
                             // A test's name may hold only letters, digits and underscores, so
                             // `tar.gz` becomes `tar_gz`.
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

TEST(ArchiveReader, BytesReadCountsTheCompressedArchive) {
    kv3test::TempDir dir;
    // Puts the usual tree beside the big file; the tar command below names `big.bin` alone, so the
    // archive has one entry.
    make_tree(dir / "src");
    kv3test::write_file(dir / "src" / "big.bin", pattern(300000, 2));
    fs::path file = dir / "big.tar.gz";
    ASSERT_EQ(kv3test::run("tar -C " + quoted(dir / "src") + " -czf " + quoted(file) + " big.bin"), 0);
    const auto size = static_cast<std::int64_t>(fs::file_size(file));

    ArchiveReader reader;
    ASSERT_TRUE(reader.open(file.string())) << reader.error();
    auto got = read_all(reader);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.begin()->second.content.size(), 300000u);
    // The count is of the archive's own bytes, far fewer than those unpacked.
    EXPECT_GT(reader.bytes_read(), 0);
    // Comparing with the size of the .tar.gz on disk is what tells packed bytes from unpacked
    // ones: a count taken after decompression would be above 300,000.
    EXPECT_LE(reader.bytes_read(), size);
}

// Entry kinds, modes and Windows-style names from a tar written by python3.
TEST(ArchiveReader, EntryKindsModesAndBackslashNames) {
    kv3test::TempDir dir;
    // The raw string passes the backslashes on as written, and Python then reads each `\\` as one,
    // so the tar holds `win\path\file.txt`. The script adds the entries in the order of the table
    // below.
    const char* script = R"(import io, sys, tarfile
t = tarfile.open(sys.argv[1], 'w', format=tarfile.GNU_FORMAT)
def add(name, kind, data=b'', mode=0o644, link=''):
    i = tarfile.TarInfo(name)
    i.type = kind
    i.mode = mode
    i.linkname = link
    i.size = len(data)
    t.addfile(i, io.BytesIO(data) if data else None)
add('plain.txt', tarfile.REGTYPE, b'plain', 0o640)
add('setuid', tarfile.REGTYPE, b'x', 0o4755)
add('folder/', tarfile.DIRTYPE, mode=0o750)
add('symlink', tarfile.SYMTYPE, mode=0o777, link='plain.txt')
add('hardlink', tarfile.LNKTYPE, link='plain.txt')
add('fifo', tarfile.FIFOTYPE, mode=0o600)
add('chardev', tarfile.CHRTYPE)
add('blockdev', tarfile.BLKTYPE)
add('win\\path\\file.txt', tarfile.REGTYPE, b'win')
t.close()
)";
    kv3test::write_file(dir / "make.py", script);
    fs::path tar = dir / "kinds.tar";
    ASSERT_EQ(kv3test::run("python3 " + quoted(dir / "make.py") + " " + quoted(tar)), 0);
    kv3test::save_seed("fuzz_archive", "kinds.tar", kv3test::read_file(tar));

    // What the reader must make of each entry. Links, fifos and devices are neither folder nor
    // plain file and count as `is_other`; the mode keeps the set-user-id bit, as in 04755, but no
    // file-type bits.
    struct Expect {
        const char* name;
        bool is_folder;
        bool is_other;
        std::uint16_t mode;
    };
    const Expect table[] = {
        {"plain.txt", false, false, 0640},
        {"setuid", false, false, 04755},
        {"folder/", true, false, 0750},
        {"symlink", false, true, 0777},
        {"hardlink", false, true, 0644},
        {"fifo", false, true, 0600},
        {"chardev", false, true, 0644},
        {"blockdev", false, true, 0644},
        {"win/path/file.txt", false, false, 0644},
    };

    ArchiveReader reader;
    ASSERT_TRUE(reader.open(tar.string())) << reader.error();
    ArchiveReader::Entry e;
    // Steps with `next` directly instead of `read_all`, so the order is checked and the name is
    // compared as delivered, with the slash of `folder/` still on it. The contents are not read;
    // the following step passes over them.
    for (const auto& x : table) {
        ASSERT_TRUE(reader.next(e)) << x.name << ": " << reader.error();
        EXPECT_EQ(e.name, x.name);
        EXPECT_EQ(e.is_folder, x.is_folder) << x.name;
        EXPECT_EQ(e.is_other, x.is_other) << x.name;
        EXPECT_EQ(e.mode, x.mode) << x.name;
    }
    // Proves that the table names the archive's whole content.
    EXPECT_FALSE(reader.next(e));
}

TEST(ArchiveReader, ZipBackslashNamesComeOutWithSlashes) {
    kv3test::TempDir dir;
    const char* script = R"(import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('top\\inner\\file.txt', b'zipped')
)";
    kv3test::write_file(dir / "make.py", script);
    fs::path zip = dir / "win.zip";
    ASSERT_EQ(kv3test::run("python3 " + quoted(dir / "make.py") + " " + quoted(zip)), 0);
    std::string bytes = kv3test::read_file(zip);
    // Makes sure that Python stored the backslashes as they were. Had it turned them into slashes
    // itself, the check below would pass without the reader having done anything.
    ASSERT_NE(bytes.find("top\\inner\\file.txt"), std::string::npos);

    ArchiveReader reader;
    ASSERT_TRUE(reader.open_stream(memory_source(bytes))) << reader.error();
    auto got = read_all(reader);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.begin()->first, "top/inner/file.txt");
    EXPECT_EQ(got.begin()->second.content, "zipped");
}

// Names outside ASCII come out as UTF-8 whatever the process's locale (the
// tests run in the C locale), and the thread's locale is left as it was.
TEST(ArchiveReader, NonAsciiNamesComeOutAsUtf8) {
    // The second literal is split because a hex escape takes in as many hex digits as follow: in
    // `\xbcber` the `b` and `e` would become part of the number. The `s` after `\xa4` is no hex
    // digit, so the first needs no split.
    const std::string folder = "K\xc3\xa4se", file =
                                                  "\xc3\xbc"
                                                  "ber.txt";  // "Käse", "über.txt"
    const std::string name = folder + "/" + file;
    kv3test::TempDir dir;
    kv3test::write_file(dir / "src" / folder / file, "cheese");
    kv3test::write_file(dir / "make.py", R"(import io, sys, tarfile, zipfile
name = sys.argv[2]
with zipfile.ZipFile(sys.argv[1] + '.zip', 'w') as z:
    z.writestr(name, b'cheese')
with tarfile.open(sys.argv[1] + '.tar', 'w', format=tarfile.PAX_FORMAT) as t:
    i = tarfile.TarInfo(name)
    i.size = 6
    t.addfile(i, io.BytesIO(b'cheese'))
)");
    const std::string src = quoted(dir / "src"), base = (dir / "names").string();
    ASSERT_EQ(kv3test::run("python3 " + quoted(dir / "make.py") + " '" + base + "' '" + name + "'"), 0);
    // 7z turns its arguments into UTF-16 names by its own locale, so it is given a UTF-8 one for
    // this command; the test itself stays in the C locale.
    ASSERT_EQ(kv3test::run("cd " + src + " && LC_ALL=C.UTF-8 7z a -bd -y '" + base + ".7z' '" + folder +
                           "' >/dev/null"),
              0);
    ASSERT_EQ(kv3test::run("xorriso -as mkisofs -R -J -quiet -no-pad -o '" + base + ".iso' " + src +
                           " 2>/dev/null"),
              0);
    for (const char* kind : {".zip", ".tar", ".7z", ".iso"}) {
        SCOPED_TRACE(kind);
        ArchiveReader reader;
        ASSERT_TRUE(reader.open(base + kind)) << reader.error();
        auto got = read_all(reader);
        // When the name is not found, the message shows the last name that did come out, or the
        // reader's error if there was none, which tells a mangled name from a failed read.
        ASSERT_TRUE(got.count(name)) << (got.empty() ? reader.error() : got.rbegin()->first);
        EXPECT_EQ(got.at(name).content, "cheese");
#ifdef _WIN32
        // The program's manifest makes UTF-8 the code page: the thread keeps the global locale.
        EXPECT_EQ(_configthreadlocale(0), _DISABLE_PER_THREAD_LOCALE);
#else
        // `uselocale` with a null locale only asks. The reader is still alive here, so the check
        // also shows that the UTF-8 locale is held for the length of each call and not for the
        // reader's life.
        EXPECT_EQ(uselocale(locale_t{}), LC_GLOBAL_LOCALE);
#endif
    }
}

// The source cannot seek, so the reader meets the zip's entries front to back and cannot look up
// the size in the directory at the end. The entry must then say -1 while its content still reads
// whole.
TEST(ArchiveReader, StreamedZipEntryWithoutSizeReportsMinusOne) {
    kv3test::TempDir dir;
    fs::path zip = dir / "streamed.zip";
    // Packing standard input into a pipe, zip knows no size when it writes the
    // entry's header: the sizes follow the data in a descriptor.
    ASSERT_EQ(kv3test::run("printf 'streamed zip entry\\n' | zip -q - - | cat > " + quoted(zip)), 0);
    std::string bytes = kv3test::read_file(zip);
    kv3test::save_seed("fuzz_archive", "streamed.zip", bytes);

    ArchiveReader reader;
    ASSERT_TRUE(reader.open_stream(memory_source(bytes))) << reader.error();
    auto got = read_all(reader);
    ASSERT_EQ(got.size(), 1u);
    // The name zip gives to what it packed from standard input.
    EXPECT_EQ(got.begin()->first, "-");
    EXPECT_EQ(got.begin()->second.entry.size, -1);
    EXPECT_EQ(got.begin()->second.content, "streamed zip entry\n");
}

// A caller that names its formats and filters gets only those: the same
// archive opens when its format and compression are named and not otherwise,
// and an mtree text (which names files of the machine) is never read.
TEST(ArchiveReader, KindsLimitWhatOpens) {
    using K = tolvek::ArchiveKinds;
    kv3test::TempDir dir;
    const fs::path targz = pack(dir, "tar.gz");
    const fs::path zip = pack(dir, "zip");
    kv3test::write_file(dir / "secret", "not for the archive");
    // An mtree list can point to any file by its path; here it names one outside the list, which
    // is the reason for callers to limit the formats.
    kv3test::write_file(dir / "list.mtree",
                        "#mtree\n./x type=file contents=" + (dir / "secret").string() + "\n");
    struct Case {
        fs::path path;
        K kinds;
        bool opens;
    };
    // One wrong flag is enough to refuse: the second case names the right format with the wrong
    // filter, the third the right filter with the wrong format. The last case names all the flags
    // there are, and the mtree list is still not among them.
    const Case cases[] = {
        {targz, {K::tar, K::gzip}, true},
        {targz, {K::tar, K::xz}, false},
        {targz, {K::zip, K::gzip}, false},
        {zip, {K::zip, 0}, true},
        {zip, {K::tar | K::sevenzip, K::gzip | K::bzip2 | K::xz}, false},
        {dir / "list.mtree",
         {K::zip | K::sevenzip | K::rar | K::rar5 | K::tar, K::gzip | K::bzip2 | K::xz},
         false},
    };
    for (const Case& c : cases) {
        ArchiveReader reader;
        ArchiveReader::Entry entry;
        // A refusal may show at the opening or only at the first header, so both steps together
        // count as opened.
        const bool opened = reader.open(c.path.string(), c.kinds) && reader.next(entry);
        EXPECT_EQ(opened, c.opens) << c.path << " " << reader.error();
        // The same bytes from memory open under the same kinds alone.
        const std::string bytes = kv3test::read_file(c.path);
        // Declared after `bytes`, so it is destroyed before them, as `open_memory` requires.
        ArchiveReader in_memory;
        EXPECT_EQ(in_memory.open_memory(bytes.data(), bytes.size(), c.kinds) && in_memory.next(entry),
                  c.opens)
            << c.path << " " << in_memory.error();
    }
    // Every format, as before, for callers that name none.
    ArchiveReader all;
    ArchiveReader::Entry entry;
    // The control for the last case above: the same list does read when no kinds are named, so it
    // was the limit that kept it out and not a faulty list.
    EXPECT_TRUE(all.open((dir / "list.mtree").string()) && all.next(entry));
}

TEST(ArchiveReader, ReadBeforeNextOrWithoutArchiveFails) {
    char buffer[16];
    ArchiveReader idle;
    // With nothing open, `read` answers -1 and sets no error, while `next` below sets its fixed
    // text.
    EXPECT_EQ(idle.read(buffer, sizeof buffer), -1);
    EXPECT_EQ(idle.bytes_read(), 0);
    ArchiveReader::Entry e;
    EXPECT_FALSE(idle.next(e));
    EXPECT_EQ(idle.error(), "damaged archive");

    kv3test::TempDir dir;
    fs::path file = pack(dir, "tar.gz");
    ArchiveReader reader;
    ASSERT_TRUE(reader.open(file.string())) << reader.error();
    // An archive is open but no entry was delivered yet, so there is nothing whose bytes could be
    // read. After the `next` below the same call succeeds.
    EXPECT_EQ(reader.read(buffer, sizeof buffer), -1);
    ASSERT_TRUE(reader.next(e));
    EXPECT_GE(reader.read(buffer, sizeof buffer), 0);
}

// The library's own text where it has one, else the reader's fixed text.
TEST(ArchiveReader, FailedOpenLeavesNoUsableHandle) {
    kv3test::TempDir dir;
    struct Case {
        const char* what;
        std::function<bool(ArchiveReader&)> open;
        std::string error;
    };
    const std::string missing = (dir / "missing.zip").string();
    const std::string fifo = (dir / "fifo.zip").string();
    // No one writes to this fifo, so an ordinary blocking open for reading would wait without end.
    // The case passes only if the reader refuses the file by its type.
    kv3test::make_fifo(fifo);
    // The text depends on who noticed the failure. The library's own text comes out where it
    // judged the bytes; a source that just answers -1 gives none, so the fallback of the opening
    // method appears. For the failing ISO source, `reserved_fields_cleared` first takes the
    // failure for a short image, and the failure surfaces when the library asks again.
    const Case cases[] = {
        {"missing file", [&](ArchiveReader& r) { return r.open(missing); },
         "Failed to open '" + missing + "'"},
        {"a fifo, refused at once", [&](ArchiveReader& r) { return r.open(fifo); },
         "Failed to open '" + fifo + "'"},
        {"a folder", [&](ArchiveReader& r) { return r.open(dir.path().string()); },
         "Failed to open '" + dir.path().string() + "'"},
        {"text as archive", [](ArchiveReader& r) { return r.open_stream(memory_source(pattern(5000, 3))); },
         "Unrecognized archive format"},
        {"text as ISO", [](ArchiveReader& r) { return r.open_iso(memory_source(std::string(40000, 'x'))); },
         "Unrecognized archive format"},
        {"failing source", [](ArchiveReader& r) { return r.open_stream(memory_source("", SIZE_MAX, 0)); },
         "not an archive"},
        {"failing ISO source", [](ArchiveReader& r) { return r.open_iso(memory_source("", SIZE_MAX, 0)); },
         "not an ISO 9660 image"},
        {"empty function", [](ArchiveReader& r) { return r.open_stream(ByteSource{}); }, "not an archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveReader reader;
        EXPECT_FALSE(c.open(reader));
        EXPECT_EQ(reader.error(), c.error);
        char buffer[16];
        // A failed open leaves the reader without an entry. `next` is then tried as well, and
        // `read` once more after it, because a failed `next` must not count as an entry delivered.
        EXPECT_EQ(reader.read(buffer, sizeof buffer), -1);
        ArchiveReader::Entry e;
        EXPECT_FALSE(reader.next(e));
        // Only asks for some text: a failing `next` may replace the message of the failed open.
        EXPECT_FALSE(reader.error().empty());
        EXPECT_EQ(reader.read(buffer, sizeof buffer), -1);
    }
}

// Both faults happen inside the callback that the C library calls. It has to turn them into an
// ordinary failure with a text, which then arrives as the reader's error. For the first case the
// callback offers 65,536 bytes of room and is told 65,537.
TEST(ArchiveReader, SourceBreakingItsContractFailsTheOpen) {
    struct Case {
        const char* what;
        ByteSource source;
        const char* error;
    };
    Case cases[] = {
        {"claims more than asked", [](void*, std::size_t n) { return static_cast<std::int64_t>(n) + 1; },
         "byte source overran its buffer"},
        {"throws", [](void*, std::size_t) -> std::int64_t { throw std::runtime_error("disc unreadable"); },
         "disc unreadable"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveReader reader;
        // The source is moved out of the table, so the table is not const and each case can run
        // once.
        EXPECT_FALSE(reader.open_stream(std::move(c.source)));
        EXPECT_EQ(reader.error(), c.error);
    }
}

TEST(ArchiveReader, EndOfArchiveLeavesErrorAlone) {
    kv3test::TempDir dir;
    fs::path file = pack(dir, "zip");
    ArchiveReader reader;
    // Fails on purpose, to leave a text in `error()` that can be recognised later.
    ASSERT_FALSE(reader.open((dir / "missing.zip").string()));
    const std::string first_error = reader.error();
    ASSERT_FALSE(first_error.empty());
    ASSERT_TRUE(reader.open(file.string())) << reader.error();
    // read_all steps until next answers false.
    EXPECT_EQ(read_all(reader).size(), tree().size());
    // Neither the successful open nor the end of the archive clears the old text. So a caller may
    // take `error()` as the reason only after a call that answered false, and text found there
    // does not by itself mean a failure.
    EXPECT_EQ(reader.error(), first_error);
}

TEST(ArchiveReader, TruncatedArchiveFailsTheRead) {
    kv3test::TempDir dir;
    // Incompressible bytes, so that the cut lands inside the entry's data.
    std::string noise(200000, '\0');
    // A fixed start value gives the same noise in each run. Only the top byte of each step is
    // used, since the low bits of such a generator repeat after few steps and would compress.
    std::uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    kv3test::write_file(dir / "src" / "noise.bin", noise);
    fs::path file = dir / "noise.tar.gz";
    ASSERT_EQ(kv3test::run("tar -C " + quoted(dir / "src") + " -czf " + quoted(file) + " noise.bin"), 0);
    std::string bytes = kv3test::read_file(file);
    // The tar header sits at the front and survives the cut, so `next` still succeeds and tells
    // the full size of 200,000; the damage shows only while the data is read.
    bytes.resize(bytes.size() / 2);

    ArchiveReader reader;
    ASSERT_TRUE(reader.open_stream(memory_source(bytes))) << reader.error();
    ArchiveReader::Entry e;
    ASSERT_TRUE(reader.next(e)) << reader.error();
    EXPECT_EQ(e.size, 200000);
    bool failed = false;
    // Reads through `entry_stream` and not `read`, so it also checks that the reader's -1 passes
    // through the stream as a failure and is not taken for the entry's end.
    std::string got = drain(reader.entry_stream(), 4096, &failed);
    EXPECT_TRUE(failed);
    EXPECT_LT(got.size(), noise.size());
    EXPECT_FALSE(reader.error().empty());
}

TEST(ArchiveReader, DamagedHeaderFailsNext) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "src" / "a.txt", "first");
    kv3test::write_file(dir / "src" / "b.txt", "second");
    fs::path file = dir / "two.tar";
    ASSERT_EQ(kv3test::run("tar -C " + quoted(dir / "src") + " -cf " + quoted(file) + " a.txt b.txt"), 0);
    std::string bytes = kv3test::read_file(file);
    // The second header follows the first header's block and one data block;
    // spoil its checksum field.
    ASSERT_GT(bytes.size(), 1024u + 512u);
    // The checksum field starts at byte 148 of a header, here at 1024 + 148 = 1172. It holds octal
    // digits, and 9 is none, so the value cannot match. The library answers a damaged tar header
    // with ARCHIVE_RETRY, which the reader has to count as a failure.
    std::memcpy(&bytes[1024 + 148], "9999999", 7);

    ArchiveReader reader;
    ASSERT_TRUE(reader.open_stream(memory_source(bytes))) << reader.error();
    ArchiveReader::Entry e;
    ASSERT_TRUE(reader.next(e));
    EXPECT_EQ(e.name, "a.txt");
    EXPECT_FALSE(reader.next(e));
    EXPECT_FALSE(reader.error().empty());
}

// An image read from inside another archive, through the outer entry's stream.
TEST(ArchiveReader, ReadsArchivesInsideArchives) {
    kv3test::TempDir dir;
    fs::path iso = pack(dir, "iso");
    fs::path zip = pack(dir, "zip");
    fs::path outer = dir / "outer.tar";
    // The order of the names is the order of the entries, on which the steps below rely.
    ASSERT_EQ(kv3test::run("tar -C " + quoted(dir.path()) + " -cf " + quoted(outer) + " tree.iso tree.zip"),
              0);

    ArchiveReader reader;
    ASSERT_TRUE(reader.open(outer.string())) << reader.error();
    ArchiveReader::Entry e;
    ASSERT_TRUE(reader.next(e));
    ASSERT_EQ(e.name, "tree.iso");
    {
        // The inner reader pulls its bytes from the outer reader's current entry, so it is closed
        // by this scope before the outer one steps on. What it left unread of the image is passed
        // over by the next step.
        ArchiveReader inner;
        ASSERT_TRUE(inner.open_iso(reader.entry_stream())) << inner.error();
        expect_tree(read_all(inner), "iso in tar", true);
    }
    ASSERT_TRUE(reader.next(e));
    ASSERT_EQ(e.name, "tree.zip");
    {
        ArchiveReader inner;
        ASSERT_TRUE(inner.open_stream(reader.entry_stream())) << inner.error();
        expect_tree(read_all(inner), "zip in tar");
    }
}

// What libarchive itself says of an image when it may read ISO 9660 only:
// empty when it accepts it, else its error text.
std::string plain_libarchive_iso_verdict(const std::string& image) {
    archive* a = archive_read_new();
    archive_read_support_format_iso9660(a);
    std::string verdict;
    if (archive_read_open_memory(a, image.data(), image.size()) != ARCHIVE_OK) {
        const char* text = archive_error_string(a);
        // The text belongs to the handle, so it is copied into a string before the handle is
        // freed.
        verdict = text ? text : "refused";
    }
    archive_read_free(a);
    return verdict;
}

// Each listed byte is a reserved field of the primary volume descriptor that
// libarchive wants zero; the image made by xorriso has them all zero.
TEST(ArchiveReader, IsoWithNonZeroReservedFieldOpensOnlyThroughTheFilter) {
    kv3test::TempDir dir;
    const std::string clean = make_iso(dir);
    // More than 17 sectors means that sector 16, the primary descriptor, is there in full for the
    // offsets below, the highest being its last byte.
    ASSERT_GT(clean.size(), 17 * kSector);
    // The untouched image must be accepted, or a refusal below would prove nothing about the
    // changed byte.
    ASSERT_EQ(plain_libarchive_iso_verdict(clean), "");
    // The first and last byte of each reserved range, so a range that is one byte short at either
    // end in the filter makes a case fail. Each round changes a single byte of a fresh copy;
    // offset 882, for instance, lies at 32,768 + 882 = 33,650.
    for (std::size_t offset : {7, 72, 79, 88, 119, 882, 1395, 2047}) {
        SCOPED_TRACE(offset);
        std::string image = clean;
        ASSERT_EQ(image[16 * kSector + offset], '\0');
        image[16 * kSector + offset] = '\x5a';
        if (offset == 882) kv3test::save_seed("fuzz_archive", "reserved882.iso", trimmed(image));

        EXPECT_EQ(plain_libarchive_iso_verdict(image), "Unrecognized archive format");

        // With every format enabled the library does not refuse the image: the
        // 32 KiB of zeros before the descriptors pass for an empty tar archive.
        ArchiveReader plain;
        ASSERT_TRUE(plain.open_stream(memory_source(image))) << plain.error();
        // This is why images have their own way of opening: here the reader reports success and no
        // entries, not an error.
        EXPECT_TRUE(read_all(plain).empty());

        ArchiveReader iso;
        ASSERT_TRUE(iso.open_iso(memory_source(image))) << iso.error();
        expect_tree(read_all(iso), "open_iso", true);
    }
}

// Builds an image from descriptor types by sector (from sector 16 on; -1 puts
// a descriptor without the "CD001" mark); every other byte is 0xa5 so that a
// cleared field shows.
std::string descriptor_image(std::size_t size, const std::vector<int>& types) {
    std::string image(size, '\xa5');
    for (std::size_t i = 0; i < types.size(); ++i) {
        std::size_t at = (16 + i) * kSector;
        // A mark needs six bytes, the type and the five letters. Where they do not fit, the image
        // stays filled with 0xa5 to its end.
        if (at + 6 > size) break;
        // For -1 the type is still that of a primary descriptor, so only the wrong mark can be
        // what keeps the filter from clearing it.
        image[at] = static_cast<char>(types[i] < 0 ? 1 : types[i]);
        std::memcpy(&image[at + 1], types[i] < 0 ? "CD002" : "CD001", 5);
    }
    return image;
}

// Clears 1 + 8 + 32 + 1 + 653 = 695 bytes of one sector, which must lie whole inside the image.
// The ranges are written out again rather than taken from the filter, so a slip in its table
// shows; a change to one needs the same change in the other.
void clear_reserved(std::string& image, std::size_t sector) {
    const std::size_t at = sector * kSector;
    const std::pair<std::size_t, std::size_t> ranges[] = {
        {7, 7}, {72, 79}, {88, 119}, {882, 882}, {1395, 2047}};
    for (auto [first, last] : ranges)
        for (std::size_t i = first; i <= last; ++i) image[at + i] = '\0';
}

TEST(ReservedFieldsCleared, ClearsOnlyPrimaryDescriptorsInTheHead) {
    // Sixteen descriptors fill sectors 16 to 31. The last begins at byte 63,488 and ends at
    // 65,536, exactly where the head that the filter reads ahead ends.
    std::vector<int> all_supplementary(16, 2);
    all_supplementary[15] = 1;  // sector 31: the last whole descriptor in the head
    struct Case {
        const char* what;
        std::size_t size;
        std::vector<int> types;
        std::vector<std::size_t> cleared;  // sectors expected cleared
    };
    // The sizes sit on the limits of the walk. One whole descriptor after sector 16 ends at 17 *
    // 2048 = 34,816, so at 34,815 bytes nothing may be cleared. In the first case the terminator
    // in sector 19 ends the walk, and the primary descriptor in sector 20 keeps its bytes.
    const Case cases[] = {
        {"primary, supplementary, primary, terminator, primary after it", 70000, {1, 2, 1, 255, 1}, {16, 18}},
        {"a descriptor without the mark ends the walk", 40960, {1, -1, 1, 255}, {16}},
        {"boot record and partition left alone", 40960, {0, 3, 1, 255}, {18}},
        {"image shorter than one whole descriptor after sector 16", 34815, {1}, {}},
        {"image of exactly one whole descriptor", 34816, {1}, {16}},
        {"last descriptor inside the head", 70000, all_supplementary, {31}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string image = descriptor_image(c.size, c.types);
        std::string expected = image;
        for (std::size_t s : c.cleared) clear_reserved(expected, s);
        // A request larger than the whole image, a small one, and one that leaves a single byte of
        // the head for the next answer. The result must not depend on which is used.
        for (std::size_t request : {std::size_t{1} << 20, std::size_t{1000}, std::size_t{65535}}) {
            SCOPED_TRACE(request);
            // Pieces of 4000 bytes make the filter ask several times to fill its head, and
            // descriptors are then split between two pieces.
            auto source = tolvek::reserved_fields_cleared(memory_source(image, 4000));
            EXPECT_EQ(drain(source, request), expected);
        }
    }
}

TEST(ReservedFieldsCleared, PrimaryBeyondTheHeadIsLeftAlone) {
    std::vector<int> types(17, 2);
    types[16] = 1;  // sector 32 starts at byte 65,536
    // The walk passes over the sixteen supplementary descriptors and stops at the end of the head,
    // so the primary one behind them is served as it came.
    const std::string image = descriptor_image(70000, types);
    EXPECT_EQ(drain(tolvek::reserved_fields_cleared(memory_source(image)), 5000), image);
}

TEST(ReservedFieldsCleared, ReadsTheHeadAtOnceAndNeverMixesItWithLaterBytes) {
    const std::string image = descriptor_image(70000, {});
    int calls = 0;
    auto inner = memory_source(image, 3000);
    ByteSource counting = [&](void* b, std::size_t n) {
        ++calls;
        return inner(b, n);
    };
    auto source = tolvek::reserved_fields_cleared(counting);
    // Counted before the first request is made, so the reading happens while the filter is built.
    // 21 calls give 63,000 bytes, and the 22nd asks for the remaining 2,536 only.
    EXPECT_EQ(calls, 22);  // 65,536 bytes in pieces of 3,000
    std::vector<char> buffer(65535);
    std::vector<std::int64_t> counts;
    for (std::int64_t n; (n = source(buffer.data(), buffer.size())) > 0;) counts.push_back(n);
    // The head comes as 65,535 bytes and then its last one alone, although the buffer had room for
    // more. The remaining 70,000 - 65,536 = 4,464 bytes come straight from the source, in its own
    // pieces of 3,000 and 1,464.
    const std::vector<std::int64_t> expected = {65535, 1, 3000, 1464};
    EXPECT_EQ(counts, expected);
}

TEST(ReservedFieldsCleared, FailureWhileReadingTheHeadShortensTheImage) {
    const std::string image = descriptor_image(70000, {1, 255});
    // The source gives 40,000 bytes and fails on the following call. Sector 16 ends at 34,816 and
    // is whole, so it is still cleared.
    auto source = tolvek::reserved_fields_cleared(memory_source(image, SIZE_MAX, 40000));
    std::string expected = image.substr(0, 40000);
    clear_reserved(expected, 16);
    std::vector<char> buffer(100000);
    ASSERT_EQ(source(buffer.data(), buffer.size()), 40000);
    EXPECT_EQ(std::string(buffer.data(), 40000), expected);
    // Past the head every request goes to the source, which still fails.
    EXPECT_EQ(source(buffer.data(), buffer.size()), -1);
}

// A raw CD image of 2352-byte sectors around 2048-byte data blocks: sync,
// header (address in BCD and mode), for Mode 2 Form 1 the subheader, then
// the data and the error-detection and correction bytes, left zero here.
std::string raw_image(const std::string& cooked, int mode) {
    std::string raw;
    // Rounded up, so a last block that is not full still gets a sector, its missing bytes left
    // zero.
    const std::size_t sectors = (cooked.size() + kSector - 1) / kSector;
    for (std::size_t i = 0; i < sectors; ++i) {
        std::string s(kRawSector, '\0');
        // The sync mark is a zero, ten bytes of 0xff and a zero; the two zeros are there from the
        // fill above.
        std::memset(&s[1], 0xff, 10);
        // Addresses on a disc start two seconds in, at 75 sectors a second, so the first sector is
        // number 150 and its address reads 00:02:00.
        const std::size_t lba = i + 150;
        // Puts each decimal digit into four bits of its own: 42 becomes 0x42. It holds for values
        // up to 99.
        auto bcd = [](std::size_t v) { return static_cast<char>(((v / 10) << 4) | (v % 10)); };
        s[12] = bcd(lba / 75 / 60);
        s[13] = bcd(lba / 75 % 60);
        s[14] = bcd(lba % 75);
        s[15] = static_cast<char>(mode);
        std::size_t at = 16;
        if (mode == 2) {
            const char sub[8] = {0, 0, 8, 0, 0, 0, 8, 0};
            std::memcpy(&s[16], sub, 8);
            at = 24;
        }
        std::string data = cooked.substr(i * kSector, kSector);
        std::memcpy(&s[at], data.data(), data.size());
        // Error-correction bytes made non-zero, so that reading them as data shows.
        std::memset(&s[at + kSector + 4], 0x33, kRawSector - at - kSector - 4);
        raw += s;
    }
    return raw;
}

TEST(CookedSectors, ReadsAnIsoFromRawImagesOfBothModes) {
    kv3test::TempDir dir;
    const std::string iso = make_iso(dir);
    // `cooked_sectors` gives whole blocks of 2048 bytes. An image that ended inside a block would
    // come back with zeros added and could not equal `iso`.
    ASSERT_EQ(iso.size() % kSector, 0u);
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        const std::string raw = raw_image(iso, mode);
        ASSERT_EQ(raw.size(), iso.size() / kSector * kRawSector);
        const std::uint32_t offset = mode == 1 ? 16 : 24;
        // The fuzz target takes the data offset from the seed's first byte.
        kv3test::save_seed("fuzz_archive", mode == 1 ? "raw-mode1.bin" : "raw-mode2.bin",
                           std::string(1, static_cast<char>(offset)) + raw_image(trimmed(iso), mode));

        EXPECT_EQ(drain(tolvek::cooked_sectors(memory_source(raw, 5000), offset), 65536), iso);
        ArchiveReader reader;
        // The whole chain as for a real disc image: raw sectors are cut to their data, the
        // reserved fields are cleared, and the library reads the result.
        ASSERT_TRUE(reader.open_iso(tolvek::cooked_sectors(memory_source(raw), offset))) << reader.error();
        expect_tree(read_all(reader), "cooked", true);
    }
}

TEST(CookedSectors, GivesTheWholeDataSectorsOnly) {
    const std::string data = pattern(10 * kSector, 4);
    for (int mode : {1, 2}) {
        std::string raw = raw_image(data, mode);
        raw += std::string(100, '\x77');  // a partial sector at the end is dropped
        const std::uint32_t offset = mode == 1 ? 16 : 24;
        // A request of one byte needs the position inside a sector to be kept between calls; 2049
        // crosses from one sector into the next in each answer; 65,536 asks for more than the
        // 20,480 bytes there are and is answered short.
        for (std::size_t request : {1, 100, 2048, 2049, 5000, 65536}) {
            for (std::size_t chunk : {std::size_t{1}, std::size_t{1000}, SIZE_MAX}) {
                SCOPED_TRACE(testing::Message()
                             << "mode " << mode << " request " << request << " chunk " << chunk);
                auto source = tolvek::cooked_sectors(memory_source(raw, chunk), offset);
                EXPECT_EQ(drain(source, request), data);
                char b[8];
                // The partial sector was met and dropped by now. The source must go on answering 0
                // and not turn the leftover bytes into data or an error.
                EXPECT_EQ(source(b, sizeof b), 0);  // stays at its end
            }
        }
    }
}

TEST(CookedSectors, DataOffsetBounds) {
    std::string raw(2 * kRawSector, '\0');
    // Each byte tells its place within its sector, so data taken from one byte too early or too
    // late would differ.
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<char>(i % kRawSector % 251);
    // With offset 304 the data is the last 2048 bytes of each sector, 304 to 2351.
    std::string tail = raw.substr(304, kSector) + raw.substr(kRawSector + 304, kSector);
    EXPECT_EQ(drain(tolvek::cooked_sectors(memory_source(raw), 304), 3000), tail);
    char b[16];
    // One further and the block would reach past the sector's end, so the source that comes back
    // answers -1 from its first call.
    EXPECT_EQ(tolvek::cooked_sectors(memory_source(raw), 305)(b, sizeof b), -1);
}

TEST(CookedSectors, EmptyRequestReadsNothing) {
    int calls = 0;
    // Would fail if it were asked, so a filter that filled its sector before looking at the size
    // would show in both checks below.
    ByteSource counting = [&](void*, std::size_t) -> std::int64_t {
        ++calls;
        return -1;
    };
    auto source = tolvek::cooked_sectors(counting, 16);
    char b[1];
    EXPECT_EQ(source(b, 0), 0);
    EXPECT_EQ(calls, 0);
}

TEST(CookedSectors, SourceFailingInsideASectorFailsTheRead) {
    const std::string raw = raw_image(pattern(3 * kSector, 5), 1);
    // 2352 + 1176 = 3528, the middle of the second raw sector.
    const std::size_t fail_at = kRawSector + kRawSector / 2;
    {
        auto source = tolvek::cooked_sectors(memory_source(raw, SIZE_MAX, fail_at), 16);
        std::vector<char> buffer(kSector);
        EXPECT_EQ(source(buffer.data(), buffer.size()), 2048);
        // The second sector could be read only in half. That is a failure and not an end, so no
        // part of it is served.
        EXPECT_EQ(source(buffer.data(), buffer.size()), -1);
    }
    {
        // The whole read fails, even though one sector was already copied.
        auto source = tolvek::cooked_sectors(memory_source(raw, 700, fail_at), 16);
        // Room for two sectors in one request, so the failure strikes after the first is already
        // in the buffer. The bytes there are not to be used, as the answer is -1.
        std::vector<char> buffer(2 * kSector);
        EXPECT_EQ(source(buffer.data(), buffer.size()), -1);
    }
}

TEST(IsArchiveName, Table) {
    // The edges of the rule: case does not matter, the dot is part of the ending, and only the end
    // of the name counts. `.7z` is the shortest name that passes, at three characters. `tar.bz2`
    // is refused although the reader can open such a file, as that ending is not in the list.
    const std::pair<const char*, bool> table[] = {
        {"Setup.ZIP", true},  {"data.tar.xz", true},
        {"disc.ISO", true},   {"pack.7z", true},
        {"old.RAR", true},    {"a.tar", true},
        {"b.tgz", true},      {"c.txz", true},
        {"d.tar.gz", true},   {"e.gz", true},
        {"f.xz", true},       {".7z", true},
        {"setup.exe", false}, {"gz", false},
        {"7z", false},        {"", false},
        {"zip", false},       {"archive.zip.txt", false},
        {"tar.bz2", false},   {"notes.iso9660", false},
    };
    for (const auto& [name, expected] : table) EXPECT_EQ(tolvek::is_archive_name(name), expected) << name;
}

}  // namespace
