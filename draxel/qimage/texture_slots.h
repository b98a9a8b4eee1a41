#pragma once
// The named texture slots of the world being played and the image library of
// the 2D side. The world archive's texture directory fills the table, models,
// skins and decals add names to it, and each slot is loaded on demand into an
// image and, when drawing goes through the 3D output, into a texture of the
// video module. Slots whose names end in "_1" start animation chains. All of
// it is process-wide, main thread only, and cleared when a mission ends.

#include <cstdint>
#include <cstdio>

namespace qimg {

struct Image;

inline constexpr std::int32_t kMaxTextureSlots = 4096;

struct TextureSlot {
    Image* image = nullptr;   // the slot's image, the placeholder image, or none
    void* texture = nullptr;  // the video module's texture handle, none until uploaded
    char name[20] = {};       // NUL-padded; 20 characters fill it without a terminator
    std::int32_t state = 0;   // 0 free, 1 loaded, 2 named and waiting, 3 loaded, to be sent again
    std::int32_t group = 0;   // the load group
    TextureSlot* next_frame = nullptr;

    // Builds the animation chain that starts at this slot when its name ends
    // in the first "_1" it holds: "_2", "_3" and on are loaded or appended.
    void link_frames();
};

struct TextureTable {
    TextureSlot slots[kMaxTextureSlots];
    std::int32_t count = 0;          // the slots from the count on hold nothing
    std::int32_t current_group = 0;  // the group new slots take
};

// The table record. Zeroing it whole (slots, count, group) is how a mission
// reset starts a fresh table.
TextureTable& texture_slots();

// The slot at the index, or none for -1 (and, defensively, any index outside the table).
TextureSlot* slot_at(std::int32_t index);

// Fills the table from `count` 40-byte directory entries read from `file`.
// Returns the count, 0 for an empty directory (table untouched) or -1 when the
// directory is too large, short or links outside itself (table untouched).
// `archive_name` names the world archive in the log; null means "draxel.qbd".
std::int32_t read_texture_directory(std::int32_t count, std::FILE* file, const char* archive_name);

// The first used slot below the count whose name equals `name` exactly.
TextureSlot* find_texture(const char* name);
// The slot named from the path, added in state 2 to the current group when new.
TextureSlot* find_or_add_texture(const char* path);
// Adds a slot named from the path to `group` and loads it at once.
TextureSlot* add_texture(const char* path, std::int32_t group, bool free_after_upload);

// The image of that name from the archive lists, starting with the current
// list and switching to the other when it is not found there; none when
// neither has it. The caller owns the image.
Image* load_image(const char* name);

// Loads a slot in state 2 or 3 (other states are left alone).
void load_slot(TextureSlot* slot, bool free_after_upload);
// Loads every slot of the group (-1: every slot below the count) with the
// archives' files open for the duration.
void load_group(std::int32_t group);
void load_common_group();

void free_slot(TextureSlot* slot);
// Frees every slot, empties the table, the palettes and the texture archives.
void clear_textures();

// The reference-counted library of named images for the 2D side.
Image* library_get(const char* name);
void library_free(Image* image);

struct TextureHooks {
    Image* (*fallback_loader)(const char* name) = nullptr;
    bool (*keep_in_memory)(const TextureSlot* slot) = nullptr;
    void (*resend)(void* texture, Image* image) = nullptr;
    void (*release)(void* texture) = nullptr;
    void (*table_cleared)() = nullptr;
};
TextureHooks& texture_hooks();

// The slot handed out when a new name finds the table full.
TextureSlot* no_texture();
// The image given to a slot that no archive and no hook can supply; never freed.
Image* placeholder_image();
// The archive list (0 texture archives, 1 image archives) an image lookup starts with.
std::int32_t& current_image_list();
// The running total of bytes given to textures (two per pixel per upload).
std::int64_t& texture_bytes();

// What the slots need of the video module: it makes textures of images and
// says whether drawing goes through the 3D output. The engine wires it to the
// video module; with `texture_get` unset no texture is made.
struct TextureVideo {
    void* (*texture_get)(const char* name, Image* image, bool color_keyed, bool option0,
                         bool option1) = nullptr;
    // The video module's hardware-drawing flag, read where a slot loads (the
    // video module owns it and points this at it; none reads as 0):
    // 0: drawing does not go through the 3D output (images stay in memory);
    // 1: textures are uploaded; 2: uploaded and the pixels kept.
    const std::int32_t* hardware_drawing = nullptr;
    std::int32_t drawing_mode() const { return hardware_drawing != nullptr ? *hardware_drawing : 0; }
};
TextureVideo& texture_video();

}  // namespace qimg
