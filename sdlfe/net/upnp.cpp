#include "sdlfe/net/upnp.h"

#include <enet/enet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sdlfe {

struct UpnpRouter {
    UPNPUrls urls{};
    IGDdatas igd{};
    ~UpnpRouter() { FreeUPNPUrls(&urls); }
};

namespace {

constexpr const char* kDescription = "Korvash 3";

// The library's answer that names a usable gateway. Version 2.2.4 answers 1
// for a connected gateway, 2 for one that is not connected and 3 for a device
// that is no gateway; later versions put "connected, private address" at 2
// and move the others up by one.
bool is_gateway(int answer) {
#if MINIUPNPC_API_VERSION >= 18
    return answer == 1 || answer == 2;
#else
    return answer == 1;
#endif
}

int valid_igd(UPNPDev* devices, UPNPUrls* urls, IGDdatas* igd, char* lan, int lan_size) {
#if MINIUPNPC_API_VERSION >= 18
    char wan[64] = {};
    return UPNP_GetValidIGD(devices, urls, igd, lan, lan_size, wan, sizeof wan);
#else
    return UPNP_GetValidIGD(devices, urls, igd, lan, lan_size);
#endif
}

void set_state(UpnpWorker& w, int state) {
    std::lock_guard<std::mutex> guard(w.lock);
    w.status.state = state;
}

int read_state(UpnpWorker& w) {
    std::lock_guard<std::mutex> guard(w.lock);
    return w.status.state;
}

std::mutex& search_hook_lock() {
    static std::mutex m;
    return m;
}

std::function<void()>& search_hook() {
    static std::function<void()> hook;
    return hook;
}

// Any command but add, delete and 0 (renew) ends the worker.
bool is_stop(int command) {
    return command != 0 && command != kUpnpAdd && command != kUpnpDelete;
}

bool stop_queued(UpnpWorker& w) {
    std::lock_guard<std::mutex> guard(w.lock);
    return std::any_of(w.commands.begin(), w.commands.end(), is_stop);
}

void upnp_discover(UpnpWorker& w) {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(search_hook_lock());
        hook = search_hook();
    }
    if (hook) hook();
    auto router = std::make_unique<UpnpRouter>();
    char lan[64] = {};
    bool found = false;
    if (!w.root_url.empty()) {
        found = UPNP_GetIGDFromUrl(w.root_url.c_str(), &router->urls, &router->igd, lan, sizeof lan) != 0;
    } else {
        int error = 0;
        UPNPDev* devices = upnpDiscover(w.discover_wait_ms, nullptr, nullptr, 0, 0, 2, &error);
        if (devices != nullptr) {
            const int answer = valid_igd(devices, &router->urls, &router->igd, lan, sizeof lan);
            // Differs from the old game: only a connected gateway counts as found;
            // the library's other non-zero answers name devices that cannot map.
            found = is_gateway(answer);
            freeUPNPDevlist(devices);
        }
    }
    if (!found) {
        set_state(w, 1);
        return;
    }
    if (stop_queued(w)) {
        // Told to stop while it searched: the worker asks the router nothing more.
        std::lock_guard<std::mutex> guard(w.lock);
        w.status.lan_address = lan;
        w.status.state = 2;
        return;
    }
    char external[40] = {};
    const bool known = UPNP_GetExternalIPAddress(router->urls.controlURL, router->igd.first.servicetype,
                                                 external) == UPNPCOMMAND_SUCCESS;
    w.router = std::move(router);
    std::lock_guard<std::mutex> guard(w.lock);
    w.status.lan_address = lan;
    w.status.external_address = known ? external : "";
    unsigned a = 0, b = 0;
    if (!known) {
        w.status.state = 2;
    } else if (std::sscanf(external, "%u.%u", &a, &b) == 2 && a == 100 && b >= 64 && b <= 127) {
        w.status.state = 5;
    } else {
        w.status.state = is_private_address(external) ? 6 : 2;
    }
}

bool add_mapping_call(UpnpWorker& w, const std::string& lan) {
    const std::string port = std::to_string(w.port);
    // Differs from the old game: the mapping has a finite lease that the worker
    // renews while it runs, so a crashed game leaves no mapping for good.
    const std::string lease = std::to_string(w.lease_seconds);
    return UPNP_AddPortMapping(w.router->urls.controlURL, w.router->igd.first.servicetype, port.c_str(),
                               port.c_str(), lan.c_str(), kDescription, "UDP", nullptr,
                               lease.c_str()) == UPNPCOMMAND_SUCCESS;
}

void upnp_add_mapping(UpnpWorker& w) {
    const int state = read_state(w);
    if (!w.router || state == 5 || w.mapped) return;
    std::string lan;
    {
        std::lock_guard<std::mutex> guard(w.lock);
        lan = w.status.lan_address;
    }
    w.mapped = add_mapping_call(w, lan);
    if (state != 6) set_state(w, w.mapped ? 3 : 4);
}

