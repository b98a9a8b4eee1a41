#include "tolvek/updater/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <system_error>

namespace tolvek::sdl {

std::mutex& record_file_mutex(const std::filesystem::path& path) {
    static std::mutex registry_mutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> registry;
    std::error_code ec;
    std::filesystem::path key = std::filesystem::absolute(path, ec);
    if (ec) key = path;
    const std::lock_guard<std::mutex> lock(registry_mutex);
    std::unique_ptr<std::mutex>& slot = registry[key.lexically_normal().string()];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

bool read_record_file(const std::filesystem::path& path, std::string& out) {
    out.clear();
    // Non-blocking, so that a fifo planted in place of the file cannot hold the
    // program; anything but a regular file is then refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    char buffer[16384];
    while (ok) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

bool replace_record_file(const std::filesystem::path& target, const std::filesystem::path& part,
                         const std::string& text, bool remove_part) {
    std::FILE* file = std::fopen(part.c_str(), "wb");
    bool ok = file != nullptr;
    if (ok && !text.empty()) ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file && std::fclose(file) != 0) ok = false;
    if (ok) {
        std::error_code ec;
        std::filesystem::rename(part, target, ec);
        ok = !ec;
    }
    if (!ok && remove_part) {
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
    }
    return ok;
}

}  // namespace tolvek::sdl
