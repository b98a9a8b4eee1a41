// The vehicle record, per-frame step, mech simulation and mech life entries
// that the engine carries out: neutral answers for null, what a probe hit
// names, the sensor contacts, the target pick's side test, the owner marks,
// the cockpit trees' switch and teardown, the torso's reset, the first part,
// a part's owner tag, and the frame step's hand-over.

#include "korv3/engine/entity_entries/vehicle_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmodel/material.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/world/node_owner_marks.h"
#include "korv3/engine/world/world_env.h"
#include "korv3/landmines/landmines.h"
#include "korv3/mech/body_physics.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/options/detail_options.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/shot_types.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"
#include "korv3/weapon/weapon_keys.h"

namespace {

std::map<std::uint32_t, void*> g_objects;
std::map<std::uint32_t, std::uint32_t> g_target_flags;  // handle -> flag word; own mask = handle & 0xff

class VehicleTables : public ::testing::Test {
protected:
    void SetUp() override {
        g_objects.clear();
        g_target_flags.clear();
        korv3::EngineLink link;
        link.engine = nullptr;
        link.object_for_handle = [](qgame::Unported*, std::uint32_t h) -> void* {
            const auto it = g_objects.find(h);
            return it != g_objects.end() ? it->second : nullptr;
        };
        link.handle_for = [](qgame::Unported*, void* object) -> std::uint32_t {
            for (const auto& [h, o] : g_objects)
                if (o == object) return h;
            return 0;
        };
        korv3::game_link() = link;
        korv3::target_facts_lookup() = [](std::uint32_t handle, std::uint32_t* flags, std::uint32_t* own) {
            const auto it = g_target_flags.find(handle);
            if (it == g_target_flags.end()) return false;
            *flags = it->second;
            *own = handle & 0xFFU;
            return true;
        };
        korv3::fill_vehicle_tables(true);
    }
    void TearDown() override {
        korv3::fill_vehicle_tables(false);
        korv3::target_facts_lookup() = nullptr;
        korv3::game_link() = korv3::EngineLink{};
        korv3::mech_part_callbacks().node_vehicle = nullptr;
        korv3::projectile_callbacks().hit_block = nullptr;
        korv3::mech_set_clear();
    }
};

TEST_F(VehicleTables, FilledAndClearedTogether) {
    const korv3::VehicleCallbacks& v = korv3::vehicle_callbacks();
    const korv3::VehicleFrameCallbacks& f = korv3::vehicle_frame_callbacks();
    const korv3::MechSimCallbacks& sim = korv3::mech_sim_callbacks();
    const korv3::MechLifeCallbacks& life = korv3::mech_life_callbacks();
    auto entries = [&] {
        return std::vector<bool>{v.overhead_box != nullptr,
                                 v.vehicle_of_hit != nullptr,
                                 v.object_of_hit != nullptr,
                                 v.special_surface != nullptr,
                                 v.set_mech_position != nullptr,
                                 v.nearby_count != nullptr,
                                 v.nearby_entity != nullptr,
                                 v.vehicle_of_entity != nullptr,
                                 v.usable_entity != nullptr,
                                 v.entity_distance_sq != nullptr,
                                 v.entity_distance != nullptr,
                                 v.entity_relative != nullptr,
                                 f.frame_changed != nullptr,
                                 f.dead_player_sound != nullptr,
                                 korv3::mech_hud_callbacks().play_cue != nullptr,
                                 korv3::mech_callback_table().legs_notice != nullptr,
                                 f.loop_volume != nullptr,
                                 f.loop_position != nullptr,
                                 sim.radar_query != nullptr,
                                 sim.side_clear != nullptr,
                                 life.clear_owner_kinds != nullptr,
                                 life.cockpit_switch != nullptr,
                                 life.delete_cockpit != nullptr,
                                 life.torso_reset != nullptr,
                                 life.parts_owner != nullptr,
                                 life.set_part_state != nullptr};
    };
    for (bool filled : entries()) EXPECT_TRUE(filled);
    korv3::fill_vehicle_tables(false);
    for (bool filled : entries()) EXPECT_FALSE(filled);
}

// Every entry answers neutrally for a null vehicle, node, contact or sound, and for a handle
// that names nothing.
TEST_F(VehicleTables, NullAndUnknownAnswerNeutrally) {
    const korv3::VehicleCallbacks& v = korv3::vehicle_callbacks();
    float box[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(v.overhead_box(0x100009, box));
    EXPECT_EQ(box[0], 9.0F);
    EXPECT_EQ(v.vehicle_of_hit(0x100009), nullptr);
    EXPECT_EQ(v.object_of_hit(0), nullptr);
    EXPECT_FALSE(v.special_surface(0));
    v.set_mech_position(nullptr, box);
    EXPECT_EQ(v.nearby_count(nullptr), 0);
    EXPECT_EQ(v.nearby_entity(nullptr, 0), nullptr);
    EXPECT_EQ(v.vehicle_of_entity(nullptr), nullptr);
    EXPECT_FALSE(v.usable_entity(box));
    EXPECT_EQ(v.entity_distance_sq(nullptr, nullptr), 0.0F);
    EXPECT_EQ(v.entity_distance(nullptr, nullptr), 0.0F);
    v.entity_relative(nullptr, nullptr, box);
    EXPECT_EQ(box[0], 9.0F);
    const korv3::VehicleFrameCallbacks& f = korv3::vehicle_frame_callbacks();
    f.frame_changed(nullptr);
    f.loop_volume(nullptr, 0.5F);
    f.loop_position(nullptr, box);
    // A cue outside the table of 30, or one whose sound is not loaded, plays nothing; stopping one
    // is harmless.
    for (const std::int32_t cue : {-1, 0, 29, 30}) {
        EXPECT_EQ(korv3::mech_hud_callbacks().play_cue(cue, 0, 0, 0), nullptr) << cue;
        f.dead_player_sound(cue);
    }
    EXPECT_EQ(korv3::mech_sim_callbacks().radar_query(nullptr), 0U);
    const korv3::MechLifeCallbacks& life = korv3::mech_life_callbacks();
    life.clear_owner_kinds(nullptr);
    EXPECT_EQ(life.cockpit_switch(nullptr), 0);
    EXPECT_EQ(life.delete_cockpit(nullptr), 0);
    EXPECT_EQ(korv3::node_vehicle_or_owner(nullptr), nullptr);
}

// The target pick's side test: side 0 looks at bit 2 of the flag word, side 1 at bit 3 and
// side 2 at both; a handle without a target record is never clear.
TEST_F(VehicleTables, SideClearReadsTheTargetsFlagBitsBySide) {
    struct Case {
        std::uint32_t flags;
        std::int32_t side;
        std::int32_t want;
    };
    const Case cases[] = {
        {0x0, 0, 1}, {0x4, 0, 0}, {0x8, 0, 1}, {0x4, 1, 1}, {0x8, 1, 0},
        {0x4, 2, 0}, {0x8, 2, 0}, {0x3, 2, 1}, {0xC, 2, 0}, {0xFFFFFFF3U, 2, 1},
    };
    const auto side_clear = korv3::mech_sim_callbacks().side_clear;
    for (const Case& c : cases) {
        g_target_flags[0x100021] = c.flags;
        EXPECT_EQ(side_clear(0x100021, c.side), c.want) << std::hex << c.flags << " side " << c.side;
    }
    EXPECT_EQ(side_clear(0x100022, 0), 0);
    EXPECT_EQ(side_clear(0, 0), 0);
    korv3::target_facts_lookup() = nullptr;
    EXPECT_EQ(side_clear(0x100021, 1), 0);
}

// What a probe's hit handle names: the node's vehicle through the mech part table, the owner by
// its kind, a hit block with a handler, the node's box.
TEST_F(VehicleTables, HitHandlesNameTheVehicleTheOwnerTheHandlerAndTheBox) {
    korv3::VehicleRecord mech;
    korv3::mech_set_add(&mech);
    int owner = 0;
    qcls::Node* node = qcls::object3d_create();
    g_objects[0x100001] = node;
    static korv3::VehicleRecord* node_vehicle_answer = nullptr;
    korv3::mech_part_callbacks().node_vehicle = [](void*) { return node_vehicle_answer; };
    const korv3::VehicleCallbacks& v = korv3::vehicle_callbacks();
    struct Case {
        std::uint32_t kind;
        bool vehicle;  // the node's vehicle answers the owner
        void* want;
    };
    const Case cases[] = {
        {korv3::kOwnerSecond, false, &owner},  {korv3::kOwnerSecond, true, &owner},
        {korv3::kOwnerVehicle, false, &owner}, {korv3::kOwnerVehicle, true, &mech},
        {korv3::kOwnerFirst, false, nullptr},
    };
    for (const Case& c : cases) {
        node->owner_bits = c.kind;
        node->owner = &owner;
        node_vehicle_answer = c.vehicle ? &mech : nullptr;
        EXPECT_EQ(v.object_of_hit(0x100001), c.want) << std::hex << c.kind;
        EXPECT_EQ(v.vehicle_of_hit(0x100001), c.vehicle ? &mech : nullptr);
    }
    // A vehicle that is no mech is no vehicle record: the body pushes it as an object instead.
    korv3::mech_set_remove(&mech);
    node->owner_bits = korv3::kOwnerVehicle;
    node_vehicle_answer = &mech;
    EXPECT_EQ(v.vehicle_of_hit(0x100001), nullptr);
    EXPECT_EQ(v.object_of_hit(0x100001), &mech);
    node_vehicle_answer = nullptr;
    node->owner = nullptr;
    node->owner_bits = 0;

    // A real block with a handler; a block without one, a shot mark and no block are no handler.
    static korv3::HitBlock with_handler;
    with_handler.collide_callback = [](void*, float) {};
    static korv3::HitBlock bare;
    static korv3::BlockWord answer;
    korv3::projectile_callbacks().hit_block = [](void*) { return answer; };
    const std::pair<korv3::BlockWord, bool> blocks[] = {
        {korv3::BlockWord::of(&with_handler), true},
        {korv3::BlockWord::of(&bare), false},
        {korv3::BlockWord::mark(), false},
        {korv3::BlockWord{}, false},
    };
    for (const auto& [block, want] : blocks) {
        answer = block;
        EXPECT_EQ(v.special_surface(0x100001), want);
    }
    korv3::projectile_callbacks().hit_block = nullptr;
    answer = korv3::BlockWord::of(&with_handler);
    EXPECT_FALSE(v.special_surface(0x100001));

    // The node's box, once the node has one.
    float box[6] = {};
    node->flags &= ~static_cast<std::uint32_t>(qcls::kBboxNode);
    EXPECT_FALSE(v.overhead_box(0x100001, box));
    const float bounds[6] = {-1, 0, -2, 1, 3, 2};
    std::copy(bounds, bounds + 6, node->node_bbox);
    node->flags |= qcls::kBboxNode;
    EXPECT_TRUE(v.overhead_box(0x100001, box));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(box[i], bounds[i]);
    qcls::node_delete_tree(node);
}

// The jump-off step walks the vehicle's sensor contacts: a contact's mech, its stored squared
// distance, its offset and the offset's length (worked out once).
TEST_F(VehicleTables, ContactsGiveTheirMechDistanceAndOffset) {
    korv3::VehicleRecord vehicle;
    korv3::VehicleRecord other;
    korv3::mech_set_add(&other);
    korv3::VehicleRecord not_a_mech;
    korv3::ai::Contact near;
    near.entity = 0x100002;
    near.dist_sq = 16.0F;
    near.dx = 3.0F;
    near.dz = -4.0F;
    korv3::ai::Contact stranger;
    stranger.entity = 0x100003;
    korv3::ai::Contact nothing;
    vehicle.block.contacts = {&near, &stranger, &nothing};
    g_objects[0x100002] = &other;
    g_objects[0x100003] = &not_a_mech;
    const korv3::VehicleCallbacks& v = korv3::vehicle_callbacks();
    ASSERT_EQ(v.nearby_count(&vehicle), 3);
    EXPECT_EQ(v.nearby_entity(&vehicle, 0), &near);
    EXPECT_EQ(v.nearby_entity(&vehicle, 3), nullptr);
    EXPECT_EQ(v.nearby_entity(&vehicle, -1), nullptr);
    EXPECT_EQ(v.vehicle_of_entity(&near), &other);
    EXPECT_EQ(v.vehicle_of_entity(&stranger), nullptr);
    EXPECT_EQ(v.vehicle_of_entity(&nothing), nullptr);
    EXPECT_EQ(v.entity_distance_sq(&vehicle, &near), 16.0F);
    EXPECT_EQ(v.entity_distance(&vehicle, &near), 5.0F);
    EXPECT_FLOAT_EQ(near.direction[0], 0.6F);
    EXPECT_FLOAT_EQ(near.direction[2], -0.8F);
    // The stored length is kept.
    near.dx = 30.0F;
    EXPECT_EQ(v.entity_distance(&vehicle, &near), 5.0F);
    float out[3] = {};
    v.entity_relative(&vehicle, &near, out);
    EXPECT_EQ(out[0], 30.0F);
    EXPECT_EQ(out[2], -4.0F);
    // The radar's handle is the vehicle's own.
    EXPECT_EQ(korv3::mech_sim_callbacks().radar_query(&other), 0x100002U);
}

// Moving the mech puts its node at the point without touching its speeds.
TEST_F(VehicleTables, SetMechPositionMovesTheRootAndKeepsTheSpeeds) {
    korv3::VehicleRecord vehicle;
    vehicle.root = qcls::object3d_create();
    vehicle.world_velocity[0] = 4.0F;
    const float point[3] = {1.0F, 2.0F, 3.0F};
    korv3::vehicle_callbacks().set_mech_position(&vehicle, point);
    float at[3] = {};
    qcls::object3d_get_translate(vehicle.root, &at[0], &at[1], &at[2]);
    EXPECT_EQ(at[0], 1.0F);
    EXPECT_EQ(at[1], 2.0F);
    EXPECT_EQ(at[2], 3.0F);
    EXPECT_EQ(vehicle.world_velocity[0], 4.0F);
    qcls::node_delete_tree(vehicle.root);
    vehicle.root = nullptr;
}

// The owner marks go from the node and every node below it.
TEST_F(VehicleTables, ClearOwnerKindsWalksTheWholeTree) {
    qcls::Node* top = qcls::object3d_create();
    qcls::Node* middle = qcls::object3d_create();
    qcls::Node* leaf = qcls::object3d_create();
    qcls::node_add_child(top, middle);
    qcls::node_add_child(middle, leaf);
    int owner = 0;
    for (qcls::Node* n : {top, middle, leaf}) {
        n->owner_bits = korv3::kOwnerVehicle;
        n->owner = &owner;
    }
    korv3::mech_life_callbacks().clear_owner_kinds(top);
    for (qcls::Node* n : {top, middle, leaf}) {
        EXPECT_EQ(n->owner_bits, 0U);
        EXPECT_EQ(n->owner, nullptr);
    }
    qcls::node_delete_tree(top);
}

// The torso's reset centres it: in twist modes 0 and 2 it aims straight ahead in the body
// frame; the turn-to-torso state ends at 0 in every mode. A shut-down mech, a torso without a node
// and a vehicle without a torso are left alone.
TEST_F(VehicleTables, TorsoResetCentresTheTorso) {
    struct Case {
        const char* name;
        bool has_torso;
        bool has_node;
        std::int32_t twist_mode;
        bool shut_down;
        bool aims_ahead;
    };
    const Case cases[] = {
        {"twist mode 0", true, true, 0, false, true},
        {"twist mode 1 keeps its aim", true, true, 1, false, false},
        {"shut down", true, true, 0, true, false},
        {"no node", true, false, 0, false, false},
        {"no torso", false, false, 0, false, false},
    };
    const auto reset = korv3::mech_life_callbacks().torso_reset;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korv3::VehicleRecord vehicle;
        korv3::Torso torso;
        torso.vehicle = &vehicle;
        torso.node = c.has_node ? qcls::object3d_create() : nullptr;
        torso.twist_mode = c.twist_mode;
        torso.turn_to_torso = 2;
        torso.aim_direction[0] = 0.5F;
        vehicle.torso = c.has_torso ? &torso : nullptr;
        vehicle.shutdown_flags[0] = c.shut_down ? 1 : 0;
        reset(&vehicle);
        EXPECT_EQ(torso.aim_flag, c.aims_ahead ? 1 : 0);
        EXPECT_EQ(torso.aim_direction[0], c.aims_ahead ? 0.0F : 0.5F);
        if (c.aims_ahead) {
            EXPECT_EQ(torso.aim_direction[2], -1.0F);
            EXPECT_EQ(torso.aim_in_body, 1);
        }
        const bool centred = c.has_torso && c.has_node && !c.shut_down;
        EXPECT_EQ(torso.turn_to_torso, centred ? 0 : 2);
        if (torso.node != nullptr) qcls::node_delete_tree(torso.node);
    }
    reset(nullptr);
}

// The first part is the first of the vehicle's part list; none without parts or a vehicle.
TEST_F(VehicleTables, PartsOwnerIsTheFirstListedPart) {
    const auto first = korv3::mech_life_callbacks().parts_owner;
    korv3::VehicleRecord vehicle;
    EXPECT_EQ(first(&vehicle), nullptr);
    korv3::MechPart a;
    korv3::MechPart b;
    vehicle.hit_test = {&a, &b};
    EXPECT_EQ(first(&vehicle), &a);
    EXPECT_EQ(first(nullptr), nullptr);
}

// The state tags the given subtree with the part (the part's own node for null); the part takes
// the state as its type only when its own node is tagged.
TEST_F(VehicleTables, SetPartStateTagsTheGivenSubtreeElseThePartsNode) {
    const auto set_state = korv3::mech_life_callbacks().set_part_state;
    korv3::MechPart part;
    part.node = qcls::object3d_create();
    part.type = 1;
    qcls::Node* child = qcls::object3d_create();
    qcls::node_add_child(part.node, child);
    qcls::Node* other = qcls::object3d_create();
    set_state(&part, 7, other);
    EXPECT_EQ(other->owner_bits, 7U);
    EXPECT_EQ(other->owner, &part);
    EXPECT_EQ(part.node->owner_bits, 0U);
    EXPECT_EQ(part.type, 1);
    set_state(&part, 8, nullptr);
    for (qcls::Node* n : {part.node, child}) {
        EXPECT_EQ(n->owner_bits, 8U);
        EXPECT_EQ(n->owner, &part);
    }
    EXPECT_EQ(part.type, 8);
    set_state(nullptr, 9, other);
    EXPECT_EQ(other->owner_bits, 7U);
    qcls::node_delete_tree(part.node);
    qcls::node_delete_tree(other);
}

// The switch hangs the tree that is not shown (the second while the first is shown) under the
// root while the root's hit callbacks are cleared, then takes it off again. Without the tree it
// would take, nothing is done and the callbacks stay.
std::map<void*, korv3::BlockWord> g_blocks;

std::int32_t no_hit(void*, korv3::WeaponDefinition*, korv3::HitRecord*, float) {
    return 0;
}

TEST_F(VehicleTables, CockpitSwitchChoosesTheTreeByTheShownOne) {
    korv3::ProjectileCallbacks& p = korv3::projectile_callbacks();
    p.hit_block = [](void* node) {
        const auto it = g_blocks.find(node);
        return it != g_blocks.end() ? it->second : korv3::BlockWord{};
    };
    p.set_hit_block = [](void* node, korv3::BlockWord block) { g_blocks[node] = block; };
    struct Case {
        std::int32_t shown;
        bool first;
        bool second;
        bool cleared;
    };
    const Case cases[] = {
        {0, true, true, true},   {0, true, false, false}, {0, false, true, true}, {1, true, true, true},
        {1, false, true, false}, {1, true, false, true},  {7, true, false, true},
    };
    for (const Case& c : cases) {
        korv3::VehicleRecord vehicle;
        vehicle.root = qcls::object3d_create();
        vehicle.trees[0] = c.first ? qcls::object3d_create() : nullptr;
        vehicle.trees[1] = c.second ? qcls::object3d_create() : nullptr;
        vehicle.lod = c.shown;
        g_blocks.clear();
        ASSERT_NE(korv3::set_hit_callback(&vehicle, vehicle.root, &no_hit), 0);
        EXPECT_EQ(korv3::mech_life_callbacks().cockpit_switch(&vehicle), 0) << c.shown;
        const bool cleared = g_blocks[vehicle.root].kind == korv3::BlockWord::Kind::none;
        EXPECT_EQ(cleared, c.cleared) << c.shown << c.first << c.second;
        EXPECT_EQ(vehicle.root->child_count, 0);
        if (!cleared) korv3::clear_hit_callbacks(vehicle.root);
        for (qcls::Node*& n : vehicle.trees) {
            if (n != nullptr) {
                EXPECT_EQ(n->parent_count, 0);
                qcls::node_delete_tree(n);
            }
            n = nullptr;
        }
        qcls::node_delete_tree(vehicle.root);
        vehicle.root = nullptr;
    }
    p.set_hit_block = nullptr;
    g_blocks.clear();
}

// The teardown: a root with one parent leaves it, with two it keeps both; the trees leave the
// root (however often they hang there), the root is renamed, and the trees are deleted.
TEST_F(VehicleTables, DeleteCockpitWithOneAndWithTwoParents) {
    for (const int parent_count : {1, 2}) {
        korv3::VehicleRecord vehicle;
        vehicle.root = qcls::object3d_create();
        vehicle.trees[0] = qcls::object3d_create();
        vehicle.trees[1] = qcls::object3d_create();
        qcls::Node* keep = qcls::object3d_create();
        qcls::node_add_child(vehicle.root, vehicle.trees[0]);
        qcls::node_add_child(vehicle.root, keep);
        qcls::node_add_child(vehicle.root, vehicle.trees[1]);
        qcls::node_add_child(vehicle.root, vehicle.trees[0]);
        qcls::Node* parents[2] = {qcls::object3d_create(), qcls::object3d_create()};
        for (int i = 0; i < parent_count; ++i) qcls::node_add_child(parents[i], vehicle.root);
        qcls::Node* root = vehicle.root;

        EXPECT_EQ(korv3::mech_life_callbacks().delete_cockpit(&vehicle), 0) << parent_count;
        EXPECT_EQ(vehicle.trees[0], nullptr);
        EXPECT_EQ(vehicle.trees[1], nullptr);
        if (parent_count == 1) {
            // The root left its parent and its whole tree went (the kept child with it).
            EXPECT_EQ(parents[0]->child_count, 0);
        } else {
            // Both parents keep the root, which refused its deletion: renamed, the trees gone
            // from it, the other child still there.
            EXPECT_EQ(parents[0]->child_count, 1);
            EXPECT_EQ(parents[1]->child_count, 1);
            EXPECT_STREQ(root->name, "deletedmech");
            ASSERT_EQ(root->child_count, 1);
            EXPECT_EQ(root->children[0], keep);
            for (qcls::Node* p : parents) qcls::node_remove_child(p, root);
            qcls::node_delete_tree(root);
        }
        for (qcls::Node* p : parents) qcls::node_delete_tree(p);
        vehicle.root = nullptr;
    }
}

// Both cockpit entries naming one tree, or the root itself, free it once: deleting a freed node
// again is an error of the scene graph (its class is gone), reported as such.
int g_scene_errors = 0;

TEST_F(VehicleTables, DeleteCockpitFreesASharedTreeOnce) {
    g_scene_errors = 0;
    qerr::set_handler([](std::uint32_t, const char*, std::int32_t, const char*) { ++g_scene_errors; });
    for (const bool tree_is_root : {false, true}) {
        korv3::VehicleRecord vehicle;
        vehicle.root = qcls::object3d_create();
        qcls::Node* shared = tree_is_root ? vehicle.root : qcls::object3d_create();
        vehicle.trees[0] = shared;
        vehicle.trees[1] = shared;
        (void)korv3::mech_life_callbacks().delete_cockpit(&vehicle);
        EXPECT_EQ(vehicle.trees[0], nullptr) << tree_is_root;
        EXPECT_EQ(vehicle.trees[1], nullptr) << tree_is_root;
        vehicle.root = nullptr;
        EXPECT_EQ(g_scene_errors, 0) << tree_is_root;
    }
    qerr::set_handler(nullptr);
}

// A fall turns the mech's weapons off (the trigger let go, the aim dropped); standing again turns
// them on. Nothing without weapon groups.
TEST_F(VehicleTables, LegsNoticeTurnsTheWeaponsOffAndOn) {
    korv3::VehicleRecord vehicle;
    const auto notice = korv3::mech_callback_table().legs_notice;
    notice(&vehicle, 0);
    notice(nullptr, 1);
    korv3::WeaponGroups groups;
    vehicle.weapon_groups = &groups;
    groups.trigger_pressed = 1;
    groups.trigger_held = 1;
    groups.aim.valid = 1;
    notice(&vehicle, 0);
    EXPECT_FALSE(groups.weapons_on);
    EXPECT_EQ(groups.trigger_pressed, 0);
    EXPECT_EQ(groups.trigger_held, 0);
    EXPECT_EQ(groups.aim.valid, 0);
    notice(&vehicle, 5);
    EXPECT_TRUE(groups.weapons_on);
    vehicle.weapon_groups = nullptr;
}

// The sound loops' volume and place; the frame step reaches the mech, weapon and projectile
// records.
TEST_F(VehicleTables, FrameStepReachesTheThreeRecords) {
    korv3::set_frame_step(0.05F, 12.5F);
    EXPECT_EQ(korv3::mech_player_refs().frame_step, 0.05F);
    EXPECT_EQ(korv3::weapon_player_refs().game_step, 0.05F);
    EXPECT_EQ(korv3::weapon_player_refs().weapons_clock, 12.5F);
    EXPECT_EQ(korv3::projectile_state().step, 0.05F);
    korv3::set_frame_step(1.0F / 30.0F, 0.0F);
}

}  // namespace

