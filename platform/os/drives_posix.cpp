#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <filesystem>

#include "platform/os/drives.h"

namespace platform::os {

namespace fs = std::filesystem;

namespace {

// The label of a device from the system's by-label links, which point at the
// device nodes; empty when no link names it.
std::string label_of_device(const std::string& device) {
    std::error_code ec;
    const fs::path target = fs::canonical(device, ec);
    if (ec) return {};
    fs::directory_iterator it("/dev/disk/by-label", ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code link_ec;
        const fs::path points_at = fs::canonical(it->path(), link_ec);
        if (!link_ec && points_at == target) return decode_label_escapes(it->path().filename().string());
    }
    return {};
}

}  // namespace

std::vector<OpticalDrive> optical_drives() {
    std::ifstream in("/proc/self/mountinfo");
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<OpticalDrive> drives = disc_mounts_in_mountinfo(text.str());
    // A mounted disc file system has a readable medium by being mounted.
    for (OpticalDrive& d : drives) d.label = label_of_device(d.label);
    return drives;
}

}  // namespace platform::os
