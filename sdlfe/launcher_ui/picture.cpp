/*
 * Turns PNG bytes into ARGB pixels and fits them for display, refusing oversized or malformed data
 * before stb_image allocates for it. load_picture drives the reading: it vets the name, reads the
 * file, has decode_png run the chunk walk and a trial inflate ahead of the decoder, then keys dark
 * backgrounds. Resizing and premultiplying are left to the caller, and picture_target_width gives
 * a width that shrink_picture can take as its target. No state is kept between calls; the editing
 * functions change the Picture they are given.
 */
#include "sdlfe/launcher_ui/picture.h"

#include <stb_image.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/os/regular_file.h"

namespace sdlfe {
namespace {

constexpr std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
constexpr std::uint32_t chan(std::uint32_t p, int shift) {
    return (p >> shift) & 0xFFu;
}
constexpr std::uint32_t brightest(std::uint32_t p) {
    return std::max({chan(p, 16), chan(p, 8), chan(p, 0)});
}

// Linear filtering at `src` position (pixel centres), clamped at the edges.
std::uint32_t sample(const Picture& p, double x, double y) {
    // Both sides must be at least 1, or the clamp's upper bound falls below its lower one;
    // shrink_picture checks this before scaling.
    x = std::clamp(x, 0.0, static_cast<double>(p.width - 1));
    y = std::clamp(y, 0.0, static_cast<double>(p.height - 1));
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, p.width - 1), y1 = std::min(y0 + 1, p.height - 1);
    const double fx = x - x0, fy = y - y0;
    const auto at = [&](int xx, int yy) { return p.pixels[static_cast<std::size_t>(yy) * p.width + xx]; };
    std::uint32_t out = 0;
    for (const int shift : {24, 16, 8, 0}) {
        const double top = chan(at(x0, y0), shift) * (1 - fx) + chan(at(x1, y0), shift) * fx;
        const double bottom = chan(at(x0, y1), shift) * (1 - fx) + chan(at(x1, y1), shift) * fx;
        const double v = top * (1 - fy) + bottom * fy;
        out |= static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 255.0))) << shift;
    }
    return out;
}

Picture scaled(const Picture& p, int w, int h) {
    Picture out{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h)};
    // The half-pixel shifts line up pixel centres: from 4 wide to 2, sx is 2 and the columns
    // sample at 0.5 and 2.5, even blends of pixels 0 and 1, then 2 and 3.
    const double sx = static_cast<double>(p.width) / w, sy = static_cast<double>(p.height) / h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.pixels[static_cast<std::size_t>(y) * w + x] =
                sample(p, (x + 0.5) * sx - 0.5, (y + 0.5) * sy - 0.5);
    return out;
}

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The bytes of a picture's unpacked image data: each row of each pass (one
// pass, or the seven of an interlaced picture) is a filter byte and its pixels.
std::uint64_t unpacked_size(std::uint64_t w, std::uint64_t h, std::uint64_t bits_per_pixel, bool interlaced) {
    // Rows round up to whole bytes: 5 pixels at 1 bit take 1 byte, 2 with the filter byte. An
    // empty pass has no filter bytes either.
    const auto rows = [&](std::uint64_t cols, std::uint64_t count) {
        return cols == 0 || count == 0 ? 0 : count * (1 + (cols * bits_per_pixel + 7) / 8);
    };
    if (!interlaced) return rows(w, h);
    static constexpr int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};  // x, y, x step, y step
    std::uint64_t total = 0;
    for (const auto& p : kPass) {
        // The comparison keeps the unsigned subtraction from wrapping when the picture ends before
        // the pass begins: 3 wide has no columns in the second pass, which starts at x = 4, while
        // 5 wide has (5 - 4 + 7) / 8 = 1.
        const std::uint64_t cols = w > static_cast<std::uint64_t>(p[0]) ? (w - p[0] + p[2] - 1) / p[2] : 0;
        const std::uint64_t count = h > static_cast<std::uint64_t>(p[1]) ? (h - p[1] + p[3] - 1) / p[3] : 0;
        total += rows(cols, count);
    }
    return total;
}

