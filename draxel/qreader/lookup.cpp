#include "draxel/qreader/lookup.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "draxel/qreader/key_observer.h"
#include "draxel/qutil/compat.h"

namespace qrdr {

namespace {

bool is_list(const Node* node) {
    return node != nullptr && node->type == kList && node->value.list != nullptr;
}

std::int32_t count_of(const Node* list) {
    return list->value.list[0].value.i;
}

bool is_key(const Node* element, const char* key) {
    return element->type == kText && element->value.text != nullptr &&
           std::strcmp(element->value.text, key) == 0;
}

// The key getters' first-item rule: a list stands for its element 1 whatever
// its count (an empty list meets its closing element, which no getter takes).
const Node* first_item_unchecked(const Node* node) {
    return is_list(node) ? &node->value.list[1] : node;
}

// The node conversions' rule: element 1 only when the list has an item.
const Node* first_item(const Node* node) {
    return is_list(node) && count_of(node) >= 2 ? &node->value.list[1] : node;
}

// Finds the key's value depth-first (the search tells the observer).
const Node* lookup(const Node* node, const char* key) {
    return find_value_silent(node, key, 1);
}

bool to_float(const Node* item, float* out) {
    if (item->type == kWhole) {
        *out = static_cast<float>(item->value.i);
        return true;
    }
    if (item->type == kDecimal) {
        *out = item->value.f;
        return true;
    }
    return false;
}

bool to_int(const Node* item, std::int32_t* out) {
    if (item->type == kWhole) {
        *out = item->value.i;
        return true;
    }
    if (item->type == kDecimal) {
        // Truncated through 64 bits; the low 32 bits are kept, as the old game's conversion did.
        const auto wide = static_cast<std::uint64_t>(compat::trunc_to_i64(item->value.f));
        *out = static_cast<std::int32_t>(static_cast<std::uint32_t>(wide & 0xffffffffu));
        return true;
    }
    return false;
}

// A list of at least `n` items; each item converted on its own, an item of
// another type leaving its output element as it was.
bool floats_of(const Node* node, float* out, std::int32_t n) {
    if (!is_list(node) || count_of(node) - 1 < n) return false;
    const Node* items = node->value.list;
    for (std::int32_t k = 0; k < n; ++k) to_float(&items[k + 1], &out[k]);
    return true;
}

bool ints_of(const Node* node, std::int32_t* out, std::int32_t n) {
    if (!is_list(node) || count_of(node) - 1 < n) return false;
    const Node* items = node->value.list;
    for (std::int32_t k = 0; k < n; ++k) to_int(&items[k + 1], &out[k]);
    return true;
}

bool equals_any(const char* text, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        if (compat::stricmp_ascii(text, word) == 0) return true;
    }
    return false;
}

std::int32_t clamp_start(std::int32_t start) {
    // Element 0 is the first there is; a start before it would read before the array.
    return start < 0 ? 0 : start;
}

}  // namespace

Node* find_value_silent(const Node* node, const char* key, std::int32_t start) {
    // Told here, in the one search every getter ends in, so that no way of
    // looking a key up escapes the observer.
    if (key != nullptr) tell_key_observer(key, node);
    if (!is_list(node) || key == nullptr) return nullptr;

    // Depth-first, a sub-list searched when it is met; walked with a stack of
    // our own so that no tree, however deep, can exhaust the call stack. The
    // frames of the usual depths are kept without an allocation (every key
    // looked up comes here, many thousands of times a load).
    struct Frame {
        Node* array;
        std::int32_t next;
        std::int32_t count;
    };
    constexpr std::size_t kNearFrames = 32;
    Frame near[kNearFrames];
    std::vector<Frame> far;  // the frames past the first kNearFrames
    std::size_t depth = 1;
    near[0] = {node->value.list, clamp_start(start), count_of(node)};
    while (depth > 0) {
        Frame& top = depth <= kNearFrames ? near[depth - 1] : far.back();
        if (top.next >= top.count) {
            if (depth > kNearFrames) far.pop_back();
            --depth;
            continue;
        }
        Node* element = &top.array[top.next++];
        if (is_list(element)) {
            const Frame frame{element->value.list, 1, count_of(element)};
            if (depth < kNearFrames) {
                near[depth] = frame;
            } else {
                far.push_back(frame);
            }
            ++depth;
        } else if (is_key(element, key)) {
            return element + 1;
        }
    }
    return nullptr;
}

