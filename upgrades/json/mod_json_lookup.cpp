#include "upgrades/json/mod_json_lookup.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string_view>

#include "draxel/qclass/qbd.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qutil/compat.h"
#include "platform/os/regular_file.h"
#include "tolvek/archive/zip.h"
#include "upgrades/json/mod_files.h"

namespace korv3 {

namespace {

constexpr std::string_view kMetadata = "metadata.json";

std::string ascii_lower_copy(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct ZipCloser {
    tolvek::ZipFile& zip;
    ~ZipCloser() { tolvek::zip_close(zip); }
};

// A folder's documents: the folder's path followed by the name.
// Differs from the old game: on a disk that tells letter case apart, a folder
// found through METADATA.JSON could not be read by the names the documents
// are asked for; a name is matched without regard to case when the exact one
// is not there.
qcls::JsonFileReader folder_reader(const std::string& folder) {
    return [folder](std::string_view name) {
        std::string text;
        const std::string path = find_in_folder(folder, std::string(name));
        if (path.empty() ||
            platform::read_regular_file(path, text, kMaxModFileBytes) != platform::ReadWhole::ok)
            text.clear();
        return text;
    };
}

// A zip's documents: the first entry, in stored order, whose whole name equals
// the name without regard to ASCII case and that reads.
qcls::JsonFileReader zip_reader(tolvek::ZipFile& zip) {
    return [&zip](std::string_view name) {
        const std::string wanted(name);
        for (const tolvek::ZipEntry& entry : zip.entries) {
            if (entry.name.size() != wanted.size() ||
                compat::stricmp_ascii(entry.name.c_str(), wanted.c_str()) != 0)
                continue;
            if (entry.size > kMaxModFileBytes) continue;
            std::vector<std::uint8_t> bytes;
            std::string message;
            if (tolvek::zip_read_entry(zip, entry, bytes, message))
                return std::string(bytes.begin(), bytes.end());
        }
        return std::string();
    };
}

// A zip's documents through its index of names in small letters; an entry
// that does not read gives nothing.
qcls::JsonFileReader zip_index_reader(tolvek::ZipFile& zip, const std::map<std::string, std::size_t>& index) {
    return [&zip, &index](std::string_view name) {
        const auto found = index.find(ascii_lower_copy(name));
        if (found == index.end()) return std::string();
        const tolvek::ZipEntry& entry = zip.entries[found->second];
        if (entry.size > kMaxModFileBytes) return std::string();
        std::vector<std::uint8_t> bytes;
        std::string message;
        if (!tolvek::zip_read_entry(zip, entry, bytes, message)) return std::string();
        return std::string(bytes.begin(), bytes.end());
    };
}

}  // namespace

int mod_json_lookup(const char* path, const std::function<bool(int mod)>& skip, const JsonBuild& build,
                    std::vector<std::uint8_t>* out, std::string* source, std::string* error,
                    ZipForm zip_form) {
    if (path == nullptr || path[0] == '\0') return 0;
    const int mods = mounted_mod_count();
    if (mods == 0) return 0;
    const std::string normal = normalize_game_path(path);
    const std::size_t slash = normal.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : normal.substr(0, slash + 1);
    std::string stem = slash == std::string::npos ? normal : normal.substr(slash + 1);
    if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
    const std::string base = prefix + stem;
    const std::string forms[] = {base + "/" + std::string(kMetadata), base + ".zip", base + ".qbd"};
    for (int n = 0; n < mods; ++n) {
        // A mod that holds none of the file's forms is passed by whether or not
        // it is skipped: its names tell so before `skip` reads its mod.txt.
        if (skip && std::all_of(std::begin(forms), std::end(forms),
                                [&](const std::string& form) { return mod_lacks(n, form); }))
            continue;
        if (skip && skip(n)) continue;
        const std::string metadata = mod_path_in(n, base + "/" + std::string(kMetadata));
        if (!metadata.empty()) {
            *source = metadata.substr(0, metadata.size() - kMetadata.size());
            return build(folder_reader(*source), out, error) ? 1 : -1;
        }
        const std::string zip_path = mod_path_in(n, base + ".zip");
        if (!zip_path.empty()) {
            *source = zip_path;
            tolvek::ZipFile zip;
            ZipCloser closer{zip};
            if (!tolvek::zip_open(zip, zip_path)) {
                *error = "not a zip the game can read";
                return -1;
            }
            if (zip_form == ZipForm::first_that_reads) return build(zip_reader(zip), out, error) ? 1 : -1;
            std::map<std::string, std::size_t> index;
            for (std::size_t e = 0; e < zip.entries.size(); ++e)
                index[ascii_lower_copy(zip.entries[e].name)] = e;
            if (index.find(std::string(kMetadata)) == index.end()) {
                *error = "no metadata.json in it";
                return -1;
            }
            return build(zip_index_reader(zip, index), out, error) ? 1 : -1;
        }
        if (!mod_path_in(n, base + ".qbd").empty()) return 0;
    }
    return 0;
}

int draxel_from_mods(const char* path, std::string* out, std::string* source, std::string* error) {
    std::vector<std::uint8_t> bytes;
    const int found = mod_json_lookup(path, nullptr, qcls::draxel_from_json, &bytes, source, error);
    if (found == 1) out->assign(bytes.begin(), bytes.end());
    return found;
}

void install_draxel_from_mods() {
    qcls::set_draxel_from_mod(&draxel_from_mods);
}

}  // namespace korv3
