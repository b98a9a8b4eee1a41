/*
 * Drives the session functions against a fake transport and checks what comes out: the events
 * given to handlers, the messages sent, and the player and group tables. The fixture starts the
 * session code on the fake and registers one recording handler for event types 2 to 14, so a test
 * can queue transport messages, call net_receive and then read the recorded events. The session
 * state, the tables and the event list are global, so they are cleared around every test.
 */
#include "korv3/net/session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "korv3/net/tests/fake_transport.h"
#include "testing/testing.h"

namespace korv3 {
namespace {

// One handler call. The bytes hold the whole message, its two type bytes included, so offsets in
// the checks count from the start of the message.
struct Event {
    std::uint16_t type;
    std::uint32_t sender;
    std::vector<std::uint8_t> bytes;
};
// Global because record is registered as a plain function pointer and has no object to write into.
std::vector<Event> events;

// Copies the message, so an event stays readable after the handler returns. At least two bytes
// must be there for the type, which is read in the machine's own byte order.
void record(std::uint32_t sender, const void* data, std::uint64_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint16_t type = 0;
    std::memcpy(&type, p, 2);
    events.push_back({type, sender, std::vector<std::uint8_t>(p, p + size)});
}

std::vector<std::uint16_t> types() {
    std::vector<std::uint16_t> t;
    for (const Event& e : events) t.push_back(e.type);
    return t;
}

// Every group and player name, and every player's group, as one text.
std::string table_text() {
    std::string out;
    for (const auto& p : net_players().players)
        out += std::to_string(p->id) + p->name + "/" + std::to_string(p->group) + ";";
    for (const auto& g : net_players().groups) out += "g" + std::to_string(g->id) + g->name + ";";
    return out;
}

// One received message in the delivery fuzz target's form: kind (bit 0 system,
// bit 1 a player), three words, a length byte and the bytes.
std::string seed_record(std::uint8_t kind, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                        const std::string& text) {
    // The words go out lowest byte first, so group 65537 becomes 1, 0, 1, 0. The length takes a
    // single byte, so a text must stay within 255 bytes to match its record.
    std::string out(1, static_cast<char>(kind));
    for (std::uint32_t v : {a, b, c})
        for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
    out += static_cast<char>(text.size());
    return out + text;
}

class Session : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        net_session_init(&transport);
        for (std::uint16_t t = 2; t <= 14; ++t) net_add_handler(t, &record, 2);
    }
    // Shuts the session down while the fake is still alive, since it is a member of the fixture,
    // and then resets the global state for the next test.
    void TearDown() override {
        net_shutdown();
        qnet::session_state() = qnet::SessionState{};
        net_clear_tables();
    }
    kv3test::FakeTransport transport;
};

TEST_F(Session, HostingCreatesPlayerOneWhoAnnouncesItself) {
    qnet::SessionDesc desc;
    desc.name = "Pilot's game";
    ASSERT_TRUE(net_host_session(desc, "Pilot"));
    EXPECT_EQ(net_local_player_id(), 1u);
    EXPECT_TRUE(net_is_host());
    EXPECT_EQ(table_text(), "1Pilot/0;");
    EXPECT_EQ(net_players().players[0]->host, 1);
    // An ASSERT, because the next lines read sent[0] and must not run on an empty list.
    ASSERT_EQ(transport.sent.size(), 1u);
    // Type 13 and then the message's full length 4, both with the low byte first: an announcement
    // without further content.
    EXPECT_EQ(transport.sent[0].bytes, (std::vector<std::uint8_t>{13, 0, 4, 0}));
    EXPECT_EQ(transport.sent[0].to, 0u);
    // Hosting twice fails at once.
    EXPECT_FALSE(net_host_session(desc, "Again"));
    // Still one host call, so the second attempt was refused before it reached the transport.
    EXPECT_EQ(transport.hosts, 1);
}

