#pragma once
// The network game of the command line (--host, --join): the transport, the
// session with its event log, the wait for the players and the scripted chat
// line of --net-say.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdlfe/net/enet_transport.h"

namespace sdlfe {

struct Args;

// The transport settings for --host and --join.
NetConfig start_transport_config(const Args& args);
std::unique_ptr<EnetTransport> make_start_transport(const NetConfig& config);

// Writes one log line for a joining, leaving, host change, kick, error or chat message.
void log_net_event(std::uint32_t player, const void* data, std::uint64_t size);
void register_net_event_log();

// The chat message of --net-say: kind 31, its length, 4 zero bytes, the text and a zero.
std::vector<std::uint8_t> chat_message(const std::string& text);
// The players of the session's table that are this machine's own or still
// connected to it: what the wait for players counts.
std::size_t players_in(const EnetTransport& transport);
// Fills the process-wide frame hook with the sender of the --net-say line.
void set_net_say_hook(const Args& args);

// Brings the command line's network game up and waits for its players; the
// transport, or null when no network game was asked for.
std::unique_ptr<EnetTransport> start_network_game(const Args& args);

}  // namespace sdlfe
