// A mech of the synthetic mech library built through the wired build and
// data hooks: its shade records, its body nodes' matrices and the records'
// return when the mech is freed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/update.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/view.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/sensor_hooks.h"
#include "korv3/ai/sensors.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/hud/shade.h"
#include "korv3/hud_program/program_hud_hooks.h"
#include "korv3/hud_program/wired_shade.h"
#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_hits.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/mech_update.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mech/tests/mech_fixture.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mech_wiring/mech_wiring.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon_file.h"
#include "platform/clock.h"

namespace {

std::map<void*, std::uint32_t>* g_handles = nullptr;
std::vector<void*>* g_dropped = nullptr;

class WiredBuildWorld : public mechtest::World {
protected:
    void SetUp() override {
        mechtest::World::SetUp();
        // The synthetic mech with its centroid and target nodes.
        korv3::mechlib_close();
        const std::string root = "mech_" + std::string(korv3::mech_model_key(0)) + ".flt";
        mechtest::NodeSpec tree = mechtest::mech_tree(root);
        for (const char* name : {"centroid", "target"}) {
            mechtest::NodeSpec n;
            n.name = name;
            tree.children.push_back(n);
        }
        mechtest::write_library((dir / "qbd" / "mechlib.qbd").string(), mechtest::materials_bytes({{"anvil_skin"}}),
                                {{root, mechtest::tree_bytes(tree)}});
        ASSERT_TRUE(korv3::mechlib_open());
        g_handles = &handles_;
        g_dropped = &dropped_;
        korv3::EngineLink link;
        link.engine = &engine_;
        link.handle_for = [](qgame::Unported*, void* object) -> std::uint32_t {
            if (object == nullptr) return 0;
            const auto [it, made] = g_handles->emplace(object, 0x100001 + static_cast<std::uint32_t>(g_handles->size()));
            return it->second;
        };
        link.drop_handle = [](qgame::Unported*, void* object) { g_dropped->push_back(object); };
        link_ = link;
        korv3::wire_mech(&link_);
        korv3::game_link() = link_;
        korv3::shade_state_reset();
    }
    void TearDown() override {
        korv3::wire_mech(nullptr);
        korv3::game_link() = korv3::EngineLink{};
        korv3::mech_set_clear();
        korv3::shade_state_reset();
        mechtest::World::TearDown();
        g_handles = nullptr;
        g_dropped = nullptr;
    }
    qgame::Unported engine_;
    korv3::EngineLink link_;
    std::map<void*, std::uint32_t> handles_;
    std::vector<void*> dropped_;
};

korv3::MechControls g_controls;

TEST_F(WiredBuildWorld, ABuiltMechHasItsShadeRecordsAndItsBodyNodesMatrices) {
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls, 0, nullptr);
    ASSERT_NE(v, nullptr);
    // The mech's shade record names the mech by its handle, twice.
    const auto* record = static_cast<const korv3::ShadeRecord*>(v->brain_link);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->object, handles_.at(v));
    EXPECT_EQ(record->second, handles_.at(v));
    EXPECT_EQ(record->shown, 1.0f);
    // Each part has its triple at the full level.
    std::size_t parts = 0;
    for (korv3::MechPart* p : {static_cast<korv3::MechPart*>(v->torso), static_cast<korv3::MechPart*>(v->hip),
                               static_cast<korv3::MechPart*>(v->head)}) {
        ASSERT_NE(p, nullptr);
        const auto* shade = static_cast<const korv3::PartShade*>(p->shade);
        ASSERT_NE(shade, nullptr);
        EXPECT_EQ(shade->factor[0], 1.0f);
        EXPECT_EQ(shade->factor[1], 1.0f);
        ++parts;
    }
    EXPECT_EQ(parts, 3u);
    // The target node's matrix is built from its place: its height above the
    // root, the mech's own height (not an empty box's zero) times 0.65.
    ASSERT_NE(v->target_node, v->root);
    EXPECT_GT(v->block.height, 0.5f);
    qmath::Matrix43 frame;
    qmath::matrix_push(&frame);
    qmath::matrix_identity();
    ASSERT_EQ(gwNodeBuildNodeToAncestorMatrix(v->target_node, 3), 0);
    const float target_height = qmath::matrix_current()->m[3][1];
    qmath::matrix_pop();
    EXPECT_FLOAT_EQ(target_height, v->block.height * 0.65f);
    // The chassis's data record goes with its last mech, its handle dropped first.
    const korv3::MechData* data = v->data;
    ASSERT_NE(data, nullptr);
    korv3::VehicleRecord::free(v);
    EXPECT_TRUE(korv3::mech_data_list().empty());
    EXPECT_NE(std::find(dropped_.begin(), dropped_.end(), data), dropped_.end());
}

