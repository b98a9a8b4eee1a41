/*
 * Builds installer images in memory, whole or deliberately damaged, and checks what the reader
 * makes of them. Most tests write an image to a temporary folder and list it with read_installer;
 * the extracting ones then hand the listed entries to read_installer_file, which needs their
 * offset and packed size. installer() gives a complete image, with_blocks() joins hand-made blocks
 * unchecked. An unrecognised program must give no message, a recognised but broken one an exact
 * sentence. The last test feeds InstallerProgramProbe in pieces and holds it against
 * is_installer_image.
 */
#include "tolvek/installer/installer.h"

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"
#include "tolvek/installer/tests/installer_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace installer_test;

// At most 20000 entries, 16 MiB for an unpacked list or texts, 2 GiB for one file. The refusal
// cases step just over the first two, with 20001 entries and a list of 16777217 bytes, so they
// must change along with these numbers.
const tolvek::InstallerLimits kLimits{20000, 16777216, 2147483648ull};

// Reads the first four bytes as a little-endian number; b must hold at least four. The last byte
// is widened to unsigned before its shift, since a value of 0x80 or more shifted by 24 does not
// fit a signed int.
std::uint32_t u32(const Bytes& b) {
    return static_cast<std::uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

// Bytes that pack well but not to almost nothing: about one in seven is random, the others are a,
// b or c. The same seed gives the same bytes on every run, so a failure can be repeated.
Bytes noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng() % 7 == 0 ? rng() : 'a' + rng() % 3);
    return b;
}

// The test framework makes a new fixture for each test, so each has its own temporary folder and
// no image passes from one test to another.
class InstallerTest : public ::testing::Test {
protected:
    // Without a name the image goes to setup.exe, so a test that writes several in turn reuses one
    // path and must finish with one image before it writes the next.
    std::string write(const Bytes& bytes, const std::string& name = "setup.exe") {
        const fs::path p = tmp / name;
        kv3test::write_file(p, std::string(bytes.begin(), bytes.end()));
        return p.string();
    }
    tolvek::InstallerArchive read(const Bytes& bytes, const tolvek::InstallerLimits& limits = kLimits) {
        return tolvek::read_installer(write(bytes), limits);
    }
    kv3test::TempDir tmp;
};

// Both layouts, both packings: the files, the title and the default folder,
// and every file byte for byte.
TEST_F(InstallerTest, BothLayoutsListAndExtractEveryFile) {
    // The third value is the packing, 1 zlib or 2 bzip2. The two large files are longer than one
    // 64 KiB piece, so they reach the sink in several calls, and the empty one must still be
    // listed. The part "." in its path has to vanish from the cleaned name.
    const std::vector<File> files = {
        {"Game\\qbd\\maps.qbd", noise(200000, 1), 1},
        {"Game\\readme.txt", bytes_of("read me\r\n"), 2},
        {"Game\\qbd\\.\\empty.dat", {}, 1},
        {"Game\\big.bin", noise(300000, 2), 2},
    };
    // "ab" is too short for a title, so the second run is taken. The folder loses its drive and
    // its last backslash and becomes Games/Old Game.
    const Bytes texts = texts_of({"ab", "Mech Pack Seven", "C:\\Games\\Old Game\\", "Other text"});
    for (const Layout layout : {kA, kB}) {
        SCOPED_TRACE(layout.s == kA.s ? "layout A" : "layout B");
        Options o;
        o.layout = layout;
        o.texts = texts;
        // Not a fuzz seed: its half megabyte of files would take most of the
        // target's time; the small installers below reach the same layouts.
        const Bytes image = installer(files, o);
        const std::string path = write(image);
        const tolvek::InstallerArchive a = tolvek::read_installer(path, kLimits);
        ASSERT_TRUE(a.ok) << a.message;
        EXPECT_TRUE(a.recognised);
        EXPECT_EQ(a.message, "");
        EXPECT_EQ(a.title, "Mech Pack Seven");
        EXPECT_EQ(a.default_folder, "Games/Old Game");
        ASSERT_EQ(a.files.size(), files.size());
        const char* names[] = {"Game/qbd/maps.qbd", "Game/readme.txt", "Game/qbd/empty.dat", "Game/big.bin"};
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(a.files[i].name, names[i]);
            EXPECT_EQ(a.files[i].size, files[i].data.size());
            // Starts with a byte in it, so that the comparison also shows that old content is
            // cleared, which matters most for the empty file.
            Bytes out{9};
            std::string message;
            EXPECT_TRUE(tolvek::read_installer_file(path, a.files[i], out, &message)) << message;
            EXPECT_EQ(out, files[i].data) << names[i];
        }
        EXPECT_TRUE(tolvek::is_installer_image(image.data(), image.size()));
    }
}

