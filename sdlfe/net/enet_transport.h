#pragma once
// The multiplayer transport over ENet: a full mesh of connections, one to each
// other player's machine. A joining machine connects to the host first; the
// host numbers the players and tells everyone of a newcomer, who then connects
// to each other player itself. Games are neither authenticated nor encrypted:
// the transport only keeps a machine from speaking for players it does not own.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sdlfe/net/packet.h"

#include "korv3/net/transport.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetAddress;
struct _ENetEvent;

namespace sdlfe {

// The default UDP ports of the game and of the LAN search.
inline constexpr std::uint16_t kGamePort = 27930;
inline constexpr std::int32_t kDiscoveryPort = 27931;

// Bounds that keep one peer from filling the machine's memory.
inline constexpr std::size_t kMaxPendingPackets = 1024;
inline constexpr std::size_t kMaxIncoming = 8192;
inline constexpr std::size_t kMaxUnannounced = 16;
inline constexpr std::size_t kMaxFound = 64;
// ENet's own limits on one packet and on what one peer may have waiting.
inline constexpr std::size_t kMaxEnetPacket = 256 * 1024;
inline constexpr std::size_t kMaxEnetWaiting = 1024 * 1024;
// The simulated delay's upper bound, in ms.
inline constexpr std::int32_t kMaxSimulatedDelay = 10000;
// A found session that has not answered for this long leaves the found list.
inline constexpr std::uint32_t kFoundLifetimeMs = 10000;
// How long a join or a player request waits for the host's answer, in ms.
inline constexpr std::uint32_t kAnswerWaitMs = 5000;
// How long a refused join waits for the host to end its connection.
inline constexpr std::uint32_t kRefusedEndWaitMs = 1000;
// How long a connection may stay without a player of the session before it is
// dropped: a joining machine waits at most this long for its join's answer and
// then for its player.
inline constexpr std::uint32_t kJoinWaitMs = 2 * kAnswerWaitMs;
// How long a connection may stay before it has said the game's first word (a
// join request to the host, a hello to a player). A joiner that finds every
// place taken sends its connect again 0.5, 1.5 and 3.5 s after the first, so a
// place freed within this wait of a silent connection's arrival is free for a
// resend well inside the joiner's kAnswerWaitMs.
inline constexpr std::uint32_t kHandshakeWaitMs = 2000;
// A joiner asks for its player as soon as its join's answer comes: a join
// accepted this long ago that has asked for none may give its place to a
// newcomer, and one accepted kHandshakeWaitMs ago is dropped.
inline constexpr std::uint32_t kAcceptGraceMs = 500;
static_assert(kHandshakeWaitMs < kAnswerWaitMs);
// The most connections from one address that have not yet said the game's
// first word (a machine's own games greet within milliseconds), and the
// places kept free of such connections for one that greets.
inline constexpr std::size_t kMaxSilentPerAddress = 4;
inline constexpr std::size_t kPlacesKeptFree = 2;
// A machine whose player the host made on its request speaks as that player
// (its hello over the same connection, or a message) as soon as the answer
// comes; one that has not within kAnswerWaitMs is dropped, and one silent for
// kAcceptGraceMs gives its place to a newcomer of a full session.
// How long a link waits for a machine that has stopped answering, in ms.
inline constexpr std::uint32_t kPeerPauseMs = 15000;

struct NetConfig {
    std::string bind_address = "0.0.0.0";
    std::uint16_t game_port = kGamePort;
    double loss_rate = 0.0;
    std::int32_t delay = 0;
    std::function<void()> idle;
    std::int32_t discovery_port = kDiscoveryPort;
};

struct PendingPacket {
    std::uint8_t channel = 0;
    std::vector<std::uint8_t> bytes;
};

struct TransportPlayer {
    std::uint32_t id = 0;
    std::string short_name;
    std::string long_name;
    _ENetPeer* connection = nullptr;
    std::uint32_t address = 0;  // network order, as ENet keeps it
    std::uint16_t port = 0;
    std::uint8_t announced = 1;
    std::vector<std::uint8_t> data;
    std::vector<PendingPacket> pending;
};

struct TransportGroup {
    std::uint32_t id = 0;
    std::string name;
    std::vector<std::uint32_t> members;
    std::vector<std::uint8_t> data;
};

// A connection without a player of the session yet: ENet's id of the
// connection (a reused peer slot has another), when it was first seen, and
// when the host accepted its join (0: not accepted).
struct UnjoinedPeer {
    std::uint32_t connect_id = 0;
    std::uint32_t since = 0;
    std::uint32_t accepted_at = 0;
};

struct AnswerWindow {
    std::uint32_t start = 0;
    std::uint32_t count = 0;
};

// Allows at most four answers to one address in a window of 1000 ms.
class AnswerLimiter {
public:
    bool allow(std::uint32_t address, std::uint32_t now);
    std::size_t size() const { return windows_.size(); }

private:
    std::map<std::uint32_t, AnswerWindow> windows_;
};

// ENet's socket without ENet's header: a descriptor on POSIX, a handle the
// width of a pointer on Windows (whose "no socket" reads as -1 here too).
using ENetSocketHandle = std::intptr_t;
inline constexpr ENetSocketHandle kNoSocket = -1;

struct NetState {
    NetConfig config;
    _ENetHost* host = nullptr;
    bool active = false;
    bool is_host = false;
    std::uint32_t local_id = 0;
    std::uint32_t host_id = 0;
    std::uint32_t next_player_id = 1;
    std::uint32_t next_message_id = 1;
    std::uint32_t group_counter = 0;
    qnet::SessionDesc desc;
    std::map<std::uint32_t, TransportPlayer> players;
    std::vector<TransportGroup> groups;
    std::deque<std::pair<std::uint32_t, qnet::Message>> incoming;
    _ENetPeer* server_peer = nullptr;
    bool join_accepted = false;
    bool join_refused = false;
    // What the host's refusal gave as its reason (none for a refusal without one).
    JoinRefusal refusal = JoinRefusal::none;
    // Why this machine's last join failed, as a sentence for the player; empty after a join that worked.
    std::string join_failure;
    std::uint32_t created_id = 0;
    // The players the host's answer to our player request listed: the ones
    // this machine dials (those made after it dial it).
    std::vector<std::uint32_t> dial_ids;
    std::mt19937 random{1999};
    // Connections whose join request the host accepted and that may ask for a player once.
    std::set<_ENetPeer*> accepted_peers;
    // Connections that are neither this machine's join nor an announced player's.
    std::map<_ENetPeer*, UnjoinedPeer> unjoined;
    // The host's players made on a connection's request that have not spoken
    // as themselves yet, and when each was made.
    std::map<std::uint32_t, std::uint32_t> unheard;

