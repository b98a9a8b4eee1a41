// Texture archives built at run time from tables: every pixel layout, the
// bounds that keep an image inside its own data, the table checks and the
// explained defects with their exact texts.

#include "draxel/qimage/texture_archive.h"

#include <gtest/gtest.h>

#include "draxel/qpaths/mounts.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "draxel/switches/switches.h"
#include "testing/testing.h"

namespace {

using qimg::Image;

// Writes the low byte first, so 0x1234 becomes 34 12. Bits above the low 16 are dropped, which
// put32 relies on when it sends the low half and then the high half through here.
void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// One image: the 16-byte header and its data as given.
std::string image_bytes(unsigned flags, int width, int height, unsigned entries, std::string data,
                        unsigned byte8 = 0, unsigned options = 0) {
    // The header built here has flags at byte 0, width at 4, height at 6, byte8 at 8, entries at
    // 12 and options at 14, with zeros in the gaps. A negative size is stored in two's complement,
    // so a width of -2 is written as 0xfffe. The data is appended unchecked, which lets a test
    // claim more than it supplies.
    std::string out;
    out += static_cast<char>(flags);
    out += std::string(3, '\0');
    put16(out, static_cast<unsigned>(width) & 0xffff);
    put16(out, static_cast<unsigned>(height) & 0xffff);
    out += static_cast<char>(byte8);
    out += std::string(3, '\0');
    put16(out, entries);
    put16(out, options);
    return out + data;
}

// The two -1 defaults mean different things. A palette of -1 is written to the file as ff ff ff
// ff, meaning none, while a negative offset is not written at all and tells archive_bytes to
// choose the place. With an explicit offset the image string is ignored, and the test must append
// the bytes itself.
struct Texture {
    std::string name;
    std::string image;
    std::int32_t palette = -1;
    std::int64_t offset = -1;  // -1: placed after the previous texture
};

// Header counts taken from the lists.
constexpr std::int64_t kCounted = INT64_MIN;

// The two count fields hold what the header claims, apart from what the lists really contain. The
// marker for "count the list" is INT64_MIN because the table tests need small negative counts such
// as -1 and -5 as real header values.
struct ArchiveSpec {
    std::vector<Texture> textures;
    std::vector<std::string> palettes;  // 512 bytes each
    std::int32_t version = 1;
    std::int64_t texture_count = kCounted;
    std::int64_t palette_count = kCounted;
};

// Lays out a 24-byte header, 40 bytes per texture, 512 bytes per palette and then the image data.
// The X and Y filler stands in header fields whose content does not stop an archive from loading
// in these tests.
std::string archive_bytes(const ArchiveSpec& spec) {
    std::string out(4, 'X');
    put32(out, static_cast<std::uint32_t>(spec.version));
    put32(out, static_cast<std::uint32_t>(spec.palette_count == kCounted ? spec.palettes.size()
                                                                         : spec.palette_count));
    put32(out, static_cast<std::uint32_t>(spec.texture_count == kCounted ? spec.textures.size()
                                                                         : spec.texture_count));
    out += std::string(8, 'Y');
    // The first free data byte follows from the real list sizes, not from the claimed counts, so a
    // false count leaves the data where it was. One texture and no palettes give 24 + 40 = 64.
    std::uint32_t next =
        static_cast<std::uint32_t>(24 + 40 * spec.textures.size() + 512 * spec.palettes.size());
    std::string data;
    for (const Texture& t : spec.textures) {
        std::string name = t.name;
        // Pads short names with zeros and cuts long ones. A name of exactly 32 characters fills
        // the field and leaves no terminator in the file.
        name.resize(32, '\0');
        out += name;
        const std::uint32_t offset = t.offset < 0 ? next : static_cast<std::uint32_t>(t.offset);
        put32(out, offset);
        put32(out, static_cast<std::uint32_t>(t.palette));
        // Data is appended just for textures placed automatically. Doing it for explicit offsets
        // as well would shift the later images away from the offsets already written in the table.
        if (t.offset < 0) {
            data += t.image;
            next += static_cast<std::uint32_t>(t.image.size());
        }
    }
    for (const std::string& p : spec.palettes) out += p;
    return out + data;
}

// Makes 256 two-byte colours, 512 bytes in all. Each colour is 0x0101 above the one before and
// wraps at 16 bits, so a start of 0xffff gives 0xffff, 0x0100, 0x0201 and so on.
std::string palette_of(unsigned first) {
    std::string out;
    for (unsigned i = 0; i < 256; ++i) put16(out, (first + i * 0x0101u) & 0xffff);
    return out;
}

std::string words(const std::vector<unsigned>& values) {
    std::string out;
    for (unsigned v : values) put16(out, v);
    return out;
}

// Turns a missing buffer into the text "<null>", so one string comparison tells no buffer from an
// existing one and a failure prints readably. The caller must give a length that the buffer really
// has.
std::string take(const std::uint8_t* p, std::size_t n) {
    return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string("<null>");
}

class TextureArchiveTest : public ::testing::Test {
protected:
    // The archive lists, load state, defects and switches are global and outlive a test, so they
    // are reset on both sides of it. The prefix is set after the reset, since the reset covers the
    // state that holds it.
    void SetUp() override {
        reset_all();
        qimg::texture_load_state().prefix = dir.path().string() + "/";
    }
    // Runs before the fixture's members are destroyed, so the archives are dropped while the
    // temporary directory still exists.
    void TearDown() override { reset_all(); }
    static void reset_all() {
        qimg::drop_archives(0);
        qimg::drop_archives(1);
        qimg::texture_load_state().reset();
        qimg::texture_defects().clear();
        // The palette tests turn this switch off. Putting it back to 1 keeps the result of later
        // tests independent of their order.
        korv3::switches().fixes = 1;
    }

