/*
 * Builds small texture archives and slot directories in memory and checks how qimg names, loads,
 * chains, uploads and frees textures through its table of slots. Helpers turn Tex records into
 * archive bytes, and the fixture writes them to a temporary folder mounted as the game's folder,
 * so the library reads them through its ordinary file lookup. The slot table, archive lists, hooks
 * and load state belong to the process, so SetUp puts them back to a known start and TearDown
 * releases what a test loaded. Error reports go to a capturing handler, which lets a test compare
 * kind, source, line and text.
 */
#include "draxel/qimage/texture_slots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qpaths/mounts.h"
#include "testing/testing.h"

namespace {

struct Report {
    std::uint32_t kind;
    std::string source;
    std::int32_t line;
    std::string message;
};
std::vector<Report> g_reports;
// Null strings are stored as empty ones, since building a std::string from a null pointer is
// undefined.
void capture(std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
    g_reports.push_back({kind, source ? source : "", line, message ? message : ""});
}

// Writes v low byte first over bytes that must already exist, so s has to reach at least at + 4.
// Going through unsigned makes -1 come out as ff ff ff ff.
void put32(std::string& s, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff);
}

// A texture archive of 8-bit (or 16-bit) images without palettes.
struct Tex {
    std::string name;
    std::int16_t width, height;
    // Becomes the first byte of the image header. 0x01 means two bytes per pixel, 0x02 the colour
    // key, and 0x08 an alpha plane of one byte per pixel.
    std::uint8_t flags = 0;
    std::string pixels;  // width x height x depth bytes
    std::string alpha;   // with flag 0x08
};
// Lays out a 24-byte header (1 at byte 4, the palette count at 8, the texture count at 12), one
// 40-byte entry per texture, then the images. With two textures the first image starts at 24 + 2 *
// 40 = 104. Names must stay under 32 bytes, where the data offset begins.
std::string archive_bytes(const std::vector<Tex>& texs) {
    const std::int32_t t = static_cast<std::int32_t>(texs.size());
    std::string s(24 + 40 * texs.size(), '\0');
    put32(s, 4, 1);
    put32(s, 8, 0);
    put32(s, 12, t);
    for (std::size_t i = 0; i < texs.size(); ++i) {
        const std::size_t e = 24 + 40 * i;
        std::memcpy(&s[e], texs[i].name.data(), texs[i].name.size());
        // The size is taken before this image is appended, so it is the absolute offset at which
        // its header will land. After a plain 2 x 2 image at 104 the next one gets 104 + 16 + 4 =
        // 124.
        put32(s, e + 32, static_cast<std::int32_t>(s.size()));
        put32(s, e + 36, -1);
        // Bytes 12 to 15 of the image header stay zero, so these images declare no palette entries
        // of their own.
        std::string h(16, '\0');
        h[0] = static_cast<char>(texs[i].flags);
        h[4] = static_cast<char>(texs[i].width & 0xff);
        h[5] = static_cast<char>(texs[i].width >> 8);
        h[6] = static_cast<char>(texs[i].height & 0xff);
        h[7] = static_cast<char>(texs[i].height >> 8);
        s += h + texs[i].pixels + texs[i].alpha;
    }
    return s;
}
Tex plain(const std::string& name, std::int16_t w, std::int16_t h) {
    return {name, w, h, 0, std::string(static_cast<std::size_t>(w * h), '\x7'), ""};
}

// Overwrites the slots directly instead of going through free_slot or clear_textures, so use it
// only while no slot holds a loaded image.
void zero_table() {
    qimg::TextureTable& t = qimg::texture_slots();
    for (auto& s : t.slots) s = qimg::TextureSlot{};
    t.count = 0;
    t.current_group = 0;
}

