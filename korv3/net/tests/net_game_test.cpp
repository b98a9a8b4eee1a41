#include "korv3/net/net_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qdeclient/declient.h"
#include "draxel/qeffect/anim_save.h"
#include "draxel/qutil/math3d.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/session.h"
#include "korv3/net/tests/fake_net_world.h"
#include "korv3/net/tests/fake_transport.h"
#include "testing/testing.h"

namespace korv3 {
namespace {

using Bytes = std::vector<std::uint8_t>;
using kv3test::as_mech;
using kv3test::as_vehicle;

void put32(Bytes& m, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) m[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
void putf(Bytes& m, std::size_t at, float f) {
    put32(m, at, std::bit_cast<std::uint32_t>(f));
}
std::uint32_t get32(const Bytes& m, std::size_t at) {
    return m[at] | (m[at + 1] << 8) | (m[at + 2] << 16) | (static_cast<std::uint32_t>(m[at + 3]) << 24);
}
float getf(const Bytes& m, std::size_t at) {
    return std::bit_cast<float>(get32(m, at));
}
Bytes msg(std::uint16_t type, std::uint32_t length) {
    Bytes m(length, 0);
    m[0] = static_cast<std::uint8_t>(type);
    m[1] = static_cast<std::uint8_t>(type >> 8);
    m[2] = static_cast<std::uint8_t>(length);
    m[3] = static_cast<std::uint8_t>(length >> 8);
    return m;
}

// A kind-2 data block with a configuration of the chassis that passes its rules.
Bytes data_block(std::int32_t block_chassis, std::int32_t config_chassis, std::int32_t loadout = 0) {
    MechConfig config(config_chassis, nullptr);
    const std::vector<std::uint32_t> words = config.to_remote();
    const std::uint32_t n = words[0] & 0xFFFFU;
    Bytes b(12 + n, 0);
    put32(b, 0, 2);
    put32(b, 4, static_cast<std::uint32_t>(loadout));
    put32(b, 8, static_cast<std::uint32_t>(block_chassis));
    std::memcpy(b.data() + 12, words.data(), std::min<std::size_t>(n, words.size() * 4));
    return b;
}

// A state message at a position, alive, with the state word's other bits as given.
Bytes state_at(float x, float y, float z, std::uint32_t word = 0) {
    Bytes m = msg(15, 60);
    putf(m, 4, x);
    putf(m, 8, y);
    putf(m, 12, z);
    put32(m, 56, word);
    return m;
}

// The dispatch fuzz target's input: a host flag byte, then for each message
// its sender (u32) and length (u16) before its bytes.
std::string dispatch_seed(bool host, const std::vector<std::pair<std::uint32_t, Bytes>>& messages) {
    std::string out(1, host ? '\1' : '\0');
    for (const auto& [sender, m] : messages) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>(sender >> (8 * i));
        out += static_cast<char>(m.size() & 255U);
        out += static_cast<char>(m.size() >> 8);
        out.append(m.begin(), m.end());
    }
    return out;
}

// One machine of a session over the in-memory transport: its local player,
// the host's id, the table's players and the recording world.
class NetGame : public ::testing::Test {
protected:
    void SetUp() override {
        set_stock_tables(&kv3test::invented_stock_tables());
        world = std::make_unique<kv3test::FakeNetWorld>();
    }
    void TearDown() override {
        world.reset();
        net_shutdown();
        qnet::session_state() = qnet::SessionState{};
        net_clear_tables();
        accepted_configs().clear();
        set_stock_tables(nullptr);
    }
    // This machine is player `me`; the host is player `host`; players 1 to 4 are in the table.
    void machine(std::uint32_t me, std::uint32_t host) {
        net_session_init(&transport);
        qnet::SessionState& s = qnet::session_state();
        s.in_session = true;
        s.local_player = std::make_unique<LocalPlayer>();
        s.local_player->id = me;
        s.host_player_id = host;
        transport.host_id = host;
        for (std::uint32_t id = 1; id <= 4; ++id) net_add_player(id, "P" + std::to_string(id), "");
        net_game_install();
    }
    // Player `id` has published a block and sent a first state: its entity exists.
    VehicleRecord* remote(std::uint32_t id, float x = 0.0F) {
        transport.player_data[id] = data_block(5, 5);
        const Bytes s = state_at(x, 0.0F, 0.0F);
        net_dispatch(id, s.data(), s.size());
        return remote_entity_by_id(id);
    }
    std::vector<kv3test::Sent> sent_of(std::uint16_t type) const {
        std::vector<kv3test::Sent> out;
        for (const kv3test::Sent& s : transport.sent)
            if (s.bytes.size() >= 2 && (s.bytes[0] | (s.bytes[1] << 8)) == type) out.push_back(s);
        return out;
    }

