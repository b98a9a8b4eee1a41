/*
 * Goes through the drive letters from A to Z and keeps the CD-ROM drives whose volume can be read.
 */
#include <windows.h>

#include "platform/os/drives.h"

namespace platform::os {

std::vector<OpticalDrive> optical_drives() {
    std::vector<OpticalDrive> drives;
    const DWORD mask = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        // Bit 0 stands for A, so bit 3 is D.
        if ((mask & (DWORD{1} << letter)) == 0) continue;
        const std::string root{static_cast<char>('A' + letter), ':', '\\'};
        if (GetDriveTypeA(root.c_str()) != DRIVE_CDROM) continue;
        char label[261] = {};
        // Fails for a drive with no readable disc, which is then left out.
        if (!GetVolumeInformationA(root.c_str(), label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0)) continue;
        drives.push_back({root, label});
    }
    return drives;
}

}  // namespace platform::os
