#pragma once
// The kit's own JSON reader for the updater's and the setup kit's files (update
// and setup catalogs, release lists, the kit's settings and live-values files).
// The most tolerant of the program's JSON readers and the quietest: it answers
// only success or failure, and each caller words its own sentence.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_tree.h"

namespace tolvek {

// Codes of JsonValue::kind. kJsonNumber is also every other bare word (True,
// 0x1F, Infinity); its meaning is the caller's.
using platform::kJsonBool;
using platform::kJsonList;
using platform::kJsonNull;
using platform::kJsonNumber;
using platform::kJsonObject;
using platform::kJsonString;

// A value: its kind; text() is a bare word exactly as written ("true",
// "null", a number, any other word) or a string's contents in UTF-8; items()
// a list's elements; members() an object's members in document order,
// duplicates included.
using JsonValue = platform::JsonTree;
using JsonMember = platform::JsonTreeMember;

// The state of one parse. The caller keeps the document alive while it is read.
struct JsonParser {
    explicit JsonParser(std::string_view document) : text(document) {}

    std::string_view text;
    std::uint64_t pos = 0;
};

// Reads one value at `depth` (0 for the top value); true when one value was
// read. A document is good when this succeeds at depth 0 and, after white
// space, the position has reached the end of the text. On failure the position
// stays where the failure was found.
bool json_parse_value(JsonParser& parser, JsonValue& value, int depth);

// Reads a string whose opening quotation mark is at the current position into
// `out`; false when there is none there or the string is bad.
bool json_parse_string(JsonParser& parser, std::string& out);

// Reads the four hex digits that follow a "\u" (the position is at the first of
// them); false when they are missing or not hex.
bool json_hex4(JsonParser& parser, std::uint32_t& unit);

// Reads a whole document: one value followed by nothing but white space.
bool json_parse_document(std::string_view document, JsonValue& value);

// The value of the first member named `name` of an object; null when the
// value is no object or has no such member.
const JsonValue* json_first_member(const JsonValue& object, std::string_view name);

}  // namespace tolvek
