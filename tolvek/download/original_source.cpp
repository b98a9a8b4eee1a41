/*
 * Turns the text of a setup catalog into the download sources of one game. The catalog is parsed,
 * the game's entry is looked up, and two lists of that entry are read one after the other into the
 * same vector, so original sources stand ahead of compact ones and each list keeps its own order.
 * A list with one malformed item adds nothing, yet does not take back what the other list gave.
 * The small character and field checks at the top decide what counts as malformed.
 */
#include "tolvek/download/original_source.h"

#include <algorithm>
#include <charconv>

#include "tolvek/kit/catalog_entry.h"
#include "tolvek/kit/versions.h"

namespace tolvek {
namespace {

// Counted per list, so one entry can give at most eight sources.
constexpr std::size_t kMaxListSources = 4;

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A text member that is present must be a text; a missing one is fine.
bool absent_or_text(const JsonValue& item, std::string_view name) {
    // Once this has passed, later code can take the member's text without looking at its kind
    // again.
    const JsonValue* v = first_member(item, name);
    return !v || v->kind == kJsonString;
}

const JsonValue* non_empty_text(const JsonValue& item, std::string_view name) {
    const JsonValue* v = first_member(item, name);
    return v && v->kind == kJsonString && !v->text().empty() ? v : nullptr;
}

// 1 to 12 decimal digits, not 0.
bool read_size(const JsonValue* size, std::uint64_t& out) {
    if (!size || size->kind != kJsonNumber) return false;
    const std::string_view t = size->text();
    // Twelve digits reach 999,999,999,999 at most, which fits 64 bits, so the conversion below
    // cannot overflow and its result needs no check.
    if (t.empty() || t.size() > 12) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    std::uint64_t value = 0;
    std::from_chars(t.data(), t.data() + t.size(), value);
    if (value == 0) return false;
    out = value;
    return true;
}

}  // namespace

bool is_source_address(std::string_view address, bool allow_file) {
    std::string_view part;
    if (allow_file && address.size() >= 8 && address.starts_with("file:///")) {
        // The cut keeps the third slash, so the byte check below sees a path from the root; there
        // is no host to test.
        part = address.substr(7);
    } else {
        if (address.size() < 8 || !address.starts_with("https://")) return false;
        part = address.substr(8);
        // Without a slash everything left is taken as the host, so a query placed directly after
        // the host name is refused by the character test.
        const std::string_view host = part.substr(0, part.find('/'));
        if (host.empty() || host.size() > 253 || host.find('.') == std::string_view::npos ||
            host.find("..") != std::string_view::npos || host.front() == '.' || host.front() == '-' ||
            host.back() == '.')
            return false;
        // A colon or an at sign fails here, which is what keeps ports and user names out.
        for (char c : host)
            if (!is_alnum(c) && c != '-' && c != '.') return false;
    }
    if (address.size() >= 2 && address.find("..") != std::string_view::npos) return false;
    // Bytes above 127 fail whether char is signed or not: they are either negative, and so below
    // '!', or larger than '~'.
    for (char c : part)
        if (c < '!' || c > '~' || c == '\\') return false;
    return true;
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name.size() > 120) return false;
    if (name.front() == ' ' || name.front() == '.') return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        if (is_alnum(c)) continue;
        // Slash, backslash and colon are not in this set, so a name that passes cannot lead into
        // another folder.
        if (std::string_view(" -_.()',").find(c) == std::string_view::npos) return false;
    }
    return true;
}

