/*
 * Reads two JSON texts, a list of releases and a catalog, and works out release file names. The
 * catalog gives a pattern for a game and install kind, and release_file_name fills that pattern
 * from a release's tag; the result can then be compared with the asset names read from the list.
 * Wrong JSON at the top of the releases list is an error with a text, while the catalog reader
 * answers every failure with an empty string.
 */
#include "tolvek/updater/releases.h"

#include <algorithm>

#include "tolvek/json/json.h"
#include "tolvek/kit/versions.h"
#include "tolvek/updater/update_source.h"

namespace tolvek::sdl {

namespace {

// A missing member and one of another kind both come back empty, so callers need a single test.
std::string string_member(const JsonValue& object, std::string_view name) {
    const JsonValue* v = json_first_member(object, name);
    return v && v->kind == kJsonString ? std::string(v->text()) : std::string();
}

// A string "true" or a number does not count, just the JSON literal.
bool true_member(const JsonValue& object, std::string_view name) {
    const JsonValue* v = json_first_member(object, name);
    return v && v->kind == kJsonBool && v->text() == "true";
}

// Steps past the inserted text, so a value that contains the placeholder itself is not replaced
// again without end. `what` must not be empty: find would match at every position and the loop
// would not finish.
void replace_all(std::string& text, std::string_view what, std::string_view with) {
    std::size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
}

// Kinds 2 and 3 share one key. A kind not listed gives an empty key, on which release_files stops
// before it parses anything.
std::string_view kind_key(std::int32_t kind) {
    switch (kind) {
        case 2:
        case 3:
            return "windows_setup";
        case 4:
            return "windows";
        case 5:
            return "linux";
        case 6:
            return "mac";
        default:
            return {};
    }
}

// The map's string for the kind; empty when it gives none.
std::string mapped_name(const JsonValue& game, std::string_view map, std::string_view key) {
    const JsonValue* names = json_first_member(game, map);
    if (!names || names->kind != kJsonObject) return {};
    return string_member(*names, key);
}

// A pattern must hold a placeholder, or it would name the same file for every release. The
// shortest possible one is "{tag}" at 5 bytes; "{version}" alone takes 9. The allowed characters
// leave out both path separators and blanks, so the pattern stays a single file name.
bool pattern_ok(std::string_view p) {
    if (p.size() < 5 || p.size() > 160) return false;
    if (p.find("{tag}") == std::string_view::npos &&
        !(p.size() >= 9 && p.find("{version}") != std::string_view::npos))
        return false;
    const bool chars = std::all_of(p.begin(), p.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '-' || c == '.' || c == '_' || c == '{' || c == '}';
    });
    return chars && p.find("..") == std::string_view::npos;
}

}  // namespace

bool read_update_releases(std::string_view text, std::vector<UpdateRelease>& releases, std::string& error) {
    releases.clear();
    error.clear();
    JsonValue top;
    if (!json_parse_document(text, top)) {
        error = "the releases list is not JSON";
        return false;
    }
    if (top.kind != kJsonList) {
        error = "the releases list is not a list";
        return false;
    }
    for (const JsonValue& item : top.items()) {
        if (item.kind != kJsonObject) continue;
        UpdateRelease release;
        release.tag = string_member(item, "tag_name");
        // The tag is what names a release, so an entry without one is dropped and the reading goes
        // on with the next.
        if (release.tag.empty()) continue;
        release.notes = string_member(item, "body");
        release.page = string_member(item, "html_url");
        release.draft = true_member(item, "draft");
        release.prerelease = true_member(item, "prerelease");
        const JsonValue* assets = json_first_member(item, "assets");
        if (assets && assets->kind == kJsonList) {
            for (const JsonValue& a : assets->items()) {
                UpdateAsset asset;
                asset.name = string_member(a, "name");
                asset.url = string_member(a, "browser_download_url");
                // An asset needs both its name and its address; the release is kept even when all
                // its assets are dropped.
                if (asset.name.empty() || asset.url.empty()) continue;
                const JsonValue* size = json_first_member(a, "size");
                // A size that is missing or not a JSON number leaves the 0 the record starts with.
                if (size && size->kind == kJsonNumber) plain_digits(size->text(), asset.size);
                release.assets.push_back(std::move(asset));
            }
        }
        releases.push_back(std::move(release));
    }
    return true;
}

std::string release_file_name(std::string_view pattern, std::string_view tag) {
    // With the tag "v1.2" the pattern "game-{tag}.zip" becomes "game-v1.2.zip". Other text in
    // braces stays as it is.
    std::string name(pattern);
    replace_all(name, "{tag}", tag);
    replace_all(name, "{version}", parse_version(tag));
    return name;
}

std::string release_files(std::string_view catalog, std::string_view game, std::int32_t install_kind) {
    const std::string_view key = kind_key(install_kind);
    if (key.empty() || game.empty()) return {};
    JsonValue top;
    if (!json_parse_document(catalog, top) || top.kind != kJsonObject) return {};
    const JsonValue* games = json_first_member(top, "games");
    if (!games || games->kind != kJsonList) return {};
    for (const JsonValue& entry : games->items()) {
        const JsonValue* k = json_first_member(entry, "key");
        // The first entry with this key decides: if its pattern is refused, later entries with the
        // same key are not tried.
        if (!k || k->kind != kJsonString || k->text() != game) continue;
        std::string name = mapped_name(entry, "files", key);
        // A bad name under "files" is not made good by "assets": the game's own pattern stays.
        if (name.empty()) name = mapped_name(entry, "assets", key);
        return pattern_ok(name) ? name : std::string();
    }
    return {};
}

}  // namespace tolvek::sdl
