// Counts the pictures of any bytes read as an imported movie's MPEG-1 stream,
// as the main program does when it opens an imported movie, with and without
// a need that stops the count early.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "korv3/fmvimport/mpeg1_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (file == nullptr) return 0;
    const std::uint64_t all = korv3::count_pictures(file);
    // A picture takes at least its start code, its header and a slice's start code.
    if (all > size / 10) __builtin_trap();
    if (korv3::count_pictures(file, 1) != (all > 0 ? 1 : 0)) __builtin_trap();
    std::fclose(file);
    return 0;
}
