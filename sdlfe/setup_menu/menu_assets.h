#pragma once
// The menu's built-in fonts and sounds, embedded at build time; used whenever
// the theme names no readable file.

#include <cstddef>

namespace tolvek::sdl {

struct MenuAsset {
    const unsigned char* data;
    std::size_t size;
};

MenuAsset builtin_heading_font();
MenuAsset builtin_body_font();
MenuAsset builtin_click_sound();
MenuAsset builtin_hover_sound();

}  // namespace tolvek::sdl
