#pragma once
// For fuzz targets whose reader takes a file by name: each input is written to
// one private file of the process (made once, removed at exit).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kv3fuzz {

// The private file, named after the target; TMPDIR may point at a memory folder.
inline const std::string& input_path(const char* target) {
    static const std::string path = [target] {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + target + "-" +
                           std::to_string(getpid()) + ".input";
        static std::string removed_at_exit;
        removed_at_exit = name;
        std::atexit([] { std::remove(removed_at_exit.c_str()); });
        return name;
    }();
    return path;
}

// Writes the input to the private file; false when it cannot.
inline bool write_input(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace kv3fuzz
