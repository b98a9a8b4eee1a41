// The synthetic game's button pictures with their words drawn in: a tiny
// built-in 5 x 7 bitmap font of its own (capitals, digits and a few marks),
// so that a control without a label reads in words on a shot.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/mod_tree.h"
#include "testing/synthetic/tree.h"

namespace kv3test::synthetic {

namespace {

// One picture of the font, found by its character. glyph_of folds lower case to capitals before it
// compares, so a letter stored here in lower case would never be found.
struct Glyph {
    char c;
    // Seven strings from top to bottom. draw_words reads columns 0 to 4 of each without checking a
    // length, so a new glyph needs all seven rows at five characters each.
    std::array<const char*, 7> rows;
};

// Each row five cells, '#' lit. Invented for this writer.
constexpr Glyph kGlyphs[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
    {'<', {"   # ", "  #  ", " #   ", "#    ", " #   ", "  #  ", "   # "}},
    {'>', {" #   ", "  #  ", "   # ", "    #", "   # ", "  #  ", " #   "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", "     ", "  #  "}},
};

// Looks the character up from the table's start to its end. Null means the font has no picture for
// it; the space is such a character, and draw_words relies on that to leave a gap.
const Glyph* glyph_of(char c) {
    // toupper is defined only for values that fit an unsigned char (and EOF), so a negative char
    // must be converted first.
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The loop goes by reference because the address handed out has to be that of the table's own
    // entry, which lives as long as the program.
    for (const Glyph& g : kGlyphs)
        if (g.c == up) return &g;
    return nullptr;
}

}  // namespace

// Picks doubled letters when the picture is tall and wide enough, else single ones. "PLAY" takes 4
// * 6 = 24 columns: doubled, with 4 pixels to spare, that is 52, so a picture 60 wide and 22 high
// gets 2 and one 50 wide gets 1. The result never falls below 1, even when the words do not fit at
// that size either.
int word_scale(int width, int height, std::string_view words) {
    // Five columns of a glyph and one blank column after it.
    const int cells = static_cast<int>(words.size()) * 6;
    // Doubled glyphs are 14 rows high, which leaves four rows above and below them in a picture of
    // 22.
    int scale = height >= 22 ? 2 : 1;
    while (scale > 1 && cells * scale + 4 > width) --scale;
    return scale;
}

// The words centred across the picture, their top row at `top` (the middle
// of the picture when negative).
void draw_words(std::vector<std::uint16_t>& pixels, int width, int height, std::string_view words,
                std::uint16_t colour, int top = -1) {
    // Without a character the width below would come out negative.
    if (words.empty()) return;
    // Only words placed in the middle may be doubled; a caller that names the row gets single
    // size, seven rows high.
    const int scale = top < 0 ? word_scale(width, height, words) : 1;
    // The last letter needs no blank column after it, hence the - 1: "PLAY" doubled is 23 * 2 = 46
    // pixels wide and starts at column 7 of a picture 60 wide.
    const int text_width = (static_cast<int>(words.size()) * 6 - 1) * scale;
    // Negative when the words are wider than the picture; both their ends are then cut off by the
    // border test below.
    const int left = (width - text_width) / 2;
    if (top < 0) top = (height - 7 * scale) / 2;
    for (std::size_t n = 0; n < words.size(); ++n) {
        const Glyph* g = glyph_of(words[n]);
        // The position comes from n, not from a running offset, so a character without a glyph
        // still takes up its six columns.
        if (g == nullptr) continue;
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                if (g->rows[static_cast<std::size_t>(row)][col] != '#') continue;
                // Each lit cell becomes a square of scale by scale pixels.
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        const int x = left + (static_cast<int>(n) * 6 + col) * scale + dx;
                        const int y = top + row * scale + dy;
                        // Keeps the outermost pixel on every side untouched, so the frame from
                        // framed_ramp survives, and also keeps the index below inside the vector,
                        // which must hold width * height pixels.
                        if (x < 1 || y < 1 || x >= width - 1 || y >= height - 1) continue;
                        pixels[static_cast<std::size_t>(y * width + x)] = colour;
                    }
                }
            }
        }
    }
}

