#include "sdlfe/input/keycodes.h"

#include <SDL3/SDL.h>

#include <array>

namespace sdlfe {

namespace {

// Indexed by SDL scancode (the USB keyboard usage numbers) from 0 to 231; the
// scancodes above have no old code.
constexpr std::array<std::uint8_t, 232> kKeyCodes = [] {
    std::array<std::uint8_t, 232> t{};
    // A to Z.
    constexpr std::uint8_t letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    for (int i = 0; i < 26; ++i) t[4 + i] = letters[i];
    // 1 to 9, 0.
    for (int s = 30; s <= 39; ++s) t[s] = static_cast<std::uint8_t>(s - 28);
    // Return, Escape, Backspace, Tab, Space, minus, equals, brackets, backslash,
    // the non-US hash (the backslash's code), semicolon, apostrophe, grave,
    // comma, period, slash, Caps Lock.
    constexpr std::uint8_t main_keys[18] = {28, 1,  14, 15, 57, 12, 13, 26, 27,
                                            43, 43, 39, 40, 41, 51, 52, 53, 58};
    for (int i = 0; i < 18; ++i) t[40 + i] = main_keys[i];
    // F1 to F10.
    for (int s = 58; s <= 67; ++s) t[s] = static_cast<std::uint8_t>(s + 1);
    // F11, F12, Print Screen, Scroll Lock, Pause, Insert, Home, Page Up,
    // Delete, End, Page Down, Right, Left, Down, Up, Num Lock.
    constexpr std::uint8_t edit_keys[16] = {87,  88,  183, 70,  197, 210, 199, 201,
                                            211, 207, 209, 205, 203, 208, 200, 69};
    for (int i = 0; i < 16; ++i) t[68 + i] = edit_keys[i];
    // Keypad divide, multiply, minus, plus, Enter, 1 to 9, 0, period.
    constexpr std::uint8_t keypad[16] = {181, 55, 74, 78, 156, 79, 80, 81, 75, 76, 77, 71, 72, 73, 82, 83};
    for (int i = 0; i < 16; ++i) t[84 + i] = keypad[i];
    // Non-US backslash, Application, Power (none), keypad equals, F13 to F15.
    constexpr std::uint8_t extra[7] = {86, 221, 0, 141, 100, 101, 102};
    for (int i = 0; i < 7; ++i) t[100 + i] = extra[i];
    // Left Ctrl, Shift, Alt, GUI; right Ctrl, Shift, Alt, GUI.
    constexpr std::uint8_t modifiers[8] = {29, 42, 56, 219, 157, 54, 184, 220};
    for (int i = 0; i < 8; ++i) t[224 + i] = modifiers[i];
    return t;
}();

}  // namespace

std::uint8_t scancode_to_key(int scancode) {
    if (scancode < 0 || scancode >= static_cast<int>(kKeyCodes.size())) return 0;
    return kKeyCodes[static_cast<std::size_t>(scancode)];
}

int key_scancode(std::int32_t key) {
    // Old key codes are bytes and 0 is no key at all.
    if (key <= 0 || key > 255) return 0;
    for (int sc = 1; sc <= 511; ++sc)
        if (scancode_to_key(sc) == key) return sc;
    return 0;
}

namespace {
SDL_Keymod g_scripted_held = SDL_KMOD_NONE;
}  // namespace

std::uint16_t scripted_key_mod(int scancode, bool down) {
    // Differs from the old game: scripted keys were pushed with no modifiers,
    // so the hot keys that read them (Shift+Alt+F1) could not be scripted.
    SDL_Keymod bit = SDL_KMOD_NONE;
    switch (scancode) {
        case SDL_SCANCODE_LSHIFT: bit = SDL_KMOD_LSHIFT; break;
        case SDL_SCANCODE_RSHIFT: bit = SDL_KMOD_RSHIFT; break;
        case SDL_SCANCODE_LCTRL: bit = SDL_KMOD_LCTRL; break;
        case SDL_SCANCODE_RCTRL: bit = SDL_KMOD_RCTRL; break;
        case SDL_SCANCODE_LALT: bit = SDL_KMOD_LALT; break;
        case SDL_SCANCODE_RALT: bit = SDL_KMOD_RALT; break;
        case SDL_SCANCODE_LGUI: bit = SDL_KMOD_LGUI; break;
        case SDL_SCANCODE_RGUI: bit = SDL_KMOD_RGUI; break;
        default: break;
    }
    g_scripted_held = static_cast<SDL_Keymod>(down ? (g_scripted_held | bit) : (g_scripted_held & ~bit));
    return g_scripted_held;
}

std::uint16_t scripted_mods_held() {
    return g_scripted_held;
}

}  // namespace sdlfe