// Walks a PNG's chunks before the decoder sees them. The decoder sets aside
// room for the image data a chunk claims before it reads the chunk, room for
// the picture its header claims, and room for all that the image data unpacks
// to: so every chunk must lie inside the file, the header must name a picture
// within the side and pixel limits that the file's image data can fill (one
// byte of packed data unpacks to at most 1032), and the image data must not
// unpack to more than the picture holds. The unpacking is tried here in small
// pieces, with nothing kept.
bool png_within_limits(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    bool header = false, apple = false, interlaced = false;
    std::uint64_t width = 0, height = 0, bits_per_pixel = 0, packed = 0;
    std::vector<std::string_view> pieces;
    for (std::size_t at = 8;;) {
        // A chunk is a 4-byte length, a 4-byte type, its body and a 4-byte checksum, so it takes
        // at least 12 bytes. The subtraction can't wrap: decode_png has made sure of the first 8
        // bytes, and the length test below keeps `at` within the size.
        if (size - at < 12) return false;  // no end chunk
        const std::uint32_t length = be32(data + at);
        const std::string_view type(bytes.data() + at + 4, 4);
        if (length > size - at - 12) return false;
        const unsigned char* body = data + at + 8;
        at += 12 + static_cast<std::size_t>(length);
        if (type == "CgBI" && !header) {
            apple = true;  // a variant whose image data has no stream header
        } else if (type == "IHDR") {
            // The exact length keeps the fixed reads up to body[12] inside the chunk.
            if (header || length != 13) return false;
            header = true;
            width = be32(body);
            height = be32(body + 4);
            static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
            const unsigned depth = body[8], colour = body[9];
            if (colour > 6 || kChannels[colour] == 0 || depth == 0 || depth > 16) return false;
            bits_per_pixel = depth * static_cast<std::uint64_t>(kChannels[colour]);
            interlaced = body[12] != 0;
        } else if (!header) {
            return false;
        } else if (type == "IDAT") {
            // Differs from the old game: an empty first image-data chunk is
            // refused; the decoder would copy it into a buffer not yet made.
            if (length == 0 && pieces.empty()) return false;
            packed += length;
            pieces.emplace_back(reinterpret_cast<const char*>(body), length);
        } else if (type == "IEND") {
            break;
        }
    }
    if (!header || width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide ||
        width * height > kMaxPicturePixels)
        return false;
    const std::uint64_t unpacked = unpacked_size(width, height, bits_per_pixel, interlaced);
    // At 1000 x 1000 and 32 bits a pixel the rows need 1000 * 4001 = 4001000 bytes, so fewer than
    // 3877 packed bytes can't fill them.
    if (unpacked > packed * 1032) return false;

    z_stream z{};
    if (inflateInit2(&z, apple ? -MAX_WBITS : MAX_WBITS) != Z_OK) return false;
    unsigned char scratch[16384];
    std::uint64_t out = 0;
    int result = Z_OK;
    for (const std::string_view piece : pieces) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = static_cast<uInt>(piece.size());
        bool full = true;  // the scratch was filled: more may be waiting
        // Input can run out while inflate still holds output, so a filled scratch asks for another
        // round even with avail_in at 0.
        while (result == Z_OK && (z.avail_in > 0 || full)) {
            z.next_out = scratch;
            z.avail_out = sizeof scratch;
            result = inflate(&z, Z_NO_FLUSH);
            out += sizeof scratch - z.avail_out;
            full = z.avail_out == 0;
            if (out > unpacked) {
                result = Z_DATA_ERROR;
            } else if (result == Z_BUF_ERROR) {
                // Z_BUF_ERROR means no progress was possible, not that the data is bad; the
                // stream's state is intact and the next piece continues it.
                result = Z_OK;  // this piece is used up
                break;
            }
        }
        if (result != Z_OK) break;
    }
    inflateEnd(&z);
    // Running out of pieces before the stream's end leaves Z_OK, so cut-off image data is refused
    // too.
    return result == Z_STREAM_END;
}

}  // namespace

PictureSource split_picture_source(std::string_view source) {
    PictureSource s;
    const std::size_t q = source.find('?');
    s.name = std::string(source.substr(0, q));
    if (q != std::string_view::npos) {
        const std::string_view n = source.substr(q + 1);
        double v = 0.0;
        const auto r = std::from_chars(n.data(), n.data() + n.size(), v);
        // Parsing stops at the first character that isn't part of the number, so "cog.png?21px"
        // also gives 21. "inf" parses as a number, hence the finiteness test; a rejected width
        // stays 0.
        if (r.ec == std::errc() && std::isfinite(v) && v > 0.0) s.width_dp = v;
    }
    return s;
}

bool plain_picture_name(std::string_view name) {
    if (name.empty() || name == ".") return false;
    // The name is joined to a folder path, so separators and colons could lead out of that folder.
    // The ".." test below is broad and refuses "a..b.png" as well.
    if (name.find_first_of("/\\:") != std::string_view::npos) return false;
    if (name.find("..") != std::string_view::npos) return false;
    return name.find('\0') == std::string_view::npos;
}