std::string plain_picture(int width, int height, int r, int g, int b) {
    std::vector<std::uint16_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width * height));
    // One colour: the menus scroll their backgrounds, and a flat one looks
    // the same at every step, so a screen's picture does not depend on how
    // long it was shown.
    pixels.assign(static_cast<std::size_t>(width * height), rgb565(r, g, b));
    return picture16(width, height, pixels);
}

// Draws a disc in three zones by comparing squared distances, which avoids square roots. The inner
// radii are r - 2 and r - 3, so the size should be at least 6 for them to make sense.
std::string pointer_picture(int size, int red, int green, int blue) {
    // Zero is black, and what stays zero outside the disc is left undrawn once the picture is
    // keyed.
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(size * size), 0);
    const int c = size / 2;
    const int r = size / 2;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // With size 18 both c and r are 9. Along row 9, x = 0 and 1 give 81 and 64, the dark
            // outline; x = 2 gives 49, the white ring; from x = 3, with 36, the fill begins.
            const int d = (x - c) * (x - c) + (y - c) * (y - c);
            if (d > r * r) continue;
            // The fill is the default and the two rings replace it, the outer one tested first
            // because its pixels would pass the inner test as well. A fill of pure black would
            // vanish with the keyed background.
            std::uint16_t colour = rgb565(red, green, blue);
            if (d > (r - 2) * (r - 2))
                colour = rgb565(24, 20, 40);
            else if (d > (r - 3) * (r - 3))
                colour = rgb565(255, 255, 255);
            pixels[static_cast<std::size_t>(y * size + x)] = colour;
        }
    }
    std::string picture = picture16(size, size, pixels);
    picture[0] = static_cast<char>(picture[0] | 0x02);  // keyed: its black pixels are not drawn
    return picture;
}

std::string menu_pointer_picture() {
    return pointer_picture(18, 250, 150, 40);
}

// Like pointer_picture, but with a centre and radius of the caller's choice and a single white
// ring. Only pixels of the picture are visited, so a disc that reaches over the edge is simply cut
// off.
std::string round_picture(int width, int height, int cx, int cy, int r, int red, int green, int blue) {
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width * height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d > r * r) continue;
            // For r = 10, squared distances from 65 to 100 are white and those up to 64 take the
            // colour.
            pixels[static_cast<std::size_t>(y * width + x)] =
                d > (r - 2) * (r - 2) ? rgb565(255, 255, 255) : rgb565(red, green, blue);
        }
    }
    std::string picture = picture16(width, height, pixels);
    picture[0] = static_cast<char>(picture[0] | 0x02);  // keyed: its black pixels are not drawn
    return picture;
}

namespace {

// A horizontal ramp of the colour in a light one-pixel frame.
std::vector<std::uint16_t> framed_ramp(int width, int height, int r, int g, int b) {
    std::vector<std::uint16_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The frame is white whatever the colour, and the drawing code above and in
            // chassis_picture stays inside it.
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
                pixels.push_back(rgb565(255, 255, 255));
                continue;
            }
            // The brightness climbs from about half to nearly full: at width 100, x = 1 gives 129
            // and x = 98 gives 252. It stays below 255, so no channel grows beyond the value
            // passed in.
            const int k = 128 + 127 * x / width;
            pixels.push_back(rgb565(r * k / 255, g * k / 255, b * k / 255));
        }
    }
    return pixels;
}

}  // namespace

std::string button_picture(int width, int height, int r, int g, int b, std::string_view words) {
    std::vector<std::uint16_t> pixels = framed_ramp(width, height, r, g, b);
    // No row is given, so the words are centred and their scale chosen by word_scale. Empty words
    // leave the bare ramp.
    draw_words(pixels, width, height, words, rgb565(kWordRed, kWordGreen, kWordBlue));
    return picture16(width, height, pixels);
}

