// The game's basic vehicle hooks: the registry of vehicles, the line of a
// vehicle without AI controls, the engine's unported report, a vehicle's life
// through them, and their work on the scene: templates copied into the world,
// owner marks, placing and tint, effects, HUD icons, the weapon set, the hit
// being delivered and the kill credit.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/tree.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/model.h"
#include "draxel/qtwod/image.h"
#include "korv3/ai/sensors.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/veh_basic/camera_mode.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "korv3/vehicle_unit/wired_unit.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"

namespace {

using korv3::BasicVehicle;
using korv3::WiredVehicles;

std::vector<std::string> g_unported;
// The fake engine's handles: given on first use, never reused; a dropped
// object's handle names nothing.
std::map<std::uint32_t, void*> g_objects;
std::uint32_t g_next_handle = 0x100001;
std::vector<void*> g_dropped;

korv3::EngineLink link() {
    korv3::EngineLink l;
    l.unported = [](qgame::Unported*, const char* name, qgame::UnportedArgs) -> std::int64_t {
        g_unported.emplace_back(name);
        return 0;
    };
    l.handle_for = [](qgame::Unported*, void* object) {
        for (const auto& [handle, o] : g_objects) {
            if (o == object) return handle;
        }
        g_objects[g_next_handle] = object;
        return g_next_handle++;
    };
    l.object_for_handle = [](qgame::Unported*, std::uint32_t handle) -> void* {
        const auto it = g_objects.find(handle);
        return it != g_objects.end() ? it->second : nullptr;
    };
    l.drop_handle = [](qgame::Unported*, void* object) {
        g_dropped.push_back(object);
        std::erase_if(g_objects, [object](const auto& e) { return e.second == object; });
    };
    return l;
}

// Reports that reach the game link (the kill credit's).
std::vector<std::string> g_game_reports;

std::string read_all(std::FILE* f) {
    std::rewind(f);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f) != nullptr) out += buf;
    return out;
}

class LiveControls : public korv3::VehicleControls {
public:
    bool is_dead() override { return false; }
};

class WiredVehiclesTest : public scene_test::Scene {
protected:
    void SetUp() override {
        Scene::SetUp();
        g_unported.clear();
        g_objects.clear();
        g_dropped.clear();
        g_game_reports.clear();
        korv3::vehicle_host() = link();
        korv3::reset_vehicles();
        korv3::ai::sensor_entities().clear();
        korv3::game_link().unported = [](qgame::Unported*, const char* name,
                                         qgame::UnportedArgs) -> std::int64_t {
            g_game_reports.emplace_back(name);
            return 0;
        };
    }
    void TearDown() override {
        korv3::set_veh_basic_hooks(nullptr);
        qmod::world_env().world = nullptr;
        korv3::game_link() = korv3::EngineLink{};
        korv3::vehicle_host() = korv3::EngineLink{};
        korv3::reset_vehicles();
        korv3::ai::sensor_entities().clear();
        Scene::TearDown();
    }
    // A new object3d node of that name.
    static qcls::Node* object(const char* name) { return named(qcls::object3d_create(), name); }
    const std::vector<BasicVehicle*>& list() { return korv3::vehicle_registry().vehicle_list; }
};

TEST_F(WiredVehiclesTest, RegistryListsEachRegistrationAndForgetsEveryOne) {
    WiredVehicles wired;
    BasicVehicle a, b;
    wired.register_vehicle(&a);
    wired.register_vehicle(&b);
    wired.register_vehicle(&a);
    EXPECT_EQ(list(), (std::vector<BasicVehicle*>{&a, &b, &a}));
    EXPECT_EQ(korv3::vehicle_registry().live_entities.size(), 2u);
    EXPECT_EQ(korv3::ai::sensor_entities().size(), 3u);
    EXPECT_TRUE(korv3::is_live_entity(&a));
    wired.unregister_vehicle(&a);
    EXPECT_EQ(list(), (std::vector<BasicVehicle*>{&b}));
    EXPECT_EQ(korv3::ai::sensor_entities().size(), 1u);
    EXPECT_FALSE(korv3::is_live_entity(&a));
    EXPECT_TRUE(korv3::is_live_entity(&b));
    wired.register_vehicle(nullptr);
    EXPECT_EQ(list().size(), 1u);
    EXPECT_FALSE(korv3::is_live_entity(nullptr));
}

