/*
 * Finds textures by name in .qbd archives and turns them into images in memory. Archives are
 * registered by name in one of two lists; the first open settles the real file name, checks the
 * header and keeps the table, and later opens only reopen the file. find_image asks the archives
 * of a list in order, and each one locates the name in its table, works out how far the data may
 * run and lets read_image build the image. Archive palettes are collected in one load state shared
 * by all archives, and images merely borrow them. The caller owns a returned image and releases it
 * with free_image.
 */
#include "draxel/qimage/texture_archive.h"

#include "draxel/qarchive/archive.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "draxel/qutil/compat.h"
#include "draxel/switches/switches.h"

namespace qimg {

namespace {

constexpr long kHeaderSize = 24;
constexpr long kEntrySize = 40;
// 256 colours of two bytes each.
constexpr long kPaletteSize = 512;
constexpr long kImageHeaderSize = 16;

// Built byte by byte, so neither alignment nor the machine's byte order matters. The bytes are
// widened to unsigned first, because shifting one of 0x80 or more by 24 would overflow an int. ff
// ff ff ff gives -1.
std::int32_t load32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t load16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// 5-6-5 to 5-5-5: the low five bits stay, the next ten move down by one and the
// lowest green bit is dropped.
void to_555(std::uint8_t* words, std::size_t count) {
    // count is in 16-bit words, so the buffer must hold 2 * count bytes. It is converted in place.
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = words + 2 * i;
        const unsigned c = load16(p);
        // White, 0xffff, becomes 0x001f | 0x7fe0 = 0x7fff. The lowest green bit, 0x0020, moves to
        // 0x0010 and is masked away.
        const unsigned out = (c & 0x1fu) | ((c >> 1) & 0x7fe0u);
        p[0] = static_cast<std::uint8_t>(out);
        p[1] = static_cast<std::uint8_t>(out >> 8);
    }
}

// The size of an open file, or -1 when it cannot be told.
long file_size_of(std::FILE* file) {
    // The position is put back because read_image calls this after taking the header and goes on
    // reading pixels from the same place.
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0) return -1;
    return size;
}

// At least one byte, so that an empty image still has a buffer.
std::uint8_t* allocate(std::int64_t bytes) {
    return static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(bytes > 0 ? bytes : 1), 1));
}

// For base "image" with the prefix, n = -1 gives "rimage.qbd" and n = 3 gives "rimage3.qbd".
// resolve_name passes at most 119 characters, so the prefix, three digits, ".qbd" and the
// terminator come to exactly 128 bytes; anything longer is cut off by snprintf.
std::string candidate(bool r_prefix, const std::string& base, int n) {
    char buffer[128];
    if (n < 0)
        std::snprintf(buffer, sizeof buffer, r_prefix ? "r%s.%s" : "%s.%s", base.c_str(), "qbd");
    else
        std::snprintf(buffer, sizeof buffer, r_prefix ? "r%s%d.%s" : "%s%d.%s", base.c_str(), n, "qbd");
    return buffer;
}

std::string palette_clause(std::int32_t index, std::int32_t palettes) {
    std::string text =
        "its table entry names palette " + std::to_string(index) + " of the file, and the file has ";
    text += palettes == 0 ? std::string("no") : std::to_string(palettes);
    text += palettes == 1 ? " palette" : " palettes";
    text += " (the entry's last 4 bytes; -1, ff ff ff ff, means none)";
    return text;
}

const char* const kPaletteOldGame =
    "crashes if it ever loads this texture (it loads a texture only when something asks for it by name): it "
    "looks the palette up in a list that is empty, since none of the game's files has palettes";

// Kept for the life of the process and untouched by TextureLoadState::reset(), so a defect's text
// is printed once however often its texture is asked for.
std::set<std::string>& logged_texts() {
    static std::set<std::string> texts;
    return texts;
}

}  // namespace

// ---- Images

void Image::free_data() {
    // Frees only what the ownership bits claim. The bits are cleared at the end, so a second call
    // frees nothing.
    if (flags & kImageOwnsPixels) {
        std::free(pixels);
        pixels = nullptr;
    }
    if (flags & kImageOwnsAlpha) {
        std::free(alpha);
        alpha = nullptr;
    }
    // A palette from an archive belongs to the load state's list and is shared, so the archive
    // flag overrules the ownership bit.
    if ((flags & kImageOwnsPalette) && !(flags & kImageArchivePalette)) {
        std::free(palette);
        palette = nullptr;
    }
    flags = static_cast<std::uint8_t>(flags & ~(kImageOwnsPixels | kImageOwnsAlpha | kImageOwnsPalette));
}

