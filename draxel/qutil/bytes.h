#pragma once
// Little-endian byte writers for the files the program writes itself.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korv3 {

// Appends the value's four bytes, lowest first (one growth of the vector, not four).
inline void append_u32_le(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    const std::size_t at = bytes.size();
    bytes.resize(at + 4);
    std::uint8_t* out = bytes.data() + at;
    out[0] = static_cast<std::uint8_t>(value & 0xffu);
    out[1] = static_cast<std::uint8_t>((value >> 8) & 0xffu);
    out[2] = static_cast<std::uint8_t>((value >> 16) & 0xffu);
    out[3] = static_cast<std::uint8_t>((value >> 24) & 0xffu);
}

}  // namespace korv3
