// Three players' machines in one process over ENet on loopback, each with its
// own session state, player tables, lobby values and mods record, swapped in
// while that machine runs: the lobby's settings, lock, READY and start give
// every machine the same slots; a machine with other mods is turned back with
// the comparison sentence; chat arrives cleaned; a kicked machine leaves.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "korv3/app/lobby_screen.h"
#include "korv3/mods/mount/mounted_mods.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/session.h"
#include "korv3/pilot/game.h"
#include "sdlfe/net/enet_transport.h"

namespace sdlfe {
namespace {

NetConfig loopback() {
    NetConfig c;
    c.bind_address = "127.0.0.1";
    c.game_port = 0;
    c.discovery_port = -1;
    return c;
}

const char* invented_text(std::int32_t id) {
    static std::string buffer;
    switch (id) {
        case 3907:
            return "[team] %s:";
        case 3908:
            return "%s:";
        case 690:
            return "%d kills";
        case 699:
            return "%d t";
        default:
            buffer = "#" + std::to_string(id);
            return buffer.c_str();
    }
}

// One machine: its transport and everything the process keeps once.
struct Machine {
    std::string name;
    std::unique_ptr<EnetTransport> transport;
    qnet::SessionState session;
    korv3::NetTables tables;
    std::uint8_t team_flag = 0;
    korv3::LobbyGlobals globals;
    korv3::MountedMods mods;
    korv3::ConnectScreenServices services;
    std::unique_ptr<korv3::MultiplayerGame> game;
    std::unique_ptr<korv3::LobbyScreen> lobby;
    std::vector<std::string> boxes;

    void swap_in_out() {
        std::swap(session, qnet::session_state());
        std::swap(tables, korv3::net_players());
        std::swap(team_flag, korv3::mp_session_flag);
        std::swap(globals, korv3::lobby_globals());
        std::swap(mods, korv3::mounted_mods());
        std::swap(services, korv3::connect_screen_services());
    }
};

// Runs `work` with the machine's process-wide values in place.
void as(Machine& m, const std::function<void()>& work) {
    m.swap_in_out();
    work();
    m.swap_in_out();
}

class LobbyLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : {"Hosta", "Ann", "Bob"}) add(n);
        Machine& host = *machines[0];
        ASSERT_NE(host.transport->host(), nullptr);
        bool hosted = false;
        as(host, [&] {
            korv3::net_session_init(host.transport.get());
            qnet::SessionDesc desc;
            desc.name = "Loop game";
            hosted = korv3::net_host_session(desc, "Hosta");
        });
        ASSERT_TRUE(hosted);
        for (std::size_t i = 1; i < machines.size(); ++i) ASSERT_TRUE(join(*machines[i]));
        for (auto& m : machines) enter_lobby(*m);
        ASSERT_TRUE(pump([&] {
            for (auto& m : machines) {
                if (m->game->board.players.size() != 3) return false;
                if (m != machines[0] && !m->lobby->mods_checked) return false;
            }
            return true;
        }));
    }
    void TearDown() override {
        for (auto& m : machines) {
            as(*m, [&] {
                m->lobby.reset();
                korv3::net_shutdown();
                korv3::net_clear_tables();
            });
            m->transport.reset();
        }
    }

    Machine& add(const std::string& name) {
        auto m = std::make_unique<Machine>();
        m->name = name;
        m->transport = std::make_unique<EnetTransport>(loopback());
        EnetTransport* self = m->transport.get();
        self->state().config.idle = [this, self] {
            for (auto& other : machines)
                if (other->transport.get() != self && other->transport) other->transport->service(0);
        };
        Machine* raw = m.get();
        m->services.game_text = &invented_text;
        m->services.text_box = [raw](std::int32_t kind, std::int32_t title, const std::string& t) {
            raw->boxes.push_back(std::to_string(kind) + "/" + std::to_string(title) + "/" + t);
        };
        m->services.message_box = [raw](std::int32_t kind, std::int32_t title, std::int32_t message) {
            raw->boxes.push_back(std::to_string(kind) + "/" + std::to_string(title) + "/" + std::to_string(message));
        };
        m->services.ask = [](std::int32_t, std::int32_t, std::int32_t) { return 1; };
        machines.push_back(std::move(m));
        return *machines.back();
    }

    bool join(Machine& m) {
        const std::string at = "127.0.0.1:" + std::to_string(machines[0]->transport->bound_port());
        bool joined = false;
        as(m, [&] {
            korv3::net_session_init(m.transport.get());
            joined = korv3::net_join_address(at, m.name);
        });
        return joined;
    }

    void enter_lobby(Machine& m) {
        as(m, [&] {
            m.game = std::make_unique<korv3::MultiplayerGame>(nullptr);
            m.lobby = std::make_unique<korv3::LobbyScreen>(nullptr, 0x7000, 0x6000);
            m.lobby->attach(1, m.game.get());
            m.lobby->enter();
        });
    }

    // Services every transport and runs every machine's receive and lobby
    // update until the condition holds (at most 4 s).
    bool pump(const std::function<bool()>& done, std::uint32_t ms = 4000) {
        const std::uint32_t end = enet_time_get() + ms;
        while (static_cast<std::int32_t>(end - enet_time_get()) > 0) {
            for (auto& m : machines) m->transport->service(1);
            for (auto& m : machines)
                as(*m, [&] {
                    korv3::net_receive(-1);
                    if (m->lobby) m->lobby->update(0.05);
                });
            if (done()) return true;
        }
        return done();
    }

    std::vector<std::unique_ptr<Machine>> machines;
};

