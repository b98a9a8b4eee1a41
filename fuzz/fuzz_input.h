#pragma once
// For fuzz targets whose reader takes a file by name: each input is written to
// one private file of the process (made once, removed at exit, with the
// folder "<file>.root" some targets build beside it).

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kv3fuzz {

// The folder the targets' files go in: TMPDIR when set, else the memory
// folder /dev/shm where there is one (a folder made and removed for each input
// costs the disk's file system far more than the code under test), else /tmp.
inline const std::string& scratch_folder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        if (tmp && *tmp) return std::string(tmp);
        std::error_code ec;
        if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK | X_OK) == 0)
            return std::string("/dev/shm");
        return std::string("/tmp");
    }();
    return folder;
}

// The private file, named after the target, in the scratch folder.
inline const std::string& input_path(const char* target) {
    static const std::string path = [target] {
        std::string name = scratch_folder() + "/" + target + "-" + std::to_string(getpid()) + ".input";
        static std::string removed_at_exit;
        removed_at_exit = name;
        std::atexit([] {
            std::remove(removed_at_exit.c_str());
            std::error_code ec;
            std::filesystem::remove_all(removed_at_exit + ".root", ec);
        });
        return name;
    }();
    return path;
}

// The folders a target made for itself, removed with what they hold when the
// process ends, so that runs outside the fuzz script leave nothing behind.
inline std::vector<std::string>& folders_removed_at_exit() {
    static auto* folders = new std::vector<std::string>;
    return *folders;
}

inline void remove_at_exit(const std::filesystem::path& folder) {
    static const bool registered = [] {
        std::atexit([] {
            for (const std::string& f : folders_removed_at_exit()) {
                std::error_code ec;
                std::filesystem::remove_all(f, ec);
            }
        });
        return true;
    }();
    (void)registered;
    folders_removed_at_exit().push_back(folder.string());
}

// Writes the input to the private file; false when it cannot. The file is
// written over and then cut to the input's length rather than opened empty: a
// file emptied by truncation is flushed to the disk when closed (the file
// system's guard for programs that replace a file that way), which cost every
// input a disk write.
inline bool write_input(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    return ::close(fd) == 0 && ok;
}

// Whether a folder holds only the entries `names` allows: stops the process
// (a fault the fuzzer reports) on any other entry; the number of entries it
// holds otherwise. A folder's change time, link count and size move with every
// entry added, removed or renamed in it, so a folder that shows the same as
// when its listing was right holds the same entries, and is not listed again
// for every input.
inline std::size_t folder_holds_only(const std::filesystem::path& folder,
                                     const std::vector<std::string>& names) {
    struct Look {
        struct stat seen {};
        std::vector<std::string> names;
        std::size_t count = 0;
        bool known = false;
    };
    static auto* const looks = new std::map<std::string, Look>;
    const auto same = [](const struct stat& a, const struct stat& b) {
        return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_nlink == b.st_nlink &&
               a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
               a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
               a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    };
    Look& look = (*looks)[folder.string()];
    struct stat now {};
    const bool seen = ::stat(folder.c_str(), &now) == 0;
    if (seen && look.known && look.names == names && same(look.seen, now)) return look.count;
    std::size_t n = 0;
    DIR* dir = ::opendir(folder.c_str());
    while (const dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (std::find(names.begin(), names.end(), name) == names.end()) __builtin_trap();
        ++n;
    }
    if (dir != nullptr) ::closedir(dir);
    // Looked at again after the listing: a folder that changed meanwhile is listed next time.
    struct stat after {};
    look.known = seen && dir != nullptr && ::stat(folder.c_str(), &after) == 0 && same(now, after);
    look.seen = now;
    look.names = names;
    look.count = n;
    return n;
}

}  // namespace kv3fuzz
