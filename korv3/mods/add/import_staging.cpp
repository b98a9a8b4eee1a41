/*
 * The file work beneath an import: a marked temporary folder to build a mod in, rules for which
 * files a mod leaves out, byte comparisons with the install, and the recognition of a game copy
 * and its release. Listings are keyed by lower-case relative path, which lets an import and an
 * install be matched whatever their spelling. Most failures to read are answered as "differs" or
 * "unknown" and not reported as errors.
 */
#include "korv3/mods/add/import_staging.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "draxel/qpaths/mounts.h"
#include "korv3/gamedata/data_version.h"
#include "korv3/mods/add/mod_add.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/game_folders.h"
#include "korv3/mods/utf8_paths.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace fs = std::filesystem;

namespace {

// Bytes read at a time; longer data is compared or summed in several rounds.
constexpr std::size_t kBlock = 65536;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// substr cuts the length to what is there, so a text shorter than the head just compares unequal.
bool starts_with(std::string_view s, std::string_view head) {
    return s.substr(0, head.size()) == head;
}

}  // namespace

// Clears what earlier imports left behind before making a new folder, so a second call with the
// same write folder also takes away a staging still in use. Only one can be live at a time.
// Returns an empty path with the error set when no folder could be made.
std::string import_staging_folder(const std::string& write_dir, std::string& error) {
    const fs::path root = utf8_path(write_dir) / "mod-import";
    std::error_code ec;
    fs::create_directories(root, ec);
    {
        std::vector<fs::path> old;
        fs::directory_iterator it(root, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code sec;
            if (!is_link(it->path()) && it->is_directory(sec)) old.push_back(it->path());
        }
        // The marker name goes along so that a folder without it is not taken for a staging
        // folder.
        for (const fs::path& p : old) remove_marked_folder(utf8_text(p), kImportStagingMarker);
    }
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count() / 100;
    const long long t = static_cast<long long>(ticks % 1000000007LL);
    // The clock gives the middle number and n tells apart folders made with the same one:
    // import-500-0, then import-500-1. An existing folder makes create_directory return false
    // without an error, and the next n is tried.
    for (int n = 0; n < 1000; ++n) {
        const fs::path folder =
            root / platform::u8path("import-" + std::to_string(t) + "-" + std::to_string(n));
        std::error_code cec;
        if (!fs::create_directory(folder, cec) || cec) continue;
        std::ofstream marker(folder / kImportStagingMarker, std::ios::binary);
        marker << "A mod being imported by the game; removed when it is done.\n";
        return utf8_text(folder);
    }
    error = "cannot make a folder in " + utf8_text(root);
    return {};
}

// May be called again, or on a verdict that never staged: the cleared path makes it return at
// once. The parent goes too, but only when it is empty and not a link. The verdict's counts are
// not touched.
void discard_import_staging(InstallCompare& verdict) {
    if (verdict.staging_folder.empty()) return;
    remove_staging_folder(verdict.staging_folder);
    const fs::path root = utf8_path(verdict.staging_folder).parent_path();
    std::error_code ec;
    if (!is_link(root) && fs::is_directory(root, ec) && fs::is_empty(root, ec)) fs::remove(root, ec);
    verdict.staging_folder.clear();
    verdict.mod_folder.clear();
}

// Expects a lower-case path with forward slashes and judges the last part alone: "qbd/setup.exe"
// is skipped for its ending, "unins000.dat" for its start.
bool import_skips_file(std::string_view lower_path) {
    const std::size_t slash = lower_path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? lower_path : lower_path.substr(slash + 1);
    if (last.size() <= 3) return false;
    static constexpr std::string_view kEnds[] = {".exe", ".dll", ".msi",  ".bat", ".com", ".cmd",
                                                 ".lnk", ".ini", ".conf", ".cfg", ".reg"};
    for (std::string_view e : kEnds)
        if (ends_with(last, e)) return true;
    return starts_with(last, "dgvoodoo") || starts_with(last, "ddrawcompat") || starts_with(last, "unins");
}

// At least one character must stand before the ending: "a.gs" passes, ".gs" and "qbd/a.gs" do not.
bool is_top_level_gs_file(std::string_view path) {
    return path.size() >= 4 && ends_with(path, ".gs") && path.find('/') == std::string_view::npos;
}

bool is_user_side_path(std::string_view path) {
    return is_game_side_path(path);
}

// Comparing the sizes first settles most differing files without opening them. A file that cannot
// be measured or opened counts as different; two empty files are the same.
bool same_file_contents(const std::string& a, const std::string& b) {
    std::error_code ea, eb;
    const auto sa = fs::file_size(utf8_path(a), ea);
    const auto sb = fs::file_size(utf8_path(b), eb);
    if (ea || eb || sa != sb) return false;
    File fa(platform::open_regular_file(a)), fb(platform::open_regular_file(b));
    if (!fa || !fb) return false;
    // One pair of blocks a thread: a copy of the game compares thousands of files.
    thread_local std::vector<char> ba(kBlock), bb(kBlock);
    for (;;) {
        const std::size_t na = std::fread(ba.data(), 1, kBlock, fa.get());
        const std::size_t nb = std::fread(bb.data(), 1, kBlock, fb.get());
        // The counts are checked first, so memcmp sees only bytes that both reads delivered.
        if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) return false;
        // A read of nothing can be the end or an error, and only the end proves the files equal.
        if (na == 0) return !std::ferror(fa.get()) && !std::ferror(fb.get());
    }
}

