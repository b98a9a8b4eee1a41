// The engine's devices/ folder: the facade's slots for the screen, the input and
// the texts and files. It includes base/ and the modules below the engine.
//
// The facade's screen: the 16-bit 2D canvas, its lock and unlock with the
// colour key and the dirty map, the presentation of each frame (the canvas
// alone, the 3D frame, or the canvas laid over a held 3D frame), the numbered
// saved pictures, and the old display-mode change.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "draxel/qclass/node.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/node_draw.h"
#include "draxel/qmodel/shadow.h"
#include "draxel/qmodel/view.h"
#include "draxel/qtwod/console.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qtwod/draw_list.h"
#include "draxel/qvideo/draw2d.h"
#include "draxel/qvideo/draw_control.h"
#include "draxel/qvideo/output.h"
#include "draxel/qvideo/pipeline.h"
#include "draxel/qvideo/raster.h"
#include "draxel/qvideo/screen.h"
#include "draxel/qvideo/surface16.h"
#include "draxel/switches/switches.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/base/frame_steps.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/options/detail_options.h"
#include "korv3/options/video_modes.h"
#include "platform/render3d.h"
#include "platform/screen2d.h"
#include "platform/window.h"

namespace korv3 {

namespace {

constexpr std::uint32_t kHardwareGlobal = 0x0072F348;

}  // namespace

// Slot 82.
const char* GameEngine::renderer_name(std::int32_t, std::int32_t, std::int32_t) {
    return platform_.render3d != nullptr ? platform_.render3d->driver_name() : "Default";
}

// Slot 221.
std::int32_t GameEngine::swap_display_value(std::int32_t value) {
    const std::int32_t old = display_value_;
    display_value_ = value;
    return old;
}

// Slot 222.
void GameEngine::set_draw_word(std::int32_t value) {
    qvid::draw_control().word = value;
}

// Slots 401 and 402: the view record's draw switch.
std::int32_t GameEngine::view_draw_switch() {
    return *qmod::view_draw_switch();
}

void GameEngine::set_view_draw_switch(std::int32_t value) {
    qmod::view_set_shadow_switch(value);
}

// ---- The lock.

void GameEngine::screen_lock() {
    if (canvas_pending_) lay_canvas();
    if (canvas_kept_) {
        backup_.assign(canvas_.begin(), canvas_.end());
    } else {
        backup_.clear();
    }
    qtwod::draw_list::screen_locked(canvas_kept_, drawn_3d_);
    // A frame nobody sees lays no canvas over its world, so nothing need be
    // drawn into it: its fill and its drawing matter only to a lock that may
    // give back the picture kept before it, or stand for a frame without a world.
    canvas_unseen_ = frame_unseen_ && backup_.empty() && drawn_3d_;
    qvid::set_pixels_unseen(canvas_unseen_);
    if (!canvas_unseen_) std::fill(canvas_.begin(), canvas_.end(), kColourKey);
    canvas_kept_ = false;
    qvid::AlphaMap& map = qvid::alpha_map();
    // The map starts all 0. Only a translucent draw sets an entry (and marks
    // the map): one that no lock has marked since it was last cleared is all
    // 0 still, and most frames draw nothing translucent.
    const bool marked = dirty_flags_marked_ || (map.coverage == dirty_flags_.data() && map.marked);
    if (marked || dirty_flags_.size() != canvas_.size()) dirty_flags_.assign(canvas_.size(), 0);
    dirty_flags_marked_ = true;
    dirty_pixels_.resize(canvas_.size());
    map.coverage = dirty_flags_.data();
    map.written = dirty_pixels_.data();
    map.key = static_cast<std::int16_t>(kColourKey);
    map.size = dirty_flags_.size();
    map.marked = false;
    (void)qvid::set_surface16(canvas_.data(), static_cast<std::int32_t>(canvas_width_),
                              static_cast<std::int32_t>(canvas_height_),
                              static_cast<std::int32_t>(canvas_width_ * 2));
}

void GameEngine::screen_unlock() {
    const qvid::AlphaMap& map = qvid::alpha_map();
    dirty_flags_marked_ = map.coverage != dirty_flags_.data() || map.marked;
    qvid::alpha_map() = qvid::AlphaMap{};
    // Whether the canvas is all key matters only to a lock that kept a
    // picture or to a frame without a world; an unseen canvas was not filled.
    const bool all_key = !canvas_unseen_ && std::all_of(canvas_.begin(), canvas_.end(),
                                                        [](std::uint16_t p) { return p == kColourKey; });
    qtwod::draw_list::screen_unlocked(!backup_.empty() && all_key);
    if (!backup_.empty() && all_key) {
        // Nothing was drawn: the kept picture comes back and nothing is presented.
        std::copy(backup_.begin(), backup_.end(), canvas_.begin());
        canvas_kept_ = true;
        backup_.clear();
        return;
    }
    const bool had_backup = !backup_.empty();
    backup_.clear();
    const bool untouched = !had_backup && !drawn_3d_ && all_key;
    if (drawn_3d_ && platform_.screen2d != nullptr) {
        canvas_pending_ = true;
    } else {
        lay_canvas();
    }
    drawn_2d_ = true;
    canvas_untouched_ = canvas_untouched_ && untouched;
}

void GameEngine::lay_canvas() {
    canvas_pending_ = false;
    if (platform_.screen2d == nullptr || frame_unseen_) return;
    // A map all 0 blends nothing: it is not handed over, and the screen
    // need not compare it with the last one.
    const bool with_map = dirty_flags_marked_;
    platform_.screen2d->overlay(
        canvas_.data(), static_cast<std::int32_t>(canvas_width_), static_cast<std::int32_t>(canvas_height_),
        static_cast<std::int32_t>(canvas_width_ * 2), true, kColourKey, with_map ? dirty_flags_.data() : nullptr,
        with_map ? dirty_pixels_.data() : nullptr);
}

void GameEngine::begin_frame_picture() {
    end_frame_picture();
    frame_unseen_ = picture_unwanted();
    if (!frame_unseen_) return;
    qmod::NodeDrawHook& hook = qmod::node_draw_hook();
    set_aside_draw_ = hook.draw;
    hook.draw = &qmod::pass_node_unseen;
    qmod::set_shadow_images_unseen(true);
}

void GameEngine::end_frame_picture() {
    if (!frame_unseen_) return;
    frame_unseen_ = false;
    qmod::NodeDrawHook& hook = qmod::node_draw_hook();
    if (hook.draw == &qmod::pass_node_unseen) hook.draw = set_aside_draw_;
    set_aside_draw_ = nullptr;
    canvas_unseen_ = false;
    qvid::set_pixels_unseen(false);
    qmod::set_shadow_images_unseen(false);
}

// Slots 215 and 216: the old 2D code's lock and unlock of the screen go
// through the video module, which counts nested locks and calls the facade's
// lock and unlock (installed at construction) for the outermost pair.
void GameEngine::lock_screen() {
    (void)qvid::lock_screen();
}
void GameEngine::unlock_screen(std::int32_t, std::int32_t, std::int32_t) {
    qvid::unlock_screen();
}

namespace {

// The rectangle (left, top, right, bottom) that an old record holds at the
// address; none for 0.
bool old_rect(GameEngine& engine, std::uint32_t address, std::int32_t* rect) {
    if (address == 0) return false;
    for (std::uint32_t i = 0; i < 4; ++i)
        rect[i] = static_cast<std::int32_t>(engine.old_read32(address + 4 * i));
    return true;
}

}  // namespace

// Slot 213.
void GameEngine::present_rect(std::uint32_t old_address) {
    if (canvas_pending_) lay_canvas();
    std::int32_t r[4] = {0, 0, qvid::surface16().width, qvid::surface16().height};
    (void)old_rect(*this, old_address, r);
    if (platform_.screen2d == nullptr) return;
    const auto width = static_cast<std::int32_t>(canvas_width_);
    const auto height = static_cast<std::int32_t>(canvas_height_);
    const std::int32_t x0 = std::clamp(r[0], 0, width);
    const std::int32_t x1 = std::clamp(r[2], x0, width);
    const std::int32_t y0 = std::clamp(r[1], 0, height);
    const std::int32_t y1 = std::clamp(r[3], y0, height);
    // The screen takes whole layers: the rectangle's pixels over the colour key.
    std::vector<std::uint16_t> layer(canvas_.size(), kColourKey);
    for (std::int32_t y = y0; y < y1; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * canvas_width_;
        std::copy(canvas_.begin() + static_cast<std::ptrdiff_t>(row + static_cast<std::size_t>(x0)),
                  canvas_.begin() + static_cast<std::ptrdiff_t>(row + static_cast<std::size_t>(x1)),
                  layer.begin() + static_cast<std::ptrdiff_t>(row + static_cast<std::size_t>(x0)));
    }
    platform_.screen2d->overlay(layer.data(), width, height, width * 2, true, kColourKey, nullptr, nullptr);
    drawn_2d_ = true;
}

// Slot 231. In hardware mode the video module hands the tint straight to
// tint_callback; otherwise it is kept as the pending tint.
void GameEngine::tint_rect(std::int32_t colour, std::uint32_t old_address, float alpha) {
    std::int32_t r[4] = {0, 0, 0, 0};
    const bool given = old_rect(*this, old_address, r);
    const qvid::RasterRect rect{r[0], r[1], r[2], r[3]};
    const std::int32_t hardware = old_read32(kHardwareGlobal) != 0 ? 1 : 0;
    qvid::tint_request(static_cast<std::uint16_t>(colour), given ? &rect : nullptr, alpha, hardware);
}

// Slot 236.
void GameEngine::reset_spans() {
    qgame::Report<void>{this, "0x00557b30"}();
}

// Slot 238.
void GameEngine::apply_fade() {
    qvid::tint_apply();
}

namespace {

std::int32_t facade_lock(void* user, qvid::ScreenLock* record) {
    auto* engine = static_cast<GameEngine*>(user);
    engine->screen_lock();
    record->width = static_cast<std::int32_t>(engine->canvas_width());
    record->height = static_cast<std::int32_t>(engine->canvas_height());
    record->pitch = record->width * 2;
    record->pixels = engine->canvas_pixels().data();
    return 0;
}

void facade_unlock(void* user, qvid::ScreenLock*) {
    static_cast<GameEngine*>(user)->screen_unlock();
}

// The console's box: at once through the effect callback in hardware mode,
// else as the pending tint of the 2D surface.
void console_tint(std::uint16_t colour, float strength, const qtwod::Rect* clip) {
    auto* engine = static_cast<GameEngine*>(qvid::screen_lock_callbacks().user);
    const std::int32_t hardware = engine != nullptr && engine->old_read32(kHardwareGlobal) != 0 ? 1 : 0;
    if (clip == nullptr) {
        qvid::tint_request(colour, nullptr, strength, hardware);
        return;
    }
    const qvid::RasterRect rect{clip->left, clip->top, clip->right, clip->bottom};
    qvid::tint_request(colour, &rect, strength, hardware);
}

}  // namespace

void GameEngine::install_video_callbacks(bool on) {
    qvid::ScreenLockCallbacks& calls = qvid::screen_lock_callbacks();
    if (!on && calls.user != this) return;
    qvid::lock_depth() = 0;
    if (on) {
        qvid::scene_depth() = 0;
        calls = qvid::ScreenLockCallbacks{&facade_lock, &facade_unlock, this};
        qvid::effect_callback() = [this](std::uint16_t colour, const qvid::RasterRect& r, double amount,
                                         std::int32_t) {
            const std::int32_t rect[4] = {r.x0, r.y0, r.x1, r.y1};
            tint_callback(colour, rect, amount);
        };
        qtwod::set_tint_hook(&console_tint);
        return;
    }
    calls = qvid::ScreenLockCallbacks{};
    qvid::effect_callback() = nullptr;
    if (qtwod::tint_hook() == &console_tint) qtwod::set_tint_hook(nullptr);
    // Differs from the old game: a lock left open outlived the facade and
    // pointed at its freed canvas; the record and its view are emptied with the callbacks.
    qvid::screen_lock() = qvid::ScreenLock{};
    qvid::locked_screen() = qvid::LockedScreen{};
}

void GameEngine::tint_callback(std::uint16_t colour, const std::int32_t* rect, double opacity) {
    if (rect == nullptr) {
        qvid::set_screen_quad(colour, nullptr, opacity);
        return;
    }
    std::int32_t x = rect[0];
    std::int32_t y = rect[1];
    std::int32_t w = rect[2] - rect[0];
    std::int32_t h = rect[3] - rect[1];
    scale_rect_between_screens(x, y, w, h);
    const std::int32_t scaled[4] = {x, y, x + w, y + h};
    qvid::set_screen_quad(colour, scaled, opacity);
}

// ---- Presentation.

namespace {

void count_scene_frame() {
    qcls::ClassState& state = qcls::class_state();
    ++state.frame_counter;
    if (frame_state().stepping == 0) ++state.second_frame_counter;
}

}  // namespace

// Slot 219, once a frame.
void GameEngine::present_frame(std::int32_t value_1, std::int32_t value_2, std::int32_t value_3) {
    (void)value_1;
    (void)value_2;
    (void)value_3;
    count_scene_frame();
    if (canvas_pending_) lay_canvas();
    platform::Render3D* const renderer = platform_.render3d;
    platform::Screen2D* const screen = platform_.screen2d;
    if (held_3d_) {
        const bool drawn_over = drawn_2d_ && !canvas_untouched_;
        if (drawn_3d_ || drawn_over || renderer == nullptr || screen == nullptr) {
            held_3d_ = false;
            if (renderer != nullptr) renderer->release_held_frame();
        } else if (renderer->restore_frame()) {
            screen->overlay(canvas_.data(), static_cast<std::int32_t>(canvas_width_),
                            static_cast<std::int32_t>(canvas_height_),
                            static_cast<std::int32_t>(canvas_width_ * 2), true, kColourKey, nullptr, nullptr);
            renderer->end_frame();
            ++frames_presented_;
            if (frame_observer) frame_observer(frames_presented_);
            return;
        } else {
            held_3d_ = false;
            renderer->release_held_frame();
        }
    }
    if ((drawn_3d_ || drawn_2d_) && renderer != nullptr) {
        renderer->end_frame();
    } else if (screen != nullptr) {
        screen->present(canvas_.data(), static_cast<std::int32_t>(canvas_width_),
                        static_cast<std::int32_t>(canvas_height_),
                        static_cast<std::int32_t>(canvas_width_ * 2), true);
    }
    last_drawn_3d_ = drawn_3d_;
    frame_was_3d_ = (drawn_3d_ || drawn_2d_) && renderer != nullptr;
    canvas_kept_ = !frame_was_3d_;
    drawn_2d_ = false;
    drawn_3d_ = false;
    canvas_untouched_ = true;
    ++frames_presented_;
    if (frame_observer) frame_observer(frames_presented_);
}

bool GameEngine::read_frame_scaled(std::vector<std::uint16_t>& out) {
    if (platform_.render3d == nullptr) return false;
    std::vector<std::uint32_t> frame;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!platform_.render3d->read_frame(frame, width, height)) return false;
    // Differs from the old game: a frame with fewer pixels than its size says is refused.
    if (width == 0 || height == 0 || frame.size() < static_cast<std::size_t>(width) * height) return false;
    out.resize(canvas_.size());
    for (std::uint32_t i = 0; i < canvas_height_; ++i) {
        const std::uint64_t row = static_cast<std::uint64_t>(i) * height / canvas_height_;
        for (std::uint32_t j = 0; j < canvas_width_; ++j) {
            const std::uint64_t column = static_cast<std::uint64_t>(j) * width / canvas_width_;
            const std::uint32_t p = frame[row * width + column];
            out[static_cast<std::size_t>(i) * canvas_width_ + j] =
                qvid::pack_rgb16((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        }
    }
    return true;
}

// Slot 217: the last 3D frame becomes the canvas's kept picture.
void GameEngine::take_3d_frame() {
    if (frame_was_3d_ && !canvas_kept_) {
        std::vector<std::uint16_t> frame;
        if (read_frame_scaled(frame) && frame.size() == canvas_.size())
            std::copy(frame.begin(), frame.end(), canvas_.begin());
        canvas_kept_ = true;
    }
    // The video module keeps no surface kind; the canvas is its surface again.
    (void)qvid::set_surface16(canvas_.data(), static_cast<std::int32_t>(canvas_width_),
                              static_cast<std::int32_t>(canvas_height_),
                              static_cast<std::int32_t>(canvas_width_ * 2));
}

bool GameEngine::hold_3d_frame() {
    if (held_3d_) return true;
    platform::Render3D* const renderer = platform_.render3d;
    if (renderer == nullptr || platform_.screen2d == nullptr || !frame_was_3d_ || canvas_kept_) return false;
    if (!renderer->hold_frame()) return false;
    held_3d_ = true;
    qtwod::draw_list::screen_cleared();
    std::fill(canvas_.begin(), canvas_.end(), kColourKey);
    canvas_kept_ = true;
    return true;
}

void GameEngine::release_3d_frame() {
    if (!held_3d_) return;
    held_3d_ = false;
    if (platform_.render3d != nullptr) platform_.render3d->release_held_frame();
}

bool GameEngine::grab_3d_frame(std::uint16_t* pixels) {
    if (pixels == nullptr || !frame_was_3d_ || canvas_kept_) return false;
    std::vector<std::uint16_t> frame;
    if (!read_frame_scaled(frame)) return false;
    std::copy(frame.begin(), frame.end(), pixels);
    return true;
}

const char* GameEngine::mode_text() {
    static char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d x %d x 16", static_cast<int>(canvas_width_),
                  static_cast<int>(canvas_height_));
    return buffer;
}

// ---- Saved pictures.

// Slot 229.
std::int32_t GameEngine::save_picture(std::int32_t) {
    std::int32_t number = kFirstPicture;
    while (pictures_.count(number) != 0) number += kPictureStep;
    Picture picture;
    picture.width = static_cast<std::int32_t>(canvas_width_);
    picture.height = static_cast<std::int32_t>(canvas_height_);
    if (old_read32(kHardwareGlobal) == 0 || !read_frame_scaled(picture.pixels))
        picture.pixels.assign(canvas_.begin(), canvas_.end());
    pictures_[number] = std::move(picture);
    return number;
}

// Slot 230.
void GameEngine::restore_picture(std::int32_t number, std::int32_t x, std::int32_t y, std::int32_t a,
                                 std::int32_t b) {
    const auto found = pictures_.find(number);
    if (found == pictures_.end() || x != 0 || y != 0 || b != 0) {
        qgame::Report<void>{this, "0x0055b1f0"}(number, x, y, a, b);
        return;
    }
    const Picture& p = found->second;
    if (p.width == static_cast<std::int32_t>(canvas_width_) &&
        p.height == static_cast<std::int32_t>(canvas_height_) && p.pixels.size() == canvas_.size()) {
        std::copy(p.pixels.begin(), p.pixels.end(), canvas_.begin());
        return;
    }
    if (p.width <= 0 || p.height <= 0 || p.pixels.size() != static_cast<std::size_t>(p.width) * p.height)
        return;
    for (std::uint32_t i = 0; i < canvas_height_; ++i) {
        const std::size_t row =
            static_cast<std::size_t>(static_cast<std::uint64_t>(i) * p.height / canvas_height_);
        for (std::uint32_t j = 0; j < canvas_width_; ++j) {
            const std::size_t column =
                static_cast<std::size_t>(static_cast<std::uint64_t>(j) * p.width / canvas_width_);
            canvas_[static_cast<std::size_t>(i) * canvas_width_ + j] = p.pixels[row * p.width + column];
        }
    }
}

// Slot 232.
void GameEngine::drop_picture(std::int32_t number) {
    if (pictures_.erase(number) == 0) qgame::Report<void>{this, "0x00517cc0"}(number);
}

// Slot 237.
void GameEngine::set_raster_size(std::int32_t surface_id) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (surface_id == kSurfaceCanvas) {
        width = static_cast<std::int32_t>(canvas_width_);
        height = static_cast<std::int32_t>(canvas_height_);
    } else {
        const ScreenRect* rect = surface_id == slot_27()   ? &render_rect()
                                 : surface_id == slot_28() ? &display_rect()
                                 : surface_id == slot_29() ? &window_rect()
                                                           : nullptr;
        if (rect == nullptr) return;
        width = rect->width;
        height = rect->height;
    }
    qvid::Surface16& surface = qvid::surface16();
    // Differs from the old game: drawing never reaches past the surface's pixels, whatever size a
    // rectangle gives: the canvas is never drawn beyond its own size, another surface never beyond
    // the size it has.
    const bool canvas = surface.pixels == canvas_.data();
    width = std::max(0, std::min(width, canvas ? static_cast<std::int32_t>(canvas_width_) : surface.width));
    height =
        std::max(0, std::min(height, canvas ? static_cast<std::int32_t>(canvas_height_) : surface.height));
    qvid::RasterState& raster = qvid::raster_state();
    raster.clip_width = width;
    raster.clip_height = height;
    surface.width = width;
    surface.height = height;
}