std::vector<std::pair<std::uint32_t, std::int32_t>> slots_of(const korv3::MultiplayerGame& g) {
    std::vector<std::pair<std::uint32_t, std::int32_t>> out;
    for (const auto& p : g.board.players) out.emplace_back(p->id, p->slot);
    return out;
}

TEST_F(LobbyLoopback, LockReadyAndStartGiveEveryMachineTheSameSlots) {
    Machine& host = *machines[0];
    // A client's settings follow the host's: the host picks a kill limit and locks.
    as(host, [&] {
        ASSERT_TRUE(host.lobby->kills.select_value(20));
        host.lobby->on_command(13, 0, 0);
        host.lobby->on_command(11, 0, 0);
    });
    EXPECT_TRUE(host.lobby->locked);
    ASSERT_TRUE(pump([&] { return machines[1]->lobby->locked && machines[2]->lobby->locked; }));
    for (auto& m : machines) {
        EXPECT_EQ(m->lobby->kills.value(), 20) << m->name;
        EXPECT_TRUE(m->lobby->ready.enabled) << m->name;
    }
    EXPECT_FALSE(machines[1]->lobby->lock_button.enabled);
    EXPECT_FALSE(machines[1]->lobby->regen.enabled);
    // Every player checks READY; the host's START becomes possible only then.
    for (std::size_t i = 0; i < machines.size(); ++i) {
        Machine& m = *machines[i];
        EXPECT_FALSE(host.lobby->start_button.enabled);
        as(m, [&] {
            m.lobby->ready.checked = true;
            m.lobby->on_command(21, 0, 0);
        });
    }
    ASSERT_TRUE(pump([&] { return host.lobby->start_button.enabled; }));
    const auto host_slots = slots_of(*host.game);
    as(host, [&] { host.lobby->on_command(0, 0, 0); });
    EXPECT_TRUE(host.lobby->started);
    ASSERT_TRUE(pump([&] { return machines[1]->lobby->started && machines[2]->lobby->started; }));
    // The clients' start ran in their update: each copied the settings and took the host's slots.
    ASSERT_TRUE(pump([&] { return machines[1]->game->word_a == 20 && machines[2]->game->word_a == 20; }));
    for (auto& m : machines) {
        EXPECT_EQ(slots_of(*m->game), host_slots) << m->name;
        EXPECT_FALSE(m->lobby->handlers_registered) << m->name;
    }
    EXPECT_EQ(host_slots.size(), 3U);
    // A roster rebuilt after the start keeps the slots the start message gave.
    as(*machines[1], [&] { machines[1]->lobby->fill_roster(); });
    EXPECT_EQ(slots_of(*machines[1]->game), host_slots);
}

