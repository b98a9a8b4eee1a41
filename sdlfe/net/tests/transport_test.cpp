/*
 * Runs ENet transports against each other on loopback and feeds hand-made packets to them, through
 * a connection or straight into on_packet, to pin down the rules of joining, hosting, sending,
 * leaving and discovery. The tests start no threads: a machine moves on while it is serviced, so
 * an idle callback must serve the others while one blocks in a join. Where something should happen
 * a test services until it has; where nothing should, it services for a fixed time and then looks.
 * Tests of time limits put their own clock into the state and step it by hand.
 */
#include "sdlfe/net/enet_transport.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sdlfe/net/packet.h"
#include "testing/testing.h"

namespace sdlfe {
namespace {

// Port 0 lets the system pick a free port, so many transports fit on one machine; the number they
// got has to be asked from bound_port().
NetConfig loopback(std::int32_t discovery = -1) {
    NetConfig c;
    c.bind_address = "127.0.0.1";
    c.game_port = 0;
    c.discovery_port = discovery;
    return c;
}

std::string local(std::uint16_t port) {
    return "127.0.0.1:" + std::to_string(port);
}

// Several transports in one process: while one blocks in a join, its idle
// callback services the others.
struct Mesh {
    // Kept by pointer, so the references add() returns and the pointers in the callbacks stay good
    // when the vector grows. The order is that of creation, which tests use to find the first and
    // the latest machine.
    std::vector<std::unique_ptr<EnetTransport>> all;

    EnetTransport& add() {
        auto t = std::make_unique<EnetTransport>(loopback());
        EnetTransport* self = t.get();
        // The callback goes through the list as it is at the time of the call, so machines added
        // later are served too. It leaves out its own transport, which is in the middle of a
        // blocking call.
        self->state().config.idle = [this, self] {
            for (auto& other : all)
                if (other.get() != self) other->service(0);
        };
        all.push_back(std::move(t));
        return *self;
    }

    // Services every transport until the condition holds (at most 3 s).
    bool pump(const std::function<bool()>& done, std::uint32_t ms = 3000) {
        // The signed difference keeps the loop right when the 32-bit millisecond clock wraps: with
        // an end of 5 and a time of 0xFFFFFFFB it is 10, still in the future.
        const std::uint32_t end = enet_time_get() + ms;
        while (static_cast<std::int32_t>(end - enet_time_get()) > 0) {
            for (auto& t : all) t->service(1);
            if (done()) return true;
        }
        // The condition is asked once more after the time is up. A condition that drains messages
        // must therefore collect them outside itself, since it runs many times.
        return done();
    }
};

// The ids stay in the order players() lists them. The tests compare them with ascending lists, so
// the order counts as well as the content.
std::vector<std::uint32_t> ids_of(EnetTransport& t) {
    std::vector<qnet::PlayerEntry> list;
    t.players(list);
    std::vector<std::uint32_t> ids;
    for (const auto& e : list) ids.push_back(e.id);
    return ids;
}

// Takes every waiting message; the system ones as (type, id) pairs, the user ones as bodies.
struct Inbox {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> system;
    std::vector<std::pair<std::uint32_t, std::string>> user;
};
// Empties the queue: what the caller does not keep is gone. Waiting conditions therefore append
// each drained part to an inbox of the test.
Inbox drain(EnetTransport& t) {
    Inbox in;
    qnet::Message m;
    while (t.receive(m)) {
        // Sender 0 marks a message from the transport itself. A finished send is known by its
        // message id, the other system messages by the id they are about.
        if (m.from == 0)
            in.system.emplace_back(m.type, m.type == qnet::kSendComplete ? m.message_id : m.id);
        else
            in.user.emplace_back(m.from, std::string(m.body.begin(), m.body.end()));
    }
    return in;
}

bool has(const Inbox& in, std::uint32_t type, std::uint32_t id) {
    for (const auto& s : in.system)
        if (s.first == type && s.second == id) return true;
    return false;
}

// Host (1) and two joiners (2, 3), all connected to each other.
struct Session3 : ::testing::Test {
    Mesh mesh;
    // The mesh owns the machines. A test that removes one must not use its pointer afterwards.
    EnetTransport* host = nullptr;
    EnetTransport* a = nullptr;
    EnetTransport* b = nullptr;

