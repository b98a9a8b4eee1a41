#pragma once
// MD5, kept only to check the files that installer cabinets store with an MD5
// beside them.

#include <cstddef>
#include <cstdint>

namespace tolvek {

// The 16 raw digest bytes of a buffer (each state word low byte first).
void md5(const void* data, std::size_t size, std::uint8_t out[16]);

}  // namespace tolvek