// Small installers of either layout, with the file list, the texts and the
// files packed each way: every file comes out whole. They are the fuzz
// target's seeds that reach the unpacking without spending its time there.
TEST_F(InstallerTest, SmallInstallersOfEitherLayoutAndPackingExtract) {
    for (const Layout layout : {kA, kB}) {
        for (const int type : {1, 2}) {
            // Also the seed's name, so it has to differ for each of the four combinations.
            const std::string name = std::string(layout.s == kA.s ? "small-layout-a" : "small-layout-b") +
                                     (type == 1 ? "-zlib" : "-bzip2");
            SCOPED_TRACE(name);
            const std::vector<File> files = {
                {"Game\\readme.txt", bytes_of("read me\r\n"), type},
                {"Game\\qbd\\small.qbd", noise(300, static_cast<unsigned>(type)), type},
                {"Game\\empty.dat", {}, 1},  // the test's bzip2 writer takes no empty input
            };
            Options o;
            o.layout = layout;
            o.texts = texts_of({"ab", "Tiny Pack", "C:\\Games\\Tiny\\"});
            o.list_type = type;
            // The texts get the other packing than the list, 2 when type is 1 and 1 when it is 2,
            // so each image needs both unpackers.
            o.texts_type = 3 - type;
            const Bytes image = installer(files, o);
            kv3test::save_seed("fuzz_installer", name, kv3test::bytes(image));
            const std::string path = write(image);
            const tolvek::InstallerArchive a = tolvek::read_installer(path, kLimits);
            ASSERT_TRUE(a.ok) << a.message;
            EXPECT_EQ(a.title, "Tiny Pack");
            ASSERT_EQ(a.files.size(), files.size());
            for (std::size_t i = 0; i < files.size(); ++i) {
                Bytes out;
                std::string message;
                EXPECT_TRUE(tolvek::read_installer_file(path, a.files[i], out, &message)) << message;
                EXPECT_EQ(out, files[i].data) << i;
            }
        }
    }
}

// A file unpacks to the sink in bounded pieces.
TEST_F(InstallerTest, FileGoesToTheSinkInBoundedPieces) {
    const Bytes big = noise(1 << 20, 3);
    for (int type : {1, 2}) {
        const std::string path = write(installer({{"qbd\\big.qbd", big, type}}));
        const tolvek::InstallerArchive a = tolvek::read_installer(path, kLimits);
        ASSERT_TRUE(a.ok) << a.message;
        Bytes got;
        std::size_t largest = 0;
        std::string message;
        // The sink notes the largest piece and joins all of them in the order they come, so a
        // lost, repeated or swapped piece makes got differ from big.
        EXPECT_TRUE(tolvek::read_installer_file(
            path, a.files[0],
            [&](const std::uint8_t* b, std::size_t n) {
                largest = std::max(largest, n);
                got.insert(got.end(), b, b + n);
                return true;
            },
            &message))
            << message;
        EXPECT_EQ(got, big);
        // The bound is 65791 bytes, so the 1 MiB file has to arrive in at least 16 pieces; handing
        // it over whole would fail here.
        EXPECT_LE(largest, std::size_t{65536 + 255});
        // A sink that says no stops the unpacking.
        EXPECT_FALSE(tolvek::read_installer_file(
            path, a.files[0], [](const std::uint8_t*, std::size_t) { return false; }, &message));
        // A refusal by the sink has its own sentence, so a caller can tell it from packed data
        // that does not read.
        EXPECT_EQ(message, "the unpacked bytes were not taken");
    }
}

