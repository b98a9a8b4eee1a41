// The multiplayer table's entries over vehicles and nodes: the mover gets a
// copy of the point, the chat closing and the world's child need what they
// reach, a node's mech is a mech, the entity's position comes from its node.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qpaths/mounts.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/camera/view_hooks.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/entries/entry_services.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/engine/netplay/net_game_wiring.h"
#include "korv3/mech/mech_motion.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/mech_update.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/net_game.h"
#include "korv3/net/net_game_bytes.h"
#include "korv3/net/remote_entities.h"
#include "korv3/net/session.h"
#include "korv3/net/tests/fake_transport.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_groups.h"
#include "testing/testing.h"

namespace {

struct Moved {
    korv3::VehicleRecord* vehicle;
    const float* point;
    float values[3];
};
std::vector<Moved> g_moved;

class NetSlots : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::wire_engine(nullptr);
        g_moved.clear();
        korv3::install_asset_trace(nullptr);
        korv3::wire_game_net(true);
    }
    void TearDown() override {
        korv3::wire_game_net(false);
        korv3::uninstall_asset_trace();
        korv3::vehicle_callbacks() = korv3::VehicleCallbacks{};
        korv3::mech_life_callbacks() = korv3::MechLifeCallbacks{};
        korv3::mech_player_refs().vehicle = nullptr;
        korv3::loaded_world() = nullptr;
        korv3::mech_set_clear();
        qcls::scene_reset();
    }
};

TEST_F(NetSlots, PlaceVehicleHandsTheMoverACopyOfThePoint) {
    const korv3::NetCallbacks& t = korv3::net_callbacks();
    ASSERT_NE(t.place_vehicle, nullptr);
    korv3::VehicleRecord vehicle;
    float point[3] = {1.0F, 2.0F, 3.0F};
    t.place_vehicle(&vehicle, point, 0, 0);  // no mover: nothing
    korv3::vehicle_callbacks().set_mech_position = [](korv3::VehicleRecord* v, const float* p) {
        g_moved.push_back({v, p, {p[0], p[1], p[2]}});
    };
    t.place_vehicle(&vehicle, point, 0, 0);
    t.place_vehicle(&vehicle, nullptr, 0, 0);
    ASSERT_EQ(g_moved.size(), 1U);
    EXPECT_EQ(g_moved[0].vehicle, &vehicle);
    EXPECT_NE(g_moved[0].point, point);
    EXPECT_EQ(g_moved[0].values[0], 1.0F);
    EXPECT_EQ(g_moved[0].values[1], 2.0F);
    EXPECT_EQ(g_moved[0].values[2], 3.0F);
}

std::vector<std::uint32_t> g_closed;
TEST_F(NetSlots, CloseChatNeedsThePlayersVehicleAndTheEntry) {
    const korv3::NetCallbacks& t = korv3::net_callbacks();
    korv3::VehicleRecord player;
    g_closed.clear();
    korv3::mech_life_callbacks().close_chat = [](void* v, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        g_closed = {static_cast<std::uint32_t>(v != nullptr), a, b, c};
    };
    t.close_player_chat(1, 2, 3);
    EXPECT_TRUE(g_closed.empty());
    korv3::mech_player_refs().vehicle = &player;
    EXPECT_EQ(t.player_vehicle(), &player);
    t.close_player_chat(1, 2, 3);
    EXPECT_EQ(g_closed, (std::vector<std::uint32_t>{1, 1, 2, 3}));
    korv3::mech_life_callbacks().close_chat = nullptr;
    t.close_player_chat(4, 5, 6);  // no entry: nothing
    EXPECT_EQ(g_closed, (std::vector<std::uint32_t>{1, 1, 2, 3}));
}

TEST_F(NetSlots, AddToWorldOnlyWithAWorldAndANode) {
    const korv3::NetCallbacks& t = korv3::net_callbacks();
    korv3::VehicleRecord vehicle;
    vehicle.root = qcls::object3d_create();
    t.add_to_world(&vehicle);
    EXPECT_EQ(vehicle.root->parent_count, 0);
    qcls::Node* world = qcls::object3d_create();
    korv3::loaded_world() = world;
    t.add_to_world(&vehicle);
    ASSERT_EQ(vehicle.root->parent_count, 1);
    EXPECT_EQ(vehicle.root->parents[0], world);
    t.add_to_world(nullptr);
    korv3::VehicleRecord bare;
    t.add_to_world(&bare);
    EXPECT_EQ(world->child_count, 1);
}

TEST_F(NetSlots, NodeMechAnswersOnlyAMech) {
    const korv3::NetCallbacks& t = korv3::net_callbacks();
    korv3::VehicleRecord vehicle;
    qcls::Node* node = qcls::object3d_create();
    node->owner = &vehicle;
    node->owner_bits = 0x1000;
    EXPECT_EQ(t.node_mech(node, 0, 0, 0), nullptr);  // not in the set of mechs
    korv3::mech_set_add(&vehicle);
    EXPECT_EQ(t.node_mech(node, 0, 0, 0), &vehicle);
    EXPECT_EQ(t.node_mech(nullptr, 0, 0, 0), nullptr);
    // Without the mech part table's entry nothing is answered.
    korv3::mech_part_callbacks().node_vehicle = nullptr;
    EXPECT_EQ(t.node_mech(node, 0, 0, 0), nullptr);
}

