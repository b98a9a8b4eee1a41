#include "tolvek/updater/update_source.h"

#include <algorithm>

#include "tolvek/json/json.h"

namespace tolvek::sdl {

namespace {

void replace_all(std::string& text, std::string_view what, std::string_view with) {
    std::size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
}

std::string string_member(const JsonValue& object, std::string_view name) {
    const JsonValue* v = json_first_member(object, name);
    return v && v->kind == kJsonString ? std::string(v->text()) : std::string();
}

bool host_ok(std::string_view host) {
    if (host.empty() || host.find('.') == std::string_view::npos || host.find("..") != std::string_view::npos)
        return false;
    if (host.front() == '.' || host.front() == '-' || host.back() == '.') return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.';
    });
}

}  // namespace

bool plain_digits(std::string_view token, std::uint64_t& value) {
    if (token.empty()) return false;
    std::uint64_t v = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    value = v;
    return true;
}

bool address_ok(std::string_view address, bool allow_file) {
    std::string_view tested;
    if (allow_file && address.size() >= 8 && address.substr(0, 8) == "file:///") {
        tested = address.substr(7);
    } else {
        if (address.size() < 8 || address.substr(0, 8) != "https://") return false;
        tested = address.substr(8);
        if (!host_ok(tested.substr(0, tested.find('/')))) return false;
    }
    if (address.find("..") != std::string_view::npos) return false;
    return std::all_of(tested.begin(), tested.end(),
                       [](char c) { return c >= '!' && c <= '~' && c != '\\'; });
}

std::string home_address(const UpdateHome& home, std::string_view repo, std::int64_t count) {
    std::string address = home.releases;
    replace_all(address, "{repo}", repo);
    replace_all(address, "{count}", std::to_string(count));
    return address;
}

bool read_update_catalog(std::string_view text, bool allow_file, UpdateCatalog& catalog, std::string& error) {
    catalog = UpdateCatalog{};
    error.clear();
    JsonValue top;
    if (!json_parse_document(text, top) || top.kind != kJsonObject) {
        error = "not a catalog (not JSON)";
        return false;
    }
    const JsonValue* homes = json_first_member(top, "homes");
    if (!homes || homes->kind != kJsonList) {
        error = "the catalog lists no homes";
        return false;
    }
    for (const JsonValue& item : homes->items()) {
        UpdateHome home;
        home.key = string_member(item, "key");
        home.releases = string_member(item, "releases");
        const JsonValue* order = json_first_member(item, "order");
        std::uint64_t value = 0;
        if (order && order->kind == kJsonNumber && plain_digits(order->text(), value))
            home.order = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        if (home.key.empty() || home.releases.size() < 6 || home.releases.find("{repo}") == std::string::npos)
            continue;
        if (!address_ok(home_address(home, "repo", 10), allow_file)) continue;
        if (catalog.homes.size() >= kMaxUpdateHomes) continue;
        catalog.homes.push_back(std::move(home));
    }
    std::stable_sort(catalog.homes.begin(), catalog.homes.end(),
                     [](const UpdateHome& a, const UpdateHome& b) { return a.order < b.order; });
    const JsonValue* counts = json_first_member(top, "counts");
    if (counts && counts->kind == kJsonString && address_ok(counts->text(), allow_file))
        catalog.counts = counts->text();
    if (catalog.homes.empty()) {
        error = "the catalog lists no usable home";
        return false;
    }
    return true;
}

}  // namespace tolvek::sdl