TEST_F(InstallerTest, NotRecognised) {
    const Bytes good = installer({{"a.txt", bytes_of("hello"), 1}});
    Bytes no_signature = good;
    // The signature starts right where the program image ends, and one flipped bit in its first
    // byte is enough for the archive not to be found.
    no_signature[pe_image().size()] ^= 1;
    Bytes not_pe = good;
    // pe_image puts the PE header at 0x80. Its first byte has to be the P of the PE mark.
    not_pe[0x80] = 'X';
    Bytes zero_sections = good;
    // The number of sections stands 6 bytes into the PE header, after the 4-byte mark and the
    // 2-byte machine type.
    put16(zero_sections, 0x80 + 6, 0);
    Bytes many_sections = good;
    put16(many_sections, 0x80 + 6, 97);
    Bytes section_past_end = good;
    // The section table follows the 24 bytes of mark and file header and the 0xE0 bytes of
    // optional header. At 16 in its first entry stands the size of the section's data in the file,
    // here made far larger than the file, so no place behind the program can be worked out from
    // it.
    put32(section_past_end, 0x80 + 24 + 0xE0 + 16, 0x7FFFFFFF);
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"no signature", no_signature},   {"not a program", not_pe},  {"no sections", zero_sections},
        {"97 sections", many_sections},   {"a section past the end", section_past_end},
        {"short", Bytes(63, 'M')},        {"empty", {}},
    };
    // Without a message the caller can treat the file as some other program and not as a broken
    // installer. In the empty case data() may be null, with a length of 0.
    for (const auto& [what, bytes] : cases) {
        const tolvek::InstallerArchive a = read(bytes);
        EXPECT_FALSE(a.recognised) << what;
        EXPECT_FALSE(a.ok) << what;
        EXPECT_EQ(a.message, "") << what;
        EXPECT_FALSE(tolvek::is_installer_image(bytes.data(), bytes.size())) << what;
        kv3test::save_seed("fuzz_installer", what, kv3test::bytes(bytes));
    }
    EXPECT_FALSE(tolvek::read_installer((tmp / "missing.exe").string(), kLimits).recognised);

    // A file of 2 GiB or more is not recognised (a sparse file).
    const std::string path = write(good, "huge.exe");
    // Exactly 2147483648 bytes, the first size that is refused. The front still holds the good
    // image, so the size alone decides. The 1 is widened before the shift because 2 to the 31st
    // does not fit a signed int.
    fs::resize_file(path, std::uint64_t{1} << 31);
    EXPECT_FALSE(tolvek::read_installer(path, kLimits).recognised);
}

// Joins program, signature and blocks just as given, so sizes and contents may contradict each
// other. The trailing zeros stand for a rest too small for a block: 7 of them are one short of a
// block's 8-byte header.
Bytes with_blocks(const std::vector<Bytes>& blocks, std::size_t trailing = 0) {
    Bytes out = pe_image();
    out.insert(out.end(), signature().begin(), signature().end());
    for (const Bytes& b : blocks) out.insert(out.end(), b.begin(), b.end());
    out.resize(out.size() + trailing, 0);
    return out;
}

// Writes the count as given and not from the entries, so a list can claim more entries than it
// holds, such as 2 with one entry present.
Bytes list_of(Layout, const std::vector<Bytes>& entries, std::uint32_t count) {
    Bytes list;
    append32(list, count);
    for (const Bytes& e : entries) list.insert(list.end(), e.begin(), e.end());
    return list;
}