class TextureSlots : public ::testing::Test {
protected:
    void SetUp() override {
        g_reports.clear();
        qerr::set_handler(capture);
        // The temporary folder is the only mount, so the archive names resolve to the files a test
        // has just written.
        korv3::Mounts m;
        m.folders.push_back(dir.path().string());
        korv3::set_mount_list(m);
        // Must come before any archive is opened: open() refuses to work unless the load state's
        // active field is 1, which reset() sets.
        qimg::texture_load_state().reset();
        qimg::archive_list(0).clear();
        qimg::archive_list(1).clear();
        zero_table();
        // load_image can leave this at 1, which would reverse the search order of the next test.
        qimg::current_image_list() = 0;
        qimg::texture_hooks() = {};
        qimg::texture_video() = {};
    }
    // Clearing the textures also empties archive list 0, so only list 1 is dropped by hand. Both
    // happen before the dir member is destroyed, so the archives have closed their files by then.
    void TearDown() override {
        qimg::clear_textures();
        qimg::drop_archives(1);
        qerr::set_handler(nullptr);
        korv3::set_mount_list(korv3::Mounts{});
    }
    // Registering an archive only records its name; the file is looked up at the first open. The
    // second archive resolves to "rimage.qbd" from the name "image" plus the prefix. An empty
    // vector still gives a valid archive of 24 header bytes.
    void archives(const std::vector<Tex>& textures, const std::vector<Tex>& images) {
        kv3test::write_file(dir / "texture.qbd", archive_bytes(textures));
        kv3test::write_file(dir / "rimage.qbd", archive_bytes(images));
        qimg::add_texture_archive("texture", 0, false);
        qimg::add_image_archive(true);  // the image archive takes the "r" prefix
    }
    kv3test::TempDir dir;
};

// Must stay the first test: it needs a process in which the library was never used.
TEST_F(TextureSlots, LibraryFreeBeforeAnyLookupReportsAndKeepsTheImage) {
    qimg::Image image;  // on the stack: freeing it would be caught by the sanitizer
    qimg::library_free(&image);
    // The assertion stops the test here when nothing was reported, because g_reports[0] would then
    // be out of bounds.
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].kind, 1024u);
    EXPECT_EQ(g_reports[0].source, "qImage\\qimg_library");
    EXPECT_EQ(g_reports[0].line, 208);
    EXPECT_EQ(g_reports[0].message, "lazy programmer alert!");
}

// Makes 40-byte directory records with the name at byte 8, the state at 28 and the next frame's
// index at 36, where -1 means no next frame. That leaves 20 bytes for the name, so a 20-letter
// name fills its field with no terminator.
std::string directory(const std::vector<std::pair<std::string, std::int32_t>>& entries,
                      std::int32_t state = 2) {
    std::string s;
    for (const auto& [name, link] : entries) {
        std::string e(40, '\0');
        std::memcpy(&e[8], name.data(), name.size());
        put32(e, 28, state);
        put32(e, 36, link);
        s += e;
    }
    return s;
}

