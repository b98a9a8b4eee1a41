// The weapon table's entries over the weapons' owners and targets (live
// vehicles, mechs, contacts and their records, places and velocities, the
// designated mech), the camera, the torso's lock, the pilot's warnings, the
// network message of a mech's command, the mech status entries, the heat
// option and the remaining projectile and shot entries. The services they
// reach are recording fakes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/effects.h"
#include "draxel/qmodel/material.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/entries/entry_services.h"
#include "korv3/engine/world/world_env.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_heat.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/net/message_layer.h"
#include "korv3/options/detail_options.h"
#include "korv3/veh_basic/camera_mode.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/weapon/shot_types.h"
#include "korv3/weapon/weapon_groups.h"
#include "korv3/weapon/weapon_keys.h"

namespace {

// ---- Recording fakes.

std::vector<const void*> g_live;
bool fake_live(const void* object) {
    for (const void* live : g_live) {
        if (live == object) return true;
    }
    return false;
}

std::vector<std::uint32_t> g_handles_asked;
void* g_object_of_handle = nullptr;
void* fake_object_for_handle(qgame::Unported*, std::uint32_t handle) {
    g_handles_asked.push_back(handle);
    return handle == 77 ? g_object_of_handle : nullptr;
}

struct TakenHit {
    korv3::VehicleRecord* mech;
    korv3::WeaponDefinition* weapon;
    void* location;
    void* node;
    float damage;
};
std::vector<TakenHit> g_taken;
std::int32_t fake_take_hit(korv3::VehicleRecord* mech, korv3::WeaponDefinition* weapon,
                           const korv3::MechHitLocation& hit, float damage) {
    g_taken.push_back({mech, weapon, hit.location, hit.node, damage});
    return 5;
}

float g_mech_place[3] = {1.0F, 2.0F, 3.0F};
bool g_place_known = true;
const float* fake_vehicle_position(korv3::VehicleRecord*) {
    return g_place_known ? g_mech_place : nullptr;
}

struct NetSend {
    korv3::VehicleRecord* vehicle;
    std::int32_t type;
    void* other;
};
std::vector<NetSend> g_sent;
std::int32_t fake_net_send(korv3::VehicleRecord* vehicle, std::int32_t type, void* other) {
    g_sent.push_back({vehicle, type, other});
    return 1;
}

struct Trigger {
    std::int32_t index;
    bool with_point;
    float point[3];
};
std::vector<Trigger> g_triggers;
void fake_trigger(std::int32_t index, const float* position) {
    Trigger t{index, position != nullptr, {0, 0, 0}};
    if (position != nullptr) {
        for (int i = 0; i < 3; ++i) t.point[i] = position[i];
    }
    g_triggers.push_back(t);
}

std::int32_t other_hit(void*, korv3::WeaponDefinition*, korv3::HitRecord*, float) {
    return 0;
}

// The forward axis a rotation gives, as the weapon groups read the torso's.
void rotate_forward(const float* q, float out[3]) {
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    out[0] = -(2 * (x * z + w * y));
    out[1] = -(2 * (y * z - w * x));
    out[2] = -(1 - 2 * (x * x + y * y));
}

// A node standing in a world tree, with a stale world matrix cache.
qcls::Node* node_in_tree(float x, float y, float z) {
    qcls::Node* node = qcls::object3d_create();
    node->flags |= qcls::kTreeValid;
    qcls::object3d_set_translate(node, x, y, z);
    qcls::object3d_data(node)->flags |= qcls::kObjCacheStale;
    return node;
}

class WeaponTargets : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::wire_engine(nullptr);
        korv3::install_asset_trace(nullptr);
        g_live.clear();
        g_handles_asked.clear();
        g_taken.clear();
        g_sent.clear();
        g_triggers.clear();
        g_place_known = true;
        korv3::live_entity_test() = &fake_live;
        korv3::mech_set_add(&mech);
    }
    void TearDown() override {
        korv3::uninstall_asset_trace();
        korv3::live_entity_test() = nullptr;
        korv3::game_link() = korv3::EngineLink{};
        korv3::mech_take_hit_handler() = nullptr;
        korv3::net_vehicle_sender() = nullptr;
        korv3::set_camera_control(nullptr);
        korv3::mech_motion_callbacks().vehicle_position = nullptr;
        qeff::effect_callbacks().trigger = nullptr;
        qnet::session_state().initialised = false;
        qnet::session_state().in_session = false;
        korv3::mech_set_clear();
        mech.torso = nullptr;
        qcls::scene_reset();
    }

    korv3::VehicleRecord mech;
};