    // Writes the archive as "<base>.qbd" and registers it in list 0.
    qimg::TextureArchive* add(const std::string& base, const std::string& bytes, const char* seed = nullptr) {
        // The name given to the list has no extension, and the file is looked for at first use, so
        // the file must be in place before the test reads from the archive. The returned pointer
        // belongs to the list and must not be used after drop_archives(0).
        kv3test::write_file(dir / (base + ".qbd"), bytes);
        if (seed) kv3test::save_seed("fuzz_texture_archive", seed, bytes);
        return qimg::add_texture_archive(base.c_str(), 0, false);
    }
    std::string path_of(const std::string& base) { return dir.path().string() + "/" + base + ".qbd"; }

    kv3test::TempDir dir;
};

// ---- Pixel layouts

struct Layout {
    const char* label;
    unsigned flags;
    int width, height;
    unsigned entries;
    std::string data;
    // Mode 6 leaves 16-bit colours as stored, while mode 5 expects them with green reduced from
    // six bits to five. The other fields describe the stored image and the result expected in that
    // mode.
    std::int32_t pixel_mode;
    std::string pixels, alpha, palette;  // expected; "<null>" for none
    // In the table below, 0x20 goes with owned pixels, 0x40 with alpha and 0x80 with the image's
    // own palette. An image with all three therefore expects 0xe0 on top of its stored flags.
    unsigned owned;                      // expected ownership bits
};

TEST_F(TextureArchiveTest, DecodesEveryPixelLayoutToKnownPixels) {
    const std::string eight = "\x01\x02\x03\x04\x05\x06";
    // White, full green, full blue and full red with five, six and five bits. In mode 5, red and
    // green move down one bit and green loses its lowest: 0x07e0 becomes 0x03e0, 0xf800 becomes
    // 0x7c00, and 0x0020 becomes 0.
    const std::string sixteen = words({0xffff, 0x07e0, 0x001f, 0xf800});
    // Data is stored as pixels, then alpha, then the image's own palette. With such a palette the
    // pixels are one-byte indices even when flag 0x01 is set, and that flag then makes the palette
    // entries two bytes wide. Strings containing zero bytes are given an explicit length, since a
    // plain literal would end at the first zero.
    const std::vector<Layout> layouts = {
        {"8-bit", 0x00, 3, 2, 0, eight, 6, eight, "<null>", "<null>", 0x20},
        {"8-bit colour-keyed", 0x02, 3, 2, 0, eight, 6, eight, "<null>", "<null>", 0x20},
        {"16-bit", 0x01, 2, 2, 0, sixteen, 6, sixteen, "<null>", "<null>", 0x20},
        {"16-bit in mode 5", 0x01, 2, 2, 0, sixteen, 5, words({0x7fff, 0x03e0, 0x001f, 0x7c00}), "<null>",
         "<null>", 0x20},
        {"8-bit with alpha", 0x08, 2, 2, 0, "abcdWXYZ", 6, "abcd", "WXYZ", "<null>", 0x60},
        {"16-bit with alpha", 0x09, 1, 2, 0, sixteen.substr(0, 4) + "\x10\x20", 6, sixteen.substr(0, 4),
         "\x10\x20", "<null>", 0x60},
        {"8-bit, own 1-byte palette", 0x00, 2, 1, 3, std::string("\x00\x02", 2) + "PQR", 6,
         std::string("\x00\x02", 2), "<null>", "PQR", 0xa0},
        {"16-bit, own 2-byte palette", 0x01, 2, 1, 2, std::string("\x01\x00", 2) + words({0xffff, 0x0020}), 6,
         std::string("\x01\x00", 2), "<null>", words({0xffff, 0x0020}), 0xa0},
        {"16-bit, own palette in mode 5", 0x01, 2, 1, 2, std::string("\x01\x00", 2) + words({0xffff, 0x0020}),
         5, std::string("\x01\x00", 2), "<null>", words({0x7fff, 0x0000}), 0xa0},
        {"8-bit own palette not converted in mode 5", 0x00, 1, 1, 2, "\x01\xff\xff", 5, "\x01", "<null>",
         "\xff\xff", 0xa0},
        {"alpha and own palette", 0x0b, 2, 1, 1,
         std::string("\x00\x00"
                     "AB"
                     "\x34\x12",
                     6),
         6, std::string("\x00\x00", 2), "AB", "\x34\x12", 0xe0},
        // Drawn through the archive's palette: entries present but none read.
        {"archive palette, 16-bit", 0x11, 2, 2, 0, sixteen, 5, sixteen, "<null>", "<null>", 0x20},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.label);
        // SetUp runs once for the whole test, so each layout repeats its work here. Without it the
        // archive and pixel mode of the previous layout would still be in place.
        reset_all();
        qimg::texture_load_state().prefix = dir.path().string() + "/";
        qimg::texture_load_state().pixel_mode = l.pixel_mode;
        ArchiveSpec spec;
        // The values 0x5a and 3 are unlike the other header fields, so a reader that mixed up byte
        // 8 and the options would fail below. The name is stored in capitals and looked up in
        // lower case.
        spec.textures = {{"PIC", image_bytes(l.flags, l.width, l.height, l.entries, l.data, 0x5a, 0x0003)}};
        qimg::TextureArchive* a = add("layout", archive_bytes(spec));
        Image* image = a->read_texture("pic");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, l.width);
        EXPECT_EQ(image->height, l.height);
        EXPECT_EQ(image->row_length, l.width);
        EXPECT_EQ(image->pixel_count, l.width * l.height);
        EXPECT_EQ(image->header_byte8, 0x5a);
        EXPECT_EQ(image->texture_options, 3);
        EXPECT_EQ(image->palette_entries, l.entries);
        EXPECT_EQ(image->flags, (l.flags | l.owned));
        EXPECT_EQ(image->depth(), (l.flags & 1) + 1);
        // Two bytes per pixel apply when flag 0x01 is set and the image has no entries of its own.
        // A 2 by 2 image then has 8 bytes, while 2 by 1 with its own palette has 2.
        const std::size_t pixel_bytes =
            static_cast<std::size_t>(l.width * l.height) * ((l.flags & 1) && l.entries == 0 ? 2 : 1);
        EXPECT_EQ(take(image->pixels, pixel_bytes), l.pixels);
        EXPECT_EQ(take(image->alpha, static_cast<std::size_t>(l.width * l.height)), l.alpha);
        EXPECT_EQ(take(image->palette, l.entries * ((l.flags & 1) + 1u)), l.palette);
        EXPECT_TRUE(qimg::texture_defects().empty());
        kv3test::save_seed("fuzz_texture_archive", std::string("layout-") + l.label, archive_bytes(spec));
        qimg::free_image(image);
    }
}

