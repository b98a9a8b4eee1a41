/*
 * Answers HTTP requests from a table of resources, on one background thread, with the socket calls
 * of Windows or of POSIX behind a few small helpers. The constructor opens the listener, learns
 * its port and then starts the thread, which accepts a connection, answers its requests until one
 * side ends it, and closes it. The test's thread and the server's thread share the resources and
 * the request log under a mutex, and the stop flag as an atomic. Waits for input go through one
 * polling helper, so the destructor can end the thread even while a client is silent.
 */
#include "testing/loopback_http.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <stdexcept>

namespace kv3test {
namespace {

// The same server on both systems, over each one's sockets: Windows names
// them by handle and polls them with its own call.
#ifdef _WIN32
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
constexpr int kSendFlags = 0;
// Gives 1 when a read would not block, 0 when the time ran out, and a negative number when the
// poll failed. A hang-up or an error counts as readable, so that the following recv reports it.
int poll_one(Socket s, int ms) {
    WSAPOLLFD f{s, POLLRDNORM, 0};
    const int n = ::WSAPoll(&f, 1, ms);
    return n <= 0 ? n : (f.revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0 ? 1 : 0;
}
void close_socket(Socket s) {
    ::closesocket(s);
}
// Never handed to the curl the tests start: a child holding a connection
// would keep it open past the server's close.
Socket new_listener() {
    return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                        WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}
Socket accept_one(Socket listener) {
    const Socket s = ::accept(listener, nullptr, nullptr);
    if (s != kNoSocket) ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return s;
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
// Without this flag, on Linux, sending to a client that has gone would raise SIGPIPE, which by
// default ends the whole test process; with it send just fails.
constexpr int kSendFlags = MSG_NOSIGNAL;
int poll_one(Socket s, int ms) {
    pollfd f{s, POLLIN, 0};
    const int n = ::poll(&f, 1, ms);
    return n <= 0 ? n : (f.revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? 1 : 0;
}
void close_socket(Socket s) {
    ::close(s);
}
Socket new_listener() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
Socket accept_one(Socket listener) {
    // The close-on-exec flag is set in the same call, so a child started from another thread
    // cannot slip in between.
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
#endif

Socket as_socket(std::intptr_t s) {
    return static_cast<Socket>(s);
}

// How long a wait on a connection lasts before the server looks whether it is
// to stop: the one way to wake it that both systems' polls share.
constexpr int kStopLookMs = 20;

// Waits until the socket has something to read, or the server is to stop
// (false); a failed wait is looked at again.
bool wait_readable(Socket s, const std::atomic<bool>& stop) {
    while (!stop.load()) {
        const int n = poll_one(s, kStopLookMs);
        if (n > 0) return true;
    }
    return false;
}

// send may take only part of the bytes, so the rest is offered again until none are left; false
// means the connection can't be used further.
bool send_all(Socket fd, const char* data, std::size_t size) {
    while (size > 0) {
        const int n = static_cast<int>(::send(fd, data, static_cast<int>(size), kSendFlags));
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The search starts after the first line end, so the request line is never taken for a header. The
// name must match in case and be followed directly by a colon. An absent header and an empty one
// both give an empty string.
std::string header_value(const std::string& head, const std::string& name) {
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        if (head.compare(at, name.size(), name) == 0 && head.compare(at + name.size(), 1, ":") == 0) {
            std::size_t start = at + name.size() + 1;
            while (start < head.size() && head[start] == ' ') ++start;
            return head.substr(start, head.find("\r\n", start) - start);
        }
    }
    return {};
}

}  // namespace

LoopbackHttp::LoopbackHttp() {
#ifdef _WIN32
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("loopback server: no sockets");
#endif
    const Socket listener = new_listener();
    listener_ = static_cast<std::intptr_t>(listener);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Port 0 lets the system choose a free port, and getsockname then writes the chosen one into
    // the address. A throwing constructor gets no destructor call, so the failure branch releases
    // the socket itself.
    if (listener == kNoSocket ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener != kNoSocket) close_socket(listener);
#ifdef _WIN32
        ::WSACleanup();
#endif
        throw std::runtime_error("loopback server: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because the thread uses the listener at once.
    thread_ = std::thread([this] { run(); });
}

// The thread is joined before the listener is closed, since it may still be polling that socket.
LoopbackHttp::~LoopbackHttp() {
    stop_ = true;
    thread_.join();
    close_socket(as_socket(listener_));
#ifdef _WIN32
    ::WSACleanup();
#endif
}

// Serving a path again replaces its resource, the remaining cut and refusal counts included.
void LoopbackHttp::serve(const std::string& path, Resource resource) {
    std::lock_guard lock(mutex_);
    resources_[path] = std::move(resource);
}

std::string LoopbackHttp::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackHttp::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackHttp::run() {
    const Socket listener = as_socket(listener_);
    while (wait_readable(listener, stop_)) {
        const Socket fd = accept_one(listener);
        if (fd != kNoSocket) {
            // The handler returns from many places without closing; the socket is closed here for
            // all of them.
            handle(static_cast<std::intptr_t>(fd));
            close_socket(fd);
        }
    }
}

void LoopbackHttp::handle(std::intptr_t connection) {
    const Socket fd = as_socket(connection);
    for (;;) {  // requests on one kept-alive connection
        std::string head;
        char c;
        // Reading one byte at a time stops exactly at the blank line, leaving a following request
        // in the socket for the next round.
        while (head.size() < 65536 && head.find("\r\n\r\n") == std::string::npos) {
            if (!wait_readable(fd, stop_) || ::recv(fd, &c, 1, 0) != 1) return;
            head += c;
        }
        const std::string line = head.substr(0, head.find("\r\n"));
        const std::size_t sp1 = line.find(' ');
        const std::size_t sp2 = line.find(' ', sp1 + 1);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so two characters from 4 give "/a".
        const std::string path = sp1 == std::string::npos ? "" : line.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::string range = header_value(head, "Range");

        Resource resource;
        bool found = false;
        bool cut = false;
        bool refuse = false;
        {
            // The resource is copied and its counters are lowered under one lock, which is
            // released before sending, so a stalled answer does not block the test's calls.
            std::lock_guard lock(mutex_);
            requests_.push_back(range.empty() ? line : line + " range=" + range);
            auto it = resources_.find(path);
            if (it != resources_.end()) {
                found = true;
                resource = it->second;
                if (!range.empty() && it->second.refuse_ranges > 0) {
                    --it->second.refuse_ranges;
                    refuse = true;
                } else if (range.empty() && it->second.cut_times > 0) {
                    --it->second.cut_times;
                    cut = true;
                }
            }
        }
        if (!found) {
            const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            if (!send_all(fd, answer.data(), answer.size())) return;
            continue;
        }
        std::size_t from = 0;
        if (!range.empty() && range.rfind("bytes=", 0) == 0)
            from = std::strtoull(range.c_str() + 6, nullptr, 10);
        // An empty body refuses every range here, which also keeps the subtractions below from
        // wrapping.
        if (refuse || (!range.empty() && from >= resource.body.size())) {
            const std::string answer = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                       std::to_string(resource.body.size()) + "\r\nContent-Length: 0\r\n\r\n";
            if (!send_all(fd, answer.data(), answer.size())) return;
            continue;
        }
        // With a 10-byte body, "bytes=4-" gives size 6 and the range "4-9/10".
        const std::size_t size = resource.body.size() - from;
        std::string answer = range.empty() ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 206 Partial Content\r\n";
        if (!range.empty())
            answer += "Content-Range: bytes " + std::to_string(from) + "-" +
                      std::to_string(resource.body.size() - 1) + "/" + std::to_string(resource.body.size()) +
                      "\r\n";
        answer += "Content-Length: " + std::to_string(size) + "\r\n\r\n";
        // The smaller limit wins, while the length already announced stays whole, so the client
        // can tell that bytes are lacking.
        std::size_t send = size;
        if (cut && resource.cut_after < send) send = resource.cut_after;
        if (resource.stall_after > 0 && resource.stall_after < send) send = resource.stall_after;
        answer.append(resource.body, from, send);
        if (!send_all(fd, answer.data(), answer.size())) return;
        if (cut) return;
        if (resource.stall_after > 0 && send < size) {
            // Hold the connection until the client goes or the server stops.
            while (wait_readable(fd, stop_))
                if (::recv(fd, &c, 1, 0) <= 0) return;
            return;
        }
    }
}

}  // namespace kv3test
