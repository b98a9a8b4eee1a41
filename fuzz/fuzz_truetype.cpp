// Reads any bytes as a TrueType font's metrics, then sizes fonts of every kind
// of GDI height from them.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sdlfe/twod/text/truetype.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const sdlfe::FontMetrics m = sdlfe::read_font_metrics(std::span<const std::uint8_t>(data, size));
    if (m.vdmx.size() > 65535) __builtin_trap();
    if (m.units_per_em < 0 || m.units_per_em > 65535) __builtin_trap();
    for (const std::int32_t height :
         {INT_MIN, -100000, -48, -12, -1, 0, 1, 5, 11, 16, 100, 100000, INT_MAX}) {
        const sdlfe::FontSize s = sdlfe::font_pixel_size(m, height);
        // Without VDMX records a size is never below one pixel.
        if (m.vdmx.empty() && s.pixel_size < 1) __builtin_trap();
    }
    return 0;
}
