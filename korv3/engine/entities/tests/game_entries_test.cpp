// The game's call-table entries: what wiring fills and unwiring leaves, the
// intersection entries' copy of their hits, the chat line, the lobby counters,
// the entity registry's lookups and the command target marker.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/view.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/salvage.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/entries/entry_services.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/engine/vehicles/kill_credit.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"
#include "korv3/missionmap/mission_map.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/net_game.h"
#include "korv3/net/remote_entities.h"
#include "korv3/net/session.h"
#include "korv3/net/tests/fake_transport.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/weapon/shot_types.h"
#include "platform/clock.h"
#include "testing/testing.h"

namespace {

class FakeClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

// ---- Goldens of the filled slots.

template <class T>
void add_filled(std::set<std::string>& out, const char* name, const T& table) {
    static_assert(sizeof(T) % sizeof(std::uintptr_t) == 0);
    for (std::size_t i = 0; i < sizeof(T) / sizeof(std::uintptr_t); ++i) {
        std::uintptr_t v = 0;
        std::memcpy(&v, reinterpret_cast<const unsigned char*>(&table) + i * sizeof v, sizeof v);
        if (v != 0) out.insert(std::string(name) + ":" + std::to_string(i));
    }
}

std::set<std::string> filled_slots() {
    std::set<std::string> s;
    add_filled(s, "net", korv3::net_callbacks());
    add_filled(s, "weapon", korv3::weapon_callbacks());
    add_filled(s, "projectile", korv3::projectile_callbacks());
    add_filled(s, "shot", korv3::shot_callbacks());
    add_filled(s, "mech_status", korv3::mech_status_callbacks());
    add_filled(s, "pocket_order", korv3::pocket_order_callbacks());
    add_filled(s, "frame", korv3::frame_calls());
    add_filled(s, "pocket_hud", korv3::pocket_hud_callbacks());
    add_filled(s, "mech_hud", korv3::mech_hud_callbacks());
    add_filled(s, "mech_sim", korv3::mech_sim_callbacks());
    add_filled(s, "mech_life", korv3::mech_life_callbacks());
    add_filled(s, "mech_motion", korv3::mech_motion_callbacks());
    add_filled(s, "mech_callback", korv3::mech_callback_table());
    add_filled(s, "ai_nav", korv3::ai_nav_callbacks());
    add_filled(s, "mech_part", korv3::mech_part_callbacks());
    add_filled(s, "part_node", korv3::part_node_calls());
    add_filled(s, "part_tree", korv3::part_tree_callbacks());
    add_filled(s, "node_matrix", korv3::node_matrix_callbacks());
    add_filled(s, "mech_model", korv3::mech_model_callbacks());
    add_filled(s, "mech_anim", korv3::mech_anim_callbacks());
    add_filled(s, "vehicle", korv3::vehicle_callbacks());
    add_filled(s, "vehicle_frame", korv3::vehicle_frame_callbacks());
    return s;
}

// The slots in one set and not the other, so a failure names them.
std::string set_difference(const std::set<std::string>& got, const std::set<std::string>& want) {
    std::string out;
    for (const std::string& slot : got) {
        if (want.count(slot) == 0) out += " +" + slot;
    }
    for (const std::string& slot : want) {
        if (got.count(slot) == 0) out += " -" + slot;
    }
    return out;
}

TEST(GameEntriesWiring, WiringFillsTheGoldenSlotsAndUnwiringLeavesOnlyTheKeptOnes) {
    korv3::wire_engine(nullptr);
    korv3::net_callbacks() = korv3::NetCallbacks{};
    korv3::pocket_hud_callbacks() = korv3::PocketHudCallbacks{};
    // A kept multiplayer entry that another wiring set.
    korv3::net_callbacks().game_record = [] { return static_cast<korv3::NetGameRecord*>(nullptr); };
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    {
        korv3::GameEngine engine(record, "");
        // The entries carried out, then the reporting defaults of the still empty ones.
        std::set<std::string> wired = {
            "net:6",        "net:11",         "net:16",   "net:24",   "net:25",         "net:29",
            "net:40",       "net:45",         "net:48",   "net:56",   "net:58",         "net:68",
            "net:69",       "net:80",         "net:55",   "net:70",   "net:71",         "net:72",
            "net:73",       "net:74",         "net:75",   "net:76",   "pocket_order:7", "pocket_order:8",
            "frame:2",      "frame:3",        "frame:5",  "frame:9",  "frame:11",       "frame:12",
            "frame:13",     "pocket_order:3", "pocket_order:4", "frame:15", "frame:16", "frame:17",       "pocket_hud:3",
            "pocket_hud:5",
            // The camera modes, the objectives reader, the target choice, the lock display, the
            // torso's position and a remote target's player, the rebuild of the player's mech; the
            // squad menu's HUD calls and its target choice.
            "net:35", "net:44", "net:46", "net:65", "net:66", "net:81", "net:82", "net:43",
            "frame:0", "frame:1", "frame:4", "frame:6", "frame:7", "frame:8", "frame:14",
            // The network mission's clock, its time limit and the vehicles' network step.
            "net:49", "net:50", "net:51", "net:52", "vehicle_frame:26",
            // The game's end: its fade to the Multi-Exit state; the camera and HUD at a spawn and a respawn.
            "net:57", "net:37", "net:47",
        };
        // The weapon table: the asset trace's entries, the two defaults (8 and 27) and the mech
        // build's fire points (12); the HUD's (53 to 58, 64 to 68), the force-feedback bank's (28)
        // and the beams' (40 to 46) stay empty.
        for (int slot = 0; slot < 76; ++slot) {
            const bool elsewhere = slot == 28 || (slot >= 40 && slot <= 46) || (slot >= 53 && slot <= 58) ||
                                   (slot >= 64 && slot <= 68);
            if (!elsewhere) wired.insert("weapon:" + std::to_string(slot));
        }
        // The projectile table: all but the spawn filter (61).
        for (int slot = 0; slot < 63; ++slot) {
            if (slot != 61) wired.insert("projectile:" + std::to_string(slot));
        }
        // The shot table whole, and the two mech status entries.
        for (int slot = 0; slot < 15; ++slot) wired.insert("shot:" + std::to_string(slot));
        wired.insert("mech_status:0");
        wired.insert("mech_status:1");
        // The order table's key entries and mech of a handle; the mech tables: the asset trace's HUD entries (0, 10), the
        // engine's own (game kind, throttle, pilot voices, sound stop and fade, handles, team bits,
        // positions, ground query, node, camera and mech-set entries, the frees of a motion record
        // and of malloc'd memory) and the defaults (HUD 4 and
        // 11, life 16, mech 11).
        for (const char* slot :
             {"pocket_order:0",  "pocket_order:1",  "pocket_order:2",   "mech_hud:0",    "mech_hud:1",
              "mech_hud:2",      "mech_hud:4",      "mech_hud:5",       "mech_hud:6",    "mech_hud:10",
              "mech_hud:11",     "mech_hud:15",     "mech_sim:0",       "mech_sim:8",    "mech_sim:9",
              "mech_sim:14",     "mech_life:0",     "mech_life:2",      "mech_life:5",   "mech_life:8",
              "mech_life:9",     "mech_life:14",    "mech_life:15",     "mech_life:16",  "mech_life:18",
              "mech_life:19",    "mech_life:20",    "mech_life:21",     "mech_life:6",   "mech_life:11",
              "mech_motion:4",   "mech_motion:5",
              "mech_callback:6", "mech_callback:7", "mech_callback:11", "ai_nav:3"})
            wired.insert(slot);
        // The mech part table: the hit's attacker, the owner of the shot's node (0), the asset trace's
        // owner, vehicle and sound entries (1, 2, 25, 26), the
        // engine's own (network event, kill credit and its filter, salvage, game kind, camera mode and
        // switch, the weapons' stop, named effects and the watch of their end, node activity and
        // name, the wake's stop, kept parts, the part node's world matrix and its refresh, the
        // destroyed torso, the death's fall (46), the body position, the definition's record for a
        // hit's damage link (19), a sound owner's full volume (47))
        // and the force-feedback hit's default (13). The HUD's
        // (3, 18, 22 to 24, 27, 35), the force-feedback bank's (12), the AI module's mission abort
        // (17), the mech wiring's blend (48), the weapon groups' selection and fire (28, 29) and the
        // rest stay empty.
        for (int slot : {0,  1,  2,  6,  7,  8,  10, 11, 13, 14, 15, 16, 19, 25,
                         26, 30, 32, 33, 34, 36, 37, 38, 39, 40, 41, 44, 46, 47, 51})
            wired.insert("mech_part:" + std::to_string(slot));
        // The part node table: the part list, the update flush, the leg wake (7 to 11), the footstep,
        // the free-look limits (15), the aim point, the pilot voice, the ground query and the force-feedback footfall's default
        // (13); the HUD's state (18) stays empty.
        for (int slot : {4, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 19, 21})
            wired.insert("part_node:" + std::to_string(slot));
        // The node matrix table whole; the mech model's node calls, target and part binding (its
        // jump-jet effect 9 below); the mech animations' game kinds, remote name test, node calls,
        // score, mech removal and remote step (the AI module's sensor entry 9 stays empty).
        for (const char* slot :
             {"node_matrix:0", "node_matrix:1", "mech_model:0", "mech_model:2", "mech_model:3",
              "mech_model:4", "mech_model:5", "mech_model:6", "mech_model:7", "mech_model:8", "mech_anim:0",
              "mech_anim:1", "mech_anim:2", "mech_anim:3", "mech_anim:5", "mech_anim:6", "mech_anim:7",
              "mech_anim:8", "mech_anim:10"})
            wired.insert(slot);
        // The part tree table: its node calls, the placement (9), the part binding and state (12, 13)
        // and the game kind (14); slot 19 stays empty.
        for (int slot : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18})
            wired.insert("part_tree:" + std::to_string(slot));
        // The vehicle tables: what a probe hit names, the sensor contacts, the mech's move, the
        // force-feedback spin's default (29), the body's box and its notice, the special surface's
        // press and the collision's reverse, a bump on another machine's mech (27, 28); the frame step's cue stop, wreck list, commands, weapon
        // groups, resync, land-mine check and sound loops (its shade step is the HUD's); the radar's handle,
        // the pick's side test, the view commands' look and mode, the cockpit trees, the cue sound and the
        // fallen mech's weapons; the torso's reset, the first part and a part's owner tag (the HUD's part
        // shade free, 1, is not the engine's); the foot's press; the surface kind and the zone notice.
        for (int slot : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 27, 28, 29})
            wired.insert("vehicle:" + std::to_string(slot));
        for (int slot : {9, 10, 11, 15, 16, 17, 19, 20, 22, 23})
            wired.insert("vehicle_frame:" + std::to_string(slot));
        for (const char* slot :
             {"mech_sim:1", "mech_sim:10", "mech_life:4", "mech_life:10", "mech_life:13", "mech_hud:7",
              "mech_callback:15", "mech_life:7", "mech_life:17", "mech_life:22", "mech_sim:4", "mech_sim:5",
              "part_node:12", "mech_motion:1", "mech_motion:6"})
            wired.insert(slot);
        // The canned effects: the mech model's jump-jet effect, the mech table's effect stop and canned
        // effect.
        for (const char* slot : {"mech_model:9", "mech_callback:8", "mech_callback:9"}) wired.insert(slot);
        // The view's centring of a followed mech's torso when it falls, and
        // the cockpit camera let go once it is up.
        wired.insert("mech_callback:16");
        wired.insert("mech_callback:17");
        EXPECT_EQ(filled_slots(), wired) << set_difference(filled_slots(), wired);
        EXPECT_EQ(korv3::mech_part_callbacks().net_send, &korv3::net_send_vehicle);
        EXPECT_EQ(korv3::mech_part_callbacks().credit_kill, &korv3::credit_kill_entry);
        EXPECT_EQ(korv3::mech_part_callbacks().camera_mode_id, &korv3::camera_mode_id);
        EXPECT_EQ(korv3::mech_part_callbacks().camera_set_mode, &korv3::camera_set_mode);
        EXPECT_EQ(korv3::net_callbacks().chat_message, &korv3::chat_message);
        EXPECT_EQ(korv3::projectile_callbacks().segment_all_hits, &korv3::segment_all_hits);
        EXPECT_EQ(korv3::pocket_order_callbacks().make_marker, &korv3::make_marker);