// The image itself must come from new, as read_image's does.
void free_image(Image* image) {
    if (!image) return;
    image->free_data();
    delete image;
}

// The file must stand at the 16-byte image header. limit is an absolute file position, one past
// the last byte the image may use, and a negative one means the file's end. On null nothing is
// left allocated, but the file position has moved.
Image* read_image(std::FILE* file, long limit) {
    std::uint8_t header[kImageHeaderSize];
    const long start = std::ftell(file);
    if (start < 0 || std::fread(header, 1, sizeof header, file) != sizeof header) return nullptr;

    auto image = new Image{};
    // The ownership bits describe buffers in memory, never the file's.
    image->flags =
        static_cast<std::uint8_t>(header[0] & ~(kImageOwnsPixels | kImageOwnsAlpha | kImageOwnsPalette));
    image->width = static_cast<std::int16_t>(load16(header + 4));
    image->height = static_cast<std::int16_t>(load16(header + 6));
    image->header_byte8 = header[8];
    image->palette_entries = load16(header + 12);
    image->texture_options = load16(header + 14);
    image->row_length = image->width;

    // Differs from the old game: without a limit it trusted the header's sizes;
    // the file's end now bounds every image so that no size allocates or reads
    // beyond what the file holds.
    if (limit < 0) limit = file_size_of(file);
    const std::int64_t header_end = static_cast<std::int64_t>(start) + kImageHeaderSize;
    // E is unsigned in the record, but the old check took it as signed 16-bit.
    const auto signed_entries = static_cast<std::int16_t>(image->palette_entries);
    // A width or height of zero passes: the area is then 0 and the pixel buffer is a single byte.
    // Entry counts of 0x8000 and above are negative as signed 16-bit values and are refused.
    if (limit < 0 || header_end > limit || image->width < 0 || image->height < 0 || signed_entries < 0) {
        free_image(image);
        return nullptr;
    }
    // 64 bits are needed for the sums below: 32767 x 32767 still fits 32 bits, but two bytes per
    // pixel plus an alpha plane make 3,221,028,867 bytes.
    const std::int64_t area = static_cast<std::int64_t>(image->width) * image->height;
    image->pixel_count = static_cast<std::int32_t>(area);
    const bool wide = (image->flags & kImage16Bit) != 0;
    // With palette entries the pixels are one-byte indices even in a 16-bit image, and the
    // two-byte colours sit in the palette. A 4 x 4 image takes 32 bytes without a palette, or 16 +
    // 512 with 256 entries of its own.
    const std::int64_t pixel_bytes = wide && image->palette_entries == 0 ? 2 * area : area;
    const std::int64_t alpha_bytes = (image->flags & kImageAlpha) ? area : 0;
    const bool own_palette = !(image->flags & kImageArchivePalette) && image->palette_entries > 0;
    const std::int64_t palette_bytes =
        (image->flags & kImageArchivePalette) ? 0 : std::int64_t{image->palette_entries} * (wide ? 2 : 1);
    // Checked before any buffer is allocated. A plain 2 x 2 image at byte 104 has header_end 120
    // and needs a limit of at least 124.
    if (limit - header_end < pixel_bytes + alpha_bytes + palette_bytes) {
        free_image(image);
        return nullptr;
    }

    // A short read keeps what was read; the buffers start zeroed.
    image->pixels = allocate(pixel_bytes);
    image->flags |= kImageOwnsPixels;
    // Once a part comes up short the later parts are not read, and their buffers stay zero.
    bool whole = std::fread(image->pixels, 1, static_cast<std::size_t>(pixel_bytes), file) ==
                 static_cast<std::size_t>(pixel_bytes);
    if (alpha_bytes > 0) {
        image->alpha = allocate(alpha_bytes);
        image->flags |= kImageOwnsAlpha;
        whole = whole && std::fread(image->alpha, 1, static_cast<std::size_t>(alpha_bytes), file) ==
                             static_cast<std::size_t>(alpha_bytes);
    }
    if (own_palette) {
        image->palette = allocate(palette_bytes);
        image->flags |= kImageOwnsPalette;
        if (whole) std::fread(image->palette, 1, static_cast<std::size_t>(palette_bytes), file);
    }

    // Only colour words are converted: the pixels when there is no palette, otherwise the palette,
    // never the indices. Archive palettes are left out because open() converts them once as it
    // reads them.
    if (texture_load_state().pixel_mode == 5 && wide && !(image->flags & kImageArchivePalette)) {
        if (image->palette_entries == 0)
            to_555(image->pixels, static_cast<std::size_t>(area));
        else
            to_555(image->palette, image->palette_entries);
    }
    return image;
}