// Slot 0: the weapon groups of a live registered vehicle get no mech vehicle.
TEST_F(WeaponTargets, OwnerVehicleIsNullOnlyForALiveRegisteredVehicle) {
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    korv3::BasicVehicle vehicle;
    EXPECT_EQ(w.vehicle_of_owner(&mech, &mech), &mech);
    EXPECT_EQ(w.vehicle_of_owner(&vehicle, &vehicle), &vehicle);
    EXPECT_EQ(w.vehicle_of_owner(nullptr, nullptr), nullptr);
    g_live.push_back(&vehicle);
    EXPECT_EQ(w.vehicle_of_owner(&vehicle, &vehicle), nullptr);
    EXPECT_EQ(w.vehicle_of_owner(&mech, &mech), &mech);
    // Without the vehicle unit wired no object is live.
    korv3::live_entity_test() = nullptr;
    EXPECT_EQ(w.vehicle_of_owner(&vehicle, &vehicle), &vehicle);
}

// The owner entries: a registered vehicle's own record, a mech's for any
// other owner.
TEST_F(WeaponTargets, OwnerEntriesReadARegisteredVehiclesOwnRecord) {
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    korv3::BasicVehicle vehicle;
    vehicle.node = qcls::object3d_create();
    vehicle.node->zone_id = 9;
    vehicle.hostiles = 0x60;
    g_live.push_back(&vehicle);
    EXPECT_EQ(w.node_of_owner(&vehicle), vehicle.node);
    EXPECT_EQ(w.source_node(&vehicle), vehicle.node);
    EXPECT_EQ(w.owner_velocity(&vehicle), vehicle.velocity);
    ASSERT_NE(w.source_zone(&vehicle), nullptr);
    EXPECT_EQ(*w.source_zone(&vehicle), 9U);
    EXPECT_EQ(w.source_team(&vehicle), 0x60U);

    mech.root = qcls::object3d_create();
    mech.root->zone_id = 4;
    mech.block.hostiles = 0x30;
    EXPECT_EQ(w.node_of_owner(&mech), mech.root);
    EXPECT_EQ(w.owner_velocity(&mech), mech.world_velocity);
    EXPECT_EQ(*w.source_zone(&mech), 4U);
    EXPECT_EQ(w.source_team(&mech), 0x30U);
}

// Slots 6 and 7: the source's current contact, and the record of the
// contact's entity handle through the engine link.
TEST_F(WeaponTargets, CurrentTargetAndItsRecordThroughTheLink) {
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    korv3::ai::Contact contact;
    contact.entity = 77;
    mech.block.target = &contact;
    korv3::BasicVehicle vehicle;
    korv3::ai::Contact vehicle_contact;
    vehicle.target = &vehicle_contact;

    EXPECT_EQ(w.source_target(&mech), &contact);
    g_live.push_back(&vehicle);
    EXPECT_EQ(w.source_target(&vehicle), &vehicle_contact);
    EXPECT_EQ(w.source_target(nullptr), nullptr);

    // No link wired: no record, nothing asked.
    EXPECT_EQ(w.target_record(&contact), nullptr);
    korv3::game_link().object_for_handle = &fake_object_for_handle;
    korv3::VehicleRecord target;
    g_object_of_handle = &target;
    EXPECT_EQ(w.target_record(&contact), &target);
    contact.entity = 78;
    EXPECT_EQ(w.target_record(&contact), nullptr);
    contact.entity = 0;
    EXPECT_EQ(w.target_record(&contact), nullptr);
    EXPECT_EQ(w.target_record(nullptr), nullptr);
    EXPECT_EQ(g_handles_asked, (std::vector<std::uint32_t>{77, 78}));
    mech.block.target = nullptr;
}