// ---- The body's box, its presses on special surfaces, its collisions, the view commands' notices
// and the motion table's surface kind and zone.

namespace {

struct PressLog {
    int calls = 0;
    void* owner = nullptr;
    float strength = 0.0F;
};
PressLog g_press;

void press_logged(void* owner, float strength) {
    ++g_press.calls;
    g_press.owner = owner;
    g_press.strength = strength;
}

korv3::BlockWord g_press_block;

// An AI pilot's controls, by the one operation that tells them apart.
class AiPilot : public korv3::MechControls {
public:
    bool is_ai() const override { return true; }
};

}  // namespace

TEST_F(VehicleTables, BodyPressCollisionViewAndZoneEntriesFilledAndCleared) {
    const korv3::VehicleCallbacks& v = korv3::vehicle_callbacks();
    const korv3::MechSimCallbacks& sim = korv3::mech_sim_callbacks();
    const korv3::MechMotionCallbacks& motion = korv3::mech_motion_callbacks();
    auto entries = [&] {
        return std::vector<bool>{v.node_refresh != nullptr,
                                 v.body_box != nullptr,
                                 v.special_hit != nullptr,
                                 v.reverse_on_collision != nullptr,
                                 korv3::part_node_calls().hit_notify != nullptr,
                                 sim.view != nullptr,
                                 sim.mode_notice != nullptr,
                                 motion.motion_kind != nullptr,
                                 motion.set_zone != nullptr};
    };
    for (bool filled : entries()) EXPECT_TRUE(filled);
    korv3::fill_vehicle_tables(false);
    for (bool filled : entries()) EXPECT_FALSE(filled);
}