        // A registered entity is found by the handle the engine gives its record, given once.
        korv3::clear_named_entities();
        auto* entity = reinterpret_cast<korv3::VehicleRecord*>(std::uintptr_t{0x8000});
        korv3::register_entity(entity, nullptr, "alpha");
        const korv3::ObjectHandle alpha = korv3::find_entity("alpha");
        EXPECT_EQ(alpha, engine.handle_for(entity));
        EXPECT_EQ(korv3::find_entity("alpha"), alpha);
        EXPECT_EQ(korv3::find_entity("beta"), korv3::kNoHandle);
        korv3::clear_named_entities();

        korv3::wire_engine(nullptr);
        // The kept multiplayer entries (the game record, the clock, the time limit, the end and the
        // spawn's), and the defaults that no unwiring step owns (the map's, the HUD's interference raise
        // and message, the chat panel's close, the force-feedback hit).
        EXPECT_EQ(filled_slots(), (std::set<std::string>{"net:37", "net:47", "net:48", "net:49", "net:50",
                                                         "net:51", "net:52", "net:57", "pocket_hud:3", "mech_hud:4",
                                                         "mech_hud:11", "mech_life:16", "mech_part:13"}));
        korv3::wire_engine(&engine);
        EXPECT_EQ(filled_slots(), wired) << set_difference(filled_slots(), wired);
    }
    korv3::net_callbacks() = korv3::NetCallbacks{};
    korv3::pocket_hud_callbacks() = korv3::PocketHudCallbacks{};
}

// The running network game's record follows the lobby's game: its kill limit
// (none for 0 or the list's "no limit") and REGEN as the respawn switch; a
// start with no lobby game keeps no limit and respawns.
TEST(GameEntriesWiring, TheNetworkGamesRecordTakesTheLobbysKillLimitAndRegen) {
    korv3::wire_engine(nullptr);
    korv3::net_callbacks() = korv3::NetCallbacks{};
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    {
        korv3::GameEngine engine(record, "");
        korv3::wire_engine(&engine);
        korv3::remote_entity_registry().handlers_installed = 1;
        korv3::MultiplayerGame lobby(nullptr);
        struct Case {
            bool lobby_game;
            std::int32_t kills;
            std::uint8_t regen;
            std::int32_t limit;
            std::uint8_t respawn;
        } cases[] = {
            {true, 1, 0, 1, 0},
            {true, 20, 1, 20, 1},
            {true, 0, 1, INT_MAX, 1},
            {true, INT_MAX, 0, INT_MAX, 0},
            {false, 1, 0, INT_MAX, 1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.kills);
            lobby.word_a = c.kills;
            lobby.byte_d = c.regen;
            korv3::LoadRequest request;
            request.multiplayer = c.lobby_game ? &lobby : nullptr;
            engine.arm_load(request);
            korv3::set_engine_mode(3);
            ASSERT_NE(korv3::net_callbacks().game_record, nullptr);
            if (!c.lobby_game) {
                // A fresh wiring: the record of a start with no lobby game.
                korv3::wire_engine(nullptr);
                korv3::net_callbacks() = korv3::NetCallbacks{};
                korv3::wire_engine(&engine);
            }
            const korv3::NetGameRecord* got = korv3::net_callbacks().game_record();
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->kill_limit, c.limit);
            ASSERT_NE(got->respawn, nullptr);
            EXPECT_EQ(got->respawn[0], c.respawn);
        }
        korv3::remote_entity_registry().handlers_installed = 0;
        korv3::set_engine_mode(0);
        korv3::wire_engine(nullptr);
    }
    korv3::net_callbacks() = korv3::NetCallbacks{};
}

// A bump on a mech another machine runs is handed over: that machine gets the
// push (the impact and the velocity to add) and the copy here is left alone;
// a bump on a mech of this machine is not handed over. A wreck goes on
// through the vehicles' network step while the network game is wired.
TEST(GameEntriesWiring, ABumpOnAnotherMachinesMechGoesThereAsAPush) {
    korv3::wire_engine(nullptr);
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    {
        korv3::GameEngine engine(record, "");
        korv3::wire_engine(&engine);
        kv3test::FakeTransport transport;
        korv3::net_session_init(&transport);
        qnet::session_state().local_player = std::make_unique<korv3::LocalPlayer>();
        qnet::session_state().local_player->id = 1;
        auto* remote = reinterpret_cast<korv3::VehicleRecord*>(std::uintptr_t{0x9000});
        auto* local = reinterpret_cast<korv3::VehicleRecord*>(std::uintptr_t{0xA000});
        korv3::remote_entity_registry().remote_entities.push_back(remote);
        korv3::net_state(remote).player_id = 3;
        const korv3::VehicleCallbacks& v = korv3::vehicle_callbacks();
        ASSERT_NE(v.bump_handover_test, nullptr);
        ASSERT_NE(v.bump_handover, nullptr);
        EXPECT_TRUE(v.bump_handover_test(remote));
        EXPECT_FALSE(v.bump_handover_test(local));
        v.bump_handover(local, remote, 2.5F, 1.0F, -0.5F);
        ASSERT_EQ(transport.sent.size(), 1U);
        const kv3test::Sent& push = transport.sent[0];
        EXPECT_EQ(push.to, 3U);
        ASSERT_EQ(push.bytes.size(), 16U);
        EXPECT_EQ(push.bytes[0] | push.bytes[1] << 8, korv3::kNetPush);
        float words[3] = {};
        std::memcpy(words, push.bytes.data() + 4, sizeof words);
        EXPECT_EQ(words[0], 2.5F);
        EXPECT_EQ(words[1], 1.0F);
        EXPECT_EQ(words[2], -0.5F);
        EXPECT_NE(korv3::wreck_callbacks().network_step, nullptr);
        korv3::remote_entity_registry().remote_entities.clear();
        korv3::forget_net_state(remote);
        korv3::net_shutdown();
        korv3::wire_engine(nullptr);
        EXPECT_EQ(korv3::wreck_callbacks().network_step, nullptr);
    }
}

// A respawn the game's rules refuse asks for camera mode 4: in a network
// game that ends the player's mission as the game's end does (the fade into
// the exit state, the game removed), once; any other mode, or mode 4 outside
// a network game, only sets the camera.
TEST(GameEntriesWiring, ARefusedRespawnEndsThePlayersMissionInANetworkGame) {
    korv3::wire_engine(nullptr);
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    {
        korv3::GameEngine engine(record, "");
        korv3::wire_engine(&engine);
        kv3test::FakeTransport transport;
        korv3::net_session_init(&transport);
        static int ends = 0;
        ends = 0;
        korv3::net_callbacks().game_over_engine = [] { ++ends; };
        const auto camera_mode = korv3::net_callbacks().camera_mode;
        ASSERT_NE(camera_mode, nullptr);
        struct Case {
            bool installed;
            std::int32_t mode;
            int ends;
        } cases[] = {{true, 1, 0}, {false, 4, 0}, {true, 4, 1}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.mode);
            ends = 0;
            if (c.installed) korv3::net_game_install();
            testing::internal::CaptureStdout();
            camera_mode(c.mode);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(ends, c.ends);
            EXPECT_EQ(out.find("kv3: network: no respawn in this game: the mission ends here\n") != std::string::npos,
                      c.ends == 1)
                << out;
            if (c.ends == 1) {
                EXPECT_FALSE(korv3::net_game_installed());
            }
            korv3::net_game_remove();
        }
        korv3::net_shutdown();
        korv3::wire_engine(nullptr);
    }
    korv3::net_callbacks() = korv3::NetCallbacks{};
}

