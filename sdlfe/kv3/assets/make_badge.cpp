// Build-time generator of the game's own pictures: the badge, which the
// in-game setup menu shows beside its title and the launcher beside the
// game's name (a hexagon in the menu's accent orange around a dark field with
// a slanted "3"), and the cog of the launcher's settings buttons. Drawn here
// sample by sample, so the tree holds no picture bytes. Usage:
//   make_badge <out.png> [badge|cog]
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

constexpr int kSide = 128;
constexpr int kSamples = 4;  // a side, for smooth edges

struct Rgba {
    double r, g, b, a;
};

constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kAccent{242, 165, 31, 1};   // the menu's accent
constexpr Rgba kField{32, 25, 20, 1};      // its panel colour
constexpr Rgba kFigure{247, 245, 244, 1};  // its text colour

// A hexagon standing on a point, centred on the picture, of circumradius r.
bool in_hexagon(double x, double y, double r) {
    const double dx = std::fabs(x - kSide / 2.0);
    const double dy = std::fabs(y - kSide / 2.0);
    const double inner = r * std::sqrt(3.0) / 2.0;
    return dx <= inner && dx / 2.0 + dy * std::sqrt(3.0) / 2.0 <= inner;
}

bool in_box(double x, double y, double left, double top, double right, double bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

// The "3": three bars and the right stem, slanted forward.
bool in_three(double x, double y) {
    const double sx = x + (y - kSide / 2.0) * 0.18;
    return in_box(sx, y, 44, 32, 86, 44) || in_box(sx, y, 56, 58, 86, 70) || in_box(sx, y, 44, 84, 86, 96) ||
           in_box(sx, y, 74, 32, 86, 96);
}

// A cog of eight teeth with a hole, in the text colour, centred on the picture.
bool in_cog(double x, double y) {
    const double dx = x - kSide / 2.0;
    const double dy = y - kSide / 2.0;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r < 18.0) return false;
    if (r <= 46.0) return true;
    if (r > 62.0) return false;
    // Eight teeth, each a little under half of its step wide.
    const double step = 2.0 * 3.14159265358979323846 / 8.0;
    double a = std::atan2(dy, dx) / step;
    a -= std::floor(a);
    return a < 0.42;
}

Rgba sample_cog(double x, double y) { return in_cog(x, y) ? kFigure : kClear; }

Rgba sample_badge(double x, double y) {
    if (in_three(x, y)) return kFigure;
    if (in_hexagon(x, y, 52)) return kField;
    if (in_hexagon(x, y, 62)) return kAccent;
    return kClear;
}

void put_be32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xff));
}

std::string chunk(const char* type, const std::string& body) {
    std::string out;
    put_be32(out, static_cast<std::uint32_t>(body.size()));
    const std::string typed = std::string(type, 4) + body;
    out += typed;
    put_be32(out, static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(typed.data()),
                                                   static_cast<uInt>(typed.size()))));
    return out;
}

// 8-bit RGBA, every row unfiltered.
std::string picture_png(Rgba (*shade)(double, double)) {
    std::string rows;
    for (int y = 0; y < kSide; ++y) {
        rows.push_back('\0');
        for (int x = 0; x < kSide; ++x) {
            Rgba sum = kClear;
            for (int j = 0; j < kSamples; ++j)
                for (int i = 0; i < kSamples; ++i) {
                    const Rgba s = shade(x + (i + 0.5) / kSamples, y + (j + 0.5) / kSamples);
                    sum = {sum.r + s.r * s.a, sum.g + s.g * s.a, sum.b + s.b * s.a, sum.a + s.a};
                }
            const std::array<double, 4> px = {sum.a > 0 ? sum.r / sum.a : 0, sum.a > 0 ? sum.g / sum.a : 0,
                                              sum.a > 0 ? sum.b / sum.a : 0,
                                              255.0 * sum.a / (kSamples * kSamples)};
            for (const double v : px) rows.push_back(static_cast<char>(std::lround(v)));
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                  reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()), 9) != Z_OK)
        return {};
    packed.resize(packed_size);
    std::string header;
    put_be32(header, kSide);
    put_be32(header, kSide);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) +
           chunk("IEND", "");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc == 3 ? argv[2] : "badge";
    if ((argc != 2 && argc != 3) || (kind != "badge" && kind != "cog")) {
        std::fprintf(stderr, "usage: make_badge <out.png> [badge|cog]\n");
        return 2;
    }
    const std::string png = picture_png(kind == "cog" ? sample_cog : sample_badge);
    const std::filesystem::path out = argv[1];
    const std::filesystem::path part = out.string() + ".part";
    {
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        file.write(png.data(), static_cast<std::streamsize>(png.size()));
        if (png.empty() || !file.flush()) {
            std::fprintf(stderr, "make_badge: cannot write %s\n", part.string().c_str());
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(part, out, ec);
    if (ec) {
        std::fprintf(stderr, "make_badge: cannot rename %s: %s\n", part.string().c_str(),
                     ec.message().c_str());
        return 1;
    }
    return 0;
}