    kv3test::FakeTransport transport;
    std::unique_ptr<kv3test::FakeNetWorld> world;
};

// ---- The catalogue: each sender's bytes against the layout, field by field.

TEST_F(NetGame, SentMessagesHaveTheirGoldenLayouts) {
    machine(1, 1);
    VehicleRecord* two = remote(2);
    ASSERT_NE(two, nullptr);
    VehicleRecord* me = as_vehicle(&world->local);
    world->local.position[0] = 1.5F;
    world->local.position[1] = -2.0F;
    world->local.position[2] = 8.0F;
    world->time_left = 42.5F;
    world->score_players = {1, 2};
    world->kills[1] = 3;
    world->self_kills[2] = 1;
    transport.sent.clear();
    net_send_event(me, 18, 0);
    net_send_event(me, 23, 7);
    net_send_event(me, 19, reinterpret_cast<std::uintptr_t>(two));
    net_send_event(me, 17, reinterpret_cast<std::uintptr_t>(&world->record));
    net_send_push(two, 2.0F, 0.5F, -0.25F);
    net_send_part_destroyed(two, 6);
    net_resend_crater(3, world->local.position, 4.0F);
    struct Golden {
        std::uint16_t type;
        Bytes bytes;
        bool guaranteed;
        std::uint32_t to;
    };
    const auto f = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    const auto le = [](std::initializer_list<std::uint32_t> words) {
        Bytes b;
        for (std::uint32_t w : words)
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
        return b;
    };
    const std::vector<Golden> want = {
        {18, le({0x00100012U, f(1.5F), f(-2.0F), f(8.0F)}), true, 0},
        {23, le({0x00080017U, 7}), false, 0},
        {19, le({0x000C0013U, 1, 2}), true, 0},
        {20, [&] {
             Bytes b = {20, 0, 30, 0, 2, 0};
             // The kill notice just sent counted player 2's kill before the table went out.
             const Bytes rows = le({1, 3, 0, 2, 1, 1});
             b.insert(b.end(), rows.begin(), rows.end());
             return b;
         }(),
         true, 0},
        {17, le({0x000C0011U, 0, f(42.5F)}), false, 0},
        {24, le({0x00100018U, f(2.0F), f(0.5F), f(-0.25F)}), false, 2},
        {33, le({0x00100021U, 1, 2, 6}), false, 0},
        {25, le({0x001C0019U, 0x80, 3, f(1.5F), f(-2.0F), f(8.0F), f(4.0F)}), true, 0},
    };
    ASSERT_EQ(transport.sent.size(), want.size());
    std::vector<std::pair<std::uint32_t, Bytes>> seed = {{2, state_at(1, 2, 3)}};
    for (const Golden& g : want) seed.emplace_back(2, g.bytes);
    kv3test::save_seed("fuzz_net_dispatch", "catalogue_host", dispatch_seed(true, seed));
    kv3test::save_seed("fuzz_net_dispatch", "catalogue_client", dispatch_seed(false, seed));
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(transport.sent[i].bytes, want[i].bytes) << "type " << want[i].type;
        EXPECT_EQ(transport.sent[i].guaranteed, want[i].guaranteed) << "type " << want[i].type;
        EXPECT_EQ(transport.sent[i].to, want[i].to) << "type " << want[i].type;
    }
}

TEST_F(NetGame, TheStateMessageCarriesEachFieldAtItsOffset) {
    machine(1, 1);
    VehicleRecord* two = remote(2);
    kv3test::FakeMech& m = world->local;
    m.position[0] = 10.0F;
    m.position[1] = 1.0F;
    m.position[2] = -4.0F;
    m.view.velocity[0] = 1.0F;
    m.view.velocity[1] = -0.5F;
    m.view.velocity[2] = 1000.0F;  // beyond 16 bits once scaled
    const float h = 0.3F;
    m.view.orientation[0] = std::cos(h);
    m.view.orientation[2] = std::sin(h);
    m.view.has_controls = true;
    m.view.throttle_command = 2.0F;  // clamped
    m.view.turn = -0.5F;
    m.view.motion_state = 5;
    m.view.shut_down = true;
    m.view.crouched = true;
    m.view.blend_selector = 0;
    m.view.first_action = 3;
    NetVehicleState& s = net_state(as_vehicle(&m));
    net_queue_fire(as_vehicle(&m), 2, 1, two);
    net_queue_fire(as_vehicle(&m), 17, 2, nullptr);
    s.part_marks = (1U << 1) | (1U << 7) | (1U << 9);
    m.parts[1] = {1.0F, 0.001F, 0.0F};
    const Bytes out = net_build_state(as_vehicle(&m));
    kv3test::save_seed("fuzz_net_apply_state", "events_and_parts", std::string(out.begin(), out.end()));
    // 60 + 2 events + 3 counted part words (type 9 is counted but never written).
    ASSERT_EQ(out.size(), 60U + 2 + 12);
    EXPECT_EQ(out[2] | (out[3] << 8), 74);
    EXPECT_EQ(getf(out, 4), 10.0F);
    EXPECT_EQ(getf(out, 12), -4.0F);
    EXPECT_EQ(static_cast<std::int16_t>(out[16] | (out[17] << 8)), 127);
    EXPECT_EQ(static_cast<std::int16_t>(out[18] | (out[19] << 8)), -63);
    EXPECT_EQ(static_cast<std::int16_t>(out[20] | (out[21] << 8)), 32767) << "capped, not wrapped";
    EXPECT_FLOAT_EQ(getf(out, 24), h);
    EXPECT_EQ(static_cast<std::int8_t>(out[36]), 127);
    EXPECT_EQ(static_cast<std::int8_t>(out[37]), -63);
    const std::uint32_t word = get32(out, 56);
    EXPECT_EQ((word >> 2) & 31U, 5U);
    EXPECT_EQ((word >> 7) & 15U, 3U);
    EXPECT_EQ((word >> 11) & 1U, 0U);
    EXPECT_EQ((word >> 12) & 127U, 2U);
    EXPECT_EQ((word >> 19) & 15U, 3U);
    EXPECT_EQ((word >> 24) & 1U, 1U);
    EXPECT_EQ((word >> 31) & 1U, 1U);
    EXPECT_EQ(out[60], 0x40 | 0x10 | 2) << "weapon 2, kind 1, at a remote target";
    EXPECT_EQ(out[61], 0x20 | 1) << "weapon 17 & 15, kind 2, no target";
    EXPECT_EQ(get32(out, 62), 1U | (255U << 8) | (1U << 16) | (0U << 24));
    EXPECT_EQ(get32(out, 66), 7U) << "a marked type without its part sends the type alone";
    EXPECT_EQ(get32(out, 70), 0U) << "a counted word of type 9 stays 0";
}

TEST(NetValues, PartBytesSendAnyRemainderAsAtLeastOne) {
    const std::pair<float, int> cases[] = {{0.0F, 0},      {0.001F, 1},   {1.0F, 255},
                                           {0.5F, 128},    {-0.2F, 0},    {1.5F, 255},
                                           {std::nanf(""), 0}, {0.999F, 255}};
    for (const auto& [value, byte] : cases) EXPECT_EQ(part_byte(value), byte) << value;
}

TEST(NetValues, TheStateIntervalFallsWithThePlayers) {
    const std::pair<int, float> cases[] = {{1, 0.5F},        {2, 1.0F / 7.0F}, {4, 1.0F / 7.0F}, {5, 0.2F},
                                           {6, 0.25F},       {7, 2.0F / 7.0F}, {8, 1.0F / 3.0F}, {9, 0.5F},
                                           {0, 0.5F}};
    for (const auto& [players, interval] : cases) EXPECT_EQ(state_interval(players), interval) << players;
}

TEST(NetValues, SpawnOffsetsByPlayerNumber) {
    const std::pair<int, std::array<float, 2>> cases[] = {
        {-3, {-10, 10}}, {0, {-10, 10}}, {1, {0, 10}},   {2, {10, 10}},   {3, {10, 0}},
        {4, {10, -10}},  {5, {0, -10}},  {6, {-10, -10}}, {7, {-10, 0}}, {8, {-10, -10}}, {40, {-10, -10}}};
    for (const auto& [k, offset] : cases) EXPECT_EQ(spawn_offset(k), offset) << k;
}

// The fast exponential's bits: int(x x 12102200 as a float product) + 0x3F800000.
TEST(NetValues, FastExpIsBitExact) {
    for (float x : {-6.5F / 30.0F, -0.3F / 30.0F, -0.01F, -1.0F, -3.25F, 0.0F, 0.125F, -0.7F * 0.0333F,
                    -2.0F * 0.016666F}) {
        const float product = x * 12102200.0F;
        const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(product) + 0x3F800000);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(fast_exp(x)), bits) << x;
    }
}

