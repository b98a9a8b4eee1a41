#include "draxel/qreader/node_skip.h"

#include "draxel/qreader/node.h"

namespace qrdr {

namespace {

constexpr int kDeepest = 64;

std::uint32_t word_at(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::optional<std::size_t> skip_reader_node(const std::uint8_t* bytes, std::size_t size, std::size_t position,
                                            int depth) {
    if (bytes == nullptr) return std::nullopt;
    // One pass without recursion: the items still to skip of each open list,
    // innermost last. A node is read at depth `depth` plus the lists open.
    const int base = depth < 0 ? 0 : depth;
    std::uint32_t left[kDeepest + 2];
    int open = 0;
    std::size_t at = position;
    for (;;) {
        if (base + open > kDeepest) return std::nullopt;
        if (at > size || size - at < 8) return std::nullopt;
        const std::uint32_t type = word_at(bytes + at);
        const std::uint32_t value = word_at(bytes + at + 4);
        at += 8;
        switch (type) {
            case kWhole:
            case kDecimal:
                break;
            case kText:
                if (value > size - at) return std::nullopt;
                at += value;
                break;
            case kList:
                if (value == 0) return std::nullopt;
                if (value > 1) {
                    left[open++] = value - 1;
                    continue;
                }
                break;
            default:
                return std::nullopt;
        }
        // The node is whole: it counts as one item of each list it closes.
        while (open > 0 && --left[open - 1] == 0) --open;
        if (open == 0) return at;
    }
}

}  // namespace qrdr