// ---- The state and the lists

void TextureLoadState::reset() {
    active = 1;
    // This frees the archive palettes, so no image still in use may point at one.
    palettes.clear();
    // 6 leaves colours as they are stored, in 5-6-5; 5 makes the readers convert them to 5-5-5.
    pixel_mode = 6;
    exists_test = nullptr;
    prefix.clear();
}

TextureLoadState& texture_load_state() {
    static TextureLoadState state;
    return state;
}

ArchiveList& archive_list(int index) {
    static ArchiveList lists[2];
    // Any index other than 1 means list 0.
    return lists[index == 1 ? 1 : 0];
}

// read_texture empties this list when it starts, so it describes the last archive asked and has to
// be looked at before the next lookup.
std::vector<qrdr::ReaderDefect>& texture_defects() {
    static std::vector<qrdr::ReaderDefect> defects;
    return defects;
}

// Touches no file: the name is resolved when the archive is first opened. The list owns the
// archive through a unique_ptr, so the returned pointer survives later additions and ends when the
// list is cleared.
TextureArchive* add_texture_archive(const char* base_name, std::int32_t variant_count, bool r_prefix) {
    auto archive = std::make_unique<TextureArchive>();
    archive->name = std::string(base_name ? base_name : "").substr(0, 127);
    archive->variant_count = variant_count;
    archive->r_prefix = r_prefix;
    archive_list(0).push_back(std::move(archive));
    return archive_list(0).back().get();
}

int add_image_archive(bool flag) {
    // Without the flag nothing is registered, and the result is 1 all the same.
    if (flag) {
        auto archive = std::make_unique<TextureArchive>();
        archive->name = "image";
        archive->r_prefix = true;
        archive_list(1).push_back(std::move(archive));
    }
    return 1;
}

void open_archives(int index) {
    // Failures are passed over here: the archive stays in the list, and read_texture calls open()
    // again itself.
    for (auto& archive : archive_list(index)) archive->open();
}

void close_archives(int index) {
    // Only the file handles go. The tables stay, so a later open need not read them again.
    for (auto& archive : archive_list(index)) archive->close();
}

void drop_archives(int index) {
    // Destroying the archives closes their files, but the palettes they added stay in the load
    // state until it is reset.
    archive_list(index).clear();
}

// The first archive in registration order that yields an image wins. A damaged entry counts as a
// miss, so a later archive holding the same name can still supply the texture.
Image* find_image(int index, const char* name) {
    for (auto& archive : archive_list(index))
        if (Image* image = archive->read_texture(name)) return image;
    return nullptr;
}

// Looks at table names only, ignoring ASCII case. An entry whose data turns out to be unreadable
// still counts as existing, and the archives it opens stay open.
bool texture_exists(const char* name) {
    for (int index : {0, 1}) {
        for (auto& archive : archive_list(index)) {
            if (!archive->open() || !archive->has_table) continue;
            for (const TableEntry& entry : archive->table)
                if (compat::stricmp_ascii(entry.name, name ? name : "") == 0) return true;
        }
    }
    return false;
}

std::string describe_archive(const std::string& archive_name) {
    const std::string path = texture_load_state().prefix + archive_name;
    std::string found = qutl::find_game_file(path.c_str());
    // When the search finds no file, the message still shows the path that was tried.
    return found.empty() ? path : found;
}

void report_texture_defect(const char* archive_name, const char* texture_name, qrdr::ReaderDefect defect) {
    const std::string place = describe_archive(archive_name ? archive_name : "") + ": texture " +
                              (texture_name ? texture_name : "");
    // The text has to be made before the defect is moved into the list on the next line.
    const std::string text = qrdr::explain_defect(place, defect);
    texture_defects().push_back(std::move(defect));
    if (logged_texts().insert(text).second) {
        std::printf("kv3: %s\n", text.c_str());
        std::fflush(stdout);
    }
}

// ---- Archives

TextureArchive::~TextureArchive() {
    close();
}

// Decoded from the raw header on each call, so it has a meaning only once open() has read that
// header. The same goes for palette_count().
std::int32_t TextureArchive::texture_count() const {
    return load32(header + 12);
}

std::int32_t TextureArchive::palette_count() const {
    return load32(header + 8);
}

bool TextureArchive::file_exists() {
    TextureLoadState& state = texture_load_state();
    const std::string path = state.prefix + name;
    // A test set in the load state replaces the search through the game's folders entirely.
    if (state.exists_test) return state.exists_test(path);
    return !qutl::find_game_file(path.c_str()).empty();
}