// Four bytes come before the packed files, and an entry's offset counts from behind them: offset 0
// is the first byte of region. A data block with fewer than four bytes is refused as cut short.
Bytes data_block(const Bytes& region) {
    Bytes c(4, 0);
    c.insert(c.end(), region.begin(), region.end());
    return block(0x7F7F, c);
}

TEST_F(InstallerTest, RefusalsInWords) {
    const Bytes hello = bytes_of("hello");
    const Bytes p1 = packed(1, hello);
    // Describes p1 correctly, with 5 unpacked bytes for "hello" and its true packed size. Each
    // case then spoils one thing, so that its refusal can come only from that.
    const auto entry = [&](Layout l, const std::string& name, std::uint32_t offset = 0) {
        return list_entry(l, 0, 5, offset, static_cast<std::uint32_t>(p1.size()), name);
    };
    const auto one_list = [&](const Bytes& list, const Bytes& region) {
        return with_blocks({block(0x143A, header_content(list)), data_block(region)});
    };
    // Two packed copies, so that both entries of the case that names a file twice point at data
    // that exists and only the names are at fault.
    Bytes two_files = p1;
    two_files.insert(two_files.end(), p1.begin(), p1.end());
    std::vector<Bytes> many;
    for (int i = 0; i < 257; ++i) many.push_back(block(0x1234, {}));
    // The list stays correct and only the type byte of the file's data is neither 1 nor 2, so
    // reading the list must also look at where each file's data starts.
    Bytes type3 = p1;
    type3[0] = 3;
    Bytes short_entry = entry(kA, "a.txt");
    short_entry.resize(64);
    // An entry begins with its own length in two bytes. It has to follow the cut, or the entry
    // would be refused for running past the list instead of for being too short.
    put16(short_entry, 0, 64);
    Bytes no_end = entry(kA, "a.txt");
    // Takes off the zero that ends the name; the length is then lowered to match, so that the
    // search for the end stops at the entry's edge.
    no_end.pop_back();
    put16(no_end, 0, static_cast<std::uint32_t>(no_end.size()));
    Bytes packed_one = entry(kA, "a.txt");
    // A packed size of 1 leaves room for the type byte but for no stream behind it.
    put32(packed_one, kA.s + 8, 1);
    Bytes list_too_large_header;
    // One byte over max_block, with a type byte and no stream after it. The sentence about the
    // size can come only if the declared length is checked before any unpacking is tried.
    append32(list_too_large_header, 16777217);
    list_too_large_header.push_back(1);

    struct Case {
        const char* what;
        Bytes image;
        std::string message;
    };
    // The block past the end is written byte by byte: its header declares 100 bytes of content and
    // only one follows. In the list of folders, neither the name ending in a backslash nor the
    // empty name counts as a file.
    const Case cases[] = {
        {"signature and 7 bytes", with_blocks({}, 7), "it has no file list or no files' data"},
        {"257 blocks", with_blocks(many), "it has more blocks than an installer of this kind has"},
        {"block past the end", with_blocks({Bytes{0x3A, 0x14, 0, 0, 100, 0, 0, 0, 1}}),
         "a block's size runs past the file's end"},
        {"no data block", with_blocks({block(0x143A, header_content(list_of(kA, {}, 1)))}),
         "it has no file list or no files' data"},
        {"data cut short", with_blocks({block(0x143A, header_content(list_of(kA, {}, 1))), block(0x7F7F, {0, 0, 0})}),
         "its files' data is cut short"},
        {"list header cut short", with_blocks({block(0x143A, {1, 0, 0, 0}), data_block(p1)}),
         "its file list does not read (cut short)"},
        {"list larger than allowed", with_blocks({block(0x143A, list_too_large_header), data_block(p1)}),
         "its file list does not read (larger than a mod's can be)"},
        {"list unpacks short", with_blocks({block(0x143A, [&] {
                                                 Bytes c = header_content(list_of(kA, {entry(kA, "a.txt")}, 1));
                                                 // The first four bytes of the content are the
                                                 // declared unpacked length. Raised by one, it asks
                                                 // for a byte more than the stream gives, and the
                                                 // list is refused before an entry is looked at.
                                                 put32(c, 0, static_cast<std::uint32_t>(u32(c) + 1));
                                                 return c;
                                             }()),
                                             data_block(p1)}),
         "its file list does not read (a zlib entry does not unpack to its declared size)"},
        {"list of 3 bytes", one_list(Bytes{1, 0, 0}, p1), "its file list is empty"},
        {"zero entries", one_list(list_of(kA, {}, 0), p1), "its file list names 0 files"},
        {"too many entries", one_list(list_of(kA, {}, 20001), p1), "its file list names 20001 files"},
        {"list cut short", one_list(list_of(kA, {entry(kA, "a.txt")}, 2), p1), "its file list is cut short"},
        {"entry past the list", one_list(list_of(kA, {Bytes{200, 0, 0, 0, 0, 0, 0, 0}}, 1), p1),
         "an entry of its file list runs past the list"},
        {"entry too short", one_list(list_of(kA, {short_entry}, 1), p1), "a file's entry is too short"},
        {"name without end", one_list(list_of(kA, {no_end}, 1), p1), "an entry's name has no end"},
        {"packed size 1", one_list(list_of(kA, {packed_one}, 1), p1), "a file's data runs past the installer's end"},
        {"data past the region", one_list(list_of(kA, {entry(kA, "a.txt", 3)}, 1), p1),
         "a file's data runs past the installer's end"},
        {"type 3", one_list(list_of(kA, {entry(kA, "a.txt")}, 1), type3), "a file's data does not start as packed data"},
        {"only folders", one_list(list_of(kA, {list_entry(kA, 0, 0, 0, 0, "dir\\"), list_entry(kA, 0, 0, 0, 0, "")}, 2), p1),
         "it holds no files"},
        {"names a file twice",
         one_list(list_of(kA, {entry(kA, "Qbd\\A.txt"), entry(kA, "qbd\\a.TXT", static_cast<std::uint32_t>(p1.size()))}, 2),
                  two_files),
         "it names a file twice (qbd/a.TXT)"},
        {"path outside", one_list(list_of(kA, {entry(kA, "..\\..\\win.ini")}, 1), p1),
         "a file's path is not one inside a folder (..\\..\\win.ini)"},
        {"drive path", one_list(list_of(kA, {entry(kA, "C:\\" + std::string(100, 'x'))}, 1), p1),
         "a file's path is not one inside a folder (C:\\" + std::string(77, 'x') + ")"},
        {"fits neither layout", one_list(list_of(kB, {[&] {
                                                      Bytes e = entry(kB, "a.txt");
                                                      // At 56 bytes the entry is too short for layout B as
                                                      // well, so trying the second layout does not save
                                                      // it.
                                                      e.resize(56);
                                                      put16(e, 0, 56);
                                                      return e;
                                                  }()},
                                                  1),
                                          p1),
         "a file's entry is too short"},
    };
    for (const Case& c : cases) {
        const tolvek::InstallerArchive a = read(c.image);
        // Recognised stays true on every refusal here: that is how the caller knows there is a
        // sentence to show. The file list must be empty, even when earlier entries had read well.
        EXPECT_TRUE(a.recognised) << c.what;
        EXPECT_FALSE(a.ok) << c.what;
        EXPECT_EQ(a.message, c.message) << c.what;
        EXPECT_TRUE(a.files.empty()) << c.what;
        kv3test::save_seed("fuzz_installer", c.what, kv3test::bytes(c.image));
    }
}

