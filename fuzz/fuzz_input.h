#pragma once
// For fuzz targets whose reader takes a file by name: each input is written to
// one private file of the process (made once, removed at exit, with the
// folder "<file>.root" some targets build beside it).

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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

}  // namespace kv3fuzz