TEST_F(NetSlots, NodePositionFromTheEntitysNode) {
    const korv3::NetCallbacks& t = korv3::net_callbacks();
    korv3::VehicleRecord vehicle;
    float out[3] = {9, 9, 9};
    EXPECT_EQ(t.node_position(&vehicle, out), 0);
    EXPECT_EQ(t.node_position(nullptr, out), 0);
    EXPECT_EQ(out[0], 9.0F);
    vehicle.root = qcls::object3d_create();
    qcls::object3d_set_translate(vehicle.root, 4.0F, 5.0F, 6.0F);
    EXPECT_EQ(t.node_position(&vehicle, nullptr), 0);
    EXPECT_EQ(t.node_position(&vehicle, out), 1);
    EXPECT_EQ(out[0], 4.0F);
    EXPECT_EQ(out[1], 5.0F);
    EXPECT_EQ(out[2], 6.0F);
}

// Slot 56 writes the current pilot's file and answers whether all of it was written.
TEST_F(NetSlots, PilotSaveAnswersWhetherThePilotFileWasWritten) {
    const korv3::NetCallbacks& t = korv3::net_callbacks();
    ASSERT_NE(t.pilot_save, nullptr);
    kv3test::TempDir dir;
    const korv3::Mounts saved_mounts = korv3::mount_list();
    korv3::set_mount_list({});
    korv3::set_write_folder(dir.path().string());
    korv3::install_game_paths();
    korv3::PilotFile* const saved_pilot = korv3::current_pilot();

    korv3::current_pilot() = nullptr;
    EXPECT_EQ(t.pilot_save(), 0);
    // A name that is no plain file name is never written, and that is no success.
    korv3::PilotFile refused("../Vance");
    korv3::current_pilot() = &refused;
    EXPECT_EQ(t.pilot_save(), 0);
    korv3::PilotFile pilot("Vance");
    korv3::current_pilot() = &pilot;
    EXPECT_EQ(t.pilot_save(), 1);
    bool written = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (entry.path().filename() == "Vance.kv3" && entry.file_size() > 0) written = true;
    }
    EXPECT_TRUE(written);

    // Neither pilot writes again when it goes.
    refused.changed = false;
    pilot.changed = false;
    korv3::current_pilot() = saved_pilot;
    korv3::set_mount_list(saved_mounts);
}

}  // namespace

// Slot 43 rebuilds the player's vehicle where it stands: the rebuild is a
// recording fake, so what the entry keeps around it shows.
struct Rebuilt {
    korv3::VehicleRecord* vehicle;
    std::int32_t index;
    bool player_cleared;
};
std::vector<Rebuilt> g_rebuilt;
bool g_rebuild_fails = false;
std::vector<std::string> g_change_calls;
// The weapon groups the HUD holds, as the HUD's weapon panel does between
// two layouts; the rebuild replaces the record's with a new set.
korv3::WeaponGroups* g_hud_groups = nullptr;
korv3::WeaponGroups g_new_groups;
// Each time something may reach the HUD's weapon panel during the change
// (the new groups telling of a change inside the rebuild, the camera's mode
// refreshing the panel): whether the HUD held the record's own groups or none.
std::vector<bool> g_hud_groups_sound;
korv3::CameraModes g_modes;
// Without a facade the camera asks these hooks for the followed mech's modes.
class OfferingHooks final : public korv3::ViewHooks {
public:
    korv3::CameraMode* camera_mode(void*, std::int32_t id) override { return korv3::CameraModes::find(&g_modes, id); }
    void enter_view(void*) override { g_change_calls.push_back("view entered"); }
    void leave_view(void*, std::uint32_t, std::uint32_t) override { g_change_calls.push_back("view left"); }
};
OfferingHooks g_offering;

class ChangePlayerMech : public NetSlots {
protected:
    void SetUp() override {
        NetSlots::SetUp();
        g_rebuilt.clear();
        g_rebuild_fails = false;
        g_change_calls.clear();
        g_hud_groups = nullptr;
        g_hud_groups_sound.clear();
        g_modes.modes = {korv3::CameraMode{}, korv3::CameraMode{}, korv3::CameraMode{}};
        for (std::int32_t i = 0; i < 3; ++i) g_modes.modes[static_cast<std::size_t>(i)].id = i;
        korv3::PlayerMechSteps& steps = korv3::player_mech_steps();
        steps.rebuild = [](korv3::VehicleRecord* v, std::int32_t index, const char*) {
            g_rebuilt.push_back({v, index, korv3::mech_player_refs().vehicle == nullptr});
            if (g_rebuild_fails) return false;
            // The old groups go with the old record; the new mech's are told to the HUD.
            v->weapon_groups = &g_new_groups;
            g_hud_groups_sound.push_back(g_hud_groups == nullptr || g_hud_groups == v->weapon_groups);
            // A fresh record has its default masks and no target.
            v->block.side = 1;
            v->block.friends = 0;
            v->block.hostiles = 0xFFFFFFFEU;
            v->alive = 0;
            return true;
        };
        steps.clear_sensor_event = [] { g_change_calls.push_back("sensor event cleared"); };
        steps.release_hud = [](korv3::VehicleRecord*) {
            g_change_calls.push_back("hud let go");
            g_hud_groups = nullptr;
        };
        steps.refresh_hud = [](korv3::VehicleRecord* v) {
            g_change_calls.push_back("hud refreshed");
            g_hud_groups = v->weapon_groups;
        };
        korv3::set_view_hooks(&g_offering);
        korv3::camera_changed_call() = [] {
            g_change_calls.push_back("camera changed");
            const korv3::VehicleRecord* player = korv3::mech_player_refs().vehicle;
            g_hud_groups_sound.push_back(g_hud_groups == nullptr ||
                                         (player != nullptr && g_hud_groups == player->weapon_groups));
        };
        vehicle.root = qcls::object3d_create();
        vehicle.transform = &qcls::object3d_matrix(vehicle.root)->m[0][0];
        qcls::object3d_set_translate(vehicle.root, 4.0F, 5.0F, 6.0F);
        vehicle.forward[0] = 0.6F;  // facing mostly +z, a little +x
        vehicle.forward[2] = 0.8F;
        vehicle.block.side = 0x24;
    }
    void TearDown() override {
        korv3::player_mech_steps() = korv3::PlayerMechSteps{};
        korv3::set_view_hooks(nullptr);
        korv3::camera_changed_call() = nullptr;
        korv3::set_camera_control(nullptr);
        korv3::mech_player_refs().mech = nullptr;
        NetSlots::TearDown();
    }
    korv3::VehicleRecord vehicle;
};

