#pragma once
// The movie host: what the movie scripts need of the machine while a movie
// plays — the screen and its surfaces, images, fades and blurs, sounds, keys,
// the clock, file status, and the old AVI file, AVI stream and codec calls
// through which movies were read and decoded. The movie module keeps a
// default instance whose every operation reports its old routine through slot
// 1 and answers 0; the game installs its own host with qfmv::set_host. The
// operations and their labels are listed once, in host_ops.def.
//
// Main thread only.

#include <cstdint>

#include "draxel/qgame/hook_form.h"

namespace qfmv {

// A rectangle of the screen: its corner and its size, in pixels.
struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The 40-byte picture description that the codec calls take, in its stored
// layout.
struct BitmapInfoHeader {
    std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bit_count = 0;
    std::uint32_t compression = 0;
    std::uint32_t image_size = 0;
    std::int32_t x_pixels_per_metre = 0;
    std::int32_t y_pixels_per_metre = 0;
    std::uint32_t colours_used = 0;
    std::uint32_t colours_important = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40, "the picture description is 40 bytes");

class Host : public qgame::Unported {
public:
    constexpr Host() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "draxel/qfmv/host_ops.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

protected:
    Host(const Host&) = default;
    Host& operator=(const Host&) = default;
};

// Makes `host` the current movie host; null puts the default instance back.
void set_host(Host* host);
// The current movie host; never null.
Host* host();

}  // namespace qfmv
