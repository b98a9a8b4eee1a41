#include "testing/loopback_http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace kv3test {
namespace {

bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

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
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(stop_pipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("loopback server: cannot listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

LoopbackHttp::~LoopbackHttp() {
    const char stop = 's';
    (void)!::write(stop_pipe_[1], &stop, 1);
    thread_.join();
    ::close(listener_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
}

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
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                handle(fd);
                ::close(fd);
            }
        }
    }
}

void LoopbackHttp::handle(int fd) {
    for (;;) {  // requests on one kept-alive connection
        std::string head;
        char c;
        while (head.size() < 65536 && head.find("\r\n\r\n") == std::string::npos) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
            if (::recv(fd, &c, 1, 0) != 1) return;
            head += c;
        }
        const std::string line = head.substr(0, head.find("\r\n"));
        const std::size_t sp1 = line.find(' ');
        const std::size_t sp2 = line.find(' ', sp1 + 1);
        const std::string path = sp1 == std::string::npos ? "" : line.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::string range = header_value(head, "Range");

        Resource resource;
        bool found = false;
        bool cut = false;
        bool refuse = false;
        {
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
        if (!range.empty() && range.rfind("bytes=", 0) == 0) from = std::strtoull(range.c_str() + 6, nullptr, 10);
        if (refuse || (!range.empty() && from >= resource.body.size())) {
            const std::string answer = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                                       std::to_string(resource.body.size()) + "\r\nContent-Length: 0\r\n\r\n";
            if (!send_all(fd, answer.data(), answer.size())) return;
            continue;
        }
        const std::size_t size = resource.body.size() - from;
        std::string answer = range.empty() ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 206 Partial Content\r\n";
        if (!range.empty())
            answer += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(resource.body.size() - 1) +
                      "/" + std::to_string(resource.body.size()) + "\r\n";
        answer += "Content-Length: " + std::to_string(size) + "\r\n\r\n";
        std::size_t send = size;
        if (cut && resource.cut_after < send) send = resource.cut_after;
        if (resource.stall_after > 0 && resource.stall_after < send) send = resource.stall_after;
        answer.append(resource.body, from, send);
        if (!send_all(fd, answer.data(), answer.size())) return;
        if (cut) return;
        if (resource.stall_after > 0 && send < size) {
            // Hold the connection until the client goes or the server stops.
            for (;;) {
                pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
                if (::recv(fd, &c, 1, 0) <= 0) return;
            }
        }
    }
}

}  // namespace kv3test