TEST_F(TextureArchiveTest, ArchivePalettesAreSharedAndConvertedInMode5) {
    // Mode 6 comes first as the unconverted reference. Both modes use the same archive, so a
    // difference in the colours can come from the mode alone.
    for (int mode : {6, 5}) {
        SCOPED_TRACE(mode);
        reset_all();
        qimg::texture_load_state().prefix = dir.path().string() + "/";
        qimg::texture_load_state().pixel_mode = mode;
        // A palette read earlier from another archive shifts this archive's first one.
        qimg::texture_load_state().palettes.push_back(std::make_unique<std::uint8_t[]>(512));
        ArchiveSpec spec;
        // One palette is already loaded, so these two land at indexes 1 and 2. Texture A names
        // palette 1 of its file and must get 1 + 1 = 2 in the shared list, while B and C name
        // palette 0 and get index 1.
        spec.palettes = {palette_of(0x0000), palette_of(0xffff)};
        spec.textures = {{"A", image_bytes(0x10, 2, 1, 0, std::string("\x00\x01", 2)), 1},
                         {"B", image_bytes(0x10, 1, 1, 0, "\x02"), 0},
                         {"C",
                          image_bytes(0x00, 1, 1, 2,
                                      "\x01"
                                      "ab"),
                          0}};
        qimg::TextureArchive* a = add("pal", archive_bytes(spec), "palettes");
        Image* image = a->read_texture("A");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(a->first_palette, 1);
        // Stops the test if the palettes were not added, because the next line reads index 2. The
        // expected 3 is the earlier palette plus the two from this archive.
        ASSERT_EQ(qimg::texture_load_state().palettes.size(), 3u);
        EXPECT_EQ(image->palette, qimg::texture_load_state().palettes[2].get());
        EXPECT_EQ(image->flags & qimg::kImageOwnsPalette, 0);
        // Colour 0 of the second palette is 0xffff, colour 1 is 0x0100.
        const unsigned c0 = image->palette[0] | image->palette[1] << 8;
        // Colours are stored low byte first. In mode 5, 0x0100 holds green 8 of 63, which becomes
        // 4 of 31 and is written as 0x0080.
        const unsigned c1 = image->palette[2] | image->palette[3] << 8;
        EXPECT_EQ(c0, mode == 5 ? 0x7fffu : 0xffffu);
        EXPECT_EQ(c1, mode == 5 ? 0x0080u : 0x0100u);
        qimg::free_image(image);  // the shared palette stays
        Image* other = a->read_texture("b");
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->palette, qimg::texture_load_state().palettes[1].get());
        qimg::free_image(other);
        // An image with its own palette is drawn through the archive's instead;
        // its own is released at once.
        Image* own = a->read_texture("C");
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->palette, qimg::texture_load_state().palettes[1].get());
        EXPECT_EQ(own->flags & qimg::kImageOwnsPalette, 0);
        qimg::free_image(own);
    }
}

// ---- Bounds

