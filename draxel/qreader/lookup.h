#pragma once
// Key lookups and value getters on reader node trees. Reader data is written
// as keys followed by their values inside lists: a text item names a key and
// the item after it is the key's value.
//
// Keys are compared byte for byte (case-sensitive). No getter reports
// anything: on failure it returns false (or null) and leaves its output as it
// was, so callers set their defaults before asking. Every key search tells
// the key observer (draxel/qreader/key_observer.h) of its key first.

#include <cstdint>

#include "draxel/qreader/node.h"

namespace qrdr {

// ---- Key searches.

// Null unless `node` is a list. Walks elements `start` to C - 1: a list element
// is searched first (recursively, from 1) and a hit there is returned at once;
// a text element equal to the key gives the element after it. Like every
// key search here it tells the observer first; "silent" is the old name of a
// search that logs nothing when the key is absent (and none here does).
Node* find_value_silent(const Node* node, const char* key, std::int32_t start);

// find_value_silent(node, key, 1).
Node* find_value(const Node* node, const char* key);

// Tells the observer; then, without descending into sub-lists, returns the
// element after the first text equal to the key among elements `start` to C - 1.
Node* find_in_list(const Node* node, const char* key, std::int32_t start);

// ---- Key getters (depth-first search from element 1, except get_text_from).

// A text, or a list whose first item is a text; null otherwise.
char* get_text(const Node* node, const char* key);
// As get_text, but the key is sought flat from `start` as in find_in_list;
// only the first text equal to the key counts.
char* get_text_from(const Node* node, const char* key, std::int32_t start);
// A whole number, or a list whose first item is one (decimals are refused).
bool get_int(const Node* node, const char* key, std::int32_t* out);
// A whole number (converted) or a decimal, or a list whose first item is one.
bool get_float(const Node* node, const char* key, float* out);
// Lists of at least 3 (2) items; each item converted on its own, an item of
// another type leaving its output element unchanged.
bool get_vec3(const Node* node, const char* key, float out[3]);
bool get_vec2(const Node* node, const char* key, float out[2]);
bool get_int3(const Node* node, const char* key, std::int32_t out[3]);
bool get_int2(const Node* node, const char* key, std::int32_t out[2]);
// 0 or 1, as node_bool.
bool get_bool_int(const Node* node, const char* key, std::int32_t* out);
// 1 when the boolean is 1, else 0.
bool get_bool(const Node* node, const char* key, std::uint8_t* out);

// ---- Node conversions (no key, no observer). A list node stands for its
// first item when it has one (C >= 2); otherwise the list itself is tested.

// A whole number gives 1 when not zero, else 0; the texts "true"/"on" give 1 and
// "false"/"off" give 0 (ASCII case ignored). With a null output it only
// answers whether the node is a boolean.
bool node_bool(const Node* node, std::int32_t* out);
// A whole number gives itself when 0 or 1, else 2; the texts "true"/"on" give 1,
// "false"/"off"/"none"/"default" give 0 (ASCII case ignored). Output may be null.
bool node_keyword(const Node* node, std::int32_t* out);
// False when `out` is null; a text gives its pointer, the whole number 0 a null
// pointer.
bool node_text(const Node* node, char** out);
// A whole number is converted, a decimal copied.
bool node_float(const Node* node, float* out);
// The node itself must be a list of at least 3 (2, 3) items. Whole numbers are
// converted to float and decimals copied; for integer outputs decimals are
// truncated toward zero through 64 bits and the low 32 bits kept.
bool node_vec3(const Node* node, float out[3]);
bool node_int2(const Node* node, std::int32_t out[2]);
bool node_int3(const Node* node, std::int32_t out[3]);

}  // namespace qrdr
