#include "draxel/qeffect/qeff_json_values.h"

#include <algorithm>
#include <cstring>

#include "draxel/qutl_json/members.h"

namespace qeff {

namespace {

using qutl_json::Value;

std::string member_path(std::string_view path, std::string_view key) {
    std::string out(path);
    out += '.';
    out += key;
    return out;
}

// The base64 alphabet's value of a character, -1 outside it.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

constexpr char kDefaultName[] = "Default_node_name";

}  // namespace

const Value* json_member(std::string& error, const Value& object, std::string_view path,
                         std::string_view key) {
    return qutl_json::member_of_object(error, object, path, key);
}

bool json_bool(std::string& error, const Value& object, std::string_view path, std::string_view key,
               std::uint8_t& out) {
    const Value* v = json_member(error, object, path, key);
    if (!v) return false;
    if (v->kind != qutl_json::kBool)
        return qutl_json::report(error, *v, member_path(path, key), "not true or false");
    out = v->truth ? 1 : 0;
    return true;
}

bool json_choice(std::string& error, const Value& object, std::string_view path, std::string_view key,
                 const ChoiceName* table, std::size_t count, std::uint32_t& out) {
    const Value* v = json_member(error, object, path, key);
    if (!v) return false;
    if (v->kind == qutl_json::kString) {
        for (std::size_t i = 0; i < count; ++i) {
            if (v->text() == table[i].name) {
                out = table[i].number;
                return true;
            }
        }
    }
    std::string message = "not one of ";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) message += ", ";
        message += table[i].name;
    }
    return qutl_json::report(error, *v, member_path(path, key), message);
}

bool json_whole(std::string& error, const Value& value, std::string_view path, std::int64_t min,
                std::int64_t max, std::int64_t& out) {
    return qutl_json::get_whole_in(error, value, path, min, max, out);
}

bool json_whole_member(std::string& error, const Value& object, std::string_view path, std::string_view key,
                       std::int64_t min, std::int64_t max, std::int64_t& out) {
    const Value* v = json_member(error, object, path, key);
    return v && json_whole(error, *v, member_path(path, key), min, max, out);
}

bool base64_decode(std::string_view text, std::vector<std::uint8_t>& out) {
    out.clear();
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        if (c == '=') return true;
        const int v = sextet(c);
        if (v < 0) return false;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> held));
            bits &= (1u << held) - 1u;
        }
    }
    return true;
}

bool json_base64(std::string& error, const Value& object, std::string_view path, std::string_view key,
                 std::vector<std::uint8_t>& out) {
    const Value* v = json_member(error, object, path, key);
    if (!v) return false;
    if (v->kind == qutl_json::kNull) {
        out.clear();
        return true;
    }
    if (v->kind != qutl_json::kString || !base64_decode(v->text(), out))
        return qutl_json::report(error, *v, member_path(path, key), "not base64 text");
    return true;
}

bool json_xyz(std::string& error, const Value& object, std::string_view path, std::string_view key,
              float out[3]) {
    return qutl_json::vec3_member(error, object, path, key, out);
}

bool json_min_max(std::string& error, const Value& object, std::string_view path, std::string_view key,
                  float out[2]) {
    static const char* const kMinMax[] = {"min", "max"};
    const Value* v = json_member(error, object, path, key);
    return v && qutl_json::float_members(error, *v, member_path(path, key), kMinMax, 2, out);
}

void DefWriter::u16(std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
}

void DefWriter::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void DefWriter::f32(float v) {
    std::uint32_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    u32(b);
}

void DefWriter::block(const void* data, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + count);
}

void DefWriter::u32_at(std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

void DefWriter::put_text(std::string_view text, std::size_t size) {
    put_text_with_pad(text, {}, size);
}

void DefWriter::put_text_with_pad(std::string_view text, const std::vector<std::uint8_t>& pad,
                                  std::size_t size) {
    if (size == 0) return;
    const std::size_t start = bytes.size();
    zeros(size);
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(bytes.data() + start, text.data(), length);
    const std::size_t padded = std::min(size - length - 1, pad.size());
    if (padded > 0) std::memcpy(bytes.data() + start + length + 1, pad.data(), padded);
}

void DefWriter::put_over_default_name(std::string_view text, std::size_t size) {
    if (size == 0) return;
    const std::size_t start = bytes.size();
    zeros(size);
    std::memcpy(bytes.data() + start, kDefaultName, std::min(size, sizeof kDefaultName - 1));
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(bytes.data() + start, text.data(), length);
    bytes[start + length] = 0;
}

}  // namespace qeff
