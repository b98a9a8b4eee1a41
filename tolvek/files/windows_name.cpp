/*
 * Tests and cleans file names as text alone, without touching the disk. check_windows_name splits
 * a whole path and puts each kept part through part_allowed, while windows_name_part_ok and
 * safe_file_name work on a single part; all three rest on is_device_name. path_leaves_folder
 * stands apart and asks only where a path leads.
 */
#include "tolvek/files/windows_name.h"

#include <string_view>
#include <utility>
#include <vector>

namespace tolvek {

namespace {

constexpr std::size_t kMostCharacters = 1024;
constexpr std::size_t kMostParts = 32;

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The stem runs to the first dot, or over the whole part when there is none, since substr takes
// npos as "to the end". "AUX.tar.gz" gives "aux" and is a device name; "com10" has five characters
// and is not.
bool is_device_name(std::string_view part) {
    const std::size_t dot = part.find('.');
    std::string stem;
    for (char c : part.substr(0, dot)) stem += ascii_lower(c);
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
    if (stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0)) {
        return stem[3] >= '1' && stem[3] <= '9';
    }
    return false;
}

bool part_allowed(std::string_view part) {
    if (part == "..") return false;
    for (char c : part) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32) return false;
        switch (c) {
            case ':':
            case '<':
            case '>':
            case '"':
            case '|':
            case '?':
            case '*':
                return false;
            default:
                break;
        }
    }
    // back() needs a non-empty part; the caller drops empty ones first.
    if (part.back() == ' ' || part.back() == '.') return false;
    return !is_device_name(part);
}

}  // namespace

bool check_windows_name(const std::string& name, std::string* out) {
    if (name.empty() || name.size() > kMostCharacters) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    std::vector<std::string_view> parts;
    const std::string_view text(name);
    std::size_t start = 0;
    // A start equal to the size is still a valid, empty last part: "a//b/" gives "a", "", "b" and
    // "" at 5, then start becomes 6 and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!part_allowed(part) || parts.size() == kMostParts) return false;
            parts.push_back(part);
        }
        start = end + 1;
    }
    // The views in parts point into name, so the text is joined apart and moved last; out may then
    // be name itself.
    if (out) {
        std::string joined;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i) joined += '/';
            joined += parts[i];
        }
        *out = std::move(joined);
    }
    return true;
}

bool windows_name_part_ok(std::string_view part) {
    if (part.empty() || part.back() == ' ' || part.back() == '.') return false;
    return !is_device_name(part);
}

bool path_leaves_folder(std::string_view path) {
    std::string copy(path);
    for (char& c : copy)
        if (c == '\\') c = '/';
    if (copy.empty() || copy[0] == '/' || (copy.size() > 1 && copy[1] == ':')) return true;
    // The added slashes let one search find ".." at the start, middle or end: "a/.." becomes
    // "/a/../" and matches, "a..b" becomes "/a..b/" and does not.
    const std::string framed = "/" + copy + "/";
    return framed.size() > 3 && framed.find("/../") != std::string::npos;
}

std::string safe_file_name(std::string_view text) {
    std::string out;
    for (char c : text) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '(' || c == ')' || c == '.' || c == '_' || c == '-' || c == ' ';
        out += keep ? c : '_';
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
    std::size_t lead = 0;
    while (lead < out.size() && (out[lead] == '.' || out[lead] == ' ')) ++lead;
    out.erase(0, lead);
    if (out.empty()) return "mod";
    if (out.size() > 64) out.resize(64);
    // Tested after the cut, because cutting at 64 bytes can leave a blank or a dot at the end.
    if (!windows_name_part_ok(out)) out += '_';
    return out;
}

std::string lowercase(std::string text) {
    for (char& c : text) c = ascii_lower(c);
    return text;
}

}  // namespace tolvek
