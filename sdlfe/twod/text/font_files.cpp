/*
 * Turns a font face name into a face file, a path to read, its bytes and the metrics to size it
 * with. A face name goes through map_font_face, and the face file it gives goes to
 * resolve_font_file, whose path then serves font_file_bytes and font_file_metrics. Lookups,
 * metrics, shared bytes and the messages already printed are kept in one process-wide State.
 * Replacing the search drops only the system lookups, while a reset drops everything.
 */
#include "sdlfe/twod/text/font_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/twod/text/system_fonts.h"
#include "tolvek/files/kit_paths.h"

namespace sdlfe {
namespace {

// Changes only A to Z, whatever the locale, so the bytes of a UTF-8 name beyond ASCII pass through
// untouched.
char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower_ascii);
    return out;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && lowered(a) == lowered(b);
}

// How deep below a fonts folder the walk goes: the distributions' layouts
// (fonts/truetype/<family>/file) are two levels down.
constexpr int kFolderDepth = 4;

// A match in the folder itself wins over any match further down, and subfolders are tried in
// sorted order. A folder that cannot be opened counts as empty. At depth 0 the files are still
// looked at, but no subfolder is entered.
std::string find_in_tree(const std::filesystem::path& folder, std::string_view file_name, int depth) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return {};
    std::vector<std::filesystem::path> files, folders;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::directory_entry& entry = *it;
        std::error_code kind_ec;
        // This test follows links, so a linked font file is accepted although a linked folder is
        // not.
        if (entry.is_regular_file(kind_ec)) {
            if (same_ignoring_case(platform::u8text(entry.path().filename()), file_name))
                files.push_back(entry.path());
        } else if (!entry.is_symlink(kind_ec) && entry.is_directory(kind_ec)) {
            // Linked folders are not followed, so a link loop cannot hold the walk.
            folders.push_back(entry.path());
        }
    }
    // Directory order is unspecified; taking the smallest path gives the same answer on every run
    // when names differ only in case.
    if (!files.empty()) return platform::u8text(*std::min_element(files.begin(), files.end()));
    if (depth <= 0) return {};
    std::sort(folders.begin(), folders.end());
    for (const auto& sub : folders) {
        std::string found = find_in_tree(sub, file_name, depth - 1);
        if (!found.empty()) return found;
    }
    return {};
}

bool is_file(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(platform::u8path(path), ec);
}

struct State {
    std::optional<FontSearch> search;                        // none: the defaults, made on first use
    std::map<std::string, std::string, std::less<>> system;  // face file -> system path (or empty)
    std::set<std::string, std::less<>> noted;
    std::set<std::string, std::less<>> not_shipped;           // substitutes said to be missing
    std::map<std::string, FontMetrics, std::less<>> metrics;  // face file + path
    std::set<std::string, std::less<>> unreadable;            // font files said to be so
    // The bytes of each font file while a font opened from them lives: the
    // game's fonts are some thirty faces and sizes of a few files, each of
    // which was read again for every one of them.
    std::map<std::string, std::weak_ptr<const std::string>, std::less<>> bytes;
};

State& state() {
    static State s;
    return s;
}

// The reference points into State, so it must not be kept across set_font_search or
// reset_font_search.
const FontSearch& search() {
    State& s = state();
    if (!s.search) {
        FontSearch d;
        d.system_folders = system_font_folders();
        d.program_folder = tolvek::base_folder();
        s.search = std::move(d);
    }
    return *s.search;
}

// A miss is kept as an empty path, so an absent font costs one walk of the folders, not one for
// each request.
std::string system_font(std::string_view face_file) {
    State& s = state();
    auto it = s.system.find(face_file);
    if (it == s.system.end())
        it =
            s.system.emplace(std::string(face_file), find_font_in_folders(search().system_folders, face_file))
                .first;
    return it->second;
}

std::string file_name_of(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// Matches parts of the name in any case, and the first match wins: "Courier New" gives lucon.ttf,
// while "Lucida Sans" matches nothing and falls to arial.ttf.
std::string map_font_face(std::string_view face) {
    const std::string f = lowered(face);
    if (f.find("impact") != std::string::npos) return "impact.ttf";
    if (f.find("lucida console") != std::string::npos) return "lucon.ttf";
    if (f.find("courier") != std::string::npos) return "lucon.ttf";
    if (f.find("fixed") != std::string::npos) return "lucon.ttf";
    return "arial.ttf";
}

std::string substitute_font_file(std::string_view face_file) {
    if (face_file == "lucon.ttf") return "LiberationMono-Regular.ttf";
    // The narrow bold face stands in for Impact: it is the closest of the
    // fonts the build has, and it is still sized with Impact's own metrics.
    if (face_file == "impact.ttf") return "LiberationSansNarrow-Bold.ttf";
    return "LiberationSans-Regular.ttf";
}

// Folder order outranks depth: a file deep in the first folder is taken before one at the top of
// the second.
std::string find_font_in_folders(const std::vector<std::string>& folders, std::string_view file_name) {
    if (file_name.empty()) return {};
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::string found = find_in_tree(platform::u8path(folder), file_name, kFolderDepth);
        if (!found.empty()) return found;
    }
    return {};
}