struct SameAsFile::Open {
    File file;
    std::vector<std::uint8_t> buffer;
};

SameAsFile::SameAsFile(const std::string& path) {
    std::error_code ec;
    size_ = fs::file_size(utf8_path(path), ec);
    File f(ec ? nullptr : platform::open_regular_file(path));
    if (!f) {
        differs_ = true;
        return;
    }
    // Exists exactly when differs_ was not set here, so feed may use it without a null check.
    open_ = new Open{std::move(f), std::vector<std::uint8_t>(kBlock)};
}

SameAsFile::~SameAsFile() {
    delete open_;
}

// Takes the data in order, in pieces of any size; once a difference is found, later pieces are
// ignored. Against a file of 100000 bytes, a first piece of 70000 is compared as 65536 and 4464,
// and a second of 40000 differs at once because 110000 is too many.
void SameAsFile::feed(const std::uint8_t* data, std::size_t size) {
    if (differs_) return;
    if (fed_ + size > size_) {
        differs_ = true;
        return;
    }
    while (size > 0) {
        const std::size_t n = std::min(size, open_->buffer.size());
        if (std::fread(open_->buffer.data(), 1, n, open_->file.get()) != n ||
            std::memcmp(open_->buffer.data(), data, n) != 0) {
            differs_ = true;
            return;
        }
        data += n;
        size -= n;
        fed_ += n;
    }
}

// Data that matches but stops early is only a beginning of the file, so the whole size must have
// been fed.
bool SameAsFile::same() {
    return !differs_ && fed_ == size_;
}

bool same_as_file(const std::uint8_t* data, std::size_t size, const std::string& path) {
    SameAsFile same(path);
    same.feed(data, size);
    return same.same();
}

// Adds to the table without clearing it. Two names that differ only in case share a key, and the
// one visited later stays. An error ends the walk with what was found so far.
void list_folder_files(std::map<std::string, std::string>& table, const std::string& folder,
                       std::uint32_t* links, std::vector<std::string>* linked_folders) {
    const fs::path root = utf8_path(folder);
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string rel = utf8_text(p.lexically_relative(root));
        if (is_link(p)) {
            if (links) ++*links;
            std::error_code sec;
            if (fs::is_directory(p, sec) && linked_folders) linked_folders->push_back(rel);
            // A link is counted but neither listed nor entered, which keeps the walk inside the
            // folder.
            it.disable_recursion_pending();
            continue;
        }
        std::error_code sec;
        if (it->is_regular_file(sec)) table[ascii_lower(rel)] = utf8_text(p);
    }
}

// Both must lie directly in the folder and be of the right kind; their case does not matter.
bool is_game_copy_folder(const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(utf8_path(folder), ec)) return false;
    bool program = false, qbd = false;
    fs::directory_iterator it(utf8_path(folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = ascii_lower(utf8_text(it->path().filename()));
        std::error_code sec;
        if (name == "korv3.exe" && it->is_regular_file(sec)) program = true;
        if (name == "qbd" && it->is_directory(sec)) qbd = true;
    }
    return program && qbd;
}

std::string folder_game_version(const std::string& folder) {
    std::map<std::string, std::string> table;
    list_folder_files(table, folder);
    return folder_game_version(table);
}

// Sums each listed file that the release table has fingerprints for and lets every match vote for
// its release. Files that are absent, unreadable or match neither release cast no vote.
std::string folder_game_version(const std::map<std::string, std::string>& table) {
    int count = 0;
    const KnownFile* rows = known_game_files(&count);
    bool any_fingerprints = false, v10 = false, v12 = false;
    for (int i = 0; i < count; ++i) {
        if (!has_fingerprints(rows[i])) continue;
        any_fingerprints = true;
        std::string key = ascii_lower(rows[i].name);
        // The table's rows may use backslashes, while the listing is looked up with forward
        // slashes.
        for (char& c : key)
            if (c == '\\') c = '/';
        const auto at = table.find(key);
        if (at == table.end()) continue;
        File f(platform::open_regular_file(at->second));
        if (!f) continue;
        std::vector<unsigned char> buffer(kBlock);
        uLong crc = crc32(0, nullptr, 0);
        std::uint64_t size = 0;
        for (;;) {
            const std::size_t n = std::fread(buffer.data(), 1, kBlock, f.get());
            if (n == 0) break;
            crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
            size += n;
        }
        // A larger size would be cut by the 32-bit cast below and could match a row by accident.
        if (std::ferror(f.get()) || size > 0xFFFFFFFFu) continue;
        const int release =
            row_release(rows[i], static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(crc));
        if (release == 12) v12 = true;
        if (release == 10) v10 = true;
    }
    if (!any_fingerprints) {
        // Static, so the message is printed once per run however many copies are looked at.
        static bool told = false;
        if (!told) {
            told = true;
            std::printf(
                "kv3: import: the table of the game's releases carries no fingerprints, so the version of "
                "an imported copy is not told\n");
        }
        return {};
    }
    // A version is named only when the votes agree; files of both releases, or no match, give an
    // empty text.
    if (v10 && !v12) return "1.0";
    if (v12 && !v10) return "1.2";
    return {};
}

}  // namespace korv3
