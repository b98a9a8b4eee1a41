// Reads any bytes as an imported movie's header text, as the main program
// does when it opens an imported movie, and runs the key searches over it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korv3/fmvimport/imported_movie.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korv3::FmvHeader h;
    const bool valid = korv3::fmv_header_read(std::string_view(reinterpret_cast<const char*>(data), size), h);
    if (valid && (!h.has_video || h.video_format.empty())) __builtin_trap();
    korv3::ImportedMovie m;
    m.key_frames = h.key_frames;
    for (const std::int32_t position : {-1, 0, 7, 1 << 30})
        for (const std::int32_t flags : {0x10, 0x14}) {
            const std::int32_t found = m.find_sample(position, flags);
            if (found != -1 && ((flags & 0x04) ? found > position : found < position)) __builtin_trap();
        }
    return 0;
}