// ---- Display modes.

// Slot 273.
std::int32_t GameEngine::set_canvas_for_mode(std::int32_t mode) {
    std::int32_t frame_width = 0, frame_height = 0, canvas_width = 0, canvas_height = 0;
    if (video_mode_size(mode, frame_width, frame_height) &&
        video_mode_display_size(mode, canvas_width, canvas_height)) {
        set_canvas(canvas_width, canvas_height, frame_width, frame_height);
    } else {
        const auto w = static_cast<std::int32_t>(canvas_width_);
        const auto h = static_cast<std::int32_t>(canvas_height_);
        set_canvas(w, h, w, h);
    }
    return 0;
}

// Slot 271: the old display-mode change, in its order.
std::int32_t GameEngine::set_display_mode(std::int32_t mode, std::int32_t) {
    const std::int32_t old_mode = vmode();
    if (mode == old_mode) {
        slot_223();
        return mode;
    }
    take_3d_frame();
    const bool hardware = old_read32(kHardwareGlobal) != 0;
    const std::int32_t saved = hardware ? 0 : save_picture(0);
    slot_218();
    if (set_canvas_for_mode(mode) != 0) return old_mode;
    set_vmode(mode);
    // Differs from the old game: the HUD kept the layout of the mode it was
    // first laid out in (the menus' 640 x 480), so a mission in a wide mode
    // left its right-hand panels in the middle of the screen.
    if (CameraControl* camera = camera_control(); camera != nullptr && camera->followed != nullptr &&
                                                   hud_entries.hud_of && hud_entries.read_layout) {
        auto* followed = static_cast<VehicleRecord*>(camera->followed);
        if (Hud* hud = hud_entries.hud_of(followed); hud != nullptr) hud_entries.read_layout(hud, followed);
    }
    // Fitting the camera's field of view to a wide mode comes with the cameras.
    slot_233(surface_work(), slot_28(), display_depth(), surface_primary());
    slot_235(vstride());
    slot_234(surface_work(), slot_209(), slot_208(), surface_primary());
    if (hardware) {
        present_rect(0);
        fog_clear_colour();
    } else {
        slot_274(saved, 0, 0, slot_28());
        present_frame(0, 0, 1);
        slot_274(saved, 0, 0, slot_28());
        slot_180();
        if (slot_172(window_record_height()) != 0) {
            print("Error opening HSE... ABORTING RUN", nullptr);
            print("\n", nullptr);
            slot_112();
            return old_mode;
        }
    }
    (void)swap_display_value(options_word());
    slot_239(options_word());
    map_screens(slot_28(), slot_27());
    read_all_hud_layouts();
    if (saved != 0) drop_picture(saved);
    return mode;
}