bool read_catalog_sources(const JsonValue& entry, std::string_view list, bool compact, bool allow_file,
                          const std::string& version, std::vector<OriginalSource>& sources,
                          std::string& error) {
    const JsonValue* items = first_member(entry, list);
    if (!items) return true;
    const std::string its = "its " + std::string(list);
    // An entry may leave a list out, but a list that is present must hold at least one item.
    if (items->kind != kJsonList || items->items().empty()) {
        error = its + " is not a list of sources";
        return false;
    }
    if (items->items().size() > kMaxListSources) {
        error = its + " lists more than " + std::to_string(kMaxListSources);
        return false;
    }
    // Good items wait here and reach the caller's vector only after the last item has passed, so
    // an early return leaves that vector as it was.
    std::vector<OriginalSource> used;
    for (std::size_t i = 0; i < items->items().size(); ++i) {
        const JsonValue& item = items->items()[i];
        const std::string label = its + "[" + std::to_string(i) + "]: ";
        const JsonValue* url = non_empty_text(item, "url");
        const JsonValue* sha = non_empty_text(item, "sha256");
        const JsonValue* name = non_empty_text(item, "name");
        if (item.kind != kJsonObject || !url || !sha || !name || !absent_or_text(item, "note") ||
            (compact && !absent_or_text(item, "game_min"))) {
            error = label + "not a source (url, sha256, size, name)";
            return false;
        }
        OriginalSource source;
        if (!read_size(first_member(item, "size"), source.size)) {
            error = label + "no size in bytes";
            return false;
        }
        if (!is_source_address(url->text(), allow_file)) {
            error = label + std::string(url->text()) + " is not an https:// address";
            return false;
        }
        if (sha->text().size() != 64 || !std::all_of(sha->text().begin(), sha->text().end(), is_hex)) {
            error = label + "its sha256 is not 64 hex digits";
            return false;
        }
        if (!is_plain_file_name(name->text())) {
            error = label + "its name " + std::string(name->text()) + " is not a plain file name";
            return false;
        }
        std::string game_min;
        if (compact) {
            if (const JsonValue* v = first_member(item, "game_min")) game_min = v->text();
        }
        // Comparing with "0" serves as the format test: the answer -2 is taken to mean that the
        // text is no version.
        if (!game_min.empty() && compare_versions(game_min, "0") == -2) {
            error = label + "its game_min " + game_min + " is not a version";
            return false;
        }
        source.url = url->text();
        source.sha256 = sha->text();
        for (char& c : source.sha256)
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        source.name = name->text();
        source.compact = compact;
        if (const JsonValue* note = first_member(item, "note")) source.note = note->text();
        if (!game_min.empty()) {
            // A source with a minimum is used only when the comparison answers 0 or 1. An unknown
            // game version counts as -2, so every source with a minimum is then passed over. That
            // is no failure: the list still reads as good, even when nothing of it is left.
            const int order = version.empty() ? -2 : compare_versions(version, game_min);
            if (order != 0 && order != 1) continue;
        }
        used.push_back(std::move(source));
    }
    sources.insert(sources.end(), used.begin(), used.end());
    return true;
}

bool read_setup_catalog(std::string_view catalog, const std::string& game_key, bool allow_file,
                        std::vector<OriginalSource>& sources, std::string& error,
                        const std::string& version_text, const std::function<void(const std::string&)>& log) {
    sources.clear();
    error.clear();
    const std::string version = parse_version(version_text);
    JsonValue top;
    if (!parse_json_object(catalog, top)) {
        error = "the catalog is not JSON";
        return false;
    }
    const JsonValue* games = first_member(top, "games");
    if (!games || games->kind != kJsonList) {
        error = "the catalog has no games list";
        return false;
    }
    const JsonValue* entry = catalog_game_entry(*games, game_key, log);
    if (!entry) {
        error = "the catalog has no entry " + game_key;
        return false;
    }
    std::string original_error;
    std::string compact_error;
    const bool original_ok =
        read_catalog_sources(*entry, "original", false, allow_file, version, sources, original_error);
    const bool compact_ok =
        read_catalog_sources(*entry, "compact", true, allow_file, version, sources, compact_error);
    // One usable source is enough; the message of a bad list is then dropped and error stays
    // empty.
    if (!sources.empty()) return true;
    // With nothing to use, the original list's message goes before the compact one's. When both
    // lists read well, a listed source can only have been passed over for its game_min, which the
    // third message tells.
    if (!original_ok)
        error = original_error;
    else if (!compact_ok)
        error = compact_error;
    else if (first_member(*entry, "original") || first_member(*entry, "compact"))
        error = "the catalog lists no source this version of the game reads";
    else
        error = "the catalog lists no source of the game's files";
    return false;
}

}  // namespace tolvek
