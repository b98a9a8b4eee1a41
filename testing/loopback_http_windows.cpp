// The Windows build's loopback server: none. It serves the system's curl, and
// Windows has none here (Wine brings no curl.exe), so the cases that start one
// are on the Windows build's not-yet list; a start fails the case that asks.

#include "testing/loopback_http.h"

#include <stdexcept>

namespace kv3test {

LoopbackHttp::LoopbackHttp() {
    throw std::runtime_error("the Windows build has no loopback server: it has no curl to serve");
}

LoopbackHttp::~LoopbackHttp() = default;

void LoopbackHttp::serve(const std::string&, Resource) {}

std::string LoopbackHttp::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackHttp::requests() const {
    return {};
}

}  // namespace kv3test
