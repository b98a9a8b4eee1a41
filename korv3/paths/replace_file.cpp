// Replacing a file whole through a temporary name.

#include "korv3/paths/replace_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace korv3 {

bool replace_file(const std::string& path, std::string_view bytes) {
    if (path.empty()) return false;
    const std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;  // whatever holds the temporary name is not ours to remove
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fflush(f) != 0) ok = false;
    if (std::fclose(f) != 0) ok = false;
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temp, path, ec);
        ok = !ec;
    }
    if (!ok) std::filesystem::remove(temp, ec);
    return ok;
}

}  // namespace korv3