std::optional<Picture> decode_png(std::string_view bytes) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Size comes first: memcmp needs 8 bytes, png_within_limits starts right after them, and the
    // upper limit lets the length fit the int that stb_image takes.
    if (bytes.size() < 8 || bytes.size() > kMaxPictureBytes || std::memcmp(bytes.data(), kSignature, 8) != 0)
        return std::nullopt;
    if (!png_within_limits(bytes)) return std::nullopt;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int len = static_cast<int>(bytes.size());
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(data, len, &w, &h, &comp)) return std::nullopt;
    if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide) return std::nullopt;
    stbi_uc* rgba = stbi_load_from_memory(data, len, &w, &h, &comp, 4);
    if (!rgba) return std::nullopt;
    Picture p{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h)};
    for (std::size_t i = 0; i < p.pixels.size(); ++i) {
        const stbi_uc* s = rgba + i * 4;
        p.pixels[i] = argb(s[3], s[0], s[1], s[2]);
    }
    stbi_image_free(rgba);
    return p;
}

bool picture_wants_keying(std::string_view name, const Picture& picture) {
    if (name == "emblem.png") return true;
    if (!name.starts_with("badge_")) return false;
    // A single pixel that isn't opaque shows the badge brings its own alpha, which keying would
    // overwrite.
    return std::all_of(picture.pixels.begin(), picture.pixels.end(),
                       [](std::uint32_t p) { return chan(p, 24) == 255; });
}

void key_picture(Picture& p) {
    int left = p.width, top = p.height, right = -1, bottom = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (brightest(p.pixels[static_cast<std::size_t>(y) * p.width + x]) >= 25) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return;
    Picture out{right - left + 1, bottom - top + 1, {}};
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const std::uint32_t s = p.pixels[static_cast<std::size_t>(y + top) * p.width + x + left];
            // Alpha climbs in a straight line from 0 at brightness 18 to 255 at 60, replacing the
            // old alpha: 25 gives (6375 - 4590) / 42 = 42. Pixels in the box below the crop's 25
            // can stay faintly visible, as 20 gives 12.
            const int a = std::clamp((255 * static_cast<int>(brightest(s)) - 4590) / 42, 0, 255);
            out.pixels[static_cast<std::size_t>(y) * out.width + x] =
                (s & 0x00FFFFFFu) | (static_cast<std::uint32_t>(a) << 24);
        }
    p = std::move(out);
}

std::optional<Picture> load_picture(const std::string& folder, std::string_view name) {
    if (folder.empty() || !plain_picture_name(name)) return std::nullopt;
    std::string bytes;
    const std::string path = folder + "/" + std::string(name);
    if (platform::read_regular_file(path, bytes, kMaxPictureBytes) != platform::ReadWhole::ok)
        return std::nullopt;
    std::optional<Picture> p = decode_png(bytes);
    if (p && picture_wants_keying(name, *p)) key_picture(*p);
    return p;
}

int picture_target_width(double width_dp, float scale) {
    const double e = std::round(width_dp * static_cast<double>(scale));
    // The negated test also sends NaN to 1, before any cast to int. A width of 21 at scale 1.5 is
    // 31.5 and rounds to 32.
    if (!(e >= 1.0)) return 1;
    return e > kMaxPictureSide ? kMaxPictureSide : static_cast<int>(e);
}

void shrink_picture(Picture& p, int target) {
    if (p.width < 1 || p.height < 1 || target < 1) return;
    // Halving comes first because sample blends at most four pixels, so one large step would skip
    // others. From 100 x 75 to 21 the widths go 50, 25, 21. Halved heights round down, so the
    // final height uses the loaded sides: 21 * 75 / 100 gives 16, where 25 x 18 would give 15.
    const int loaded_w = p.width, loaded_h = p.height;
    while (p.width >= 2 * target) p = scaled(p, p.width / 2, std::max(1, p.height / 2));
    if (p.width > target) {
        const int h =
            std::max(1, static_cast<int>(std::lround(static_cast<double>(target) * loaded_h / loaded_w)));
        p = scaled(p, target, h);
    }
}

void premultiply(Picture& p) {
    for (std::uint32_t& px : p.pixels) {
        // Division truncates, so 200 at alpha 128 becomes 100. Run it once per picture: a second
        // pass would darken translucent pixels again.
        const std::uint32_t a = chan(px, 24);
        px = argb(a, chan(px, 16) * a / 255, chan(px, 8) * a / 255, chan(px, 0) * a / 255);
    }
}

}  // namespace sdlfe