TEST_F(InstallerTest, LimitsOfTheCaller) {
    const Bytes image = installer({{"a.txt", noise(1000, 4), 1}, {"b.txt", noise(10, 5), 2}});
    tolvek::InstallerLimits small = kLimits;
    // One less than the 1000 bytes of a.txt. The limits are set back to kLimits before each
    // further case, so that only one bound is at work at a time.
    small.max_file = 999;
    EXPECT_EQ(read(image, small).message, "a file in it is larger than a mod's can be");
    small = kLimits;
    small.max_files = 3;
    // The bound applies to the entries the list declares, not to the files that come out of it:
    // this image is made from two files but its list declares 4 entries.
    EXPECT_EQ(read(image, small).message, "its file list names 4 files");
    small = kLimits;
    small.max_block = 100;
    // The list of 4 entries unpacks to more than 100 bytes, so it is refused before its entries
    // are counted.
    EXPECT_EQ(read(image, small).message, "its file list does not read (larger than a mod's can be)");
}

TEST_F(InstallerTest, OnlyTheFirstBlockOfAKindCounts) {
    const Bytes p1 = packed(1, bytes_of("hello"));
    const Bytes first = list_of(kA, {list_entry(kA, 0, 5, 0, static_cast<std::uint32_t>(p1.size()), "first.txt")}, 1);
    const Bytes second = list_of(kA, {list_entry(kA, 0, 5, 0, static_cast<std::uint32_t>(p1.size()), "second.txt")}, 1);
    // Were a later block to replace the first, the name would be second.txt, or the file's data
    // would lie outside the empty second data block.
    const tolvek::InstallerArchive a = read(with_blocks(
        {block(0x143A, header_content(first)), data_block(p1), block(0x143A, header_content(second)), data_block({})}));
    ASSERT_TRUE(a.ok) << a.message;
    ASSERT_EQ(a.files.size(), 1u);
    EXPECT_EQ(a.files[0].name, "first.txt");
}