// Rewound so that reading starts at the first record. The caller closes the file, and the
// temporary file disappears with it.
std::FILE* file_of(const std::string& bytes) {
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

TEST_F(TextureSlots, DirectoryFillsSlotsWithLinksStateAndGroup) {
    // The group does not come from the records: slots take whatever group is current when the
    // directory is read.
    qimg::texture_slots().current_group = 5;
    std::FILE* f = file_of(directory({{"rock", 1}, {"rock_m1", -1}, {"abcdefghijklmnopqrst", -1}}, 7));
    EXPECT_EQ(qimg::read_texture_directory(3, f, "w.qbd"), 3);
    std::fclose(f);
    auto& t = qimg::texture_slots();
    EXPECT_EQ(t.count, 3);
    EXPECT_STREQ(t.slots[0].name, "rock");
    EXPECT_EQ(t.slots[0].state, 7);
    EXPECT_EQ(t.slots[0].group, 5);
    // Index 1 in the record becomes a pointer to slot 1, and -1 becomes null.
    EXPECT_EQ(t.slots[0].next_frame, &t.slots[1]);
    EXPECT_EQ(t.slots[1].next_frame, nullptr);
    // This name fills its 20 bytes completely, so it is compared by length and not as a C string.
    EXPECT_EQ(std::string(t.slots[2].name, 20), "abcdefghijklmnopqrst");
    EXPECT_EQ(qimg::find_texture("abcdefghijklmnopqrst"), &t.slots[2]);
    EXPECT_EQ(qimg::slot_at(-1), nullptr);
    EXPECT_EQ(qimg::slot_at(2), &t.slots[2]);
}

TEST_F(TextureSlots, DirectorySizesAndFailuresLeaveTheTableAlone) {
    auto& t = qimg::texture_slots();
    // 4096 entries fill the table exactly; 4097 is the first count refused.
    std::vector<std::pair<std::string, std::int32_t>> many(4096, {"x", -1});
    std::FILE* f = file_of(directory(many));
    EXPECT_EQ(qimg::read_texture_directory(4096, f, nullptr), 4096);
    std::fclose(f);
    EXPECT_EQ(t.count, 4096);
    zero_table();

    // The null file shows that a count of zero and a count that is too large are both settled
    // before anything is read.
    EXPECT_EQ(qimg::read_texture_directory(0, nullptr, nullptr), 0);
    EXPECT_EQ(qimg::read_texture_directory(4097, nullptr, nullptr), -1);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].kind, 256u);
    EXPECT_EQ(g_reports[0].source, "qImage\\qimg_texture");
    EXPECT_EQ(g_reports[0].line, 269);
    EXPECT_EQ(g_reports[0].message, "Too many textures for texture array size.");

    f = file_of(directory({{"a", -1}}));  // one entry where two are asked
    EXPECT_EQ(qimg::read_texture_directory(2, f, nullptr), -1);
    std::fclose(f);
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_EQ(g_reports[1].kind, 512u);
    EXPECT_EQ(g_reports[1].line, 283);
    EXPECT_EQ(g_reports[1].message, "Error reading Draxel Texture directory data.");

    struct Case {
        std::int32_t link;
        bool ok;
    };
    // With two records the valid links are -1, 0 and 1, so -2 and 2 lie just outside on either
    // side. Link 1 in record 1 points the slot at itself, and that is accepted.
    for (const Case& c : {Case{-2, false}, Case{2, false}, Case{-1, true}, Case{1, true}}) {
        zero_table();
        f = file_of(directory({{"a", -1}, {"b", c.link}}));
        // A broken link is announced on stdout and not through the error handler, so the output
        // has to be captured.
        testing::internal::CaptureStdout();
        const std::int32_t r = qimg::read_texture_directory(2, f, nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        std::fclose(f);
        EXPECT_EQ(r, c.ok ? 2 : -1) << c.link;
        EXPECT_EQ(t.count, c.ok ? 2 : 0);
        if (!c.ok) {
            // A null file name is shown as draxel.qbd in the message.
            EXPECT_EQ(out, "kv3: draxel.qbd: its texture directory is broken (texture 1's mip " +
                               std::to_string(c.link) + " of 2), not read\n");
            // Record 0 was fine, yet its slot stays blank: one bad link rejects the whole
            // directory.
            EXPECT_EQ(t.slots[0].name[0], '\0');
        }
    }
}

// The slot states these tests rely on are 0 for free, 1 for loaded, 2 for named and waiting to
// load, and 3 for marked to be sent again.
TEST_F(TextureSlots, FindOrAddNamesFromThePathAndReusesSlots) {
    auto& t = qimg::texture_slots();
    t.current_group = 4;
    qimg::TextureSlot* a = qimg::find_or_add_texture("wall.tga");
    EXPECT_STREQ(a->name, "wall");
    EXPECT_EQ(a->state, 2);
    EXPECT_EQ(a->group, 4);
    EXPECT_EQ(qimg::find_or_add_texture("wall.tga"), a);
    EXPECT_EQ(qimg::find_texture("Wall"), nullptr);  // case counts

    qimg::TextureSlot* b = qimg::find_or_add_texture("models\\mech.skin.tga");
    // Everything before the last separator goes, and the name ends at the first dot after it, so
    // ".skin.tga" is dropped as a whole.
    EXPECT_STREQ(b->name, "\\mech");  // the separator stays in the name
    qimg::TextureSlot* c = qimg::find_or_add_texture("fx/spark.bmp");
    EXPECT_STREQ(c->name, "/spark");
    EXPECT_EQ(t.count, 3);

    qimg::free_slot(a);
    EXPECT_EQ(a->state, 0);
    EXPECT_EQ(qimg::find_or_add_texture("sand"), a);  // the first free slot is reused
    EXPECT_EQ(t.count, 3);
}

