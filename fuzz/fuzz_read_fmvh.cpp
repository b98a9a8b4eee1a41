// Reads any bytes as a compact copy's movie header file (STEM.fmvh) by name,
// as the converter reads it.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "tools/kv3import/movie_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_read_fmvh");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    kv3import::MovieHeader h;
    if (!kv3import::read_fmvh(path, h)) return 0;
    // Two hexadecimal digits make one byte: never more bytes than half the text.
    if (h.video.format.size() > size / 2 || h.audio.format.size() > size / 2) __builtin_trap();
    return 0;
}