// The kill credit reaches salvage, and a discarded part the kept-part list,
// through the mech part table while an engine is wired; nothing after unwiring.
TEST(GameEntriesWiring, KillCreditSalvageAndKeptPartEntriesFollowTheWiring) {
    korv3::wire_engine(nullptr);
    EXPECT_EQ(korv3::mech_part_callbacks().salvage_mech, nullptr);
    EXPECT_EQ(korv3::mech_part_callbacks().salvage_vehicle, nullptr);
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    {
        korv3::GameEngine engine(record, "");
        EXPECT_EQ(korv3::mech_part_callbacks().salvage_mech, &korv3::salvage_mech);
        EXPECT_EQ(korv3::mech_part_callbacks().salvage_vehicle, &korv3::salvage_vehicle);
        EXPECT_EQ(korv3::mech_part_callbacks().keep_part, &korv3::keep_part);
        korv3::wire_engine(nullptr);
        EXPECT_EQ(korv3::mech_part_callbacks().salvage_mech, nullptr);
        EXPECT_EQ(korv3::mech_part_callbacks().salvage_vehicle, nullptr);
        EXPECT_EQ(korv3::mech_part_callbacks().keep_part, nullptr);
        korv3::wire_engine(&engine);
        EXPECT_EQ(korv3::mech_part_callbacks().salvage_mech, &korv3::salvage_mech);
    }
    EXPECT_EQ(korv3::mech_part_callbacks().salvage_mech, nullptr);
    korv3::net_callbacks() = korv3::NetCallbacks{};
    korv3::pocket_hud_callbacks() = korv3::PocketHudCallbacks{};
}

// The running mission's values set and read through the registry's lookups:
// nothing without a wired engine; the end countdown is running exactly after a
// failure.
TEST(GameLookups, TimeLimitChosenMapAndEndingOnlyWhileWired) {
    korv3::wire_engine(nullptr);
    korv3::MissionState& s = korv3::mission_state();
    s = korv3::MissionState{};
    s.failed = 1;
    korv3::set_time_limit(90.0F, true);
    korv3::choose_mission_map(7);
    EXPECT_EQ(s.timer, 0.0F);
    EXPECT_EQ(s.countdown, 0);
    EXPECT_EQ(s.current_map, 0);
    EXPECT_EQ(korv3::mission_ending(), 0);
    s = korv3::MissionState{};
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    {
        korv3::GameEngine engine(record, "");
        korv3::set_time_limit(90.0F, true);
        EXPECT_EQ(s.timer, 90.0F);
        EXPECT_EQ(s.countdown, 1);
        korv3::set_time_limit(30.0F, false);
        EXPECT_EQ(s.timer, 30.0F);
        EXPECT_EQ(s.countdown, 0);
        korv3::choose_mission_map(7);
        EXPECT_EQ(s.current_map, 7);
        EXPECT_EQ(korv3::mission_ending(), 0);
        korv3::mission_failure();
        EXPECT_EQ(korv3::mission_ending(), 1);
    }
    s = korv3::MissionState{};
    korv3::net_callbacks() = korv3::NetCallbacks{};
    korv3::pocket_hud_callbacks() = korv3::PocketHudCallbacks{};
}

// The menu picks only scene nodes marked selectable, by their typed handles.
TEST(GameEntriesWiring, SelectableOnlyForANodeHandleWithBitFive) {
    korv3::wire_engine(nullptr);
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    qcls::Node* marked = qcls::object3d_create();
    qcls::Node* plain = qcls::object3d_create();
    marked->owner_bits |= 0x20;
    plain->owner_bits |= 0x1F;  // every other bit of the byte
    {
        korv3::GameEngine engine(record, "");
        const korv3::ObjectHandle marked_handle = engine.handle_for(marked);
        // The same object given a handle as another type is not a node to the menu.
        const korv3::ObjectHandle untyped =
            engine.handle_for(reinterpret_cast<korv3::VehicleRecord*>(marked));
        const auto selectable = korv3::pocket_hud_callbacks().is_selectable;
        ASSERT_NE(selectable, nullptr);
        EXPECT_EQ(selectable(marked_handle), 1);
        EXPECT_EQ(selectable(engine.handle_for(plain)), 0);
        EXPECT_EQ(selectable(untyped), 0);
        EXPECT_EQ(selectable(0), 0);
        korv3::wire_engine(nullptr);
        EXPECT_EQ(korv3::pocket_hud_callbacks().is_selectable, nullptr);
        EXPECT_EQ(korv3::is_selectable(marked_handle), 0);  // no wired engine
    }
    qcls::scene_reset();
    korv3::net_callbacks() = korv3::NetCallbacks{};
    korv3::pocket_hud_callbacks() = korv3::PocketHudCallbacks{};
}

// The squad menu asks for the owner of a picked node by the node's handle.
TEST(GameEntriesWiring, OwnerHandleOfANodeIsItsOwnerRecordsHandle) {
    korv3::wire_engine(nullptr);
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    qcls::Node* owned = qcls::object3d_create();
    qcls::Node* bare = qcls::object3d_create();
    korv3::VehicleRecord vehicle_record;
    korv3::VehicleRecord* vehicle = &vehicle_record;
    owned->owner = vehicle;
    owned->owner_bits = 0x1000;  // a vehicle owner kind
    {
        korv3::GameEngine engine(record, "");
        const auto owner_of = korv3::pocket_order_callbacks().owner_handle_of;
        ASSERT_NE(owner_of, nullptr);
        // The vehicle's own handle, whether the engine gave it before or after the link asked.
        const std::uint32_t got = owner_of(engine.handle_for(owned));
        EXPECT_NE(got, 0U);
        EXPECT_EQ(korv3::game_link().object_for_handle(korv3::game_link().engine, got), vehicle);
        EXPECT_EQ(engine.handle_for(vehicle), got);
        EXPECT_EQ(engine.object_for_handle<korv3::VehicleRecord>(got), vehicle);
        EXPECT_EQ(owner_of(engine.handle_for(owned)), got);
        // A node without an owner, a handle of no node, and no handle.
        EXPECT_EQ(owner_of(engine.handle_for(bare)), 0U);
        EXPECT_EQ(owner_of(got), 0U);
        EXPECT_EQ(owner_of(0), 0U);
        korv3::wire_engine(nullptr);
        EXPECT_EQ(korv3::pocket_order_callbacks().owner_handle_of, nullptr);
    }
    qcls::scene_reset();
    korv3::net_callbacks() = korv3::NetCallbacks{};
    korv3::pocket_hud_callbacks() = korv3::PocketHudCallbacks{};
}

// The mech parts' game-kind questions answer by the wired engine's mode.
TEST(GameEntriesWiring, GameKindEntriesAnswerByTheEngineMode) {
    korv3::wire_engine(nullptr);
    EXPECT_EQ(korv3::mech_part_callbacks().in_mode_3, nullptr);
    EXPECT_EQ(korv3::part_tree_callbacks().in_mode_2, nullptr);
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    {
        korv3::GameEngine engine(record, "");
        struct Case {
            std::int32_t mode;
            std::int32_t multiplayer;
            std::int32_t instant_action;
        } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {3, 1, 0}, {4, 0, 0}};
        for (const Case& c : cases) {
            korv3::set_engine_mode(c.mode);
            EXPECT_EQ(korv3::mech_part_callbacks().in_mode_3(), c.multiplayer) << c.mode;
            EXPECT_EQ(korv3::part_tree_callbacks().in_mode_2(), c.instant_action) << c.mode;
        }
        korv3::set_engine_mode(0);
        korv3::wire_engine(nullptr);
        EXPECT_EQ(korv3::mech_part_callbacks().in_mode_3, nullptr);
        EXPECT_EQ(korv3::part_tree_callbacks().in_mode_2, nullptr);
    }
    korv3::net_callbacks() = korv3::NetCallbacks{};
    korv3::pocket_hud_callbacks() = korv3::PocketHudCallbacks{};
}

// ---- Intersection entries.

// A query that reports `count` and `total` and marks every one of its 32 hits.
std::uint8_t g_count = 0;
std::uint8_t g_total = 0;
int g_answer = 0;
qcls::Node* g_queried_world = nullptr;

void mark_hits(qcls::DiResults* r) {
    r->count = g_count;
    r->hit_total = g_total;
    for (int i = 0; i < qcls::kDiMaxHits; ++i) r->hits[i].surface = 1000U + static_cast<std::uint32_t>(i);
}
int fake_segment(qcls::Node* world, const float*, const float*, qcls::DiResults* r) {
    g_queried_world = world;
    mark_hits(r);
    return g_answer;
}
int fake_ground(qcls::Node* world, const float*, qcls::DiResults* r) {
    g_queried_world = world;
    mark_hits(r);
    return 0;
}
int fake_sphere(qcls::Node* world, const float*, float, const char*, std::int32_t, std::int32_t,
                qcls::DiResults* r) {
    g_queried_world = world;
    mark_hits(r);
    return g_answer;
}

class QueryEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = korv3::di_queries();
        korv3::di_queries().segment = &fake_segment;
        korv3::di_queries().segment_ranked = &fake_segment;
        korv3::di_queries().ground = &fake_ground;
        korv3::di_queries().sphere = &fake_sphere;
        korv3::loaded_world() = world_;
        g_queried_world = nullptr;
        g_answer = 0;
        // The caller's record: every hit holds a value no query writes.
        out_ = std::make_unique<qcls::DiResults>();
        for (auto& h : out_->hits) h.surface = 7;
    }
    void TearDown() override {
        korv3::di_queries() = saved_;
        korv3::loaded_world() = nullptr;
    }

    // How many leading hits were copied, and that none after them was touched.
    int copied() const {
        int n = 0;
        while (n < qcls::kDiMaxHits && out_->hits[n].surface == 1000U + static_cast<std::uint32_t>(n)) ++n;
        for (int i = n; i < qcls::kDiMaxHits; ++i) EXPECT_EQ(out_->hits[i].surface, 7U) << "hit " << i;
        return n;
    }

    korv3::DiQueries saved_;
    qcls::Node* world_ = reinterpret_cast<qcls::Node*>(std::uintptr_t{0x1000});
    std::unique_ptr<qcls::DiResults> out_;
    const float from_[3] = {0, 0, 0};
    const float to_[3] = {0, 0, 10};
};

TEST_F(QueryEntriesTest, SegmentEntriesCopyTheCountsAndAtMostThirtyTwoHits) {
    struct Case {
        std::uint8_t count, total;
        int copied;
    } cases[] = {{0, 0, 0}, {5, 0, 5}, {2, 7, 7}, {32, 0, 32}, {40, 0, 32}, {0, 40, 32}, {255, 255, 32}};
    for (const Case& c : cases) {
        for (auto* entry : {&korv3::segment_all_hits, &korv3::segment_nearest_hit}) {
            SetUp();
            g_count = c.count;
            g_total = c.total;
            EXPECT_EQ(entry(from_, to_, out_.get()), 0);
            EXPECT_EQ(out_->count, c.count);
            EXPECT_EQ(out_->hit_total, c.total);
            EXPECT_EQ(copied(), c.copied) << int{c.count} << "/" << int{c.total};
            EXPECT_EQ(g_queried_world, world_);
        }
    }
}

TEST_F(QueryEntriesTest, SphereRunsFromTheGivenNodeElseTheWorld) {
    g_count = 40;
    g_total = 0;
    auto* node = reinterpret_cast<qcls::Node*>(std::uintptr_t{0x2000});
    EXPECT_EQ(korv3::sphere_query(node, from_, 5.0F, out_.get()), 0);
    EXPECT_EQ(g_queried_world, node);
    EXPECT_EQ(out_->count, 40);
    EXPECT_EQ(copied(), 32);
    EXPECT_EQ(korv3::sphere_query(nullptr, from_, 5.0F, out_.get()), 0);
    EXPECT_EQ(g_queried_world, world_);
}

TEST_F(QueryEntriesTest, WithoutAWorldTheResultIsEmptyAndTheAnswerOne) {
    korv3::loaded_world() = nullptr;
    out_->count = 9;
    out_->hit_total = 9;
    EXPECT_EQ(korv3::segment_all_hits(from_, to_, out_.get()), 1);
    EXPECT_EQ(out_->count, 0);
    EXPECT_EQ(out_->hit_total, 0);
    out_->count = 9;
    EXPECT_EQ(korv3::segment_nearest_hit(from_, to_, out_.get()), 1);
    EXPECT_EQ(out_->count, 0);
    out_->count = 9;
    EXPECT_EQ(korv3::sphere_query(nullptr, from_, 1.0F, out_.get()), 1);
    EXPECT_EQ(out_->count, 0);
    korv3::GroundRecord ground;
    ground.found = 3;
    EXPECT_EQ(korv3::ground_below(from_, &ground), 0);
    EXPECT_EQ(ground.found, 0);
    EXPECT_EQ(g_queried_world, nullptr);
    EXPECT_EQ(copied(), 0);
}

TEST_F(QueryEntriesTest, GroundCopiesTheOneHitWhenFound) {
    g_count = 1;
    korv3::GroundRecord ground;
    EXPECT_EQ(korv3::ground_below(from_, &ground), 1);
    EXPECT_EQ(ground.found, 1);
    EXPECT_EQ(ground.hit.surface, 1000U);
    g_count = 0;
    ground.hit.surface = 7;
    EXPECT_EQ(korv3::ground_below(from_, &ground), 0);
    EXPECT_EQ(ground.found, 0);
    EXPECT_EQ(ground.hit.surface, 7U);
}

// ---- Node action.

int g_first_calls = 0;
int g_second_calls = 0;

TEST(SetNodeAction, EveryNodeCallsTheLastFunctionGiven) {
    qcls::Node* a = qcls::object3d_create();
    qcls::Node* b = qcls::object3d_create();
    korv3::set_node_action(a, [](void*) { ++g_first_calls; });
    korv3::set_node_action(b, [](void*) { ++g_second_calls; });
    ASSERT_NE(a->action, nullptr);
    a->action(a);
    b->action(b);
    EXPECT_EQ(g_first_calls, 0);
    EXPECT_EQ(g_second_calls, 2);
    korv3::set_node_action(nullptr, [](void*) { ++g_first_calls; });  // a null node changes nothing
    b->action(b);
    EXPECT_EQ(g_second_calls, 3);
    // Clearing one node's action leaves no function kept: the other node's forwarder does nothing.
    korv3::set_node_action(a, nullptr);
    EXPECT_EQ(a->action, nullptr);
    b->action(b);
    EXPECT_EQ(g_first_calls + g_second_calls, 3);
    qcls::scene_reset();
}