// ---- Dispatch.

TEST_F(NetGame, APingWithoutAnEntityIsDroppedAndTheFirstStateMakesAndAppliesIt) {
    machine(1, 1);
    transport.player_data[2] = data_block(5, 5, 1);
    Bytes ping = msg(16, 20);
    put32(ping, 4, 9);
    net_dispatch(2, ping.data(), ping.size());
    EXPECT_EQ(remote_entity_by_id(2), nullptr);
    EXPECT_TRUE(world->calls.empty());
    Bytes s = state_at(3.0F, 4.0F, 5.0F);
    s[36] = 127;  // full throttle: only an applied state sets the controls
    net_dispatch(2, s.data(), s.size());
    VehicleRecord* e = remote_entity_by_id(2);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(world->called("make 2 5"));
    EXPECT_TRUE(world->called("loadout 1"));
    EXPECT_EQ(as_mech(e)->position[1], 4.0F);
    EXPECT_NEAR(as_mech(e)->throttle, 1.0F, 1e-5F);
    EXPECT_EQ(get32(Bytes(net_state(e).state.begin(), net_state(e).state.end()), 4),
              std::bit_cast<std::uint32_t>(3.0F));
    // Now the ping counts.
    net_dispatch(2, ping.data(), ping.size());
    EXPECT_EQ(net_state(e).last_ping_in[0], 9U);
}

