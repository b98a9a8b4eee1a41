#pragma once
// Value readers shared by the weapon file and the weapon keys: the reader's
// lookups plus the raw forms of the old weapon reader, which takes an item's
// four bytes as they are stored.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"

namespace korv3::weapon_values {

// The list's count word C (items + 1); 0 when the node is no list.
inline std::int32_t list_count(const qrdr::Node* node) {
    if (node == nullptr || node->type != qrdr::kList || node->value.list == nullptr) return 0;
    return node->value.list[0].value.i;
}

// Item `n` (from 1) of a list, or null when the list has no such item.
inline const qrdr::Node* item(const qrdr::Node* list, std::int32_t n) {
    if (n < 1 || n >= list_count(list)) return nullptr;
    return &list->value.list[n];
}

// The node a "first item" key stands for: a list's first item, else itself.
inline const qrdr::Node* first(const qrdr::Node* node) {
    if (node == nullptr) return nullptr;
    if (node->type == qrdr::kList) return item(node, 1);
    return node;
}

// A number's four bytes (whole or decimal) as a float, unconverted.
inline bool raw_float(const qrdr::Node* node, float* out) {
    if (node == nullptr || (node->type != qrdr::kWhole && node->type != qrdr::kDecimal)) return false;
    std::memcpy(out, &node->value.i, 4);
    return true;
}

// A number's four bytes as a float, 0 for anything else.
inline float raw_float_or_zero(const qrdr::Node* node) {
    float f = 0;
    raw_float(node, &f);
    return f;
}

// A number's four bytes as a 32-bit value, 0 for anything else.
inline std::int32_t raw_word(const qrdr::Node* node) {
    if (node == nullptr || (node->type != qrdr::kWhole && node->type != qrdr::kDecimal)) return 0;
    return node->value.i;
}

// A key whose float is taken without conversion (first item).
inline bool get_raw_float(const qrdr::Node* node, const char* key, float* out) {
    return raw_float(first(qrdr::find_value(node, key)), out);
}

// A text item, or null.
inline const char* text_of(const qrdr::Node* node) {
    if (node == nullptr || node->type != qrdr::kText) return nullptr;
    return node->value.text;
}

// A float truncated to 32 bits; values past the range (and NaN) give 0.
inline std::int32_t trunc_to_int(float v) {
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
    return static_cast<std::int32_t>(v);
}

}  // namespace korv3::weapon_values
