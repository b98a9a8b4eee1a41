/*
 * Keeps a fixed table of named texture slots and turns each waiting name into an image in memory
 * or an uploaded texture. A directory read or a name lookup fills the table. load_slot then
 * fetches the image from the archive lists, a hook or the placeholder, links animation frames, and
 * keeps the image or hands it to the video module. The slot's state drives this: 2 and 3 ask for
 * work, 1 stops further loads, 0 frees the slot for a new name. The table, hooks, byte total,
 * current list and image library are process-wide statics reached through accessor functions.
 */
#include "draxel/qimage/texture_slots.h"

#include <cstring>
#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qimage/texture_archive.h"

namespace qimg {

namespace {

// A full name has no terminator, so reads of a slot's name in this file are bounded by this size.
constexpr std::size_t kNameSize = sizeof(TextureSlot::name);
// Of each entry the name (from byte 8), the state (byte 28) and the link to the next frame (byte
// 36) are used; the other bytes are skipped.
constexpr std::size_t kDirectoryEntrySize = 40;

// Allocated once and never deleted, so slot pointers such as next_frame stay valid until the
// process ends.
TextureTable& table_storage() {
    static TextureTable* table = new TextureTable();
    return *table;
}

// The placeholder's pixels are static and not marked owned, so freeing its
// buffers after an upload leaves them in place.
std::uint16_t g_placeholder_pixels[4] = {};
Image& placeholder_storage() {
    // Four pixels of two bytes fill the static array exactly, so width, height and pixel_count can
    // only change together with it.
    static Image image = [] {
        Image im;
        im.width = 2;
        im.height = 2;
        im.pixel_count = 4;
        im.flags = kImage16Bit;
        im.pixels = reinterpret_cast<std::uint8_t*>(g_placeholder_pixels);
        im.row_length = 2;
        return im;
    }();
    return image;
}

// The count is the number of library_get calls not yet matched by library_free. The entry is
// erased when it reaches 0, so a listed entry has at least 1.
struct LibraryEntry {
    std::string name;
    Image* image;
    std::int32_t count;
};

std::vector<LibraryEntry>& library() {
    static std::vector<LibraryEntry> entries;
    return entries;
}
// Set by the first library_get, even one that finds nothing, and never cleared. library_free
// refuses to act before that.
bool g_library_used = false;

// The slot's name as a terminated text (20 characters fill the field without a terminator).
std::string slot_name(const TextureSlot& slot) {
    return std::string(slot.name, strnlen(slot.name, kNameSize));
}

// Comparing the lengths first keeps "tank" from matching "tank_1" and keeps memcmp inside both
// texts. Case matters, and a name of more than 20 characters never matches.
bool name_equals(const TextureSlot& slot, const char* name) {
    const std::size_t n = strnlen(slot.name, kNameSize);
    return std::strlen(name) == n && std::memcmp(slot.name, name, n) == 0;
}

// Zeroing first keeps the field NUL-padded, so no letters of the slot's former name trail a
// shorter one. Longer names are cut to 20 characters.
void set_name(TextureSlot& slot, const std::string& name) {
    std::memset(slot.name, 0, kNameSize);
    std::memcpy(slot.name, name.data(), name.size() < kNameSize ? name.size() : kNameSize);
}

// The slot's name from a path: from the last backslash (else the last slash)
// on, the separator kept, cut at the first dot after it.
std::string name_from_path(const char* path) {
    // For example "art\v1.0\tank_1.tga" gives "\tank_1": the folders go first, so their dots do
    // not count. A slash is looked for only when there is no backslash.
    std::string text(path);
    std::size_t sep = text.rfind('\\');
    if (sep == std::string::npos) sep = text.rfind('/');
    if (sep != std::string::npos) text.erase(0, sep);
    const std::size_t dot = text.find('.');
    if (dot != std::string::npos) text.erase(dot);
    return text;
}

// 64 gives 6 and so does 100; 1, 0 and negative sides give 0.
std::uint8_t floor_log2(std::int32_t side) {
    std::uint8_t e = 0;
    while (side >= 2) {
        side >>= 1;
        ++e;
    }
    return e;
}

// A 64 x 32 image gets exponents 6 and 5, shift 14, width mask 63 and height mask 31 << 20. A side
// that is no power of two gets the mask of the next lower one, so 100 also gives 63. The scale
// goes back to 1, so a frame's own scale has to be set after this call.
void set_addressing(Image* image) {
    image->width_exp = floor_log2(image->width);
    image->height_exp = floor_log2(image->height);
    image->scale = 1.0f;
    image->width_shift = 20 - image->width_exp;
    image->width_mask = static_cast<std::int32_t>((1u << image->width_exp) - 1u);
    // A height of 2^12 or more pushes the mask past bit 31; the bits wrap as they did in 32-bit words.
    image->height_mask_shifted = static_cast<std::int32_t>(((1u << image->height_exp) - 1u) << 20);
}

// A slot for a new name: the first free one below the count, else the next
// one, else (table full) the fallback slot.
TextureSlot* take_new_slot() {
    TextureTable& t = table_storage();
    for (std::int32_t i = 0; i < t.count; ++i) {
        // A reused slot is returned still in state 0. The caller must name it and set its state,
        // or the next call hands out the same slot.
        if (t.slots[i].state == 0) return &t.slots[i];
    }
    if (t.count > kMaxTextureSlots - 1) return no_texture();
    return &t.slots[t.count++];
}

// Only images with an alpha plane and no palette entries are changed. In a 16-bit image pixel 5
// covers bytes 10 and 11, which become 0 when alpha[5] is 0.
void clear_color_keyed(Image* image) {
    if (!(image->flags & kImageColourKey) || image->alpha == nullptr || image->palette_entries != 0 ||
        image->pixels == nullptr || image->pixel_count <= 0) {
        return;
    }
    const int depth = image->depth();
    for (std::int32_t i = 0; i < image->pixel_count; ++i) {
        if (image->alpha[i] == 0) std::memset(image->pixels + static_cast<std::size_t>(i) * depth, 0, depth);
    }
}

}  // namespace

TextureTable& texture_slots() {
    return table_storage();
}

TextureSlot* slot_at(std::int32_t index) {
    // Differs from the old game: an index outside the table answers none instead of a slot out of bounds.
    if (index < 0 || index >= kMaxTextureSlots) return nullptr;
    return &table_storage().slots[index];
}

// Callers recognise this slot by its address. It starts in state 0, which load_slot ignores, and
// lies outside the table, so load_group and clear_textures do not reach it.
TextureSlot* no_texture() {
    static TextureSlot slot;
    return &slot;
}

Image* placeholder_image() {
    return &placeholder_storage();
}

std::int32_t& current_image_list() {
    static std::int32_t index = 0;
    return index;
}

std::int64_t& texture_bytes() {
    static std::int64_t total = 0;
    return total;
}

TextureHooks& texture_hooks() {
    static TextureHooks hooks;
    return hooks;
}

TextureVideo& texture_video() {
    static TextureVideo video;
    return video;
}

std::int32_t read_texture_directory(std::int32_t count, std::FILE* file, const char* archive_name) {
    if (count == 0) return 0;
    if (count > kMaxTextureSlots) {
        qerr::report(256, "qImage\\qimg_texture", 269, "Too many textures for texture array size.");
        return -1;
    }
    std::vector<unsigned char> data;
    // Differs from the old game: a negative count or no file is an unreadable directory, not a huge read.
    if (count > 0 && file != nullptr) {
        // The whole directory is read into memory before a slot changes, so a short file leaves
        // the table as it was. An emptied buffer marks the failure for the check below.
        data.resize(static_cast<std::size_t>(count) * kDirectoryEntrySize);
        if (std::fread(data.data(), 1, data.size(), file) != data.size()) data.clear();
    }
    if (data.empty()) {
        qerr::report(512, "qImage\\qimg_texture", 283, "Error reading Draxel Texture directory data.");
        return -1;
    }
    auto linked = [&](std::int32_t i) {
        std::int32_t v;
        std::memcpy(&v, data.data() + static_cast<std::size_t>(i) * kDirectoryEntrySize + 36, 4);
        return v;
    };
    // A first pass checks the links, so the second can turn them into pointers without a test. -1
    // ends a chain; with 10 entries, 0 to 9 name an entry, and -2 or 10 rejects the whole
    // directory.
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t link = linked(i);
        if (link < -1 || link > count - 1) {
            std::printf("kv3: %s: its texture directory is broken (texture %d's mip %d of %d), not read\n",
                        archive_name != nullptr ? archive_name : "draxel.qbd", i, link, count);
            std::fflush(stdout);
            return -1;
        }
    }
    TextureTable& t = table_storage();
    for (std::int32_t i = 0; i < count; ++i) {
        const unsigned char* e = data.data() + static_cast<std::size_t>(i) * kDirectoryEntrySize;
        TextureSlot& slot = t.slots[i];
        // The old pointers are overwritten, not freed, so a table that still holds loaded slots
        // must go through clear_textures first.
        slot.image = nullptr;
        slot.texture = nullptr;
        std::memcpy(slot.name, e + 8, kNameSize);
        // The state is taken from the file unchanged; a later load picks up only entries with 2 or
        // 3.
        std::memcpy(&slot.state, e + 28, 4);
        slot.group = t.current_group;
        const std::int32_t link = linked(i);
        slot.next_frame = link < 0 ? nullptr : &t.slots[link];
    }
    t.count = count;
    return count;
}

