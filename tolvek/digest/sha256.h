#pragma once
// SHA-256, the identity of files everywhere in the kit: manifests, download
// checksums, install records. Every digest leaves here as 64 lower-case
// hexadecimal digits, the digest's bytes in order, high nibble first.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tolvek {

// One 64-byte block compressed into the chaining state `h`: with the
// processor's SHA instructions where it has them, else in portable code.
void sha256_compress(std::uint32_t h[8], const std::uint8_t block[64]);
// The same in portable code on every processor (what the tests compare with).
void sha256_compress_portable(std::uint32_t h[8], const std::uint8_t block[64]);
// Whether this processor's SHA instructions do the compression.
bool sha256_uses_processor_instructions();

// Incremental SHA-256. A fresh record starts with the standard initial state.
struct Sha256 {
    std::uint32_t h[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                          0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    std::uint8_t block[64] = {};  // input not yet compressed
    std::uint64_t fill = 0;       // bytes held in `block` (0 to 63)
    std::uint64_t total = 0;      // bytes given so far

    void update(const void* data, std::size_t size);
    // Pads the message and returns the digest. The record is used up afterwards.
    std::string final_hex();
};

// The digest of a buffer in one call.
std::string sha256_text(const void* data, std::size_t size);

// The digest of a file's raw bytes, read in 1 MiB pieces. A path given as a
// std::string is taken as UTF-8. An empty text means the file cannot be read:
// it is missing, is a folder, or a read failed.
std::string sha256_file(const std::filesystem::path& path);

}  // namespace tolvek