TEST_F(ChangePlayerMech, NothingWithoutThePlayersVehicle) {
    korv3::net_callbacks().change_player_mech(0, 3);
    EXPECT_TRUE(g_rebuilt.empty());
    EXPECT_TRUE(g_change_calls.empty());
}

TEST_F(ChangePlayerMech, RebuildsInPlaceAndFollowsItInTheSameMode) {
    korv3::CameraControl control;
    korv3::set_camera_control(&control);
    korv3::camera_follow(&vehicle);
    korv3::camera_set_mode(2);
    g_change_calls.clear();
    korv3::mech_player_refs().vehicle = &vehicle;
    vehicle.list_index = 5;

    ASSERT_NE(korv3::net_callbacks().change_player_mech, nullptr);
    korv3::net_callbacks().change_player_mech(0, 3);

    ASSERT_EQ(g_rebuilt.size(), 1U);
    EXPECT_EQ(g_rebuilt[0].vehicle, &vehicle);
    EXPECT_EQ(g_rebuilt[0].index, 3);
    EXPECT_TRUE(g_rebuilt[0].player_cleared);  // the player fields were cleared for the build
    EXPECT_EQ(korv3::mech_player_refs().vehicle, &vehicle);
    EXPECT_EQ(korv3::mech_player_refs().mech, &vehicle);
    EXPECT_EQ(vehicle.not_player, 0U);
    // Where it stood, turned as it was, on its old team.
    const float* m = vehicle.transform;
    EXPECT_FLOAT_EQ(m[9], 4.0F);
    EXPECT_FLOAT_EQ(m[11], 6.0F);
    float forward[3] = {-m[6], -m[7], -m[8]};
    EXPECT_NEAR(forward[0], 0.6F, 1e-5F);
    EXPECT_NEAR(forward[2], 0.8F, 1e-5F);
    EXPECT_EQ(vehicle.block.side, 0x24U);
    EXPECT_EQ(vehicle.block.friends, 0x24U);
    EXPECT_EQ(vehicle.block.hostiles, ~0x24U & ~1U);
    // The camera follows it again, in mode 2 as before; it left the old
    // record and entered the rebuilt one, which shows its HUD again.
    EXPECT_EQ(korv3::camera_target(), &vehicle);
    EXPECT_EQ(korv3::camera_mode_id(), 2);
    EXPECT_EQ(vehicle.list_index, -1);
    EXPECT_EQ(vehicle.alive, 1);
    // Its HUD let go of the old record's groups before the rebuild and was
    // bound to the new record's straight after it, before anything else.
    const std::vector<std::string> expected = {"hud let go",     "hud refreshed",  "sensor event cleared",
                                               "view left",      "view entered",   "camera changed",
                                               "camera changed", "hud refreshed"};
    EXPECT_EQ(g_change_calls, expected);
}

// The HUD of the followed mech holds its weapon groups; the rebuild frees
// them and makes new ones. From the rebuild on, whatever reaches the HUD
// finds it holding no groups or the new ones, never the freed set (bound
// again only at the change's end, the HUD read the freed groups when the new
// mech's groups or the camera's mode refreshed its weapon panel). A vehicle
// the camera did not follow is left to the change's end.
TEST_F(ChangePlayerMech, TheHudNeverHoldsTheFreedWeaponGroups) {
    korv3::WeaponGroups old_groups;
    vehicle.weapon_groups = &old_groups;
    korv3::CameraControl control;
    korv3::set_camera_control(&control);
    korv3::camera_follow(&vehicle);
    g_hud_groups = vehicle.weapon_groups;
    korv3::mech_player_refs().vehicle = &vehicle;
    korv3::net_callbacks().change_player_mech(0, 3);
    ASSERT_EQ(g_rebuilt.size(), 1U);
    EXPECT_EQ(g_hud_groups, &g_new_groups);
    ASSERT_FALSE(g_hud_groups_sound.empty());
    for (std::size_t i = 0; i < g_hud_groups_sound.size(); ++i) EXPECT_TRUE(g_hud_groups_sound[i]) << i;

    korv3::VehicleRecord other;
    korv3::mech_player_refs().vehicle = &other;
    g_change_calls.clear();
    korv3::net_callbacks().change_player_mech(0, 3);
    EXPECT_EQ(std::count(g_change_calls.begin(), g_change_calls.end(), "hud let go"), 0);
    // Only the change's end refreshes the HUD of the record the camera now follows.
    EXPECT_EQ(std::count(g_change_calls.begin(), g_change_calls.end(), "hud refreshed"), 1);
    EXPECT_EQ(g_change_calls.back(), "hud refreshed");
    other.weapon_groups = nullptr;
    vehicle.weapon_groups = nullptr;
}

