// A test child: writes "fds" and the numbers of the descriptors it holds open
// (its own listing's excepted), then copies its standard input to its
// standard output until the end. "err" as the first argument first writes
// "to stderr" to standard error; "wait" first waits for standard input to end.

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "err") {
        std::fputs("to stderr\n", stderr);
        std::fflush(stderr);
    }
    std::set<long> open;
#ifdef _WIN32
    // The C library's descriptors that stand for a handle the child was given.
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    for (int fd = 0; fd < 64; ++fd)
        if (_get_osfhandle(fd) != -1) open.insert(fd);
    std::string line = "fds";
    for (long fd : open) line += " " + std::to_string(fd);
    line += "\n";
    if (_write(1, line.data(), static_cast<unsigned>(line.size())) < 0) return 1;
    char buffer[4096];
    for (;;) {
        const int n = _read(0, buffer, sizeof buffer);
        if (n <= 0) break;
        if (_write(1, buffer, static_cast<unsigned>(n)) < 0) return 1;
    }
    return 3;
#else
    if (DIR* dir = opendir("/proc/self/fd")) {
        const int own = dirfd(dir);
        while (const dirent* entry = readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && fd != own) open.insert(fd);
        }
        closedir(dir);
    }
    std::string line = "fds";
    for (long fd : open) line += " " + std::to_string(fd);
    line += "\n";
    if (write(1, line.data(), line.size()) < 0) return 1;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) break;
        if (write(1, buffer, static_cast<std::size_t>(n)) < 0) return 1;
    }
    return 3;
#endif
}
