// Applies any bytes as one received packet to a hosting machine's tables and
// to a joined machine's. The first byte picks the sender (none, a player's
// connection, the server's, an unknown one) and the channel; the rest is the packet.
#include <enet/enet.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sdlfe/net/enet_transport.h"

namespace {

sdlfe::EnetTransport& transport() {
    static const auto t = [] {
        sdlfe::NetConfig c;
        c.bind_address = "127.0.0.1";
        c.game_port = 0;
        c.discovery_port = -1;
        return std::make_unique<sdlfe::EnetTransport>(c);
    }();
    return *t;
}

// A session of three players and one group, with player 2 and 3 behind peers 0 and 1.
void reset(sdlfe::NetState& s, bool host) {
    s.players.clear();
    s.groups.clear();
    s.incoming.clear();
    s.accepted_peers.clear();
    s.active = true;
    s.is_host = host;
    s.local_id = host ? 1 : 2;
    s.host_id = 1;
    s.next_player_id = 4;
    s.desc = qnet::SessionDesc{};
    ENetPeer* peers = s.host->peers;
    for (std::uint32_t id : {1u, 2u, 3u}) {
        sdlfe::TransportPlayer& p = s.players[id];
        p.id = id;
        p.short_name = "P";
    }
    if (host) {
        s.players[2].connection = &peers[0];
        s.players[3].connection = &peers[1];
        s.server_peer = nullptr;
        s.accepted_peers.insert(&peers[2]);
    } else {
        s.players[1].connection = &peers[0];
        s.players[3].connection = &peers[1];
        s.server_peer = &peers[0];
    }
    s.groups.push_back(sdlfe::TransportGroup{65537, "Red", {2}, {}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    sdlfe::NetState& s = transport().state();
    if (s.host == nullptr) return 0;
    const std::uint8_t pick = data[0];
    ENetPeer* peer = (pick & 3) == 0 ? nullptr : &s.host->peers[(pick & 3) - 1];
    const std::uint8_t channel = (pick >> 2) & 1;
    s.config.loss_rate = (pick & 8) ? 0.5 : 0.0;
    reset(s, (pick & 16) == 0);
    sdlfe::on_packet(s, peer, channel, data + 1, size - 1);
    if (s.players.size() > 64 + 3 || s.groups.size() > 256 + 1) __builtin_trap();
    return 0;
}
