// The AI's weapon choice with a scripted random function.

#include <gtest/gtest.h>

#include <vector>

#include "korv3/weapon/tests/weapon_set_fixture.h"

namespace {

using namespace kv3test::weapon_set;

std::vector<int> g_script;
std::size_t g_next = 0;
int scripted() {
    return g_next < g_script.size() ? g_script[g_next++] : 0;
}

class AiChoose : public WeaponSetTest {
protected:
    void script(std::vector<int> values) {
        g_script = std::move(values);
        g_next = 0;
    }
};

struct ChoiceCase {
    const char* name;
    float heat;
    float all_fire;
    std::vector<int> randoms;
    std::int32_t answer;
    std::int32_t fire_mode;
    std::int32_t selected;
};

TEST_F(AiChoose, TheTableOfChoices) {
    const ChoiceCase cases[] = {
        // x below a = trunc(p × 32767) with heat to spare: everything.
        {"fire everything", 0.0f, 0.5f, {100}, 3, korv3::kFireSingle, 0},
        // p below 1 makes b exceed 32767: a group, picked at 2 × 20000 / 32768 = 1.
        {"a group when not everything", 0.0f, 0.5f, {32767, 20000}, 2, korv3::kFireGroup, 2},
        {"the first group", 0.0f, 0.5f, {32767, 100}, 2, korv3::kFireGroup, 0},
        // p = 1: b = 32767, so the top draw passes both thresholds: one weapon.
        {"one weapon", 0.0f, 1.0f, {32767, 30000}, 1, korv3::kFireSingle, 2},
        // A heat of 1.5 or more leaves the margin at -0.1: nothing qualifies.
        {"too hot", 1.5f, 0.5f, {100, 100}, 0, korv3::kFireChain, 0},
        {"far too hot", 1.9f, 1.0f, {32767, 100}, 0, korv3::kFireChain, 0},
    };
    for (const ChoiceCase& c : cases) {
        set_ = std::make_unique<korv3::WeaponGroups>();
        set_->vehicle = &vehicle_;
        set_->owner = &vehicle_;
        mount(0, 0, 10);
        mount(1, 2, 10);
        for (korv3::Weapon* w : set_->weapons) w->definition->keys->heat = 0.0f;
        set_->fire_mode = korv3::kFireChain;
        script(c.randoms);
        const korv3::AiFireTarget target{1.0f, c.all_fire};
        const float distance = 100.0f;
        EXPECT_EQ(set_->ai_choose(&target, &distance, &c.heat, &scripted), c.answer) << c.name;
        EXPECT_EQ(set_->fire_mode, c.fire_mode) << c.name;
        EXPECT_EQ(set_->selected, c.selected) << c.name;
    }
}

TEST_F(AiChoose, NothingWithoutATarget) {
    mount(0, 0, 10);
    script({0});
    EXPECT_EQ(set_->ai_choose(nullptr, nullptr, nullptr, &scripted), 0);
    EXPECT_EQ(g_next, 0u);
}

TEST_F(AiChoose, OutOfRangeWeaponsAreWorthNothing) {
    mount(0, 0, 10);
    script({32767, 0});
    const korv3::AiFireTarget target{1.0f, 0.5f};
    const float distance = 5000.0f;  // beyond the weapons' range of 300
    const float heat = 0.0f;
    EXPECT_EQ(set_->ai_choose(&target, &distance, &heat, &scripted), 0);
}

TEST_F(AiChoose, AHotGroupIsNoCandidate) {
    korv3::Weapon* cool = mount(0, 0, 10);
    korv3::Weapon* hot = mount(1, 1, 10);
    ASSERT_NE(cool->definition, hot->definition);
    cool->definition->keys->heat = 0.1f;
    hot->definition->keys->heat = 0.95f;  // above the margin 0.9 at no heat
    script({32767, 32767});
    const korv3::AiFireTarget target{1.0f, 0.5f};
    const float distance = 100.0f;
    const float heat = 0.0f;
    EXPECT_EQ(set_->ai_choose(&target, &distance, &heat, &scripted), 2);
    EXPECT_EQ(set_->selected, 0);
}

// The HUD's gauge and fire test of the selected group.
TEST_F(AiChoose, RecycleValueAndFireTestFollowTheFireMode) {
    EXPECT_EQ(set_->recycle_value(), 0.0f);
    EXPECT_FALSE(set_->can_fire());
    korv3::Weapon* first = mount(0, 1, 0);
    korv3::Weapon* second = mount(1, 1, 10);
    ASSERT_TRUE(set_->select(1));
    ASSERT_TRUE(set_->groups[1].select_weapon(first));
    first->definition->fire_period = 2.0f;
    second->definition->fire_period = 2.0f;
    first->recharge = 1.5f;   // gauge 0.25
    second->recharge = 0.5f;  // gauge 0.75
    const struct {
        std::int32_t mode;
        float gauge;
        bool fires;
    } cases[] = {
        {korv3::kFireChain, 0.25f, false},  // the current weapon has no rounds
        {korv3::kFireSingle, 0.25f, false},
        {korv3::kFireGroup, 0.75f, false},  // the best gauge; the loaded one still recharges
    };
    for (const auto& c : cases) {
        set_->fire_mode = c.mode;
        EXPECT_FLOAT_EQ(set_->recycle_value(), c.gauge) << c.mode;
        EXPECT_EQ(set_->can_fire(), c.fires) << c.mode;
    }
    // Recharged, the loaded weapon fires in group mode only; with unlimited
    // rounds (answered as -1) the current one fires too.
    second->recharge = 0.0f;
    set_->fire_mode = korv3::kFireGroup;
    EXPECT_TRUE(set_->can_fire());
    set_->fire_mode = korv3::kFireChain;
    EXPECT_FALSE(set_->can_fire());
    first->recharge = 0.0f;
    ASSERT_NE(first->ammo, nullptr);
    first->ammo->unlimited = 1;
    EXPECT_EQ(first->rounds(), -1);
    EXPECT_TRUE(set_->can_fire());
}

}  // namespace
