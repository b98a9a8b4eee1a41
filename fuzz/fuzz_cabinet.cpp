// Feeds arbitrary bytes to the installer cabinet reader: a 4-byte length of
// the header file, the header file, then the cabinet file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tolvek/disc/installshield.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::size_t header_size = static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1]) << 8 |
                              static_cast<std::size_t>(data[2]) << 16 | static_cast<std::size_t>(data[3]) << 24;
    header_size = std::min(header_size, size - 4);
    const std::vector<std::uint8_t> hdr(data + 4, data + 4 + header_size);
    const std::vector<std::uint8_t> cab(data + 4 + header_size, data + size);
    std::vector<tolvek::CabFile> files;
    std::string error;
    if (!tolvek::read_installshield(hdr, cab, &files, &error) && error.empty()) __builtin_trap();
    std::vector<tolvek::CabListing> listing;
    if (!tolvek::list_installshield(hdr, listing, &error) && error.empty()) __builtin_trap();
    return 0;
}
