// The level-of-detail switch: refused while a beam is busy, and the parts,
// notices and effect link of a switch.

#include <gtest/gtest.h>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "korv3/engine/call_tables.h"
#include "korv3/mech/tests/mech_fixture.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/weapon/weapon.h"

namespace {

struct Beam : korv3::Weapon {
    explicit Beam(korv3::WeaponGroups* groups) : korv3::Weapon(nullptr, nullptr, groups, true) {}
    bool beam_on() const override { return on; }
    bool on = true;
};

std::vector<std::string> g_seen;

using LodTest = mechtest::World;

TEST_F(LodTest, SwitchingTheDetailWaitsForABusyBeamAndTellsEveryPart) {
    korv3::set_mech_body_build(mechtest::build_body);
    static int controls;
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &controls, 0, "m");
    ASSERT_NE(v, nullptr);
    v->trees[1] = qcls::object3d_create();
    auto* beam = new Beam(v->weapon_groups);
    v->weapon_groups->weapons.push_back(beam);
    g_seen.clear();
    korv3::DetailCallbacks& c = korv3::detail_callbacks();
    c.tree_leaving = [](qcls::Node*, qcls::Node*) { g_seen.emplace_back("leaving"); };
    c.tree_coming = [](qcls::Node*, qcls::Node*) { g_seen.emplace_back("coming"); };
    c.release_effect_link = [](void*) { g_seen.emplace_back("release link"); };
    c.remake_effect_link = [](korv3::VehicleRecord*) -> void* {
        g_seen.emplace_back("remake link");
        return &g_seen;
    };
    c.set_active = [](qcls::Node*, std::int32_t) { g_seen.emplace_back("hide"); };
    static int link;
    v->effect_link = &link;
    v->switch_lod(1);
    EXPECT_EQ(v->lod, 0) << "a busy beam keeps the tree";
    EXPECT_TRUE(g_seen.empty());
    beam->on = false;
    v->legs[0]->destroyed = 1;  // a destroyed part hides its node in the new tree (none here)
    v->switch_lod(1);
    EXPECT_EQ(v->lod, 1);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"release link", "leaving", "coming", "remake link"}));
    EXPECT_EQ(v->effect_link, &g_seen);
    v->switch_lod(1);
    EXPECT_EQ(g_seen.size(), 4u) << "already shown";
    korv3::VehicleRecord::free(v);
}

}  // namespace