TEST(SceneForwarders, NullNodesAnswerNeutrallyAndPrefixSearchIsDepthFirst) {
    korv3::wire_engine(nullptr);
    korv3::install_asset_trace(nullptr);
    const korv3::ProjectileCallbacks& p = korv3::projectile_callbacks();
    EXPECT_EQ(p.parent_count(nullptr), 0);
    EXPECT_EQ(p.child_count(nullptr), 0);
    EXPECT_EQ(p.first_child(nullptr), nullptr);
    EXPECT_EQ(p.child_at(nullptr, 0), nullptr);
    p.set_node_name(nullptr, "x");
    p.delete_node(nullptr);
    p.set_position(nullptr, 1, 2, 3);

    auto node = [](const char* name, qcls::Node* parent) {
        qcls::Node* n = qcls::object3d_create();
        qcls::node_set_name(n, name);
        if (parent != nullptr) qcls::node_add_child(parent, n);
        return n;
    };
    qcls::Node* root = node("root", nullptr);
    qcls::Node* arm = node("arm", root);
    qcls::Node* deep = node("gun_barrel", arm);
    qcls::Node* exact = node("gun", root);
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    struct Case {
        const char* prefix;
        qcls::Node* found;
    } cases[] = {{"gun", deep},   {"", root},        {"arm", arm},
                 {"gun_b", deep}, {"tank", nullptr}, {nullptr, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(w.find_node_prefix(root, c.prefix), c.found) << (c.prefix ? c.prefix : "null");
    EXPECT_EQ(w.find_node_prefix(nullptr, "gun"), nullptr);
    EXPECT_EQ(w.find_child_node(root, "gun"), exact);
    EXPECT_EQ(p.child_count(root), 2);
    EXPECT_EQ(p.child_at(root, 1), exact);
    EXPECT_EQ(p.child_at(root, 2), nullptr);
    EXPECT_EQ(p.first_parent(arm), root);
    korv3::uninstall_asset_trace();
    qcls::scene_reset();
}

// ---- Chat line.

std::vector<unsigned char> chat_record(std::uint8_t flags, const std::string& text, bool zero) {
    std::vector<unsigned char> r(8 + text.size() + (zero ? 1 : 0), 0);
    r[4] = flags;
    std::copy(text.begin(), text.end(), r.begin() + 8);
    return r;
}

// One seed in fuzz_chat_message's input form: the name's length, the record's
// length, the name, then the record.
std::string chat_fuzz_seed(const char* name, const std::vector<unsigned char>& record) {
    const std::string n = name != nullptr ? name : "";
    std::string seed;
    seed.push_back(static_cast<char>(n.size()));
    seed.push_back(static_cast<char>(record.size()));
    seed += n;
    seed.append(record.begin(), record.end());
    return seed;
}

// A seed file's name from a case's description.
std::string seed_name(std::string what) {
    for (char& ch : what) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '-';
    }
    return what;
}

TEST(ChatLine, MessageEndsAtZeroOrLengthAndControlBytesShowAsQuestionMarks) {
    struct Case {
        const char* what;
        const char* name;
        std::string text;
        bool zero;
        std::string line;
    } cases[] = {
        {"plain", "Ann", "hello", true, "<Ann all> hello"},
        {"stops at zero", "Ann", std::string("hi\0rest", 7), true, "<Ann all> hi"},
        {"no zero byte: its own bytes", "Ann", "abc", false, "<Ann all> abc"},
        {"control and 127", "Ann",
         "a\x01\x1f\x7f"
         "b",
         true, "<Ann all> a???b"},
        {"bytes above 127 stay", "Ann", "\xe9", true, "<Ann all> \xe9"},
        {"name cleaned", "A\x1bn\x7f", "x", true, "<A?n? all> x"},
        {"no name", nullptr, "x", true, "< all> x"},
    };
    for (const Case& c : cases) {
        const auto r = chat_record(0, c.text, c.zero);
        // A copy of exactly the record's length: reading past it is caught by the sanitizer.
        auto exact = std::make_unique<unsigned char[]>(r.size());
        std::memcpy(exact.get(), r.data(), r.size());
        EXPECT_EQ(korv3::chat_line(c.name, exact.get(), static_cast<std::uint32_t>(r.size()), "all"), c.line)
            << c.what;
        kv3test::save_seed("fuzz_chat_message", seed_name(c.what), chat_fuzz_seed(c.name, r));
    }
}

TEST(ChatLine, HeaderOnlyRecordsShowNothingAndBitZeroMakesItPrivate) {
    const auto r = chat_record(1, "x", false);
    for (std::uint32_t length : {0U, 4U, 8U}) {
        EXPECT_EQ(korv3::chat_line("A", r.data(), length, "all"), "") << length;
    }
    EXPECT_EQ(korv3::chat_line("A", nullptr, 20, "all"), "");
    EXPECT_TRUE(korv3::chat_is_private(r.data(), 9));
    EXPECT_FALSE(korv3::chat_is_private(chat_record(2, "x", false).data(), 9));
    EXPECT_FALSE(korv3::chat_is_private(r.data(), 4));
    kv3test::save_seed("fuzz_chat_message", "private-no-zero", chat_fuzz_seed("A", r));
}

std::vector<std::pair<float, std::string>> g_printed;

TEST(ChatMessage, PrintsTheLineForFiveSecondsThroughTheHudPrint) {
    korv3::net_players().players.clear();
    korv3::net_add_player(0x21, "Bo", "Bo long");
    korv3::net_players().players.back()->name = "Bo\x01";  // a name the session did not clean
    korv3::net_callbacks().hud_print = [](float time, const char* text, std::int32_t, std::int32_t) {
        g_printed.emplace_back(time, text);
    };
    const auto r = chat_record(0, "go", false);
    korv3::chat_message(nullptr, 0x21, r.data(), static_cast<std::uint32_t>(r.size()));
    korv3::chat_message(nullptr, 0x21, r.data(), 8);  // header only: nothing
    ASSERT_EQ(g_printed.size(), 1U);
    EXPECT_EQ(g_printed[0].first, 5.0F);
    EXPECT_EQ(g_printed[0].second, "<Bo? > go");  // no engine: no label text
    korv3::net_callbacks() = korv3::NetCallbacks{};
    korv3::net_players().players.clear();
}

// ---- Removing a mech for good.

std::vector<std::string> g_delete_order;

korv3::VehicleRecord g_deleted;

TEST(DeleteMech, SixStepsInOrderAndTheRecordLeavesRegistryAndMechSet) {
    korv3::VehicleRecord* mech = &g_deleted;
    // Its model stands in the world until it goes.
    qcls::Node* world = qcls::world_create();
    qcls::Node* root = qcls::object3d_create();
    ASSERT_EQ(qcls::node_add_child(world, root), 0);
    mech->root = root;
    korv3::clear_named_entities();
    korv3::register_entity(mech, nullptr, "alpha");
    korv3::mech_set_add(mech);
    g_delete_order.clear();
    const korv3::EntitySources saved_sources = korv3::entity_sources();
    korv3::entity_sources().forget_mech = [](korv3::ObjectHandle h) {
        g_delete_order.push_back("unregister " + std::to_string(h));
    };
    const korv3::MechDeleteSteps saved = korv3::mech_delete_steps();
    korv3::mech_delete_steps().net_forget = [](void*) { g_delete_order.push_back("net"); };
    korv3::mech_delete_steps().destroy = [](void* v) {
        g_delete_order.push_back(std::string("destroy") +
                                 (korv3::is_mech(static_cast<korv3::VehicleRecord*>(v)) ? " mech" : ""));
    };
    korv3::mech_delete_steps().free_record = [](void*) { g_delete_order.push_back("free"); };
    const korv3::EngineLink saved_link = korv3::game_link();
    korv3::EngineLink& link = korv3::game_link();
    link.handle_for = [](qgame::Unported*, void*) { return std::uint32_t{0x100005}; };
    link.drop_handle = [](qgame::Unported*, void*) { g_delete_order.push_back("drop"); };
    // The sensed entities' list holds the mech's handle twice among others';
    // the handle resolves only until it is dropped.
    link.object_for_handle = [](qgame::Unported*, std::uint32_t h) -> void* {
        const bool dropped = !g_delete_order.empty() && g_delete_order.back() == "drop";
        return h == 0x100005 && !dropped ? static_cast<void*>(&g_deleted) : nullptr;
    };
    std::vector<std::uint32_t> sensors = {0x100001, 0x100005, 0x100009, 0x100005};
    std::vector<std::uint32_t>* const saved_sensors = korv3::command_target_env().sensor_entities;
    korv3::command_target_env().sensor_entities = &sensors;

    korv3::delete_mech(mech);
    EXPECT_EQ(g_delete_order,
              (std::vector<std::string>{"net", "unregister 1048581", "destroy mech", "drop", "free"}));
    std::int32_t count = -1;
    korv3::named_entities(&count);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(korv3::is_mech(mech));
    EXPECT_EQ(sensors, (std::vector<std::uint32_t>{0x100001, 0x100009}));
    EXPECT_EQ(root->parent_count, 0);
    EXPECT_EQ(world->child_count, 0);
    mech->root = nullptr;
    qcls::node_delete(root);
    qcls::node_delete(world);
    korv3::command_target_env().sensor_entities = saved_sensors;
    g_delete_order.clear();
    korv3::delete_mech(nullptr);
    EXPECT_TRUE(g_delete_order.empty());

    korv3::game_link() = saved_link;
    korv3::mech_delete_steps() = saved;
    korv3::entity_sources() = saved_sources;
}

// The wiring's steps: a remote player's mech leaves the remote list and its
// network state, and the record with its model goes (the sanitizer build
// reports a record left allocated).
TEST(DeleteMech, TheWiredStepsFreeARemoteMechWithItsModel) {
    const korv3::MechDeleteSteps saved = korv3::mech_delete_steps();
    const korv3::NetCallbacks saved_net = korv3::net_callbacks();
    korv3::fill_net_entries();
    auto* mech = new korv3::VehicleRecord;
    mech->root = qcls::object3d_create();
    mech->trees[0] = mech->root;
    korv3::remote_entity_registry().remote_entities.push_back(mech);
    korv3::net_state(mech).player_id = 7;
    korv3::mech_set_add(mech);
    ASSERT_EQ(korv3::remote_entity_by_id(7), mech);
    const std::int32_t live = korv3::vehicle_live_count();

    korv3::net_callbacks().delete_mech(mech);
    EXPECT_EQ(korv3::vehicle_live_count(), live - 1);
    EXPECT_EQ(korv3::remote_entity_by_id(7), nullptr);
    EXPECT_TRUE(korv3::remote_entity_registry().remote_entities.empty());
    EXPECT_EQ(korv3::find_net_state(mech), nullptr);
    EXPECT_FALSE(korv3::is_mech(mech));

    korv3::net_callbacks() = saved_net;
    korv3::mech_delete_steps() = saved;
}

// ---- Lobby counters.

class LobbyTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::net_callbacks() = korv3::NetCallbacks{};
        korv3::install_lobby_entries();
        korv3::net_players().players.clear();
        for (std::uint32_t id : {30U, 10U, 20U}) korv3::net_add_player(id, "p", "p");
    }
    void TearDown() override {
        korv3::net_callbacks() = korv3::NetCallbacks{};
        korv3::net_players().players.clear();
        korv3::lobby_counters_clear();
    }
    korv3::NetCallbacks& t = korv3::net_callbacks();
};

TEST_F(LobbyTest, AddKillMakesAnEntryAndTheCountersKeepApart) {
    t.add_kill(77);
    EXPECT_EQ(t.kills_of(77), 1);
    EXPECT_EQ(t.self_kills_of(77), 0);
    t.add_self_kill(77);
    t.add_self_kill(77);
    t.set_kills(78, 9);
    EXPECT_EQ(t.kills_of_2(77), 1);
    EXPECT_EQ(t.self_kills_of(77), 2);
    EXPECT_EQ(t.kills_of(78), 9);
    t.set_self_kills(78, -1);
    EXPECT_EQ(t.self_kills_of(78), -1);
    EXPECT_EQ(t.team_of_player(78), 78U);
    EXPECT_EQ(t.zero(5), 0);
    korv3::install_lobby_entries();  // a new session starts from nothing
    EXPECT_EQ(t.kills_of(77), 0);
}

// The counters as text, in ascending id order; a new session starts them afresh.
TEST_F(LobbyTest, CountersTextListsEveryPlayerByIdAndASessionStartEmptiesIt) {
    EXPECT_EQ(korv3::net_counters_text(), "");
    t.add_kill(30);
    t.add_kill(30);
    t.add_self_kill(4);
    t.set_self_kills(4000000000U, -2);
    EXPECT_EQ(korv3::net_counters_text(), "4:0/1 30:2/0 4000000000:0/-2");
    korv3::install_lobby_entries();
    EXPECT_EQ(korv3::net_counters_text(), "");
}

// A player who leaves a network game started without the lobby is dropped
// from the counters; the others keep theirs.
TEST_F(LobbyTest, APlayerWhoLeftIsDroppedFromTheCounters) {
    ASSERT_NE(t.after_player_left, nullptr);
    t.add_kill(30);
    t.add_kill(20);
    t.add_self_kill(20);
    t.after_player_left(20);
    EXPECT_EQ(korv3::net_counters_text(), "30:1/0");
    t.after_player_left(99);  // never counted: nothing changes
    EXPECT_EQ(korv3::net_counters_text(), "30:1/0");
    t.add_kill(20);  // the id again: a new player from nothing
    EXPECT_EQ(t.kills_of(20), 1);
    EXPECT_EQ(t.self_kills_of(20), 0);
}

