// The badge picture: PNG only, read by the launcher's picture reader into an RGBA32 surface.

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/os/regular_file.h"
#include "sdlfe/launcher_ui/picture.h"
#include "sdlfe/setup_menu/game_menu.h"

namespace tolvek::sdl {

// Turns PNG bytes, given directly or read from a path, into an SDL surface, and works out where a
// picture goes inside a box. The path version reads the file under the same size limit and passes
// its bytes on; every failure gives null, and the caller owns the surface it gets. The fit
// functions keep the proportions and centre the result.
SDL_Surface* load_png_surface_bytes(const std::uint8_t* data, std::size_t size) {
    if (!data || size == 0 || size > kMaxPictureBytes) return nullptr;
    // The launcher's reader: it walks the chunks and tries the unpacking
    // before anything is decoded, so a damaged or lying file is refused.
    const std::optional<sdlfe::Picture> picture =
        sdlfe::decode_png(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!picture) return nullptr;
    SDL_Surface* surface = SDL_CreateSurface(picture->width, picture->height, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return nullptr;
    for (int row = 0; row < picture->height; ++row) {
        auto* out = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(row) * surface->pitch;
        for (int x = 0; x < picture->width; ++x) {
            const std::uint32_t p = picture->pixels[static_cast<std::size_t>(row) * picture->width + x];
            // Decoded pixels hold alpha in the top byte, then red, green and blue; RGBA32 wants
            // bytes in R, G, B, A order on every platform. 0x80FF0000 becomes FF 00 00 80.
            out[x * 4 + 0] = static_cast<std::uint8_t>(p >> 16);
            out[x * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
            out[x * 4 + 2] = static_cast<std::uint8_t>(p);
            out[x * 4 + 3] = static_cast<std::uint8_t>(p >> 24);
        }
    }
    return surface;
}

SDL_Surface* load_png_surface(const std::string& path) {
    if (path.empty()) return nullptr;
    std::string bytes;
    if (platform::read_regular_file(path, bytes, kMaxPictureBytes) != platform::ReadWhole::ok) return nullptr;
    return load_png_surface_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

MenuRect fit_size_into(float width, float height, MenuRect box) {
    // Written as a negation so that NaN is caught along with zero and negative sizes.
    if (!(width > 0) || !(height > 0)) return box;
    // The smaller ratio makes both sides fit: 200 by 100 in a 100 by 100 box gives 0.5, so 100 by
    // 50, moved down by 25.
    const float f = std::min(box.w / width, box.h / height);
    return {box.x + (box.w - width * f) / 2, box.y + (box.h - height * f) / 2, width * f, height * f};
}

MenuRect fit_into(SDL_Texture* texture, MenuRect box) {
    float w = 0, h = 0;
    if (!texture || !SDL_GetTextureSize(texture, &w, &h)) return box;
    return fit_size_into(w, h, box);
}

}  // namespace tolvek::sdl
