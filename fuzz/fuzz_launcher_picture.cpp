// Reads any bytes as a launcher picture, keys it as a badge, and scales it to
// a few display widths.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdlfe/launcher_ui/picture.h"

// Decodes the bytes, checks the size limits, then keys and shrinks copies, so the decoded picture
// stays the reference for the size check after keying.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<sdlfe::Picture> p =
        sdlfe::decode_png(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!p) return 0;
    if (p->width < 1 || p->height < 1 || p->width > sdlfe::kMaxPictureSide ||
        p->height > sdlfe::kMaxPictureSide ||
        p->pixels.size() != static_cast<std::size_t>(p->width) * p->height)
        __builtin_trap();
    sdlfe::Picture keyed = *p;
    if (sdlfe::picture_wants_keying("badge_x.png", keyed)) sdlfe::key_picture(keyed);
    // Runs whatever the test above answered, so pictures it turns down are keyed too.
    sdlfe::key_picture(keyed);
    if (keyed.width > p->width || keyed.height > p->height) __builtin_trap();
    for (const int target : {1, 17, 42}) {
        sdlfe::Picture s = keyed;
        sdlfe::shrink_picture(s, target);
        // A picture 30 wide must become exactly 17 for target 17; for 42 it just must not grow.
        if (s.width > keyed.width || (keyed.width > target && s.width != target) || s.height < 1)
            __builtin_trap();
    }
    sdlfe::premultiply(*p);
    return 0;
}