// A copy's motion step reads its owner's queued action from the word of the
// last state applied; a short state leaves it, and the local mech has none.
TEST_F(NetGame, TheOwnersStateWordIsTheLastAppliedOnes) {
    machine(1, 1);
    VehicleRecord* e = remote(2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(owner_state_word(e), 0U);
    const std::uint32_t limp = 9U << 7 | 1U << 2;
    Bytes s = state_at(0.0F, 0.0F, 0.0F, limp);
    net_dispatch(2, s.data(), s.size());
    EXPECT_EQ(owner_state_word(e), limp);
    Bytes shorter = state_at(0.0F, 0.0F, 0.0F, 0);
    shorter.resize(59);
    net_dispatch(2, shorter.data(), shorter.size());
    EXPECT_EQ(owner_state_word(e), limp);
    EXPECT_EQ(owner_state_word(as_vehicle(&world->local)), 0U);
    EXPECT_EQ(owner_state_word(nullptr), 0U);
}

TEST_F(NetGame, AShortFirstStateTakesTheBytesItHasAsItsFirstPosition) {
    machine(1, 1);
    transport.player_data[2] = data_block(5, 5);
    Bytes s = state_at(3.0F, 4.0F, 0.0F);
    putf(s, 12, std::bit_cast<float>(0x41200000U));  // 10.0, of which only three bytes arrive
    s.resize(15);
    net_dispatch(2, s.data(), s.size());
    VehicleRecord* e = remote_entity_by_id(2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(as_mech(e)->position[0], 3.0F);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(as_mech(e)->position[2]), 0x00200000U) << "last byte zero";
    EXPECT_FALSE(net_state(e).remote && net_state(e).state[4] != 0) << "a state under 60 bytes is not applied";
}

TEST_F(NetGame, BlocksThatMakeNoMech) {
    machine(1, 1);
    struct Case {
        const char* what;
        Bytes block;
    };
    Bytes kind3 = data_block(5, 5);
    put32(kind3, 0, 3);
    Bytes forty = data_block(5, 5);
    forty.resize(40);
    const std::vector<Case> cases = {
        {"none", {}},
        {"kind 3", kind3},
        {"40 bytes", forty},
        {"chassis -1", data_block(-1, 5)},
        {"chassis 99 of no table", data_block(99, 99)},
        {"chassis other than the configuration's", data_block(4, 5)},
    };
    std::uint32_t id = 1;
    for (const Case& c : cases) {
        ++id;
        if (!c.block.empty()) transport.player_data[id] = c.block;
        const Bytes s = state_at(0, 0, 0);
        net_dispatch(id, s.data(), s.size());
        EXPECT_EQ(remote_entity_by_id(id), nullptr) << c.what;
        EXPECT_FALSE(world->called("make " + std::to_string(id))) << c.what;
        transport.player_data.erase(id);
        if (id == 4) {
            // Players 2 to 4 only exist in the table; the rest share the last id.
            id = 1;
        }
    }
    EXPECT_TRUE(accepted_configs().empty());
}

TEST_F(NetGame, AChassisSevenConfigurationGetsNoFreePass) {
    machine(1, 1);
    MechConfig seven(7, nullptr);
    seven.armor[0] = 100000;  // far beyond its armour tons
    ASSERT_TRUE(seven.is_valid(false)) << "the lab's own check passes chassis 7 as it is";
    EXPECT_FALSE(seven.fits_rules());
    const std::vector<std::uint32_t> words = seven.to_remote();
    const std::uint32_t n = words[0] & 0xFFFFU;
    Bytes b(12 + n, 0);
    put32(b, 0, 2);
    put32(b, 8, 7);
    std::memcpy(b.data() + 12, words.data(), std::min<std::size_t>(n, words.size() * 4));
    transport.player_data[2] = b;
    const Bytes s = state_at(0, 0, 0);
    net_dispatch(2, s.data(), s.size());
    EXPECT_EQ(remote_entity_by_id(2), nullptr);
    // A fair chassis 7 fit-out is accepted.
    transport.player_data[3] = data_block(7, 7);
    net_dispatch(3, s.data(), s.size());
    EXPECT_NE(remote_entity_by_id(3), nullptr);
}

// ---- Kills, scores and the game's end.

TEST_F(NetGame, KillNoticesNameAndCountByTheirKind) {
    machine(1, 1);
    ASSERT_NE(remote(2), nullptr);
    ASSERT_NE(remote(3), nullptr);
    world->teams = {{2, 5}, {3, 5}, {1, 6}};
    world->score_players = {1, 2, 3};
    Bytes kill = msg(19, 12);
    // A self-kill: text 3850, counted through the self-kill entry, the limit not consulted.
    put32(kill, 4, 2);
    put32(kill, 8, 2);
    net_dispatch(2, kill.data(), kill.size());
    EXPECT_TRUE(world->called("text 3850 P2 5"));
    EXPECT_EQ(world->self_kills[2], 1);
    EXPECT_EQ(world->end_state, 0);
    // Team mates: text 3849, nothing counted.
    put32(kill, 4, 3);
    put32(kill, 8, 2);
    net_dispatch(3, kill.data(), kill.size());
    EXPECT_TRUE(world->called("text 3849 P3 P2"));
    EXPECT_FALSE(world->called("kill "));
    // Across teams: counted, and the kill limit ends the game at once.
    world->kills[1] = 2;
    put32(kill, 8, 1);
    net_dispatch(3, kill.data(), kill.size());
    EXPECT_TRUE(world->called("text 3849 P3 Local"));
    EXPECT_EQ(world->kills[1], 3);
    EXPECT_EQ(world->end_state, 2);
    EXPECT_EQ(world->next_notice, world->game_clock);
    // Each counted notice sent the score table.
    EXPECT_EQ(sent_of(20).size(), 3U);
}

// The host has no copy of the victim's mech (its first state has not come, or
// the copy is gone): the victim's own notice of its death still counts there,
// its limit ends the game, and a joiner without the host's copy takes the
// score table and the game's end.
TEST_F(NetGame, AKillFromAPlayerWithoutACopyHereCountsAndEndsTheGame) {
    machine(1, 1);
    ASSERT_NE(remote(3), nullptr);
    ASSERT_EQ(remote_entity_by_id(2), nullptr);
    world->teams = {{2, 5}, {3, 6}, {1, 7}};
    world->score_players = {1, 2, 3};
    world->record.kill_limit = 1;
    Bytes kill = msg(19, 12);
    put32(kill, 4, 2);
    put32(kill, 8, 1);
    net_dispatch(2, kill.data(), kill.size());
    EXPECT_EQ(world->kills[1], 1);
    EXPECT_EQ(world->end_state, 2);
    EXPECT_EQ(sent_of(20).size(), 1U);
    EXPECT_EQ(remote_entity_by_id(2), nullptr) << "a kill notice makes no copy";
    TearDown();
    SetUp();
    machine(2, 1);
    ASSERT_EQ(remote_entity_by_id(1), nullptr);
    Bytes scores = msg(20, 18);
    scores[4] = 1;
    put32(scores, 6, 1);
    put32(scores, 10, 1);
    net_dispatch(1, scores.data(), scores.size());
    EXPECT_TRUE(world->called("set kills 1 1"));
    Bytes end = msg(17, 12);
    put32(end, 4, 2);
    net_dispatch(1, end.data(), end.size());
    EXPECT_EQ(world->end_state, 3);
}

TEST_F(NetGame, AKillAScoreTableAndAGameEndFromANonHostAreRefused) {
    machine(2, 1);  // this machine is a client; player 1 hosts
    ASSERT_NE(remote(1), nullptr);
    ASSERT_NE(remote(3), nullptr);
    world->calls.clear();
    Bytes kill = msg(19, 12);
    put32(kill, 4, 4);  // player 3 announces player 4's death
    put32(kill, 8, 3);
    net_dispatch(3, kill.data(), kill.size());
    Bytes scores = msg(20, 18);
    scores[4] = 1;
    put32(scores, 6, 3);
    put32(scores, 10, 99);
    net_dispatch(3, scores.data(), scores.size());
    Bytes end = msg(17, 12);
    put32(end, 4, 2);
    net_dispatch(3, end.data(), end.size());
    EXPECT_TRUE(world->calls.empty()) << world->calls.front();
    EXPECT_EQ(world->end_state, 0);
    // The same from the host count.
    net_dispatch(1, scores.data(), scores.size());
    EXPECT_TRUE(world->called("set kills 3 99"));
    net_dispatch(1, end.data(), end.size());
    EXPECT_TRUE(world->called("text 2475"));
    EXPECT_EQ(world->end_state, 3);
    // A player's own death counts from itself.
    put32(kill, 4, 3);
    net_dispatch(3, kill.data(), kill.size());
    EXPECT_TRUE(world->called("text 3850 P3"));
}

TEST_F(NetGame, TheRunningNoticeChangesNothingButTellsTheEngine) {
    machine(1, 1);
    ASSERT_NE(remote(2), nullptr);
    int heard = 0;
    static int* heard_at = nullptr;
    heard_at = &heard;
    net_callbacks().notice_hook = [](float, std::uint32_t) { ++*heard_at; };
    world->calls.clear();
    Bytes notice = msg(17, 12);
    net_on_game_notice(1, notice.data(), notice.size());
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(world->end_state, 0);
    EXPECT_TRUE(world->calls.empty());
}

// ---- Craters.

TEST_F(NetGame, CratersAreMadeOnlyWhenTheHostConfirmsThem) {
    machine(2, 1);  // a client
    ASSERT_NE(remote(1), nullptr);
    VehicleRecord* ai = remote(3);
    float p[3] = {1, 2, 3};
    float size = 2.0F;
    EXPECT_FALSE(net_crater_made(ai, 1, p, &size)) << "another's crater is not made here";
    EXPECT_TRUE(sent_of(25).empty());
    EXPECT_FALSE(net_crater_made(as_vehicle(&world->local), 1, p, &size));
    ASSERT_EQ(sent_of(25).size(), 1U) << "our own goes to the host as a request";
    EXPECT_EQ(get32(sent_of(25)[0].bytes, 4), 0U);
    Bytes request = sent_of(25)[0].bytes;
    // Unconfirmed, or confirmed by a non-host: not made.
    net_dispatch(1, request.data(), request.size());
    put32(request, 4, 0x80);
    net_dispatch(3, request.data(), request.size());
    EXPECT_FALSE(world->called("crater"));
    net_dispatch(1, request.data(), request.size());
    EXPECT_TRUE(world->called("crater 1 -2.0"));
    // The placement's own ask (a negative size) is made here.
    float ours = -2.0F;
    EXPECT_TRUE(net_crater_made(nullptr, 1, p, &ours));
    EXPECT_EQ(ours, 2.0F);
}

// The decal module asks the installed game before every crater: the local
// mech's own goes to the host and is not made yet, another's is not made, a
// network game's own placement (a negative size) is. The effect module's
// plays and the wreck list's respawn are hooked as well; remove empties all
// three slots again.
TEST_F(NetGame, TheInstallHooksTheDecalCratersAndTheRespawnAndRemoveUnhooksThem) {
    qdec::filters() = qdec::Filters{};
    wreck_callbacks().respawn = nullptr;
    machine(2, 1);
    ASSERT_NE(qdec::filters().crater, nullptr);
    EXPECT_EQ(wreck_callbacks().respawn, &net_respawn_local);
    static int local_node = 0;
    static int other_node = 0;
    net_callbacks().node_mech = [](void* node, std::int32_t, std::int32_t, std::int32_t) -> VehicleRecord* {
        return node == &local_node ? as_vehicle(&kv3test::FakeNetWorld::w().local) : nullptr;
    };
    struct Case {
        void* owner;
        float radius;
        std::int32_t made;
        float radius_after;
        std::size_t requests;
    };
    const Case cases[] = {
        {&other_node, 2.0F, 0, 2.0F, 0},  // another's crater waits for the host's
        {nullptr, 2.0F, 0, 2.0F, 0},      // an ownerless explosion's too
        {&local_node, 2.5F, 0, 2.5F, 1},  // ours: a request to the host, made when confirmed
        {nullptr, -3.0F, 1, 3.0F, 1},     // the network game's own placement
    };
    for (const Case& c : cases) {
        qdec::MarkRecord r;
        r.owner = c.owner;
        r.radius = c.radius;
        r.centre[0] = 1.0F;
        r.centre[1] = 2.0F;
        r.centre[2] = 3.0F;
        EXPECT_EQ(qdec::filters().crater(&r), c.made) << c.radius;
        EXPECT_EQ(r.radius, c.radius_after);
        ASSERT_EQ(sent_of(25).size(), c.requests) << c.radius;
    }
    const Bytes request = sent_of(25)[0].bytes;
    EXPECT_EQ(get32(request, 4), 0U);
    EXPECT_EQ(get32(request, 8), 0U) << "the decal module's one crater kind";
    EXPECT_EQ(getf(request, 12), 1.0F);
    EXPECT_EQ(getf(request, 20), 3.0F);
    EXPECT_EQ(getf(request, 24), 2.5F);
    // The effect module's plays marked for the network go out with their kind's size.
    ASSERT_NE(qeff::anim_save_state().network, nullptr);
    qeff::PlayRecord play;
    play.bytes[0] = 2;  // a play along a direction: 56 bytes
    std::memcpy(play.bytes + 8, "lamp_02", 7);
    qeff::anim_save_state().network(&play);
    ASSERT_EQ(sent_of(26).size(), 1U);
    EXPECT_EQ(sent_of(26)[0].bytes.size(), 60U);
    EXPECT_EQ(sent_of(26)[0].bytes[4 + 8], 'l');
    net_game_remove();
    EXPECT_EQ(qdec::filters().crater, nullptr);
    EXPECT_EQ(wreck_callbacks().respawn, nullptr);
    EXPECT_EQ(qeff::anim_save_state().network, nullptr);
}

// A crater the decal module keeps: radius 5 at (10, 0, -4), in its bytes
// (flags, rim points, material, slope, depth, radius, centre, a zero).
void keep_one_crater() {
    qdec::reset();
    const qdec::MarkRecord shape;
    Bytes mark(40, 0);
    put32(mark, 0, shape.flags);
    put32(mark, 4, 7);
    put32(mark, 8, 0xFFFFFFFFU);
    putf(mark, 16, shape.depth);
    putf(mark, 20, 5.0F);
    putf(mark, 24, 10.0F);
    putf(mark, 32, -4.0F);
    ASSERT_TRUE(qdec::mark_add(1, mark.data(), mark.size()));
}

// A crater made before a player joined reaches that player: the host sends
// every kept crater, confirmed, when it makes the new player's mech.
TEST_F(NetGame, TheHostSendsItsKeptCratersWhenItMakesANewPlayersMech) {
    keep_one_crater();
    machine(1, 1);
    ASSERT_NE(remote(2), nullptr);
    qdec::reset();
    ASSERT_EQ(sent_of(25).size(), 1U);
    const Bytes m = sent_of(25)[0].bytes;
    EXPECT_EQ(get32(m, 4), 0x80U) << "confirmed";
    EXPECT_EQ(get32(m, 8), 0U);
    EXPECT_EQ(getf(m, 12), 10.0F);
    EXPECT_EQ(getf(m, 20), -4.0F);
    EXPECT_EQ(getf(m, 24), 5.0F);
}

TEST_F(NetGame, AClientLeavesTheCraterCatchUpToTheHost) {
    keep_one_crater();
    machine(2, 1);
    ASSERT_NE(remote(3), nullptr);
    qdec::reset();
    EXPECT_TRUE(sent_of(25).empty());
}

TEST_F(NetGame, TheHostChecksCraterRequestsAndConfirmsThePlacedOnes) {
    machine(1, 1);
    ASSERT_NE(remote(2), nullptr);
    struct Case {
        std::uint32_t kind;
        float x;
        float size;
        bool made;
    };
    const Case cases[] = {{0, 0, 2.0F, true},  {0, 0, 64.5F, false}, {0, 0, -2.0F, true},   {4, 0, 2.0F, false},
                          {0, 1e6F, 2.0F, false}, {0, 0, 0.2F, false},  {3, -1e5F, 64.0F, true},
                          {0, std::nanf(""), 2.0F, false}, {0, 0, std::nanf(""), false}};
    for (const Case& c : cases) {
        world->calls.clear();
        transport.sent.clear();
        Bytes m = msg(25, 28);
        put32(m, 8, c.kind);
        putf(m, 12, c.x);
        putf(m, 24, c.size);
        net_dispatch(2, m.data(), m.size());
        EXPECT_EQ(world->called("crater"), c.made) << c.kind << " " << c.x << " " << c.size;
        ASSERT_EQ(sent_of(25).size(), c.made ? 1U : 0U);
        if (c.made) {
            EXPECT_EQ(get32(sent_of(25)[0].bytes, 4), 0x80U);
        }
    }
}

// ---- Pings.

TEST_F(NetGame, PingsCycleThroughTheEntitiesInOrder) {
    machine(1, 1);
    ASSERT_NE(remote(2), nullptr);
    ASSERT_NE(remote(4), nullptr);
    ASSERT_NE(remote(3), nullptr);
    transport.sent.clear();
    for (int i = 0; i < 4; ++i) net_send_event(as_vehicle(&world->local), 16, 0);
    const auto pings = sent_of(16);
    ASSERT_EQ(pings.size(), 4U);
    const std::uint32_t order[] = {2, 4, 3, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pings[static_cast<std::size_t>(i)].to, order[i]);
        EXPECT_EQ(get32(pings[static_cast<std::size_t>(i)].bytes, 4), static_cast<std::uint32_t>(i + 1));
    }
}

