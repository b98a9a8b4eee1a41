#include "korv3/ai/field_base_wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korv3/ai/behaviour.h"
#include "korv3/ai/brain_hooks.h"
#include "upgrades/switches/switches.h"

namespace {

using namespace korv3::ai;

// The player's vehicle (handle 5) stands where the test puts it; vehicle 9's
// facts carry the raw name "big_bertha".
class WaitHooks : public BrainHooks {
public:
    EntityHandle player_vehicle_handle() override { return player; }
    void position(EntityHandle h, float* point) override {
        for (int k = 0; k < 3; ++k) point[k] = h == player ? player_at[k] : 0.0f;
    }
    void describe(EntityHandle h, EntityDescription* d) override {
        d->name = h == 9 ? "big_bertha" : nullptr;
    }
    void show_message(const char* text) override { shown.push_back(text); }

    EntityHandle player = 5;
    float player_at[3] = {0, 0, 0};
    std::vector<std::string> shown;
};

class FieldBaseWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::switches() = korv3::Switches{};
        set_brain_hooks(&hooks_);
    }
    void TearDown() override {
        set_brain_hooks(nullptr);
        korv3::switches() = korv3::Switches{};
    }
    // Steps of 0.1 s while the vehicle creeps from x = 0 to x = `moved`.
    void steps(FieldBaseWait& wait, int count, float moved, const char* name = "Scout One") {
        for (int i = 0; i < count; ++i) {
            const float at[3] = {moved * static_cast<float>(i) / static_cast<float>(count - 1), 0, 0};
            wait.check(9, name, at, dock_, 0.1f);
        }
    }
    WaitHooks hooks_;
    const float dock_[3] = {100, 0, 0};
};

TEST_F(FieldBaseWaitTest, ToldOnceAfterFiveSecondsStandingWithTheBlockerNear) {
    hooks_.player_at[0] = 120;  // 20 units from the point
    FieldBaseWait wait;
    steps(wait, 52, 1.5f);
    EXPECT_EQ(hooks_.shown, std::vector<std::string>{"Scout One: waiting for the field base point to clear"});
    EXPECT_EQ(wait.told, 1);
    steps(wait, 80, 0.0f);
    EXPECT_EQ(hooks_.shown.size(), 1u);
}

TEST_F(FieldBaseWaitTest, MovingRestartsTheCountAndAFarBlockerKeepsItGoing) {
    hooks_.player_at[0] = 120;
    FieldBaseWait moving;
    steps(moving, 52, 2.5f * 51.0f);  // 2.5 units a step
    EXPECT_TRUE(hooks_.shown.empty());
    EXPECT_LT(moving.waited, 0.2f);

    hooks_.player_at[0] = 131;  // 31 units
    FieldBaseWait far;
    steps(far, 60, 0.0f);
    EXPECT_TRUE(hooks_.shown.empty());
    EXPECT_GT(far.waited, 5.8f);  // still counting
    hooks_.player_at[0] = 129;
    steps(far, 2, 0.0f, nullptr);
    EXPECT_EQ(hooks_.shown,
              std::vector<std::string>{"Big Bertha: waiting for the field base point to clear"});
}

TEST_F(FieldBaseWaitTest, NothingWithoutTheSmallFixesOrADockPoint) {
    hooks_.player_at[0] = 100;
    korv3::switches().small_fixes = 0;
    FieldBaseWait wait;
    steps(wait, 100, 0.0f);
    EXPECT_EQ(wait.waited, 0.0f);
    korv3::switches().small_fixes = 1;
    const float at[3] = {0, 0, 0};
    for (int i = 0; i < 100; ++i) wait.check(9, "Scout One", at, nullptr, 0.1f);
    EXPECT_EQ(wait.waited, 0.0f);
    EXPECT_TRUE(hooks_.shown.empty());
}

TEST(LancemateName, GivenRawOrDefault) {
    const struct {
        const char* name;
        const char* raw;
        const char* shown;
    } cases[] = {{nullptr, "big_bertha", "Big Bertha"},
                 {"", "ace__of_spades", "Ace  Of Spades"},
                 {nullptr, nullptr, "Lancemate"},
                 {"Scout One", "big_bertha", "Scout One"},
                 {nullptr, "x9_b", "X9 B"},
                 {nullptr, "", "Lancemate"}};
    for (const auto& c : cases) EXPECT_EQ(lancemate_name(c.name, c.raw), c.shown) << (c.raw ? c.raw : "null");
}

}  // namespace