// The index comes from a network message: one that is none of the mech
// table's builds nothing, and a rebuild that builds nothing leaves the
// vehicle the player's as it was; each is told once.
TEST_F(ChangePlayerMech, ABadIndexOrAFailedRebuildKeepsThePlayersVehicle) {
    korv3::mech_player_refs().vehicle = &vehicle;
    korv3::mech_player_refs().mech = &vehicle;
    testing::internal::CaptureStdout();
    for (const std::int32_t index : {-1, 19, 5000, 5000}) korv3::net_callbacks().change_player_mech(0, index);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(g_rebuilt.empty());
    EXPECT_EQ(out, "kv3: the change to mech -1 was refused: no mech of the table has that number\n");
    EXPECT_EQ(korv3::mech_player_refs().vehicle, &vehicle);

    g_rebuild_fails = true;
    vehicle.alive = 0;
    testing::internal::CaptureStdout();
    korv3::net_callbacks().change_player_mech(0, 3);
    korv3::net_callbacks().change_player_mech(0, 3);
    out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(g_rebuilt.size(), 2U);
    EXPECT_TRUE(g_rebuilt[0].player_cleared);
    EXPECT_EQ(out, "kv3: the change to mech 3 failed: the player keeps the mech it had\n");
    EXPECT_EQ(korv3::mech_player_refs().vehicle, &vehicle);
    EXPECT_EQ(korv3::mech_player_refs().mech, &vehicle);
    // Nothing of the rebuilt mech's steps ran on it.
    EXPECT_TRUE(g_change_calls.empty());
    EXPECT_EQ(vehicle.alive, 0);
    EXPECT_EQ(vehicle.block.side, 0x24U);
}

TEST_F(ChangePlayerMech, WithoutACameraNoModeIsSetAndNoHudRefreshed) {
    korv3::mech_player_refs().vehicle = &vehicle;
    korv3::net_callbacks().change_player_mech(0, 1);
    ASSERT_EQ(g_rebuilt.size(), 1U);
    const std::vector<std::string> expected = {"sensor event cleared"};
    EXPECT_EQ(g_change_calls, expected);
    EXPECT_EQ(korv3::mech_player_refs().vehicle, &vehicle);
}

// A network mech's team word is a packed team number (a player's id, or its
// team in a team game): player n gets side bit n, so players 1, 2 and 3 are
// each other's foes, and only players of one team word are friends.
TEST(NetGameOps, ANetworkMechsTeamWordGivesItsSideBits) {
    const korv3::NetCallbacks callbacks = korv3::net_callbacks();
    korv3::fill_net_game_ops(true);
    const auto set_team = korv3::net_vehicle_ops().set_team;
    ASSERT_NE(set_team, nullptr);
    struct Case {
        std::uint32_t word;
        std::uint32_t side;
    };
    const Case cases[] = {{1, 0x2}, {2, 0x4}, {3, 0x8}, {2 | (3 << 5), 0xC}, {0, 0x1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        korv3::VehicleRecord v;
        set_team(&v, c.word);
        EXPECT_EQ(v.block.side, c.side);
        EXPECT_EQ(v.block.friends, c.side & ~1U);
        EXPECT_EQ(v.block.hostiles, ~(c.side & ~1U) & ~1U);
    }
    korv3::VehicleRecord one, two, three;
    set_team(&one, 1);
    set_team(&two, 2);
    set_team(&three, 3);
    EXPECT_NE(two.block.side & one.block.hostiles, 0U);
    EXPECT_NE(three.block.side & two.block.hostiles, 0U);
    EXPECT_EQ(three.block.side & two.block.friends, 0U);
    EXPECT_NE(one.block.side & three.block.hostiles, 0U);
    korv3::fill_net_game_ops(false);
    korv3::net_callbacks() = callbacks;
}

namespace {

std::uint32_t g_target_player = 0;

// A fired weapon's event rides in the mech's next state message: its place in
// the weapon list and the trigger's state, and bit 6 when the shot went at a
// locked target that is another player's mech, so that the other machines
// lock the replayed shot on the state's target. A shot without a lock, or at
// a target that is no other player's mech, leaves the bit clear.
TEST(NetGameOps, AShotAtALockedRemoteTargetRidesInTheStateAsSuch) {
    const korv3::NetCallbacks callbacks = korv3::net_callbacks();
    korv3::fill_net_game_ops(true);
    korv3::remote_handlers_installed(true);
    korv3::VehicleRecord local;
    korv3::VehicleRecord remote;
    korv3::net_state(&remote).player_id = 7;
    korv3::remote_entity_registry().remote_entities = {&remote};
    korv3::net_callbacks().remote_player_id = [](korv3::VehicleRecord*, std::int32_t, std::int32_t,
                                                 std::int32_t) { return g_target_player; };
    korv3::WeaponGroups groups;
    local.weapon_groups = &groups;
    auto* locked = new korv3::Weapon(static_cast<korv3::MountRecord*>(nullptr), &groups, true);
    auto* unlocked = new korv3::Weapon(static_cast<korv3::MountRecord*>(nullptr), &groups, true);
    groups.weapons = {locked, unlocked};
    locked->locked_last = 1;
    const auto send = korv3::net_vehicle_sender();
    ASSERT_NE(send, nullptr);
    struct Case {
        korv3::Weapon* weapon;
        std::uint32_t target;  // the player id the mech's target has (0: none)
        std::int32_t trigger;
        std::uint8_t event;
    };
    const Case cases[] = {
        {locked, 7, 1, 0x40 | 0x10 | 0},  // locked on player 7's mech
        {unlocked, 7, 2, 0x20 | 1},       // the same target, no lock
        {locked, 0, 2, 0x20 | 0},         // locked, but not on another player's mech
        {locked, 9, 3, 0x30 | 0},         // a player without a mech here
    };
    for (const Case& c : cases) {
        g_target_player = c.target;
        groups.trigger_state = c.trigger;
        EXPECT_EQ(send(&local, korv3::kNetWeaponFired, c.weapon), 0);
    }
    g_target_player = 7;
    const std::vector<std::uint8_t> m = korv3::net_build_state(&local);
    ASSERT_EQ(m.size(), 60U + std::size(cases));
    EXPECT_EQ(korv3::rd32(m.data(), 52), 7U);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m[60 + i], cases[i].event);
    }
    local.weapon_groups = nullptr;
    korv3::forget_net_state(&local);
    korv3::forget_net_state(&remote);
    korv3::remote_entity_registry().remote_entities.clear();
    korv3::remote_handlers_installed(false);
    korv3::fill_net_game_ops(false);
    korv3::net_callbacks() = callbacks;
}