// Slots 29, 32 and 35: a target's vehicle, place and velocity by its kind.
TEST_F(WeaponTargets, TargetVehiclePlaceAndVelocityByKind) {
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    korv3::BasicVehicle vehicle;
    g_live.push_back(&vehicle);
    int other = 0;
    mech.root = node_in_tree(10.0F, 20.0F, 30.0F);
    vehicle.node = node_in_tree(-4.0F, 5.0F, 6.0F);
    mech.world_velocity[0] = 7.0F;
    vehicle.velocity[2] = -3.0F;

    EXPECT_EQ(w.vehicle_of_target(&mech), &mech);
    EXPECT_EQ(w.vehicle_of_target(&vehicle), &vehicle);
    EXPECT_EQ(w.vehicle_of_target(&other), nullptr);
    EXPECT_EQ(w.vehicle_of_target(nullptr), nullptr);
    // The player's mech is a mech before the set of mechs holds it.
    korv3::VehicleRecord player;
    EXPECT_EQ(w.vehicle_of_target(&player), nullptr);
    korv3::mech_player_refs().mech = &player;
    EXPECT_EQ(w.vehicle_of_target(&player), &player);
    EXPECT_EQ(w.target_velocity(&player), player.world_velocity);
    korv3::mech_player_refs().mech = nullptr;

    const float* place = w.target_point(&mech);
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place[0], 10.0F);
    EXPECT_EQ(place[1], 20.0F);
    EXPECT_EQ(place[2], 30.0F);
    // The point stays the node's: the shots home on it as it moves.
    qcls::object3d_set_translate(mech.root, 11.0F, 20.0F, 30.0F);
    qcls::object3d_data(mech.root)->flags |= qcls::kObjCacheStale;
    EXPECT_EQ(w.target_point(&mech), place);
    EXPECT_EQ(place[0], 11.0F);
    const float* vehicle_place = w.target_point(&vehicle);
    ASSERT_NE(vehicle_place, nullptr);
    EXPECT_EQ(vehicle_place[0], -4.0F);
    EXPECT_EQ(w.target_point(&other), nullptr);
    EXPECT_EQ(w.target_point(nullptr), nullptr);

    EXPECT_EQ(w.target_velocity(&mech), mech.world_velocity);
    EXPECT_EQ(w.target_velocity(&vehicle), vehicle.velocity);
    const float* still = w.target_velocity(&other);
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still[0], 0.0F);
    EXPECT_EQ(still[1], 0.0F);
    EXPECT_EQ(still[2], 0.0F);
    EXPECT_EQ(w.target_velocity(nullptr), still);
}

// The world matrix of a node: only an object node standing in a tree has one.
TEST_F(WeaponTargets, WorldMatrixOnlyForAnObjectNodeInATree) {
    qcls::Node* node = node_in_tree(1.0F, 2.0F, 3.0F);
    const float* m = korv3::node_world_matrix(node);
    ASSERT_NE(m, nullptr);
    // A mech standing on the node has its place row as its world position.
    mech.root = node;
    EXPECT_EQ(korv3::entity_world_matrix(&mech), m + 9);
    EXPECT_EQ(m[9], 1.0F);
    EXPECT_EQ(m[11], 3.0F);
    // The back axis (the third row) of an unturned node.
    EXPECT_EQ(korv3::weapon_callbacks().node_forward(node), m + 6);
    EXPECT_EQ(m[8], 1.0F);
    // Under a parent outside any tree the chain cannot be trusted.
    qcls::Node* loose = qcls::object3d_create();
    loose->flags &= ~qcls::kTreeValid;
    EXPECT_EQ(korv3::node_world_matrix(loose), nullptr);
    qcls::Node* camera = qcls::camera_create();
    camera->flags |= qcls::kTreeValid;
    EXPECT_EQ(korv3::node_world_matrix(camera), nullptr);
    EXPECT_EQ(korv3::entity_world_matrix(nullptr), nullptr);
    mech.root = loose;
    EXPECT_EQ(korv3::entity_world_matrix(&mech), nullptr);
    EXPECT_EQ(korv3::weapon_callbacks().node_forward(nullptr), nullptr);
}