    // The order fixes the ids the tests rely on: the host makes its player first and gets 1, then
    // Ann gets 2 and Bob 3.
    void SetUp() override {
        host = &mesh.add();
        a = &mesh.add();
        b = &mesh.add();
        ASSERT_NE(host->host(), nullptr);
        qnet::SessionDesc desc;
        desc.name = "Test game";
        ASSERT_TRUE(host->host_session(desc));
        ASSERT_EQ(host->create_player("Host", "Host long"), 1u);
        const std::string at = local(host->bound_port());
        ASSERT_TRUE(a->join_session(at));
        ASSERT_EQ(a->create_player("Ann", "Ann long"), 2u);
        ASSERT_TRUE(b->join_session(at));
        ASSERT_EQ(b->create_player("Bob", "Bob long"), 3u);
        // Waits until each pair of machines holds the other as announced and connected, in both
        // directions. A record alone is not enough: a hello can make one before the announcement,
        // and its ENet peer may still be connecting.
        ASSERT_TRUE(mesh.pump([&] {
            auto up = [](EnetTransport* t, std::uint32_t id) {
                auto it = t->state().players.find(id);
                return it != t->state().players.end() && it->second.connection != nullptr &&
                       it->second.connection->state == ENET_PEER_STATE_CONNECTED && it->second.announced;
            };
            return up(a, 3) && up(b, 2) && up(host, 2) && up(host, 3) && up(a, 1) && up(b, 1);
        }));
        // Throws away the messages of the joins, so that a test sees those it causes itself.
        drain(*host);
        drain(*a);
        drain(*b);
    }
};

TEST_F(Session3, PlayersAreNumberedInJoinOrderAndEveryMachineListsThemAll) {
    const std::vector<std::uint32_t> want = {1, 2, 3};
    EXPECT_EQ(ids_of(*host), want);
    EXPECT_EQ(ids_of(*a), want);
    EXPECT_EQ(ids_of(*b), want);
    EXPECT_TRUE(a->is_host_player(1));
    // 0 addresses everybody in a send and must not pass for a player.
    EXPECT_FALSE(a->is_host_player(0));
    // Ann never set this name; it came to her with the join.
    EXPECT_EQ(a->session_desc().name, "Test game");
}

TEST_F(Session3, UserMessagesReachTheirReceiversOnBothChannels) {
    std::uint32_t id = 0;
    // A sender numbers its messages from 1. The first goes guaranteed to Bob alone, the second
    // unguaranteed to everybody else.
    ASSERT_TRUE(a->send(3, "to bob", 6, true, &id));
    EXPECT_EQ(id, 1u);
    ASSERT_TRUE(a->send(0, "to all", 6, false, &id));
    EXPECT_EQ(id, 2u);
    // A send to the sender's own player or to an id that no player has fails at once.
    EXPECT_FALSE(a->send(2, "self", 4, true, nullptr));
    EXPECT_FALSE(a->send(99, "nobody", 6, true, nullptr));
    Inbox at_b, at_host;
    // Bob gets both messages and the host only the one for all. As the two travel on different
    // channels, the test counts them at Bob and does not ask for an order.
    ASSERT_TRUE(mesh.pump([&] {
        Inbox x = drain(*b), y = drain(*host);
        at_b.user.insert(at_b.user.end(), x.user.begin(), x.user.end());
        at_host.user.insert(at_host.user.end(), y.user.begin(), y.user.end());
        return at_b.user.size() == 2 && at_host.user.size() == 1;
    }));
    EXPECT_EQ(at_host.user[0], (std::pair<std::uint32_t, std::string>{2, "to all"}));
    const Inbox own = drain(*a);
    // The sender is told of both sends under the numbers send() gave out, also of the unguaranteed
    // one.
    EXPECT_TRUE(has(own, qnet::kSendComplete, 1));
    EXPECT_TRUE(has(own, qnet::kSendComplete, 2));
}

TEST_F(Session3, GroupsCarryTheirMakersIdAndChangesReachEveryMachine) {
    // A group id is the maker's player id times 65536 plus the maker's own count: 1 * 65536 + 1 =
    // 65537 for the host's first group and 2 * 65536 + 1 = 131073 for Ann's. So two machines can
    // make groups at the same time without giving out one id twice.
    EXPECT_EQ(host->create_group("Red"), 65537u);
    EXPECT_EQ(host->create_group("Blue"), 65538u);
    const std::uint32_t green = a->create_group("Green");
    EXPECT_EQ(green, 131073u);
    ASSERT_TRUE(a->add_player_to_group(green, 2));
    // A group whose only member is the sender: the send succeeds and goes nowhere.
    EXPECT_TRUE(a->send(green, "x", 1, true, nullptr));
    ASSERT_TRUE(a->set_data(true, green, "gd", 2));
    // Bob took no part in any of the changes, so his tables show that the groups, the member and
    // the two bytes of data were passed on.
    ASSERT_TRUE(mesh.pump([&] {
        std::vector<std::uint32_t> members;
        return b->group_members(green, members) && members == std::vector<std::uint32_t>{2} &&
               b->state().groups.size() == 3 &&
               std::any_of(b->state().groups.begin(), b->state().groups.end(),
                           [&](const auto& g) { return g.data.size() == 2; });
    }));
    std::vector<qnet::PlayerEntry> groups;
    b->groups(groups);
    ASSERT_EQ(groups.size(), 3u);
    // A group has one name, which the listing gives as both the short and the long one.
    for (const auto& g : groups) EXPECT_EQ(g.short_name, g.long_name);
    // The size goes in as the room in the buffer and comes back as the size needed. One byte of
    // room for two bytes of data fails and reports 2; a null buffer with size 0 is the way to ask
    // for the size.
    std::uint32_t size = 1;
    char buffer[1];
    EXPECT_FALSE(b->get_data(true, green, buffer, size));
    EXPECT_EQ(size, 2u);
    size = 0;
    EXPECT_FALSE(b->get_data(true, green, nullptr, size));
    EXPECT_EQ(size, 2u);
}

TEST_F(Session3, WhenTheHostLeavesTheLowestRemainingIdTakesOver) {
    mesh.all.erase(mesh.all.begin());  // the host's machine goes away
    // The transport this pointed to was destroyed with its entry in the mesh.
    host = nullptr;
    Inbox at_a, at_b;
    ASSERT_TRUE(mesh.pump([&] {
        Inbox x = drain(*a), y = drain(*b);
        at_a.system.insert(at_a.system.end(), x.system.begin(), x.system.end());
        at_b.system.insert(at_b.system.end(), y.system.begin(), y.system.end());
        return has(at_a, qnet::kDestroyed, 1) && has(at_b, qnet::kDestroyed, 1);
    }));
    // Nothing is serviced after the wait, so Ann must have been told that she is the host no later
    // than in the batch that told her of player 1's end.
    EXPECT_TRUE(has(at_a, qnet::kBecameHost, 0));
    EXPECT_FALSE(has(at_b, qnet::kBecameHost, 0));
    EXPECT_TRUE(a->is_host_player(2));
    EXPECT_TRUE(b->is_host_player(2));
    // The new host goes on numbering where the old one stopped. Ids 1 to 3 are used, so the next
    // player gets 4 and not the free 1.
    EXPECT_EQ(a->state().next_player_id, 4u);
}

TEST_F(Session3, TheHostCanKickAPlayer) {
    ASSERT_TRUE(host->destroy_player(3));
    Inbox at_b;
    ASSERT_TRUE(mesh.pump([&] {
        Inbox x = drain(*b);
        at_b.system.insert(at_b.system.end(), x.system.begin(), x.system.end());
        return has(at_b, qnet::kDestroyed, 3);
    }));
    // The kicked machine hears of the end of its own player, 3, and its session is over with that.
    EXPECT_FALSE(b->state().active);
    EXPECT_TRUE(mesh.pump([&] { return ids_of(*host) == std::vector<std::uint32_t>{1, 2}; }));
}

// A machine that speaks the framing by hand.
struct Rogue {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    // Connecting only starts here. ENet takes no packet for a peer that is not connected yet, so
    // both sides have to be serviced until connected() holds before the first send.
    explicit Rogue(std::uint16_t port) {
        host = enet_host_create(nullptr, 1, 2, 0, 0);
        ENetAddress a{};
        enet_address_set_host(&a, "127.0.0.1");
        a.port = port;
        peer = enet_host_connect(host, &a, 2, 0);
    }
    // Destroying an ENet host resets its peers without a word to the other side. A test that wants
    // an orderly end has to disconnect first.
    ~Rogue() { enet_host_destroy(host); }
    // Channel 0 goes out reliable and the other unsequenced. ENet owns the packet once it is
    // queued, so it is not destroyed here, and the flush puts it on the wire without waiting for
    // the next service.
    void send(const std::vector<std::uint8_t>& bytes, std::uint8_t channel = 0) {
        ENetPacket* p =
            enet_packet_create(bytes.data(), bytes.size(),
                               channel == 0 ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
        enet_peer_send(peer, channel, p);
        enet_host_flush(host);
    }
    // Services the rogue's side; returns the kinds of the packets it got.
    std::vector<std::uint8_t> service(std::vector<std::uint8_t>* first = nullptr) {
        std::vector<std::uint8_t> kinds;
        ENetEvent e;
        while (enet_host_service(host, &e, 0) > 0)
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                // Only the first packet is copied, also over several calls, as long as the caller
                // passes the same vector. The bytes must be taken before the packet is destroyed.
                if (first && first->empty())
                    first->assign(e.packet->data, e.packet->data + e.packet->dataLength);
                kinds.push_back(e.packet->data[0]);
                enet_packet_destroy(e.packet);
            }
        return kinds;
    }
    bool connected() const { return peer->state == ENET_PEER_STATE_CONNECTED; }
};

// The tail goes in as it is, with no length before it, so a test can write fields that are cut or
// wrong. A tail with zeros inside must be given with its length, or the string would end at the
// first zero.
std::vector<std::uint8_t> packet(std::uint8_t kind, std::initializer_list<std::uint32_t> words,
                                 const std::string& tail = {}) {
    PacketWriter w(kind);
    for (std::uint32_t v : words) w.u32(v);
    w.raw(tail.data(), tail.size());
    return w.bytes();
}

// Everything the tables hold, as one text, to see that nothing changed.
std::string tables_of(EnetTransport& t) {
    // Data blocks count by their size and connections are left out, so a link that comes or goes
    // without a player does not change the text.
    std::string out;
    for (const auto& [id, p] : t.state().players)
        out += std::to_string(id) + p.short_name + ":" + std::to_string(p.data.size()) + ":" +
               std::to_string(p.announced) + ";";
    for (const auto& g : t.state().groups) {
        out += "g" + std::to_string(g.id) + g.name + ":" + std::to_string(g.data.size());
        for (auto m : g.members) out += "," + std::to_string(m);
        out += ";";
    }
    return out;
}

// A kicked machine that does not act on the kick is disconnected all the same.
TEST_F(Session3, AKickedMachineThatIgnoresTheKickIsDisconnectedByTheHost) {
    Rogue rogue(host->bound_port());
    ASSERT_TRUE(mesh.pump([&] {
        rogue.service();
        return rogue.connected();
    }));
    // The join by hand: the request, then the session info that accepts it, then the request for a
    // player with a short and a long name. The test waits for the info, since a player request
    // without an accepted join is ignored.
    rogue.send(packet(kJoinRequest, {kProtocolVersion}));
    std::vector<std::uint8_t> info;
    ASSERT_TRUE(mesh.pump([&] {
        rogue.service(&info);
        return !info.empty();
    }));
    PacketWriter create(kCreatePlayerRequest);
    create.text("Eve");
    create.text("Eve");
    rogue.send(create.bytes());
    ASSERT_TRUE(mesh.pump([&] {
        rogue.service();
        return ids_of(*host).size() == 4;
    }));
    // The rogue is the fourth to get a player, so its id is 4.
    ASSERT_TRUE(host->destroy_player(4));
    // The rogue reads its packets (the kick among them) but never closes by itself.
    ASSERT_TRUE(mesh.pump([&] {
        rogue.service();
        return !rogue.connected();
    }));
    EXPECT_TRUE(mesh.pump([&] { return ids_of(*host) == std::vector<std::uint32_t>{1, 2, 3}; }));
    // A machine that is not the host cannot cut another's connection.
    (void)a->destroy_player(3);
    // There is nothing to wait for when a kick should have no effect. The 300 ms give a wrong one
    // the time to travel.
    mesh.pump([] { return false; }, 300);
    EXPECT_TRUE(b->state().active);
    EXPECT_TRUE(a->state().players.count(3) == 1);
}

TEST_F(Session3, ARoguePeersForgedCutAndOversizedPacketsChangeNoTable) {
    // Gives the forged group packets a real target: this is group 65537, which they try to destroy
    // and to add a player to.
    host->create_group("Red");
    ASSERT_TRUE(mesh.pump([&] { return a->state().groups.size() == 1; }));
    drain(*host);
    drain(*a);
    Rogue rogue(host->bound_port());
    ASSERT_TRUE(mesh.pump([&] {
        rogue.service();
        return rogue.connected();
    }));
    // Taken when the rogue is already connected, so the text holds the state that its packets must
    // leave alone.
    const std::string before = tables_of(*host);
    // The name claims 0x7FFFFFFF bytes and three follow: a reader that believed the length would
    // read far past the packet or ask for 2 GB.
    PacketWriter huge_text(kCreatePlayerRequest);
    huge_text.u32(0x7FFFFFFF);
    huge_text.raw("abc", 3);
    // Nothing is cut here: all the bytes it declares are there, one more than kMaxBlock allows.
    PacketWriter oversized_block(kDataSet);
    oversized_block.byte(0);
    oversized_block.u32(1);
    oversized_block.u32(kMaxBlock + 1);
    oversized_block.bytes().resize(oversized_block.bytes().size() + kMaxBlock + 1, 'x');
    // The strings hold raw fields in octal. The eleven bytes for kDataSet, for example, read as no
    // group, player 1, length 2 and zz. The rogue has no accepted join and no player, so even a
    // well-formed packet with a real id must be refused.
    const std::vector<std::vector<std::uint8_t>> forged = {
        packet(kUserMessage, {1, 0}, "pretending to be the host"),
        packet(kUserMessage, {2, 0}, "pretending to be Ann"),
        packet(kCreatePlayerRequest, {}, std::string("\0\0\0\0\0\0\0\0", 8)),  // no join request first
        huge_text.bytes(),
        packet(kHello, {1}),  // the host's own id
        packet(kHello, {2}),  // a player that has a connection
        packet(kGroupCreated, {65540}, std::string("\3\0\0\0Bad", 7)),
        packet(kGroupDestroyed, {65537}),
        packet(kAddedToGroup, {65537, 2}),
        packet(kDataSet, {}, std::string("\0\1\0\0\0\2\0\0\0zz", 11)),
        oversized_block.bytes(),
        packet(kPlayerAnnounced, {9}, std::string("\1\0\0\0X\1\0\0\0X\0\0\0\0\0\0", 16)),
        packet(kKicked, {}),
        packet(kDescChanged, {}, std::string("\0\0\0\0\10\0\0\0", 8)),
        packet(kSessionInfo, {0, 8, 0, 0, 0, 0, 1, 0, 0}),
        {kJoinRequest, 2, 0},  // cut
        {0},
        {16, 1, 2, 3},
    };
    // All go on the reliable channel, so a packet without effect was refused and not lost on the
    // way.
    for (const auto& p : forged) rogue.send(p);
    mesh.pump(
        [&] {
            rogue.service();
            return false;
        },
        400);
    EXPECT_EQ(tables_of(*host), before);
    EXPECT_TRUE(drain(*host).user.empty());
    EXPECT_TRUE(drain(*host).system.empty());
    // A refused request for a player must not use up a number either.
    EXPECT_EQ(host->state().next_player_id, 4u);
    for (const auto& p : forged)
        kv3test::save_seed("fuzz_net_packet", "rogue" + std::to_string(p[0]) + "-" + std::to_string(p.size()),
                           std::string(p.begin(), p.end()));
}

TEST_F(Session3, RefusedJoinsGetKind14AndAreDisconnected) {
    struct Case {
        const char* what;
        std::uint32_t version;
        std::uint32_t max_players;
        std::uint32_t user4;
        JoinRefusal reason;
    };
    // Each case spoils one value of a join that would do otherwise. Three players are in, so a
    // limit of 3 leaves no room, and user4 is 3 where the settings are locked.
    for (const Case& c : {Case{"version 3", 3, 8, 1, JoinRefusal::version}, Case{"full", 2, 3, 1, JoinRefusal::full},
                          Case{"locked", 2, 8, 3, JoinRefusal::locked}}) {
        qnet::SessionDesc desc = host->session_desc();
        desc.max_players = c.max_players;
        desc.user4 = c.user4;
        ASSERT_TRUE(host->set_session_desc(desc));
        // A new connection for each case, because the host ends the one it refused.
        Rogue rogue(host->bound_port());
        ASSERT_TRUE(mesh.pump([&] {
            rogue.service();
            return rogue.connected();
        })) << c.what;
        rogue.send(packet(kJoinRequest, {c.version}));
        std::vector<std::uint8_t> kinds;
        std::vector<std::uint8_t> first;
        ASSERT_TRUE(mesh.pump([&] {
            auto k = rogue.service(&first);
            kinds.insert(kinds.end(), k.begin(), k.end());
            // ENet keeps a peer as a zombie until its end has been handed out as an event, so both
            // states mean that the host closed the connection.
            return rogue.peer->state == ENET_PEER_STATE_DISCONNECTED ||
                   rogue.peer->state == ENET_PEER_STATE_ZOMBIE;
        })) << c.what;
        // The refusal must arrive before the connection closes. A disconnect that threw away the
        // queued packets would leave this list empty.
        ASSERT_FALSE(kinds.empty()) << c.what;
        EXPECT_EQ(kinds[0], kJoinRefused) << c.what;
        // The whole packet is the kind and one byte for the reason.
        ASSERT_EQ(first.size(), 2U) << c.what;
        EXPECT_EQ(first[1], static_cast<std::uint8_t>(c.reason)) << c.what;
    }
    // A join request reaching a machine that does not host gets nothing.
    Rogue rogue(a->bound_port());
    ASSERT_TRUE(mesh.pump([&] {
        rogue.service();
        return rogue.connected();
    }));
    rogue.send(packet(kJoinRequest, {kProtocolVersion}));
    std::vector<std::uint8_t> kinds;
    // The rogue is serviced as well during the 300 ms, since an answer would go unseen otherwise.
    mesh.pump(
        [&] {
            auto k = rogue.service();
            kinds.insert(kinds.end(), k.begin(), k.end());
            return false;
        },
        300);
    EXPECT_TRUE(kinds.empty());
}

// A real joiner that the host refuses is told why, and the host says in its
// log whose join it refused and why; a join that nobody answers says so.
TEST_F(Session3, ARefusedJoinerIsToldWhyAndTheHostLogsIt) {
    struct Case {
        const char* what;
        std::uint32_t max_players;
        std::uint32_t user4;
        const char* why;
    };
    for (const Case& c : {Case{"full", 3, 1, "The session is full."},
                          Case{"locked", 8, 3, "The host has locked the settings: nobody can join now."}}) {
        SCOPED_TRACE(c.what);
        qnet::SessionDesc desc = host->session_desc();
        desc.max_players = c.max_players;
        desc.user4 = c.user4;
        ASSERT_TRUE(host->set_session_desc(desc));
        EnetTransport& late = mesh.add();
        // All machines live in this process, so the host's log line is printed while the joiner
        // blocks and its idle callback serves the host. The capture has to enclose that call.
        testing::internal::CaptureStdout();
        const bool joined = late.join_session(local(host->bound_port()));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(joined);
        EXPECT_EQ(late.join_failure(), c.why);
        // The log names the address the join came from, which on loopback is the joiner's own
        // bound port.
        EXPECT_NE(log.find("kv3: network: the join from 127.0.0.1:" + std::to_string(late.bound_port()) +
                           " is refused: " + c.why + "\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(ids_of(*host), (std::vector<std::uint32_t>{1, 2, 3}));
    }
    // Once there is room again, the same machine gets in and its failure is forgotten.
    qnet::SessionDesc desc = host->session_desc();
    desc.max_players = 8;
    desc.user4 = 1;
    ASSERT_TRUE(host->set_session_desc(desc));
    // The last machine of the mesh is the one just refused for the locked settings.
    EnetTransport& late = *mesh.all.back();
    ASSERT_TRUE(late.join_session(local(host->bound_port()))) << late.join_failure();
    // A failure text left over from the refusal would make a successful join look failed.
    EXPECT_EQ(late.join_failure(), "");
    // Nothing answers at a port where no game runs.
    EnetTransport& lost = mesh.add();
    // The port was bound a moment ago and is given back when the block ends, which makes it a port
    // that is valid but has nobody behind it.
    std::uint16_t silent = 0;
    {
        EnetTransport closed(loopback());
        silent = closed.bound_port();
    }
    EXPECT_FALSE(lost.join_session(local(silent)));
    EXPECT_EQ(lost.join_failure(), "The host at " + local(silent) + " did not answer.");
}

TEST_F(Session3, AnAcceptedRogueGetsOnePlayerAndSpeaksOnlyForIt) {
    Rogue rogue(host->bound_port());
    ASSERT_TRUE(mesh.pump([&] {
        rogue.service();
        return rogue.connected();
    }));
    rogue.send(packet(kJoinRequest, {kProtocolVersion}));
    std::vector<std::uint8_t> info;
    ASSERT_TRUE(mesh.pump([&] {
        rogue.service(&info);
        return !info.empty();
    }));
    EXPECT_EQ(info[0], kSessionInfo);
    kv3test::save_seed("fuzz_net_packet", "session-info", std::string(info.begin(), info.end()));
    PacketWriter create(kCreatePlayerRequest);
    create.text("Eve");
    create.text("Eve");
    rogue.send(create.bytes());
    // Both requests go on the reliable channel, so the second reaches the host as well.
    rogue.send(create.bytes());  // a second player for the same connection is refused
    ASSERT_TRUE(mesh.pump([&] {
        rogue.service();
        return ids_of(*host).size() == 4;
    }));
    // The two numbers are the sender and the receiver. The rogue's player is 4, so the first
    // message is its own; the second names Bob, who is a real player but on another connection,
    // and must not arrive.
    rogue.send(packet(kUserMessage, {4, 1}, "mine"));
    rogue.send(packet(kUserMessage, {3, 1}, "bob's"));
    // Read as no group, player 4, length 1 and the letter e. The next packet is the same for
    // player 1, the host's own, and must change nothing.
    rogue.send(packet(kDataSet, {}, std::string("\0\4\0\0\0\1\0\0\0e", 10)));
    rogue.send(packet(kDataSet, {}, std::string("\0\1\0\0\0\1\0\0\0h", 10)));
    Inbox got;
    ASSERT_TRUE(mesh.pump([&] {
        Inbox x = drain(*host);
        got.user.insert(got.user.end(), x.user.begin(), x.user.end());
        got.system.insert(got.system.end(), x.system.begin(), x.system.end());
        return !got.user.empty() && has(got, qnet::kDataSet, 4);
    }));
    // Packets on the reliable channel come in order, so the message in Bob's name was dealt with
    // before the data for 4. The data for player 1 was sent last and gets 300 ms more to show
    // itself.
    mesh.pump(
        [&] {
            Inbox x = drain(*host);
            got.user.insert(got.user.end(), x.user.begin(), x.user.end());
            got.system.insert(got.system.end(), x.system.begin(), x.system.end());
            return false;
        },
        300);
    ASSERT_EQ(got.user.size(), 1u);
    EXPECT_EQ(got.user[0].second, "mine");
    EXPECT_FALSE(has(got, qnet::kDataSet, 1));
    // One byte is stored for the rogue's player, which shows that the rule looks at who sends and
    // does not refuse data as such.
    EXPECT_EQ(host->state().players[4].data.size(), 1u);
    EXPECT_TRUE(host->state().players[1].data.empty());
    EXPECT_EQ(ids_of(*host).size(), 4u);
}

TEST_F(Session3, AConnectionThatJoinsAgainGetsNoSecondPlayerAndTakesItsPlayerAlongWhenItEnds) {
    Rogue rogue(host->bound_port());
    ASSERT_TRUE(mesh.pump([&] {
        rogue.service();
        return rogue.connected();
    }));
    PacketWriter create(kCreatePlayerRequest);
    create.text("Eve");
    create.text("Eve");
    // The second round sends the same on the same connection. The join is answered with the
    // session info again, but the connection has its player already and gets no other.
    for (int round = 0; round < 2; ++round) {
        rogue.send(packet(kJoinRequest, {kProtocolVersion}));
        std::vector<std::uint8_t> info;
        ASSERT_TRUE(mesh.pump([&] {
            rogue.service(&info);
            return !info.empty();
        })) << round;
        EXPECT_EQ(info[0], kSessionInfo) << round;
        rogue.send(create.bytes());
        ASSERT_TRUE(mesh.pump([&] {
            rogue.service();
            return ids_of(*host).size() == 4;
        })) << round;
    }
    // In the second round four players were there from the start, so that wait ended at once. This
    // one gives a wrong fifth player the time to appear.
    mesh.pump(
        [&] {
            rogue.service();
            return false;
        },
        300);
    EXPECT_EQ(ids_of(*host), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    // Eve took 4. A second player, even one removed again, would have moved this to 6.
    EXPECT_EQ(host->state().next_player_id, 5u);
    drain(*host);
    // An orderly end, which the host notices at once and not after ENet's own timeout. It needs
    // the rogue to be serviced until it is through.
    enet_peer_disconnect(rogue.peer, 0);
    Inbox at_host;
    ASSERT_TRUE(mesh.pump([&] {
        rogue.service();
        Inbox x = drain(*host);
        at_host.system.insert(at_host.system.end(), x.system.begin(), x.system.end());
        return has(at_host, qnet::kDestroyed, 4);
    }));
    EXPECT_EQ(ids_of(*host), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_FALSE(host->player_connected(4));
    EXPECT_TRUE(host->player_connected(1));
    EXPECT_TRUE(host->player_connected(2));
}

// Sixteen connections from one address that never say a word of the game:
// no more than the limit for an address keep their places, and after the
// handshake wait those are dropped too; real players then take the places.
TEST(Transport, ConnectionsThatNeverGreetAreDroppedAfterTheHandshakeWait) {
    Mesh mesh;
    EnetTransport& host = mesh.add();
    std::uint32_t now = 1000;
    // The host measures its waits on this clock, which stands still until the test moves it. So
    // the time spent on servicing cannot end a wait too early.
    host.state().now = [&now] { return now; };
    ASSERT_TRUE(host.host_session(qnet::SessionDesc{}));
    ASSERT_EQ(host.create_player("Host", "Host"), 1u);

    // One ENet host with sixteen outgoing connections: to the host they all come from one address.
    ENetHost* crowd = enet_host_create(nullptr, 16, 2, 0, 0);
    ASSERT_NE(crowd, nullptr);
    // Destroys the crowd also when an assertion leaves the test early, and before the mesh goes.
    struct Destroy {
        ENetHost* h;
        ~Destroy() { enet_host_destroy(h); }
    } destroy{crowd};
    ENetAddress at{};
    enet_address_set_host(&at, "127.0.0.1");
    at.port = host.bound_port();
    std::vector<ENetPeer*> silent;
    for (int i = 0; i < 16; ++i) silent.push_back(enet_host_connect(crowd, &at, 2, 0));
    const auto serve_crowd = [crowd] {
        ENetEvent e;
        // Only keeps the links alive and frees what comes in. Not a byte of the game is sent.
        while (enet_host_service(crowd, &e, 0) > 0)
            if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    };
    // Counts the slots of the host's ENet that are not free. Slots that are just being closed
    // count as taken, so an exact number also says that no closing is left over.
    const auto places_taken = [&host] {
        std::size_t n = 0;
        for (std::size_t i = 0; i < host.host()->peerCount; ++i)
            n += host.host()->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
        return n;
    };
    const auto settled = [&silent] {
        return std::all_of(silent.begin(), silent.end(), [](ENetPeer* p) {
            return p->state == ENET_PEER_STATE_CONNECTED || p->state == ENET_PEER_STATE_DISCONNECTED;
        });
    };
    // Both sides have to agree: no connection is under way, the host has exactly the limit of
    // slots in use, and as many of the sixteen see themselves as connected.
    ASSERT_TRUE(mesh.pump([&] {
        serve_crowd();
        return settled() && places_taken() == kMaxSilentPerAddress &&
               std::count_if(silent.begin(), silent.end(), [](ENetPeer* p) {
                   return p->state == ENET_PEER_STATE_CONNECTED;
               }) == static_cast<std::ptrdiff_t>(kMaxSilentPerAddress);
    }));

    // The handshake wait has not passed: the connections stay.
    now += kHandshakeWaitMs - 1;
    // One millisecond short of the wait nothing may be dropped; at exactly the wait, just below,
    // all are.
    host.service(0);
    EXPECT_EQ(places_taken(), kMaxSilentPerAddress);
    now += 1;
    host.service(0);
    // The slots must be free after this single service, without waiting for an answer from the
    // silent side, which might never give one.
    EXPECT_EQ(places_taken(), 0u);
    EXPECT_TRUE(mesh.pump([&] {
        serve_crowd();
        return std::all_of(silent.begin(), silent.end(),
                           [](ENetPeer* p) { return p->state == ENET_PEER_STATE_DISCONNECTED; });
    }));
    EXPECT_EQ(ids_of(host), std::vector<std::uint32_t>{1});

    EnetTransport& late = mesh.add();
    // Replaces the callback of the mesh, since the crowd is not part of the mesh and has to be
    // served too while the join blocks.
    late.state().config.idle = [&] {
        host.service(0);
        serve_crowd();
    };
    // Now the player gets in, and stays past another join wait.
    late.state().now = [] { return enet_time_get(); };
    ASSERT_TRUE(late.join_session(local(host.bound_port())));
    ASSERT_EQ(late.create_player("Late", "Late"), 2u);
    // A player who is in must not be measured by the waits meant for joins, so a jump of the
    // host's clock by that time leaves it alone.
    now += kJoinWaitMs;
    host.service(0);
    EXPECT_TRUE(host.player_connected(2));
    EXPECT_EQ(ids_of(host), (std::vector<std::uint32_t>{1, 2}));
}

// Connections of machines of their own to the host's port on this machine,
// each made and dialled at once; destroyed with the crowd.
struct Crowd {
    std::vector<ENetHost*> hosts;
    std::vector<ENetPeer*> peers;
    ENetAddress at{};
    // Every connection gets an ENet host of its own, hence a port of its own, but all share one
    // address. It stops at the first that cannot be created, and those made until then are still
    // destroyed.
    Crowd(std::uint16_t port, int count) {
        enet_address_set_host(&at, "127.0.0.1");
        at.port = port;
        for (int i = 0; i < count; ++i) {
            ENetHost* one = enet_host_create(nullptr, 1, 2, 0, 0);
            if (one == nullptr) return;
            hosts.push_back(one);
            peers.push_back(enet_host_connect(one, &at, 2, 0));
        }
    }
    ~Crowd() {
        for (ENetHost* h : hosts) enet_host_destroy(h);
    }
    // A copy would hold the same ENet hosts and destroy them a second time.
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;
    bool made() const {
        return !hosts.empty() && hosts.size() == peers.size() &&
               std::all_of(peers.begin(), peers.end(), [](ENetPeer* p) { return p != nullptr; });
    }
};

// Sixteen silent connections on the real clock, then a real player: the join,
// with its own patience, gets in, and the silent ones lose their places.
TEST(Transport, ARealJoinSucceedsBesideSixteenSilentConnections) {
    Mesh mesh;
    EnetTransport& host = mesh.add();
    ASSERT_TRUE(host.host_session(qnet::SessionDesc{}));
    ASSERT_EQ(host.create_player("Host", "Host"), 1u);

    Crowd c(host.bound_port(), 16);
    ASSERT_TRUE(c.made());
    std::vector<ENetHost*>& crowd = c.hosts;
    std::vector<ENetPeer*>& silent = c.peers;
    // Each has its own ENet host, so each must be serviced by itself.
    const auto serve_crowd = [&crowd] {
        ENetEvent e;
        for (ENetHost* one : crowd)
            while (enet_host_service(one, &e, 0) > 0)
                if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    };
    // Each is taken or, past the limit for its address, dropped again.
    ASSERT_TRUE(kv3test::wait_until([&] {
        host.service(1);
        serve_crowd();
        return std::all_of(silent.begin(), silent.end(), [](ENetPeer* p) {
            return p->state == ENET_PEER_STATE_CONNECTED || p->state == ENET_PEER_STATE_DISCONNECTED;
        });
    }));

    EnetTransport& late = mesh.add();
    // join_session blocks until it is answered, and the host can answer only when this callback
    // serves it.
    late.state().config.idle = [&] {
        host.service(0);
        serve_crowd();
    };
    ASSERT_TRUE(late.join_session(local(host.bound_port())));
    ASSERT_EQ(late.create_player("Late", "Late"), 2u);
    // The state keeps its real clock here, so this waits until the host has truly let the silent
    // connections run out, while the player stays.
    EXPECT_TRUE(kv3test::wait_until([&] {
        host.service(1);
        late.service(1);
        serve_crowd();
        return host.player_connected(2) && late.player_connected(1) &&
               std::all_of(silent.begin(), silent.end(),
                           [](ENetPeer* p) { return p->state == ENET_PEER_STATE_DISCONNECTED; });
    }));
    EXPECT_EQ(ids_of(host), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(ids_of(late), (std::vector<std::uint32_t>{1, 2}));
}

// Sixteen idle connections from the joiner's own address that connect again
// as soon as they are dropped (at most 400 times, for at most 20 s): a real
// join from that address still gets in while they go on, since the silent
// ones are limited per address and a place is kept free.
TEST(Transport, ARealJoinGetsInWhileIdleConnectionsComeBackAtOnce) {
    Mesh mesh;
    EnetTransport& host = mesh.add();
    ASSERT_TRUE(host.host_session(qnet::SessionDesc{}));
    ASSERT_EQ(host.create_player("Host", "Host"), 1u);

    Crowd c(host.bound_port(), 16);
    ASSERT_TRUE(c.made());
    std::vector<ENetHost*>& crowd = c.hosts;
    std::vector<ENetPeer*>& idle = c.peers;
    const ENetAddress at = c.at;
    int reconnects = 0;
    const auto began = std::chrono::steady_clock::now();
    // Serves the crowd and dials again wherever a connection has ended. The limits in number and
    // time make sure the test comes to an end although the host goes on dropping them.
    const auto flood = [&] {
        ENetEvent e;
        for (std::size_t i = 0; i < crowd.size(); ++i) {
            while (enet_host_service(crowd[i], &e, 0) > 0) {
                if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
                if (e.type != ENET_EVENT_TYPE_DISCONNECT || reconnects >= 400 ||
                    std::chrono::steady_clock::now() - began > std::chrono::seconds(20))
                    continue;
                ++reconnects;
                // Each ENet host has a single slot, which is free again once its disconnect event
                // has been handed out, so the new attempt can start right here.
                idle[i] = enet_host_connect(crowd[i], &at, 2, 0);
            }
        }
    };
    // The flood settles: every place it can take is taken.
    for (int i = 0; i < 200; ++i) {
        // The flood runs for a while before the player comes, so that the join meets a crowd that
        // already holds its places and keeps coming back.
        host.service(1);
        flood();
    }

    EnetTransport& late = mesh.add();
    late.state().config.idle = [&] {
        host.service(0);
        flood();
    };
    ASSERT_TRUE(late.join_session(local(host.bound_port())));
    ASSERT_EQ(late.create_player("Late", "Late"), 2u);
    EXPECT_TRUE(kv3test::wait_until([&] {
        host.service(1);
        late.service(1);
        flood();
        return host.player_connected(2) && late.player_connected(1);
    }));
    EXPECT_EQ(ids_of(host), (std::vector<std::uint32_t>{1, 2}));
    // Without a reconnect the join would have met a crowd that stood still, and the test would
    // show less than it claims.
    EXPECT_GT(reconnects, 0) << "the flood was never dropped";
}

// Connections that send a join request as soon as they are in, never ask for
// a player, and connect again as soon as they are dropped: being accepted
// keeps them no place a newcomer needs, so a real player still gets in, with
// 16 of them and with 64.
TEST(Transport, ARealJoinGetsInBesideJoinRequestsThatNeverAskForAPlayer) {
    // With 64 there are far more requests than with the sixteen of the tests above, so a rule that
    // merely has slots to spare would fail here.
    for (const int count : {16, 64}) {
        SCOPED_TRACE(count);
        Mesh mesh;
        EnetTransport& host = mesh.add();
        ASSERT_TRUE(host.host_session(qnet::SessionDesc{}));
        ASSERT_EQ(host.create_player("Host", "Host"), 1u);

        Crowd c(host.bound_port(), count);
        ASSERT_TRUE(c.made());
        std::vector<ENetHost*>& crowd = c.hosts;
        const ENetAddress at = c.at;
        const std::vector<std::uint8_t> request = packet(kJoinRequest, {kProtocolVersion});
        int requests = 0;
        int reconnects = 0;
        const auto began = std::chrono::steady_clock::now();
        const auto flood = [&] {
            ENetEvent e;
            for (ENetHost* one : crowd) {
                while (enet_host_service(one, &e, 0) > 0) {
                    if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
                    // The request goes out with the connect event, the earliest moment ENet takes
                    // a packet. The flush sends it before the host can think of the connection as
                    // silent for long.
                    if (e.type == ENET_EVENT_TYPE_CONNECT) {
                        ENetPacket* p =
                            enet_packet_create(request.data(), request.size(), ENET_PACKET_FLAG_RELIABLE);
                        enet_peer_send(e.peer, 0, p);
                        enet_host_flush(one);
                        ++requests;
                    }
                    // Everything but a disconnect within the limits ends the turn here. A dropped
                    // connection dials again, and its next connect event sends a new request.
                    if (e.type != ENET_EVENT_TYPE_DISCONNECT || reconnects >= 2000 ||
                        std::chrono::steady_clock::now() - began > std::chrono::seconds(20))
                        continue;
                    ++reconnects;
                    (void)enet_host_connect(one, &at, 2, 0);
                }
            }
        };
        for (int i = 0; i < 200; ++i) {
            host.service(1);
            flood();
        }
        // Makes sure the crowd did get in and ask, and was not just kept out.
        EXPECT_GT(requests, 0);

        EnetTransport& late = mesh.add();
        late.state().config.idle = [&] {
            host.service(0);
            flood();
        };
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(late.join_session(local(host.bound_port())));
        ASSERT_EQ(late.create_player("Late", "Late"), 2u);
        EXPECT_TRUE(kv3test::wait_until([&] {
            host.service(1);
            late.service(1);
            flood();
            return host.player_connected(2) && late.player_connected(1);
        }));
        // The player must be in and connected in less than kAnswerWaitMs of real time, so its
        // place cannot come from letting that wait run out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kAnswerWaitMs));
        EXPECT_EQ(ids_of(host), (std::vector<std::uint32_t>{1, 2}));
    }
}

// Nine machines join, ask for a player and then say nothing as it. The
// session is full with seven of them; a real player, who speaks as its player
// at once, still gets in, in the place of the one silent longest, and once
// the players' time to speak is over the silent ones are gone and the real
// one stays.
TEST(Transport, PlayersMadeOnRequestMustSpeakAndARealJoinGetsInBesideNineSilentOnes) {
    Mesh mesh;
    EnetTransport& host = mesh.add();
    std::uint32_t now = 1000;
    // The host's clock is moved by hand, so all the silent players are made at time 1000, however
    // long the real joins take.
    host.state().now = [&now] { return now; };
    qnet::SessionDesc desc;
    desc.max_players = 8;
    ASSERT_TRUE(host.host_session(desc));
    ASSERT_EQ(host.create_player("Host", "Host"), 1u);

    // With the host in, eight places leave seven for these nine, so two are refused.
    Crowd c(host.bound_port(), 9);
    ASSERT_TRUE(c.made());
    const std::vector<std::uint8_t> join = packet(kJoinRequest, {kProtocolVersion});
    PacketWriter create(kCreatePlayerRequest);
    create.text("Mute");
    create.text("Mute");
    const std::vector<std::uint8_t> ask = create.bytes();
    // Only queues the packet, which ENet then owns; serve_crowd flushes after each turn.
    const auto send = [](ENetPeer* peer, const std::vector<std::uint8_t>& bytes) {
        enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    };
    // Each joins once it is connected and asks for its player once its join
    // is accepted; then it only keeps its link up.
    std::vector<int> step(c.hosts.size(), 0);
    // Plays the nine machines. The step of each is 0 before its join request, 1 once that is sent,
    // 2 once it has asked for a player and 3 when it was refused.
    const auto serve_crowd = [&] {
        for (std::size_t i = 0; i < c.hosts.size(); ++i) {
            ENetEvent e;
            while (enet_host_service(c.hosts[i], &e, 0) > 0) {
                if (e.type == ENET_EVENT_TYPE_CONNECT && step[i] == 0) {
                    send(e.peer, join);
                    step[i] = 1;
                }
                // Dropped before its join was heard (too many at once from one
                // address): it connects again; refused, it is done.
                if (e.type == ENET_EVENT_TYPE_DISCONNECT && step[i] < 2) {
                    // Back to 0, so that the next connect event sends the join request anew. From
                    // step 2 on a dropped machine stays away, or the silent ones would return
                    // after the host has dropped them.
                    step[i] = 0;
                    (void)enet_host_connect(c.hosts[i], &c.at, 2, 0);
                }
                if (e.type == ENET_EVENT_TYPE_RECEIVE && e.packet->data[0] == kJoinRefused) step[i] = 3;
                if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
                // The step is checked too, so a player is asked for once per accepted join.
                if (e.packet->data[0] == kSessionInfo && step[i] == 1) {
                    send(e.peer, ask);
                    step[i] = 2;
                }
                enet_packet_destroy(e.packet);
            }
            enet_host_flush(c.hosts[i]);
        }
    };
    // Takes longer than other waits, because connections past the limit for one address are
    // dropped and dial again until the earlier ones have their players. On failure the steps show
    // where each one stuck.
    ASSERT_TRUE(mesh.pump([&] {
        serve_crowd();
        return ids_of(host).size() == 8;
    }, 5000)) << ids_of(host).size() << " players; steps " << [&] {
        std::string t;
        for (int v : step) t += std::to_string(v);
        return t;
    }();
    EXPECT_EQ(ids_of(host).size(), 8u);  // the host and seven silent ones: the session is full
    // The silent players have now been quiet for kAcceptGraceMs, and the session is full: the join
    // below can only succeed if one of them gives way.
    now += kAcceptGraceMs;

    EnetTransport& real = mesh.add();
    real.state().config.idle = [&] {
        host.service(0);
        serve_crowd();
    };
    ASSERT_TRUE(real.join_session(local(host.bound_port())));
    // The test does not fix the number, since it depends on how many players were made before. 0
    // would mean that none was given.
    const std::uint32_t id = real.create_player("Real", "Real");
    ASSERT_NE(id, 0u);
    // The host must have heard the real player before the clock moves again, or it would be
    // dropped together with the silent ones. An id leaves unheard once its player has spoken.
    EXPECT_TRUE(kv3test::wait_until([&] {
        host.service(1);
        real.service(1);
        serve_crowd();
        return host.player_connected(id) && real.player_connected(1) && host.state().unheard.count(id) == 0;
    }));
    std::vector<std::uint32_t> ids = ids_of(host);
    // Still eight: the real player came in and one silent player went.
    EXPECT_EQ(ids.size(), 8u);
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end());

    // Past the time to speak: every silent player is dropped, the real one stays.
    now += kAnswerWaitMs;
    EXPECT_TRUE(kv3test::wait_until([&] {
        host.service(1);
        real.service(1);
        serve_crowd();
        return ids_of(host).size() == 2;
    }));
    EXPECT_EQ(ids_of(host), (std::vector<std::uint32_t>{1, id}));
    EXPECT_TRUE(host.player_connected(id));
    EXPECT_TRUE(real.player_connected(1));
}

// A connection that was accepted but asks for no player, and one that said
// hello for a player the host never announced, are dropped the same way.
TEST_F(Session3, HalfJoinsAndUnannouncedHellosAreDroppedAfterTheirWaits) {
    std::uint32_t now = 1000;
    // The host and Ann's machine share one clock, so a single step moves the waits of both.
    host->state().now = [&now] { return now; };
    a->state().now = [&now] { return now; };
    // One rogue goes to the host and the other to Ann's machine, because joins are dealt with by
    // the host while hellos pass between any two players.
    Rogue accepted(host->bound_port());
    Rogue hello(a->bound_port());
    ASSERT_TRUE(mesh.pump([&] {
        accepted.service();
        hello.service();
        return accepted.connected() && hello.connected();
    }));
    accepted.send(packet(kJoinRequest, {kProtocolVersion}));
    hello.send(packet(kHello, {9}));
    // Both must have been taken in before the clock moves: the host counts one accepted connection
    // without a player, and Ann holds a record for 9, a number the host never gave out.
    ASSERT_TRUE(mesh.pump([&] {
        accepted.service();
        hello.service();
        return host->state().accepted_peers.size() == 1 && a->state().players.count(9) == 1;
    }));
    // Both keep their places within the handshake wait.
    now += kHandshakeWaitMs - 1;
    mesh.pump(
        [&] {
            accepted.service();
            hello.service();
            return false;
        },
        100);
    EXPECT_TRUE(accepted.connected());
    EXPECT_TRUE(hello.connected());
    // The accepted join that asked for no player goes as a silent connection
    // does, the handshake wait after its acceptance; the hello, which has its
    // player's record, at the join wait.
    now += 1;
    ASSERT_TRUE(mesh.pump([&] {
        accepted.service();
        hello.service();
        return !accepted.connected();
    }));
    EXPECT_TRUE(hello.connected());
    // Together with the steps before, this makes exactly kJoinWaitMs: the handshake wait less 1,
    // then 1, then the rest.
    now += kJoinWaitMs - kHandshakeWaitMs;
    ASSERT_TRUE(mesh.pump([&] {
        accepted.service();
        hello.service();
        return !hello.connected();
    }));
    // Dropping a connection must also clear what was noted for it, or the tables would fill up
    // with leftovers.
    EXPECT_TRUE(host->state().accepted_peers.empty());
    EXPECT_EQ(a->state().players.count(9), 0u);
    // The players' own connections stay.
    for (EnetTransport* t : {host, a, b})
        for (std::uint32_t id : {1u, 2u, 3u}) EXPECT_TRUE(t->player_connected(id));
}

// on_packet straight on a state, for the rules that need no connection.
struct Bare : ::testing::Test {
    // Declared before s, which refers to the state inside it; members are set up in this order.
    EnetTransport t{loopback()};
    NetState& s = t.state();
    void SetUp() override { ASSERT_NE(t.host(), nullptr); }
    // Hands the bytes to the packet handler as if they had just come in. The peers used with it
    // are slots of the transport's own ENet host that were never connected: they serve to tell one
    // connection from another.
    void apply(const std::vector<std::uint8_t>& p, std::uint8_t channel = 0, ENetPeer* peer = nullptr) {
        on_packet(s, peer, channel, p.data(), p.size());
    }
};

TEST_F(Bare, LossDropsOnlyChannelOnePacketsAndRepeatsWithTheSameSeed) {
    s.players[5].id = 5;
    s.players[5].connection = &t.host()->peers[0];
    ENetPeer* peer = &t.host()->peers[0];
    // At a rate of 1 every packet open to loss is dropped. The guaranteed one still comes through,
    // since losing it here would break the promise that ENet keeps on channel 0.
    s.config.loss_rate = 1.0;
    apply(packet(kUserMessage, {5, 0}, "u"), 1, peer);
    apply(packet(kUserMessage, {5, 0}, "g"), 0, peer);
    ASSERT_EQ(s.incoming.size(), 1u);
    EXPECT_EQ(s.incoming.front().second.body, std::vector<std::uint8_t>{'g'});

    auto kept = [&](double rate) {
        s.incoming.clear();
        // The same seed for every run, so that the same packets are lost and two runs can be
        // compared letter by letter.
        s.random.seed(1999);
        s.config.loss_rate = rate;
        std::string pattern;
        for (int i = 0; i < 400; ++i) {
            // A dropped packet gives no error; it shows only in a queue that did not grow.
            const std::size_t before = s.incoming.size();
            apply(packet(kUserMessage, {5, 0}, "u"), 1, peer);
            pattern += s.incoming.size() > before ? '1' : '0';
        }
        return pattern;
    };
    const std::string first = kept(0.25);
    EXPECT_EQ(first, kept(0.25));
    const auto dropped = std::count(first.begin(), first.end(), '0');
    // A quarter of 400 is 100. The spread is about 8.7, the root of 400 * 0.25 * 0.75, so the
    // bounds lie more than four times that away.
    EXPECT_GT(dropped, 60);
    EXPECT_LT(dropped, 140);
}

TEST_F(Bare, UserMessagesNeedTheSendersOwnConnection) {
    ENetPeer* peer = &t.host()->peers[0];
    s.players[5].id = 5;
    s.players[5].connection = peer;
    apply(packet(kUserMessage, {5}, std::string("\0\0\0", 3)));  // 8 bytes: no whole "to"
    apply(packet(kUserMessage, {5, 0}));                         // no peer: not from the network
    EXPECT_TRUE(s.incoming.empty());
    apply(packet(kUserMessage, {5, 7}), 0, peer);  // exactly 9 bytes: an empty body
    // A message without a body is still a message and is queued.
    ASSERT_EQ(s.incoming.size(), 1u);
    EXPECT_TRUE(s.incoming.front().second.body.empty());
    EXPECT_EQ(s.incoming.front().second.to, 7u);
}

TEST_F(Bare, DelayedMessagesWaitAndHoldBackTheOnesBehindThem) {
    std::uint32_t now = 1000;
    s.now = [&now] { return now; };
    s.config.delay = 300;
    s.active = true;
    s.local_id = 1;
    s.players[1].id = 1;
    s.players[2].id = 2;
    std::uint32_t id = 0;
    // No connection is needed for this: what the test waits for is the notice of the finished
    // send, which is queued on this machine and delayed like other messages.
    ASSERT_TRUE(t.send(2, "x", 1, true, &id));
    qnet::Message m;
    EXPECT_FALSE(t.receive(m));
    // Queued at 1000 with a delay of 300, the message is due at 1300: at 1299 there is nothing,
    // one millisecond later it is there.
    now += 299;
    EXPECT_FALSE(t.receive(m));
    now += 1;
    EXPECT_TRUE(t.receive(m));
    EXPECT_EQ(m.type, qnet::kSendComplete);
}

TEST_F(Bare, LocalTableChangesFollowTheKindsRules) {
    s.local_id = 1;
    s.groups.push_back(TransportGroup{65537, "Red", {}, {}});
    s.groups.push_back(TransportGroup{0x0102, "Odd", {}, {}});
    // Kind 10 twice: the member once, message 7 both times.
    apply(packet(kAddedToGroup, {65537, 2}));
    apply(packet(kAddedToGroup, {65537, 2}));
    EXPECT_EQ(s.groups[0].members, std::vector<std::uint32_t>{2});
    // Kind 12 with is-group 2 addresses a group.
    apply(packet(kDataSet, {}, std::string("\2\1\0\1\0\1\0\0\0q", 10)));
    // The id bytes 1, 0, 1, 0 read as 65537, so the one byte of data belongs to Red.
    EXPECT_EQ(s.groups[0].data.size(), 1u);
    // A kind 9 of 3 bytes removes the group whose id is the two bytes read.
    apply({kGroupDestroyed, 0x02, 0x01});
    // The bytes 2 and 1 read as 0x0102 with the missing high bytes zero, so Odd is removed and Red
    // stays.
    ASSERT_EQ(s.groups.size(), 1u);
    std::vector<std::uint32_t> types;
    for (const auto& [due, m] : s.incoming) types.push_back(m.type);
    // One message for each packet, in their order: 7 for both additions, also the one that changed
    // nothing, then 258 for the data and 5 for the removed group.
    EXPECT_EQ(types, (std::vector<std::uint32_t>{7, 7, 258, 5}));
}

// A joined machine: the host (1) behind peer 0, which is also the server peer; peer 1 is another machine.
struct Joined : Bare {
    ENetPeer* host_peer = nullptr;
    ENetPeer* other = nullptr;
    // Fills in by hand what a join would leave behind. The local player, 2, has a record without a
    // connection, as there is no link to oneself.
    void SetUp() override {
        Bare::SetUp();
        host_peer = &t.host()->peers[0];
        other = &t.host()->peers[1];
        s.active = true;
        s.local_id = 2;
        s.host_id = 1;
        s.server_peer = host_peer;
        s.players[1].id = 1;
        s.players[1].connection = host_peer;
        s.players[2].id = 2;
    }
    // Clears the queue as well, so each call reports what has come since the last one.
    std::vector<std::uint32_t> queued_types() {
        std::vector<std::uint32_t> types;
        for (const auto& [due, m] : s.incoming) types.push_back(m.type);
        s.incoming.clear();
        return types;
    }
};

std::vector<std::uint8_t> announce(std::uint32_t id, std::uint32_t address = 0x0100007F) {
    PacketWriter w(kPlayerAnnounced);
    w.u32(id);
    w.text("N");
    w.text("N");
    w.u32(address);
    w.u16(5000);
    return w.bytes();
}

TEST_F(Joined, AnnouncementsComeOnlyFromTheHostAndOncePerPlayer) {
    // The packet is the same as the next one and differs only in the connection it comes on.
    apply(announce(5), 0, other);
    EXPECT_EQ(s.players.count(5), 0u);
    apply(announce(5), 0, host_peer);
    apply(announce(5), 0, host_peer);
    EXPECT_EQ(queued_types(), std::vector<std::uint32_t>{qnet::kCreated});
    // A hello before the announcement makes an unannounced record that the announcement completes.
    other->address.host = 0x0100007F;
    apply(packet(kHello, {6}), 0, other);
    ASSERT_EQ(s.players.count(6), 1u);
    EXPECT_EQ(s.players[6].announced, 0);
    // The game hears nothing yet: until the host announces it, the number is just a claim.
    EXPECT_TRUE(queued_types().empty());
    apply(announce(6), 0, host_peer);
    EXPECT_EQ(queued_types(), std::vector<std::uint32_t>{qnet::kCreated});
    EXPECT_EQ(s.players[6].connection, other);
    // A hello for id 0, for the local player, or for a player that has a connection binds nothing.
    for (std::uint32_t id : {0u, 2u, 6u}) apply(packet(kHello, {id}), 0, &t.host()->peers[2]);
    EXPECT_EQ(s.players[6].connection, other);
    EXPECT_EQ(s.players[2].connection, nullptr);
    EXPECT_EQ(s.players.count(0), 0u);
}

TEST_F(Joined, AHelloFromAnotherAddressThanTheHostAnnouncedIsRefused) {
    apply(announce(7, 0x0900000A), 0, host_peer);
    other->address.host = 0x0100007F;
    apply(packet(kHello, {7}), 0, other);
    EXPECT_EQ(s.players[7].connection, nullptr);
}

TEST_F(Joined, DescriptionChangesNeedAPlayerCountFrom1To64) {
    auto desc = [](std::uint32_t max) {
        PacketWriter w(kDescChanged);
        w.text("G");
        for (std::uint32_t v : {max, 0u, 40u, 0u, 2u}) w.u32(v);
        return w.bytes();
    };
    for (const auto& [max, taken] :
         std::vector<std::pair<std::uint32_t, bool>>{{0, false}, {65, false}, {64, true}}) {
        // Set back before each case, so that a refused change shows as 8 and not as the value of
        // the case before.
        s.desc.max_players = 8;
        apply(desc(max), 0, host_peer);
        EXPECT_EQ(s.desc.max_players, taken ? max : 8u) << max;
    }
    // 10 is a fair number, but it comes from a machine that is not the host, so the 64 of the last
    // case stands.
    apply(desc(10), 0, other);
    EXPECT_EQ(s.desc.max_players, 64u);
}

TEST_F(Joined, AKickEndsTheSessionOnlyFromTheHost) {
    apply({kKicked}, 0, other);
    EXPECT_TRUE(s.active);
    apply({kKicked}, 0, host_peer);
    EXPECT_FALSE(s.active);
    // The kick clears the table, and the one message left carries 2, the id of the local player:
    // that is how the game learns that it was meant.
    EXPECT_TRUE(s.players.empty());
    ASSERT_EQ(s.incoming.size(), 1u);
    EXPECT_EQ(s.incoming.front().second.id, 2u);
}

TEST_F(Joined, ASessionInfoCutInItsGroupsKeepsThePlayersButIsNoAcceptance) {
    PacketWriter w(kSessionInfo);
    w.text("G");
    for (std::uint32_t v : {8u, 0u, 40u, 0u, 1u, 1u}) w.u32(v);
    w.u32(1);
    w.u32(1);
    w.text("Host");
    w.text("Host");
    w.u32(0);
    w.u16(0);
    w.u32(0);
    w.u32(1);  // one group, then nothing
    // Emptied first, so that a player found afterwards can only come from the packet.
    s.players.clear();
    apply(w.bytes(), 0, other);  // not the server: nothing
    EXPECT_TRUE(s.players.empty());
    apply(w.bytes(), 0, host_peer);
    // Players are entered as they are read, while the acceptance waits for the end of the packet.
    // A joiner must therefore wait for this flag and not for a table with players in it.
    EXPECT_FALSE(s.join_accepted);
    ASSERT_EQ(s.players.count(1), 1u);
    EXPECT_EQ(s.players[1].short_name, "Host");
    // The packet gives the host's address as 0, so its record is bound to the connection the
    // packet came on.
    EXPECT_EQ(s.players[1].connection, host_peer);
}

TEST_F(Joined, AConnectionThatEndsTakesEveryPlayerOnItAlong) {
    apply(announce(5), 0, host_peer);
    other->address.host = 0x0100007F;
    apply(packet(kHello, {5}), 0, other);
    // This hello has no announcement, so one connection now carries two players, 5 known to the
    // game and 6 not.
    apply(packet(kHello, {6}), 0, other);  // never announced
    ASSERT_EQ(s.players[6].connection, other);
    queued_types();
    on_disconnect(s, other);
    EXPECT_EQ(s.players.count(5), 0u);
    EXPECT_EQ(s.players.count(6), 0u);
    // Both records are gone, but there is one message: the game was never told of 6 and must not
    // hear of its end.
    EXPECT_EQ(queued_types(), std::vector<std::uint32_t>{qnet::kDestroyed});
}

TEST(AnswerLimiter, FourAnswersAWindowAndAgainAfterASecond) {
    AnswerLimiter limiter;
    std::string got;
    for (std::uint32_t t : {0u, 10u, 20u, 30u, 40u, 999u, 1000u, 1001u})
        got += limiter.allow(7, t) ? '1' : '0';
    // The answers at 0, 10, 20 and 30 fill the window; 40 and 999 are refused. At 1000 a second
    // has passed since the window began and the count starts again.
    EXPECT_EQ(got, "11110011");
    // Another key has a count of its own, so one busy asker does not use up the answers of the
    // others.
    EXPECT_TRUE(limiter.allow(8, 40));
}

TEST(Discovery, AnswersAreBuiltAndReadBack) {
    qnet::SessionDesc desc;
    desc.name = std::string(70, 'n');
    desc.max_players = 8;
    desc.user2 = 40;
    desc.user4 = 1;
    const std::vector<std::uint8_t> bytes = discovery_build_answer(desc, 2, 27930);
    // 39 bytes are fixed and the rest is the name, of which 63 of the 70 letters are sent.
    EXPECT_EQ(bytes.size(), 39u + 63u);
    kv3test::save_seed("fuzz_net_discovery", "answer", std::string(bytes.begin(), bytes.end()));
    ENetAddress from{};
    enet_address_set_host(&from, "10.0.0.5");
    from.port = 5555;
    qnet::FoundSession f;
    ASSERT_TRUE(discovery_parse_answer(bytes.data(), bytes.size(), from, f));
    EXPECT_EQ(f.name, std::string(63, 'n'));
    // The host part is where the answer came from, but the port is the one inside the answer and
    // not 5555, the source port of the datagram.
    EXPECT_EQ(f.address, "10.0.0.5:27930");
    EXPECT_EQ(f.current_players, 2u);
    EXPECT_EQ(f.user2, 40u);

    struct Case {
        const char* what;
        std::size_t offset;  // of a 32-bit field behind a 5-byte name
        std::uint32_t value;
        bool valid;
    };
    qnet::SessionDesc small;
    small.name = "a\tb\0c";
    // Given with its length, so the name holds all five characters, the tab and the zero among
    // them.
    small.name.assign("a\tb\0c", 5);
    const Case cases[] = {
        {"as built", 0, 0, true},         {"version 3", 5, 3, false},
        {"max players 0", 24, 0, false},  {"max players 65", 24, 65, false},
        {"max players 64", 24, 64, true}, {"more players than room", 20, 9, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> b = discovery_build_answer(small, 1, 27930);
        // Writes the value over a 32-bit field, low byte first. Offset 0 marks the case that
        // leaves the answer as it was built.
        if (c.offset != 0)
            for (int i = 0; i < 4; ++i) b[c.offset + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
        qnet::FoundSession out;
        EXPECT_EQ(discovery_parse_answer(b.data(), b.size(), from, out), c.valid) << c.what;
        if (c.valid) {
            // The tab comes back as a question mark and the name ends at the zero, so a stranger's
            // answer cannot put control characters into the list of games.
            EXPECT_EQ(out.name, "a?b") << c.what;
        }
    }
    // Port 0 cannot be joined, so the whole answer is refused.
    std::vector<std::uint8_t> no_port = discovery_build_answer(small, 1, 0);
    EXPECT_FALSE(discovery_parse_answer(no_port.data(), no_port.size(), from, f));
    // 30 bytes are fewer than the 39 of the fixed part.
    EXPECT_FALSE(discovery_parse_answer(no_port.data(), 30, from, f));
}

TEST(Discovery, ASearchAtTheGamePortFindsTheHostOnceAndOldEntriesAgeOut) {
    Mesh mesh;
    EnetTransport& host = mesh.add();
    EnetTransport& seeker = mesh.add();
    qnet::SessionDesc desc;
    desc.name = "Found me";
    desc.max_players = 6;
    ASSERT_TRUE(host.host_session(desc));
    host.create_player("H", "H");
    std::vector<qnet::FoundSession> found;
    const std::string at = local(host.bound_port());
    // A search does not wait for its answers: it returns 0 and fills the list with what has come
    // so far, so it is asked again until the host shows up.
    ASSERT_TRUE(mesh.pump([&] { return seeker.enum_sessions(at, found) == 0 && !found.empty(); }));
    // Further answers from the same host must refresh its entry and not add another.
    for (int i = 0; i < 20; ++i) seeker.enum_sessions(at, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Found me");
    EXPECT_EQ(found[0].current_players, 1u);
    EXPECT_EQ(found[0].address, at);
    // The ENet side of the host kept working.
    EXPECT_TRUE(host.state().active);
    EXPECT_EQ(host.state().players.size(), 1u);

    // The host stops answering; answers still on their way are taken now.
    host.close_session();
    host.service(0);
    seeker.enum_sessions(at, found);
    // found_seen holds the time each entry last answered, side by side with the list of sessions.
    ASSERT_EQ(seeker.state().found_seen.size(), 1u);
    // The clock from the moment the entry last answered.
    std::uint32_t now = seeker.state().found_seen[0];
    seeker.state().now = [&now] { return now; };
    now += kFoundLifetimeMs - 1;
    seeker.state().last_query = now;  // no new query, so no new answer
    seeker.enum_sessions(at, found);
    EXPECT_EQ(found.size(), 1u);
    now += 1;
    seeker.state().last_query = now;
    seeker.enum_sessions(at, found);
    EXPECT_TRUE(found.empty());
    seeker.stop_enum_sessions();
}

TEST(Discovery, ShortQueriesAndOtherDatagramsGetNoAnswer) {
    EnetTransport host{loopback()};
    host.host_session(qnet::SessionDesc{});
    NetState& s = host.state();
    std::vector<std::uint8_t> query(128, 0);
    std::memcpy(query.data(), "KV3R?", 5);
    kv3test::save_seed("fuzz_net_discovery", "query", std::string(query.begin(), query.end()));
    // A query must fill 128 bytes although its text has five. An answer has at most 39 + 63 = 102
    // bytes, so it is no larger than the query that asked for it, and the port is of no use for
    // flooding a third machine.
    EXPECT_TRUE(discovery_query_allowed(s, query.data(), 128, 1));
    EXPECT_FALSE(discovery_query_allowed(s, query.data(), 127, 2));
    // A machine that does not host stays quiet even for a proper query.
    s.is_host = false;
    EXPECT_FALSE(discovery_query_allowed(s, query.data(), 128, 3));
}

TEST(Transport, AddressesParseAndJoinersConnectOnlyToUsableOnes) {
    ENetAddress a{};
    // Without a host part the address means this machine. The second argument is the port for
    // texts that name none, as in the next case.
    ASSERT_TRUE(parse_address(":28000", 27930, a));
    EXPECT_EQ(address_text(a), "127.0.0.1:28000");
    ASSERT_TRUE(parse_address("10.1.2.3", 27930, a));
    EXPECT_EQ(address_text(a), "10.1.2.3:27930");
    // A port that is no number still parses, as 0. The refusal comes later, when the address is
    // tested for use.
    ASSERT_TRUE(parse_address("10.1.2.3:x", 27930, a));
    EXPECT_EQ(a.port, 0);
    struct Case {
        const char* address;
        std::uint16_t port;
        bool ok;
    };
    // All of these parse, so it is connectable() that has to turn them down: port 0, the broadcast
    // address, the multicast range from 224 to 239 and the address 0.0.0.0.
    for (const Case& c :
         {Case{"10.1.2.3", 1, true}, Case{"10.1.2.3", 0, false}, Case{"255.255.255.255", 1, false},
          Case{"224.0.0.1", 1, false}, Case{"239.9.9.9", 1, false}, Case{"0.0.0.0", 1, false}}) {
        ASSERT_TRUE(parse_address(c.address, c.port, a));
        EXPECT_EQ(connectable(a.host, c.port), c.ok) << c.address;
    }
    EnetTransport t{loopback()};
    // The join itself applies the rule, so such an address fails before a connection is tried.
    EXPECT_FALSE(t.join_session("255.255.255.255:27930"));
    EXPECT_FALSE(t.join_session("127.0.0.1:0"));
}

TEST(Transport, SimulationSettingsFromTheEnvironmentAreBounded) {
    struct Case {
        const char* loss;
        const char* delay;
        double want_loss;
        std::int32_t want_delay;
    };
    // Values out of range are moved to the nearest bound: 7 to 1.0, -5 to 0 and 99999999 to 10000.
    // Text counts as 0, and so does nan, which needs a rule of its own because its comparisons
    // with the bounds are all false.
    for (const Case& c : {Case{"0.25", "300", 0.25, 300}, Case{"7", "-5", 1.0, 0},
                          Case{"nan", "99999999", 0.0, 10000}, Case{"x", "y", 0.0, 0}}) {
        setenv("KV3_NET_LOSS", c.loss, 1);
        setenv("KV3_NET_DELAY", c.delay, 1);
        // The transport takes the variables in when it is made, so they must be set before this
        // line.
        EnetTransport t{loopback()};
        EXPECT_EQ(t.state().config.loss_rate, c.want_loss) << c.loss;
        EXPECT_EQ(t.state().config.delay, c.want_delay) << c.delay;
    }
    // The environment belongs to the whole process: a loss or delay left behind would reach the
    // transports of later tests.
    unsetenv("KV3_NET_LOSS");
    unsetenv("KV3_NET_DELAY");
}

}  // namespace
}  // namespace sdlfe