// The local mech's torso turn rides in its state as pitch (at 28) and yaw (at
// 32), and the other machine's copy takes it as its torso's turn: yaw about the
// vertical axis with the pitch about x. The copy's torso is held under the
// state's control, so its own step (inputs, aim) leaves the received turn.
TEST(NetGameOps, ATwistedTorsoRidesInTheStateAndTwistsTheCopy) {
    const korv3::NetCallbacks callbacks = korv3::net_callbacks();
    korv3::fill_net_game_ops(true);
    korv3::VehicleRecord local, copy;
    korv3::Torso own, held;
    local.torso = &own;
    copy.torso = &held;
    korv3::net_remote_mech_init(&copy, 4);
    EXPECT_EQ(held.twist_mode, 2) << "a remote mech's torso is held by the state messages";
    struct Case {
        float yaw, pitch;
    };
    const Case cases[] = {{0.0F, 0.0F}, {0.6F, -0.15F}, {-1.2F, 0.3F}, {1.7F, 0.2F}, {-0.05F, -0.2F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yaw << " " << c.pitch);
        qmath::quaternion_from_yaw_pitch(c.yaw, c.pitch, own.aim_rotation);
        const std::vector<std::uint8_t> m = korv3::net_build_state(&local);
        ASSERT_EQ(m.size(), 60U);
        EXPECT_NEAR(korv3::rdf(m.data(), 28), c.pitch, 1e-5F);
        EXPECT_NEAR(korv3::rdf(m.data(), 32), c.yaw, 1e-5F);
        korv3::net_apply_state(&copy, m.data(), m.size());
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(held.aim_rotation[i], own.aim_rotation[i], 1e-5F) << i;
        EXPECT_NEAR(held.yaw, c.yaw, 1e-5F);
        EXPECT_NEAR(held.pitch, c.pitch, 1e-5F);
        // The copy's own step: twist inputs and an aim do not turn it away.
        held.yaw_input = 1.0F;
        held.pitch_input = -1.0F;
        const float ahead[3] = {0.7F, 0.0F, -0.7F};
        (void)held.aim_at(ahead, false);
        held.twist_step(0.5F);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(held.aim_rotation[i], own.aim_rotation[i], 1e-5F) << i;
    }
    local.torso = nullptr;
    copy.torso = nullptr;
    korv3::forget_net_state(&local);
    korv3::forget_net_state(&copy);
    korv3::remote_entity_registry().remote_entities.clear();
    korv3::fill_net_game_ops(false);
    korv3::net_callbacks() = callbacks;
}

// A body part that writes down the structure it is given, by section.
template <class Part>
struct Struck : Part {
    void set_structure(float value, std::int32_t section) override { seen.emplace_back(value, section); }
    std::vector<std::pair<float, std::int32_t>> seen;
};

korv3::VehicleRecord* g_local = nullptr;

// One machine of a session (player 1, the host) over the in-memory transport,
// with the network game's operations and the parts' event entry filled as a
// game has them, player 2's mech a copy here and player 1's mech the local one.
class PartDestroyed : public ::testing::Test {
protected:
    void SetUp() override {
        callbacks = korv3::net_callbacks();
        parts = korv3::mech_part_callbacks();
        refs = korv3::mech_player_refs();
        korv3::net_session_init(&transport);
        qnet::SessionState& s = qnet::session_state();
        s.in_session = true;
        s.local_player = std::make_unique<korv3::LocalPlayer>();
        s.local_player->id = 1;
        s.host_player_id = 1;
        transport.host_id = 1;
        for (std::uint32_t id = 1; id <= 3; ++id) korv3::net_add_player(id, "P" + std::to_string(id), "");
        korv3::fill_net_game_ops(true);
        korv3::net_game_install();
        korv3::remote_handlers_installed(true);
        korv3::mech_part_callbacks().net_send = &korv3::net_send_vehicle;
        korv3::set_mech_event_call(&korv3::net_send_mech_event);
        korv3::mech_player_refs().vehicle = &local;
        g_local = &local;
        korv3::net_callbacks().player_vehicle = [] { return g_local; };
        for (const auto& [v, id] : {std::pair{&two, 2U}, std::pair{&three, 3U}}) {
            korv3::net_state(v).player_id = id;
            korv3::net_state(v).remote = true;
            v->network_peer = &korv3::net_state(v);
        }
        korv3::remote_entity_registry().remote_entities = {&two, &three};
        transport.sent.clear();
    }
    void TearDown() override {
        for (korv3::VehicleRecord* v : {&local, &two, &three}) {
            v->torso = nullptr;
            v->arms[0] = v->arms[1] = nullptr;
            v->network_peer = nullptr;
            v->killer = nullptr;
            korv3::forget_net_state(v);
        }
        korv3::remote_entity_registry().remote_entities.clear();
        korv3::set_mech_event_call(nullptr);
        korv3::remote_handlers_installed(false);
        korv3::net_game_remove();
        korv3::fill_net_game_ops(false);
        korv3::net_shutdown();
        qnet::session_state() = qnet::SessionState{};
        korv3::net_clear_tables();
        korv3::net_callbacks() = callbacks;
        korv3::mech_part_callbacks() = parts;
        korv3::mech_player_refs() = refs;
        g_local = nullptr;
    }
    std::vector<kv3test::Sent> sent_of(std::uint16_t type) const {
        std::vector<kv3test::Sent> out;
        for (const kv3test::Sent& s : transport.sent)
            if (s.bytes.size() >= 2 && korv3::rd16(s.bytes.data(), 0) == type) out.push_back(s);
        return out;
    }

