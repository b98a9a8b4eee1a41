#pragma once
// Little-endian byte writers for the files the program writes itself.

#include <cstdint>
#include <vector>

namespace korv3 {

// Appends the value's four bytes, lowest first.
inline void append_u32_le(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xffu));
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xffu));
    bytes.push_back(static_cast<std::uint8_t>((value >> 16) & 0xffu));
    bytes.push_back(static_cast<std::uint8_t>((value >> 24) & 0xffu));
}

}  // namespace korv3
