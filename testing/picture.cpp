/*
 * Turns bitmap bytes into a top-down RGB picture, then measures it, cuts it or saves it as a PNG.
 * The readers reset the output before parsing and fill it once the pixels are decoded, so a
 * failure leaves an empty picture and a reason text. The measuring functions walk the RGB bytes
 * three at a time and share no state beyond the picture passed in. The text check works on a crop,
 * and the blank check on the top colour share, so a change to either of those moves the verdicts
 * too.
 */
#include "testing/picture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unordered_map>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace kv3test {

namespace {

// Little-endian, low byte first. The step through unsigned char matters where char is signed: a
// byte of 0xFF would otherwise widen to 0xFFFFFFFF and spoil the upper bits. Nothing here checks
// the bounds, so callers must have tested the size before.
std::uint32_t u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::uint32_t u32(std::string_view b, std::size_t at) {
    return u16(b, at) | u16(b, at + 2) << 16;
}

// One channel of a bit-field pixel, scaled to 0 to 255 (0 with no mask).
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
    // Also keeps an empty mask from the code below, where `top` would be 0 and divide.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t bits = mask >> shift;
    const std::uint32_t value = (pixel & mask) >> shift;
    // A mask that is not one run of bits is taken by its lowest run only.
    const int width = std::countr_one(bits);
    // A shift of 1u by 32 is undefined, hence the separate case for a full mask. Example: mask
    // 0xF800 gives shift 11, width 5 and top 31, so a stored value of 16 becomes 16 * 255 / 31 =
    // 131.
    const std::uint32_t top = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(value & top) * 255u) / top);
}

// Packs a colour as 0xRRGGBB, so two pixels have equal keys exactly when their colours are equal.
std::uint32_t key(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

}  // namespace