TEST_F(WiredVehiclesTest, LineOfAVehicleWithoutAiControls) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    WiredVehicles wired(out);
    wired.prepare_type("jeep", "jeep_2");
    wired.prepare_type(nullptr, nullptr);
    EXPECT_EQ(read_all(out),
              "kv3: vehicle jeep_2 (jeep) has no AI controls: its own (0x004ae270) are not ported\n"
              "kv3: vehicle ? (?) has no AI controls: its own (0x004ae270) are not ported\n");
    std::fclose(out);
    EXPECT_EQ(wired.unported("0x004ac860", {}), 0);
    EXPECT_EQ(g_unported, (std::vector<std::string>{"0x004ac860"}));
    korv3::vehicle_host() = korv3::EngineLink{};
    EXPECT_EQ(wired.unported("0x004ac860", {}), 0);
    EXPECT_EQ(g_unported.size(), 1u);
}

// Attached, placed and released through the hooks: the node is given without
// reports, the vehicle is live until released, the place over no world keeps
// the given height, and the release unregisters it.
TEST_F(WiredVehiclesTest, AVehiclesLife) {
    WiredVehicles wired;
    korv3::set_veh_basic_hooks(&wired);
    qcls::Node* node = object("jeep_1");
    auto* v = new BasicVehicle;
    korv3::veh_basic_attach_controls(v, new LiveControls, node);
    EXPECT_EQ(v->node, node);
    EXPECT_TRUE(korv3::is_live_entity(v));
    EXPECT_TRUE(g_unported.empty());

    const float at[3] = {4, 7, -2};
    korv3::veh_basic_place(v, at, 0.5f);
    EXPECT_EQ(v->position[1], 7.0f);
    EXPECT_EQ(v->controls->angles[1], 0.5f);

    korv3::veh_basic_free(v);
    EXPECT_FALSE(korv3::is_live_entity(v));
    EXPECT_TRUE(list().empty());
    // The bump report goes with the vehicle: nothing is left to a default's report.
    EXPECT_TRUE(g_unported.empty()) << g_unported.front();
    korv3::set_veh_basic_hooks(nullptr);
}

// The field-base hooks a hit on a field base goes through: a friendly
// attacker's damage halved, its death counted.
class HalvingBases : public korv3::FieldBaseHooks {
public:
    std::int32_t player_friend_mask() override { return 1; }
    float friendly_damage_factor() override { return 0.5f; }
    void vehicle_destroyed(BasicVehicle* vehicle, std::int32_t a, std::int32_t b) override {
        ++destroyed;
        FieldBaseHooks::vehicle_destroyed(vehicle, a, b);
    }
    int destroyed = 0;
};

