// A test child: writes "fds" and the numbers of the descriptors it holds open
// (its own listing's excepted), then copies its standard input to its
// standard output until the end. "err" as the first argument first writes
// "to stderr" to standard error; "wait" first waits for standard input to end.

#include <dirent.h>
#include <unistd.h>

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
}
