#pragma once
// Test-only writer of the reader's binary form. A small tree description
// (whole numbers, decimals, texts, lists) becomes the bytes of a `.qrd` entry;
// raw pieces break the form on purpose: a list whose count word lies, a text
// whose length word lies (negative or too long), a bare word (a bad type word,
// a lone count) or any raw bytes.
//
//   using namespace kv3test::qrd;
//   std::string bytes = encode(list({text("pos"), list({decimal(1), decimal(2), decimal(3)})}));

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/qbd_writer.h"

namespace kv3test::qrd {

struct Item {
    enum class Kind { kWhole, kDecimal, kText, kList, kRaw };
    Kind kind = Kind::kWhole;
    std::int32_t whole = 0;
    float decimal = 0.0f;
    std::string bytes;                   // text bytes, or raw bytes
    std::vector<Item> items;             // list items
    std::optional<std::int32_t> length;  // written instead of the text's length
    std::optional<std::int32_t> count;   // written instead of the list's count (items + 1)
};

inline Item whole(std::int32_t v) {
    Item it;
    it.kind = Item::Kind::kWhole;
    it.whole = v;
    return it;
}

inline Item decimal(float v) {
    Item it;
    it.kind = Item::Kind::kDecimal;
    it.decimal = v;
    return it;
}

inline Item text(std::string_view bytes) {
    Item it;
    it.kind = Item::Kind::kText;
    it.bytes = std::string(bytes);
    return it;
}

// A text whose length word says `length` whatever `bytes` holds.
inline Item text_with_length(std::int32_t length, std::string_view bytes = {}) {
    Item it = text(bytes);
    it.length = length;
    return it;
}

inline Item list(std::vector<Item> items) {
    Item it;
    it.kind = Item::Kind::kList;
    it.items = std::move(items);
    return it;
}

// A list whose count word says `count` whatever `items` holds.
inline Item list_with_count(std::int32_t count, std::vector<Item> items = {}) {
    Item it = list(std::move(items));
    it.count = count;
    return it;
}

// Bytes written as they are.
inline Item raw(std::string_view bytes) {
    Item it;
    it.kind = Item::Kind::kRaw;
    it.bytes = std::string(bytes);
    return it;
}

// One little-endian word written as it is (a bad type word, say).
inline Item word(std::uint32_t v) {
    std::string b;
    put_u32(b, v);
    return raw(b);
}

inline void encode_to(std::string& out, const Item& it) {
    switch (it.kind) {
        case Item::Kind::kWhole:
            put_u32(out, 1);
            put_i32(out, it.whole);
            break;
        case Item::Kind::kDecimal:
            put_u32(out, 2);
            put_f32(out, it.decimal);
            break;
        case Item::Kind::kText:
            put_u32(out, 3);
            put_i32(out, it.length.value_or(static_cast<std::int32_t>(it.bytes.size())));
            out += it.bytes;
            break;
        case Item::Kind::kList:
            put_u32(out, 4);
            put_i32(out, it.count.value_or(static_cast<std::int32_t>(it.items.size() + 1)));
            for (const Item& item : it.items) encode_to(out, item);
            break;
        case Item::Kind::kRaw:
            out += it.bytes;
            break;
    }
}

inline std::string encode(const Item& it) {
    std::string out;
    encode_to(out, it);
    return out;
}

// Several nodes back to back (entries that follow one another, say).
inline std::string encode(const std::vector<Item>& items) {
    std::string out;
    for (const Item& it : items) encode_to(out, it);
    return out;
}

// A list nested `levels` deep (levels >= 1), the innermost holding `inner`.
inline Item nested(int levels, std::vector<Item> inner = {}) {
    Item it = list(std::move(inner));
    for (int i = 1; i < levels; ++i) {
        Item outer = list({});
        outer.items.push_back(std::move(it));
        it = std::move(outer);
    }
    return it;
}

}  // namespace kv3test::qrd