    korv3::NetCallbacks callbacks;
    korv3::MechPartCallbacks parts;
    korv3::MechPlayerRefs refs;
    kv3test::FakeTransport transport;
    korv3::VehicleRecord local, two, three;
};

// A part lost on another player's mech goes out (type 33, unguaranteed, to
// all: attacker, owner, part type) only when this machine's mech destroyed it;
// a part that another copy's replayed fire destroyed here, or one of this
// machine's own mech, is not this machine's to tell.
TEST_F(PartDestroyed, APartThisMachinesMechDestroyedOnACopyIsSentToItsOwner) {
    korv3::Arm arm;
    struct Case {
        const char* name;
        korv3::VehicleRecord* owner;
        korv3::VehicleRecord* killer;
        std::int32_t type;
        bool sent;
    };
    const Case cases[] = {
        {"player 2's copy, hit by the local mech", &two, &local, 2, true},
        {"a part not set up from a definition", &two, &local, -1, true},
        {"player 2's copy, hit by player 3's copy", &two, &three, 3, false},
        {"player 2's copy, no attacker known", &two, nullptr, 4, false},
        {"the local mech's own part", &local, &two, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transport.sent.clear();
        c.owner->killer = c.killer;
        arm.type = c.type;
        (void)korv3::mech_part_callbacks().net_send(c.owner, korv3::kNetPartDestroyed, &arm);
        const std::vector<kv3test::Sent> sent = sent_of(33);
        ASSERT_EQ(sent.size(), c.sent ? 1U : 0U);
        if (!c.sent) continue;
        const std::vector<std::uint8_t>& m = sent[0].bytes;
        ASSERT_EQ(m.size(), 16U);
        EXPECT_EQ(korv3::rd16(m.data(), 2), 16U);
        EXPECT_EQ(korv3::rd32(m.data(), 4), 1U) << "the attacker: this machine's player";
        EXPECT_EQ(korv3::rd32(m.data(), 8), 2U) << "the owner of the copy";
        EXPECT_EQ(korv3::rd32(m.data(), 12), static_cast<std::uint32_t>(c.type));
        EXPECT_FALSE(sent[0].guaranteed);
        EXPECT_EQ(sent[0].to, 0U);
    }
}

// The owner's machine takes the loss on its own mech: the part of the type
// loses its structure, the sender's mech becomes its last attacker. The side
// torsos lose their own section, not the centre (which would end the mech).
TEST_F(PartDestroyed, TheOwnerLosesThePartOnItsOwnMech) {
    Struck<korv3::Torso> torso;
    Struck<korv3::Arm> arm;
    local.torso = &torso;
    local.arms[0] = &arm;
    struct Case {
        const char* name;
        std::uint32_t sender, attacker, owner, type;
        Struck<korv3::Torso>* torso_hit;
        Struck<korv3::Arm>* arm_hit;
        std::int32_t section;
    };
    const Case cases[] = {
        {"the centre torso", 2, 2, 1, 1, &torso, nullptr, 0},
        {"the left torso", 2, 2, 1, 7, &torso, nullptr, 1},
        {"the right torso", 3, 3, 1, 8, &torso, nullptr, 2},
        {"the left arm", 2, 2, 1, 2, nullptr, &arm, 0},
        {"a right arm the mech has not", 2, 2, 1, 3, nullptr, nullptr, 0},
        {"another player's part", 2, 2, 3, 2, nullptr, nullptr, 0},
        {"an attacker that is not the sender", 2, 3, 1, 2, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        torso.seen.clear();
        arm.seen.clear();
        local.killer = nullptr;
        std::vector<std::uint8_t> m = korv3::message(korv3::kNetPartDestroyed, 16);
        korv3::wr32(m, 4, c.attacker);
        korv3::wr32(m, 8, c.owner);
        korv3::wr32(m, 12, c.type);
        korv3::net_dispatch(c.sender, m.data(), m.size());
        using Seen = std::vector<std::pair<float, std::int32_t>>;
        const Seen lost = {{0.0F, c.section}};
        EXPECT_EQ(torso.seen, c.torso_hit != nullptr ? lost : Seen{});
        EXPECT_EQ(arm.seen, c.arm_hit != nullptr ? lost : Seen{});
        const bool applied = c.torso_hit != nullptr || c.arm_hit != nullptr;
        EXPECT_EQ(local.killer, applied ? korv3::remote_entity_by_id(c.sender) : nullptr);
    }
}

// The local mech's parts whose structure changed go in its next state, in
// increasing type order (the torso's left and right as 7 and 8), each word the
// type with structure, front and rear armour at 0..255 (any remainder above 0
// at least 1); a part whose structure did not change sends no word, and the
// send clears the marks.
TEST_F(PartDestroyed, APartTheLocalMechLostStructureRidesInItsNextState) {
    korv3::Torso torso;
    korv3::Arm arm;
    korv3::Hand hand;
    korv3::Leg leg;
    local.torso = &torso;
    local.arms[0] = &arm;
    local.legs[0] = &leg;
    arm.hand = &hand;
    hand.owner = &arm;
    torso.type = 1;
    arm.type = 2;
    leg.type = 4;
    hand.type = 9;
    for (korv3::MechPart* p : {static_cast<korv3::MechPart*>(&torso), static_cast<korv3::MechPart*>(&arm),
                               static_cast<korv3::MechPart*>(&hand), static_cast<korv3::MechPart*>(&leg)})
        p->vehicle = &local;
    auto whole = [&] {
        for (korv3::MechPart* p :
             {static_cast<korv3::MechPart*>(&arm), static_cast<korv3::MechPart*>(&leg)}) {
            p->structure_value = 1.0F;
            p->armour_value = 1.0F;
        }
        torso.structure_value = 1.0F;
        torso.side_structure[0] = torso.side_structure[1] = 1.0F;
        for (float& f : torso.faces) f = 1.0F;
        torso.armour_value = 1.0F;
    };
    auto word = [](std::uint32_t type, std::uint32_t structure, std::uint32_t front, std::uint32_t rear) {
        return type | structure << 8 | front << 16 | rear << 24;
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::uint32_t> words;
    };
    const Case cases[] = {
        {"the left arm at half", [&] { arm.set_structure(0.5F, 0); }, {word(2, 128, 255, 255)}},
        {"the left leg and the arm, sent in type order",
         [&] {
             leg.armour_value = 0.002F;
             leg.set_structure(0.25F, 0);
             arm.set_structure(0.75F, 0);
         },
         {word(2, 192, 255, 255), word(4, 64, 1, 1)}},
        {"the hand's loss is its arm's", [&] { hand.set_structure(0.5F, 0); }, {word(2, 128, 255, 255)}},
        {"the torso's centre, left and right",
         [&] {
             torso.faces[5] = 0.5F;
             torso.set_structure(0.5F, 2);
             torso.set_structure(0.75F, 4);
             torso.set_structure(0.25F, 0);
         },
         {word(1, 64, 255, 255), word(7, 192, 255, 255), word(8, 128, 255, 128)}},
        {"the same structure again", [&] { arm.set_structure(1.0F, 0); }, {}},
        {"a section the arm has not", [&] { arm.set_structure(0.5F, 1); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        whole();
        korv3::net_state(&local).part_marks = 0;
        transport.sent.clear();
        c.change();
        (void)korv3::net_send_event(&local, korv3::kNetState, 0);
        std::vector<kv3test::Sent> sent = sent_of(korv3::kNetState);
        ASSERT_EQ(sent.size(), 1U);
        const std::vector<std::uint8_t>& m = sent[0].bytes;
        ASSERT_EQ(m.size(), 60U + 4U * c.words.size());
        EXPECT_EQ((korv3::rd32(m.data(), 56) >> 19) & 15U, c.words.size());
        for (std::size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(korv3::rd32(m.data(), 60 + 4 * i), c.words[i]) << i;
        // The next send carries no word until a part changes again.
        transport.sent.clear();
        (void)korv3::net_send_event(&local, korv3::kNetState, 0);
        sent = sent_of(korv3::kNetState);
        ASSERT_EQ(sent.size(), 1U);
        EXPECT_EQ(sent[0].bytes.size(), 60U);
    }
    // A hit's damage marks the part it lowered.
    whole();
    korv3::net_state(&local).part_marks = 0;
    transport.sent.clear();
    arm.apply_damage(0.4F, 0);
    ASSERT_LT(arm.structure(0), 1.0F);
    (void)korv3::net_send_event(&local, korv3::kNetState, 0);
    const std::vector<kv3test::Sent> sent = sent_of(korv3::kNetState);
    ASSERT_EQ(sent.size(), 1U);
    ASSERT_EQ(sent[0].bytes.size(), 64U);
    EXPECT_EQ(korv3::rd32(sent[0].bytes.data(), 60) & 0xFFFFU,
              2U | static_cast<std::uint32_t>(std::ceil(arm.structure(0) * 255.0F)) << 8);
}

// A copy's parts take its owner's words (and this machine's hits) without
// marking anything: the copy sends no words back, and the local mech's marks
// stay as they were.
TEST_F(PartDestroyed, ACopysPartSetFromItsOwnersWordMarksNothing) {
    korv3::Arm arm;
    arm.type = 2;
    arm.vehicle = &two;
    two.arms[0] = &arm;
    std::vector<std::uint8_t> m(64, 0);
    korv3::wr16(m, 0, korv3::kNetState);
    korv3::wr16(m, 2, 64);
    korv3::wr32(m, 56, 1U << 19);
    korv3::wr32(m, 60, 2U | 128U << 8 | 255U << 16 | 255U << 24);
    korv3::net_apply_state(&two, m.data(), m.size());
    EXPECT_NEAR(arm.structure(0), 128.0F / 255.0F, 1e-4F);
    two.killer = &local;
    arm.apply_damage(0.2F, 0);
    EXPECT_LT(arm.structure(0), 128.0F / 255.0F);
    EXPECT_EQ(korv3::net_state(&two).part_marks, 0U);
    EXPECT_EQ(korv3::net_state(&local).part_marks, 0U);
    EXPECT_TRUE(sent_of(korv3::kNetState).empty());
}

// A clip of the actions table that counts its starts and never ends.
struct CountedClip : korv3::MotionClip {
    int starts = 0;
    void restart() override { ++starts; }
    void step(float) override {}
    bool ended() const override { return false; }
    void root_position(float out[3]) const override { out[0] = out[1] = out[2] = 0.0F; }
    void velocity(float out[3]) const override { out[0] = out[1] = out[2] = 0.0F; }
};

// The limp its owner queued, as the owner's state word names it, starts on
// that owner's copy in its motion step once and nowhere else, and sends no
// action message back; once the game's operations are gone no word is read.
TEST_F(PartDestroyed, ACopyPlaysTheActionItsOwnersStateNames) {
    CountedClip limp_two, limp_three;
    two.mech_motion.actions[korv3::kActionLimp] = &limp_two;
    three.mech_motion.actions[korv3::kActionLimp] = &limp_three;
    std::vector<std::uint8_t> m(60, 0);
    korv3::wr16(m, 0, korv3::kNetState);
    korv3::wr16(m, 2, 60);
    korv3::wr32(m, 56, static_cast<std::uint32_t>(korv3::kActionLimp) << 7 | korv3::kMotionStand << 2);
    korv3::net_apply_state(&two, m.data(), m.size());
    for (int i = 0; i < 4; ++i)
        for (korv3::VehicleRecord* v : {&two, &three}) korv3::remote_motion_step(v, 1.0F / 30.0F);
    EXPECT_EQ(limp_two.starts, 1);
    EXPECT_EQ(two.mech_motion.running, korv3::kActionLimp);
    EXPECT_EQ(limp_three.starts, 0);
    EXPECT_TRUE(sent_of(korv3::kNetAction).empty());
    two.mech_motion.queue.clear();
    two.mech_motion.running = 0;
    two.mech_motion.remote_started = 0;
    korv3::fill_net_game_ops(false);
    korv3::remote_motion_step(&two, 1.0F / 30.0F);
    EXPECT_EQ(limp_two.starts, 1);
    two.mech_motion.actions.fill(nullptr);
    three.mech_motion.actions.fill(nullptr);
}

// An action the local mech queues goes out once as type 23 (8 bytes: type,
// size, the action's number; unguaranteed, to all); a copy's queued action
// sends nothing. A received action is queued on the sender's copy once, and
// the owner's state word naming it does not queue it again; a received
// collapse does not put the copy down ahead of its owner's words.
TEST_F(PartDestroyed, AQueuedActionGoesOutOnceAndItsCopyHoldsItOnce) {
    CountedClip fall_local, fall_two, limp_two, collapse_two;
    local.mech_motion.actions[korv3::kActionFallFront] = &fall_local;
    two.mech_motion.actions[korv3::kActionFallFront] = &fall_two;
    two.mech_motion.actions[korv3::kActionLimp] = &limp_two;
    two.mech_motion.actions[korv3::kActionCollapseLeft] = &collapse_two;

    ASSERT_TRUE(korv3::mech_queue_action(&local, korv3::kActionFallFront, false));
    std::vector<kv3test::Sent> sent = sent_of(korv3::kNetAction);
    ASSERT_EQ(sent.size(), 1U);
    const std::vector<std::uint8_t> want = {23, 0, 8, 0, 1, 0, 0, 0};
    EXPECT_EQ(sent[0].bytes, want);
    EXPECT_FALSE(sent[0].guaranteed);
    EXPECT_EQ(sent[0].to, 0U);
    // Refused (the same action queued last): nothing more goes out.
    EXPECT_FALSE(korv3::mech_queue_action(&local, korv3::kActionFallFront, false));
    EXPECT_EQ(sent_of(korv3::kNetAction).size(), 1U);

    transport.sent.clear();
    ASSERT_TRUE(korv3::mech_queue_action(&two, korv3::kActionFallFront, true));
    EXPECT_TRUE(sent_of(korv3::kNetAction).empty());
    two.mech_motion.queue.clear();

    const auto received = [this](std::int32_t action) {
        std::vector<std::uint8_t> m(8, 0);
        korv3::wr16(m, 0, korv3::kNetAction);
        korv3::wr16(m, 2, 8);
        korv3::wr32(m, 4, static_cast<std::uint32_t>(action));
        korv3::net_on_action(&two, m.data(), m.size());
    };
    received(korv3::kActionLimp);
    received(korv3::kActionLimp);
    ASSERT_EQ(two.mech_motion.queue.size(), 1U);
    EXPECT_EQ(two.mech_motion.queue.front(), korv3::kActionLimp);
    std::vector<std::uint8_t> m(60, 0);
    korv3::wr16(m, 0, korv3::kNetState);
    korv3::wr16(m, 2, 60);
    korv3::wr32(m, 56, static_cast<std::uint32_t>(korv3::kActionLimp) << 7 | korv3::kMotionStand << 2);
    korv3::net_apply_state(&two, m.data(), m.size());
    for (int i = 0; i < 4; ++i) korv3::remote_motion_step(&two, 1.0F / 30.0F);
    EXPECT_EQ(std::count(two.mech_motion.queue.begin(), two.mech_motion.queue.end(), korv3::kActionLimp), 1);
    EXPECT_EQ(limp_two.starts, 1);
    EXPECT_TRUE(sent_of(korv3::kNetAction).empty());

    two.mech_motion.queue.clear();
    two.mech_motion.running = 0;
    received(korv3::kActionCollapseLeft);
    korv3::remote_motion_step(&two, 1.0F / 30.0F);
    EXPECT_TRUE(two.mech_motion.queue.empty());
    EXPECT_EQ(collapse_two.starts, 0);
    EXPECT_NE(two.motion_state, static_cast<std::uint32_t>(korv3::kMotionDead));

    local.mech_motion.queue.clear();
    local.mech_motion.actions.fill(nullptr);
    two.mech_motion.actions.fill(nullptr);
}

}  // namespace