    // LAN search.
    ENetSocketHandle listen_socket = kNoSocket;
    ENetSocketHandle search_socket = kNoSocket;
    std::string search_address;
    std::uint32_t last_query = 0;
    std::vector<qnet::FoundSession> found;
    std::vector<std::uint32_t> found_seen;  // when each found entry last answered
    AnswerLimiter limiter;
    std::string lan_target_host;
    std::int32_t lan_target_port = kDiscoveryPort;

    // The millisecond clock; tests replace it.
    std::function<std::uint32_t()> now;

    NetState();
    std::uint32_t time() const { return now(); }
};

// Applies one received packet; a null peer applies the machine's own table change.
void on_packet(NetState& state, _ENetPeer* peer, std::uint8_t channel, const std::uint8_t* data,
               std::size_t length);
void on_disconnect(NetState& state, _ENetPeer* peer);
// Drops every connection that has said nothing of the game for the handshake
// wait, has had no player of the session for the join wait, or whose player
// made on its request has not spoken as itself within kAnswerWaitMs.
void drop_unjoined(NetState& state);
// At a new connection that has said nothing yet: drops the longest-waiting
// silent connection when the newcomer passes the limit for its address or
// leaves fewer than kPlacesKeptFree places.
void limit_silent(NetState& state, _ENetPeer* newcomer);
// Sends to a player's connection, or keeps the packet pending until it is up.
void send_to_player(NetState& state, TransportPlayer& player, std::uint8_t channel,
                    const std::vector<std::uint8_t>& packet);
void send_to_peer(_ENetPeer* peer, std::uint8_t channel, const std::vector<std::uint8_t>& packet);
void queue_message(NetState& state, qnet::Message message);
void queue_system_message(NetState& state, std::uint32_t type, qnet::Message fields);

// The sentence that tells a joining player why a host refused it.
const char* join_refusal_text(JoinRefusal reason);

// "host", "host:port" or ":port" (127.0.0.1); false when the host does not resolve.
bool parse_address(const std::string& text, std::uint16_t default_port, _ENetAddress& out);
// An address a joining machine may connect to: not 0.0.0.0, broadcast or multicast, nor port 0.
bool connectable(std::uint32_t address, std::uint16_t port);
// The dotted address, a colon and the port.
std::string address_text(const _ENetAddress& address);

// LAN search.
std::vector<std::uint8_t> discovery_build_answer(const qnet::SessionDesc& desc, std::uint32_t current_players,
                                                 std::uint16_t game_port);
bool discovery_parse_answer(const std::uint8_t* data, std::size_t length, const _ENetAddress& source,
                            qnet::FoundSession& out);
// Whether a datagram is a query that earns an answer (it is whole and the limiter allows it).
bool discovery_query_allowed(NetState& state, const std::uint8_t* data, std::size_t length,
                             std::uint32_t source);
void discovery_receive(NetState& state, ENetSocketHandle socket, bool answering, bool parse_answers);
// Takes one answer into the found list (an entry of the same address is replaced).
void discovery_take_answer(NetState& state, const qnet::FoundSession& session);
int discovery_intercept(_ENetHost* host, _ENetEvent* event);
// The state of the transport that owns this ENet host; null when none.
NetState* registered_state(_ENetHost* host);

class EnetTransport : public qnet::Transport {
public:
    explicit EnetTransport(NetConfig config);
    ~EnetTransport() override;
    EnetTransport(const EnetTransport&) = delete;
    EnetTransport& operator=(const EnetTransport&) = delete;