bool TextureArchive::resolve_name() {
    // Cleared before the search, so names are tried once per archive whether or not one is found.
    needs_resolving = false;
    // Kept apart because every attempt below overwrites name with the candidate it tests.
    const std::string base = name.substr(0, 119);
    if (variant_count < 0) {
        unavailable = true;
        return false;
    }
    std::int32_t count = variant_count;
    if (count == 0) {
        name = candidate(r_prefix, base, -1);
        if (file_exists()) return true;
        count = 8;
    }
    // The highest number that exists wins. A variant_count of 3 tries base3, base2, base1 and then
    // the plain name; 0 tries the plain name first and then 8 down to 1.
    for (std::int32_t n = count; n >= 1; --n) {
        name = candidate(r_prefix, base, n);
        if (file_exists()) return true;
    }
    name = candidate(r_prefix, base, -1);
    if (file_exists()) return true;
    // Nothing here clears this again, so a file that appears later is not picked up by this
    // archive.
    unavailable = true;
    return false;
}

void TextureArchive::close() {
    if (file) std::fclose(file);
    // The null marks the archive as closed, which lets open() reopen it and makes a second close
    // do nothing.
    file = nullptr;
}

bool TextureArchive::open() {
    TextureLoadState& state = texture_load_state();
    if (state.active != 1) return false;
    if (needs_resolving) resolve_name();
    if (file) return true;
    if (unavailable) return false;
    file = qutl::open_game_file((state.prefix + name).c_str(), "rb");
    if (!file) return false;
    // A reopened archive stops here. Reading on would append its palettes to the shared list a
    // second time.
    if (has_table) return true;

    const long size = file_size_of(file);
    // A file beyond 2 GB cannot be one of these archives: its offsets are 32-bit.
    if (size < 0 || size > INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0 ||
        std::fread(header, 1, sizeof header, file) != sizeof header || load32(header + 4) != 1) {
        close();
        return false;
    }
    file_size = static_cast<std::int32_t>(size);
    const std::int32_t textures = texture_count();
    const std::int32_t palettes = palette_count();
    // The counts are checked against the file's size before the table is allocated, so a damaged
    // count cannot ask for more entries than the file could hold. Two textures and one palette
    // need at least 24 + 80 + 512 = 616 bytes. The sum is 64-bit because the counts may be any
    // 32-bit value.
    if (textures < 0 || palettes < 0 ||
        kHeaderSize + kEntrySize * std::int64_t{textures} + kPaletteSize * std::int64_t{palettes} > size) {
        std::printf("kv3: %s: its table is broken (%d textures, %d palettes in %ld bytes), not read\n",
                    describe_archive(name).c_str(), textures, palettes, size);
        std::fflush(stdout);
        close();
        return false;
    }

    table.assign(static_cast<std::size_t>(textures), TableEntry{});
    for (TableEntry& entry : table) {
        std::uint8_t raw[kEntrySize];
        if (std::fread(raw, 1, sizeof raw, file) != sizeof raw) {
            table.clear();
            close();
            return false;
        }
        std::memcpy(entry.name, raw, sizeof entry.name);
        // The name field is 32 bytes and may lack a terminator, so the last byte is forced to zero
        // and names count up to 31 characters.
        entry.name[31] = '\0';
        // Kept unsigned, so an offset with the top bit set becomes a large number and is later
        // refused as past the file's end.
        entry.data_offset = static_cast<std::uint32_t>(load32(raw + 32));
        entry.palette_index = load32(raw + 36);
    }

    // Palettes of all archives share one list, so an archive remembers where its own begin. If
    // three are loaded already, its palette 1 is number 3 + 1 = 4 there.
    first_palette = static_cast<std::int32_t>(state.palettes.size());
    for (std::int32_t i = 0; i < palettes; ++i) {
        auto palette = std::make_unique<std::uint8_t[]>(kPaletteSize);
        if (std::fread(palette.get(), 1, kPaletteSize, file) != kPaletteSize) {
            table.clear();
            close();
            return false;
        }
        if (state.pixel_mode == 5) to_555(palette.get(), 256);
        state.palettes.push_back(std::move(palette));
    }
    // Set last, so that after a failure above the next open reads the table again.
    has_table = true;
    return true;
}