TEST_F(TextureSlots, TheNewNameAfterAFullTableGetsTheFallbackSlot) {
    auto& t = qimg::texture_slots();
    for (int i = 0; i < 4096; ++i) {
        const std::string n = "t" + std::to_string(i);
        ASSERT_NE(qimg::find_or_add_texture(n.c_str()), qimg::no_texture()) << i;
    }
    EXPECT_EQ(t.count, 4096);
    EXPECT_EQ(qimg::find_or_add_texture("one_more"), qimg::no_texture());
    EXPECT_EQ(qimg::add_texture("one_more", 0, true), qimg::no_texture());
    EXPECT_EQ(t.count, 4096);
    // Names already in the table must still be found when it is full, so the search has to come
    // before the check for room.
    EXPECT_EQ(qimg::find_or_add_texture("t17"), &t.slots[17]);
}

TEST_F(TextureSlots, AnimationChainStopsAtTheFirstMissingFrame) {
    // fire_3 lies in the image archive, so the chain has to look in both lists. fire_4 exists in
    // neither, which ends the chain before fire_5 is ever given a slot.
    archives({plain("fire_1", 8, 8), plain("fire_2", 4, 4)}, {plain("fire_3", 2, 2), plain("fire_5", 2, 2)});
    qimg::TextureSlot* s = qimg::add_texture("fire_1.tga", 1, true);
    auto& t = qimg::texture_slots();
    EXPECT_EQ(t.count, 3);
    ASSERT_NE(s->image, nullptr);
    EXPECT_NE(s->image, qimg::placeholder_image());
    qimg::TextureSlot* f2 = s->next_frame;
    ASSERT_NE(f2, nullptr);
    EXPECT_STREQ(f2->name, "fire_2");
    EXPECT_EQ(f2->state, 1);
    // The scale is the first frame's width over this frame's: 8 / 4 here and 8 / 2 = 4 for fire_3.
    EXPECT_FLOAT_EQ(f2->image->scale, 2.0f);
    EXPECT_EQ(f2->image->width_exp, 2);
    qimg::TextureSlot* f3 = f2->next_frame;
    ASSERT_NE(f3, nullptr);
    EXPECT_STREQ(f3->name, "fire_3");
    EXPECT_FLOAT_EQ(f3->image->scale, 4.0f);
    EXPECT_EQ(f3->next_frame, nullptr);
    EXPECT_EQ(qimg::find_texture("fire_5"), nullptr);
}

TEST_F(TextureSlots, OnlyANameEndingInItsFirstUnderscoreOneStartsAChain) {
    // In "a_1x_1" the first "_1" is followed by "x_1", so the name does not end there. The other
    // two textures are the frames that changing either "_1" to "_2" or the first one alone would
    // reach, so a wrong match would find something to link.
    archives({plain("a_1x_1", 2, 2), plain("a_2x_1", 2, 2), plain("a_1x_2", 2, 2)}, {});
    qimg::TextureSlot* s = qimg::add_texture("a_1x_1", 0, false);
    EXPECT_EQ(s->next_frame, nullptr);
    EXPECT_EQ(qimg::texture_slots().count, 1);
}

TEST_F(TextureSlots, LoadImageSwitchesListsAndStaysSwitched) {
    archives({plain("wall", 2, 2), plain("dup", 2, 2)}, {plain("panel", 2, 2), plain("dup", 4, 4)});
    // "panel" is missing from list 0, so the search moves on to list 1 and leaves that list
    // current.
    qimg::Image* p = qimg::load_image("panel");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(qimg::current_image_list(), 1);
    qimg::Image* d = qimg::load_image("dup");  // the image archives are searched first now
    ASSERT_NE(d, nullptr);
    // A width of 4 identifies the copy in the image archive; the texture archive's "dup" is 2
    // wide.
    EXPECT_EQ(d->width, 4);
    qimg::free_image(d);
    qimg::Image* w = qimg::load_image("wall");  // found after switching back
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(qimg::current_image_list(), 0);
    EXPECT_EQ(qimg::load_image("none"), nullptr);
    // A failed search switches as well: it began at list 0 and ended at list 1.
    EXPECT_EQ(qimg::current_image_list(), 1);
    qimg::free_image(p);
    qimg::free_image(w);
}

