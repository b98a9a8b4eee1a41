#include "korv3/net/message_layer.h"

#include <cstdio>
#include <cstring>

#include "korv3/net/session.h"

namespace qnet {

SessionState& session_state() {
    static SessionState state;
    return state;
}

}  // namespace qnet

namespace korv3 {

namespace {

void compact(std::vector<HandlerEntry>& handlers) {
    std::erase_if(handlers, [](const HandlerEntry& e) { return e.handler == nullptr; });
}

}  // namespace

void net_session_init(qnet::Transport* transport) {
    qnet::SessionState& s = qnet::session_state();
    s.transport = transport;
    s.initialised = transport != nullptr;
    if (transport != nullptr) {
        s.reports_send_ids = transport->reports_send_ids();
        net_session_handlers();
    } else {
        s.reports_send_ids = false;
    }
}

bool net_session_up() {
    const qnet::SessionState& s = qnet::session_state();
    return s.initialised && s.in_session;
}

std::uint32_t net_local_player_id() {
    const qnet::SessionState& s = qnet::session_state();
    return s.local_player ? s.local_player->id : 0;
}

std::uint32_t net_send(const void* data, std::uint32_t size, std::uint8_t guaranteed, std::uint32_t to) {
    qnet::SessionState& s = qnet::session_state();
    if (s.transport == nullptr || !s.local_player) return 0;
    std::uint32_t id = 0;
    if (!s.transport->send(to, data, size, guaranteed != 0, s.reports_send_ids ? &id : nullptr)) {
        std::uint16_t type = 0;
        if (size >= 2) std::memcpy(&type, data, 2);
        std::fprintf(stderr, "kv3: network: a message (type 0x%x, %u bytes) was not sent\n", type, size);
        return 0;
    }
    return s.reports_send_ids ? id : 0;
}

bool net_add_handler(std::uint16_t type, NetHandler handler, std::uint32_t tag) {
    qnet::session_state().handlers.push_back(HandlerEntry{type, handler, tag});
    return true;
}

bool net_remove_handler(std::uint16_t type, NetHandler handler) {
    qnet::SessionState& s = qnet::session_state();
    for (HandlerEntry& e : s.handlers)
        if (e.type == type && e.handler == handler) e.handler = nullptr;
    if (s.delivery_depth == 0) compact(s.handlers);
    return true;
}

void net_deliver(std::uint32_t sender, const void* data, std::uint64_t size) {
    if (size < 2) return;
    qnet::SessionState& s = qnet::session_state();
    std::uint16_t type = 0;
    std::memcpy(&type, data, 2);
    ++s.delivery_depth;
    // By index, reading the length again after every call: a handler may add
    // entries (reached in this same walk) or remove them (skipped from then on).
    for (std::size_t i = 0; i < s.handlers.size(); ++i) {
        const HandlerEntry e = s.handlers[i];
        if (e.handler != nullptr && e.type == type) e.handler(sender, data, size);
    }
    if (--s.delivery_depth == 0) compact(s.handlers);
}

std::uint32_t net_receive(int n) {
    qnet::SessionState& s = qnet::session_state();
    if (!net_session_up()) return 0;
    std::uint32_t count = 0;
    qnet::Message message;
    while (s.transport != nullptr && s.transport->receive(message)) {
        if (message.body.size() < 4) continue;
        --n;
        ++count;
        if (message.from != 0) {
            net_deliver(message.from, message.body.data(), message.body.size());
        } else if (s.system_callback) {
            s.system_callback(message);
        }
        if (n == 0 || !net_session_up()) break;
    }
    return count;
}

void net_pump() {
    (void)net_receive(-1);
}

void net_keep_alive() {
    qnet::SessionState& s = qnet::session_state();
    if (s.initialised && s.transport != nullptr) s.transport->keep_alive();
}

void net_shutdown() {
    qnet::SessionState& s = qnet::session_state();
    if (!s.initialised) return;
    net_receive(-1);
    if (s.delivery_depth > 0) {
        for (HandlerEntry& e : s.handlers) e.handler = nullptr;
    } else {
        s.handlers.clear();
    }
    if (s.transport != nullptr) {
        s.transport->stop_enum_sessions();
        s.transport->close_session();
    }
    s.initialised = s.in_session = s.reports_send_ids = false;
    s.host_player_id = 0;
    s.local_player.reset();
    s.found.clear();
    s.search_address.clear();
    s.transport = nullptr;
    net_clear_tables();
}

}  // namespace korv3
