#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the download tests: it serves bodies
// by path, honours "Range: bytes=N-" with 206, answers 416 for a range past the
// end (or for every range when asked), 404 for unknown paths, can cut a body
// after N bytes, and can stall after N bytes until the client goes away. One
// connection at a time, on a thread of its own.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv3test {

class LoopbackHttp {
public:
    struct Resource {
        std::string body;
        // The first `cut_times` full answers close the connection after this
        // many body bytes (the header still announces the whole length).
        std::size_t cut_after = 0;
        int cut_times = 0;
        // Range requests answered 416 this many times.
        int refuse_ranges = 0;
        // Every answer stops sending after this many body bytes and holds the
        // connection open until the client closes it (a source that delivers
        // nothing more); 0: off.
        std::size_t stall_after = 0;
    };

    LoopbackHttp();
    ~LoopbackHttp();
    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;

    void serve(const std::string& path, Resource resource);
    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" + path.
    std::string url(const std::string& path) const;
    // Each request seen: its request line, then " range=" + the Range value when given.
    std::vector<std::string> requests() const;

private:
    void run();
    void handle(std::intptr_t connection);

    // The listening socket (a descriptor, or Windows' handle).
    std::intptr_t listener_ = -1;
    std::atomic<bool> stop_{false};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Resource> resources_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace kv3test