// The shade hooks over the engine link answer from a built mech: its nodes,
// its shade record and its parts' shades, its place among the sensors'
// entities, and the sunlight's record.
TEST_F(WiredBuildWorld, TheShadeHooksAnswerFromABuiltMechAndTheSunlight) {
    link_.object_for_handle = [](qgame::Unported*, std::uint32_t handle) -> void* {
        for (const auto& [object, h] : *g_handles)
            if (h == handle) return object;
        return nullptr;
    };
    korv3::wire_shade(&link_);
    korv3::ShadeHooks& hooks = korv3::shade_hooks();
    const auto handle = [this](void* object) { return link_.handle_for(&engine_, object); };

    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls, 0, nullptr);
    ASSERT_NE(v, nullptr);
    auto* record = static_cast<korv3::ShadeRecord*>(v->brain_link);
    ASSERT_NE(record, nullptr);
    int not_a_mech = 0;

    // The mech's nodes by the handle its shade record keeps.
    EXPECT_EQ(hooks.main_node(record->object), handle(v->root));
    EXPECT_EQ(hooks.position_node(record->object), handle(v->target_node));
    for (const std::uint32_t nothing : {0u, 0x7fffffu, handle(&not_a_mech)}) {
        SCOPED_TRACE(nothing);
        EXPECT_EQ(hooks.main_node(nothing), 0u);
        EXPECT_EQ(hooks.position_node(nothing), 0u);
    }

    // The records of drawn nodes: the mech's own root gives the mech's record,
    // a body part's node the shade of the part that tagged it last (a part
    // tags the nodes below its own, so the torso's node may be the hip's).
    const auto owner_shade = [](qcls::Node* n) { return static_cast<korv3::MechPart*>(n->owner)->shade; };
    // The camera pass hands these hooks scene nodes only; one that no mech
    // or part owns has neither record.
    qcls::Node ownerless{};
    const struct {
        void* node;
        const void* mech_record;
        const void* part_record;
    } drawn[] = {
        {v->root, record, nullptr},
        {v->torso->node, nullptr, owner_shade(v->torso->node)},
        {v->head->node, nullptr, v->head->shade},
        {&ownerless, nullptr, nullptr},
    };
    for (const auto& d : drawn) {
        SCOPED_TRACE(handle(d.node));
        EXPECT_EQ(hooks.mech_shade_record(handle(d.node)), d.mech_record);
        EXPECT_EQ(hooks.part_shade_record(handle(d.node)), d.part_record);
    }

    // Its parts, the hip first, each with its node and its shade.
    std::vector<korv3::MechPart*> parts;
    if (v->hip != nullptr) parts.push_back(v->hip);
    for (const std::int32_t type : {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14})
        if (korv3::MechPart* p = v->part(type)) parts.push_back(p);
    ASSERT_GE(parts.size(), 3u);
    ASSERT_EQ(hooks.part_count(record), static_cast<std::int32_t>(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::uint32_t node = 0xdead;
        EXPECT_EQ(hooks.part_record(record, static_cast<std::int32_t>(i), &node), parts[i]->shade);
        EXPECT_EQ(node, parts[i]->node != nullptr ? handle(parts[i]->node) : 0u);
    }
    std::uint32_t node = 0xdead;
    EXPECT_EQ(hooks.part_record(record, static_cast<std::int32_t>(parts.size()), &node), nullptr);
    EXPECT_EQ(node, 0u);
    EXPECT_EQ(hooks.part_count(nullptr), 0);

    // Every shade record: the mechs among the sensors' entities.
    const std::vector<std::uint32_t> sensed = korv3::ai::sensor_entities();
    const auto at = std::find(sensed.begin(), sensed.end(), handle(v));
    ASSERT_NE(at, sensed.end());
    EXPECT_EQ(hooks.entity_count(), static_cast<std::int32_t>(sensed.size()));
    EXPECT_EQ(hooks.entity_shade_record(static_cast<std::int32_t>(at - sensed.begin())), record);
    EXPECT_EQ(hooks.entity_shade_record(static_cast<std::int32_t>(sensed.size())), nullptr);
    EXPECT_EQ(hooks.entity_shade_record(-1), nullptr);

    // A shaded node has the draw pass call the shade pair round it; its own
    // flags (its hit and proximity tests among them) stay as they were.
    const std::uint32_t flags = v->root->flags;
    hooks.mark_shaded(handle(v->root), true);
    EXPECT_EQ(v->root->update_flags & (qcls::kPreVisit | qcls::kPostVisit), qcls::kPreVisit | qcls::kPostVisit);
    EXPECT_EQ(v->root->flags, flags);
    hooks.mark_shaded(handle(v->root), false);
    EXPECT_EQ(v->root->update_flags & (qcls::kPreVisit | qcls::kPostVisit), 0u);
    EXPECT_EQ(v->root->flags, flags);

    // No world loaded: the segment test is clear.
    const float from[3] = {0, 0, 0}, to[3] = {0, -150, 0};
    std::uint8_t hit = 7;
    EXPECT_EQ(hooks.segment_test(from, to, &hit), 1);
    EXPECT_EQ(hit, 0);

    // The light: none without the mission's sunlight; then its record's level
    // and direction, and 1.0 and zeros for a handle that names nothing.
    EXPECT_EQ(hooks.current_shade(0, 0, 0), 0u);
    qcls::Node* sun = qcls::light_create();
    ASSERT_EQ(qcls::node_set_name(sun, "sunlight"), 0);
    qcls::LightData* light = qcls::light_data(sun);
    light->diffuse = 0.75f;
    light->shine[0] = 0.5f;
    const std::uint32_t source = hooks.current_shade(0, 0, 0);
    ASSERT_EQ(source, handle(light));
    EXPECT_EQ(hooks.shade_level(source), 0.75f);
    EXPECT_EQ(hooks.shade_level(0), 1.0f);
    float d[3] = {9, 9, 9};
    hooks.light_direction(source, d);
    EXPECT_EQ(d[0], 0.5f);
    EXPECT_EQ(d[1], light->shine[1]);
    hooks.light_direction(0, d);
    EXPECT_EQ(d[0] + d[1] + d[2], 0.0f);

    // A drawn part of the mech is lit at its shade's level, then the light
    // gets its level back; meanwhile the object is not drawn from cached light
    // sums and the change does not relight the world.
    korv3::mech_player_refs().frame_step = 0.033f;
    korv3::shade_enable(true);
    ASSERT_EQ(korv3::shade_state().source, source);
    auto* head_shade = static_cast<korv3::PartShade*>(v->head->shade);
    head_shade->factor[1] = 0.25f;
    korv3::shade_for_draw(handle(v->head->node));
    EXPECT_EQ(light->diffuse, 0.25f);
    EXPECT_EQ(qmod::view_params().relight, 0);
    EXPECT_EQ(qcls::class_state().light_hold, 1u);
    korv3::shade_end(handle(v->head->node));
    EXPECT_EQ(light->diffuse, 0.75f);
    EXPECT_EQ(qmod::view_params().relight, 1);
    EXPECT_EQ(qcls::class_state().light_hold, 0u);
    korv3::shade_off();
    korv3::mech_player_refs().frame_step = 0.0f;

    korv3::wire_shade(nullptr);
    (void)qcls::light_delete(sun);
    korv3::VehicleRecord::free(v);
}

}  // namespace

