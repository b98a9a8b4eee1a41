// The game's turret hooks over real scene nodes: the named-node search, the
// search below a node, bounds, translations, the target and centroid nodes,
// the sensors' entity list, weapon values, beams that cannot be freed and the
// raw floats of an object.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qmodel/environment.h"
#include "korv3/ai/sensor_hooks.h"
#include "korv3/ai/sensors.h"
#include "korv3/turret/turret.h"
#include "korv3/turret/wired_turrets.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon_file.h"

namespace {

using korv3::tur::Turret;
using korv3::tur::WiredTurrets;

// Handles are given on first sight, from 1 up.
std::map<std::uint32_t, void*> g_by_handle;
// The same pairs seen from the object's side. Both maps change together, so that an object asked
// for twice is found again and keeps one handle.
std::map<void*, std::uint32_t> g_by_object;

// The first object asked for gets 1, the second 2, and a repeat gets its old number back. Null
// gives 0, which lets the tests write an expected "nothing" as give(nullptr). The maps hold bare
// pointers and own nothing.
std::uint32_t give(void* object) {
    if (object == nullptr) return 0;
    auto it = g_by_object.find(object);
    if (it != g_by_object.end()) return it->second;
    const auto h = static_cast<std::uint32_t>(g_by_handle.size() + 1);
    g_by_handle[h] = object;
    g_by_object[object] = h;
    return h;
}

// The link the hooks under test are built on. Its lambdas capture nothing and work on the two maps
// above, so a test can hand out a handle with give and the hooks resolve the same one.
korv3::tur::TurretCalls calls() {
    korv3::tur::TurretCalls c;
    c.resolve = [](qgame::Unported*, std::uint32_t h) -> void* {
        auto it = g_by_handle.find(h);
        // A handle that was not given resolves to null; the tests use 999 as such a handle.
        return it != g_by_handle.end() ? it->second : nullptr;
    };
    c.handle_for = [](qgame::Unported*, void* object) { return give(object); };
    c.drop_handle = [](qgame::Unported*, void* object) {
        auto it = g_by_object.find(object);
        if (it == g_by_object.end()) return;
        // The handle is read out of the entry first, since erasing the entry ends the iterator
        // that leads to it.
        g_by_handle.erase(it->second);
        g_by_object.erase(it);
    };
    return c;
}

// GoogleTest builds a new fixture for each test, so the live set, the fire contexts and a running
// node search do not carry over. The handle maps and the sensors' entity list are globals and have
// to be emptied by hand.
class WiredTurretNodes : public ::testing::Test {
protected:
    std::vector<qcls::Node*> made;
    WiredTurrets wired{calls()};

