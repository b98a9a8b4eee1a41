#pragma once
// Test-only: a reader node tree written out whole (kinds, numbers, texts), so
// that two readings of the same bytes can be compared as one string.

#include <string>

#include "draxel/qreader/node.h"

namespace kv3test::qrd {

inline std::string tree_text(const qrdr::Node* node) {
    if (node == nullptr) return "null";
    switch (node->type) {
        case qrdr::kWhole:
            return "i" + std::to_string(node->value.i);
        case qrdr::kDecimal:
            return "f" + std::to_string(node->value.f);
        case qrdr::kText:
            return "t'" + std::string(node->value.text) + "'";
        case qrdr::kList: {
            std::string out = "(";
            for (int k = 1; k < node->value.list[0].value.i; ++k) {
                out += tree_text(&node->value.list[k]);
                out += " ";
            }
            return out + ")";
        }
        default:
            return "?" + std::to_string(node->type);
    }
}

}  // namespace kv3test::qrd
