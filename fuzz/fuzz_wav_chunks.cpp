// Reads any bytes as an imported movie's WAV file: the chunk walk to "data",
// then sound reads over it with both silences.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "korv3/fmvimport/imported_movie.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korv3::ImportedMovie m;
    m.sound = korv3::wav_data_chunk(std::string_view(reinterpret_cast<const char*>(data), size));
    if (m.sound.size() > size) __builtin_trap();
    m.audio_format.assign(16, 0);
    m.audio_format[14] = size % 2 ? 8 : 16;
    m.audio_info.sample_size = static_cast<std::uint32_t>(size % 5);
    std::vector<std::uint8_t> buffer(64);
    for (const std::int32_t start : {-1, 0, 3, 1 << 20})
        m.read(start, 9, buffer.data(), static_cast<std::int32_t>(buffer.size()));
    return 0;
}
