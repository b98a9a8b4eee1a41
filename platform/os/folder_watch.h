#pragma once
// The system's notices of changes to folders' names: a name made, removed or
// renamed in a folder watched, or the folder itself moved or removed. A
// reader that keeps a folder's list of names for a long run holds it while
// no notice came for the folder, so that asking it costs no call to the
// system, and a change by this program or another is seen at the next look.

#include <string>
#include <vector>

namespace platform {

class FolderWatch {
public:
    // One change noticed: in the folder of `id`, the name `name` (empty when
    // the folder itself was moved or removed, or is watched no more).
    struct Change {
        int id = -1;
        std::string name;
        // What became of `name`: true when it is there now (made, or moved
        // in, over another perhaps), false when it is gone (removed, or
        // moved away).
        bool made = false;
        // For a name made: whether it is a folder itself (a link to one is not).
        bool folder = false;
    };

    // ok() is false where the system gives no such notices (then nothing may
    // be held on their word).
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool ok() const { return handle_ >= 0; }
    // Watches `folder` (links followed): its id (the same for one folder
    // reached by two paths), or -1 when it is no folder or cannot be watched.
    // A change after the call returns is noticed.
    int watch(const std::string& folder);
    // The changes noticed since the last call, in order, into `out` (emptied
    // first); false when some were lost (any folder watched may have changed).
    bool take(std::vector<Change>& out);
    // Watches no folder any more: each watch made is removed, and the system
    // lets them go in its own time. Closing the watch waits until the system
    // has (some 20 ms on Linux), so a run ends its watches this way before its
    // last steps, which then overlap that wait. Folders may be watched again
    // after it.
    void stop_watching();

private:
    int handle_ = -1;
    std::vector<int> ids_;  // the ids watch() gave, each once
};

}  // namespace platform
