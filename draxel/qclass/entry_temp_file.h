#pragma once
// A block of bytes (an archive entry taken from a mod, or an entry built from
// JSON) in a new temporary file, kept open while the object lives, so that code
// that reads an open C file, or opens a file by its path, reads the bytes as if
// they came from the game's own files. The file is deleted when the object
// goes. Made from no bytes it is an empty scratch file for writing and reading.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace korv3 {

class EntryTempFile {
public:
    // `data` may be null when `size` is 0.
    EntryTempFile(const void* data, std::size_t size);
    explicit EntryTempFile(std::string_view bytes) : EntryTempFile(bytes.data(), bytes.size()) {}
    ~EntryTempFile();
    EntryTempFile(const EntryTempFile&) = delete;
    EntryTempFile& operator=(const EntryTempFile&) = delete;

    // Open "w+b" at the file's start; null when no file could be made or the
    // bytes could not be written.
    std::FILE* file = nullptr;
    // The file's full path; it names the open file only while `file` is set.
    std::string path;
};

}  // namespace korv3