TEST_F(TextureArchiveTest, TexturesSharingAnOffsetRunToTheNextGreaterOne) {
    // The first image takes 16 + 4 = 20 bytes and the second 17. With three table entries the data
    // starts at byte 144, so "three" lies at 164.
    const std::string first = image_bytes(0, 2, 2, 0, "abcd");
    const std::string second = image_bytes(0, 1, 1, 0, "z");
    const std::int64_t start = 24 + 40 * 3;
    ArchiveSpec spec;
    spec.textures = {{"one", first, -1, start},
                     {"two", first, -1, start},
                     {"three", second, -1, start + static_cast<std::int64_t>(first.size())}};
    // All three offsets are explicit, so archive_bytes gives just the header and table. The images
    // are added by hand, and the first one is stored once for both of its names. If the bound for
    // "one" or "two" were the next entry rather than the next greater offset, it could leave them
    // no data at all.
    std::string bytes = archive_bytes(spec) + first + second;
    qimg::TextureArchive* a = add("shared", bytes, "shared-offsets");
    for (const char* name : {"one", "two", "three"}) {
        Image* image = a->read_texture(name);
        EXPECT_NE(image, nullptr) << name;
        qimg::free_image(image);
    }
    // The image that claims one byte more than lies before the next texture is refused.
    kv3test::write_file(path_of("shared"), archive_bytes(spec) + image_bytes(0, 5, 1, 0, "abcd") + second);
    // The registered archive has already read its table and opened the old file, so it is dropped
    // and a new one is added for the rewritten file. The 5 by 1 image needs 21 bytes, and 20 lie
    // between bytes 144 and 164.
    qimg::drop_archives(0);
    a = qimg::add_texture_archive("shared", 0, false);
    EXPECT_EQ(a->read_texture("TWO"), nullptr);
    ASSERT_EQ(qimg::texture_defects().size(), 1u);
    EXPECT_EQ(
        qimg::texture_defects()[0].what,
        "its table entry 1 at byte 144 says a size its data does not fill before the next texture or the "
        "file's end");
    EXPECT_EQ(qimg::texture_defects()[0].handling, "leaves this texture out");
}

TEST_F(TextureArchiveTest, TheLastTextureRunsToTheFileEndAndNoFurther) {
    ArchiveSpec spec;
    spec.textures = {{"small", image_bytes(0, 1, 1, 0, "s")},
                     {"last", image_bytes(0x08, 2, 2, 0,
                                          "pppp"
                                          "aaaa")}};
    // The table ends at byte 104 and "small" takes 17 bytes, so "last" starts at 121. It needs 16
    // + 4 + 4 = 24 bytes and ends exactly at the file's end, 145. Cutting one byte below leaves it
    // 23.
    const std::string whole = archive_bytes(spec);
    qimg::TextureArchive* a = add("end", whole, "to-the-end");
    Image* image = a->read_texture("last");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(take(image->alpha, 4), "aaaa");
    qimg::free_image(image);

    kv3test::write_file(path_of("end"), whole.substr(0, whole.size() - 1));
    qimg::drop_archives(0);
    testing::internal::CaptureStdout();
    a = qimg::add_texture_archive("end", 0, false);
    EXPECT_EQ(a->read_texture("last"), nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log,
              "kv3: " + path_of("end") +
                  ": texture last: its table entry 1 at byte 121 says a size its data does not fill before "
                  "the next texture or the file's end. The rebuild: leaves this texture out. The original "
                  "game: not known.\n");
}