// A field base takes its hits and its death through the field-base code (its
// friendly-fire factor, its destruction), every other vehicle through the
// basic vehicle's; a field base that is no longer active takes no hit.
TEST_F(WiredVehiclesTest, AFieldBasesHitsAndDeathGoThroughTheFieldBaseCode) {
    WiredVehicles wired;
    korv3::set_veh_basic_hooks(&wired);
    HalvingBases bases;
    korv3::set_field_base_hooks(&bases);
    struct Case {
        const char* what;
        std::uint8_t kind, alive;
        float health_after;
        int destroyed;
    };
    for (const Case& c :
         {Case{"a field base", 1, 1, 95.0f, 1}, Case{"an inactive field base", 1, 0, 100.0f, 1},
          Case{"a plain vehicle", 0, 1, 90.0f, 0}}) {
        SCOPED_TRACE(c.what);
        bases.destroyed = 0;
        korv3::FieldBaseVehicle v;
        v.kind = c.kind;
        v.alive = c.alive;
        LiveControls controls;
        controls.health = controls.health_start = 100.0f;
        v.controls = &controls;
        korv3::veh_basic_hooks()->take_hit(&v, nullptr, 0, 10.0f);
        EXPECT_EQ(controls.health, c.health_after);
        v.alive = 1;
        korv3::veh_basic_hooks()->destroy_vehicle(&v, 0, 0);
        EXPECT_EQ(bases.destroyed, c.destroyed);
        EXPECT_EQ(v.alive, 0) << "dead either way";
        v.controls = nullptr;
    }
    korv3::set_field_base_hooks(nullptr);
    korv3::set_veh_basic_hooks(nullptr);
}

// A vehicle that kills takes no tally and says nothing; anything else reports.
TEST_F(WiredVehiclesTest, KillCreditOfARegisteredVehicleIsSilent) {
    WiredVehicles wired;
    BasicVehicle killer, victim;
    wired.register_vehicle(&killer);
    wired.credit_kill(&killer, &victim);
    EXPECT_TRUE(g_unported.empty());
    int other = 0;
    wired.credit_kill(&other, &victim);
    EXPECT_EQ(g_unported, (std::vector<std::string>{"obj.vt+0x80"}));
}

// With a mech as the killer the mech's kill credit runs (the mech takes the
// kill into its tallies) and the vehicle hooks report nothing.
TEST_F(WiredVehiclesTest, AMechsKillGoesToTheKillCredit) {
    WiredVehicles wired;
    korv3::VehicleRecord mech;
    BasicVehicle victim;
    korv3::mech_set_add(&mech);
    wired.credit_kill(&mech, &victim);
    korv3::mech_set_remove(&mech);
    EXPECT_TRUE(g_unported.empty());
    EXPECT_TRUE(g_game_reports.empty());
    const auto& tally = mech.kill_tally;
    EXPECT_EQ(tally.mech_kills + tally.vehicle_kills + tally.other_kills, 1) << "one kill credited";
}

// A vehicle made from a template: the template's tree is copied, named, put
// into the world and marked as the vehicle's; the release takes it out of the
// world again. Nothing is reported.
TEST_F(WiredVehiclesTest, ATemplateCopyBecomesAVehicleInTheWorld) {
    WiredVehicles wired;
    korv3::set_veh_basic_hooks(&wired);
    qcls::Node* world = object("world");
    qmod::world_env().world = world;
    qcls::Node* tmpl = object("jeep");
    ASSERT_EQ(qcls::node_add_child(tmpl, object("turret")), 0);

    BasicVehicle* v = korv3::veh_basic_create(new LiveControls, "jeep", "jeep_2", nullptr);
    ASSERT_NE(v, nullptr);
    qcls::Node* node = v->node;
    ASSERT_NE(node, nullptr);
    EXPECT_NE(node, tmpl);
    EXPECT_STREQ(node->name, "jeep_2");
    ASSERT_EQ(node->child_count, 1);
    EXPECT_NE(node->children[0], tmpl->children[0]);
    ASSERT_EQ(world->child_count, 1);
    EXPECT_EQ(world->children[0], node);
    EXPECT_EQ(wired.find_named("jeep_2"), node);
    EXPECT_TRUE(korv3::is_live_entity(v));
    // A hit on any node of the copy names the vehicle; the template stays unmarked.
    EXPECT_EQ(wired.node_entity(node->children[0]), v);
    EXPECT_EQ(wired.attacker_entity(node), v);
    EXPECT_EQ(wired.node_entity(tmpl->children[0]), nullptr);
    EXPECT_EQ(tmpl->owner, nullptr);

    // A node that already has the vehicle's name is taken as it is.
    qcls::Node* placed = object("tank_1");
    BasicVehicle* w = korv3::veh_basic_create(new LiveControls, "jeep", "tank_1", nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->node, placed);
    EXPECT_EQ(world->child_count, 1);

    korv3::veh_basic_free(v);
    EXPECT_EQ(world->child_count, 0);
    EXPECT_FALSE(korv3::is_live_entity(v));
    EXPECT_TRUE(korv3::is_live_entity(w));
    korv3::veh_basic_free(w);
    EXPECT_TRUE(g_unported.empty()) << g_unported.front();
}

