// Feeds arbitrary bytes to the disc-image look over a stream (the sniff of the
// first sectors, the label, the root folder's records, the rule file's read),
// handed out in uneven pieces, and to the CUE text reader.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tolvek/sources/scan_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tolvek::SourceRule hdr{tolvek::SourceRule::disc, "data1.hdr", 65536, nullptr};
    tolvek::SourceRule small{tolvek::SourceRule::disc, "setup.exe", 100, nullptr};
    const std::vector<const tolvek::SourceRule*> rules{&hdr, &small};
    std::size_t at = 0;
    // Uneven pieces, from one byte to a few sectors, starting where the first
    // byte says (one byte at a time throughout made an image cost 40,000 reads).
    static constexpr std::size_t kPieces[] = {1, 1000, 3, 2352, 7, 4096, 2047, 6001};
    std::size_t piece = size ? data[0] % std::size(kPieces) : 0;
    const tolvek::source_detail::ImageLook look = tolvek::source_detail::look_into_image(
        [&](void* buffer, std::size_t n) -> std::int64_t {
            const std::size_t step = kPieces[piece++ % std::size(kPieces)];
            const std::size_t k = std::min({n, step, size - at});
            std::memcpy(buffer, data + at, k);
            at += k;
            return static_cast<std::int64_t>(k);
        },
        rules);
    if (look.rule && look.bytes.size() > look.rule->max_bytes) __builtin_trap();
    if (!look.rule && !look.bytes.empty()) __builtin_trap();
    // A CUE sheet is a few lines of text: its reader gets the first 8 KiB (the
    // whole of an image's 40 KB, mostly the zeros of its first sectors, read as
    // one line, cost more than the look itself).
    const std::size_t cue_size = std::min<std::size_t>(size, 8192);
    const auto entries =
        tolvek::source_detail::read_cue_text(std::string(reinterpret_cast<const char*>(data), cue_size));
    if (entries.size() > cue_size) __builtin_trap();
    return 0;
}