TEST_F(InstallerTest, LayoutBWhenLayoutAFails) {
    // An entry of 60 bytes plus its name fits layout B's name place but not A's.
    const Bytes p1 = packed(1, bytes_of("hello"));
    const Bytes e = list_entry(kB, 0, 5, 0, static_cast<std::uint32_t>(p1.size()), "b.txt");
    // Guards the test itself: 64 bytes is a length that the refusal cases find too short, so a
    // longer entry might be read as layout A and the fallback would go untested.
    ASSERT_LE(e.size(), 64u);
    const tolvek::InstallerArchive a = read(with_blocks({block(0x143A, header_content(list_of(kB, {e}, 1))), data_block(p1)}));
    ASSERT_TRUE(a.ok) << a.message;
    EXPECT_EQ(a.files[0].name, "b.txt");
    EXPECT_EQ(a.files[0].size, 5u);
}

TEST_F(InstallerTest, Texts) {
    struct Case {
        const char* what;
        std::vector<std::string> runs;
        std::string title, folder;
    };
    const Case cases[] = {
        {"title then folder", {"Setup", "Long Title Here", "C:\\Games\\Old\\"}, "Long Title Here", "Games/Old"},
        {"folder first stops the title", {"D:\\x\\qbd", "Long Title Here"}, "", "x/qbd"},
        {"short runs passed over", {"abc", "abcde", "abcdef"}, "abcdef", ""},
        {"drive without folder", {"C:\\", "Title text"}, "", ""},
        {"lower-case drive", {"Title text", "e:\\Spiele\\K3\\\\"}, "Title text", "Spiele/K3"},
    };
    for (const Case& c : cases) {
        Options o;
        o.texts = texts_of(c.runs);
        const tolvek::InstallerArchive a = read(installer({{"a.txt", bytes_of("x"), 1}}, o));
        ASSERT_TRUE(a.ok) << c.what << a.message;
        EXPECT_EQ(a.title, c.title) << c.what;
        EXPECT_EQ(a.default_folder, c.folder) << c.what;
    }
    // A run longer than 512 characters keeps 512 of them.
    Options o;
    o.texts = texts_of({std::string(600, 'T')});
    EXPECT_EQ(read(installer({{"a.txt", bytes_of("x"), 1}}, o)).title, std::string(512, 'T'));

    // Texts that do not unpack leave both empty and do not stop the reading.
    Bytes image = installer({{"a.txt", bytes_of("x"), 1}}, o);
    // Behind the program come the 6 bytes of the signature and the 8 of the first block's header.
    // This relies on installer() writing the texts block first; its content starts with the
    // declared length.
    const std::size_t texts_at = pe_image().size() + 6 + 8;
    put32(image, texts_at, 601);  // a length its stream does not give
    const tolvek::InstallerArchive a = read(image);
    EXPECT_TRUE(a.ok) << a.message;
    // The options still hold the 600 T, so an empty title means that the texts were given up, not
    // that there were none.
    EXPECT_EQ(a.title, "");
}

