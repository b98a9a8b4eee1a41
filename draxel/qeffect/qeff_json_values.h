#pragma once
// The small readers that take one member of a JSON object of the data tool's
// forms, check that it has the form and range its old fixed-width field can
// hold, and convert it; on a fault each records one sentence naming the line
// and JSON path of the value ("line 40 (at $.sequences[2].at): 300: past
// 0..255"). The world and animation readers are built from them, and write
// into DefWriter.
//
// Every reader first takes the error collector (only its first sentence is
// kept), then the object and its path, then the member's key; it reports at
// the object's path, a point and the key. Outputs written before a fault are
// of no further use.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qutl_json/qutl_json.h"

namespace qeff {

// The object check, then the member lookup (a null member exists): the
// member's value, or null after "not an object ({..})" at `path` or
// "no \"KEY\"" at `path`.
const qutl_json::Value* json_member(std::string& error, const qutl_json::Value& object, std::string_view path,
                                    std::string_view key);

// true or false as one byte 1 or 0; anything else is "not true or false".
bool json_bool(std::string& error, const qutl_json::Value& object, std::string_view path,
               std::string_view key, std::uint8_t& out);

struct ChoiceName {
    const char* name;
    std::uint32_t number;
};
// A string equal, byte for byte, to a name of the table: that name's number.
// Anything else is "not one of " and all the names joined with ", ". `out` is
// untouched on failure.
bool json_choice(std::string& error, const qutl_json::Value& object, std::string_view path,
                 std::string_view key, const ChoiceName* table, std::size_t count, std::uint32_t& out);

// A whole number (no ".", "e" or "E") within min..max, reported at `path`
// itself; "300: past 0..255" past the range.
bool json_whole(std::string& error, const qutl_json::Value& value, std::string_view path, std::int64_t min,
                std::int64_t max, std::int64_t& out);
bool json_whole_member(std::string& error, const qutl_json::Value& object, std::string_view path,
                       std::string_view key, std::int64_t min, std::int64_t max, std::int64_t& out);

// Standard base64: "=" ends the text (whatever follows it); any other
// character outside the alphabet, spaces and line breaks included, fails.
// Bits that do not make a whole byte at the end are dropped. `out` is emptied
// first.
bool base64_decode(std::string_view text, std::vector<std::uint8_t>& out);
// A base64 string, or null for no bytes; else "not base64 text".
bool json_base64(std::string& error, const qutl_json::Value& object, std::string_view path,
                 std::string_view key, std::vector<std::uint8_t>& out);

// {x, y, z} and {min, max}: each component a number that fits a float, read
// at path.key (a bad component at path.key.x).
bool json_xyz(std::string& error, const qutl_json::Value& object, std::string_view path, std::string_view key,
              float out[3]);
bool json_min_max(std::string& error, const qutl_json::Value& object, std::string_view path,
                  std::string_view key, float out[2]);

// What the event readers know of the definition they are in: its names, the
// names of its lists (references to an entry are its position + 1, 0 none),
// how many animation references it has and where its motion scripts come
// from. Built once the definition's lists have been read.
struct AnimDefContext {
    std::string name;
    std::string anim_name;
    std::vector<std::string> nodes, lights, puffers, dynamic_sounds, static_sounds, effects;
    std::size_t anim_refs = 0;
    // The world's parsed script documents in the metadata's order, or none.
    const std::vector<qutl_json::Value>* scripts = nullptr;
    // The parsed document of the file named so (followed by ".json"), or
    // null; empty when the caller has no documents to offer.
    std::function<const qutl_json::Value*(std::string_view name)> loader;
};

// Position + 1 of the first entry equal to `text`; 0 when there is none.
std::int32_t name_index(const std::vector<std::string>& names, std::string_view text);

// (to - from) / time in float arithmetic; 0 when the ends are equal or the
// time is 0.
float rate(float from, float to, float time);

// Null: nothing written and the flag word untouched. Else `bit` is set first,
// then one number (count 1) or an object of the named numbers is read.
bool json_floats(std::string& error, const qutl_json::Value& object, std::string_view path,
                 std::string_view key, std::uint32_t& flags, std::uint32_t bit, std::size_t count, float* out,
                 const char* const* names);

// Null: kind 0; an object with Pos {x, y, z}: kind 1 and the point; the
// string "Input": kind 2. Else "not Pos or \"Input\"".
bool json_pos_or_input(std::string& error, const qutl_json::Value& object, std::string_view path,
                       std::string_view key, float out[3], std::uint32_t& kind);

// A node name of the definition (position + 1), or "INPUT_NODE" for
// `input_value`. Else 0 and "no node \"X\" in the def's nodes".
bool json_node_ref(std::string& error, const AnimDefContext& context, const qutl_json::Value& object,
                   std::string_view path, std::string_view key, std::int16_t input_value, std::int16_t& out);
// The member at_node: null 0, "INPUT_NODE" -200, else a node name.
bool json_at_node(std::string& error, const AnimDefContext& context, const qutl_json::Value& object,
                  std::string_view path, std::int16_t& out);

// A stored pointer from the definition's ptrs member (reported at "$.ptrs").
// Null ptrs: 4294967295 when the part is present (`has`), else 0. A failure
// gives 0 and clears `ok`.
std::uint32_t json_ptr(std::string& error, const qutl_json::Value& ptrs, std::string_view key, bool has,
                       bool& ok);

// The members from and to of `object` and the rate over `run_time`.
bool json_from_to(std::string& error, float run_time, const qutl_json::Value& object, std::string_view path,
                  float out[3]);

// interval_type (Time 0, Distance 1) and interval_value of `object`; the
// outputs are set only when both read.
bool json_interval(std::string& error, const qutl_json::Value& object, std::string_view path, float& value,
                   std::uint32_t& kind);

// A list of at most 6 elements ("not a list ([..])", "more than 6").
bool json_list_at_most_6(std::string& error, const qutl_json::Value& value, std::string_view path);

// The growing byte image of an old record: fields appended at its end, all
// multi-byte numbers little-endian.
class DefWriter {
public:
    std::vector<std::uint8_t> bytes;

    std::size_t size() const { return bytes.size(); }
    void zeros(std::size_t count) { bytes.insert(bytes.end(), count, 0); }
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float v);
    void block(const void* data, std::size_t count);
    void block(const std::vector<std::uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
    // Overwrites four bytes already written.
    void u32_at(std::size_t offset, std::uint32_t v);

    // A `size`-byte text field: the first min(length, size - 1) bytes of the
    // text, then zeros.
    void put_text(std::string_view text, std::size_t size);
    // The same, with the bytes after the text's zero taken from `pad` as far
    // as it and the field reach.
    void put_text_with_pad(std::string_view text, const std::vector<std::uint8_t>& pad, std::size_t size);
    // A 32-byte node name laid over "Default_node_name": what the name does not
    // cover behind its zero keeps the rest of that text.
    void put_default_node_name(std::string_view text) { put_over_default_name(text, 32); }
    // The same for a field of `size` bytes (a world node's is 36).
    void put_over_default_name(std::string_view text, std::size_t size);
};

}  // namespace qeff
