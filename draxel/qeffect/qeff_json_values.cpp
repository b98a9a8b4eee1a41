/*
 * Reads members out of parsed JSON objects, converts them to the fixed-width values of an old
 * binary record, and appends such values to a growing byte image. A reader finds its member,
 * checks the kind, converts, and on a fault records a sentence and returns false, so callers can
 * chain reads and stop at the first failure. json_ptr is the exception: it returns the value
 * itself and signals failure through a flag. Node names become one-based positions in the
 * definition's list, which leaves 0 free for "none". DefWriter only appends, apart from u32_at, so
 * the order of its calls fixes the offset of every field.
 */
#include "draxel/qeffect/qeff_json_values.h"

#include <algorithm>
#include <cstring>

#include "draxel/qutl_json/members.h"

namespace qeff {

namespace {

using qutl_json::member_path;
using qutl_json::Value;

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
    // A null member and the numbers 0 and 1 are refused too; nothing but the two JSON literals
    // passes.
    if (v->kind != qutl_json::kBool)
        return qutl_json::report(error, *v, member_path(path, key), "not true or false");
    out = v->truth ? 1 : 0;
    return true;
}

bool json_choice(std::string& error, const Value& object, std::string_view path, std::string_view key,
                 const ChoiceName* table, std::size_t count, std::uint32_t& out) {
    const Value* v = json_member(error, object, path, key);
    if (!v) return false;
    // A value that is not a string skips the search and ends in the same message as an unknown
    // name. With json_interval's table that message is "not one of Time, Distance".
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
    // When the member is absent json_member has already recorded the fault, so the short circuit
    // only has to pass the failure on.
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
        // Each character adds six bits at the low end, and a byte leaves from the top as soon as
        // eight are held. For "TQ==", T is 19 and Q is 16: the bits become 19 x 64 + 16 = 1232
        // with 12 held, 1232 >> 4 gives the byte 77, and the four bits left over are dropped at
        // the "=".
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> held));
            // Keeps just the bits not yet written. At most six remain after a step, so the
            // accumulator never needs more than twelve.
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
    // The kind is tested first, so only a string reaches the decoder. If decoding fails, out holds
    // the bytes that came before the bad character.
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
    // The order of these names fixes the layout of the result: out[0] is min and out[1] is max.
    static const char* const kMinMax[] = {"min", "max"};
    const Value* v = json_member(error, object, path, key);
    return v && qutl_json::float_members(error, *v, member_path(path, key), kMinMax, 2, out);
}

// A linear search in which the first of two equal names wins. In {"door", "lamp"}, "lamp" gives 2
// and "sky" gives 0.
std::int32_t name_index(const std::vector<std::string>& names, std::string_view text) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == text) return static_cast<std::int32_t>(i + 1);
    return 0;
}

float rate(float from, float to, float time) {
    // The guard avoids a division by zero and lets an instant change carry a rate of 0. Going from
    // 2 to 8 in 3 seconds gives 2, and from 1 to 0 in 2 seconds gives -0.5.
    if (to == from || time == 0.0f) return 0.0f;
    return (to - from) / time;
}

bool json_floats(std::string& error, const Value& object, std::string_view path, std::string_view key,
                 std::uint32_t& flags, std::uint32_t bit, std::size_t count, float* out,
                 const char* const* names) {
    const Value* v = json_member(error, object, path, key);
    if (!v) return false;
    // Null is a success that leaves out as the caller prepared it; the clear flag bit is what
    // tells that no value was given.
    if (v->kind == qutl_json::kNull) return true;
    flags |= bit;
    const std::string at = member_path(path, key);
    // A single value is a bare number, not an object, so names is not touched here and may be null
    // when count is 1.
    if (count == 1) return qutl_json::get_float(error, *v, at, out[0]);
    return qutl_json::float_members(error, *v, at, names, count, out);
}

bool json_pos_or_input(std::string& error, const Value& object, std::string_view path, std::string_view key,
                       float out[3], std::uint32_t& kind) {
    const Value* v = json_member(error, object, path, key);
    if (!v) return false;
    // Set before the checks so that null needs no more work; the point in out is then left
    // unwritten.
    kind = 0;
    if (v->kind == qutl_json::kNull) return true;
    const std::string at = member_path(path, key);
    // Pos is looked for before json_xyz is called, so an object without it gets the general
    // message below rather than a complaint about a missing member. A bad coordinate is reported
    // under the key's own path, as in path.key.Pos.x.
    if (v->kind == qutl_json::kObject && v->find("Pos") != nullptr) {
        kind = 1;
        return json_xyz(error, *v, at, "Pos", out);
    }
    if (v->kind == qutl_json::kString && v->text() == "Input") {
        kind = 2;
        return true;
    }
    return qutl_json::report(error, *v, at, "not Pos or \"Input\"");
}

