#include "platform/os/folder_watch.h"

namespace platform {

// Where no notices of folder changes are taken (Windows, and systems other
// than Linux): nothing is held on their word, and every reader asks the disk.

FolderWatch::FolderWatch() = default;
FolderWatch::~FolderWatch() = default;

int FolderWatch::watch(const std::string& /*folder*/) {
    return -1;
}

bool FolderWatch::take(std::vector<Change>& out) {
    out.clear();
    return true;
}

void FolderWatch::stop_watching() {}

}  // namespace platform
