#pragma once
// The game's view of a network session: hosting, joining and the search, the
// local player, the tables of players and groups (the lobby's teams), the
// session events made from the transport's system messages, and the host
// announcement. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "korv3/net/message_layer.h"

namespace korv3 {

// Session event types, delivered locally like game messages.
enum NetEvent : std::uint16_t {
    kEventLeftGroup = 2,
    kEventPlayerJoined = 3,
    kEventCreated = 4,
    kEventAddedToGroup = 5,
    kEventPlayerLeft = 6,
    kEventKicked = 7,
    kEventGroupDestroyed = 8,
    kEventPlayerData = 9,
    kEventGroupData = 10,
    kEventError = 12,
    kEventHostAnnounce = 13,
    kEventSendComplete = 14,
};

struct SessionInfo {
    std::uint32_t user1 = 0;
    std::uint32_t user2 = 0;
    std::uint32_t user3 = 0;
    std::uint32_t user4 = 0;
    int index = 0;
    std::uint32_t max_players = 0;
    std::uint32_t current_players = 0;
    std::string name;
};

struct ConnectionKind {
    std::string name;
    int number = 0;
};

struct NetPlayer {
    std::uint8_t host = 0;
    std::uint32_t id = 0;
    std::string name;
    std::string long_name;
    std::uint32_t group = 0;
};

struct NetGroup {
    std::string name;
    std::uint32_t id = 0;
};

struct NetTables {
    std::vector<std::unique_ptr<NetPlayer>> players;
    std::vector<std::unique_ptr<NetGroup>> groups;
};

// The first `limit` characters, with every byte below 32 and 127 made "?".
// The multiplayer connection's team-game flag: set while the session plays
// by teams, so that the score board scores teams.
extern std::uint8_t mp_session_flag;

std::string clean_name(const std::string& name, std::size_t limit);
// Delivers a session event locally: header, then the payload's 32-bit values.
void net_post_event(std::uint16_t type, std::uint32_t sender, const std::vector<std::uint32_t>& payload);
void net_post_error(const char* text);

bool net_host_session(const qnet::SessionDesc& desc, const std::string& player_name);
bool net_join_address(const std::string& address, const std::string& player_name);
std::uint32_t net_host_from_info(const SessionInfo& info);
std::uint32_t net_join_found(const SessionInfo& info);
// Why the last failed join failed, as the transport tells it; empty when it tells nothing.
std::string net_join_failure();
void net_leave();
std::uint32_t net_enum_sessions(std::uint32_t* count);
void net_stop_enum();
bool net_session_info(int index, SessionInfo& out);
std::uint32_t net_set_session_info(const SessionInfo& info);
bool net_refresh_desc();
bool net_is_host();
const std::vector<ConnectionKind>& net_connection_kinds();

std::uint32_t net_create_player(const char* name);
NetTables& net_players();
const char* net_player_name(std::uint32_t id);
using NetEachFunction = void (*)(std::uint32_t id, std::uint32_t group, bool is_host, const char* name,
                                 void* user);
std::uint32_t net_each_player(NetEachFunction function, void* user);
std::uint32_t net_each_group(NetEachFunction function, void* user);
void net_add_player(std::uint32_t id, const std::string& short_name, const std::string& long_name);
std::uint32_t net_refresh_players();
std::uint32_t net_refresh_groups();
bool net_refresh_memberships();
bool net_group_exists(const char* name);
void net_clear_tables();
void net_session_handlers();
void net_on_system_message(const qnet::Message& message);
void net_on_host_announce(std::uint32_t sender, const void* data, std::uint64_t size);

std::uint32_t net_create_group(const char* name);
bool net_destroy_group(std::uint32_t group);
bool net_add_to_group(std::uint32_t group, std::uint32_t player);
bool net_remove_from_group(std::uint32_t group, std::uint32_t player);
bool net_destroy_player(std::uint32_t player);
bool net_player_data(std::uint32_t player, void* buffer, std::uint32_t& size);
std::uint32_t net_player_data_size(std::uint32_t player);
bool net_set_player_data(std::uint32_t player, const void* bytes, std::uint32_t size);
bool net_group_data(std::uint32_t group, void* buffer, std::uint32_t& size);
bool net_set_group_data(std::uint32_t group, const void* bytes, std::uint32_t size);

}  // namespace korv3
