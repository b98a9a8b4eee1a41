// The registry itself: text values read with the registry functions. The
// machine's software is looked for in both views, a 32-bit installer's first,
// so a key found under "SOFTWARE\Wow6432Node\" by the stand-in is found here
// too, whichever of the two forms the caller names.

#include "platform/os/registry.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/os/text_windows.h"

namespace platform {
namespace {

char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

// Where a key path leads: its root, the key below it (empty parts dropped,
// as the stand-in drops them) and whether it is the machine's.
struct Place {
    HKEY root = nullptr;
    bool machine = false;
    std::wstring key;
};

bool place_of(std::string_view key_path, Place& place) {
    std::vector<std::string_view> parts;
    for (std::size_t i = 0; i < key_path.size();) {
        const std::size_t j = key_path.find('\\', i);
        const std::size_t end = j == std::string_view::npos ? key_path.size() : j;
        if (end > i) parts.push_back(key_path.substr(i, end - i));
        i = end + 1;
    }
    if (parts.empty()) return false;
    if (equal_nocase(parts[0], "HKEY_LOCAL_MACHINE") || equal_nocase(parts[0], "HKLM")) {
        place.root = HKEY_LOCAL_MACHINE;
        place.machine = true;
    } else if (equal_nocase(parts[0], "HKEY_CURRENT_USER") || equal_nocase(parts[0], "HKCU")) {
        place.root = HKEY_CURRENT_USER;
    } else {
        return false;
    }
    parts.erase(parts.begin());
    // The 32-bit view is chosen below, not by the name.
    if (place.machine && parts.size() >= 2 && equal_nocase(parts[0], "SOFTWARE") &&
        equal_nocase(parts[1], "Wow6432Node"))
        parts.erase(parts.begin() + 1);
    std::string key;
    for (std::string_view part : parts) {
        if (!key.empty()) key += '\\';
        key += part;
    }
    return platform::os::utf8_to_wide(key, place.key);
}

// The text value of the key in the view; plain and expandable text alike, as
// stored (nothing is expanded), cut at its first NUL.
std::optional<std::string> read_text(const Place& place, const wchar_t* name, REGSAM view,
                                     const RegistryTextRule& rule = {}) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(place.root, place.key.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<std::string> found;
    DWORD type = 0;
    DWORD bytes = 0;
    LONG status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes);
    // A value that grows between the two questions is asked for again.
    for (int tries = 0; tries < 4 && status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ);
         ++tries) {
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &got);
        if (status == ERROR_MORE_DATA) {
            bytes = got;
            status = ERROR_SUCCESS;
            continue;
        }
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) break;
        std::wstring_view text(buffer.data(), got / sizeof(wchar_t));
        const std::size_t nul = text.find(L'\0');
        if (nul != std::wstring_view::npos) text = text.substr(0, nul);
        if (rule.plain_only && type != REG_SZ) break;
        std::string utf8 = platform::os::wide_to_utf8(text);
        if (rule.max_bytes > 0 && utf8.size() + 1 > rule.max_bytes) break;
        found = std::move(utf8);
        break;
    }
    RegCloseKey(key);
    return found;
}

}  // namespace

std::optional<std::string> registry_read_text(std::string_view key_path, std::string_view value_name) {
    Place place;
    if (!place_of(key_path, place)) return std::nullopt;
    std::wstring name;
    if (value_name != "@" && !platform::os::utf8_to_wide(value_name, name)) return std::nullopt;
    // The empty name is the key's default value.
    const wchar_t* asked = name.c_str();
    if (!place.machine) return read_text(place, asked, 0);
    for (const REGSAM view : {static_cast<REGSAM>(KEY_WOW64_32KEY), static_cast<REGSAM>(KEY_WOW64_64KEY)})
        if (std::optional<std::string> text = read_text(place, asked, view)) return text;
    return std::nullopt;
}

std::vector<std::string> registry_read_text_views(std::string_view key_path, std::string_view value_name) {
    return registry_read_text_views(key_path, value_name, RegistryTextRule{});
}

std::vector<std::string> registry_read_text_views(std::string_view key_path, std::string_view value_name,
                                                  const RegistryTextRule& rule) {
    std::vector<std::string> texts;
    Place place;
    if (!place_of(key_path, place)) return texts;
    std::wstring name;
    if (value_name != "@" && !platform::os::utf8_to_wide(value_name, name)) return texts;
    for (const REGSAM view : {static_cast<REGSAM>(KEY_WOW64_64KEY), static_cast<REGSAM>(KEY_WOW64_32KEY)})
        if (std::optional<std::string> text = read_text(place, name.c_str(), view, rule)) texts.push_back(*text);
    return texts;
}

std::string registry_path_to_local(std::string_view windows_path) {
    return std::string(windows_path);
}

}  // namespace platform
