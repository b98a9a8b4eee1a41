/*
 * Serves one named game-data file from a mounted mod, trying a loose file first and then an entry
 * of the zip that stands for its folder, and hands that search to the reader as a set of
 * callbacks. A loose file settles the matter even when it fails to open or read, so the zip is
 * looked at only when the mod has no loose one. Both routes hold the content to the same size
 * limit and answer through the same three outputs.
 */
#include "upgrades/json/mod_files.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "draxel/qreader/entries.h"
#include "draxel/qpaths/mounts.h"
#include "platform/os/regular_file.h"
#include "tolvek/archive/zip.h"
#include "upgrades/json/reader_json.h"

namespace korv3 {

namespace {

constexpr std::uint64_t kMaxModFile = kMaxModFileBytes;
const char* const kTooLarge = "larger than 256 MiB, more than a mod's file may hold";

// The C library's lower-case mapping in the C locale: ASCII letters only.
bool same_lowered(const std::string& a, const std::string& b) {
    // Equal lengths are what let the loop index b by a's size.
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

struct ZipCloser {
    tolvek::ZipFile& zip;
    ~ZipCloser() { tolvek::zip_close(zip); }
};

}  // namespace

int read_mod_file_or_zip(int n, const std::string& folder, const std::string& base_name,
                         const std::string& file_name, std::string& text, std::string& path,
                         std::string& message) {
    text.clear();
    // Game paths are Windows-1252 with backslashes; the mod-path rule wants them
    // in the normal form.
    const std::string loose = mod_path_in(n, normalize_game_path(folder + base_name + "/" + file_name));
    if (!loose.empty()) {
        path = loose;
        std::FILE* file = platform::open_regular_file(loose);
        if (file == nullptr) {
            message = "cannot be opened";
            return -1;
        }
        // Nothing has been read through the stream yet, so its descriptor reads from the start.
        const platform::ReadWhole read = platform::read_open_fd(fileno(file), text, kMaxModFile);
        // Closed before the result is examined, so none of the returns below has to do it.
        std::fclose(file);
        if (read == platform::ReadWhole::too_large) {
            message = kTooLarge;
            return -1;
        }
        if (read != platform::ReadWhole::ok) {
            message = "cannot be read";
            return -1;
        }
        return 1;
    }

    const std::string zip_path = mod_path_in(n, normalize_game_path(folder + base_name + ".zip"));
    if (zip_path.empty()) return 0;
    tolvek::ZipFile zip;
    // Declared before zip_open runs, so the return after a failed open goes through zip_close too.
    ZipCloser closer{zip};
    if (!tolvek::zip_open(zip, zip_path)) {
        path = zip_path;
        message = "not a zip the game can read";
        return -1;
    }
    // The first matching name in stored order decides: if it is too large or does not read, a
    // later duplicate is not tried.
    for (const tolvek::ZipEntry& entry : zip.entries) {
        if (!same_lowered(entry.name, file_name)) continue;
        path = zip_path + ":" + entry.name;
        if (entry.size > kMaxModFile) {
            message = kTooLarge;
            return -1;
        }
        std::vector<std::uint8_t> bytes;
        if (!tolvek::zip_read_entry(zip, entry, bytes, message)) return -1;
        text.assign(bytes.begin(), bytes.end());
        return 1;
    }
    // A zip without the entry counts like no zip: path and message stay as the caller left them.
    return 0;
}

void install_mod_entry_sources() {
    qrdr::ModSources sources;
    sources.mod_count = [] { return mounted_mod_count(); };
    sources.mod_path_in = [](int n, const std::string& path) {
        return mod_path_in(n, normalize_game_path(path));
    };
    sources.read_mod_file_or_zip = &read_mod_file_or_zip;
    sources.reader_from_json = &qrdr::reader_from_json;
    qrdr::set_mod_sources(sources);
}

}  // namespace korv3