namespace {

bool node_lookup(std::string& error, const AnimDefContext& context, const Value& value, std::string_view at,
                 std::int16_t input_value, std::int16_t& out) {
    std::string name;
    if (!qutl_json::get_text_1252(error, value, at, name, 255)) return false;
    // Tested before the list, so a node that is itself called INPUT_NODE cannot be reached by
    // name. The caller chooses the number because the old fields differ in how they mark the input
    // node.
    if (name == "INPUT_NODE") {
        out = input_value;
        return true;
    }
    // Names are compared byte for byte, so context.nodes must hold them in the same encoding that
    // get_text_1252 produces.
    out = static_cast<std::int16_t>(name_index(context.nodes, name));
    if (out != 0) return true;
    return qutl_json::report(error, value, at, "no node \"" + name + "\" in the def's nodes");
}

}  // namespace

bool json_node_ref(std::string& error, const AnimDefContext& context, const Value& object,
                   std::string_view path, std::string_view key, std::int16_t input_value, std::int16_t& out) {
    const Value* v = json_member(error, object, path, key);
    return v && node_lookup(error, context, *v, member_path(path, key), input_value, out);
}

bool json_at_node(std::string& error, const AnimDefContext& context, const Value& object,
                  std::string_view path, std::int16_t& out) {
    const Value* v = json_member(error, object, path, "at_node");
    if (!v) return false;
    // Null has to be caught here, as node_lookup would try to read it as a name. A missing at_node
    // is still an error.
    if (v->kind == qutl_json::kNull) {
        out = 0;
        return true;
    }
    return node_lookup(error, context, *v, member_path(path, "at_node"), -200, out);
}

std::uint32_t json_ptr(std::string& error, const Value& ptrs, std::string_view key, bool has, bool& ok) {
    if (ptrs.kind == qutl_json::kNull) return has ? 0xFFFFFFFFu : 0u;
    std::int64_t v = 0;
    // The range is that of 32 unsigned bits, so the cast below loses nothing. ok is cleared on
    // failure but never set, so a caller can set it once, read several pointers and test it at the
    // end.
    if (!json_whole_member(error, ptrs, "$.ptrs", key, 0, 0xFFFFFFFFll, v)) {
        ok = false;
        return 0;
    }
    return static_cast<std::uint32_t>(v);
}

bool json_from_to(std::string& error, float run_time, const Value& object, std::string_view path,
                  float out[3]) {
    if (!qutl_json::float_member(error, object, path, "from", out[0]) ||
        !qutl_json::float_member(error, object, path, "to", out[1]))
        return false;
    // out becomes from, to and rate, in that order, so run_time must be known before this is
    // called.
    out[2] = rate(out[0], out[1], run_time);
    return true;
}

bool json_interval(std::string& error, const Value& object, std::string_view path, float& value,
                   std::uint32_t& kind) {
    static const ChoiceName kKinds[] = {{"Time", 0}, {"Distance", 1}};
    // Both values go into locals first, which keeps the outputs unchanged when the second read
    // fails.
    std::uint32_t k = 0;
    float v = 0;
    if (!json_choice(error, object, path, "interval_type", kKinds, 2, k) ||
        !qutl_json::float_member(error, object, path, "interval_value", v))
        return false;
    value = v;
    kind = k;
    return true;
}

bool json_list_at_most_6(std::string& error, const Value& value, std::string_view path) {
    if (!qutl_json::expect_list(error, value, path)) return false;
    if (value.items().size() > 6) return qutl_json::report(error, value, path, "more than 6");
    return true;
}

// The little-endian bytes of a number go in with one room check, not one per
// byte: a definition is mostly numbers.
void DefWriter::u16(std::uint16_t v) {
    // Shifting makes the order independent of the host: 0x1234 is stored as 34 12.
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    bytes.insert(bytes.end(), b, b + 2);
}

void DefWriter::u32(std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    bytes.insert(bytes.end(), b, b + 4);
}

void DefWriter::f32(float v) {
    std::uint32_t b = 0;
    // Copies the bit pattern rather than converting the number, so 1.0 goes in as 00 00 80 3F.
    std::memcpy(&b, &v, sizeof b);
    u32(b);
}

void DefWriter::block(const void* data, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // data must not point into bytes itself, because the insertion may move the vector's storage.
    bytes.insert(bytes.end(), p, p + count);
}

void DefWriter::u32_at(std::size_t offset, std::uint32_t v) {
    // The four bytes must already exist; indexing neither grows the vector nor checks the offset.
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

void DefWriter::put_text(std::string_view text, std::size_t size) {
    put_text_with_pad(text, {}, size);
}

void DefWriter::put_text_with_pad(std::string_view text, const std::vector<std::uint8_t>& pad,
                                  std::size_t size) {
    // Without this, size - 1 would wrap round to a huge length.
    if (size == 0) return;
    // Kept as an offset, not a pointer, because zeros may reallocate the vector.
    const std::size_t start = bytes.size();
    zeros(size);
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(bytes.data() + start, text.data(), length);
    // Starts one byte after the text so that its closing zero survives. With size 8, the text
    // "abc" and six pad bytes, four of them fill positions 4 to 7; a text of seven or more bytes
    // leaves room for none.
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
    // The zero must be written explicitly because the default text lies beneath. "door" gives
    // "door", a zero and "lt_node_name"; without the zero it would read as "doorult_node_name".
    bytes[start + length] = 0;
}

}  // namespace qeff