// Without a world a copy cannot be placed: the creation fails and the copy is
// gone again; an unknown template gives no vehicle.
TEST_F(WiredVehiclesTest, NoWorldOrNoTemplateNoVehicle) {
    WiredVehicles wired;
    korv3::set_veh_basic_hooks(&wired);
    qcls::Node* tmpl = object("jeep");
    EXPECT_FALSE(wired.add_to_world(tmpl));
    wired.remove_from_world(tmpl);
    LiveControls controls;  // a failed creation does not take them
    EXPECT_EQ(korv3::veh_basic_create(&controls, "truck", "truck_1", nullptr), nullptr);
    EXPECT_EQ(wired.find_named(nullptr), nullptr);
    EXPECT_EQ(wired.find_named("truck"), nullptr);
    EXPECT_EQ(wired.copy_tree(nullptr), nullptr);
    wired.name_node(nullptr, "x");
    wired.name_node(tmpl, nullptr);
    EXPECT_STREQ(tmpl->name, "jeep");
    wired.delete_tree(nullptr);
    wired.remove_hit_callbacks(nullptr);
    EXPECT_TRUE(g_unported.empty());
}

// Slot 18 moves the owner marks with the node: the old tree gives up the
// vehicle's marks, the new one takes them (kind 0x80000) whatever it carried;
// slot 19 stores without marks.
TEST_F(WiredVehiclesTest, OwnerMarksFollowTheVehiclesNode) {
    WiredVehicles wired;
    BasicVehicle a, b;
    qcls::Node* first = object("first");
    qcls::Node* first_child = object("first_child");
    qcls::node_add_child(first, first_child);
    qcls::Node* second = object("second");
    qcls::Node* second_child = object("second_child");
    qcls::node_add_child(second, second_child);
    wired.attach_node(&b, second_child);
    EXPECT_EQ(second_child->owner, &b);

    wired.attach_node(&a, first);
    EXPECT_EQ(a.node, first);
    EXPECT_EQ(first_child->owner, &a);
    EXPECT_EQ(first_child->owner_bits, 0x80000u);
    wired.attach_node(&a, second);
    EXPECT_EQ(first->owner, nullptr);
    EXPECT_EQ(first_child->owner, nullptr);
    EXPECT_EQ(first_child->owner_bits, 0u);
    EXPECT_EQ(second->owner, &a);
    EXPECT_EQ(second_child->owner, &a);
    EXPECT_EQ(wired.node_entity(second_child), &a);

    wired.attach_node(&a, nullptr);
    EXPECT_EQ(a.node, nullptr);
    EXPECT_EQ(second_child->owner, nullptr);
    EXPECT_EQ(wired.node_entity(second), nullptr);
    wired.store_node(&a, first);
    EXPECT_EQ(a.node, first);
    EXPECT_EQ(first->owner, nullptr);
    wired.attach_node(nullptr, first);
    EXPECT_EQ(wired.node_entity(nullptr), nullptr);
    EXPECT_TRUE(g_unported.empty());
}

