#pragma once
// Texture archives: the files that hold the game's loose textures and 2D
// images (a header, a table of named entries, optional 256-colour palettes and
// the image data). This module keeps the process-wide loading state and the
// registered archives, resolves an archive's file from a base name and a
// variant count, reads tables, palettes and images, and explains every defect
// of a table entry once in the log while keeping it for the mod check.
//
// Main thread only; nothing here takes a lock.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qreader/entries.h"

namespace qimg {

// Image flags: the first four come from the file, the last three mark the
// buffers an image in memory owns.
enum ImageFlag : std::uint8_t {
    kImage16Bit = 0x01,           // pixels, or palette entries, of two bytes
    kImageColourKey = 0x02,       // pixels whose alpha is 0 are cleared
    kImageAlpha = 0x08,           // an alpha plane of width x height bytes follows the pixels
    kImageArchivePalette = 0x10,  // drawn through a palette of the archive
    kImageOwnsPixels = 0x20,
    kImageOwnsAlpha = 0x40,
    kImageOwnsPalette = 0x80,
};

// One image in memory, owned by whoever read it and freed with free_image.
struct Image {
    std::int32_t pixel_count = 0;  // width x height
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::uint8_t header_byte8 = 0;  // copied unchanged from the image header
    std::uint8_t flags = 0;         // ImageFlag bits
    std::uint8_t width_exp = 0;     // whole part of log2 of the width (0 below 2)
    std::uint8_t height_exp = 0;    // the same for the height
    std::uint16_t texture_options = 0;
    std::uint16_t palette_entries = 0;  // E
    std::uint8_t* pixels = nullptr;
    std::uint8_t* alpha = nullptr;
    // The image's own palette (owned with kImageOwnsPalette) or one of the
    // state's palettes (not owned). Colours are little-endian 16-bit words.
    std::uint8_t* palette = nullptr;
    // Addressing values of the texture slots.
    float scale = 0.0f;
    std::int32_t width_shift = 0;          // 20 minus the width exponent
    std::int32_t width_mask = 0;           // 2^width_exp - 1
    std::int32_t height_mask_shifted = 0;  // (2^height_exp - 1) << 20
    std::int32_t row_length = 0;           // the width again

    // Frees the owned buffers and clears the ownership bits; the record stays.
    void free_data();
    // Bytes of one pixel: 2 for a sixteen-bit image, else 1.
    int depth() const { return (flags & kImage16Bit) + 1; }
};

// Frees the owned buffers and the record; null does nothing.
void free_image(Image* image);

// Reads one image from `file`, positioned at its 16-byte header, without
// running past the absolute file position `limit`. Null when the header or its
// sizes do not fit. A negative limit means the file's end.
Image* read_image(std::FILE* file, long limit);

// One 40-byte table entry as read.
struct TableEntry {
    char name[32] = {};  // NUL-terminated (byte 31 is always 0)
    std::uint32_t data_offset = 0;
    std::int32_t palette_index = -1;  // -1 for none
};

// One registered archive.
class TextureArchive {
public:
    TextureArchive() = default;
    ~TextureArchive();
    TextureArchive(const TextureArchive&) = delete;
    TextureArchive& operator=(const TextureArchive&) = delete;

    // Resolves the file name from the base name and the variant count (once);
    // false when the archive is unavailable.
    bool resolve_name();
    // Whether the file of the current name exists (the state's exists test, or
    // the mounts), with the state's prefix in front.
    bool file_exists();
    // Opens the file and reads its table and palettes when not yet read.
    bool open();
    void close();
    // The texture `name`, read and checked; the caller owns it. Null when the
    // archive lacks it or its entry is defective (recorded in texture_defects).
    Image* read_texture(const char* name);

    std::int32_t texture_count() const;  // T of the header
    std::int32_t palette_count() const;  // P of the header

    std::string name;  // the base name, later the file name it resolved to (<= 127 characters)
    std::FILE* file = nullptr;
    std::uint8_t header[24] = {};
    std::vector<TableEntry> table;
    bool has_table = false;
    std::int32_t first_palette = 0;  // index of its first palette in the state's list
    std::int32_t variant_count = 0;
    bool needs_resolving = true;
    bool r_prefix = false;
    bool unavailable = false;
    std::int32_t file_size = -1;  // -1 until opened
};

// The process-wide texture loading state.
struct TextureLoadState {
    std::uint8_t active = 1;  // the archives are used only while 1
    // 512-byte palettes (256 little-endian 16-bit colours), appended as
    // archives are read; images point into them without owning them.
    std::vector<std::unique_ptr<std::uint8_t[]>> palettes;
    std::int32_t pixel_mode = 6;  // 5: every 16-bit colour read goes from 5-6-5 to 5-5-5
    // Asked whether a file (prefix and candidate name) exists; empty: the mounts.
    std::function<bool(const std::string& path)> exists_test;
    std::string prefix;  // put in front of every archive name

    // Back to the start values: active, no palettes, mode 6, no test, no prefix.
    void reset();
};

TextureLoadState& texture_load_state();

// List 0 (texture archives) or 1 (image archives), in registration order.
using ArchiveList = std::vector<std::unique_ptr<TextureArchive>>;
ArchiveList& archive_list(int index);

// Appends an archive with that base name to list 0.
TextureArchive* add_texture_archive(const char* base_name, std::int32_t variant_count, bool r_prefix);
// With the flag set, appends the archive "image" (variant count 0, with the
// prefix) to list 1. Always 1.
int add_image_archive(bool flag);

void open_archives(int index);
// Closes the files; the archives stay registered with their tables.
void close_archives(int index);
// Closes and deletes every archive of the list and empties it.
void drop_archives(int index);

// The first image of that name among the list's archives, or null.
Image* find_image(int index, const char* name);
// Whether an archive of list 0, then of list 1, has an entry of that name
// (letters compared without regard to case).
bool texture_exists(const char* name);

// The defects of the last texture lookup.
std::vector<qrdr::ReaderDefect>& texture_defects();
// Appends the defect and logs its one-line text once per process.
void report_texture_defect(const char* archive_name, const char* texture_name, qrdr::ReaderDefect defect);

// The prefix and name, as the full path of the file when the mounts find one.
std::string describe_archive(const std::string& archive_name);

}  // namespace qimg