TEST_F(NetGame, APingEchoGivesTheDelay) {
    machine(1, 1);
    VehicleRecord* e = remote(2);
    NetVehicleState& s = net_state(e);
    s.ping_sent = 5;
    s.ping_send_time = 1000;
    world->clock = 1300;
    remote_entity_registry().last_acknowledgement = 700;
    Bytes ping = msg(16, 20);
    put32(ping, 8, 5);     // echo
    put32(ping, 12, 600);  // stamp: D = 100
    put32(ping, 16, 40);   // held
    net_dispatch(2, ping.data(), ping.size());
    EXPECT_FLOAT_EQ(s.delay, (300 - 40 - 100) * 0.0005F);
    put32(ping, 8, 4);
    net_dispatch(2, ping.data(), ping.size());
    EXPECT_EQ(s.delay, 0.0F);
}

// ---- Activations, pushes, parts, actions.

TEST_F(NetGame, ActivationsOfTheStationAreNeverSentAndKnownNodesOnlyAreTaken) {
    machine(1, 1);
    ASSERT_NE(remote(2), nullptr);
    std::uint8_t record[96] = {};
    // The record's kind, then its name at 8.
    record[0] = 1;
    std::memcpy(record + 8, "x_mfb_station_01", 16);
    net_send_activation(record, sizeof record);
    EXPECT_TRUE(sent_of(26).empty());
    std::memcpy(record + 8, "lamp_02\0\0\0\0\0\0\0\0\0", 16);
    net_send_activation(record, sizeof record);
    ASSERT_EQ(sent_of(26).size(), 1U);
    EXPECT_EQ(sent_of(26)[0].bytes.size(), 100U) << "4 + the record's size, zero past 80";
    Bytes m = msg(26, 84);
    put32(m, 4 + 40, 500);  // a node not in use
    net_dispatch(2, m.data(), m.size());
    EXPECT_FALSE(world->called("activation"));
    put32(m, 4 + 40, 0xFFFFFFFFU);
    net_dispatch(2, m.data(), m.size());
    EXPECT_TRUE(world->called("activation"));
    // While an activation is applied nothing is sent back.
    remote_entity_registry().applying_remote_event = 1;
    net_send_activation(record, sizeof record);
    EXPECT_EQ(sent_of(26).size(), 1U);
    remote_entity_registry().applying_remote_event = 0;
}