// Slot 42 moves the node and the vehicle's place; slots 65 and 66 are the
// node's red fog override as strong as the damage; slot 63 is the node's
// matrix.
TEST_F(WiredVehiclesTest, PlaceTintAndMatrixOfTheNode) {
    WiredVehicles wired;
    korv3::set_veh_basic_hooks(&wired);
    BasicVehicle v;
    v.node = object("jeep_3");
    v.controls = new LiveControls;
    const float at[3] = {4, 7, -2};
    wired.set_position(&v, at);
    float x = 0, y = 0, z = 0;
    qcls::object3d_get_translate(v.node, &x, &y, &z);
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(y, 7.0f);
    EXPECT_EQ(z, -2.0f);
    EXPECT_EQ(v.position[2], -2.0f);

    v.controls->health = 25;
    v.controls->health_start = 100;
    korv3::veh_basic_show_damage_tint(&v, true);
    const qcls::Object3dData* d = qcls::object3d_data(v.node);
    EXPECT_FLOAT_EQ(d->fog_amount, 0.45f);
    EXPECT_EQ(d->fog_point[0], 1.0f);
    EXPECT_EQ(d->fog_point[1], 0.0f);
    EXPECT_EQ(d->fog_point[2], 0.0f);
    EXPECT_NE(d->flags & qcls::kObjFogOverride, 0u);
    korv3::veh_basic_show_damage_tint(&v, false);
    EXPECT_EQ(d->flags & qcls::kObjFogOverride, 0u);

    EXPECT_EQ(wired.node_matrix(v.node), &qcls::object3d_matrix(v.node)->m[0][0]);
    EXPECT_EQ(wired.node_matrix(nullptr), nullptr);
    wired.set_tint(nullptr, 0.5f);
    wired.set_tint_on(nullptr, 1);
    wired.set_position(nullptr, at);
    EXPECT_TRUE(g_unported.empty());
    delete v.controls;
}

// A shot from a mech's node destroys the vehicle: the hit's source is read
// from the shot state, its owner marks name the mech, the mech takes the kill,
// the hit is marked handled and the vehicle dies without a report.
TEST_F(WiredVehiclesTest, AShotFromAMechCreditsTheMechAndMarksTheHit) {
    WiredVehicles wired;
    korv3::set_veh_basic_hooks(&wired);
    korv3::VehicleRecord mech;
    korv3::mech_set_add(&mech);
    qcls::Node* gun = object("gun");
    gun->owner = &mech;
    gun->owner_bits = 0x1000;
    korv3::ProjectileState& ps = korv3::projectile_state();
    ps.last_damage_source = gun;
    ps.kill_flag = 0;
    ps.has_kill_record = false;

    auto* victim = new BasicVehicle;
    korv3::veh_basic_attach_controls(victim, new LiveControls, object("jeep_4"));
    victim->controls->health = 10;
    victim->controls->health_start = 10;
    korv3::WeaponDefinition laser;
    EXPECT_EQ(wired.shot_attacker(), gun);
    EXPECT_EQ(korv3::veh_basic_take_hit(victim, &laser, 4), 0);
    EXPECT_FLOAT_EQ(ps.health_fraction, 0.6f);
    EXPECT_EQ(ps.kill_flag, 0);
    EXPECT_EQ(korv3::veh_basic_take_hit(victim, &laser, 8), 0);
    EXPECT_EQ(victim->alive, 0);
    EXPECT_EQ(ps.kill_flag, 1);
    EXPECT_FALSE(ps.has_kill_record);
    EXPECT_TRUE(g_game_reports.empty());
    EXPECT_EQ(mech.kill_tally.mech_kills + mech.kill_tally.vehicle_kills + mech.kill_tally.other_kills, 1)
        << "the gun's mech is credited with the kill";
    EXPECT_TRUE(g_unported.empty());
    korv3::mech_set_remove(&mech);
    korv3::veh_basic_free(victim);
    ps.last_damage_source = nullptr;
    ps.kill_flag = 0;
    ps.health_fraction = 1.0f;
}

