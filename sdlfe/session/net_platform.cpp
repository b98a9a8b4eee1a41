/*
 * Gives the game engine its network functions: bringing the transport up and down, reporting the
 * addresses others can reach, and opening the port on the router. The transport and the
 * port-mapping worker live in one NetHolders, which all of these share by reference. The mapping
 * is started only after the transport is up, because it needs the port really bound.
 */
#include "sdlfe/session/net_platform.h"

#include <SDL3/SDL_clipboard.h>

#include <cstdio>
#include <cstdlib>

#include "sdlfe/startup/args.h"

namespace sdlfe {

namespace {

// Tests the text only: an address counts as loopback when it begins with "127.".
bool loopback_bind(const Args& args) {
    return args.net_bind.size() >= 4 && args.net_bind.compare(0, 4, "127.") == 0;
}

}  // namespace

NetHolders::~NetHolders() {
    stop_network(*this);
}

UpnpHandle start_port_mapping(std::uint16_t port, const std::string& root_url) {
    return upnp_start(port, root_url, 2000);
}

qnet::Transport* make_transport(NetHolders& holders, const Args& args) {
    NetConfig config;
    config.bind_address = args.net_bind;
    config.game_port = args.net_port >= 0 ? static_cast<std::uint16_t>(args.net_port) : kGamePort;
    config.discovery_port = args.net_discovery;
    // The old transport goes first, so its port is free before the new one tries to bind.
    holders.transport.reset();
    holders.transport = std::make_unique<EnetTransport>(config);
    // A taken port isn't the end: port 0 lets the system choose a free one.
    if (holders.transport->host() == nullptr) {
        config.game_port = 0;
        holders.transport.reset();
        holders.transport = std::make_unique<EnetTransport>(config);
    }
    if (holders.transport->host() == nullptr) {
        holders.transport.reset();
        return nullptr;
    }
    if (!args.net_lan.empty()) {
        // The port is optional: "box:5000" gives host "box" and port 5000, plain "box" the
        // discovery port.
        const auto colon = args.net_lan.find(':');
        const std::string host = args.net_lan.substr(0, colon);
        const std::int32_t port =
            colon == std::string::npos
                ? kDiscoveryPort
                : static_cast<std::uint16_t>(std::atoi(args.net_lan.c_str() + colon + 1));
        holders.transport->set_lan_target(host, port);
    }
    const std::uint16_t bound = holders.transport->bound_port();
    std::printf("kv3: network: up on UDP port %u\n", bound);
    // A loopback session skips the mapping unless a mapping address was given explicitly.
    if (!(loopback_bind(args) && args.net_upnp.empty())) {
        UpnpHandle fresh = start_port_mapping(bound, args.net_upnp);
        upnp_stop(holders.worker);
        holders.worker = std::move(fresh);
    }
    return holders.transport.get();
}

void stop_network(NetHolders& holders) {
    // The mapping is stopped while the transport still exists.
    if (holders.worker) upnp_stop(holders.worker);
    holders.transport.reset();
}

korv3::Engine::NetReach net_reach(const NetHolders& holders, const Args& args) {
    korv3::Engine::NetReach reach;
    reach.port = holders.transport ? holders.transport->bound_port() : kGamePort;
    const std::string suffix = ":" + std::to_string(reach.port);
    std::string host = loopback_bind(args) ? args.net_bind : local_address();
    reach.state = 1;
    // What the worker found replaces the local guess; an external address that is itself private
    // isn't offered for the internet.
    if (holders.worker) {
        const UpnpStatus status = upnp_status(holders.worker);
        reach.state = status.state;
        if (!status.lan_address.empty()) host = status.lan_address;
        if (!status.external_address.empty() && !is_private_address(status.external_address))
            reach.internet = status.external_address + suffix;
    }
    if (!host.empty()) reach.lan = host + suffix;
    return reach;
}

void open_port(NetHolders& holders, bool on) {
    if (holders.worker) upnp_command(holders.worker, on ? kUpnpAdd : kUpnpDelete);
}

// The functions keep references, so holders and args must outlive the record's use of them.
void fill_net_functions(korv3::Platform& record, NetHolders& holders, const Args& args) {
    record.make_transport = [&holders, &args] { return make_transport(holders, args); };
    record.stop_network = [&holders] { stop_network(holders); };
    record.net_reach = [&holders, &args] { return net_reach(holders, args); };
    record.open_port = [&holders](bool on) { open_port(holders, on); };
    record.copy_text = [](const char* text) { SDL_SetClipboardText(text); };
}

}  // namespace sdlfe