TEST_F(LobbyTest, LobbyListStaysWithinMaxPlayers) {
    t.add_kill(10);
    t.add_self_kill(30);
    struct Case {
        std::int32_t max;
        std::int32_t written;
    } cases[] = {{2, 2}, {3, 3}, {9, 3}, {0, 0}, {-1, 0}};
    for (const Case& c : cases) {
        std::vector<std::uint32_t> out(12, 0xEEEEEEEE);
        EXPECT_EQ(t.lobby_list(out.data(), c.max), c.written) << c.max;
        for (std::size_t i = static_cast<std::size_t>(c.written) * 3; i < out.size(); ++i) {
            EXPECT_EQ(out[i], 0xEEEEEEEEU) << c.max << " value " << i;
        }
        if (c.written >= 2) {
            EXPECT_EQ(std::vector<std::uint32_t>(out.begin(), out.begin() + 6),
                      (std::vector<std::uint32_t>{30, 0, 1, 10, 1, 0}));
        }
    }
    korv3::net_players().players.clear();
    std::uint32_t one = 0;
    EXPECT_EQ(t.lobby_list(&one, 4), 0);
}

TEST_F(LobbyTest, RankCountsThePlayersBelowTheId) {
    struct Case {
        std::uint32_t id;
        std::int32_t rank;
    } cases[] = {{10, 1}, {20, 2}, {30, 3}, {31, 4}, {0, 1}};
    for (const Case& c : cases) EXPECT_EQ(t.player_rank(c.id), c.rank) << c.id;
    korv3::net_players().players.clear();
    EXPECT_EQ(t.player_rank(5), 1);
}

// ---- Entity registry.

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::clear_named_entities();
        saved_ = korv3::entity_sources();
    }
    void TearDown() override {
        korv3::clear_named_entities();
        korv3::entity_sources() = saved_;
    }
    korv3::EntitySources saved_;
};

korv3::VehicleRecord* fake_entity(std::uintptr_t n) {
    return reinterpret_cast<korv3::VehicleRecord*>(n * 16);
}

TEST_F(RegistryTest, FindOrderIsPlayerRegistryTurretsVehiclesTargets) {
    korv3::EntitySources s;
    s.player = [] { return korv3::ObjectHandle{0x100101}; };
    s.handle_of = [](korv3::VehicleRecord* e) {
        return static_cast<korv3::ObjectHandle>(0x100200 + reinterpret_cast<std::uintptr_t>(e) / 16);
    };
    s.turret = [](const char* n) {
        return std::string(n) == "gun" || std::string(n) == "both" ? 0x100301U : 0U;
    };
    s.vehicle = [](const char* n) {
        return std::string(n) == "truck" || std::string(n) == "both" ? 0x100401U : 0U;
    };
    s.target = [](const char* n) { return std::string(n) == "tower" ? 0x100501U : 0U; };
    korv3::register_entity(fake_entity(1), nullptr, "player");
    korv3::register_entity(fake_entity(2), nullptr, "gun");
    korv3::register_entity(fake_entity(3), nullptr, "twice");
    korv3::register_entity(fake_entity(4), nullptr, "twice");
    struct Case {
        const char* name;
        korv3::ObjectHandle handle;
    } cases[] = {
        {"player", 0x100101}, {"gun", 0x100202},   {"twice", 0x100203}, {"both", 0x100301},
        {"truck", 0x100401},  {"tower", 0x100501}, {"none", 0},         {nullptr, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(korv3::find_entity_in(s, c.name), c.handle) << (c.name ? c.name : "null");
    }
    // Without a player vehicle, a registry entry named "player" answers.
    s.player = [] { return korv3::ObjectHandle{0}; };
    EXPECT_EQ(korv3::find_entity_in(s, "player"), 0x100201U);
}

TEST_F(RegistryTest, UnregisterRemovesTheFirstRecordOnlyAndForgetsTheHandle) {
    std::vector<korv3::ObjectHandle> forgotten;
    korv3::entity_sources().forget_mech = [&](korv3::ObjectHandle h) { forgotten.push_back(h); };
    korv3::register_entity(fake_entity(1), nullptr, "a");
    korv3::register_entity(fake_entity(2), nullptr, nullptr);
    korv3::register_entity(fake_entity(1), nullptr, "c");
    korv3::unregister_entity(fake_entity(1), 0x100111);
    std::int32_t count = 0;
    korv3::NamedEntity* records = korv3::named_entities(&count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(records[0].name, "");
    EXPECT_EQ(records[1].entity, fake_entity(1));
    EXPECT_STREQ(records[1].name, "c");
    EXPECT_EQ(forgotten, (std::vector<korv3::ObjectHandle>{0x100111}));
}

TEST_F(RegistryTest, WithoutAWiredEngineLookupsAnswerZero) {
    korv3::wire_engine(nullptr);
    korv3::entity_sources().player = [] { return korv3::ObjectHandle{0x100101}; };
    korv3::set_engine_mode(korv3::kModeCampaign);
    EXPECT_EQ(korv3::find_entity("player"), 0U);
    EXPECT_EQ(korv3::engine_mode(), 0);
    EXPECT_EQ(korv3::campaign_world(), 0);
    EXPECT_EQ(korv3::campaign_mission(), 0);
    EXPECT_EQ(korv3::mission_map(), nullptr);
    EXPECT_EQ(korv3::mission_map_by_pattern("m1"), korv3::kNoHandle);
    EXPECT_EQ(korv3::map_handle(), 0U);
    float point[3] = {};
    std::uint32_t picked = 99;
    EXPECT_EQ(korv3::map_pick(1, 1, point, &picked), 0);
    EXPECT_EQ(picked, 0U);
    korv3::set_engine_mode(0);
}

// The game lookups with a wired engine: the pilot's games first, then the
// campaign game made on demand or the engine's armed mission load.
class GameLookupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::wire_engine(nullptr);
        record_.clock = &clock_;
        engine_ = std::make_unique<korv3::GameEngine>(record_, "");
        saved_pilot_ = korv3::current_pilot();
        korv3::current_pilot() = nullptr;
        korv3::drop_campaign_game();
    }
    void TearDown() override {
        korv3::current_pilot() = saved_pilot_;
        korv3::drop_campaign_game();
        korv3::set_engine_mode(0);
        // The map handles belong to the engine that goes.
        korv3::mission_state().current_map = 0;
        korv3::mission_state().default_map = 0;
        korv3::loaded_world() = nullptr;
        engine_.reset();
        qcls::scene_reset();
    }
    void arm(std::int32_t world, std::int32_t mission, korv3::MultiplayerGame* game = nullptr) {
        korv3::LoadRequest load;
        load.world = world;
        load.mission_number = mission;
        load.multiplayer = game;
        engine_->arm_load(load);
    }
    FakeClock clock_;
    korv3::Platform record_;
    std::unique_ptr<korv3::GameEngine> engine_;
    korv3::PilotFile* saved_pilot_ = nullptr;
};

TEST_F(GameLookupsTest, CampaignNumbersFromTheCampaignGameElseTheArmedLoad) {
    arm(2, 3);
    korv3::set_engine_mode(korv3::kModeInstantAction);
    EXPECT_EQ(korv3::campaign_world(), 2);
    EXPECT_EQ(korv3::campaign_mission(), 3);
    korv3::set_engine_mode(korv3::kModeCampaign);
    const korv3::CampaignGame* made = korv3::campaign_game_for(korv3::kModeCampaign, 2, 3);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(korv3::campaign_world(), made->world());
    EXPECT_EQ(korv3::campaign_mission(), 4);
}

TEST_F(GameLookupsTest, NetGameFromThePilotElseTheArmedLoadInMultiplayerMode) {
    korv3::MultiplayerGame armed(nullptr);
    arm(1, 1, &armed);
    korv3::set_engine_mode(korv3::kModeInstantAction);
    EXPECT_EQ(korv3::current_net_game(), nullptr);
    EXPECT_TRUE(korv3::net_game_names().empty());
    korv3::set_engine_mode(korv3::kModeMultiplayer);
    EXPECT_EQ(korv3::current_net_game(), &armed);

    korv3::PilotFile pilot("Vance");
    pilot.changed = false;  // never written
    korv3::current_pilot() = &pilot;
    pilot.select_game(3);
    korv3::MultiplayerGame* own = pilot.multiplayer_game();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(korv3::current_net_game(), own);
    own->board.add_player(7, 0, "Vance", 1, 0);
    own->board.add_player(8, 0, "Rook", 2, 0);
    own->board.add_kills(8, 3);
    const std::vector<std::string> names = korv3::net_game_names();
    ASSERT_EQ(names.size(), 2U);
    // Recounted and sorted before they are copied: the better score first.
    EXPECT_EQ(names[0].rfind("Rook", 0), 0U) << names[0];
    EXPECT_EQ(names[1].rfind("Vance", 0), 0U) << names[1];
    EXPECT_EQ(engine_->hud_score_lines(), names);
}