TEST_F(NetGame, PushesMustBeFiniteAndAreBounded) {
    machine(1, 1);
    ASSERT_NE(remote(2), nullptr);
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float damage, dx, dz;
        const char* call;
    };
    const Case cases[] = {{2.0F, 1.0F, -1.0F, "push 2.000000 1.000000 -1.000000"},
                          {nan, 1.0F, 1.0F, nullptr},
                          {1.0F, inf, 1.0F, nullptr},
                          {1e9F, 1e9F, -1e9F, "push 100.000000 50.000000 -50.000000"},
                          {-5.0F, 0.0F, 0.0F, "push 0.000000 0.000000 0.000000"}};
    for (const Case& c : cases) {
        world->calls.clear();
        Bytes m = msg(24, 16);
        putf(m, 4, c.damage);
        putf(m, 8, c.dx);
        putf(m, 12, c.dz);
        net_dispatch(2, m.data(), m.size());
        if (c.call == nullptr)
            EXPECT_TRUE(world->calls.empty()) << c.damage << " " << c.dx;
        else
            EXPECT_EQ(world->calls, std::vector<std::string>{c.call});
    }
}

TEST_F(NetGame, APartIsDestroyedOnlyForOurMechByItsAttacker) {
    machine(1, 1);
    ASSERT_NE(remote(2), nullptr);
    ASSERT_NE(remote(3), nullptr);
    const std::uint32_t cases[][3] = {{3, 1, 0}, {2, 3, 0}, {2, 1, 1}};  // attacker, owner, taken
    for (const auto& c : cases) {
        world->calls.clear();
        Bytes m = msg(33, 16);
        put32(m, 4, c[0]);
        put32(m, 8, c[1]);
        put32(m, 12, 6);
        net_dispatch(2, m.data(), m.size());
        EXPECT_EQ(world->called("part destroyed 6"), c[2] == 1) << c[0] << " " << c[1];
    }
}

// ---- Remote players.

TEST_F(NetGame, ANonFiniteStateIsDroppedWhole) {
    machine(1, 1);
    VehicleRecord* e = remote(2, 5.0F);
    const auto before = net_state(e).state;
    for (std::size_t at : {4U, 8U, 12U, 24U, 28U, 32U, 40U, 44U, 48U}) {
        Bytes s = state_at(1, 1, 1);
        putf(s, at, std::nanf(""));
        net_dispatch(2, s.data(), s.size());
        EXPECT_EQ(net_state(e).state, before) << at;
        putf(s, at, std::numeric_limits<float>::infinity());
        net_dispatch(2, s.data(), s.size());
        EXPECT_EQ(net_state(e).state, before) << at;
    }
    Bytes respawn = msg(18, 16);
    putf(respawn, 8, std::nanf(""));
    as_mech(e)->view.alive = false;
    net_dispatch(2, respawn.data(), respawn.size());
    EXPECT_FALSE(world->called("rebuild"));
}

TEST_F(NetGame, TheTwentySixthSendCarriesEveryPart) {
    machine(1, 1);
    ASSERT_NE(remote(2), nullptr);
    VehicleRecord* me = as_vehicle(&world->local);
    world->record.players = 4;
    for (int type = 1; type <= 8; ++type) world->local.parts[type] = {0.5F, 0.5F, 0.5F};
    transport.sent.clear();
    for (int send = 1; send <= 27; ++send) {
        if (send == 3) net_send_event(me, 21, 4);  // a part marked between sends
        net_local_update(me);
        world->game_clock += 1.0F / 7.0F;
    }
    const auto states = sent_of(15);
    ASSERT_EQ(states.size(), 27U);
    const auto parts = [](const kv3test::Sent& s) { return (get32(s.bytes, 56) >> 19) & 15U; };
    EXPECT_EQ(parts(states[0]), 0U);
    EXPECT_EQ(parts(states[2]), 1U);
    EXPECT_EQ(get32(states[2].bytes, 60) & 255U, 4U);
    EXPECT_EQ(parts(states[3]), 0U) << "marks clear after a send";
    EXPECT_EQ(parts(states[25]), 8U);
    EXPECT_EQ(states[25].bytes.size(), 60U + 32);
    EXPECT_EQ(parts(states[26]), 0U);
    EXPECT_FALSE(states[0].guaranteed);
}

TEST_F(NetGame, TheSendRateFollowsThePlayerCount) {
    machine(1, 1);
    ASSERT_NE(remote(2), nullptr);
    VehicleRecord* me = as_vehicle(&world->local);
    for (const auto& [players, sends] : {std::pair{4, 7U}, std::pair{1, 2U}, std::pair{9, 2U}}) {
        world->record.players = players;
        remote_entity_registry().next_state_message = 0.0F;
        world->game_clock = 100.0F;
        transport.sent.clear();
        // One second of 1/60 s frames.
        for (int frame = 0; frame < 60; ++frame) {
            net_local_update(me);
            world->game_clock += 1.0F / 60.0F;
        }
        EXPECT_NEAR(static_cast<double>(sent_of(15).size()), sends, 1.0) << players;
    }
}

