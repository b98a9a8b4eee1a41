#include "tolvek/kit/catalog_entry.h"

#include <cstddef>

namespace tolvek {
namespace {

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool parse_json_object(std::string_view text, JsonValue& value) {
    JsonParser parser(text);
    if (!json_parse_value(parser, value, 0)) return false;
    while (parser.pos < text.size() && is_c_space(text[parser.pos])) ++parser.pos;
    return parser.pos == text.size() && value.kind == kJsonObject;
}

const JsonValue* first_member(const JsonValue& object, std::string_view name) {
    if (object.kind != kJsonObject) return nullptr;
    for (const JsonMember& m : object.members())
        if (m.name() == name) return &m.value;
    return nullptr;
}

const JsonValue* catalog_game_entry(const JsonValue& games, std::string_view game_key,
                                    const std::function<void(const std::string&)>& log) {
    const JsonValue* chosen = nullptr;
    std::size_t count = 0;
    for (const JsonValue& item : games.items()) {
        const JsonValue* key = first_member(item, "key");
        if (!key || key->kind != kJsonString || key->text() != game_key) continue;
        chosen = &item;
        ++count;
    }
    // Differs from the old game: the sources and the live values both take
    // the last entry with the game's key (the live values took every one),
    // and the entries passed over are said in the log.
    if (count > 1 && log)
        log("the catalog has " + std::to_string(count) + " entries for " + std::string(game_key) +
            ": the last one is used, the earlier ones are passed over");
    return chosen;
}

}  // namespace tolvek
