/*
 * Checks how messages travel between the transport and the registered handlers, including handlers
 * that change the list or leave the session in the middle of a delivery. The handlers are free
 * functions that append to one shared call log, and the tests compare that log with the expected
 * order. A fake transport supplies incoming messages and records outgoing ones, while the fixture
 * resets the global session state after each test.
 */
#include "korv3/net/message_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korv3/net/session.h"
#include "korv3/net/tests/fake_transport.h"

namespace korv3 {
namespace {

// Has to be outside the fixture because plain handler functions have no access to it; SetUp
// empties it for each test.
std::vector<std::string> calls;

// The type is written low byte first, so 0x1234 becomes 0x34, 0x12. The size must be at least 1,
// and a size of 1 gives a message too short to hold a type.
std::vector<std::uint8_t> message(std::uint16_t type, std::size_t size = 4) {
    std::vector<std::uint8_t> m(size, 0);
    m[0] = static_cast<std::uint8_t>(type);
    if (size > 1) m[1] = static_cast<std::uint8_t>(type >> 8);
    return m;
}

void first(std::uint32_t sender, const void*, std::uint64_t size) {
    calls.push_back("first " + std::to_string(sender) + " " + std::to_string(size));
}
void second(std::uint32_t, const void*, std::uint64_t) {
    calls.push_back("second");
}
void adds_second(std::uint32_t, const void*, std::uint64_t) {
    calls.push_back("adds");
    net_add_handler(40, &second, 2);
}
void removes_second(std::uint32_t, const void*, std::uint64_t) {
    calls.push_back("removes");
    net_remove_handler(40, &second);
}
void leaves(std::uint32_t, const void*, std::uint64_t) {
    calls.push_back("leaves");
    net_leave();
}

class MessageLayer : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    // Shutdown comes first, while the transport it may still call is alive as a member of the
    // fixture. Replacing the state then clears what shutdown leaves behind, such as handlers added
    // to a layer that was never initialised.
    void TearDown() override {
        net_shutdown();
        qnet::session_state() = qnet::SessionState{};
        net_clear_tables();
    }
    // Attached and in a session with a local player, without the session's own handlers.
    void up() {
        net_session_init(&transport);
        // Initialising registers the session's own handlers; dropping them lets tests count and
        // index just those they add.
        qnet::session_state().handlers.clear();
        qnet::session_state().in_session = true;
        qnet::session_state().local_player = std::make_unique<LocalPlayer>();
        qnet::session_state().local_player->id = 1;
    }
    kv3test::FakeTransport transport;
};

TEST_F(MessageLayer, AHandlerAddedDuringADeliveryIsCalledInIt) {
    net_add_handler(40, &adds_second, 2);
    const auto m = message(40);
    net_deliver(7, m.data(), m.size());
    EXPECT_EQ(calls, (std::vector<std::string>{"adds", "second"}));
}

// Removing an entry ahead of the current one during delivery must neither skip the next handler
// nor call the removed one. The entry for type 41 in between shows that other types keep their
// place.
TEST_F(MessageLayer, AHandlerRemovedByAnEarlierOneIsSkippedAndTheListKeepsItsOrder) {
    net_add_handler(40, &removes_second, 2);
    net_add_handler(41, &first, 2);
    net_add_handler(40, &second, 2);
    net_add_handler(40, &first, 2);
    const auto m = message(40);
    net_deliver(7, m.data(), m.size());
    EXPECT_EQ(calls, (std::vector<std::string>{"removes", "first 7 4"}));
    const auto& handlers = qnet::session_state().handlers;
    ASSERT_EQ(handlers.size(), 3u);
    EXPECT_EQ(handlers[0].handler, &removes_second);
    EXPECT_EQ(handlers[1].type, 41);
    EXPECT_EQ(handlers[2].handler, &first);
}

TEST_F(MessageLayer, TwiceRegisteredIsCalledTwiceAndOneRemovalTakesBoth) {
    net_add_handler(40, &second, 2);
    net_add_handler(40, &second, 2);
    const auto m = message(40);
    net_deliver(1, m.data(), m.size());
    EXPECT_EQ(calls.size(), 2u);
    net_remove_handler(40, &second);
    EXPECT_TRUE(qnet::session_state().handlers.empty());
    const std::uint8_t one = 40;
    net_deliver(1, &one, 1);  // shorter than a type: delivered to nobody
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(MessageLayer, SendingNeedsALocalPlayerAndARefusalIsLogged) {
    // Attached but without a local player, so the send returns 0, logs nothing and never reaches
    // the transport.
    net_session_init(&transport);
    const auto m = message(0x1234, 6);
    testing::internal::CaptureStderr();
    EXPECT_EQ(net_send(m.data(), 6, 1, 0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(transport.sent.empty());
    up();
    // The result is the id the transport gave the message, so two sends return 1 and 2. The third
    // argument asks for guaranteed delivery and the fourth is the receiver.
    EXPECT_EQ(net_send(m.data(), 6, 1, 3), 1u);
    EXPECT_EQ(net_send(m.data(), 6, 0, 0), 2u);
    ASSERT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(transport.sent[0].to, 3u);
    EXPECT_FALSE(transport.sent[1].guaranteed);
    transport.accept_sends = false;
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* line;
    };
    // A single byte can't hold a type, so the log shows type 0x0 rather than the 9 that was sent.
    for (const Case& c : {Case{m, "kv3: network: a message (type 0x1234, 6 bytes) was not sent\n"},
                          Case{{9}, "kv3: network: a message (type 0x0, 1 bytes) was not sent\n"}}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(net_send(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), 1, 0), 0u);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

TEST_F(MessageLayer, ReceiveTakesAsManyAsAskedDroppingShortBodies) {
    up();
    net_add_handler(40, &first, 2);
    transport.push_user(5, {40, 0, 3});  // 3 bytes: dropped, not counted
    transport.push_user(5, message(40));
    transport.push_user(6, message(40, 9));
    // The dropped message doesn't use up the limit of one, so the call goes on to the first full
    // message.
    EXPECT_EQ(net_receive(1), 1u);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 5 4"}));
    // A limit of -1 takes all that is waiting, here the one message left.
    EXPECT_EQ(net_receive(-1), 1u);
    EXPECT_EQ(calls.back(), "first 6 9");
}

TEST_F(MessageLayer, ReceiveTakesNothingWhileTheSessionIsDownAndStopsWhenAHandlerLeaves) {
    net_session_init(&transport);
    transport.push_user(5, message(40));
    // With the session down the message stays queued instead of being lost.
    EXPECT_EQ(net_receive(-1), 0u);
    EXPECT_EQ(transport.queue.size(), 1u);
    up();
    net_add_handler(40, &leaves, 2);
    transport.push_user(5, message(40));
    // Two messages are waiting by now. The handler leaves during the first, so the loop must check
    // the session again before taking the second.
    EXPECT_EQ(net_receive(-1), 1u);
    EXPECT_EQ(transport.queue.size(), 1u);
    EXPECT_EQ(transport.closes, 1);
}

TEST_F(MessageLayer, ShutdownOfAnUninitialisedLayerChangesNothingAndOtherwiseForgetsTheTransport) {
    net_add_handler(40, &first, 2);
    // The layer was never initialised here, so the handler survives the shutdown.
    net_shutdown();
    EXPECT_EQ(qnet::session_state().handlers.size(), 1u);
    up();
    // Added again because up() emptied the list.
    net_add_handler(40, &first, 2);
    transport.push_user(5, message(40));
    net_shutdown();
    EXPECT_EQ(calls.size(), 1u);  // the last message still reached its handler
    EXPECT_TRUE(qnet::session_state().handlers.empty());
    EXPECT_EQ(qnet::session_state().transport, nullptr);
    EXPECT_FALSE(net_session_up());
    EXPECT_EQ(net_local_player_id(), 0u);
    EXPECT_EQ(transport.stops, 1);
    // The system callback is still set after shutdown, unlike the handlers and the transport.
    EXPECT_TRUE(qnet::session_state().system_callback);
}

}  // namespace
}  // namespace korv3