TEST_F(NetGame, TheEventCountIsCappedNotWrapped) {
    machine(1, 1);
    VehicleRecord* me = as_vehicle(&world->local);
    for (int i = 0; i < 300; ++i) net_queue_fire(me, i, 0, nullptr);
    const Bytes out = net_build_state(me);
    EXPECT_EQ((get32(out, 56) >> 12) & 127U, 127U);
    EXPECT_EQ(out.size(), 60U + 127);
}

TEST_F(NetGame, TheLaunchPublishesTheBlockAndPlacesAtTheNumberedSpawn) {
    machine(3, 1);
    VehicleRecord* me = as_vehicle(&world->local);
    world->local.view.has_body = true;
    world->local.view.chassis = 5;
    MechConfig config(5, nullptr);
    const std::vector<std::uint32_t> record = config.to_remote();
    EXPECT_FALSE(net_local_mech_start(me, {}, 0, 0, 0)) << "an empty record publishes nothing";
    EXPECT_TRUE(transport.player_data.find(3) == transport.player_data.end());
    world->spawns["remote_3"] = {100.0F, 5.0F, 200.0F, 1.25F};
    ASSERT_TRUE(net_local_mech_start(me, record, 2, 0, 0));
    const Bytes& block = transport.player_data[3];
    ASSERT_EQ(block.size(), 12U + (record[0] & 0xFFFFU));
    EXPECT_EQ(get32(block, 0), 2U);
    EXPECT_EQ(get32(block, 4), 2U);
    EXPECT_EQ(get32(block, 8), 5U);
    EXPECT_EQ(get32(block, 12), record[0]);
    EXPECT_EQ(world->local.position[0], 110.0F) << "number 3 spawns at +10, 0";
    EXPECT_EQ(world->local.position[2], 200.0F);
    EXPECT_EQ(world->local.heading, 1.25F);
    world->spawns.clear();
    EXPECT_FALSE(net_local_mech_start(me, record, 2, 0, 0)) << "no remote_3: published, not placed";
}

// The local mech's frames before its launch publishes it (the launch's own
// mech updates) send nothing; its first state, on the frame after, carries
// the spawn and not the mission's start place.
TEST_F(NetGame, TheLocalMechSendsItsFirstStateFromItsSpawn) {
    machine(3, 1);
    VehicleRecord* me = as_vehicle(&world->local);
    world->local.view.has_body = true;
    world->local.view.chassis = 5;
    world->local.position[0] = -40.0F;
    world->record.players = 4;
    transport.sent.clear();
    for (int frame = 0; frame < 3; ++frame) {
        net_vehicle_frame(me, 1.0F / 30.0F);
        world->game_clock += 1.0F;
    }
    EXPECT_TRUE(sent_of(15).empty()) << "a state before the mech is published";
    world->spawns["remote_3"] = {100.0F, 5.0F, 200.0F, 1.25F};
    const MechConfig config(5, nullptr);
    ASSERT_TRUE(net_local_mech_start(me, config.to_remote(), 2, 0, 0));
    net_vehicle_frame(me, 1.0F / 30.0F);
    const auto states = sent_of(15);
    ASSERT_EQ(states.size(), 1U);
    EXPECT_EQ(getf(states[0].bytes, 4), 110.0F) << "the spawn's x and number 3's +10";
    EXPECT_EQ(getf(states[0].bytes, 12), 200.0F);
    // A network game installed again waits for its own launch.
    net_game_remove();
    net_game_install();
    transport.sent.clear();
    net_vehicle_frame(me, 1.0F / 30.0F);
    EXPECT_TRUE(sent_of(15).empty());
}

TEST_F(NetGame, TheRemoteStepBlendsDeadReckonsAndSnapsWhenUnsettled) {
    machine(1, 1);
    VehicleRecord* e = remote(2, 0.0F);
    Bytes s = state_at(10.0F, 0.0F, 0.0F);
    s[16] = 127;  // x velocity 127 / 127 = ~1
    net_dispatch(2, s.data(), s.size());
    as_mech(e)->position[0] = 0.0F;
    const float dt = 1.0F / 30.0F;
    net_remote_step(e, dt);
    const float f = std::clamp(fast_exp(-6.5F * dt), 0.0F, 1.0F);
    EXPECT_FLOAT_EQ(as_mech(e)->position[0], (1.0F - f) * 10.0F);
    const float reckoned = 10.0F + 127 * 0.00787402F * dt;
    EXPECT_FLOAT_EQ(getf(Bytes(net_state(e).state.begin(), net_state(e).state.end()), 4), reckoned);
    EXPECT_FLOAT_EQ(net_state(e).velocity[0], 127 * 0.00787402F * fast_exp(-0.3F * dt));
    // Unsettled (bit 0): the state's position and orientation at once.
    Bytes snap = state_at(50.0F, 1.0F, 2.0F, 1U);
    putf(snap, 24, 0.5F);
    net_dispatch(2, snap.data(), snap.size());
    net_remote_step(e, dt);
    EXPECT_EQ(as_mech(e)->position[0], 50.0F);
    EXPECT_FLOAT_EQ(as_mech(e)->view.orientation[2], std::sin(0.5F));
    // Not alive (bit 1): stands still, but part words still land.
    Bytes dead = state_at(70.0F, 1.0F, 2.0F, 2U | (1U << 19));
    dead.resize(64);
    dead[2] = 64;
    put32(dead, 60, 1U | (128U << 8));
    net_dispatch(2, dead.data(), dead.size());
    net_remote_step(e, dt);
    EXPECT_EQ(as_mech(e)->position[0], 50.0F);
    EXPECT_NEAR(as_mech(e)->parts[1].structure, 128 * 0.003921569F, 1e-6F);
}

