// The level-of-detail switch: refused while a beam is busy, and the parts,
// notices and effect link of a switch.

#include <gtest/gtest.h>

#include <cmath>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/tests/mech_fixture.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/weapon/weapon.h"

namespace {

// The tests set fields on a vehicle record directly, run its detail switch, its aiming or its
// motion step, and read the results back; two further tests call free geometry functions on plain
// arrays. Beam is a weapon whose busy state is a flag, so one run can see the switch refused and
// then allowed. The callbacks of the switch test append to g_seen, which shows both that they ran
// and in which order.
struct Beam : korv3::Weapon {
    explicit Beam(korv3::WeaponGroups* groups) : korv3::Weapon(nullptr, nullptr, groups, true) {}
    bool beam_on() const override { return on; }
    bool on = true;
};

// At namespace scope because the callbacks below capture nothing. Its address also serves as the
// remade effect link.
std::vector<std::string> g_seen;

using LodTest = mechtest::World;

TEST_F(LodTest, SwitchingTheDetailWaitsForABusyBeamAndTellsEveryPart) {
    korv3::set_mech_body_build(mechtest::build_body);
    static int controls;
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &controls, 0, "m");
    ASSERT_NE(v, nullptr);
    v->trees[1] = qcls::object3d_create();
    // The raw pointer is kept so that the beam can be turned off after it has gone into the weapon
    // list.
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
    // A link that differs from &g_seen, so that the later comparison shows it was replaced.
    v->effect_link = &link;
    v->switch_lod(1);
    // The refusal comes before the first callback: neither the level nor the log changes.
    EXPECT_EQ(v->lod, 0) << "a busy beam keeps the tree";
    EXPECT_TRUE(g_seen.empty());
    beam->on = false;
    v->legs[0]->destroyed = 1;  // a destroyed part hides its node in the new tree (none here)
    v->switch_lod(1);
    EXPECT_EQ(v->lod, 1);
    // The link is released while the old tree is still in place and made again only after the new
    // tree has come. The absence of "hide" shows that no node was looked up for the destroyed leg.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"release link", "leaving", "coming", "remake link"}));
    EXPECT_EQ(v->effect_link, &g_seen);
    v->switch_lod(1);
    EXPECT_EQ(g_seen.size(), 4u) << "already shown";
    korv3::VehicleRecord::free(v);
}

TEST_F(LodTest, AimingBehindWithTheCheckClearsTheAim) {
    korv3::VehicleRecord v;
    v.root = qcls::object3d_create();
    v.weapon_groups = korv3::vehicle_weapon_groups_new(&v);
    v.forward[2] = -1.0f;  // facing -z
    static int notices;
    notices = 0;
    // The answer is 1 only for a d with negative z, which the point at z -10 gives; the count
    // shows which calls came this far.
    korv3::aim_callbacks().aim_notice = [](korv3::VehicleRecord*, const float* d, void*, std::int32_t) {
        ++notices;
        return d != nullptr && d[2] < 0.0f ? 1 : 0;
    };
    const float ahead[3] = {0.0f, 0.0f, -10.0f};
    const float behind[3] = {0.0f, 0.0f, 10.0f};
    EXPECT_TRUE(v.aim_at(ahead, nullptr, true));
    EXPECT_FLOAT_EQ(v.weapon_groups->aim.position[2], -10.0f);
    EXPECT_EQ(v.weapon_groups->aim.valid, 1);
    // The dot product of forward (0, 0, -1) and (0, 0, 10) is -10, so the point lies behind. The
    // refusal also drops the valid aim left by the call before.
    EXPECT_FALSE(v.aim_at(behind, nullptr, true));
    EXPECT_EQ(v.weapon_groups->aim.valid, 0) << "cleared";
    EXPECT_EQ(notices, 1) << "no notice for a point outside the arc";
    EXPECT_FALSE(v.aim_at(behind, nullptr, false)) << "without the check the point is only stored";
    EXPECT_FLOAT_EQ(v.weapon_groups->aim.position[2], 10.0f);
    EXPECT_EQ(v.weapon_groups->aim.valid, 1);
    // The groups were made by hand for a record on the stack, so they are freed by hand, and the
    // pointer is cleared before the record's own end.
    korv3::vehicle_weapon_groups_free(v.weapon_groups);
    v.weapon_groups = nullptr;
}

TEST(LeadPoint, NoSolutionForAShotNoFasterThanTheTarget) {
    const float T[3] = {0.0f, 0.0f, 100.0f}, S[3] = {0.0f, 0.0f, 0.0f}, still[3] = {0.0f, 0.0f, 0.0f};
    const float running[3] = {10.0f, 0.0f, 0.0f};
    float out[3];
    // At speed 10 the shot only matches the target's 10 and at 5 it is slower; both are refused.
    EXPECT_FALSE(korv3::lead_point(T, S, still, running, 10.0f, out));
    EXPECT_FALSE(korv3::lead_point(T, S, still, running, 5.0f, out));
    ASSERT_TRUE(korv3::lead_point(T, S, still, running, 100.0f, out));
    // Solved exactly, the flight takes 100 / sqrt(100² - 10²), about 1.005, which puts the point
    // near x 10.05. The target does not move in z, so z stays 100.
    EXPECT_GT(out[0], 0.0f) << "ahead of the target along its motion";
    EXPECT_FLOAT_EQ(out[2], 100.0f);
}

TEST(SlopeAngles, FlatGroundGivesTheHeadingAndAWallNone) {
    const float v[3] = {0.0f, 0.0f, -1.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f}, wall[3] = {1.0f, 0.0f, 0.0f};
    float out[3];
    ASSERT_TRUE(korv3::slope_angles(v, up, out));
    EXPECT_FLOAT_EQ(out[1], std::atan2(0.0f, 1.0f));
    // The wall's normal has a y of 0. The slope below has the unit normal (0, 0.8, 0.6), and its
    // upward part is enough for an answer.
    EXPECT_FALSE(korv3::slope_angles(v, wall, out));
    const float slope[3] = {0.0f, 0.8f, 0.6f};
    EXPECT_TRUE(korv3::slope_angles(v, slope, out));
}

TEST(Integrate, ATurnAboutYAndTheLocalVelocityCarriedIntoTheWorld) {
    korv3::VehicleRecord v;
    v.root = qcls::object3d_create();
    // The transform points at the root's own matrix, so what integrate writes there can be read
    // back through the object's translation.
    v.transform = &qcls::object3d_matrix(v.root)->m[0][0];
    v.angular_velocity[1] = 1.0f;
    v.local_velocity[2] = -2.0f;
    v.integrate(0.5f);
    // Half a radian about y: the orientation's half angle is 0.25.
    EXPECT_NEAR(v.orientation[0], std::cos(0.25f), 2e-3f);
    EXPECT_NEAR(v.orientation[2], std::sin(0.25f), 2e-3f);
    // The turn changes the direction of the velocity but not its length of 2. Over 0.5 that gives
    // a path of 1, and hypot keeps both checks free of the sign and direction of the turn.
    EXPECT_NEAR(std::hypot(v.world_velocity[0], v.world_velocity[2]), 2.0f, 1e-2f);
    float x, y, z;
    qcls::object3d_get_translate(v.root, &x, &y, &z);
    EXPECT_NEAR(std::hypot(x, z), 1.0f, 1e-2f);
}

}  // namespace
