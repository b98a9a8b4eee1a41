/*
 * Starts a hosted or joined network game from the command line and logs its events to stdout.
 * start_network_game builds the transport, hands it to the session, registers the log handler,
 * then hosts or joins and polls net_receive while it waits for the host's announcement or for
 * players. The transport has to be up before the session is initialised, and the handlers
 * registered before the first receive, so that early joins are logged. The chat line is sent later
 * from the frame hook.
 */
#include "sdlfe/startup/program/net_game.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "korv3/net/session.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/startup/program/program.h"

namespace sdlfe {

namespace {

constexpr std::uint16_t kChatKind = 31;
// The chat message's 16-bit length is the text's length + 9.
constexpr std::size_t kMaxChatText = 0xFFFF - 9;
constexpr auto kWaitLimit = std::chrono::milliseconds(120000);
constexpr auto kAnnounceWait = std::chrono::milliseconds(5000);

// Differs from the old game: control bytes in names and chat texts are shown
// as "?", so a peer cannot write terminal controls or false lines into the log.
std::string printable(const char* text, std::size_t size) {
    // Works on a copy with the given size, so the text needs no terminating zero.
    std::string out(text, size);
    // The cast matters where char is signed: bytes from 128 up, as in UTF-8 names, would otherwise
    // be negative and count as below 32.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return out;
}

// Gives "2 (Ann)" for a named player and just "2" when the session has no name for the id.
std::string label(std::uint32_t player) {
    std::string out = std::to_string(player);
    if (const char* name = korv3::net_player_name(player))
        out += " (" + printable(name, std::strlen(name)) + ")";
    return out;
}

}  // namespace

NetConfig start_transport_config(const Args& args) {
    NetConfig c;
    c.bind_address = args.net_bind;
    // An explicit port wins, 0 included. Without one a host takes kGamePort, where others can
    // expect it, and a joiner passes 0 to let the system pick a free port.
    c.game_port =
        args.net_port >= 0 ? static_cast<std::uint16_t>(args.net_port) : (args.host ? kGamePort : 0);
    c.loss_rate = 0.0;
    c.delay = 0;
    c.discovery_port = kDiscoveryPort;
    return c;
}

std::unique_ptr<EnetTransport> make_start_transport(const NetConfig& config) {
    return std::make_unique<EnetTransport>(config);
}

void log_net_event(std::uint32_t player, const void* data, std::uint64_t size) {
    // The kind takes the first two bytes, so anything shorter cannot be read.
    if (size < 2) return;
    const auto* bytes = static_cast<const char*>(data);
    std::uint16_t kind = 0;
    std::memcpy(&kind, bytes, 2);
    switch (kind) {
        case korv3::kEventPlayerJoined:
            std::printf("kv3: network: player %s joined\n", label(player).c_str());
            break;
        case korv3::kEventPlayerLeft:
            std::printf("kv3: network: player %s left\n", label(player).c_str());
            break;
        case korv3::kEventKicked:
            std::printf("kv3: network: we were kicked out\n");
            break;
        case korv3::kEventError: {
            // The text starts at byte 4 and the last byte is left out: a 12-byte message gives 7
            // characters, bytes 4 to 10. With 5 bytes or fewer the text is empty.
            const std::size_t n = size >= 5 ? static_cast<std::size_t>(size - 5) : 0;
            std::printf("kv3: network: error: %s\n", printable(bytes + (n > 0 ? 4 : 0), n).c_str());
            break;
        }
        case korv3::kEventHostAnnounce:
            std::printf("kv3: network: player %s is the host\n", label(player).c_str());
            break;
        case kChatKind:
            if (size > 8) {
                const std::size_t limit = static_cast<std::size_t>(size - 8);
                const char* text = bytes + 8;
                // Stops at the first zero but never reads past the message, so a text without a
                // terminator is still bounded.
                const std::size_t n = strnlen(text, limit);
                std::printf("kv3: network: player %s says \"%s\"\n", label(player).c_str(),
                            printable(text, n).c_str());
            }
            break;
        default:
            return;
    }
    // Keeps the line from sitting in the buffer when stdout is a file or pipe.
    std::fflush(stdout);
}

void register_net_event_log() {
    for (std::uint16_t kind : {3, 6, 7, 13, 12, 31}) korv3::net_add_handler(kind, &log_net_event, 2);
}

std::vector<std::uint8_t> chat_message(const std::string& text) {
    // Differs from the old game: the text is cut so that its length field (text + 9) fits 16 bits.
    const std::size_t n = std::min(text.size(), kMaxChatText);
    // Layout: kind at 0, length at 2, zeros at 4 to 7, text from 8, then a closing zero. "hi"
    // makes 11 bytes with 11 in the length field.
    std::vector<std::uint8_t> m(n + 9, 0);
    const auto length = static_cast<std::uint16_t>(n + 9);
    std::memcpy(m.data(), &kChatKind, 2);
    std::memcpy(m.data() + 2, &length, 2);
    std::memcpy(m.data() + 8, text.data(), n);
    return m;
}

std::size_t players_in(const EnetTransport& transport) {
    std::size_t n = 0;
    // Differs from the old game: a player of the table counts only while its
    // connection is up, not until the game hears that it left.
    for (const auto& p : korv3::net_players().players) n += transport.player_connected(p->id) ? 1 : 0;
    return n;
}

void set_net_say_hook(const Args& args) {
    // The text and frame are captured by value, since the hook outlives this call and perhaps
    // args. The count starts at 1 on the first call, so a frame of 0 sends nothing.
    frame_hook() = [say = args.net_say, frame = args.net_say_frame] {
        static std::int64_t calls = 0;
        ++calls;
        if (say.empty() || calls != frame) return;
        const std::vector<std::uint8_t> m = chat_message(say);
        korv3::net_send(m.data(), static_cast<std::uint32_t>(m.size()), 1, 0);
    };
}

std::unique_ptr<EnetTransport> start_network_game(const Args& args) {
    if (!args.host && args.join.empty()) return nullptr;
    const NetConfig config = start_transport_config(args);
    std::unique_ptr<EnetTransport> transport = make_start_transport(config);
    if (transport->host() == nullptr) {
        std::printf("kv3: network: cannot use port %u on %s\n", config.game_port,
                    config.bind_address.c_str());
        // The transport is returned without a host, not as null; null means that no network game
        // was asked for.
        return transport;
    }
    korv3::net_session_init(transport.get());
    register_net_event_log();
    bool ok = false;
    std::string what;
    if (args.host) {
        qnet::SessionDesc desc;
        desc.name = args.net_name + "'s game";
        desc.max_players = 8;
        ok = korv3::net_host_session(desc, args.net_name);
        what = "hosting";
    } else {
        ok = korv3::net_join_address(args.join, args.net_name);
        what = ok ? "joined " + args.join : "joining " + args.join;
    }
    if (ok && !args.host) {
        // The host announces itself to every newcomer right after making its
        // player; the joined line waits for that (at most as long as a join may
        // take), so that it names the host.
        const auto start = std::chrono::steady_clock::now();
        // A host id of 0 means no announcement yet. The loop also ends if the session drops, and
        // the line below then shows the host as 0.
        while (qnet::session_state().host_player_id == 0 && korv3::net_session_up() &&
               std::chrono::steady_clock::now() - start < kAnnounceWait) {
            korv3::net_receive(-1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (!ok) {
        std::printf("kv3: network: %s failed\n", what.c_str());
    } else {
        std::printf("kv3: network: %s on port %u as player %u (%s), the host %u\n", what.c_str(),
                    transport->bound_port(), korv3::net_local_player_id(), args.net_name.c_str(),
                    qnet::session_state().host_player_id);
        if (args.net_wait > 0) {
            const auto start = std::chrono::steady_clock::now();
            // Receiving inside the loop is what lets the count change. On timeout the game goes on
            // with whoever is in, and the line below gives the actual number.
            while (players_in(*transport) < static_cast<std::size_t>(args.net_wait) &&
                   std::chrono::steady_clock::now() - start < kWaitLimit) {
                korv3::net_receive(-1);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::printf("kv3: network: %zu players in\n", players_in(*transport));
        }
    }
    set_net_say_hook(args);
    return transport;
}

}  // namespace sdlfe