// The smoothing turns from the orientation the vehicle's view gives; a view
// that fills in nothing gives the made view's, never one another vehicle's
// view left behind.
TEST_F(NetGame, TheRemoteStepTurnsFromAFreshViewForEachVehicle) {
    machine(1, 1);
    VehicleRecord* first = remote(2);
    VehicleRecord* second = remote(3);
    const float dt = 1.0F / 30.0F;
    for (VehicleRecord* v : {first, second}) {
        NetVehicleState& s = net_state(v);
        s.orientation_target[0] = 0.0F;
        s.orientation_target[2] = 1.0F;
    }
    NetVehicleOps& ops = net_vehicle_ops();
    const auto kept = ops.view;
    // The first vehicle's view is filled from its record; the second's hook
    // leaves the view as it was handed over.
    ops.view = [](VehicleRecord* v, NetVehicleView& out) {
        if (as_mech(v)->chassis == 1) {
            out.orientation[0] = 0.6F;
            out.orientation[1] = 0.8F;
        }
        return true;
    };
    as_mech(first)->chassis = 1;
    as_mech(second)->chassis = 2;
    net_remote_step(first, dt);
    net_remote_step(second, dt);
    ops.view = kept;
    const float f = std::clamp(fast_exp(-6.5F * dt), 0.0F, 1.0F);
    const math3d::Quat target{0.0F, 0.0F, 1.0F, 0.0F};
    const struct {
        VehicleRecord* vehicle;
        math3d::Quat from;
    } cases[] = {{first, {0.6F, 0.8F, 0.0F, 0.0F}}, {second, {1.0F, 0.0F, 0.0F, 0.0F}}};
    for (const auto& c : cases) {
        math3d::Quat want{};
        (void)math3d::quat_slerp(c.from, target, f, &want);
        const float* got = as_mech(c.vehicle)->view.orientation;
        EXPECT_EQ(std::vector<float>(got, got + 4), (std::vector<float>{want.w, want.x, want.y, want.z}));
    }
}

TEST_F(NetGame, LeavingMotionStateTenRenewsTheEntityInPlaceAtTheStatesPosition) {
    machine(1, 1);
    VehicleRecord* e = remote(2);
    as_mech(e)->view.alive = false;
    as_mech(e)->view.motion_state = 10;
    const Bytes s = state_at(7.0F, 8.0F, 9.0F, 1U << 2);
    net_dispatch(2, s.data(), s.size());
    EXPECT_TRUE(world->called("rebuild 5 P2"));
    EXPECT_EQ(as_mech(e)->builds, 2) << "built again by its operations";
    EXPECT_EQ(remote_entity_by_id(2), e) << "same record, same player";
    EXPECT_EQ(as_mech(e)->position[0], 7.0F);
    EXPECT_EQ(remote_entities().size(), 1U);
    // Without a body for the rebuild the entity stays as it was.
    world->rebuild_ok = false;
    as_mech(e)->view.alive = false;
    const float at[3] = {7.0F, 8.0F, 9.0F};
    net_on_respawn(e, at);
    EXPECT_EQ(as_mech(e)->builds, 2);
    EXPECT_EQ(remote_entity_by_id(2), e);
}

// A copy destroyed on this machine keeps its alive flag (the mech update
// clears it for local mechs only). Its owner's state decides: one that
// leaves motion state 10, or a respawn, makes the copy whole again; a state
// that stays at 10 leaves the wreck, and a live copy is never rebuilt.
TEST_F(NetGame, ACopyDestroyedHereIsMadeWholeByItsOwnersLiveState) {
    machine(1, 1);
    VehicleRecord* e = remote(2);
    ASSERT_NE(e, nullptr);
    const float at[3] = {7.0F, 8.0F, 9.0F};
    const struct {
        const char* what;
        std::int32_t motion;   // the copy's motion state here
        bool respawn;          // a type-18 respawn, else the owner's state
        std::uint32_t word;    // that state's word
        int builds;
    } cases[] = {
        {"killed here, owner walks on", 10, false, 1U << 2, 2},
        {"killed here, owner respawned", 10, true, 0, 2},
        {"killed here, owner dead too", 10, false, 10U << 2, 1},
        {"live copy, owner respawned", 1, true, 0, 1},
        {"live copy, owner stands", 1, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        as_mech(e)->builds = 1;
        as_mech(e)->view.alive = true;
        as_mech(e)->view.motion_state = c.motion;
        if (c.respawn) {
            net_on_respawn(e, at);
        } else {
            const Bytes s = state_at(at[0], at[1], at[2], c.word);
            net_dispatch(2, s.data(), s.size());
        }
        EXPECT_EQ(as_mech(e)->builds, c.builds);
        EXPECT_EQ(remote_entity_by_id(2), e);
    }
}

TEST_F(NetGame, APlayerWhoLeavesTakesItsEntityAndRemoveFreesTheRest) {
    machine(1, 1);
    ASSERT_NE(remote(2), nullptr);
    ASSERT_NE(remote(3), nullptr);
    Bytes left = msg(6, 4);
    net_deliver(2, left.data(), left.size());
    EXPECT_TRUE(world->called("text 618 P2 4"));
    EXPECT_TRUE(world->called("destroy 2"));
    EXPECT_EQ(remote_entity_by_id(2), nullptr);
    net_game_remove();
    EXPECT_TRUE(world->called("destroy 3"));
    EXPECT_TRUE(remote_entities().empty());
    EXPECT_TRUE(accepted_configs().empty());
    EXPECT_FALSE(net_game_installed());
    // Removed: game messages reach nobody.
    const Bytes s = state_at(0, 0, 0);
    transport.push_user(2, s);
    net_receive(-1);
    EXPECT_EQ(remote_entity_by_id(2), nullptr);
}

// The facade's two entries round the game's message handling: the install
// hands entry 28 the very sender the effect module now calls, and the
// removal calls entry 30 with 0 once every remote entity is gone; empty,
// both steps are skipped.
TEST_F(NetGame, InstallHandsTheActivationSenderToEntry28AndRemoveEndsWithEntry30) {
    static qeff::NetworkCallback handed = nullptr;
    static std::vector<std::string>* calls = nullptr;
    calls = &world->calls;
    handed = nullptr;
    net_callbacks().register_activation_sender = [](qeff::NetworkCallback sender) { handed = sender; };
    net_callbacks().on_remove_engine = [](std::int32_t value) {
        calls->push_back("engine removal " + std::to_string(value));
    };
    machine(1, 1);
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(handed, qeff::anim_save_state().network);
    ASSERT_NE(remote(2), nullptr);
    net_game_remove();
    const auto at = [&](const std::string& line) {
        return std::find(world->calls.begin(), world->calls.end(), line) - world->calls.begin();
    };
    ASSERT_LT(at("engine removal 0"), static_cast<std::ptrdiff_t>(world->calls.size()));
    EXPECT_LT(at("destroy 2"), at("engine removal 0"));
    EXPECT_EQ(qeff::anim_save_state().network, nullptr);
    // Empty entries: the install and the removal run without them.
    net_callbacks().register_activation_sender = nullptr;
    net_callbacks().on_remove_engine = nullptr;
    handed = nullptr;
    world->calls.clear();
    net_game_install();
    EXPECT_TRUE(net_game_installed());
    EXPECT_EQ(handed, nullptr);
    net_game_remove();
    EXPECT_FALSE(net_game_installed());
    EXPECT_FALSE(world->called("engine removal"));
}

}  // namespace
}  // namespace korv3