// Null records, nodes, contacts and surfaces answer neutrally.
TEST_F(VehicleTables, BodyPressAndZoneEntriesTolerateNull) {
    const korv3::VehicleCallbacks& v = korv3::vehicle_callbacks();
    EXPECT_EQ(v.node_refresh(nullptr), 5);
    float box[6] = {9, 9, 9, 9, 9, 9};
    v.body_box(nullptr, box);
    korv3::VehicleRecord rootless;
    v.body_box(&rootless, box);
    EXPECT_EQ(box[0], 9.0F);
    korv3::BodyContact contact;
    EXPECT_EQ(v.special_hit(0x100009, contact.end, &contact, 20.0F), 0.0F);
    EXPECT_EQ(v.special_hit(0x100009, contact.end, nullptr, 20.0F), 0.0F);
    EXPECT_FALSE(v.reverse_on_collision(nullptr));
    korv3::part_node_calls().hit_notify(box, nullptr, 1000.0F);
    const korv3::MechMotionCallbacks& motion = korv3::mech_motion_callbacks();
    EXPECT_EQ(motion.motion_kind(nullptr), 0);
    EXPECT_EQ(motion.set_zone(nullptr, 0x0101U, 1), 0);
    EXPECT_EQ(motion.set_zone(&rootless, 0x0301U, 3), 0);
    EXPECT_EQ(rootless.zones, 0x0301U);
}