// The wired build binds the mech it makes to its control source both ways:
// the record drives by the source from its first step (a mech left without
// one stood still whatever its source was told) and the source knows it.
// The speed readout on a built mech: 3.6 x value(1304) x |value(1320) x the
// throttle| kph, read through the program's HUD hooks, is the speed the legs
// move the mech over the ground at a half and at a full throttle, also once
// the legs are hit (the motions' speed lowered), to the gauge's tenth of a
// kph. (The stride of a motion of n frames was measured over n - 1 of them,
// and the ground speed ran n / (n - 1) of the speed the legs were given.)
TEST_F(WiredBuildWorld, TheSpeedReadoutOfABuiltMechIsItsGroundSpeed) {
    motion_frames = 30;
    write_motions({});
    korv3::MechControls controls;
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &controls, 0, "m");
    ASSERT_NE(v, nullptr);
    korv3::HudHooks& hud = korv3::program_hud_hooks();
    const float top = v->max_speed;
    ASSERT_GT(top, 5.0f);
    const struct {
        float throttle;
        float legs;  // the speed scale as a share of the top speed
    } cases[] = {{0.5f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.85f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.throttle) + " " + std::to_string(c.legs));
        v->set_speed_scale(c.legs * top);
        controls.throttle = controls.throttle_target = c.throttle;
        for (int i = 0; i < 90; ++i) korv3::mech_update(v, 1.0f / 30.0f);
        float a[3], b[3];
        qcls::object3d_get_translate(v->root, &a[0], &a[1], &a[2]);
        for (int i = 0; i < 30; ++i) korv3::mech_update(v, 1.0f / 30.0f);
        qcls::object3d_get_translate(v->root, &b[0], &b[1], &b[2]);
        const float ground = 3.6f * std::hypot(b[0] - a[0], b[2] - a[2]);
        const float shown =
            3.6f * hud.mech_value(v, 1304) * std::fabs(hud.mech_value(v, 1320) * controls.throttle);
        EXPECT_NEAR(shown, 3.6f * c.throttle * c.legs * top, 0.01f * shown);
        EXPECT_NEAR(ground, shown, 0.1f);
    }
    korv3::VehicleRecord::free(v);
}

