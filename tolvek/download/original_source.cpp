#include "tolvek/download/original_source.h"

#include <charconv>
#include <cstdio>

#include "tolvek/json/json.h"

namespace tolvek {
namespace {

const JsonValue* member(const JsonValue& object, std::string_view name) {
    if (object.kind != kJsonObject) return nullptr;
    for (const JsonMember& m : object.members)
        if (m.name == name) return &m.value;
    return nullptr;
}

std::string text_of(const JsonValue& object, std::string_view name) {
    const JsonValue* v = member(object, name);
    return v && v->kind == kJsonString ? v->text : std::string();
}

bool is_lower_hex64(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool is_plain_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
    return true;
}

}  // namespace

bool read_setup_catalog(std::string_view catalog, const std::string& game_key, bool allow_file,
                        std::vector<OriginalSource>& sources, std::string& error, const std::string&) {
    sources.clear();
    error.clear();
    JsonParser parser(catalog);
    JsonValue top;
    if (!json_parse_value(parser, top, 0) || top.kind != kJsonObject) {
        error = "the catalog is not JSON";
        return false;
    }
    const JsonValue* games = member(top, "games");
    if (!games || games->kind != kJsonList) {
        error = "the catalog has no games list";
        return false;
    }
    const JsonValue* game = nullptr;
    for (const JsonValue& g : games->items)
        if (text_of(g, "key") == game_key) {
            game = &g;
            break;
        }
    if (!game) {
        error = "the catalog has no entry " + game_key;
        return false;
    }
    const JsonValue* list = member(*game, "sources");
    if (list && list->kind == kJsonList) {
        for (const JsonValue& s : list->items) {
            OriginalSource source;
            source.url = text_of(s, "url");
            source.sha256 = text_of(s, "sha256");
            source.name = text_of(s, "name");
            source.note = text_of(s, "note");
            const JsonValue* size = member(s, "size");
            const bool url_ok = source.url.rfind("https://", 0) == 0 ||
                                (allow_file && source.url.rfind("file:///", 0) == 0);
            bool size_ok = size && size->kind == kJsonNumber;
            if (size_ok) {
                const char* end = size->text.data() + size->text.size();
                size_ok = std::from_chars(size->text.data(), end, source.size).ptr == end && source.size > 0;
            }
            if (!url_ok || !is_lower_hex64(source.sha256) || !is_plain_name(source.name) || !size_ok) continue;
            sources.push_back(std::move(source));
        }
    }
    if (sources.empty()) {
        error = "the catalog lists no source of the game's files";
        return false;
    }
    return true;
}

std::string size_words(std::uint64_t bytes) {
    const double x = static_cast<double>(bytes) / 1000000.0;
    char text[64];
    if (x < 1)
        std::snprintf(text, sizeof text, "%.0f KB", static_cast<double>(bytes) / 1000.0);
    else if (x < 10)
        std::snprintf(text, sizeof text, "%.1f MB", x);
    else
        std::snprintf(text, sizeof text, "%.0f MB", x);
    return text;
}

}  // namespace tolvek
