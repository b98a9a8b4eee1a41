#pragma once
// Whether a run of bytes is all 0, read eight at a time: the rows of a
// picture or a map that are mostly empty are passed over quickly.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

inline bool all_zero(const std::uint8_t* bytes, std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, bytes + i, 8);
        if (eight != 0) return false;
    }
    for (; i < count; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

}  // namespace platform
