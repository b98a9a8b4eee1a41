#pragma once
// The five network functions that the game session puts into the engine's
// platform record: make the transport, stop the network, tell how this machine
// can be reached, open or close the router's port, copy a text to the clipboard.
// The session owns what they make.

#include <cstdint>
#include <memory>
#include <string>

#include "korv3/engine/base/game_engine.h"
#include "sdlfe/net/enet_transport.h"
#include "sdlfe/net/upnp.h"

namespace sdlfe {

struct Args;

// What make_transport made last. The worker stops before the transport goes.
struct NetHolders {
    std::unique_ptr<EnetTransport> transport;
    UpnpHandle worker;
    NetHolders() = default;
    NetHolders(const NetHolders&) = delete;
    NetHolders& operator=(const NetHolders&) = delete;
    ~NetHolders();
};

// Starts a router worker for the port with a search time of 2000 ms.
UpnpHandle start_port_mapping(std::uint16_t port, const std::string& root_url);

qnet::Transport* make_transport(NetHolders& holders, const Args& args);
void stop_network(NetHolders& holders);
korv3::Engine::NetReach net_reach(const NetHolders& holders, const Args& args);
void open_port(NetHolders& holders, bool on);

// Fills the record's five members over the holders and the command line.
void fill_net_functions(korv3::Platform& record, NetHolders& holders, const Args& args);

}  // namespace sdlfe
