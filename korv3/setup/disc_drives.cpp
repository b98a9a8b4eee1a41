#include "korv3/setup/disc_drives.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include "platform/os/utf8_path.h"

namespace korv3::setup {

namespace fs = std::filesystem;

namespace {

bool something_at(const fs::path& path) {
    std::error_code ec;
    // Follows links; a failed query counts as nothing there.
    return fs::exists(path, ec) && !ec;
}

}  // namespace

bool holds_data1_hdr(const std::string& folder) {
    return something_at(platform::u8path(folder) / "DATA1.HDR") ||
           something_at(platform::u8path(folder) / "data1.hdr");
}

std::vector<DiscDrive> installer_drives_among(const std::vector<platform::os::OpticalDrive>& drives) {
    std::vector<DiscDrive> found;
    for (const platform::os::OpticalDrive& d : drives) {
        if (!holds_data1_hdr(d.root)) continue;
        found.push_back({d.root, d.label.empty() ? d.root : d.label});
    }
    return found;
}

std::vector<DiscDrive> stand_in_drives(const std::string& folder) {
    std::vector<DiscDrive> found;
    std::error_code ec;
    fs::directory_iterator it(platform::u8path(folder), ec), end;
    // A read error part-way ends the list there.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code kind_ec;
        if (!fs::is_directory(it->path(), kind_ec)) continue;  // follows links
        const std::string path = platform::u8text(it->path());
        if (holds_data1_hdr(path)) found.push_back({path, platform::u8text(it->path().filename())});
    }
    return found;
}

std::vector<DiscDrive> disc_drives() {
    if (const char* stand_in = std::getenv("KV3_DISC_DRIVES")) {
        // Differs from the old game: the stand-in for the drives is said once in the log, so a
        // leftover setting that hides the real drives can be seen.
        static std::atomic<bool> said{false};
        if (!said.exchange(true)) {
            std::printf("kv3: disc drives: the subfolders of %s stand for the drives (KV3_DISC_DRIVES)\n", stand_in);
            std::fflush(stdout);
        }
        return stand_in_drives(stand_in);
    }
    return installer_drives_among(platform::os::optical_drives());
}

}  // namespace korv3::setup