TextureSlot* find_texture(const char* name) {
    if (name == nullptr) return nullptr;
    TextureTable& t = table_storage();
    for (std::int32_t i = 0; i < t.count; ++i) {
        // free_slot leaves the name in place, so the state test is what hides freed slots from the
        // search.
        if (t.slots[i].state != 0 && name_equals(t.slots[i], name)) return &t.slots[i];
    }
    return nullptr;
}

TextureSlot* find_or_add_texture(const char* path) {
    if (path == nullptr) path = "";
    std::string copy(path, strnlen(path, 255));
    const std::size_t dot = copy.rfind('.');
    if (dot != std::string::npos) copy.erase(dot);

    TextureTable& t = table_storage();
    TextureSlot* slot = nullptr;
    // An empty table needs no search; its first slot is taken directly.
    if (t.count == 0) {
        slot = &t.slots[0];
        t.count = 1;
    } else {
        slot = find_texture(copy.c_str());
        if (slot != nullptr) return slot;
        slot = take_new_slot();
        // With the table full the shared fallback slot goes back unnamed and without state 2, so
        // no load starts from it.
        if (slot == no_texture()) return slot;
    }
    set_name(*slot, name_from_path(path));
    slot->state = 2;
    slot->group = t.current_group;
    return slot;
}