TEST_F(TextureSlots, ColourKeyClearsPixelsWithoutAlpha) {
    Tex k{"key",
          2,
          2,
          0x01 | 0x02 | 0x08,
          "\x11\x12\x21\x22\x31\x32\x41\x42",
          std::string("\x00\x05\x00\x09", 4)};
    // Same pixels and alpha but without 0x02, so zero alpha alone must not clear anything.
    Tex n{"nokey", 2, 2, 0x01 | 0x08, k.pixels, k.alpha};
    archives({k, n}, {});
    qimg::Image* a = qimg::load_image("key");
    ASSERT_NE(a, nullptr);
    // Alpha is 0 for pixels 0 and 2, so their two-byte values are cleared while pixels 1 and 3
    // keep theirs. The explicit length is needed because the expected bytes contain zeros.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a->pixels), 8), std::string("\0\0\x21\x22\0\0\x41\x42", 8));
    qimg::Image* b = qimg::load_image("nokey");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->pixels), 8), k.pixels);
    qimg::free_image(a);
    qimg::free_image(b);
}

TEST_F(TextureSlots, SoftwareDrawingSetsAddressingAndMissingNamesGetThePlaceholder) {
    archives({plain("big", 64, 8)}, {});
    qimg::TextureSlot* s = qimg::add_texture("big", 0, true);
    ASSERT_EQ(s->state, 1);
    // 64 is 2 to the 6th and 8 is 2 to the 3rd. The shift of 14 equals 20 - 6, and the height mask
    // 8 - 1 = 7 is moved up by the same 20 bits.
    EXPECT_EQ(s->image->width_exp, 6);
    EXPECT_EQ(s->image->height_exp, 3);
    EXPECT_FLOAT_EQ(s->image->scale, 1.0f);
    EXPECT_EQ(s->image->width_shift, 14);
    EXPECT_EQ(s->image->width_mask, 63);
    EXPECT_EQ(s->image->height_mask_shifted, 7 << 20);
    EXPECT_NE(s->image->pixels, nullptr);  // kept in memory for drawing

    qimg::TextureSlot* m = qimg::find_or_add_texture("missing.tga");
    qimg::load_common_group();
    EXPECT_EQ(m->image, qimg::placeholder_image());
    EXPECT_EQ(m->state, 1);
    qimg::free_slot(m);  // the placeholder is never freed
    EXPECT_NE(qimg::placeholder_image()->pixels, nullptr);
}

// SetUp does not clear these counters, so a test that checks them has to zero them first.
int g_uploads = 0;
int g_releases = 0;
void* fake_texture_get(const char*, qimg::Image*, bool keyed, bool, bool opt1) {
    ++g_uploads;
    // Only the address matters: it serves as a texture handle that is not null.
    static int handle;
    EXPECT_TRUE(keyed);
    EXPECT_FALSE(opt1);
    return &handle;
}
void fake_release(void*) {
    ++g_releases;
}
// Has no expectation about keyed, so it also serves images without the colour key, such as "sky".
void* fake_texture_get_plain(const char*, qimg::Image*, bool, bool, bool) {
    static int handle;
    return &handle;
}

TEST_F(TextureSlots, HardwareDrawingUploadsFreesPixelsAndReleasesOnClear) {
    Tex k = plain("keyed", 4, 2);
    k.flags = 0x02;
    archives({k}, {});
    // Static because texture_video stores the pointer, and TearDown still runs with it in place
    // after the test body has ended.
    static const std::int32_t uploads = 1;
    qimg::texture_video().hardware_drawing = &uploads;
    qimg::texture_video().texture_get = fake_texture_get;
    qimg::texture_hooks().release = fake_release;
    g_uploads = g_releases = 0;
    qimg::texture_bytes() = 0;
    qimg::TextureSlot* s = qimg::find_or_add_texture("keyed.tga");
    // The slot was named while group 0 was current, and -1 loads it all the same.
    qimg::load_group(-1);
    EXPECT_EQ(g_uploads, 1);
    EXPECT_NE(s->texture, nullptr);
    EXPECT_EQ(s->image->pixels, nullptr);  // freed after the upload
    // 16 is twice the 4 x 2 = 8 pixel bytes that the file holds.
    EXPECT_EQ(qimg::texture_bytes(), 16);
    qimg::clear_textures();
    EXPECT_EQ(g_releases, 1);
    EXPECT_EQ(qimg::texture_slots().count, 0);
    EXPECT_TRUE(qimg::archive_list(0).empty());
}

