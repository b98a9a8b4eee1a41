// Fuzzes the setup menu's badge reader: any file through load_png_surface.
// Seeds: the tests' small PNG pictures.

#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "sdlfe/setup_menu/game_menu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_png_surface");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    if (SDL_Surface* surface = tolvek::sdl::load_png_surface(path)) SDL_DestroySurface(surface);
    return 0;
}