// Slot 36: a node whose hit block runs the mechs' hit function designates
// its mech with the mech's place and velocity.
TEST_F(WeaponTargets, DesignatedMechByTheMechsHitFunction) {
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    const korv3::ProjectileCallbacks& p = korv3::projectile_callbacks();
    qcls::Node* node = qcls::object3d_create();
    korv3::HitBlock block;
    block.weapons_owner = &mech;
    block.weapons_callback = &korv3::mech_hit_callback;
    p.set_hit_block(node, korv3::BlockWord::of(&block));
    int sentinel = 0;
    const korv3::AirstrikeLock untouched{&sentinel, nullptr, nullptr};

    // No position entry: nothing is designated.
    korv3::AirstrikeLock out = untouched;
    EXPECT_FALSE(w.find_designated(node, &out));
    EXPECT_EQ(out.target, &sentinel);

    korv3::mech_motion_callbacks().vehicle_position = &fake_vehicle_position;
    EXPECT_TRUE(w.find_designated(node, &out));
    EXPECT_EQ(korv3::weapon_key_calls().find_designated, w.find_designated);
    EXPECT_EQ(out.target, &mech);
    EXPECT_EQ(out.point, g_mech_place);
    EXPECT_EQ(out.velocity, mech.world_velocity);

    // A mech without a place fills the record but designates nothing.
    g_place_known = false;
    out = untouched;
    EXPECT_FALSE(w.find_designated(node, &out));
    EXPECT_EQ(out.target, &mech);
    EXPECT_EQ(out.point, nullptr);

    // Another hit function, a shot mark, no block, no node: untouched.
    g_place_known = true;
    block.weapons_callback = &other_hit;
    out = untouched;
    EXPECT_FALSE(w.find_designated(node, &out));
    p.set_hit_block(node, korv3::BlockWord::mark());
    EXPECT_FALSE(w.find_designated(node, &out));
    p.set_hit_block(node, korv3::BlockWord{});
    EXPECT_FALSE(w.find_designated(node, &out));
    EXPECT_FALSE(w.find_designated(nullptr, &out));
    EXPECT_EQ(out.target, &sentinel);
    EXPECT_FALSE(w.find_designated(node, nullptr));
}

// The mechs' hit function hands the hit's location pair to the mech's hit handling.
TEST_F(WeaponTargets, MechHitCallbackPassesTheLocationPair) {
    korv3::HitRecord hit;
    qmod::Material material{};
    qcls::Node* node = qcls::object3d_create();
    hit.material = &material;
    hit.node = node;
    auto* weapon = reinterpret_cast<korv3::WeaponDefinition*>(std::uintptr_t{0x40});
    // No handler: the hit does nothing.
    EXPECT_EQ(korv3::mech_hit_callback(&mech, weapon, &hit, 2.5F), 0);
    korv3::mech_take_hit_handler() = &fake_take_hit;
    EXPECT_EQ(korv3::mech_hit_callback(&mech, weapon, &hit, 2.5F), 5);
    EXPECT_EQ(korv3::mech_hit_callback(nullptr, weapon, &hit, 2.5F), 0);
    EXPECT_EQ(korv3::mech_hit_callback(&mech, nullptr, nullptr, 1.0F), 5);
    ASSERT_EQ(g_taken.size(), 2U);
    EXPECT_EQ(g_taken[0].mech, &mech);
    EXPECT_EQ(g_taken[0].weapon, weapon);
    EXPECT_EQ(g_taken[0].location, &material);
    EXPECT_EQ(g_taken[0].node, node);
    EXPECT_EQ(g_taken[0].damage, 2.5F);
    EXPECT_EQ(g_taken[1].location, nullptr);
    EXPECT_EQ(g_taken[1].node, nullptr);
}