void upnp_renew_mapping(UpnpWorker& w) {
    if (!w.router || !w.mapped) return;
    std::string lan;
    {
        std::lock_guard<std::mutex> guard(w.lock);
        lan = w.status.lan_address;
    }
    add_mapping_call(w, lan);
}

void upnp_delete_mapping(UpnpWorker& w) {
    if (!w.router || !w.mapped) return;
    const std::string port = std::to_string(w.port);
    const bool deleted = UPNP_DeletePortMapping(w.router->urls.controlURL, w.router->igd.first.servicetype,
                                                port.c_str(), "UDP", nullptr) == UPNPCOMMAND_SUCCESS;
    // Differs from the old game: a refused delete keeps the mapping recorded,
    // so that the worker's end tries again.
    if (!deleted) return;
    w.mapped = false;
    std::lock_guard<std::mutex> guard(w.lock);
    if (w.status.state == 3) w.status.state = 2;
}

void upnp_thread(UpnpHandle self) {
    UpnpWorker& w = *self;
    upnp_discover(w);
    for (;;) {
        int command = 0;
        {
            std::unique_lock<std::mutex> guard(w.lock);
            const bool got = w.wake.wait_for(guard, w.renew_after, [&w] { return !w.commands.empty(); });
            // Differs from the old game: a stop goes ahead of the commands queued
            // before it, so that a worker whose owner has let go (a stop during a
            // slow search) makes no mapping on its way out.
            const auto stop = std::find_if(w.commands.begin(), w.commands.end(), is_stop);
            if (stop != w.commands.end()) {
                command = *stop;
                w.commands.clear();
            } else if (got) {
                command = w.commands.front();
                w.commands.pop_front();
            }
        }
        if (command == 0) {
            upnp_renew_mapping(w);
        } else if (command == kUpnpAdd) {
            upnp_add_mapping(w);
        } else if (command == kUpnpDelete) {
            upnp_delete_mapping(w);
        } else {
            break;
        }
    }
    upnp_delete_mapping(w);
    w.router.reset();
    std::lock_guard<std::mutex> guard(w.lock);
    w.done = true;
    w.wake.notify_all();
}

}  // namespace

UpnpWorker::~UpnpWorker() = default;

std::string local_address() {
    // ENet's sockets serve both systems (on Windows its start readies the
    // system's sockets, which it keeps, as the transport does).
    static const bool started = enet_initialize() == 0;
    if (!started) return {};
    const ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (s == ENET_SOCKET_NULL) return {};
    ENetAddress to{};
    to.port = 53;
    enet_address_set_host_ip(&to, "203.0.113.1");
    std::string out;
    ENetAddress self{};
    char text[22] = {};
    if (enet_socket_connect(s, &to) == 0 && enet_socket_get_address(s, &self) == 0 &&
        enet_address_get_host_ip(&self, text, sizeof text) == 0)
        out = text;
    enet_socket_destroy(s);
    return out == "0.0.0.0" ? std::string() : out;
}

bool is_private_address(const std::string& dotted) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return true;
    if (a > 255 || b > 255 || c > 255 || d > 255) return true;
    return a == 0 || a == 10 || a == 127 || (a == 100 && b >= 64 && b <= 127) || (a == 169 && b == 254) ||
           (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

UpnpHandle upnp_start(std::uint16_t port, const std::string& root_url, int discover_wait_ms) {
    auto w = std::make_shared<UpnpWorker>();
    w->port = port;
    w->root_url = root_url;
    w->discover_wait_ms = discover_wait_ms;
    w->thread = std::thread(upnp_thread, w);
    return w;
}

void upnp_command(const UpnpHandle& handle, int command) {
    if (!handle) return;
    std::lock_guard<std::mutex> guard(handle->lock);
    handle->commands.push_back(command);
    handle->wake.notify_all();
}

UpnpStatus upnp_status(const UpnpHandle& handle) {
    if (!handle) return UpnpStatus{1, {}, {}};
    std::lock_guard<std::mutex> guard(handle->lock);
    return handle->status;
}

void set_upnp_search_hook(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(search_hook_lock());
    search_hook() = std::move(hook);
}

void upnp_stop(UpnpHandle& handle) {
    if (!handle) return;
    upnp_command(handle, kUpnpStop);
    bool done = false;
    {
        std::unique_lock<std::mutex> guard(handle->lock);
        done = handle->wake.wait_for(guard, std::chrono::seconds(1), [&] { return handle->done; });
    }
    if (handle->thread.joinable()) {
        if (done) {
            handle->thread.join();
        } else {
            handle->thread.detach();
        }
    }
    handle.reset();
}

}  // namespace sdlfe