// The squad menu's map calls: the mission map's handle, its picture's size, and
// the ground picked under a map position in the loaded world.
TEST_F(GameLookupsTest, SquadMenuMapCallsReadTheMissionMapAndTheWorldsGround) {
    korv3::install_command_target(nullptr);
    const korv3::EngineLink link;
    korv3::install_command_target(&link);
    const korv3::FrameCalls& f = korv3::frame_calls();
    ASSERT_NE(f.map_handle, nullptr);
    ASSERT_NE(f.image_size, nullptr);
    ASSERT_NE(f.map_pick, nullptr);

    korv3::MissionMap map;
    map.origin[0] = 10.0F;
    map.origin[2] = 10.0F;
    map.mpp = 1.0F;
    const korv3::ObjectHandle handle = engine_->handle_for(&map);
    korv3::choose_mission_map(static_cast<std::int32_t>(handle));
    EXPECT_EQ(f.map_handle(), handle);
    std::int32_t width = 7, height = 7;
    f.image_size(handle, &width, &height);  // no picture
    EXPECT_EQ((std::vector<std::int32_t>{width, height}), (std::vector<std::int32_t>{0, 0}));
    qimg::Image picture;
    picture.width = 64;
    picture.height = 32;
    map.picture = &picture;
    f.image_size(handle, &width, &height);
    EXPECT_EQ((std::vector<std::int32_t>{width, height}), (std::vector<std::int32_t>{64, 32}));
    f.image_size(handle + 1, &width, &height);  // names no map
    EXPECT_EQ((std::vector<std::int32_t>{width, height}), (std::vector<std::int32_t>{0, 0}));
    f.image_size(handle, nullptr, nullptr);
    map.picture = nullptr;

    // No world: no ground, and the handle is cleared.
    float point[3] = {0, 0, 0};
    std::uint32_t picked = 99;
    EXPECT_EQ(f.map_pick(5, 5, point, &picked), 0);
    EXPECT_EQ(picked, 0U);

    // A world with one ground square at height 4 over x and z 0 to 10.
    qcls::di_options() = qcls::DiOptions{0, 0, 0, -1};
    qmod::zone_test_state() = qmod::ZoneTestState{};
    qcls::Node* world = qcls::world_create();
    qcls::world_set_origin(world, 0.0F, 40.0F);
    qcls::world_set_extents(world, 40.0F, -40.0F);
    qcls::world_set_partition(world, 10.0F, -10.0F);
    std::vector<float> points = {0, 4, 0, 0, 4, 10, 10, 4, 10, 10, 4, 0};
    std::vector<std::uint32_t> indices = {0, 1, 2, 3};
    qmod::Polygon square{};
    square.flags = 4;
    square.zone = 1;
    square.vertex_indices = indices.data();
    qmod::Model model{};
    model.polygons = &square;
    model.polygon_count = 1;
    model.points = points.data();
    model.vertex_count = 4;
    qcls::Node* ground = qcls::object3d_create();
    ground->model = &model;
    const float box[6] = {0, 4, 0, 10, 4, 10};
    std::copy(box, box + 6, ground->node_bbox);
    ground->flags |= qcls::kBboxNode;
    qcls::world_file_node(world, ground, 0, 3);
    korv3::loaded_world() = world;

    EXPECT_EQ(f.map_pick(5, 5, point, &picked), 1);
    EXPECT_EQ((std::vector<float>{point[0], point[1], point[2]}), (std::vector<float>{5.0F, 4.0F, 5.0F}));
    EXPECT_EQ(picked, engine_->handle_for(ground));
    EXPECT_EQ(f.map_pick(5, 5, point, nullptr), 1);  // the out handle may be null
    // Off the ground square: no pick.
    EXPECT_EQ(f.map_pick(-20, 5, point, &picked), 0);
    EXPECT_EQ(picked, 0U);

    ground->model = nullptr;
    qcls::di_options() = qcls::DiOptions{};
    korv3::install_command_target(nullptr);
}

TEST_F(GameLookupsTest, InstantActionSettingsOnlyInThatMode) {
    korv3::PilotFile pilot("Vance");
    pilot.changed = false;  // never written
    korv3::current_pilot() = &pilot;
    pilot.select_game(2);
    korv3::ActionGame* game = pilot.action_game();
    ASSERT_NE(game, nullptr);
    korv3::set_engine_mode(korv3::kModeCampaign);
    EXPECT_EQ(korv3::ia_settings(), nullptr);
    korv3::set_engine_mode(korv3::kModeInstantAction);
    EXPECT_EQ(korv3::ia_settings(), game->settings.data());
    korv3::current_pilot() = nullptr;
    EXPECT_EQ(korv3::ia_settings(), nullptr);
}

TEST(CampaignGame, MadeOnDemandInCampaignModeOnlyAndKeptUntilDropped) {
    korv3::current_pilot() = nullptr;
    korv3::drop_campaign_game();
    EXPECT_EQ(korv3::campaign_game_for(korv3::kModeInstantAction, 2, 3), nullptr);
    korv3::CampaignGame* made = korv3::campaign_game_for(korv3::kModeCampaign, 2, 3);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->operation_number(), 2);
    EXPECT_EQ(made->mission_number(), 4);
    EXPECT_EQ(korv3::campaign_game_for(korv3::kModeCampaign, 5, 5), made);
    korv3::drop_campaign_game();
}

TEST(IaWorld, OnlyInInstantActionAndForWorldsZeroToThree) {
    struct Case {
        std::int32_t mode, world, answer;
    } cases[] = {{2, 0, 1}, {2, 3, 4}, {2, 4, 0}, {2, -1, 0}, {1, 2, 0}, {3, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(korv3::ia_world_of(c.mode, c.world), c.answer) << c.mode << c.world;
}

TEST(OldAddressRanges, LastByteFoundWithItsOffsetOneBytePastIsNot) {
    korv3::OldAddressRanges ranges;
    int a = 0, b = 0;
    ranges.add(0x1000, 0x10, &a);
    ranges.add(0x1010, 0x4, &b);
    struct Case {
        std::uint32_t address;
        void* object;
        std::uint32_t offset;
    } cases[] = {{0x1000, &a, 0},      {0x100F, &a, 0xF},   {0x1013, &b, 3},
                 {0x1014, nullptr, 0}, {0xFFF, nullptr, 0}, {0, nullptr, 0}};
    for (const Case& c : cases) {
        std::uint32_t offset = 0;
        EXPECT_EQ(ranges.object_at(c.address, &offset), c.object) << std::hex << c.address;
        if (c.object != nullptr) {
            EXPECT_EQ(offset, c.offset);
        }
    }
    // Without the offset out only a range's first address matches.
    EXPECT_EQ(ranges.object_at(0x1000, nullptr), &a);
    EXPECT_EQ(ranges.object_at(0x1001, nullptr), nullptr);
}

// ---- Command target marker.

std::map<std::uint32_t, void*> g_objects;
std::vector<void*> g_dropped;
std::uint32_t g_order_target = 0;

korv3::EngineLink handle_link() {
    korv3::EngineLink link;
    link.engine = reinterpret_cast<qgame::Unported*>(std::uintptr_t{0x10});
    link.handle_for = [](qgame::Unported*, void* object) {
        for (const auto& [h, o] : g_objects) {
            if (o == object) return h;
        }
        const std::uint32_t h = 0x100001U + static_cast<std::uint32_t>(g_objects.size());
        g_objects[h] = object;
        return h;
    };
    link.object_for_handle = [](qgame::Unported*, std::uint32_t h) -> void* {
        const auto it = g_objects.find(h);
        return it != g_objects.end() ? it->second : nullptr;
    };
    link.drop_handle = [](qgame::Unported*, void* object) {
        g_dropped.push_back(object);
        for (auto& [h, o] : g_objects) {
            if (o == object) o = nullptr;
        }
    };
    return link;
}

class CommandTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_objects.clear();
        g_dropped.clear();
        g_order_target = 0;
        saved_ = korv3::command_target_env();
        korv3::command_target_env().sensor_entities = &sensors_;
        korv3::command_target_env().order_target = [] { return g_order_target; };
        korv3::command_target_env().game_text = [](std::int32_t id) -> const char* {
            return id == korv3::kMarkerNameText ? "Nav point" : nullptr;
        };
        const korv3::EngineLink link = handle_link();
        korv3::install_command_target(&link);
        // A marker left by an earlier test (of any suite) would be replaced by the first one a
        // test makes; each test starts instead from a marker of its own, made here and then
        // forgotten by the recorders, so that no test depends on the order they run in.
        korv3::make_marker();
        baseline_ = korv3::current_marker();
        g_dropped.clear();
        sensors_ = {0x200};
    }
    void TearDown() override {
        korv3::install_command_target(nullptr);
        korv3::command_target_env() = saved_;
        qcls::scene_reset();
    }
    korv3::CommandTargetEnv saved_;
    std::vector<std::uint32_t> sensors_ = {0x200};
    korv3::CommandTarget* baseline_ = nullptr;
};

TEST_F(CommandTargetTest, TwoMarkersShareOneNodeAndTheSensorsKeepOnlyTheSecond) {
    const std::uint32_t first = korv3::pocket_order_callbacks().make_marker();
    ASSERT_NE(first, 0U);
    korv3::CommandTarget* first_marker = korv3::current_marker();
    qcls::Node* node = first_marker->node;
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->name, korv3::kMarkerNodeName);
    EXPECT_EQ(node->owner, first_marker);
    EXPECT_EQ(node->owner_bits & 1U, 1U);

    const std::uint32_t second = korv3::make_marker();
    EXPECT_NE(second, first);
    EXPECT_EQ(korv3::current_marker()->node, node);
    EXPECT_EQ(node->owner, korv3::current_marker());
    EXPECT_EQ(qcls::list_find(qcls::kListAll, korv3::kMarkerNodeName), node);
    EXPECT_EQ(sensors_, (std::vector<std::uint32_t>{0x200, second}));
    EXPECT_EQ(g_dropped, (std::vector<void*>{baseline_, first_marker}));
}

