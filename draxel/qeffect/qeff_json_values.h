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
