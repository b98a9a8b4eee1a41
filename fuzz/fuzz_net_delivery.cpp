// Hands any bytes, read as a run of received messages, to the session's table
// handlers: the system messages to the tables, the user messages to the
// handlers of their type (the host announcement among them).
#include <cstddef>
#include <cstdint>

#include "korv3/net/session.h"
#include "korv3/net/tests/fake_transport.h"

namespace {

std::uint32_t word(const std::uint8_t*& p, const std::uint8_t* end) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4 && p < end; ++i) v |= static_cast<std::uint32_t>(*p++) << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kv3test::FakeTransport transport;
    transport.queue.clear();
    transport.sent.clear();
    transport.host_id = 1;
    korv3::net_session_init(&transport);
    qnet::session_state().in_session = true;
    qnet::session_state().local_player = std::make_unique<korv3::LocalPlayer>();
    qnet::session_state().local_player->id = 1;
    const std::uint8_t* p = data;
    const std::uint8_t* end = data + size;
    while (p < end) {
        const std::uint8_t kind = *p++;
        const std::uint32_t a = word(p, end);
        const std::uint32_t b = word(p, end);
        const std::uint32_t c = word(p, end);
        std::size_t length = p < end ? *p++ : 0;
        if (length > static_cast<std::size_t>(end - p)) length = static_cast<std::size_t>(end - p);
        const std::string text(reinterpret_cast<const char*>(p), length);
        p += length;
        if (kind & 1) {
            transport.push_system(a, kind >> 1 & 1, b, text, c);
            transport.queue.back().desc.name = text;
            transport.queue.back().desc.max_players = c;
        } else {
            transport.push_user(a, std::vector<std::uint8_t>(text.begin(), text.end()));
        }
    }
    korv3::net_receive(-1);
    for (const auto& player : korv3::net_players().players)
        if (player->name.size() > 80) __builtin_trap();
    korv3::net_shutdown();
    return 0;
}
