#pragma once
// Small readers of the dialog sections' list values: the count node first,
// then the items (an empty list holds none). Private to the 2D objects.

#include <algorithm>
#include <cstdint>

#include "draxel/qreader/node.h"
#include "draxel/qtwod/layout_place.h"

namespace qtwod::detail {

// The node count of a list (items + 1), 0 for anything that is not a list.
inline std::int32_t node_count(const qrdr::Node* node) {
    if (node == nullptr || node->type != qrdr::kList || node->value.list == nullptr) return 0;
    const std::int32_t c = node->value.list[0].value.i;
    return c > 0 ? c : 0;
}
// Items of a list, 1 to count - 1; null outside.
inline const qrdr::Node* item(const qrdr::Node* node, std::int32_t i) {
    if (i < 1 || i >= node_count(node)) return nullptr;
    return &node->value.list[i];
}
inline bool is_text(const qrdr::Node* n) { return n != nullptr && n->type == qrdr::kText && n->value.text; }
inline bool is_whole(const qrdr::Node* n) { return n != nullptr && n->type == qrdr::kWhole; }
inline bool is_decimal(const qrdr::Node* n) { return n != nullptr && n->type == qrdr::kDecimal; }
inline bool is_list(const qrdr::Node* n) { return n != nullptr && n->type == qrdr::kList; }
inline std::int32_t whole_or(const qrdr::Node* n, std::int32_t fallback) {
    return is_whole(n) ? n->value.i : fallback;
}
// The layout sum of the 2D objects (draxel/qtwod/layout_place.h).
using ::qtwod::kLayoutReach;
using ::qtwod::placed;
// A colour (r g b) of a list: r + 256 g + 65536 b of the low bytes.
inline std::uint32_t colour_of(const qrdr::Node* list) {
    const auto b = [&](std::int32_t i) { return static_cast<std::uint32_t>(whole_or(item(list, i), 0)) & 0xFFu; };
    return b(1) | (b(2) << 8) | (b(3) << 16);
}

}  // namespace qtwod::detail