// There is no search first, so adding a name twice fills two slots, and find_texture then answers
// the one with the lower index.
TextureSlot* add_texture(const char* path, std::int32_t group, bool free_after_upload) {
    if (path == nullptr) path = "";
    TextureSlot* slot = take_new_slot();
    // The fallback slot is handed back as it is: loading into it again would
    // drop the image it may already hold.
    if (slot == no_texture()) return slot;
    set_name(*slot, name_from_path(path));
    // load_slot ignores states other than 2 and 3, so this has to be set before the call.
    slot->state = 2;
    slot->group = group;
    load_slot(slot, free_after_upload);
    return slot;
}

Image* load_image(const char* name) {
    if (name == nullptr) return nullptr;
    std::int32_t& list = current_image_list();
    Image* image = find_image(list, name);
    if (image == nullptr) {
        // The list is a reference to the process-wide index, so the switch lasts: the next lookup
        // starts with the other list, even when this one ends without an image.
        list = list == 0 ? 1 : 0;
        image = find_image(list, name);
        if (image == nullptr) return nullptr;
    }
    clear_color_keyed(image);
    return image;
}

void TextureSlot::link_frames() {
    char base[kNameSize + 1] = {};
    std::memcpy(base, name, kNameSize);
    // "fire_1" starts a chain. "fire_12" does not, nor does "a_1b_1", whose first "_1" is not at
    // the end.
    const char* first = std::strstr(base, "_1");
    if (first == nullptr || first[2] != '\0') return;
    const std::size_t digit = static_cast<std::size_t>(first - base) + 1;

    TextureTable& t = table_storage();
    TextureSlot* prev = this;
    Image* in_use = image;
    char frame[kNameSize + 1];
    std::memcpy(frame, base, sizeof(frame));
    // The frame number is a single character, so after '9' come the characters that follow it, ':'
    // first. The first name without a usable slot or image ends the chain.
    for (int c = '2'; c <= 0xff; ++c) {
        frame[digit] = static_cast<char>(c);
        TextureSlot* slot = find_texture(frame);
        // A frame already in state 1 or 3 is linked as it stands; only a missing or waiting one is
        // loaded.
        if (slot == nullptr || slot->state == 2) {
            Image* loaded = load_image(frame);
            if (loaded == nullptr) break;
            if (slot == nullptr) {
                // A full table cannot take the frame: the chain ends here.
                if (t.count >= kMaxTextureSlots) {
                    free_image(loaded);
                    break;
                }
                slot = &t.slots[t.count++];
                *slot = TextureSlot{};
                std::memcpy(slot->name, frame, kNameSize);
                slot->group = t.current_group;
            }
            slot->state = 1;
            slot->image = loaded;
            // This resets the scale to 1, so it has to come before the scale is set below.
            set_addressing(loaded);
            in_use = loaded;
        } else if (in_use == nullptr) {
            in_use = slot->image;
        }
        prev->next_frame = slot;
        if (in_use != nullptr && image != nullptr) {
            // Differs from the old game: a frame of width 0 keeps its scale instead of dividing by zero.
            if (in_use->width != 0) in_use->scale = static_cast<float>(image->width / in_use->width);
        }
        // Each frame ends the chain until the next turn links a further one, which also drops a
        // tail left from earlier.
        slot->next_frame = nullptr;
        prev = slot;
    }
}

