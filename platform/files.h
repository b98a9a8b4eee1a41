#pragma once
// The game's question to the file system: does a file of the game exist? The
// engine asks it through this interface so that the mounts (or a test's own
// answer) stand behind it.

namespace platform {

class Files {
public:
    virtual ~Files() = default;

    // True when the game path (relative, Windows-1252, backslashes allowed)
    // names a file the game can read. A null path names nothing.
    virtual bool exists(const char* path) = 0;

protected:
    Files() = default;
    Files(const Files&) = default;
    Files& operator=(const Files&) = default;
};

}  // namespace platform
