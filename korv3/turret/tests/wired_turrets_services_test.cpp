// The game's turret hooks that reach the other modules: the damage tint and
// the texture scroll, the animation owner and its commands, the record behind
// an attacking node and the kill credit, the zone overlap with the player,
// the fire effect's flags and line of sight; and the entries the turret
// module's wiring fills: object registration, the turret's deletion, the
// ground zones under a node and the aim point of an entity.

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/model.h"
#include "korv3/ai/anim_owner_hooks.h"
#include "korv3/ai/anim_owner_links.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/turret/turret.h"
#include "korv3/turret/wired_turrets.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/weapon/weapon_file.h"

namespace {

using korv3::tur::Turret;
using korv3::tur::WiredTurrets;

// Handles are given on first sight, from 1 up; the dropped objects are noted.
std::map<std::uint32_t, void*> g_by_handle;
std::map<void*, std::uint32_t> g_by_object;
std::vector<void*> g_dropped;
std::vector<std::string> g_game_reports;
const void* g_live = nullptr;

std::uint32_t give(void* object) {
    if (object == nullptr) return 0;
    auto it = g_by_object.find(object);
    if (it != g_by_object.end()) return it->second;
    const auto h = static_cast<std::uint32_t>(g_by_handle.size() + g_dropped.size() + 1);
    g_by_handle[h] = object;
    g_by_object[object] = h;
    return h;
}

void* resolve(std::uint32_t h) {
    auto it = g_by_handle.find(h);
    return it != g_by_handle.end() ? it->second : nullptr;
}

void drop(void* object) {
    g_dropped.push_back(object);
    auto it = g_by_object.find(object);
    if (it == g_by_object.end()) return;
    g_by_handle.erase(it->second);
    g_by_object.erase(it);
}

korv3::EngineLink fake_link() {
    korv3::EngineLink link;
    link.object_for_handle = [](qgame::Unported*, std::uint32_t h) { return resolve(h); };
    link.handle_for = [](qgame::Unported*, void* object) { return give(object); };
    link.drop_handle = [](qgame::Unported*, void* object) { drop(object); };
    return link;
}

// The line of sight's questions: the entities' zone words (open lists) and
// the segment test, whose blocking hit count the test sets.
class SightHooks : public korv3::ai::BrainHooks {
public:
    std::uint8_t hits = 0;
    std::vector<std::string> segments;
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    std::int32_t line_of_sight(const float*, const float*, std::int32_t value, std::uint8_t* flag) override {
        segments.push_back(std::to_string(value));
        if (flag != nullptr) *flag = hits;
        return 0;
    }
};

// The turret module wired over the fake link, with a scene to work on.
class WiredTurretServices : public ::testing::Test {
protected:
    korv3::EngineLink link = fake_link();
    WiredTurrets* wired = nullptr;

