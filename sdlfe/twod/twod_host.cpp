/*
 * Answers the 2D objects' calls by passing most of them to the engine facade, the text object or
 * free functions of the game modules; what the host keeps itself is the bookkeeping of pictures. A
 * picture loaded by name is counted in images_, a screen copy shared between holders in
 * capture_holders_, and release_image consults both before the memory goes back through
 * free_surface. New pictures and surfaces leave through handed_out, which keeps the record of
 * released addresses in step with reused memory. Copies of the screen read the current 16-bit
 * surface row by row, because its rows may be longer than its width. Both capture_screen and
 * free_surface take part in holding and releasing the engine's 3D frame, so a change to one has to
 * be matched in the other.
 */
#include "sdlfe/twod/twod_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qin/input_state.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qsnd/cd_music.h"
#include "draxel/qsnd/sound_play.h"
#include "draxel/qsnd/sound_state.h"
#include "draxel/qtwod/draw_list.h"
#include "draxel/qtwod/window.h"
#include "draxel/qutil/cp1252.h"
#include "draxel/qvideo/draw2d.h"
#include "draxel/qvideo/surface16.h"
#include "draxel/switches/switches.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/old_globals.h"
#include "korv3/engine/movies/movie_stream.h"
#include "korv3/sound/menu_sounds.h"