// Recolours the rim of a finished picture's shape, where the shape is every pixel that is not
// zero. An image too short for its header or for the pixels the header promises comes back
// unchanged.
std::string lit_picture(const std::string& image) {
    if (image.size() < 16) return image;
    // Goes through unsigned char because a plain char may be signed, and a byte from 0x80 up would
    // then spoil the values put together below.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(image[at]); };
    // Low byte first: the bytes 0x2C and 0x01 make 44 + 256 = 300.
    const int width = byte(4) | (byte(5) << 8);
    const int height = byte(6) | (byte(7) << 8);
    // After this test pixel() can read any position inside the picture without running past the
    // string.
    if (image.size() < 16 + 2 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return image;
    const auto pixel = [&](int x, int y) {
        const std::size_t at = 16 + 2 * static_cast<std::size_t>(y * width + x);
        return static_cast<std::uint16_t>(byte(at) | (byte(at + 1) << 8));
    };
    constexpr int kRim = 3;
    // Searches the 7 x 7 square around a pixel for something outside the shape: the picture's edge
    // or a zero pixel. In a picture 44 wide without zeros, columns 0 to 2 and 41 to 43 are rim.
    const auto on_rim = [&](int x, int y) {
        for (int dy = -kRim; dy <= kRim; ++dy)
            for (int dx = -kRim; dx <= kRim; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                // The bounds come first so that pixel() is never asked for a position outside.
                if (nx < 0 || ny < 0 || nx >= width || ny >= height || pixel(nx, ny) == 0) return true;
            }
        return false;
    };
    std::vector<std::uint16_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width * height));
    const std::uint16_t lit = rgb565(kLitRed, kLitGreen, kLitBlue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Zero pixels are kept as they are, so the shape does not grow.
            const std::uint16_t p = pixel(x, y);
            pixels.push_back(p != 0 && on_rim(x, y) ? lit : p);
        }
    return picture16(width, height, pixels);
}

std::string chassis_picture(int width, int height, int r, int g, int b, std::string_view name) {
    std::vector<std::uint16_t> pixels = framed_ramp(width, height, r, g, b);
    // A mech seen from the front, standing over its name: head, torso, arms
    // and hips, and two legs, in boxes scaled to the picture's height above
    // the name's row (the 44 x 36 icon: a figure 22 pixels high).
    const int figure = std::max(height - 14, 8);
    const int cx = width / 2;
    // Fills a dark rectangle, both corners included. Clamping to the inside of the frame keeps the
    // index valid for small pictures, where a box may shrink or vanish.
    const auto box = [&](int x0, int y0, int x1, int y1) {
        for (int y = std::max(y0, 1); y <= std::min(y1, height - 2); ++y)
            for (int x = std::max(x0, 1); x <= std::min(x1, width - 2); ++x)
                pixels[static_cast<std::size_t>(y * width + x)] = rgb565(16, 16, 16);
    };
    // Whole pixels only, and at least one: a figure of 36 gives 3, so it is drawn 33 high.
    const int u = std::max(figure / 11, 1);  // one part of the figure's 11
    // In the 44 x 36 icon the parts run from row 3 to row 24, and the name starts at row 27. The
    // head takes two units, the torso four, the hips one and the legs four.
    const int top = 3;
    box(cx - u - 1, top, cx + u, top + 2 * u - 1);                                  // head
    box(cx - 3 * u - 1, top + 2 * u, cx + 3 * u, top + 6 * u - 1);                  // torso
    box(cx - 5 * u - 1, top + 2 * u + 1, cx - 4 * u, top + 7 * u);                  // left arm
    box(cx + 4 * u, top + 2 * u + 1, cx + 5 * u, top + 7 * u);                      // right arm
    box(cx - 3 * u - 1, top + 6 * u, cx + 3 * u, top + 7 * u - 1);                  // hips
    box(cx - 3 * u - 1, top + 7 * u, cx - u - 1, top + 11 * u - 1);                 // left leg
    box(cx + u, top + 7 * u, cx + 3 * u, top + 11 * u - 1);                         // right leg
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Naming the row also fixes single size. At width 44 seven letters take 41 columns and fit; an
    // eighth makes 47, and the ends are cut. Drawn last, the name stays readable where a small
    // picture lets it meet the figure.
    draw_words(pixels, width, height, upper, rgb565(kWordRed, kWordGreen, kWordBlue), height - 9);
    return picture16(width, height, pixels);
}

}  // namespace kv3test::synthetic