// Slots 39 and 59 and mech status slot 0 over the active camera control.
TEST_F(WeaponTargets, CameraZoomModeValueAndModeOneTarget) {
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    const korv3::MechStatusCallbacks& st = korv3::mech_status_callbacks();
    EXPECT_EQ(w.zoom_factor(), 1.0F);
    EXPECT_EQ(w.view_mode(), nullptr);
    EXPECT_EQ(st.is_camera_mode_1(&mech), 0);

    korv3::CameraControl control;
    korv3::set_camera_control(&control);
    EXPECT_EQ(w.zoom_factor(), 1.0F);
    EXPECT_EQ(w.view_mode(), nullptr);
    control.camera = qcls::camera_create();
    struct Case {
        float h, v, want;
    } cases[] = {
        {0.9F, 0.6F, static_cast<float>(std::tan(0.9) / std::tan(0.6 * 4.0 / 3.0))},
        {0.5F, 0.5F, static_cast<float>(std::tan(0.5) / std::tan(0.5 * 4.0 / 3.0))},
        // No positive tangent below: no zoom.
        {0.9F, 0.0F, 1.0F},
        {0.9F, -0.2F, 1.0F},
    };
    for (const Case& c : cases) {
        qcls::camera_data(control.camera)->fov[0] = c.h;
        qcls::camera_data(control.camera)->fov[1] = c.v;
        EXPECT_FLOAT_EQ(w.zoom_factor(), c.want) << c.h << " " << c.v;
    }
    // A camera node of another class has no view angles.
    control.camera = qcls::object3d_create();
    EXPECT_EQ(w.zoom_factor(), 1.0F);

    korv3::CameraMode mode;
    mode.id = 1;
    mode.look = 0;
    control.mode = &mode;
    const std::int32_t* value = w.view_mode();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(w.mode_value(value), 0);
    mode.look = 1;
    EXPECT_EQ(*w.view_mode(), 1);

    EXPECT_EQ(st.is_camera_mode_1(&mech), 0);
    control.target = &mech;
    EXPECT_EQ(st.is_camera_mode_1(&mech), 1);
    korv3::VehicleRecord other;
    EXPECT_EQ(st.is_camera_mode_1(&other), 0);
    EXPECT_EQ(st.is_camera_mode_1(nullptr), 0);
    mode.id = 3;
    EXPECT_EQ(st.is_camera_mode_1(&mech), 0);
}

// Mech status slot 1 locks the torso's aim or releases it; slot 63 answers
// the rotation the locked torso turns to, whose forward axis is the aim.
TEST_F(WeaponTargets, TorsoLockAndTheLockedRotation) {
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    const korv3::MechStatusCallbacks& st = korv3::mech_status_callbacks();
    const float s = std::sin(0.5F);
    const float c = std::cos(0.5F);
    const float aim[3] = {s, 0.0F, -c};
    EXPECT_EQ(st.torso_lock(&mech, aim, nullptr, 0), 0);
    EXPECT_EQ(st.torso_lock(nullptr, aim, nullptr, 0), 0);
    EXPECT_EQ(w.torso_second_orientation(&mech), nullptr);

    korv3::Torso torso;
    torso.vehicle = &mech;
    mech.torso = &torso;
    EXPECT_EQ(w.torso_second_orientation(&mech), nullptr);
    EXPECT_EQ(st.torso_lock(&mech, aim, nullptr, 0), 1);
    EXPECT_EQ(torso.aim_flag, 1);
    const float* q = w.torso_second_orientation(&mech);
    ASSERT_NE(q, nullptr);
    float forward[3];
    rotate_forward(q, forward);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(forward[i], aim[i], 1e-5F) << i;

    // Beyond the twist limit the lock holds at the limit.
    const float behind[3] = {1.0F, 0.0F, 0.5F};
    EXPECT_EQ(st.torso_lock(&mech, behind, nullptr, 0), 0);
    rotate_forward(w.torso_second_orientation(&mech), forward);
    EXPECT_NEAR(std::atan2(forward[0], -forward[2]), torso.yaw_limit, 1e-5F);

    // No point: the lock is released.
    EXPECT_EQ(st.torso_lock(&mech, nullptr, nullptr, 0), 1);
    EXPECT_EQ(torso.aim_flag, 0);
    EXPECT_EQ(w.torso_second_orientation(&mech), nullptr);
    EXPECT_EQ(w.torso_second_orientation(nullptr), nullptr);
    mech.torso = nullptr;
}