TEST_F(Session, NamesAreCleanedAndCut) {
    struct Case {
        const char* given;
        std::string stored;
    };
    const std::string hundred(100, 'x');
    // A null name becomes "noname" while an empty one stays empty. The tab and byte 7f each turn
    // into a question mark, but bytes above 7f pass unchanged. 100 characters are cut to 80. In
    // "\xe9t" the escape ends at the t, which is no hex digit.
    for (const Case& c : {Case{nullptr, "noname"}, Case{"", ""}, Case{"a\tb\x7f", "a?b?"},
                          Case{hundred.c_str(), std::string(80, 'x')}, Case{"\xe9t\xe9", "\xe9t\xe9"}}) {
        // Every case must create player 1 anew, so the tables, the local player and the fake's
        // lists are emptied first.
        net_clear_tables();
        qnet::session_state().local_player.reset();
        transport.player_list.clear();
        transport.created_names.clear();
        ASSERT_EQ(net_create_player(c.given), 1u);
        EXPECT_EQ(transport.created_names.back(), c.stored);
        EXPECT_EQ(std::string(net_player_name(1)), c.stored);
    }
    EXPECT_EQ(net_create_group(hundred.c_str()), 65537u);
    // A group name keeps 79 characters, one fewer than a player name, and the lookup below finds
    // it by that cut form.
    EXPECT_EQ(net_players().groups.back()->name, std::string(79, 'x'));
    EXPECT_TRUE(net_group_exists(std::string(79, 'x').c_str()));
    EXPECT_FALSE(net_group_exists(nullptr));
    EXPECT_EQ(net_player_name(99), nullptr);
}

TEST_F(Session, SystemMessagesBecomeEventsAndKeepTheTables) {
    qnet::SessionState& s = qnet::session_state();
    s.in_session = true;
    transport.host_id = 1;
    ASSERT_EQ(net_create_player("Host"), 1u);
    // Drops what creating the host player left behind, so the counts below cover the queued
    // messages alone.
    events.clear();
    transport.sent.clear();
    transport.push_system(qnet::kCreated, 1, 2, "Ann");
    transport.push_system(qnet::kCreated, 1, 2, "Ann");  // known: event 4 only, and the host announces again
    transport.push_system(qnet::kCreated, 0, 65537, "Red");
    transport.push_system(qnet::kAddedToGroup, 1, 2, {}, 65537);
    transport.push_system(qnet::kDataSet, 1, 2);
    transport.push_system(qnet::kDataSet, 0, 65537);
    transport.push_system(qnet::kDeletedFromGroup, 1, 2, {}, 65537);
    transport.push_system(qnet::kAddedToGroup, 1, 2, {}, 65537);
    transport.push_system(qnet::kDestroyed, 0, 65537);  // clears the group of its members before event 8
    transport.push_system(qnet::kDestroyed, 0, 999);    // unknown group: nothing
    transport.push_system(qnet::kDestroyed, 1, 2);
    // One call with -1 works through all eleven queued messages.
    net_receive(-1);
    // Stores a similar run as a fuzz seed. Kind 3 is a system message about a player, 1 one about
    // a group or the session, 0 a user message. The announcement is given with its length 4,
    // because a plain literal would end at its first zero byte.
    kv3test::save_seed(
        "fuzz_net_delivery", "tables",
        seed_record(3, qnet::kCreated, 2, 0, "Ann") + seed_record(1, qnet::kCreated, 65537, 0, "Red") +
            seed_record(3, qnet::kAddedToGroup, 2, 65537, "") +
            seed_record(1, qnet::kDestroyed, 65537, 0, "") + seed_record(3, qnet::kDestroyed, 2, 0, "") +
            seed_record(1, qnet::kDescChanged, 0, 8, "Game") +
            seed_record(0, 1, 0, 0, std::string("\15\0\4\0", 4)) +
            seed_record(1, qnet::kBecameHost, 0, 0, ""));
    // In order: the new Ann gives 3 and 4, the known Ann 4, the group 4, joining it 5, the two
    // data changes 9 and 10, leaving 2, joining again 5, the destroyed group 8 and the destroyed
    // Ann 6. Group 999 adds nothing.
    EXPECT_EQ(types(), (std::vector<std::uint16_t>{3, 4, 4, 4, 5, 9, 10, 2, 5, 8, 6}));
    // Event 2 is eight bytes: the type, the length 8 and the id of the player who left, 2, as a
    // 32-bit number.
    EXPECT_EQ(events[7].bytes, (std::vector<std::uint8_t>{2, 0, 8, 0, 2, 0, 0, 0}));
    // One announcement for each of Ann's two created messages.
    EXPECT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(table_text(), "1Host/0;");
    // The local player's own destruction is event 7.
    events.clear();
    transport.push_system(qnet::kDestroyed, 1, 1);
    net_receive(-1);
    EXPECT_EQ(types(), std::vector<std::uint16_t>{7});
    EXPECT_TRUE(net_players().players.empty());
}

