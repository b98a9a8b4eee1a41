#pragma once
// The vertical metrics of a TrueType font as GDI used them to size a font:
// the design metrics of the "head", "hhea" and "OS/2" tables and the pixel
// heights of the "VDMX" table, read from a font file's bytes, and the rule
// that turns a GDI height into a pixel size, an ascent and a descent.
//
// Font files come from the user's game folder or system, so the reader takes
// any bytes: a value whose bytes lie past the end of the file reads as 0.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sdlfe {

// One record of a VDMX group: the pixel height GDI asks for and the glyph
// extremes in pixels at that height.
struct VdmxRecord {
    std::uint16_t pixel_height = 0;
    std::int16_t y_max = 0;
    std::int16_t y_min = 0;

    bool operator==(const VdmxRecord&) const = default;
};

struct FontMetrics {
    std::int32_t units_per_em = 2048;
    std::int32_t win_ascent = 0;   // OS/2 usWinAscent
    std::int32_t win_descent = 0;  // OS/2 usWinDescent
    std::int32_t ascender = 0;     // hhea ascender
    std::int32_t descender = 0;    // hhea descender (negative below the baseline)
    std::vector<VdmxRecord> vdmx;

    bool operator==(const FontMetrics&) const = default;
};

// Pixel size to open the font at, and the ascent and descent in pixels that
// GDI gave a font of that height.
struct FontSize {
    std::int32_t pixel_size = 0;
    std::int32_t ascent = 0;
    std::int32_t descent = 0;

    bool operator==(const FontSize&) const = default;
};

// Reads the metrics of a font file's bytes; the defaults where the tables are
// missing or the directory does not fit the file.
FontMetrics read_font_metrics(std::span<const std::uint8_t> bytes);

// The pixel size, ascent and descent for a GDI height: negative for a
// character height in pixels, positive for a cell height, 0 for the default.
FontSize font_pixel_size(const FontMetrics& metrics, std::int32_t height);

// The metrics of the old faces that a substitute font stands in for
// ("arial.ttf", "impact.ttf", "lucon.ttf"; anything else gets a plain set
// without VDMX). The ascender and descender stay 0.
FontMetrics builtin_font_metrics(std::string_view face_file);

}  // namespace sdlfe
