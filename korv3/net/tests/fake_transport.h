/*
 * Implements the transport interface on lists held in memory, with no network behind it. Messages
 * pushed by a test wait in a queue until receive takes them, oldest first, while sends, joins and
 * searches are recorded for the test to inspect. The accept flags make groups of operations
 * refuse, so failure paths can be driven by setting a field.
 */
#pragma once
// An in-memory transport: the tests put messages in its queue and read what
// was sent; the table operations answer from plain lists.

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "korv3/net/transport.h"

namespace kv3test {

// Holds its own copy of the bytes, so the sender may reuse its buffer after the call.
struct Sent {
    std::uint32_t to;
    std::vector<std::uint8_t> bytes;
    bool guaranteed;
};

class FakeTransport : public qnet::Transport {
public:
    // The description and the host id are stored even when the call is refused. Host id 1 equals
    // the default next_id, so a player created after hosting counts as the host.
    bool host_session(const qnet::SessionDesc& d) override {
        ++hosts;
        desc = d;
        host_id = 1;
        return accept;
    }
    // A refused attempt is recorded too. The host id isn't touched, so joining alone makes nobody
    // the host.
    bool join_session(const std::string& address) override {
        joined.push_back(address);
        return accept;
    }
    std::string join_failure() const override { return accept ? std::string() : why_refused; }
    // An id of 0 plays a failure: the name is recorded but no player is listed. next_id doesn't
    // advance, so a test that wants a second player must change it.
    std::uint32_t create_player(const std::string& short_name, const std::string&) override {
        created_names.push_back(short_name);
        if (next_id != 0) player_list.push_back({next_id, short_name, short_name});
        return next_id;
    }
    qnet::SessionDesc session_desc() const override { return desc; }
    // What a failed join tells as its reason.
    std::string why_refused;
    bool set_session_desc(const qnet::SessionDesc& d) override {
        desc = d;
        ++desc_sets;
        return true;
    }
    void close_session() override { ++closes; }
    void keep_alive() override { ++keep_alives; }
    // A refused send is neither recorded nor given an id. The counter rises only when the caller
    // asks for an id, and the first one is 1.
    bool send(std::uint32_t to, const void* data, std::uint32_t length, bool guaranteed,
              std::uint32_t* message_id) override {
        if (!accept_sends) return false;
        const auto* p = static_cast<const std::uint8_t*>(data);
        sent.push_back({to, std::vector<std::uint8_t>(p, p + length), guaranteed});
        if (message_id) *message_id = ++message_ids;
        return true;
    }
    bool receive(qnet::Message& out) override {
        if (queue.empty()) return false;
        out = std::move(queue.front());
        queue.pop_front();
        return true;
    }
    bool reports_send_ids() const override { return true; }
    // Without the test for 0, the starting host_id of 0 would make player 0 the host.
    bool is_host_player(std::uint32_t id) const override { return id != 0 && id == host_id; }
    // Ids start at 65537, well away from the small player ids used in tests; 0 means refused.
    std::uint32_t create_group(const std::string& name) override {
        if (!accept_groups) return 0;
        group_list.push_back({++group_ids + 65536u, name, name});
        return group_list.back().id;
    }
    // This and the two membership calls below only answer with the flag. The group list and the
    // members map stay as they were.
    bool destroy_group(std::uint32_t) override { return accept_groups; }
    bool add_player_to_group(std::uint32_t, std::uint32_t) override { return accept_groups; }
    bool delete_player_from_group(std::uint32_t, std::uint32_t) override { return accept_groups; }
    bool destroy_player(std::uint32_t) override { return true; }
    bool players(std::vector<qnet::PlayerEntry>& out) override {
        out = player_list;
        return true;
    }
    // Fills the list even when it reports failure.
    bool groups(std::vector<qnet::PlayerEntry>& out) override {
        out = group_list;
        return accept_groups;
    }
    bool group_members(std::uint32_t group, std::vector<std::uint32_t>& out) override {
        out = members[group];
        return true;
    }
    // Player data is kept and read back; group data is not kept.
    bool set_data(bool is_group, std::uint32_t id, const void* data, std::uint32_t length) override {
        if (is_group) return true;
        const auto* p = static_cast<const std::uint8_t*>(data);
        // Null or empty data erases the entry, so a later get_data fails with size 0.
        if (p == nullptr || length == 0)
            player_data.erase(id);
        else
            player_data[id].assign(p, p + length);
        return true;
    }
    bool get_data(bool is_group, std::uint32_t id, void* buffer, std::uint32_t& size) override {
        const auto it = is_group ? player_data.end() : player_data.find(id);
        if (it == player_data.end()) {
            size = 0;
            return false;
        }
        const auto n = static_cast<std::uint32_t>(it->second.size());
        // A null buffer is a question about size and succeeds. A buffer that is too small fails
        // but still learns the size: with 10 bytes stored and room for 4, size becomes 10 and the
        // result is false.
        if (buffer == nullptr || size < n) {
            size = n;
            return buffer == nullptr;
        }
        std::memcpy(buffer, it->second.data(), n);
        size = n;
        return true;
    }
    std::uint32_t enum_sessions(const std::string& address, std::vector<qnet::FoundSession>& out) override {
        searched.push_back(address);
        out = found;
        return 0;
    }
    void stop_enum_sessions() override { ++stops; }

    // A user message from a player, or a system message.
    void push_user(std::uint32_t from, std::vector<std::uint8_t> body) {
        qnet::Message m;
        m.from = from;
        m.body = std::move(body);
        queue.push_back(std::move(m));
    }
    void push_system(std::uint32_t type, std::uint32_t player_type, std::uint32_t id, std::string name = {},
                     std::uint32_t group = 0) {
        qnet::Message m;
        m.type = type;
        m.player_type = player_type;
        m.id = id;
        m.group_id = group;
        m.short_name = m.long_name = std::move(name);
        // Eight bytes are enough to pass the receive loop's check for short bodies. The type goes
        // in low byte first, so 0x0105 is stored as 5, 1.
        m.body.assign(8, 0);
        m.body[0] = static_cast<std::uint8_t>(type);
        m.body[1] = static_cast<std::uint8_t>(type >> 8);
        queue.push_back(std::move(m));
    }

    bool accept = true;
    bool accept_sends = true;
    bool accept_groups = true;
    std::uint32_t next_id = 1;
    std::uint32_t host_id = 0;
    std::uint32_t message_ids = 0;
    std::uint32_t group_ids = 0;
    int hosts = 0, closes = 0, stops = 0, desc_sets = 0, keep_alives = 0;
    qnet::SessionDesc desc;
    std::deque<qnet::Message> queue;
    std::vector<Sent> sent;
    std::vector<std::string> joined, searched, created_names;
    std::vector<qnet::PlayerEntry> player_list, group_list;
    std::map<std::uint32_t, std::vector<std::uint32_t>> members;
    std::vector<qnet::FoundSession> found;
    std::map<std::uint32_t, std::vector<std::uint8_t>> player_data;
};

}  // namespace kv3test
