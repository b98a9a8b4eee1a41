#pragma once
// The optical drives that hold a readable medium, in the order the system
// lists them. Windows names them by drive letter; elsewhere they are the
// mounted disc file systems (ISO 9660 and UDF).

#include <string>
#include <string_view>
#include <vector>

namespace platform::os {

struct OpticalDrive {
    std::string root;   // where the medium's files are: "D:\" or a mount point
    std::string label;  // the volume label as the system gives it; may be empty
};

// Every optical drive with a readable medium in it; empty when there is none
// or the system cannot be asked. Reports nothing.
std::vector<OpticalDrive> optical_drives();

// The disc mounts in the text of a Linux mountinfo table: for each line whose
// file-system type is iso9660 or udf, its mount point (octal escapes such as
// "\040" decoded) in `root` and its mount source (the device) in `label`.
// Lines that do not parse are passed over.
std::vector<OpticalDrive> disc_mounts_in_mountinfo(std::string_view text);

// A label as the system's by-label links name it, with "\xHH" escapes decoded.
std::string decode_label_escapes(std::string_view name);

}  // namespace platform::os
