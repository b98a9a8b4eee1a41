#pragma once
// A texture archive of flat 16-bit pictures, as the image library reads it,
// for the 2D host's tests.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sdlfe::test {

// Writes `v` little-endian over the four bytes at `at`.
inline void put32(std::string& s, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff);
}

struct Picture {
    std::string name;
    std::int16_t width, height;
    std::uint16_t fill;
};

inline std::string archive_bytes(const std::vector<Picture>& pictures) {
    std::string s(24 + 40 * pictures.size(), '\0');
    put32(s, 4, 1);
    put32(s, 12, static_cast<std::int32_t>(pictures.size()));
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        const std::size_t e = 24 + 40 * i;
        std::memcpy(&s[e], p.name.data(), p.name.size());
        put32(s, e + 32, static_cast<std::int32_t>(s.size()));
        put32(s, e + 36, -1);
        std::string h(16, '\0');
        h[0] = 0x01;  // sixteen-bit pixels
        h[4] = static_cast<char>(p.width & 0xff);
        h[5] = static_cast<char>(p.width >> 8);
        h[6] = static_cast<char>(p.height & 0xff);
        h[7] = static_cast<char>(p.height >> 8);
        std::string pixels;
        for (int k = 0; k < p.width * p.height; ++k) {
            pixels += static_cast<char>(p.fill & 0xff);
            pixels += static_cast<char>(p.fill >> 8);
        }
        s += h + pixels;
    }
    return s;
}

}  // namespace sdlfe::test