TEST(ReadImage, SizesFromTheHeaderNeverReachPastTheLimit) {
    // Calls read_image directly on a file that holds one image, without an archive or the global
    // lists. That allows limits no table would produce, and -1 leaves the file's end as the bound.
    kv3test::TempDir dir;
    struct Case {
        const char* label;
        std::string bytes;
        // Counts the 16-byte header as well, so a 2 by 2 image of one-byte pixels needs 20. A
        // limit beyond the file's end does not make a bad header acceptable: 0x8000 entries read
        // as -32768 and are refused even with a limit of 1 << 20.
        long limit;
        // A result of true includes the empty image, which is an Image with no pixels and not a
        // failure. The huge claim needs over 3 * 32767 * 32767 = 3221028867 bytes, more than a
        // signed 32-bit size can hold. The own-palette case needs 16 + 1 + 6 = 23 bytes and has
        // 22.
        bool read;
    } cases[] = {
        {"fits exactly", image_bytes(0, 2, 2, 0, "abcd"), 20, true},
        {"one byte short of the limit", image_bytes(0, 2, 2, 0, "abcd"), 19, false},
        {"header past the limit", image_bytes(0, 0, 0, 0, ""), 15, false},
        {"negative width", image_bytes(0, -2, 2, 0, "abcd"), 20, false},
        {"negative height", image_bytes(0, 2, -1, 0, "abcd"), 20, false},
        {"E negative as 16-bit", image_bytes(0, 1, 1, 0x8000, "a"), 1 << 20, false},
        {"huge claim in a small file", image_bytes(0x09, 32767, 32767, 0, "abcd"), -1, false},
        {"no limit: the file's end", image_bytes(0, 2, 2, 0, "abcd"), -1, true},
        {"no limit, file short", image_bytes(0, 2, 2, 0, "abc"), -1, false},
        {"own palette counted", image_bytes(0x01, 1, 1, 3, std::string(6, 'p')), -1, false},
        {"archive palette: E not counted", image_bytes(0x11, 1, 1, 3, "pp"), -1, true},
        {"empty image", image_bytes(0, 0, 0, 0, ""), 16, true},
        {"short header", std::string(10, '\0'), -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto path = dir / "image.bin";
        kv3test::write_file(path, c.bytes);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        Image* image = qimg::read_image(f, c.limit);
        EXPECT_EQ(image != nullptr, c.read);
        // Runs for refused images too, since free_image accepts null. The reader leaves the file
        // open, so closing it stays with the test.
        qimg::free_image(image);
        std::fclose(f);
    }
}

// ---- Tables

TEST_F(TextureArchiveTest, ABrokenTableIsRefusedWithOneLine) {
    struct Case {
        const char* label;
        // These claims replace the header counts while the file keeps its one real texture. Three
        // textures would need a table up to byte 144 and one palette would need 576 bytes, both
        // past 105. The two largest counts overflow 32 bits once multiplied by the entry sizes.
        std::int64_t textures, palettes;
        const char* line;  // after the path
    } cases[] = {
        {"table past the end", 3, 0,
         ": its table is broken (3 textures, 0 palettes in 105 bytes), not read\n"},
        {"palettes past the end", 1, 1,
         ": its table is broken (1 textures, 1 palettes in 105 bytes), not read\n"},
        {"negative count", -1, 0, ": its table is broken (-1 textures, 0 palettes in 105 bytes), not read\n"},
        {"negative palettes", 1, -5,
         ": its table is broken (1 textures, -5 palettes in 105 bytes), not read\n"},
        {"overflowing count", 0x7fffffff, 0x7fffffff,
         ": its table is broken (2147483647 textures, 2147483647 palettes in 105 bytes), not read\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reset_all();
        qimg::texture_load_state().prefix = dir.path().string() + "/";
        ArchiveSpec spec;
        // The 5 by 5 image takes 16 + 25 = 41 bytes, which with the header and one entry gives 24
        // + 40 + 41 = 105. The expected messages quote that size, so it is checked below.
        spec.textures = {{"tex", image_bytes(0, 5, 5, 0, std::string(25, 'q'))}};
        spec.texture_count = c.textures;
        spec.palette_count = c.palettes;
        const std::string bytes = archive_bytes(spec);
        ASSERT_EQ(bytes.size(), 105u);
        qimg::TextureArchive* a = add("broken", bytes, c.label);
        testing::internal::CaptureStdout();
        // Three different ways to use the archive follow, and each must fail by itself. The log is
        // expected to hold the same line three times.
        EXPECT_FALSE(a->open());
        EXPECT_EQ(a->read_texture("tex"), nullptr);
        EXPECT_FALSE(qimg::texture_exists("tex"));
        const std::string log = testing::internal::GetCapturedStdout();
        const std::string line = "kv3: " + path_of("broken") + c.line;
        EXPECT_EQ(log, line + line + line);  // every use tries again and is refused again
        // A refusal must leave no open file and no table behind, so a later use cannot search a
        // half-read table.
        EXPECT_EQ(a->file, nullptr);
        EXPECT_FALSE(a->has_table);
    }
}

TEST_F(TextureArchiveTest, WrongVersionOrShortHeaderIsRefusedQuietly) {
    ArchiveSpec spec;
    spec.textures = {{"tex", image_bytes(0, 1, 1, 0, "x")}};
    spec.version = 2;
    qimg::TextureArchive* a = add("v2", archive_bytes(spec));
    // Holds a valid version 1 in bytes 4 to 7 but stops there, well before the 24-byte header
    // ends. It is therefore refused for its length, while the other archive is complete and
    // refused for its version.
    qimg::TextureArchive* b = add("short", std::string("\0\0\0\0\x01\0\0\0", 8));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(a->open());
    EXPECT_FALSE(b->open());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(TextureArchiveTest, NamesAreCutTo31CharactersAndComparedWithoutCase) {
    ArchiveSpec spec;
    const std::string long_name(32, 'N');  // fills the field; its last byte is dropped
    spec.textures = {{long_name, image_bytes(0, 1, 1, 0, "1")}, {"MiXeD", image_bytes(0, 1, 1, 0, "2")}};
    qimg::TextureArchive* a = add("names", archive_bytes(spec), "names");
    EXPECT_TRUE(qimg::texture_exists("mixed"));
    // The stored name was cut to 31 characters, but the name asked for is not cut. So 31 letters
    // match, all 32 do not, and a mere beginning such as "mixe" does not match either.
    EXPECT_TRUE(qimg::texture_exists(std::string(31, 'n').c_str()));
    EXPECT_FALSE(qimg::texture_exists(long_name.c_str()));
    EXPECT_FALSE(qimg::texture_exists("mixe"));
    Image* image = a->read_texture("MIXED");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixels[0], '2');
    qimg::free_image(image);
}

TEST_F(TextureArchiveTest, ListsAreSearchedInOrderAndCloseKeepsTables) {
    // The pixel values 1 to 4 show which archive an image came from. Both archives in list 0 have
    // a texture "a", so the one added first must win, while "b" is found by going on to the
    // second.
    ArchiveSpec first, second, images;
    first.textures = {{"a", image_bytes(0, 1, 1, 0, "1")}};
    second.textures = {{"a", image_bytes(0, 1, 1, 0, "2")}, {"b", image_bytes(0, 1, 1, 0, "3")}};
    images.textures = {{"pic", image_bytes(0, 1, 1, 0, "4")}};
    add("first", archive_bytes(first));
    add("second", archive_bytes(second));
    kv3test::write_file(dir / "rimage.qbd", archive_bytes(images));
    // Both calls return 1, so the return value does not tell whether an archive was added. List 1
    // does: it stays empty after false and has one archive after true.
    EXPECT_EQ(qimg::add_image_archive(false), 1);
    EXPECT_TRUE(qimg::archive_list(1).empty());
    EXPECT_EQ(qimg::add_image_archive(true), 1);
    ASSERT_EQ(qimg::archive_list(1).size(), 1u);

    Image* a = qimg::find_image(0, "A");
    Image* b = qimg::find_image(0, "b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->pixels[0], '1');
    EXPECT_EQ(b->pixels[0], '3');
    // find_image looks in the one list it is given, and "pic" is in list 1. texture_exists takes
    // no list and finds it there.
    EXPECT_EQ(qimg::find_image(0, "pic"), nullptr);
    EXPECT_TRUE(qimg::texture_exists("PIC"));
    EXPECT_EQ(qimg::archive_list(1)[0]->name, "rimage.qbd");
    qimg::free_image(a);
    qimg::free_image(b);

    // Closing gives up the open files but keeps the tables, so the archives stay registered and
    // can be opened again without being added again.
    qimg::close_archives(0);
    for (auto& archive : qimg::archive_list(0)) {
        EXPECT_EQ(archive->file, nullptr);
        EXPECT_TRUE(archive->has_table);
    }
    qimg::open_archives(0);
    EXPECT_NE(qimg::archive_list(0)[0]->file, nullptr);
    // Inactive: nothing is used.
    qimg::texture_load_state().active = 0;
    // With the state inactive, even a texture that was found before gives null. Dropping must
    // still empty the list, or archives would be left over.
    qimg::close_archives(0);
    EXPECT_EQ(qimg::find_image(0, "a"), nullptr);
    qimg::drop_archives(0);
    EXPECT_TRUE(qimg::archive_list(0).empty());
}

// ---- Defects

TEST_F(TextureArchiveTest, DataOffsetsOutsideTheDataAreaAreExplained) {
    ArchiveSpec spec;
    spec.palettes = {palette_of(0)};
    // The table and palette end at 24 + 80 + 512 = 616, so the first offset, 615, is the last byte
    // that is still inside them. The second offset is a placeholder, replaced once the file size
    // of 616 + 17 = 633 is known.
    spec.textures = {{"inside", "", -1, 24 + 80 + 511}, {"past", "", -1, 0}};
    std::string bytes = archive_bytes(spec) + image_bytes(0, 1, 1, 0, "x");  // 633 bytes
    // Entry 1 points at the file's size exactly.
    bytes[24 + 40 + 32] = static_cast<char>(633 & 0xff);
    // 633 is 0x0279, so the low byte is 0x79 and this one is 2. The upper two bytes of the field
    // are already zero from the placeholder offset.
    bytes[24 + 40 + 33] = static_cast<char>(633 >> 8);
    qimg::TextureArchive* a = add("offsets", bytes, "offsets");
    testing::internal::CaptureStdout();
    EXPECT_EQ(a->read_texture("inside"), nullptr);
    ASSERT_EQ(qimg::texture_defects().size(), 1u);
    EXPECT_EQ(qimg::texture_defects()[0].what,
              "its table entry 0 puts its data at byte 615, which is inside the file's own table");
    EXPECT_EQ(a->read_texture("past"), nullptr);
    ASSERT_EQ(qimg::texture_defects().size(), 1u);  // emptied by every lookup
    EXPECT_EQ(qimg::texture_defects()[0].what,
              "its table entry 1 puts its data at byte 633, which is past the file's end (633 bytes)");
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "kv3: " + path_of("offsets") +
            ": texture inside: its table entry 0 puts its data at byte 615, which is inside the file's own "
            "table. The rebuild: leaves this texture out. The original game: not known.\n"
            "kv3: " +
            path_of("offsets") +
            ": texture past: its table entry 1 puts its data at byte 633, which is past the file's end "
            "(633 bytes). The rebuild: leaves this texture out. The original game: not known.\n");
}

// Shared by the palette tests because the wording is fixed. It says the list is empty even for the
// archive below that does have a palette.
const char* const kOldGame =
    "crashes if it ever loads this texture (it loads a texture only when something asks for it by name): it "
    "looks the palette up in a list that is empty, since none of the game's files has palettes";

TEST_F(TextureArchiveTest, PaletteIndexSevenWithoutPalettes) {
    struct Case {
        const char* texture;
        // With fixes on, a texture that needs no palette is loaded in spite of the bad index. With
        // fixes off it is refused like the one drawn through the palette, and its defect text says
        // so.
        std::uint8_t fixes;
        bool loaded;
        const char* what;  // empty: no defect expected text check
    } cases[] = {
        {"drawn", 1, false,
         "its table entry names palette 7 of the file, and the file has no palettes (the entry's last 4 "
         "bytes; "
         "-1, ff ff ff ff, means none), and this texture is drawn through that palette"},
        {"plain", 1, true,
         "its table entry names palette 7 of the file, and the file has no palettes (the entry's last 4 "
         "bytes; "
         "-1, ff ff ff ff, means none); the texture needs none"},
        {"drawn", 0, false,
         "its table entry names palette 7 of the file, and the file has no palettes (the entry's last 4 "
         "bytes; "
         "-1, ff ff ff ff, means none), and this texture is drawn through that palette"},
        {"plain", 0, false,
         "its table entry names palette 7 of the file, and the file has no palettes (the entry's last 4 "
         "bytes; "
         "-1, ff ff ff ff, means none), and this texture is drawn through that palette"},
    };
    // Built once, outside the loop, and nothing is reset between cases. The memory of what was
    // already logged must last, because the third case depends on the first.
    ArchiveSpec spec;
    spec.textures = {{"drawn", image_bytes(0x10, 1, 1, 0, "d"), 7},
                     {"plain", image_bytes(0x01, 1, 1, 0, "pp"), 7}};
    qimg::TextureArchive* a = add("seven", archive_bytes(spec), "palette-seven");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.texture) + (c.fixes ? " fixes on" : " fixes off"));
        korv3::switches().fixes = c.fixes;
        testing::internal::CaptureStdout();
        Image* image = a->read_texture(c.texture);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(image != nullptr, c.loaded);
        if (image) {
            EXPECT_EQ(image->palette, nullptr);
            EXPECT_EQ(take(image->pixels, 2), "pp");
        }
        qimg::free_image(image);
        ASSERT_EQ(qimg::texture_defects().size(), 1u);
        const qrdr::ReaderDefect& d = qimg::texture_defects()[0];
        EXPECT_EQ(d.what, c.what);
        EXPECT_EQ(d.handling, c.loaded ? "loads it without one" : "leaves this texture out");
        EXPECT_EQ(d.old_game, kOldGame);
        // A repair is suggested just where the texture could be loaded without a palette. Setting
        // the index to none would not help a texture that is drawn through one.
        EXPECT_EQ(d.fix,
                  c.loaded ? "set the last 4 bytes of its table entry (each entry is 40 bytes) to ff ff ff ff"
                           : "");
        EXPECT_EQ(d.note, std::string("table entry ") + (c.texture[0] == 'd' ? "0" : "1"));
        const std::string place = path_of("seven") + ": texture " + c.texture;
        // The first drawn case is logged; the third is the same text and stays quiet.
        const bool repeat = c.fixes == 0 && c.texture[0] == 'd';
        // The expected line is built with explain_defect, so this checks when and for which
        // texture a defect is logged. The full wording is spelled out in the next test.
        EXPECT_EQ(log, repeat ? "" : "kv3: " + qrdr::explain_defect(place, d) + "\n");
    }
}

