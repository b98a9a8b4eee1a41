#include "tolvek/files/safe_path.h"

#include <string>
#include <system_error>
#include <vector>

namespace tolvek {

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// The name's components, without empty and "." ones.
std::vector<std::string_view> real_components(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || is_separator(name[i])) {
            std::string_view part = name.substr(start, i - start);
            if (!part.empty() && part != ".") parts.push_back(part);
            start = i + 1;
        }
    }
    return parts;
}

bool dots_and_spaces_only(std::string_view part) {
    for (char c : part) {
        if (c != '.' && c != ' ') return false;
    }
    return true;
}

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_device_name(std::string_view part) {
    const std::string_view stem = part.substr(0, part.find('.'));
    std::string lower;
    for (char c : stem) lower += lower_ascii(c);
    if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul") return true;
    return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1' &&
           lower[3] <= '9';
}

}  // namespace

bool is_safe_path_part(std::string_view part) {
    if (part.empty() || dots_and_spaces_only(part)) return false;
    if (part.back() == '.' || part.back() == ' ') return false;
    return !is_device_name(part);
}

bool is_safe_relative_path(std::string_view name) {
    if (name.empty() || is_separator(name[0])) return false;
    for (char c : name) {
        if (c == '\0' || c == ':') return false;
    }
    const std::vector<std::string_view> parts = real_components(name);
    if (parts.empty()) return false;
    for (std::string_view part : parts) {
        if (!is_safe_path_part(part)) return false;
    }
    return true;
}

namespace {

// Joins the parts to `base` one by one, and refuses them when a part that
// already exists under `base` is a link (or a junction or other special
// file), or is a plain file with more parts beneath it.
bool join_checked(const std::filesystem::path& base, const std::vector<std::filesystem::path>& parts,
                  std::filesystem::path& out) {
    namespace fs = std::filesystem;
    fs::path joined = base;
    bool checking = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        joined /= parts[i];
        if (!checking) continue;
        std::error_code ec;
        const fs::file_type type = fs::symlink_status(joined, ec).type();
        if (type == fs::file_type::not_found) {
            checking = false;  // nothing beneath a missing component exists either
            continue;
        }
        const bool last = i + 1 == parts.size();
        const bool plain = type == fs::file_type::directory || (last && type == fs::file_type::regular);
        // Links, junctions, devices, pipes, a file with more beneath it, and a
        // component that cannot be examined are all refused.
        if (ec || !plain) return false;
    }
    out = std::move(joined);
    return true;
}

}  // namespace

bool safe_join(const std::filesystem::path& base, std::string_view name, std::filesystem::path& out) {
    namespace fs = std::filesystem;
    out.clear();
    if (!is_safe_relative_path(name)) return false;
    std::vector<fs::path> parts;
    for (std::string_view part : real_components(name))
        parts.emplace_back(std::u8string_view(reinterpret_cast<const char8_t*>(part.data()), part.size()));
    return join_checked(base, parts, out);
}

bool join_inside(const std::filesystem::path& base, const std::filesystem::path& rel,
                 std::filesystem::path& out) {
    namespace fs = std::filesystem;
    out.clear();
    if (rel.has_root_name() || rel.has_root_directory()) return false;
    std::vector<fs::path> parts;
    for (const fs::path& part : rel) {
        if (part.empty() || part == ".") continue;
        if (part == "..") return false;
        parts.push_back(part);
    }
    if (parts.empty()) return false;
    return join_checked(base, parts, out);
}

}  // namespace tolvek
