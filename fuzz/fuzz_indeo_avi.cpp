// Reads any bytes as an AVI movie through the codec helper's own reader: both
// stream types, every sample's size and bytes, sound reads across chunks and
// the key frame searches.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/kv3indeo/avi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const std::uint32_t type : {indeo::kStreamVideo, indeo::kStreamAudio}) {
        auto s =
            indeo::AviStream::open(indeo::memory_source(std::vector<std::uint8_t>(data, data + size)), type);
        if (!s) continue;
        if (s->info().size() != indeo::kStreamInfoSize) __builtin_trap();
        const std::int32_t n = s->length() < 64 ? s->length() : 64;
        std::vector<std::uint8_t> buffer;
        for (std::int32_t i = -1; i <= n; ++i) {
            std::int64_t bytes = 0, samples = 0;
            if (s->read(i, 3, nullptr, 0, &bytes, &samples) == 0 && bytes >= 0 &&
                static_cast<std::uint64_t>(bytes) <= size) {
                buffer.assign(static_cast<std::size_t>(bytes) + 1, 0);
                s->read(i, 3, buffer.data(), static_cast<std::int64_t>(buffer.size()), &bytes, &samples);
                if (bytes < 0 || static_cast<std::uint64_t>(bytes) > buffer.size()) __builtin_trap();
            }
            for (const std::int32_t flags : {0x14, 0x11, 0x24, 0x21, 0x18})
                if (s->find_sample(i, flags) >= s->length()) __builtin_trap();
            // The format is at sample 0, even in an empty stream.
            if (s->find_sample(i, 0x44) > 0) __builtin_trap();
        }
    }
    return 0;
}