TEST_F(TextureArchiveTest, PaletteCountWordingAndNegativeIndex) {
    ArchiveSpec spec;
    spec.palettes = {palette_of(0)};
    // With one palette the valid index is 0, so 1 is the first value past the end. The second
    // texture uses -2 to show that -1 alone means none and other negative indexes are defects.
    spec.textures = {{"one", image_bytes(0x10, 1, 1, 0, "d"), 1},
                     {"neg", image_bytes(0x10, 1, 1, 0, "d"), -2}};
    qimg::TextureArchive* a = add("onepal", archive_bytes(spec));
    testing::internal::CaptureStdout();
    EXPECT_EQ(a->read_texture("one"), nullptr);
    ASSERT_EQ(qimg::texture_defects().size(), 1u);
    EXPECT_EQ(qimg::texture_defects()[0].what,
              "its table entry names palette 1 of the file, and the file has 1 palette (the entry's last 4 "
              "bytes; "
              "-1, ff ff ff ff, means none), and this texture is drawn through that palette");
    EXPECT_EQ(a->read_texture("neg"), nullptr);
    ASSERT_EQ(qimg::texture_defects().size(), 1u);
    EXPECT_EQ(qimg::texture_defects()[0].note, "table entry 1");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        log, "kv3: " + path_of("onepal") +
                 ": texture one (table entry 0): its table entry names palette 1 of the file, and the file "
                 "has 1 "
                 "palette (the entry's last 4 bytes; -1, ff ff ff ff, means none), and this texture is drawn "
                 "through that palette. The rebuild: leaves this texture out. The original game: " +
                 kOldGame + ".\n" + "kv3: " + path_of("onepal") +
                 ": texture neg (table entry 1): its table entry names palette -2 of the file, and the "
                 "file has 1 "
                 "palette (the entry's last 4 bytes; -1, ff ff ff ff, means none), and this texture is drawn "
                 "through that palette. The rebuild: leaves this texture out. The original game: " +
                 kOldGame + ".\n");
}