// The body's box is its root node's box, read after the box notice brought the root up to date;
// the probe points follow from it.
TEST_F(VehicleTables, BodyBoxIsTheRootsBoxAndShapesTheProbes) {
    korv3::VehicleRecord vehicle;
    vehicle.root = qcls::object3d_create();
    // The new node's pending changes are brought in (its box from its model, none yet); a box
    // given afterwards stands, as nothing is pending any more.
    EXPECT_EQ(korv3::vehicle_callbacks().node_refresh(vehicle.root), 0);
    const float bounds[6] = {-2, 0, -3, 2, 10, 3};
    std::copy(bounds, bounds + 6, vehicle.root->node_bbox);
    vehicle.root->flags |= qcls::kBboxNode;
    float box[6] = {};
    korv3::vehicle_callbacks().body_box(&vehicle, box);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(box[i], bounds[i]) << i;
    korv3::body_probe_setup(vehicle);
    EXPECT_EQ(vehicle.probes[0][0], -2.0F);
    EXPECT_EQ(vehicle.probes[2][0], 2.0F);
    EXPECT_EQ(vehicle.probes[0][1], 4.0F);   // 0.4 x (y min + y max)
    EXPECT_EQ(vehicle.probes[0][2], -6.0F);  // no ground probe: 2 x z min
    // The set-up gives the notice the root before it reads the box.
    static std::vector<qcls::Node*> noticed;
    noticed.clear();
    korv3::vehicle_callbacks().node_refresh = [](qcls::Node* node) {
        noticed.push_back(node);
        return 0;
    };
    korv3::vehicle_callbacks().body_box = [](korv3::VehicleRecord*, float* out) {
        EXPECT_EQ(noticed.size(), 1U);
        std::fill(out, out + 6, 1.0F);
    };
    korv3::body_probe_setup(vehicle);
    EXPECT_EQ(noticed, std::vector<qcls::Node*>{vehicle.root});
    EXPECT_EQ(vehicle.probes[0][0], 1.0F);
    qcls::node_delete_tree(vehicle.root);
    vehicle.root = nullptr;
}

