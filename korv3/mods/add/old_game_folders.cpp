/*
 * Tells whether a folder is an old game install and which release it holds, and clears away an
 * import's staging folder. The release is found by walking the folder into a map of lower-cased
 * relative paths, then checking the files named in the known-files table by size and, on a match,
 * by CRC. The walk, the size checks and the staging removal take file system errors through error
 * codes, so a file that cannot be examined counts as no evidence.
 */
#include "korv3/mods/add/old_game_folders.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "korv3/gamedata/data_version.h"
#include "korv3/mods/add/mod_add.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/game_folders.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace fs = std::filesystem;

namespace {

std::string text_of(const fs::path& path, bool generic) {
    // The range copy is needed because the path's text comes as char8_t units; `generic` gives "/"
    // between parts on every platform, which the index keys rely on.
    const std::u8string u = generic ? path.generic_u8string() : path.u8string();
    return std::string(u.begin(), u.end());
}

bool crc_of(const fs::path& path, std::uint32_t& crc) {
    struct Closer {
        void operator()(std::FILE* f) const {
            if (f) std::fclose(f);
        }
    };
    std::unique_ptr<std::FILE, Closer> f(platform::open_regular_file(text_of(path, false)));
    if (!f) return false;
    std::vector<unsigned char> buffer(65536);
    crc = 0;
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f.get());
        crc = qutl::crc32(crc, buffer.data(), n);
        // A short read means either the end or an error, and ferror tells them apart. A file of
        // exactly 65536 bytes takes a second, empty read before it ends here.
        if (n < buffer.size()) return std::ferror(f.get()) == 0;
    }
}

}  // namespace

bool is_old_game_folder(const std::string& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(platform::u8path(folder), ec)) return false;
    const std::string exe = find_child_named(folder, "korv3.exe");
    const std::string qbd = find_child_named(folder, "qbd");
    return !exe.empty() && fs::is_regular_file(platform::u8path(exe), ec) && !qbd.empty() &&
           fs::is_directory(platform::u8path(qbd), ec);
}

std::map<std::string, std::string> index_folder_files(const std::string& folder, std::int32_t* skipped,
                                                      std::vector<std::string>* skipped_folders) {
    std::map<std::string, std::string> index;
    if (folder.empty()) return index;
    const fs::path root = platform::u8path(folder);
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    // An error in the walk itself ends it, and the files indexed so far are still returned. `sec`
    // is separate so that trouble with one entry does not stop the rest.
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string rel = text_of(p.lexically_relative(root), true);
        std::error_code sec;
        if (is_link(p)) {
            if (skipped) ++*skipped;
            if (fs::is_directory(p, sec) && skipped_folders) skipped_folders->push_back(rel);
            continue;
        }
        // Names equal but for case share one key, so the one visited last stays.
        if (fs::is_regular_file(p, sec)) index[ascii_lower(rel)] = text_of(p, false);
    }
    return index;
}

std::string old_game_version(const std::string& folder) {
    const auto index = index_folder_files(folder);
    int count = 0;
    const KnownFile* rows = known_game_files(&count);
    int v10 = 0, v12 = 0;
    for (int i = 0; rows && i < count; ++i) {
        const KnownFile& row = rows[i];
        const auto at = index.find(ascii_lower(row.name ? row.name : ""));
        if (at == index.end()) continue;
        std::error_code ec;
        const auto size = fs::file_size(platform::u8path(at->second), ec);
        if (ec) continue;
        // A size of 0 in a row means no match for that release, so an empty file on disk is never
        // evidence.
        const bool is12 = row.size_12 != 0 && size == row.size_12;
        const bool is10 = row.size_10 != 0 && size == row.size_10;
        if (!is12 && !is10) continue;
        std::uint32_t crc = 0;
        if (!crc_of(platform::u8path(at->second), crc)) continue;
        if (is12 && crc == row.crc_12)
            ++v12;
        else if (is10 && crc == row.crc_10)
            ++v10;
    }
    // Mixed evidence gives no answer: five files of 1.0 and one of 1.2 return empty, just as no
    // match at all does.
    if (v10 > 0 && v12 == 0) return "1.0";
    if (v12 > 0 && v10 == 0) return "1.2";
    return {};
}

void ImportComparison::drop_staging() {
    if (staging.empty()) return;
    remove_staging_folder(staging);
    const fs::path parent = platform::u8path(staging).parent_path();
    std::error_code ec;
    // symlink_status does not follow links, so a link in the parent's place is left alone.
    // fs::remove refuses a folder that has been filled since the is_empty check.
    if (fs::is_directory(fs::symlink_status(parent, ec)) && fs::is_empty(parent, ec) && !ec)
        fs::remove(parent, ec);
    staging.clear();
    folder.clear();
}

}  // namespace korv3
