/*
 * Path texts pass is_valid_utf8 before path_utf8, path_text_or or program_path_text hands them on,
 * and base_folder cuts its answer from a text that passed it. Comparisons rest on
 * normal_path_text: path_within, rebased_path and same_folder work on its output, so a change to
 * the normal form shifts all three together. That form is lexical and never looks at the disk;
 * same_folder asks the file system only when the texts differ. Failures come back as false, a
 * fallback, an empty text or an early return, so an empty result from read_file_text may mean an
 * empty file or one that could not be opened.
 */
#include "tolvek/files/kit_paths.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/os/process.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace fs = std::filesystem;

namespace tolvek {

namespace {

// Both characters separate on every platform, so on POSIX a file name holding a backslash is split
// here too.
bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// Fixed ranges, so the answer does not shift with the C locale.
bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// ---- Texts of paths ----

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint32_t cp;
        std::uint32_t least;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1Fu, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0Fu, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07u, least = 0x10000;
        } else {
            // Stray continuation bytes (0x80 to 0xBF) and lead bytes from 0xF8 up end here.
            return false;
        }
        // The count left includes the lead byte, so it must exceed extra: 0xE2 with one byte after
        // it leaves 2, needs 3 and is refused. This keeps text[i + k] below inside the view.
        if (text.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3Fu);
        }
        // The least value catches over-long forms: C0 AF decodes to 0x2F, below the 0x80 a
        // two-byte form must reach.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

bool path_utf8(const fs::path& path, std::string& out) {
#ifdef _WIN32
    // Windows names are UTF-16: a lone surrogate has no UTF-8 form.
    std::string bytes;
    try {
        const std::u8string text = path.u8string();
        bytes.assign(text.begin(), text.end());
    } catch (const std::exception&) {
        return false;
    }
#else
    const std::string& bytes = path.native();
#endif
    if (!is_valid_utf8(bytes)) return false;
    out = bytes;
    return true;
}

std::string path_text_or(const fs::path& path, std::string_view fallback) {
    std::string out;
    if (path_utf8(path, out)) return out;
    return std::string(fallback);
}

std::string program_path_text(std::string_view raw) {
    // A longer answer is one the system had to cut.
    if (raw.empty() || raw.size() > 4095 || !is_valid_utf8(raw)) return {};
    return std::string(raw);
}

std::string program_path() {
    return program_path_text(platform::os::own_program_path());
}

std::string base_folder() {
    const std::string program = program_path();
    const std::size_t slash = program.find_last_of("/\\");
    if (slash == std::string::npos) return {};
    return program.substr(0, slash + 1);
}

std::string parent_text(std::string_view path) {
    const auto is_sep = [](char c) { return c == '/' || c == '\\'; };
    // Length of the root that the cut must leave standing: 1 for "/usr", 3 for "C:\Games", 2 for
    // "C:".
    std::size_t root = 0;
    if (!path.empty() && is_sep(path[0]))
        root = 1;
    else if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        root = path.size() >= 3 && is_sep(path[2]) ? 3 : 2;
    const std::size_t last = path.find_last_of("/\\");
    if (last == std::string_view::npos) return root > 0 ? std::string(path) : std::string();
    // The last separator belongs to the root itself: in "C:\Games" it stands at 2, below the
    // root's 3, so "C:\" is returned.
    if (last < root) return std::string(path.substr(0, root));
    // A run of separators goes as one: in "a/b//c" the cut moves from 4 to 3, leaving "a/b". A
    // separator at the end closes an empty last element, so "a/b/" also gives "a/b".
    std::size_t cut = last;
    while (cut > root && is_sep(path[cut - 1])) --cut;
    return std::string(path.substr(0, cut));
}