// A probe's contact with a special surface presses the node of its handle: only a collide handler
// takes it, with the strength, the probe's point kept as the hitter and the contact's point as the
// hit; the contact holds exactly when a handler took it. The foot's press goes the same way.
TEST_F(VehicleTables, PressesReachOnlyACollideHandler) {
    qcls::Node* node = qcls::object3d_create();
    g_objects[0x100031] = node;
    int owner = 0;
    static korv3::HitBlock collide;
    collide.collide_owner = &owner;
    collide.collide_callback = &press_logged;
    static korv3::HitBlock weapons_only;
    weapons_only.weapons_callback = [](void*, korv3::WeaponDefinition*, korv3::HitRecord*, float) {
        return 0;
    };
    static korv3::HitBlock bare;
    korv3::projectile_callbacks().hit_block = [](void*) { return g_press_block; };
    struct Case {
        korv3::BlockWord block;
        bool taken;
    };
    const Case cases[] = {
        {korv3::BlockWord::of(&collide), true},
        {korv3::BlockWord::of(&weapons_only), false},
        {korv3::BlockWord::of(&bare), false},
        {korv3::BlockWord::mark(), false},
        {korv3::BlockWord{}, false},
    };
    korv3::ProjectileState& ps = korv3::projectile_state();
    const std::int32_t kept_record = ps.record;
    ps.record = 1;
    korv3::BodyContact contact;
    contact.hit.point[0] = 5.0F;
    contact.hit.point[1] = 6.0F;
    contact.hit.point[2] = 7.0F;
    contact.hit.handle = 0x100031;
    const float probe[3] = {1.0F, 2.0F, 3.0F};
    korv3::HitRecord ground;
    ground.point[0] = 8.0F;
    ground.node = node;
    for (const Case& c : cases) {
        g_press = PressLog{};
        g_press_block = c.block;
        EXPECT_EQ(korv3::vehicle_callbacks().special_hit(0x100031, probe, &contact, 20.0F),
                  c.taken ? 1.0F : 0.0F);
        EXPECT_EQ(g_press.calls, c.taken ? 1 : 0);
        if (c.taken) {
            EXPECT_EQ(g_press.owner, &owner);
            EXPECT_EQ(g_press.strength, 20.0F);
            EXPECT_EQ(ps.from_point[1], 2.0F);
            EXPECT_EQ(ps.hit_point[2], 7.0F);
        }
        korv3::part_node_calls().hit_notify(probe, &ground, 1000.0F);
        EXPECT_EQ(g_press.calls, c.taken ? 2 : 0);
        if (c.taken) {
            EXPECT_EQ(g_press.strength, 1000.0F);
            EXPECT_EQ(ps.hit_point[0], 8.0F);
        }
    }
    // Without a hitter, or with a hit that names no node, nothing is pressed.
    g_press = PressLog{};
    g_press_block = korv3::BlockWord::of(&collide);
    korv3::part_node_calls().hit_notify(nullptr, &ground, 1000.0F);
    EXPECT_EQ(korv3::vehicle_callbacks().special_hit(0x100031, nullptr, &contact, 20.0F), 0.0F);
    ground.node = nullptr;
    korv3::part_node_calls().hit_notify(probe, &ground, 1000.0F);
    EXPECT_EQ(g_press.calls, 0);
    ps.record = kept_record;
    qcls::node_delete_tree(node);
}

