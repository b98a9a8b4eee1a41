// The LAN search: a searching machine sends a 128-byte query; a hosting
// machine answers on its discovery socket, or on its game socket through
// ENet's intercept, with its session's name, player numbers and game port.

#include <enet/enet.h>

#include <algorithm>
#include <cstring>

#include "sdlfe/net/enet_transport.h"
#include "sdlfe/net/packet.h"

namespace sdlfe {

namespace {

constexpr std::size_t kQuerySize = 128;
constexpr char kQuery[] = "KV3R?";
constexpr char kAnswer[] = "KV3R!";

bool begins(const std::uint8_t* data, std::size_t length, const char* magic) {
    // The length is tested first, so memcmp never reads past a short datagram. The magic's
    // terminating zero is not compared.
    return length >= 5 && std::memcmp(data, magic, 5) == 0;
}

std::uint32_t current_players(const NetState& state) {
    std::uint32_t n = 0;
    for (const auto& [id, p] : state.players) n += p.announced != 0;
    return n;
}

// The port is asked of the socket itself, so a host bound to port 0 reports the one the system
// chose. A result of 0 means unknown, and discovery_parse_answer refuses an answer carrying it.
std::uint16_t game_port(const NetState& state) {
    if (state.host == nullptr) return 0;
    ENetAddress a{};
    return enet_socket_get_address(state.host->socket, &a) == 0 ? a.port : 0;
}

void answer(NetState& state, ENetSocket socket, const ENetAddress& to) {
    const std::vector<std::uint8_t> bytes =
        discovery_build_answer(state.desc, current_players(state), game_port(state));
    ENetBuffer buffer;
    buffer.data = const_cast<std::uint8_t*>(bytes.data());
    buffer.dataLength = bytes.size();
    enet_socket_send(socket, &to, &buffer, 1);
}

// Differs from the old game: found sessions that stopped answering leave the list.
void age_found(NetState& state) {
    const std::uint32_t now = state.time();
    // Walking from the back means an erase moves only entries already checked. Both vectors lose
    // the same index, because found_seen[i] holds the time of found[i].
    for (std::size_t i = state.found.size(); i-- > 0;) {
        // The signed difference survives the clock's wrap: seen at 0xFFFFFFFB and now at 5 gives
        // an age of 10 ms.
        if (static_cast<std::int32_t>(now - state.found_seen[i]) <
            static_cast<std::int32_t>(kFoundLifetimeMs))
            continue;
        state.found.erase(state.found.begin() + static_cast<std::ptrdiff_t>(i));
        state.found_seen.erase(state.found_seen.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace

std::vector<std::uint8_t> discovery_build_answer(const qnet::SessionDesc& desc, std::uint32_t players,
                                                 std::uint16_t port) {
    const std::string name = desc.name.substr(0, 63);
    // The writer takes the packet's first byte in its constructor, so the magic goes in as one
    // byte and then four.
    PacketWriter w(static_cast<std::uint8_t>(kAnswer[0]));
    w.raw(kAnswer + 1, 4);
    w.u32(kProtocolVersion);
    w.u16(port);
    w.text(name);
    w.u32(players);
    w.u32(desc.max_players);
    w.u32(desc.user1);
    w.u32(desc.user2);
    w.u32(desc.user3);
    w.u32(desc.user4);
    return std::move(w.bytes());
}

bool discovery_parse_answer(const std::uint8_t* data, std::size_t length, const ENetAddress& source,
                            qnet::FoundSession& out) {
    if (!begins(data, length, kAnswer)) return false;
    // Reading starts after the five magic bytes and must follow the field order of
    // discovery_build_answer.
    PacketReader r(data, length, 5);
    const std::uint32_t version = r.u32();
    const std::uint16_t port = r.u16();
    std::string name = r.text(0xFFFFFFFFu);
    qnet::FoundSession f;
    f.current_players = r.u32();
    f.max_players = r.u32();
    f.user1 = r.u32();
    f.user2 = r.u32();
    f.user3 = r.u32();
    f.user4 = r.u32();
    // One failure check covers all the reads above. A count of 9 players in a session of 8 is
    // refused, and out stays untouched on every refusal.
    if (r.failed() || version != kProtocolVersion || port == 0 || f.max_players < 1 || f.max_players > 64 ||
        f.current_players > f.max_players)
        return false;
    // The name ends at its first zero byte or after 63 bytes; with no zero, find gives npos and
    // the minimum is 63.
    name = name.substr(0, std::min<std::size_t>(name.find('\0'), 63));
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    f.name = std::move(name);
    // The host comes from the datagram but the port from its contents, since an answer sent from
    // the discovery socket does not carry the game port as its source.
    ENetAddress a = source;
    a.port = port;
    f.address = address_text(a);
    out = std::move(f);
    return true;
}

bool discovery_query_allowed(NetState& state, const std::uint8_t* /*data*/, std::size_t length,
                             std::uint32_t source) {
    // The limiter comes last, so queries that are too short, or that reach a machine not hosting,
    // use up none of their sender's allowance.
    return state.is_host && length >= kQuerySize && state.limiter.allow(source, state.time());
}

void discovery_take_answer(NetState& state, const qnet::FoundSession& session) {
    // The address identifies a session. A repeated answer refreshes its entry in place, even when
    // the list is full, so the order stays stable.
    for (std::size_t i = 0; i < state.found.size(); ++i) {
        if (state.found[i].address != session.address) continue;
        state.found[i] = session;
        state.found_seen[i] = state.time();
        return;
    }
    // Differs from the old game: the found list is bounded.
    if (state.found.size() >= kMaxFound) return;
    state.found.push_back(session);
    state.found_seen.push_back(state.time());
}

// Drains the socket until nothing waits, which relies on the socket being non-blocking.
void discovery_receive(NetState& state, ENetSocketHandle handle, bool answering, bool parse_answers) {
    const auto socket = static_cast<ENetSocket>(handle);
    std::uint8_t data[512];
    for (;;) {
        ENetAddress from{};
        ENetBuffer buffer;
        buffer.data = data;
        buffer.dataLength = sizeof data;
        const int got = enet_socket_receive(socket, &from, &buffer, 1);
        if (got <= 0) return;  // nothing waits, an error, or a datagram too long (-2 on some systems)
        const auto length = static_cast<std::size_t>(got);
        if (begins(data, length, kQuery)) {
            if (answering && discovery_query_allowed(state, data, length, from.host))
                answer(state, socket, from);
            // A query ends here whether or not it was answered, so it is never tried as an answer.
            continue;
        }
        if (!parse_answers) continue;
        qnet::FoundSession found;
        if (discovery_parse_answer(data, length, from, found)) discovery_take_answer(state, found);
    }
}

int discovery_intercept(ENetHost* host, ENetEvent* /*event*/) {
    const std::uint8_t* data = host->receivedData;
    const std::size_t length = host->receivedDataLength;
    // Returning 0 hands the datagram on to ENet; returning 1 keeps it from ENet, which also
    // happens to queries that get no answer.
    if (!begins(data, length, kQuery)) return 0;
    NetState* state = registered_state(host);
    if (state != nullptr && discovery_query_allowed(*state, data, length, host->receivedAddress.host))
        answer(*state, host->socket, host->receivedAddress);
    return 1;
}

// Meant to be called repeatedly: it does not wait for answers, so a call returns what has arrived
// so far, and the first one often finds nothing.
std::uint32_t EnetTransport::enum_sessions(const std::string& address, std::vector<qnet::FoundSession>& out) {
    NetState& s = *state_;
    if (s.search_socket == kNoSocket || s.search_address != address) {
        stop_enum_sessions();
        ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if (sock == ENET_SOCKET_NULL) {
            out.clear();
            return qnet::kFail;
        }
        enet_socket_set_option(sock, ENET_SOCKOPT_NONBLOCK, 1);
        enet_socket_set_option(sock, ENET_SOCKOPT_BROADCAST, 1);
        s.search_socket = sock;
        s.search_address = address;
        // Zero stands for "no query sent yet", so the check below sends one at once.
        s.last_query = 0;
        s.found.clear();
        s.found_seen.clear();
    }
    const std::uint32_t now = s.time();
    if (s.last_query == 0 || static_cast<std::int32_t>(now - s.last_query) >= 1000) {
        ENetAddress target{};
        bool ok = true;
        if (!address.empty()) {
            ok = parse_address(address, kGamePort, target);
        } else if (s.lan_target_host.empty()) {
            target.host = ENET_HOST_BROADCAST;
            target.port = static_cast<enet_uint16>(s.lan_target_port);
        } else {
            ok = parse_address(s.lan_target_host, static_cast<std::uint16_t>(s.lan_target_port), target);
        }
        if (!ok) {
            out.clear();
            return qnet::kBadAddress;
        }
        // The zero padding brings the query to the 128 bytes that discovery_query_allowed demands.
        std::uint8_t query[kQuerySize] = {};
        std::memcpy(query, kQuery, 5);
        ENetBuffer buffer;
        buffer.data = query;
        buffer.dataLength = sizeof query;
        enet_socket_send(s.search_socket, &target, &buffer, 1);
        // Setting the low bit keeps a clock reading of 0 from looking like "never sent". A query
        // sent at 1000 is stored as 1001, so the next goes out at 2001 or later.
        s.last_query = now | 1u;
    }
    // Waiting answers are taken before ageing, so a session that has just answered again is not
    // dropped for its old time.
    discovery_receive(s, s.search_socket, false, true);
    age_found(s);
    out = s.found;
    return 0;
}

// May be called with no search open. enum_sessions also uses it to discard the previous address's
// socket and results before starting a new search.
void EnetTransport::stop_enum_sessions() {
    NetState& s = *state_;
    if (s.search_socket != kNoSocket) enet_socket_destroy(s.search_socket);
    s.search_socket = kNoSocket;
    s.search_address.clear();
    s.found.clear();
    s.found_seen.clear();
}

}  // namespace sdlfe
