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
    // Each size looks through every VDMX record: with thousands of them the
    // sizes at the ends of the range and one either side of zero cover every
    // way through, at a fraction of the cost.
    static constexpr std::int32_t kEveryKind[] = {INT_MIN, -100000, -48, -12, -1, 0, 1,
                                                  5,       11,      16,  100, 100000, INT_MAX};
    static constexpr std::int32_t kFew[] = {INT_MIN, -12, 0, 16, INT_MAX};
    const std::span<const std::int32_t> heights =
        m.vdmx.size() > 1024 ? std::span<const std::int32_t>(kFew) : std::span<const std::int32_t>(kEveryKind);
    for (const std::int32_t height : heights) {
        const sdlfe::FontSize s = sdlfe::font_pixel_size(m, height);
        // Without VDMX records a size is never below one pixel.
        if (m.vdmx.empty() && s.pixel_size < 1) __builtin_trap();
    }
    return 0;
}