TEST_F(WiredBuildWorld, ABuiltMechIsDrivenByTheControlsItWasGiven) {
    korv3::MechControls controls;
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &controls, 0, "m");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->controls, &controls);
    EXPECT_EQ(controls.vehicle, v);
    korv3::VehicleRecord::free(v);
}

namespace {

class StillClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

// The synthetic mech built under the game's whole wiring: a real engine's
// handles, the mech module's and the entity module's wirings.
class WiredGameWorld : public mechtest::World {
protected:
    void SetUp() override {
        mechtest::World::SetUp();
        korv3::mechlib_close();
        const std::string root = "mech_" + std::string(korv3::mech_model_key(0)) + ".flt";
        mechtest::NodeSpec tree = mechtest::mech_tree(root);
        mechtest::NodeSpec target;
        target.name = "target";
        tree.children.push_back(target);
        mechtest::write_library((dir / "qbd" / "mechlib.qbd").string(),
                                mechtest::materials_bytes({{"anvil_skin"}}),
                                {{root, mechtest::tree_bytes(tree)}});
        ASSERT_TRUE(korv3::mechlib_open());
        korv3::wire_engine(nullptr);
        korv3::register_mech_wiring();
        korv3::set_entity_module_wiring(&korv3::wire_entity_module);
        platform_.clock = &clock_;
        engine_ = std::make_unique<korv3::GameEngine>(platform_, "");
        korv3::wire_engine(engine_.get());
        korv3::ai::sensor_entities().clear();
    }
    void TearDown() override {
        korv3::ai::sensor_entities().clear();
        korv3::wire_engine(nullptr);
        engine_.reset();
        korv3::set_entity_module_wiring(nullptr);
        korv3::unregister_mech_wiring();
        korv3::mech_set_clear();
        mechtest::World::TearDown();
    }
    StillClock clock_;
    korv3::Platform platform_;
    std::unique_ptr<korv3::GameEngine> engine_;
};

}  // namespace

