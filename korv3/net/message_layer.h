#pragma once
// The game side of network play: the one session state of the process, the
// sending of game messages, the handlers keyed by message type and the pump
// that hands each received message to them. Main thread only.
//
// A game message begins with a 4-byte header: u16 type, u16 total length
// (header included), little-endian. Types 2 to 14 are the session's events.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korv3/net/transport.h"

namespace korv3 {

struct LocalPlayer {
    std::uint8_t host = 0;
    std::uint32_t id = 0;
};

// A handler: sender's player id, the message bytes and their size.
using NetHandler = void (*)(std::uint32_t sender, const void* data, std::uint64_t size);

struct HandlerEntry {
    std::uint16_t type = 0;
    NetHandler handler = nullptr;  // null: removed, waiting for compaction
    std::uint32_t tag = 0;
};

}  // namespace korv3

namespace qnet {

struct SessionState {
    bool initialised = false;
    bool in_session = false;
    bool reports_send_ids = false;
    std::uint32_t host_player_id = 0;
    std::unique_ptr<korv3::LocalPlayer> local_player;
    SessionDesc desc;
    Transport* transport = nullptr;
    std::vector<korv3::HandlerEntry> handlers;
    int delivery_depth = 0;
    std::vector<FoundSession> found;
    std::string search_address;
    std::function<void(const Message&)> system_callback;
};

// The process-wide session state, made on first use.
SessionState& session_state();

}  // namespace qnet

namespace korv3 {

void net_session_init(qnet::Transport* transport);
bool net_session_up();
std::uint32_t net_local_player_id();
// Sends one message to a player, a group or (0) every other player; the
// transport's message id, or 0 (also on failure).
std::uint32_t net_send(const void* data, std::uint32_t size, std::uint8_t guaranteed, std::uint32_t to);
bool net_add_handler(std::uint16_t type, NetHandler handler, std::uint32_t tag);
bool net_remove_handler(std::uint16_t type, NetHandler handler);
void net_deliver(std::uint32_t sender, const void* data, std::uint64_t size);
// Takes up to n messages (n <= 0: all waiting) and delivers them; how many were taken.
std::uint32_t net_receive(int n);
void net_shutdown();
// The per-frame pump: every message waiting is handed to its handlers.
// Nothing without a session.
void net_pump();
// Serves the transport's links without delivering anything (a box's frames): nothing without a
// transport.
void net_keep_alive();

}  // namespace korv3
