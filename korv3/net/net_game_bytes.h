#pragma once
// Little-endian reads and writes of the game messages' fields, and a zeroed
// message with its header. Internal to the network mission's sources.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace korv3 {

inline std::uint16_t rd16(const std::uint8_t* m, std::size_t at) {
    return static_cast<std::uint16_t>(m[at] | (m[at + 1] << 8));
}
inline std::uint32_t rd32(const std::uint8_t* m, std::size_t at) {
    return static_cast<std::uint32_t>(m[at]) | (static_cast<std::uint32_t>(m[at + 1]) << 8) |
           (static_cast<std::uint32_t>(m[at + 2]) << 16) | (static_cast<std::uint32_t>(m[at + 3]) << 24);
}
inline float rdf(const std::uint8_t* m, std::size_t at) {
    const std::uint32_t bits = rd32(m, at);
    float f = 0.0F;
    std::memcpy(&f, &bits, 4);
    return f;
}
inline void wr16(std::vector<std::uint8_t>& m, std::size_t at, std::uint16_t v) {
    m[at] = static_cast<std::uint8_t>(v);
    m[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void wr32(std::vector<std::uint8_t>& m, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) m[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void wrf(std::vector<std::uint8_t>& m, std::size_t at, float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    wr32(m, at, bits);
}
// A zeroed message of the type whose length field is the total length.
inline std::vector<std::uint8_t> message(std::uint16_t type, std::uint32_t length) {
    std::vector<std::uint8_t> m(length, 0);
    wr16(m, 0, type);
    wr16(m, 2, static_cast<std::uint16_t>(length));
    return m;
}

// The game's millisecond count through the vehicle operations; 0 without it.
std::uint32_t net_clock_ms();

}  // namespace korv3
