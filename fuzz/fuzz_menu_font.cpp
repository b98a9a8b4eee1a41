// Fuzzes the setup menu's font over any bytes and any text: the first byte
// picks where the font's bytes end and the text begins; the font is opened,
// the text measured, wrapped, shortened and drawn into a small software
// canvas. Seeds: the tests' small fonts and texts.

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sdlfe/setup_menu/game_menu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t text_len = std::min<std::size_t>(data[0], size - 1);
    const std::size_t font_len = size - 1 - text_len;
    const std::vector<std::uint8_t> font_bytes(data + 1, data + 1 + font_len);
    const std::string_view text(reinterpret_cast<const char*>(data + 1 + font_len), text_len);
    tolvek::sdl::MenuFont font;
    font.open(font_bytes);
    (void)font.text_width(text, 16);
    (void)font.line_height(17);
    (void)font.wrap_text(text, 16, 120);
    (void)font.fit_text(text, 16, 40);
    static SDL_Surface* surface = SDL_CreateSurface(64, 32, SDL_PIXELFORMAT_ABGR8888);
    static SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (renderer) font.draw_text(renderer, text, 13, 0xffffffffu, 2, 16, -1);
    font.reset();
    return 0;
}
