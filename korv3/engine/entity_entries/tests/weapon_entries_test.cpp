// The weapon, projectile and shot entries that the asset trace fills: the
// weapon table's slot order, the nodes' links, shot marks and block words, the
// intersection options, the hit callbacks, the damage notice's report, the
// rotation from a normal, the vehicle and part entries, and the neutral
// answers to null arguments.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qdeclient/declient.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qutil/math3d.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/weapon/shot_types.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"

namespace {

// The slot of a table entry: its place in the record, counted in pointers.
template <class T, class M>
std::size_t slot_of(M T::*member) {
    // One table is made per pairing of T and M, so entries with different signatures are measured
    // in different tables. That does no harm, as an address is compared only with the start of its
    // own table.
    static T table{};
    // The byte distance from the table's start, divided by the pointer size: with 8-byte pointers,
    // an entry 376 bytes in gives slot 47. This counts slots only while the members before the
    // entry are as wide as a pointer.
    return static_cast<std::size_t>(reinterpret_cast<const char*>(&(table.*member)) -
                                    reinterpret_cast<const char*>(&table)) /
           sizeof(void*);
}

// Filled by record_report and emptied in SetUp, so a test that expects no reports is not upset by
// those of an earlier test.
std::vector<std::string> g_reports;
// Stands in as the trace's report function. The label is copied into a string, so the list does
// not depend on how long the caller's text lives.
std::int64_t record_report(const char* label) {
    g_reports.emplace_back(label);
    return 7;
}

// Gives its tests wired call tables and a recorder for reports. Both are global state, so whatever
// a test switches on would last into the next test unless it is put back.
class WeaponEntries : public ::testing::Test {
protected:
    // The list is emptied before the recorder goes in, so a report made during the installation
    // itself would stay in the list and fail the tests that expect none.
    void SetUp() override {
        korv3::wire_engine(nullptr);
        g_reports.clear();
        korv3::install_asset_trace(&record_report);
    }
    // Puts back the options these tests change; a skin maps switch left on, for example, would
    // break the first half of the damage notice test. The loaded world and the player's mech are
    // not reset here, so a test that sets either one puts it back to null itself.
    void TearDown() override {
        korv3::uninstall_asset_trace();
        korv3::skin_maps_set() = false;
        korv3::skin_write_type() = 0;
        korv3::shade_request() = korv3::ShadeRequest{};
        qcls::scene_reset();
    }
};

// The weapon table's slots from 47 on sit one later than the weapon code's
// own list gives them: slot 46 is an entry the weapon code never calls.
TEST(WeaponCallsOrder, EntriesFromThePilotMessageOnSitOneSlotLater) {
    using W = korv3::WeaponCalls;
    // A row holds the slot measured in the record, the slot wanted, and the entry's name for the
    // failure message.
    struct Case {
        std::size_t slot;
        std::size_t want;
        const char* name;
    } cases[] = {
        {slot_of(&W::free_beam), 45, "free_beam"},
        {slot_of(&W::slot_46), 46, "slot_46"},
        {slot_of(&W::pilot_message), 47, "pilot_message"},
        {slot_of(&W::play_sound), 48, "play_sound"},
        {slot_of(&W::stop_sound), 50, "stop_sound"},
        {slot_of(&W::lock_shot_log), 53, "lock_shot_log"},
        {slot_of(&W::hud_selected_weapon), 58, "hud_selected_weapon"},
        {slot_of(&W::view_mode), 59, "view_mode"},
        {slot_of(&W::mode_value), 60, "mode_value"},
        {slot_of(&W::torso_second_orientation), 63, "torso_second_orientation"},
        {slot_of(&W::hud_of), 64, "hud_of"},
        {slot_of(&W::hud_apply), 68, "hud_apply"},
        {slot_of(&W::add_equipment_11), 69, "add_equipment_11"},
        {slot_of(&W::find_child_node), 70, "find_child_node"},
        {slot_of(&W::find_node_prefix), 71, "find_node_prefix"},
        {slot_of(&W::new_node), 72, "new_node"},
        {slot_of(&W::set_priority), 73, "set_priority"},
        {slot_of(&W::set_action), 74, "set_action"},
        {slot_of(&W::delete_node), 75, "delete_node"},
    };
    // EXPECT lets the loop go on after a mismatch. If an entry is inserted or dropped, the rows
    // behind it fail too, and the first name printed shows where the shift begins.
    for (const Case& c : cases) EXPECT_EQ(c.slot, c.want) << c.name;
}

TEST_F(WeaponEntries, ShotMarkSetsLinkBlockWordAndFlagAndClearsThemApart) {
    const korv3::ProjectileCallbacks& p = korv3::projectile_callbacks();
    const korv3::ShotCallbacks& s = korv3::shot_callbacks();
    qcls::Node* node = qcls::object3d_create();
    // A new node may have flags of its own, so the later checks compare with this value plus or
    // minus the one bit instead of with a fixed number.
    const std::uint32_t flags = node->flags;
    korv3::Shot shot;
    // One call has three effects: the link, the block word and the flag. They are read back
    // through both the projectile table and the shot table, which must agree about the same node.
    p.mark_shot_node(node, &shot);
    EXPECT_EQ(p.next_link(node), &shot);
    EXPECT_EQ(s.shot_of_node(node), &shot);
    EXPECT_EQ(p.hit_block(node), korv3::BlockWord::mark());
    EXPECT_EQ(s.hit_block(node), korv3::BlockWord::mark());
    EXPECT_EQ(p.node_flags(node), flags | 0x8000000U);
    // Without a shot only the flag goes; the link and the mark stay.
    p.mark_shot_node(node, nullptr);
    // The mask makes this hold whether or not the bit was set in the flags saved at the start.
    EXPECT_EQ(p.node_flags(node), flags & ~0x8000000U);
    EXPECT_EQ(p.next_link(node), &shot);
    EXPECT_EQ(p.hit_block(node), korv3::BlockWord::mark());
    // Takes away the block word alone. The link outlives it, so code that follows the link cannot
    // take the missing mark as a sign that the link is gone too.
    p.clear_shot_mark(node);
    EXPECT_EQ(p.hit_block(node), korv3::BlockWord{});
    EXPECT_EQ(p.next_link(node), &shot);
    // The link is cleared through the projectile table and read through the shot table, which
    // shows that both use one field.
    p.set_next_link(node, nullptr);
    EXPECT_EQ(s.shot_of_node(node), nullptr);
}

TEST_F(WeaponEntries, BlockWordKeepsEachKind) {
    const korv3::ProjectileCallbacks& p = korv3::projectile_callbacks();
    qcls::Node* node = qcls::object3d_create();
    korv3::HitBlock block;
    // The order matters: the empty word comes after the mark, so writing it has to erase
    // something. The word made from a null block must also survive the round trip.
    const korv3::BlockWord words[] = {korv3::BlockWord::of(&block), korv3::BlockWord::mark(),
                                      korv3::BlockWord{}, korv3::BlockWord::of(nullptr)};
    for (const korv3::BlockWord& w : words) {
        p.set_hit_block(node, w);
        EXPECT_EQ(p.hit_block(node), w);
    }
    // Without a node the answer is the empty word, the same as for a node whose block word was
    // cleared.
    EXPECT_EQ(p.hit_block(nullptr), korv3::BlockWord{});
}

// Has two uses: it counts the calls, and its address serves as the block's owner, which the
// callback can recognise.
std::int32_t g_hit_calls = 0;
// Returns twice the damage, so the result shows both that the damage arrived and that the return
// value was passed back: 4.0 gives 8.
std::int32_t hit_callback(void* owner, korv3::WeaponDefinition*, korv3::HitRecord* hit, float damage) {
    ++g_hit_calls;
    EXPECT_EQ(owner, &g_hit_calls);
    EXPECT_NE(hit, nullptr);
    return static_cast<std::int32_t>(damage * 2.0F);
}

TEST_F(WeaponEntries, WeaponsCallbackCalledWithTheBlockOwner) {
    const korv3::ShotCallbacks& s = korv3::shot_callbacks();
    korv3::HitBlock block;
    korv3::HitRecord hit;
    // A new block has no callback; that and a missing block get the same answer.
    EXPECT_FALSE(s.has_weapons_callback(&block));
    EXPECT_FALSE(s.has_weapons_callback(nullptr));
    // With nothing to call the result is 0, which cannot be confused with the 8 that the callback
    // gives for the same damage.
    EXPECT_EQ(s.call_weapons_callback(&block, nullptr, &hit, 4.0F), 0);
    EXPECT_EQ(s.call_weapons_callback(nullptr, nullptr, &hit, 4.0F), 0);
    block.weapons_owner = &g_hit_calls;
    block.weapons_callback = &hit_callback;
    // The count is set to zero before the query as well as the call, so the final count of 1 also
    // proves that asking for the callback does not run it.
    g_hit_calls = 0;
    EXPECT_TRUE(s.has_weapons_callback(&block));
    EXPECT_EQ(s.call_weapons_callback(&block, nullptr, &hit, 4.0F), 8);
    EXPECT_EQ(g_hit_calls, 1);
}

// The shots' query options go into the intersection database's options.
TEST_F(WeaponEntries, QueryOptionsSetTheDatabaseOptions) {
    const korv3::ProjectileCallbacks& p = korv3::projectile_callbacks();
    // A reference to the shared request, so what the setters write shows up here without fetching
    // it again.
    korv3::ShadeRequest& r = korv3::shade_request();
    p.set_query_detail_filter(1);
    EXPECT_EQ(r.still_only, 1);
    p.set_query_detail_filter(0);
    EXPECT_EQ(r.still_only, 0);
    // The first argument switches the floor on or off. With 1 the floor becomes 42; with 0 it
    // becomes -1, and the 42 passed beside it is ignored.
    p.set_query_level(1, 42);
    EXPECT_EQ(r.model_moving_floor, 42);
    p.set_query_level(0, 42);
    EXPECT_EQ(r.model_moving_floor, -1);
    p.set_query_mask(0x40000U);
    EXPECT_EQ(r.exclude_flags, 0x40000U);
    // This option is kept outside the shade request, which is why TearDown resets the two
    // separately.
    p.set_impact_type(2);
    EXPECT_EQ(korv3::skin_write_type(), 2);
    qcls::Node* node = qcls::object3d_create();
    node->moving_until = 17;
    EXPECT_EQ(p.node_level(node), 17);
    EXPECT_EQ(p.node_level(nullptr), 0);
}

TEST_F(WeaponEntries, DamageNoticeReportsOnlyOnceSkinMapsAreSet) {
    const korv3::ShotCallbacks& s = korv3::shot_callbacks();
    korv3::HitRecord hit;
    // The maps are not set yet, so this call must leave the list empty even though it has a hit
    // record.
    s.damage_notify(&hit, nullptr, nullptr, &hit);
    EXPECT_TRUE(g_reports.empty());
    korv3::skin_maps_set() = true;
    s.damage_notify(&hit, nullptr, nullptr, &hit);
    // The whole list is compared: one entry means the earlier call was dropped, not held back and
    // reported later.
    EXPECT_EQ(g_reports, (std::vector<std::string>{"0x00542060"}));
}

// The rotation from a normal, rebuilt as a quaternion and applied to the up
// axis, gives the normal back.
TEST(OrientationFromNormal, TurnsUpOntoTheNormal) {
    // Gives the diagonal normals unit length: 0.5 + 0.5 = 1. A rotated unit axis could not match
    // them otherwise.
    const float s = std::sqrt(0.5F);
    const float normals[][3] = {{0, 1, 0}, {1, 0, 0},  {0, 0, 1}, {0, 0, -1},
                                {s, s, 0}, {0, s, -s}, {-s, 0, s}};
    for (const auto& n : normals) {
        // The nines are filler: an angle the function failed to write would spoil the rotation and
        // show up in the comparison below.
        float angles[3] = {9, 9, 9};
        korv3::orientation_from_normal(n, angles);
        float q[4] = {};
        // The second angle is passed first and the first one second. Passing them in array order
        // would build a different rotation.
        qmath::quaternion_from_euler(angles[1], angles[0], angles[2], q);
        math3d::Vec3 up{0, 1, 0};
        math3d::Vec3 out{};
        math3d::quat_rotate(math3d::Quat{q[0], q[1], q[2], q[3]}, up, &out);
        // The way through angles and a quaternion rounds, so the components are compared within a
        // thousandth. The message names the normal that failed.
        EXPECT_NEAR(out.x, n[0], 1e-3F) << n[0] << " " << n[1] << " " << n[2];
        EXPECT_NEAR(out.y, n[1], 1e-3F) << n[0] << " " << n[1] << " " << n[2];
        EXPECT_NEAR(out.z, n[2], 1e-3F) << n[0] << " " << n[1] << " " << n[2];
    }
    float angles[3] = {9, 9, 9};
    // Without a normal the angles are still written: the nines must turn into zeros, so the caller
    // is not left with old values.
    korv3::orientation_from_normal(nullptr, angles);
    EXPECT_EQ(angles[0], 0.0F);
    EXPECT_EQ(angles[1], 0.0F);
    EXPECT_EQ(angles[2], 0.0F);
}

TEST_F(WeaponEntries, VehicleAndPartEntriesReadTheRecords) {
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    korv3::VehicleRecord vehicle;
    vehicle.root = qcls::object3d_create();
    vehicle.root->zone_id = 5;
    vehicle.heat = 0.25F;
    // The two masks differ on purpose. The source's team is read from hostiles (0x30) and the
    // player's team from side (4), so mixing up the fields would fail.
    vehicle.block.side = 4;
    vehicle.block.hostiles = 0x30;
    EXPECT_EQ(w.node_of_owner(&vehicle), vehicle.root);
    EXPECT_EQ(w.source_node(&vehicle), vehicle.root);
    // Compares addresses: the entry hands out the record's own array, so its reader sees later
    // changes and must not outlive the record.
    EXPECT_EQ(w.owner_velocity(&vehicle), vehicle.world_velocity);
    ASSERT_NE(w.source_zone(&vehicle), nullptr);
    EXPECT_EQ(*w.source_zone(&vehicle), 5U);
    EXPECT_EQ(w.source_team(&vehicle), 0x30U);
    EXPECT_EQ(w.heat_level(&vehicle), 0.25F);
    // Added heat piles up in heat_added, a field apart from the heat that heat_level reads: 1.5 +
    // 0.5 = 2.0.
    w.add_heat(&vehicle, 1.5F);
    w.add_heat(&vehicle, 0.5F);
    EXPECT_EQ(vehicle.heat_added, 2.0F);
    EXPECT_EQ(w.lock_blocked(&vehicle), 0);
    EXPECT_EQ(w.source_of_owner(&vehicle), &vehicle);
    EXPECT_EQ(w.target_key(&vehicle), &vehicle);

    // The player's team: the player's mech's own mask, 0 without one.
    EXPECT_EQ(w.player_team(), 0U);
    // A global now points at a local record, so it has to be set back to null before the test
    // ends.
    korv3::mech_player_refs().mech = &vehicle;
    EXPECT_EQ(w.player_team(), 4U);
    korv3::mech_player_refs().mech = nullptr;

    // A part's node and vehicle; a node's part only while it carries an owner kind.
    korv3::MechPart part;
    part.vehicle = &vehicle;
    part.node = qcls::object3d_create();
    EXPECT_EQ(w.node_of_part(&part), part.node);
    EXPECT_EQ(w.vehicle_of_part(&part), &vehicle);
    // The owner pointer alone does not make the node a part's: with no kind bits set the answer is
    // still null.
    part.node->owner = &part;
    EXPECT_EQ(w.part_of_node(part.node), nullptr);
    part.node->owner_bits = 0x4;
    EXPECT_EQ(w.part_of_node(part.node), &part);
    // A vehicle's firepoint carries the vehicle's own kinds: it is no part's
    // (a vehicle's weapon was once mounted on its vehicle read as a part).
    for (const std::uint32_t kinds : {0x80000u, 0x1000u}) {
        // The owner still points at the part here, so the kind bits alone decide that the answer
        // is null.
        part.node->owner_bits = kinds;
        EXPECT_EQ(w.part_of_node(part.node), nullptr) << std::hex << kinds;
    }
    part.node->owner_bits = 0x4;
    qcls::node_set_name(part.node, "gun_left");
    EXPECT_STREQ(w.node_name(part.node), "gun_left");
    EXPECT_STREQ(w.node_name(nullptr), "");
}

// The recoil kicks an arm, kept at most 1; a hand passes it to its arm; other
// parts and a hand without an arm take nothing.
TEST_F(WeaponEntries, RecoilKicksTheArmThroughItsHand) {
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    korv3::Arm arm;
    korv3::Hand hand;
    korv3::Hand loose;
    korv3::MechPart other;
    // The hand finds its arm through owner. The loose hand is left without one, which is the case
    // where the recoil has nowhere to go.
    hand.owner = &arm;
    w.apply_recoil(&arm, 0.4F);
    EXPECT_FLOAT_EQ(arm.kick, 0.4F);
    // The kick lands on the arm and adds to what is there: 0.4 + 0.4 = 0.8.
    w.apply_recoil(&hand, 0.4F);
    EXPECT_FLOAT_EQ(arm.kick, 0.8F);
    // 0.8 + 0.7 would be 1.5, so the limit holds the kick at 1.
    w.apply_recoil(&arm, 0.7F);
    EXPECT_FLOAT_EQ(arm.kick, 1.0F);
    w.apply_recoil(&other, 0.5F);
    w.apply_recoil(&loose, 0.5F);
    w.apply_recoil(nullptr, 0.5F);
    // Parts that take no recoil must not store it on themselves either.
    EXPECT_EQ(other.kick, 0.0F);
    EXPECT_EQ(loose.kick, 0.0F);
}

TEST_F(WeaponEntries, NullArgumentsAnswerNeutrallyWithoutReports) {
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    const korv3::ProjectileCallbacks& p = korv3::projectile_callbacks();
    const korv3::ShotCallbacks& s = korv3::shot_callbacks();
    EXPECT_EQ(w.node_of_owner(nullptr), nullptr);
    EXPECT_EQ(w.owner_velocity(nullptr), nullptr);
    EXPECT_EQ(w.source_zone(nullptr), nullptr);
    EXPECT_EQ(w.source_team(nullptr), 0U);
    EXPECT_EQ(w.part_of_vehicle(nullptr, 3), nullptr);
    EXPECT_EQ(w.node_of_part(nullptr), nullptr);
    EXPECT_EQ(w.vehicle_of_part(nullptr), nullptr);
    EXPECT_EQ(w.part_of_node(nullptr), nullptr);
    EXPECT_EQ(w.heat_level(nullptr), 0.0F);
    // Entries that return nothing have no result to check; here the test is that the call comes
    // back and makes no report.
    w.add_heat(nullptr, 1.0F);
    EXPECT_FALSE(w.local_to_world(nullptr, nullptr));
    EXPECT_EQ(w.play_sound(nullptr), nullptr);
    EXPECT_EQ(w.play_sound_at(nullptr, nullptr), nullptr);
    w.stop_sound(nullptr);
    // Null gives -1, while a real pointer gives the value behind it, as the 3 below shows.
    EXPECT_EQ(w.mode_value(nullptr), -1);
    const std::int32_t mode = 3;
    EXPECT_EQ(w.mode_value(&mode), 3);

    EXPECT_EQ(p.next_link(nullptr), nullptr);
    p.set_next_link(nullptr, nullptr);
    p.mark_shot_node(nullptr, nullptr);
    p.clear_shot_mark(nullptr);
    EXPECT_EQ(p.node_flags(nullptr), 0U);
    p.attach_model(nullptr, nullptr);
    p.detach_model(nullptr, nullptr);
    EXPECT_EQ(p.copy_node_tree(nullptr), nullptr);
    p.crater_begin(nullptr);
    // A build without a record answers -1, where the entries that return a pointer answer null.
    EXPECT_EQ(p.crater_build(nullptr), -1);
    p.quicksand_begin(nullptr);
    EXPECT_EQ(p.quicksand_build(nullptr, nullptr), -1);
    p.object_set_flag2(nullptr, 1);
    p.set_light_position(nullptr, 1, 2, 3);
    p.set_light_ranges(nullptr, 1, 2);
    p.set_light_color(nullptr, 1, 2, 3);
    // No world loaded: the lights are left alone.
    korv3::loaded_world() = nullptr;
    // Creating a light needs no loaded world; only switching it on or off looks for one. The light
    // is real, so the missing world is what gets tested.
    qcls::Node* light = static_cast<qcls::Node*>(p.create_light());
    ASSERT_NE(light, nullptr);
    p.light_on(light);
    p.light_off(light);
    p.light_on(nullptr);
    EXPECT_EQ(p.play_animation_follow(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(p.play_animation_on(nullptr, nullptr), nullptr);
    EXPECT_EQ(p.play_animation_dir(nullptr, nullptr), nullptr);
    EXPECT_EQ(p.play_animation_at_object(nullptr, nullptr), nullptr);
    p.on_animation_end(nullptr, nullptr);
    p.release_animation(nullptr);
    EXPECT_EQ(p.play_sound_at(nullptr, nullptr, 1.0F), nullptr);
    p.stop_sound(nullptr);
    p.sound_set_volume(nullptr, 2.0F, 0);

    EXPECT_EQ(s.shot_of_node(nullptr), nullptr);
    EXPECT_FALSE(s.is_intersectable(nullptr));
    s.set_intersectable(nullptr, 1);
    s.play_animation_at(nullptr, nullptr);
    // Stands at the end so that it covers the calls on all three tables above.
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(WeaponEntries, IntersectableFlagAndTreeCopy) {
    const korv3::ProjectileCallbacks& p = korv3::projectile_callbacks();
    const korv3::ShotCallbacks& s = korv3::shot_callbacks();
    qcls::Node* node = qcls::object3d_create();
    s.set_intersectable(node, 1);
    EXPECT_TRUE(s.is_intersectable(node));
    s.set_intersectable(node, 0);
    EXPECT_FALSE(s.is_intersectable(node));
    qcls::node_set_name(node, "shell");
    // The entry returns an untyped pointer, hence the cast. The result must be a different node
    // that carries the name over.
    auto* copy = static_cast<qcls::Node*>(p.copy_node_tree(node));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, node);
    EXPECT_STREQ(copy->name, "shell");
    EXPECT_TRUE(p.scene_has_nodes());
    auto* fresh = static_cast<qcls::Node*>(korv3::weapon_callbacks().new_node(nullptr, 1, 2, 3));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->class_type, qcls::kClassObject3d);
}

TEST_F(WeaponEntries, TorsoEntriesAnswerForAMechWithATorsoOnly) {
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    korv3::VehicleRecord vehicle;
    // The record has no torso yet, and it must answer just as a null vehicle does.
    EXPECT_EQ(w.twist_mode(&vehicle), 0);
    EXPECT_EQ(w.torso_orientation(&vehicle), nullptr);
    EXPECT_EQ(w.twist_mode(nullptr), 0);
    EXPECT_EQ(w.torso_orientation(nullptr), nullptr);
    korv3::Torso torso;
    torso.twist_mode = 2;
    // A unit rotation whose one negative component would reveal a change of sign or of its place.
    const float rotation[4] = {0.5F, 0.5F, -0.5F, 0.5F};
    std::copy_n(rotation, 4, torso.aim_rotation);
    vehicle.torso = &torso;
    EXPECT_EQ(w.twist_mode(&vehicle), 2);
    const float* got = w.torso_orientation(&vehicle);
    ASSERT_NE(got, nullptr);
    // A copy in the entry's own record: the torso's later turns leave it alone.
    EXPECT_NE(got, torso.aim_rotation);
    // Changes the source after the entry has answered. The result must still begin with 0.5, which
    // a pointer into the torso would not.
    torso.aim_rotation[0] = 1.0F;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], rotation[i]) << i;
    vehicle.torso = nullptr;
}

