#pragma once
// The disc drives whose disc is an installer disc of the old game: its top
// folder holds the installer header "DATA1.HDR".

#include <string>
#include <vector>

#include "platform/os/drives.h"

namespace korv3::setup {

struct DiscDrive {
    std::string path;   // where the disc's files are (a drive's root, a mount point, a stand-in folder)
    std::string label;  // what the user is shown
};

// The drives holding an installer disc, in the order the system lists them.
// When KV3_DISC_DRIVES is set, the subfolders of the folder it names stand for
// the drives and the real drives are not looked at. Reports no error.
std::vector<DiscDrive> disc_drives();

// True when `folder` holds an entry named "DATA1.HDR" or "data1.hdr", of any kind.
bool holds_data1_hdr(const std::string& folder);

// The drives among `drives` (as the system lists them) whose disc holds the
// installer header, each labelled with its volume label or, when that is
// empty, its root.
std::vector<DiscDrive> installer_drives_among(const std::vector<platform::os::OpticalDrive>& drives);

// The subfolders of `folder` that hold the installer header, in the order the
// file system gives them, each labelled with its name; a folder that cannot
// be opened gives none.
std::vector<DiscDrive> stand_in_drives(const std::string& folder);

}  // namespace korv3::setup