// A collision reverses the throttle of an AI pilot only.
TEST_F(VehicleTables, OnlyAnAiPilotReversesOnCollision) {
    korv3::VehicleRecord vehicle;
    const auto reverse = korv3::vehicle_callbacks().reverse_on_collision;
    EXPECT_FALSE(reverse(&vehicle));
    korv3::MechControls player;
    vehicle.controls = &player;
    EXPECT_FALSE(reverse(&vehicle));
    AiPilot ai;
    vehicle.controls = &ai;
    EXPECT_TRUE(reverse(&vehicle));
    vehicle.controls = nullptr;
}

// A view command's look becomes the camera mode's look word; the controls' mode after it is kept
// as the options' default view mode.
TEST_F(VehicleTables, ViewCommandsReachTheCameraAndTheOptions) {
    korv3::CameraMode mode;
    korv3::CameraControl control;
    control.mode = &mode;
    korv3::set_camera_control(&control);
    korv3::mech_sim_callbacks().view(4, nullptr);
    EXPECT_EQ(mode.look, 4);
    korv3::set_camera_control(nullptr);
    korv3::mech_sim_callbacks().view(1, nullptr);  // no camera: nothing
    EXPECT_EQ(mode.look, 4);
    const std::uint32_t kept = korv3::options_block().view_mode;
    for (const std::uint32_t m : {3U, 0U, 1U}) {
        korv3::mech_sim_callbacks().mode_notice(m);
        EXPECT_EQ(korv3::options_block().view_mode, m);
    }
    korv3::options_block().view_mode = kept;
}