// Slot 30: a lock warns the pilot of the mech the camera follows (row 9 of
// its chassis sounds); slot 47: pilot messages are the cockpit's sounds;
// slot 52 and the mech part table's 25 and 26: the weapons' and the
// equipment's sounds. Without the sounds loaded nothing plays.
TEST_F(WeaponTargets, PilotWarningsMessagesAndAnnouncementsNeedTheirSounds) {
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    auto* definition = reinterpret_cast<korv3::WeaponDefinition*>(std::uintptr_t{0x80});
    korv3::CameraControl control;
    korv3::set_camera_control(&control);
    korv3::MechData data;
    mech.data = &data;
    EXPECT_EQ(korv3::play_target_pilot_sound(&mech), nullptr);
    control.target = &mech;
    // The followed mech's chassis has no sound in that row.
    EXPECT_EQ(korv3::play_target_pilot_sound(&mech), nullptr);
    EXPECT_EQ(korv3::play_pilot_sound(&mech, 9, 1.0F, nullptr), nullptr);
    EXPECT_EQ(korv3::play_pilot_sound(&mech, -1, 1.0F, nullptr), nullptr);
    EXPECT_EQ(korv3::play_pilot_sound(&mech, 25, 1.0F, nullptr), nullptr);
    w.lock_warning(&mech, nullptr, definition);
    w.lock_warning(&mech, nullptr, nullptr);
    w.lock_warning(nullptr, nullptr, definition);
    mech.data = nullptr;
    EXPECT_EQ(korv3::play_pilot_sound(&mech, 9, 1.0F, nullptr), nullptr);
    EXPECT_EQ(korv3::play_target_pilot_sound(nullptr), nullptr);

    EXPECT_EQ(w.pilot_message(14), nullptr);
    EXPECT_EQ(w.pilot_message(-1), nullptr);
    // No mech library loaded: no weapon has a sound to announce it.
    EXPECT_EQ(w.announce_weapon(6), nullptr);
    EXPECT_EQ(w.announce_weapon(40), nullptr);
    EXPECT_EQ(w.announce_weapon(-1), nullptr);
    EXPECT_EQ(korv3::mech_part_callbacks().play_equipment_sound(3), nullptr);
    EXPECT_EQ(korv3::mech_part_callbacks().play_equipment_sound_raw(15), nullptr);
    EXPECT_EQ(korv3::mech_part_callbacks().play_equipment_sound_raw(99), nullptr);
}

// Slot 26: a mech's command goes to the other players only while a session
// is up and the mech is driven here.
TEST_F(WeaponTargets, MechCommandSentOnlyForALocalMechInASession) {
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    auto* weapon = reinterpret_cast<korv3::Weapon*>(std::uintptr_t{0x90});
    korv3::net_vehicle_sender() = &fake_net_send;
    w.vehicle_command(&mech, 22, weapon);
    EXPECT_TRUE(g_sent.empty());
    qnet::session_state().initialised = true;
    qnet::session_state().in_session = true;
    w.vehicle_command(&mech, 22, weapon);
    korv3::VehicleRecord not_a_mech;
    w.vehicle_command(&not_a_mech, 22, weapon);
    w.vehicle_command(nullptr, 22, weapon);
    int peer = 0;
    mech.network_peer = &peer;
    w.vehicle_command(&mech, 22, weapon);
    mech.network_peer = nullptr;
    ASSERT_EQ(g_sent.size(), 1U);
    EXPECT_EQ(g_sent[0].vehicle, &mech);
    EXPECT_EQ(g_sent[0].type, 22);
    EXPECT_EQ(g_sent[0].other, weapon);
    korv3::net_vehicle_sender() = nullptr;
    EXPECT_EQ(korv3::net_send_vehicle(&mech, 22, weapon), 0);
}

// The heat step's option follows the heat-management option while wired; the
// unwiring clears the single entries of the other tables.
TEST_F(WeaponTargets, HeatOptionFollowsTheHeatManagementOption) {
    // The mech HUD table's first entry answers the same option.
    for (auto option : {korv3::heat_calls().heat_option, korv3::mech_hud_callbacks().option_bit_3}) {
        ASSERT_NE(option, nullptr);
        const std::int32_t was = korv3::heat_management();
        korv3::set_heat_management(1);
        EXPECT_TRUE(option());
        korv3::set_heat_management(0);
        EXPECT_FALSE(option());
        korv3::set_heat_management(was);
    }
    korv3::uninstall_asset_trace();
    EXPECT_EQ(korv3::heat_calls().heat_option, nullptr);
    EXPECT_EQ(korv3::mech_hud_callbacks().option_bit_3, nullptr);
    EXPECT_EQ(korv3::weapon_key_calls().find_designated, nullptr);
    EXPECT_EQ(korv3::mech_part_callbacks().play_equipment_sound, nullptr);
    EXPECT_EQ(korv3::mech_part_callbacks().play_equipment_sound_raw, nullptr);
    EXPECT_EQ(korv3::mech_status_callbacks().is_camera_mode_1, nullptr);
    EXPECT_EQ(korv3::mech_status_callbacks().torso_lock, nullptr);
}