namespace sdlfe {

namespace {

constexpr std::int32_t kDefaultWidth = 640;
constexpr std::int32_t kDefaultHeight = 480;
constexpr std::int32_t kLargestSide = 32767;  // a surface's sides are 16-bit

// The picture folders that image paths added to the mounts, for the process's
// life: they are never taken as bases for further folders.
std::vector<std::string>& added_image_folders() {
    // Made on the first call and shared by every host in the process, so a later host still knows
    // which folders an earlier one added.
    static std::vector<std::string> folders;
    return folders;
}

bool contains(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The current 16-bit surface's row length in pixels, or 0 when it has no
// pixels to read.
std::int64_t surface_stride(const qvid::Surface16& s) {
    if (s.pixels == nullptr || s.width <= 0 || s.height <= 0) return 0;
    // The pitch is in bytes and a pixel takes two: a pitch of 1280 gives 640 pixels, enough for a
    // width of 640 but not for 641.
    const std::int64_t stride = s.pitch / 2;
    // Differs from the old game: a surface whose rows are shorter than its width is not read.
    return stride >= s.width ? stride : 0;
}

// Whether a surface can take a w x h block of 16-bit pixels.
bool takes_block(const qimg::Image* surface, std::int64_t w, std::int64_t h) {
    // Differs from the old game: a surface without 16-bit pixels is not written into; a new one is made.
    return surface != nullptr && surface->pixels != nullptr && (surface->flags & qimg::kImage16Bit) &&
           surface->width >= w && surface->height >= h;
}

}  // namespace

qimg::Image* new_surface16(std::int32_t width, std::int32_t height) {
    // Differs from the old game: a side below 0 or beyond 16 bits makes no surface.
    if (width < 0 || height < 0 || width > kLargestSide || height > kLargestSide) return nullptr;
    // A side of 0 is counted as 1, so 0 x 480 still allocates 480 pixels. calloc may answer null
    // for a size of 0, which would look like running out of memory.
    const std::size_t count =
        static_cast<std::size_t>(std::max(width, 1)) * static_cast<std::size_t>(std::max(height, 1));
    auto* pixels = static_cast<std::uint8_t*>(std::calloc(count, sizeof(std::uint16_t)));
    if (pixels == nullptr) return nullptr;
    auto* surface = new (std::nothrow) qimg::Image;
    if (surface == nullptr) {
        // The pixels do not belong to a surface yet, so they have to be freed by hand on this
        // path.
        std::free(pixels);
        return nullptr;
    }
    // The product fits 32 bits because of the check on the sides: 32767 x 32767 is 1073676289.
    // With a side of 0 it is 0, although pixels were allocated.
    surface->pixel_count = width * height;
    surface->width = static_cast<std::int16_t>(width);
    surface->height = static_cast<std::int16_t>(height);
    surface->flags = qimg::kImage16Bit | qimg::kImageOwnsPixels;
    surface->pixels = pixels;
    // Rows are packed without padding. The copies in this host rely on that when they step through
    // a surface by its width.
    surface->row_length = width;
    return surface;
}

// The variable is read once, here. Only its presence counts, so an empty value turns the trace on
// as well.
SdlTwodHost::SdlTwodHost(korv3::GameEngine* engine)
    : engine_(engine), trace_mouse_(std::getenv("KV3_TRACE_MOUSE") != nullptr) {}

SdlTwodHost::~SdlTwodHost() = default;

std::int32_t SdlTwodHost::image_count(const std::string& name) const {
    // Uses find and not the [] operator, which would add an empty entry for a name that was merely
    // asked about.
    const auto it = images_.find(name);
    return it == images_.end() ? 0 : it->second.count;
}

bool SdlTwodHost::describe_font(std::uint32_t handle, std::string& face, std::int32_t& size) const {
    const sdlfe::FontObject* font = text_.font_object(handle);
    // Without a font object, face and size keep the values the caller put in them.
    if (font == nullptr) return false;
    face = font->face;
    size = font->pixel_size;
    return true;
}

void SdlTwodHost::screen_size(std::int32_t& width, std::int32_t& height) const {
    if (engine_ == nullptr) {
        width = kDefaultWidth;
        height = kDefaultHeight;
        return;
    }
    width = static_cast<std::int32_t>(engine_->canvas_width());
    height = static_cast<std::int32_t>(engine_->canvas_height());
}

// The allocator may give a new surface the address of a freed one. If that address stayed in
// released_, release_image would report the new surface as already freed and never free it.
qimg::Image* SdlTwodHost::handed_out(qimg::Image* surface) {
    if (surface != nullptr) released_.erase(surface);
    return surface;
}

// ---- Pictures.

qimg::Image* SdlTwodHost::load_image(const char* name) {
    if (name == nullptr || *name == '\0') return nullptr;
    // The name is compared exactly as given, so two spellings of one picture make two entries.
    // Each successful call adds one reference, which needs one release_image of its own.
    if (const auto it = images_.find(name); it != images_.end()) {
        ++it->second.count;
        return it->second.image;
    }
    qimg::Image* image = qimg::load_image(name);
    if (image == nullptr) {
        // insert tells whether the name is new to the set, so the message appears once per name.
        // The load itself is tried again on each call.
        if (missing_.insert(name).second) std::fprintf(stderr, "kv3: image %s not found\n", name);
        qtwod::draw_list::picture_missing(name);
        return nullptr;
    }
    images_[name] = SharedImage{image, 1};
    qtwod::draw_list::picture_loaded(image, name);
    return handed_out(image);
}

// The answer is null on every path, so a caller can assign it to its own pointer to clear it. The
// checks run in order: shared screen copies, pictures loaded by name, addresses already released,
// and last the surfaces with a single owner.
qimg::Image* SdlTwodHost::release_image(qimg::Image* image) {
    if (image == nullptr) return nullptr;
    // With two holders the first release only lowers the count to 1. The last holder is let
    // through, and free_surface takes the count to 0 and frees the copy. Without this early return
    // the code below would enter the address in released_ while another holder still uses it.
    if (const auto held = capture_holders_.find(image); held != capture_holders_.end() && held->second > 1) {
        --held->second;
        return nullptr;
    }
    // The map is keyed by name, so the picture has to be searched for by its address.
    for (auto it = images_.begin(); it != images_.end(); ++it) {
        if (it->second.image != image) continue;
        if (--it->second.count >= 1) return nullptr;
        // The entry goes before the memory, so no name leads to a freed picture. Erasing
        // invalidates the iterator, and the loop is left without using it again.
        images_.erase(it);
        free_surface(image);
        released_.insert(image);
        return nullptr;
    }
    if (released_.contains(image)) {
        // The image library must never free the same memory twice.
        std::fprintf(stderr, "kv3: image %p released after it was freed\n", static_cast<void*>(image));
        return nullptr;
    }
    free_surface(image);
    released_.insert(image);
    return nullptr;
}

// Takes a list separated by semicolons and joins each item to each base folder. With the bases "a"
// and "b", the list "x;y" gives a/x, b/x, a/y and b/y, in that order.
void SdlTwodHost::add_image_path(const char* paths) {
    if (paths == nullptr) return;
    std::vector<std::string>& added = added_image_folders();
    // A copy that is extended by hand below, so that the check for duplicates also sees folders
    // added earlier in this call.
    std::vector<std::string> listed = korv3::mount_list().folders;
    std::vector<std::string> bases;
    for (const std::string& folder : listed) {
        // Leaving out the added folders keeps calls from nesting: after "a/x" was added, a later
        // call with "y" gives "a/y" but not "a/x/y".
        if (folder.find("/qbd") == std::string::npos && !contains(added, folder)) bases.push_back(folder);
    }
    const std::string_view all(paths);
    std::size_t start = 0;
    // For "x;y" the start goes 0, 2, 4 and the loop ends, as 4 is beyond the size of 3. A start
    // equal to the size, as after a closing semicolon, is still valid for substr and gives an
    // empty item, which is skipped.
    while (start <= all.size()) {
        const std::size_t end = std::min(all.find(';', start), all.size());
        std::string item = korv3::cp1252_to_utf8(all.substr(start, end - start));
        start = end + 1;
        // Replacing bytes is sound after the conversion, since in UTF-8 the backslash byte never
        // occurs inside a longer character.
        std::replace(item.begin(), item.end(), '\\', '/');
        if (item.empty()) continue;
        for (const std::string& base : bases) {
            std::string folder = base + "/" + item;
            if (contains(listed, folder)) continue;
            korv3::add_mount(folder);
            listed.push_back(folder);
            // The move comes last because it empties folder, which the two calls before it still
            // read.
            added.push_back(std::move(folder));
        }
    }
}

// ---- The fonts table.

std::int32_t SdlTwodHost::font_by_name(const char* name) {
    return text_.font_entry(name);
}

qtwod::FontInfo SdlTwodHost::font_info(std::int32_t id) {
    return text_.font_entry_info(id);
}

void SdlTwodHost::font_ref(std::int32_t id) {
    text_.font_entry_addref(id);
}

void SdlTwodHost::font_unref(std::int32_t id) {
    text_.font_entry_release(id);
}

// The surface handed out for a 3D view over the 2D frame ends that view when
// it goes.
void SdlTwodHost::free_surface(qimg::Image* surface) {
    // Counts down the holders of a shared screen copy and goes on to free it only for the last
    // one. This also covers callers that come here directly and not through release_image.
    if (const auto held = capture_holders_.find(surface); held != capture_holders_.end()) {
        if (--held->second >= 1) return;
        capture_holders_.erase(held);
        // Forgets the kept copy, so that the next kind 1 capture does not compare the screen with
        // freed pixels. An older copy that a newer one has replaced loses just its count.
        if (surface == last_capture_) last_capture_ = nullptr;
    }
    qtwod::draw_list::picture_gone(surface);
    // Only the latest view surface is remembered, so freeing an earlier one leaves the held 3D
    // frame alone.
    if (surface != nullptr && surface == view_surface_) {
        view_surface_ = nullptr;
        if (engine_ != nullptr) engine_->release_3d_frame();
    }
    qimg::free_image(surface);
}

// ---- The frame and its surfaces.

// The facade's frame preparation: its 3D-frame take-over makes its 16-bit
// frame the current surface (reading a rendered frame back first).
void SdlTwodHost::begin_frame() {
    if (engine_ != nullptr) engine_->take_3d_frame();
}

void SdlTwodHost::end_frame() {}

// Kind 2 asks the facade to hold its 3D frame under the 2D drawing: the box
// then gets an all-key surface of the frame's size, so the held frame shows
// through it. Otherwise the rendered frame is read back when there is one of
// the current surface's size, else the current surface is copied.
std::int32_t SdlTwodHost::movie_frame(void* movie, std::int32_t frame) {
    // A void pointer carries no type, so the caller must pass one that came from a
    // qtwod::MovieStream.
    return korv3::movie_stream_frame(static_cast<qtwod::MovieStream*>(movie), frame);
}

namespace {

// What the pointer on the screen covers, put back into a picture of the
// screen: the box or dialog laid over the picture draws a pointer of its own.
qimg::Image* without_pointer(qimg::Image* picture) {
    // Works in place and returns the pointer it was given, null included. A kind 1 copy kept in
    // last_capture_ is changed as well, so later captures are compared with the picture as it
    // stands after this step.
    const qimg::Image* covered = nullptr;
    qtwod::Rect where;
    if (picture == nullptr || picture->pixels == nullptr || !qtwod::pointer_on_screen(&covered, &where) ||
        covered->pixels == nullptr)
        return picture;
    auto* out = reinterpret_cast<std::uint16_t*>(picture->pixels);
    const auto* in = reinterpret_cast<const std::uint16_t*>(covered->pixels);
    // The right and bottom edges are cut to the picture, then the width to the saved pixels. A
    // pointer from 630 to 662 over a picture 640 wide restores 10 columns.
    const std::int32_t right = std::min<std::int32_t>(where.right, picture->width);
    const std::int32_t bottom = std::min<std::int32_t>(where.bottom, picture->height);
    const std::int32_t width = std::min<std::int32_t>(right - where.left, covered->width);
    for (std::int32_t y = where.top; y < bottom && y - where.top < covered->height; ++y) {
        // Nothing is left to restore in any row. A negative width would turn into a huge size in
        // the memcpy below.
        if (width <= 0) break;
        std::memcpy(out + static_cast<std::ptrdiff_t>(y) * picture->width + where.left,
                    in + static_cast<std::ptrdiff_t>(y - where.top) * covered->width,
                    static_cast<std::size_t>(width) * 2);
    }
    return picture;
}

}  // namespace

qimg::Image* SdlTwodHost::capture_screen(std::int32_t kind) {
    qimg::Image* const picture = capture_screen_as_drawn(kind);
    return kind == 0 ? picture : without_pointer(picture);
}

// Tries in turn the held 3D frame (kind 2), the kept copy (kind 1), a read-back of the rendered
// frame and a plain copy of the current surface. A kind 2 request whose hold is refused goes on as
// an ordinary capture, but its copy is never shared.
qimg::Image* SdlTwodHost::capture_screen_as_drawn(std::int32_t kind) {
    if (kind == 2 && engine_ != nullptr && engine_->hold_3d_frame()) {
        std::int32_t width = 0, height = 0;
        screen_size(width, height);
        qimg::Image* view = new_surface16(width, height);
        if (view == nullptr) {
            // The hold has already succeeded, and without a surface there would be nothing whose
            // freeing could end it.
            engine_->release_3d_frame();
            return nullptr;
        }
        auto* out = reinterpret_cast<std::uint16_t*>(view->pixels);
        std::fill(out, out + static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                  korv3::GameEngine::kColourKey);
        // free_surface recognises the view by this address and then lets the 3D frame go.
        view_surface_ = view;
        qtwod::draw_list::screen_captured(view, 0, 0);
        return handed_out(view);
    }
    const qvid::Surface16& s = qvid::surface16();
    const std::int64_t stride = surface_stride(s);
    if (stride == 0) return nullptr;
    // The kept copy is compared with the surface's pixels, which is meaningful only when the copy
    // was taken from that surface and not read back from a rendered frame.
    const bool copies_2d = engine_ == nullptr || !engine_->frame_was_3d();
    if (kind == 1 && copies_2d && last_capture_ != nullptr && last_capture_->width == s.width &&
        last_capture_->height == s.height) {
        // Its picture stays the one recorded for the first capture: the pixels are the same.
        bool same = true;
        const auto* kept = reinterpret_cast<const std::uint16_t*>(last_capture_->pixels);
        // The kept copy is packed and the surface may not be, so each side has its own row step.
        // The first row that differs ends the loop.
        for (std::int64_t row = 0; row < s.height && same; ++row) {
            same = std::memcmp(kept + row * s.width, s.pixels + row * stride,
                               static_cast<std::size_t>(s.width) * 2) == 0;
        }
        if (same) {
            // Each capture answered with the kept copy adds a holder: two captures of an unchanged
            // screen give a count of 2 and need two releases. handed_out is not needed, as the
            // copy is alive and its address is not in released_.
            ++capture_holders_[last_capture_];
            return last_capture_;
        }
    }
    // The rendered frame is read straight into the copy; a 2D screen has none and leaves the copy's
    // pages untouched until the surface's rows are copied into them.
    qimg::Image* copy = new_surface16(s.width, s.height);
    if (copy == nullptr) return nullptr;
    auto* out = reinterpret_cast<std::uint16_t*>(copy->pixels);
    // The frame is written straight into the copy, so the pixel counts have to agree before
    // grab_3d_frame is called; the && order ensures that. A 640 x 480 canvas needs a copy of
    // 307200 pixels. If the read-back fails, the row copy below fills the surface.
    if (engine_ != nullptr &&
        static_cast<std::uint64_t>(engine_->canvas_width()) * engine_->canvas_height() ==
            static_cast<std::uint64_t>(s.width) * static_cast<std::uint64_t>(s.height) &&
        engine_->grab_3d_frame(out)) {
        qtwod::draw_list::screen_captured(copy, 0, 0, true);
        return handed_out(copy);
    }
    // The padding at the end of each row is left out: with a stride of 672 and a width of 640, 32
    // pixels are skipped per row.
    for (std::int64_t row = 0; row < s.height; ++row) {
        std::memcpy(out + row * s.width, s.pixels + row * stride, static_cast<std::size_t>(s.width) * 2);
    }
    qtwod::draw_list::screen_captured(copy, 0, 0);
    if (kind == 1 && copies_2d) {
        // The previous kept copy, if there is one, is only replaced here. It stays in
        // capture_holders_ until its own holders have released it.
        last_capture_ = copy;
        capture_holders_[copy] = 1;
    }
    return handed_out(copy);
}

qimg::Image* SdlTwodHost::new_surface(std::int32_t width, std::int32_t height) {
    return handed_out(new_surface16(width, height));
}

// Cuts the rectangle to the current surface and writes the cut one back, so the caller learns
// which part was copied: a left of -10 and a right of 50 become 0 and 50. On failure the rectangle
// is unchanged and the answer is null.
qimg::Image* SdlTwodHost::grab_screen(std::int32_t, qtwod::Rect* rect, qimg::Image* surface) {
    const qvid::Surface16& s = qvid::surface16();
    const std::int64_t stride = surface_stride(s);
    if (stride == 0 || rect == nullptr) return nullptr;
    const std::int32_t left = std::max(rect->left, 0);
    const std::int32_t right = std::min(rect->right, s.width);
    const std::int32_t top = std::max(rect->top, 0);
    const std::int32_t bottom = std::min(rect->bottom, s.height);
    if (right <= left || bottom <= top) return nullptr;
    const std::int32_t w = right - left, h = bottom - top;

    // A given surface that is too small is neither used nor freed here. The caller has to go on
    // with the returned pointer and still owns the one it passed.
    qimg::Image* target = takes_block(surface, w, h) ? surface : new_surface16(w, h);
    if (target == nullptr) return nullptr;
    auto* out = reinterpret_cast<std::uint16_t*>(target->pixels);
    // The target is stepped by its own width, since a reused surface may be larger than the block.
    // Pixels outside the block keep their old values.
    for (std::int64_t i = 0; i < h; ++i) {
        std::memcpy(out + i * target->width, s.pixels + (top + i) * stride + left,
                    static_cast<std::size_t>(w) * 2);
    }
    *rect = qtwod::Rect{left, top, right, bottom};
    qtwod::draw_list::screen_captured(target, left, top);
    return handed_out(target);
}

std::uint32_t SdlTwodHost::surface_dc(qimg::Image* surface) {
    return text_.create_compatible_dc(surface);
}

// The context is ended by its handle alone; the surface is not touched and stays with its owner.
void SdlTwodHost::release_surface_dc(qimg::Image*, std::uint32_t dc) {
    text_.delete_dc(dc);
}

// ---- Texts, the engine's values and the screen.

std::int32_t SdlTwodHost::message_text(char* buffer, std::int32_t size, std::int32_t text_id,
                                       std::span<const char* const> args) {
    if (buffer == nullptr || size <= 0) return 0;
    std::string text;
    qloc::text(text, text_id, args);
    // Measured up to the first zero character, which is also where the %s below stops, so the
    // count agrees with what is written.
    const std::size_t length = std::strlen(text.c_str());
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", text.c_str());
    // Answers the characters stored without the closing zero: a text of 15 in a buffer of 10 is
    // cut to 9, and 9 is returned.
    return length > static_cast<std::size_t>(size - 1) ? size - 1 : static_cast<std::int32_t>(length);
}

std::uint32_t SdlTwodHost::overlay_mode() {
    return engine_ != nullptr ? engine_->old_read32(korv3::kOldHardware3dSwitch) : 0;
}

void SdlTwodHost::leave_overlay_mode() {}

// The facade's display value (1 when it is made) is the value exchanged.
std::int32_t SdlTwodHost::set_flip(std::int32_t value) {
    return engine_ != nullptr ? engine_->swap_display_value(value) : 0;
}

void SdlTwodHost::screen_rect(qtwod::Rect* out) {
    if (out == nullptr) return;
    std::int32_t width = 0, height = 0;
    screen_size(width, height);
    *out = qtwod::Rect{0, 0, width, height};
}

// Any of the four pointers may be null and is then skipped. The pitch is worked out from the
// width, 640 giving 1280 bytes, and not read from the current surface, whose rows may be longer.
std::uint32_t SdlTwodHost::screen_format(std::int32_t* width, std::int32_t* height, std::int32_t* bits,
                                         std::int32_t* pitch) {
    std::int32_t w = 0, h = 0;
    screen_size(w, h);
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    if (bits != nullptr) *bits = 16;
    if (pitch != nullptr) *pitch = w * 2;
    return 0x10010;
}

void SdlTwodHost::set_window_handlers(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}

std::uint32_t SdlTwodHost::old_routine(std::uint32_t address) {
    return address;
}

// ---- Input, the clock and presenting.

// The facade's event pump, then its per-frame input update with the flag.
void SdlTwodHost::poll_input(std::int32_t flag) {
    if (engine_ == nullptr) return;
    engine_->pump_events();
    engine_->input_update(flag, 0, 0);
}

std::uint64_t SdlTwodHost::clock_tick() {
    return korv3::game_clock_tick();
}

float SdlTwodHost::frame_seconds() {
    return korv3::game_clock.step;
}

void SdlTwodHost::present(std::int32_t value_1, std::int32_t value_2, std::int32_t value_3) {
    if (engine_ != nullptr) engine_->present_frame(value_1, value_2, value_3);
}

void SdlTwodHost::ripple(std::int32_t x, std::int32_t y, std::int32_t inner, std::int32_t outer,
                         std::int32_t amplitude, std::int32_t wavelength, float phase,
                         const qtwod::Rect* clip) {
    const bool exact = korv3::switches().exact_float != 0;
    if (clip == nullptr) {
        qvid::ripple(x, y, inner, outer, amplitude, wavelength, phase, nullptr, exact);
        return;
    }
    // The draw module has a rectangle type of its own, so the edges are copied over. The copy
    // lives only until this call returns.
    const qvid::Rect copy{clip->left, clip->top, clip->right, clip->bottom};
    qvid::ripple(x, y, inner, outer, amplitude, wavelength, phase, &copy, exact);
}

// ---- Sounds and music.

std::uint32_t SdlTwodHost::load_sound(const char* name) {
    if (engine_ == nullptr || name == nullptr) return 0;
    const std::uint32_t handle = engine_->find_sound(name);
    if (handle != 0) return handle;
    // The substitute is looked up only when the name itself has no sound. An answer of 0 means
    // that neither was found.
    const char* substitute = korv3::menu_sound_substitute(name);
    return substitute != nullptr ? engine_->find_sound(substitute) : 0;
}

// Menu sounds play straight through the sound module, a group through its
// group play. The answer names the playing copy of a sound or the group's
// play, so that a control can stop its rollover sound; the facade drops that
// name when the copy or the play is released.
std::uint32_t SdlTwodHost::play_sound(std::uint32_t handle, float volume) {
    if (engine_ == nullptr) return 0;
    qsnd::Playable* sound = engine_->object_for_handle<qsnd::Playable>(handle);
    if (sound == nullptr) return 0;
    qsnd::InstanceHead* playing = qsnd::play(sound, volume);
    // Read at each play, and unlike the mouse trace it needs a value that is not empty.
    const char* log = std::getenv("KV3_SOUND_LOG");
    if (log != nullptr && *log != '\0') {
        // Only an object of the sound kind may be cast to Sound to reach its name. The check when
        // printing covers a sound whose name is null, which %s must not be given.
        const char* name = sound->kind == qsnd::kKindSound ? static_cast<qsnd::Sound*>(sound)->name : "group";
        std::printf("kv3: menu sound %s %s\n", name != nullptr ? name : "group",
                    playing != nullptr ? "plays" : "refused");
    }
    return playing != nullptr ? engine_->handle_for(playing) : 0;
}

void SdlTwodHost::stop_sound(std::uint32_t handle) {
    if (engine_ != nullptr) engine_->stop_sound(handle);
}

std::int32_t SdlTwodHost::music_track(const char* list) {
    return qsnd::music_track_for(list);
}

// Needs no engine, unlike the sound calls above, as it goes straight to the music functions. The
// third argument is ignored.
bool SdlTwodHost::play_music(std::int32_t track, std::int32_t mode, std::int32_t) {
    return qsnd::music_play(track, mode);
}

void SdlTwodHost::stop_music() {
    qsnd::music_stop();
}

// ---- Texts by key; the pointer and the keyboard.

const char* SdlTwodHost::reader_text(const char* key) {
    return qloc::translate(key);
}

void SdlTwodHost::mouse(qin::MouseRecord* out) {
    const qin::MouseRecord& record = qin::button_state();
    // The record is copied out, so the caller's version does not change with later input. A null
    // pointer skips the copy, but the read still counts for the trace.
    if (out != nullptr) *out = record;
    if (!trace_mouse_) return;
    ++pointer_reads_;
    // The two buttons the menus are worked with.
    if (pointer_reads_ % 30 == 0 || record.left != 0 || record.right != 0) {
        std::fprintf(stderr, "kv3: mouse %d,%d d %d,%d buttons %u %u\n", record.x, record.y, record.dx,
                     record.dy, static_cast<unsigned>(record.left), static_cast<unsigned>(record.right));
    }
}

void SdlTwodHost::flush_input() {
    qin::reset_keys();
}

// ---- The old GDI font and text calls.

std::uint32_t SdlTwodHost::stock_font(std::int32_t kind) {
    return text_.get_stock_object(kind);
}

std::uint32_t SdlTwodHost::create_font(std::int32_t height, std::int32_t width, std::int32_t escapement,
                                       std::int32_t orientation, std::int32_t weight, std::uint32_t italic,
                                       std::uint32_t underline, std::uint32_t strike_out,
                                       std::uint32_t charset, std::uint32_t out_precision,
                                       std::uint32_t clip_precision, std::uint32_t quality,
                                       std::uint32_t pitch_and_family, const char* face) {
    return text_.create_font(height, width, escapement, orientation, weight, italic, underline, strike_out,
                             charset, out_precision, clip_precision, quality, pitch_and_family, face);
}

std::int32_t SdlTwodHost::font_object_size(std::uint32_t font) {
    return text_.get_object(font);
}

std::uint32_t SdlTwodHost::copy_font(std::uint32_t font) {
    return text_.create_font_indirect(font);
}

void SdlTwodHost::delete_font(std::uint32_t font) {
    text_.delete_object(font);
}

std::uint32_t SdlTwodHost::create_context(std::uint32_t ignored) {
    return text_.create_compatible_dc(ignored);
}

std::uint32_t SdlTwodHost::context_font(std::uint32_t dc, std::uint32_t font) {
    return text_.select_object(dc, font);
}

void SdlTwodHost::delete_context(std::uint32_t dc) {
    text_.delete_dc(dc);
}

void SdlTwodHost::text_extent(const char* text, std::int32_t font, std::int32_t* width, std::int32_t* height) {
    // The zeros are stored first so that every early return below already leaves 0 by 0.
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    if (text == nullptr || font == 0) return;
    const std::uint32_t dc = create_context(0);
    if (dc == 0) return;
    context_font(dc, static_cast<std::uint32_t>(font));
    std::int32_t w = 0;
    std::int32_t h = 0;
    // The measurement goes into locals and is passed on only when the call answers nonzero, so a
    // failed one cannot disturb the zeros stored above.
    if (text_extent_point(dc, text, -1, &w, &h) != 0) {
        if (width != nullptr) *width = w;
        if (height != nullptr) *height = h;
    }
    // Reached whether or not the measurement worked, so the temporary context is given back on
    // both paths. The font remains the caller's.
    delete_context(dc);
}

std::int32_t SdlTwodHost::text_extent_point(std::uint32_t dc, const char* text, std::int32_t length,
                                            std::int32_t* width, std::int32_t* height) {
    return text_.get_text_extent_point(dc, text, length, width, height);
}

std::int32_t SdlTwodHost::draw_text(std::uint32_t dc, const char* text, std::int32_t length,
                                    qtwod::Rect* rect, std::uint32_t format) {
    return text_.draw_text(dc, text, length, rect, format);
}

std::int32_t SdlTwodHost::text_metrics(std::uint32_t dc, qtwod::TextMetrics* out) {
    return text_.get_text_metrics(dc, out);
}

void SdlTwodHost::set_text_color(std::uint32_t dc, std::uint32_t colour) {
    text_.set_text_color(dc, colour);
}

void SdlTwodHost::set_back_color(std::uint32_t dc, std::uint32_t colour) {
    text_.set_bk_color(dc, colour);
}

void SdlTwodHost::set_back_mode(std::uint32_t dc, std::int32_t mode) {
    text_.set_bk_mode(dc, mode);
}

std::uint32_t SdlTwodHost::last_error() {
    return text_.get_last_error();
}

}  // namespace sdlfe
