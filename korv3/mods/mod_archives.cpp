/*
 * Looks for one archive entry through the mod folders in turn, trying up to five places in each
 * and stopping at the first hit. A whole copy of the archive ends the search even on a miss. No
 * state is kept between calls, so every call reads the disk again.
 */
#include "korv3/mods/mod_archives.h"

#include <filesystem>
#include <system_error>

#include "draxel/qarchive/archive.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qutil/compat.h"
#include "korv3/mods/archive_tables.h"
#include "platform/os/utf8_path.h"
#include "tolvek/archive/zip.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

// The error_code form makes a path that cannot be examined count as no file instead of throwing.
bool is_regular(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool zip_holds(const fs::path& zip_path, const std::string& name) {
    tolvek::ZipFile zip;
    bool found = false;
    if (tolvek::zip_open(zip, zip_path)) {
        for (const tolvek::ZipEntry& e : zip.entries) {
            // stricmp_ascii sees a C string only up to its first zero byte; the size check keeps a
            // stored name with a zero inside from matching its shorter front part.
            if (e.name.size() == name.size() && compat::stricmp_ascii(e.name.c_str(), name.c_str()) == 0) {
                found = true;
                break;
            }
        }
    }
    tolvek::zip_close(zip);
    return found;
}

}  // namespace

bool mod_archives(const std::vector<std::string>& folders, std::string_view archive, std::string_view entry,
                  bool loose) {
    const fs::path rel{platform::u8path(archive)};
    const std::string name(entry);
    const std::string json = name + ".json";
    for (const std::string& folder : folders) {
        const fs::path mod = platform::u8path(folder);
        if (loose && is_regular(mod / "qbd" / platform::u8path(name))) return true;
        // For "qbd/reader.qbd" and foo.qrd the places are qbd/reader/foo.qrd.json, foo.qrd.json
        // inside qbd/reader.zip, qbd/reader.qbd.entries and qbd/reader.qbd itself.
        const fs::path place = mod / rel.parent_path();
        if (is_regular(place / rel.stem() / platform::u8path(json))) return true;
        const fs::path zip = place / platform::u8path(platform::u8text(rel.stem()) + ".zip");
        if (is_regular(zip) && zip_holds(zip, json)) return true;
        const fs::path entries = mod / platform::u8path(platform::u8text(rel) + ".entries");
        if (is_regular(entries))
            for (const std::string& stored : read_archive_table(platform::u8text(entries)))
                if (compat::stricmp_ascii(stored.c_str(), name.c_str()) == 0) return true;
        const fs::path whole = mod / rel;
        if (is_regular(whole)) {
            // The archive is opened by its full path, outside the game's folders.
            UnconfinedScope unconfined;
            qutl::Archive a;
            a.init();
            const bool found = a.open(platform::u8text(whole).c_str()) && a.find_entry(name.c_str()) >= 0;
            a.destroy();
            return found;
        }
    }
    return false;
}

}  // namespace korv3