// Projectile slots 36 and 49, shot slots 5 and 10.
TEST_F(WeaponTargets, ObjectValueAnimationSurfaceKindAndEffectStart) {
    const korv3::ProjectileCallbacks& p = korv3::projectile_callbacks();
    const korv3::ShotCallbacks& s = korv3::shot_callbacks();
    qcls::Node* node = qcls::object3d_create();
    p.object_set_value(node, 0.25F);
    float alpha = 0.0F;
    qcls::object3d_get_alpha(node, &alpha);
    EXPECT_EQ(alpha, 0.25F);
    p.object_set_value(nullptr, 0.5F);
    p.run_animation(nullptr);

    // The world's kind of the material's soil, not the soil's index: here
    // the world's water is its soil 3 and its soil 1 is plain ground.
    std::int32_t* kinds = korv3::terrain_kinds();
    std::vector<std::int32_t> kept(kinds, kinds + korv3::kTerrainKindSlots);
    std::fill(kinds, kinds + korv3::kTerrainKindSlots, 0);
    kinds[3] = 1;
    kinds[4] = 6;
    kinds[63] = 2;
    const std::pair<std::int32_t, std::int32_t> soils[] = {{3, 1}, {1, 0}, {4, 6}, {63, 2}, {64, 0}, {-1, 0}};
    qmod::Material material{};
    for (const auto& [soil, kind] : soils) {
        material.soil = soil;
        EXPECT_EQ(s.surface_kind(&material), kind) << soil;
    }
    EXPECT_EQ(s.surface_kind(nullptr), 0);
    std::copy(kept.begin(), kept.end(), kinds);

    qeff::effect_callbacks().trigger = &fake_trigger;
    const float muzzle[3] = {1.0F, 2.0F, 3.0F};
    s.start_effect(6, muzzle);
    ASSERT_EQ(g_triggers.size(), 1U);
    EXPECT_EQ(g_triggers[0].index, 6);
    ASSERT_TRUE(g_triggers[0].with_point);
    EXPECT_EQ(g_triggers[0].point[2], 3.0F);
}