std::string read_bmp(std::string_view b, Picture& out) {
    out = Picture{};
    constexpr std::size_t kFileHeader = 14;
    // 54 bytes cover each fixed header field read below, and keep the subtraction in the header
    // check from wrapping.
    if (b.size() < kFileHeader + 40 || b.substr(0, 2) != "BM") return "not a BMP";
    const std::uint32_t offset = u32(b, 10);
    const std::uint32_t header = u32(b, 14);
    if (header < 40 || header > b.size() - kFileHeader) return "a header of " + std::to_string(header) + " bytes";
    const auto width = static_cast<std::int32_t>(u32(b, 18));
    const auto signed_height = static_cast<std::int32_t>(u32(b, 22));
    const std::uint32_t bits = u16(b, 28);
    const std::uint32_t compression = u32(b, 30);
    // A negative height marks rows stored top-down. INT32_MIN is refused because negating it
    // overflows.
    if (width <= 0 || signed_height == 0 || signed_height == INT32_MIN) return "no pixels";
    const bool top_down = signed_height < 0;
    const std::int32_t height = top_down ? -signed_height : signed_height;
    if (width > kMaxPictureSide || height > kMaxPictureSide) return "larger than the largest picture read";
    if (bits != 8 && bits != 24 && bits != 32) return std::to_string(bits) + " bits a pixel";
    // 0: plain; 3 and 6: bit fields (only for 32-bit pixels here).
    std::uint32_t masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    if (compression == 3 || compression == 6) {
        if (bits != 32) return "bit fields on " + std::to_string(bits) + "-bit pixels";
        // The masks follow a 40-byte header, or are inside a longer one.
        if (kFileHeader + 40 + 12 > b.size()) return "no bit-field masks";
        // The masks sit at bytes 54, 58 and 62, in the order red, green, blue.
        for (int i = 0; i < 3; ++i) masks[i] = u32(b, kFileHeader + 40 + static_cast<std::size_t>(i) * 4);
    } else if (compression != 0) {
        return "compressed (method " + std::to_string(compression) + ")";
    }
    std::vector<Rgb> palette;
    if (bits == 8) {
        std::uint32_t colours = u32(b, 46);
        // A count of 0 means the full 256 entries. More than 256 is cut, as an 8-bit index cannot
        // reach further.
        if (colours == 0 || colours > 256) colours = 256;
        const std::size_t at = kFileHeader + header;
        if (at + static_cast<std::size_t>(colours) * 4 > b.size()) return "a short palette";
        for (std::uint32_t i = 0; i < colours; ++i) {
            const std::size_t p = at + static_cast<std::size_t>(i) * 4;
            // Entries are four bytes, stored blue, green, red; the fourth is skipped.
            palette.push_back({static_cast<unsigned char>(b[p + 2]), static_cast<unsigned char>(b[p + 1]),
                               static_cast<unsigned char>(b[p])});
        }
    }
    // Stored rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 9 bytes, and (72
    // + 31) / 32 * 4 gives 12.
    const std::size_t row_bytes = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    const std::size_t rows = static_cast<std::size_t>(height);
    // The offset is tested first so that the subtraction cannot wrap. With the width at least 1,
    // `row_bytes` is at least 4, so the division is defined.
    if (offset > b.size() || (b.size() - offset) / row_bytes < rows) return "short pixel rows";
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(picture.pixels() * 3);
    for (std::int32_t y = 0; y < height; ++y) {
        // Bottom-up files store the lowest row first: with 3 rows, y = 0 reads stored row 2.
        const std::size_t stored = top_down ? static_cast<std::size_t>(y) : rows - 1 - static_cast<std::size_t>(y);
        const std::string_view row = b.substr(offset + stored * row_bytes, row_bytes);
        std::uint8_t* to = picture.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
        for (std::int32_t x = 0; x < width; ++x, to += 3) {
            const auto ux = static_cast<std::size_t>(x);
            if (bits == 8) {
                const auto index = static_cast<unsigned char>(row[ux]);
                // An index past a palette of fewer than 256 colours gives black.
                const Rgb c = index < palette.size() ? palette[index] : Rgb{};
                to[0] = static_cast<std::uint8_t>(c.r);
                to[1] = static_cast<std::uint8_t>(c.g);
                to[2] = static_cast<std::uint8_t>(c.b);
            } else if (bits == 24) {
                to[0] = static_cast<std::uint8_t>(row[ux * 3 + 2]);
                to[1] = static_cast<std::uint8_t>(row[ux * 3 + 1]);
                to[2] = static_cast<std::uint8_t>(row[ux * 3]);
            } else {
                // Plain 32-bit pixels take this path with the default masks, which pass whole
                // bytes through unchanged and ignore the top byte.
                const std::uint32_t pixel = u32(row, ux * 4);
                to[0] = channel(pixel, masks[0]);
                to[1] = channel(pixel, masks[1]);
                to[2] = channel(pixel, masks[2]);
            }
        }
    }
    out = std::move(picture);
    return "";
}

std::string read_bmp_file(const std::filesystem::path& path, Picture& out) {
    out = Picture{};
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot be read: " + path.string();
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return read_bmp(bytes, out);
}

Picture crop(const Picture& picture, const Area& area) {
    return crop(picture, area, 640, 480);
}

