#pragma once
// MD5, kept only to check the files that installer cabinets store with an MD5
// beside them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tolvek {

// Incremental MD5. A fresh record starts with the standard initial state.
struct Md5 {
    std::uint32_t s[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    std::uint8_t block[64] = {};  // input not yet compressed
    std::size_t fill = 0;         // bytes held in `block` (0 to 63)
    std::uint64_t total = 0;      // bytes given so far

    void update(const void* data, std::size_t size);
    // Pads the message and gives the 16 raw digest bytes (each state word low
    // byte first). The record is used up afterwards.
    void final(std::uint8_t out[16]);
};

// The 16 raw digest bytes of a buffer.
void md5(const void* data, std::size_t size, std::uint8_t out[16]);

// The digest of a file's raw bytes as 32 lower-case hexadecimal digits, read
// in 1 MiB pieces, so memory stays small whatever the file's size. An empty
// text means the file cannot be read: it is missing, is no regular file, or a
// read failed.
std::string md5_file(const std::filesystem::path& path);

}  // namespace tolvek
