#pragma once
// The lenient JSON reader for the games catalog and the release lists. It reads
// JSON as the maker's servers write it, checks only the structure, and reports
// the first structural error with its byte offset; the values are checked by the
// catalog's own rules through JsonFields.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qutil/utf8.h"
#include "platform/json_tree.h"

namespace upgrades::update {

// Codes of JsonValue::kind.
using platform::kJsonBool;
using platform::kJsonList;
using platform::kJsonNull;
using platform::kJsonNumber;
using platform::kJsonObject;
using platform::kJsonString;

// A value: its kind, its truth (a bool's), text() a number's characters as
// written or a string's contents in UTF-8, items() a list's elements and
// members() an object's members in document order, duplicates included.
using JsonValue = platform::JsonTree;
using JsonMember = platform::JsonTreeMember;

// The state of one parse. The caller keeps the document alive while it is read.
struct JsonParser {
    explicit JsonParser(std::string_view document) : text(document) {}

    // Records message + " at byte " + pos unless an error is already held, so
    // only the first error counts. Always false, so parse steps can return it.
    bool fail(std::string_view message);

    std::string error;
    std::string_view text;
    std::uint64_t pos = 0;
};

// Parses one value at `depth` (0 for the document's top value); true on success.
// A document is read by parsing at depth 0, skipping white space and recording
// "text after the value" through fail() when any byte remains.
bool json_parse(JsonParser& parser, JsonValue& value, int depth);

// Reads a whole document that way: one value at depth 0, then only white space.
// False with the first failure (its message, " at byte " and the offset) in
// `error`; `error` is emptied first.
bool json_parse_document(std::string_view text, JsonValue& value, std::string& error);

// The value of the first member named `key` byte for byte, or nullptr. A value
// that is not an object has no members and finds nothing.
const JsonValue* json_find(const JsonValue& object, std::string_view key);

// Reads named members of one object. A failed read returns false and records its
// problem unless one is already recorded, so a caller may read several members
// and look at `errors` once.
struct JsonFields {
    const JsonValue& object;
    // Names the object in messages, such as "the catalog".
    std::string where;
    // The caller's collector; keeps the first problem only.
    std::string& errors;

    // A number member read as atoi reads it: the leading integer part.
    bool number(std::string_view name, std::int32_t& out);
    // A string member; a missing optional member leaves `out` untouched and
    // succeeds.
    bool text(std::string_view name, std::string& out, bool required);
    // Records where + ": " + message unless `errors` already holds a text; false.
    bool fail(std::string_view message);
};

// With a list of notes, moves `error` into it, empties `error` and returns true
// (the caller goes on with its next entry). Without one, returns false and
// leaves `error` in place for the caller to report.
bool json_note(std::vector<std::string>* notes, std::string& error);

// Appends a code point in UTF-8 (one byte below 0x80, two below 0x800, three up
// to 0xFFFF, four above).
using qutl::append_utf8;

}  // namespace upgrades::update