// A surface's kind is the terrain kind registered for its material's soil index; an index outside
// the 64 is kind 0. The zone notice keeps the zone list and puts the root into the zone.
TEST_F(VehicleTables, SurfaceKindBySoilAndZoneNotice) {
    std::int32_t* kinds = korv3::terrain_kinds();
    std::int32_t kept[korv3::kTerrainKindSlots];
    std::copy(kinds, kinds + korv3::kTerrainKindSlots, kept);
    kinds[1] = 1;
    kinds[5] = 10;
    kinds[63] = 7;
    const std::pair<std::int32_t, std::int32_t> cases[] = {{1, 1},        {5, 10}, {63, 7},
                                                           {0, kinds[0]}, {64, 0}, {-1, 0}};
    qmod::Material material{};
    for (const auto& [soil, want] : cases) {
        material.soil = soil;
        EXPECT_EQ(korv3::mech_motion_callbacks().motion_kind(&material), want) << soil;
    }
    std::copy(kept, kept + korv3::kTerrainKindSlots, kinds);

    korv3::VehicleRecord vehicle;
    vehicle.root = qcls::object3d_create();
    EXPECT_EQ(korv3::mech_motion_callbacks().set_zone(&vehicle, 0x00090402U, 4), 0);
    EXPECT_EQ(vehicle.zones, 0x00090402U);
    EXPECT_EQ(vehicle.root->zone_id, 4);
    qcls::node_delete_tree(vehicle.root);
    vehicle.root = nullptr;
}