TEST_F(LobbyLoopback, AMachineWithOtherModsIsTurnedBackWithTheComparisonSentence) {
    Machine& cid = add("Cid");
    cid.mods.game_hash = 0x1234;
    cid.mods.game_names = {"Big guns"};
    cid.mods.game_hashes = {0x1234};
    ASSERT_TRUE(join(cid));
    enter_lobby(cid);
    ASSERT_TRUE(pump([&] { return cid.lobby->leaves == 1; }));
    ASSERT_EQ(cid.boxes.size(), 1U);
    EXPECT_EQ(cid.boxes[0], "48/680/Your mods don't match the host's. The host does not use: Big guns.");
    // The others, with the host's mods, stayed; the host's roster loses Cid.
    EXPECT_EQ(machines[1]->lobby->leaves, 0);
    EXPECT_TRUE(pump([&] { return machines[0]->game->board.players.size() == 3; }));
}

TEST_F(LobbyLoopback, ChatShowsControlBytesAsQuestionMarksOnEveryMachine) {
    Machine& ann = *machines[1];
    as(ann, [&] {
        ann.lobby->chat_bar = "  hi\tthere\x7f\x01  ";
        ann.lobby->on_command(2, 0, 0);
    });
    EXPECT_EQ(ann.lobby->chat_bar, "");
    // The sender sees its own line at once.
    EXPECT_EQ(ann.lobby->chat.visible(), (std::vector<std::string>{"   ", "Ann:", "hi?there??"}));
    ASSERT_TRUE(pump([&] { return machines[2]->lobby->chat.lines().size() == 3; }));
    EXPECT_EQ(machines[2]->lobby->chat.visible(), (std::vector<std::string>{"   ", "Ann:", "hi?there??"}));
    EXPECT_EQ(machines[0]->lobby->chat.lines().back(), "hi?there??");
    // A blank text is not sent and stays in the bar.
    as(ann, [&] {
        ann.lobby->chat_bar = " \t ";
        ann.lobby->on_command(2, 0, 0);
    });
    EXPECT_EQ(ann.lobby->chat_bar, " \t ");
    EXPECT_EQ(ann.lobby->chat.lines().size(), 3U);
}

TEST_F(LobbyLoopback, AKickedMachineIsToldAndLeavesTheLobby) {
    Machine& host = *machines[0];
    Machine& bob = *machines[2];
    std::uint32_t bob_id = 0;
    as(bob, [&] { bob_id = korv3::net_local_player_id(); });
    as(host, [&] {
        host.lobby->fill_roster();
        for (std::size_t i = 0; i < host.lobby->player_rows.size(); ++i)
            if (host.lobby->player_rows[i].id == bob_id) host.lobby->player_selected = static_cast<std::int32_t>(i);
        host.lobby->on_command(23, 0, 0);
        EXPECT_TRUE(host.lobby->kick2_button.enabled);
        host.lobby->on_command(9, 0, 0);
    });
    ASSERT_TRUE(pump([&] { return bob.lobby->leaves == 1; }));
    EXPECT_FALSE(bob.transport->state().active);
    EXPECT_EQ(bob.boxes, std::vector<std::string>{"48/680/707"});
    EXPECT_TRUE(pump([&] { return host.game->board.players.size() == 2 && machines[1]->game->board.players.size() == 2; }));
    // Kicking oneself is refused with a message, and nothing is sent.
    as(host, [&] {
        host.lobby->fill_roster();
        host.lobby->player_selected = 0;
        ASSERT_EQ(host.lobby->player_rows[0].id, korv3::net_local_player_id());
        host.lobby->on_command(9, 0, 0);
    });
    EXPECT_EQ(host.boxes, std::vector<std::string>{"48/680/705"});
    EXPECT_TRUE(host.transport->state().active);
}