Picture crop(const Picture& picture, const Area& area, std::int32_t canvas_width,
             std::int32_t canvas_height) {
    if (canvas_width <= 0 || canvas_height <= 0) return {};
    const double sx = picture.width / static_cast<double>(canvas_width);
    const double sy = picture.height / static_cast<double>(canvas_height);
    const auto clamp = [](double v, std::int32_t most) {
        return std::clamp(static_cast<std::int32_t>(v), 0, most);
    };
    // On an 800-wide picture and a 640-wide canvas the scale is 1.25: x = 10 with width 5 covers
    // 12.5 to 18.75, so columns 12 up to but not including 19 are taken.
    const std::int32_t left = clamp(std::floor(area.x * sx), picture.width);
    const std::int32_t top = clamp(std::floor(area.y * sy), picture.height);
    const std::int32_t right = clamp(std::ceil((area.x + area.width) * sx), picture.width);
    const std::int32_t bottom = clamp(std::ceil((area.y + area.height) * sy), picture.height);
    Picture part;
    // An area wholly outside the picture has both edges clamped to the same border and ends here
    // as an empty picture.
    if (right <= left || bottom <= top) return part;
    part.width = right - left;
    part.height = bottom - top;
    part.rgb.reserve(part.pixels() * 3);
    for (std::int32_t y = top; y < bottom; ++y) {
        const auto* row = picture.rgb.data() +
                          (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                           static_cast<std::size_t>(left)) * 3;
        part.rgb.insert(part.rgb.end(), row, row + static_cast<std::size_t>(part.width) * 3);
    }
    return part;
}

std::size_t colour_count(const Picture& picture) {
    std::vector<std::uint32_t> colours;
    colours.reserve(picture.pixels());
    for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3) colours.push_back(key(&picture.rgb[i]));
    // std::unique drops only equal neighbours, so the keys must be sorted first.
    std::sort(colours.begin(), colours.end());
    return static_cast<std::size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

double share_off(const Picture& a, const Picture& b, int by) {
    // Equal sizes also let one index serve both byte arrays below.
    if (a.width != b.width || a.height != b.height) return 1.0;
    if (a.pixels() == 0) return 0.0;
    std::size_t off = 0;
    for (std::size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
        for (std::size_t c = 0; c < 3; ++c) {
            if (std::abs(static_cast<int>(a.rgb[i + c]) - static_cast<int>(b.rgb[i + c])) > by) {
                ++off;
                // One channel is enough; leaving the loop counts the pixel once.
                break;
            }
        }
    }
    return static_cast<double>(off) / static_cast<double>(a.pixels());
}

double top_colour_share(const Picture& picture) {
    // An empty picture counts as all one colour, which is what makes `blank` true for it.
    if (picture.pixels() == 0) return 1.0;
    std::unordered_map<std::uint32_t, std::size_t> counts;
    std::size_t top = 0;
    // A new key starts at 0 in the map, and the running maximum saves a second pass over the
    // counts.
    for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3) top = std::max(top, ++counts[key(&picture.rgb[i])]);
    return static_cast<double>(top) / static_cast<double>(picture.pixels());
}

bool blank(const Picture& picture) {
    return top_colour_share(picture) >= 0.99;
}

std::size_t pixels_near(const Picture& picture, Rgb colour, int slack) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
        if (std::abs(picture.rgb[i] - colour.r) <= slack && std::abs(picture.rgb[i + 1] - colour.g) <= slack &&
            std::abs(picture.rgb[i + 2] - colour.b) <= slack)
            ++n;
    }
    return n;
}

bool holds_text(const Picture& picture, const Area& area, Rgb colour, int slack, std::size_t at_least) {
    const Picture part = crop(picture, area);
    const std::size_t glyph = pixels_near(part, colour, slack);
    // Doubling avoids the rounding of a halved count. For a crop of 200 pixels and the default
    // minimum, 6 to 100 matching pixels pass.
    return glyph >= at_least && glyph * 2 <= part.pixels();
}

bool write_png(const Picture& picture, const std::filesystem::path& path) {
    if (picture.pixels() == 0) return false;
    // Written beside under another name and renamed into place: a picture
    // that is there is whole.
    std::filesystem::path part = path;
    // Appended to the whole name, so shot.png is first written as shot.png.part in the same
    // folder.
    part += ".part";
    if (stbi_write_png(part.string().c_str(), picture.width, picture.height, 3, picture.rgb.data(),
                       picture.width * 3) == 0) {
        // The error-code overload does not throw, so a failed removal still ends in a plain false.
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        return false;
    }
    std::error_code error;
    std::filesystem::rename(part, path, error);
    return !error;
}

}  // namespace kv3test
