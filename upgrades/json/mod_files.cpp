#include "upgrades/json/mod_files.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "draxel/qreader/entries.h"
#include "draxel/qutil/cp1252.h"
#include "korv3/paths/mounts.h"
#include "platform/os/regular_file.h"
#include "tolvek/archive/zip.h"
#include "upgrades/json/reader_json.h"

namespace korv3 {

namespace {

// A zip entry whose directory says it is larger than this is not read: no
// reader entry comes near it, and the size would otherwise decide how much
// memory a crafted zip gets.
constexpr std::uint32_t kMaxZipEntry = 256u << 20;

bool read_whole_file(const std::string& path, std::string& text) {
    std::FILE* file = platform::open_regular_file(path);
    if (file == nullptr) return false;
    text.clear();
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

bool equal_ignoring_ascii_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
    }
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
    // Game paths are Windows-1252 with backslashes; the mod-path rule wants them
    // in the normal form.
    const std::string loose = mod_path_in(n, normalize_game_path(folder + base_name + "/" + file_name));
    if (!loose.empty()) {
        path = loose;
        if (!read_whole_file(loose, text)) {
            message = "cannot be opened";
            return -1;
        }
        return 1;
    }

    const std::string zip_path = mod_path_in(n, normalize_game_path(folder + base_name + ".zip"));
    if (zip_path.empty()) return 0;
    tolvek::ZipFile zip;
    ZipCloser closer{zip};
    if (!tolvek::zip_open(zip, zip_path)) {
        path = zip_path;
        message = "not a zip the game can read";
        return -1;
    }
    // Zip names are UTF-8 as a rule, the game's names Windows-1252.
    const std::string wanted = cp1252_to_utf8(file_name);
    for (const tolvek::ZipEntry& entry : zip.entries) {
        if (!equal_ignoring_ascii_case(entry.name, wanted)) continue;
        path = zip_path + ":" + entry.name;
        if (entry.size > kMaxZipEntry) {
            message = entry.name + ": too large for a reader entry";
            return -1;
        }
        std::vector<std::uint8_t> bytes;
        if (!tolvek::zip_read_entry(zip, entry, bytes, message)) return -1;
        text.assign(bytes.begin(), bytes.end());
        return 1;
    }
    return 0;
}

void install_mod_entry_sources() {
    qrdr::ModSources sources;
    sources.mod_count = [] { return static_cast<int>(mount_list().mod_folders.size()); };
    sources.mod_path_in = [](int n, const std::string& path) {
        return mod_path_in(n, normalize_game_path(path));
    };
    sources.read_mod_file_or_zip = &read_mod_file_or_zip;
    sources.reader_from_json = &qrdr::reader_from_json;
    qrdr::set_mod_sources(sources);
}

}  // namespace korv3