    // A parent must exist before it can be passed in, so parents stand before their children in
    // made.
    qcls::Node* node(const char* name, qcls::Node* parent = nullptr) {
        qcls::Node* n = qcls::object3d_create();
        qcls::node_set_name(n, name);
        if (parent != nullptr) qcls::node_add_child(parent, n);
        made.push_back(n);
        return n;
    }
    void TearDown() override {
        // Going backwards deletes a child before its parent, so no node is deleted while nodes
        // made by the test still hang below it.
        for (auto it = made.rbegin(); it != made.rend(); ++it) qcls::node_delete(*it);
        g_by_handle.clear();
        g_by_object.clear();
        korv3::ai::sensor_entities().clear();
    }
};

TEST_F(WiredTurretNodes, SearchByPrefixStartsEmptyAndWalksTheNamedNodes) {
    qcls::Node* a1 = node("tur_a1");
    node("tur_b");
    qcls::Node* a2 = node("tur_a2");
    qcls::Node* other = node("other");
    // The search runs over the engine's list of all nodes, so each node the list does not already
    // give back under its name is put there first.
    for (qcls::Node* n : made) {
        if (qcls::list_find(qcls::kListAll, n->name) != n) qcls::list_push_back(qcls::kListAll, n);
    }
    // Beginning a search answers 0 even when nodes match; the first match comes from the first
    // next_node call, and 0 from that call means the end.
    EXPECT_EQ(wired.begin_node_search("tur_a"), 0u);
    std::vector<std::uint32_t> found;
    for (std::uint32_t h = wired.next_node(); h != 0; h = wired.next_node()) found.push_back(h);
    // In the list's order.
    std::vector<std::uint32_t> want;
    // The expected order is read from the list itself, so the test holds whichever end new nodes
    // are added at.
    for (qcls::ListEntry* e = qcls::list_head(qcls::kListAll); e != nullptr; e = e->next) {
        if (e->node == a1 || e->node == a2) want.push_back(give(e->node));
    }
    ASSERT_EQ(want.size(), 2u);
    EXPECT_EQ(found, want);
    // A finished search goes on answering 0 and does not start over.
    EXPECT_EQ(wired.next_node(), 0u);
    EXPECT_EQ(wired.find_named_node("other"), give(other));
    EXPECT_EQ(wired.find_named_node("missing"), 0u);
    EXPECT_EQ(wired.find_named_node(nullptr), 0u);
}

// The tree is turret, then yaw, gun and the first fpnt_1 down one branch, with a second fpnt_1
// directly under turret. Depth first meets the deep one before the shallow one; a search level by
// level would give the other.
TEST_F(WiredTurretNodes, FindBelowIsExactDepthFirstFromTheNodeItself) {
    qcls::Node* root = node("turret");
    qcls::Node* yaw = node("yaw", root);
    qcls::Node* gun = node("gun", yaw);
    qcls::Node* left = node("fpnt_1", gun);
    qcls::Node* second = node("fpnt_1", root);  // later in the order
    const std::uint32_t r = give(root);
    struct Case {
        const char* name;
        qcls::Node* want;
    };
    // The last two cases hold the match to the whole name: "fpnt" is only the start of an existing
    // name and "fpnt_12" runs past it.
    for (const Case c : {Case{"turret", root}, Case{"gun", gun}, Case{"fpnt_1", left}, Case{"fpnt", nullptr},
                         Case{"fpnt_12", nullptr}}) {
        EXPECT_EQ(wired.find_below(r, c.name), give(c.want)) << c.name;
    }
    // The search does not climb: gun is in the same tree, but not below this node.
    EXPECT_EQ(wired.find_below(give(second), "gun"), 0u);
    EXPECT_EQ(wired.find_below(0, "gun"), 0u);
    EXPECT_EQ(wired.find_below(r, nullptr), 0u);
}

TEST_F(WiredTurretNodes, NamesFlagsTranslationsAndBounds) {
    qcls::Node* n = node("healthy");
    const std::uint32_t h = give(n);
    EXPECT_STREQ(wired.node_name(h), "healthy");
    EXPECT_EQ(wired.node_name(999), nullptr);
    EXPECT_EQ(wired.node_flags(h), n->flags);
    EXPECT_EQ(wired.node_flags(999), 0u);

    wired.set_node_translation(h, 1.5f, -2.0f, 8.0f);
    float t[3] = {9, 9, 9};
    wired.node_translation(h, t);
    EXPECT_EQ(t[0], 1.5f);
    EXPECT_EQ(t[1], -2.0f);
    EXPECT_EQ(t[2], 8.0f);
    // The height is the middle value of the translation, here -2.
    EXPECT_EQ(wired.matrix_height(wired.node_matrix(h)), -2.0f);
    wired.node_translation(999, t);  // unknown: zeros
    EXPECT_EQ(t[0], 0.0f);

    // Without bounds: 1 and the output untouched.
    n->flags &= ~qcls::kBboxNode;
    float box[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ(wired.node_bounds(h, box), 1);
    EXPECT_EQ(box[0], 7.0f);
    EXPECT_EQ(wired.node_bounds(999, box), 1);
    n->flags |= qcls::kBboxNode;
    for (int i = 0; i < 6; ++i) n->node_bbox[i] = static_cast<float>(i);
    EXPECT_EQ(wired.node_bounds(h, box), 0);
    EXPECT_EQ(box[0], 0.0f);
    EXPECT_EQ(box[5], 5.0f);
}

TEST_F(WiredTurretNodes, TargetAndCentroidNodesFallBackToTheNode) {
    qcls::Node* with = node("tank");
    qcls::Node* target = node("target", with);
    qcls::Node* centroid = node("centroid", with);
    qcls::Node* bare = node("bunker");
    // Starting from 5 shows that both outputs are written in each case, including the zeros for a
    // missing node.
    std::uint32_t t = 5, c = 5;
    wired.attach_node(1, give(with), &t, &c);
    EXPECT_EQ(t, give(target));
    EXPECT_EQ(c, give(centroid));
    wired.attach_node(1, give(bare), &t, &c);
    EXPECT_EQ(t, give(bare));
    EXPECT_EQ(c, give(bare));
    wired.attach_node(1, 0, &t, &c);
    EXPECT_EQ(t, 0u);
    EXPECT_EQ(c, 0u);
}

TEST_F(WiredTurretNodes, WorldNodeFromTheWorldEnvironment) {
    qcls::Node* world = node("world");
    // The world environment is shared by the whole program, so the old world is put back at the
    // end. The checks between are EXPECTs, which do not leave the test early and skip that.
    qcls::Node* saved = qmod::world_env().world;
    qmod::world_env().world = world;
    EXPECT_EQ(wired.world_node(), give(world));
    qmod::world_env().world = nullptr;
    EXPECT_EQ(wired.world_node(), 0u);
    qmod::world_env().world = saved;
}

TEST_F(WiredTurretNodes, RegistrationKeepsTheSensorsEntityList) {
    Turret turret;
    const std::uint32_t h = give(&turret);
    // The 40 stands for another module's entity and must survive. Registering twice lists the
    // handle twice but keeps one live entry, and a single unregister removes both copies.
    korv3::ai::sensor_entities() = {40};
    wired.register_turret(h);
    wired.register_turret(h);
    EXPECT_EQ(korv3::ai::sensor_entities(), (std::vector<korv3::ai::EntityHandle>{40, h, h}));
    EXPECT_EQ(wired.live().count(&turret), 1u);
    wired.unregister_turret(h);
    EXPECT_EQ(korv3::ai::sensor_entities(), (std::vector<korv3::ai::EntityHandle>{40}));
    EXPECT_TRUE(wired.live().empty());
    wired.register_turret(0);
    EXPECT_EQ(korv3::ai::sensor_entities().size(), 1u);
}

TEST_F(WiredTurretNodes, WeaponValuesBeamsAndRawFloats) {
    korv3::WeaponDefinition gun;
    gun.range = 640.0f;
    gun.flags = 2;
    gun.gravity = 9.5f;
    const std::uint32_t w = give(&gun);
    EXPECT_EQ(wired.weapon_range(w), 640.0f);
    EXPECT_EQ(wired.weapon_flags(w), 2u);
    // The arc value is the weapon's gravity field.
    EXPECT_EQ(wired.weapon_arc(w), 9.5f);
    EXPECT_EQ(wired.weapon_range(999), 0.0f);
    EXPECT_EQ(wired.weapon_by_name(nullptr), 0u);
    // A beam handle that names no beam cannot be freed: the handle stays.
    EXPECT_EQ(wired.free_beam(777), 777u);
    EXPECT_EQ(wired.create_beam(999, 0, 0, nullptr, nullptr), 0u);
    // No aim point stored: no arc.
    const float muzzle[3] = {0, 0, 0};
    EXPECT_EQ(wired.arc_lift(w, muzzle, 12345), -1.0f);

    float object[4] = {1, 2, 3, 4};
    const std::uint32_t o = give(object);
    // The index counts floats, not bytes: index 2 of {1, 2, 3, 4} is 3.
    EXPECT_EQ(wired.object_float(o, 2), 3.0f);
    wired.set_object_float(o, 3, 8.0f);
    EXPECT_EQ(object[3], 8.0f);
    EXPECT_EQ(wired.object_float(999, 0), 0.0f);
    EXPECT_EQ(wired.object_float(o, -1), 0.0f);
}

TEST_F(WiredTurretNodes, HitCallbackNeedsTheTurretAndItsNode) {
    Turret turret;
    qcls::Node* n = node("healthy");
    // Either part missing makes the call fail: first no node, then a turret handle that resolves
    // to nothing.
    EXPECT_FALSE(wired.set_hit_callback(give(&turret), 0));
    EXPECT_FALSE(wired.set_hit_callback(999, give(n)));
    wired.clear_hit_callback(0);
}

// Firing locks the next shot on the turret's target and aim point, counted
// by the turret's target flag; off, or once the turret is gone, no lock.
TEST_F(WiredTurretNodes, FireContextLocksTheNextShot) {
    Turret turret;
    float target[3] = {4, 5, 6};
    const std::uint32_t t = give(&turret);
    const std::uint32_t e = give(target);
    // The aim point goes by the target's own handle, which is why both turret fields below take
    // the same value.
    ASSERT_EQ(wired.aim_point(e), e);
    turret.target_entity = e;
    turret.aim_point = e;
    wired.register_turret(t);
    wired.set_fire_context(&turret, true);
    // A reference to the shared parameters, so the checks further down see each change without
    // asking again.
    const korv3::ShotSpawnParams& p = korv3::shot_spawn_params();
    ASSERT_NE(p.lock, nullptr);
    // The count is the address of the turret's own field, not a copy, so the turret must outlive
    // the lock.
    EXPECT_EQ(p.lock_count, &turret.target_flag);
    EXPECT_EQ(p.lock->target, static_cast<void*>(target));
    ASSERT_NE(p.lock->point, nullptr);
    EXPECT_EQ(p.lock->point[2], 6.0f);
    EXPECT_EQ(p.lock->velocity, nullptr);
    wired.set_fire_context(&turret, false);
    EXPECT_EQ(p.lock, nullptr);
    EXPECT_EQ(p.lock_count, nullptr);
    // The entry is kept for the next shot; unregistering takes a live lock back.
    wired.set_fire_context(&turret, true);
    // Switching off and on again reuses the turret's entry: still one, not two.
    EXPECT_EQ(wired.fire_contexts().size(), 1u);
    wired.unregister_turret(t);
    EXPECT_TRUE(wired.fire_contexts().empty());
    EXPECT_EQ(p.lock, nullptr);
}

// A team word is the own team mask of the record the sensors give for the
// handle; a candidate's handle is its object's.
TEST_F(WiredTurretNodes, TeamsFromTheSensorsRecordsAndCandidateHandles) {
    struct Sensors : korv3::ai::SensorHooks {
        korv3::EntityHeader record;
        korv3::ai::AiTarget* ai_target(std::uint32_t handle) override {
            return handle == 9 ? &record : nullptr;
        }
    } sensors;
    sensors.record.side = 0x24;
    // The hooks are a local object behind a global pointer, so the pointer is reset before the
    // test returns.
    korv3::ai::set_sensor_hooks(&sensors);
    EXPECT_EQ(wired.team_word(9), 0x24u);
    EXPECT_EQ(wired.team_of(9), 0x24u);
    // Handle 8 has no record, and a missing record reads as team 0.
    EXPECT_EQ(wired.team_word(8), 0u);
    EXPECT_EQ(wired.team_word(0), 0u);
    korv3::ai::set_sensor_hooks(nullptr);
    korv3::ai::Candidate c;
    c.entity = 31;
    EXPECT_EQ(wired.candidate_handle(&c), 31u);
    EXPECT_EQ(wired.candidate_handle(nullptr), 0u);
}

// A HUD icon is an image named by a handle; freeing it deletes the image and
// lets go of the handle.
TEST_F(WiredTurretNodes, HudIconsAreImagesFreedThroughTheirHandles) {
    const std::uint32_t icon = wired.load_hud_icon("hud_turret_ally_sm");
    ASSERT_NE(icon, 0u);
    // at throws for an unknown handle, so this also checks that the icon's handle was entered in
    // the map.
    EXPECT_NE(g_by_handle.at(icon), nullptr);
    wired.free_object(icon);
    EXPECT_FALSE(g_by_handle.contains(icon));
    wired.free_object(icon);  // already gone: nothing
    EXPECT_EQ(wired.load_hud_icon(nullptr), 0u);
}

TEST_F(WiredTurretNodes, DirtyNodesAreBroughtUpToDate) {
    qcls::Node* n = node("healthy");
    qcls::object3d_set_translate(n, 1, 2, 3);
    qcls::node_mark_update(n);
    // Without this the last check could pass on a node that was never dirty.
    ASSERT_NE(n->flags & qcls::kNeedsUpdate, 0u);
    wired.update_dirty_nodes();
    EXPECT_EQ(n->flags & qcls::kNeedsUpdate, 0u);
}

}  // namespace
