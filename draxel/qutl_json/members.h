#pragma once
// Member readers: each checks one member of one JSON object, converts it, and
// on any fault records one sentence naming the line and the JSON path of the
// faulty value ("line 40 (at $.nodes[3]): no \"name\""). The converters of the
// data tool's JSON forms read their documents through them.
//
// All take the error collector first (only its first sentence is kept), then
// the object, the object's path and, where named, the member's name; a member's
// own path is the object's path, a point and the name. On failure the output
// is not to be used.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qutl_json/qutl_json.h"

namespace qutl_json {

// The JSON path of an object's member: the object's path, a point and the
// name ("$.nodes[3]" and "name" give "$.nodes[3].name").
std::string member_path(std::string_view path, std::string_view name);
// The JSON path of a list's element: the list's path and the index in
// brackets ("$.anim_list" and 2 give "$.anim_list[2]").
std::string element_path(std::string_view path, std::size_t index);

// One list value without elements, made once and never changed, for a list
// member written as null. It begins on no line, so a fault later reported on
// it names line 0.
const Value& empty_list();

// The object check and the member lookup alone: null after either fault.
const Value* member_of_object(std::string& error, const Value& value, std::string_view path, std::string_view name);

// A string member as Windows-1252 text of at most `max_chars` characters.
bool text_member(std::string& error, const Value& object, std::string_view path, std::string_view name,
                 std::string& out, std::uint64_t max_chars);
// A number member as a 32-bit float.
bool float_member(std::string& error, const Value& object, std::string_view path, std::string_view name,
                  float& out);
// A whole number 0..4294967295.
bool unsigned_member(std::string& error, const Value& object, std::string_view path, std::string_view name,
                     std::uint32_t& out);
// A number written without ".", "e" or "E" within min..max ("not a whole
// number"; else its text, ": past ", min, "..", max). A text longer than 12
// characters counts as the largest (or, with "-", the smallest) 64-bit number,
// so it fails every range in use. `out` is left alone on failure.
bool get_whole_in(std::string& error, const Value& value, std::string_view path, std::int64_t min, std::int64_t max,
                  std::int64_t& out);
// A signed whole number within min..max.
bool whole_member(std::string& error, const Value& object, std::string_view path, std::string_view name,
                  std::int32_t& out, std::int32_t min, std::uint32_t max);
// A list of at most `max_items` elements; null reads as the shared empty list.
const Value* list_member(std::string& error, const Value& object, std::string_view path, std::string_view name,
                         std::size_t max_items);
// A member that may be null or a list; `present` tells whether it is a list.
// For null the null value itself is returned.
const Value* list_member_or_null(std::string& error, const Value& object, std::string_view path,
                                 std::string_view name, bool& present);
// `count` float members of the object, in table order.
bool float_members(std::string& error, const Value& object, std::string_view path, const char* const* names,
                   std::size_t count, float* out);
// A member {x, y, z} of three floats.
bool vec3_member(std::string& error, const Value& object, std::string_view path, std::string_view name,
                 float out[3]);
// A member {a: {x, y, z}, b: {x, y, z}}: appends a.x .. b.z to `out`, each as
// four little-endian bytes.
bool bbox_member(std::string& error, const Value& object, std::string_view path, std::string_view name,
                 std::vector<std::uint8_t>& out);

struct FlagName {
    const char* name;
    std::uint32_t bit;  // 0: the name is accepted and sets nothing
};
// The member "flags", an object of true/false members named from the table,
// as a bit mask.
bool flags_member(std::string& error, const Value& object, std::string_view path, const FlagName* table,
                  std::size_t count, std::uint32_t& out);
// A string member that must be one of `names`; its position among them.
bool enum_member(std::string& error, const Value& object, std::string_view path, std::string_view name,
                 const char* const* names, std::size_t count, std::uint32_t& out);

}  // namespace qutl_json