std::string normal_path_text(std::string_view path) {
    if (path.empty()) return {};
    std::string_view root;
    std::size_t i = 0;
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
        root = path.substr(0, 2);
        i = 2;
    }
    bool rooted = false;
    if (i < path.size() && is_separator(path[i])) rooted = true;
    // Views into the caller's text, used as a stack that ".." pops; they are copied only when the
    // result is built.
    std::vector<std::string_view> parts;
    while (i < path.size()) {
        while (i < path.size() && is_separator(path[i])) ++i;
        std::size_t end = i;
        while (end < path.size() && !is_separator(path[end])) ++end;
        const std::string_view part = path.substr(i, end - i);
        i = end;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." that was kept cannot be taken back by the next one: "a/../../b" drops "a",
            // keeps the second ".." and gives "../b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
                continue;
            }
            if (rooted) continue;  // nothing above a root
        }
        parts.push_back(part);
    }
    std::string out(root);
    // "/" alone keeps its separator, while a bare drive loses it, so "C:\" and "C:" both give
    // "C:". "C:a" gets no separator, as it is relative to the drive's current folder.
    if (rooted && (root.empty() || !parts.empty())) out += '/';
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '/';
        out.append(parts[k]);
    }
    // Elements that cancel out, as in "a/..", give ".", whereas an empty input has already
    // returned empty.
    if (out.empty()) out = ".";
    return out;
}

bool path_within(std::string_view path, std::string_view base) {
    const std::string p = normal_path_text(path);
    const std::string b = normal_path_text(base);
    if (p == b) return true;
    // The general test below looks for a separator just after the base, but "/" is itself that
    // separator: in "/usr" the next byte is "u".
    if (b == "/") return !p.empty() && p.front() == '/';
    // The byte after the prefix must be a separator, or "/data2" would count as lying within
    // "/data".
    return p.size() > b.size() && p.compare(0, b.size(), b) == 0 && p[b.size()] == '/';
}

std::string rebased_path(std::string_view path, std::string_view old_base, std::string_view new_base) {
    if (path.empty() || !platform::u8path(path).is_absolute() || !path_within(path, old_base)) {
        return std::string(path);
    }
    // The cut by length holds only between normalised texts, so both are normalised again here.
    // Moving "/old" to "/new" turns "/old//saves/a" into "/new" plus "/saves/a"; a path equal to
    // the old base leaves no rest and gives the new base alone.
    const std::string p = normal_path_text(path);
    const std::string b = normal_path_text(old_base);
    std::string out(new_base);
    std::replace(out.begin(), out.end(), '\\', '/');
    // Differs from the old game: a base of "/" keeps the rest's own "/", which cutting one byte lost.
    out += b == "/" ? p : p.substr(b.size());
    return out;
}

bool same_folder(std::string_view a, std::string_view b) {
    // Equal texts match even when the folder does not exist; equivalent needs both on disk, but
    // sees through links.
    if (normal_path_text(a) == normal_path_text(b)) return true;
    std::error_code ec;
    const bool same = fs::equivalent(platform::u8path(a), platform::u8path(b), ec);
    return !ec && same;
}

bool is_bookkeeping_file(std::string_view name) {
    if (name == "kv3-data-copying.txt" || name == "kv3-data-folder.txt" || name == "data-folder.txt") {
        return true;
    }
    if (name.size() >= 4 && name.substr(name.size() - 4) == ".log") return true;
    // Only the file browsers' names match in any case; "x.LOG" still counts as data.
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == ".ds_store" || lower == "thumbs.db" || lower == "desktop.ini";
}

bool holds_data_files(std::string_view folder) {
    std::error_code ec;
    fs::directory_iterator it(platform::u8path(folder), ec);
    // False is kept for a folder read to its end with every entry recognised. Entries are judged
    // by name alone, so an empty subfolder also counts as data.
    if (ec) return true;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        std::string name;
        if (!path_utf8(it->path().filename(), name) || !is_bookkeeping_file(name)) return true;
    }
    // A failed increment leaves ec set, so a listing cut short answers true instead of passing for
    // a complete one.
    return static_cast<bool>(ec);
}

