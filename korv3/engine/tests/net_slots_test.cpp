// The multiplayer table's entries over vehicles and nodes: the mover gets a
// copy of the point, the chat closing and the world's child need what they
// reach, a node's mech is a mech, the entity's position comes from its node.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qpaths/mounts.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/camera/view_hooks.h"
#include "korv3/engine/call_tables.h"
#include "korv3/engine/entry_services.h"
#include "korv3/engine/net_entries.h"
#include "korv3/engine/net_game_wiring.h"
#include "korv3/engine/query_entries.h"
#include "korv3/engine/vehicle_life.h"
#include "korv3/engine/wiring.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/net/net_game.h"
#include "korv3/net/net_game_bytes.h"
#include "korv3/net/remote_entities.h"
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
korv3::CameraModes g_modes;
// Without a facade the camera asks these hooks for the followed mech's modes.
class OfferingHooks final : public korv3::ViewHooks {
public:
    korv3::CameraMode* camera_mode(void*, std::int32_t id) override { return korv3::CameraModes::find(&g_modes, id); }
};
OfferingHooks g_offering;

class ChangePlayerMech : public NetSlots {
protected:
    void SetUp() override {
        NetSlots::SetUp();
        g_rebuilt.clear();
        g_rebuild_fails = false;
        g_change_calls.clear();
        g_modes.modes = {korv3::CameraMode{}, korv3::CameraMode{}, korv3::CameraMode{}};
        for (std::int32_t i = 0; i < 3; ++i) g_modes.modes[static_cast<std::size_t>(i)].id = i;
        korv3::PlayerMechSteps& steps = korv3::player_mech_steps();
        steps.rebuild = [](korv3::VehicleRecord* v, std::int32_t index, const char*) {
            g_rebuilt.push_back({v, index, korv3::mech_player_refs().vehicle == nullptr});
            if (g_rebuild_fails) return false;
            // A fresh record has its default masks and no target.
            v->block.side = 1;
            v->block.friends = 0;
            v->block.hostiles = 0xFFFFFFFEU;
            v->alive = 0;
            return true;
        };
        steps.clear_sensor_event = [] { g_change_calls.push_back("sensor event cleared"); };
        steps.refresh_hud = [](korv3::VehicleRecord*) { g_change_calls.push_back("hud refreshed"); };
        korv3::set_view_hooks(&g_offering);
        korv3::camera_changed_call() = [] { g_change_calls.push_back("camera changed"); };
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
    // The camera follows it again, in mode 2 as before.
    EXPECT_EQ(korv3::camera_target(), &vehicle);
    EXPECT_EQ(korv3::camera_mode_id(), 2);
    EXPECT_EQ(vehicle.list_index, -1);
    EXPECT_EQ(vehicle.alive, 1);
    const std::vector<std::string> expected = {"sensor event cleared", "camera changed", "camera changed",
                                               "hud refreshed"};
    EXPECT_EQ(g_change_calls, expected);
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

}  // namespace
