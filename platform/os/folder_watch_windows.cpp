#include "platform/os/folder_watch.h"

namespace platform {

// No notices are taken here: nothing is held on their word, and every reader
// asks the disk.

FolderWatch::FolderWatch() = default;
FolderWatch::~FolderWatch() = default;

int FolderWatch::watch(const std::string& /*folder*/) {
    return -1;
}

bool FolderWatch::take(std::vector<Change>& out) {
    out.clear();
    return true;
}

}  // namespace platform