// A mech the game builds is listed for the sensors by a handle that names
// its entity record, with its body (the root) and its sensing point (the
// target node) as its first and second scene nodes: the sensors place it
// where its target node stands. The player's mech was listed by a handle that
// named no entity, and no mech named its nodes, so every mech was sensed at
// the world's origin.
TEST_F(WiredGameWorld, ABuiltMechIsSensedWhereItsTargetNodeStands) {
    korv3::MechControls controls;
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &controls, 0, "m");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(korv3::ai::sensor_entities().size(), 1u);
    const std::uint32_t handle = korv3::ai::sensor_entities().front();
    EXPECT_EQ(korv3::entity_record(handle), static_cast<korv3::EntityRecord*>(v));
    EXPECT_EQ(korv3::entity_scene_node(handle, 0), v->root);
    ASSERT_NE(v->target_node, v->root);
    EXPECT_EQ(korv3::entity_scene_node(handle, 1), v->target_node);
    const float place[3] = {120.0f, 4.0f, -35.0f};
    v->place(place, 0.0f);
    float sensed[3] = {};
    korv3::ai::sensor_hooks()->sensor_position(handle, sensed);
    EXPECT_NEAR(sensed[0], 120.0f, 0.01f);
    EXPECT_NEAR(sensed[1], 4.0f + v->block.height * 0.65f, 0.01f);
    EXPECT_NEAR(sensed[2], -35.0f, 0.01f);
    korv3::VehicleRecord::free(v);
}

// A hit on a built mech's damage node goes through the weapons' damage path
// to the torso alone: one of its faces loses the weapon's damage in armour
// (by the part's armour scale and the game's damage scale), no other part is
// touched, and the mech's killer is the record that owns the shot's node. The
// torso's node was tagged as the left arm's, so the hit took the arm's armour
// and, once the arm was gone, fell on no part: the whole body took a seventh
// of it; and no hit ever named its attacker, so no kill was credited.
TEST_F(WiredGameWorld, AHitOnABuiltMechsDamageNodeTakesTheTorsosArmourAndNamesTheAttacker) {
    korv3::MechControls controls[2];
    korv3::VehicleRecord* shooter = korv3::VehicleRecord::create(0, &controls[0], 0, "a");
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &controls[1], 0, "m");
    ASSERT_NE(shooter, nullptr);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->torso, nullptr);
    qcls::Node* node = v->damage_node();
    ASSERT_EQ(node, v->torso->node);
    const float there[3] = {40.0f, 0.0f, 0.0f};
    shooter->place(there, 0.0f);
    std::vector<korv3::MechPart*> others = {v->hip, v->head, v->arms[0], v->arms[1], v->legs[0], v->legs[1]};
    std::vector<float> others_before;
    for (korv3::MechPart* p : others) {
        ASSERT_NE(p, nullptr);
        others_before.push_back(p->armour(0));
    }
    float before[6];
    for (std::int32_t s = 0; s < 6; ++s) before[s] = v->torso->armour(s);
    ASSERT_GT(before[0], 0.0f);

    korv3::WeaponDefinition weapon;
    const float damage = 1.0f;
    weapon.damage = damage;
    korv3::HitRecord hit;
    hit.node = node;
    qcls::node_world_position(node, hit.point);
    const float from[3] = {hit.point[0], hit.point[1], hit.point[2] - 30.0f};
    (void)korv3::shot_damage_object(&weapon, shooter->root, from, &hit, damage, nullptr);

    int changed = 0;
    for (std::int32_t s = 0; s < 6; ++s) {
        if (v->torso->armour(s) == before[s]) continue;
        ++changed;
        const float expected =
            before[s] - 0.62f * v->torso->armour_scale(s) * damage * korv3::damage_rules().damage_scale;
        EXPECT_NEAR(v->torso->armour(s), expected, 1e-5f) << "face " << s;
    }
    EXPECT_EQ(changed, 1);
    for (std::size_t i = 0; i < others.size(); ++i)
        EXPECT_EQ(others[i]->armour(0), others_before[i]) << "part " << others[i]->type;
    EXPECT_EQ(v->killer, shooter);
    korv3::VehicleRecord::free(v);
    korv3::VehicleRecord::free(shooter);
}