// The weapon set's handles go before the set does: each weapon's, then the
// set's; a dying vehicle's weapons are destroyed and counted.
TEST_F(WiredVehiclesTest, WeaponSetHandlesGoBeforeTheSet) {
    WiredVehicles wired;
    korv3::WeaponDefinition def;
    auto* set = new korv3::WeaponGroups;
    auto* first = new korv3::Weapon(&def, nullptr, set, true);
    auto* second = new korv3::Weapon(&def, nullptr, set, true);
    set->weapons = {first, second};
    for (void* o : {static_cast<void*>(first), static_cast<void*>(second), static_cast<void*>(set)})
        (void)korv3::vehicle_host().handle_for(nullptr, o);
    second->damage_level = 1;  // already destroyed
    wired.weapon_list_teardown(set);
    EXPECT_EQ(set->destroyed, 1);
    EXPECT_EQ(first->damage_level, 1.0f);
    wired.weapon_list_teardown(nullptr);

    wired.free_weapon_list(set);
    EXPECT_EQ(g_dropped, (std::vector<void*>{first, second, set}));
    EXPECT_TRUE(g_objects.empty());
    wired.free_weapon_list(nullptr);

    // Without the drop entry the set still goes (ASan sees a leak otherwise).
    korv3::vehicle_host().drop_handle = nullptr;
    auto* other = new korv3::WeaponGroups;
    other->weapons = {new korv3::Weapon(&def, nullptr, other, true)};
    wired.free_weapon_list(other);
    EXPECT_EQ(g_dropped.size(), 3u);
    EXPECT_TRUE(g_unported.empty());
}

// A vehicle's weapon set follows its controls' trigger through slot 90: the
// state before is kept as held, the new one stored, and every weapon steps by
// the frame time (a weapon's recycle runs down); without a set, nothing.
TEST_F(WiredVehiclesTest, TheWeaponStateStepsTheVehiclesWeaponsWithTheTrigger) {
    WiredVehicles wired;
    korv3::WeaponDefinition def;
    korv3::WeaponGroups set;
    // A gun that counts its trigger pulls and holds, alone in the selected group.
    struct Gun : korv3::Weapon {
        using korv3::Weapon::Weapon;
        bool trigger() override { return ++pulls > 0; }
        void hold() override { ++holds; }
        int pulls = 0, holds = 0;
    };
    auto* gun = new Gun(&def, nullptr, &set, true);
    set.weapons = {gun};
    set.groups[0].set = &set;
    set.groups[0].count = 1;
    set.groups[0].weapons[0] = gun;
    set.groups[0].current = gun;
    set.groups[0].current_index = 0;
    set.selected = 0;
    set.fire_mode = korv3::kFireSingle;
    gun->recharge = 1.0f;
    const struct {
        std::int32_t state;
        std::uint8_t pressed, held;
        std::int32_t trigger;  // the set's trigger state after the step
    } steps[] = {{1, 1, 0, 1}, {1, 1, 1, 2}, {0, 0, 1, 3}, {0, 0, 0, 0}};
    float recharge = gun->recharge;
    for (const auto& s : steps) {
        wired.weapon_state(&set, s.state, 0.25f);
        EXPECT_EQ(set.trigger_pressed, s.pressed);
        EXPECT_EQ(set.trigger_held, s.held);
        EXPECT_EQ(set.trigger_state, s.trigger);
        EXPECT_FLOAT_EQ(gun->recharge, recharge - 0.25f);
        recharge = gun->recharge;
    }
    EXPECT_EQ(gun->pulls, 1) << "pressed once";
    EXPECT_EQ(gun->holds, 1) << "then held";
    wired.weapon_state(nullptr, 1, 0.25f);
    EXPECT_TRUE(g_unported.empty());
    set.weapons.clear();
    delete gun;
}

