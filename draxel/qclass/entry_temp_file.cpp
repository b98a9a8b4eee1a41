#include "draxel/qclass/entry_temp_file.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>

namespace korv3 {

EntryTempFile::EntryTempFile(std::string_view bytes) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    static std::uint64_t counter = 0;
    static const std::uint32_t salt = std::random_device{}();
    for (int attempt = 0; attempt < 64 && file_ == nullptr; ++attempt) {
        char unique[64];
        std::snprintf(unique, sizeof unique, "%lx-%08x-%llu", static_cast<unsigned long>(getpid()),
                      static_cast<unsigned>(salt), static_cast<unsigned long long>(++counter));
        const std::string path = (folder / (std::string("kv3-entry-") + unique + ".tmp")).string();
        // Exclusive: a planted name or link is never opened.
        if (std::FILE* f = std::fopen(path.c_str(), "w+bx")) {
            file_ = f;
            path_ = path;
        }
    }
    if (file_ == nullptr) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0) {
        std::fclose(file_);
        std::remove(path_.c_str());
        file_ = nullptr;
        path_.clear();
    }
}

EntryTempFile::~EntryTempFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
        std::remove(path_.c_str());
    }
}

}  // namespace korv3