Node* find_value(const Node* node, const char* key) {
    return find_value_silent(node, key, 1);
}

Node* find_in_list(const Node* node, const char* key, std::int32_t start) {
    tell_key_observer(key, node);
    if (!is_list(node) || key == nullptr) return nullptr;
    Node* array = node->value.list;
    const std::int32_t count = count_of(node);
    for (std::int32_t i = clamp_start(start); i < count; ++i) {
        if (is_key(&array[i], key)) return &array[i + 1];
    }
    return nullptr;
}

char* get_text(const Node* node, const char* key) {
    const Node* value = lookup(node, key);
    if (value == nullptr) return nullptr;
    value = first_item_unchecked(value);
    return value->type == kText ? value->value.text : nullptr;
}

char* get_text_from(const Node* node, const char* key, std::int32_t start) {
    const Node* value = find_in_list(node, key, start);
    if (value == nullptr) return nullptr;
    value = first_item_unchecked(value);
    return value->type == kText ? value->value.text : nullptr;
}

bool get_int(const Node* node, const char* key, std::int32_t* out) {
    const Node* value = lookup(node, key);
    if (value == nullptr) return false;
    value = first_item_unchecked(value);
    if (value->type != kWhole) return false;
    *out = value->value.i;
    return true;
}

bool get_float(const Node* node, const char* key, float* out) {
    const Node* value = lookup(node, key);
    if (value == nullptr) return false;
    return to_float(first_item_unchecked(value), out);
}

bool get_vec3(const Node* node, const char* key, float out[3]) {
    return floats_of(lookup(node, key), out, 3);
}

bool get_vec2(const Node* node, const char* key, float out[2]) {
    return floats_of(lookup(node, key), out, 2);
}

bool get_int3(const Node* node, const char* key, std::int32_t out[3]) {
    return node_int3(lookup(node, key), out);
}

bool get_int2(const Node* node, const char* key, std::int32_t out[2]) {
    return node_int2(lookup(node, key), out);
}

bool get_bool_int(const Node* node, const char* key, std::int32_t* out) {
    return node_bool(lookup(node, key), out);
}

bool get_bool(const Node* node, const char* key, std::uint8_t* out) {
    std::int32_t value = 0;
    if (!node_bool(lookup(node, key), &value)) return false;
    *out = value == 1 ? 1 : 0;
    return true;
}

bool node_bool(const Node* node, std::int32_t* out) {
    if (node == nullptr) return false;
    node = first_item(node);
    std::int32_t value = 0;
    if (node->type == kWhole) {
        value = node->value.i != 0 ? 1 : 0;
    } else if (node->type == kText && node->value.text != nullptr) {
        if (equals_any(node->value.text, {"true", "on"})) {
            value = 1;
        } else if (equals_any(node->value.text, {"false", "off"})) {
            value = 0;
        } else {
            return false;
        }
    } else {
        return false;
    }
    if (out != nullptr) *out = value;
    return true;
}

bool node_keyword(const Node* node, std::int32_t* out) {
    if (node == nullptr) return false;
    node = first_item(node);
    std::int32_t value = 0;
    if (node->type == kWhole) {
        value = node->value.i == 0 || node->value.i == 1 ? node->value.i : 2;
    } else if (node->type == kText && node->value.text != nullptr) {
        if (equals_any(node->value.text, {"true", "on"})) {
            value = 1;
        } else if (equals_any(node->value.text, {"false", "off", "none", "default"})) {
            value = 0;
        } else {
            return false;
        }
    } else {
        return false;
    }
    if (out != nullptr) *out = value;
    return true;
}

bool node_text(const Node* node, char** out) {
    if (out == nullptr || node == nullptr) return false;
    node = first_item(node);
    if (node->type == kText) {
        *out = node->value.text;
        return true;
    }
    if (node->type == kWhole && node->value.i == 0) {
        *out = nullptr;
        return true;
    }
    return false;
}

bool node_float(const Node* node, float* out) {
    if (node == nullptr) return false;
    return to_float(first_item(node), out);
}

bool node_vec3(const Node* node, float out[3]) {
    return floats_of(node, out, 3);
}

bool node_int2(const Node* node, std::int32_t out[2]) {
    return ints_of(node, out, 2);
}

bool node_int3(const Node* node, std::int32_t out[3]) {
    return ints_of(node, out, 3);
}

}  // namespace qrdr