// The HUD icons are 2D images named by handles; freeing them deletes the
// images and lets their handles go. Without the handle entry nothing is made.
TEST_F(WiredVehiclesTest, HudIconsAreImagesFreedThroughTheirHandles) {
    WiredVehicles wired;
    korv3::set_veh_basic_hooks(&wired);
    korv3::load_veh_hud_icons();
    const std::uint32_t* icons = korv3::veh_hud_icons();
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(icons[i], 0u);
        EXPECT_NE(dynamic_cast<qtwod::Image*>(static_cast<qtwod::Object2D*>(g_objects.at(icons[i]))),
                  nullptr);
    }
    EXPECT_NE(icons[0], icons[1]);
    korv3::free_veh_hud_icons();
    EXPECT_EQ(g_dropped.size(), 3u);
    EXPECT_TRUE(g_objects.empty());
    wired.free_icon(0x100001);  // already gone: nothing
    EXPECT_EQ(g_dropped.size(), 3u);

    korv3::vehicle_host().handle_for = nullptr;
    EXPECT_EQ(wired.load_icon("hud_veh_ally_sm"), 0u);
    EXPECT_EQ(wired.load_icon(nullptr), 0u);
    EXPECT_TRUE(g_unported.empty());
}

// Slot 17 with a camera control: the control follows the vehicle with the
// mode, the target word is the vehicle, the camera's own vehicle is cleared,
// the old mode's id is kept and the camera-changed call runs once.
TEST_F(WiredVehiclesTest, GiveCameraModeFollowsWithTheMode) {
    WiredVehicles wired;
    static int changed = 0;
    changed = 0;
    korv3::camera_changed_call() = [] { ++changed; };
    korv3::CameraMode old_mode, new_mode;
    old_mode.id = 1;
    new_mode.id = 3;
    int own = 0;
    korv3::CameraControl control;
    control.mode = &old_mode;
    control.own_vehicle = &own;
    korv3::set_camera_control(&control);
    BasicVehicle v;
    wired.give_camera_mode(&v, &new_mode);
    EXPECT_EQ(control.followed, &v);
    EXPECT_EQ(korv3::camera_target(), &v);
    EXPECT_EQ(korv3::camera_own_vehicle(), nullptr);
    EXPECT_EQ(wired.camera_mode_id(), 3);
    EXPECT_EQ(control.previous_mode_id, 1);
    EXPECT_EQ(changed, 1);
    wired.give_camera_mode(&v, nullptr);  // no mode: the control keeps its own
    EXPECT_EQ(wired.camera_mode_id(), 3);
    EXPECT_EQ(changed, 2);
    korv3::set_camera_control(nullptr);
    korv3::camera_changed_call() = nullptr;
}

// The clock, the camera, texture scrolling and effects without an animation.
TEST_F(WiredVehiclesTest, ClockCameraScrollAndEffects) {
    WiredVehicles wired;
    korv3::set_veh_basic_hooks(&wired);
    korv3::mech_player_refs().clock = 12.5f;
    EXPECT_EQ(wired.game_clock(), 12.5f);
    korv3::mech_player_refs().clock = 0.0f;

    // No camera controller yet: no mode id, and no mode handed over.
    EXPECT_EQ(korv3::camera_control(), nullptr);
    EXPECT_EQ(wired.camera_mode_id(), -1);
    BasicVehicle v;
    korv3::veh_basic_set_camera_mode(&v);
    wired.give_camera_mode(&v, nullptr);

    qmod::Model model{};
    EXPECT_EQ(wired.texture_scroll(&model, 0.25f, -0.5f), 0.0f);
    EXPECT_EQ(model.scroll[0], 0.25f);
    EXPECT_EQ(model.scroll[1], -0.5f);
    EXPECT_NE(model.flags & 0x10u, 0u);
    EXPECT_EQ(wired.texture_scroll(nullptr, 1.0f, 1.0f), 0.0f);

    wired.stop_effect(nullptr);
    wired.anim_play(nullptr, object("n"));
    wired.anim_start(nullptr, nullptr, 3);
    EXPECT_TRUE(g_unported.empty());
}

}  // namespace