std::string resolve_font_file(std::string_view face_file) {
    // A face found by the game lookup is returned at once, with no note and no system search.
    std::string game = korv3::find_game_file(face_file);
    if (!game.empty()) return game;

    std::string path = system_font(face_file);
    // The path may come from the cache, so the file is checked again; one removed since then falls
    // through to the substitute.
    if (!is_file(path)) {
        path.clear();
        const std::string& program = search().program_folder;
        if (!program.empty()) {
            // Plain concatenation, so `program_folder` has to end with a separator.
            std::string shipped = program + "assets/fonts/" + substitute_font_file(face_file);
            if (is_file(shipped)) {
                path = std::move(shipped);
            } else if (state().not_shipped.insert(shipped).second) {
                // The program's own copy is gone: only building or installing
                // it again brings the text back.
                std::fflush(stdout);
                std::fprintf(stderr, "kv3: fonts: no %s: build or install kv3 again\n", shipped.c_str());
            }
        }
    }
    if (path.empty()) return {};
    // The insertion succeeds only the first time, which limits the note to one for each face file.
    // Flushing the other stream first keeps the messages in order.
    if (state().noted.emplace(face_file).second) {
        std::fflush(stderr);
        std::printf(
            "kv3: note: %.*s isn't in the game folder; using %s (text may sit a little differently)\n",
            static_cast<int>(face_file.size()), face_file.data(), path.c_str());
        std::fflush(stdout);
    }
    return path;
}

// The cache holds weak pointers and so keeps no file in memory by itself. Callers share one copy
// while any of them holds it; once the last lets go, the next call reads the file again.
std::shared_ptr<const std::string> font_file_bytes(const std::string& path) {
    State& s = state();
    if (const auto it = s.bytes.find(path); it != s.bytes.end()) {
        if (std::shared_ptr<const std::string> held = it->second.lock()) return held;
    }
    auto text = std::make_shared<std::string>();
    const platform::ReadWhole read = platform::read_regular_file(path, *text, kMaxFontFileBytes);
    // `errno` is read straight after the failed call, before any other library call can change it.
    const bool not_a_file = read == platform::ReadWhole::failed && errno == EINVAL;
    if (read != platform::ReadWhole::ok) {
        // Only the message is remembered, not the failure: each later call tries the file again,
        // silently.
        if (s.unreadable.emplace(path).second) {
            std::fflush(stdout);
            std::fprintf(stderr, "kv3: font file %s %s: its text will be blank\n", path.c_str(),
                         read == platform::ReadWhole::too_large ? "is larger than 32 MiB"
                         : not_a_file                           ? "is not a regular file"
                                                                : "cannot be read");
        }
        return nullptr;
    }
    s.bytes[path] = text;
    return text;
}

FontMetrics font_file_metrics(std::string_view face_file, const std::string& path) {
    State& s = state();
    // The face file is part of the key because one file can stand in for several faces, each with
    // its own sizing.
    std::string key = std::string(face_file) + path;
    if (auto it = s.metrics.find(key); it != s.metrics.end()) return it->second;

    const std::shared_ptr<const std::string> bytes = font_file_bytes(path);
    // An unreadable file is passed on as an empty span, and the metrics that gives are cached like
    // any others.
    FontMetrics m =
        read_font_metrics(bytes ? std::span<const std::uint8_t>(
                                      reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size())
                                : std::span<const std::uint8_t>());
    // Only the path's name is lowered, so `face_file` must already be in lower case. ARIAL.TTF
    // counts as arial.ttf itself, while LiberationSans-Regular.ttf served for arial.ttf takes the
    // built-in sizing values.
    if (lowered(file_name_of(path)) != face_file) {
        const FontMetrics old = builtin_font_metrics(face_file);
        m.units_per_em = old.units_per_em;
        m.win_ascent = old.win_ascent;
        m.win_descent = old.win_descent;
        m.vdmx = old.vdmx;
    }
    s.metrics.emplace(std::move(key), m);
    return m;
}

// Only the system lookups depend on the folders. Metrics and bytes are keyed by path and stay, and
// notes already printed are not repeated.
void set_font_search(FontSearch search) {
    State& s = state();
    s.search = std::move(search);
    s.system.clear();
}

// Bytes that a caller still holds stay alive, but the next request for that path reads a second
// copy.
void reset_font_search() {
    State& s = state();
    s = State{};
}

}  // namespace sdlfe
