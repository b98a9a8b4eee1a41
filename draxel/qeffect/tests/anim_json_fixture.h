#pragma once
// Test-side pieces for the animation JSON reader: a byte writer for the
// expected images (built field by field from the record tables, never by the
// reader), a JSON definition made from member texts, one event of each of the
// 39 kinds with its expected body, and a world of documents holding them.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qeffect/qeff_json_values.h"

namespace anim_json_test {

using Bytes = std::vector<std::uint8_t>;

// Little-endian fields appended one after the other.
struct Exp {
    Bytes b;
    Exp& u8(std::uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Exp& u16(std::uint16_t v) {
        return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8));
    }
    Exp& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    Exp& u32(std::uint32_t v) {
        return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16));
    }
    Exp& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Exp& f(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Exp& fs(std::initializer_list<float> v) {
        for (float x : v) f(x);
        return *this;
    }
    Exp& zeros(std::size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    // A text field of `size` bytes: the text, then zeros.
    Exp& text(const std::string& t, std::size_t size) {
        const std::size_t at = b.size();
        zeros(size);
        std::memcpy(b.data() + at, t.data(), t.size());
        return *this;
    }
    // A 32-byte node name laid over "Default_node_name".
    Exp& node_name(const std::string& t) {
        const std::size_t at = b.size();
        text("Default_node_name", 32);
        std::memcpy(b.data() + at, t.data(), t.size());
        b[at + t.size()] = 0;
        return *this;
    }
    Exp& bytes(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// The members of a definition document, in the order they are written; a
// test replaces the texts it needs.
using Members = std::vector<std::pair<std::string, std::string>>;
Members default_def();
void set(Members& m, const std::string& key, const std::string& json);
std::string to_json(const Members& m);

// The definition context every kind row is read in: nodes n1, n2; light l1;
// puffer p1; dynamic sound d1; static sound s1; effect e1; one anim_ref; one
// script document (no frames).
const qeff::AnimDefContext& kinds_context();
// The same lists as the members of a definition document.
Members kinds_def();

struct KindRow {
    const char* kind;
    std::uint8_t number;
    std::string json;
    Bytes body;
};
// One event of each kind, as a test writes it by hand from the kinds' tables.
const std::vector<KindRow>& kind_rows();

// metadata.json for mission "Unknown", gravity -9.5, the given definitions and
// scripts, no anim_list entries.
std::string metadata(const std::vector<std::string>& defs, const std::vector<std::string>& scripts = {});

// The world of the end-to-end checks: one definition "all" (kinds_def) whose
// one sequence holds one event of each kind, and the script "spin".
std::map<std::string, std::string> all_kinds_world();
// Its image, built by hand.
Bytes all_kinds_image();

}  // namespace anim_json_test