TEST_F(InstallerTest, UnpackingOneEntry) {
    const Bytes data = noise(5000, 7);
    struct Case {
        const char* what;
        Bytes entry;
        std::uint64_t declared;
        std::string message;  // "" for success
    };
    Bytes zlib_cut = packed(1, data);
    // The byte cut off belongs to the checksum at the end of the zlib stream. All 5000 bytes could
    // be unpacked without it, yet the entry must be refused.
    zlib_cut.resize(zlib_cut.size() - 1);
    Bytes adler = packed(1, data);
    adler.back() ^= 1;
    Bytes no_header = packed(1, data);
    // Byte 0 is the entry's type, so this is the first byte of the zlib header, whose low four
    // bits must be 8 for deflate.
    no_header[1] = 0;
    // The data has 5000 bytes, so the size cases declare 4999 and 5001. zlib has one sentence for
    // both, bzip2 one for each. An entry with no bytes fails even when 0 bytes are declared, and
    // an unknown type is refused even with nothing behind it.
    const Case cases[] = {
        {"zlib", packed(1, data), data.size(), ""},
        {"bzip2", packed(2, data), data.size(), ""},
        {"zlib one more than declared", packed(1, data), data.size() - 1, "a zlib entry does not unpack to its declared size"},
        {"zlib one less than declared", packed(1, data), data.size() + 1, "a zlib entry does not unpack to its declared size"},
        {"zlib cut", zlib_cut, data.size(), "a zlib entry does not unpack to its declared size"},
        {"zlib Adler-32", adler, data.size(), "a zlib entry does not unpack to its declared size"},
        {"zlib without header", no_header, data.size(), "a zlib entry does not unpack to its declared size"},
        {"bzip2 one short", packed(2, data), data.size() + 1, "a bzip2 entry does not unpack to its declared size"},
        {"bzip2 one over", packed(2, data), data.size() - 1, "the bzip2 stream unpacks to more than its declared size"},
        {"no bytes", {}, 0, "an entry with no data"},
        {"type 0", Bytes{0, 1, 2}, 2, "an entry packed in a way this does not read (type 0)"},
        {"type 200", Bytes{200}, 0, "an entry packed in a way this does not read (type 200)"},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so that a failure which forgets to clear it, or a success which adds
        // to it, is noticed.
        Bytes out{1, 2};
        std::string message;
        const bool ok = tolvek::unpack_installer_entry(c.entry.data(), c.entry.size(), c.declared, out, &message);
        EXPECT_EQ(ok, c.message.empty()) << c.what;
        if (ok) {
            EXPECT_EQ(out, data) << c.what;
        } else {
            EXPECT_EQ(message, c.message) << c.what;
            EXPECT_TRUE(out.empty()) << c.what;
        }
    }
}

TEST_F(InstallerTest, ReadingAFileOutsideTheInstaller) {
    const std::string path = write(installer({{"a.txt", bytes_of("hello"), 1}}));
    tolvek::InstallerArchive a = tolvek::read_installer(path, kLimits);
    ASSERT_TRUE(a.ok);
    const std::uint64_t length = fs::file_size(path);
    struct Case {
        std::uint64_t offset, packed;
    };
    // The edges of the range: nothing packed, one byte more than the whole file, a start right at
    // the end, and a start on the last byte with a length that reaches one byte past it.
    for (const Case& c : {Case{0, 0}, Case{0, length + 1}, Case{length, 1}, Case{length - 1, 2}}) {
        tolvek::InstallerFile f = a.files[0];
        f.offset = c.offset;
        f.packed = c.packed;
        Bytes out{1};
        std::string message;
        EXPECT_FALSE(tolvek::read_installer_file(path, f, out, &message));
        EXPECT_EQ(message, "the file's data is not inside the installer");
        EXPECT_TRUE(out.empty());
    }
    std::string message;
    Bytes out;
    // An installer that is gone by the time a file is wanted gives the same sentence as a bad
    // range.
    EXPECT_FALSE(tolvek::read_installer_file((tmp / "gone.exe").string(), a.files[0], out, &message));
    EXPECT_EQ(message, "the file's data is not inside the installer");
}

}  // namespace

