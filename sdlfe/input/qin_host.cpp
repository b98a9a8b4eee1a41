#include "sdlfe/input/qin_host.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "korv3/settings/named_settings.h"
#include "sdlfe/desktop/pointer_hands_off.h"
#include "sdlfe/input/input.h"
#include "sdlfe/input/keycodes.h"
#include "sdlfe/render/window_frame.h"

namespace sdlfe {
namespace {

// The settings blobs are the player's (the command map among them): they are
// kept in the current user's part of the settings file with the other
// controls.
constexpr std::int32_t kUserRoot = 1;
constexpr std::uint32_t kBlobKind = 7;

// Virtual keys of the keyboard state.
constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkMenu = 0x12;
constexpr int kVkCapital = 0x14;
constexpr int kVkNumLock = 0x90;

// Differs from the old game: an unrepresentable position (a frame of no size) is clamped, NaN gives 0.
std::int32_t to_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (v < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// a * b / c in whole numbers, truncated toward zero; wide enough that no
// window size or position overflows. c is not 0.
std::int32_t scale_whole(std::int32_t a, std::int32_t b, std::int32_t c) {
    const std::int64_t v = static_cast<std::int64_t>(a) * b / c;
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

}  // namespace

PointerGeometry pointer_geometry(const WindowFrame* frame, std::int32_t window_width,
                                 std::int32_t window_height) {
    PointerGeometry g;
    g.window_width = window_width;
    g.window_height = window_height;
    g.shown_width = static_cast<float>(window_width);
    g.shown_height = static_cast<float>(window_height);
    if (frame == nullptr || !frame->keep_aspect) return g;
    g.keep_aspect = true;
    g.logical_width =
        static_cast<float>(frame->logical_width > 0 ? frame->logical_width : frame->frame_width);
    g.logical_height =
        static_cast<float>(frame->logical_height > 0 ? frame->logical_height : frame->frame_height);
    if (frame->frame_width > 0 && frame->frame_height > 0 && window_width > 0 && window_height > 0) {
        // The same letterbox the renderer draws the scene into.
        const SceneArea area =
            scene_area(frame, static_cast<float>(window_width), static_cast<float>(window_height));
        g.shown_width = area.width;
        g.shown_height = area.height;
        g.offset_x = area.x;
        g.offset_y = area.y;
    }
    return g;
}

void game_to_window_point(const PointerGeometry& g, std::int32_t game_width, std::int32_t game_height,
                          std::int32_t& x, std::int32_t& y) {
    if (g.keep_aspect) {
        x = to_i32(std::round(g.shown_width * static_cast<float>(x) / g.logical_width + g.offset_x));
        y = to_i32(std::round(g.shown_height * static_cast<float>(y) / g.logical_height + g.offset_y));
        return;
    }
    if (game_width > 0) x = scale_whole(g.window_width, x, game_width);
    if (game_height > 0) y = scale_whole(g.window_height, y, game_height);
}

void window_to_game_point(const PointerGeometry& g, std::int32_t game_width, std::int32_t game_height,
                          std::int32_t& x, std::int32_t& y) {
    if (g.window_width <= 0 || g.window_height <= 0) return;
    if (g.keep_aspect) {
        x = g.shown_width > 0.0f
                ? to_i32(std::floor((static_cast<float>(x) - g.offset_x) * g.logical_width / g.shown_width))
                : 0;
        y = g.shown_height > 0.0f
                ? to_i32(std::floor((static_cast<float>(y) - g.offset_y) * g.logical_height / g.shown_height))
                : 0;
        return;
    }
    x = scale_whole(game_width, x, g.window_width);
    y = scale_whole(game_height, y, g.window_height);
}

SdlQinHost::SdlQinHost(SdlInput* input_object, std::int32_t width, std::int32_t height)
    : input(input_object), screen_width(width), screen_height(height) {}

PointerGeometry SdlQinHost::geometry() const {
    if (input == nullptr) return pointer_geometry(nullptr, screen_width, screen_height);
    int w = screen_width;
    int h = screen_height;
    if (input->window != nullptr) {
        w = 0;
        h = 0;
        if (!SDL_GetWindowSize(input->window, &w, &h)) {
            w = 0;
            h = 0;
        }
    }
    return pointer_geometry(input->window_frame, w, h);
}

void SdlQinHost::game_to_window(std::int32_t& x, std::int32_t& y) {
    game_to_window_point(geometry(), screen_width, screen_height, x, y);
}

void SdlQinHost::window_to_game(std::int32_t& x, std::int32_t& y) {
    window_to_game_point(geometry(), screen_width, screen_height, x, y);
}

void SdlQinHost::warp_pointer(std::int32_t x, std::int32_t y) {
    // The system pointer is the player's whenever the game does not hold the
    // whole screen: in a window, under the editor, or while SDL reports motion
    // relatively.
    if (input == nullptr || input->editor_open_flag() || input->window == nullptr || input->windowed_flag())
        return;
    if (SDL_GetWindowRelativeMouseMode(input->window)) return;
    SDL_WarpMouseInWindow(input->window, static_cast<float>(x), static_cast<float>(y));
}

void SdlQinHost::screen_size(std::int32_t& width, std::int32_t& height) {
    const WindowFrame* frame = input != nullptr ? input->window_frame : nullptr;
    if (frame != nullptr && frame->keep_aspect) {
        width = frame->logical_width > 0 ? frame->logical_width : frame->frame_width;
        height = frame->logical_height > 0 ? frame->logical_height : frame->frame_height;
        return;
    }
    width = screen_width;
    height = screen_height;
}

std::int32_t SdlQinHost::map_key(std::int32_t key) {
    return key_scancode(key) != 0 ? key : 0;
}

bool SdlQinHost::keyboard_state(std::uint8_t (&state)[256]) {
    std::memset(state, 0, sizeof state);
    // The test drivers' scripted presses are not the system's: SDL's own
    // modifier state never sees them.
    // Differs from the old game: a scripted Shift+F12 or Shift+Alt+F1 reached the game without its Shift.
    SDL_Keymod mods = static_cast<SDL_Keymod>(scripted_mods_held());
    // An unattended run on someone's desktop must not type what the person at
    // the keyboard holds down.
    if (!pointer_hands_off_once()) mods |= SDL_GetModState();
    if (mods & SDL_KMOD_SHIFT) state[kVkShift] = 0x80;
    if (mods & SDL_KMOD_CTRL) state[kVkControl] = 0x80;
    if (mods & SDL_KMOD_ALT) state[kVkMenu] = 0x80;
    if (mods & SDL_KMOD_CAPS) state[kVkCapital] = 1;
    if (mods & SDL_KMOD_NUM) state[kVkNumLock] = 1;
    return true;
}

std::int32_t SdlQinHost::to_ascii(std::int32_t, std::int32_t key, const std::uint8_t (&state)[256],
                                  std::uint16_t& character) {
    const int sc = key_scancode(key);
    if (sc == 0) return 0;
    SDL_Keymod mods = SDL_KMOD_NONE;
    if (state[kVkShift] & 0x80) mods |= SDL_KMOD_SHIFT;
    if (state[kVkCapital] & 0x01) mods |= SDL_KMOD_CAPS;
    const SDL_Keycode k = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc), mods, false);
    const bool control = k == SDLK_BACKSPACE || k == SDLK_TAB || k == SDLK_RETURN || k == SDLK_ESCAPE;
    if (!control && (k < 32 || k > 126)) return 0;
    character = static_cast<std::uint16_t>(k);
    return 1;
}

qin::SettingBytes SdlQinHost::setting_blob(const char* name, std::int32_t size) {
    // Differs from the old game: a negative size is refused instead of asking for a block of over 2 GB.
    if (size < 0) return {};
    korv3::NamedSetting* s =
        korv3::register_setting(name, kBlobKind, static_cast<std::uint32_t>(size), kUserRoot, nullptr);
    if (s == nullptr || s->storage == nullptr) return {};
    // The caller uses the bytes only when they are long enough.
    // Differs from the old game: the setting's own length comes back with its bytes.
    return {s->storage, s->size};
}

}  // namespace sdlfe