TEST_F(Session, TheHostRoleMovesOnlyAsTheTransportSays) {
    qnet::SessionState& s = qnet::session_state();
    s.in_session = true;
    // The local player gets id 2 while the transport names 1 as host, so this machine starts as a
    // client.
    transport.next_id = 2;
    transport.host_id = 1;
    ASSERT_EQ(net_create_player("Ann"), 2u);
    EXPECT_FALSE(net_is_host());
    // Differs from the old game: a player the transport does not know as host cannot claim it.
    transport.push_user(3, {13, 0, 4, 0});
    net_receive(-1);
    EXPECT_EQ(s.host_player_id, 0u);
    // The same four bytes that player 3 sent without effect. Only the sender differs, so it is the
    // transport's answer about the sender that decides.
    transport.push_user(1, {13, 0, 4, 0});
    net_receive(-1);
    EXPECT_EQ(s.host_player_id, 1u);
    // The transport makes this machine the host: it announces and takes the role.
    transport.host_id = 2;
    transport.sent.clear();
    transport.push_system(qnet::kBecameHost, 0, 0);
    net_receive(-1);
    EXPECT_EQ(s.host_player_id, 2u);
    EXPECT_TRUE(net_is_host());
    EXPECT_EQ(transport.sent.size(), 1u);
}

TEST_F(Session, FailuresBecomeErrorEventsWithTheGenericText) {
    qnet::session_state().in_session = true;
    // Makes the fake hand out id 0, which counts as a failed creation.
    transport.next_id = 0;
    EXPECT_EQ(net_create_player("X"), 0u);
    transport.accept_groups = false;
    EXPECT_EQ(net_create_group("G"), 0u);
    EXPECT_FALSE(net_add_to_group(65537, 1));
    ASSERT_FALSE(events.empty());
    const Event& e = events.back();
    EXPECT_EQ(e.type, 12);
    const std::string key = "MSG_DPERR_GENERIC";
    // The text has 17 characters, so the event has 22 bytes: two of type, two of length, the text
    // and a closing zero.
    ASSERT_EQ(e.bytes.size(), key.size() + 5);
    EXPECT_EQ(e.bytes[2], key.size() + 5);
    EXPECT_EQ(std::string(e.bytes.begin() + 4, e.bytes.end() - 1), key);
    EXPECT_EQ(e.bytes.back(), 0);
}

TEST_F(Session, SearchAndSessionInfo) {
    SessionInfo info;
    EXPECT_FALSE(net_session_info(-1, info));
    qnet::FoundSession f;
    f.name = "Far";
    f.max_players = 6;
    f.current_players = 2;
    f.address = "10.0.0.1:27930";
    transport.found = {f};
    // Starts at a wrong value, so the 1 below shows that the search wrote the count.
    std::uint32_t count = 9;
    EXPECT_EQ(net_enum_sessions(&count), 0u);
    EXPECT_EQ(count, 1u);
    ASSERT_TRUE(net_session_info(0, info));
    EXPECT_EQ(info.name, "Far");
    EXPECT_EQ(info.current_players, 2u);
    EXPECT_FALSE(net_session_info(1, info));
    // An index outside the found list is refused before the transport is asked to join.
    info.index = -1;
    EXPECT_EQ(net_join_found(info), qnet::kFail);
    EXPECT_TRUE(transport.joined.empty());
    info.index = 0;
    EXPECT_EQ(net_join_found(info), 0u);
    EXPECT_EQ(transport.joined, std::vector<std::string>{"10.0.0.1:27930"});
    // A client does not set the description.
    EXPECT_EQ(net_set_session_info(info), 0u);
    EXPECT_EQ(transport.desc_sets, 0);
}

TEST_F(Session, LeavingResetsTheStateAndRefreshingNeverRemovesPlayers) {
    // A player already in the transport's list is taken into the table during hosting, ahead of
    // the local player.
    transport.player_list = {{4, "Old", "Old"}};
    qnet::SessionDesc desc;
    desc.name = "G";
    desc.max_players = 4;
    ASSERT_TRUE(net_host_session(desc, "Me"));
    EXPECT_EQ(table_text(), "4Old/0;1Me/0;");
    transport.player_list.clear();
    // The transport now lists nobody, yet both known players stay and are counted.
    EXPECT_EQ(net_refresh_players(), 2u);
    net_leave();
    // Back to the default of 8 from the 4 this session was hosted with.
    EXPECT_EQ(qnet::session_state().desc.max_players, 8u);
    EXPECT_TRUE(qnet::session_state().desc.name.empty());
    EXPECT_EQ(net_local_player_id(), 0u);
    EXPECT_EQ(table_text(), "");
    EXPECT_EQ(transport.closes, 1);
}

}  // namespace
}  // namespace korv3
