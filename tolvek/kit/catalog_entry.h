#pragma once
// What the readers of the signed setup catalog share: the one JSON object a
// catalog must be, the first member of a name, and the game's entry in the
// catalog's "games" list, chosen by one rule for every reader.

#include <functional>
#include <string>
#include <string_view>

#include "tolvek/json/json.h"

namespace tolvek {

// One JSON object filling the whole text but for white space.
bool parse_json_object(std::string_view text, JsonValue& value);

// The first member of that name of an object, or null.
const JsonValue* first_member(const JsonValue& object, std::string_view name);

// The game's entry among the items of `games` (a list): the last object whose
// first "key" member is a text equal, byte for byte, to `game_key`; null when
// none is. When several carry the key, `log` (may be empty) hears once that
// the earlier ones are passed over.
const JsonValue* catalog_game_entry(const JsonValue& games, std::string_view game_key,
                                    const std::function<void(const std::string&)>& log);

}  // namespace tolvek
