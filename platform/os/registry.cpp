// The registry's export-form text, read the same way on every system: the
// stand-in on systems without a registry reads a Windows-compatibility
// prefix's files through this, and the tests read it everywhere. Only text
// values are read; every other value form is passed over.

#include "platform/os/registry.h"
#include "platform/os/regular_file.h"

#include "platform/utf8.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>
#include "platform/os/utf8_path.h"

namespace platform {
namespace {

// A machine's registry export is a few tens of MiB at most; anything far
// larger is not one, and is not read into memory.
constexpr std::uintmax_t kMaxFileBytes = 256u * 1024u * 1024u;

char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

// The editor's default export form is UTF-16 little-endian with a byte-order
// mark; it becomes UTF-8 here, unpaired surrogates becoming U+FFFD.
std::string utf16le_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() / 2);
    const std::size_t units = bytes.size() / 2;  // a trailing odd byte is dropped
    auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
    };
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const std::uint32_t lo = unit(i + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                platform::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        platform::append_utf8(out, u);
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower_ascii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads a quoted text starting just after its opening quote at `pos`. The
// escapes are those of both export forms: "\\" and "\"" (the editor's), and
// \n, \r, \t, \0 and \x followed by up to four hexadecimal digits (a prefix's
// files). Any other escaped character stands for itself. Returns false when
// the closing quote is missing; `pos` is left after the closing quote.
bool read_quoted(std::string_view s, std::size_t& pos, std::string& out) {
    out.clear();
    while (pos < s.size()) {
        const char c = s[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= s.size()) return false;
        const char e = s[pos++];
        switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '0':
                out += '\0';
                break;
            case 'x': {
                std::uint32_t cp = 0;
                int digits = 0;
                while (digits < 4 && pos < s.size() && hex_digit(s[pos]) >= 0) {
                    cp = cp * 16 + static_cast<std::uint32_t>(hex_digit(s[pos]));
                    ++pos;
                    ++digits;
                }
                if (digits == 0) {
                    out += 'x';
                } else {
                    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
                    platform::append_utf8(out, cp);
                }
                break;
            }
            default:
                out += e;
                break;
        }
    }
    return false;
}

std::vector<std::string> split_key(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        const std::size_t j = path.find('\\', i);
        const std::size_t end = j == std::string_view::npos ? path.size() : j;
        if (end > i) parts.emplace_back(path.substr(i, end - i));
        i = end + 1;
    }
    return parts;
}

// The root a key path begins with, by its one name: "hklm" or "hkcu"; "other"
// for the roots this reader does not serve, "" when the first part is no root.
std::string root_of(std::string_view first) {
    if (equal_nocase(first, "HKEY_LOCAL_MACHINE") || equal_nocase(first, "HKLM")) return "hklm";
    if (equal_nocase(first, "HKEY_CURRENT_USER") || equal_nocase(first, "HKCU")) return "hkcu";
    for (std::string_view r :
         {"HKEY_CLASSES_ROOT", "HKCR", "HKEY_USERS", "HKU", "HKEY_CURRENT_CONFIG", "HKCC"})
        if (equal_nocase(first, r)) return "other";
    return "";
}

// A key as compared: its root, then its parts below the root, with a 32-bit
// program's view of the machine's software folded into the plain one.
struct Key {
    std::string root;
    std::vector<std::string> parts;
    bool wow32 = false;  // it was named in the 32-bit program's view
};

Key normal_key(std::vector<std::string> parts, std::string_view implied_root) {
    Key k;
    if (!parts.empty()) {
        k.root = root_of(parts.front());
        if (!k.root.empty()) parts.erase(parts.begin());
    }
    if (k.root.empty()) {
        const std::string implied = implied_root.empty() ? std::string() : root_of(implied_root);
        if (implied.empty()) return Key{};
        k.root = implied;
    }
    if (k.root == "hklm" && parts.size() >= 2 && equal_nocase(parts[0], "SOFTWARE") &&
        equal_nocase(parts[1], "Wow6432Node")) {
        parts.erase(parts.begin() + 1);
        k.wow32 = true;
    }
    k.parts = std::move(parts);
    return k;
}

bool same_key(const Key& a, const Key& b) {
    if (a.root.empty() || a.root != b.root || a.parts.size() != b.parts.size()) return false;
    for (std::size_t i = 0; i < a.parts.size(); ++i)
        if (!equal_nocase(a.parts[i], b.parts[i])) return false;
    return true;
}

