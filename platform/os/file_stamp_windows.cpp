#include "platform/os/file_stamp.h"

namespace platform {

// The system's status gives no file's own number here, so no stamp tells one
// file from another that took its name: nothing is kept, and every reader
// reads the file itself.

bool settled_stamp_of_fd(int /*fd*/, FileStamp& /*out*/) {
    return false;
}

bool settled_stamp_of_file(std::FILE* /*file*/, FileStamp& /*out*/) {
    return false;
}

bool settled_stamp_at(const std::string& /*path*/, FileStamp& /*out*/) {
    return false;
}

bool stamp_at(const std::string& /*path*/, FileStamp& /*out*/) {
    return false;
}

}  // namespace platform