    void SetUp() override {
        qcls::scene_reset();
        g_game_reports.clear();
        korv3::game_link().unported = [](qgame::Unported*, const char* name,
                                         qgame::UnportedArgs) -> std::int64_t {
            g_game_reports.emplace_back(name);
            return 0;
        };
        korv3::wire_turret_module(&link);
        wired = korv3::tur::wired_turrets();
        ASSERT_NE(wired, nullptr);
    }
    void TearDown() override {
        korv3::wire_turret_module(nullptr);
        korv3::game_link() = korv3::EngineLink{};
        korv3::live_entity_test() = nullptr;
        qmod::world_env().world = nullptr;
        korv3::ai::sensor_entities().clear();
        qcls::scene_reset();
        g_by_handle.clear();
        g_by_object.clear();
        g_dropped.clear();
        g_live = nullptr;
    }
    qcls::Node* node(const char* name, qcls::Node* parent = nullptr) {
        qcls::Node* n = qcls::object3d_create();
        qcls::node_set_name(n, name);
        if (parent != nullptr) qcls::node_add_child(parent, n);
        return n;
    }
};

TEST_F(WiredTurretServices, DamageTintIsARedFogAndTheEffectModelScrolls) {
    qcls::Node* n = node("turret_1");
    wired->set_tint(give(n), 0.3f);
    const qcls::Object3dData* d = qcls::object3d_data(n);
    EXPECT_FLOAT_EQ(d->fog_amount, 0.3f);
    EXPECT_EQ(d->fog_point[0], 1.0f);
    EXPECT_EQ(d->fog_point[1], 0.0f);
    EXPECT_EQ(d->fog_point[2], 0.0f);
    wired->set_tint(0, 0.5f);  // no node: nothing

    qmod::Model model{};
    wired->start_texture_scroll(give(&model));
    EXPECT_NE(model.flags & 0x10u, 0u);
    EXPECT_EQ(model.scroll[0], 10.0f);
    EXPECT_EQ(model.scroll[1], 0.0f);
    wired->start_texture_scroll(0);
}

// The animations' owner links as the program keeps them, over the test's
// handles: an owner's event goes to the mission's turret command.
class LinkHooks : public korv3::ai::AnimOwnerHooks {
public:
    static void callback(qeff::AnimEntry* entry, void* data, std::int32_t code) {
        korv3::anim_owner_event(give(entry), static_cast<korv3::AnimOwnerLink*>(data), code);
    }
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    std::int32_t callback_kind(std::uint32_t animation) override {
        const auto* e = static_cast<qeff::AnimEntry*>(resolve(animation));
        if (e == nullptr || e->owner_callback == nullptr) return 0;
        return e->owner_callback == &callback ? 1 : 2;
    }
    void* callback_data(std::uint32_t animation) override {
        const auto* e = static_cast<qeff::AnimEntry*>(resolve(animation));
        return e != nullptr ? e->owner_data : nullptr;
    }
    void take_callback(std::uint32_t animation, void* data) override {
        if (auto* e = static_cast<qeff::AnimEntry*>(resolve(animation))) qeff::anim_set_owner(e, &callback, data);
    }
    void entity_event(std::uint32_t entity, std::uint32_t, std::int32_t event) override {
        if (auto* command = korv3::mission_entity_calls().turret_command) (void)command(entity, event);
    }
};

// An auxiliary animation's callback events are commands to its live turret:
// 51 puts it to sleep, 50 wakes it, 52 shuts it down. An animation another
// owns stays theirs; a turret out of the live set, or whose handle names
// nothing, takes no more commands.
TEST_F(WiredTurretServices, AnOwnedAnimationCommandsItsTurret) {
    LinkHooks links;
    korv3::ai::set_anim_owner_hooks(&links);
    Turret turret;
    turret.alive = 1;
    const std::uint32_t entity = give(&turret);
    turret.entity = entity;
    wired->register_turret(entity);
    qeff::AnimEntry anim;
    wired->set_anim_owner(entity, give(&anim));
    ASSERT_NE(anim.owner_callback, nullptr);
    anim.owner_callback(&anim, anim.owner_data, korv3::tur::kCommandSleep);
    EXPECT_EQ(turret.idle, 1);
    anim.owner_callback(&anim, anim.owner_data, korv3::tur::kCommandWake);
    EXPECT_EQ(turret.idle, 0);

    Turret other;
    wired->set_anim_owner(give(&other), give(&anim));
    anim.owner_callback(&anim, anim.owner_data, korv3::tur::kCommandSleep);
    EXPECT_EQ(turret.idle, 1);
    EXPECT_EQ(other.idle, 0);

    wired->unregister_turret(entity);
    anim.owner_callback(&anim, anim.owner_data, korv3::tur::kCommandWake);
    EXPECT_EQ(turret.idle, 1);
    wired->register_turret(entity);
    drop(&turret);
    anim.owner_callback(&anim, anim.owner_data, korv3::tur::kCommandDestroy);
    EXPECT_EQ(turret.alive, 1);

    qeff::AnimEntry unowned;
    wired->set_anim_owner(0, give(&unowned));
    EXPECT_EQ(unowned.owner_callback, nullptr);
    // The link is one of the mission's owner links, with the turret as its owner.
    ASSERT_EQ(korv3::anim_owner_links().size(), 1u);
    EXPECT_EQ(korv3::anim_owner_links().front().owner, static_cast<std::int32_t>(entity));
    korv3::anim_owner_links_free();
    korv3::ai::set_anim_owner_hooks(nullptr);
}

// The node that fired names its mech by its owner marks; a mech's kill goes
// to the kill credit, anything else credits nothing.
TEST_F(WiredTurretServices, TheAttackingNodesMechTakesTheKillCredit) {
    korv3::VehicleRecord mech;
    qcls::Node* gun = node("gun");
    gun->owner_bits = 0x40000;
    gun->owner = &mech;
    Turret turret;
    const std::uint32_t entity = give(&turret);
    const std::uint32_t attacker = wired->entity_node(give(gun));
    EXPECT_EQ(attacker, give(&mech));
    EXPECT_EQ(wired->entity_node(give(node("plain"))), 0u);

    wired->credit_attacker(attacker, entity);
    EXPECT_TRUE(g_game_reports.empty());  // not in the set of mechs
    korv3::mech_set_add(&mech);
    wired->credit_attacker(attacker, entity);
    wired->credit_attacker(attacker, 0);  // no victim
    korv3::mech_set_remove(&mech);
    const auto& tally = mech.kill_tally;
    EXPECT_EQ(tally.mech_kills + tally.vehicle_kills + tally.other_kills, 1) << "one kill credited";
    EXPECT_TRUE(g_game_reports.empty());
}

TEST_F(WiredTurretServices, ThePlayersZonesMeetTheTurrets) {
    korv3::BasicVehicle vehicle;
    korv3::VehicleRecord mech;
    g_live = &vehicle;
    korv3::live_entity_test() = [](const void* object) { return object == g_live; };
    const std::uint32_t v = give(&vehicle);
    const std::uint32_t m = give(&mech);
    int stranger = 0;
    const std::uint32_t s = give(&stranger);
    korv3::mech_set_add(&mech);
    struct Case {
        std::uint8_t vehicle[4];
        std::uint8_t turret[4];
        std::uint32_t entity;
        std::int32_t meet;
    };
    for (const Case& c :
         {Case{{1, 4, 255, 255}, {2, 9, 4, 255}, v, 1}, Case{{1, 4, 255, 255}, {1, 5, 255, 255}, v, 0},
          Case{{1, 4, 255, 255}, {0, 255, 255, 255}, v, 1}, Case{{1, 4, 255, 255}, {1, 5, 255, 255}, m, 1},
          Case{{1, 4, 255, 255}, {1, 4, 255, 255}, s, 0}, Case{{1, 4, 255, 255}, {1, 4, 255, 255}, 0, 0}}) {
        Turret turret;
        std::memcpy(vehicle.zones, c.vehicle, 4);
        std::memcpy(turret.zones, c.turret, 4);
        EXPECT_EQ(wired->zones_meet(c.entity, &turret), c.meet) << c.entity << " " << int(c.turret[1]);
    }
    korv3::mech_set_remove(&mech);
}

TEST_F(WiredTurretServices, KindFlagsAreTheFireEffectsFlags) {
    korv3::WeaponDefinition gun;
    gun.flags = korv3::kWeaponBeam;
    gun.fire.flags = 0x2;
    EXPECT_EQ(wired->weapon_kind_flags(give(&gun)), 2u);
    gun.fire.flags = 0x1;
    EXPECT_EQ(wired->weapon_kind_flags(give(&gun)), 1u);
    EXPECT_EQ(wired->weapon_kind_flags(0), 0u);
}

// The turret sees a candidate when the segment test finds nothing in the way.
TEST_F(WiredTurretServices, LineOfSightThroughTheSegmentTest) {
    SightHooks sight;
    korv3::ai::set_brain_hooks(&sight);
    korv3::ai::Candidate candidate;
    candidate.entity = 7;
    EXPECT_TRUE(wired->can_see(3, &candidate));
    sight.hits = 1;
    EXPECT_FALSE(wired->can_see(3, &candidate));
    EXPECT_FALSE(wired->can_see(3, nullptr));
    EXPECT_EQ(sight.segments, (std::vector<std::string>{"262144", "262144"}));
    korv3::ai::set_brain_hooks(nullptr);
}

// A HUD icon is registered before its handle is taken; a freed turret leaves
// the live set and both maps, and the engine forgets its handle.
TEST_F(WiredTurretServices, RegistrationAndTheTurretsDeletion) {
    const std::uint32_t icon = wired->load_hud_icon("ally.tga");
    ASSERT_NE(icon, 0u);
    ASSERT_EQ(g_dropped.size(), 1u);
    EXPECT_EQ(g_dropped[0], resolve(icon));
    wired->free_object(icon);

    auto* turret = new Turret;
    const std::uint32_t entity = give(turret);
    turret->entity = entity;
    float target[3] = {1, 2, 3};
    turret->target_entity = give(target);
    turret->aim_point = wired->aim_point(turret->target_entity);
    wired->register_turret(entity);
    wired->set_fire_context(turret, true);
    wired->set_fire_context(turret, false);
    ASSERT_EQ(wired->live().size(), 1u);
    ASSERT_EQ(wired->fire_contexts().size(), 1u);
    wired->free_turret(turret);
    EXPECT_TRUE(wired->live().empty());
    EXPECT_TRUE(wired->fire_contexts().empty());
    EXPECT_EQ(g_dropped.back(), static_cast<void*>(turret));
    EXPECT_EQ(resolve(entity), nullptr);
    wired->free_turret(nullptr);
}

// A ground face carrying its zone word, filed in one world cell.
struct Ground {
    qmod::Model model{};
    float points[12];
    std::uint32_t indices[4] = {0, 1, 2, 3};
    qmod::Polygon polygon{};