// Slot 272.
void GameEngine::next_display_mode() {
    std::int32_t lowest = 0, highest = 0;
    (void)vmode_range(hw_card_dev(), &lowest, &highest);
    const std::int32_t m = vmode();
    std::int32_t candidate = m == 3 ? 5 : m == 5 ? 6 : m == 6 ? 7 : lowest;
    if (wide_modes && m > 6 && m < highest) candidate = m + 1;
    if (candidate > highest) candidate = lowest;
    set_ingame_vmode(set_display_mode(candidate, 0));
}

std::int32_t GameEngine::menu_vmode() {
    if (menu_display_mode >= 0) return menu_display_mode;
    const std::int32_t candidate = ingame_vmode();
    std::int32_t width = 0, height = 0;
    const bool wide = wide_modes && wide_menus_switch() && video_mode_size(candidate, width, height) &&
                      width >= 641 && 3 * width > 4 * height;
    menu_display_mode = wide ? candidate : 5;
    return menu_display_mode;
}

void GameEngine::set_canvas(std::int32_t canvas_width, std::int32_t canvas_height, std::int32_t frame_width,
                            std::int32_t frame_height) {
    // Differs from the old game: a canvas side below 1 or above the largest surface is
    // refused, so a damaged settings record cannot ask for an empty or enormous canvas.
    constexpr std::int32_t kLargestSide = 32767;
    if (canvas_width < 1 || canvas_height < 1 || canvas_width > kLargestSide ||
        canvas_height > kLargestSide) {
        std::printf("kv3: screen: canvas %d x %d refused\n", canvas_width, canvas_height);
        return;
    }
    const std::int32_t given_frame_width = frame_width;
    const std::int32_t given_frame_height = frame_height;
    if (frame_width <= 0) frame_width = canvas_width;
    if (frame_height <= 0) frame_height = canvas_height;
    std::printf("kv3: screen: frame %d x %d, canvas %d x %d\n", frame_width, frame_height, canvas_width,
                canvas_height);
    // The dialogs sit in the middle of a canvas larger than the old screen,
    // unless the canvas is only the frame's widescreen form.
    qtwod::Point origin{0, 0};
    if (given_frame_width > 0 && canvas_width >= 640 && canvas_height >= 480 &&
        (canvas_width != frame_width || canvas_height != given_frame_height)) {
        origin = {(canvas_width - 640) / 2, (canvas_height - 480) / 2};
    }
    qtwod::set_dialog_origin(origin);
    canvas_width_ = static_cast<std::uint32_t>(canvas_width);
    canvas_height_ = static_cast<std::uint32_t>(canvas_height);
    canvas_.assign(static_cast<std::size_t>(canvas_width_) * canvas_height_, 0);
    canvas_kept_ = false;
    (void)qvid::set_surface16(canvas_.data(), canvas_width, canvas_height, canvas_width * 2);
    if (platform_.render3d != nullptr) platform_.render3d->set_viewport(0, 0, frame_width, frame_height);
    if (platform_.window != nullptr)
        platform_.window->set_frame(frame_width, frame_height, canvas_width, canvas_height);
    // The old renderer's translucent-rectangle state is reset here once that pipeline exists.
}

}  // namespace korv3
