#pragma once
// The sound configuration's reader nodes as its readers walk them: a list's
// items are elements 1 to C - 1 of its array, element C closing it.
// Internal to the sound module.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "draxel/qreader/node.h"

namespace qsnd::items {

inline bool is_list(const qrdr::Node* node) {
    return node != nullptr && node->type == qrdr::kList && node->value.list != nullptr;
}

inline std::int32_t item_count(const qrdr::Node* node) {
    return is_list(node) ? std::max(node->value.list[0].value.i - 1, 0) : 0;
}

// Item n (from 1) of a list; n = count + 1 is the closing element, of no type.
inline const qrdr::Node* item(const qrdr::Node* list, std::int32_t n) {
    return &list->value.list[n];
}

inline const char* text_of(const qrdr::Node* node) {
    return node != nullptr && node->type == qrdr::kText ? node->value.text : nullptr;
}

// A text equal to `text`.
inline bool is_text(const qrdr::Node* node, const char* text) {
    const char* t = text_of(node);
    return t != nullptr && std::strcmp(t, text) == 0;
}

// A whole number (converted) or a decimal.
inline bool number_of(const qrdr::Node* node, float& out) {
    if (node == nullptr) return false;
    if (node->type == qrdr::kWhole) {
        out = static_cast<float>(node->value.i);
        return true;
    }
    if (node->type == qrdr::kDecimal) {
        out = node->value.f;
        return true;
    }
    return false;
}

}  // namespace qsnd::items