    Ground(float y, std::uint32_t zones) : points{0, y, 0, 0, y, 10, 10, y, 10, 10, y, 0} {
        polygon.flags = 4;
        polygon.zone = zones;
        polygon.vertex_indices = indices;
        model.polygons = &polygon;
        model.polygon_count = 1;
        model.points = points;
        model.vertex_count = 4;
    }
};

// The ground under a turret gives its zone list and the node's zone; a
// ground that is a mech's part is passed over; without ground the zone line
// is written and the zones stay as they were.
TEST_F(WiredTurretServices, GroundZonesUnderTheTurretsNode) {
    qcls::Node* world = qcls::world_create();
    qcls::world_set_origin(world, 0.0f, 40.0f);
    qcls::world_set_extents(world, 40.0f, -40.0f);
    qcls::world_set_partition(world, 10.0f, -10.0f);
    qmod::world_env().world = world;
    // The zone word: count 2 with ids 3 and 8.
    Ground ground(2.0f, 0xFF080302u);
    qcls::Node* floor = qcls::object3d_create();
    qcls::node_set_name(floor, "floor");
    floor->model = &ground.model;
    const float box[6] = {0, 2, 0, 10, 2, 10};
    std::memcpy(floor->node_bbox, box, sizeof box);
    floor->flags |= qcls::kBboxNode;
    qcls::world_file_node(world, floor, 0, 3);

    qcls::Node* base = node("turret_1");
    qcls::object3d_set_translate(base, 5.0f, 2.5f, 5.0f);
    Turret turret;
    turret.node = give(base);
    const std::uint32_t entity = give(&turret);
    wired->init_zone(entity, 0, 0);
    const std::uint8_t want[4] = {2, 3, 8, 255};
    EXPECT_EQ(std::memcmp(turret.zones, want, 4), 0);
    EXPECT_EQ(base->zone_id, 3);  // no camera: the list's second byte

    // A floor that is a mech's part is no ground: the zones stay.
    floor->owner_bits = 1;
    turret.zones[1] = 9;
    wired->init_zone(entity, 0, 0);
    EXPECT_EQ(turret.zones[1], 9);
    floor->owner_bits = 0;
    floor->model = nullptr;
}

// The aim point of a live vehicle is its node's place in the world.
TEST_F(WiredTurretServices, AimPointOfAVehicleIsItsNodesPlace) {
    qcls::Node* world = qcls::world_create();
    qcls::Node* body = node("jeep_1", world);
    qcls::object3d_set_translate(body, 3.0f, 4.0f, 5.0f);
    korv3::BasicVehicle vehicle;
    vehicle.node = body;
    g_live = &vehicle;
    korv3::live_entity_test() = [](const void* object) { return object == g_live; };
    const std::uint32_t v = give(&vehicle);
    EXPECT_EQ(wired->aim_point(v), v);
    const std::array<float, 3>* at = wired->aim_point_of(v);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ((*at)[0], 3.0f);
    EXPECT_EQ((*at)[1], 4.0f);
    EXPECT_EQ((*at)[2], 5.0f);
    vehicle.node = nullptr;
}

}  // namespace
