#pragma once
// One value of the game's JSON reader written back as compact JSON text (no
// spaces, no line breaks; numbers as the document spelled them, members in
// document order), so that a member of a larger document, such as a model
// file's own materials list, can be handed on as a document of its own.

#include <string>
#include <string_view>

#include "draxel/qutl_json/qutl_json.h"

namespace korv3::anim_defs {

// The value as compact JSON text; null, and a kind the reader does not make,
// as "null".
std::string json_text(const qutl_json::Value& value);

// The text as a JSON string with its quotes: the quotation mark and the
// backslash escaped, bytes below 32 as \u00XX, every other byte unchanged.
std::string json_quote(std::string_view text);

}  // namespace korv3::anim_defs