// Slots 18 to 22, 31 and 69: the mount part's water, its location, the
// guidance equipment, the configuration's items, lock resistance and jump jets.
TEST_F(WeaponTargets, MountPartsEquipmentItemsAndJumpJets) {
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    korv3::MechPart part;
    part.type = 5;
    EXPECT_EQ(w.part_blocked(&part), 0);
    part.submerged = 1;
    EXPECT_EQ(w.part_blocked(&part), 1);
    EXPECT_EQ(w.part_blocked(nullptr), 0);

    // A node owned by a part gives the part's type; other owners and none give -1.
    qcls::Node* node = qcls::object3d_create();
    EXPECT_EQ(w.part_location(node), -1);
    node->owner = &part;
    node->owner_bits = 0x01;
    EXPECT_EQ(w.part_location(node), 5);
    node->owner_bits = 0xF000;
    EXPECT_EQ(w.part_location(node), -1);
    EXPECT_EQ(w.part_location(nullptr), -1);

    korv3::MechConfig config(0, "test");
    auto ammo = korv3::make_item(2);
    ammo->set_type(4);
    ammo->count = 20;
    ammo->group = 1;
    ammo->location_index = 3;
    auto guidance = korv3::make_item(3);
    guidance->set_type(3);
    guidance->count = 1;
    guidance->location_index = 2;
    config.items.push_back(std::move(ammo));
    config.items.push_back(std::move(guidance));
    EXPECT_EQ(w.items_of(&mech), nullptr);
    EXPECT_FALSE(w.has_equipment_at(&mech, 3, 2));
    mech.config = &config;

    auto* items = static_cast<korv3::MountList*>(w.items_of(&mech));
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->count, 2);
    EXPECT_EQ(items->entries[0].kind, 2);
    EXPECT_EQ(items->entries[0].weapon_index, 4);
    EXPECT_EQ(items->entries[0].rounds, 20);
    EXPECT_EQ(items->entries[0].group, 1);
    EXPECT_EQ(items->entries[0].firepoint_index, 3);
    EXPECT_EQ(items->entries[1].kind, 3);
    EXPECT_TRUE(w.has_equipment_at(&mech, 3, 2));
    EXPECT_FALSE(w.has_equipment_at(&mech, 3, 1));
    EXPECT_FALSE(w.has_equipment_at(nullptr, 3, 2));

    EXPECT_EQ(w.equipment_count(&mech), 0);
    mech.equipment_counts[3] = 2;
    EXPECT_EQ(w.equipment_count(&mech), 2);
    EXPECT_EQ(w.equipment_count(nullptr), 0);

    // Only a mech resists a lock, by its radar-proofing equipment.
    EXPECT_EQ(w.lock_resistance(&mech), 0);
    mech.equipment_counts[8] = 1;
    EXPECT_EQ(w.lock_resistance(&mech), 1);
    korv3::VehicleRecord not_a_mech;
    not_a_mech.equipment_counts[8] = 1;
    EXPECT_EQ(w.lock_resistance(&not_a_mech), 0);
    EXPECT_EQ(w.lock_resistance(nullptr), 0);

    // Jump jets count up to the number of the configuration's items.
    w.add_equipment_11(&mech);
    w.add_equipment_11(&mech);
    w.add_equipment_11(&mech);
    EXPECT_EQ(mech.equipment_counts[11], 2);
    w.add_equipment_11(nullptr);
    mech.config = nullptr;
}

// The vehicle frame table's HUD refresh test: whether the weapon groups changed
// which weapons may fire; a weapon on a part under water may not.
TEST_F(WeaponTargets, HudRefreshTestAsksTheGroupsWhetherTheirWeaponsChanged) {
    const korv3::VehicleFrameCallbacks& f = korv3::vehicle_frame_callbacks();
    ASSERT_NE(f.hud_refresh_test, nullptr);
    EXPECT_FALSE(f.hud_refresh_test(&mech));
    EXPECT_FALSE(f.hud_refresh_test(nullptr));
    korv3::WeaponGroups groups(&mech);
    mech.weapon_groups = &groups;
    EXPECT_FALSE(f.hud_refresh_test(&mech));
    korv3::MechPart part;
    auto* weapon = new korv3::Weapon(nullptr, &groups);
    weapon->mount_part = &part;
    weapon->enabled = 1;
    groups.weapons.push_back(weapon);
    EXPECT_FALSE(f.hud_refresh_test(&mech));
    part.submerged = 1;
    EXPECT_TRUE(f.hud_refresh_test(&mech));
    EXPECT_EQ(weapon->enabled, 0);
    EXPECT_FALSE(f.hud_refresh_test(&mech));
    part.submerged = 0;
    EXPECT_TRUE(f.hud_refresh_test(&mech));
    EXPECT_EQ(weapon->enabled, 1);
    mech.weapon_groups = nullptr;
    korv3::uninstall_asset_trace();
    EXPECT_EQ(korv3::vehicle_frame_callbacks().hud_refresh_test, nullptr);
}

// Null objects answer neutrally and report nothing.
TEST_F(WeaponTargets, NullArgumentsAnswerNeutrally) {
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    EXPECT_EQ(w.vehicle_of_owner(nullptr, nullptr), nullptr);
    w.vehicle_command(nullptr, 1, nullptr);
    w.lock_warning(nullptr, nullptr, nullptr);
    EXPECT_EQ(w.node_forward(nullptr), nullptr);
    EXPECT_EQ(w.announce_weapon(-5), nullptr);
    korv3::AirstrikeLock out;
    EXPECT_FALSE(w.find_designated(nullptr, &out));
    EXPECT_EQ(korv3::mech_status_callbacks().torso_lock(nullptr, nullptr, nullptr, 1), 0);
    EXPECT_EQ(korv3::shot_callbacks().surface_kind(nullptr), 0);
}

}  // namespace
