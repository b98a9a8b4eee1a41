/*
 * Checks how network events become log lines, how a chat message is laid out in bytes, and how a
 * network game starts. The log and chat tests work on hand-built messages, while the start tests
 * open real ENet transports on the loopback address. The game's player table and session state are
 * shared by the whole process, so the tests that fill them clear the table or shut the session
 * down before they end.
 */
#include "sdlfe/startup/program/net_game.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korv3/net/session.h"
#include "sdlfe/startup/args.h"
#include "testing/testing.h"

namespace sdlfe {
namespace {

// Builds a message with a four-byte header: the kind in the first two bytes, in the machine's byte
// order, and two zero bytes. The tail follows from byte 4 and gets no terminator of its own.
std::vector<std::uint8_t> event(std::uint16_t kind, const std::string& tail = {}) {
    std::vector<std::uint8_t> m(4 + tail.size(), 0);
    std::memcpy(m.data(), &kind, 2);
    std::memcpy(m.data() + 4, tail.data(), tail.size());
    return m;
}

std::string logged(std::uint32_t player, const std::vector<std::uint8_t>& m) {
    testing::internal::CaptureStdout();
    log_net_event(player, m.data(), m.size());
    return testing::internal::GetCapturedStdout();
}

TEST(NetEventLog, OneLineAKindWithNamesAndTextsMadePrintable) {
    korv3::net_clear_tables();
    korv3::net_add_player(2, "Ann", "Ann");
    // The escape byte in this name must come out as a question mark, so that a player's name
    // cannot send control sequences to a terminal.
    korv3::net_add_player(3, "Bad\x1b[2Jname", "x");
    struct Case {
        std::uint32_t player;
        std::vector<std::uint8_t> message;
        const char* line;
    };
    // The table below also uses this message cut to its first 8 bytes, which leaves no text or
    // terminator and must log nothing.
    const std::vector<std::uint8_t> chat = chat_message("hello");
    std::vector<std::uint8_t> control_chat = chat_message("a\nkv3: fake line");
    const Case cases[] = {
        {2, event(3), "kv3: network: player 2 (Ann) joined\n"},
        {9, event(6), "kv3: network: player 9 left\n"},
        {2, event(7), "kv3: network: we were kicked out\n"},
        {2, event(13), "kv3: network: player 2 (Ann) is the host\n"},
        {3, event(13), "kv3: network: player 3 (Bad?[2Jname) is the host\n"},
        {2, event(12, std::string("Oops\0", 5)), "kv3: network: error: Oops\n"},
        {2, event(12), "kv3: network: error: \n"},
        {2, chat, "kv3: network: player 2 (Ann) says \"hello\"\n"},
        {2, control_chat, "kv3: network: player 2 (Ann) says \"a?kv3: fake line\"\n"},
        {2, std::vector<std::uint8_t>(chat.begin(), chat.begin() + 8), ""},
        {2, event(40), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(logged(c.player, c.message), c.line);
    korv3::net_clear_tables();
}

TEST(NetSay, TheChatMessageIsLaidOutAndItsTextCutToFitTheLength) {
    const std::vector<std::uint8_t> m = chat_message("hi");
    EXPECT_EQ(m, (std::vector<std::uint8_t>{31, 0, 11, 0, 0, 0, 0, 0, 'h', 'i', 0}));
    // The total length has to fit the 16-bit field at bytes 2 and 3. With 8 bytes before the text
    // and a closing zero, 65535 - 9 = 65526 of the 70000 characters remain.
    const std::vector<std::uint8_t> long_one = chat_message(std::string(70000, 'x'));
    EXPECT_EQ(long_one.size(), 0xFFFFu);
    EXPECT_EQ(long_one[2] | (long_one[3] << 8), 0xFFFF);
    EXPECT_EQ(long_one.back(), 0);
}

TEST(NetStart, TheTransportSettingsFollowTheCommandLine) {
    struct Case {
        bool host;
        std::int32_t port;
        std::uint16_t want;
    };
    // Port -1 stands for no port given: a host then gets 27930 and a joiner 0. An explicit 0 stays
    // 0 even for a host.
    for (const Case& c :
         {Case{true, -1, 27930}, Case{false, -1, 0}, Case{true, 0, 0}, Case{false, 4000, 4000}}) {
        Args args;
        args.host = c.host;
        args.net_port = c.port;
        args.net_bind = "127.0.0.1";
        const NetConfig config = start_transport_config(args);
        EXPECT_EQ(config.game_port, c.want);
        EXPECT_EQ(config.bind_address, "127.0.0.1");
        EXPECT_EQ(config.discovery_port, 27931);
    }
}

TEST(NetStart, ATakenPortIsSaidAndNoSessionStarts) {
    Args first;
    first.host = true;
    first.net_bind = "127.0.0.1";
    first.net_port = 0;
    EnetTransport holder(start_transport_config(first));
    ASSERT_NE(holder.host(), nullptr);
    Args args;
    args.host = true;
    args.net_bind = "127.0.0.1";
    // The holder asked for port 0, so the system picked a free one; asking for that number again
    // is certain to collide.
    args.net_port = holder.bound_port();
    testing::internal::CaptureStdout();
    auto transport = start_network_game(args);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kv3: network: cannot use port " + std::to_string(holder.bound_port()) + " on 127.0.0.1\n");
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->host(), nullptr);
    EXPECT_FALSE(qnet::session_state().initialised);
}

// The wait for players counts the game's table, but only the players whose
// connection is still up: one that has left counts no more, even while the
// game has yet to hear of it.
TEST(NetStart, PlayersInCountsOnlyConnectedPlayers) {
    NetConfig config;
    config.bind_address = "127.0.0.1";
    config.game_port = 0;
    config.discovery_port = -1;
    EnetTransport host(config);
    ASSERT_NE(host.host(), nullptr);
    korv3::net_session_init(&host);
    qnet::SessionDesc desc;
    desc.name = "Hosta's game";
    ASSERT_TRUE(korv3::net_host_session(desc, "Hosta"));
    auto joiner = std::make_unique<EnetTransport>(config);
    // Both ends run on this one thread, so the host must be serviced from inside the joiner's
    // blocking calls, or its join would get no answer.
    joiner->state().config.idle = [&host] { host.service(0); };
    ASSERT_TRUE(joiner->join_session("127.0.0.1:" + std::to_string(host.bound_port())));
    ASSERT_EQ(joiner->create_player("Jo", "Jo"), 2u);
    // Both ends are serviced while the wait lasts.
    const auto until = [&](const std::function<bool()>& done) {
        return kv3test::wait_until([&] {
            korv3::net_receive(-1);
            if (joiner) joiner->service(1);
            return done();
        });
    };
    ASSERT_TRUE(until([] { return korv3::net_players().players.size() == 2; }));
    EXPECT_EQ(players_in(host), 2u);

    // The game hears of the leaving only much later.
    host.state().config.delay = kMaxSimulatedDelay;
    // Dropping the joiner ends its connection. The delay is already set, so the transport forgets
    // player 2 while the game's table still holds two players.
    joiner.reset();
    ASSERT_TRUE(until([&] { return host.state().players.count(2) == 0; }));
    EXPECT_EQ(korv3::net_players().players.size(), 2u);
    EXPECT_EQ(players_in(host), 1u);
    korv3::net_shutdown();
}

}  // namespace
}  // namespace sdlfe
