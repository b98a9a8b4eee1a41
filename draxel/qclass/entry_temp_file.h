#pragma once
// The least of the game's temporary entry file that the world reader needs for
// a mod's converted world: the bytes in a new file "kv3-entry-<unique>.tmp"
// beside the other temporary files, created exclusively, kept open while the
// object lives and removed when it is destroyed. The game-data layer's own
// class of this name takes its place when it lands.

#include <cstdio>
#include <string>
#include <string_view>

namespace korv3 {

class EntryTempFile {
public:
    explicit EntryTempFile(std::string_view bytes);
    ~EntryTempFile();
    EntryTempFile(const EntryTempFile&) = delete;
    EntryTempFile& operator=(const EntryTempFile&) = delete;

    // Empty when the file could not be made or written.
    const std::string& path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
};

}  // namespace korv3