// Outside a network game the local player's id is 0: it names the player's mech.
TEST_F(WeaponEntries, TargetByIdIsThePlayersMechForTheLocalId) {
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    korv3::VehicleRecord mech;
    // The id alone is not enough: with no player's mech set, 0 names nothing.
    EXPECT_EQ(w.target_by_id(0), nullptr);
    korv3::mech_player_refs().mech = &mech;
    EXPECT_EQ(w.target_by_id(0), &mech);
    // The player's mech is set here, so null shows that an unknown id does not fall back to it.
    EXPECT_EQ(w.target_by_id(12), nullptr);
    korv3::mech_player_refs().mech = nullptr;
}

// A node belongs to the vehicle that owns it directly, or through one of its parts.
TEST_F(WeaponEntries, NodeVehicleByTheOwnerKind) {
    const korv3::MechPartCallbacks& m = korv3::mech_part_callbacks();
    // Calling a null function pointer would crash the whole run, so the test stops here if the
    // wiring left an entry out.
    ASSERT_NE(m.node_vehicle, nullptr);
    ASSERT_NE(m.owner_if_kind, nullptr);
    korv3::VehicleRecord vehicle;
    korv3::MechPart part;
    part.vehicle = &vehicle;
    qcls::Node* node = qcls::object3d_create();
    // Bits 0x1000 and 0x8000 take the owner as the vehicle itself, while 0x01 and 0x80 take it as
    // a part and follow its vehicle. With no bits, with 0x10000 or with a null owner there is no
    // vehicle.
    struct Case {
        std::uint32_t bits;
        void* owner;
        korv3::VehicleRecord* want;
    } cases[] = {
        {0x1000, &vehicle, &vehicle}, {0x8000, &vehicle, &vehicle}, {0x01, &part, &vehicle},
        {0x80, &part, &vehicle},      {0x0, &part, nullptr},        {0x10000, &vehicle, nullptr},
        {0x1000, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        node->owner_bits = c.bits;
        node->owner = c.owner;
        EXPECT_EQ(m.node_vehicle(node), c.want) << std::hex << c.bits;
        // In these rows this entry returns the raw owner for nonzero bits. For 0x01 it gives the
        // part where node_vehicle gives the part's vehicle, and for 0x10000 it gives the owner
        // where node_vehicle gives null.
        EXPECT_EQ(m.owner_if_kind(node), c.bits != 0 ? c.owner : nullptr) << std::hex << c.bits;
    }
    EXPECT_EQ(m.node_vehicle(nullptr), nullptr);
}

TEST_F(WeaponEntries, TriggerFlagsSwapAndGroupsEntriesNeedGroups) {
    const korv3::VehicleFrameCallbacks& f = korv3::vehicle_frame_callbacks();
    const korv3::MechHudCallbacks& h = korv3::mech_hud_callbacks();
    korv3::VehicleRecord vehicle;
    EXPECT_EQ(f.swap_fire_flags(&vehicle, 1), nullptr);
    EXPECT_EQ(f.swap_fire_flags(nullptr, 1), nullptr);
    EXPECT_FALSE(f.groups_update(&vehicle, 0.1F));
    EXPECT_FALSE(h.select_all_groups(&vehicle));
    EXPECT_FALSE(h.select_all_groups(nullptr));
    korv3::WeaponGroups groups(&vehicle);
    vehicle.weapon_groups = &groups;
    // The two flags start out opposite, since exchanging equal values would show nothing.
    groups.trigger_pressed = 1;
    groups.trigger_held = 0;
    // The result points at the first of the two flags inside the groups, not at a copy. The values
    // go from 1, 0 to 0, 1, and the next call turns them back.
    const std::uint8_t* bytes = f.swap_fire_flags(&vehicle, 0);
    ASSERT_EQ(bytes, &groups.trigger_pressed);
    EXPECT_EQ(groups.trigger_pressed, 0);
    EXPECT_EQ(groups.trigger_held, 1);
    f.swap_fire_flags(&vehicle, 1);
    EXPECT_EQ(groups.trigger_pressed, 1);
    EXPECT_EQ(groups.trigger_held, 0);
    // Group -1 is no group: the selection is refused and stays.
    const std::int32_t selected = groups.selected;
    EXPECT_FALSE(h.select_all_groups(&vehicle));
    EXPECT_EQ(groups.selected, selected);
    // The record holds a plain pointer to the local groups, so it is cleared before they go out of
    // scope.
    vehicle.weapon_groups = nullptr;
}

// The single entries of the mech tables come with the wiring and go with the unwiring.
TEST(WeaponEntriesWiring, MechTableEntriesFilledAndCleared) {
    // Written without the fixture because the test removes the entries itself and then looks at
    // the tables.
    korv3::wire_engine(nullptr);
    korv3::install_asset_trace(nullptr);
    EXPECT_NE(korv3::vehicle_frame_callbacks().command_state, nullptr);
    EXPECT_NE(korv3::vehicle_frame_callbacks().groups_update, nullptr);
    EXPECT_NE(korv3::mech_hud_callbacks().select_all_groups, nullptr);
    korv3::uninstall_asset_trace();
    // After the unwiring the entries are null again, so code that runs later has to test an entry
    // before calling it.
    EXPECT_EQ(korv3::vehicle_frame_callbacks().command_state, nullptr);
    EXPECT_EQ(korv3::vehicle_frame_callbacks().swap_fire_flags, nullptr);
    EXPECT_EQ(korv3::vehicle_frame_callbacks().groups_update, nullptr);
    EXPECT_EQ(korv3::mech_hud_callbacks().select_all_groups, nullptr);
    EXPECT_EQ(korv3::mech_part_callbacks().owner_if_kind, nullptr);
    EXPECT_EQ(korv3::mech_part_callbacks().node_vehicle, nullptr);
}

// The owner of a node by its kind bits, in their order of precedence.
TEST(NodeOwner, KindBitsInTheirOrder) {
    korv3::VehicleRecord vehicle;
    korv3::MechPart part;
    part.vehicle = &vehicle;
    // Its vehicle is left null, so the part kind finds nothing and the search has to move on to
    // the next kind.
    korv3::MechPart loose;
    qcls::Node* node = qcls::object3d_create();
    // The same part gives different answers by its bits: 0x01 leads to its vehicle, but with
    // 0x40000 added the direct kind wins and gives the part itself. For the loose part, 0x01
    // yields nothing, and an added 0x80000 then gives the owner as it stands.
    struct Case {
        std::uint32_t bits;
        void* owner;
        void* want;
    } cases[] = {
        {0x10000, &part, &part},  // the direct kinds come first
        {0x40000 | 0x01, &part, &part},   {0x1000, &vehicle, &vehicle},
        {0x01, &part, &vehicle},  // a part gives its vehicle
        {0x01, &loose, nullptr},  // a part without a vehicle, and no further kind
        {0x01 | 0x80000, &loose, &loose}, {0x80000, &vehicle, &vehicle},
        {0x200000, &vehicle, &vehicle},   {0x100, &vehicle, nullptr},
        {0x0, &vehicle, nullptr},         {0x01, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        node->owner_bits = c.bits;
        node->owner = c.owner;
        EXPECT_EQ(korv3::node_owner(node), c.want) << std::hex << c.bits;
    }
    EXPECT_EQ(korv3::node_owner(nullptr), nullptr);
    // There is no fixture here to do this, so the test resets the scene itself.
    qcls::scene_reset();
}

// The scene forwarders reach the scene: model children, light settings and the
// loaded world's lights.
TEST_F(WeaponEntries, ModelChildrenAndLightsReachTheScene) {
    const korv3::ProjectileCallbacks& p = korv3::projectile_callbacks();
    qcls::Node* object = qcls::object3d_create();
    qcls::Node* model = qcls::object3d_create();
    p.attach_model(object, model);
    // Stops the test if the child is missing, since the next line reads the first child.
    ASSERT_EQ(object->child_count, 1);
    EXPECT_EQ(object->children[0], model);
    p.detach_model(object, model);
    EXPECT_EQ(object->child_count, 0);

    auto* light = static_cast<qcls::Node*>(p.create_light());
    ASSERT_NE(light, nullptr);
    // Quarters and halves are exact in binary, so the colours can be compared for equality after
    // the round trip.
    p.set_light_color(light, 0.25F, 0.5F, 0.75F);
    float rgb[3] = {};
    qcls::light_get_color(light, &rgb[0], &rgb[1], &rgb[2]);
    EXPECT_EQ(rgb[0], 0.25F);
    EXPECT_EQ(rgb[1], 0.5F);
    EXPECT_EQ(rgb[2], 0.75F);

    qcls::Node* world = qcls::world_create();
    ASSERT_NE(world, nullptr);
    // Reads the count from the world's data on each call, so one expression serves before and
    // after a light is switched.
    const auto lights = [world] { return static_cast<qcls::WorldData*>(world->class_data)->light_count; };
    const std::int32_t before = lights();
    p.light_on(light);  // no world loaded yet
    EXPECT_EQ(lights(), before);
    // From here on the light entries have a world to act on: switching on adds one light to its
    // count and switching off takes it away again.
    korv3::loaded_world() = world;
    p.light_on(light);
    EXPECT_EQ(lights(), before + 1);
    p.light_off(light);
    EXPECT_EQ(lights(), before);
    korv3::loaded_world() = nullptr;
}

// The crater and quicksand starts take the decal module's defaults.
TEST_F(WeaponEntries, CraterAndQuicksandStartFromTheDecalDefaults) {
    const korv3::ProjectileCallbacks& p = korv3::projectile_callbacks();
    // Filled by the decal module directly, so the test follows the module's defaults if they
    // change and checks only that the entry passes them on.
    qdec::MarkRecord want;
    qdec::crater_begin(&want);
    qdec::MarkRecord got;
    // Filler that a start must overwrite; without it a field the entry never touched could match
    // by chance.
    got.flags = 0xFFFF;
    got.depth = -1;
    p.crater_begin(&got);
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.depth, want.depth);
    EXPECT_EQ(got.radius, want.radius);
    qdec::quicksand_begin(&want);
    // Spoils the slope just before the quicksand start, so the match below can only come from that
    // call.
    got.slope = -1;
    p.quicksand_begin(&got);
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.slope, want.slope);
}

}  // namespace
