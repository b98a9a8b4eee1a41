#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "korv3/weapon/tests/weapon_set_fixture.h"

namespace {

using namespace kv3test::weapon_set;
using korv3::BeamWeapon;
using korv3::Weapon;

constexpr float kStep = 1.0f / 30;

BeamWeapon* as_beam(Weapon* w) {
    return static_cast<BeamWeapon*>(w);
}

class BeamRateSwitch : public WeaponSetTest, public ::testing::WithParamInterface<std::uint8_t> {};

// Fire time 1 s and fire period 300: 300 units, 10 spent a step; recharge
// time 3 s: 100 units a second, 3 1/3 a step, the fraction carried: full
// again after 3 s.
TEST_P(BeamRateSwitch, ThreeHundredUnitBeamStopsAfterThirtyStepsAndFiresAgainOnlyWhenFull) {
    korv3::switches().rate_fixes = GetParam();
    beam_def("laser", 300, 1.0f, 3.0f);
    BeamWeapon* beam = as_beam(mount(3, 0, 0));
    ASSERT_EQ(beam->ammo->capacity, 300);
    EXPECT_EQ(beam->rounds(), -1);
    ASSERT_TRUE(beam->trigger());
    EXPECT_EQ(beam->ammo->rounds, 299);
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(beam->beam_on()) << "step " << i;
        beam->update(kStep);
    }
    EXPECT_EQ(beam->ammo->rounds, 0);
    EXPECT_TRUE(beam->beam_on());
    beam->update(kStep);  // finds the charge spent
    EXPECT_FALSE(beam->beam_on());
    int steps = 0;
    while (beam->ammo->rounds < 300 && steps < 1000) {
        EXPECT_FALSE(beam->trigger()) << "after " << steps << " steps";
        beam->update(kStep);
        ++steps;
    }
    EXPECT_EQ(steps, 90);
    EXPECT_TRUE(beam->trigger());
}

INSTANTIATE_TEST_SUITE_P(Switch, BeamRateSwitch, ::testing::Values(0, 1));