    bool host_session(const qnet::SessionDesc& desc) override;
    bool join_session(const std::string& address) override;
    std::string join_failure() const override { return state_->join_failure; }
    std::uint32_t create_player(const std::string& short_name, const std::string& long_name) override;
    qnet::SessionDesc session_desc() const override;
    bool set_session_desc(const qnet::SessionDesc& desc) override;
    void close_session() override;
    bool send(std::uint32_t to, const void* data, std::uint32_t length, bool guaranteed,
              std::uint32_t* message_id) override;
    bool receive(qnet::Message& out) override;
    bool reports_send_ids() const override { return true; }
    bool is_host_player(std::uint32_t id) const override;
    // Whether the player is this machine's own, or announced with its connection up.
    bool player_connected(std::uint32_t id) const;
    std::uint32_t create_group(const std::string& name) override;
    bool destroy_group(std::uint32_t group) override;
    bool add_player_to_group(std::uint32_t group, std::uint32_t player) override;
    bool delete_player_from_group(std::uint32_t group, std::uint32_t player) override;
    bool destroy_player(std::uint32_t player) override;
    bool players(std::vector<qnet::PlayerEntry>& out) override;
    bool groups(std::vector<qnet::PlayerEntry>& out) override;
    bool group_members(std::uint32_t group, std::vector<std::uint32_t>& out) override;
    bool set_data(bool is_group, std::uint32_t id, const void* data, std::uint32_t length) override;
    bool get_data(bool is_group, std::uint32_t id, void* buffer, std::uint32_t& size) override;
    std::uint32_t enum_sessions(const std::string& address, std::vector<qnet::FoundSession>& out) override;
    void stop_enum_sessions() override;
    void keep_alive() override { service(0); }

    // The UDP port the ENet host is bound to; 0 without host.
    std::uint16_t bound_port() const;
    _ENetHost* host() const { return state_->host; }
    NetState& state() { return *state_; }
    // Where a LAN search with an empty address sends its query.
    void set_lan_target(std::string host, std::int32_t port) {
        state_->lan_target_host = std::move(host);
        state_->lan_target_port = port;
    }
    void service(std::uint32_t wait_ms);

private:
    // Services the network until done() holds, the server peer is gone or 5000 ms passed.
    template <class Done>
    bool wait_for(Done done);
    // Sends a table change to every other player and applies it here.
    void broadcast_and_apply(const std::vector<std::uint8_t>& packet);

    std::unique_ptr<NetState> state_;
};

}  // namespace sdlfe
