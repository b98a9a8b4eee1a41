#pragma once
// Writes a tree of the kit's JSON reader back to compact JSON text (no spaces,
// no line breaks), so that reading it again gives the same tree.

#include <string>
#include <string_view>

#include "tolvek/json/json.h"

namespace tolvek {

// Appends the value's JSON text to `out`. Literals and numbers come out exactly
// as they were read; texts escape the quotation mark, the backslash and bytes
// below 32 ("\u000a"), every other byte as it is.
void write_json_value(const JsonValue& value, std::string& out);

// Appends the text as a JSON string, quotes included, escaped as above. The
// game's own JSON writer quotes through it too.
void write_json_text(std::string_view text, std::string& out);

}  // namespace tolvek