TEST_F(LobbyLoopback, TeamsAreMadeAndJoinedAndATeamWithMembersCannotBeRemoved) {
    for (auto& m : machines) {
        m->team_flag = 1;
        as(*m, [&] { m->lobby->enter(); });
    }
    Machine& host = *machines[0];
    Machine& ann = *machines[1];
    // The team game's kill list starts at 2 kills.
    EXPECT_EQ(host.lobby->kills.items.front().second, 2);
    std::uint32_t host_id = 0;
    as(host, [&] {
        host_id = korv3::net_local_player_id();
        host.lobby->create_team("Red", 3, true);
    });
    ASSERT_TRUE(pump([&] {
        return ann.game->board.teams.size() == 1 && ann.game->board.player(host_id) != nullptr &&
               ann.game->board.player(host_id)->team != 0;
    }));
    const std::uint32_t red = ann.game->board.teams.front()->id;
    EXPECT_EQ(ann.game->board.teams.front()->colour, 3U);
    EXPECT_EQ(ann.game->board.teams.front()->leader, host_id) << "the creator who joined leads";
    // Ann selects the team's row and joins it.
    as(ann, [&] {
        ann.lobby->fill_roster();
        ann.lobby->team_selected = 0;
        ASSERT_EQ(ann.lobby->team_rows[0].kind, 2);
        ann.lobby->on_command(22, 0, 0);
        EXPECT_TRUE(ann.lobby->join_team_button.enabled);
        EXPECT_FALSE(ann.lobby->remove_team_button.enabled) << "only the host removes teams";
        ann.lobby->on_command(4, 0, 0);
    });
    std::uint32_t ann_id = 0;
    as(ann, [&] { ann_id = korv3::net_local_player_id(); });
    ASSERT_TRUE(pump([&] {
        const korv3::ScorePlayer* p = host.game->board.player(ann_id);
        return p != nullptr && p->team == red;
    }));
    // The host's team row now has members: REMOVE_TEAM stays off and command 5 removes nothing.
    as(host, [&] {
        host.lobby->fill_roster();
        host.lobby->team_selected = 0;
        host.lobby->on_command(22, 0, 0);
        EXPECT_FALSE(host.lobby->remove_team_button.enabled);
        EXPECT_TRUE(host.lobby->pick_skin_button.enabled);
        host.lobby->on_command(5, 0, 0);
    });
    pump([] { return false; }, 200);
    EXPECT_EQ(host.game->board.teams.size(), 1U);
    ASSERT_GE(host.lobby->team_rows.size(), 3U);
    EXPECT_EQ(host.lobby->team_rows[0].text, "  {#3545} Red");
}

// A machine that joins and is then busy a while (a start-up that loads files,
// a mission's load) without servicing its transport: the links it dialed to
// the others, half open when it stops, and the links it holds, stay; once it
// services again, every machine lists all four players with a connection to
// each, and nobody has seen one leave.
class LobbyLoopbackPause : public LobbyLoopback, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(LobbyLoopbackPause, AJoinerUnservicedAWhileKeepsEveryTableFull) {
    Machine& late = add("Cid");
    ASSERT_TRUE(join(late));
    // What the joiner's start-up does before it stops: one turn of its transport.
    late.transport->service(0);
    std::vector<std::uint32_t> left;
    const auto service_all_but = [&](const Machine* skipped, std::uint32_t ms) {
        const std::uint32_t end = enet_time_get() + ms;
        while (static_cast<std::int32_t>(end - enet_time_get()) > 0) {
            for (auto& m : machines)
                if (m.get() != skipped) m->transport->service(1);
            for (auto& m : machines) {
                if (m.get() == skipped) continue;
                qnet::Message message;
                while (m->transport->receive(message))
                    if (message.type == qnet::kDestroyed) left.push_back(message.id);
            }
        }
    };
    service_all_but(&late, GetParam());
    const auto full = [&] {
        for (auto& m : machines) {
            std::vector<qnet::PlayerEntry> players;
            (void)m->transport->players(players);
            if (players.size() != 4) return false;
            for (const auto& p : players)
                if (!m->transport->player_connected(p.id)) return false;
        }
        return true;
    };
    const std::uint32_t end = enet_time_get() + 4000;
    while (!full() && static_cast<std::int32_t>(end - enet_time_get()) > 0) service_all_but(nullptr, 50);
    EXPECT_TRUE(full());
    EXPECT_TRUE(left.empty()) << left.size() << " left, the first " << left.front();
}

INSTANTIATE_TEST_SUITE_P(Pauses, LobbyLoopbackPause, ::testing::Values(3000U, 8000U));

}  // namespace
}  // namespace sdlfe
