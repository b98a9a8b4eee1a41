#pragma once
// Opens counted by the system's own notices of them (inotify), not by timing,
// for tests that pin how often a file is read or a folder listed. A counter
// made with IN_ACCESS counts reads instead (the system folds reads that follow
// one another unseen into one notice, so only "none" and "some" are exact).

#if defined(__linux__)
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace kv3test {

class OpenCounter {
public:
    explicit OpenCounter(std::uint32_t events = IN_OPEN)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), events_(events) {}
    ~OpenCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;
    bool ok() const { return fd_ >= 0; }
    void watch(const std::filesystem::path& folder) {
        const int wd = inotify_add_watch(fd_, folder.c_str(), events_);
        if (wd < 0) ADD_FAILURE() << "cannot watch " << folder;
        folders_[wd] = folder.string();
    }
    // Opens (or reads) since the last call: "folder/name" for a file or folder opened in
    // a watched folder, "folder/." for a watched folder opened itself.
    std::map<std::string, int> take() {
        std::map<std::string, int> opens;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = e->len > 0 ? std::string(e->name) : std::string(".");
                ++opens[folders_[e->wd] + "/" + name];
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return opens;
    }

private:
    int fd_;
    std::uint32_t events_;
    std::map<int, std::string> folders_;
};

}  // namespace kv3test
#endif