// The all-entities pass takes the current marker, ordered or not, and steps
// nothing for it; a replaced marker and other handles go on to the later steps.
TEST_F(CommandTargetTest, TheEntityPassTakesTheCurrentMarkerInAndOutOfTheOrder) {
    const auto step = korv3::entity_update_steps().ordered_marker;
    ASSERT_NE(step, nullptr);
    const std::uint32_t first = korv3::make_marker();
    const std::uint32_t second = korv3::make_marker();
    struct Case {
        std::uint32_t handle;
        std::uint32_t order_target;
        bool taken;
    };
    const Case cases[] = {{second, 0, true}, {second, second, true}, {second, 0x200, true},
                          {first, 0, false}, {first, first, false},  {0x200, 0, false},
                          {0, 0, false}};
    for (const Case& c : cases) {
        g_order_target = c.order_target;
        EXPECT_EQ(step(c.handle), c.taken) << c.handle << " ordered " << c.order_target;
    }
    korv3::install_command_target(nullptr);
    EXPECT_EQ(korv3::entity_update_steps().ordered_marker, nullptr);
}

TEST_F(CommandTargetTest, MarkerStartsWithTheTargetDefaultsAndItsName) {
    korv3::make_marker();
    const korv3::CommandTarget& m = *korv3::current_marker();
    EXPECT_EQ(m.target.health, 10.0F);
    EXPECT_EQ(m.target.range, 1000.0F);
    EXPECT_EQ(m.target.range_2, 1000.0F);
    EXPECT_EQ(m.target.range_sq, 1000000.0F);
    EXPECT_EQ(m.target.own_mask, 1U);
    EXPECT_EQ(m.target.friends_mask, 0U);
    EXPECT_EQ(m.target.foes_mask, 0xFFFFFFFEU);
    EXPECT_EQ(m.name, "Nav point");
}

TEST_F(CommandTargetTest, ActiveFlagChangesOnlyWhileTheMarkerIsTheOrderTarget) {
    const std::uint32_t handle = korv3::make_marker();
    qcls::Node* node = korv3::current_marker()->node;
    gwNodeSetActive(node, 1);
    g_order_target = handle + 1;
    korv3::set_marker_active(handle, 0);
    EXPECT_EQ(korv3::current_marker()->active, 0);
    EXPECT_NE(node->flags & qcls::kActive, 0U);
    g_order_target = handle;
    korv3::pocket_order_callbacks().set_marker_active(handle, 0);
    EXPECT_EQ(node->flags & qcls::kActive, 0U);
    korv3::set_marker_active(handle, 1);
    EXPECT_EQ(korv3::current_marker()->active, 1);
}

TEST_F(CommandTargetTest, MarkerMovesOnlyWhileItIsTheOrderTargetAndAPointIsGiven) {
    const std::uint32_t handle = korv3::make_marker();
    qcls::Node* node = korv3::current_marker()->node;
    qcls::object3d_set_translate(node, 1.0F, 2.0F, 3.0F);
    const float to[3] = {40.0F, -5.0F, 12.5F};
    struct Case {
        const char* what;
        std::uint32_t order_target;
        std::uint32_t handle;
        const float* point;
        bool moves;
    } cases[] = {
        {"another order target", handle + 1, handle, to, false},
        {"no point", handle, handle, nullptr, false},
        {"handle 0", 0, 0, to, false},
        {"not the marker's handle", 0x200, 0x200, to, false},
        {"the ordered marker", handle, handle, to, true},
    };
    for (const Case& c : cases) {
        qcls::object3d_set_translate(node, 1.0F, 2.0F, 3.0F);
        g_order_target = c.order_target;
        korv3::frame_calls().move_marker(c.handle, c.point);
        float x = 0, y = 0, z = 0;
        qcls::object3d_get_translate(node, &x, &y, &z);
        if (c.moves) {
            EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{40.0F, -5.0F, 12.5F})) << c.what;
        } else {
            EXPECT_EQ((std::vector<float>{x, y, z}), (std::vector<float>{1.0F, 2.0F, 3.0F})) << c.what;
        }
    }
}

TEST_F(CommandTargetTest, UninstallZeroesItsEntriesAndAnUnwiredLinkGivesHandleZero) {
    korv3::install_command_target(nullptr);
    EXPECT_EQ(korv3::pocket_order_callbacks().make_marker, nullptr);
    EXPECT_EQ(korv3::pocket_order_callbacks().set_marker_active, nullptr);
    EXPECT_EQ(korv3::frame_calls().move_marker, nullptr);
    EXPECT_EQ(korv3::make_marker(), 0U);
    EXPECT_EQ(sensors_.back(), 0U);
}

// The marker's node answers the frame calls only while the marker is the order target.
TEST_F(CommandTargetTest, FrameCallsAnswerForTheOrderedMarkerOnly) {
    const std::uint32_t handle = korv3::make_marker();
    const korv3::FrameCalls& f = korv3::frame_calls();
    ASSERT_NE(f.node_matrix, nullptr);
    ASSERT_NE(f.display_name, nullptr);
    qcls::Node* node = korv3::current_marker()->node;
    g_order_target = handle + 1;
    EXPECT_EQ(f.node_matrix(handle), nullptr);
    EXPECT_EQ(f.display_name(handle), nullptr);
    g_order_target = handle;
    EXPECT_EQ(f.node_matrix(handle), node->class_data);
    EXPECT_STREQ(f.display_name(handle), "Nav point");
    EXPECT_EQ(f.node_matrix(0), nullptr);
    EXPECT_EQ(f.display_name(0x200), nullptr);
    // No wired engine gives no node handle.
    EXPECT_EQ(f.node_handle(handle), 0U);
}

std::vector<std::int32_t> g_asked_commands;
TEST(FrameCallsOrderKey, TheControlsOverrideAnswersWhenSet) {
    g_asked_commands.clear();
    const korv3::EngineLink link;
    korv3::install_command_target(&link);
    korv3::controls_callbacks().command_state = [](std::int32_t code) -> std::uint32_t {
        g_asked_commands.push_back(code);
        return 5;
    };
    EXPECT_EQ(korv3::frame_calls().order_key_down(), 5U);
    EXPECT_EQ(g_asked_commands, (std::vector<std::int32_t>{61}));
    korv3::controls_callbacks().command_state = nullptr;
    // The input module's own state: no command is down in a test.
    EXPECT_EQ(korv3::frame_calls().order_key_down(), 0U);
    korv3::install_command_target(nullptr);
    EXPECT_EQ(korv3::frame_calls().order_key_down, nullptr);
    EXPECT_EQ(korv3::pocket_order_callbacks().entity_brain, nullptr);
}

// A live mech stands for itself through its body node; a dead one or another vehicle does not.
TEST(FrameCallsMech, LiveMechsBodyNodeMatrixAndThePilotsName) {
    korv3::wire_engine(nullptr);
    FakeClock clock;
    korv3::Platform record;
    record.clock = &clock;
    {
        korv3::GameEngine engine(record, "");
        korv3::VehicleRecord mech;
        mech.root = qcls::object3d_create();
        korv3::VehicleRecord other;
        other.root = qcls::object3d_create();
        korv3::mech_set_add(&mech);
        const korv3::ObjectHandle mech_handle = engine.handle_for(&mech);
        const korv3::ObjectHandle other_handle = engine.handle_for(&other);
        const korv3::FrameCalls& f = korv3::frame_calls();
        EXPECT_EQ(f.node_handle(mech_handle), engine.handle_for(mech.root));
        EXPECT_EQ(f.node_matrix(mech_handle), mech.root->class_data);
        EXPECT_EQ(f.node_handle(other_handle), 0U);
        EXPECT_EQ(f.node_matrix(other_handle), nullptr);
        // The node of a mech is no mech: a handle resolves only as the type it was given for.
        EXPECT_EQ(f.node_handle(engine.handle_for(mech.root)), 0U);
        EXPECT_EQ(f.display_name(mech_handle), nullptr);
        korv3::mech_player_refs().mech = &mech;
        korv3::PilotFile pilot("Vance");
        pilot.changed = false;  // nothing to write at its end
        korv3::current_pilot() = &pilot;
        EXPECT_STREQ(f.display_name(mech_handle), "Vance");
        mech.alive = 0;
        EXPECT_EQ(f.node_handle(mech_handle), 0U);
        EXPECT_EQ(f.display_name(mech_handle), nullptr);
        korv3::mech_player_refs().mech = nullptr;
        korv3::current_pilot() = nullptr;
        korv3::mech_set_clear();

        // Names by handle: the record's own name, "" for another type or no object.
        std::snprintf(other.name_text, sizeof other.name_text, "%s", "Raven 2");
        EXPECT_STREQ(korv3::entity_name_of(other_handle), "Raven 2");
        EXPECT_STREQ(korv3::entity_name_of(engine.handle_for(other.root)), "");
        EXPECT_STREQ(korv3::entity_name_of(0), "");
        ASSERT_NE(korv3::net_callbacks().entity_name_of, nullptr);
        EXPECT_STREQ(korv3::net_callbacks().entity_name_of(&other, 0, 0, 0), "Raven 2");
        EXPECT_STREQ(korv3::net_callbacks().entity_name_of(nullptr, 0, 0, 0), "");

        // The entity brain of a record.
        EXPECT_EQ(korv3::pocket_order_callbacks().entity_brain(&other), nullptr);
        EXPECT_EQ(korv3::pocket_order_callbacks().entity_brain(nullptr), nullptr);
    }
    qcls::scene_reset();
    korv3::net_callbacks() = korv3::NetCallbacks{};
    korv3::pocket_hud_callbacks() = korv3::PocketHudCallbacks{};
}

}  // namespace