std::vector<std::string> ancestor_folders(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& text : paths) {
        fs::path at = platform::u8path(text).parent_path();
        // For a relative path the climb ends at an empty parent: "a/b/c.txt" adds "a/b", then "a".
        while (!at.empty()) {
            std::string s = at.string();
            std::replace(s.begin(), s.end(), '\\', '/');
            std::string utf8;
            if (path_utf8(platform::u8path(s), utf8) &&
                std::find(out.begin(), out.end(), utf8) == out.end()) {
                out.push_back(utf8);
            }
            fs::path up = at.parent_path();
            // Differs from the old game: the walk ends where the parent is the path itself (a root).
            if (up == at) break;
            at = up;
        }
    }
    // A folder's text is longer than its parent's, so whoever deletes in this order reaches
    // subfolders first. Equal lengths keep the order in which they were found.
    std::stable_sort(out.begin(), out.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return out;
}

void remove_empty_folders_up(std::string_view folder, int levels) {
    fs::path at = platform::u8path(folder);
    for (int round = 0; round < levels; ++round) {
        std::error_code ec;
        // The directory test must come before is_empty, which also answers true for a file of zero
        // length; such a file would then be removed.
        if (at.empty() || !fs::is_directory(at, ec) || ec) return;
        const bool empty = fs::is_empty(at, ec);
        if (ec || !empty) return;
        if (platform::file_fault(platform::FileOp::remove, at) || !fs::remove(at, ec) || ec) return;
        at = at.parent_path();
    }
}

std::string install_kind_name(int kind) {
    static const char* const kNames[] = {"development", "windows-setup-user", "windows-setup-machine",
                                         "folder",      "appimage",           "mac-app"};
    // The bound 6 is the length of kNames; a name added to the table needs it raised, or the new
    // kind reads as "unknown".
    if (kind < 1 || kind > 6) return "unknown";
    return kNames[kind - 1];
}

// ---- Whole files ----

std::string read_file_text(const fs::path& path) {
    const int fd = platform::open_regular_fd(path.string().c_str());
    if (fd < 0) return {};
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

bool read_first_line(const fs::path& path, std::string& line, std::size_t limit) {
    const int fd = platform::open_regular_fd(path.string().c_str());
    if (fd < 0) return false;
    // Cleared only once the file is open, so a false answer leaves the caller's text alone. An
    // empty file answers true with an empty line.
    line.clear();
    char buf[4096];
    while (line.size() < limit) {
        // Never asks for more than the limit still allows: with a limit of 5000 the first read
        // wants 4096 bytes and the next at most 904.
        const std::size_t want = std::min(sizeof buf, limit - line.size());
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const std::string_view got(buf, static_cast<std::size_t>(n));
        const std::size_t lf = got.find('\n');
        // Without a line feed lf is npos and the whole chunk is taken. A "\r" before the line feed
        // stays in the line.
        line.append(got.substr(0, lf));
        if (lf != std::string_view::npos) break;
    }
    ::close(fd);
    return true;
}

bool write_file_text(const fs::path& path, std::string_view text) {
    if (platform::file_fault(platform::FileOp::make_file, path)) return false;
    std::FILE* f = platform::u8fopen(platform::u8text(path), "wb");
    if (!f) return false;
    bool ok = text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The call stands left of "&& ok" here and below, so flush and close run even after a short
    // write. Buffered bytes may fail only at this point, and the handle must be released either
    // way.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    // The injected write fault is asked last: the bytes are already in the file when it turns the
    // answer to false.
    return ok && !platform::file_fault(platform::FileOp::write, path);
}

bool replace_file_text(const fs::path& path, std::string_view text) {
    return platform::replace_file(path, text, ".new");
}

// ---- Switches ----

bool kit_test_run() {
    const char* v = std::getenv("TOL_VEK_TEST");
    // The null test must come first, since a string_view cannot be built from a null pointer.
    return v && std::string_view(v) == "1";
}

bool started_by_launcher() {
    const char* v = std::getenv("TOL_LAUNCHER");
    return v && *v;
}

}  // namespace tolvek