std::string_view skip_blanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

// The key named by a section line's text between its brackets. A prefix's
// files write the separators escaped ("\\"); the editor's form does not.
// Escapes are undone only for sections without a root, which only a prefix's
// files write.
Key section_key(std::string_view name, std::string_view implied_root) {
    std::vector<std::string> parts = split_key(name);
    if (!parts.empty() && !root_of(parts.front()).empty()) return normal_key(std::move(parts), implied_root);
    std::string quoted(name);
    quoted += '"';
    std::size_t pos = 0;
    std::string plain;
    if (!read_quoted(quoted, pos, plain)) return Key{};
    return normal_key(split_key(plain), implied_root);
}

// Splits the text into lines (LF, with one CR removed at a line's end) and
// joins a line that ends with "\" to the next, as both forms wrap long values.
std::vector<std::string> joined_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    bool continuing = false;
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t j = text.find('\n', i);
        if (j == std::string_view::npos) j = text.size();
        std::string_view line = text.substr(i, j - i);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!continuing) current.clear();
        current.append(line);
        continuing = !current.empty() && current.back() == '\\';
        if (continuing) {
            current.pop_back();
        } else {
            lines.push_back(std::move(current));
            current = std::string();
        }
        i = j + 1;
    }
    if (continuing) lines.push_back(std::move(current));
    return lines;
}

std::optional<std::string> read_file_capped(const std::filesystem::path& path) {
    std::string bytes;
    if (read_regular_file(path.string(), bytes, kMaxFileBytes) != ReadWhole::ok) return std::nullopt;
    return bytes;
}

}  // namespace

namespace {

// view: -1 either view, 0 the plain sections only, 1 the 32-bit view's only.
// `expandable`, when given, tells whether the value found is the expandable text form.
std::optional<std::string> find_text(std::string_view file_text, std::string_view implied_root,
                                     std::string_view key_path, std::string_view value_name, int view,
                                     bool* expandable = nullptr) {
    const Key wanted = normal_key(split_key(key_path), "");
    if (wanted.root.empty() || wanted.root == "other") return std::nullopt;
    const std::string_view wanted_name = value_name == "@" ? std::string_view() : value_name;

    std::string decoded;
    if (file_text.size() >= 2 && static_cast<unsigned char>(file_text[0]) == 0xFF &&
        static_cast<unsigned char>(file_text[1]) == 0xFE) {
        decoded = utf16le_to_utf8(file_text.substr(2));
        file_text = decoded;
    } else if (file_text.size() >= 3 && file_text.substr(0, 3) == "\xEF\xBB\xBF") {
        file_text.remove_prefix(3);
    }

    std::optional<std::string> found;
    bool in_section = false;
    std::string name;
    std::string value;
    for (const std::string& whole : joined_lines(file_text)) {
        const std::string_view line = skip_blanks(whole);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            // "[-KEY]" deletes a key in an import: it names no values.
            const std::size_t close = line.rfind(']');
            in_section = false;
            if (close != std::string_view::npos && close > 1 && line[1] != '-') {
                const Key section = section_key(line.substr(1, close - 1), implied_root);
                in_section = same_key(section, wanted) && (view < 0 || section.wow32 == (view == 1));
            }
            continue;
        }
        if (!in_section) continue;

        std::size_t pos = 0;
        if (line[0] == '@') {
            name.clear();
            pos = 1;
        } else if (line[0] == '"') {
            pos = 1;
            if (!read_quoted(line, pos, name)) continue;
        } else {
            continue;
        }
        std::string_view rest = skip_blanks(line.substr(pos));
        if (rest.empty() || rest[0] != '=') continue;
        if (!equal_nocase(name, wanted_name)) continue;
        rest = skip_blanks(rest.substr(1));

        // Text values only: a plain quoted text, or a prefix's typed text forms
        // for plain (1) and expandable (2) text. Any other form (numbers,
        // bytes, lists, "-" that deletes) means the value is not text.
        std::size_t start = std::string_view::npos;
        bool expands = false;
        if (!rest.empty() && rest[0] == '"') {
            start = 1;
        } else if (rest.size() > 7 && (rest.substr(0, 7) == "str(1):" || rest.substr(0, 7) == "str(2):") &&
                   rest[7] == '"') {
            start = 8;
            expands = rest[4] == '2';
        }
        if (start == std::string_view::npos) {
            found.reset();
            continue;
        }
        pos = start;
        if (!read_quoted(rest, pos, value)) continue;  // an unclosed text: the line is not taken
        // The stored text ends at its first NUL, as the system's text reads do.
        const std::size_t nul = value.find('\0');
        if (nul != std::string::npos) value.resize(nul);
        found = value;
        if (expandable) *expandable = expands;
    }
    return found;
}

}  // namespace