// A hot vehicle's beam regains its charge at half to full speed, the
// fraction of a unit carried from step to step: 100 units a second cool,
// 50 at heat 1; and a charge that fills by one unit a step cool (fire
// period 90, half a second of fire, 1.5 s to refill) fills at heat 1 by half
// a unit a step, where a cut-off fraction left it empty until the vehicle
// had cooled.
TEST_F(WeaponSetTest, AHotVehicleRechargesAtHalfSpeed) {
    const struct {
        float fire_period, fire_time, recharge_time;
        int capacity, after_30_steps;
    } cases[] = {{300, 1.0f, 3.0f, 300, 50}, {90, 0.5f, 1.5f, 45, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        beam_def("laser", c.fire_period, c.fire_time, c.recharge_time);
        BeamWeapon* beam = as_beam(mount(3, 0, 0));
        ASSERT_EQ(beam->ammo->capacity, c.capacity);
        beam->ammo->rounds = 0;
        vehicle_.heat_level = 1.0f;
        for (int i = 0; i < 30; ++i) beam->update(kStep);
        EXPECT_NEAR(beam->ammo->rounds, c.after_30_steps, 1);
        vehicle_.heat_level = 0.0f;
    }
}

struct ReleaseCase {
    float fire_time;
    bool on_after_release;
};

class BeamRelease : public WeaponSetTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(BeamRelease, OnlyBeamsLongerThanHalfASecondStopOnRelease) {
    korv3::WeaponDefinition* d = beam_def("laser", 300, GetParam().fire_time, 3.0f);
    BeamWeapon* beam = as_beam(mount(3, 0, 0));
    ASSERT_TRUE(beam->trigger());
    EXPECT_TRUE(korv3::beams_live(d));
    EXPECT_EQ(vehicle_.commands, std::vector<std::int32_t>{22});
    beam->release();
    EXPECT_EQ(beam->beam_on(), GetParam().on_after_release);
    EXPECT_EQ(korv3::beams_live(d), GetParam().on_after_release);
    set_.reset();  // a beam still on stops with the weapon
    EXPECT_EQ(vehicle_.commands, (std::vector<std::int32_t>{22, 22}));
    EXPECT_FALSE(korv3::beams_live(d));
}

INSTANTIATE_TEST_SUITE_P(FireTimes, BeamRelease,
                         ::testing::Values(ReleaseCase{0.4f, true}, ReleaseCase{0.5f, true},
                                           ReleaseCase{1.0f, false}));

struct DesignatorCase {
    float period;
    float step;
    float frames;  // of 1/30 s the beam stays on
};

class Designator : public WeaponSetTest, public ::testing::WithParamInterface<DesignatorCase> {};

// The beam lasts m + 1 frames of 1/30 s whatever the step, m at least 1.
TEST_P(Designator, LastsTheSameFramesAtAnyStep) {
    const DesignatorCase& c = GetParam();
    korv3::WeaponDefinition* d = beam_def("tag", c.period, 1.0f, 3.0f);
    d->flags |= korv3::kWeaponDesignator;
    BeamWeapon* beam = as_beam(mount(5, 0, 0));
    ASSERT_TRUE(beam->trigger());
    int updates = 0;
    while (beam->beam_on() && updates < 1000) {
        beam->update(c.step);
        ++updates;
    }
    EXPECT_FLOAT_EQ(static_cast<float>(updates) * c.step * 30, c.frames);
    EXPECT_EQ(beam->ammo->rounds, 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, Designator,
                         ::testing::Values(DesignatorCase{300, 1.0f / 30, 31},
                                           DesignatorCase{300, 1.0f / 60, 31},
                                           // Capacity 1: m would be 0.
                                           DesignatorCase{1, 1.0f / 30, 2}, DesignatorCase{1, 1.0f / 60, 2}));

struct SegmentCase {
    std::int32_t asked;
    bool designator;
    std::int32_t made;
};

class BeamSegments : public WeaponSetTest, public ::testing::WithParamInterface<SegmentCase> {};

TEST_P(BeamSegments, AtMostEightAndOneForADesignator) {
    const SegmentCase& c = GetParam();
    korv3::WeaponDefinition* d = korv3::weapon_definition_by_name("lance");
    if (c.designator) d->flags |= korv3::kWeaponDesignator;
    const float muzzle[3] = {0, 0, 0};
    const float direction[3] = {0, 0, -1};
    const std::size_t before = world_->children.size();
    korv3::Beam* beam = korv3::beam_create(d, owner_, nullptr, muzzle, direction, c.asked);
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->segment_count, c.made);
    ASSERT_EQ(world_->children.size(), before + static_cast<std::size_t>(c.made));
    for (std::int32_t i = 0; i < c.made; ++i) {
        EXPECT_EQ(world_->children[before + static_cast<std::size_t>(i)]->name,
                  "BeamReflect_" + std::to_string(i));
    }
    korv3::beam_free(beam);
    EXPECT_EQ(world_->children.size(), before);
}

INSTANTIATE_TEST_SUITE_P(Counts, BeamSegments,
                         ::testing::Values(SegmentCase{12, false, 8}, SegmentCase{3, false, 3},
                                           SegmentCase{2, true, 1}, SegmentCase{0, false, 0}));

TEST_F(WeaponSetTest, GroupFireGivesTheEffectsOnlyToTheStrongestBeam) {
    beam_def("laser", 30, 1.0f, 3.0f);
    korv3::WeaponDefinition* strong = beam_def("lance", 30, 1.0f, 3.0f);
    strong->damage = 5;
    Weapon* a = mount(0, 0, 5);
    BeamWeapon* weak = as_beam(mount(3, 0, 0));
    BeamWeapon* lance = as_beam(mount(4, 0, 0));
    set_->fire_mode = korv3::kFireGroup;
    set_->trigger_pressed = 1;
    EXPECT_TRUE(set_->update(kStep));
    EXPECT_EQ(shots(a), 1);
    ASSERT_TRUE(weak->beam_on());
    ASSERT_TRUE(lance->beam_on());
    EXPECT_EQ(weak->beam->effects, 0);
    EXPECT_EQ(lance->beam->effects, 1);
    EXPECT_EQ(korv3::shot_spawn_params().effects, 1);
}

TEST_F(WeaponSetTest, DestroyingABeamWeaponStopsItsBeam) {
    korv3::WeaponDefinition* d = beam_def("laser", 30, 1.0f, 3.0f);
    BeamWeapon* beam = as_beam(mount(3, 0, 0));
    ASSERT_TRUE(beam->trigger());
    korv3::destroy_weapon(beam);
    EXPECT_FALSE(beam->beam_on());
    EXPECT_FALSE(korv3::beams_live(d));
    EXPECT_FALSE(set_->usable(0));
}

}  // namespace