TEST_F(TextureArchiveTest, TheSameDefectIsLoggedOnceButRecordedEachTime) {
    ArchiveSpec spec;
    // Claims 9 * 9 = 81 pixels and supplies one byte. The data starts at 24 + 40 = 64, the byte
    // named in the expected message.
    spec.textures = {{"bad", image_bytes(0, 9, 9, 0, "x")}};
    qimg::TextureArchive* a = add("twice", archive_bytes(spec));
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a->read_texture("bad"), nullptr);
        EXPECT_EQ(qimg::texture_defects().size(), 1u);
        // Looks up the same texture through the list instead of the archive. Both ways must record
        // the defect afresh, leaving one entry and not two, while the log keeps its single line.
        EXPECT_EQ(qimg::find_image(0, "bad"), nullptr);
        EXPECT_EQ(qimg::texture_defects().size(), 1u);
    }
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_NE(log.find("texture bad: its table entry 0 at byte 64 says a size"), std::string::npos);
    // A lookup that finds nothing wrong empties the list.
    EXPECT_EQ(a->read_texture("absent"), nullptr);
    EXPECT_TRUE(qimg::texture_defects().empty());
}

// ---- Resolving names

TEST_F(TextureArchiveTest, ResolvingTriesPlainThenVariantsThenPlainAgain) {
    std::vector<std::string> tried;
    std::string present;
    qimg::texture_load_state().prefix = "pre/";
    // Replaces the file check, so no files are needed and the exact order of attempts can be
    // recorded. It refers to the local variables, so a new value of present takes effect for the
    // next case without setting the test again.
    qimg::texture_load_state().exists_test = [&](const std::string& path) {
        tried.push_back(path);
        return path == present;
    };
    struct Case {
        const char* base;
        // 0 tries the plain name, then 8 down to 1, then the plain name again. A positive count
        // starts at that number and tries the plain name last. With -1 nothing is tried, and the
        // archive is unavailable even though its plain file is present.
        std::int32_t variants;
        bool r;
        std::string present;
        std::vector<std::string> tried;
        bool available;
    } cases[] = {
        {"texture",
         0,
         false,
         "",
         {"pre/texture.qbd", "pre/texture8.qbd", "pre/texture7.qbd", "pre/texture6.qbd", "pre/texture5.qbd",
          "pre/texture4.qbd", "pre/texture3.qbd", "pre/texture2.qbd", "pre/texture1.qbd", "pre/texture.qbd"},
         false},
        {"texture", 0, false, "pre/texture.qbd", {"pre/texture.qbd"}, true},
        {"mis", 3, true, "pre/rmis2.qbd", {"pre/rmis3.qbd", "pre/rmis2.qbd"}, true},
        {"mis", 2, true, "pre/rmis.qbd", {"pre/rmis2.qbd", "pre/rmis1.qbd", "pre/rmis.qbd"}, true},
        {"mis", -1, false, "pre/mis.qbd", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " " + std::to_string(c.variants));
        tried.clear();
        present = c.present;
        qimg::TextureArchive* a = qimg::add_texture_archive(c.base, c.variants, c.r);
        // Adding an archive does not look for its file. The search is done by resolve_name, which
        // clears this flag whether or not a file was found.
        EXPECT_TRUE(a->needs_resolving);
        EXPECT_EQ(a->resolve_name(), c.available);
        EXPECT_FALSE(a->needs_resolving);
        EXPECT_EQ(a->unavailable, !c.available);
        EXPECT_EQ(tried, c.tried);
        // The resolved name is the last path tried, even after a failed search, where it is the
        // plain name. The case that tries nothing is skipped because back() needs a non-empty
        // list.
        if (!c.tried.empty()) {
            EXPECT_EQ("pre/" + a->name, c.tried.back());
        }
    }
    // An unavailable archive never opens.
    tried.clear();
    qimg::TextureArchive* gone = qimg::add_texture_archive("gone", 0, false);
    // The first open tries 1 + 8 + 1 = 10 paths and fails. The second must rely on that result, or
    // the count below would be 20.
    EXPECT_FALSE(gone->open());
    EXPECT_FALSE(gone->open());
    EXPECT_EQ(tried.size(), 10u);  // resolved once
}