std::optional<std::string> reg_export_find_text(std::string_view file_text, std::string_view implied_root,
                                                std::string_view key_path, std::string_view value_name) {
    return find_text(file_text, implied_root, key_path, value_name, -1);
}

std::optional<std::string> reg_export_find_text_in_view(std::string_view file_text,
                                                        std::string_view implied_root,
                                                        std::string_view key_path,
                                                        std::string_view value_name, bool wow32) {
    return find_text(file_text, implied_root, key_path, value_name, wow32 ? 1 : 0);
}

std::optional<std::string> registry_read_text_in(const std::string& prefix_folder, std::string_view key_path,
                                                 std::string_view value_name) {
    if (prefix_folder.empty()) return std::nullopt;
    const Key wanted = normal_key(split_key(key_path), "");
    std::string file;
    std::string implied;
    if (wanted.root == "hklm") {
        file = "system.reg";
        implied = "HKEY_LOCAL_MACHINE";
    } else if (wanted.root == "hkcu") {
        file = "user.reg";
        implied = "HKEY_CURRENT_USER";
    } else {
        return std::nullopt;
    }
    const std::optional<std::string> text =
        read_file_capped(platform::u8path(prefix_folder) / platform::u8path(file));
    if (!text) return std::nullopt;
    return reg_export_find_text(*text, implied, key_path, value_name);
}

std::vector<std::string> registry_read_text_views_in(const std::string& prefix_folder,
                                                     std::string_view key_path, std::string_view value_name) {
    return registry_read_text_views_in(prefix_folder, key_path, value_name, RegistryTextRule{});
}

namespace {

bool rule_takes(const RegistryTextRule& rule, const std::string& text, bool expandable) {
    if (rule.plain_only && expandable) return false;
    return rule.max_bytes == 0 || text.size() + 1 <= rule.max_bytes;
}

}  // namespace

std::vector<std::string> registry_read_text_views_in(const std::string& prefix_folder,
                                                     std::string_view key_path, std::string_view value_name,
                                                     const RegistryTextRule& rule) {
    std::vector<std::string> texts;
    if (prefix_folder.empty()) return texts;
    const Key wanted = normal_key(split_key(key_path), "");
    if (wanted.root != "hklm" && wanted.root != "hkcu") return texts;
    const bool machine = wanted.root == "hklm";
    const std::optional<std::string> text =
        read_file_capped(platform::u8path(prefix_folder) / (machine ? "system.reg" : "user.reg"));
    if (!text) return texts;
    const char* implied = machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
    bool expandable = false;
    if (!machine) {
        if (std::optional<std::string> v = find_text(*text, implied, key_path, value_name, -1, &expandable);
            v && rule_takes(rule, *v, expandable))
            texts.push_back(*v);
        return texts;
    }
    for (const bool wow32 : {false, true})
        if (std::optional<std::string> v =
                find_text(*text, implied, key_path, value_name, wow32 ? 1 : 0, &expandable);
            v && rule_takes(rule, *v, expandable))
            texts.push_back(*v);
    return texts;
}

std::string registry_path_to_local_in(const std::string& prefix_folder, std::string_view windows_path) {
    if (prefix_folder.empty() || windows_path.size() < 2 || windows_path[1] != ':') return {};
    const char drive = lower_ascii(windows_path[0]);
    if (drive < 'a' || drive > 'z') return {};
    std::string_view rest = windows_path.substr(2);
    if (!rest.empty() && rest[0] != '\\' && rest[0] != '/')
        return {};  // "C:dir" is relative to a drive's
                    // current folder: not a place
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path prefix = platform::u8path(prefix_folder);
    fs::path root = prefix / "dosdevices" / platform::u8path(std::string{drive, ':'});
    if (!fs::is_directory(root, ec)) {
        root = prefix / "drive_c";
        if (drive != 'c' || !fs::is_directory(root, ec)) return {};
    }
    std::string out = root.string();
    for (char c : rest) out += c == '\\' ? '/' : c;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace platform