TEST_F(TextureSlots, LibraryCountsReferences) {
    archives({}, {plain("logo", 2, 2)});
    qimg::Image* a = qimg::library_get("logo");
    ASSERT_NE(a, nullptr);
    // The second get returns the same image and adds a reference, so two frees are needed before
    // it goes away.
    EXPECT_EQ(qimg::library_get("logo"), a);
    EXPECT_EQ(qimg::library_get("absent"), nullptr);
    qimg::library_free(a);
    EXPECT_EQ(a->width, 2);  // still held once
    qimg::library_free(a);   // freed now; the next get reads it anew
    qimg::Image* b = qimg::library_get("logo");
    ASSERT_NE(b, nullptr);
    qimg::library_free(b);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(TextureSlots, ChainLoadsNamedFramesAndKeepsLoadedOnes) {
    archives({plain("glow_1", 8, 8), plain("glow_2", 2, 2), plain("glow_3", 4, 4)}, {});
    auto& t = qimg::texture_slots();
    qimg::TextureSlot* f2 = qimg::find_or_add_texture("glow_2");
    qimg::load_slot(f2, false);  // already loaded when the chain meets it
    qimg::Image* own = f2->image;
    qimg::TextureSlot* f3 = qimg::find_or_add_texture("glow_3");  // named, waiting to load
    qimg::TextureSlot* s = qimg::add_texture("glow_1", 0, false);
    // The slots were made in the order glow_2, glow_3, glow_1. The chain finds its frames by name,
    // whatever their position, and adds no duplicates.
    EXPECT_EQ(t.count, 3);
    EXPECT_EQ(s->next_frame, f2);
    EXPECT_EQ(f2->image, own);
    EXPECT_FLOAT_EQ(own->scale, 1.0f);       // untouched: the chain still used the first image
    EXPECT_FLOAT_EQ(s->image->scale, 1.0f);  // 8 / 8
    EXPECT_EQ(f2->next_frame, f3);
    EXPECT_EQ(f3->state, 1);
    ASSERT_NE(f3->image, nullptr);
    EXPECT_FLOAT_EQ(f3->image->scale, 2.0f);  // 8 / 4
    EXPECT_EQ(f3->next_frame, nullptr);
}

TEST_F(TextureSlots, ChainEndsWhenTheTableIsFull) {
    archives({plain("last_1", 2, 2), plain("last_2", 2, 2)}, {});
    auto& t = qimg::texture_slots();
    // 4095 fillers plus "last_1" make 4096, so "last_2" is in the archive but can get no slot. The
    // chain must then end in null and not link to the shared fallback slot.
    for (int i = 0; i < 4095; ++i) qimg::find_or_add_texture(("n" + std::to_string(i)).c_str());
    qimg::TextureSlot* s = qimg::find_or_add_texture("last_1");
    ASSERT_EQ(t.count, 4096);
    qimg::load_slot(s, false);
    EXPECT_EQ(s->state, 1);
    EXPECT_EQ(s->next_frame, nullptr);
    EXPECT_EQ(t.count, 4096);
}

int g_resends = 0;
void fake_resend(void* texture, qimg::Image* image) {
    ++g_resends;
    EXPECT_NE(texture, nullptr);
    EXPECT_NE(image, nullptr);
}

TEST_F(TextureSlots, MarkedSlotIsResentToItsTexture) {
    archives({plain("sky", 2, 2)}, {});
    static const std::int32_t keeps = 2;  // keeps the pixels after upload
    qimg::texture_video().hardware_drawing = &keeps;
    qimg::texture_video().texture_get = fake_texture_get_plain;
    qimg::texture_hooks().resend = fake_resend;
    g_resends = 0;
    qimg::TextureSlot* s = qimg::add_texture("sky", 0, true);
    EXPECT_NE(s->image->pixels, nullptr);
    void* texture = s->texture;
    // State 3 asks for the pixels to be sent again to the texture that exists already, so the
    // handle must be the same afterwards.
    s->state = 3;
    qimg::load_slot(s, true);
    EXPECT_EQ(g_resends, 1);
    EXPECT_EQ(s->texture, texture);
    EXPECT_EQ(s->state, 1);
    qimg::free_slot(s);
    EXPECT_EQ(s->state, 0);
    qimg::free_slot(s);  // a free slot is left alone
}

}  // namespace

// The texture archives find and open their files through the game paths.
namespace {
// Runs during static initialisation, ahead of the tests; the bool only gives the lambda something
// to initialise.
const bool g_game_paths_installed = [] {
    korv3::install_game_paths();
    return true;
}();
}  // namespace