namespace {

// A program told apart from another installer while it streams past: only
// its headers and the six bytes after its last section are looked at, and
// the stream can stop right after them.
TEST(InstallerProgramProbe, TellsAnInstallerFromItsHeadersAndTheBytesAfterItsLastSection) {
    using installer_test::Bytes;
    const Bytes carried = installer_test::installer({{"Game\\qbd\\a.qbd", installer_test::bytes_of("a")}});
    // A program whose last section ends 300 KiB in, past the kept head.
    Bytes large = installer_test::pe_image(2, 300 << 10);
    // The last section's data ends here and the signature starts here, so the answer is known once
    // program + 6 bytes have passed.
    const std::size_t program = large.size();
    large.insert(large.end(), installer_test::signature().begin(), installer_test::signature().end());
    // The 1 MiB behind the signature is there so that an early stop can be told from reading to
    // the end.
    large.resize(large.size() + (1 << 20), 0x5a);
    Bytes plain = installer_test::pe_image(2, 300 << 10);
    plain.resize(plain.size() + 100, 0);
    struct Case {
        const char* what;
        const Bytes* bytes;
        bool installer;
        std::size_t stops_by;  // the stream is no longer wanted by this many bytes; 0 when read to its end
    };
    const Case cases[] = {
        {"small installer", &carried, true, 0},
        {"large installer", &large, true, program + 6},
        {"plain program", &plain, false, 0},
    };
    for (const Case& c : cases) {
        // Pieces of 1 and 7 bytes split the headers and the signature over many calls; 4 MiB is
        // more than any of these images, so one call brings everything.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}, std::size_t{1} << 22}) {
            // Single bytes are left out for the large image, which would need far more than half a
            // million calls.
            if (piece == 1 && c.bytes->size() > 500000) continue;
            tolvek::InstallerProgramProbe probe(c.bytes->size());
            std::size_t fed = 0;
            for (std::size_t at = 0; at < c.bytes->size(); at += piece) {
                const std::size_t n = std::min(piece, c.bytes->size() - at);
                // Counted before the call, so fed includes the piece at which the probe said it
                // wants no more.
                fed = at + n;
                if (!probe.feed(c.bytes->data() + at, n)) break;
            }
            EXPECT_EQ(probe.is_installer(), c.installer) << c.what << " in pieces of " << piece;
            if (c.stops_by != 0) {
                // The piece that brings the deciding byte may run past it, but by less than its
                // own length: in pieces of 7, at most 6 bytes too many are fed.
                EXPECT_LT(fed, c.stops_by + piece) << c.what << " in pieces of " << piece;
            }
            EXPECT_EQ(probe.is_installer(), tolvek::is_installer_image(c.bytes->data(), c.bytes->size())) << c.what;
        }
    }
    // Not a program at all, or cut short before its signature.
    const Bytes text = installer_test::bytes_of(std::string(200, 'x'));
    tolvek::InstallerProgramProbe probe(text.size());
    probe.feed(text.data(), text.size());
    EXPECT_FALSE(probe.is_installer());
    // Told the full length but given only three of the six signature bytes. A part that matches so
    // far must not count as a yes.
    tolvek::InstallerProgramProbe cut(large.size());
    cut.feed(large.data(), program + 3);
    EXPECT_FALSE(cut.is_installer());
}

}  // namespace
