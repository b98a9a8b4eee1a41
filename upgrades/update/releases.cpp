/*
 * Turns the text of a release list into Release records, puts version texts in order and picks
 * this program's package out of a release. read_releases parses the JSON, insists on a list at the
 * top and hands each object in it to read_release, which is lenient: a missing or mistyped member
 * leaves that field at its default. version_order and is_release_tag both rest on version_numbers,
 * so a change in how it splits a text moves both. Nothing is kept between calls.
 */
#include "upgrades/update/releases.h"

#include <algorithm>
#include <climits>

#include "upgrades/update/json.h"

namespace upgrades::update {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A member of the wanted kind, or nullptr: a member of another kind counts as absent.
const JsonValue* member_of(const JsonValue& object, std::string_view name, std::int32_t kind) {
    // json_find stops at the first member of that name, so a first duplicate of the wrong kind
    // hides a later one of the right kind.
    const JsonValue* v = json_find(object, name);
    return v && v->kind == kind ? v : nullptr;
}

// The digits at the start of a number's text, as strtoull reads them; a value
// past the 64-bit range saturates as strtoull does.
std::uint64_t leading_whole(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tested before multiplying, as the product itself could wrap. At 1844674407370955161 a
        // next digit 5 still fits (UINT64_MAX ends in 5), while a 6 sets the flag and freezes
        // `value`.
        if (value > (UINT64_MAX - digit) / 10) overflow = true;
        if (!overflow) value = value * 10 + digit;
    }
    if (overflow) return UINT64_MAX;
    // strtoull negates a negative value in the unsigned type.
    return negative ? 0 - value : value;
}

Release read_release(const JsonValue& object) {
    Release r;
    if (const JsonValue* v = member_of(object, "tag_name", kJsonString)) r.tag = v->text();
    if (const JsonValue* v = member_of(object, "body", kJsonString)) r.notes = v->text();
    if (const JsonValue* v = member_of(object, "draft", kJsonBool)) r.draft = v->truth;
    if (const JsonValue* v = member_of(object, "prerelease", kJsonBool)) r.prerelease = v->truth;
    if (const JsonValue* list = member_of(object, "assets", kJsonList)) {
        for (const JsonValue& item : list->items()) {
            if (item.kind != kJsonObject) continue;
            // The entry is added before its members are read, so an asset without a name or
            // address stays in the list with empty texts; asset_for passes over those without an
            // address.
            Asset& a = r.assets.emplace_back();
            if (const JsonValue* v = member_of(item, "name", kJsonString)) a.name = v->text();
            if (const JsonValue* v = member_of(item, "browser_download_url", kJsonString)) a.url = v->text();
            if (const JsonValue* v = member_of(item, "size", kJsonNumber)) a.size = leading_whole(v->text());
        }
    }
    return r;
}

}  // namespace

bool read_releases(std::string_view text, std::vector<Release>& releases, std::string& error) {
    releases.clear();
    JsonValue root;
    if (!json_parse_document(text, root, error)) return false;
    if (root.kind != kJsonList) {
        error = "not a list of releases";
        return false;
    }
    for (const JsonValue& item : root.items()) {
        if (item.kind != kJsonObject) continue;
        Release r = read_release(item);
        // Releases without a tag are dropped here, but drafts and prereleases stay, marked by
        // their flags, for the caller to judge.
        if (!r.tag.empty()) releases.push_back(std::move(r));
    }
    return true;
}

std::vector<std::int32_t> version_numbers(std::string_view text) {
    std::vector<std::int32_t> numbers;
    std::size_t start = 0;
    while (start < text.size() && !is_digit(text[start])) ++start;
    if (start == text.size()) return numbers;
    std::string_view rest = text.substr(start);
    // "v1.2.3-beta.4" gives 1, 2, 3. A digit in a tag's prefix counts as the first digit:
    // "kv1-v2.0.0" gives just 1, so such a prefix has to be cut off before the call.
    rest = rest.substr(0, rest.find('-'));
    while (true) {
        const std::size_t dot = rest.find('.');
        const std::string_view piece = rest.substr(0, dot);
        if (piece.empty()) break;
        std::int64_t value = 0;
        for (char c : piece) {
            // The whole piece is lost, not just its tail: "1.2b.3" gives only 1.
            if (!is_digit(c)) return numbers;
            value = value * 10 + (c - '0');
            // Clamping after each digit keeps the next value * 10 + 9 inside 64 bits and the cast
            // below exact.
            if (value > INT_MAX) value = INT_MAX;
        }
        numbers.push_back(static_cast<std::int32_t>(value));
        if (dot == std::string_view::npos) break;
        rest = rest.substr(dot + 1);
    }
    return numbers;
}

int version_order(std::string_view a, std::string_view b) {
    const std::vector<std::int32_t> na = version_numbers(a);
    const std::vector<std::int32_t> nb = version_numbers(b);
    // Needed before the zero padding below, which would otherwise make "beta" equal to "0.0".
    if (na.empty() != nb.empty()) return na.empty() ? -1 : 1;
    const std::size_t n = std::max(na.size(), nb.size());
    // The shorter list is padded with zeros: "1.2" equals "1.2.0", and "1.10" is newer than "1.9".
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t x = i < na.size() ? na[i] : 0;
        const std::int32_t y = i < nb.size() ? nb[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool is_release_tag(std::string_view tag) {
    // Six characters is the shortest form, "v1.2.3"; the test also keeps `rest` non-empty for
    // front() and back().
    if (tag.size() < 6 || tag[0] != 'v') return false;
    const std::string_view rest = tag.substr(1);
    for (char c : rest) {
        if (!is_digit(c) && c != '.') return false;
    }
    if (rest.front() == '.' || rest.back() == '.' || rest.find("..") != std::string_view::npos) return false;
    return version_numbers(tag).size() == 3;
}

std::string strip_v(std::string_view text) {
    // The digit test leaves a longer prefix alone: "v1.2.3" loses its "v", "vr-v1.2.3" comes back
    // unchanged.
    if (text.size() >= 2 && text[0] == 'v' && is_digit(text[1])) return std::string(text.substr(1));
    return std::string(text);
}

std::optional<Asset> Release::asset_for(std::int32_t platform) const {
    // The Linux pattern is the starting point, so a value that is neither windows nor mac gets it
    // too.
    std::string_view begin = "KV3-Vevazur-";
    std::string_view end = "-x86_64.AppImage";
    if (platform == windows) {
        begin = "KV3-Vevazur-Setup-";
        end = ".exe";
    } else if (platform == mac) {
        end = "-mac.dmg";
    }
    for (const Asset& a : assets) {
        if (!a.url.empty() && a.name.starts_with(begin) && a.name.ends_with(end)) return a;
    }
    return std::nullopt;
}

const char* platform_name(std::int32_t platform) {
    if (platform == windows) return "the Windows Setup";
    if (platform == mac) return "the Mac app (.dmg)";
    return "the Linux AppImage";
}

}  // namespace upgrades::update
