// Hands any bytes, read as a run of (sender id, message) records, to the
// network mission's dispatch on a host that already knows two remote players
// and on a client: every game message type from any sender id, with the
// mechs and the scene standing in as recording fakes.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <memory>
#include <vector>

#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/net/net_game.h"
#include "korv3/net/session.h"
#include "korv3/net/tests/fake_net_world.h"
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
    korv3::set_stock_tables(&kv3test::invented_stock_tables());
    transport.queue.clear();
    transport.sent.clear();
    const bool host = size > 0 && (data[0] & 1) != 0;
    transport.host_id = host ? 1 : 2;
    korv3::net_session_init(&transport);
    qnet::session_state().in_session = true;
    qnet::session_state().local_player = std::make_unique<korv3::LocalPlayer>();
    qnet::session_state().local_player->id = 1;
    qnet::session_state().host_player_id = transport.host_id;
    for (std::uint32_t id = 1; id <= 4; ++id) korv3::net_add_player(id, "P", "");
    {
        kv3test::FakeNetWorld world;
        korv3::net_game_install();
        // Players 2 and 3 have published a mech; player 4 none.
        for (std::uint32_t id = 2; id <= 3; ++id) {
            korv3::MechConfig config(5, nullptr);
            const std::vector<std::uint32_t> words = config.to_remote();
            std::vector<std::uint8_t> block(12 + (words[0] & 0xFFFFU), 0);
            block[0] = 2;
            block[8] = 5;
            std::memcpy(block.data() + 12, words.data(), std::min(block.size() - 12, words.size() * 4));
            transport.player_data[id] = block;
        }
        const std::uint8_t* p = data + (size > 0 ? 1 : 0);
        const std::uint8_t* end = data + size;
        while (p < end) {
            const std::uint32_t sender = word(p, end) & 7U;
            const std::size_t length = p + 2 <= end ? static_cast<std::size_t>(p[0] | (p[1] << 8)) : 0;
            if (p + 2 <= end) p += 2;
            const std::size_t n = std::min(length, static_cast<std::size_t>(end - p));
            const std::vector<std::uint8_t> m(p, p + n);
            p += n;
            korv3::net_dispatch(sender, m.data(), m.size());
            for (korv3::VehicleRecord* v : korv3::remote_entities()) korv3::net_remote_step(v, 1.0F / 30.0F);
        }
        korv3::net_local_update(kv3test::as_vehicle(&world.local));
    }
    korv3::accepted_configs().clear();
    korv3::net_shutdown();
    qnet::session_state() = qnet::SessionState{};
    korv3::net_clear_tables();
    transport.player_data.clear();
    return 0;
}
