/*
 * Opens, finds, joins and leaves game sessions over a qnet transport, and keeps local tables of
 * players and groups in step with it. Session state comes from qnet::session_state(), while the
 * tables live in a static inside net_players(). Requests go down to the transport; changes come
 * back through net_on_system_message, which updates the tables and passes events to net_deliver.
 * net_session_handlers connects that return path. The order of use is to host or join, create a
 * local player where the chosen function has not done so, and end with net_leave.
 */
#include "korv3/net/session.h"

#include <algorithm>
#include <cstring>

#include "draxel/qloc/text_table.h"

namespace korv3 {

std::uint8_t mp_session_flag = 0;

namespace {

constexpr std::size_t kPlayerNameLimit = 80;
constexpr std::size_t kGroupNameLimit = 79;
// Success for functions that report qnet::kFail on failure, such as net_join_found. Others here
// return an id, a count or a 0/1 flag, where 0 means failure or nothing, so the two styles must
// not be tested alike.
constexpr std::uint32_t kOk = 0;

qnet::SessionState& state() {
    return qnet::session_state();
}

qnet::Transport* transport() {
    return state().transport;
}

void post_generic_error() {
    const char* text = qloc::translate("MSG_DPERR_GENERIC");
    // net_post_error measures the text with strlen, so a null translation is replaced by the key
    // itself.
    net_post_error(text != nullptr ? text : "MSG_DPERR_GENERIC");
}

// Returns null for an unknown id. The entries are separate heap objects, so the pointer survives
// later additions to the table but not the removal of that player.
NetPlayer* find_player(std::uint32_t id) {
    for (auto& p : net_players().players)
        if (p->id == id) return p.get();
    return nullptr;
}

NetGroup* find_group(std::uint32_t id) {
    for (auto& g : net_players().groups)
        if (g->id == id) return g.get();
    return nullptr;
}

void add_group(std::uint32_t id, const std::string& name) {
    auto g = std::make_unique<NetGroup>();
    g->id = id;
    g->name = clean_name(name, kGroupNameLimit);
    net_players().groups.push_back(std::move(g));
}

void send_host_announce() {
    // A bare four-byte header: type in the low byte, then the total length 4, low byte first. The
    // event type has to fit in one byte, or this brace list would not compile.
    const std::uint8_t message[4] = {kEventHostAnnounce, 0, 4, 0};
    net_send(message, sizeof message, 1, 0);
}

void reset_desc(qnet::SessionDesc& desc) {
    desc = qnet::SessionDesc{};
}

}  // namespace

// Cuts to limit bytes first, then turns control characters into '?', so the result never grows.
// For example, "a\tb" with limit 2 gives "a?".
std::string clean_name(const std::string& name, std::size_t limit) {
    std::string out = name.substr(0, limit);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return out;
}

// Builds a 2-byte type, a 2-byte total length and then the payload values, in the machine's own
// byte order. Two payload values give 4 + 8 = 12 bytes, with the values at offsets 4 and 8; an
// empty payload gives just the header.
void net_post_event(std::uint16_t type, std::uint32_t sender, const std::vector<std::uint32_t>& payload) {
    std::vector<std::uint8_t> message(4 + 4 * payload.size());
    const auto length = static_cast<std::uint16_t>(message.size());
    std::memcpy(message.data(), &type, 2);
    std::memcpy(message.data() + 2, &length, 2);
    for (std::size_t i = 0; i < payload.size(); ++i) std::memcpy(message.data() + 4 + 4 * i, &payload[i], 4);
    net_deliver(sender, message.data(), message.size());
}

void net_post_error(const char* text) {
    const std::size_t n = std::strlen(text);
    // Zero filling supplies the terminator, since the copy below leaves it out. For "abc" the
    // message is 8 bytes: header at 0 to 3, text at 4 to 6, zero at 7.
    std::vector<std::uint8_t> message(4 + n + 1, 0);
    const std::uint16_t type = kEventError;
    const auto length = static_cast<std::uint16_t>(n + 5);
    std::memcpy(message.data(), &type, 2);
    std::memcpy(message.data() + 2, &length, 2);
    std::memcpy(message.data() + 4, text, n);
    net_deliver(net_local_player_id(), message.data(), message.size());
}

bool net_host_session(const qnet::SessionDesc& desc, const std::string& player_name) {
    qnet::SessionState& s = state();
    if (!s.initialised || s.in_session || !s.transport->host_session(desc)) return false;
    s.in_session = true;
    s.desc = desc;
    return net_create_player(player_name.c_str()) != 0;
}

bool net_join_address(const std::string& address, const std::string& player_name) {
    qnet::SessionState& s = state();
    if (!s.initialised || s.in_session || !s.transport->join_session(address)) return false;
    s.in_session = true;
    // A joiner has no description of its own, so it takes the transport's; a host keeps the one it
    // passed in.
    s.desc = s.transport->session_desc();
    return net_create_player(player_name.c_str()) != 0;
}

// Opens the session without creating a player, unlike net_host_session; the caller follows up with
// net_create_player.
std::uint32_t net_host_from_info(const SessionInfo& info) {
    qnet::SessionState& s = state();
    if (!s.initialised || s.in_session || s.transport == nullptr) return qnet::kFail;
    qnet::SessionDesc desc;
    desc.name = info.name;
    desc.max_players = info.max_players;
    desc.user1 = info.user1;
    desc.user2 = info.user2;
    desc.user3 = info.user3;
    desc.user4 = info.user4;
    if (!s.transport->host_session(desc)) return qnet::kFail;
    s.in_session = true;
    s.desc = desc;
    return kOk;
}

// info.index refers to the list filled by the last net_enum_sessions, so an index kept from before
// a newer search may point at another session. As in net_host_from_info, no player is created.
std::uint32_t net_join_found(const SessionInfo& info) {
    qnet::SessionState& s = state();
    if (!s.initialised || s.in_session || s.transport == nullptr) return qnet::kFail;
    if (info.index < 0 || static_cast<std::size_t>(info.index) >= s.found.size()) return qnet::kFail;
    if (!s.transport->join_session(s.found[static_cast<std::size_t>(info.index)].address)) return qnet::kFail;
    s.in_session = true;
    s.desc = s.transport->session_desc();
    return kOk;
}

std::string net_join_failure() {
    const qnet::SessionState& s = state();
    return s.transport != nullptr ? s.transport->join_failure() : std::string();
}

// Does nothing outside a session, so a second call is harmless. Resetting local_player makes
// net_is_host false, and clearing the tables ends the life of every entry pointer taken from them.
void net_leave() {
    qnet::SessionState& s = state();
    if (!s.in_session) return;
    if (s.transport != nullptr) s.transport->close_session();
    s.in_session = false;
    reset_desc(s.desc);
    s.host_player_id = 0;
    s.local_player.reset();
    net_clear_tables();
}

std::uint32_t net_enum_sessions(std::uint32_t* count) {
    if (count != nullptr) *count = 0;
    qnet::SessionState& s = state();
    if (!s.initialised || s.transport == nullptr) return qnet::kFail;
    const std::uint32_t result = s.transport->enum_sessions(s.search_address, s.found);
    // The count is the size of the found list whatever the result code says, so callers need to
    // look at both.
    if (count != nullptr) *count = static_cast<std::uint32_t>(s.found.size());
    return result;
}

void net_stop_enum() {
    if (transport() != nullptr) transport()->stop_enum_sessions();
}

// Index -1 describes the current session, with the player count taken from the local table; 0 and
// up pick an entry of the found list. When false is returned, out is left untouched.
bool net_session_info(int index, SessionInfo& out) {
    qnet::SessionState& s = state();
    if (index == -1) {
        if (!s.in_session) return false;
        out.name = s.desc.name;
        out.max_players = s.desc.max_players;
        out.user1 = s.desc.user1;
        out.user2 = s.desc.user2;
        out.user3 = s.desc.user3;
        out.user4 = s.desc.user4;
        out.current_players = static_cast<std::uint32_t>(net_players().players.size());
        return true;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= s.found.size()) return false;
    const qnet::FoundSession& f = s.found[static_cast<std::size_t>(index)];
    out.name = f.name;
    out.max_players = f.max_players;
    out.user1 = f.user1;
    out.user2 = f.user2;
    out.user3 = f.user3;
    out.user4 = f.user4;
    out.current_players = f.current_players;
    return true;
}

// Works for the host alone and returns 1 for success, the reverse of kOk. The session name is not
// changed by this call.
std::uint32_t net_set_session_info(const SessionInfo& info) {
    qnet::SessionState& s = state();
    if (!net_is_host() || s.transport == nullptr) return 0;
    s.desc.user1 = info.user1;
    s.desc.user2 = info.user2;
    s.desc.user3 = info.user3;
    s.desc.user4 = info.user4;
    s.desc.max_players = info.max_players;
    return s.transport->set_session_desc(s.desc) ? 1 : 0;
}

bool net_refresh_desc() {
    qnet::SessionState& s = state();
    if (s.transport == nullptr || !s.in_session) return false;
    s.desc = s.transport->session_desc();
    return true;
}

bool net_is_host() {
    const qnet::SessionState& s = state();
    // Needs a local player first, so the host id of 0 left by net_leave cannot count as a match.
    return s.local_player && s.host_player_id == s.local_player->id;
}

const std::vector<ConnectionKind>& net_connection_kinds() {
    static const std::vector<ConnectionKind> kinds{{"LAN / Internet (UDP)", 2}};
    return kinds;
}

std::uint32_t net_create_player(const char* name) {
    qnet::SessionState& s = state();
    if (s.transport == nullptr) return 0;
    const std::string uncut = name != nullptr ? name : "noname";
    // The order matters: net_refresh_memberships walks the group table and looks members up in the
    // player table, so both must be filled before it runs.
    net_refresh_players();
    net_refresh_groups();
    net_refresh_memberships();
    const std::string cleaned = clean_name(uncut, kPlayerNameLimit);
    const std::uint32_t id = s.transport->create_player(cleaned, cleaned);
    if (id == 0) {
        post_generic_error();
        return 0;
    }
    // Set before net_receive, so that handlers run from there, such as the net_is_host test in
    // net_on_system_message, already see the local player.
    s.local_player = std::make_unique<LocalPlayer>();
    s.local_player->id = id;
    net_receive(-1);
    // Processing messages may already have added the new player through its kCreated message. The
    // entry is added by hand only if it is still absent, which avoids a duplicate.
    NetPlayer* entry = find_player(id);
    if (entry == nullptr) {
        net_add_player(id, uncut, uncut);
        entry = find_player(id);
    }
    if (s.transport != nullptr && s.transport->is_host_player(id)) {
        s.host_player_id = id;
        if (s.local_player) s.local_player->host = 1;
        if (entry != nullptr) entry->host = 1;
        send_host_announce();
    }
    return id;
}

NetTables& net_players() {
    static NetTables tables;
    return tables;
}

const char* net_player_name(std::uint32_t id) {
    const NetPlayer* p = find_player(id);
    return p != nullptr ? p->name.c_str() : nullptr;
}

// The callback runs while the table is being walked, so it must not add or remove players. The
// host flag it gets comes from the session's host_player_id, not from the entry's own host field.
std::uint32_t net_each_player(NetEachFunction function, void* user) {
    std::uint32_t n = 0;
    for (const auto& p : net_players().players) {
        function(p->id, p->group, p->id == state().host_player_id, p->name.c_str(), user);
        ++n;
    }
    return n;
}

std::uint32_t net_each_group(NetEachFunction function, void* user) {
    std::uint32_t n = 0;
    for (const auto& g : net_players().groups) {
        function(g->id, 0, false, g->name.c_str(), user);
        ++n;
    }
    return n;
}

// Does not look for an existing entry, so callers check with find_player first. Both names are
// cleaned here, and raw ones may be passed.
void net_add_player(std::uint32_t id, const std::string& short_name, const std::string& long_name) {
    auto p = std::make_unique<NetPlayer>();
    p->id = id;
    p->name = clean_name(short_name, kPlayerNameLimit);
    p->long_name = clean_name(long_name, kPlayerNameLimit);
    p->host = transport() != nullptr && transport()->is_host_player(id) ? 1 : 0;
    net_players().players.push_back(std::move(p));
}

// Adds missing players without touching or removing existing entries, and returns the table size
// rather than the number added. With 3 and 5 in the table and 5 and 7 in the transport's list, it
// adds 7 and returns 3.
std::uint32_t net_refresh_players() {
    if (transport() == nullptr) return 0;
    std::vector<qnet::PlayerEntry> list;
    if (!transport()->players(list)) return 0;
    for (const qnet::PlayerEntry& e : list)
        if (find_player(e.id) == nullptr) net_add_player(e.id, e.short_name, e.long_name);
    return static_cast<std::uint32_t>(net_players().players.size());
}

std::uint32_t net_refresh_groups() {
    // Groups are rebuilt from nothing, unlike players, so earlier NetGroup pointers are invalid
    // after this, even if the transport then fails.
    net_players().groups.clear();
    std::vector<qnet::PlayerEntry> list;
    if (transport() == nullptr || !transport()->groups(list)) {
        post_generic_error();
        return 0;
    }
    for (const qnet::PlayerEntry& e : list)
        if (find_group(e.id) == nullptr) add_group(e.id, e.short_name);
    return static_cast<std::uint32_t>(net_players().groups.size());
}

bool net_refresh_memberships() {
    if (transport() == nullptr) return false;
    for (const auto& g : net_players().groups) {
        std::vector<std::uint32_t> members;
        if (!transport()->group_members(g->id, members)) {
            post_generic_error();
            // One group that cannot be read is reported and skipped, and the others are still
            // processed.
            continue;
        }
        for (std::uint32_t m : members)
            if (NetPlayer* p = find_player(m)) p->group = g->id;
    }
    return true;
}

bool net_group_exists(const char* name) {
    if (name == nullptr) return false;
    for (const auto& g : net_players().groups)
        if (g->name == name) return true;
    return false;
}

void net_clear_tables() {
    net_players().players.clear();
    net_players().groups.clear();
}

void net_session_handlers() {
    state().system_callback = &net_on_system_message;
    net_add_handler(kEventHostAnnounce, &net_on_host_announce, 2);
}

void net_on_host_announce(std::uint32_t sender, const void*, std::uint64_t) {
    qnet::SessionState& s = state();
    // Differs from the old game: an announcement counts only from the player
    // the transport knows as the host, so no player can name itself host.
    if (s.transport == nullptr || !s.transport->is_host_player(sender)) return;
    s.host_player_id = sender;
}

// Brings the tables in line with what the transport reports. In player_type, 1 marks a player and
// other values are handled as a group.
void net_on_system_message(const qnet::Message& m) {
    qnet::SessionState& s = state();
    NetTables& tables = net_players();
    switch (m.type) {
        case qnet::kCreated:
            if (m.player_type == 1) {
                // The player may already be known from net_refresh_players. A new one produces
                // kEventPlayerJoined and then kEventCreated; a known one produces just
                // kEventCreated.
                if (find_player(m.id) == nullptr) {
                    net_add_player(m.id, m.short_name, m.long_name);
                    net_post_event(kEventPlayerJoined, m.id, {});
                }
                // The host repeats its announcement for each player created, so that a newcomer
                // can learn who the host is.
                if (net_is_host()) send_host_announce();
            } else if (find_group(m.id) == nullptr) {
                add_group(m.id, m.short_name);
            }
            net_post_event(kEventCreated, m.id, {});
            return;
        case qnet::kDestroyed:
            if (m.player_type == 1) {
                // Posted before the entry is erased, so code running during delivery can still
                // look up the name. Losing the local player is reported as kEventKicked instead of
                // kEventPlayerLeft.
                net_post_event(m.id == net_local_player_id() ? kEventKicked : kEventPlayerLeft, m.id, {});
                std::erase_if(tables.players, [&](const auto& p) { return p->id == m.id; });
            } else if (find_group(m.id) != nullptr) {
                // Members go back to group 0, meaning no group, before the group is erased, so no
                // player keeps the id of a removed group.
                for (auto& p : tables.players)
                    if (p->group == m.id) p->group = 0;
                std::erase_if(tables.groups, [&](const auto& g) { return g->id == m.id; });
                net_post_event(kEventGroupDestroyed, m.id, {});
            }
            return;
        case qnet::kAddedToGroup:
            if (NetPlayer* p = find_player(m.id)) p->group = m.group_id;
            net_post_event(kEventAddedToGroup, m.id, {});
            return;
        case qnet::kDeletedFromGroup:
            if (NetPlayer* p = find_player(m.id)) p->group = 0;
            net_post_event(kEventLeftGroup, m.id, {m.id});
            return;
        case qnet::kBecameHost: {
            if (s.local_player) s.local_player->host = 1;
            send_host_announce();
            const std::uint8_t message[4] = {kEventHostAnnounce, 0, 4, 0};
            // The local side gets the same announcement with itself as sender. This branch does
            // not set host_player_id; that is the work of net_on_host_announce.
            net_deliver(net_local_player_id(), message, sizeof message);
            return;
        }
        case qnet::kDataSet:
            net_post_event(m.player_type == 1 ? kEventPlayerData : kEventGroupData, m.id, {});
            return;
        case qnet::kDescChanged:
            s.desc.name = m.desc.name;
            s.desc.max_players = m.desc.max_players;
            s.desc.user1 = m.desc.user1;
            s.desc.user2 = m.desc.user2;
            s.desc.user3 = m.desc.user3;
            s.desc.user4 = m.desc.user4;
            return;
        case qnet::kSendComplete:
            net_post_event(kEventSendComplete, net_local_player_id(), {m.message_id, m.time});
            return;
        default:
            return;
    }
}

std::uint32_t net_create_group(const char* name) {
    if (transport() == nullptr) return 0;
    const std::string n = name != nullptr ? name : "";
    const std::uint32_t id = transport()->create_group(n);
    if (id == 0) {
        post_generic_error();
        return 0;
    }
    // Entered at once, so a kCreated message handled later finds the group and does not add it
    // again.
    add_group(id, n);
    return id;
}

// A successful call leaves the tables alone; the group disappears from them when kDestroyed is
// handled. net_add_to_group likewise leaves the player's group to kAddedToGroup.
bool net_destroy_group(std::uint32_t group) {
    if (transport() == nullptr) return false;
    if (!transport()->destroy_group(group)) {
        post_generic_error();
        return false;
    }
    return true;
}

bool net_add_to_group(std::uint32_t group, std::uint32_t player) {
    if (transport() == nullptr) return false;
    if (!transport()->add_player_to_group(group, player)) {
        post_generic_error();
        return false;
    }
    return true;
}

bool net_remove_from_group(std::uint32_t group, std::uint32_t player) {
    if (transport() == nullptr) return false;
    if (!transport()->delete_player_from_group(group, player)) {
        post_generic_error();
        return false;
    }
    // Cleared here without waiting for kDeletedFromGroup, which later sets the same 0 again and
    // posts the event.
    if (NetPlayer* p = find_player(player)) p->group = 0;
    return true;
}

bool net_destroy_player(std::uint32_t player) {
    return transport() != nullptr && transport()->destroy_player(player);
}

bool net_player_data(std::uint32_t player, void* buffer, std::uint32_t& size) {
    if (transport() == nullptr || player == 0 || !transport()->get_data(false, player, buffer, size)) {
        // size is zeroed only when the transport was not asked. After a failed get_data, the
        // caller sees whatever size that call left.
        if (transport() == nullptr || player == 0) size = 0;
        return false;
    }
    return true;
}

std::uint32_t net_player_data_size(std::uint32_t player) {
    std::uint32_t size = 0;
    if (transport() == nullptr || player == 0) return 0;
    // The result is ignored on purpose: with a null buffer and size 0, the call serves just to
    // have the data's size written into size.
    transport()->get_data(false, player, nullptr, size);
    return size;
}

bool net_set_player_data(std::uint32_t player, const void* bytes, std::uint32_t size) {
    return transport() != nullptr && player != 0 && transport()->set_data(false, player, bytes, size);
}

bool net_group_data(std::uint32_t group, void* buffer, std::uint32_t& size) {
    if (transport() == nullptr || group == 0) {
        size = 0;
        return false;
    }
    // The first argument chooses the id space: true for groups, false for players as in
    // net_player_data.
    return transport()->get_data(true, group, buffer, size);
}

bool net_set_group_data(std::uint32_t group, const void* bytes, std::uint32_t size) {
    return transport() != nullptr && group != 0 && transport()->set_data(true, group, bytes, size);
}

}  // namespace korv3
