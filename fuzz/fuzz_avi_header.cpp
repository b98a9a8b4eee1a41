// Reads any bytes as an old movie's AVI headers: the chunk walk, the lists,
// the index with either offset base and the sound chunks it joins; then
// writes the header file and reads it back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/kv3import/movie_header.h"
#include "tools/kv3import/movie_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kv3import::MovieHeader h;
    std::string error;
    const bool ok = kv3import::read_avi_bytes(bytes, h, error);
    if (h.video.format.size() > size || h.audio.format.size() > size) __builtin_trap();
    if (!ok) {
        if (error != "not an AVI" && error != "no video stream") __builtin_trap();
        return 0;
    }
    kv3import::MovieHeader back;
    kv3import::read_fmvh_text(kv3import::fmv_text(h), back);
    if (!back.has_fmv_mark || back.video.format != h.video.format || back.video.length != h.video.length ||
        back.has_audio != h.has_audio)
        __builtin_trap();
    if (kv3import::wav_bytes(h).size() < 28 + h.sound.size()) __builtin_trap();
    return 0;
}