TEST_F(TextureArchiveTest, ResolvingThroughTheMountsAndDescribing) {
    ArchiveSpec spec;
    spec.textures = {{"t", image_bytes(0, 1, 1, 0, "1")}};
    // Uses a real file and the normal file check. Only variant 3 exists, so the search must pass
    // the plain name and variants 8 to 4 before it finds it.
    kv3test::write_file(dir / "mechtex3.qbd", archive_bytes(spec));
    qimg::TextureArchive* a = qimg::add_texture_archive("mechtex", 0, false);
    Image* image = a->read_texture("t");
    EXPECT_NE(image, nullptr);
    qimg::free_image(image);
    EXPECT_EQ(a->name, "mechtex3.qbd");
    EXPECT_EQ(a->file_size, static_cast<std::int32_t>(archive_bytes(spec).size()));
    EXPECT_EQ(qimg::describe_archive("mechtex3.qbd"), path_of("mechtex3"));
    // A name that belongs to no file still gets a path, made from the prefix and the name, so
    // messages can say where the file was expected.
    EXPECT_EQ(qimg::describe_archive("missing.qbd"), dir.path().string() + "/missing.qbd");
}

TEST(ImageRecord, FreeDataReleasesOnlyOwnedBuffers) {
    // This palette lies on the stack, so releasing it would be an error in the heap. The pixels
    // and alpha come from malloc and are marked as owned, which the palette is not.
    std::uint8_t shared[512] = {};
    auto* image = new Image{};
    image->pixels = static_cast<std::uint8_t*>(std::malloc(4));
    image->alpha = static_cast<std::uint8_t*>(std::malloc(4));
    image->palette = shared;
    image->flags = qimg::kImageOwnsPixels | qimg::kImageOwnsAlpha | qimg::kImage16Bit;
    image->free_data();
    // The ownership bits are cleared along with the buffers, while the pixel format bit stays.
    // Releasing the image again later then finds nothing it still owns.
    EXPECT_EQ(image->flags, qimg::kImage16Bit);
    EXPECT_EQ(image->palette, shared);
    EXPECT_EQ(image->depth(), 2);
    // An own-palette bit beside the archive-palette flag does not free it either.
    image->flags = qimg::kImageOwnsPalette | qimg::kImageArchivePalette;
    // The palette pointer still leads to the stack array here, so this call would fail if the
    // ownership bit alone decided. The flags set above no longer claim pixels or alpha, so those
    // are not freed twice.
    qimg::free_image(image);
    qimg::free_image(nullptr);
}

}  // namespace

// The texture archives find and open their files through the game paths.
namespace {
// The variable exists so that its initialiser runs when the program starts, before the tests do.
// The tests that use real files need the game paths installed by then.
const bool g_game_paths_installed = [] {
    korv3::install_game_paths();
    return true;
}();
}  // namespace
