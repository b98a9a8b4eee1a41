#pragma once
// The machine's own LAN address, the address helpers, and the router's UDP
// port mapping over UPnP, kept by a worker thread so that the game never
// waits for the router.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sdlfe {

struct UpnpStatus {
    // 0 searching; 1 no router; 2 router found, no mapping; 3 mapped; 4 the
    // router refused; 5 the router's outside address is the provider's shared
    // range (no mapping tried); 6 the router's outside address is private.
    int state = 0;
    std::string lan_address;
    std::string external_address;
};

enum UpnpCommand : int { kUpnpAdd = 1, kUpnpDelete = 2, kUpnpStop = 3 };

// The lease asked for a mapping, in seconds; the worker renews it at half.
inline constexpr int kUpnpLeaseSeconds = 3600;

struct UpnpRouter;  // the library's control addresses, kept by the worker only

struct UpnpWorker {
    int port = 0;
    std::string root_url;
    int discover_wait_ms = 2000;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<int> commands;
    UpnpStatus status;
    std::unique_ptr<UpnpRouter> router;  // set once the router was found
    bool mapped = false;
    bool done = false;
    std::thread thread;
    // The lease, and how long the worker waits before renewing it.
    int lease_seconds = kUpnpLeaseSeconds;
    std::chrono::milliseconds renew_after{kUpnpLeaseSeconds * 1000 / 2};

    ~UpnpWorker();
};

using UpnpHandle = std::shared_ptr<UpnpWorker>;

std::string local_address();
bool is_private_address(const std::string& dotted);

// Starts the worker (throws std::system_error when its thread cannot start).
UpnpHandle upnp_start(std::uint16_t port, const std::string& root_url, int discover_wait_ms);
void upnp_command(const UpnpHandle& handle, int command);
UpnpStatus upnp_status(const UpnpHandle& handle);
// Stops the worker, waiting at most one second, and drops the owner's reference.
void upnp_stop(UpnpHandle& handle);
// Called on the worker's thread as each search for the router begins (an empty
// function: nothing), so that a test can hold a search where it is.
void set_upnp_search_hook(std::function<void()> hook);

}  // namespace sdlfe
