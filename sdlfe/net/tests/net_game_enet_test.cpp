// Two players' machines on loopback over ENet: the receiving machine runs the
// session and the network mission's dispatch; the other is a bare transport
// whose player sends what the mission's builders make. Remote-mech states and
// game messages arrive in their layouts; what a non-host may not send is refused.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/net_game.h"
#include "korv3/net/session.h"
#include "korv3/net/tests/fake_net_world.h"
#include "sdlfe/net/enet_transport.h"
#include "testing/testing.h"

namespace sdlfe {
namespace {

NetConfig loopback() {
    NetConfig c;
    c.bind_address = "127.0.0.1";
    c.game_port = 0;
    c.discovery_port = -1;
    return c;
}

std::vector<std::uint8_t> block_of(std::int32_t chassis) {
    korv3::MechConfig config(chassis, nullptr);
    const std::vector<std::uint32_t> words = config.to_remote();
    std::vector<std::uint8_t> b(12 + (words[0] & 0xFFFFU), 0);
    b[0] = 2;
    b[8] = static_cast<std::uint8_t>(chassis);
    std::memcpy(b.data() + 12, words.data(), std::min(b.size() - 12, words.size() * 4));
    return b;
}

class EnetNetGame : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::set_stock_tables(&kv3test::invented_stock_tables());
        host = std::make_unique<EnetTransport>(loopback());
        peer = std::make_unique<EnetTransport>(loopback());
        host->state().config.idle = [this] { peer->service(0); };
        peer->state().config.idle = [this] { host->service(0); };
        ASSERT_NE(host->host(), nullptr);
        korv3::net_session_init(host.get());
        qnet::SessionDesc desc;
        desc.name = "Loop";
        ASSERT_TRUE(korv3::net_host_session(desc, "Host"));
        ASSERT_TRUE(peer->join_session("127.0.0.1:" + std::to_string(host->bound_port())));
        ASSERT_EQ(peer->create_player("Ann", "Ann"), 2U);
        ASSERT_TRUE(pump([this] { return host->player_connected(2); }));
        world = std::make_unique<kv3test::FakeNetWorld>();
        korv3::net_game_install();
        // Ann's machine publishes her data block at launch.
        const std::vector<std::uint8_t> block = block_of(5);
        ASSERT_TRUE(peer->set_data(false, 2, block.data(), static_cast<std::uint32_t>(block.size())));
        ASSERT_TRUE(pump([this] { return korv3::net_player_data_size(2) == block_of(5).size(); }));
        korv3::net_refresh_players();
    }
    void TearDown() override {
        world.reset();
        korv3::net_shutdown();
        qnet::session_state() = qnet::SessionState{};
        korv3::net_clear_tables();
        korv3::accepted_configs().clear();
        peer.reset();
        host.reset();
        korv3::set_stock_tables(nullptr);
    }
    // Services both machines and hands the host's messages to the dispatch until the condition holds.
    bool pump(const std::function<bool()>& done) {
        const std::uint32_t end = enet_time_get() + 3000;
        while (static_cast<std::int32_t>(end - enet_time_get()) > 0) {
            host->service(1);
            peer->service(1);
            korv3::net_receive(-1);
            if (done()) return true;
        }
        return done();
    }
    void send_from_ann(const std::vector<std::uint8_t>& m, bool guaranteed) {
        ASSERT_TRUE(peer->send(0, m.data(), static_cast<std::uint32_t>(m.size()), guaranteed, nullptr));
    }

    std::unique_ptr<EnetTransport> host, peer;
    std::unique_ptr<kv3test::FakeNetWorld> world;
};

TEST_F(EnetNetGame, AStateBuiltOnOneMachineMakesAndMovesTheRemoteMechOnTheOther) {
    // Ann's mech, as her machine sees it: the builder makes the message.
    kv3test::FakeMech ann;
    ann.position[0] = 12.0F;
    ann.position[2] = -3.0F;
    ann.view.velocity[0] = 2.0F;
    ann.view.has_controls = true;
    ann.view.throttle_command = 0.5F;
    const std::vector<std::uint8_t> state = korv3::net_build_state(kv3test::as_vehicle(&ann));
    ASSERT_EQ(state.size(), 60U);
    send_from_ann(state, false);
    ASSERT_TRUE(pump([] { return korv3::remote_entity_by_id(2) != nullptr; }));
    korv3::VehicleRecord* e = korv3::remote_entity_by_id(2);
    EXPECT_EQ(kv3test::as_mech(e)->position[0], 12.0F);
    EXPECT_NEAR(kv3test::as_mech(e)->throttle, 63 * 0.00787402F, 1e-6F);
    EXPECT_EQ(std::vector<std::uint8_t>(korv3::net_state(e).state.begin(), korv3::net_state(e).state.end()), state);
    korv3::forget_net_state(kv3test::as_vehicle(&ann));
    // A NaN in the next state is dropped whole.
    std::vector<std::uint8_t> bad = state;
    const float nan = std::nanf("");
    std::memcpy(bad.data() + 4, &nan, 4);
    bad[36] = 0x81;
    send_from_ann(bad, true);
    std::vector<std::uint8_t> ping(20, 0);
    ping[0] = 16;
    ping[2] = 20;
    ping[4] = 7;
    send_from_ann(ping, true);
    ASSERT_TRUE(pump([e] { return korv3::net_state(e).last_ping_in[0] == 7; }));
    EXPECT_EQ(kv3test::as_mech(e)->position[0], 12.0F);
    EXPECT_NEAR(kv3test::as_mech(e)->throttle, 63 * 0.00787402F, 1e-6F);
}

TEST_F(EnetNetGame, AKillAScoreTableAndAGameEndFromANonHostAreRefused) {
    kv3test::FakeMech ann;
    send_from_ann(korv3::net_build_state(kv3test::as_vehicle(&ann)), true);
    korv3::forget_net_state(kv3test::as_vehicle(&ann));
    ASSERT_TRUE(pump([] { return korv3::remote_entity_by_id(2) != nullptr; }));
    world->calls.clear();
    // Ann claims the host's death, sends a score table and ends the game.
    std::vector<std::uint8_t> kill = {19, 0, 12, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    std::vector<std::uint8_t> scores = {20, 0, 18, 0, 1, 0, 2, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> end = {17, 0, 12, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    send_from_ann(kill, true);
    send_from_ann(scores, true);
    send_from_ann(end, true);
    // Her own death, as she may tell it, arrives after them on the same channel.
    std::vector<std::uint8_t> own = {19, 0, 12, 0, 2, 0, 0, 0, 2, 0, 0, 0};
    send_from_ann(own, true);
    ASSERT_TRUE(pump([this] { return world->called("text 3850"); }));
    EXPECT_FALSE(world->called("text 3849"));
    EXPECT_FALSE(world->called("set kills"));
    EXPECT_EQ(world->end_state, 0);
    EXPECT_EQ(world->self_kills[2], 1) << "the host counts her own death";
}

}  // namespace
}  // namespace sdlfe