namespace {

qrdr::Node* two_mines(const char*, const char*) {
    static const char kText[] = "weapon (mine_gun) m1 ((10.0 0.0 0.0) (100.0 0.0 0.0))";
    std::FILE* f = std::tmpfile();
    std::fwrite(kText, 1, sizeof kText - 1, f);
    std::rewind(f);
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    return tree;
}

korv3::WeaponDefinition* harmless_gun(const char*) {
    static korv3::WeaponDefinition gun;
    gun.damage = 0.0f;
    return &gun;
}

}  // namespace

// The frame step's position notice is the land-mine check: a mech that moves
// within a mine's radius sets it off, one farther away leaves it armed. The
// mines' ground test is filled and cleared with it.
TEST_F(VehicleTables, PositionNoticeSetsOffTheMinesInReach) {
    korv3::landmine_calls().load = &two_mines;
    korv3::landmine_calls().find_weapon = &harmless_gun;
    ASSERT_TRUE(korv3::landmines_load("landmines.qrd", "m1", "m1"));
    ASSERT_EQ(korv3::landmine_count(), 2u);
    auto* notice = korv3::vehicle_frame_callbacks().position_notice;
    ASSERT_NE(notice, nullptr);
    // The ground test is the world's point query: without a loaded world no effect is fired.
    ASSERT_NE(korv3::landmine_calls().ground_test, nullptr);
    EXPECT_EQ(korv3::landmine_calls().ground_test(10.0f, 50.0f, 0.0f), 1);
    const float near_first[3] = {15.0f, 0.0f, 0.0f};
    notice(near_first);
    EXPECT_EQ(korv3::landmine_at(0)->active, 0);
    EXPECT_EQ(korv3::landmine_at(1)->active, 1);
    korv3::landmines_clear();
    korv3::landmine_calls().load = nullptr;
    korv3::landmine_calls().find_weapon = nullptr;
    korv3::fill_vehicle_tables(false);
    EXPECT_EQ(korv3::vehicle_frame_callbacks().position_notice, nullptr);
    EXPECT_EQ(korv3::landmine_calls().ground_test, nullptr);
}