void load_slot(TextureSlot* slot, bool free_after_upload) {
    if (slot == nullptr || (slot->state != 2 && slot->state != 3)) return;
    const std::string name = slot_name(*slot);
    Image* image = load_image(name.c_str());
    if (image == nullptr && texture_hooks().fallback_loader != nullptr) {
        image = texture_hooks().fallback_loader(name.c_str());
    }
    if (image == nullptr) image = placeholder_image();
    // Differs from the old game: the image a resent slot held is freed rather than lost.
    if (slot->image != nullptr && slot->image != image && slot->image != placeholder_image()) {
        free_image(slot->image);
    }
    // link_frames takes the first frame's width from this field, so it must be set before that
    // call.
    slot->image = image;
    slot->next_frame = nullptr;

    slot->link_frames();

    const TextureVideo& video = texture_video();
    const TextureHooks& hooks = texture_hooks();
    if (video.drawing_mode() == 0 || (hooks.keep_in_memory != nullptr && hooks.keep_in_memory(slot))) {
        set_addressing(image);
    } else if (slot->state == 3) {
        // State 3 keeps its texture handle; the image is sent to that handle instead of making a
        // second texture.
        if (hooks.resend != nullptr) hooks.resend(slot->texture, image);
    } else if (slot->texture == nullptr) {
        if (video.texture_get != nullptr) {
            slot->texture =
                video.texture_get(name.c_str(), image, (image->flags & kImageColourKey) != 0,
                                  (image->texture_options & 1u) != 0, (image->texture_options & 2u) != 0);
        }
        // Only the buffers go; the record stays, so the sizes can still be read. Mode 2 keeps the
        // pixels too.
        if (free_after_upload && video.drawing_mode() != 2) image->free_data();
        // A 64 x 64 image adds 8192.
        texture_bytes() += 2 * static_cast<std::int64_t>(image->pixel_count);
    }
    slot->state = 1;
}

void load_group(std::int32_t group) {
    open_archives(0);
    TextureTable& t = table_storage();
    // The count is read anew each turn because link_frames may append slots. Those are already in
    // state 1, so load_slot passes over them.
    for (std::int32_t i = 0; i < t.count; ++i) {
        if (group == -1 || t.slots[i].group == group) load_slot(&t.slots[i], true);
    }
    close_archives(0);
}

void load_common_group() {
    load_group(0);
}

void free_slot(TextureSlot* slot) {
    if (slot == nullptr) return;
    // A waiting slot owns nothing yet, so changing its state is enough.
    if (slot->state == 2) {
        slot->state = 0;
    } else if (slot->state == 1) {
        // The placeholder is one static record shared by many slots and must never reach
        // free_image.
        if (slot->image != placeholder_image()) free_image(slot->image);
        if (slot->texture != nullptr && texture_hooks().release != nullptr)
            texture_hooks().release(slot->texture);
        // Differs from the old game: the freed image and released texture are forgotten, so a slot reused
        // for a new name neither draws from freed memory nor skips its upload.
        slot->image = nullptr;
        slot->texture = nullptr;
        slot->state = 0;
    }
}

void clear_textures() {
    TextureTable& t = table_storage();
    // Slots go before the palettes, since their images may point into palettes they do not own.
    for (std::int32_t i = 0; i < t.count; ++i) {
        free_slot(&t.slots[i]);
        t.slots[i].group = 0;
    }
    t.count = 0;
    t.current_group = 0;
    if (texture_hooks().table_cleared != nullptr) texture_hooks().table_cleared();
    texture_load_state().palettes.clear();
    drop_archives(0);
    close_archives(1);
}

// Each call that returns an image needs one library_free. A failed load is not stored, so the next
// call for that name searches the archives again.
Image* library_get(const char* name) {
    g_library_used = true;
    if (name == nullptr) return nullptr;
    for (LibraryEntry& e : library()) {
        if (e.name == name) {
            ++e.count;
            return e.image;
        }
    }
    Image* image = load_image(name);
    if (image != nullptr) library().push_back({name, image, 1});
    return image;
}

void library_free(Image* image) {
    if (!g_library_used) {
        qerr::report(1024, "qImage\\qimg_library", 208, "lazy programmer alert!");
        return;
    }
    std::vector<LibraryEntry>& entries = library();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->image == image) {
            if (--it->count == 0) {
                free_image(it->image);
                entries.erase(it);
            }
            return;
        }
    }
    // An image that is not in the library is freed directly, so the caller must own it.
    free_image(image);
}

}  // namespace qimg
