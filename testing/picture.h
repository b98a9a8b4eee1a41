#pragma once
// Pictures for the tests and the tour: a screenshot read from its BMP, looked
// at in the game's 640 x 480 units whatever size the window had. The checks
// here judge what is drawn (a blank screen, a smeared one, a place with no
// words) rather than what the log says was drawn.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv3test {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A picture with row 0 at the top, three bytes (red, green, blue) a pixel.
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgb;

    Rgb at(std::int32_t x, std::int32_t y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    std::size_t pixels() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
};

// The largest picture read: a side of more than 16384 pixels is refused.
inline constexpr std::int32_t kMaxPictureSide = 16384;

// Reads a Windows bitmap: uncompressed 8-bit (with its palette), 24-bit and
// 32-bit (plain or with bit-field masks) pixels, bottom-up or top-down rows.
// Gives an empty text and fills `out`, or says why the bytes are not a
// picture and leaves `out` empty.
std::string read_bmp(std::string_view bytes, Picture& out);
std::string read_bmp_file(const std::filesystem::path& path, Picture& out);

// A place in the game's 640 x 480 screen units.
struct Area {
    std::int32_t x = 0, y = 0, width = 640, height = 480;
};

// The part of `picture` that `area` covers, scaled from 640 x 480 to the
// picture's size (the edges rounded outwards, kept inside the picture).
Picture crop(const Picture& picture, const Area& area);
// The same for an area in the units of a canvas of `canvas_width` by
// `canvas_height` (a mode's own screen, 1024 x 768 or 853 x 480).
Picture crop(const Picture& picture, const Area& area, std::int32_t canvas_width, std::int32_t canvas_height);

// The number of different colours.
std::size_t colour_count(const Picture& picture);

// The share (0 to 1) of the pictures' pixels where a channel differs by more
// than `by`; pictures of different sizes differ in every pixel (1).
double share_off(const Picture& a, const Picture& b, int by = 32);

// The share of the pixels that have the picture's most common colour.
double top_colour_share(const Picture& picture);

// Blank: no pixels, or one colour on 99 % of them or more.
bool blank(const Picture& picture);

// The pixels whose every channel is within `slack` of `colour`.
std::size_t pixels_near(const Picture& picture, Rgb colour, int slack);

// A region holds text in a colour when at least `at_least` of its pixels are
// glyph pixels of that colour (within `slack`), but not so many that the
// region is filled with it (at most half of it): a box of the colour is not
// writing.
bool holds_text(const Picture& picture, const Area& area, Rgb colour, int slack = 40, std::size_t at_least = 6);

// Writes the picture as a PNG file; false when it cannot be written.
bool write_png(const Picture& picture, const std::filesystem::path& path);

}  // namespace kv3test
