#pragma once
// The session interface of network play: one machine hosts, others join; each
// machine makes one local player; players gather in groups; a player sends user
// messages to a player, a group's members or everyone; every change of the
// session reaches the game as a system message in the same incoming queue.
// These names stay apart from the AI's nets: this is the multiplayer session.

#include <cstdint>
#include <string>
#include <vector>

namespace qnet {

// E_FAIL, the failure answer of the operations that give result codes.
inline constexpr std::uint32_t kFail = 0x80004005u;
// The session search's answer for a target address that does not resolve.
inline constexpr std::uint32_t kBadAddress = 0x887700AAu;

struct SessionDesc {
    std::string name;
    std::uint32_t max_players = 8;
    std::uint32_t user1 = 0;
    std::uint32_t user2 = 0;
    std::uint32_t user3 = 0;
    // The lobby stage: 1 open, 3 settings locked (joins refused), 2 game started.
    std::uint32_t user4 = 0;
};

// One element of the players and groups lists.
struct PlayerEntry {
    std::uint32_t id = 0;
    std::string short_name;
    std::string long_name;
};

// One session found by the search.
struct FoundSession {
    std::string name;
    std::uint32_t max_players = 0;
    std::uint32_t user1 = 0;
    std::uint32_t user2 = 0;
    std::uint32_t user3 = 0;
    std::uint32_t user4 = 0;
    std::uint32_t current_players = 0;
    // The host's IPv4 address in dotted form, a colon and the game port.
    std::string address;
};

// System message types.
enum SystemType : std::uint32_t {
    kCreated = 3,
    kDestroyed = 5,
    kAddedToGroup = 7,
    kDeletedFromGroup = 33,
    kBecameHost = 257,
    kDataSet = 258,
    kDescChanged = 260,
    kSendComplete = 269,
};

// One received message. A system message has from = to = 0 and an 8-byte body
// (the type, then the message id of a send-complete or the id concerned).
struct Message {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::vector<std::uint8_t> body;
    std::uint32_t type = 0;
    std::uint32_t player_type = 0;  // 1 a player, 0 a group
    std::uint32_t id = 0;
    std::uint32_t group_id = 0;
    std::string short_name;
    std::string long_name;
    std::uint32_t message_id = 0;
    std::uint32_t time = 0;
    SessionDesc desc;
};

class Transport {
public:
    virtual ~Transport() = default;
    virtual bool host_session(const SessionDesc& desc) = 0;
    virtual bool join_session(const std::string& address) = 0;
    // Why the last join_session failed, as a sentence for the player; empty when nothing is known.
    virtual std::string join_failure() const { return {}; }
    virtual std::uint32_t create_player(const std::string& short_name, const std::string& long_name) = 0;
    virtual SessionDesc session_desc() const = 0;
    virtual bool set_session_desc(const SessionDesc& desc) = 0;
    virtual void close_session() = 0;
    virtual bool send(std::uint32_t to, const void* data, std::uint32_t length, bool guaranteed,
                      std::uint32_t* message_id) = 0;
    virtual bool receive(Message& out) = 0;
    virtual bool reports_send_ids() const = 0;
    virtual bool is_host_player(std::uint32_t id) const = 0;
    virtual std::uint32_t create_group(const std::string& name) = 0;
    virtual bool destroy_group(std::uint32_t group) = 0;
    virtual bool add_player_to_group(std::uint32_t group, std::uint32_t player) = 0;
    virtual bool delete_player_from_group(std::uint32_t group, std::uint32_t player) = 0;
    virtual bool destroy_player(std::uint32_t player) = 0;
    virtual bool players(std::vector<PlayerEntry>& out) = 0;
    virtual bool groups(std::vector<PlayerEntry>& out) = 0;
    virtual bool group_members(std::uint32_t group, std::vector<std::uint32_t>& out) = 0;
    virtual bool set_data(bool is_group, std::uint32_t id, const void* data, std::uint32_t length) = 0;
    virtual bool get_data(bool is_group, std::uint32_t id, void* buffer, std::uint32_t& size) = 0;
    virtual std::uint32_t enum_sessions(const std::string& address, std::vector<FoundSession>& out) = 0;
    virtual void stop_enum_sessions() = 0;
    // Keeps the links answering without handing any message on (what comes in waits for the next
    // receive): a machine that shows a box or a long screen is not taken for gone by the others.
    virtual void keep_alive() {}
};

}  // namespace qnet