namespace {

struct BoxSeen {
    std::uint32_t title = 0;
    std::uint32_t body = 0;
    std::string value;
    int count = 0;
};
BoxSeen g_box;

// A mech that could not be built asks the engine link's message box for a
// box titled by text 480 with the given text and the mech's name in it; with
// no box entry the old routine is reported with the same values.
TEST_F(WiredBuildWorld, AMechThatCouldNotBeBuiltShowsTheBuildBox) {
    g_box = BoxSeen{};
    link_.message_box = [](qgame::Unported*, std::uint32_t title, std::uint32_t body, const char* value) {
        g_box = BoxSeen{title, body, value != nullptr ? value : "(null)", g_box.count + 1};
        return 0u;
    };
    korv3::game_link() = link_;
    korv3::mech_build_hooks()->show_message(3877, "Anvil");
    EXPECT_EQ(g_box.count, 1);
    EXPECT_EQ(g_box.title, 480u);
    EXPECT_EQ(g_box.body, 3877u);
    EXPECT_EQ(g_box.value, "Anvil");

    struct Recorder : qgame::Unported {
        std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
            std::string line = name;
            for (const qgame::UnportedArg* a = args.begin; a != args.end; ++a)
                line += " " + (a->text != nullptr ? std::string(a->text) : std::to_string(a->value));
            lines.push_back(line);
            return 0;
        }
        std::vector<std::string> lines;
    } recorder;
    link_.message_box = nullptr;
    link_.engine = &recorder;
    korv3::game_link() = link_;
    korv3::mech_build_hooks()->show_message(3877, "Anvil");
    EXPECT_EQ(g_box.count, 1);
    korv3::game_link().engine = &engine_;
    const std::vector<std::string> reports = recorder.lines;
    EXPECT_EQ(reports, (std::vector<std::string>{"0x004ac150 0 480 3877 Anvil"}));
}

// A chassis whose data cannot be set up asks the same box with the title and
// text the mech data gives (480 with 3884 for a missing model, 3885 for an
// unusable chassis) and the chassis's key; with no box entry the mech data's
// old routine is reported with all four values.
TEST_F(WiredBuildWorld, AChassisThatCannotBeSetUpShowsTheMechDataBox) {
    link_.message_box = [](qgame::Unported*, std::uint32_t title, std::uint32_t body, const char* value) {
        g_box = BoxSeen{title, body, value != nullptr ? value : "(null)", g_box.count + 1};
        return 0u;
    };
    korv3::game_link() = link_;
    const struct {
        std::int32_t text;
        const char* key;
    } cases[] = {{3884, "anvil"}, {3885, ""}};
    for (const auto& c : cases) {
        g_box = BoxSeen{};
        korv3::mech_data_hooks()->show_message(0, 480, c.text, c.key);
        EXPECT_EQ(g_box.count, 1) << c.text;
        EXPECT_EQ(g_box.title, 480u) << c.text;
        EXPECT_EQ(g_box.body, static_cast<std::uint32_t>(c.text));
        EXPECT_EQ(g_box.value, c.key);
    }

    struct Recorder : qgame::Unported {
        std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
            std::string line = name;
            for (const qgame::UnportedArg* a = args.begin; a != args.end; ++a)
                line += " " + (a->text != nullptr ? std::string(a->text) : std::to_string(a->value));
            lines.push_back(line);
            return 0;
        }
        std::vector<std::string> lines;
    } recorder;
    g_box = BoxSeen{};
    link_.message_box = nullptr;
    link_.engine = &recorder;
    korv3::game_link() = link_;
    korv3::mech_data_hooks()->show_message(0, 480, 3884, "anvil");
    EXPECT_EQ(g_box.count, 0);
    korv3::game_link().engine = &engine_;
    const std::vector<std::string> reports = recorder.lines;
    EXPECT_EQ(reports, (std::vector<std::string>{"0x004ac150 0 480 3884 anvil"}));
}

}  // namespace
