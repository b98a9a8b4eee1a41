/*
 * Sorts a mod folder's tree into the files that belong to the mod and the names set aside,
 * stopping at the first thing a mod cannot have, and separately proves a folder against its
 * SHA-256 list. Both jobs take walk errors as codes, compare names by their ASCII lower case and
 * answer with a sentence, empty when there is nothing to object to. They share the clutter test,
 * so system litter neither joins a mod nor breaks its checksums. No state is kept between calls.
 */
#include "korv3/mods/check/mod_folder_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "draxel/qpaths/mounts.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/game_folders.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/files/windows_name.h"

namespace korv3 {

namespace fs = std::filesystem;

namespace {

// Both limits are inclusive: exactly 20000 files still pass. The refusal sentences spell the
// numbers out (4294967296 bytes is 4096 MB), so a changed limit needs its sentence changed too.
constexpr std::int64_t kMostFiles = 20000;
constexpr std::int64_t kMostBytes = 4294967296;

std::string text_of(const fs::path& path) {
    const std::u8string u = path.generic_u8string();
    return std::string(u.begin(), u.end());
}

// Rule U: a name the game keeps in the player's own folder.
bool users_name(const std::string& rel) {
    // Folders are passed with a trailing "/", files without one.
    return !is_game_side_path(rel);
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool is_system_clutter_file(std::string_view path) {
    const std::string_view last =
        path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    // A path that ends in "/" has an empty last part and stops here. For "maps/._x" the last part
    // is "._x", which matches by its beginning.
    if (last.size() < 2) return false;
    const std::string lower = ascii_lower(last);
    return lower == "desktop.ini" || lower == ".ds_store" || lower == "thumbs.db" || lower.starts_with("._");
}

ModFolderFiles mod_folder_check(const std::string& mod_folder) {
    ModFolderFiles out;
    const fs::path root = fs::absolute(platform::u8path(mod_folder)).lexically_normal();
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        out.problem = "its folder is not there any more";
        return out;
    }
    std::map<std::string, std::string> seen;
    std::int64_t total = 0;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string path = text_of(p.lexically_relative(root));
        // Links are tested before the status call, because fs::status follows a link and would
        // report its target as an ordinary file or folder.
        if (is_link(p)) {
            out.problem = "it holds a link (" + path + "), which a mod cannot have";
            return out;
        }
        std::error_code sec;
        const fs::file_status st = fs::status(p, sec);
        if (fs::is_directory(st)) {
            // A folder of the player's is recorded once as "name/" and not entered, so nothing
            // inside it is listed, counted or able to cause a refusal.
            if (users_name(path + "/")) {
                out.left_out.push_back(path + "/");
                it.disable_recursion_pending();
            }
            continue;
        }
        if (!fs::is_regular_file(st)) {
            out.problem = "it holds a special file (" + path + ")";
            return out;
        }
        const std::string lower = ascii_lower(path);
        // Compared with the whole relative path, so these names are set aside at the top of the
        // folder only; "sub/kv3-editor.txt" is one of the mod's own files.
        const bool bookkeeping = lower == "kv3-mod-added.txt" || lower == "kv3-mod-staging.txt" ||
                                 lower == "kv3-checksums.txt" || lower == "kv3-mod-left-out.txt" ||
                                 lower == "kv3-editor.txt";
        if (bookkeeping || users_name(path) || lower.ends_with(".bak") || lower.ends_with(".saving") ||
            is_system_clutter_file(path)) {
            out.left_out.push_back(path);
            continue;
        }
        std::string clean;
        // A name the check accepts only in a changed spelling is refused as well, so each listed
        // path is exactly the name on disk.
        if (!tolvek::check_windows_name(path, &clean) || clean != path) {
            out.problem = "it holds a name Windows cannot hold (" + path + "): rename it first";
            return out;
        }
        // Two names such as "Maps/A.txt" and "maps/a.txt" can stand side by side on a
        // case-sensitive disk but are one file on Windows. The map keeps the first spelling so the
        // sentence can show both.
        const auto [at, fresh] = seen.emplace(lower, path);
        if (!fresh) {
            out.problem =
                "it holds two files whose names differ only in case (" + at->second + ", " + path + ")";
            return out;
        }
        const auto size = fs::file_size(p, sec);
        if (!sec) total += static_cast<std::int64_t>(size);
        out.files.push_back(path);
    }
    // A failed start or step of the walk ends the loop just as the end does; without this test a
    // half-read folder would pass as a complete one.
    if (ec) {
        out.problem = "cannot read its folder: " + ec.message();
        return out;
    }
    if (static_cast<std::int64_t>(out.files.size()) > kMostFiles)
        out.problem = "it holds more than 20000 files";
    else if (total > kMostBytes)
        out.problem = "it holds more than 4096 MB";
    else if (out.files.empty())
        out.problem = "it holds no files of its own";
    if (out.problem.empty()) {
        // Directory order is unspecified, so sorting is what makes the result the same for the
        // same content. A refused folder's lists stay partial or unsorted.
        std::sort(out.files.begin(), out.files.end());
        std::sort(out.left_out.begin(), out.left_out.end());
    }
    return out;
}

// Works in three steps: read the list, hash each file in the tree against it, then look for listed
// names that were not met. The first mismatch returns.
std::string mod_checksums_check(const std::string& folder, bool& had_checksums) {
    had_checksums = false;
    const fs::path root = platform::u8path(folder);
    fs::path sums;
    {
        std::error_code ec;
        fs::directory_iterator it(root, ec), end;
        // The top folder is searched entry by entry, since opening a fixed spelling would miss
        // "KV3-Checksums.TXT" on a case-sensitive disk.
        for (; !ec && it != end; it.increment(ec)) {
            const std::u8string u = it->path().filename().u8string();
            if (ascii_lower(std::string(u.begin(), u.end())) == "kv3-checksums.txt") {
                sums = it->path();
                break;
            }
        }
    }
    std::error_code ec;
    if (sums.empty() || !fs::is_regular_file(sums, ec)) return {};
    had_checksums = true;

    std::map<std::string, std::string> listed, names;
    {
        std::unique_ptr<std::FILE, FileCloser> f(platform::open_regular_file(platform::u8text(sums)));
        if (!f) return "cannot read " + text_of(sums.filename());
        std::string line;
        long number = 0;
        bool more = true;
        while (more) {
            line.clear();
            int c;
            while ((c = std::fgetc(f.get())) != EOF && c != '\n') line += static_cast<char>(c);
            // A last line without a newline is still parsed; a file that ends in a newline leaves
            // an empty line here and stops.
            if (c == EOF) {
                more = false;
                if (line.empty()) break;
            }
            ++number;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            const std::string at = std::to_string(number);
            // The layout is 64 hex digits, a space, a space or "*", then the name from index 66,
            // which makes 67 characters the shortest valid line.
            if (line.size() < 67 || !std::all_of(line.begin(), line.begin() + 64, is_hex) ||
                line[64] != ' ' || (line[65] != ' ' && line[65] != '*'))
                return "its checksums file is damaged (line " + at + ")";
            std::string path;
            if (!tolvek::check_windows_name(line.substr(66), &path) || path.empty())
                return "its checksums file names a file outside it (line " + at + ")";
            // A name listed twice keeps its last digest. The digest is lower-cased because the
            // comparison below is by exact text.
            listed[ascii_lower(path)] = ascii_lower(line.substr(0, 64));
            names[ascii_lower(path)] = path;
        }
        if (std::ferror(f.get())) return "cannot read " + text_of(sums.filename());
    }

    std::set<std::string> seen;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        std::error_code sec;
        if (!fs::is_regular_file(p, sec)) continue;
        // The list does not name itself, so it must be skipped or the folder could not pass.
        if (p == sums) continue;
        const std::string path = text_of(p.lexically_relative(root));
        if (is_system_clutter_file(path)) continue;
        const std::string key = ascii_lower(path);
        const auto l = listed.find(key);
        if (l == listed.end()) return "it holds a file its checksums do not list (" + path + ")";
        const std::string digest = tolvek::sha256_file(p);
        if (digest.empty()) return "cannot read " + text_of(p.filename());
        if (digest != l->second) return "it is damaged: " + path + " does not match its checksum";
        seen.insert(key);
    }
    if (ec) return "cannot read it: " + ec.message();
    // Goes through the names map, not the digests, so the sentence shows the path as the list
    // spells it.
    for (const auto& [key, path] : names)
        if (!seen.count(key)) return "a file its checksums list is missing (" + path + ")";
    // Reached only after every return above was passed, so a folder that fails keeps its list.
    fs::remove(sums, ec);
    return {};
}

}  // namespace korv3
