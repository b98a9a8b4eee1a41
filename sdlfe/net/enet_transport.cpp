#include "sdlfe/net/enet_transport.h"

#include <enet/enet.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "sdlfe/net/packet.h"

namespace sdlfe {

namespace {

// The process-wide pairs (ENet host, state) through which the intercept finds its transport.
std::vector<std::pair<ENetHost*, NetState*>>& host_registry() {
    static std::vector<std::pair<ENetHost*, NetState*>> registry;
    return registry;
}

bool enet_started() {
    static const bool started = enet_initialize() == 0;
    return started;
}

// A player's ENet connection is up when ENet says so.
// Differs from the old game: a link outlasts a machine's pause (a start-up that
// reads its files, a mission's load) of up to kPeerPauseMs without a word, where
// ENet's own wait gives up after 5 s of unanswered pings; a game that quits says
// so and leaves at once.
void keep_through_pauses(ENetPeer* peer) {
    if (peer != nullptr) enet_peer_timeout(peer, 0, kPeerPauseMs, 2 * kPeerPauseMs);
}

bool connected(const ENetPeer* peer) {
    return peer != nullptr && peer->state == ENET_PEER_STATE_CONNECTED;
}

// The announced player whose connection is this peer; 0 when none.
std::uint32_t sender_of(const NetState& state, const ENetPeer* peer) {
    if (peer == nullptr) return 0;
    for (const auto& [id, p] : state.players)
        if (p.connection == peer && p.announced != 0) return id;
    return 0;
}

// The connection of the player the session names its host.
bool from_host(const NetState& state, const ENetPeer* peer) {
    if (peer == nullptr || state.host_id == 0) return false;
    const auto it = state.players.find(state.host_id);
    return it != state.players.end() && it->second.connection == peer;
}

// Whether the connection belongs to the session: this machine's own join to
// the host, or the connection of an announced player.
bool joined(const NetState& state, const ENetPeer* peer) {
    if (peer == state.server_peer) return true;
    for (const auto& [id, p] : state.players)
        if (p.connection == peer && p.announced != 0) return true;
    return false;
}

// Differs from the old game: a table change counts only for what its sender
// owns (or over the host's connection, or as the machine's own change), so one
// machine cannot rewrite another player's data, groups or membership.
bool may_change(const NetState& state, const ENetPeer* peer, std::uint32_t owner) {
    if (peer == nullptr) return true;
    if (from_host(state, peer)) return true;
    return owner != 0 && sender_of(state, peer) == owner;
}

std::size_t unannounced_count(const NetState& state) {
    return static_cast<std::size_t>(std::count_if(state.players.begin(), state.players.end(),
                                                  [](const auto& e) { return e.second.announced == 0; }));
}

TransportGroup* find_group(NetState& state, std::uint32_t id) {
    for (TransportGroup& g : state.groups)
        if (g.id == id) return &g;
    return nullptr;
}

std::uint32_t peer_host(const ENetPeer* peer) {
    return peer ? peer->address.host : 0;
}

void write_player_address(PacketWriter& w, const TransportPlayer& p) {
    w.u32(p.connection ? p.connection->address.host : 0);
    w.u16(p.connection ? p.connection->address.port : 0);
}

void flush_pending(TransportPlayer& player) {
    for (const PendingPacket& pending : player.pending)
        send_to_peer(player.connection, pending.channel, pending.bytes);
    player.pending.clear();
}

bool drop_by_loss(NetState& state) {
    if (!(state.config.loss_rate > 0.0)) return false;
    const std::uint32_t a = state.random();
    const std::uint32_t b = state.random();
    const double u = static_cast<double>((static_cast<std::uint64_t>(b) << 21) | (a >> 11)) * 0x1p-53;
    return u < state.config.loss_rate;
}

qnet::Message system_fields(std::uint32_t player_type, std::uint32_t id) {
    qnet::Message m;
    m.player_type = player_type;
    m.id = id;
    return m;
}

void on_session_info(NetState& state, PacketReader& r) {
    qnet::SessionDesc desc;
    desc.name = r.text();
    desc.max_players = r.u32();
    desc.user1 = r.u32();
    desc.user2 = r.u32();
    desc.user3 = r.u32();
    desc.user4 = r.u32();
    const std::uint32_t host_id = r.u32();
    if (r.failed()) return;
    state.desc = desc;
    state.host_id = host_id;
    const std::uint32_t count = r.u32();
    // Differs from the old game: a list longer than a session can hold is refused.
    if (r.failed() || count > kMaxListedPlayers) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        TransportPlayer p;
        p.id = r.u32();
        p.short_name = r.text();
        p.long_name = r.text();
        p.address = r.u32();
        p.port = r.u16();
        p.data = r.block();
        if (r.failed()) return;
        if (p.id == 0) continue;
        p.connection = p.id == host_id ? state.server_peer : nullptr;
        state.players[p.id] = std::move(p);
    }
    const std::uint32_t groups = r.u32();
    if (r.failed() || groups > kMaxListedGroups) return;
    for (std::uint32_t i = 0; i < groups; ++i) {
        TransportGroup g;
        g.id = r.u32();
        g.name = r.text();
        g.data = r.block();
        const std::uint32_t members = r.u32();
        if (r.failed() || members > kMaxListedMembers) return;
        for (std::uint32_t k = 0; k < members; ++k) g.members.push_back(r.u32());
        if (r.failed()) return;
        state.groups.push_back(std::move(g));
    }
    state.join_accepted = true;
}

// In a full session, the player made on request that has been silent
// longest, past kAcceptGraceMs, leaves with its connection; false when none has.
bool drop_one_unheard(NetState& state) {
    const std::uint32_t now = state.time();
    std::uint32_t oldest = 0;
    std::uint32_t oldest_age = 0;
    for (const auto& [id, made] : state.unheard) {
        const std::uint32_t age = now - made;
        if (age >= kAcceptGraceMs && (oldest == 0 || age > oldest_age)) {
            oldest = id;
            oldest_age = age;
        }
    }
    const auto it = state.players.find(oldest);
    if (oldest == 0 || it == state.players.end() || it->second.connection == nullptr) return false;
    ENetPeer* peer = it->second.connection;
    on_disconnect(state, peer);
    enet_peer_disconnect_now(peer, 0);
    return true;
}

// Whether the session has a place for one more player, after the player
// silent longest has given its place.
bool place_for_one_more(NetState& state) {
    if (state.players.size() >= state.desc.max_players) (void)drop_one_unheard(state);
    return state.players.size() < state.desc.max_players;
}

// Refuses a join with its reason, in the log and to the joining machine.
void refuse_join(ENetPeer* peer, JoinRefusal reason) {
    std::printf("kv3: network: the join from %s is refused: %s\n",
                peer != nullptr ? address_text(peer->address).c_str() : "?", join_refusal_text(reason));
    std::fflush(stdout);
    PacketWriter w(kJoinRefused);
    w.byte(static_cast<std::uint8_t>(reason));
    send_to_peer(peer, 0, w.bytes());
    // Differs from the old game: a refused machine is disconnected rather than kept connected.
    enet_peer_disconnect_later(peer, 0);
}

void on_join_request(NetState& state, ENetPeer* peer, PacketReader& r) {
    const std::uint32_t version = r.u32();
    if (r.failed() || version != kProtocolVersion) {
        refuse_join(peer, JoinRefusal::version);
        return;
    }
    if (state.desc.user4 == 3) {
        refuse_join(peer, JoinRefusal::locked);
        return;
    }
    if (!place_for_one_more(state)) {
        refuse_join(peer, JoinRefusal::full);
        return;
    }
    state.accepted_peers.insert(peer);
    if (peer != nullptr) {
        const std::uint32_t now = state.time();
        UnjoinedPeer& u = state.unjoined[peer];
        if (u.connect_id != peer->connectID) u = UnjoinedPeer{peer->connectID, now, 0};
        u.accepted_at = now != 0 ? now : 1;
    }
    PacketWriter w(kSessionInfo);
    w.text(state.desc.name);
    w.u32(state.desc.max_players);
    w.u32(state.desc.user1);
    w.u32(state.desc.user2);
    w.u32(state.desc.user3);
    w.u32(state.desc.user4);
    w.u32(state.host_id);
    std::uint32_t count = 0;
    for (const auto& [id, p] : state.players) count += p.announced;
    w.u32(count);
    for (const auto& [id, p] : state.players) {
        if (p.announced == 0) continue;
        w.u32(id);
        w.text(p.short_name);
        w.text(p.long_name);
        write_player_address(w, p);
        w.block(p.data);
    }
    w.u32(static_cast<std::uint32_t>(state.groups.size()));
    for (const TransportGroup& g : state.groups) {
        w.u32(g.id);
        w.text(g.name);
        w.block(g.data);
        w.u32(static_cast<std::uint32_t>(g.members.size()));
        for (std::uint32_t m : g.members) w.u32(m);
    }
    send_to_peer(peer, 0, w.bytes());
}

void on_create_player_request(NetState& state, ENetPeer* peer, PacketReader& r) {
    // Differs from the old game: a player is made only for a connection whose
    // join was accepted, and once for it: a second join over a connection that
    // already has its player makes none.
    if (state.accepted_peers.erase(peer) == 0 || sender_of(state, peer) != 0) return;
    // Differs from the old game: joins accepted together each made a player,
    // past the session's limit ("9 players in" of 8); a request that finds
    // no place is refused as a full session's join is.
    if (!place_for_one_more(state)) {
        refuse_join(peer, JoinRefusal::full);
        return;
    }
    const std::uint32_t id = state.next_player_id++;
    std::string short_name = r.text();
    std::string long_name = r.text();
    if (r.failed()) return;
    TransportPlayer& p = state.players[id];
    p = TransportPlayer{};
    p.id = id;
    p.short_name = short_name;
    p.long_name = long_name;
    p.connection = peer;
    // Differs from the old game: a player made on request kept its place for
    // as long as its connection lasted, so peers that asked and then said
    // nothing held every place of the session; it must now speak as itself.
    const std::uint32_t made = state.time();
    state.unheard[id] = made != 0 ? made : 1;
    p.address = peer->address.host;
    p.port = peer->address.port;

    PacketWriter answer(kCreatePlayerAnswer);
    answer.u32(id);
    std::uint32_t count = 0;
    for (const auto& [other, q] : state.players) count += other != id && q.announced != 0;
    answer.u32(count);
    for (const auto& [other, q] : state.players) {
        if (other == id || q.announced == 0) continue;
        answer.u32(other);
        answer.text(q.short_name);
        answer.text(q.long_name);
        write_player_address(answer, q);
    }
    send_to_peer(peer, 0, answer.bytes());

    PacketWriter announce(kPlayerAnnounced);
    announce.u32(id);
    announce.text(short_name);
    announce.text(long_name);
    announce.u32(p.address);
    announce.u16(p.port);
    for (auto& [other, q] : state.players)
        if (other != id && other != state.local_id && q.announced != 0)
            send_to_player(state, q, 0, announce.bytes());

    qnet::Message m = system_fields(1, id);
    m.short_name = short_name;
    m.long_name = long_name;
    queue_system_message(state, qnet::kCreated, std::move(m));
}

void on_create_player_answer(NetState& state, PacketReader& r) {
    const std::uint32_t id = r.u32();
    const std::uint32_t count = r.u32();
    state.dial_ids.clear();
    if (!r.failed() && count <= kMaxListedPlayers) {
        for (std::uint32_t i = 0; i < count; ++i) {
            TransportPlayer p;
            p.id = r.u32();
            p.short_name = r.text();
            p.long_name = r.text();
            p.address = r.u32();
            p.port = r.u16();
            if (r.failed()) break;
            if (p.id != 0 && p.id != id) state.dial_ids.push_back(p.id);
            if (p.id == 0 || p.id == id || state.players.count(p.id) != 0) continue;
            qnet::Message m = system_fields(1, p.id);
            m.short_name = p.short_name;
            m.long_name = p.long_name;
            state.players[p.id] = std::move(p);
            queue_system_message(state, qnet::kCreated, std::move(m));
        }
    }
    state.created_id = id;
}

void on_player_announced(NetState& state, PacketReader& r) {
    const std::uint32_t id = r.u32();
    std::string short_name = r.text();
    std::string long_name = r.text();
    const std::uint32_t address = r.u32();
    const std::uint16_t port = r.u16();
    if (r.failed() || id == 0 || id == state.local_id) return;
    auto it = state.players.find(id);
    if (it != state.players.end()) {
        TransportPlayer& p = it->second;
        if (p.announced != 0) return;
        // Differs from the old game: a hello that came from another address than
        // the host saw for this player loses its connection.
        if (p.connection != nullptr && peer_host(p.connection) != address) p.connection = nullptr;
        p.short_name = short_name;
        p.long_name = long_name;
        p.address = address;
        p.port = port;
        p.announced = 1;
    } else {
        if (state.players.size() >= kMaxListedPlayers) return;
        TransportPlayer p;
        p.id = id;
        p.short_name = short_name;
        p.long_name = long_name;
        p.address = address;
        p.port = port;
        state.players[id] = std::move(p);
    }
    qnet::Message m = system_fields(1, id);
    m.short_name = std::move(short_name);
    m.long_name = std::move(long_name);
    queue_system_message(state, qnet::kCreated, std::move(m));
}

void on_hello(NetState& state, ENetPeer* peer, PacketReader& r) {
    const std::uint32_t id = r.u32();
    if (r.failed() || id == 0 || peer == nullptr) return;
    // Differs from the old game: a hello binds only an id that has no
    // connection yet, never the local player's, and only from the address the
    // host announced for it.
    if (id == state.local_id) return;
    auto it = state.players.find(id);
    if (it == state.players.end()) {
        if (state.is_host || unannounced_count(state) >= kMaxUnannounced) return;
        TransportPlayer p;
        p.id = id;
        p.announced = 0;
        it = state.players.emplace(id, std::move(p)).first;
    } else {
        TransportPlayer& p = it->second;
        // The joiner's hello over the connection its player was made for
        // speaks as that player.
        if (p.connection == peer) state.unheard.erase(id);
        if (p.connection != nullptr) return;
        if (p.announced != 0 && p.address != 0 && p.address != peer->address.host) return;
    }
    it->second.connection = peer;
    flush_pending(it->second);
}

void on_group_created(NetState& state, ENetPeer* peer, PacketReader& r) {
    const std::uint32_t id = r.u32();
    std::string name = r.text();
    if (r.failed() || !may_change(state, peer, id >> 16)) return;
    if (find_group(state, id) != nullptr || state.groups.size() >= kMaxListedGroups) return;
    state.groups.push_back(TransportGroup{id, name, {}, {}});
    qnet::Message m = system_fields(0, id);
    m.short_name = name;
    m.long_name = std::move(name);
    queue_system_message(state, qnet::kCreated, std::move(m));
}

void on_group_destroyed(NetState& state, ENetPeer* peer, PacketReader& r) {
    const std::uint32_t id = r.u32();
    if (!may_change(state, peer, id >> 16)) return;
    std::erase_if(state.groups, [id](const TransportGroup& g) { return g.id == id; });
    queue_system_message(state, qnet::kDestroyed, system_fields(0, id));
}

void on_membership(NetState& state, ENetPeer* peer, PacketReader& r, bool add) {
    const std::uint32_t group_id = r.u32();
    const std::uint32_t player = r.u32();
    TransportGroup* group = find_group(state, group_id);
    if (r.failed() || group == nullptr) return;
    if (!may_change(state, peer, player) && !may_change(state, peer, group_id >> 16)) return;
    auto at = std::find(group->members.begin(), group->members.end(), player);
    if (add) {
        if (at == group->members.end() && group->members.size() < kMaxListedMembers)
            group->members.push_back(player);
    } else if (at != group->members.end()) {
        group->members.erase(at);
    }
    qnet::Message m = system_fields(1, player);
    m.group_id = group_id;
    queue_system_message(state, add ? qnet::kAddedToGroup : qnet::kDeletedFromGroup, std::move(m));
}

void on_data_set(NetState& state, ENetPeer* peer, PacketReader& r) {
    const bool is_group = r.byte() != 0;
    const std::uint32_t id = r.u32();
    std::vector<std::uint8_t> data = r.block();
    if (r.failed() || !may_change(state, peer, is_group ? id >> 16 : id)) return;
    if (!is_group) {
        auto it = state.players.find(id);
        if (it != state.players.end()) it->second.data = std::move(data);
    } else if (TransportGroup* g = find_group(state, id)) {
        g->data = std::move(data);
    }
    queue_system_message(state, qnet::kDataSet, system_fields(is_group ? 0 : 1, id));
}

void on_kicked(NetState& state) {
    for (std::size_t i = 0; i < state.host->peerCount; ++i) {
        ENetPeer* p = &state.host->peers[i];
        if (p->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_later(p, 0);
    }
    const std::uint32_t former = state.local_id;
    state.players.clear();
    state.groups.clear();
    state.accepted_peers.clear();
    state.active = state.is_host = false;
    state.local_id = state.host_id = 0;
    state.server_peer = nullptr;
    queue_system_message(state, qnet::kDestroyed, system_fields(1, former));
}

void on_desc_changed(NetState& state, PacketReader& r) {
    qnet::SessionDesc desc;
    desc.name = r.text();
    desc.max_players = r.u32();
    desc.user1 = r.u32();
    desc.user2 = r.u32();
    desc.user3 = r.u32();
    desc.user4 = r.u32();
    if (r.failed() || desc.max_players < 1 || desc.max_players > 64) return;
    state.desc = desc;
    qnet::Message m;
    m.desc = std::move(desc);
    queue_system_message(state, qnet::kDescChanged, std::move(m));
}

}  // namespace

NetState* registered_state(ENetHost* host) {
    const auto& registry = host_registry();
    for (auto it = registry.rbegin(); it != registry.rend(); ++it)
        if (it->first == host) return it->second;
    return nullptr;
}

bool AnswerLimiter::allow(std::uint32_t address, std::uint32_t now) {
    const auto old = [now](const AnswerWindow& w) {
        return static_cast<std::int32_t>(now - w.start) >= 1000;
    };
    if (windows_.size() > 256) std::erase_if(windows_, [&](const auto& e) { return old(e.second); });
    AnswerWindow& w = windows_[address];
    if (w.count == 0 || old(w)) {
        w.start = now;
        w.count = 0;
    }
    ++w.count;
    return w.count < 5;
}

NetState::NetState() : now([] { return enet_time_get(); }) {}

void queue_message(NetState& state, qnet::Message message) {
    // Differs from the old game: the incoming queue is bounded; what arrives
    // past the bound is dropped.
    if (state.incoming.size() >= kMaxIncoming) return;
    state.incoming.emplace_back(state.time() + static_cast<std::uint32_t>(state.config.delay),
                                std::move(message));
}

void queue_system_message(NetState& state, std::uint32_t type, qnet::Message fields) {
    fields.from = fields.to = 0;
    fields.type = type;
    const std::uint32_t second = type == qnet::kSendComplete ? fields.message_id : fields.id;
    fields.body.clear();
    for (std::uint32_t v : {type, second})
        for (int i = 0; i < 4; ++i) fields.body.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    queue_message(state, std::move(fields));
}

void send_to_peer(ENetPeer* peer, std::uint8_t channel, const std::vector<std::uint8_t>& packet) {
    if (peer == nullptr) return;
    const enet_uint32 flags = channel == 0 ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED;
    ENetPacket* p = enet_packet_create(packet.data(), packet.size(), flags);
    if (p == nullptr) return;
    if (enet_peer_send(peer, channel, p) != 0) enet_packet_destroy(p);
}

void send_to_player(NetState&, TransportPlayer& player, std::uint8_t channel,
                    const std::vector<std::uint8_t>& packet) {
    if (connected(player.connection)) {
        send_to_peer(player.connection, channel, packet);
        return;
    }
    // Differs from the old game: the packets waiting for a connection are bounded.
    if (player.pending.size() >= kMaxPendingPackets) return;
    player.pending.push_back(PendingPacket{channel, packet});
}

void on_packet(NetState& state, ENetPeer* peer, std::uint8_t channel, const std::uint8_t* data,
               std::size_t length) {
    if (length == 0) return;
    if (channel == 1 && drop_by_loss(state)) return;
    const std::uint8_t kind = data[0];
    if (kind < kUserMessage || kind > kDescChanged) return;
    PacketReader r(data, length);
    const bool from_server = peer != nullptr && peer == state.server_peer;
    switch (kind) {
        case kUserMessage: {
            const std::uint32_t from = r.u32();
            const std::uint32_t to = r.u32();
            if (r.failed()) return;
            // Differs from the old game: a message counts only from the announced
            // player that the sending connection belongs to.
            const auto it = state.players.find(from);
            if (it == state.players.end() || it->second.announced == 0 || peer == nullptr ||
                it->second.connection != peer)
                return;
            state.unheard.erase(from);
            qnet::Message m;
            m.from = from;
            m.to = to;
            m.body.assign(data + 9, data + length);
            queue_message(state, std::move(m));
            return;
        }
        case kJoinRequest:
            if (state.is_host && peer != nullptr) on_join_request(state, peer, r);
            return;
        case kSessionInfo:
            if (from_server) on_session_info(state, r);
            return;
        case kCreatePlayerRequest:
            if (state.is_host && peer != nullptr) on_create_player_request(state, peer, r);
            return;
        case kCreatePlayerAnswer:
            if (from_server) on_create_player_answer(state, r);
            return;
        case kPlayerAnnounced:
            if (from_host(state, peer)) on_player_announced(state, r);
            return;
        case kHello:
            on_hello(state, peer, r);
            return;
        case kGroupCreated:
            on_group_created(state, peer, r);
            return;
        case kGroupDestroyed:
            on_group_destroyed(state, peer, r);
            return;
        case kAddedToGroup:
        case kDeletedFromGroup:
            on_membership(state, peer, r, kind == kAddedToGroup);
            return;
        case kDataSet:
            on_data_set(state, peer, r);
            return;
        case kKicked:
            if (from_host(state, peer)) on_kicked(state);
            return;
        case kJoinRefused:
            if (from_server) {
                state.join_refused = true;
                const std::uint8_t reason = r.byte();
                state.refusal = !r.failed() && reason <= static_cast<std::uint8_t>(JoinRefusal::full)
                                    ? static_cast<JoinRefusal>(reason)
                                    : JoinRefusal::none;
            }
            return;
        case kDescChanged:
            if (from_server) on_desc_changed(state, r);
            return;
        default:
            return;
    }
}

void on_disconnect(NetState& state, ENetPeer* peer) {
    state.accepted_peers.erase(peer);
    state.unjoined.erase(peer);
    if (peer == state.server_peer && !state.join_accepted) {
        state.server_peer = nullptr;
        return;
    }
    // Differs from the old game: every player on the connection leaves with it,
    // so that no player stays in the table over a connection that is gone.
    std::vector<std::pair<std::uint32_t, bool>> gone;
    for (auto it = state.players.begin(); it != state.players.end();) {
        if (it->second.connection != peer) {
            ++it;
            continue;
        }
        gone.emplace_back(it->first, it->second.announced != 0);
        state.unheard.erase(it->first);
        it = state.players.erase(it);
    }
    if (gone.empty()) return;
    if (peer == state.server_peer) state.server_peer = nullptr;
    bool host_gone = false;
    for (const auto& [id, announced] : gone) {
        for (TransportGroup& g : state.groups) std::erase(g.members, id);
        if (!announced) continue;
        queue_system_message(state, qnet::kDestroyed, system_fields(1, id));
        host_gone = host_gone || id == state.host_id;
    }
    if (host_gone && state.active) {
        std::uint32_t lowest = state.local_id;
        std::uint32_t highest = 0;
        for (const auto& [other, p] : state.players) {
            if (p.announced == 0) continue;
            if (lowest == 0 || other < lowest) lowest = other;
            highest = std::max(highest, other);
        }
        state.host_id = lowest;
        if (lowest == state.local_id) {
            state.is_host = true;
            state.next_player_id = std::max<std::uint32_t>(1, highest + 1);
            queue_system_message(state, qnet::kBecameHost, {});
        }
    }
}

// Whether the connection has said the game's first word: the host accepted its
// join request, or its hello bound it to a player's record.
bool greeted(const NetState& state, ENetPeer* peer) {
    if (state.accepted_peers.count(peer) != 0) return true;
    for (const auto& [id, p] : state.players)
        if (p.connection == peer) return true;
    return false;
}

// Whether the connection has a player record: it asked the host for its
// player, or said hello as one.
bool has_player(const NetState& state, const ENetPeer* peer) {
    for (const auto& [id, p] : state.players)
        if (p.connection == peer) return true;
    return false;
}

// Whether the connection has no player yet (joined or asked for).
bool without_player(const NetState& state, ENetPeer* peer) {
    return !joined(state, peer) && !has_player(state, peer);
}

// How long ago the host accepted the connection's join; none when it has not.
std::optional<std::uint32_t> accepted_for(const NetState& state, const ENetPeer* peer, std::uint32_t now) {
    if (state.accepted_peers.count(const_cast<ENetPeer*>(peer)) == 0) return std::nullopt;
    const auto it = state.unjoined.find(const_cast<ENetPeer*>(peer));
    if (it == state.unjoined.end() || it->second.connect_id != peer->connectID || it->second.accepted_at == 0)
        return std::uint32_t{0};
    return now - it->second.accepted_at;
}

// Whether the connection's join was accepted kAcceptGraceMs ago and it has
// asked for no player: a joiner asks as soon as the answer comes, so such a
// connection may give its place to a newcomer as a silent one does.
bool idle_after_join(const NetState& state, ENetPeer* peer, std::uint32_t now) {
    if (!without_player(state, peer)) return false;
    const std::optional<std::uint32_t> accepted = accepted_for(state, peer, now);
    return accepted && *accepted >= kAcceptGraceMs;
}

// Differs from the old game: a connection that has no player of the session
// within the join wait is dropped, one whose join was accepted but that asked
// for no player within the answer wait, and one that has not even greeted
// within the handshake wait, so that connections that never join cannot hold
// all 16 places of a machine and keep out a real player, who tries for less
// than the join wait.
void drop_unjoined(NetState& state) {
    if (state.host == nullptr) return;
    const std::uint32_t now = state.time();
    std::vector<ENetPeer*> unheard;
    for (auto it = state.unheard.begin(); it != state.unheard.end();) {
        const auto player = state.players.find(it->first);
        if (player == state.players.end() || player->second.connection == nullptr) {
            it = state.unheard.erase(it);
            continue;
        }
        if (now - it->second >= kAnswerWaitMs) unheard.push_back(player->second.connection);
        ++it;
    }
    for (ENetPeer* peer : unheard) {
        on_disconnect(state, peer);
        enet_peer_disconnect_now(peer, 0);
    }
    for (std::size_t i = 0; i < state.host->peerCount; ++i) {
        ENetPeer* peer = &state.host->peers[i];
        if (peer->state == ENET_PEER_STATE_DISCONNECTED || joined(state, peer)) {
            state.unjoined.erase(peer);
            continue;
        }
        auto [it, fresh] = state.unjoined.try_emplace(peer, UnjoinedPeer{peer->connectID, now, 0});
        if (!fresh && it->second.connect_id != peer->connectID)
            it->second = UnjoinedPeer{peer->connectID, now, 0};
        // A join accepted that asks for no player goes as a silent connection
        // does, counted from its acceptance.
        if (const std::optional<std::uint32_t> accepted = accepted_for(state, peer, now);
            accepted && !has_player(state, peer)) {
            if (*accepted < kHandshakeWaitMs) continue;
        } else if (now - it->second.since < (greeted(state, peer) ? kJoinWaitMs : kHandshakeWaitMs)) {
            continue;
        }
        on_disconnect(state, peer);
        enet_peer_disconnect_now(peer, 0);
    }
}

// Differs from the old game: connections that have not said the game's first
// word are limited, per address and in all, so that idle connections that come
// back as soon as they are dropped cannot hold every place. When a newcomer
// passes a limit, the silent connection that has waited longest is dropped:
// a real player greets at once, so it keeps its place, and players who have
// joined never count (three games on one machine still meet).
void limit_silent(NetState& state, ENetPeer* newcomer) {
    if (state.host == nullptr || newcomer == nullptr || !without_player(state, newcomer)) return;
    const std::uint32_t now = state.time();
    const auto age = [&state, now](ENetPeer* p) -> std::uint32_t {
        const auto it = state.unjoined.find(p);
        return it != state.unjoined.end() && it->second.connect_id == p->connectID ? now - it->second.since
                                                                                   : 0;
    };
    std::size_t used = 0;
    std::size_t same = 0;
    ENetPeer* oldest_same = nullptr;
    ENetPeer* oldest = nullptr;
    ENetPeer* oldest_idle = nullptr;
    ENetPeer* oldest_accepted = nullptr;
    for (std::size_t i = 0; i < state.host->peerCount; ++i) {
        ENetPeer* p = &state.host->peers[i];
        if (p == newcomer || p->state == ENET_PEER_STATE_DISCONNECTED) continue;
        ++used;
        if (p->state != ENET_PEER_STATE_CONNECTED || !without_player(state, p)) continue;
        // Joins accepted that ask for no player give way to keep places free
        // before silent connections: first those left idle past the grace,
        // then the others, the oldest first (a real joiner, which asks for its
        // player at once, is the youngest of them).
        if (accepted_for(state, p, now)) {
            ENetPeer*& slot = idle_after_join(state, p, now) ? oldest_idle : oldest_accepted;
            if (slot == nullptr || age(p) > age(slot)) slot = p;
            continue;
        }
        if (greeted(state, p)) continue;
        if (oldest == nullptr || age(p) > age(oldest)) oldest = p;
        if (p->address.host != newcomer->address.host) continue;
        ++same;
        if (oldest_same == nullptr || age(p) > age(oldest_same)) oldest_same = p;
    }
    ENetPeer* drop = nullptr;
    if (same >= kMaxSilentPerAddress) {
        drop = oldest_same;
    } else if (used + 1 + kPlacesKeptFree > state.host->peerCount) {
        drop = oldest_idle != nullptr ? oldest_idle : oldest_accepted != nullptr ? oldest_accepted : oldest;
    }
    if (drop == nullptr) return;
    on_disconnect(state, drop);
    enet_peer_disconnect_now(drop, 0);
}

bool connectable(std::uint32_t address, std::uint16_t port) {
    const std::uint8_t first =
        static_cast<std::uint8_t>(address);  // network order: the first octet is the low byte
    return port != 0 && address != 0 && address != 0xFFFFFFFFu && !(first >= 224 && first <= 239) &&
           !(address == ENET_HOST_BROADCAST);
}

bool parse_address(const std::string& text, std::uint16_t default_port, ENetAddress& out) {
    std::string host = text;
    std::uint16_t port = default_port;
    const auto colon = text.find(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        port = static_cast<std::uint16_t>(std::atoi(text.c_str() + colon + 1));
    }
    if (host.empty()) host = "127.0.0.1";
    out.port = port;
    return enet_address_set_host(&out, host.c_str()) == 0;
}

std::string address_text(const ENetAddress& address) {
    char buffer[64] = {};
    if (enet_address_get_host_ip(&address, buffer, sizeof buffer) != 0) buffer[0] = '\0';
    return std::string(buffer) + ":" + std::to_string(address.port);
}

EnetTransport::EnetTransport(NetConfig config) : state_(std::make_unique<NetState>()) {
    if (!enet_started()) return;
    state_->config = std::move(config);
    if (const char* loss = std::getenv("KV3_NET_LOSS")) {
        const double v = std::strtod(loss, nullptr);
        // Differs from the old game: the simulated loss is kept within 0 to 1.
        state_->config.loss_rate = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    }
    if (const char* delay = std::getenv("KV3_NET_DELAY")) {
        const long v = std::strtol(delay, nullptr, 10);
        // Differs from the old game: the simulated delay is kept within 0 to 10 s.
        state_->config.delay = static_cast<std::int32_t>(std::clamp<long>(v, 0, kMaxSimulatedDelay));
    }
    ENetAddress address{};
    address.port = state_->config.game_port;
    if (enet_address_set_host(&address, state_->config.bind_address.c_str()) != 0) return;
    ENetHost* host = enet_host_create(&address, 16, 2, 0, 0);
    if (host == nullptr) return;
    // Differs from the old game: ENet's packet and waiting-data limits (32 MB
    // each by default) come down to what the game's messages need.
    host->maximumPacketSize = kMaxEnetPacket;
    host->maximumWaitingData = kMaxEnetWaiting;
    host->intercept = &discovery_intercept;
    state_->host = host;
    host_registry().emplace_back(host, state_.get());
}

EnetTransport::~EnetTransport() {
    close_session();
    stop_enum_sessions();
    std::erase_if(host_registry(), [this](const auto& e) { return e.second == state_.get(); });
    if (state_->host != nullptr) {
        enet_host_flush(state_->host);
        enet_host_destroy(state_->host);
    }
}

std::uint16_t EnetTransport::bound_port() const {
    if (state_->host == nullptr) return 0;
    ENetAddress a{};
    if (enet_socket_get_address(state_->host->socket, &a) != 0) return 0;
    return a.port;
}

bool EnetTransport::host_session(const qnet::SessionDesc& desc) {
    NetState& s = *state_;
    if (s.host == nullptr || s.active) return false;
    s.active = s.is_host = true;
    s.desc = desc;
    s.next_player_id = 1;
    if (s.config.discovery_port < 0) return true;
    ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (sock == ENET_SOCKET_NULL) return true;
    enet_socket_set_option(sock, ENET_SOCKOPT_NONBLOCK, 1);
    enet_socket_set_option(sock, ENET_SOCKOPT_REUSEADDR, 1);
    ENetAddress a{};
    if (enet_address_set_host(&a, s.config.bind_address.c_str()) != 0) a.host = ENET_HOST_ANY;
    a.port = static_cast<enet_uint16>(s.config.discovery_port);
    if (enet_socket_bind(sock, &a) != 0) {
        enet_socket_destroy(sock);
        return true;
    }
    s.listen_socket = sock;
    return true;
}

template <class Done>
bool EnetTransport::wait_for(Done done) {
    NetState& s = *state_;
    const std::uint32_t deadline = s.time() + kAnswerWaitMs;
    for (;;) {
        if (done()) return true;
        if (s.server_peer == nullptr || s.join_refused) return false;
        if (static_cast<std::int32_t>(deadline - s.time()) <= 0) return done();
        service(s.config.idle ? 1 : 10);
        if (s.config.idle) s.config.idle();
    }
}

const char* join_refusal_text(JoinRefusal reason) {
    switch (reason) {
        case JoinRefusal::version:
            return "The host plays another version of the game.";
        case JoinRefusal::locked:
            return "The host has locked the settings: nobody can join now.";
        case JoinRefusal::full:
            return "The session is full.";
        case JoinRefusal::none:
            break;
    }
    return "The host refused the join.";
}

bool EnetTransport::join_session(const std::string& text) {
    NetState& s = *state_;
    s.join_failure.clear();
    ENetAddress address{};
    if (s.host == nullptr || s.active) return false;
    // Differs from the old game: no connection to a broadcast or multicast address or to port 0.
    if (!parse_address(text, kGamePort, address) || !connectable(address.host, address.port)) {
        s.join_failure = "The address " + text + " is not one a game can be joined at.";
        return false;
    }
    s.server_peer = enet_host_connect(s.host, &address, 2, 0);
    if (s.server_peer == nullptr) {
        s.join_failure = "The network has no free connection for the join.";
        return false;
    }
    keep_through_pauses(s.server_peer);
    s.join_accepted = s.join_refused = false;
    s.refusal = JoinRefusal::none;
    const bool ok = wait_for([&s] { return s.join_accepted; });
    if (ok) {
        s.active = true;
        return true;
    }
    if (s.join_refused) {
        s.join_failure = join_refusal_text(s.refusal);
        // The host ends a refused connection itself: its end is waited for, since the end of a
        // connection reset here would reach the next join's connection while it is being made
        // and end that one before the host has answered it.
        const std::uint32_t until = s.time() + kRefusedEndWaitMs;
        while (s.server_peer != nullptr && s.server_peer->state != ENET_PEER_STATE_DISCONNECTED &&
               static_cast<std::int32_t>(until - s.time()) > 0) {
            service(s.config.idle ? 1 : 10);
            if (s.config.idle) s.config.idle();
        }
    }
    else if (s.server_peer == nullptr)
        s.join_failure = "The host at " + address_text(address) + " closed the connection before it answered.";
    else
        s.join_failure = "The host at " + address_text(address) + " did not answer.";
    if (s.server_peer != nullptr) enet_peer_reset(s.server_peer);
    s.server_peer = nullptr;
    s.players.clear();
    s.groups.clear();
    return false;
}

std::uint32_t EnetTransport::create_player(const std::string& short_name, const std::string& long_name) {
    NetState& s = *state_;
    if (!s.active || s.local_id != 0) return 0;
    std::uint32_t id = 0;
    if (s.is_host) {
        id = s.next_player_id++;
        s.local_id = id;
        if (s.host_id == 0) s.host_id = id;
    } else {
        PacketWriter w(kCreatePlayerRequest);
        w.text(short_name);
        w.text(long_name);
        send_to_peer(s.server_peer, 0, w.bytes());
        s.created_id = 0;
        if (!wait_for([&s] { return s.created_id != 0; })) return 0;
        id = s.created_id;
        s.local_id = id;
        // Our first word as the player: the host drops a player made on
        // request that never speaks as itself.
        PacketWriter hello(kHello);
        hello.u32(id);
        send_to_peer(s.server_peer, 0, hello.bytes());
        // Only the players made before ours: one made after it, whose
        // announcement can come in the same turn as our answer, dials us, and
        // two links dialed across would each be left without a hello and dropped.
        for (auto& [other, p] : s.players) {
            if (other == id || p.connection != nullptr || !connectable(p.address, p.port)) continue;
            if (std::find(s.dial_ids.begin(), s.dial_ids.end(), other) == s.dial_ids.end()) continue;
            ENetAddress a{};
            a.host = p.address;
            a.port = p.port;
            p.connection = enet_host_connect(s.host, &a, 2, 0);
            keep_through_pauses(p.connection);
        }
        // Every link dialed is open and has said hello before the player is
        // made: a machine busy at once after its join (its start-up) would
        // otherwise leave them half open, and the others drop a link that
        // has not greeted within kHandshakeWaitMs.
        const auto greeted_all = [&s, id] {
            for (const auto& [other, p] : s.players)
                if (other != id && p.connection != nullptr &&
                    p.connection->state != ENET_PEER_STATE_CONNECTED &&
                    p.connection->state != ENET_PEER_STATE_DISCONNECTED)
                    return false;
            return true;
        };
        (void)wait_for(greeted_all);
        enet_host_flush(s.host);
    }
    TransportPlayer& p = s.players[id];
    p.id = id;
    p.short_name = short_name;
    p.long_name = long_name;
    p.announced = 1;
    return id;
}

qnet::SessionDesc EnetTransport::session_desc() const {
    return state_->desc;
}

bool EnetTransport::set_session_desc(const qnet::SessionDesc& desc) {
    NetState& s = *state_;
    if (!s.is_host || s.local_id == 0) return false;
    s.desc.name = desc.name.substr(0, 63);
    s.desc.max_players = desc.max_players;
    s.desc.user1 = desc.user1;
    s.desc.user2 = desc.user2;
    s.desc.user3 = desc.user3;
    s.desc.user4 = desc.user4;
    PacketWriter w(kDescChanged);
    w.text(s.desc.name);
    w.u32(s.desc.max_players);
    w.u32(s.desc.user1);
    w.u32(s.desc.user2);
    w.u32(s.desc.user3);
    w.u32(s.desc.user4);
    for (auto& [id, p] : s.players)
        if (id != s.local_id) send_to_player(s, p, 0, w.bytes());
    return true;
}

void EnetTransport::close_session() {
    NetState& s = *state_;
    if (s.host == nullptr) return;
    for (std::size_t i = 0; i < s.host->peerCount; ++i) {
        ENetPeer* p = &s.host->peers[i];
        if (p->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect(p, 0);
    }
    enet_host_flush(s.host);
    s.players.clear();
    s.groups.clear();
    s.incoming.clear();
    s.accepted_peers.clear();
    s.active = s.is_host = false;
    s.local_id = s.host_id = 0;
    s.server_peer = nullptr;
    if (s.listen_socket != kNoSocket) enet_socket_destroy(s.listen_socket);
    s.listen_socket = kNoSocket;
}

bool EnetTransport::send(std::uint32_t to, const void* data, std::uint32_t length, bool guaranteed,
                         std::uint32_t* message_id) {
    NetState& s = *state_;
    if (!s.active || s.local_id == 0) return false;
    PacketWriter w(kUserMessage);
    w.u32(s.local_id);
    w.u32(to);
    w.raw(data, length);
    const std::uint8_t channel = guaranteed ? 0 : 1;
    if (to != 0) {
        if (TransportGroup* g = find_group(s, to)) {
            for (std::uint32_t member : g->members) {
                auto it = s.players.find(member);
                if (member != s.local_id && it != s.players.end())
                    send_to_player(s, it->second, channel, w.bytes());
            }
        } else {
            auto it = s.players.find(to);
            if (to == s.local_id || it == s.players.end()) return false;
            send_to_player(s, it->second, channel, w.bytes());
        }
    } else {
        for (auto& [id, p] : s.players)
            if (id != s.local_id) send_to_player(s, p, channel, w.bytes());
    }
    if (message_id != nullptr) {
        *message_id = s.next_message_id++;
        qnet::Message m = system_fields(1, s.local_id);
        m.message_id = *message_id;
        m.time = s.time();
        queue_system_message(s, qnet::kSendComplete, std::move(m));
    }
    return true;
}

bool EnetTransport::receive(qnet::Message& out) {
    NetState& s = *state_;
    service(0);
    if (s.incoming.empty()) return false;
    if (static_cast<std::int32_t>(s.incoming.front().first - s.time()) > 0) return false;
    out = std::move(s.incoming.front().second);
    s.incoming.pop_front();
    return true;
}

bool EnetTransport::is_host_player(std::uint32_t id) const {
    return id != 0 && id == state_->host_id;
}

bool EnetTransport::player_connected(std::uint32_t id) const {
    const NetState& s = *state_;
    if (id == 0) return false;
    if (id == s.local_id) return true;
    const auto it = s.players.find(id);
    return it != s.players.end() && it->second.announced != 0 && connected(it->second.connection);
}

void EnetTransport::broadcast_and_apply(const std::vector<std::uint8_t>& packet) {
    NetState& s = *state_;
    for (auto& [id, p] : s.players)
        if (id != s.local_id) send_to_player(s, p, 0, packet);
    on_packet(s, nullptr, 0, packet.data(), packet.size());
}

std::uint32_t EnetTransport::create_group(const std::string& name) {
    NetState& s = *state_;
    if (s.local_id == 0) return 0;
    const std::uint32_t id = s.local_id * 65536u + s.group_counter + 1;
    ++s.group_counter;
    s.groups.push_back(TransportGroup{id, name, {}, {}});
    PacketWriter w(kGroupCreated);
    w.u32(id);
    w.text(name);
    for (auto& [other, p] : s.players)
        if (other != s.local_id) send_to_player(s, p, 0, w.bytes());
    return id;
}

bool EnetTransport::destroy_group(std::uint32_t group) {
    NetState& s = *state_;
    if (s.local_id == 0 || find_group(s, group) == nullptr) return false;
    PacketWriter w(kGroupDestroyed);
    w.u32(group);
    broadcast_and_apply(w.bytes());
    return true;
}

bool EnetTransport::add_player_to_group(std::uint32_t group, std::uint32_t player) {
    NetState& s = *state_;
    if (s.local_id == 0 || find_group(s, group) == nullptr || s.players.count(player) == 0) return false;
    PacketWriter w(kAddedToGroup);
    w.u32(group);
    w.u32(player);
    broadcast_and_apply(w.bytes());
    return true;
}

bool EnetTransport::delete_player_from_group(std::uint32_t group, std::uint32_t player) {
    NetState& s = *state_;
    TransportGroup* g = find_group(s, group);
    if (g == nullptr || s.local_id == 0) return false;
    if (std::find(g->members.begin(), g->members.end(), player) == g->members.end()) return false;
    PacketWriter w(kDeletedFromGroup);
    w.u32(group);
    w.u32(player);
    broadcast_and_apply(w.bytes());
    return true;
}

bool EnetTransport::set_data(bool is_group, std::uint32_t id, const void* data, std::uint32_t length) {
    NetState& s = *state_;
    const bool exists = is_group ? find_group(s, id) != nullptr : s.players.count(id) != 0;
    if (!exists || s.local_id == 0 || length > kMaxBlock) return false;
    PacketWriter w(kDataSet);
    w.byte(is_group ? 1 : 0);
    w.u32(id);
    w.u32(length);
    w.raw(data, length);
    broadcast_and_apply(w.bytes());
    return true;
}

bool EnetTransport::get_data(bool is_group, std::uint32_t id, void* buffer, std::uint32_t& size) {
    NetState& s = *state_;
    const std::vector<std::uint8_t>* data = nullptr;
    if (is_group) {
        if (TransportGroup* g = find_group(s, id)) data = &g->data;
    } else if (auto it = s.players.find(id); it != s.players.end()) {
        data = &it->second.data;
    }
    if (data == nullptr) {
        size = 0;
        return false;
    }
    const std::uint32_t capacity = size;
    size = static_cast<std::uint32_t>(data->size());
    if (buffer == nullptr || capacity < size) return false;
    std::copy(data->begin(), data->end(), static_cast<std::uint8_t*>(buffer));
    return true;
}

bool EnetTransport::destroy_player(std::uint32_t player) {
    NetState& s = *state_;
    if (s.local_id == 0) return false;
    if (player == s.local_id) {
        close_session();
        return true;
    }
    auto it = s.players.find(player);
    if (it == s.players.end() || !connected(it->second.connection)) return false;
    send_to_peer(it->second.connection, 0, PacketWriter(kKicked).bytes());
    // Differs from the old game: the host does not trust the kicked machine to leave by itself; its
    // connection ends once the kick has gone out, and the disconnect takes its player off every table.
    if (s.is_host) enet_peer_disconnect_later(it->second.connection, 0);
    return true;
}

bool EnetTransport::players(std::vector<qnet::PlayerEntry>& out) {
    out.clear();
    for (const auto& [id, p] : state_->players)
        // Differs from the old game: a connection that said hello but was never
        // announced by the host is not a player of the session.
        if (p.announced != 0) out.push_back(qnet::PlayerEntry{id, p.short_name, p.long_name});
    return state_->active;
}

bool EnetTransport::groups(std::vector<qnet::PlayerEntry>& out) {
    out.clear();
    for (const TransportGroup& g : state_->groups) out.push_back(qnet::PlayerEntry{g.id, g.name, g.name});
    return state_->active;
}

bool EnetTransport::group_members(std::uint32_t group, std::vector<std::uint32_t>& out) {
    out.clear();
    TransportGroup* g = find_group(*state_, group);
    if (g == nullptr) return false;
    out = g->members;
    return true;
}

void EnetTransport::service(std::uint32_t wait_ms) {
    NetState& s = *state_;
    if (s.host == nullptr) return;
    if (s.listen_socket != kNoSocket) discovery_receive(s, s.listen_socket, s.is_host, false);
    ENetEvent event;
    std::uint32_t wait = wait_ms;
    while (enet_host_service(s.host, &event, wait) > 0) {
        wait = 0;
        switch (event.type) {
            case ENET_EVENT_TYPE_RECEIVE:
                on_packet(s, event.peer, event.channelID, event.packet->data, event.packet->dataLength);
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                on_disconnect(s, event.peer);
                break;
            case ENET_EVENT_TYPE_CONNECT: {
                keep_through_pauses(event.peer);
                if (event.peer == s.server_peer) {
                    PacketWriter w(kJoinRequest);
                    w.u32(kProtocolVersion);
                    send_to_peer(event.peer, 0, w.bytes());
                    break;
                }
                for (auto& [id, p] : s.players) {
                    if (p.connection != event.peer) continue;
                    PacketWriter w(kHello);
                    w.u32(s.local_id);
                    send_to_peer(event.peer, 0, w.bytes());
                    flush_pending(p);
                    break;
                }
                limit_silent(s, event.peer);
                break;
            }
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
    drop_unjoined(s);
    enet_host_flush(s.host);
}

}  // namespace sdlfe