Image* TextureArchive::read_texture(const char* wanted) {
    texture_defects().clear();
    if (!wanted || !open() || !has_table || texture_count() < 1) return nullptr;

    // Names are compared without regard to ASCII case, and the first of several equal names is
    // taken.
    std::size_t i = 0;
    while (i < table.size() && compat::stricmp_ascii(table[i].name, wanted) != 0) ++i;
    if (i == table.size()) return nullptr;
    const TableEntry& entry = table[i];
    const std::int32_t palettes = palette_count();
    const std::int64_t data_area =
        kHeaderSize + kEntrySize * std::int64_t{texture_count()} + kPaletteSize * std::int64_t{palettes};
    const std::string where = "its table entry " + std::to_string(i);

    // Data may begin right after the tables, at byte 104 for two textures and no palettes, and at
    // the latest on the file's last byte. An offset equal to the file's size is already refused.
    if (entry.data_offset < data_area || entry.data_offset >= static_cast<std::uint32_t>(file_size)) {
        std::string what =
            where + " puts its data at byte " + std::to_string(entry.data_offset) + ", which is ";
        what += entry.data_offset < data_area
                    ? std::string("inside the file's own table")
                    : "past the file's end (" + std::to_string(file_size) + " bytes)";
        report_texture_defect(name.c_str(), wanted, {what, "leaves this texture out", "", "", ""});
        return nullptr;
    }

    // The image may run up to the next texture's data, never into it.
    std::uint32_t limit = static_cast<std::uint32_t>(file_size);
    bool next_found = false;
    // The whole table is searched because entries need not be in file order. With data at 104, 124
    // and 200, the texture at 124 may run to 200 and the one at 200 to the file's end. Entries
    // sharing this texture's offset do not limit it.
    for (const TableEntry& other : table) {
        if (other.data_offset > entry.data_offset && (!next_found || other.data_offset < limit)) {
            limit = other.data_offset;
            next_found = true;
        }
    }
    // Differs from the old game: a next offset past the file's end let it read
    // short; the file's end now bounds the image as well.
    if (limit > static_cast<std::uint32_t>(file_size)) limit = static_cast<std::uint32_t>(file_size);

    Image* image = nullptr;
    if (std::fseek(file, static_cast<long>(entry.data_offset), SEEK_SET) == 0)
        image = read_image(file, static_cast<long>(limit));
    if (!image) {
        report_texture_defect(
            name.c_str(), wanted,
            {where + " at byte " + std::to_string(entry.data_offset) +
                 " says a size its data does not fill before the next texture or the file's end",
             "leaves this texture out", "", "", ""});
        return nullptr;
    }

    // No archive palette is named, so the image goes back as read, along with any palette of its
    // own.
    if (entry.palette_index == -1) return image;
    if (entry.palette_index >= 0 && entry.palette_index < palettes) {
        // Differs from the old game: it added the table entry's position, not its
        // palette index, to the archive's first palette, drawing through the wrong
        // palette or past the list; the palette the entry names is taken instead.
        const auto slot =
            static_cast<std::size_t>(first_palette) + static_cast<std::size_t>(entry.palette_index);
        // The list may have been emptied since the table was read (the palettes
        // go with the texture table while the archives keep theirs).
        auto& list = texture_load_state().palettes;
        // Differs from the old game: an image's own palette was dropped here without being freed.
        if ((image->flags & kImageOwnsPalette) && !(image->flags & kImageArchivePalette))
            std::free(image->palette);
        // Null when the list has been emptied, so a caller must be ready for an image without a
        // palette here.
        image->palette = slot < list.size() ? list[slot].get() : nullptr;
        // The palette is only borrowed, so the ownership bit must go or free_data could free
        // memory that belongs to the list.
        image->flags = static_cast<std::uint8_t>(image->flags & ~kImageOwnsPalette);
        return image;
    }

    const std::string note = "table entry " + std::to_string(i);
    // From here on the entry names a palette the file does not have. An image flagged to draw
    // through an archive palette is of no use without it and is always dropped; another kind is
    // dropped only while the fixes switch is off.
    if (!korv3::fixes_switch() || (image->flags & kImageArchivePalette)) {
        report_texture_defect(name.c_str(), wanted,
                              {palette_clause(entry.palette_index, palettes) +
                                   ", and this texture is drawn through that palette",
                               "leaves this texture out", kPaletteOldGame, "", note});
        free_image(image);
        return nullptr;
    }
    // The defect is recorded although the image is returned, so an entry in texture_defects() does
    // not mean the lookup failed.
    report_texture_defect(
        name.c_str(), wanted,
        {palette_clause(entry.palette_index, palettes) + "; the texture needs none", "loads it without one",
         kPaletteOldGame, "set the last 4 bytes of its table entry (each entry is 40 bytes) to ff ff ff ff",
         note});
    return image;
}

}  // namespace qimg
